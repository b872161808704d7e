// Node editing of vector paths on the layout page: entering and leaving a
// polygon's vertex editing, dragging vertices, Bézier nodes and their control
// handles, the Shift axis lock and the grid lock of drags, and the choices of
// the node popup menu.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/layoutinput/BezierNodeMenu.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/LayoutEditScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutEditSupport.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/scenarios/ScenarioWaits.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/LayoutDoc.h"

namespace {

// The grid spacing in page units that a lock of 10 mm must give: 10 / 25.4 * 96 = 37.795….
constexpr double kGridStep10mm = 37.795275590551185;

// Each inner list is one vertex as {x, y}; the order given is the vertex index that the scenarios
// refer to.
Annotation polygonOf(const std::vector<std::vector<double>>& points) {
    Annotation a = makeAnnotationWin("polygon");
    a.points = points;
    a.closed = true;
    a.color = "#000000";
    a.size = 2;
    return a;
}

// Has no fill colour, so it reacts only on its outline. Its left edge runs from (400, 400) to
// (400, 450), which is why the scenarios click it at (400, 425).
Annotation redSquareAt400() {
    Annotation a = makeBoxAnnotationWin("rect", 400, 400, 50, 50);
    a.color = "#cc0000";
    a.size = 2;
    return a;
}

// Sets only the end point. That is enough for "M" and "L"; the control points stay absent until
// curveTo fills them in.
BezierCmd2 command(const char* letter, double x, double y) {
    BezierCmd2 c;
    c.cmd = letter;
    c.x = x;
    c.y = y;
    return c;
}

// The end point comes first here, ahead of the control points. x1,y1 is the handle of the node the
// segment leaves, and x2,y2 the handle of the node it arrives at.
BezierCmd2 curveTo(double x, double y, double x1, double y1, double x2, double y2) {
    BezierCmd2 c = command("C", x, y);
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    return c;
}

// The in handle faces the previous node and the out handle the next one; an absent handle means
// the node has none on that side.
BezierNode node(double x, double y, const char* mode, std::optional<std::vector<double>> in = std::nullopt,
                std::optional<std::vector<double>> out = std::nullopt) {
    BezierNode n;
    n.x = x;
    n.y = y;
    n.mode = mode;
    n.inCtrl = std::move(in);
    n.outCtrl = std::move(out);
    return n;
}

// Commands and nodes describe the same curve twice, and the caller has to keep them in step.
Annotation pathOf(std::vector<BezierCmd2> commands, std::vector<BezierNode> nodes, std::optional<bool> closed) {
    Annotation a = makeAnnotationWin("bezier");
    a.closed = closed;
    a.color = "#000000";
    a.size = 2;
    // An empty list leaves the commands unset instead of storing an empty list, for a path given
    // by its nodes alone.
    if (!commands.empty()) a.commands = std::move(commands);
    a.nodes = std::move(nodes);
    return a;
}

// Press and release at one point with no move between them, so the gesture counts as a click and
// not as a drag.
void clickAt(float x, float y) {
    layoutPressAtWin(x, y);
    layoutReleaseAtWin(x, y);
}

// Node editing opens from the object menu's "頂点を編集" with the shape
// selected alone; a double-click on a shape edits its text.
constexpr int64_t kEditVerticesChoice = 31;
void editNodesThroughMenu(const std::string& id) {
    setPageSelSetWin({id});
    applyObjectMenuChoiceWin(kEditVerticesChoice);
}

// The double-click is sent to the window itself, so the page position is first converted to client
// coordinates.
void doubleClickAt(float x, float y) {
    const auto [cx, cy] = designToLayoutClientWin(x, y);
    sendDoubleClickWin(gLayoutHwnd, cx, cy);
}

// The description of a list of numbers: "[120.0, 80.0]".
std::string numbersText(const std::vector<double>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + scenarioValue(v[i]);
    return out + "]";
}
std::string optionalNumbersText(const std::optional<std::vector<double>>& v) {
    return v ? "Optional(" + numbersText(*v) + ")" : std::string("nil");
}
std::string optionalIndexText(const std::optional<int64_t>& v) {
    return v ? "Optional(" + std::to_string(*v) + ")" : std::string("nil");
}

// Empty when the shape is gone, has no point list, or has an empty one. The point is read back
// from the document, so it shows what was stored and not what the drag asked for.
std::optional<std::vector<double>> firstPoint(const std::string& id) {
    const std::optional<Annotation> a = annotationBackWin(id);
    if (!a || !a->points || a->points->empty()) return std::nullopt;
    return a->points->front();
}

// An index past the end gives an empty result like a missing shape, so callers may ask for a node
// that a failed step never made.
std::optional<BezierNode> nodeBack(const std::string& id, size_t index) {
    const std::optional<Annotation> a = annotationBackWin(id);
    if (!a || !a->nodes || index >= a->nodes->size()) return std::nullopt;
    return (*a->nodes)[index];
}

// -1 marks a shape that is missing or has no node list, which keeps it apart from a path with zero
// nodes.
int64_t nodeCount(const std::string& id) {
    const std::optional<Annotation> a = annotationBackWin(id);
    return a && a->nodes ? static_cast<int64_t>(a->nodes->size()) : -1;
}

std::string modeText(const std::optional<BezierNode>& n) { return n && n->mode ? *n->mode : std::string("??"); }

// −1 for a missing value.
std::string orMinusOne(const std::optional<double>& v) { return scenarioValue(v.value_or(-1.0)); }

// Fills in the node that the popup would have been opened for and then applies a choice, so no
// popup is needed. Both values must be set before the call. The choices used below are 0 to toggle
// corner and free, 1 to smooth, 2 to add handles, 3 to close, 4 to open and 5 to delete; index -1
// goes with the choice that ends editing and concerns no node.
void dispatchNodeMenu(const std::string& id, int64_t index, int choice) {
    gPendingNodeMenuId = id;
    gPendingNodeMenuIndex = index;
    applyBezierNodeMenuChoiceWin(choice);
}

// The override the layout mouse handling reads instead of the real key:
// absent leaves the keyboard to decide.
int keyOverride(std::optional<bool> down) { return down ? (*down ? 1 : 0) : 2; }

// The bound itself is excluded, and NaN is never within.
bool within(double v, double want, double tolerance) { return std::abs(v - want) < tolerance; }

// Compares a value with its nearest multiple of the step, counted from 0. 75.59 lies on 2 steps
// and passes; 80 also rounds to 2 steps but is about 4.41 away and fails.
bool onGrid(double v) { return std::abs(std::round(v / kGridStep10mm) * kGridStep10mm - v) < 0.01; }

// One drag in page coordinates; the label names the case in the failure line if the grab does not
// take.
struct Drag {
    const char* label;
    Float2 from;
    Float2 to;
};

// A checked drag: the Shift override, where the dragged thing must land, and
// the line's head and tail around the position and the failure's text.
struct DragCase {
    Drag drag;
    bool shift;
    Float2 want;
    const char* head;
    const char* tail;
    const char* failure;
};

// Press, check that the wanted gesture took, move and release; the run
// ends with the grab's failure line otherwise.
void dragTaking(const Drag& d, bool vertex) {
    // The press goes to the window as a mouse message, so the window's own handling decides what
    // is grabbed. The move and the release then go through the layout helpers.
    const auto [cx, cy] = designToLayoutClientWin(d.from.x, d.from.y);
    sendLButtonDownWin(gLayoutHwnd, cx, cy);
    const std::string head = std::string("UITEST FAIL node_axis_lock: ") + d.label;
    const std::string where = "win=(" + std::to_string(cx) + "," + std::to_string(cy) + ")";
    // The two flags tell the gestures apart: a press that misses the vertex but takes the whole
    // shape must fail a vertex case. The last click position in the line shows whether the press
    // reached the page and where.
    if (vertex && !gPolyVertexActive) {
        const std::optional<Float2> last = gLastSheetClickPos;
        failAndExitWin(head + " 頂点を掴めていない(クリックがキャンバスへ届いていない) " + where + " lastClick=" +
                       (last ? "Optional(" + float2TextWin(*last) + ")" : std::string("nil")));
    }
    if (!vertex && !gDragActive) failAndExitWin(head + " 図形を掴めていない " + where);
    layoutDragToWin(d.to.x, d.to.y);
    layoutReleaseAtWin(d.to.x, d.to.y);
}

void dragVertexWin(const Drag& d) { dragTaking(d, true); }
void dragShapeWin(const Drag& d) { dragTaking(d, false); }

}  // namespace

