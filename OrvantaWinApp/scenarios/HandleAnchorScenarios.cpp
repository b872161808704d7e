// Handles whose geometry is easy to get wrong: the east resize handle of a
// turned ellipse and the second end of a turned line (the opposite side must
// stay where it is drawn), the rotation handle of a text box right after it
// was typed and while its angle and line count change, the rotation handle's
// screen size at three zooms, and the width handle of a text box.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/HandleZoomProbes.h"
#include "OrvantaWinApp/scenarios/LayoutEditScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutModel.h"

namespace {

// Adds one object to the default layout document and makes it the whole selection, so the handles
// pressed later belong to it. The returned id comes from the placement; the caller's copy of the
// object does not receive it.
std::string placeAndSelect(const Annotation& a) {
    requireDefaultLayoutDocWin();
    const std::string id = placeAnnotationsWin({a})[0];
    gLayoutDoc.get()->setSel(id);
    return id;
}

// Formats through snprintf into 512 bytes, so a longer line is cut to 511 characters. The values
// travel as C varargs: each must match its conversion exactly, which is why callers cast floats to
// double for %f and pass an int for %d.
std::string formatted(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// A text box typed at design (100, 100) through a double-click; the first
// object of the layout with its id, or the scenario ends.
Annotation typeTextBoxAt100(const ScenarioRun& run, const std::string& text) {
    ensureDefaultLayoutDocWin();
    dumpLayoutPageWin(run, "00_initial");
    const auto [x, y] = designToLayoutClientWin(100, 100);
    sendDoubleClickWin(gLayoutHwnd, x, y);
    // Without an open editor nothing is typed. The missing object is then caught by the test on
    // the layout below rather than here.
    if (const HWND editor = gTextEditHwnd) sendTextCharsWin(editor, text);
    endTextEditWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) failAndExitWin("UITEST FAIL: no text annot");
    const Layout layout = doc->currentLayout();
    // The emptiness test has to come first because front() on an empty list is undefined.
    // Requiring an id here also lets callers dereference text.id without testing it again.
    if (layout.annotsList().empty() || !layout.annotsList().front().id) failAndExitWin("UITEST FAIL: no text annot");
    return layout.annotsList().front();
}

// One optional number of an object read back, "nil" when it is missing.
std::string fieldOf(const std::optional<Annotation>& a, std::optional<double> Annotation::*field) {
    // The field is named by a pointer to member, so one helper serves x, y, w, h, x2, y2 and
    // rotation. A missing object and an unset field give the same text.
    return optionalNumberWin(a ? (*a).*field : std::nullopt);
}

struct BoundsRect {
    float x = 0, y = 0, w = 0, h = 0;
};
// Turns the renderer's corner pair into origin and size: minX 100 and maxX 220 become x 100 and w
// 120. An object without bounds yields nothing, which is different from a rectangle of zero size.
std::optional<BoundsRect> annotationBoundsRectWin(const Annotation& a) {
    const std::optional<LayoutRender::Bounds> b = LayoutRender::annotationBounds(a);
    if (!b) return std::nullopt;
    return BoundsRect{b->minX, b->minY, b->maxX - b->minX, b->maxY - b->minY};
}

}  // namespace

