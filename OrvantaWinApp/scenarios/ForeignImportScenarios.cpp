// SVG imported at a point and pasted from the clipboard at the last sheet
// click; PNG files imported at their pixel size or, with a resolution, at
// their physical size, their pixels kept in order.

#include "OrvantaWinApp/scenarios/ForeignImportScenarios.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/import/ClipboardPaste.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/import/Ocr.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "base/FileIO.h"
#include "platform/Win32.h"

namespace {

// The circle spans x 55 to 85 and y 15 to 45, so the shapes together start at the rectangle's
// corner (10,10). That corner lands on the import point: at (200,150) the rectangle sits there and
// the ellipse at 200 + 45 = 245, 150 + 5 = 155.
constexpr std::string_view kShapesSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
    "<rect x=\"10\" y=\"10\" width=\"30\" height=\"20\" fill=\"#ff0000\"/>"
    "<circle cx=\"70\" cy=\"30\" r=\"15\" fill=\"#00ff00\"/></svg>";
// The square starts at (0,0) and is smaller than its viewBox of 50, so the expected 20 by 20
// result shows that the shape's own size counts, not that of the viewBox.
constexpr std::string_view kSquareSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 50 50\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000ff\"/></svg>";

// The annotations are copied out of the current layout, so a list taken before a later commit or
// paste keeps its old content and can serve as the state before it.
std::vector<Annotation> pageObjectsWin() {
    const Layout layout = gLayoutDoc.get()->currentLayout();
    return {layout.annotsList().begin(), layout.annotsList().end()};
}

// Searches in page order and returns a copy; when no annotation has the type the result is empty,
// and the callers print or test that case.
std::optional<Annotation> firstOfTypeWin(const std::vector<Annotation>& annots, const char* type) {
    for (const Annotation& a : annots)
        if (a.type == type) return a;
    return std::nullopt;
}

// A field that is not set is printed as -1.
std::string n(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

// For a missing annotation the fields of a default one are printed, so the line still appears and
// shows values that differ from the expected ones.
std::string boxText(const std::optional<Annotation>& a) {
    const Annotation none;
    const Annotation& o = a ? *a : none;
    return "(x:" + n(o.x) + ",y:" + n(o.y) + ",w:" + n(o.w) + ",h:" + n(o.h) + ")";
}

// The bytes as the clipboard's "image/svg+xml", written for the layout window.
bool writeSvgClipboardWin(std::string_view bytes) {
    // Opening fails while another window holds the clipboard; nothing has been allocated yet, so
    // there is nothing to undo.
    if (!OpenClipboard(gLayoutHwnd)) return false;
    // Emptying also makes the layout window the clipboard's owner, and it has to happen before the
    // data is set or it would remove them.
    EmptyClipboard();
    bool ok = false;
    // SetClipboardData needs a movable block. Its size is that of the text alone, without a
    // closing zero.
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, bytes.data(), bytes.size());
            // The block is unlocked before it is handed over, as the clipboard requires.
            GlobalUnlock(block);
            const UINT format = RegisterClipboardFormatW(u"image/svg+xml");
            ok = format != 0 && SetClipboardData(format, block) != nullptr;
        }
        // After a successful SetClipboardData the system owns the block and it must not be freed
        // here. It is still ours only if the format could not be registered or the data were
        // refused.
        if (!ok) GlobalFree(block);
    }
    CloseClipboard();
    return ok;
}

// The colour is repeated once for each pixel, row after row: 100 by 80 gives 8000 pixels and 32000
// bytes. rgba must hold exactly four values for the buffer to fit the size given to the encoder.
std::vector<uint8_t> solidPixels(int64_t width, int64_t height, std::vector<uint8_t> rgba) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(width * height * 4));
    for (int64_t i = 0; i < width * height; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
    return out;
}