// Follows one polygon from entering vertex editing through a drag to leaving by a click on another
// shape. The values are printed beside the expected ones and not compared in code, so a mismatch
// does not end the run here.
void scenarioNodeEditPolygonWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT node_edit_polygon: ";
    const std::vector<std::string> ids =
        placeAnnotationsWin({polygonOf({{100, 100}, {200, 100}, {150, 200}}), redSquareAt400()});
    dumpLayoutPageWin(run, "00_initial");
    editNodesThroughMenu(ids[0]);
    printScenarioLineWin(p + "after dblclick polyEditId=" + optionalTextWin(doc->polyEditId) + " (expect " + ids[0] +
                         ")");
    dumpLayoutPageWin(run, "01_entered_edit");
    // Press, move and release are separate calls, so the flag and the index can be read while the
    // button is still down. The press hits vertex 0 exactly, and the drag must leave it at (120,
    // 80).
    layoutPressAtWin(100, 100);
    printScenarioLineWin(p + "after mouseDown gPolyVertexActive=" + scenarioValue(gPolyVertexActive.get()) +
                         " index=" + std::to_string(gPolyVertexIndex.get()) + " (expect true, 0)");
    layoutDragToWin(120, 80);
    layoutReleaseAtWin(120, 80);
    // The flag is read after the release, which has to end the vertex drag.
    printScenarioLineWin(p + "vertex0 after drag=" + optionalNumbersText(firstPoint(ids[0])) +
                         " (expect [120,80]) gPolyVertexActive post-up=" + scenarioValue(gPolyVertexActive.get()) +
                         " (expect false)");
    dumpLayoutPageWin(run, "02_vertex_dragged");
    clickAt(400, 425);  // the unfilled square is hit on its outline
    printScenarioLineWin(p + "after clicking other annot polyEditId=" + optionalTextWin(doc->polyEditId) +
                         " (expect nil) sel=" + scenarioList(doc->selectedIds()) + " (expect [" + ids[1] + "])");
    dumpLayoutPageWin(run, "03_exited_via_other_click");
}

