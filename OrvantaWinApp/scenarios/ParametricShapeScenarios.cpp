// The parametric shapes of the layout editor as a user meets them: the
// shape button and menu, a shape drawn by a drag, hit tests on its body,
// its yellow adjust handles (each changes its own parameter and turns with
// the shape), the menu command that turns it into a plain polygon or path,
// vertex editing afterwards, typed sizes and resize drags that keep the
// handles, and the U-turn arrow's outline.

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutinput/LayoutToolModes.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/layoutinput/ObjectMenu.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutinput/ToolbarPopups.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/HandleZoomProbes.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingScenarios.h"
#include "OrvantaWinApp/scenarios/LayoutDrawingSupport.h"
#include "OrvantaWinApp/scenarios/LayoutRenderProbes.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "OrvantaWinApp/scenarios/ScenarioShell.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/ParametricShapeDrawing.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"

namespace {

using Handles = std::vector<ShapeAdjustHandleWin>;

// Gets the document in place and then builds the toolbar tile, because requireShapeButtons reads
// gLayoutChrome->hits straight afterwards. The returned pointer shares ownership with gLayoutDoc,
// so a scenario can hold it for its whole run.
std::shared_ptr<LayoutDoc> guardedDoc() {
    requireLayoutDocWin();
    buildLayoutChromeTile();
    return gLayoutDoc;
}

// The shape button and the shape menu button are both on the toolbar.
void requireShapeButtons(const std::string& scenario) {
    for (const char* id : {"lt:mode:shape", "lt:shapemenu"}) {
        // The lookup goes through the hit areas of the built toolbar, so the button has to be
        // reachable by a click and not just known as a command id.
        const bool has = findHitById(gLayoutChrome->hits, id).has_value();
        printScenarioLineWin("UITEST ASSERT " + scenario + ": " + id + " がある=" + scenarioValue(has) + " (expect true)");
        if (!has) failAndExitWin("UITEST FAIL " + scenario + ": " + id + " が無い");
    }
}

// Position of a kind in ParametricShape::allKinds(), which is the number selectShapeKind takes. An
// unknown kind gives nullopt, which enterShapeTool turns into a failure with the caller's own
// message.
std::optional<size_t> kindIndex(const std::string& kind) {
    const std::vector<std::string>& all = ParametricShape::allKinds();
    const auto it = std::find(all.begin(), all.end(), kind);
    return it == all.end() ? std::nullopt : std::optional<size_t>(static_cast<size_t>(it - all.begin()));
}

// The shape menu's choice: the kind remembered for the shape button and the
// tool switched to it.
void selectShapeKind(int64_t index) {
    const std::vector<std::string>& all = ParametricShape::allKinds();
    // An index outside the list changes nothing and reports nothing, so a caller notices it only
    // through the mode or the remembered kind, as enterShapeTool and exerciseKind do.
    if (index < 0 || index >= static_cast<int64_t>(all.size())) return;
    gLayoutShapeKindWin = all[static_cast<size_t>(index)];
    setLayoutToolModeWin(all[static_cast<size_t>(index)]);
}

// Reads the object afresh on each call, so the positions are those after the latest edit. A
// missing object and an object without handles both give an empty list; where that difference
// matters, the caller looks up the annotation first.
Handles handlesOf(const std::string& id) {
    const std::optional<Annotation> a = findAnnotationByIdWin(id);
    return a ? shapeAdjustHandlesWin(*a) : Handles{};
}

// Keeps the order of the handles. A caller that wants to compare sets of roles has to sort the
// result, as the bent arrow scenario does.
std::vector<std::string> rolesOf(const Handles& handles) {
    std::vector<std::string> roles;
    for (const ShapeAdjustHandleWin& h : handles) roles.push_back(h.id);
    return roles;
}

// Returns a copy of the first handle with this role, so its coordinates stay at the place where
// the handle was when the list was read, even after a drag has moved it.
std::optional<ShapeAdjustHandleWin> findShapeHandleByRole(const Handles& handles, const std::string& role) {
    for (const ShapeAdjustHandleWin& h : handles)
        if (h.id == role) return h;
    return std::nullopt;
}

// Every handle moved by more than one design pixel on some axis.
bool handlesAllMovedWin(const Handles& before, const Handles& after) {
    // Handles are paired by index up to the shorter list, so both lists must come from the same
    // shape in the same order. A move of exactly 1 still counts as standing still, and one such
    // handle makes the answer false. Two empty lists give true; checkHandlesTurn catches that case
    // afterwards, because it then finds no handle to grab.
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
        if (std::abs(after[i].x - before[i].x) <= 1 && std::abs(after[i].y - before[i].y) <= 1) return false;
    return true;
}

// Some handle moved by more than half a design pixel on some axis.
bool adjustHandlesMoved(const Handles& before, const Handles& after) {
    // One moved handle is enough here, since dragging one parameter may leave the others in place.
    // Unlike the check for all handles, empty lists give false.
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
        if (std::abs(after[i].x - before[i].x) > 0.5 || std::abs(after[i].y - before[i].y) > 0.5) return true;
    return false;
}

// Searches the freshly built menu for an entry by its offset, the same number that
// applyObjectMenuChoiceWin takes. Entries nested in a submenu are not searched, so an offset found
// only there counts as absent.
bool menuHasItem(LayoutDoc& doc, int64_t offset) {
    for (const ObjMenuEntry& e : buildObjectMenuEntriesWin(doc, false))
        if (e.kind == ObjMenuEntry::Kind::item && e.offset == offset) return true;
    return false;
}

// The object drawn by a drag with the current tool: the page's last object
// when the count grew by exactly one.
std::optional<std::string> drawByDrag(double x0, double y0, double x1, double y1, bool& grewByOne) {
    // The count is taken before the press so that an object created at any point of the press,
    // move and release is included in the difference.
    const int64_t before = pageAnnotationCountWin();
    handlerPressAtDesignWin(x0, y0);
    handlerMoveToDesignWin(x1, y1);
    handlerReleaseWin();
    // A drag that creates nothing or more than one object leaves this false, and then no id is
    // returned, since the last object on the page could be an older one.
    grewByOne = pageAnnotationCountWin() == before + 1;
    const std::vector<Annotation> annots = pageAnnotationsWin();
    if (!grewByOne || annots.empty() || !annots.back().id) return std::nullopt;
    return annots.back().id;
}

std::string textOrNil(const std::optional<std::string>& v) { return v ? *v : std::string("nil"); }
// A shape kind that is unset and one that is an empty string both count as no kind, so the checks
// after a conversion accept either form.
bool emptyKind(const std::optional<std::string>& kind) { return !kind || kind->empty(); }

std::optional<std::string> vertexEditTarget() { return singleNodeEditableSelectionWin(); }

// Asks the hit test which object lies at a design point. A hit flagged isItem is refused even if
// its id is equal, so only a hit on the drawn object itself counts.
bool hitsObject(const std::shared_ptr<LayoutDoc>& doc, double x, double y, const std::string& id) {
    const LayoutHitWin hit = layoutHitTest(static_cast<float>(x), static_cast<float>(y), doc);
    return !hit.isItem && hit.id == id;
}

// Chooses a kind as the menu would and then enters its tool through the shape button. It leaves
// the tool active, so the next drag draws that kind.
void enterShapeTool(const std::string& scenario, const std::string& kind, const std::string& missing) {
    const std::optional<size_t> index = kindIndex(kind);
    if (!index) failAndExitWin("UITEST FAIL " + scenario + ": " + missing);
    selectShapeKind(static_cast<int64_t>(*index));
    // selectShapeKind has already switched the tool to the kind. Going back to select first means
    // that the mode check below can pass only if the button command itself brings back the
    // remembered kind.
    setLayoutToolModeWin("select");
    layoutToolbarCommandWin("lt:mode:shape");
    printScenarioLineWin("UITEST ASSERT " + scenario + ": モード=" + gLayoutToolMode.get() + " (expect " + kind + ")");
    if (gLayoutToolMode.get() != kind) failAndExitWin("UITEST FAIL " + scenario + ": モードに入らない");
}

// The rotation handle, the adjust handles turning with a 90° rotation and
// the turned handle of that role still grabbed; the rotation goes back to 0°
// and the page is dumped.
void checkHandlesTurn(LayoutDoc& doc, const ScenarioRun& run, const std::string& scenario, const std::string& id,
                      const std::string& role) {
    const std::string p = "UITEST ASSERT " + scenario + ": ";
    const std::string fail = "UITEST FAIL " + scenario + ": ";
    // The rotation below acts on the selection and not on id, so the caller must have selected
    // this object before calling.
    const bool rotatable = rotateGeomWin(id).has_value();
    printScenarioLineWin(p + "回転ハンドルあり=" + scenarioValue(rotatable) + " (expect true)");
    if (!rotatable) failAndExitWin(fail + "回転ハンドルが出ない");
    // Read before the rotation, as the comparison needs the positions at 0° and handlesOf reports
    // only the current ones.
    const Handles unturned = handlesOf(id);
    doc.setSelectionRotation(90);
    const Handles turned = handlesOf(id);
    const bool follow = handlesAllMovedWin(unturned, turned);
    printScenarioLineWin(p + "回転で黄色ハンドルも回る=" + scenarioValue(follow) + " (expect true)");
    if (!follow) failAndExitWin(fail + "回転にハンドルが追従しない");
    const std::optional<ShapeAdjustHandleWin> handle = findShapeHandleByRole(turned, role);
    // Pressed at the turned position. If the handle were drawn rotated but still hit tested at its
    // old place, the press would miss it and the active flag would stay off.
    if (handle) handlerPressAtDesignWin(handle->x, handle->y);
    // Despite its name this flag is also the sign of a grabbed handle for the other parametric
    // shapes: the bent arrow scenario comes through here with its radius handle.
    const bool grabbed = handle && gBlockArrowAdjustActive;
    printScenarioLineWin(p + "回転後も掴める=" + scenarioValue(grabbed) + " (expect true)");
    if (!grabbed) failAndExitWin(fail + "回転後にハンドルを掴めない");
    // Ends the grab before the angle changes again. No move was sent between press and release, so
    // the drag carries no new pointer position.
    handlerReleaseWin();
    doc.setSelectionRotation(0);
    dumpLayoutRenderRGBAWin(run.outDir, "01_" + scenario, 1400, 900);
}

}  // namespace

