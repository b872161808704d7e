// The rotation handle of the layout editor driven with the mouse: single
// shapes of three kinds, a grouped pair turned as one (twice, the angle being
// absolute), a second group after a first one, an ungrouped two-object
// selection whose objects each turn in place, the drag's state flags, the
// live angle overlays, and the handle of a dark filled ellipse.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/HandleZoomProbes.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/LayoutEditScenarios.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// Turns shapes on a default layout page by their rotation handle and prints the resulting angles
// and places beside the expected ones. A turning scenario places annotations, selects them, asks
// rotateGeomWin (one object) or bulkRotateGeomWin (a group) for centre and handle, presses on the
// handle, drags, reads the annotation back and then releases. The reading comes before the
// release, so it shows what the drag itself has written. Missing geometry ends the run. Wrong
// values end it in the ungrouped scenario, while the others print them for comparison. Document,
// selection and drag flags are globals shared with the layout window.
Annotation styledRect(double x, double y, double w, double h, const char* fill) {
    Annotation a = makeBoxAnnotationWin("rect", x, y, w, h);
    a.color = "#000000";
    a.fillColor = fill;
    a.size = 2.0;
    return a;
}

// The point straight above the centre, where a drag from the handle turns
// the object by −90 degrees.
Float2 aboveCentre(const RotateGeomWin& g) { return {g.center.x, g.center.y - 100}; }

// Press on the handle and move to the target, the button still held.
void pressHandleAndMove(const RotateGeomWin& g, Float2 target) {
    // The press goes to the exact handle point, in the same coordinates as the geometry. The
    // caller owes the matching release, because the drag stays open when this returns.
    layoutPressAtWin(g.handle.x, g.handle.y);
    // A single move covers the whole way. The expected angles depend on where the pointer ends,
    // not on the path it took.
    layoutDragToWin(target.x, target.y);
}

// Gives nothing both when the annotation is gone and when it carries no rotation, so a printed
// empty value can mean either.
std::optional<double> rotationBack(const std::string& id) {
    const std::optional<Annotation> a = annotationBackWin(id);
    return a ? a->rotation : std::nullopt;
}

// Formats rotation and position for an assert line. A missing annotation prints as three empty
// values instead of stopping the run, so the line still appears in the output.
std::string placeLine(const std::optional<Annotation>& a) {
    return " rotation=" + optionalNumberWin(a ? a->rotation : std::nullopt) +
           " x=" + optionalNumberWin(a ? a->x : std::nullopt) + " y=" + optionalNumberWin(a ? a->y : std::nullopt);
}

// The angle gets a tolerance of 0.000001 because it comes out of trigonometry. The position is
// compared exactly, since turning in place must not write x or y at all. An equivalent angle such
// as 270 does not pass, as −90 itself is expected.
bool rotatedInPlace(const std::optional<Annotation>& a, double x, double y) {
    return a && a->rotation && std::abs(*a->rotation + 90) < 0.000001 && a->x == x && a->y == y;
}

}  // namespace