// The PNG written into outDir and imported at the point; fails the scenario
// with the line when it cannot be encoded.
void importPngFixtureWin(const ScenarioRun& run, const char* name, int64_t width, int64_t height,
                         std::vector<uint8_t> rgba, std::optional<double> dpi, double x, double y,
                         const char* failLine) {
    // An empty dpi is passed on as it is, which gives the PNG without a resolution; a value such
    // as 300 is stored with the pixels.
    const std::optional<std::vector<uint8_t>> png =
        PNGEncoder::encodeRGBA(solidPixels(width, height, std::move(rgba)), width, height, dpi);
    if (!png) failAndExitWin(failLine);
    base::writeFileAtomically(run.file(name), std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    importImageIntoLayoutWin(run.fileText(name), x, y);
}

// The first four numbers are the line's box as fractions of the image, the last four the image's
// own box on the page; the placement is worked out without recognising anything.
LayoutPasteGeom::TextPlacement placedLineWin(const char* text, double nx, double ny, double nw, double nh, double ax,
                                             double ay, double aw, double ah) {
    return LayoutPasteGeom::placeOcrLine({text, nx, ny, nw, nh}, ax, ay, aw, ah, true);
}

}  // namespace

void scenarioSvgImportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT svg_import: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    importSVGIntoLayoutWin(kShapesSvg, 200, 150);
    dumpLayoutPageWin(run, "00_after_svg_import");

    std::vector<Annotation> annots = pageObjectsWin();
    const std::optional<Annotation> rect = firstOfTypeWin(annots, "rect"), ellipse = firstOfTypeWin(annots, "ellipse");
    // The rectangle's groupId is tested first because two empty ids would compare equal and pass
    // for a shared group.
    const bool sameGroup = rect && ellipse && rect->groupId && rect->groupId == ellipse->groupId;
    printScenarioLineWin(p + "(A)取込件数=" + scenarioValue(static_cast<int64_t>(annots.size())) + "(expect 2) rect=" +
                         boxText(rect) + "(expect 200,150,30,20) ellipse=" + boxText(ellipse) +
                         "(expect 245,155,30,30) 同一groupId=" + scenarioValue(sameGroup) + "(expect true) 選択数=" +
                         scenarioValue(static_cast<int64_t>(doc->selectedIds().size())) + "(expect 0=非選択)");

    // With the internal clipboard empty, the paste has only the SVG on the system clipboard to
    // work with.
    gInternalClipboard.reset();
    // The paste is expected to take this point as its target and to clear it, which the line below
    // reads back from has_value.
    gLastSheetClickPos = Float2{300, 300};
    const bool written = writeSvgClipboardWin(kSquareSvg);
    // annots still holds the list from before the paste, so this is the earlier count; one more
    // object is expected afterwards.
    const size_t before = annots.size();
    pasteInternalClipboardWin();
    annots = pageObjectsWin();
    // The pasted square is looked for at the end of the list, where new objects go; the test for
    // an empty list keeps back() valid.
    const std::optional<Annotation> last = annots.empty() ? std::nullopt : std::optional<Annotation>(annots.back());
    printScenarioLineWin(p + "(B)クリップボード書込=" + scenarioValue(written) + "(expect true) 取込後件数=" +
                         scenarioValue(static_cast<int64_t>(annots.size())) + "(expect " +
                         scenarioValue(static_cast<int64_t>(before + 1)) + ") rect2=" + boxText(last) +
                         "(expect 300,300,20,20) gLastSheetClickPos消費済み=" +
                         scenarioValue(!gLastSheetClickPos->has_value()) + "(expect true)");
    dumpLayoutPageWin(run, "01_after_clipboard_paste");
    // The exit code is 0 whatever the values were, so the outcome has to be read from the printed
    // lines.
    exitScenarioWin(0);
}

void scenarioImageImportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT image_import: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    // Without a resolution one pixel becomes one page unit, so 100 by 80 pixels give w = 100 and h
    // = 80.
    importPngFixtureWin(run, "test_import_nodpi.png", 100, 80, {0, 128, 255, 255}, std::nullopt, 100, 100,
                        "UITEST FAIL: png encode A");
    std::optional<Annotation> image = firstOfTypeWin(pageObjectsWin(), "image");
    const Annotation none;
    // This refers to the object inside image and is meant for part A only: image is assigned again
    // in part B, which binds its own reference.
    const Annotation& a = image ? *image : none;
    const std::vector<std::string> selected = doc->selectedIds();
    // The image must have an id and that id must be among the selected ones. This differs from the
    // SVG import, which is expected to leave nothing selected.
    const bool kept = image && image->id && std::find(selected.begin(), selected.end(), *image->id) != selected.end();
    printScenarioLineWin(p + "(A)dpi無しPNG取込 imgPxW=" + n(a.imgPxW) + "(expect 100) imgPxH=" + n(a.imgPxH) +
                         "(expect 80) w=" + n(a.w) + "(expect 100=等倍) h=" + n(a.h) + "(expect 80=等倍) x=" + n(a.x) +
                         " y=" + n(a.y) + "(expect 100,100) 選択維持=" + scenarioValue(kept) +
                         "(expect true=mac addAnnot既定select)");
    dumpLayoutPageWin(run, "00_after_nodpi_import");

    {
        // The page is cleared so that the search for the first image in part B cannot find the one
        // from part A. After the move into the commit the local layout is read back from the
        // document before its selection is cleared.
        Layout layout = doc->currentLayout();
        layout.annots = SharedList<Annotation>();
        doc->commitCurrentLayout(std::move(layout));
        layout = doc->currentLayout();
        layout.setSelSetList({});
        doc->commitCurrentLayout(std::move(layout));
    }
    // At 300 dpi 600 pixels are 2 inches and 300 pixels 1 inch, which at 96 units an inch makes
    // 192 by 96. Both lie above the lower bound of 8 used in the expected values.
    importPngFixtureWin(run, "test_import_300dpi.png", 600, 300, {255, 64, 0, 255}, 300.0, 50, 50,
                        "UITEST FAIL: png encode B");
    image = firstOfTypeWin(pageObjectsWin(), "image");
    const Annotation& b = image ? *image : none;
    printScenarioLineWin(p + "(B)dpi=300 PNG取込 imgPxW=" + n(b.imgPxW) + "(expect 600) imgPxH=" + n(b.imgPxH) +
                         "(expect 300) w=" + n(b.w) + "(expect " + scenarioValue(std::max(8.0, 192.0)) +
                         "=物理サイズ換算) h=" + n(b.h) + "(expect " + scenarioValue(std::max(8.0, 96.0)) + ")");
    dumpLayoutPageWin(run, "01_after_300dpi_import");

    const std::optional<RgbaImageData> decoded =
        image && image->dataUrl ? decodeAnyImageDataURL(image->dataUrl->str()) : std::nullopt;
    // Fewer than four bytes could not supply the first pixel read below, so the run ends here in
    // that case.
    if (!decoded || decoded->pixels.size() < 4) {
        printScenarioLineWin("UITEST FAIL: dataUrl decode failed");
        exitScenarioWin(0);
    }
    const std::vector<uint8_t>& px = decoded->pixels;
    // The fixture's red and blue differ, so the first pixel shows the channel order: 255,64,0 is
    // right, while swapped channels would read 0,64,255.
    printScenarioLineWin(p + "(C)dataUrl往復 w=" + scenarioValue(decoded->width) + "(expect 600) h=" +
                         scenarioValue(decoded->height) + "(expect 300) pixel0=(r:" + std::to_string(px[0]) +
                         ",g:" + std::to_string(px[1]) + ",b:" + std::to_string(px[2]) + ",a:" +
                         std::to_string(px[3]) + ")(expect 255,64,0,255=BGRA→RGBA変換が正しいことの直接証拠)");
    exitScenarioWin(0);
}