// Takes one block arrow through creation, both handle drags, rotation and conversion. Each stage
// works on the object left by the one before, so the order matters: the handles need the
// selection, and the conversion comes last because it removes them.
void scenarioBlockArrowWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT block_arrow: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    requireShapeButtons("block_arrow");
    enterShapeTool("block_arrow", "blockarrow", "図形一覧にブロック矢印が無い");

    bool grew = false;
    const std::optional<std::string> made = drawByDrag(100, 100, 400, 250, grew);
    printScenarioLineWin(p + "ドラッグで1個増えた=" + scenarioValue(grew) +
                         " (expect true) count=" + std::to_string(pageAnnotationCountWin()));
    // From here on the optional is dereferenced without another test, here and after the similar
    // checks below, so the scenarios depend on failAndExitWin not returning.
    if (!made) failAndExitWin("UITEST FAIL block_arrow: ツールバーで選んでドラッグしても図形が作成されない");
    const std::string id = *made;
    printScenarioLineWin(p + "作成後のモード=" + gLayoutToolMode.get() + " (expect select)");
    std::optional<Annotation> arrow = doc->annotation(id);
    if (!arrow) failAndExitWin("UITEST FAIL block_arrow: 作成されていない");
    const size_t corners = arrow->points ? arrow->points->size() : 0;
    printScenarioLineWin(p + "type=" + textOrNil(arrow->type) + " (expect polygon) shapeKind=" +
                         textOrNil(arrow->shapeKind) + " (expect blockarrow) 頂点=" + std::to_string(corners) +
                         " (expect 7)");
    if (arrow->type != "polygon" || arrow->shapeKind != "blockarrow" || corners != 7)
        failAndExitWin("UITEST FAIL block_arrow: 生成された図形が想定と違う");
    // Reads the object back as arrow parameters: a frame x, y, w, h and fractions for the shaft
    // and the head. An empty result means that the object no longer counts as a block arrow, so
    // this is asked again after each drag.
    const std::optional<BlockArrowGeometry::Params> params = BlockArrowGeometry::params(*arrow);
    if (!params) failAndExitWin("UITEST FAIL block_arrow: 矢印として解釈できない");
    printScenarioLineWin(p + "外形=(" + scenarioValue(params->x) + "," + scenarioValue(params->y) + "," +
                         scenarioValue(params->w) + "," + scenarioValue(params->h) + ") (expect 100,100,300,150)");
    // The drag from (100,100) to (400,250) must give the frame 100, 100, 300, 150, as 400 - 100 =
    // 300 and 250 - 100 = 150. The tolerance of 0.01 only absorbs rounding.
    if (std::abs(params->x - 100) >= 0.01 || std::abs(params->y - 100) >= 0.01 || std::abs(params->w - 300) >= 0.01 ||
        std::abs(params->h - 150) >= 0.01)
        failAndExitWin("UITEST FAIL block_arrow: ドラッグ外形が一致しない");
    // The point (250,175) is the centre of the 300 by 150 frame, which lies on the shaft.
    const bool hit = hitsObject(doc, 250, 175, id);
    printScenarioLineWin(p + "クリックで当たる=" + scenarioValue(hit) + " (expect true)");
    if (!hit) failAndExitWin("UITEST FAIL block_arrow: 当たり判定が効かない");

    // The handle grabs, the rotation and the object menu all work on the selected object, so it is
    // selected once here for the rest of the scenario.
    doc->setSel(id);
    Handles handles = handlesOf(id);
    printScenarioLineWin(p + "黄色ハンドル数=" + std::to_string(handles.size()) +
                         " (expect 2) roles=" + scenarioList(rolesOf(handles)));
    if (handles.size() != 2) failAndExitWin("UITEST FAIL block_arrow: 黄色ハンドルが出ない");

    const std::optional<ShapeAdjustHandleWin> shaft = findShapeHandleByRole(handles, "shaft");
    if (!shaft) failAndExitWin("UITEST FAIL block_arrow: 軸ハンドルを掴めない");
    handlerPressAtDesignWin(shaft->x, shaft->y);
    // The role is checked along with the flag, because a press that lands on the neighbouring head
    // handle would also set the flag, and the drag would then change the wrong parameter.
    const bool grabbed = gBlockArrowAdjustActive && gBlockArrowAdjustRole.get() == "shaft";
    printScenarioLineWin(p + "軸ハンドルを掴んだ=" + scenarioValue(grabbed) + " (expect true)");
    if (!grabbed) failAndExitWin("UITEST FAIL block_arrow: 軸ハンドルを掴めない");
    // Moves the handle straight up or down to y = 100 + 10 = 110, close to the top edge of the
    // frame. The x stays the same, so the thickness is the only thing asked to change.
    handlerMoveToDesignWin(shaft->x, params->y + 10);
    handlerReleaseWin();
    arrow = doc->annotation(id);
    const std::optional<BlockArrowGeometry::Params> thick = arrow ? BlockArrowGeometry::params(*arrow) : std::nullopt;
    if (!thick) failAndExitWin("UITEST FAIL block_arrow: 調整後に矢印でなくなった");
    printScenarioLineWin("UITEST PERF block_arrow: 軸比率 " + scenarioValue(params->thicknessFraction) + " → " +
                         scenarioValue(thick->thicknessFraction) + " (太くなる=expect 増加)");
    if (!(thick->thicknessFraction > params->thicknessFraction))
        failAndExitWin("UITEST FAIL block_arrow: 軸の太さが変わらない");
    // A handle drag must change the parameter inside the frame and not the frame. Comparing only
    // the fraction would miss an arrow that had also been resized.
    if (std::abs(thick->w - params->w) >= 0.01 || std::abs(thick->h - params->h) >= 0.01)
        failAndExitWin("UITEST FAIL block_arrow: 調整で外形まで変わった");

    // The handles are read again, because the shaft drag has changed the object and the earlier
    // list still holds the old positions.
    const std::optional<ShapeAdjustHandleWin> head = findShapeHandleByRole(handlesOf(id), "head");
    if (head) handlerPressAtDesignWin(head->x, head->y);
    if (!head || !gBlockArrowAdjustActive || gBlockArrowAdjustRole.get() != "head")
        failAndExitWin("UITEST FAIL block_arrow: 矢じりハンドルを掴めない");
    // With the frame at x = 100 this is x = 250, the middle of the 300 wide arrow, so the head is
    // asked to take up about half of the length.
    handlerMoveToDesignWin(thick->x + 150, head->y);
    handlerReleaseWin();
    arrow = doc->annotation(id);
    const std::optional<BlockArrowGeometry::Params> longer = arrow ? BlockArrowGeometry::params(*arrow) : std::nullopt;
    if (!longer) failAndExitWin("UITEST FAIL block_arrow: 矢じり調整後に矢印でなくなった");
    printScenarioLineWin(p + "矢じり比率 " + scenarioValue(thick->headLengthFraction) + " → " +
                         scenarioValue(longer->headLengthFraction) + " (長くなる=expect 増加)");
    if (!(longer->headLengthFraction > thick->headLengthFraction))
        failAndExitWin("UITEST FAIL block_arrow: 矢じりの長さが変わらない");

    checkHandlesTurn(*doc, run, "block_arrow", id, "shaft");

    const bool offered = menuHasItem(*doc, 33);
    printScenarioLineWin(p + "メニューに「ポリゴンに変換」がある=" + scenarioValue(offered) + " (expect true)");
    if (!offered) failAndExitWin("UITEST FAIL block_arrow: 変換メニューが出ない");
    arrow = doc->annotation(id);
    // Taken just before the conversion, after the drags and after the rotation has gone back to
    // 0°, so any difference found later comes from the conversion alone.
    const std::optional<std::vector<std::vector<double>>> points = arrow ? arrow->points : std::nullopt;
    applyObjectMenuChoiceWin(33);
    const std::optional<Annotation> polygon = doc->annotation(id);
    if (!polygon) failAndExitWin("UITEST FAIL block_arrow: 変換後に消えた");
    // An exact comparison without tolerance: the conversion has to drop the shape kind and leave
    // the outline's coordinates as they are.
    const bool samePoints = polygon->points == points;
    const size_t left = shapeAdjustHandlesWin(*polygon).size();
    printScenarioLineWin(p + "変換後 shapeKind=" + textOrNil(polygon->shapeKind) + " (expect nil) 頂点不変=" +
                         scenarioValue(samePoints) + " (expect true) 黄色ハンドル=" + std::to_string(left) +
                         " (expect 0)");
    if (!emptyKind(polygon->shapeKind) || !samePoints || left != 0)
        failAndExitWin("UITEST FAIL block_arrow: ポリゴンへの変換が正しくない");
    printScenarioLineWin(p + "変換後は頂点編集可=" + scenarioValue(vertexEditTarget() == id) + " (expect true)");
    printScenarioLineWin(p + "全項目OK");
}

