/*
 * Turns a press of the left button into one armed gesture by trying the targets in a fixed order
 * and stopping at the first that takes it. layoutPlotMouseDown converts the client point to design
 * coordinates, clears the fields of earlier gestures and then asks the press functions in turn,
 * from crop handles down to objects and empty paper. A press function that returns true has filled
 * the global gesture fields with the state at the press, which later moves start from. Client
 * positions are kept in fields ending in WX and WY, design positions in those ending in SX and SY.
 */
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <unordered_set>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutinput/LayoutPlotLabels.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/panels/LegendHost.h"
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/shapes/ParametricShapeEdit.h"
#include "VeziDova/annot/ParametricShapeHandles.h"

namespace {

void invalidateLayout() {
    // Does nothing before the window exists. FALSE leaves the background unerased, and the
    // painting itself comes later with WM_PAINT.
    if (const HWND w = gLayoutHwnd; w) InvalidateRect(w, nullptr, FALSE);
}

// The high bit of the state marks a key that is down, which makes the returned SHORT negative.
bool ctrlDown() { return GetKeyState(VK_CONTROL) < 0; }

// The shortest text that reads back as the same float, always with a
// decimal point ("120.0", "45.5").
std::string floatText(float v) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    if (ec != std::errc()) return "0.0";
    // to_chars writes no terminating null, so the string has to be built from the end pointer.
    std::string text(buffer, end);
    // The letters catch exponents, "nan" and "inf", which must not get a suffix: 120 becomes
    // "120.0", while "1e+20" stays as it is.
    if (text.find_first_of(".enai") == std::string::npos) text += ".0";
    return text;
}

// Clears the flags, ids and pushed marks so that two gestures cannot be armed together. Some press
// functions rely on this: the resize, polygon vertex and path control branches do not reset their
// own pushed marks. Start positions are not cleared here, so they mean something only while their
// gesture is armed.
void resetGestureFields() {
    // The selected plot label is dropped here as well, so a press elsewhere deselects it;
    // pressSelection sets it again when a label is hit.
    gSelectedPlotLabelItemId = std::nullopt;
    gSelectedPlotLabelRole = std::string();
    gDragActive = false;
    gDragMoved = false;
    gPendingFocusId = std::nullopt;
    gPendingGroupFrameGid = std::nullopt;
    gDrawActive = false;
    gDrawId = std::nullopt;
    gDrawKind = std::string();
    gDrawMoved = false;
    gResizeActive = false;
    gResizeId = std::nullopt;
    gResizePushed = false;
    gEndpointActive = false;
    gEndpointId = std::nullopt;
    gEndpointPushed = false;
    gTextWidthActive = false;
    gTextWidthId = std::nullopt;
    gTextWidthPushed = false;
    gRotateActive = false;
    gRotateId = std::nullopt;
    gRotatePushed = false;
    gGroupRotateActive = false;
    gGroupRotateBaseRotation = 0;
    gGroupRotatePushed = false;
    gGroupResizeActive = false;
    gGroupResizeGid = std::nullopt;
    gGroupResizePushed = false;
    gFramePadActive = false;
    gFramePadId = std::nullopt;
    gFramePadPushed = false;
    gFramePadCornerActive = false;
    gFramePadCornerId = std::nullopt;
    gFramePadCornerPushed = false;
    gPolyVertexActive = false;
    gPolyVertexId = std::nullopt;
    gPolyVertexPushed = false;
    gBezierNodeActive = false;
    gBezierNodeId = std::nullopt;
    gBezierNodeMoved = false;
    gBezierNodePushed = false;
    gBezierNodeControlActive = false;
    gBezierNodeControlId = std::nullopt;
    gBezierNodeControlPushed = false;
    gBezierCmdVertexActive = false;
    gBezierCmdVertexId = std::nullopt;
    gBezierCmdVertexMoved = false;
    gBezierCmdVertexPushed = false;
    gBezierCmdControlActive = false;
    gBezierCmdControlId = std::nullopt;
    gBezierCmdControlPushed = false;
    gGuideActive = false;
    gGuideWhich = std::string();
    gSheetResizeActive = false;
    gSheetResizeDir = std::string();
    gCropDragActive = false;
    gCropDragHandle = std::string();
}

