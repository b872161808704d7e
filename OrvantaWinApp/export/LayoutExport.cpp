#include "OrvantaWinApp/export/LayoutExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "base/AppLocalization.h"
#include "VeziDova/export/ExportCatalog.h"
#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

std::vector<double> asDoubles(const std::vector<int>& values) { return {values.begin(), values.end()}; }

constexpr ExportFileKindWin kPdfExport{"PDF", "PDF Document", "pdf"};
constexpr ExportFileKindWin kIllustratorExport{"Illustrator", "Illustrator Document", "ai"};

void exportPdfBytes(HWND owner, bool allLayouts, const ExportFileKindWin& kind) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    saveExportBytesWin(owner, buildPdfPackageWin(exportLayoutIndicesWin(*doc, allLayouts)), kind);
}

}  // namespace

const std::vector<double>& exportPointCloudDpiChoicesWin() {
    static const std::vector<double> choices = asDoubles(ExportCatalog::pdfPointCloudDpiChoices());
    return choices;
}

const std::vector<double>& exportPngDpiChoicesWin() {
    static const std::vector<double> choices = asDoubles(ExportCatalog::pngDpiChoices());
    return choices;
}

std::optional<std::vector<uint8_t>> buildPdfPackageWin(const std::vector<int64_t>& indices) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::vector<int64_t> valid = validLayoutIndicesWin(*doc, indices);
    if (valid.empty()) return std::nullopt;
    std::vector<Layout> layouts;
    layouts.reserve(valid.size());
    for (const int64_t index : valid) layouts.push_back(doc->layouts()[static_cast<size_t>(index)]);
    const int64_t remembered = gCurLayout.get();

    PDFPackageBuilder::Host host;
    host.preparePage = [&](const Layout& layout, int64_t pageIndex, const PDFPageGeometry&,
                           PDFPackageBuilder::ProgressRange) {
        const int64_t index = valid[static_cast<size_t>(pageIndex)];
        if (index != gCurLayout.get()) switchActiveLayoutWin(index, false);
        refreshLayoutPlotsForExportWin(layout);
    };
    host.drawContent = [](VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry) {
        drawPdfPageContentWin(sink, layout, geometry, [] { return false; });
    };
    host.isCancelled = [] { return false; };
    host.finishAllPages = [&] {
        if (gCurLayout.get() != remembered) switchActiveLayoutWin(remembered, false);
    };
    return PDFPackageBuilder::writeDocument(layouts, host);
}

void drawPdfPageContentWin(VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry,
                           const std::function<bool()>& isCancelled) {
    const double pageHeight = std::max(1.0, std::ceil(geometry.bounds.B - geometry.bounds.T));
    renderLayoutPageForExportWin(sink, pageHeight, layout, geometry.bounds, false, geometry.pageScaleX,
                                 exportPointCloudDpi, isCancelled);
}

void exportPDFWin(HWND owner, bool allLayouts) { exportPdfBytes(owner, allLayouts, kPdfExport); }

void exportIllustratorWin(HWND owner, bool allLayouts) { exportPdfBytes(owner, allLayouts, kIllustratorExport); }

void showExportWarningWin(HWND owner, const std::string& message, const std::string& kind) {
    const std::u16string text = base::utf8ToUtf16(message);
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::format("%@書き出し", kind));
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING);
}

std::vector<int64_t> validLayoutIndicesWin(const LayoutDoc& doc, const std::vector<int64_t>& indices) {
    const int64_t n = static_cast<int64_t>(doc.layouts().size());
    std::vector<int64_t> valid;
    for (const int64_t index : indices)
        if (index >= 0 && index < n) valid.push_back(index);
    return valid;
}

std::vector<int64_t> exportLayoutIndicesWin(const LayoutDoc& doc, bool allLayouts) {
    if (!allLayouts) return {gCurLayout.get()};
    std::vector<int64_t> all(doc.layouts().size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int64_t>(i);
    return all;
}

void saveExportBytesWin(HWND owner, const std::optional<std::vector<uint8_t>>& bytes, const ExportFileKindWin& kind) {
    if (!bytes) {
        showExportWarningWin(owner, AppLocalization::lookup("エクスポートできる内容がありません"), kind.kind);
        return;
    }
    const std::string ext = kind.ext;
    const std::optional<std::string> path = saveDialogWithFilterWin(owner, "layout." + ext, kind.description, ext);
    if (!path) return;
    const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (base::writeFileAtomically(std::filesystem::path(*path), data)) return;
    const std::u16string text = base::utf8ToUtf16(AppLocalization::lookup("ファイルを書き込めませんでした。"));
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::format("%@書き出し", std::string(kind.kind)));
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}