// Builds its own square instead of drawing one, since only the menu is tested, and for the same
// reason does not build the toolbar. It ties the menu label, the offset 31 and the resulting edit
// mode together, so that renumbering the entries in one place only is noticed.
void scenarioContextMenuVertexEditOffset31Win(const ScenarioRun&) {
    const std::string p = "UITEST ASSERT context_menu_vertex_edit_offset31: ";
    requireLayoutDocWin();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    Annotation polygon;
    polygon.type = "polygon";
    polygon.points = std::vector<std::vector<double>>{{40, 40}, {140, 40}, {140, 140}, {40, 140}};
    polygon.closed = true;
    polygon.color = "#204080";
    polygon.size = 2;
    const std::string id = doc->addAnnotation(polygon, true);
    doc->setSel(id);
    // A precondition: if the square were not a target for vertex editing, a missing menu entry
    // below would say nothing about the offset.
    const bool target = vertexEditTarget() == id;
    printScenarioLineWin(p + "(1)単一ポリゴン選択で頂点編集対象=" + scenarioValue(target) + " (expect true)");
    if (!target) failAndExitWin("UITEST FAIL: 前提(頂点編集対象)が崩れている");

    // The labels go through the same localization table as the app, so the comparison does not
    // depend on the language being Japanese.
    const std::string vertexLabel = AppLocalization::lookup("頂点を編集");
    const std::string pngLabel = AppLocalization::lookup("PNG（元の解像度）");
    std::optional<double> offset;
    int64_t pngCount = 0;
    for (const ObjMenuEntry& e : buildObjectMenuEntriesWin(*doc, false)) {
        // An entry without a match leaves offset empty. If two entries carried the label, the
        // later one would win.
        if (e.kind == ObjMenuEntry::Kind::item && e.label == vertexLabel) offset = static_cast<double>(e.offset);
        if (e.kind == ObjMenuEntry::Kind::submenu)
            for (const ObjMenuEntry::SubItem& s : e.items)
                if (s.label == pngLabel) ++pngCount;
    }
    const std::string offsetText = offset ? "Optional(" + std::to_string(static_cast<int64_t>(*offset)) + ")" : "nil";
    printScenarioLineWin(p + "(2)「頂点を編集」のoffset=" + offsetText + " (expect 31) PNG元解像度項目数=" +
                         std::to_string(pngCount) + " (expect 0、画像未選択のため)");
    // Comparing an empty optional with 31.0 also gives unequal, so a missing entry fails here just
    // as a wrong offset does.
    if (offset != 31.0) failAndExitWin("UITEST FAIL: 「頂点を編集」のoffsetが31でない");

    // The number 31 is used directly, which by now is known to be the offset of the entry found by
    // its label. The effect is read from polyEditId, which must name this very square.
    applyObjectMenuChoiceWin(31);
    printScenarioLineWin(p + "(3)実行後にノード編集モードへ入った polyEditId=" + optionalTextWin(doc->polyEditId) +
                         " (expect " + id + ")");
    if (doc->polyEditId != id)
        failAndExitWin("UITEST FAIL: offset 31を実行してもノード編集モードに入らない(PARITY-1/RECENT-5の再発)");
    printScenarioLineWin("UITEST PASS: context_menu_vertex_edit_offset31");
}

