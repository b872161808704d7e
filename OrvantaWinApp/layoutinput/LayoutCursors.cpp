/*
 * Picks the mouse cursor for the layout canvas by running the hit tests in a fixed order and
 * taking the first match. The entry point checks panning and the space key, then the active
 * gesture, then the in-place text editor, and only then hands a design point to the hover test.
 * Helpers return an empty result for "not mine", which lets the next test run, so moving a test
 * changes which cursor wins where targets overlap. Hit distances are given in screen pixels and
 * divided by the zoom, which keeps targets equally large on screen at each scale.
 */
#include "OrvantaWinApp/layoutinput/LayoutCursors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"
#include "OrvantaWinApp/layoutinput/LayoutHandleHits.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutinput/PathNodeLists.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutinput/TextEditMouse.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "VeziDova/annot/AnnotHitModel.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/annot/LayoutHandleGeom.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/LayoutSheetGeom.h"

namespace {

// The handles in turning order, clockwise from the right edge.
constexpr std::array<std::string_view, 8> kHandleRing = {"e", "se", "s", "sw", "w", "nw", "n", "ne"};

// At a zoom of 2, 5 screen pixels are 2.5 design units. The lower bound of 0.001 avoids dividing
// by zero before a zoom is set.
double tol(double screenPixels) { return screenPixels / std::max(static_cast<double>(gLayoutFit.get()), 0.001); }

// A square test with its edges included, not a circle: a point off by the full tolerance on both
// axes still hits.
bool near(double x, double y, double hx, double hy, double tolerance) {
    return std::abs(x - hx) <= tolerance && std::abs(y - hy) <= tolerance;
}

// The rotation of an annotation that turns about its own frame; 0 for plot
// items, unturned objects and shapes without a frame.
float framedRotation(LayoutDoc& doc, const std::string& id) {
    const std::optional<Annotation> a = doc.annotation(id);
    if (!a || !a->rotation || *a->rotation == 0 || !LayoutRender::unrotatedFrame(*a)) return 0;
    return static_cast<float>(*a->rotation);
}

// A rotation of 0 stands for "no turn to apply", and a null document is treated the same way; both
// give the plain arrow of the handle.
uintptr_t framedHandleCursor(LayoutDoc* doc, const std::string& id, const std::string& handle) {
    const float r = doc ? framedRotation(*doc, id) : 0;
    return r != 0 ? rotatedHandleCursorWin(handle, r) : cursorForHandleWin(handle);
}

// Each hit gives the same cross, so it matters only whether one of them matches. Node list and
// command tests are both tried, as a path may be edited through either.
std::optional<uintptr_t> nodeEditingCursor(LayoutDoc& doc, double x, double y) {
    if (doc.polyEditId && polygonVertexHitWin(*doc.polyEditId, doc, x, y)) return IDC_CROSS;
    if (const std::optional<std::string> id = doc.bezierEditId) {
        if (bezierNodeControlHitWin(*id, doc, x, y) || bezierNodeHitWin(*id, doc, x, y) ||
            bezierCmdControlHitWin(*id, doc, x, y) || bezierCmdVertexHitWin(*id, doc, x, y))
            return IDC_CROSS;
    }
    return std::nullopt;
}

// Box handles of fully selected groups come first, then the focused group's frame handles, then
// its outline. The outline must stay last: a point near both a handle and the outline would
// otherwise show the move cursor instead of the resize arrow.
std::optional<uintptr_t> groupCursor(LayoutDoc& doc, const LayoutDoc::SelectionHandleClassification& plan, double x,
                                     double y) {
    for (const std::string& g : plan.fullySelectedGroupIds) {
        const std::optional<CGRect> box = groupBoxRectWin(doc, g);
        // A group without a box has no handles to hit; the other groups are still tested.
        if (!box) continue;
        if (const HandleFracs::Handle* h = boxHandleHitWin(*box, x, y, tol(5.5))) return cursorForHandleWin(h->name);
    }
    if (const std::optional<std::string> g = plan.focusedGroupId) {
        if (const std::optional<std::string> name =
                groupFrameHandleHitWin(*g, static_cast<float>(x), static_cast<float>(y)))
            return cursorForHandleWin(*name);
        if (const std::optional<CGRect> box = groupBoxRectWin(doc, *g);
            box && AnnotHitModel::pointNearRectOutline(x, y, box->origin.x, box->origin.y,
                                                       box->origin.x + box->size.width,
                                                       box->origin.y + box->size.height, tol(4)))
            return IDC_SIZEALL;
    }
    return std::nullopt;
}

// Tests one object's handles, rotation handle first and box handles last. With groupTurns set, the
// group has a rotation handle of its own and the object's is not tested.
std::optional<uintptr_t> objectHandleCursor(LayoutDoc& doc, const std::string& id, bool groupTurns, double x,
                                            double y) {
    if (!groupTurns) {
        if (const std::optional<Annotation> a = doc.annotation(id)) {
            // The rotation handle sits a constant 32 screen pixels away, which is 64 design units
            // at a zoom of 0.5.
            const double offset = 32.0 / std::max(static_cast<double>(gLayoutFit.get()), 0.01);
            const std::optional<LayoutHandleGeom::RotationHandle> r = LayoutHandleGeom::rotationHandle(*a, offset);
            if (r && near(x, y, r->handle.x, r->handle.y, tol(5))) return IDC_HAND;
        }
    }
    if (lineEndpointHitWin(id, doc, x, y)) return IDC_CROSS;
    if (const std::optional<int64_t> side = textWidthHandleHitWin(id, doc, x, y)) {
        const std::optional<Annotation> a = doc.annotation(id);
        const float rotation = a ? static_cast<float>(a->rotation.value_or(0)) : 0;
        // The width handles use the arrows of the lower corners, turned with the text.
        return rotatedHandleCursorWin(*side == 0 ? "sw" : "se", rotation);
    }
    if (const std::optional<std::string> edge = plotItemEdgeHandleHitWin(id, doc, x, y))
        return cursorForHandleWin(*edge);
    if (const std::optional<ResizeHandleHitWin> hit = resizeHandleHitWin(id, doc, x, y))
        return framedHandleCursor(&doc, id, hit->handle);
    return std::nullopt;
}

}  // namespace

