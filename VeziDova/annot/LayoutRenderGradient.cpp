// Gradient ramps: stop resolution, the eased blend of a moved midpoint as
// extra stops, the 256-entry colour ramp and the small colour formatters.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VeziDova/annot/LayoutRender.h"

namespace LayoutRender {

namespace {

// The buffer holds exactly "#", six digits and the terminator, so each channel must be within 0 to
// 255; a wider number would be cut off.
std::string upperHex(int r, int g, int b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
    return buf;
}

// Rounds to nearest with halves away from zero, so 127.5 becomes 128, then limits the result to a
// byte.
int byteOf(double v) { return static_cast<int>(std::clamp(std::round(v), 0.0, 255.0)); }

// Whether the segment after a stop with midpoint m (towards a stop `gap`
// further on) gets the seven easing stops.
bool eases(double m, double gap) { return std::fabs(m - 0.5) > 0.02 && m > 0.02 && m < 0.98 && gap > 1e-4; }

// Where the blend stands at fraction x of a segment whose half point is at m.
double easing(double x, double m) { return std::pow(x, -std::log(2.0) / std::log(m)); }

struct NumericStop {
    double position = 0;
    float r = 0, g = 0, b = 0;  // 0…255
    double opacity = 1;
};

// Only red, green and blue are taken from the parsed colour; the stop's opacity travels separately
// and is blended on its own.
NumericStop numeric(double position, const std::string& color, double opacity) {
    const TextLayout::RGBA c = TextLayout::parseColor(color, 1);
    return {position, c.r * 255.0f, c.g * 255.0f, c.b * 255.0f, opacity};
}

// Replaces NaN and infinity as well as an absent value. A NaN position would pass through a clamp
// and break the ordering that the sort of the stops relies on.
double finiteOr(const std::optional<double>& v, double fallback) {
    return v && std::isfinite(*v) ? *v : fallback;
}

}  // namespace

int channelByte(float a, float b, float t) {
    // The inputs are channels from 0 to 1. t itself isn't limited, but the result is, so a t
    // outside 0 to 1 saturates instead of wrapping.
    const float v = (a + (b - a) * t) * 255.0f;
    return static_cast<int>(std::clamp(std::round(v), 0.0f, 255.0f));
}

std::string mixColors(const std::string& a, const std::string& b, float t) {
    const TextLayout::RGBA ca = TextLayout::parseColor(a, 1), cb = TextLayout::parseColor(b, 1);
    return upperHex(channelByte(ca.r, cb.r, t), channelByte(ca.g, cb.g, t), channelByte(ca.b, cb.b, t));
}

std::pair<std::string, double> hexColor(const TextLayout::RGBA& c) {
    auto channel = [](float v) { return byteOf(std::clamp(double(v), 0.0, 1.0) * 255.0); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return {buf, std::clamp(double(c.a), 0.0, 1.0)};
}

std::vector<ExportStop> resolvedGradientStops(const std::vector<ResolvedGradientStop>& input) {
    std::vector<ResolvedGradientStop> stops = input;
    // A stable sort keeps stops at the same position in input order, which decides the two colours
    // on either side of a hard edge.
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.pos < b.pos; });
    std::vector<ExportStop> out;
    for (size_t k = 0; k < stops.size(); ++k) {
        // A given stop keeps its colour string as written; only the added stops are formatted as
        // "#RRGGBB".
        out.push_back({stops[k].pos, stops[k].color, stops[k].opacity});
        if (k + 1 == stops.size()) break;
        const auto& s0 = stops[k];
        const auto& s1 = stops[k + 1];
        // The midpoint of a stop shapes the segment that follows it, so the last stop's midpoint
        // has no effect.
        if (!eases(s0.mid, s1.pos - s0.pos)) continue;
        const TextLayout::RGBA c0 = TextLayout::parseColor(s0.color, 1), c1 = TextLayout::parseColor(s1.color, 1);
        for (int j = 1; j <= 7; ++j) {
            const double x = j / 8.0;
            // With a midpoint of 0.25 the exponent is 0.5, so x = 2/8 gives u = 0.5: black to
            // white has reached #808080 a quarter of the way along. eases has already kept the
            // midpoint away from 0 and 1, where the logarithm would fail.
            const double u = easing(x, s0.mid);
            auto ch = [&](float a, float b) { return byteOf((a + u * (b - a)) * 255.0); };
            out.push_back({s0.pos + x * (s1.pos - s0.pos), upperHex(ch(c0.r, c1.r), ch(c0.g, c1.g), ch(c0.b, c1.b)),
                           s0.opacity + u * (s1.opacity - s0.opacity)});
        }
    }
    return out;
}

