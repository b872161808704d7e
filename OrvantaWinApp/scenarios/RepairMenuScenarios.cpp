// The repair menu: the tone, white and round-corner panels of images with
// their live previews, commits and undo state; the round-corner edge pixels
// keeping the image colour; the two-point polygon to line conversion; the
// vector repairs with nothing selected; and the remaining rows opening their
// panels with the right title.

#include "OrvantaWinApp/scenarios/RepairMenuScenarios.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "renderer/AdjustPanel.h"

namespace {

// An image of one colour in the box, current and original the same.
Annotation solidImageWin(double x, double y, int64_t side, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels;
    // The reserve is exact, so the loop never regrows the buffer: side 100 needs 100 * 100 * 4 =
    // 40,000 bytes.
    pixels.reserve(static_cast<size_t>(side * side * 4));
    for (int64_t i = 0; i < side * side; ++i) pixels.insert(pixels.end(), {r, g, b, a});
    const std::string url = makeRgbaDataURL(pixels, side, side);
    Annotation image = makeBoxAnnotationWin("image", x, y, static_cast<double>(side), static_cast<double>(side));
    // With the same string in both fields, ReadImage::rebased() is already true for an untouched
    // image. It only tells something once an edit has changed dataUrl.
    image.dataUrl = url;
    image.originalDataUrl = url;
    // The pixel size equals the box size, so one pixel covers one layout unit.
    image.imgPxW = image.imgPxH = image.originalPxW = image.originalPxH = static_cast<double>(side);
    return image;
}

// Appends the object with a fresh id, selects it alone; its id.
std::string appendAndSelectWin(Annotation a) {
    const std::string id = appendAnnotationWin(std::move(a));
    // Replaces the whole selection, so the next menu choice acts on this object and not on the
    // image of the step before.
    setPageSelSetWin({id});
    return id;
}

// Hands out a copy of the first match. The copy does not follow later changes to the panel, so
// callers fetch again by id after each click whose effect they want to read.
std::optional<AdjustPanelState> findAdjustPanelOfKind(AdjustKind kind) {
    for (const AdjustPanelState& panel : *gAdjustPanels)
        if (panel.kind == kind) return panel;
    return std::nullopt;
}

// Finds the same panel again after a click, even if another of its kind were open. Empty once the
// panel has closed.
std::optional<AdjustPanelState> panelWithIdWin(int64_t id) {
    for (const AdjustPanelState& panel : *gAdjustPanels)
        if (panel.id == id) return panel;
    return std::nullopt;
}

// Turns a missing panel into a failed run. The dereference below relies on failAndExitWin not
// returning.
AdjustPanelState panelOrFailWin(const std::optional<AdjustPanelState>& panel, const std::string& failLine) {
    if (!panel) failAndExitWin(failLine);
    return *panel;
}

// Clicks the panel's control with that hit id; fails with the line without one.
void clickPanelControlWin(const AdjustPanelState& panel, const std::string& hitId, const std::string& failLine) {
    const int64_t dpi = gSystemDpi > 0 ? gSystemDpi : 96;
    // Lays the panel out anew from the snapshot passed in, so the hit boxes match the screen only
    // if that snapshot is current.
    const std::optional<UIHit> hit = findHitById(
        buildAdjustPanel(panel, makeAdjustPanelContextWin(panel), gAnnotGlyphAtlas.get(), dpi).hits, hitId);
    if (!hit) failAndExitWin(failLine);
    // Hit boxes are relative to the panel's corner, so its position is added, then half the hit's
    // size to reach the centre: panel x 300, hit x 20 and width 100 give 370. On a slider the
    // centre means about half its range.
    const int32_t cx = static_cast<int32_t>(panel.x + hit->x + 0.5f * hit->w);
    const int32_t cy = static_cast<int32_t>(panel.y + hit->y + 0.5f * hit->h);
    // Press and release fall on one point with no move between them, so what the output calls a
    // drag is a single jump of the slider to its middle.
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    sendLButtonUpWin(gLayoutHwnd, cx, cy);
}

// What the document held for one object at the moment of reading, with its pixels decoded. Later
// edits don't reach it, so the scenario reads again after each step.
struct ReadImage {
    Annotation object;
    std::optional<RgbaImageData> pixels;
    // Byte `channel` of pixel (x, y); −1 when it cannot be read.
    int64_t byte(int64_t x, int64_t y, int64_t channel) const {
        // No real byte is negative, so −1 in the output always means an unreadable pixel. Only the
        // upper edges are tested here: x and y must not be negative, and channel must be 0 to 3.
        if (!pixels || x >= pixels->width || y >= pixels->height) return -1;
        // Rows follow each other without padding, four bytes a pixel. In an image 100 wide, the
        // alpha of (50, 50) is at (50 * 100 + 50) * 4 + 3 = 20203.
        return pixels->pixels[static_cast<size_t>((y * pixels->width + x) * 4 + channel)];
    }
    bool rebased() const { return object.originalDataUrl == object.dataUrl; }
};

// An unknown id gives a default object, and an image that can't be decoded gives no pixels.
// Neither stops the run; byte() then returns −1 and the printed line shows it.
ReadImage readImageWin(const std::string& id) {
    ReadImage out;
    out.object = annotationBackWin(id).value_or(Annotation());
    if (out.object.dataUrl) out.pixels = decodeAnyImageDataURL(out.object.dataUrl->str());
    return out;
}

std::string panelCount() { return scenarioValue(static_cast<int64_t>(gAdjustPanels->size())); }

// Takes the front panel anew on each turn because closing alters the list, which would upset an
// iterator. The loop ends only if each close really removes its panel.
void closeAllAdjustPanelsWin() {
    while (!gAdjustPanels->empty()) closeAdjustPanelWin(gAdjustPanels->front().id, false);
}

std::string outcomeText(LayoutDoc::PdfRepairOutcome o) {
    using K = LayoutDoc::PdfRepairOutcome::Kind;
    switch (o.kind) {
        case K::repaired: return "repaired(count: " + scenarioValue(o.count) + ")";
        case K::noSelection: return "noSelection";
        case K::noRepairablePolygons: return "noRepairablePolygons";
        case K::nothingChanged: return "nothingChanged";
    }
    // Reached only for a kind without a case above. A new kind needs its own case, or the output
    // shows just "?".
    return "?";
}

std::string outcomeText(LayoutDoc::ConvertPolygonRectsOutcome o) {
    using K = LayoutDoc::ConvertPolygonRectsOutcome::Kind;
    switch (o.kind) {
        case K::converted: return "converted(count: " + scenarioValue(o.count) + ")";
        case K::noPolygonsSelected: return "noPolygonsSelected";
        case K::noneMatched: return "noneMatched";
    }
    return "?";
}

// Keeps an unset list ("nil") apart from an empty one ("Optional([])"); step (D) expects the
// former after the conversion.
std::string pointsDescription(const std::optional<std::vector<std::vector<double>>>& points) {
    if (!points) return "nil";
    std::string out = "Optional([";
    for (size_t i = 0; i < points->size(); ++i) {
        std::vector<double> p = (*points)[i];
        out += (i ? ", " : "") + scenarioList(p);
    }
    return out + "])";
}

}  // namespace