// Pulls the east handle outward along the ellipse's own turned axis and measures how far the drawn
// west edge strays. Growing a turned box moves its centre, so x and y must change along with w for
// the west edge to stay in place.
void scenarioResizeRotatedAnchorFixedWin(const ScenarioRun& run) {
    Annotation ellipse = makeBoxAnnotationWin("ellipse", 100, 100, 100, 50);
    ellipse.color = "#000000";
    ellipse.rotation = 45;
    const std::string id = placeAndSelect(ellipse);
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_initial");
    const std::optional<Annotation> placed = annotationBackWin(id);
    // The handles are worked out on the unturned frame first and turned afterwards, so left, right
    // and middle keep their plain meaning until the rotation is applied.
    const std::optional<LayoutRender::AnchorBox> frame =
        placed ? LayoutRender::unrotatedFrame(*placed) : std::nullopt;
    if (!frame) failAndExitWin("UITEST FAIL: nil handleLocalGeom");
    const float r = static_cast<float>(placed->rotation.value_or(0));
    const float m = (frame->minY + frame->maxY) * 0.5f;
    const Float2 centre{frame->centerX, frame->centerY};
    // Both edge midpoints turn about the same frame centre. For a frame from (100, 100) to (200,
    // 150) the centre is (150, 125), and at 45 degrees the east midpoint (200, 125) lands near
    // (185.36, 160.36).
    const Float2 eHandle = rotateAboutWin({frame->maxX, m}, r, centre);
    // Recorded before the press, since this drawn position is the reference for all the later
    // distances.
    const Float2 anchorBefore = rotateAboutWin({frame->minX, m}, r, centre);
    printScenarioLineWin("UITEST DIAG resize_rotated_anchor_fixed: eHandleWorld=" + float2TextWin(eHandle) +
                         " anchorWorldBefore=" + float2TextWin(anchorBefore));

    layoutPressAtWin(eHandle.x, eHandle.y);
    printScenarioLineWin("UITEST ASSERT resize_rotated_anchor_fixed: after mouseDown gResizeActive=" +
                         scenarioValue(gResizeActive.get()) + " gResizeHandle=" + gResizeHandle.get() +
                         " (expect true, e)");
    const float theta = degreesToRadiansWin(r);
    double maxDuring = 0;
    // Kept outside the loop because the release must happen at the point of the last move.
    Float2 last = eHandle;
    // Four moves reach 5, 10, 15 and 20 design pixels from the starting handle, each computed from
    // the start so that steps do not accumulate. Moving along (cos, sin) of the angle is a pure
    // widening: w goes from 100 to about 120 while h stays 50.
    for (int i = 1; i <= 4; ++i) {
        last = {eHandle.x + 5.0f * static_cast<float>(i) * std::cos(theta),
                eHandle.y + 5.0f * static_cast<float>(i) * std::sin(theta)};
        layoutDragToWin(last.x, last.y);
        // Measured after each move, so a jump in the middle of the drag shows even if the last
        // move brings the edge back. The result of −1 for a missing object leaves the maximum
        // unchanged.
        maxDuring = std::max(maxDuring, distanceToWestAnchorWin(id, anchorBefore.x, anchorBefore.y));
    }
    // Read while the button is still down, so the printed values describe the last drag step and
    // not what the release does.
    const std::optional<Annotation> after = annotationBackWin(id);
    const double finalDist = distanceToWestAnchorWin(id, anchorBefore.x, anchorBefore.y);
    layoutReleaseAtWin(last.x, last.y);
    dumpLayoutPageWin(run, "01_after_resize");
    // With the west edge held, the widened box has its centre near (157.07, 132.07), so x is
    // expected near 97.07 and y near 107.07, not the original 100 and 100. These values are
    // printed beside their expectation and do not end the scenario.
    printScenarioLineWin("UITEST ASSERT resize_rotated_anchor_fixed: after resize w=" +
                         fieldOf(after, &Annotation::w) + " h=" + fieldOf(after, &Annotation::h) +
                         " x=" + fieldOf(after, &Annotation::x) + " y=" + fieldOf(after, &Annotation::y) +
                         " rotation=" + fieldOf(after, &Annotation::rotation) +
                         " (expect w≈120, h=50 ※直交方向h不変, rotation=45)");
    printScenarioLineWin("UITEST ASSERT resize_rotated_anchor_fixed: anchorDistFinal=" + scenarioValue(finalDist) +
                         " maxAnchorDistDuring=" + scenarioValue(maxDuring) +
                         " (expect both <1.0、ユーザー報告「場所が移動する」「1辺を動かすと残り3辺の位置が全て変わる」の回帰ガード)");
}

