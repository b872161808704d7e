/*
 * Turns one popup's state and current values into triangles, glyph quads and hit areas, and holds
 * the arithmetic between slider positions and parameter values. buildAxisGearPopup takes its rows
 * from axisGearSliderRows and walks them downwards, passing each value through
 * axisGearFractionFromValue for the knob and formatAxisGearValue for the text.
 * axisGearValueFromFraction is the inverse for a dragged position, so a change to one scale's
 * formula has to be made in both functions. Geometry is painted in list order, so the order of the
 * append calls matters.
 */
#include "renderer/AxisGearPopup.h"

#include <algorithm>
#include <cmath>

#include "base/AppLocalization.h"
#include "base/NumberFormat.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

// Lengths for 96 dpi, which the builder multiplies by its scale s. kTextSize and kNoteSize go to
// the label helpers unscaled, because labelModel multiplies by s itself.
constexpr float kWidth = 300;
constexpr float kTitleBarH = 26;
constexpr float kInset = 16;
constexpr float kRowPitch = 56;
constexpr float kFooter = 34;
constexpr float kGap = 10;
constexpr float kCloseSide = 18;
constexpr float kTextSize = 11;
constexpr float kNoteSize = 9;
constexpr int kKnobSegments = 14;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.6f, 1};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kText = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kBorder = MacColor::border;
constexpr Float4 kTrack{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFill{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnob = MacColor::accentLight;

// A double holds no power of ten above this; a channel range beyond it would
// put an infinite end on the logarithmic sliders and turn a drag to the left
// end into NaN (0 times infinity).
constexpr double kMaxDecade = 308;

// The negated test sends NaN to 1, so a slider whose value is NaN draws its knob at the right end
// instead of at a NaN coordinate.
double clamp01(double x) {
    if (!(x < 1)) return 1;  // NaN lands here too
    return x >= 0 ? x : 0;
}

float clamp01(float x) {
    if (!(x < 1)) return 1;
    return x >= 0 ? x : 0.0f;
}

// 10^ceil(log10(max(range, 1))); a range that is not a number counts as 1.
double nextPowerOfTen(double range) {
    const double r = range > 1 ? range : 1;
    // A range of 262144 has a log10 of about 5.42 and gives 1000000. An infinite range gets as far
    // as this line and is brought down to 10^308 by the minimum.
    return std::pow(10.0, std::min(std::ceil(std::log10(r)), kMaxDecade));
}

// The decade ends of a log10Pos slider.
double decadeOf(double v) { return std::log10(std::max(v, 1.0)); }

// The knob: `segments` triangles around the centre, the angles stepped in
// single precision so the rim points match the other panels' knobs.
void appendKnob(std::vector<GeomVertexGPU>& geom, Float2 c, float r, Float4 colour, int segments) {
    if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(r)) return;
    const uint32_t packed = GeomVertexGPU::packColor(colour);
    Float2 previous{c.x + r, c.y};
    for (int i = 1; i <= segments; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(segments) * 2.0f * 3.1415925f;
        const Float2 p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
        geom.emplace_back(c, packed);
        geom.emplace_back(previous, packed);
        geom.emplace_back(p, packed);
        previous = p;
    }
}

std::string groupThousands(const std::string& digits) {
    const bool allDigits =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!allDigits) return digits;  // "inf", "nan"
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets
        // one before the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::vector<AxisGearSliderRow> axisGearSliderRows(std::string_view kind, double range) {
    if (kind == "log") {
        const double upper = nextPowerOfTen(range);
        return {{AppLocalization::lookup("最小値"), "logMin", 1, upper, AxisGearScale::log10Pos},
                {AppLocalization::lookup("最大値"), "logMax", 1, upper, AxisGearScale::log10Pos}};
    }
    // These rows don't depend on range, so one list is built on first use and copied out on each
    // call. The ends of the Width Basis row are exponents: 0 stands for -1 and 3 for -1000.
    static const std::vector<AxisGearSliderRow> biex = {
        {"Positive Decades", "fjPos", 2, 7, AxisGearScale::linear},
        {"Width Basis", "fjWidth", 0, 3, AxisGearScale::negLog10},
        {"Extra Neg. Decades", "fjNeg", 0, 2, AxisGearScale::linear},
    };
    return biex;
}

