/*
 * Turns presses, moves and clicks of the drawing tools into objects of the layout document. A
 * dragged shape passes through begin, update and end, linked by the id that begin returns. A
 * drafted path instead gets one call per click, which is classified from the state of the draft
 * and the previous click kept in gDraftClickInfo, and then carried out. Both ways end by returning
 * the tool to "select".
 */
#include "OrvantaWinApp/layoutinput/LayoutDrawTools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutHitTest.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "VeziDova/layout/LayoutDraftClick.h"
#include "VeziDova/layout/ParametricShapeDrawing.h"

namespace {

// The toolbar's "transparent" becomes an absent fill.
std::optional<std::string> toolFill() {
    const std::string fill = gLayoutToolFill;
    if (fill == "transparent") return std::nullopt;
    return fill;
}

void returnToSelectTool() {
    // The mode is set first, so that the rebuild and the redraw run with the new tool already in
    // place.
    gLayoutToolMode = std::string("select");
    buildLayoutChromeTile();
    redrawLayoutAfterEdit(true);
}

// Wall-clock seconds with their fraction, stored with each click so the next one can be compared
// with it.
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<std::string> beginDrawShapeWin(const std::string& kind, double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    // An empty result falls through to the plain annotation built below.
    if (std::optional<std::string> shape =
            ParametricShape::beginDrawing(*doc, kind, x, y, gLayoutToolStroke, gLayoutToolLw, toolFill()))
        return shape;
    Annotation a;
    a.type = kind;
    a.z = 2.0;
    a.color = gLayoutToolStroke.get();
    a.size = gLayoutToolLw.get();
    a.x = x;
    a.y = y;
    if (kind == "line" || kind == "arrow") {
        // The second end starts one unit to the right, so the line has a length before the first
        // move.
        a.x2 = x + 1;
        a.y2 = y;
        if (kind == "arrow") {
            a.arrowStyle = gLayoutToolArrowStyle.get();
            a.arrowSize = gLayoutToolArrowSize.get();
            a.arrowHead = gLayoutToolMode == std::string("arrow:start") ? "start" : "end";
        } else {
            a.lineDash = gLayoutToolLineDash.get();
        }
    } else {
        a.w = 1;
        a.h = 1;
        a.fillColor = toolFill();
    }
    return doc->addAnnotation(std::move(a), false);
}

void updateDrawnShapeWin(const std::string& id, const std::string& kind, double startX, double startY, double x,
                         double y, bool shift) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const double dx = x - startX, dy = y - startY;
    if (kind == "line" || kind == "arrow") {
        // The longer direction wins, and a tie goes to horizontal: for a move of (30, -10) y snaps
        // back to startY.
        if (shift) {
            if (std::abs(dx) >= std::abs(dy))
                y = startY;
            else
                x = startX;
        }
        doc->setAnnotationGeometry(id, "p2", x, y);
    } else {
        double cx = x, cy = y;
        // The longer side is used for both, with the signs of the drag kept. From (100, 100) to
        // (130, 90) the side is 30 and the corner becomes (130, 70), giving a box at (100, 70) of
        // 30 by 30.
        if (shift) {
            const double side = std::max(std::abs(dx), std::abs(dy));
            cx = startX + (dx < 0 ? -side : side);
            cy = startY + (dy < 0 ? -side : side);
        }
        // The box is stored by its smallest x and y with positive sides, so a drag up or to the
        // left works too.
        const double fx = std::min(startX, cx), fy = std::min(startY, cy);
        double w = std::abs(cx - startX), h = std::abs(cy - startY);
        if (w == 0) w = 1;
        if (h == 0) h = 1;
        // If the parametric update does not take the shape, its box is set directly.
        if (!ParametricShape::updateDrawing(*doc, id, kind, fx, fy, w, h)) doc->setAnnotationBox(id, fx, fy, w, h);
    }
    redrawLayoutAfterEdit(true);
}

void endDrawShapeWin(const std::string& id, bool moved) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    if (moved)
        doc->setSel(id);
    else
        doc->revertToLastUndo();
    returnToSelectTool();
}

void finishDraftToolWin() {
    gDraftClickInfo = std::nullopt;
    returnToSelectTool();
}

void draftClickWin(double x, double y, bool shift) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::string kind = gLayoutToolMode == std::string("poly") ? "polygon" : "bezier";
    const LayoutHitWin hit = layoutHitTest(static_cast<float>(x), static_cast<float>(y), doc);
    // True over a plot item, an image or a PDF; other annotations and empty space count as no
    // picture.
    bool onPicture = false;
    if (hit.id) {
        if (hit.isItem) {
            onPicture = true;
        } else if (const std::optional<Annotation> a = doc->annotation(*hit.id)) {
            onPicture = a->type == "image" || a->type == "pdf";
        }
    }
    auto point = [](const std::optional<LayoutDoc::Point>& p) -> std::optional<CGPoint> {
        if (!p) return std::nullopt;
        return CGPoint{p->x, p->y};
    };
    const double now = secondsNow();
    // Classification runs before the draft is touched, so it sees the points as they were before
    // this click.
    const LayoutDraftClick::Action action = LayoutDraftClick::classify(
        kind, x, y, shift, std::max(static_cast<double>(gLayoutFit.get()), 0.01), doc->isDrafting(),
        doc->draftBezierNodeCount(), point(doc->draftFirstPoint()), point(doc->draftLastPoint()), onPicture,
        gDraftClickInfo.get(), now);
    using Kind = LayoutDraftClick::Action::Kind;
    switch (action.kind) {
        case Kind::begin:
            doc->beginDraft(kind, x, y, gLayoutToolStroke.get(), gLayoutToolLw);
            gDraftClickInfo = DraftClickInfo{kind, x, y, now};
            redrawLayoutAfterEdit(true);
            break;
        case Kind::addPoint:
            doc->addDraftPoint(action.x, action.y);
            // Remembers the point placed, as returned by the classification, rather than the raw
            // click, so the next click is compared with what is in the draft.
            gDraftClickInfo = DraftClickInfo{kind, action.x, action.y, now};
            redrawLayoutAfterEdit(true);
            break;
        case Kind::finishClosed:
        case Kind::finishOpen:
            // The draft is finished before the tool is reset; forgetting the last click keeps it
            // from affecting the next draft.
            doc->finishDraft(action.kind == Kind::finishClosed);
            finishDraftToolWin();
            break;
        case Kind::ignore:
            break;
    }
}
