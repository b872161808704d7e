/*
 * Brings gradients to one complete form and builds the recent list on top of it. adding normalises
 * both sides before comparing, so two spellings of the same gradient count as equal.
 */
#include "VeziDova/layout/GradientRecents.h"

#include <algorithm>

#include "VeziDova/model/ColorMath.h"

namespace GradientRecents {

Gradient defaultGradient(std::string_view type) { return GradientDefault::newGradient(type); }

Gradient normalized(const Gradient& gradient) {
    const ResolvedGradient r = GradientDefault::resolve(gradient);
    Gradient out;
    out.type = r.radial ? "radial" : "linear";
    out.angle = r.angle;
    out.cx = r.cx;
    out.cy = r.cy;
    out.fx = r.fx;
    out.fy = r.fy;
    out.radius = r.radius;
    out.aspect = r.aspect;
    std::vector<GradientStop> stops;
    stops.reserve(r.stops.size());
    for (const ResolvedGradientStop& s : r.stops)
        stops.push_back({s.pos, ColorMath::normalizeColor(s.color), s.opacity, s.mid});
    out.stops = std::move(stops);
    return out;
}

std::vector<Gradient> adding(const std::vector<Gradient>& recents, const Gradient& gradient) {
    std::vector<Gradient> out;
    out.reserve(std::min(recents.size() + 1, maxCount + 1));
    out.push_back(normalized(gradient));
    // With eight entries and a gradient unlike them, the first seven follow it and the eighth
    // drops out; if it equals the third, the other seven stay. Entries are compared with the front
    // alone, not with one another.
    for (const Gradient& g : recents) {
        if (out.size() >= maxCount) break;
        Gradient n = normalized(g);
        if (!(n == out.front())) out.push_back(std::move(n));
    }
    return out;
}

}  // namespace GradientRecents