// Follows the same stages as the block arrow, but for a shape stored as bezier commands and nodes.
// Its conversion therefore compares commands instead of points and uses the menu offset 34 instead
// of 33.
void scenarioBentArrowWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT bent_arrow: ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    requireShapeButtons("bent_arrow");
    enterShapeTool("bent_arrow", "bentarrow", "図形一覧に曲がり矢印が無い");

    bool grew = false;
    const std::optional<std::string> made = drawByDrag(80, 80, 440, 320, grew);
    printScenarioLineWin(p + "ドラッグで1個増えた=" + scenarioValue(grew) + " 作成後モード=" + gLayoutToolMode.get() +
                         " (expect select)");
    if (!made) failAndExitWin("UITEST FAIL bent_arrow: ドラッグしても作成されない");
    const std::string id = *made;
    std::optional<Annotation> arrow = doc->annotation(id);
    if (!arrow) failAndExitWin("UITEST FAIL bent_arrow: 見つからない");
    const size_t cmds = arrow->commands ? arrow->commands->size() : 0, nodes = arrow->nodes ? arrow->nodes->size() : 0;
    printScenarioLineWin(p + "type=" + textOrNil(arrow->type) + " (expect bezier) shapeKind=" +
                         textOrNil(arrow->shapeKind) + " (expect bentarrow) cmds=" + std::to_string(cmds) +
                         " (expect 11) nodes=" + std::to_string(nodes) + " (expect 11)");
    // The presence of both lists is tested as well as their sizes, so the object is known to carry
    // commands and nodes before the geometry is read from it.
    if (arrow->type != "bezier" || arrow->shapeKind != "bentarrow" || !arrow->commands || !arrow->nodes ||
        cmds != 11 || nodes != 11)
        failAndExitWin("UITEST FAIL bent_arrow: 生成物が想定と違う");
    const std::optional<BentArrowGeometry::Params> frame = BentArrowGeometry::params(*arrow);
    if (!frame) failAndExitWin("UITEST FAIL bent_arrow: 曲がり矢印として解釈できない");
    printScenarioLineWin(p + "外形=(" + scenarioValue(frame->x) + "," + scenarioValue(frame->y) + "," +
                         scenarioValue(frame->w) + "," + scenarioValue(frame->h) + ") (expect 80,80,360,240)");
    // The drag from (80,80) to (440,320) gives a width of 440 - 80 = 360 and a height of 320 - 80
    // = 240.
    if (std::abs(frame->x - 80) >= 0.01 || std::abs(frame->y - 80) >= 0.01 || std::abs(frame->w - 360) >= 0.01 ||
        std::abs(frame->h - 240) >= 0.01)
        failAndExitWin("UITEST FAIL bent_arrow: ドラッグ外形が一致しない");

    // Both points lie inside the 360 by 240 frame, at (120,30) and (120,120) from its corner. The
    // second is in the gap of the L, so a hit test that used just the bounding box would pass the
    // first check and fail the second.
    const bool body = hitsObject(doc, 200, 110, id), notch = hitsObject(doc, 200, 200, id);
    printScenarioLineWin(p + "本体(200,110)hit=" + scenarioValue(body) + " (expect true) 切り欠き(200,200)hit=" +
                         scenarioValue(notch) + " (expect false)");
    if (!body) failAndExitWin("UITEST FAIL bent_arrow: 本体上で当たり判定が効かない");
    if (notch) failAndExitWin("UITEST FAIL bent_arrow: L字の切り欠き(図形外)で当たってしまう");

    doc->setSel(id);
    const Handles handles = handlesOf(id);
    std::vector<std::string> roles = rolesOf(handles);
    std::sort(roles.begin(), roles.end());
    printScenarioLineWin(p + "黄色ハンドル数=" + std::to_string(handles.size()) + " (expect 4) roles=" + scenarioList(roles));
    // Compared with an alphabetical list after sorting, so the order in which handles are produced
    // does not matter, while a missing, extra or renamed role fails.
    if (roles != std::vector<std::string>{"headLength", "headWidth", "radius", "thickness"})
        failAndExitWin("UITEST FAIL bent_arrow: 調整ハンドルが4つ出ていない");

    // The frame is fixed once and the drag targets below are measured from it. With x = 80, y =
    // 80, w = 360 and h = 240 they are (170,320), (240,80), (290,80) and (80,250).
    const double x = frame->x, y = frame->y, w = frame->w, h = frame->h;
    // The two names refer to the members of the returned pair's copy, which is not const, so
    // std::tie can overwrite them for the following handles. Each pair therefore describes one
    // drag and not the change since creation.
    auto [before, after] = dragBentArrowHandleWin("thickness", static_cast<float>(x + 90), static_cast<float>(y + h), id);
    printScenarioLineWin(p + "太さ " + scenarioValue(before.thickness) + " → " + scenarioValue(after.thickness) +
                         " (expect 増加) 他不変=" +
                         scenarioValue(after.radius == before.radius && after.headLength == before.headLength));
    if (!(after.thickness > before.thickness)) failAndExitWin("UITEST FAIL bent_arrow: 太さが変わらない");
    std::tie(before, after) = dragBentArrowHandleWin("radius", static_cast<float>(x + 160), static_cast<float>(y), id);
    printScenarioLineWin(p + "半径 " + scenarioValue(before.radius) + " → " + scenarioValue(after.radius) +
                         " (expect 増加)");
    if (!(after.radius > before.radius)) failAndExitWin("UITEST FAIL bent_arrow: 半径が変わらない");
    // The target is measured from the right edge, because the head lies at that end: 80 + 360 -
    // 150 = 290 asks for a head about 150 long.
    std::tie(before, after) = dragBentArrowHandleWin("headLength", static_cast<float>(x + w - 150), static_cast<float>(y), id);
    printScenarioLineWin(p + "矢じり横 " + scenarioValue(before.headLength) + " → " +
                         scenarioValue(after.headLength) + " (expect 増加)");
    if (!(after.headLength > before.headLength)) failAndExitWin("UITEST FAIL bent_arrow: 矢じりの横が変わらない");
    std::tie(before, after) = dragBentArrowHandleWin("headWidth", static_cast<float>(x), static_cast<float>(y + 170), id);
    printScenarioLineWin(p + "矢じり縦 " + scenarioValue(before.headWidth) + " → " +
                         scenarioValue(after.headWidth) + " (expect 増加)");
    if (!(after.headWidth > before.headWidth)) failAndExitWin("UITEST FAIL bent_arrow: 矢じりの縦が変わらない");

    checkHandlesTurn(*doc, run, "bent_arrow", id, "radius");

    const bool offered = menuHasItem(*doc, 34);
    printScenarioLineWin(p + "メニューに「ベジェに変換」がある=" + scenarioValue(offered) + " (expect true)");
    if (!offered) failAndExitWin("UITEST FAIL bent_arrow: 変換メニューが出ない");
    arrow = doc->annotation(id);
    // The snapshot follows the four drags and the rotation, so it holds the edited outline; the
    // conversion has to keep those edits and not fall back to the default shape.
    const std::optional<std::vector<BezierCmd2>> commands = arrow ? arrow->commands : std::nullopt;
    applyObjectMenuChoiceWin(34);
    const std::optional<Annotation> path = doc->annotation(id);
    if (!path) failAndExitWin("UITEST FAIL bent_arrow: 変換後に消えた");
    const bool sameCommands = path->commands == commands;
    const size_t left = shapeAdjustHandlesWin(*path).size();
    printScenarioLineWin(p + "変換後 shapeKind=" + textOrNil(path->shapeKind) + " (expect nil) コマンド不変=" +
                         scenarioValue(sameCommands) + " (expect true) 黄色ハンドル=" + std::to_string(left) +
                         " (expect 0)");
    if (!emptyKind(path->shapeKind) || !sameCommands || left != 0)
        failAndExitWin("UITEST FAIL bent_arrow: ベジェへの変換が正しくない");
    printScenarioLineWin(p + "変換後はノード編集可=" + scenarioValue(vertexEditTarget() == id) + " (expect true)");
    printScenarioLineWin(p + "全項目OK");
}