// Runs the same press, drag and release on three kinds of geometry: a box, a point list and a path
// of commands. All are placed up front and then turned one after the other.
void scenarioRotateShapesWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    Annotation polygon = makeAnnotationWin("polygon");
    // The points span x 300 to 380 and y 80 to 170, so the middle of their bounds is (340, 125),
    // away from any vertex.
    polygon.points = std::vector<std::vector<double>>{{300, 80}, {360, 80}, {380, 130}, {340, 170}, {300, 130}};
    polygon.closed = true;
    polygon.color = "#000000";
    polygon.fillColor = "#44cc44";
    polygon.size = 2.0;
    Annotation bezier = makeAnnotationWin("bezier");
    bezier.closed = false;
    BezierCmd2 move;
    move.cmd = "M";
    move.x = 500;
    move.y = 150;
    // Both control points lie at y 80, but the curve itself rises only to y 97.5, halfway along:
    // (150 + 3·80 + 3·80 + 150) / 8. Bounds of the control points and of the curve therefore
    // differ, which is why the drag target is taken from the returned geometry and not from fixed
    // numbers.
    BezierCmd2 curve;
    curve.cmd = "C";
    curve.x1 = 530;
    curve.y1 = 80;
    curve.x2 = 570;
    curve.y2 = 80;
    curve.x = 600;
    curve.y = 150;
    bezier.commands = std::vector<BezierCmd2>{move, curve};
    bezier.color = "#000000";
    const std::vector<std::string> ids = placeAnnotationsWin({styledRect(80, 80, 100, 60, "#cc4444"), polygon, bezier});
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_initial");

    // The labels run parallel to ids, so their order must match the list given to
    // placeAnnotationsWin above.
    const char* const kinds[] = {"rect", "polygon", "bezier"};
    for (size_t i = 0; i < ids.size(); ++i) {
        gLayoutDoc.get()->setSel(ids[i]);
        // The geometry is asked for after the shape has been selected and just before its drag, so
        // it describes the shape as it stands then.
        const std::optional<RotateGeomWin> g = rotateGeomWin(ids[i]);
        if (!g) failAndExitWin(std::string("UITEST FAIL rotate_shapes: nil rotateGeom for ") + kinds[i]);
        const Float2 target = aboveCentre(*g);
        pressHandleAndMove(*g, target);
        // Read while the button is still down. This checks that the move alone has written the
        // angle, without help from the release.
        const std::optional<double> rotation = rotationBack(ids[i]);
        layoutReleaseAtWin(target.x, target.y);
        dumpLayoutPageWin(run, std::string("01_after_rotate_") + kinds[i]);
        printScenarioLineWin(std::string("UITEST ASSERT rotate_shapes: ") + kinds[i] +
                             " rotation after move=" + optionalNumberWin(rotation) + " (expect -90.0)");
    }
}

// Turns a grouped pair twice. The first turn checks that the members travel round the common
// centre, the second that the angle is set from the pointer's direction and not added to the
// former one.
void scenarioRotateGroupWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    // Together the rects cover x 100 to 310 and y 100 to 140, so the common centre is (205, 120)
    // and each rect's own centre lies 75 to one side of it.
    const std::vector<std::string> ids =
        placeAnnotationsWin({styledRect(100, 100, 60, 40, "#cc4444"), styledRect(250, 100, 60, 40, "#4444cc")});
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_initial");
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    doc->setSelection(ids, false);
    // Grouping works on the current selection, so both ids must be selected first. Without the
    // group the pair would take the path of scenarioRotateUngroupedMultiWin, where
    // bulkRotateGeomWin is expected to be empty.
    doc->groupSelection();
    buildLayoutChromeTile();

    const std::optional<RotateGeomWin> g = bulkRotateGeomWin();
    if (!g) failAndExitWin("UITEST FAIL rotate_group: nil bulkRotateGeom (item混在 or 選択<2 の可能性)");
    const Float2 target = aboveCentre(*g);
    pressHandleAndMove(*g, target);
    const std::optional<Annotation> r1 = annotationBackWin(ids[0]), r2 = annotationBackWin(ids[1]);
    layoutReleaseAtWin(target.x, target.y);
    dumpLayoutPageWin(run, "01_after_group_rotate");
    // The first rect's centre (130, 120) is 75 left of the common centre. A turn by −90 takes it
    // 75 below, to (205, 195), and taking off half of 60 by 40 gives x 175, y 175.
    printScenarioLineWin("UITEST ASSERT rotate_group: rect1" + placeLine(r1) +
                         " (expect rotation=-90.0, x≈175, y≈175)");
    // The second rect's centre starts 75 to the right and ends 75 above, at (205, 45), which gives
    // x 175, y 25.
    printScenarioLineWin("UITEST ASSERT rotate_group: rect2" + placeLine(r2) + " (expect rotation=-90.0, x≈175, y≈25)");

    buildLayoutChromeTile();
    // The first geometry still holds the handle's place from before the turn, so it is fetched
    // again. A press at the old place could miss the handle.
    const std::optional<RotateGeomWin> g2 = bulkRotateGeomWin();
    if (!g2) failAndExitWin("UITEST FAIL rotate_group: nil bulkRotateGeom after mouseUp");
    const std::optional<LayoutDoc::Box> box = doc->selectionFrameBounds();
    const LayoutDoc::Box b = box.value_or(LayoutDoc::Box{});
    const float minX = static_cast<float>(b.minX), minY = static_cast<float>(b.minY);
    const float maxX = static_cast<float>(b.maxX), maxY = static_cast<float>(b.maxY);
    printScenarioLineWin("UITEST DIAG rotate_group: after mouseUp bbox=(" + scenarioFloatWin(minX) + "," +
                         scenarioFloatWin(minY) + "," + scenarioFloatWin(maxX) + "," + scenarioFloatWin(maxY) +
                         ") center=" + pointTextWin(g2->center) + " handle=" + pointTextWin(g2->handle));
    // The frame's middle is worked out here from the bounds, independently of the centre in the
    // geometry. Widening to double before adding keeps the sum from being rounded to float.
    const double bx = (static_cast<double>(minX) + maxX) / 2, by = (static_cast<double>(minY) + maxY) / 2;
    // Half the diagonal is the distance from the middle of the frame to a corner. The handle may
    // lie less than 60 beyond it: for a 60 by 80 frame the half diagonal is 50, so the distance
    // must stay under 110.
    const double bbDiagHalf = std::hypot(static_cast<double>(maxX) - minX, static_cast<double>(maxY) - minY) * 0.5;
    const double handleDist = std::hypot(g2->handle.x - bx, g2->handle.y - by);
    printScenarioLineWin("UITEST ASSERT rotate_group: handleDist=" + scenarioValue(handleDist) +
                         " bbDiagHalf=" + scenarioValue(bbDiagHalf) +
                         " handleDistOk=" + scenarioValue(bbDiagHalf + 60 > handleDist) +
                         " (expect true, 旧実装は103px超過)");

    // Straight right of the centre is the direction of angle 0. From the handle's place after the
    // first turn this is a quarter turn back, so −90 must become 0.
    const Float2 right{g2->center.x + 100, g2->center.y};
    pressHandleAndMove(*g2, right);
    const std::optional<double> second = rotationBack(ids[0]);
    layoutReleaseAtWin(right.x, right.y);
    dumpLayoutPageWin(run, "02_after_second_rotate");
    printScenarioLineWin("UITEST ASSERT rotate_group: after 2nd rotate rect1 rotation=" + optionalNumberWin(second) +
                         " (expect 0.0, NOT -90.0 which would indicate double-accumulation bug)");
}

