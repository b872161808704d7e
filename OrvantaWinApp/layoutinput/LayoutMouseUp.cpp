/*
 * Ends whichever mouse gesture is in progress on the layout page when the button is released.
 * layoutPlotMouseUp tests the gestures' global flags in a fixed order and finishes only the first
 * one it finds set: it clears that gesture's state, lets the document close the drag where it has
 * a call for that, and refreshes the overlay, page or toolbar as needed. Panning, block arrow
 * adjustment and cropping return early, while a plain move or click is the last case and goes to
 * endMoveOrClick. The state is shared through globals with the code that starts and tracks the
 * drags, so a flag left set would claim the next release.
 */
#include <memory>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/GateOps.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/layoutinput/LayoutMouse.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/panels/LegendHost.h"
#include "OrvantaWinApp/layoutinput/MarqueeTiles.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/startup/ShellState.h"

namespace {

void invalidateLayout() {
    if (const HWND w = gLayoutHwnd; w) InvalidateRect(w, nullptr, FALSE);
}

// Branches that also need the toolbar rebuilt or the size readout removed do so themselves after
// this call.
void rebuild() {
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
}

void clearSizeTile() { gLiveSizeFieldsTile = std::nullopt; }

// A click on a Bézier node selects it for editing; a drag leaves the node
// selection as it was.
void endNodeDrag(bool moved, const std::optional<std::string>& id, int64_t index) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!moved && id && doc) doc->selectBezierPoint(*id, index);
    rebuild();
}

// Settles a press on the page in order of precedence: a moved plot item or other object, a click
// on a text, a click on a group frame, then a click that changes the selection. The pending ids
// are acted on only when nothing moved, so a drag keeps the selection it started with.
void endMoveOrClick(const std::shared_ptr<LayoutDoc>& doc) {
    if (gDragMoved && gDragHitWasItem && doc && !doc->selectedIds().empty()) {
        gDragActive = false;
        gDragMoved = false;
        gPendingFocusId = std::nullopt;
        // A plot dragged onto a plot of its kind becomes an overlay of it.
        if (doc->overlayDroppedPlotItems(GetKeyState(VK_MENU) < 0, false)) {
            rebuildSelOverlay();
            buildLayoutChromeTile();
            // Selected ids that are not plot items, or whose item has no file, are passed over, so
            // a mixed selection is fine here.
            for (const std::string& id : doc->selectedIds())
                if (const std::optional<PlotItem> item = doc->plotItem(id); item && item->fileId)
                    refreshLayoutItemsForFile(*item->fileId);
            openLegendPanelWin(doc->selectedIds().front());
        } else {
            buildLayoutChromeTile();
        }
        // InvalidateRect only marks the window for a later paint, so the size tile cleared on the
        // next line is already gone when the page is drawn.
        invalidateLayout();
        clearSizeTile();
        return;
    }
    // The candidate is copied out first because the global is cleared before the editor opens. All
    // drag state is reset before the call as well, so the editor starts with no move pending.
    if (const std::optional<std::string> candidate = gTextEditClickCandidateId.get(); !gDragMoved && candidate) {
        gTextEditClickCandidateId = std::nullopt;
        gDragActive = false;
        gDragMoved = false;
        gPendingFocusId = std::nullopt;
        beginTextEditWin(*candidate, gTextEditClickCandidateSX, gTextEditClickCandidateSY, false, false);
        return;
    }
    // Drops a candidate whose press turned into a drag, so that a later click cannot open that
    // text.
    gTextEditClickCandidateId = std::nullopt;
    if (gDragMoved) {
        buildLayoutChromeTile();
        clearSizeTile();
        invalidateLayout();
    } else if (const std::optional<std::string> gid = gPendingGroupFrameGid.get(); gid && doc) {
        // The current primary object stays primary if there is one, else the first member takes
        // its place. The emptiness check must come first, because value_or evaluates
        // members.front() even when a primary exists.
        const std::vector<std::string> members = doc->memberIds(*gid);
        const std::optional<std::string> primary = doc->activePage().sel;
        if (!members.empty()) doc->selectWholeGroup(*gid, primary.value_or(members.front()));
        rebuildSelOverlay();
        buildLayoutChromeTile();
        invalidateLayout();
    } else if (const std::optional<std::string> focus = gPendingFocusId.get(); focus && doc) {
        if (gPendingFocusAdditive)
            doc->addToSelection(*focus);
        else
            doc->focusGroupMember(*focus);
        rebuildSelOverlay();
        buildLayoutChromeTile();
        invalidateLayout();
    }
    clearMoveDragStateWin();
}

}  // namespace