namespace {

// Ends without a colon, because it is continued either with ": " for the whole scenario or with a
// kind in square brackets for a single shape.
const std::string kDropdown = "UITEST ASSERT shape_dropdown";

// One expected entry of the shape menu: the kind's name and how many adjust handles it must show
// at any size.
struct KindRow {
    const char* kind;
    size_t handles;
};

// The shape menu's kinds in order, with the number of yellow handles each has.
const std::vector<KindRow>& kindTable() {
    // The order must be the same as in ParametricShape::allKinds(), since exerciseKind uses the
    // row number as the menu index. A new kind needs a row at the same position, otherwise the
    // comparison in scenarioShapeDropdownWin stops the run before any shape is drawn.
    static const std::vector<KindRow> table = {{"blockarrow", 2}, {"doublearrow", 2}, {"bentarrow", 4},
                                               {"elbowarrow", 3}, {"uturnarrow", 5},  {"roundrect", 1},
                                               {"bracket", 1},    {"brace", 2}};
    return table;
}

void dumpAt1400(const ScenarioRun& run, const std::string& name) {
    dumpLayoutRenderRGBAWin(run.outDir, name, 1400, 900);
}

// Sets the mode directly and then rebuilds the toolbar and redraws, so that the picture dumped
// next shows the highlight of the new mode and not that of the previous one.
void showToolMode(const std::string& mode) {
    gLayoutToolMode = mode;
    buildLayoutChromeTile();
    redrawLayoutAfterEdit(true);
}

size_t handleCount(const std::string& id) { return handlesOf(id).size(); }


// Compares the current number of handles with the table's. The text in what stands between the
// kind and the number found, so each caller can name the step after which the count went wrong.
void checkHandleCount(const std::string& kind, const std::string& id, size_t expected, const std::string& what) {
    const size_t n = handleCount(id);
    if (n != expected)
        failAndExitWin("UITEST FAIL shape_dropdown: " + kind + what + std::to_string(n) + " 個(expect " +
                       std::to_string(expected) + ")");
}

// Runs one kind through choosing, drawing, a handle drag, typed sizes and a resize drag. The
// handle count is checked again after each change of size, because a shape that lost its
// parameters or dropped a handle in a flat frame could still look right.
void exerciseKind(LayoutDoc& doc, size_t i) {
    const KindRow& row = kindTable()[i];
    const std::string kind = row.kind;
    const std::string tag = kDropdown + "[" + kind + "]: ";
    // A grid of four per row. For i = 5 the column is 1 and the row is 1, so the shape starts at
    // 40 + 180 = 220 and 40 + 190 = 230. At 160 by 150 it leaves gaps of 20 and 40 to its
    // neighbours' cells.
    const double x0 = 40 + 180.0 * static_cast<double>(i % 4), y0 = 40 + 190.0 * static_cast<double>(i / 4);

    selectShapeKind(static_cast<int64_t>(i));
    printScenarioLineWin(tag + "選択=" + gLayoutShapeKindWin.get() + " モード=" + gLayoutToolMode.get());
    // The remembered kind and the tool mode are separate values, and both must follow the menu:
    // the first is what the button returns to, the second is what the next drag draws.
    if (gLayoutShapeKindWin.get() != kind || gLayoutToolMode.get() != kind)
        failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " の選択がボタン/モードに反映されない");
    buildLayoutChromeTile();
    if (layoutToolbarStateFromSelectionWin().parametricShapeKind != kind)
        failAndExitWin("UITEST FAIL shape_dropdown: ボタン表示用の状態に反映されない");