void scenarioOcrSelectedImageWin(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT ocr_selected_image: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::vector<uint8_t> white(100 * 100 * 4, 255);
    // The recognition runs while this text is being put together, so the line appears only if the
    // call returned.
    printScenarioLineWin(p + "(A)白一色画像でのOCR実行 completed=true resultCount=" +
                         scenarioValue(static_cast<int64_t>(performOcrWin(white, 100, 100).size())) +
                         "(言語パック依存のため0以上であれば良い、クラッシュしないことが本質)");

    // x is 100 + 0.1 * 400 = 140 and y is 200 + 0.2 * 100 = 220, measured down from the top.
    // Measured from the bottom, y would be 200 + (1 - 0.2 - 0.05) * 100 = 275.
    const LayoutPasteGeom::TextPlacement hello = placedLineWin("Hello", 0.1, 0.2, 0.3, 0.05, 100, 200, 400, 100);
    printScenarioLineWin(p + "(B)非日本語変換 x=" + scenarioValue(hello.x) + "(expect 140) y=" + scenarioValue(hello.y) +
                         "(expect 220、mac相当の上下反転が無いことを確認) size=" + scenarioValue(hello.size) +
                         "(expect 6)");
    // Both texts get the same box, 0.5 * 100 = 50 high, so a difference in size comes from the
    // characters alone: 38 for Latin text, 50 * 0.66 = 33 for Japanese.
    const LayoutPasteGeom::TextPlacement latin = placedLineWin("Hello", 0.25, 0.4, 0.3, 0.5, 1000, 2000, 800, 100);
    const LayoutPasteGeom::TextPlacement cjk = placedLineWin("こんにちは", 0.25, 0.4, 0.3, 0.5, 1000, 2000, 800, 100);
    printScenarioLineWin(p + "(C)英語 x=" + scenarioValue(latin.x) + "(expect 1200) y=" + scenarioValue(latin.y) +
                         "(expect 2040) size=" + scenarioValue(latin.size) + "(expect 38) / 日本語 size=" +
                         scenarioValue(cjk.size) + "(expect 33、0.66係数)");

    // Reads the page again at each call, so the same lambda gives the number before and after a
    // step.
    const auto count = [] { return static_cast<int64_t>(pageObjectsWin().size()); };
    const int64_t before = count();
    applyOcrResultsWin({OcrLine{"Line1", 0.1, 0.1, 0.3, 0.1}, OcrLine{"Line2", 0.1, 0.3, 0.3, 0.1}}, 0, 0, 500, 500);
    const std::vector<Annotation> annots = pageObjectsWin();
    std::vector<std::string> lastTexts;
    // Starts two from the end, or at 0 on a page with fewer than two objects, where the unsigned
    // subtraction would wrap around.
    for (size_t i = annots.size() >= 2 ? annots.size() - 2 : 0; i < annots.size(); ++i)
        lastTexts.push_back(annots[i].text.value_or(""));
    printScenarioLineWin(p + "(D)挿入後 annots増分=" + scenarioValue(count() - before) + "(expect 2) texts=" +
                         scenarioList(lastTexts) + "(expect [Line1, Line2])");
    // Both lines were inserted by one call, so a single undo has to remove them together and bring
    // the count back to the starting value.
    doc->undo();
    printScenarioLineWin(p + "(D)undo後 annots数=" + scenarioValue(count()) + "(expect " + scenarioValue(before) +
                         "、1回のundoで両方巻き戻る)");

    const int64_t beforeEmpty = count();
    // Read before and after the call with no lines, which is expected to add neither an object nor
    // something to undo.
    const bool couldUndo = doc->canUndo();
    applyOcrResultsWin({}, 0, 0, 500, 500);
    printScenarioLineWin(p + "(E)空結果は無害 annots数=" + scenarioValue(count()) + "(expect " +
                         scenarioValue(beforeEmpty) + ") canUndo不変=" + scenarioValue(doc->canUndo() == couldUndo) +
                         "(expect true)");

    // The selection is emptied through a commit, so the call after it meets a document with no
    // image selected; the line that follows is reached only if it returns.
    Layout layout = doc->currentLayout();
    layout.setSelSetList({});
    doc->commitCurrentLayout(std::move(layout));
    ocrSelectedImageWin();
    printScenarioLineWin(p + "(F)未選択時の呼び出しは安全 completed=true");
    exitScenarioWin(0);
}