// Lengthens a turned line from its second end and checks that the first end stays where it is
// drawn. The line turns about its midpoint, which shifts as the line grows, so the stored first
// end has to move to keep its drawn place.
void scenarioLineEndpointRotatedAnchorFixedWin(const ScenarioRun& run) {
    Annotation line = makeAnnotationWin("line");
    line.x = 100;
    line.y = 100;
    line.x2 = 200;
    line.y2 = 100;
    line.color = "#000000";
    line.size = 2.0;
    line.rotation = 30;
    const std::string id = placeAndSelect(line);
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_initial");
    const std::optional<Annotation> a = gLayoutDoc.get()->annotation(id);
    if (!a) failAndExitWin("UITEST FAIL: no annot");
    // Gives both ends as drawn, turning them about the midpoint of the stored ends. For (100, 100)
    // to (200, 100) at 30 degrees the midpoint is (150, 100), and the ends are drawn near (106.70,
    // 75) and (193.30, 125). Unset numbers count as zero.
    const auto worldEnds = [](const Annotation& l) {
        const float x = static_cast<float>(l.x.value_or(0)), y = static_cast<float>(l.y.value_or(0));
        const float x2 = static_cast<float>(l.x2.value_or(0)), y2 = static_cast<float>(l.y2.value_or(0));
        const Float2 centre{(x + x2) / 2, (y + y2) / 2};
        const float r = static_cast<float>(l.rotation.value_or(0));
        return std::make_pair(rotateAboutWin({x, y}, r, centre), rotateAboutWin({x2, y2}, r, centre));
    };
    const auto [p1World, p2World] = worldEnds(*a);
    printScenarioLineWin("UITEST DIAG line_endpoint_rotated_anchor_fixed: p1World=" + float2TextWin(p1World) +
                         " p2World=" + float2TextWin(p2World));

    layoutPressAtWin(p2World.x, p2World.y);
    printScenarioLineWin("UITEST ASSERT line_endpoint_rotated_anchor_fixed: after mouseDown gEndpointActive=" +
                         scenarioValue(gEndpointActive.get()) + " gEndpointWhich=" + gEndpointWhich.get() +
                         " (expect true, p2)");
    const float theta = degreesToRadiansWin(static_cast<float>(a->rotation.value_or(0)));
    // The target lies 20 design pixels further along the line's drawn direction, near (210.62,
    // 135). The drag therefore changes the length from 100 to 120 and leaves the angle at 30.
    const Float2 target{p2World.x + 20 * std::cos(theta), p2World.y + 20 * std::sin(theta)};
    layoutDragToWin(target.x, target.y);
    // Taken before the release, so it shows the line as the move left it.
    const std::optional<Annotation> after = annotationBackWin(id);
    layoutReleaseAtWin(target.x, target.y);
    dumpLayoutPageWin(run, "01_after_drag");
    printScenarioLineWin("UITEST ASSERT line_endpoint_rotated_anchor_fixed: after drag x=" +
                         fieldOf(after, &Annotation::x) + " y=" + fieldOf(after, &Annotation::y) +
                         " x2=" + fieldOf(after, &Annotation::x2) + " y2=" + fieldOf(after, &Annotation::y2) +
                         " rotation=" + fieldOf(after, &Annotation::rotation) +
                         " (expect rotation=30、線の長さが約120に伸びる)");
    // Without the object there is no end to measure; the line above has already printed its fields
    // as nil.
    if (!after) return;
    // The centre is recomputed from the changed ends, which is the point of the check. A correct
    // result stores about (98.66, 105) and (218.66, 105): the first end's numbers differ from 100,
    // 100, yet it is still drawn near (106.70, 75).
    const Float2 newP1World = worldEnds(*after).first;
    const double anchorDist = std::hypot(static_cast<double>(newP1World.x) - p1World.x,
                                         static_cast<double>(newP1World.y) - p1World.y);
    printScenarioLineWin("UITEST ASSERT line_endpoint_rotated_anchor_fixed: newP1World=" + float2TextWin(newP1World) +
                         " anchorDist=" + scenarioValue(anchorDist) +
                         " (expect anchorDist<1.0、p1(アンカー)のワールド座標が不変であることの確認)");
}