// Keeps the pointer in client pixels together with the scroll position of the same moment; the two
// belong together as the origin of the pan.
void startPan(float x, float y) {
    gLayoutPanActive = true;
    gLayoutPanStartMouseX = x;
    gLayoutPanStartMouseY = y;
    gLayoutPanStartScrollX = gLayoutScrollX.get();
    gLayoutPanStartScrollY = gLayoutScrollY.get();
    // The system hand cursor stands in when the closed hand is not available.
    SetCursor(gHandClosedCursor ? gHandClosedCursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
}

// In crop mode only the eight crop handles take a press.
void pressCropHandles(float x, float y, float dx, float dy) {
    const std::optional<CGRect> crop = cropTargetRectWin();
    if (!crop) return;
    const HandleFracs::Handle* h = boxHandleHitWin(*crop, dx, dy, handleToleranceWin(5.5));
    if (!h) return;
    gCropDragHandle = std::string(h->name);
    // The draft is copied before the drag changes it. When there is none yet, the drag starts from
    // a default draft.
    gCropDragStart = gCropDraft.get().value_or(ImageCropDraft{});
    gCropDragActive = true;
    gCropDragStartWX = x;
    gCropDragStartWY = y;
}

// The nodes of the path being node-edited; true when one was pressed.
bool pressNodeEditing(LayoutDoc& doc, float x, float y, float dx, float dy) {
    // A polygon being edited is tried first, but a miss on its vertices goes on to the path in
    // bezierEditId and does not end the search.
    if (const std::optional<std::string> id = doc.polyEditId) {
        if (const std::optional<int64_t> i = polygonVertexHitWin(*id, doc, dx, dy)) {
            const std::vector<CGPoint> points = polygonVertexListWin(*id, doc);
            // The index comes from an earlier building of the same list, so it is checked again
            // before use; the pressed point is the fallback.
            const CGPoint at = *i < static_cast<int64_t>(points.size()) ? points[static_cast<size_t>(*i)]
                                                                         : CGPoint(dx, dy);
            gPolyVertexActive = true;
            gPolyVertexId = *id;
            gPolyVertexIndex = *i;
            gPolyVertexOrigSX = at.x;
            gPolyVertexOrigSY = at.y;
            return true;
        }
    }
    const std::optional<std::string> id = doc.bezierEditId;
    if (!id) return false;
    // Finds the handle's exact position by name, because the hit result carries only the index and
    // the name. The pressed point serves if the name is not in the list.
    auto handleAt = [&](const std::vector<nodeHandle>& handles, const std::string& which) {
        for (const nodeHandle& h : handles)
            if (h.which == which) return CGPoint(h.x, h.y);
        return CGPoint(dx, dy);
    };
    // Control handles are tried before nodes, so a handle lying on top of a node can still be
    // grabbed.
    if (const std::optional<NodeHandleHitWin> hit = bezierNodeControlHitWin(*id, doc, dx, dy)) {
        const CGPoint at = handleAt(bezierNodeControlHandlesWin(*id, doc), hit->which);
        gBezierNodeControlActive = true;
        gBezierNodeControlId = *id;
        gBezierNodeControlIndex = hit->index;
        gBezierNodeControlWhich = hit->which;
        gBezierNodeControlOrigSX = at.x;
        gBezierNodeControlOrigSY = at.y;
        return true;
    }
    if (const std::optional<int64_t> i = bezierNodeHitWin(*id, doc, dx, dy)) {
        const std::vector<nodePoint> nodes = bezierNodeListWin(*id, doc);
        const bool known = *i < static_cast<int64_t>(nodes.size());
        gBezierNodeActive = true;
        gBezierNodeId = *id;
        gBezierNodeIndex = *i;
        gBezierNodeMoved = false;
        gBezierNodePushed = false;
        // A node keeps both the client point of the press and its own design position, and it has
        // a moved mark besides the pushed one. The control handles keep only their design
        // position.
        gBezierNodeStartWX = x;
        gBezierNodeStartWY = y;
        gBezierNodeOrigSX = known ? nodes[static_cast<size_t>(*i)].x : dx;
        gBezierNodeOrigSY = known ? nodes[static_cast<size_t>(*i)].y : dy;
        return true;
    }
    // The path's kind is not asked here; the lists for commands are simply tried after those for
    // nodes, again with control handles first.
    if (const std::optional<NodeHandleHitWin> hit = bezierCmdControlHitWin(*id, doc, dx, dy)) {
        const CGPoint at = handleAt(bezierCommandControlHandlesWin(*id, doc), hit->which);
        gBezierCmdControlActive = true;
        gBezierCmdControlId = *id;
        gBezierCmdControlIndex = hit->index;
        gBezierCmdControlWhich = hit->which;
        gBezierCmdControlOrigSX = at.x;
        gBezierCmdControlOrigSY = at.y;
        return true;
    }
    if (const std::optional<int64_t> i = bezierCmdVertexHitWin(*id, doc, dx, dy)) {
        const std::vector<CGPoint> points = bezierCommandVerticesWin(*id, doc);
        const CGPoint at = *i < static_cast<int64_t>(points.size()) ? points[static_cast<size_t>(*i)]
                                                                     : CGPoint(dx, dy);
        gBezierCmdVertexActive = true;
        gBezierCmdVertexId = *id;
        gBezierCmdVertexIndex = *i;
        gBezierCmdVertexMoved = false;
        gBezierCmdVertexPushed = false;
        gBezierCmdVertexStartWX = x;
        gBezierCmdVertexStartWY = y;
        gBezierCmdVertexOrigSX = at.x;
        gBezierCmdVertexOrigSY = at.y;
        return true;
    }
    return false;
}

// Opens the resize in the document and records the handle's fractions and the pressed design
// point. That point may lie up to the tolerance away from the handle's centre.
void startGroupResize(LayoutDoc& doc, const std::string& groupId, const HandleFracs::Handle& h, float dx, float dy) {
    doc.beginGroupResize(groupId);
    gGroupResizeActive = true;
    gGroupResizeGid = groupId;
    gGroupResizeHandleFx = h.fx;
    gGroupResizeHandleFy = h.fy;
    gGroupResizeHsx = dx;
    gGroupResizeHsy = dy;
    gGroupResizePushed = false;
}

const HandleFracs::Handle* handleNamed(std::string_view name) {
    for (const HandleFracs::Handle& h : HandleFracs::all)
        if (h.name == name) return &h;
    // With null the caller starts no resize and goes on to test the outline of the frame.
    return nullptr;
}

// The frames of whole groups and of a focused group, and the group rotate
// handle; true when one was pressed.
bool pressGroupHandles(LayoutDoc& doc, const LayoutDoc::SelectionHandleClassification& plan, float x, float y,
                       float dx, float dy) {
    const double tol = handleToleranceWin(5.5);
    // Where the frames of several groups overlap, the first group in the plan wins. A group
    // without bounds is passed over.
    for (const std::string& g : plan.fullySelectedGroupIds) {
        const std::optional<CGRect> box = groupBoxRectWin(doc, g);
        if (!box) continue;
        if (const HandleFracs::Handle* h = boxHandleHitWin(*box, dx, dy, tol)) {
            startGroupResize(doc, g, *h, dx, dy);
            return true;
        }
    }
    if (const std::optional<std::string> g = plan.focusedGroupId) {
        // This test gives only a handle's name, so handleNamed has to supply the fractions that
        // the resize needs.
        if (const std::optional<std::string> name = groupFrameHandleHitWin(*g, dx, dy)) {
            if (const HandleFracs::Handle* h = handleNamed(*name)) {
                startGroupResize(doc, *g, *h, dx, dy);
                return true;
            }
        }
        // The outline is tested after the handles because they lie along it; the other way round,
        // a press on a handle would drag the group.
        if (const std::optional<CGRect> box = groupBoxRectWin(doc, *g);
            box && AnnotHitModel::pointNearRectOutline(dx, dy, box->origin.x, box->origin.y,
                                                       box->origin.x + box->size.width,
                                                       box->origin.y + box->size.height, handleToleranceWin(4))) {
            // The frame of a focused group drags the whole group; the
            // selection stays until the release tells a click from a drag.
            doc.beginDragSnapshot();
            gDragActive = true;
            gDragHitWasItem = false;
            gDragStartWX = x;
            gDragStartWY = y;
            // Gathered at the press from the selection as it stands, which this branch does not
            // change.
            gDragSelectionHasAnnots = selectionHasAnnotationsWin(doc.selectedIds());
            gPendingGroupFrameGid = *g;
            return true;
        }
    }
    if (const std::optional<GroupRotateHandleWin> r = groupRotateHandlePointWin(doc, plan)) {
        const double t = handleToleranceWin(5);
        if (std::abs(dx - r->handle.x) <= t && std::abs(dy - r->handle.y) <= t) {
            // Must come before the flag is set: it stores the centre, distance and starting angle
            // that the armed gesture works from.
            beginGroupRotateWin(doc);
            gGroupRotateActive = true;
            return true;
        }
    }
    return false;
}

// The handles of the objects that show their own, kind by kind; true when
// one was pressed.
bool pressObjectHandles(LayoutDoc& doc, const LayoutDoc::SelectionHandleClassification& plan, float dx, float dy) {
    // The kind of handle decides before the order of the ids: a shape handle of the last object
    // beats the rotate handle of the first. Within one kind the first id wins.
    const std::vector<std::string>& ids = plan.individualHandleIds;
    for (const std::string& id : ids) {
        const std::optional<Annotation> a = doc.annotation(id);
        if (!a || !ParametricShapeEdit::hasHandles(*a)) continue;
        if (const std::optional<std::string> role = ParametricShapeEdit::handleHit(*a, dx, dy, handleToleranceWin(5))) {
            gBlockArrowAdjustActive = true;
            gBlockArrowAdjustId = id;
            gBlockArrowAdjustRole = *role;
            gBlockArrowAdjustPushed = false;
            return true;
        }
    }
    // A selection that turns as one group shows only the group's handle.
    if (!groupRotateHandlePointWin(doc, plan)) {
        for (const std::string& id : ids) {
            if (!rotationHandleHitWin(id, doc, dx, dy)) continue;
            const std::vector<std::string> selected = doc.selectedIds();
            // With two or more objects selected the document turns them all together. The base
            // angle is that of the object whose handle was pressed: grabbing one at 30 degrees
            // stores 30, even if the others have different angles.
            if (selected.size() >= 2) {
                const std::optional<Annotation> a = doc.annotation(id);
                gMultiRotateBaseRotation = a ? a->rotation.value_or(0) : 0;
                doc.beginMultiRotate(std::unordered_set<std::string>(selected.begin(), selected.end()));
            }
            gRotateActive = true;
            gRotateId = id;
            gRotatePushed = false;
            return true;
        }
    }
    for (const std::string& id : ids) {
        const std::optional<LineEndpointHitWin> hit = lineEndpointHitWin(id, doc, dx, dy);
        if (!hit) continue;
        gEndpointActive = true;
        gEndpointId = id;
        gEndpointWhich = hit->which;
        // The fixed end is where it is drawn, while the P1 and P2 fields below hold the stored
        // ends. The two differ when the line is rotated, so they must not be mixed.
        gEndpointFixedX = hit->fixedX;
        gEndpointFixedY = hit->fixedY;
        gEndpointBaseHorizontal = hit->horizontal;
        gEndpointOrigP1X = hit->p1x;
        gEndpointOrigP1Y = hit->p1y;
        gEndpointOrigP2X = hit->p2x;
        gEndpointOrigP2Y = hit->p2y;
        gEndpointRotDeg = hit->rotation;
        gEndpointPushed = false;
        return true;
    }
    for (const std::string& id : ids) {
        const std::optional<int64_t> side = textWidthHandleHitWin(id, doc, dx, dy);
        if (!side) continue;
        gTextWidthActive = true;
        gTextWidthId = id;
        gTextWidthFx = *side;
        gTextWidthPushed = false;
        return true;
    }
    for (const std::string& id : ids) {
        const std::optional<PlotFrameHandleHitWin> hit = plotItemHandleHitWin(id, doc, dx, dy);
        if (!hit) continue;
        // Shift chooses what the same handle does: without it the item itself is resized, with it
        // the frame padding is changed, by an edge or by a corner. It is read through the
        // override, not from the shift argument of the press.
        if (!shiftDownOverrideWin()) {
            gResizeActive = true;
            gResizeId = id;
            gResizeIsAnnot = false;
            gResizeHandle = hit->handle;
            // The item's own box is the origin although the handle was hit on the larger frame;
            // the pressed point is stored beside it, so a move can be measured as a difference.
            gResizeOrigX = hit->itemX;
            gResizeOrigY = hit->itemY;
            gResizeOrigW = hit->itemW;
            gResizeOrigH = hit->itemH;
            gResizeStartSX = dx;
            gResizeStartSY = dy;
        } else if (hit->isEdge) {
            gFramePadActive = true;
            gFramePadId = id;
            gFramePadSide = hit->handle;
            gFramePadStartSX = dx;
            gFramePadStartSY = dy;
            gFramePadPushed = false;
        } else {
            gFramePadCornerActive = true;
            gFramePadCornerId = id;
            gFramePadCornerHandle = hit->handle;
            gFramePadCornerOrigX = hit->frameX;
            gFramePadCornerOrigY = hit->frameY;
            gFramePadCornerOrigW = hit->frameW;
            gFramePadCornerOrigH = hit->frameH;
            gFramePadCornerStartSX = dx;
            gFramePadCornerStartSY = dy;
            gFramePadCornerPushed = false;
        }
        return true;
    }
    // Comes last and serves the annotations: the corners of a plot item were already tried in the
    // loop above with the same frame and tolerance.
    for (const std::string& id : ids) {
        const std::optional<ResizeHandleHitWin> hit = resizeHandleHitWin(id, doc, dx, dy);
        if (!hit) continue;
        gResizeActive = true;
        gResizeId = id;
        // The moves need to know the kind, as annotations and plot items are looked up differently
        // in the document.
        gResizeIsAnnot = isNotPlotItemWin(id);
        gResizeHandle = hit->handle;
        gResizeOrigX = hit->x;
        gResizeOrigY = hit->y;
        gResizeOrigW = hit->w;
        gResizeOrigH = hit->h;
        gResizeStartSX = dx;
        gResizeStartSY = dy;
        return true;
    }
    return false;
}

bool isDrawingTool(const std::string& mode) {
    // Built once on first use. "poly" and "bezier" are left out because layoutPlotMouseDown hands
    // them to draftClickWin before it asks here.
    static const std::unordered_set<std::string> tools{
        "rect",     "ellipse",    "line",      "arrow:end", "arrow:start", "blockarrow", "doublearrow",
        "bentarrow", "elbowarrow", "uturnarrow", "roundrect", "bracket",     "brace"};
    return tools.contains(mode);
}

void pressDrawingTool(LayoutDoc& doc, const std::string& mode, float x, float y, float dx, float dy) {
    // Recorded before the shape is created, so that one undo takes the new shape away again.
    doc.pushUndo();
    // "arrow:end" and "arrow:start" both become "arrow", so the shape function is not told which
    // of them was chosen. "blockarrow" does not begin with "arrow" and keeps its name.
    const std::string kind = mode.starts_with("arrow") ? "arrow" : mode;
    const std::optional<std::string> id = beginDrawShapeWin(kind, dx, dy);
    gDrawActive = true;
    gDrawId = id;
    gDrawKind = kind;
    gDrawMoved = false;
    gDrawStartSX = dx;
    gDrawStartSY = dy;
    gDrawStartWX = x;
    gDrawStartWY = y;
    redrawLayoutAfterEdit(true);
}

// Plot labels, then objects, then empty paper.
void pressSelection(const std::shared_ptr<LayoutDoc>& doc, float x, float y, float dx, float dy, bool shift,
                    std::chrono::steady_clock::time_point start) {
    // Shift arrives as an argument, but Ctrl is read from the keyboard here.
    const bool ctrl = ctrlDown();
    const bool additive = shift || ctrl;
    // Labels answer only a plain press. With Shift or Ctrl the press goes to the object below, so
    // that it can be added or toggled.
    if (!additive) {
        if (const std::optional<axisLabelHit> label = plotLabelHitTestWin(dx, dy, *doc)) {
            // A label and objects are not selected together: taking the label clears the objects,
            // and resetGestureFields dropped the label before this press was examined.
            doc->clearSelection();
            gSelectedPlotLabelItemId = label->itemId;
            gSelectedPlotLabelRole = label->label.role;
            gLayoutLabelDragItemId = label->itemId;
            gLayoutLabelDragRole = label->label.role;
            gLayoutLabelDragPushed = false;
            // The anchor is the label's own position and the start is the pointer; keeping both
            // avoids a jump when the label was grabbed off its anchor.
            gLayoutLabelDragAnchorX = label->label.x;
            gLayoutLabelDragAnchorY = label->label.y;
            gLayoutLabelDragStartSX = dx;
            gLayoutLabelDragStartSY = dy;
            rebuildSelOverlay();
            buildLayoutChromeTile();
            invalidateLayout();
            return;
        }
    }
    logMouseDownCheckpointWin("before layoutHitTest", start);
    const LayoutHitWin hit = layoutHitTest(dx, dy, doc);
    if (!hit.id) {
        // With Shift or Ctrl the selection and the legend panels are left alone. The marquee
        // starts either way, as a rectangle of no size at the pressed point.
        if (!additive) {
            doc->clearSelection();
            buildLayoutChromeTile();
            closeLegendPanelsWin();
        }
        gMarqueeActive = true;
        gMarqueeStartSX = dx;
        gMarqueeStartSY = dy;
        gMarqueeCurSX = dx;
        gMarqueeCurSY = dy;
        rebuildSelOverlay();
        invalidateLayout();
        return;
    }
    const std::string& id = *hit.id;
    // A press on the path being node-edited, away from its nodes, keeps the
    // node editing as it is.
    if (id == doc->polyEditId || id == doc->bezierEditId) return;
    if (doc->polyEditId || doc->bezierEditId) {
        // A press on any other object ends the node editing and then goes on to select that
        // object, all in the same press.
        doc->endPathEditing();
        rebuildSelOverlay();
        invalidateLayout();
    }
    // Shift wins when both keys are held: the object is then added, not toggled.
    const std::optional<std::string> mode =
        shift ? std::optional<std::string>("add") : ctrl ? std::optional<std::string>("toggle") : std::nullopt;
    const LayoutDoc::GroupClickOutcome outcome = doc->groupAwareClick(id, mode);
    // Cleared for each object pressed, so a text noted by an earlier press cannot be opened by
    // this one.
    gTextEditClickCandidateId = std::nullopt;
    switch (outcome) {
        case LayoutDoc::GroupClickOutcome::focusPending:
        case LayoutDoc::GroupClickOutcome::additiveFocusPending:
            // The object is only noted here and setSel is not called; the pending id has to wait
            // until it is known whether the press becomes a drag.
            gPendingFocusId = id;
            gPendingFocusAdditive = outcome == LayoutDoc::GroupClickOutcome::additiveFocusPending;
            break;
        case LayoutDoc::GroupClickOutcome::normal:
            doc->setSel(id, mode);
            // Only a plain press in the core of a text makes it a candidate for editing. The
            // pressed point is kept with it, and the drag below is armed all the same.
            if (!additive && !hit.isItem) {
                const std::optional<Annotation> a = doc->annotation(id);
                if (a && a->type == "text" && isTextEditCoreWin(id, dx, dy)) {
                    gTextEditClickCandidateId = id;
                    gTextEditClickCandidateSX = dx;
                    gTextEditClickCandidateSY = dy;
                }
            }
            break;
        case LayoutDoc::GroupClickOutcome::selectedWholeGroup:
        case LayoutDoc::GroupClickOutcome::expandedSelection:
            break;
    }
    if (hit.isItem) {
        // Read again after the click has been applied, because a press with Ctrl may just have
        // deselected the item; its legend panel is then not opened.
        const std::vector<std::string> selected = doc->selectedIds();
        if (std::find(selected.begin(), selected.end(), id) != selected.end()) openLegendPanelWin(id);
    }
    // Comes after the selection is settled, so the snapshot is taken with the objects that are
    // selected now. The annotation flag below relies on the same order.
    doc->beginDragSnapshot();
    gDragActive = true;
    gDragHitWasItem = hit.isItem;
    gDragStartWX = x;
    gDragStartWY = y;
    gDragSelectionHasAnnots = selectionHasAnnotationsWin(doc->selectedIds());
    logMouseDownCheckpointWin("after groupAwareClick/setSel", start);
    rebuildSelOverlay();
    logMouseDownCheckpointWin("after rebuildSelOverlay", start);
    buildLayoutChromeTile();
    logMouseDownCheckpointWin("after buildLayoutChromeTile", start);
    invalidateLayout();
}

}  // namespace