    bool grew = false;
    const std::optional<std::string> made = drawByDrag(x0, y0, x0 + 160, y0 + 150, grew);
    if (!made || !doc.annotation(*made)) failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " がドラッグで作成されない");
    const std::string id = *made;

    doc.setSel(id);
    const Handles handles = handlesOf(id);
    printScenarioLineWin(tag + "作成OK shapeKind=" + textOrNil(doc.annotation(id)->shapeKind) + " 黄色ハンドル=" +
                         std::to_string(handles.size()) + " (expect " + std::to_string(row.handles) +
                         ") roles=" + scenarioList(rolesOf(handles)));
    if (doc.annotation(id)->shapeKind != kind || handles.size() != row.handles)
        failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " のハンドル数が違う");

    // Taking the front is valid because the count has just been matched with the table, where
    // every row has at least one handle.
    const ShapeAdjustHandleWin first = handles.front();
    handlerPressAtDesignWin(first.x, first.y);
    if (!gBlockArrowAdjustActive) failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " のハンドルを掴めない");
    // The pointer moves by 14 on both axes, so a handle that follows only one of them still
    // receives a clear movement, whatever the kind.
    handlerMoveToDesignWin(first.x + 14, first.y + 14);
    handlerReleaseWin();
    const bool changed = adjustHandlesMoved(handles, handlesOf(id));
    printScenarioLineWin(tag + "ドラッグで形が変わった=" + scenarioValue(changed) + " (expect true)");
    if (!changed) failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " のハンドルドラッグが効かない");
    if (!rotateGeomWin(id)) failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " に回転ハンドルが無い");

    doc.setSel(id);
    // A flat frame, a narrow tall one and a nearly square one. The first two press the parameters
    // against opposite limits, and the last leaves a 200 by 180 shape for the corner drag below.
    for (const auto& [w, h] : std::vector<std::pair<double, double>>{{320, 90}, {70, 300}, {200, 180}}) {
        const std::string size = std::to_string(static_cast<int64_t>(w)) + "x" + std::to_string(static_cast<int64_t>(h));
        if (!doc.resizeSelectionFromFields(w, h))
            failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " の " + size + " リサイズが失敗");
        checkHandleCount(kind, id, row.handles, " を " + size + " へリサイズしたら黄色ハンドルが ");
    }

    // Read again after the typed sizes, since the lower right corner, where the resize handle is
    // pressed, has moved with them.
    const std::optional<Annotation> shape = doc.annotation(id);
    const std::optional<LayoutRender::Bounds> bounds = shape ? LayoutRender::annotationBounds(*shape) : std::nullopt;
    if (!bounds) failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " のリサイズハンドルを掴めない");
    const double r = bounds->maxX, s = bounds->maxY;
    handlerPressAtDesignWin(r, s);
    if (!gResizeActive) failAndExitWin("UITEST FAIL shape_dropdown: " + kind + " のリサイズハンドルを掴めない");
    // Both moves are measured from the starting corner and do not add up. From about 200 by 180
    // the first asks for about 380 by 110, the second for about 80 by 340.
    handlerMoveToDesignWin(r + 180, s - 70);
    // Counted while the button is still down, because the shape is rebuilt during the drag and a
    // handle could vanish there and come back on release.
    checkHandleCount(kind, id, row.handles, " をハンドルドラッグ中に黄色ハンドルが ");
    handlerMoveToDesignWin(r - 120, s + 160);
    checkHandleCount(kind, id, row.handles, " をハンドルドラッグ中に黄色ハンドルが ");
    handlerReleaseWin();
    checkHandleCount(kind, id, row.handles, " のハンドルドラッグ後に黄色ハンドルが ");
    printScenarioLineWin(tag + "サイズ欄・ハンドルドラッグとも" + std::to_string(row.handles) +
                         "個を維持=true (expect true)");
}