// Makes and turns one group, then makes another elsewhere on the page. The handle must follow the
// new selection and not keep the centre left by the first drag.
void scenarioRotateGroupSecondWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::vector<std::string> ids =
        placeAnnotationsWin({styledRect(100, 100, 60, 40, "#cc4444"), styledRect(250, 100, 60, 40, "#4444cc"),
                             styledRect(100, 400, 60, 40, "#44cc44"), styledRect(250, 400, 60, 40, "#cccc44")});
    redrawLayoutAfterEdit(true);
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    doc->setSelection({ids[0], ids[1]}, false);
    doc->groupSelection();
    buildLayoutChromeTile();
    const std::optional<RotateGeomWin> g1 = bulkRotateGeomWin();
    if (!g1) failAndExitWin("UITEST FAIL rotate_group_second: nil bulkRotateGeom for group1");
    const Float2 target = aboveCentre(*g1);
    pressHandleAndMove(*g1, target);
    layoutReleaseAtWin(target.x, target.y);
    dumpLayoutPageWin(run, "01_after_group1_rotate");

    doc->setSelection({ids[2], ids[3]}, false);
    doc->groupSelection();
    buildLayoutChromeTile();
    dumpLayoutPageWin(run, "02_group2_selected");
    const std::optional<RotateGeomWin> g2 = bulkRotateGeomWin();
    if (!g2) failAndExitWin("UITEST FAIL rotate_group_second: nil bulkRotateGeom for group2");
    // The second pair spans y 400 to 440, so its centre is y 420. The band of 50 either way
    // accepts values between 370 and 470, well clear of the first pair's 120.
    const bool centerYOk = std::abs(g2->center.y - 420.0f) < 50.0f;
    printScenarioLineWin("UITEST ASSERT rotate_group_second: group2 handle center=" + pointTextWin(g2->center) +
                         " (expect y≈420, NOT y≈120=group1) centerYOk=" + scenarioValue(centerYOk));
}