// Checks the Shift lock on polygon vertices, a Bézier node and a whole shape, then the grid lock
// with its Alt release, and last the distance display. A mismatch ends the run. The key overrides
// and the grid are globals that carry over from one part to the next, so the parts depend on their
// order.
void scenarioNodeAxisLockWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT node_axis_lock: ";
    const std::string fail = "UITEST FAIL node_axis_lock: ";
    const std::vector<std::vector<double>> triangle{{200, 300}, {400, 300}, {300, 460}};
    std::string polygon = placeAnnotationsWin({polygonOf(triangle)})[0];
    // Editing is entered by setting the id directly; the way through the menu is not what is
    // tested here.
    doc->polyEditId = polygon;
    // Written as a negated comparison so that NaN is stopped as well as zero and negative values.
    if (!(gLayoutFit > 0)) failAndExitWin(fail + "gLayoutFit=0");

    // The cases form a chain, each starting where the one before left vertex 0, so they cannot be
    // reordered or dropped singly. In (2) the pointer moves 100 across and 50 down, so x wins and
    // y stays 240. In (3) it moves 40 and 150, so x stays 360. In (4) the press is 3 off the
    // vertex on both axes, and y must keep the vertex's 390 and not the pointer's 393.
    const DragCase vertexCases[] = {
        {{"(1)", {200, 300}, {260, 240}}, false, {260, 240}, "Shift無し 頂点0=(", ") (expect 260,240)",
         "Shift無しで斜めに動かない"},
        {{"(2)", {260, 240}, {360, 290}}, true, {360, 240}, "Shift+横優勢 頂点0=(", ") (expect 360,240=水平固定)",
         "水平に固定されない"},
        {{"(3)", {360, 240}, {400, 390}}, true, {360, 390}, "Shift+縦優勢 頂点0=(", ") (expect 360,390=垂直固定)",
         "垂直に固定されない"},
        {{"(4)", {363, 393}, {260, 400}}, true, {260, 390}, "掴みズレあり 頂点0=(", ") (expect 260,390=元のyのまま)",
         "押した位置を基準にしてしまっている"},
    };
    for (const DragCase& c : vertexCases) {
        // Set before the press so that it holds for the whole gesture.
        shiftKeyOverrideWin = keyOverride(c.shift);
        dragVertexWin(c.drag);
        // A vertex that cannot be read becomes (-1, -1), far outside the tolerance of each case,
        // so it fails like a wrong position.
        const std::vector<double> v = firstPoint(polygon).value_or(std::vector<double>{-1, -1});
        printScenarioLineWin(p + c.head + scenarioValue(v[0]) + "," + scenarioValue(v[1]) + c.tail);
        if (!within(v[0], c.want.x, 0.8) || !within(v[1], c.want.y, 0.8)) failAndExitWin(fail + c.failure);
    }
    doc->endPathEditing();

    // This path has nodes without handles and no commands, and its closed flag is left absent.
    const std::string path = placeAnnotationsWin(
        {pathOf({}, {node(220, 320, "corner"), node(420, 420, "corner")}, std::nullopt)})[0];
    doc->bezierEditId = path;
    // Shift is still held by the override of the last vertex case. The pointer moves 120 across
    // and 40 down, so the node is expected at (340, 320) with its old y.
    layoutPressAtWin(220, 320);
    if (!gBezierNodeActive) failAndExitWin(fail + "ベジェノードを掴めない");
    layoutDragToWin(340, 360);
    layoutReleaseAtWin(340, 360);
    const std::optional<BezierNode> n0 = nodeBack(path, 0);
    // Presence is kept apart from the coordinates: the -1 values serve the printed line, while the
    // test below fails on the missing node itself.
    const bool present = n0 && n0->x && n0->y;
    const double nx = present ? n0->x.value_or(-1) : -1.0, ny = present ? n0->y.value_or(-1) : -1.0;
    printScenarioLineWin(p + "ベジェノード=(" + scenarioValue(nx) + "," + scenarioValue(ny) + ") (expect 340,320=水平固定)");
    if (!present || !within(nx, 340, 0.8) || !within(ny, 320, 0.8)) failAndExitWin(fail + "ベジェノードが水平に固定されない");
    doc->endPathEditing();

    // The box is filled so that it can be grabbed by its inside; (260, 340) is its centre.
    Annotation rect = makeBoxAnnotationWin("rect", 200, 300, 120, 80);
    rect.color = "#000000";
    rect.size = 2;
    rect.fillColor = "#dddddd";
    const std::string box = placeAnnotationsWin({rect})[0];
    doc->clearSelection();
    // Chained like the vertex cases, but the wanted values are the box's origin and not the
    // pointer. In (6a) the origin moves by (60, 60) from (200, 300) to (260, 360). In (6b) a
    // pointer move of (100, 50) under Shift adds only the 100, and in (6c) a move of (40, 150)
    // adds only the 150.
    const DragCase objectCases[] = {
        {{"(6a)", {260, 340}, {320, 400}}, false, {260, 360}, "図形 Shift無し=(", ") (expect 260,360)",
         "Shift無しで斜めに動かない"},
        {{"(6b)", {320, 400}, {420, 450}}, true, {360, 360}, "図形 Shift+横優勢=(", ") (expect 360,360=水平固定)",
         "図形の移動が水平に固定されない"},
        {{"(6c)", {420, 400}, {460, 550}}, true, {360, 510}, "図形 Shift+縦優勢=(", ") (expect 360,510=垂直固定)",
         "図形の移動が垂直に固定されない"},
    };
    for (const DragCase& c : objectCases) {
        shiftKeyOverrideWin = keyOverride(c.shift);
        dragShapeWin(c.drag);
        const auto [x, y] = annotationOriginByIdWin(box);
        printScenarioLineWin(p + c.head + scenarioValue(x) + "," + scenarioValue(y) + c.tail);
        if (!within(x, c.want.x, 1.0) || !within(y, c.want.y, 1.0)) failAndExitWin(fail + c.failure);
    }

    // Shift goes back to the real keyboard, and Alt is forced up because holding it would lift the
    // grid lock that is tested next.
    shiftKeyOverrideWin = keyOverride(std::nullopt);
    gGridSnapMm = 10;
    altKeyOverrideWin = keyOverride(false);
    doc->clearSelection();
    auto [x, y] = annotationOriginByIdWin(box);
    // Grabs the centre again and moves by (63, 41). From an origin near (360, 510) the free target
    // would be about (423, 551), and 423 is some 7 units from the nearest grid line, so landing on
    // the grid takes the lock.
    dragShapeWin({"(7a)", {static_cast<float>(x + 60), static_cast<float>(y + 40)},
                  {static_cast<float>(x + 123), static_cast<float>(y + 81)}});
    // The position is read again into the same variables, because the next drag starts from it and
    // is measured against it.
    std::tie(x, y) = annotationOriginByIdWin(box);
    const bool gridded = onGrid(x) && onGrid(y);
    printScenarioLineWin(p + "グリッド固定10mm 位置=(" + scenarioValue(x) + "," + scenarioValue(y) +
                         ") 刻みに載る=" + scenarioValue(gridded) + " (expect true)");
    if (!gridded) failAndExitWin(fail + "グリッドに載っていない");

    // With Alt down the box must move by exactly (13, 7). Both are less than one grid step, so a
    // lock still in force could not give this result from a start on the grid.
    altKeyOverrideWin = keyOverride(true);
    dragShapeWin({"(7b)", {static_cast<float>(x + 60), static_cast<float>(y + 40)},
                  {static_cast<float>(x + 73), static_cast<float>(y + 47)}});
    const auto [ax, ay] = annotationOriginByIdWin(box);
    printScenarioLineWin(p + "Alt解除 位置=(" + scenarioValue(ax) + "," + scenarioValue(ay) + ") (expect " +
                         scenarioValue(x + 13) + "," + scenarioValue(y + 7) + ")");
    if (!within(ax, x + 13, 1.0) || !within(ay, y + 7, 1.0)) failAndExitWin(fail + "Alt でグリッド固定が解除されない");
    // Grid and Alt are put back here, or the remaining drags would still be snapped or kept from
    // it.
    gGridSnapMm = 0;
    altKeyOverrideWin = keyOverride(std::nullopt);

    placeAnnotationsWin({});
    polygon = placeAnnotationsWin({polygonOf(triangle)})[0];
    doc->polyEditId = polygon;
    // Runs the same drag with the display switched off and then on, so that both a tile that
    // should not appear and one that is missing are caught.
    for (const bool shown : {false, true}) {
        gShowMoveDist = shown;
        // Cleared first, so that a tile left by an earlier drag is not taken for one made by this
        // drag.
        gMoveDistTile = std::nullopt;
        layoutPressAtWin(200, 300);
        if (!gPolyVertexActive) failAndExitWin(fail + "(8) 頂点を掴めない");
        layoutDragToWin(260, 350);
        // Read before the release, while the drag is still going on.
        const bool present = gMoveDistTile.get().has_value();
        layoutReleaseAtWin(260, 350);
        // Puts vertex 0 back to (200, 300), where the second pass presses again.
        doc->movePolygonPoint(polygon, 0, 200, 300);
        printScenarioLineWin(p + "ノード移動のHUD トグル=" + scenarioValue(shown) + " 表示=" + scenarioValue(present) +
                             " (expect " + scenarioValue(shown) + ")");
        if (present != shown) failAndExitWin(fail + "ノード移動の移動距離表示が期待と違う");
    }
    gShowMoveDist = false;
    doc->endPathEditing();
    dumpLayoutPageWin(run, "01_axis_locked");
    printScenarioLineWin(p + "全項目OK");
}