float axisGearFractionFromValue(double value, double min, double max, AxisGearScale scale) {
    // Keeps the divisions below from dividing by zero. The log rows get here when the range is 1
    // or less, as both their ends are then 1.
    if (min >= max) return 0;
    double f = 0;
    switch (scale) {
        case AxisGearScale::linear:
            f = clamp01((value - min) / (max - min));
            break;
        case AxisGearScale::log10Pos: {
            const double lo = decadeOf(min), hi = decadeOf(max);
            if (hi <= lo) return 0;
            // On a slider from 1 to 1000000, a value of 1000 gives 3 / 6 = 0.5. With a min of 1,
            // raising the value to min keeps zero and negative values out of the logarithm.
            f = clamp01((std::log10(std::max(value, min)) - lo) / (hi - lo));
            break;
        }
        case AxisGearScale::negLog10:
            // Here min and max are already exponents: -100 on 0 to 3 gives 2 / 3. Values above -1,
            // positive ones included, count as exponent 0.
            f = clamp01((std::log10(std::max(-value, 1.0)) - min) / (max - min));
            break;
    }
    return static_cast<float>(f);
}

double axisGearValueFromFraction(float fraction, double min, double max, AxisGearScale scale) {
    // A slider without extent stays at its minimum, as its knob does.
    const double t = min >= max ? 0.0 : static_cast<double>(clamp01(fraction));
    const double p = min + (max - min) * t;
    switch (scale) {
        case AxisGearScale::linear:
            return p;
        case AxisGearScale::negLog10:
            return -std::pow(10.0, p);
        case AxisGearScale::log10Pos: {
            const double lo = decadeOf(min), hi = decadeOf(max);
            // Interpolating the decades makes equal drags equal factors: halfway from 1 to 1000000
            // is 1000, not 500000.
            return std::pow(10.0, lo + t * (hi - lo));
        }
    }
    return p;
}

std::string superscriptDigits(int64_t n) {
    static constexpr std::string_view kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    std::string out;
    for (const char c : std::to_string(n))
        if (c >= '0' && c <= '9') out += kDigits[c - '0'];
    return out;
}

std::string formatAxisGearValue(double value, bool logStyle) {
    // A value that is not a number reads as what it is (inf, nan) rather than
    // as a plausible decade.
    if (logStyle && std::isfinite(value)) {
        if (value <= 1.5) return "10⁰";
        // k is the nearest decade, not the one below: 200 reads 10² and 400 reads 10³. It is used
        // only for values under 1000.
        const int64_t k = std::max<int64_t>(std::llround(std::log10(value)), 0);
        if (value >= 1'000'000) return base::formatFixed(value / 1'000'000, 0) + "M";
        if (value >= 1000) return base::formatFixed(value / 1000, 0) + "K";
        return "10" + superscriptDigits(k);
    }
    // The sign is taken off first, because groupThousands leaves text with a character other than
    // a digit ungrouped; -1000 becomes -1,000.
    if (std::fabs(value) >= 1000) {
        const std::string grouped = groupThousands(base::formatFixed(std::fabs(value), 0));
        return value < 0 ? "-" + grouped : grouped;
    }
    return base::formatFixed(value, 2);
}

