// The batch export run step by step without its dialog (each format against
// the one-shot export of the same layouts, PNG folders and single files,
// cancelling in the middle), printing layouts to PDF files through the
// print-to-PDF printer, and the print buttons of the layout toolbar.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/BatchExport.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/export/Printing.h"
#include "OrvantaWinApp/layoutwindow/LayoutKeys.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/ExportScenarioSupport.h"
#include "OrvantaWinApp/scenarios/ExportScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "base/AppLocalization.h"
#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"

namespace fs = std::filesystem;

namespace {

using BatchState = std::shared_ptr<BatchExportDialogState>;

void ticks(int n) {
    for (int i = 0; i < n; ++i) runBatchExportStepWin();
}

void backToFirstLayout() {
    if (gCurLayout.get() != 0) switchActiveLayoutWin(0, false);
}

void resetBetweenPhases() {
    gCurrentBatchExportWin = nullptr;
    backToFirstLayout();
}

// A new empty layout made the current one, as the layout tabs make one.
void addEmptyLayout() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    doc->addLayout();
    syncActiveLayoutStateWin();
}

std::optional<std::vector<uint8_t>> finishChunkedPdf(const BatchExportDialogState& state) {
    if (!state.pdfWriter || !state.pdfFontEmbedder) return std::nullopt;
    return PDFDocumentSkeleton::finishDocument(*state.pdfWriter, *state.pdfFontEmbedder, state.pdfPagesId,
                                               state.pdfPageIds);
}

bool pngMagicOk(const std::vector<uint8_t>& bytes) {
    static const uint8_t magic[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return bytes.size() >= 8 && std::equal(magic, magic + 8, bytes.begin());
}

// The first index below the shorter length where the two differ, −1 when the
// shorter is a prefix of the other.
int64_t firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return -1;
}

std::string windowAround(const std::vector<uint8_t>& bytes, int64_t offset) {
    const int64_t size = static_cast<int64_t>(bytes.size());
    const int64_t from = std::clamp<int64_t>(offset - 40, 0, size);
    const int64_t to = std::clamp<int64_t>(offset + 80, from, size);
    return repairedUtf8TextWin(std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(from),
                                                                         static_cast<size_t>(to - from)));
}

void batchSetUp(const ScenarioRun& run) {
    replaceCurrentObjectsWin({exportRectWin(20, 20, 80, 50, "#ff0000", 2)});
    addEmptyLayout();
    replaceCurrentObjectsWin(
        {exportRectWin(30, 30, 90, 60, "#0000ff", 2), exportTextWin(30, 110, "Batch 2", 14, "#000000")});
    addEmptyLayout();
    Annotation third = exportRectWin(40, 40, 70, 70, "#006600", 2);
    third.fillColor = "#00cc66";
    third.fillOpacity = 0.6;
    replaceCurrentObjectsWin({third});
    switchActiveLayoutWin(0, false);
    dumpLayoutRenderRGBAWin(run.outDir, "00_batch_export_source", 1400, 900);
}