std::vector<uint8_t> gradientRamp(const std::vector<GradientStop>& input) {
    struct Resolved {
        double position;
        std::string color;
        double opacity;
        double mid;
    };
    // Position and midpoint are limited to 0 to 1 here, but opacity only when the ramp is written.
    // Absent values become position 0, black, opacity 1 and midpoint 0.5, which means no easing.
    std::vector<Resolved> resolved;
    resolved.reserve(input.size());
    for (const GradientStop& s : input)
        resolved.push_back({std::clamp(finiteOr(s.pos, 0), 0.0, 1.0), s.color.value_or("#000000"),
                            finiteOr(s.opacity, 1), std::clamp(finiteOr(s.mid, 0.5), 0.0, 1.0)});

    std::vector<NumericStop> stops;
    // Each branch leaves at least two stops, because the ramp loop below reads pairs and starts
    // from n - 2.
    if (resolved.empty()) {
        stops = {numeric(0, "#000000", 1), numeric(1, "#000000", 1)};
    } else if (resolved.size() == 1) {
        // A single stop fills the whole ramp, whatever position it was given.
        NumericStop s = numeric(0, resolved[0].color, resolved[0].opacity);
        stops = {s, s};
        stops[1].position = 1;
    } else {
        std::stable_sort(resolved.begin(), resolved.end(),
                         [](const auto& a, const auto& b) { return a.position < b.position; });
        for (size_t k = 0; k < resolved.size(); ++k) {
            const NumericStop s0 = numeric(resolved[k].position, resolved[k].color, resolved[k].opacity);
            stops.push_back(s0);
            if (k + 1 == resolved.size()) break;
            const NumericStop s1 = numeric(resolved[k + 1].position, resolved[k + 1].color, resolved[k + 1].opacity);
            if (!eases(resolved[k].mid, s1.position - s0.position)) continue;
            for (int j = 1; j <= 7; ++j) {
                const double x = j / 8.0;
                const double u = easing(x, resolved[k].mid);
                // Added colours are rounded to whole bytes, as in resolvedGradientStops, so the
                // ramp and the exported stops pass through colours of the same precision.
                auto ch = [&](float a, float b) { return static_cast<float>(byteOf(a + u * (b - a))); };
                stops.push_back({s0.position + x * (s1.position - s0.position), ch(s0.r, s1.r), ch(s0.g, s1.g),
                                 ch(s0.b, s1.b), s0.opacity + u * (s1.opacity - s0.opacity)});
            }
        }
    }

    std::vector<uint8_t> ramp(kRampBytes);
    const size_t n = stops.size();
    size_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        const double f = static_cast<double>(i) / 255.0;
        // The segment: the first (from the previous one on, not past n − 3)
        // whose end lies at or after f; else the last.
        size_t pick = n - 2;
        // f only grows, so the search resumes at the last segment used. The n >= 3 test also keeps
        // n - 3 from wrapping around. With stops at 0, 0.5 and 1, entry 127 (0.498) takes the
        // first segment; entry 128 (0.502) finds none in the loop and takes the last.
        for (size_t k = j; n >= 3 && k <= n - 3; ++k) {
            if (stops[k + 1].position >= f) {
                pick = k;
                break;
            }
        }
        j = pick;
        const NumericStop& a = stops[j];
        const NumericStop& b = stops[j + 1];
        const double gap = b.position - a.position;
        // The clamp holds the first colour before the first stop and the last colour after the
        // last one. Stops that practically coincide get t = 0, which avoids dividing by zero.
        const double t = gap > 1e-6 ? std::clamp((f - a.position) / gap, 0.0, 1.0) : 0.0;
        ramp[i * 4 + 0] = static_cast<uint8_t>(byteOf(a.r + (b.r - a.r) * t));
        ramp[i * 4 + 1] = static_cast<uint8_t>(byteOf(a.g + (b.g - a.g) * t));
        ramp[i * 4 + 2] = static_cast<uint8_t>(byteOf(a.b + (b.b - a.b) * t));
        // Opacity is blended apart from the colour, and the colour bytes aren't multiplied by it.
        ramp[i * 4 + 3] = static_cast<uint8_t>(byteOf(255.0 * std::clamp(a.opacity + t * (b.opacity - a.opacity), 0.0, 1.0)));
    }
    return ramp;
}

std::string sampleGradientColor(const std::vector<std::pair<double, std::string>>& input, double x) {
    std::vector<std::pair<double, std::string>> stops = input;
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (stops.empty()) return "#808080";
    // At or beyond the ends the stop's own string is returned unchanged, whatever its notation;
    // between stops the result is always "#RRGGBB".
    if (x <= stops.front().first) return stops.front().second;
    if (x >= stops.back().first) return stops.back().second;
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const double p0 = stops[k].first, p1 = stops[k + 1].first;
        // Both ends are inclusive, so a position shared by two stops resolves to the earlier
        // segment and yields the first of the two colours.
        if (p0 <= x && x <= p1) {
            const double t = p1 - p0 > 1e-6 ? (x - p0) / (p1 - p0) : 0.0;
            return mixColors(stops[k].second, stops[k + 1].second, static_cast<float>(t));
        }
    }
    // Reached when the position is NaN, for which every comparison above is false.
    return "#808080";
}

}  // namespace LayoutRender
