/*
 * Draws the small panel controls by appending triangles, glyphs and hit boxes to lists the caller
 * passes in; nothing is kept between calls. A slider row with a value is first reduced to a
 * fraction and then handed to the general row function, which adds label, slider, slider hit, text
 * field and field hit in that order. Wrapped text is drawn and measured from one shared text
 * model, so the two agree for the same size, width and scale.
 */
#include "renderer/PanelControls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/AdjustPanelModel.h"
#include "renderer/MacColor.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr Float4 kTrack{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFill{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnob = MacColor::accentLight;

// Only the size is multiplied by s here; wrapWidth goes in as it is and has to be in device pixels
// already.
TextLayout::Model wrappedModel(std::string_view text, float size, float wrapWidth, float s, std::string color) {
    TextLayout::Model m;
    m.text = std::string(text);
    m.sizePt = static_cast<double>(size * s);
    m.color = std::move(color);
    m.align = "left";
    m.autoWidth = false;
    m.w = static_cast<double>(wrapWidth);
    m.noWrap = false;
    m.opacity = 1;
    return m;
}

}  // namespace

void appendSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, float t) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    appendUIRect(geometry, x, y, w, h, kTrack);
    // A NaN fails both comparisons and so ends at 1; -0.2 gives 0 and 1.5 gives 1.
    const float c = (t >= 0 && t < 1) ? t : (t < 0 ? 0.0f : 1.0f);
    const float e = x + w * c;
    if (e > x) appendUIRect(geometry, x, y, e - x, h, kFill);
    const Float2 centre{e, y + 0.5f * h};
    // The knob is taller than the track: at h = 14 the radius is 9.8, so it stands out 2.8 above
    // and below.
    const float r = 0.7f * h;
    const uint32_t knob = GeomVertexGPU::packColor(kKnob);
    Float2 previous{e + r, centre.y};
    for (int i = 1; i <= 10; ++i) {
        const float a = static_cast<float>(i) / 10.0f * 2.0f * 3.1415925f;
        const Float2 p{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
        geometry.emplace_back(centre, knob);
        geometry.emplace_back(previous, knob);
        geometry.emplace_back(p, knob);
        previous = p;
    }
}

void appendPanelText(std::string_view text, float x, float y, float size, Float4 color, WinAnnotGlyphAtlas* atlas,
                     float s, std::vector<AnnotGlyphVertex>& glyphs) {
    appendLabel(text, x, y, size, color, false, CGRect{}, true, atlas, s, glyphs);
}

void appendWrappedPanelText(std::string_view text, float x, float y, float wrapWidth, float size, Float4 color,
                            WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs) {
    if (atlas == nullptr || text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    const TextLayout::Result result =
        TextLayout::layout(wrappedModel(text, size, wrapWidth, s, ColorMath::hexString(color.r, color.g, color.b)));
    std::vector<GeomVertexGPU> boxGeometry;  // panel text has no box fill
    emitAnnotTextGlyphs(result, x, y, 0, std::nullopt, false, false, *atlas, glyphs, boxGeometry);
}

float measureWrappedPanelText(std::string_view text, float size, float wrapWidth, float s) {
    // std::max would return a NaN wrap width unchanged, because its comparison with 1 is false, so
    // NaN is caught first.
    const float w = std::isnan(wrapWidth) ? 1.0f : std::max(wrapWidth, 1.0f);
    const auto h = static_cast<float>(TextLayout::layout(wrappedModel(text, size, w, s, "#000")).bh);
    return std::isfinite(h) ? h : 0;
}

void appendSliderFieldRow(const std::string& sliderId, const std::string& fieldId, std::string_view label, float y,
                          float fraction, float fieldWidth, const std::map<std::string, FieldLiveState>& fieldTexts,
                          WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs, float W,
                          std::vector<GeomVertexGPU>& geometry, std::vector<UIHit>& hits) {
    appendPanelText(label, 10 * s, y + 4 * s, 10, MacColor::textSecondary, atlas, s, glyphs);

    const float sx = 10 * s, sy = y + 17 * s, sh = 14 * s;
    // Taken off W are the left margin, the field, the gap and the right margin. With W = 300, s =
    // 1 and a field of 48 this leaves 226: the slider runs from 10 to 236 and the field from 242
    // to 290.
    const float rest = W - 10 * s - fieldWidth - 6 * s - 10 * s;
    const float sw = std::isnan(rest) ? 30 * s : std::max(30 * s, rest);
    appendSliderGeom(geometry, sx, sy, sw, sh, fraction);
    // The hit reaches 4 s above and below the track, which also takes in the full height of the
    // knob.
    hits.push_back(UIHit{sliderId, sx, y + 13 * s, sw, 22 * s, std::nullopt});

    const float fx = sx + sw + 6 * s, fy = y + 14 * s, fh = 20 * s;
    const auto it = fieldTexts.find(fieldId);
    const FieldLiveState field = it == fieldTexts.end() ? FieldLiveState{} : it->second;
    drawUITextField(geometry, glyphs, fx, fy, fieldWidth, fh, 10, s, field, atlas);
    hits.push_back(UIHit{fieldId, fx, fy, fieldWidth, fh, std::nullopt});
}

void appendSliderRow(const std::string& sliderId, const std::string& fieldId, std::string_view label, float y,
                     double value, double min, double max, WinAnnotGlyphAtlas* atlas, float s,
                     std::vector<AnnotGlyphVertex>& glyphs, float W, std::vector<GeomVertexGPU>& geometry,
                     std::vector<UIHit>& hits, const AdjustPanelContext& context) {
    // The floor of 0.0001 keeps an empty range from dividing by zero. A value of 8 between 2 and
    // 12 gives 0.6; results outside 0 to 1 are passed on and clamped when the slider is drawn.
    const auto t = static_cast<float>((value - min) / std::max(max - min, 0.0001));
    appendSliderFieldRow(sliderId, fieldId, label, y, t, 52 * s, context.fieldTexts, atlas, s, glyphs, W, geometry,
                         hits);
}

void appendToggleButton(const std::string& id, std::string_view caption, float x, float y, float w, float h,
                        bool checked, std::vector<GeomVertexGPU>& geometry, float s, WinAnnotGlyphAtlas* atlas,
                        std::vector<AnnotGlyphVertex>& glyphs, std::vector<UIHit>& hits) {
    appendUIRect(geometry, x, y, w, h, checked ? MacColor::accent : MacColor::controlBackground);
    appendUIRectOutline(geometry, x, y, w, h, s, checked ? MacColor::accent : MacColor::border);
    const float tw = measurePanelText(caption, 11, s);
    // The vertical centring takes the text line as 13 s high: with h = 24 and s = 1 the caption
    // starts 5.5 below the button's top.
    appendPanelText(caption, x + (w - tw) * 0.5f, y + (h - 13 * s) * 0.5f, 11,
                    checked ? MacColor::controlBackground : MacColor::textPrimary, atlas, s, glyphs);
    hits.push_back(UIHit{id, x, y, w, h, std::nullopt});
}
