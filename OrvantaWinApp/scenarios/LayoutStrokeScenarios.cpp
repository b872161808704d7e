// What the layout draws, measured in an offscreen render: a thin ellipse
// outline without gaps and with its handle on the stroke's centre, a thick
// stroke as wide as its points say, a halo that widens a text; and how the
// drawing tools shape objects: a rectangle drawn by a drag, lines and arrows
// at any angle unless Shift snaps them, a rectangle squared by Shift.

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutRenderProbes.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

constexpr int64_t kRenderW = 1400;
constexpr int64_t kRenderH = 900;

std::shared_ptr<LayoutDoc> guardedDoc(const std::string& scenario) {
    ensureDefaultLayoutDocWin();
    buildLayoutChromeTile();
    std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL " + scenario + ": no doc");
    return doc;
}

// The page redrawn at the render size, then rendered; the scenario ends with
// its own failure line when there is no backend or nothing comes back.
std::vector<uint8_t> renderPage(const std::string& scenario, const std::string& failure) {
    if (!gBackend) failAndExitWin("UITEST FAIL " + scenario + ": no backend");
    gSwapW = kRenderW;
    gSwapH = kRenderH;
    redrawLayoutAfterEdit(true);
    std::optional<std::vector<uint8_t>> pixels = renderLayoutPaintTilesRGBAWin(kRenderW, kRenderH);
    if (!pixels) failAndExitWin("UITEST FAIL " + scenario + ": " + failure);
    return std::move(*pixels);
}

bool isInk(const std::optional<RgbWin>& p) { return p && int(p->r) + int(p->g) + int(p->b) < 200; }

void clearSelectionOverlay(LayoutDoc& doc) {
    doc.clearSelection();
    rebuildSelOverlay();
    gSelTile = std::nullopt;
}

const char* verdict(bool ok) { return ok ? "PASS" : "FAIL"; }

Annotation shapeAnnotation(const std::string& type, double x, double y, double w, double h, double size) {
    Annotation a;
    a.type = type;
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.color = "#000000";
    a.size = size;
    a.fillColor = "transparent";
    a.rotation = 0;
    return a;
}

}  // namespace

void scenarioEllipseStrokeSeamlessHandleCenterWin(const ScenarioRun& run) {
    const std::string name = "ellipse_stroke_seamless_handle_center";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc(name);
    // 5 mm at 96 pixels per inch, as a single-precision value holds it.
    const double side = static_cast<float>(5.0 / 25.4 * 96.0);
    const std::string id = doc->addAnnotation(shapeAnnotation("ellipse", 200, 200, side, side, 2), false);
    clearSelectionOverlay(*doc);
    const std::vector<uint8_t> plain = renderPage(name, "render失敗(非選択)");

    const double centre = 200 + side / 2, radius = side / 2;
    std::vector<int64_t> gaps;
    for (int64_t degrees = 0; degrees < 360; degrees += 2) {
        const double a = static_cast<double>(degrees) * std::numbers::pi / 180.0;
        bool ink = false;
        for (int64_t k = 0; k <= 27 && !ink; ++k) {
            const double f = 0.5 + 0.04 * static_cast<double>(k);
            const auto [px, py] =
                designPixelRoundedWin(centre + std::cos(a) * radius * f, centre + std::sin(a) * radius * f);
            ink = isInk(rgbAtWin(px, py, plain, kRenderW, kRenderH));
        }
        if (!ink) gaps.push_back(degrees);
    }
    printScenarioLineWin("UITEST ASSERT " + name + ": 切れ目の角度=" + scenarioList(gaps) + " (expect []) → " +
                         verdict(gaps.empty()));

    Layout layout = doc->currentLayout();
    layout.setSelSetList({id});
    layout.sel = id;
    doc->commitCurrentLayout(std::move(layout));
    rebuildSelOverlay();
    const std::vector<uint8_t> selected = renderPage(name, "render失敗(選択)");
    const auto [px, py] = designPixelRoundedWin(200, 200);
    const auto [qx, qy] = designPixelRoundedWin(199, 199);
    const bool found = hasBluePixelNearWin(px, py, 3, kRenderW, kRenderH, selected);
    const bool oldFound = hasBluePixelNearWin(qx, qy, 1, kRenderW, kRenderH, selected);
    printScenarioLineWin("UITEST ASSERT " + name + ": ハンドルが線の中心(" + std::to_string(px) + "," +
                         std::to_string(py) + ")付近に有る=" + scenarioValue(found) + " (expect true) 旧バグ位置(" +
                         std::to_string(qx) + "," + std::to_string(qy) + ")付近にも有る=" + scenarioValue(oldFound) +
                         " (expect false) → " + verdict(found && !oldFound));
    dumpLayoutRenderRGBAWin(run.outDir, "01_ellipse_stroke_handle", kRenderW, kRenderH);
}