bool shiftDownOverrideWin() {
    const int o = shiftKeyOverrideWin;
    // Any value other than 0 and 1, not just 2, falls through to the keyboard.
    if (o == 0 || o == 1) return o == 1;
    return GetKeyState(VK_SHIFT) < 0;
}

bool altDownOverrideWin() {
    const int o = altKeyOverrideWin;
    if (o == 0 || o == 1) return o == 1;
    // VK_MENU is the Windows name of the Alt key.
    return GetKeyState(VK_MENU) < 0;
}

bool isNotPlotItemWin(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // Without a document the answer is true as well.
    return !doc || !doc->plotItem(id);
}

// An empty list gives false. An id that the document does not know counts as an annotation, as
// isNotPlotItemWin defines it.
bool selectionHasAnnotationsWin(const std::vector<std::string>& ids) {
    for (const std::string& id : ids)
        if (isNotPlotItemWin(id)) return true;
    return false;
}

void logMouseDownCheckpointWin(const std::string& name, std::chrono::steady_clock::time_point pressStart) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - pressStart);
    char ms[32];
    // Nanoseconds to milliseconds with two decimals: 1234567 ns is logged as 1.23.
    std::snprintf(ms, sizeof ms, "%.2f", static_cast<double>(ns.count()) / 1000000.0);
    dlog("layoutPlotMouseDown CHECKPOINT " + name + " elapsedMs=" + ms);
}