// Goes through real typing instead of placing an object, because the state right after the commit
// is what matters. No selection is set here: the printed ids are those the commit itself left.
void scenarioTextRothandleAfterCommitWin(const ScenarioRun& run) {
    const Annotation text = typeTextBoxAt100(run, "Rotate Handle Test");
    const std::string id = *text.id;
    printScenarioLineWin("UITEST text_rothandle_after_commit: after commit selSet=" +
                         scenarioList(gLayoutDoc.get()->selectedIds()) + " (expect [" + id + "])");
    dumpLayoutPageWin(run, "01_after_commit_selected");
    // Read with no redraw request or reselection in between, so the handle must already be
    // available from the committed object.
    const std::optional<RotateGeomWin> g = rotateGeomWin(id);
    if (!g) failAndExitWin("UITEST FAIL: nil rotateGeom after commit");
    printScenarioLineWin("UITEST text_rothandle_after_commit: rotHandle design=(" + scenarioFloatWin(g->handle.x) +
                         "," + scenarioFloatWin(g->handle.y) + ") (expect non-nil=確定直後も回転ハンドルが存在)");
}

// Checks the text box's rotation handle in two passes: first the angle changes with fixed text,
// then the line count changes at angle zero. Deviations above 0.01 design pixels end the scenario
// here, whereas the other scenarios in these files print their measurements and stop on missing
// geometry.
void scenarioTextRothandleRotationInvariantWin(const ScenarioRun& run) {
    Annotation box = makeAnnotationWin("text");
    box.x = 100;
    box.y = 100;
    box.text = "Rot";
    box.size = 14.0;
    box.color = "#000000";
    box.autoWidth = true;
    // The box must carry the id it was placed under, since replaceAnnotationWin receives nothing
    // else that tells which object to replace.
    box.id = placeAndSelect(box);
    const std::string& id = *box.id;
    const std::string fail = "UITEST FAIL text_rothandle_rotation_invariant: ";

    // Empty until the first angle has been measured; that angle, 0 degrees, then becomes the
    // baseline for centre and distance.
    std::optional<Float2> c0;
    float dist0 = 0;
    for (const float deg : {0.0f, 5.0f, 10.0f, 45.0f, 90.0f, 137.0f}) {
        box.rotation = deg;
        replaceAnnotationWin(box);
        // This call ends the scenario when there is no geometry, so it must stay ahead of the next
        // line, which dereferences the same lookup without a test.
        const Float2 handle = rotationHandlePointWin(id);
        const Float2 c = rotateGeomWin(id)->center;
        const float dist = std::hypot(handle.x - c.x, handle.y - c.y);
        if (!c0) {
            c0 = c;
            dist0 = dist;
        }
        // Compared with the first angle rather than the previous one, so small shifts that add up
        // over the steps are still noticed.
        const float centerDrift = std::hypot(c.x - c0->x, c.y - c0->y);
        const float distDrift = std::abs(dist - dist0);
        printScenarioLineWin(formatted("UITEST ASSERT text_rothandle_rotation_invariant: deg=%.0f center=(%.2f,%.2f) "
                                       "dist=%.2f centerDrift=%.4f distDrift=%.4f (expect drift<0.01)",
                                       static_cast<double>(deg), static_cast<double>(c.x), static_cast<double>(c.y),
                                       static_cast<double>(dist), static_cast<double>(centerDrift),
                                       static_cast<double>(distDrift)));
        if (centerDrift > 0.01f || distDrift > 0.01f)
            failAndExitWin(fail + "角度" + scenarioValue(static_cast<double>(deg)) + "度で中心/距離が動いた(centerDrift=" +
                           scenarioFloatWin(centerDrift) + " distDrift=" + scenarioFloatWin(distDrift) + ")");
        // The drift test alone would accept a centre that is wrong by the same amount at each
        // angle. This one pins it to the box's stored x and y.
        if (std::abs(c.x - 100) > 0.01f || std::abs(c.y - 100) > 0.01f)
            failAndExitWin(fail + "回転中心がアンカー(100,100)と不一致 center=(" + scenarioFloatWin(c.x) + "," +
                           scenarioFloatWin(c.y) + ")");
    }

    // At angle zero the box is aligned with the axes, so the handle's offsets from the right edge
    // and from the middle can be read directly from x and y.
    box.rotation = 0;
    float gap1 = 0;
    for (int n = 1; n <= 4; ++n) {
        std::string text = "Rot";
        // Adds n − 1 further lines with the same word: n = 3 gives three lines of "Rot". The
        // widest line does not change, so a growing gap can only come from the height.
        for (int i = 1; i < n; ++i) text += "\nRot";
        box.text = text;
        replaceAnnotationWin(box);
        const std::optional<RotateGeomWin> g = rotateGeomWin(id);
        const std::optional<Annotation> back = annotationBackWin(id);
        if (!g || !back) failAndExitWin(fail + "nil at " + std::to_string(n) + "行");
        // Measures the object as read back from the document, with the same layout code that text
        // uses, so the expected box does not depend on the handle code being checked.
        const TextLayout::Result laid = TextLayout::layout(TextLayout::makeTextLayoutModel(*back));
        const float boxW = static_cast<float>(laid.w), boxH = static_cast<float>(laid.bh);
        // The text turns about its top left corner, so adding the box width to the centre's x
        // gives the right edge. For a centre at 100, a width of 24 and a handle at 156 the gap is
        // 32.
        const float gap = g->handle.x - (g->center.x + boxW);
        // Half the height below the same corner is the middle of the box; zero means the handle is
        // level with it whatever the line count.
        const float dev = g->handle.y - (g->center.y + boxH * 0.5f);
        printScenarioLineWin(formatted("UITEST ASSERT text_rothandle_rotation_invariant: %d行 boxW=%.2f boxH=%.2f "
                                       "右端からの隙間=%.2f 中央からのズレ=%.4f (expect 隙間一定・ズレ0)",
                                       n, static_cast<double>(boxW), static_cast<double>(boxH),
                                       static_cast<double>(gap), static_cast<double>(dev)));
        if (std::abs(dev) > 0.01f)
            failAndExitWin(fail + std::to_string(n) + "行でハンドルが箱の上下中央にない(ズレ=" + scenarioFloatWin(dev) + ")");
        // The single line sets the gap that two, three and four lines must repeat.
        if (n == 1) gap1 = gap;
        if (n > 1 && std::abs(gap - gap1) > 0.01f)
            failAndExitWin(fail + std::to_string(n) + "行で右端からの隙間が変化 " + scenarioFloatWin(gap1) + "→" +
                           scenarioFloatWin(gap) + "(改行で横に遠ざかっている)");
    }
    gLayoutDoc.get()->setSel(id);
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "01_text_rothandle");
}