// Opposite handles share one arrow, since it points both ways: "nw" and "se" give the same cursor.
uintptr_t cursorForHandleWin(std::string_view handle) {
    if (handle == "n" || handle == "s") return IDC_SIZENS;
    if (handle == "e" || handle == "w") return IDC_SIZEWE;
    if (handle == "nw" || handle == "se") return IDC_SIZENWSE;
    if (handle == "ne" || handle == "sw") return IDC_SIZENESW;
    return IDC_ARROW;
}

uintptr_t rotatedHandleCursorWin(std::string_view handle, float angle) {
    if (angle == 0) return cursorForHandleWin(handle);
    const auto it = std::find(kHandleRing.begin(), kHandleRing.end(), handle);
    if (it == kHandleRing.end()) return cursorForHandleWin(handle);
    // Each step is 45°: 30° is 0.67 steps and rounds to 1, so "e" becomes "se"; 20° rounds to 0
    // and leaves the handle as it is.
    const float steps = std::round(angle / 45.0f);
    // Far beyond any real angle the step count is only kept finite and small;
    // the turn is the same modulo a whole circle.
    const int64_t k = std::isfinite(steps) ? static_cast<int64_t>(std::fmod(steps, 8.0f)) : 0;
    // The mask wraps in both directions. For "e" at position 0 and an angle of -90°, k is -2, and
    // -2 & 7 is 6, which is "n".
    const int64_t position = ((it - kHandleRing.begin()) + k) & 7;
    return cursorForHandleWin(kHandleRing[static_cast<size_t>(position)]);
}

// The first active flag wins, so the order counts if two are set. 0 can mean "no gesture" because
// no system cursor has that identifier.
uintptr_t gestureCursorWin() {
    if (gPolyVertexActive || gBezierNodeActive || gBezierNodeControlActive || gBezierCmdVertexActive ||
        gBezierCmdControlActive)
        return IDC_CROSS;
    // The arrow follows the object's rotation when the document and the object's id are known;
    // otherwise the plain one is used.
    if (gResizeActive) {
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        const std::optional<std::string> id = gResizeId;
        if (doc && id) return framedHandleCursor(doc.get(), *id, gResizeHandle);
        return cursorForHandleWin(gResizeHandle.get());
    }
    if (gFramePadActive) return cursorForHandleWin(gFramePadSide.get());
    if (gFramePadCornerActive) return cursorForHandleWin(gFramePadCornerHandle.get());
    if (gGroupResizeActive) return IDC_SIZEALL;
    if (gBlockArrowAdjustActive) return IDC_CROSS;
    if (gRotateActive || gGroupRotateActive) return IDC_HAND;
    if (gEndpointActive) return IDC_CROSS;
    if (gTextWidthActive) return cursorForHandleWin(gTextWidthFx == 0 ? "sw" : "se");
    if (gSheetResizeActive) {
        const std::string& dir = gSheetResizeDir;
        // Only the right and bottom grips have a straight arrow; any other direction gets that of
        // the lower right corner.
        return cursorForHandleWin(dir == "e" || dir == "s" ? dir : "se");
    }
    if (gGuideActive) return gGuideWhich == std::string("v") ? IDC_SIZEWE : IDC_SIZENS;
    if (gDrawActive) return IDC_CROSS;
    if (gDragActive) return IDC_SIZEALL;
    // Returns the arrow rather than 0, so that the objects passed over during the marquee do not
    // change the cursor.
    if (gMarqueeActive) return IDC_ARROW;
    return 0;
}