// Selects two objects without grouping them and drags the handle of the first. Both must take the
// angle, each about its own centre. The checks here end the run on failure, so the PASS line is
// reached only when they all hold.
void scenarioRotateUngroupedMultiWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::vector<std::string> ids =
        placeAnnotationsWin({styledRect(100, 100, 60, 40, "#cc4444"), styledRect(250, 100, 60, 40, "#4444cc")});
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_initial");
    gLayoutDoc.get()->setSelection(ids, false);
    buildLayoutChromeTile();

    const bool bulk = bulkRotateGeomWin().has_value();
    printScenarioLineWin(std::string("UITEST ASSERT rotate_ungrouped_multi: bulkRotateGeom=") +
                         (bulk ? "non-nil" : "nil") + " (expect nil, グループ化されていない複数選択はグループ回転を使わない)");
    // The later steps use the first object's own handle, which would prove nothing if the
    // selection were treated as a group, so the run stops here.
    if (bulk)
        failAndExitWin(
            "UITEST FAIL rotate_ungrouped_multi: bulkRotateGeom should be nil for ungrouped multi-selection");
    const std::optional<RotateGeomWin> g = rotateGeomWin(ids[0]);
    if (!g) failAndExitWin("UITEST FAIL rotate_ungrouped_multi: nil rotateGeom for u1");

    // Press and drag are sent separately here, unlike in pressHandleAndMove, so that the flags can
    // be read between them. They tell which of the two rotation paths the press has chosen.
    layoutPressAtWin(g->handle.x, g->handle.y);
    printScenarioLineWin("UITEST ASSERT rotate_ungrouped_multi: after mouseDown gRotateActive=" +
                         scenarioValue(gRotateActive.get()) + " gGroupRotateActive=" +
                         scenarioValue(gGroupRotateActive.get()) + " (expect true/false, 個別回転経路であることの確認)");
    if (!gRotateActive || gGroupRotateActive)
        failAndExitWin("UITEST FAIL rotate_ungrouped_multi: expected individual rotate path");
    const Float2 target = aboveCentre(*g);
    layoutDragToWin(target.x, target.y);
    // Both objects are read from the same moment of the drag, so the second one's angle shows that
    // it follows live.
    const std::optional<Annotation> u1 = annotationBackWin(ids[0]), u2 = annotationBackWin(ids[1]);
    layoutReleaseAtWin(target.x, target.y);
    dumpLayoutPageWin(run, "01_after_individual_rotate");

    printScenarioLineWin("UITEST ASSERT rotate_ungrouped_multi: u1" + placeLine(u1) +
                         " (expect rotation=-90.0, x=100, y=100 ※各自その場で自転・x/y/w/h不変)");
    if (!rotatedInPlace(u1, 100, 100))
        failAndExitWin("UITEST FAIL rotate_ungrouped_multi: u1 not rotated in place as expected");
    printScenarioLineWin("UITEST ASSERT rotate_ungrouped_multi: u2" + placeLine(u2) +
                         " (expect rotation=-90.0, x=250, y=100 "
                         "※選択中のu2もu1と同じ角度分だけその場で反応するはず・1個しか回転しない不具合の回帰ガード)");
    if (!rotatedInPlace(u2, 250, 100))
        failAndExitWin("UITEST FAIL rotate_ungrouped_multi: u2 (selected but not dragged) did not rotate in place — "
                       "regression of '1個しか回転しない' bug");
    // Checked after the release: a leftover active flag, id or base angle would carry over into
    // the next drag.
    if (gRotateActive || gRotateId.get() || gMultiRotateBaseRotation != 0)
        failAndExitWin("UITEST FAIL rotate_ungrouped_multi: rotate drag state not cleared after mouseUp");
    const bool overlay = gLiveSizeFieldsTile.get().has_value();
    printScenarioLineWin(std::string("UITEST ASSERT rotate_ungrouped_multi: 確定後 gLiveSizeFieldsTile=") +
                         (overlay ? "non-nil" : "nil") + " (expect nil=ライブ表示オーバーレイが消えEDITのキャレットが見える)");
    if (overlay)
        failAndExitWin("UITEST FAIL rotate_ungrouped_multi: gLiveSizeFieldsTile が確定後も残っている — "
                       "数値欄のカーソル不可視/表示未更新バグの再発");
    printScenarioLineWin("UITEST PASS: rotate_ungrouped_multi");
}