void pdfPhase(const ScenarioRun& run, const std::vector<uint8_t>& reference) {
    const std::string p = "UITEST ASSERT batch_export_dialog(pdf): ";
    const BatchState state = makeHeadlessBatchExportWin(BatchExportFormatWin::pdf, {0, 1, 2}, std::nullopt, std::nullopt);
    ticks(3);
    printScenarioLineWin(p + "cursor=" + std::to_string(state->cursor) + " (expect 3) pageIds=" +
                         std::to_string(state->pdfPageIds.size()) + " (expect 3) running=" +
                         scenarioValue(state->running) + " (expect true=まだ最終tickを踏んでいない) progressFraction=" +
                         scenarioValue(state->progressFraction) + " (expect 1.0)");
    if (!(state->cursor == 3 && state->pdfPageIds.size() == 3 && state->running &&
          std::fabs(state->progressFraction - 1) < 1e-9))
        failAndExitWin("UITEST FAIL: batch_export_dialog pdf chunk accumulation mismatch");
    const std::optional<std::vector<uint8_t>> chunked = finishChunkedPdf(*state);
    if (!chunked) failAndExitWin("UITEST FAIL: chunked PDFDocumentSkeleton.finish returned nil");
    const bool identical = *chunked == reference;
    printScenarioLineWin(p + "chunkedBytes=" + std::to_string(chunked->size()) + " refBytes=" +
                         std::to_string(reference.size()) + " identical=" + scenarioValue(identical) +
                         " (expect true=チャンク方式と一括方式が同一出力)");
    writeExportFileWin(run.file("batch_chunked.pdf"), *chunked);  // the comparison above decides
    writeExportFileWin(run.file("batch_reference.pdf"), reference);
    if (!identical) {
        const int64_t offset = firstDifference(*chunked, reference);
        printScenarioLineWin("UITEST DIAG batch_export_dialog(pdf): firstDiffOffset=" + std::to_string(offset) +
                             " chunkedLen=" + std::to_string(chunked->size()) + " refLen=" +
                             std::to_string(reference.size()));
        printScenarioLineWin("UITEST DIAG chunked around diff: " + windowAround(*chunked, offset));
        printScenarioLineWin("UITEST DIAG ref     around diff: " + windowAround(reference, offset));
        failAndExitWin("UITEST FAIL: batch_export_dialog chunked PDF differs from reference");
    }
    resetBetweenPhases();
}

void aiPhase(const ScenarioRun& run, const std::vector<uint8_t>& reference) {
    const std::string p = "UITEST ASSERT batch_export_dialog(ai): ";
    const BatchState state = makeHeadlessBatchExportWin(BatchExportFormatWin::ai, {0, 1, 2}, std::nullopt, std::nullopt);
    ticks(3);
    printScenarioLineWin(p + "cursor=" + std::to_string(state->cursor) + " (expect 3) pageIds=" +
                         std::to_string(state->pdfPageIds.size()) + " (expect 3) running=" +
                         scenarioValue(state->running) + " (expect true)");
    if (!(state->cursor == 3 && state->pdfPageIds.size() == 3 && state->running))
        failAndExitWin("UITEST FAIL: batch_export_dialog ai chunk accumulation mismatch");
    const std::optional<std::vector<uint8_t>> chunked = finishChunkedPdf(*state);
    if (!chunked) failAndExitWin("UITEST FAIL: chunked ai PDFDocumentSkeleton.finish returned nil");
    const bool identical = *chunked == reference;
    printScenarioLineWin(p + "chunkedBytes=" + std::to_string(chunked->size()) + " refPdfBytes=" +
                         std::to_string(reference.size()) + " identical=" + scenarioValue(identical) +
                         " (expect true=.aiの実体はPDFと完全同一バイト列)");
    if (!identical) failAndExitWin("UITEST FAIL: batch_export_dialog ai output differs from PDF reference");
    writeExportFileWin(run.file("batch_chunked.ai"), *chunked);
    resetBetweenPhases();
}

void pptxPhase(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT batch_export_dialog(pptx): ";
    const std::optional<std::vector<uint8_t>> reference = buildPPTXPackageWin({0, 1, 2});
    if (!reference) failAndExitWin("UITEST FAIL: reference buildPPTXPackageWin nil");
    const BatchState state =
        makeHeadlessBatchExportWin(BatchExportFormatWin::pptx, {0, 1, 2}, std::nullopt, std::nullopt);
    ticks(3);
    printScenarioLineWin(p + "cursor=" + std::to_string(state->cursor) + " (expect 3) slides=" +
                         std::to_string(state->pptxSlides.size()) + " (expect 3) running=" +
                         scenarioValue(state->running) + " (expect true)");
    if (!(state->cursor == 3 && state->pptxSlides.size() == 3 && state->running))
        failAndExitWin("UITEST FAIL: batch_export_dialog pptx chunk accumulation mismatch");
    std::vector<uint8_t> chunked;
    try {
        chunked = PptxPackage::write(state->pptxSlides, state->pptxMedia);
    } catch (const ZipWriterError&) {
        chunked.clear();  // too large for a ZIP file: shows as an empty package
    }
    const bool startsWithPK = bytesStartWithWin(chunked, "PK");
    const bool sameSize = chunked.size() == reference->size();
    printScenarioLineWin(p + "chunkedBytes=" + std::to_string(chunked.size()) + " refBytes=" +
                         std::to_string(reference->size()) + " sameSize=" + scenarioValue(sameSize) +
                         " (expect true=同一内容ならエントリ順序に依らずサイズ一致) startsWithPK=" +
                         scenarioValue(startsWithPK) + " (expect true)");
    if (!(sameSize && startsWithPK)) failAndExitWin("UITEST FAIL: batch_export_dialog chunked PPTX differs from reference");
    writeExportFileWin(run.file("batch_chunked.pptx"), chunked);
    resetBetweenPhases();
}