uintptr_t hoverCursorWin(double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return IDC_ARROW;
    // With a drawing tool chosen, the cross shows everywhere and no object or handle is tested.
    if (gLayoutToolMode != std::string("select")) return IDC_CROSS;

    // Cropping is exclusive: only the handles of the crop box count, and everywhere else the arrow
    // shows, even over other objects.
    if (gCropAnnotId->has_value()) {
        const std::optional<CGRect> crop = cropTargetRectWin();
        if (!crop) return IDC_ARROW;
        const HandleFracs::Handle* h = boxHandleHitWin(*crop, x, y, tol(5.5));
        return h ? cursorForHandleWin(h->name) : IDC_ARROW;
    }

    if (const std::optional<uintptr_t> c = nodeEditingCursor(*doc, x, y)) return *c;

    // Without a positive sheet size there are no grips to test.
    if (gSheetW > 0.0f && gSheetH > 0.0f) {
        if (const std::optional<std::string> grip = LayoutSheetGeom::sheetHandleHit(x, y, gSheetW, gSheetH))
            return cursorForHandleWin(*grip == "e" || *grip == "s" ? *grip : "se");
    }

    const LayoutDoc::SelectionHandleClassification plan = doc->selectionHandleClassification();
    // Here the selection acts as one frame: inside it can be moved, outside the arrow shows, and
    // no single handle is tested.
    if (plan.bulkFrameOnly) {
        const std::optional<LayoutDoc::Box> b = doc->selectionFrameBounds();
        const bool inside = b && x >= b->minX && x <= b->maxX && y >= b->minY && y <= b->maxY;
        return inside ? IDC_SIZEALL : IDC_ARROW;
    }
    if (const std::optional<uintptr_t> c = groupCursor(*doc, plan, x, y)) return *c;

    // Worked out once for the whole selection; its presence also switches off the rotation handles
    // of the single objects below.
    const std::optional<GroupRotateHandleWin> groupRotate = groupRotateHandlePointWin(*doc, plan);
    if (groupRotate && near(x, y, groupRotate->handle.x, groupRotate->handle.y, tol(5))) return IDC_HAND;
    for (const std::string& id : plan.individualHandleIds)
        if (const std::optional<uintptr_t> c = objectHandleCursor(*doc, id, groupRotate.has_value(), x, y)) return *c;

    // Objects come after all handles, because a handle can lie on top of an object and must win
    // there.
    const LayoutHitWin hit = layoutHitTest(static_cast<float>(x), static_cast<float>(y), doc);
    if (!hit.id) return IDC_ARROW;
    if (hit.isItem) return IDC_SIZEALL;
    const std::optional<Annotation> a = doc->annotation(*hit.id);
    // Only the core of a text gets the text cursor; the rest of it shows the move cursor, as other
    // objects do.
    if (a && a->type == "text" && isTextEditCoreWin(*hit.id, x, y)) return IDC_IBEAM;
    return IDC_SIZEALL;
}

HCURSOR layoutCursorWin(HWND window) {
    // Panning and the space key override even an active gesture. The system hand stands in if the
    // hand cursor is null.
    if (gLayoutPanActive)
        return gHandClosedCursor ? gHandClosedCursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
    if (gLayoutSpaceDown) return gHandOpenCursor ? gHandOpenCursor : LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
    uintptr_t id = gestureCursorWin();
    if (id == 0) {
        id = IDC_ARROW;
        POINT p{};
        const float fit = gLayoutFit;
        // The zoom is a divisor below, so it must be positive. If the pointer position cannot be
        // read or converted, the arrow stays.
        if (fit > 0 && GetCursorPos(&p) && (!window || ScreenToClient(window, &p))) {
            const auto cx = static_cast<float>(p.x), cy = static_cast<float>(p.y);
            // The editor tests take client pixels, the hover test design units: with an offset of
            // 100 and a zoom of 2, client x 300 is design x 100. A text selection drag is checked
            // first, so its cursor holds even when the pointer leaves the editor.
            if (gTextEditSelDragAnchor->has_value())
                id = IDC_IBEAM;
            else if (isTextEditEdgeHitWin(cx, cy))
                id = IDC_SIZEALL;
            else if (textEditClientPointWin(cx, cy))
                id = IDC_IBEAM;
            else
                id = hoverCursorWin((cx - gLayoutOffX) / fit, (cy - gLayoutOffY) / fit);
        }
    }
    return LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
}
