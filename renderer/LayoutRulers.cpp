/*
 * Builds the rulers along the top and left of a canvas as triangles and label glyphs. The builder
 * checks its input, lays down backgrounds and border lines, then runs the same tick routine once
 * per axis. That routine converts the ruler's window span to design pixels, gets ticks for it from
 * RulerMetrics and maps each one back with the same zoom and offset, so both conversions must
 * change together. RulerAxis holds what differs between the two rulers, RulerBox what they share.
 */
#include "renderer/LayoutRulers.h"

#include <cmath>
#include <optional>
#include <string>

#include "VeziDova/layout/RulerMetrics.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 opaque(int r, int g, int b) {
    return Float4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                  1.0f);
}

constexpr Float4 kBackground = opaque(247, 249, 251);
constexpr Float4 kBorder = opaque(197, 204, 214);
constexpr Float4 kMajorTick = opaque(29, 39, 51);
constexpr Float4 kMinorTick = opaque(107, 120, 136);

// Sizes in pixels at 96 DPI.
constexpr float kMinorLength = 4;
constexpr float kMajorLength = 8;
constexpr float kLabelPt = 9;
constexpr float kLabelSpacing = 48;
constexpr float kHorizontalLabelTop = 2;
constexpr float kVerticalLabelInset = 18;

// One ruler: the window span it covers along its own direction (the ticks
// outside it, with a pixel of slack, are not drawn) and the window position
// of the design origin on that axis.
struct RulerAxis {
    bool vertical = false;
    float start = 0;
    float end = 0;
    float offset = 0;
};

struct RulerBox {
    float t = 0;   // ruler thickness: the canvas's left edge
    float ct = 0;  // the canvas's top edge
    float y0 = 0;  // the horizontal ruler's top edge
    float s = 1;   // DPI scale
};

// One unwrapped line of automatic width, so the laid-out width is that of the text itself and can
// be halved to centre it on a tick.
TextLayout::Model labelModel(const std::string& text, float s) {
    TextLayout::Model m;
    m.text = text;
    m.sizePt = static_cast<double>(kLabelPt * s);
    m.color = ColorMath::hexString(kMajorTick.r, kMajorTick.g, kMajorTick.b);
    m.align = "left";
    m.autoWidth = true;
    m.noWrap = true;
    m.opacity = 1;
    return m;
}

void appendLabel(const std::string& text, const RulerAxis& axis, const RulerBox& box, float at,
                 WinAnnotGlyphAtlas& atlas, std::vector<AnnotGlyphVertex>& glyphs) {
    const TextLayout::Result laid = TextLayout::layout(labelModel(text, box.s));
    if (laid.runsLocal.empty()) return;
    const auto w = static_cast<float>(laid.w);
    const auto h = static_cast<float>(laid.bh);
    std::vector<GeomVertexGPU> boxFill;  // stays empty: the label model has no box fill
    if (!axis.vertical) {
        emitAnnotTextGlyphs(laid, at - w / 2, box.y0 + kHorizontalLabelTop * box.s, 0, std::nullopt, false, false,
                            atlas, glyphs, boxFill);
        return;
    }
    // Turned a quarter counter-clockwise about its own centre, so it reads
    // bottom to top, centred on the tick.
    const float cx = box.t - kVerticalLabelInset * box.s;
    // The text is placed unturned around (cx, at) and turned about that same point, so its centre
    // stays put. With cx = 6, at = 100 and a 20 by 10 label, it ends up covering x 1 to 11 and y
    // 90 to 110.
    emitAnnotTextGlyphs(laid, cx - w / 2, at - h / 2, -90, Float2(cx, at), false, false, atlas, glyphs, boxFill);
}

// Marks end at the canvas edge and grow away from it: with ct = 100 a length of 8 covers y 92 to
// 100. Only the length follows the DPI; the thickness stays one pixel.
void appendTickMark(const RulerAxis& axis, const RulerBox& box, float at, float length, Float4 color,
                    std::vector<GeomVertexGPU>& geometry) {
    if (axis.vertical)
        appendUIRect(geometry, box.t - length, at, length, 1, color);
    else
        appendUIRect(geometry, at, box.ct - length, 1, length, color);
}

