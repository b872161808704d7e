/*
 * Turns mouse movement over the layout view into the next step of whichever gesture is under way.
 * The entry point at the end tests the gesture flags in a fixed order, and the first match handles
 * the move and returns, so a plain selection drag runs only when nothing earlier claimed it.
 * Gesture state lives in globals holding start positions, original geometry and a pushed or moved
 * flag. Positions are worked out from those start values, not from the previous move, so rounding
 * and snapping do not build up. Edits typically take one undo step, change the document, then
 * redraw and refresh the readouts.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutViewport.h"
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "VeziDova/fcs/AxisLock.h"
#include "VeziDova/layout/GridSnap.h"
#include "VeziDova/layout/ImageCropGeometry.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/layout/ParametricShapeDrawing.h"

namespace {

void invalidateLayout() {
    // The null test matters because InvalidateRect with a null window invalidates every window on
    // the desktop. FALSE leaves the background unerased.
    if (const HWND w = gLayoutHwnd; w) InvalidateRect(w, nullptr, FALSE);
}

// GetKeyState sets the high bit of its 16-bit signed result while the key is down, so a pressed
// key reads as negative.
bool plainShiftDown() { return GetKeyState(VK_SHIFT) < 0; }

// Records the gesture's undo step before its first change.
void pushUndoOnce(LayoutDoc& doc, bool& pushed) {
    // The flag belongs to one gesture and outlives this call. It must be false again when the next
    // gesture begins, or that gesture gets no undo step of its own.
    if (pushed) return;
    doc.pushUndo();
    pushed = true;
}

// Direction of the vector in degrees, rounded to a multiple of 5 within -180 to 180. For dy 1 and
// dx 2 the angle is 26.6, which divides to 5.3, rounds to 5 and gives 25. Note that dy comes
// first, as in atan2.
double snappedAngle(double dy, double dx) { return std::round(std::atan2(dy, dx) * 180 / std::numbers::pi / 5) * 5; }

CGPoint gridSnapped(CGPoint p) { return GridSnap::snapToGrid(p, gGridSnapMm, altDownOverrideWin()); }

// Takes raw client coordinates and runs before the caller's zoom check, so it puts its own floor
// under the zoom to keep the divisions finite.
void panTo(float x, float y) {
    const float z = std::max(gLayoutFit.get(), 0.001f);
    const float deltaX = (x - gLayoutPanStartMouseX) / z, deltaY = (y - gLayoutPanStartMouseY) / z;
    const LayoutChrome& chrome = gLayoutChrome;
    const float visibleW = (static_cast<float>(gSwapW.get()) - chrome.contentLeft) / z;
    const float visibleH = (static_cast<float>(gSwapH.get()) - chrome.contentTop) / z;
    auto scroll = [](float startScroll, float delta, float sheet, float visible) {
        // The scroll may pass either end of the sheet by the margin. With a sheet of 1000 and 600
        // visible it ranges from minus the margin to 400 plus the margin. When the sheet fits
        // entirely, the limit falls to the margin alone. The delta is subtracted, so the sheet
        // follows the pointer.
        const float limit = std::max(0.0f, sheet - visible) + kLayoutViewMarginPx;
        return std::max(std::min(startScroll - delta, limit), -kLayoutViewMarginPx);
    };
    gLayoutScrollX = scroll(gLayoutPanStartScrollX, deltaX, gSheetW, visibleW);
    gLayoutScrollY = scroll(gLayoutPanStartScrollY, deltaY, gSheetH, visibleH);
    invalidateLayout();
}

// Dragging the sheet edge changes the print scale, not the paper: the wanted width is turned into
// a scale, and the sheet size is then derived again from that scale.
void resizeSheet(LayoutDoc& doc, float dx, float dy) {
    const float du = dx - gSheetResizeStartSX, dv = dy - gSheetResizeStartSY;
    Layout page = doc.currentLayout();
    // The size at scale 100 is the reference for what follows. Half of it is the smallest size a
    // drag can ask for, which keeps the resulting scale at 200 or below.
    const auto [pw, ph] = layoutSheetPixelSize(page.paper, 100.0);
    const std::string dir = gSheetResizeDir;
    const float startW = gSheetResizeStartW, startH = gSheetResizeStartH;
    float width = 0;
    if (dir == "e") {
        width = std::max(pw * 0.5f, startW + du);
    } else if (dir == "s") {
        const float height = std::max(startH + dv, ph * 0.5f);
        // Converts the dragged height to a width with the paper's proportions, so one scale
        // formula serves every handle.
        width = ph > 0 ? pw * height / ph : pw;
    } else {
        // Other handles grow the width by the ratio of new to old width plus height. From 800 by
        // 600, a drag of 100 and 40 gives 1540 / 1400 = 1.1, so the width becomes 880. The divisor
        // is at least 1 to avoid dividing by zero.
        width = std::max(pw * 0.5f, startW * ((startW + du) + (startH + dv)) / std::max(startW + startH, 1.0f));
    }
    // A wider sheet means a smaller scale. With a reference width of 800, a wanted width of 1003
    // gives 79.8, which rounds to 80, so the sheet grows in whole scale steps instead of following
    // the pointer exactly.
    const double scale = std::clamp(std::round(pw * 100.0 / std::max(width, 1.0f)), 10.0, 500.0);
    page.printScale = scale;
    // Copied before the page is moved into the document, because the size calculation below still
    // needs it.
    const std::optional<std::string> paper = page.paper;
    doc.commitCurrentLayout(std::move(page));
    const auto [sheetW, sheetH] = layoutSheetPixelSize(paper, scale);
    gSheetW = sheetW;
    gSheetH = sheetH;
    buildPaperTile();
    redrawLayoutAfterEdit(true);
}

void rotateTo(LayoutDoc& doc, const std::string& id, Float2 center, float x, float y, float dx, float dy) {
    pushUndoOnce(doc, gRotatePushed.get());
    const double angle = snappedAngle(dy - center.y, dx - center.x);
    // A lone object takes the pointer's angle as its absolute rotation. Several objects turn by
    // the difference from the base angle: with a base of 30 and a pointer at 45, they turn by 15.
    if (doc.selectedIds().size() < 2)
        doc.setRotation(id, angle);
    else
        doc.updateMultiRotate(angle - gMultiRotateBaseRotation);
    redrawLayoutAfterEdit(true);
    buildLiveSizeFieldsTileWin();
    buildRotationReadoutWin(angle, x, y);
}

void dragEndpoint(LayoutDoc& doc, const std::string& id, float dx, float dy) {
    CGPoint p{dx, dy};
    pushUndoOnce(doc, gEndpointPushed.get());
    // Shift holds one coordinate at its fixed value, so the line stays horizontal or vertical.
    // This has to happen before the rotated case below, which takes the constrained point as its
    // input.
    if (plainShiftDown()) {
        if (gEndpointBaseHorizontal)
            p.y = gEndpointFixedY;
        else
            p.x = gEndpointFixedX;
    }
    const double rotation = gEndpointRotDeg;
    const std::string which = gEndpointWhich;
    if (rotation != 0) {
        // For a rotated line, moving one end yields new stored coordinates for both, so both are
        // written. The calculation starts from the original endpoints, not the ones written by the
        // previous move.
        const auto [p1, p2] = LayoutHandleGeom::moveRotatedLineEndpoint(
            {gEndpointOrigP1X, gEndpointOrigP1Y}, {gEndpointOrigP2X, gEndpointOrigP2Y}, which == "p1", p, rotation);
        doc.setAnnotationGeometry(id, "p1", p1.x, p1.y);
        doc.setAnnotationGeometry(id, "p2", p2.x, p2.y);
    } else {
        doc.setAnnotationGeometry(id, which, p.x, p.y);
    }
    redrawLayoutAfterEdit(true);
}

// A node drag that waits for 3 client pixels of motion before it moves the
// node, so that a click selects the node instead.
bool nodeDragStarted(bool& moved, float startX, float startY, float x, float y) {
    // Distance is the sum of both axes: 1 across and 1 down is 2 and waits, 2 and 1 is 3 and
    // starts. Once started, the flag keeps the drag live even if the pointer returns to its
    // starting place.
    if (!moved && std::abs(x - startX) + std::abs(y - startY) < 3) return false;
    moved = true;
    return true;
}

void finishNodeStep(CGPoint p, double origX, double origY, float x, float y) {
    // The readout shows the displacement after locking and snapping, not the raw pointer travel.
    // The client position x, y is passed separately from the sheet coordinates.
    buildMoveDistanceReadoutWin(p.x - origX, p.y - origY, x, y);
    redrawLayoutAfterEdit(true);
}

// Returns true when a node gesture owns the move, even if nothing changed yet, so the caller does
// not go on to resize, marquee or drag. Only vertices and nodes obey the Shift axis lock; curve
// control points are just snapped to the grid.
bool dragNodes(LayoutDoc& doc, float x, float y, float dx, float dy) {
    const bool lock = shiftDownOverrideWin();
    if (const std::optional<std::string> id = gPolyVertexId.get(); gPolyVertexActive && id) {
        pushUndoOnce(doc, gPolyVertexPushed.get());
        const CGPoint p = gridSnapped(AxisLock::constrainX(dx, dy, gPolyVertexOrigSX, gPolyVertexOrigSY, lock));
        doc.movePolygonPoint(*id, gPolyVertexIndex, p.x, p.y);
        finishNodeStep(p, gPolyVertexOrigSX, gPolyVertexOrigSY, x, y);
        return true;
    }
    if (const std::optional<std::string> id = gBezierNodeControlId.get(); gBezierNodeControlActive && id) {
        pushUndoOnce(doc, gBezierNodeControlPushed.get());
        const CGPoint p = gridSnapped({dx, dy});
        doc.moveBezierNodeHandle(*id, gBezierNodeControlIndex, gBezierNodeControlWhich, p.x, p.y);
        finishNodeStep(p, gBezierNodeControlOrigSX, gBezierNodeControlOrigSY, x, y);
        return true;
    }
    if (const std::optional<std::string> id = gBezierCmdControlId.get(); gBezierCmdControlActive && id) {
        pushUndoOnce(doc, gBezierCmdControlPushed.get());
        const CGPoint p = gridSnapped({dx, dy});
        doc.moveBezierCommandControl(*id, gBezierCmdControlIndex, gBezierCmdControlWhich, p.x, p.y);
        finishNodeStep(p, gBezierCmdControlOrigSX, gBezierCmdControlOrigSY, x, y);
        return true;
    }
    if (const std::optional<std::string> id = gBezierNodeId.get(); gBezierNodeActive && id) {
        // Below the threshold the move is still consumed, and no undo step is taken, so a mere
        // click leaves the undo history alone.
        if (!nodeDragStarted(gBezierNodeMoved.get(), gBezierNodeStartWX, gBezierNodeStartWY, x, y)) return true;
        pushUndoOnce(doc, gBezierNodePushed.get());
        const CGPoint p = gridSnapped(AxisLock::constrainX(dx, dy, gBezierNodeOrigSX, gBezierNodeOrigSY, lock));
        doc.moveBezierNode(*id, gBezierNodeIndex, p.x, p.y);
        finishNodeStep(p, gBezierNodeOrigSX, gBezierNodeOrigSY, x, y);
        return true;
    }
    if (const std::optional<std::string> id = gBezierCmdVertexId.get(); gBezierCmdVertexActive && id) {
        if (!nodeDragStarted(gBezierCmdVertexMoved.get(), gBezierCmdVertexStartWX, gBezierCmdVertexStartWY, x, y))
            return true;
        pushUndoOnce(doc, gBezierCmdVertexPushed.get());
        const CGPoint p =
            gridSnapped(AxisLock::constrainX(dx, dy, gBezierCmdVertexOrigSX, gBezierCmdVertexOrigSY, lock));
        doc.moveBezierCommandVertex(*id, gBezierCmdVertexIndex, p.x, p.y);
        finishNodeStep(p, gBezierCmdVertexOrigSX, gBezierCmdVertexOrigSY, x, y);
        return true;
    }
    return false;
}

void resizeTo(LayoutDoc& doc, const std::string& id, float x, float y, float dx, float dy) {
    pushUndoOnce(doc, gResizePushed.get());
    const bool isAnnot = gResizeIsAnnot;
    // The pointer's travel is first expressed in the object's own frame, since the handles and the
    // start rectangle refer to the unrotated box.
    const CGVector d = dragDeltaInObjectFrameWin(id, isAnnot, dx - gResizeStartSX, dy - gResizeStartSY);
    const std::string handle = gResizeHandle;
    const CGRect start{gResizeOrigX, gResizeOrigY, gResizeOrigW, gResizeOrigH};
    // A plot item always keeps its aspect ratio.
    const CGRect proposed = LayoutHandleGeom::resizeRect(start, handle, d.dx, d.dy, plainShiftDown() || !isAnnot);
    // The proposed box is adjusted for rotation before it is applied, so the readout and the
    // document both use this final box and not the proposed one.
    const CGRect box = anchoredRotatedResizeWin(id, isAnnot, handle, start, proposed);
    // True only for a side handle of a plot item; corner handles and annotations pass false.
    const bool edge = !isAnnot && (handle == "n" || handle == "s" || handle == "w" || handle == "e");
    doc.dragResize(id, isAnnot, box.origin.x, box.origin.y, box.size.width, box.size.height, edge);
    buildMoveDistanceReadoutWin(box.size.width - gResizeOrigW, box.size.height - gResizeOrigH, x, y);
    redrawLayoutAfterEdit(isAnnot);
    buildLiveSizeFieldsTileWin();
}

void moveSelection(LayoutDoc& doc, float x, float y) {
    const float mx = x - gDragStartWX, my = y - gDragStartWY;
    if (!gDragMoved) {
        // The press must travel 4 client pixels if it landed on an item, otherwise 3, before
        // anything moves. The undo step is taken at that moment, and gDragMoved guards against
        // taking a second one.
        const float threshold = gDragHitWasItem ? 4 : 3;
        if (std::abs(mx) + std::abs(my) < threshold) return;
        doc.pushUndo();
        gDragMoved = true;
    }
    const double zoom = gLayoutFit;
    CGPoint v{mx / zoom, my / zoom};
    // Shift keeps the larger component, and a tie keeps the horizontal one. At zoom 2, a pointer
    // travel of 30, -12 becomes 15, -6 and then 15, 0.
    if (shiftDownOverrideWin() && std::isfinite(v.x) && std::isfinite(v.y)) {
        if (std::abs(v.x) >= std::abs(v.y))
            v.y = 0;
        else
            v.x = 0;
    }
    // The dragged objects' top-left corner lands on the grid.
    if (const std::optional<LayoutDoc::Point> origin = doc.dragSnapshotOrigin())
        v = GridSnap::snapPointToGrid({origin->x, origin->y}, v, gGridSnapMm, altDownOverrideWin());
    // Passes the total offset since the drag began, not the change since the last move.
    doc.dragSelection(v.x, v.y);
    buildMoveDistanceReadoutWin(v.x, v.y, x, y);
    redrawLayoutAfterEdit(gDragSelectionHasAnnots);
    buildLiveSizeFieldsTileWin();
}

}  // namespace

// The order of the branches is the priority between gestures. Several need both an active flag and
// an id, and without the id the move passes on to later branches.
void layoutPlotMouseMove(float x, float y) {
    if (gLayoutPanActive) {
        panTo(x, y);
        return;
    }
    const float zoom = gLayoutFit;
    // Written as a negated comparison so that a NaN zoom is rejected along with zero and negative
    // values.
    if (!(zoom > 0)) return;
    // Despite their names, dx and dy are the pointer's position on the sheet, not a change.
    // Branches that need a change subtract their own start value.
    const float dx = (x - gLayoutOffX) / zoom, dy = (y - gLayoutOffY) / zoom;
    // This shared pointer keeps the document alive until the function returns, even if the global
    // is replaced during an edit.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;

    // Cropping works on a draft rectangle and does not use the document, so it comes before the
    // null check.
    if (gCropDragActive) {
        gCropDraft = ImageCropGeometry::dragHandle(gCropDragStart, gCropDragHandle.get(), (x - gCropDragStartWX) / zoom,
                                                   (y - gCropDragStartWY) / zoom);
        rebuildSelOverlay();
        invalidateLayout();
        return;
    }
    if (!doc) return;
    if (gGuideActive) {
        // Guides move without an undo step.
        if (gGuideWhich == std::string("v"))
            doc->moveGuides(dx, std::nullopt, gSheetW.get(), std::nullopt);
        else
            doc->moveGuides(std::nullopt, dy, std::nullopt, gSheetH.get());
        buildGuidesTileWin();
        invalidateLayout();
        return;
    }
    if (gSheetResizeActive) {
        resizeSheet(*doc, dx, dy);
        return;
    }
    if (doc->isDrafting()) {
        gDraftCursorSX = dx;
        gDraftCursorSY = dy;
        gDraftCursorValid = true;
        buildDraftPreviewWin();
        invalidateLayout();
        return;
    }
    if (gGroupResizeActive && gGroupResizeGid.get()) {
        pushUndoOnce(*doc, gGroupResizePushed.get());
        doc->updateGroupResize(gGroupResizeHandleFx, gGroupResizeHandleFy, dx, dy, gGroupResizeHsx, gGroupResizeHsy,
                               plainShiftDown());
        redrawLayoutAfterEdit(true);
        buildLiveSizeFieldsTileWin();
        return;
    }
    if (const std::optional<std::string> id = gBlockArrowAdjustId.get(); gBlockArrowAdjustActive && id) {
        // If the annotation no longer exists, the move is still consumed, but no undo step is
        // taken.
        if (const std::optional<Annotation> a = doc->annotation(*id)) {
            const CGPoint p = unrotateAgainstAnnotationWin(*a, dx, dy);
            pushUndoOnce(*doc, gBlockArrowAdjustPushed.get());
            if (ParametricShapeEdit::dragHandle(*doc, *id, gBlockArrowAdjustRole, p.x, p.y)) {
                redrawLayoutAfterEdit(true);
                rebuildSelOverlay();
            }
        }
        return;
    }
    if (const std::optional<std::string> id = gRotateId.get(); gRotateActive && id) {
        // Without a rotation centre the move falls through to the branches below instead of ending
        // here.
        if (const std::optional<Float2> c = annotationRotationCenterWin(*id, *doc)) {
            rotateTo(*doc, *id, *c, x, y, dx, dy);
            return;
        }
    }
    if (gGroupRotateActive) {
        pushUndoOnce(*doc, gGroupRotatePushed.get());
        const double angle = snappedAngle(dy - gGroupRotateCenterY, dx - gGroupRotateCenterX);
        gGroupRotateDeg = angle;
        doc->updateGroupRotate(angle - gGroupRotateBaseRotation);
        redrawLayoutAfterEdit(true);
        buildLiveSizeFieldsTileWin();
        buildRotationReadoutWin(angle, x, y);
        return;
    }
    if (const std::optional<std::string> id = gEndpointId.get(); gEndpointActive && id) {
        dragEndpoint(*doc, *id, dx, dy);
        return;
    }
    if (const std::optional<std::string> id = gTextWidthId.get(); gTextWidthActive && id) {
        // Must be read before pushUndoOnce sets the flag; afterwards it would be false on the
        // first move too. The frame pad drag below relies on the same order.
        const bool first = !gTextWidthPushed;
        pushUndoOnce(*doc, gTextWidthPushed.get());
        doc->dragTextWidth(*id, gTextWidthFx == 1, dx, dy, first);
        redrawLayoutAfterEdit(true);
        return;
    }
    if (const std::optional<std::string> id = gFramePadCornerId.get(); gFramePadCornerActive && id) {
        pushUndoOnce(*doc, gFramePadCornerPushed.get());
        const CGRect box = LayoutHandleGeom::resizeRect(
            {gFramePadCornerOrigX, gFramePadCornerOrigY, gFramePadCornerOrigW, gFramePadCornerOrigH},
            gFramePadCornerHandle.get(), dx - gFramePadCornerStartSX, dy - gFramePadCornerStartSY, true);
        doc->setFramePad(*id, LayoutDoc::Rect{box.origin.x, box.origin.y, box.size.width, box.size.height});
        redrawLayoutAfterEdit(false);
        return;
    }
    if (const std::optional<std::string> id = gFramePadId.get(); gFramePadActive && id) {
        const bool first = !gFramePadPushed;
        pushUndoOnce(*doc, gFramePadPushed.get());
        doc->dragFramePad(*id, gFramePadSide, dx - gFramePadStartSX, dy - gFramePadStartSY, first);
        redrawLayoutAfterEdit(false);
        return;
    }
    // No active flag here: a set id alone marks the label drag as running. The label keeps its
    // offset from the pointer, so an anchor of 50 grabbed at 120 and dragged to 135 lands at 65.
    if (const std::optional<std::string> id = gLayoutLabelDragItemId.get()) {
        pushUndoOnce(*doc, gLayoutLabelDragPushed.get());
        doc->setPlotLabelPosition(*id, gLayoutLabelDragRole, gLayoutLabelDragAnchorX + dx - gLayoutLabelDragStartSX,
                                  gLayoutLabelDragAnchorY + dy - gLayoutLabelDragStartSY);
        redrawLayoutAfterEdit(false);
        return;
    }
    if (dragNodes(*doc, x, y, dx, dy)) return;
    if (const std::optional<std::string> id = gResizeId.get(); gResizeActive && id) {
        resizeTo(*doc, *id, x, y, dx, dy);
        return;
    }
    if (gMarqueeActive) {
        gMarqueeCurSX = dx;
        gMarqueeCurSY = dy;
        buildMarqueeTileWin();
        invalidateLayout();
        return;
    }
    if (const std::optional<std::string> id = gDrawId.get(); gDrawActive && id) {
        const std::string kind = gDrawKind;
        const float mx = x - gDrawStartWX, my = y - gDrawStartWY;
        // Lines and arrows use straight distance, other shapes the sum of both axes. A travel of 3
        // and 2 is 3.6 for a line, which does not count as moved, but 5 for a rectangle-like sum,
        // which does. The shape itself is updated on every move regardless.
        const float length =
            kind == "line" || kind == "arrow" ? std::hypot(mx, my) : std::abs(mx) + std::abs(my);
        if (length > 4) gDrawMoved = true;
        updateDrawnShapeWin(*id, kind, gDrawStartSX, gDrawStartSY, dx, dy, plainShiftDown());
        return;
    }
    if (gDragActive) moveSelection(*doc, x, y);
}