// Takes one path through the node gestures and menu choices in sequence, each step relying on the
// shape the previous ones left. Results are printed beside the expected values and do not end the
// run.
void scenarioNodeEditBezierWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT node_edit_bezier: ";
    // The handles appear in both forms and must agree: the out handle (180, 50) of node 1 is x1,y1
    // of commands[2], and its in handle (120, 100) is x2,y2 of commands[1]. Node 1 is smooth,
    // which the handle drag below depends on.
    const Annotation path = pathOf({command("M", 50, 100), curveTo(150, 50, 80, 100, 120, 100),
                                    curveTo(250, 100, 180, 50, 220, 100)},
                                   {node(50, 100, "corner", std::nullopt, std::vector<double>{80, 100}),
                                    node(150, 50, "smooth", std::vector<double>{120, 100},
                                         std::vector<double>{180, 50}),
                                    node(250, 100, "corner", std::vector<double>{220, 100})},
                                   false);
    const std::vector<std::string> ids = placeAnnotationsWin({path, redSquareAt400()});
    const std::string& id = ids[0];
    dumpLayoutPageWin(run, "00_initial");

    editNodesThroughMenu(id);
    printScenarioLineWin(p + "after dblclick bezierEditId=" + optionalTextWin(doc->bezierEditId) + " (expect " + id +
                         ") nodeCount=" + std::to_string(nodeCount(id)) + " (expect 3=まだ点は増えていない)");
    dumpLayoutPageWin(run, "01_entered_edit");

    // A press and release without a move chooses node 1 for point editing, and the next press then
    // takes hold of one of its handles.
    layoutPressAtWin(150, 50);
    printScenarioLineWin(p + "after mouseDown gBezierNodeActive=" + scenarioValue(gBezierNodeActive.get()) +
                         " index=" + std::to_string(gBezierNodeIndex.get()) + " (expect true, 1)");
    layoutReleaseAtWin(150, 50);
    printScenarioLineWin(p + "click(no drag) bezierPointEditId=" + optionalTextWin(doc->bezierPointEditId) +
                         " index=" + optionalIndexText(doc->bezierPointEditIndex) + " (expect " + id + ", 1)");
    dumpLayoutPageWin(run, "02_node1_selected");

    // (180, 50) is the out handle of node 1, reported as "next".
    layoutPressAtWin(180, 50);
    printScenarioLineWin(p + "after mouseDown gBezierNodeControlActive=" +
                         scenarioValue(gBezierNodeControlActive.get()) + " which=" + gBezierNodeControlWhich.get() +
                         " (expect true, next)");
    layoutDragToWin(200, 20);
    layoutReleaseAtWin(200, 20);
    const std::optional<Annotation> afterControl = annotationBackWin(id);
    // A missing shape, a missing command list or an index past the end gives an empty result,
    // which prints as -1.
    const auto commandAt = [&](size_t i) {
        return afterControl && afterControl->commands && i < afterControl->commands->size()
                   ? std::optional<BezierCmd2>((*afterControl->commands)[i])
                   : std::nullopt;
    };
    // One handle drag touches two segments: the dragged handle is stored at the start of
    // commands[2] and its mirror image at the end of commands[1].
    const std::optional<BezierCmd2> c1 = commandAt(1), c2 = commandAt(2);
    printScenarioLineWin(p + "cmds[2].x1,y1(next)=" + orMinusOne(c2 ? c2->x1 : std::nullopt) + "," +
                         orMinusOne(c2 ? c2->y1 : std::nullopt) + " (expect 200,20) cmds[1].x2,y2(prev,鏡映)=" +
                         orMinusOne(c1 ? c1->x2 : std::nullopt) + "," + orMinusOne(c1 ? c1->y2 : std::nullopt) +
                         " (expect 100,80=150-(200-150),50-(20-50)の点対称)");
    dumpLayoutPageWin(run, "03_control_dragged");

    // Node 0 moves by (-20, +30), and its out handle has to travel with it from (80, 100) to (60,
    // 130). Otherwise the curve would change its direction at the node.
    layoutPressAtWin(50, 100);
    layoutDragToWin(30, 130);
    layoutReleaseAtWin(30, 130);
    const std::optional<BezierNode> n0 = nodeBack(id, 0);
    printScenarioLineWin(p + "node0=" + orMinusOne(n0 ? n0->x : std::nullopt) + "," +
                         orMinusOne(n0 ? n0->y : std::nullopt) + " (expect 30,130) outCtrl=" +
                         optionalNumbersText(n0 ? n0->outCtrl : std::nullopt) +
                         " (expect [60,130]=dx-20,dy+30の同量シフト) gBezierNodeActive post-up=" +
                         scenarioValue(gBezierNodeActive.get()) + " (expect false)");
    dumpLayoutPageWin(run, "04_node_dragged");

    // Node 2 has not been touched so far, so it is still a corner at (250, 100). The menu choice
    // makes it free, and the double-click at that place must turn it back.
    const std::string modeBefore = modeText(nodeBack(id, 2));
    dispatchNodeMenu(id, 2, 0);
    printScenarioLineWin(p + "menuCorner node2.mode before=" + modeBefore + " after=" + modeText(nodeBack(id, 2)) +
                         " (expect corner→free)");
    doubleClickAt(250, 100);
    printScenarioLineWin(p + "dblclick node2.mode after=" + modeText(nodeBack(id, 2)) + " (expect free→corner=再トグル)");
    dumpLayoutPageWin(run, "05_after_corner_toggles");

    // The double-click does not hit the curve exactly. After the two drags the first segment
    // passes near (97, 89), so (100, 94) lies about 6 units away and still has to insert a point.
    const int64_t countBefore = nodeCount(id);
    doubleClickAt(100, 94);
    printScenarioLineWin(p + "insertBezierPointAt nodeCount before=" + std::to_string(countBefore) + " after=" +
                         std::to_string(nodeCount(id)) + " (expect +1)");
    dumpLayoutPageWin(run, "06_point_inserted");

    // Presses the same spot once more. The drag flag has to be read before the release, as it
    // tells whether the press picked up the whole path, which must not happen during node editing.
    layoutPressAtWin(100, 94);
    const bool dragging = gDragActive;
    layoutReleaseAtWin(100, 94);
    printScenarioLineWin(p + "isEditingBody guard bezierEditId=" + optionalTextWin(doc->bezierEditId) +
                         " (expect still " + id + ") gDragActive当時=" + scenarioValue(dragging) +
                         " (expect false=通常ドラッグ不発)");

    clickAt(400, 425);  // the unfilled square is hit on its outline
    printScenarioLineWin(p + "after clicking other annot bezierEditId=" + optionalTextWin(doc->bezierEditId) +
                         " (expect nil) sel=" + scenarioList(doc->selectedIds()) + " (expect [" + ids[1] + "])");
    dumpLayoutPageWin(run, "07_exited_via_other_click");

    // The click on the square ended the editing, so it is entered again by id before the menu
    // choices that follow.
    doc->bezierEditId = id;
    const int64_t beforeDelete = nodeCount(id);
    // Index 1 counts in the list as it is now, after the insertion.
    dispatchNodeMenu(id, 1, 5);
    printScenarioLineWin(p + "menuDelete nodeCount before=" + std::to_string(beforeDelete) + " after=" +
                         std::to_string(nodeCount(id)) + " (expect -1)");
    dispatchNodeMenu(id, -1, kNodeMenuEndEditingChoice);
    printScenarioLineWin(p + "menuExit bezierEditId=" + optionalTextWin(doc->bezierEditId) + " (expect nil)");
    dumpLayoutPageWin(run, "08_final");
}

