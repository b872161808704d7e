#include "VeziDova/layout/LayoutDraftClick.h"

#include <cmath>

namespace LayoutDraftClick {

namespace {

constexpr double kCloseDistancePx = 12;
constexpr double kDoubleClickDistancePx = 14;
constexpr double kDoubleClickSeconds = 0.36;

}  // namespace

CGPoint axisLockedPoint(double x, double y, bool shift, std::optional<CGPoint> last) {
    if (!shift || !last) return {x, y};
    if (std::fabs(x - last->x) >= std::fabs(y - last->y)) return {x, last->y};
    return {last->x, y};
}

Action classify(const std::string& kind, double x, double y, bool shift, double zoom, bool draftActive,
                int64_t pointCount, std::optional<CGPoint> first, std::optional<CGPoint> last, bool overPlotOrImage,
                const std::optional<DraftClickInfo>& lastClick, double now) {
    if (!draftActive) return Action::of(overPlotOrImage ? Action::Kind::ignore : Action::Kind::begin);
    const CGPoint p = axisLockedPoint(x, y, shift, last);
    const double z = zoom >= 0.01 ? zoom : 0.01;
    if (pointCount >= 3 && first && std::hypot(p.x - first->x, p.y - first->y) < kCloseDistancePx / z)
        return Action::of(Action::Kind::finishClosed);
    if (lastClick && lastClick->kind == kind && now - lastClick->t <= kDoubleClickSeconds && pointCount >= 2 &&
        std::hypot(p.x - lastClick->x, p.y - lastClick->y) * z < kDoubleClickDistancePx)
        return Action::of(Action::Kind::finishOpen);
    return Action::addPoint(p.x, p.y);
}

}  // namespace LayoutDraftClick