// Leaves gDragHitWasItem and gPendingFocusAdditive as they are: endMoveOrClick reads them only
// once gDragMoved or gPendingFocusId is set, and both of those are cleared here.
void clearMoveDragStateWin() {
    gDragActive = false;
    gDragMoved = false;
    gPendingFocusId = std::nullopt;
    gPendingGroupFrameGid = std::nullopt;
}

void layoutPlotMouseUp() {
    // May be null. The gesture flags are reset regardless and only the calls into the document are
    // guarded, so no gesture outlives its button release for want of a document.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (gLayoutPanActive) {
        gLayoutPanActive = false;
        // With the space bar still down another pan can follow, so the open hand comes back, or
        // the system hand if no open hand cursor was loaded. With it up, the cursor is left alone
        // here.
        if (gLayoutSpaceDown)
            SetCursor(gHandOpenCursor ? gHandOpenCursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
        return;
    }
    if (gBlockArrowAdjustActive) {
        gBlockArrowAdjustActive = false;
        gBlockArrowAdjustId = std::nullopt;
        gBlockArrowAdjustRole = std::string();
        gBlockArrowAdjustPushed = false;
        buildLayoutChromeTile();
        return;
    }
    if (gCropDragActive) {
        // The dragged insets stay in gCropDraft until the crop is applied.
        gCropDragActive = false;
        gCropDragHandle = std::string();
        return;
    }
    // Applies to all the gestures below; the three that returned above never reach it.
    gMoveDistTile = std::nullopt;
    if (gPolyVertexActive) {
        gPolyVertexActive = false;
        gPolyVertexId = std::nullopt;
        gPolyVertexPushed = false;
        rebuild();
    } else if (gBezierNodeControlActive) {
        gBezierNodeControlActive = false;
        gBezierNodeControlId = std::nullopt;
        gBezierNodeControlPushed = false;
        rebuild();
    } else if (gBezierCmdControlActive) {
        gBezierCmdControlActive = false;
        gBezierCmdControlId = std::nullopt;
        gBezierCmdControlPushed = false;
        rebuild();
    } else if (gBezierNodeActive) {
        // Id and moved flag are copied before the reset, since endNodeDrag needs them afterwards
        // to tell a click from a drag. The index is not reset and can be read directly.
        const std::optional<std::string> id = gBezierNodeId;
        const bool moved = gBezierNodeMoved;
        gBezierNodeActive = false;
        gBezierNodeMoved = false;
        gBezierNodePushed = false;
        gBezierNodeId = std::nullopt;
        endNodeDrag(moved, id, gBezierNodeIndex);
    } else if (gBezierCmdVertexActive) {
        const std::optional<std::string> id = gBezierCmdVertexId;
        const bool moved = gBezierCmdVertexMoved;
        gBezierCmdVertexActive = false;
        gBezierCmdVertexMoved = false;
        gBezierCmdVertexPushed = false;
        gBezierCmdVertexId = std::nullopt;
        endNodeDrag(moved, id, gBezierCmdVertexIndex);
    } else if (gGuideActive) {
        gGuideActive = false;
        gGuideWhich = std::string();
        if (doc && doc->onDirty) doc->onDirty();
    } else if (gSheetResizeActive) {
        gSheetResizeActive = false;
        gSheetResizeDir = std::string();
        syncLayoutFieldControls();
    } else if (gLayoutLabelDragItemId.get()) {
        // This drag has no separate active flag: the presence of an item id marks it as running,
        // so clearing the id ends it.
        gLayoutLabelDragItemId = std::nullopt;
        gLayoutLabelDragRole = std::string();
        gLayoutLabelDragPushed = false;
    } else if (gFramePadCornerActive) {
        gFramePadCornerActive = false;
        gFramePadCornerId = std::nullopt;
        gFramePadCornerPushed = false;
        rebuild();
        buildLayoutChromeTile();
        clearSizeTile();
    } else if (gFramePadActive) {
        gFramePadActive = false;
        gFramePadId = std::nullopt;
        gFramePadPushed = false;
        if (doc) doc->endFramePadDrag();
        rebuild();
    } else if (gGroupResizeActive) {
        gGroupResizeActive = false;
        gGroupResizeGid = std::nullopt;
        gGroupResizePushed = false;
        // endGroupResize returns the images whose pixels must be renewed for their new size. The
        // page is rebuilt with the new geometry first and a second time only if there were such
        // images, to show the renewed pixels.
        const std::vector<std::string> images = doc ? doc->endGroupResize() : std::vector<std::string>{};
        rebuild();
        if (!images.empty()) {
            for (const std::string& id : images) refreshImagePixelsForSizeWin(id);
            rebuild();
        }
        buildLayoutChromeTile();
        clearSizeTile();
    } else if (gRotateActive) {
        // Called for each release of this gesture, without checking here how many objects were
        // turned.
        if (doc) doc->endMultiRotate();
        gRotateActive = false;
        gRotateId = std::nullopt;
        gRotatePushed = false;
        gMultiRotateBaseRotation = 0;
        rebuild();
        buildLayoutChromeTile();
        clearSizeTile();
    } else if (gGroupRotateActive) {
        if (doc) doc->endGroupRotate();
        gGroupRotateActive = false;
        gGroupRotateCenterX = 0;
        gGroupRotateCenterY = 0;
        gGroupRotateDist = 0;
        gGroupRotateDeg = 0;
        gGroupRotateBaseRotation = 0;
        gGroupRotatePushed = false;
        rebuild();
        buildLayoutChromeTile();
        clearSizeTile();
    } else if (gEndpointActive) {
        gEndpointActive = false;
        gEndpointId = std::nullopt;
        gEndpointPushed = false;
        rebuild();
    } else if (gTextWidthActive) {
        gTextWidthActive = false;
        gTextWidthId = std::nullopt;
        gTextWidthPushed = false;
        if (doc) doc->endTextWidthDrag();
        rebuild();
    } else if (gResizeActive) {
        const std::optional<std::string> id = gResizeId;
        const bool isAnnot = gResizeIsAnnot;
        gResizeActive = false;
        gResizePushed = false;
        gResizeId = std::nullopt;
        if (id && isAnnot && doc) {
            // An annotation that no longer exists gives an empty type and so matches neither case
            // below. Polygons and Bézier shapes close their bounding box drag and images renew
            // their pixels, both before the rebuild that shows the result.
            const std::optional<Annotation> a = doc->annotation(*id);
            const std::string type = a ? a->type.value_or("") : "";
            if (type == "polygon" || type == "bezier") doc->endBBoxDrag();
            if (type == "image") refreshImagePixelsForSizeWin(*id);
        }
        rebuild();
        buildLayoutChromeTile();
        clearSizeTile();
    } else if (gMarqueeActive) {
        // GetKeyState is negative while a key is down, so the argument is true if Shift or Ctrl is
        // held at the moment of release.
        finishMarqueeWin(GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0);
        rebuildSelOverlay();
        buildLayoutChromeTile();
        invalidateLayout();
    } else if (gDrawActive) {
        // Copied before the reset because endDrawShapeWin needs both the id and whether the mouse
        // moved, which separates a drawn shape from a mere click.
        const std::optional<std::string> id = gDrawId;
        const bool moved = gDrawMoved;
        gDrawActive = false;
        gDrawId = std::nullopt;
        gDrawKind = std::string();
        gDrawMoved = false;
        if (id) endDrawShapeWin(*id, moved);
    } else if (gDragActive) {
        endMoveOrClick(doc);
    }
}