// The files of the folder batch by name, in name order.
std::map<std::string, std::vector<uint8_t>> pngMultiPhase(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT batch_export_dialog(png-multi): ";
    const fs::path folder = run.outDir / "batch_png_multi";
    std::error_code ec;
    fs::create_directories(folder, ec);  // a folder that cannot be made shows in the file count
    const BatchState state =
        makeHeadlessBatchExportWin(BatchExportFormatWin::png, {0, 1, 2}, folder.string(), std::nullopt);
    ticks(4);
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    const bool closed = gCurrentBatchExportWin.get() == nullptr;
    printScenarioLineWin(p + "running=" + scenarioValue(state->running) + " (expect false=自然完了) gBatchExportStateNil=" +
                         scenarioValue(closed) + " (expect true=mac close()相当) fileCount=" +
                         std::to_string(names.size()) + " (expect 3)");
    if (!(!state->running && closed && names.size() == 3))
        failAndExitWin("UITEST FAIL: batch_export_dialog png-multi did not complete as expected");
    std::map<std::string, std::vector<uint8_t>> kept;
    std::vector<std::vector<uint8_t>> buffers;
    for (const std::string& name : names) {
        std::vector<uint8_t> bytes = fileBytesOrEmptyWin(folder / name);
        const bool ok = pngMagicOk(bytes);
        printScenarioLineWin(p + "file=" + name + " bytes=" + std::to_string(bytes.size()) + " pngMagicOk=" +
                             scenarioValue(ok) + " (expect true)");
        if (!ok) failAndExitWin("UITEST FAIL: batch_export_dialog png-multi produced non-PNG file " + name);
        buffers.push_back(bytes);
        kept[name] = std::move(bytes);
    }
    const bool distinct = allPairwiseDistinctWin(buffers);
    printScenarioLineWin(p + "allPairwiseDistinct=" + scenarioValue(distinct) +
                         " (expect true=3レイアウトが同一内容に潰れていない)");
    if (!distinct)
        failAndExitWin("UITEST FAIL: batch_export_dialog png-multi produced identical content for different layouts");
    return kept;
}

void pngSinglePhase(const ScenarioRun& run, const std::map<std::string, std::vector<uint8_t>>& multi) {
    const std::string p = "UITEST ASSERT batch_export_dialog(png-single): ";
    backToFirstLayout();
    const fs::path path = run.file("batch_png_single.png");
    const BatchState state =
        makeHeadlessBatchExportWin(BatchExportFormatWin::png, {1}, std::nullopt, path.string());
    ticks(2);
    const std::vector<uint8_t> bytes = fileBytesOrEmptyWin(path);
    const bool ok = pngMagicOk(bytes);
    const std::string name = "Layout_2_" + truncatedTextWin(exportPngDpi) + "dpi.png";
    const auto same = multi.find(name);
    printScenarioLineWin(p + "comparing against multi-file " + name + " present=" +
                         scenarioValue(same != multi.end()));
    const bool matches = same != multi.end() && same->second == bytes;
    const bool closed = gCurrentBatchExportWin.get() == nullptr;
    printScenarioLineWin(p + "running=" + scenarioValue(state->running) + " (expect false) gBatchExportStateNil=" +
                         scenarioValue(closed) + " (expect true) bytes=" + std::to_string(bytes.size()) +
                         " pngMagicOk=" + scenarioValue(ok) + " (expect true) matchesMultiLayout2=" +
                         scenarioValue(matches) + " (expect true)");
    if (!(!state->running && closed && ok && matches))
        failAndExitWin("UITEST FAIL: batch_export_dialog png-single failed");
}