AxisGearPopup buildAxisGearPopup(const AxisGearPanelState& state, std::span<const double> values,
                                 WinAnnotGlyphAtlas* atlas, int64_t dpi) {
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    const float W = kWidth * s, titleH = kTitleBarH * s, inset = kInset * s;
    AxisGearPopup out;
    auto& geom = out.geom;
    const auto label = [&](std::string_view text, float x, float y, float size, Float4 colour) {
        appendLabel(text, x, y, size, colour, false, CGRect(), true, atlas, s, out.glyph);
    };

    appendUIRect(geom, 0, 0, W, titleH, kTitleBar);
    label((state.kind == "log" ? "Log: " : "Biex: ") + state.chanName, 8 * s, 6 * s, kTextSize, kWhite);

    const float side = kCloseSide * s;
    const float closeX = W - 4 * s - side, closeY = (titleH - side) / 2;
    const Float2 c{closeX + side / 2, closeY + side / 2};
    const float d = 0.28f * side, stroke = 1.6f * s;
    appendLineQuad(geom, c.x - d, c.y - d, c.x + d, c.y + d, stroke, kWhite);
    appendLineQuad(geom, c.x - d, c.y + d, c.x + d, c.y - d, stroke, kWhite);
    out.hits.push_back({"close", closeX, closeY, side, side, std::nullopt});
    // Ends 4 pixels before the close area at 96 dpi (274 against 278), so a press on the close
    // button can't also fall on the title.
    out.hits.push_back({"title", 0, 0, W - side - 8 * s, titleH, std::nullopt});

    const float trackW = W - 2 * inset;
    float y = titleH + kGap * s;
    const std::vector<AxisGearSliderRow> rows = axisGearSliderRows(state.kind, state.range);
    for (size_t i = 0; i < rows.size(); ++i) {
        const AxisGearSliderRow& row = rows[i];
        const double v = i < values.size() ? values[i] : row.min;
        label(row.label, inset, y, kTextSize, kText);
        // Skips measuring the text when no glyph would come of it. labelWidth has to get the same
        // size, weight and scale as the label, or the value would not end at the right inset.
        if (atlas != nullptr) {
            const std::string text = formatAxisGearValue(v, row.scale == AxisGearScale::log10Pos);
            label(text, W - inset - labelWidth(text, kTextSize, false, s), y, kTextSize, kMuted);
        }
        const float trackTop = y + 20 * s, trackH = 6 * s;
        appendUIRect(geom, inset, trackTop, trackW, trackH, kTrack);
        const float f = axisGearFractionFromValue(v, row.min, row.max, row.scale);
        const float kx = inset + f * trackW;
        if (kx > inset) appendUIRect(geom, inset, trackTop, kx - inset, trackH, kFill);
        appendKnob(geom, {kx, y + 23 * s}, 7 * s, kKnob, kKnobSegments);
        // The hit area is exactly as wide as the track, so the pointer's distance from its left
        // edge divided by its width is the fraction axisGearValueFromFraction expects.
        out.hits.push_back({"slider:" + row.key, inset, y + 14 * s, trackW, 18 * s, std::nullopt});
        y += kRowPitch * s;
    }

    appendUIRect(geom, 0, y + 2 * s, W, 1 * s, kBorder);
    const std::string note = state.kind == "biex"
                                 ? AppLocalization::lookup("FlowJoのBiex設定と同じパラメータ。操作中に全プロットへ反映されます")
                                 : AppLocalization::lookup("スライダー操作中に全プロットへ反映されます");
    label(note, inset, y + 8 * s, kNoteSize, kMuted);

    // At 96 dpi the two log rows end at y = 148 and give a height of 200; the three biexponential
    // rows give 256.
    const float H = y + 2 * s + 6 * s + kFooter * s + kGap * s;
    out.height = H;
    // The body goes under everything, but its height is known only now.
    std::vector<GeomVertexGPU> body;
    appendUIRect(body, 0, titleH, W, H - titleH, kWhite);
    geom.insert(geom.begin(), body.begin(), body.end());
    // Comes after the body and the title bar, which would otherwise paint over the frame.
    appendRectOutline(geom, 0, 0, W, H, 1 * s, kBorder);
    return out;
}