void appendRulerTicks(const RulerAxis& axis, const RulerBox& box, float zoom, double unitsPerInch,
                      double printScale, WinAnnotGlyphAtlas* atlas, LayoutRulerGeometry& out) {
    // The inverse of the mapping in place. A ruler starting at 20 with offset 120 and zoom 2
    // begins at design pixel -50, left of the origin.
    const double lo = (static_cast<double>(axis.start) - axis.offset) / zoom;
    const double hi = (static_cast<double>(axis.end) - axis.offset) / zoom;
    // A window that ends before the ruler starts gives a reversed span and so no ticks; NaN ends
    // here too.
    if (!(lo < hi)) return;
    const RulerMetrics::Ticks ticks =
        RulerMetrics::ticks(lo, hi, zoom, unitsPerInch, printScale, static_cast<double>(kLabelSpacing * box.s));

    // The window pixel of a tick, or nothing when it lies outside the ruler.
    auto place = [&](const RulerMetrics::Tick& tick) -> std::optional<float> {
        // Rounded so that one-pixel marks fall on whole pixels: design pixel 33.3 at zoom 1.5 and
        // offset 20 gives 69.95, drawn at 70.
        const float at = std::round(static_cast<float>(tick.designPx) * zoom + axis.offset);
        if (!(at >= axis.start - 1 && at <= axis.end + 1)) return std::nullopt;
        return at;
    };

    // Minor ticks go in first, so a major tick at the same pixel comes after them in the list.
    for (const RulerMetrics::Tick& tick : ticks.minor)
        if (const auto at = place(tick)) appendTickMark(axis, box, *at, kMinorLength * box.s, kMinorTick, out.geometry);
    for (const RulerMetrics::Tick& tick : ticks.major) {
        const auto at = place(tick);
        if (!at) continue;
        appendTickMark(axis, box, *at, kMajorLength * box.s, kMajorTick, out.geometry);
        if (atlas != nullptr && tick.label && !tick.label->empty())
            appendLabel(*tick.label, axis, box, *at, *atlas, out.glyphs);
    }
}

}  // namespace

LayoutRulerGeometry buildLayoutRulerGeometry(float zoom, float offsetX, float offsetY, float rulerThickness,
                                             float contentTop, int64_t windowWidth, int64_t windowHeight,
                                             int64_t dpi, WinAnnotGlyphAtlas* atlas, double unitsPerInch,
                                             double printScale) {
    LayoutRulerGeometry out;
    const float t = rulerThickness, ct = contentTop;
    // ct > t leaves room above the canvas for a top ruler as thick as the left one, and zoom must
    // be positive because the tick span is divided by it. Failing any test returns empty lists.
    if (!(t > 0) || !(ct > t) || !std::isfinite(t) || !std::isfinite(ct) || windowWidth <= 0 || windowHeight <= 0 ||
        !(zoom > 0))
        return out;
    const auto W = static_cast<float>(windowWidth);
    const auto H = static_cast<float>(windowHeight);
    const RulerBox box{t, ct, ct - t, dpi > 0 ? static_cast<float>(static_cast<double>(dpi) / 96.0) : 1.0f};

    // Top strip, left strip and corner meet without overlapping. For t = 20, ct = 100 and an 800
    // by 600 window they are x 20-800 by y 80-100, x 0-20 by y 100-600, and x 0-20 by y 80-100.
    if (W - t > 0) appendUIRect(out.geometry, t, box.y0, W - t, ct - box.y0, kBackground);
    if (H - ct > 0) appendUIRect(out.geometry, 0, ct, t, H - ct, kBackground);
    appendUIRect(out.geometry, 0, box.y0, t, ct - box.y0, kBackground);

    // The border lines take the rulers' last pixel, here y = ct - 1 and x = t - 1, so they cover
    // nothing of the canvas.
    if (W - t > 0) appendUIRect(out.geometry, t, ct - 1, W - t, 1, kBorder);
    if (H - box.y0 > 0) appendUIRect(out.geometry, t - 1, box.y0, 1, H - box.y0, kBorder);

    // The spans start at t and ct, not at 0, which keeps tick marks out of the corner but for the
    // one pixel of slack.
    appendRulerTicks({false, t, W, offsetX}, box, zoom, unitsPerInch, printScale, atlas, out);
    appendRulerTicks({true, ct, H, offsetY}, box, zoom, unitsPerInch, printScale, atlas, out);
    return out;
}