// Both arms and the top band of the stretched U-turn arrow.
struct UTurnBars {
    double left = 0, right = 0, band = 0;
};

// Measures the three bars from fixed positions in the command list: the arms as differences in x,
// the band as a difference in y. The list must have 13 or 15 commands, since the indices are
// neither searched for nor checked here.
UTurnBars uTurnBars(const std::vector<BezierCmd2>& c) {
    // The outline with a straight top has one extra command before the points used for the right
    // arm, so their indices shift by one: x(3) - x(9) becomes x(4) - x(10). The left arm uses the
    // last command, counted from the end, and so needs no shift.
    const size_t s = c.size() == 15 ? 1 : 0;
    const auto x = [&](size_t i) { return c[i].x.value_or(0); };
    const auto y = [&](size_t i) { return c[i].y.value_or(0); };
    return {x(c.size() - 1) - x(0), x(3 + s) - x(9 + s), y(10 + s) - y(2)};
}

// A missing object and one without commands both give 0, which fails the comparisons with 13 and
// 15 without a separate test.
size_t commandCount(LayoutDoc& doc, const std::string& id) {
    const std::optional<Annotation> a = doc.annotation(id);
    return a && a->commands ? a->commands->size() : 0;
}

// The width available to the two outer corners. With thickness 40, width 300 and head length 100
// it is 300 - 100 + 20 = 220. At width 120 the same sum gives only 40, so the lower bound of two
// thicknesses, 80, applies.
double uTurnSpan(const UTurnArrowGeometry::Params& u) {
    return std::max(2 * u.thickness, u.w - u.headLength + 0.5 * u.thickness);
}

void checkUTurnOutline(LayoutDoc& doc) {
    const std::string tag = kDropdown + "[uturn]: ";
    const std::string id = doc.addUTurnArrow(40, 40, 340, 260, std::string("#000"), 2.0, std::string("#4472c4"));
    const std::optional<Annotation> arrow = doc.annotation(id);
    const std::optional<UTurnArrowGeometry::Params> u = arrow ? UTurnArrowGeometry::params(*arrow) : std::nullopt;
    if (!u) failAndExitWin("UITEST FAIL shape_dropdown: Uターン矢印を作れない");
    // Stays valid for both radius changes below, because these leave the width, the head length
    // and the thickness alone. It is not used after the resizes.
    const double span = uTurnSpan(*u);
    printScenarioLineWin(tag + "既定のコマンド数=" + std::to_string(commandCount(doc, id)) +
                         " (expect 15=上辺に直線部あり) 半径/span=" + scenarioValue(u->radius / span));
    if (commandCount(doc, id) != 15) failAndExitWin("UITEST FAIL shape_dropdown: Uターンの既定に上辺の直線部が無い");
    // Half of the span is the largest radius: for a span of 220 the two corners take 110 each and
    // nothing is left between them, so the straight parts drop out and 15 commands become 13.
    doc.setUTurnArrowParams(id, std::nullopt, 0.5 * span, std::nullopt, std::nullopt, std::nullopt);
    printScenarioLineWin(tag + "半径最大のコマンド数=" + std::to_string(commandCount(doc, id)) + " (expect 13=半円)");
    if (commandCount(doc, id) != 13) failAndExitWin("UITEST FAIL shape_dropdown: Uターンの半径最大が半円にならない");
    // Going back checks that the straight part is not lost for good. For a span of 220 the corners
    // take 39.6 each, which leaves 220 - 79.2 = 140.8 straight.
    doc.setUTurnArrowParams(id, std::nullopt, 0.18 * span, std::nullopt, std::nullopt, std::nullopt);
    if (commandCount(doc, id) != 15) failAndExitWin("UITEST FAIL shape_dropdown: Uターンの半径を戻しても直線部が出ない");

    // One frame much wider than high and one much higher than wide. Scaling the outline separately
    // in x and y would make the arms and the band differ here, whereas a rebuilt outline keeps
    // them equal.
    for (const auto& [w, h] : std::vector<std::pair<int64_t, int64_t>>{{700, 190}, {200, 520}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        doc.resizeVertexShape(id, 40, 40, static_cast<double>(w), static_cast<double>(h));
        doc.endBBoxDrag();
        const std::optional<Annotation> stretched = doc.annotation(id);
        const size_t n = commandCount(doc, id);
        // Has to come before uTurnBars, which reads fixed indices and would go past the end of a
        // shorter list.
        if (!stretched || !stretched->commands || (n != 13 && n != 15))
            failAndExitWin("UITEST FAIL shape_dropdown: " + size + " でUターンが壊れた");
        const UTurnBars bars = uTurnBars(*stretched->commands);
        printScenarioLineWin(tag + size + " 左腕=" + scenarioValue(bars.left) + " 右腕=" + scenarioValue(bars.right) +
                             " 帯=" + scenarioValue(bars.band) + " (expect 全て同じ)");
        if (std::abs(bars.left - bars.right) >= 0.01 || std::abs(bars.left - bars.band) >= 0.01)
            failAndExitWin("UITEST FAIL shape_dropdown: " + size + " で棒の太さが縦横で揃っていない");
    }
    std::vector<Annotation> rest = pageAnnotationsWin();
    // Removes only the arrow made here, so the shapes drawn by exerciseKind stay on the page. An
    // object without an id never equals the arrow's id and is kept.
    std::erase_if(rest, [&](const Annotation& a) { return a.id == id; });
    replacePageAnnotationsWin(rest);
}

void showShapes(LayoutDoc& doc, const ScenarioRun& run, const std::vector<std::string>& dumps) {
    // Without a selection no handles or selection frame are drawn over the shapes. The redraw and
    // the toolbar rebuild follow, so that the pictures show this state; each name in the list
    // receives the same picture.
    doc.clearSelection();
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    for (const std::string& name : dumps) dumpAt1400(run, name);
}

// Produces pictures only and judges nothing. It replaces the page's content several times, so it
// has to run after the checks that need the shapes drawn earlier.
void dumpForReview(LayoutDoc& doc, const ScenarioRun& run) {
    const std::vector<std::string>& all = ParametricShape::allKinds();
    for (size_t i = 0; i < all.size(); ++i) {
        selectShapeKind(static_cast<int64_t>(i));
        buildLayoutChromeTile();
        dumpAt1400(run, "10_icon_" + all[i]);
    }
    // Returns to the first kind, so the toolbar in the following pictures does not depend on which
    // kind happens to be last in the list.
    selectShapeKind(0);
    buildLayoutChromeTile();

    const std::string stroke = "#204080";
    replacePageAnnotationsWin({});
    // The add call is an argument, so the object exists before it is resized. It starts square and
    // is then stretched, which shows whether its corners stay round or are pulled into ellipses.
    const auto resized = [&](const std::string& id, double x, double y, double w, double h) {
        doc.resizeVertexShape(id, x, y, w, h);
        doc.endBBoxDrag();
    };
    resized(doc.addRoundRect(40, 40, 200, 200, stroke, 2.0, std::string("#cfe0ff")), 40, 40, 520, 110);
    resized(doc.addRoundRect(40, 190, 200, 200, stroke, 2.0, std::string("#cfe0ff")), 40, 190, 110, 420);
    resized(doc.addUTurnArrow(200, 190, 300, 300, stroke, 2.0, std::string("#cfe0ff")), 200, 190, 420, 170);
    showShapes(doc, run, {"02_circular_after_resize"});

    replacePageAnnotationsWin({});
    // Parts of the span from uTurnSpan. The last one, 0.5, is the half circle that
    // checkUTurnOutline tests by its command count; the first two leave a straight top of 0.74 and
    // 0.4 of the span.
    const double fractions[] = {0.13, 0.3, 0.5};
    for (int j = 0; j < 3; ++j) {
        const std::string id = doc.addUTurnArrow(30 + 250.0 * j, 40, 230, 190, stroke, 2.0, std::string("#ffd9b3"));
        const std::optional<Annotation> a = doc.annotation(id);
        if (const std::optional<UTurnArrowGeometry::Params> u = a ? UTurnArrowGeometry::params(*a) : std::nullopt)
            doc.setUTurnArrowParams(id, std::nullopt, fractions[j] * uTurnSpan(*u), std::nullopt, std::nullopt,
                                    std::nullopt);
    }
    showShapes(doc, run, {"03_uturn_radius"});

    replacePageAnnotationsWin({});
    for (size_t i = 0; i < all.size(); ++i) {
        // Created at the origin and then given its place, the same two steps as an interactive
        // drawing. A kind that returns no id is left out of the picture.
        const std::optional<std::string> id =
            ParametricShape::beginDrawing(doc, all[i], 0, 0, stroke, 2.0, std::string("#cfe0ff"));
        if (id)
            ParametricShape::updateDrawing(doc, *id, all[i], 40 + 185.0 * static_cast<double>(i % 4),
                                           40 + 200.0 * static_cast<double>(i / 4), 150, 150);
    }
    showShapes(doc, run, {"04_all_shapes", "01_shapes"});
}

}  // namespace

