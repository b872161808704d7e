#pragma once
// What a click means while the polygon or Bézier tool is active: start a new
// shape, add a point, close the shape on its first point, finish it open (the
// second click of a double-click), or nothing. All distances are measured on
// screen, so a gesture behaves the same at every zoom. Pure: the caller hands
// in the draft state, the previous draft click and the time.

#include <cstdint>
#include <optional>
#include <string>

#include "geometry2d/CoreGraphics.h"

// The last click that began a draft or added a point.
struct DraftClickInfo {
    std::string kind;  // "polygon" or "bezier"
    double x = 0;      // design pixels, after axis locking
    double y = 0;
    double t = 0;      // seconds since 1970 on the caller's clock
    bool operator==(const DraftClickInfo&) const = default;
};

namespace LayoutDraftClick {

struct Action {
    enum class Kind { addPoint, begin, finishClosed, finishOpen, ignore };
    Kind kind = Kind::ignore;
    double x = 0;  // the point to add (addPoint only)
    double y = 0;

    static Action addPoint(double x, double y) { return {Kind::addPoint, x, y}; }
    static Action of(Kind kind) { return {kind, 0, 0}; }
    // The point counts only for addPoint.
    bool operator==(const Action& o) const {
        return kind == o.kind && (kind != Kind::addPoint || (x == o.x && y == o.y));
    }
};

// With shift and a last point, the click projected onto the horizontal or the
// vertical line through it, whichever is nearer (ties keep the last point's y).
CGPoint axisLockedPoint(double x, double y, bool shift, std::optional<CGPoint> last);

// Without a draft: begin, unless the click is on a plot or an image. With one,
// on the axis-locked point: close when at least three points are down and the
// click is within 12 screen pixels of the first; finish open when the previous
// click of the same kind was at most 0.36 s before `now`, at least two points
// are down and the click is within 14 screen pixels of it; else add the point.
// A zoom below 0.01 (or not a number) counts as 0.01.
Action classify(const std::string& kind, double x, double y, bool shift, double zoom, bool draftActive,
                int64_t pointCount, std::optional<CGPoint> first, std::optional<CGPoint> last, bool overPlotOrImage,
                const std::optional<DraftClickInfo>& lastClick, double now);

}  // namespace LayoutDraftClick