// Shows the same ellipse at three zooms with its centre held at client point (700, 450), so the
// handle's size on screen can be compared between the dumps. The centre is read once, before
// zooming, because it is a design position and does not depend on the zoom.
void scenarioZoomHandleSizeWin(const ScenarioRun& run) {
    const std::string id = placeAndSelect(makeBoxAnnotationWin("ellipse", 300, 300, 120, 80));
    const std::optional<RotateGeomWin> anchor = rotateGeomWin(id);
    if (!anchor) failAndExitWin("UITEST FAIL: nil rotateGeom(anchor)");
    struct Step {
        float zoom;
        const char* dump;
        const char* fail;
        const char* label;
        const char* tail;
    };
    // The order matters: the 1000% step begins by reporting the state that the 300% step left
    // behind.
    const Step steps[] = {
        {0.5f, "00_zoom_50pct", "UITEST FAIL: nil rotateGeom at 50%", "50%", " (expect 画面上直径≈26px)"},
        {3.0f, "01_zoom_300pct", "UITEST FAIL: nil rotateGeom at 300%", "300%", " (expect 画面上直径≈26px、50%時と同じ)"},
        {10.0f, "02_zoom_1000pct", "UITEST FAIL: nil rotateGeom at 1000%", "1000%",
         " (expect 画面上直径≈26px・線幅も50%/300%と同じ太さ)"},
    };
    for (const Step& step : steps) {
        // Runs before the zoom changes, hence the label 300% in the text. The exact float
        // comparison holds because both sides are the same literal.
        if (step.zoom == 10.0f) {
            const std::optional<Annotation> a = annotationBackWin(id);
            if (const std::optional<BoundsRect> b = a ? annotationBoundsRectWin(*a) : std::nullopt) {
                // The south-east corner of the bounds is converted with the zoom and scroll still
                // in force from the previous step.
                const auto [sx, sy] = designToLayoutClientFloatWin(b->x + b->w, b->y + b->h);
                printScenarioLineWin("UITEST zoom_handle_size: at 300% seハンドル screen=(" + scenarioFloatWin(sx) + "," +
                                     scenarioFloatWin(sy) + ") design bbox=(" + scenarioFloatWin(b->x) + "," +
                                     scenarioFloatWin(b->y) + "," + scenarioFloatWin(b->w) + "," +
                                     scenarioFloatWin(b->h) + ")");
            }
        }
        zoomLayoutAroundPointWin(step.zoom, 700, 450, anchor->center.x, anchor->center.y);
        dumpLayoutPageWin(run, step.dump);
        // Must be read again after each zoom, because the handle's distance in design pixels is 32
        // divided by the zoom: 64 at 0.5, about 10.67 at 3 and 3.2 at 10.
        const std::optional<RotateGeomWin> g = rotateGeomWin(id);
        if (!g) failAndExitWin(step.fail);
        const auto [x, y] = designToLayoutClientFloatWin(g->handle.x, g->handle.y);
        printScenarioLineWin(std::string("UITEST zoom_handle_size: at ") + step.label +
                             " gLayoutFit=" + scenarioFloatWin(gLayoutFit) + " rotHandle screen=(" +
                             scenarioFloatWin(x) + "," + scenarioFloatWin(y) + ")" + step.tail);
    }
}