// Applies one menu choice per case and ends the run at the first case that misses its effect. No
// mouse input is involved.
void scenarioNodeMenuDispatchWin(const ScenarioRun& run) {
    const std::shared_ptr<LayoutDoc> doc = requireDefaultLayoutDocWin();
    const std::string p = "UITEST ASSERT node_menu_dispatch: ";
    // Each case gets a newly placed path, so the effect of one choice cannot reach the next case.
    // Its three corner nodes carry no handles, which cases (1) and (2) need as their starting
    // state.
    const auto freshPath = [](bool closed) {
        return placeAnnotationsWin({pathOf({command("M", 0, 0), command("L", 50, 50), command("L", 100, 0)},
                                           {node(0, 0, "corner"), node(50, 50, "corner"), node(100, 0, "corner")},
                                           closed)})[0];
    };
    const auto closedOf = [](const std::string& id) {
        const std::optional<Annotation> a = annotationBackWin(id);
        // A shape whose closed flag is absent counts as closed.
        return a && a->closed.value_or(true);
    };

    std::string id = freshPath(false);
    const std::string before = modeText(nodeBack(id, 1));
    dispatchNodeMenu(id, 1, 1);
    const std::string after = modeText(nodeBack(id, 1));
    printScenarioLineWin(p + "(1)スムージング node1.mode before=" + before + " after=" + after + " (expect corner→smooth)");
    if (before != "corner" || after != "smooth")
        failAndExitWin("UITEST FAIL: node_menu_dispatch (1) smoothing dispatch broken");

    id = freshPath(false);
    // Both values are read before the choice is applied; afterwards the node has handles and the
    // starting state could no longer be shown.
    const bool canAdd = bezierNodeInfoWin(id, *doc, 1).has_value();
    const bool hadHandles = bezierNodeHasHandlesWin(id, *doc, 1);
    dispatchNodeMenu(id, 1, 2);
    const bool hasHandles = bezierNodeHasHandlesWin(id, *doc, 1);
    printScenarioLineWin(p + "(2)ハンドルを追加 canAdd=" + scenarioValue(canAdd) + " (expect true) hadHandlesBefore=" +
                         scenarioValue(hadHandles) + " (expect false) hasHandlesAfter=" + scenarioValue(hasHandles) +
                         " (expect true)");
    if (!canAdd || hadHandles || !hasHandles)
        failAndExitWin("UITEST FAIL: node_menu_dispatch (2) add-handles dispatch broken");

    id = freshPath(false);
    const bool closedBefore = closedOf(id);
    dispatchNodeMenu(id, 0, 3);
    const bool closedAfter = closedOf(id);
    printScenarioLineWin(p + "(3)曲線を閉じる closed before=" + scenarioValue(closedBefore) + " after=" +
                         scenarioValue(closedAfter) + " (expect false→true)");
    if (closedBefore || !closedAfter) failAndExitWin("UITEST FAIL: node_menu_dispatch (3) close-curve dispatch broken");

    // The path starts closed, so opening it only has to clear the flag.
    id = freshPath(true);
    dispatchNodeMenu(id, 0, 4);
    const bool reopened = closedOf(id);
    printScenarioLineWin(p + "(4a)開く(閉→開) closed after=" + scenarioValue(reopened) + " (expect false)");
    if (reopened) failAndExitWin("UITEST FAIL: node_menu_dispatch (4a) open-curve dispatch broken");

    // The same choice on an inner node of an open path has another effect: the path is cut at node
    // 1 into two shapes, so the layout holds one more object.
    id = freshPath(false);
    const auto objectCount = [&] { return static_cast<int64_t>(doc->currentLayout().annotsList().size()); };
    const int64_t countBefore = objectCount();
    dispatchNodeMenu(id, 1, 4);
    const int64_t countAfter = objectCount();
    printScenarioLineWin(p + "(4b)開く(内部点→分割) annotCount before=" + std::to_string(countBefore) + " after=" +
                         std::to_string(countAfter) + " (expect +1=2本に分割)");
    if (countAfter <= countBefore) failAndExitWin("UITEST FAIL: node_menu_dispatch (4b) split dispatch broken");

    // dispatchNodeMenu set both values just before the last choice, so finding nil and -1 here
    // shows that applying the choice cleared them. A value left over would name a node for a popup
    // that is no longer there.
    const std::optional<std::string> pending = gPendingNodeMenuId;
    const int64_t pendingIndex = gPendingNodeMenuIndex;
    printScenarioLineWin(p + "gPendingNodeMenuId after last dispatch=" + optionalTextWin(pending) +
                         " (expect nil) gPendingNodeMenuIndex=" + std::to_string(pendingIndex) + " (expect -1)");
    if (pending || pendingIndex != -1) failAndExitWin("UITEST FAIL: node_menu_dispatch pending not reset");
    dumpLayoutPageWin(run, "00_node_menu_dispatch");
}