// Checks the menu and the button highlight first, then each kind in turn. The comparison of the
// table with the kind list stands between the two, because the loop after it uses table rows as
// menu indices.
void scenarioShapeDropdownWin(const ScenarioRun& run) {
    const std::string p = kDropdown + ": ";
    const std::shared_ptr<LayoutDoc> doc = guardedDoc();
    requireShapeButtons("shape_dropdown");
    const std::vector<std::string>& all = ParametricShape::allKinds();
    layoutToolbarCommandWin("lt:shapemenu");
    const std::optional<PreviewPresetPopupState> popup = gPreviewPresetPopup;
    // The value -1 stands for no popup at all, so the printed line tells that apart from a popup
    // that opened empty.
    const int64_t items = popup ? static_cast<int64_t>(popup->items.size()) : -1;
    printScenarioLineWin(p + "項目数=" + std::to_string(items) + " (expect " + std::to_string(all.size()) +
                         ") hitId=" + (popup ? popup->hitId : std::string("nil")));
    // The popup state is not tied to the shape menu alone, so hitId is checked too: a popup opened
    // by another button could have the right number of items by chance.
    if (!popup || items != static_cast<int64_t>(all.size()) || popup->hitId != "lt:shapemenu")
        failAndExitWin("UITEST FAIL shape_dropdown: プルダウンが開かない");

    closePreviewPopupWin();
    gLayoutToolMode = std::string("select");
    const bool litInSelect = isLayoutToolbarButtonActiveWin("lt:mode:shape");
    std::vector<std::string> unlit;
    // The shape button has to light up for each of the kinds, not just for the remembered one. The
    // failures are collected instead of stopping at the first, so the printed line names all of
    // them.
    for (const std::string& kind : all) {
        gLayoutToolMode = kind;
        if (!isLayoutToolbarButtonActiveWin("lt:mode:shape")) unlit.push_back(kind);
    }
    // The rectangle is a tool with its own button, so in this mode the shape button must be dark
    // and the rectangle button lit. This catches a highlight that reacts to any drawing mode.
    gLayoutToolMode = std::string("rect");
    const bool litInRect = isLayoutToolbarButtonActiveWin("lt:mode:shape");
    const bool rectLit = isLayoutToolbarButtonActiveWin("lt:mode:rect");
    gLayoutToolMode = std::string("select");
    printScenarioLineWin(p + "図形ボタン 消灯kind=" + scenarioList(unlit) + " (expect []) select時消灯=" +
                         scenarioValue(!litInSelect) + " (expect true) rect時消灯=" + scenarioValue(!litInRect) +
                         " (expect true) rectボタン点灯=" + scenarioValue(rectLit) + " (expect true)");
    if (!unlit.empty() || litInSelect || litInRect || !rectLit)
        failAndExitWin("UITEST FAIL shape_dropdown: 図形ボタンのハイライトが四角/円と揃っていない");
    showToolMode("blockarrow");
    dumpAt1400(run, "10_shape_mode_highlight");
    showToolMode("rect");
    dumpAt1400(run, "11_rect_mode_highlight");
    showToolMode("select");

    std::vector<std::string> expected;
    for (const KindRow& row : kindTable()) expected.push_back(row.kind);
    // Compares contents and order, so a kind that was added, removed or moved in the list is
    // reported here and not as a wrong handle count for some other shape.
    if (expected != all)
        failAndExitWin("UITEST FAIL shape_dropdown: 期待表と ParametricShape.all の並びが違う " + scenarioList(all));

    for (size_t i = 0; i < kindTable().size(); ++i) exerciseKind(*doc, i);
    checkUTurnOutline(*doc);
    dumpForReview(*doc, run);
    printScenarioLineWin(p + "全項目OK");
}