// The plain case of one ellipse, watching the active flag as well as the angle: it must be set by
// the press alone and be cleared once the button is up.
void scenarioRotateWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::string id = placeAnnotationsWin({makeBoxAnnotationWin("ellipse", 100, 100, 80, 40)})[0];
    gLayoutDoc.get()->setSel(id);
    dumpLayoutPageWin(run, "00_initial");
    const std::optional<RotateGeomWin> g = rotateGeomWin(id);
    if (!g) failAndExitWin("UITEST FAIL: nil rotateGeom");
    layoutPressAtWin(g->handle.x, g->handle.y);
    printScenarioLineWin("UITEST ASSERT rotate: after mouseDown gRotateActive=" + scenarioValue(gRotateActive.get()) +
                         " (expect true)");
    const Float2 target = aboveCentre(*g);
    layoutDragToWin(target.x, target.y);
    const std::optional<double> rotation = rotationBack(id);
    layoutReleaseAtWin(target.x, target.y);
    dumpLayoutPageWin(run, "01_after_rotate");
    printScenarioLineWin("UITEST ASSERT rotate: rotation after move=" + optionalNumberWin(rotation) +
                         " (expect -90.0) gRotateActive post-up=" + scenarioValue(gRotateActive.get()) +
                         " (expect false)");
}

// Checks the overlays that exist just while the handle is being dragged. They have to be looked at
// between pressHandleAndMove and the release, as the release is expected to take the angle display
// away.
void scenarioRotateLiveFeedbackWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    const std::string id = placeAnnotationsWin({makeBoxAnnotationWin("ellipse", 100, 100, 80, 40)})[0];
    gLayoutDoc.get()->setSel(id);
    // The size is set before the chrome is built, so the tile is laid out for 1400 by 900.
    gSwapW = 1400;
    gSwapH = 900;
    buildLayoutChromeTile();
    dumpLayoutPageWin(run, "00_initial");
    const std::optional<RotateGeomWin> g = rotateGeomWin(id);
    if (!g) failAndExitWin("UITEST FAIL: nil rotateGeom");
    const Float2 target = aboveCentre(*g);
    pressHandleAndMove(*g, target);
    printScenarioLineWin("UITEST ASSERT rotate_live_feedback: mid-drag gMoveDistTile!=nil=" +
                         scenarioValue(gMoveDistTile.get().has_value()) + " (expect true=カーソル位置角度HUD表示中)");
    printScenarioLineWin("UITEST ASSERT rotate_live_feedback: mid-drag gLiveSizeFieldsTile!=nil=" +
                         scenarioValue(gLiveSizeFieldsTile.get().has_value()) +
                         " (expect true=ツールバー角度欄オーバーレイ表示中・実際の値は00_mid_drag_live_feedback画像で目視確認)");
    // The picture must be taken before the release, since the angle text inside the overlays is
    // not compared in code and can be judged only from this image.
    dumpLayoutPageWin(run, "00_mid_drag_live_feedback");
    layoutReleaseAtWin(target.x, target.y);
    printScenarioLineWin("UITEST ASSERT rotate_live_feedback: after mouseUp gMoveDistTile!=nil=" +
                         scenarioValue(gMoveDistTile.get().has_value()) + " (expect false=HUD消える)");
}

// No drag takes place here. The scenario leaves a picture of the handle against a nearly black,
// fully opaque fill and prints where to look for it.
void scenarioRotateHandleVisibilityWin(const ScenarioRun& run) {
    requireDefaultLayoutDocWin();
    Annotation ellipse = makeBoxAnnotationWin("ellipse", 100, 100, 160, 100);
    ellipse.fillColor = "#1a1a1a";
    ellipse.fillOpacity = 1.0;
    const std::string id = placeAnnotationsWin({ellipse})[0];
    gLayoutDoc.get()->setSel(id);
    redrawLayoutAfterEdit(true);
    dumpLayoutPageWin(run, "00_dark_ellipse_selected");
    const std::optional<RotateGeomWin> g = rotateGeomWin(id);
    if (!g) failAndExitWin("UITEST FAIL: nil rotateGeom");
    // The handle is converted from page to window coordinates, so that the printed pair can be
    // found in the picture as well as in the document.
    const auto [sx, sy] = designToLayoutClientFloatWin(g->handle.x, g->handle.y);
    printScenarioLineWin("UITEST rotate_handle_visibility: rotHandle design=(" + scenarioFloatWin(g->handle.x) + "," +
                         scenarioFloatWin(g->handle.y) + ") screen=(" + scenarioFloatWin(sx) + "," +
                         scenarioFloatWin(sy) + ")");
}