// Drags the lower right corner of a typed text box to the right and reports that the width grew
// and that automatic width was switched off.
void scenarioTextWidthWin(const ScenarioRun& run) {
    const Annotation text = typeTextBoxAt100(run, "Hello Width Test Hello Width Test");
    const std::string id = *text.id;
    gLayoutDoc.get()->setSel(id);
    printScenarioLineWin("UITEST kbd: created text autoWidth=" + optionalFlagWin(text.autoWidth) +
                         " w=" + optionalNumberWin(text.w));
    dumpLayoutPageWin(run, "01_text_created");
    const std::optional<BoundsRect> b = annotationBoundsRectWin(text);
    if (!b) failAndExitWin("UITEST FAIL: nil bbox");
    // The grab point comes from the bounds, not from the stored w, which may be unset while the
    // width is automatic.
    const auto [px, py] = designToLayoutClientWin(b->x + b->w, b->y + b->h);
    sendLButtonDownWin(gLayoutHwnd, px, py);
    printScenarioLineWin("UITEST ASSERT text_width: after mouseDown gTextWidthActive=" +
                         scenarioValue(gTextWidthActive.get()) + " fx=" + scenarioValue(gTextWidthFx.get()) +
                         " (expect true, 1)");
    // The drag arrives as two moves, a single client pixel and then the full distance, both with
    // the button held.
    sendMouseDragMoveWin(gLayoutHwnd, px + 1, py);
    // The 80 is added in design pixels before the conversion, so the intended widening is the same
    // at whatever zoom the window has.
    const auto [tx, ty] = designToLayoutClientWin(b->x + b->w + 80, b->y + b->h);
    sendMouseDragMoveWin(gLayoutHwnd, tx, ty);
    const std::optional<Annotation> after = annotationBackWin(id);
    // −1 stands for both a missing object and an unset width, and cannot satisfy the expected
    // growth.
    const double w = after ? after->w.value_or(-1.0) : -1.0;
    const std::optional<bool> autoWidth = after ? after->autoWidth : std::nullopt;
    sendLButtonUpWin(gLayoutHwnd, tx, ty);
    dumpLayoutPageWin(run, "02_after_width_drag");
    // The width and the automatic flag were read during the drag, but gTextWidthActive is read
    // now, after the release, to show that the drag has ended.
    printScenarioLineWin("UITEST ASSERT text_width: w before=" + scenarioFloatWin(b->w) + " after=" + scenarioValue(w) +
                         " (expect after > before) autoWidth after=" + optionalFlagWin(autoWidth) +
                         " (expect false) gTextWidthActive post-up=" + scenarioValue(gTextWidthActive.get()) +
                         " (expect false)");
}