void cancelPhase() {
    const std::string p = "UITEST ASSERT batch_export_dialog(cancel): ";
    backToFirstLayout();
    const BatchState state = makeHeadlessBatchExportWin(BatchExportFormatWin::pdf, {0, 1, 2}, std::nullopt, std::nullopt);
    ticks(1);
    printScenarioLineWin(p + "after step1 pageIds=" + std::to_string(state->pdfPageIds.size()) +
                         " (expect 1) running=" + scenarioValue(state->running) + " (expect true)");
    state->control->cancel();
    ticks(1);
    printScenarioLineWin(p + "after cancel+step2 pageIds=" + std::to_string(state->pdfPageIds.size()) +
                         " (expect 1=2件目は処理されていない) running=" + scenarioValue(state->running) +
                         " (expect false) statusText=" + state->statusText() + " (expect 書き出しをキャンセルしました)");
    if (!(state->pdfPageIds.size() == 1 && !state->running &&
          state->statusText() == AppLocalization::lookup("書き出しをキャンセルしました")))
        failAndExitWin("UITEST FAIL: batch_export_dialog cancel-mid-batch did not stop as expected");
}

std::optional<const UIHit*> layoutChromeHit(const std::string& id) {
    const std::vector<UIHit>& hits = gLayoutChrome->hits;
    const auto it = std::find_if(hits.begin(), hits.end(), [&](const UIHit& h) { return h.id == id; });
    if (it == hits.end()) return std::nullopt;
    return &*it;
}

struct PrintedFile {
    bool ok = false;
    std::vector<uint8_t> bytes;
};

PrintedFile printTo(const ScenarioRun& run, const std::vector<int64_t>& pages, std::string_view name) {
    const fs::path path = run.file(name);
    PrintedFile out;
    out.ok = printTestPageWin(pages, path.string());
    out.bytes = fileBytesOrEmptyWin(path);
    return out;
}

}  // namespace

void scenarioBatchExportDialogWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    batchSetUp(run);
    const size_t layouts = allLayoutIndicesWin().size();
    printScenarioLineWin("UITEST ASSERT batch_export_dialog: layoutCount=" + std::to_string(layouts) + " (expect 3)");
    if (layouts != 3) failAndExitWin("UITEST FAIL: expected 3 layouts");
    const std::optional<std::vector<uint8_t>> reference = buildPdfPackageWin({0, 1, 2});
    if (!reference) failAndExitWin("UITEST FAIL: reference buildPdfPackageWin nil");
    printScenarioLineWin("UITEST ASSERT batch_export_dialog: gCurLayout after reference pdf build=" +
                         std::to_string(gCurLayout.get()) + " (expect 0=復元済み)");
    pdfPhase(run, *reference);
    aiPhase(run, *reference);
    pptxPhase(run);
    const std::map<std::string, std::vector<uint8_t>> multi = pngMultiPhase(run);
    pngSinglePhase(run, multi);
    cancelPhase();
    backToFirstLayout();
    gCurrentBatchExportWin = nullptr;
    printScenarioLineWin("UITEST PASS: batch_export_dialog");
    exitScenarioWin(0);
}

void scenarioPrintExportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT print_export: ";
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    const std::string item = setUpExportPageWin(
        run.outDir,
        {exportTextWin(50, 160, "Print Test 12345", 14, "#0000ff"), exportTextWin(50, 200, "日本語テスト", 14, "#cc0000")},
        true, "print_fcs", "00_print_source");
    printScenarioLineWin(p + "plotItem cached=" + scenarioValue(hasItemPlotCacheEntryWin(item)) + "(expect true)");

    const PrintedFile single = printTo(run, {0}, "test_print_single.pdf");
    printScenarioLineWin(p + "single ok=" + scenarioValue(single.ok) + "(expect true) byteCount=" +
                         std::to_string(single.bytes.size()) + " (expect >500) startsWithPDF=" +
                         scenarioValue(bytesStartWithWin(single.bytes, "%PDF-")) + " (expect true)");

    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    addEmptyLayout();
    Layout second = doc->currentLayout();
    second.paper = "600x800";
    doc->commitCurrentLayout(second);
    replaceCurrentObjectsWin({exportRectWin(20, 20, 100, 60, "#000000", 2)});

    const int64_t before = gCurLayout.get();
    const PrintedFile multi = printTo(run, {0, 1}, "test_print_multi.pdf");
    printScenarioLineWin(p + "multi(異なる用紙2ページ) ok=" + scenarioValue(multi.ok) + "(expect true) byteCount=" +
                         std::to_string(multi.bytes.size()) + " (expect >500) startsWithPDF=" +
                         scenarioValue(bytesStartWithWin(multi.bytes, "%PDF-")) + " (expect true) gCurLayout after=" +
                         std::to_string(gCurLayout.get()) + " (expect " + std::to_string(before) +
                         "=元のアクティブレイアウトへ復元)");

    addEmptyLayout();
    const Layout third = doc->currentLayout();
    const size_t items = third.itemsList().size(), annots = third.annotsList().size();
    printScenarioLineWin(p + "(前提)3枚目は空 items=" + std::to_string(items) + " annots=" + std::to_string(annots) +
                         " (expect 両方0)");
    if (items != 0 || annots != 0)
        failAndExitWin("UITEST FAIL print_export: 3枚目のレイアウトが空でない(テスト前提が崩れている)");
    const PrintedFile withEmpty = printTo(run, {0, 1, 2}, "test_print_with_empty.pdf");
    const size_t pageCount = OrvPDFDocument::pageCount(PDFBytes(withEmpty.bytes));
    printScenarioLineWin(p + "空レイアウト込み3タブ印刷 ok=" + scenarioValue(withEmpty.ok) + "(expect true) pageCount=" +
                         std::to_string(pageCount) + " (expect 3、空レイアウトも1ページ出すべき＝RECENT-8)");
    if (!withEmpty.ok || pageCount != 3)
        failAndExitWin("UITEST FAIL print_export: 空レイアウトが印刷でスキップされた(RECENT-8の再発、実測pageCount=" +
                       std::to_string(pageCount) + ")");
    printScenarioLineWin("UITEST PASS: print_export");
    exitScenarioWin(0);
}

void scenarioLayoutPrintButtonsWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    requireLayoutDocWin();
    gSwapW = 1400;
    gSwapH = 900;
    buildLayoutChromeTile();
    const std::optional<const UIHit*> exportHit = layoutChromeHit("ltb:export");
    const std::optional<const UIHit*> current = layoutChromeHit("ltb:printcurrent");
    const std::optional<const UIHit*> all = layoutChromeHit("ltb:print");
    printScenarioLineWin("UITEST ASSERT layout_print_buttons: 3ボタン存在 export=" + scenarioValue(exportHit.has_value()) +
                         " printCurrent=" + scenarioValue(current.has_value()) + " printAll=" +
                         scenarioValue(all.has_value()) + " (expect 全てtrue)");
    if (!exportHit || !current || !all) failAndExitWin("UITEST FAIL: layout_print_buttons 必要なヒットが見つからない");
    const UIHit e = **exportHit, c = **current, a = **all;
    printScenarioLineWin("UITEST ASSERT layout_print_buttons: 並び順(x座標) export.x=" + scenarioFloatWin(e.x) +
                         " printCurrent.x=" + scenarioFloatWin(c.x) + " printAll.x=" + scenarioFloatWin(a.x) +
                         " (expect export<printCurrent<printAll=macのexportBtn/layoutPrintBtn/printBtnと同じ順)");
    if (!(e.x < c.x && c.x < a.x)) failAndExitWin("UITEST FAIL: layout_print_buttons 並び順がmacと不一致");
    const bool apart1 = c.x >= e.x + e.w;
    const bool apart2 = a.x >= c.x + c.w;
    printScenarioLineWin("UITEST ASSERT layout_print_buttons: 矩形非重複 export-printCurrent=" + scenarioValue(apart1) +
                         " printCurrent-printAll=" + scenarioValue(apart2) + " (expect 両方true)");
    if (!(apart1 && apart2)) failAndExitWin("UITEST FAIL: layout_print_buttons ボタン矩形が重なっている");
    dumpLayoutRenderRGBAWin(run.outDir, "00_print_buttons", 1400, 900);
    exitScenarioWin(0);
}