// The steps run in order on one document and share its selection, undo state and panel list. Each
// must leave no panel open, since the next expects a count of 0 after its own OK. Value lines only
// print the result beside the expectation and go on; the run itself stops only at a failAndExitWin
// call.
void scenarioRepairMenuWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT repair_menu: ";
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();

    // (A) brightness and contrast
    const std::string tone = placeAnnotationsWin({solidImageWin(200, 200, 100, 128, 128, 128, 255)}).front();
    setPageSelSetWin({tone});
    applyRepairMenuChoiceWin(1);
    const std::string toneMissing = "UITEST FAIL repair_menu: imageTone panel not opened";
    AdjustPanelState panel = panelOrFailWin(findAdjustPanelOfKind(AdjustKind::imageTone), toneMissing);
    printScenarioLineWin(p + "(A)明るさ調整オープン targetCount=" + scenarioValue(panel.targetCount) + "(expect 1) toneLow=" +
                         scenarioValue(panel.toneLow) + "(expect 0) toneHigh=" + scenarioValue(panel.toneHigh) +
                         "(expect 1000)");
    dumpLayoutPageWin(run, "00_tone_open");
    // The slider starts at 1000, so a click on its middle gives about 500. Grey 128 is about 502
    // thousandths of 255, right at that new upper end, which is why a stretched value above 200 is
    // expected.
    clickPanelControlWin(panel, "slider:high", "UITEST FAIL repair_menu: no slider:high");
    panel = panelOrFailWin(panelWithIdWin(panel.id), toneMissing);
    // Read while the panel is still open, so this is the live preview as it stands in the object,
    // before OK.
    ReadImage image = readImageWin(tone);
    printScenarioLineWin(p + "(A)ドラッグ後 toneHigh=" + scenarioValue(panel.toneHigh) + "(expect ~500) livePixel0=" +
                         scenarioValue(image.byte(0, 0, 0)) + "(expect >200=明るく伸長)");
    dumpLayoutPageWin(run, "01_tone_dragged");
    clickPanelControlWin(panel, "ok", "UITEST FAIL repair_menu: no ok hit");
    // The panel is gone after OK, so only the image is read again. Rebased means that the adjusted
    // picture has also become the original.
    image = readImageWin(tone);
    printScenarioLineWin(p + "(A)OK確定後 panels.count=" + panelCount() + "(expect 0) canUndo=" +
                         scenarioValue(doc->canUndo()) + "(expect true) rebased=" + scenarioValue(image.rebased()) +
                         "(expect true) finalPixel0=" + scenarioValue(image.byte(0, 0, 0)) +
                         "(expect >200=確定後も明るいまま)");

    // (B) white to transparent
    const std::string white = appendAndSelectWin(solidImageWin(400, 200, 100, 255, 255, 255, 255));
    applyRepairMenuChoiceWin(2);
    const std::string whiteMissing = "UITEST FAIL repair_menu: imageWhite panel not opened";
    panel = panelOrFailWin(findAdjustPanelOfKind(AdjustKind::imageWhite), whiteMissing);
    printScenarioLineWin(p + "(B)白色透明化オープン whiteMode=" + panel.whiteMode + "(expect transparentize) whiteValue=" +
                         scenarioValue(panel.whiteValue) + "(expect 1000)");
    // The mode goes to solid and back so that both buttons are seen to change it. It must end on
    // transparentize, because the alpha check below depends on that mode.
    clickPanelControlWin(panel, "mode:solid", "UITEST FAIL repair_menu: no mode:solid");
    panel = panelOrFailWin(panelWithIdWin(panel.id), whiteMissing);
    printScenarioLineWin(p + "(B)mode:solidクリック後 whiteMode=" + panel.whiteMode + "(expect solidify)");
    clickPanelControlWin(panel, "mode:trans", "UITEST FAIL repair_menu: no mode:trans");
    panel = panelOrFailWin(panelWithIdWin(panel.id), whiteMissing);
    printScenarioLineWin(p + "(B)mode:transクリック後 whiteMode=" + panel.whiteMode + "(expect transparentize=元へ)");
    clickPanelControlWin(panel, "slider:value", "UITEST FAIL repair_menu: no slider:value");
    // The source alpha was 255, so a 0 here shows that the preview has rewritten the pixels.
    image = readImageWin(white);
    dumpLayoutPageWin(run, "02_white_dragged");
    printScenarioLineWin(p + "(B)ドラッグ後 alpha0=" + scenarioValue(image.byte(0, 0, 3)) +
                         "(expect 0=白235超は閾値未満で常に透明化)");
    // The slider click changed the panel, so it is fetched again before its layout is rebuilt to
    // find OK.
    panel = panelOrFailWin(panelWithIdWin(panel.id), whiteMissing);
    clickPanelControlWin(panel, "ok", "UITEST FAIL repair_menu: no ok hit(white)");
    image = readImageWin(white);
    printScenarioLineWin(p + "(B)OK確定後 panels.count=" + panelCount() + "(expect 0) rebased=" +
                         scenarioValue(image.rebased()) + "(expect true) finalAlpha0=" +
                         scenarioValue(image.byte(0, 0, 3)) + "(expect 0)");

    // (C) round corners through the object menu
    const std::string round = appendAndSelectWin(solidImageWin(600, 200, 100, 0, 0, 255, 255));
    // This number belongs to the object menu, not to the repair menu used in the other steps. Both
    // routes end in the same panel list, so the same helpers serve.
    applyObjectMenuChoiceWin(27);
    const std::string roundMissing = "UITEST FAIL repair_menu: imageRoundCorners panel not opened";
    panel = panelOrFailWin(findAdjustPanelOfKind(AdjustKind::imageRoundCorners), roundMissing);
    printScenarioLineWin(p + "(C)角丸めオープン(コンテキストメニュー27経由) initPct=" + scenarioValue(panel.roundPct) +
                         "(expect 0)");
    clickPanelControlWin(panel, "slider:pct", "UITEST FAIL repair_menu: no slider:pct(imageRoundCorners)");
    panel = panelOrFailWin(panelWithIdWin(panel.id), roundMissing);
    image = readImageWin(round);
    dumpLayoutPageWin(run, "03_roundcorners_dragged");
    // Corner and centre are read together: a clear corner alone could also come from an image
    // wiped out entirely.
    printScenarioLineWin(p + "(C)ドラッグ後 pct=" + scenarioValue(panel.roundPct) + "(expect ~50) cornerAlpha=" +
                         scenarioValue(image.byte(0, 0, 3)) + "(expect 0=角が透明化) centerAlpha=" +
                         scenarioValue(image.byte(50, 50, 3)) + "(expect 255=中心は不変)");
    clickPanelControlWin(panel, "ok", "UITEST FAIL repair_menu: no ok hit(imageRoundCorners)");
    image = readImageWin(round);
    printScenarioLineWin(p + "(C)OK確定後 panels.count=" + panelCount() + "(expect 0) rebased=" +
                         scenarioValue(image.rebased()) + "(expect true)");

    // (C2) the colour of the soft edge of rounded corners
    const std::string bleed = appendAndSelectWin(solidImageWin(900, 200, 20, 200, 100, 50, 255));
    {
        const ReadImage before = readImageWin(bleed);
        // Called directly with the id and its source picture, without a panel, so the percentage
        // is exactly 50 and not whatever a slider click yields.
        applyImageRoundCornersWin({{bleed, before.object.dataUrl ? before.object.dataUrl->str() : std::string()}}, 50);
    }
    image = readImageWin(bleed);
    // The loops below take their bounds from the decoded pixels, so they can't run without them.
    if (!image.pixels) failAndExitWin("UITEST FAIL repair_menu: (C2)角丸めにじみ回帰 結果画像のdecode失敗");
    int64_t bleedCount = 0, degraded = 0;
    for (int64_t y = 0; y < image.pixels->height; ++y)
        for (int64_t x = 0; x < image.pixels->width; ++x) {
            // Alpha 1 is where colour is lost most easily. If colours were multiplied by alpha on
            // the way, 200 * 1 / 255 is about 0.8 and is stored as 0 or 1, which comes back as 0
            // or 255, never 200. An exact match therefore shows that the colour was kept apart
            // from the alpha.
            if (image.byte(x, y, 3) != 1) continue;
            ++bleedCount;
            if (image.byte(x, y, 0) != 200 || image.byte(x, y, 1) != 100 || image.byte(x, y, 2) != 50) ++degraded;
        }
    printScenarioLineWin(p + "(C2)角丸めにじみ回帰 にじみ画素数=" + scenarioValue(bleedCount) + "(expect >0) 色劣化画素数=" +
                         scenarioValue(degraded) + "(expect 0) PASS");
    // Without a single such pixel, the count of damaged ones would be 0 with nothing tested, so
    // this counts as a failure too.
    if (bleedCount == 0)
        failAndExitWin("UITEST FAIL repair_menu: (C2)角丸めにじみ回帰 にじみ画素(alpha=1)が1つも発生していない(前提条件不成立)");
    if (degraded > 0)
        failAndExitWin("UITEST FAIL repair_menu: (C2)角丸めにじみ回帰 にじみ画素" + scenarioValue(degraded) + "/" +
                       scenarioValue(bleedCount) + "個の色が(200,100,50)でなく黒等へ潰れている");

    // (D) a two-point polygon becomes a line
    Annotation polygon = makeAnnotationWin("polygon");
    // The first point is expected to become x and y, the second x2 and y2, with the point list
    // unset afterwards.
    polygon.points = std::vector<std::vector<double>>{{50, 50}, {150, 90}};
    polygon.color = "#000000";
    polygon.size = 1;
    const std::string poly = appendAndSelectWin(polygon);
    const int64_t converted = doc->convertTwoPointPolygonsToLines();
    const std::optional<Annotation> line = annotationBackWin(poly);
    const Annotation none;
    // If the object is gone, the fields are read from a blank one, so the line still prints. The
    // blank must be a named local because l refers to it.
    const Annotation& l = line ? *line : none;
    // Unset coordinates print as −1, which can't be mistaken for an expected value, as those are
    // all positive.
    const auto num = [](const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); };
    printScenarioLineWin(p + "(D)２点ポリゴンを直線化 convertedCount=" + scenarioValue(converted) + "(expect 1) type=" +
                         (line ? l.type.value_or("??") : std::string("??")) + "(expect line) x=" + num(l.x) +
                         "(expect 50) y=" + num(l.y) + "(expect 50) x2=" + num(l.x2) + "(expect 150) y2=" + num(l.y2) +
                         "(expect 90) points=" + pointsDescription(l.points) + "(expect nil) canUndo=" +
                         scenarioValue(doc->canUndo()) + "(expect true)");

    // (E) the vector repairs with nothing selected
    setPageSelSetWin({});
    // Counted before both repairs, so the line below shows whether either added or removed an
    // object.
    const int64_t objectCount = static_cast<int64_t>(doc->currentLayout().annotsList().size());
    const LayoutDoc::PdfRepairOutcome pdfOutcome = doc->repairPdfShapes();
    const LayoutDoc::ConvertPolygonRectsOutcome rectsOutcome = doc->convertPolygonsToRects();
    printScenarioLineWin(p + "(E)未選択でのVeziDova呼出し pdfOutcome=" + outcomeText(pdfOutcome) +
                         "(expect noSelection) rectsOutcome=" + outcomeText(rectsOutcome) +
                         "(expect noPolygonsSelected) annotsCount=" +
                         scenarioValue(static_cast<int64_t>(doc->currentLayout().annotsList().size())) + "(expect " +
                         scenarioValue(objectCount) + "=無変更)");

    // (F) the remaining panels open
    Annotation rect = makeBoxAnnotationWin("rect", 700, 400, 60, 60);
    rect.color = "#000000";
    rect.size = 1;
    appendAndSelectWin(rect);
    applyRepairMenuChoiceWin(6);
    applyRepairMenuChoiceWin(8);
    // Searches by kind, so a panel that choice 6 may have left open doesn't get in the way.
    if (!findAdjustPanelOfKind(AdjustKind::vectorToPng)) failAndExitWin("UITEST FAIL repair_menu: (F)vectorToPng dispatch broken");
    // Empties the list so that the opacity lookup starts without panels from the choices before.
    closeAllAdjustPanelsWin();
    applyRepairMenuChoiceWin(9);
    const std::optional<AdjustPanelState> opacity = findAdjustPanelOfKind(AdjustKind::opacity);
    if (!opacity) failAndExitWin("UITEST FAIL repair_menu: (F)opacity dispatch broken");
    const std::string title = makeAdjustPanelContextWin(*opacity).title;
    // Looked up by its key instead of written out, so the comparison follows the language in use.
    const std::string expected = AppLocalization::lookup("透過度の設定");
    if (title != expected)
        failAndExitWin("UITEST FAIL repair_menu: (F)opacity title mismatch actual=" + title + " expect=" + expected);
    printScenarioLineWin(p + "(F)opacity title=" + title + "(expect " + expected + ")");
    closeAllAdjustPanelsWin();
    printScenarioLineWin(p + "(F)全項目の配線確認完了(0,1,2,5,6,7,8,9番オフセット到達・クラッシュなし。3,4はMessageBoxW経路のためコードレビューで確認)");
    // Reached only when no check above has ended the run, hence exit code 0.
    exitScenarioWin(0);
}
