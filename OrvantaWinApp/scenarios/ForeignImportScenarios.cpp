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

#include "OrvantaWinApp/export/ClipboardPaste.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/export/LayoutImport.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/export/PNGEncoder.h"
#include "VeziDova/import/pdf/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "platform/Win32.h"

namespace {

constexpr std::string_view kShapesSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
    "<rect x=\"10\" y=\"10\" width=\"30\" height=\"20\" fill=\"#ff0000\"/>"
    "<circle cx=\"70\" cy=\"30\" r=\"15\" fill=\"#00ff00\"/></svg>";
constexpr std::string_view kSquareSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 50 50\">"
    "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#0000ff\"/></svg>";

std::vector<Annotation> pageObjectsWin() {
    const Layout layout = gLayoutDoc.get()->currentLayout();
    return {layout.annotsList().begin(), layout.annotsList().end()};
}

std::optional<Annotation> firstOfTypeWin(const std::vector<Annotation>& annots, const char* type) {
    for (const Annotation& a : annots)
        if (a.type == type) return a;
    return std::nullopt;
}

std::string n(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

std::string boxText(const std::optional<Annotation>& a) {
    const Annotation none;
    const Annotation& o = a ? *a : none;
    return "(x:" + n(o.x) + ",y:" + n(o.y) + ",w:" + n(o.w) + ",h:" + n(o.h) + ")";
}

// The bytes as the clipboard's "image/svg+xml", written for the layout window.
bool writeSvgClipboardWin(std::string_view bytes) {
    if (!OpenClipboard(gLayoutHwnd)) return false;
    EmptyClipboard();
    bool ok = false;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size())) {
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, bytes.data(), bytes.size());
            GlobalUnlock(block);
            const UINT format = RegisterClipboardFormatW(u"image/svg+xml");
            ok = format != 0 && SetClipboardData(format, block) != nullptr;
        }
        if (!ok) GlobalFree(block);
    }
    CloseClipboard();
    return ok;
}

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
    const std::optional<std::vector<uint8_t>> png =
        PNGEncoder::encodeRGBA(solidPixels(width, height, std::move(rgba)), width, height, dpi);
    if (!png) failAndExitWin(failLine);
    base::writeFileAtomically(run.file(name), std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    importImageIntoLayoutWin(run.fileText(name), x, y);
}

}  // namespace

void scenarioSvgImportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT svg_import: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    importSVGIntoLayoutWin(kShapesSvg, 200, 150);
    dumpLayoutPageWin(run, "00_after_svg_import");

    std::vector<Annotation> annots = pageObjectsWin();
    const std::optional<Annotation> rect = firstOfTypeWin(annots, "rect"), ellipse = firstOfTypeWin(annots, "ellipse");
    const bool sameGroup = rect && ellipse && rect->groupId && rect->groupId == ellipse->groupId;
    printScenarioLineWin(p + "(A)取込件数=" + scenarioValue(static_cast<int64_t>(annots.size())) + "(expect 2) rect=" +
                         boxText(rect) + "(expect 200,150,30,20) ellipse=" + boxText(ellipse) +
                         "(expect 245,155,30,30) 同一groupId=" + scenarioValue(sameGroup) + "(expect true) 選択数=" +
                         scenarioValue(static_cast<int64_t>(doc->selectedIds().size())) + "(expect 0=非選択)");

    gInternalClipboard.reset();
    gLastSheetClickPos = Float2{300, 300};
    const bool written = writeSvgClipboardWin(kSquareSvg);
    const size_t before = annots.size();
    pasteInternalClipboardWin();
    annots = pageObjectsWin();
    const std::optional<Annotation> last = annots.empty() ? std::nullopt : std::optional<Annotation>(annots.back());
    printScenarioLineWin(p + "(B)クリップボード書込=" + scenarioValue(written) + "(expect true) 取込後件数=" +
                         scenarioValue(static_cast<int64_t>(annots.size())) + "(expect " +
                         scenarioValue(static_cast<int64_t>(before + 1)) + ") rect2=" + boxText(last) +
                         "(expect 300,300,20,20) gLastSheetClickPos消費済み=" +
                         scenarioValue(!gLastSheetClickPos->has_value()) + "(expect true)");
    dumpLayoutPageWin(run, "01_after_clipboard_paste");
    exitScenarioWin(0);
}

void scenarioImageImportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT image_import: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    importPngFixtureWin(run, "test_import_nodpi.png", 100, 80, {0, 128, 255, 255}, std::nullopt, 100, 100,
                        "UITEST FAIL: png encode A");
    std::optional<Annotation> image = firstOfTypeWin(pageObjectsWin(), "image");
    const Annotation none;
    const Annotation& a = image ? *image : none;
    const std::vector<std::string> selected = doc->selectedIds();
    const bool kept = image && image->id && std::find(selected.begin(), selected.end(), *image->id) != selected.end();
    printScenarioLineWin(p + "(A)dpi無しPNG取込 imgPxW=" + n(a.imgPxW) + "(expect 100) imgPxH=" + n(a.imgPxH) +
                         "(expect 80) w=" + n(a.w) + "(expect 100=等倍) h=" + n(a.h) + "(expect 80=等倍) x=" + n(a.x) +
                         " y=" + n(a.y) + "(expect 100,100) 選択維持=" + scenarioValue(kept) +
                         "(expect true=mac addAnnot既定select)");
    dumpLayoutPageWin(run, "00_after_nodpi_import");

    {
        Layout layout = doc->currentLayout();
        layout.annots = SharedList<Annotation>();
        doc->commitCurrentLayout(std::move(layout));
        layout = doc->currentLayout();
        layout.setSelSetList({});
        doc->commitCurrentLayout(std::move(layout));
    }
    importPngFixtureWin(run, "test_import_300dpi.png", 600, 300, {255, 64, 0, 255}, 300.0, 50, 50,
                        "UITEST FAIL: png encode B");
    image = firstOfTypeWin(pageObjectsWin(), "image");
    const Annotation& b = image ? *image : none;
    printScenarioLineWin(p + "(B)dpi=300 PNG取込 imgPxW=" + n(b.imgPxW) + "(expect 600) imgPxH=" + n(b.imgPxH) +
                         "(expect 300) w=" + n(b.w) + "(expect " + scenarioValue(std::max(8.0, 192.0)) +
                         "=物理サイズ換算) h=" + n(b.h) + "(expect " + scenarioValue(std::max(8.0, 96.0)) + ")");
    dumpLayoutPageWin(run, "01_after_300dpi_import");

    const std::optional<RgbaImageData> decoded =
        image && image->dataUrl ? parseRgbaDataURL(image->dataUrl->str()) : std::nullopt;
    if (!decoded || decoded->pixels.size() < 4) {
        printScenarioLineWin("UITEST FAIL: dataUrl decode failed");
        exitScenarioWin(0);
    }
    const std::vector<uint8_t>& px = decoded->pixels;
    printScenarioLineWin(p + "(C)dataUrl往復 w=" + scenarioValue(decoded->width) + "(expect 600) h=" +
                         scenarioValue(decoded->height) + "(expect 300) pixel0=(r:" + std::to_string(px[0]) +
                         ",g:" + std::to_string(px[1]) + ",b:" + std::to_string(px[2]) + ",a:" +
                         std::to_string(px[3]) + ")(expect 255,64,0,255=BGRA→RGBA変換が正しいことの直接証拠)");
    exitScenarioWin(0);
}