void scenarioStrokeWidthPxWin(const ScenarioRun& run) {
    const std::string name = "stroke_width_px";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc(name);
    doc->addAnnotation(shapeAnnotation("rect", 200, 200, 300, 200, 20), false);
    clearSelectionOverlay(*doc);
    const std::vector<uint8_t> pixels = renderPage(name, "render失敗");
    const auto [column, y0] = designPixelRoundedWin(350, 200);
    int64_t count = 0;
    for (int64_t y = y0 - 30; y <= y0 + 30; ++y)
        if (isInk(rgbAtWin(column, y, pixels, kRenderW, kRenderH))) ++count;
    // 20 points in design pixels (20 × 4 / 3) at the current zoom.
    const double fit = gLayoutFit;
    const int64_t expected = std::llround(fit * 26.666666666666668);
    const int64_t diff = std::llabs(count - expected);
    printScenarioLineWin("UITEST ASSERT " + name + ": 実測黒画素数=" + std::to_string(count) +
                         " 期待値(pt→px変換込み)=" + std::to_string(expected) + " 差=" + std::to_string(diff) +
                         " (expect diff<=2) → " + verdict(diff <= 2));
    dumpLayoutRenderRGBAWin(run.outDir, "00_stroke_width", kRenderW, kRenderH);
}

void scenarioTextGlossHaloWin(const ScenarioRun& run) {
    const std::string name = "text_gloss_halo";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc(name);
    Annotation text;
    text.type = "text";
    text.text = "8";
    text.x = 300;
    text.y = 300;
    text.w = 2;
    text.autoWidth = true;
    text.size = 48;
    text.color = "#000000";
    text.textAlign = "left";
    text.rotation = 0;
    doc->addAnnotation(text, false);
    Annotation halo = text;
    halo.x = 600;
    Gloss gloss;
    gloss.color = "#ff0000";
    gloss.sizePt = 8;
    gloss.opacity = 100;
    halo.gloss = gloss;
    doc->addAnnotation(halo, false);
    doc->clearSelection();
    const std::vector<uint8_t> pixels = renderPage(name, "render失敗");
    const int64_t without = inkPixelsAroundDesignPointWin(300, 300, pixels, kRenderW, kRenderH);
    const int64_t with = inkPixelsAroundDesignPointWin(600, 300, pixels, kRenderW, kRenderH);
    printScenarioLineWin("UITEST ASSERT " + name + ": gloss無し非背景画素=" + std::to_string(without) +
                         " gloss有り非背景画素=" + std::to_string(with) + " (expect gloss有り > gloss無し+50) → " +
                         verdict(with > without + 50));
    dumpLayoutRenderRGBAWin(run.outDir, "00_text_gloss_halo", kRenderW, kRenderH);
}

void scenarioShapesWin(const ScenarioRun& run) {
    ensureDefaultLayoutDocWin();
    dumpLayoutRenderRGBAWin(run.outDir, "00_initial", kRenderW, kRenderH);
    layoutToolbarCommandWin("lt:mode:rect");
    layoutDragDesignWin(80, 80, 320, 220);
    dumpLayoutRenderRGBAWin(run.outDir, "01_rect_drawn", kRenderW, kRenderH);
    const std::vector<Annotation> annots = pageAnnotationsWin();
    const std::string type = annots.empty() || !annots.back().type ? "<nil>" : *annots.back().type;
    printScenarioLineWin("UITEST ASSERT shapes: annots.count=" + std::to_string(pageAnnotationCountWin()) +
                         " (expect 1) type=" + type);
}

namespace {

struct FreeAngleCase {
    const char* text;
    const char* separator;
    const char* tail;
    bool widthAndHeight;  // the case reads w and h rather than x2 and y2
    double expectedFirst;
    double expectedSecond;
    const char* failure;
};

void checkFreeAngleCase(const std::string& id, const FreeAngleCase& c) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    const std::optional<double> first = a ? (c.widthAndHeight ? a->w : a->x2) : std::nullopt;
    const std::optional<double> second = a ? (c.widthAndHeight ? a->h : a->y2) : std::nullopt;
    printScenarioLineWin(std::string("UITEST ASSERT line_free_angle: ") + c.text + numberOrMinusOneWin(first) +
                         c.separator + numberOrMinusOneWin(second) + c.tail);
    if (first != c.expectedFirst || second != c.expectedSecond) failAndExitWin(c.failure);
}

