/*
 * Turns a style name and stroke width into dash lengths, cuts lines and outlines into the pieces
 * to draw, and translates styles to and from preset names. Both cutting functions count pattern
 * entries from 0 and draw the even ones, leaving the odd ones as gaps. Each bounds its walk with
 * kMaxDashSteps and finishes solid beyond it.
 */
#include "VeziDova/annot/LineDashStyle.h"

#include <algorithm>
#include <cmath>

#include "base/AppLocalization.h"

namespace LineDashStyle {

namespace {

// An infinite entry passes; the walks clamp each step to the length left, so it simply covers the
// rest.
bool isUsablePattern(std::span<const double> pattern) {
    if (pattern.size() < 2) return false;
    // NaN fails the comparison and so counts as not positive.
    return std::all_of(pattern.begin(), pattern.end(), [](double v) { return v > 0; });
}

CGPoint along(CGPoint a, CGPoint b, double fraction) {
    return CGPoint(a.x + (b.x - a.x) * fraction, a.y + (b.y - a.y) * fraction);
}

struct PresetPair {
    std::string_view style;
    std::string_view preset;
};

// Style → preset on export; the import direction also accepts the extra
// presets below, which have no style of their own.
constexpr PresetPair kPresets[] = {
    {"fineDot", "sysDot"},
    {"dot", "dot"},
    {"shortDash", "sysDash"},
    {"longDash", "lgDash"},
    {"dashDot", "dashDot"},
};

// Import through these does not round-trip: "dash" comes in as shortDash and goes out again as
// "sysDash".
constexpr PresetPair kImportOnlyPresets[] = {
    {"shortDash", "dash"},
    {"dashDot", "sysDashDot"},
    {"dashDot", "lgDashDot"},
    {"dashDot", "sysDashDotDot"},
    {"dashDot", "lgDashDotDot"},
};

}  // namespace

// The labels are looked up on the first call and then stay fixed for the life of the process.
const std::vector<Style>& styles() {
    // A function-local static is initialised exactly once even under
    // concurrent first calls.
    static const std::vector<Style> list{
        {"fineDot", AppLocalization::lookup("細かい点線")},
        {"dot", AppLocalization::lookup("点線")},
        {"shortDash", AppLocalization::lookup("短い破線")},
        {"longDash", AppLocalization::lookup("長い破線")},
        {"dashDot", AppLocalization::lookup("一点鎖線")},
    };
    return list;
}

// The lower limits keep dots visible on thin strokes: fineDot gives {1.8, 3.2} at width 2 but
// {1.0, 1.6} at width 0.5.
std::optional<std::vector<double>> dashPattern(std::optional<std::string_view> name, double width) {
    if (!name || !(width > 0) || !std::isfinite(width)) return std::nullopt;
    const double w = width;
    std::vector<double> out;
    if (*name == "fineDot") {
        out = {std::max(0.9 * w, 1.0), std::max(1.6 * w, 1.6)};
    } else if (*name == "dot") {
        out = {std::max(1.4 * w, 1.4), std::max(2.2 * w, 2.2)};
    } else if (*name == "shortDash") {
        out = {3 * w, 2.2 * w};
    } else if (*name == "longDash") {
        out = {7 * w, 3 * w};
    } else if (*name == "dashDot") {
        out = {6 * w, 2.2 * w, std::max(1.4 * w, 1.4), 2.2 * w};
    } else {
        return std::nullopt;
    }
    // A width near the top of the double range overflows the multiples; such
    // a stroke is drawn solid rather than with infinite dashes.
    if (!std::all_of(out.begin(), out.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
    return out;
}

std::vector<Piece> dashLineSegments(double x1, double y1, double x2, double y2, std::span<const double> pattern) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return {};
    const CGPoint p1(x1, y1);
    const CGPoint p2(x2, y2);
    if (!isUsablePattern(pattern)) return {Piece{p1, p2}};

    const double length = std::hypot(x2 - x1, y2 - y1);
    // Finite coordinates can still lie so far apart that hypot overflows, hence the second test.
    if (!(length > 0.0001) || !std::isfinite(length)) return {};

    const double ux = (x2 - x1) / length;
    const double uy = (y2 - y1) / length;
    // Returning p2 itself at the end avoids the rounding error of x1 + length * ux, so a final
    // dash meets the endpoint exactly.
    auto at = [&](double h) { return h >= length ? p2 : CGPoint(x1 + h * ux, y1 + h * uy); };

    std::vector<Piece> pieces;
    const std::size_t n = pattern.size();
    double h = 0;
    // With length 10 and pattern {3, 2} the pieces are 0–3 and 5–8, and the gap up to 10 ends the
    // loop. Parity comes from j, not j % n, so in a three-entry pattern the first entry is a gap
    // on its second use.
    for (std::size_t j = 0;; ++j) {
        if (j >= kMaxDashSteps) {
            pieces.push_back(Piece{at(h), p2});
            break;
        }
        const double end = std::min(h + pattern[j % n], length);
        // When a dash is too small to change h in the addition, h equals end and no empty piece is
        // added.
        if (j % 2 == 0 && h < end) pieces.push_back(Piece{at(h), at(end)});
        if (!(end < length)) break;
        h = end;
    }
    return pieces;
}

// j and remaining live outside the edge loop, which is what carries the pattern round corners.
// With two edges of length 5 and pattern {6, 2}, the first dash yields 0–5 on one edge and 0–1 on
// the next.
std::vector<Piece> dashSegments(std::span<const CGPoint> points, bool closed, std::span<const double> pattern) {
    if (points.size() < 2 || !isUsablePattern(pattern)) return {};

    const std::size_t n = pattern.size();
    const std::size_t edgeCount = closed ? points.size() : points.size() - 1;
    std::vector<Piece> pieces;
    std::size_t j = 0;
    double remaining = pattern[0];
    std::size_t steps = 0;

    for (std::size_t i = 0; i < edgeCount; ++i) {
        const CGPoint a = points[i];
        const CGPoint b = points[(i + 1) % points.size()];
        const double e = std::hypot(b.x - a.x, b.y - a.y);
        // A skipped edge uses up none of the pattern; the next edge continues with the same
        // remaining length.
        if (!(e > 1e-9) || !std::isfinite(e)) continue;

        double f = 0;
        while (true) {
            // This break leaves only the current edge. Since steps is not reset, each later edge
            // arrives here with f at 0 and is added whole.
            if (steps >= kMaxDashSteps) {
                // Too fine to walk: the rest of the outline goes solid.
                pieces.push_back(Piece{along(a, b, f / e), b});
                break;
            }
            ++steps;
            const double step = std::min(e - f, remaining);
            const double g = f + step;
            if (j % 2 == 0 && step > 1e-9) pieces.push_back(Piece{along(a, b, f / e), along(a, b, g / e)});
            remaining -= step;
            // The tolerance absorbs what repeated subtraction leaves over; an exact test against 0
            // could keep a sliver of the old entry alive for another step.
            if (remaining <= 1e-9) {
                // j itself keeps counting (not j mod n) so that dash and
                // gap alternate even through a pattern of odd length.
                ++j;
                remaining = pattern[j % n];
            }
            if (!(g < e)) break;
            f = g;
        }
    }
    return pieces;
}

// The first positive entry is taken as the dash and compared with the width: {6, 4.4} at width 2
// gives 3, hence shortDash. At that width dashPattern's own first entries give 0.9, 1.4, 3 and 7,
// each inside its own band here.
std::optional<std::string> styleName(std::span<const double> pattern, double width) {
    const auto firstPositive = std::find_if(pattern.begin(), pattern.end(), [](double v) { return v > 0; });
    if (firstPositive == pattern.end()) return std::nullopt;
    if (!(width > 0) || !std::isfinite(width)) return std::nullopt;

    const auto positives = std::count_if(pattern.begin(), pattern.end(), [](double v) { return v > 0; });
    // Dash-dot is told by its entry count before the ratio is considered, because its first dash
    // of 6 widths would otherwise read as longDash. Zero entries do not count towards the three.
    if (pattern.size() >= 4 && positives >= 3) return "dashDot";

    const double r = *firstPositive / width;
    if (r <= 1.15) return "fineDot";
    if (r <= 2) return "dot";
    if (r <= 5) return "shortDash";
    return "longDash";
}

std::optional<std::string> pptxPresetDash(std::optional<std::string_view> name) {
    if (!name) return std::nullopt;
    for (const auto& p : kPresets) {
        if (p.style == *name) return std::string(p.preset);
    }
    return std::nullopt;
}

// No preset appears in both tables, so searching the export table first does not change the
// answer.
std::optional<std::string> fromPptxPresetDash(std::optional<std::string_view> value) {
    if (!value) return std::nullopt;
    for (const auto& p : kPresets) {
        if (p.preset == *value) return std::string(p.style);
    }
    for (const auto& p : kImportOnlyPresets) {
        if (p.preset == *value) return std::string(p.style);
    }
    return std::nullopt;
}

}  // namespace LineDashStyle