// The order of the tests is the order of priority, and each one that takes the press returns.
// Moving a test changes what is hit wherever targets overlap.
void layoutPlotMouseDown(float x, float y, bool shift) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    const float fit = gLayoutFit;
    if (!doc || !(fit > 0)) return;
    // Panning comes before the reset, so the gesture fields, the selected plot label and the last
    // click position survive a pan.
    if (gLayoutSpaceDown) {
        startPan(x, y);
        return;
    }
    // With an offset of 40 and a zoom of 0.5, client x 140 becomes design x 200. The zoom was
    // checked above, so the division is by a positive number.
    const float dx = (x - gLayoutOffX) / fit, dy = (y - gLayoutOffY) / fit;
    const std::string mode = gLayoutToolMode;
    dlog("layoutPlotMouseDown entry client=(" + floatText(x) + "," + floatText(y) + ") design=(" + floatText(dx) +
         "," + floatText(dy) + ") toolMode=" + mode);
    // Taken after the entry line has been written, so the times logged later do not include it.
    const auto start = std::chrono::steady_clock::now();
    gLastSheetClickPos = Float2(dx, dy);
    resetGestureFields();

    if (gCropAnnotId.get()) {
        pressCropHandles(x, y, dx, dy);
        // Returns whether or not a handle was hit: while cropping, a press beside the handles must
        // not reach the objects below.
        return;
    }
    // Guides are tested whatever the tool is. With Shift or Ctrl the guide is toggled at once and
    // no gesture is armed, so the following moves do not drag it.
    if (const std::optional<std::string> axis = guideHitWin(dx, dy)) {
        if (shift || ctrlDown()) {
            doc->toggleGuide(*axis);
            buildGuidesTileWin();
            invalidateLayout();
        } else {
            gGuideActive = true;
            gGuideWhich = *axis;
        }
        return;
    }
    if (mode == "select") {
        if (const std::optional<std::string> dir = sheetHandleHitWin(dx, dy)) {
            // The undo step is recorded at the press, while the sheet still has its old size; the
            // start size below is read at the same moment.
            doc->pushUndo();
            gSheetResizeActive = true;
            gSheetResizeDir = *dir;
            gSheetResizeStartW = gSheetW.get();
            gSheetResizeStartH = gSheetH.get();
            gSheetResizeStartSX = dx;
            gSheetResizeStartSY = dy;
            return;
        }
    }
    // The drafting tools take the press before the node editing is asked, so a new point can be
    // placed on top of an existing node.
    if (mode == "poly" || mode == "bezier") {
        draftClickWin(dx, dy, shift);
        return;
    }
    // Not tied to the select tool: a path being edited offers its nodes under the drawing tools
    // too, ahead of starting a new shape.
    if (pressNodeEditing(*doc, x, y, dx, dy)) return;
    if (mode == "select") {
        // Worked out once and handed to both functions, so they agree on which groups and objects
        // show handles. Groups are asked first and win where handles overlap.
        const LayoutDoc::SelectionHandleClassification plan = doc->selectionHandleClassification();
        if (pressGroupHandles(*doc, plan, x, y, dx, dy)) return;
        if (pressObjectHandles(*doc, plan, dx, dy)) return;
    }
    if (isDrawingTool(mode)) {
        pressDrawingTool(*doc, mode, x, y, dx, dy);
        return;
    }
    // Whatever is left ends here, including a tool mode that none of the tests above knows, which
    // then acts like a press of the select tool on an object or on paper.
    pressSelection(doc, x, y, dx, dy, shift, start);
}