std::optional<Annotation> lastLine() {
    const std::vector<Annotation> annots = pageAnnotationsWin();
    for (auto it = annots.rbegin(); it != annots.rend(); ++it)
        if (it->type == "line") return *it;
    return std::nullopt;
}

std::string lineEnds(const std::optional<Annotation>& a) {
    const auto v = [&](std::optional<double> Annotation::*field) {
        return numberOrMinusOneWin(a ? (*a).*field : std::nullopt);
    };
    return "x=" + v(&Annotation::x) + " y=" + v(&Annotation::y) + " x2=" + v(&Annotation::x2) +
           " y2=" + v(&Annotation::y2);
}

}  // namespace

void scenarioLineFreeAngleWin(const ScenarioRun& run) {
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const Annotation line = lineAnnotationWin(*doc, "line", 100, 100, 101, 100);
    replacePageAnnotationsWin({line});
    const std::string lineId = *line.id;

    updateDrawnShapeWin(lineId, "line", 100, 100, 150, 130, false);
    checkFreeAngleCase(lineId, {"(A)shift無し斜めドラッグ x2=", " y2=", " (expect 150,130=スナップなし)", false, 150,
                                130, "UITEST FAIL: line_free_angle (A) not free angle"});
    updateDrawnShapeWin(lineId, "line", 100, 100, 150, 130, true);
    checkFreeAngleCase(lineId, {"(B)shift有り斜めドラッグ x2=", " y2=", " (expect 150,100=水平スナップ)", false, 150,
                                100, "UITEST FAIL: line_free_angle (B) shift snap not working"});
    updateDrawnShapeWin(lineId, "line", 100, 100, 120, 180, true);
    checkFreeAngleCase(lineId, {"(C)shift有り縦優勢ドラッグ x2=", " y2=", " (expect 100,180=垂直スナップ)", false, 100,
                                180, "UITEST FAIL: line_free_angle (C) vertical snap not working"});

    const Annotation arrow = lineAnnotationWin(*doc, "arrow", 200, 200, 201, 200);
    replacePageAnnotationsWin({arrow});
    updateDrawnShapeWin(*arrow.id, "arrow", 200, 200, 250, 230, false);
    checkFreeAngleCase(*arrow.id, {"(D)arrow shift無し x2=", " y2=", " (expect 250,230=スナップなし)", false, 250, 230,
                                   "UITEST FAIL: line_free_angle (D) arrow not free angle"});

    Annotation rect;
    rect.id = doc->nextAnnotationId();
    rect.type = "rect";
    rect.x = 300;
    rect.y = 300;
    rect.w = 1;
    rect.h = 1;
    replacePageAnnotationsWin({rect});
    updateDrawnShapeWin(*rect.id, "rect", 300, 300, 350, 320, true);
    checkFreeAngleCase(*rect.id, {"(E)rect shift正方形化回帰確認 w=", " h=", " (expect 50,50=正方形・side=max(50,20))",
                                  true, 50, 50, "UITEST FAIL: line_free_angle (E) rect square regression"});

    layoutToolbarCommandWin("lt:mode:line");
    layoutDragDesignWin(400, 400, 480, 450);
    dumpLayoutRenderRGBAWin(run.outDir, "00_free_diagonal_line", kRenderW, kRenderH);
    std::optional<Annotation> drawn = lastLine();
    printScenarioLineWin("UITEST ASSERT line_free_angle: (F)実ドラッグ(shift無し) " + lineEnds(drawn) +
                         " (expect x2-x=80,y2-y=50=斜め線)");
    const auto off = [](const std::optional<double>& v) { return v.value_or(0.0); };
    if (!drawn || std::abs(off(drawn->x2) - off(drawn->x) - 80) >= 1 ||
        std::abs(off(drawn->y2) - off(drawn->y) - 50) >= 1)
        failAndExitWin("UITEST FAIL: line_free_angle (F) real drag not free angle");

    setPageSelSetWin({});
    layoutToolbarCommandWin("lt:mode:line");
    setKeyDownStateWin(VK_SHIFT, true);
    layoutDragDesignWin(400, 500, 480, 530);
    setKeyDownStateWin(VK_SHIFT, false);
    dumpLayoutRenderRGBAWin(run.outDir, "01_shift_snapped_line", kRenderW, kRenderH);
    drawn = lastLine();
    printScenarioLineWin("UITEST ASSERT line_free_angle: (G)実ドラッグ(shift有り) " + lineEnds(drawn) +
                         " (expect y2==y=水平スナップ、dx=80>dy=30)");
    if (!drawn || drawn->y2 != drawn->y)
        failAndExitWin("UITEST FAIL: line_free_angle (G) shift snap not working via real drag");
}
