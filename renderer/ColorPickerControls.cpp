/*
 * Turns colour texts and slider values into coloured triangles, glyphs and named hit rectangles
 * for the picker panel. Colour texts pass through colorPickerRGBA before they are drawn. The
 * slider row is put together from the smaller pieces here: label, blended bands, rim, knob and
 * text field. Geometry order matters, because what is appended later is painted over what came
 * before: the knob must follow the track, and a swatch's ring its fill.
 */
#include "renderer/ColorPickerControls.h"

#include <algorithm>
#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr int kSwatchColumns = 12;
constexpr float kSwatchSide = 18;
constexpr float kSwatchGap = 2;
constexpr float kGridLeft = 10;

constexpr Float4 kNoColourMark{0.93f, 0.2f, 0.2f, 1};
constexpr Float4 kSwatchRim{0.8f, 0.8f, 0.8f, 1};
constexpr Float4 kTrackRim{0.81f, 0.81f, 0.81f, 1};
constexpr Float4 kKnobRim{0.78f, 0.78f, 0.78f, 1};

constexpr float kTrackLeft = 34;  // the margin and the label column
constexpr float kTrackH = 14;
constexpr float kFieldW = 48;
constexpr float kFieldH = 20;
constexpr float kLabelSize = 10;

// Pins a fraction to the track's ends: -0.2 gives 0, while 1.3 and infinity give 1.
float clampedFraction(float f) {
    if (!(f < 1)) return 1;  // NaN lands here too
    return f >= 0 ? f : 0.0f;
}

}  // namespace

Float4 colorPickerRGBA(std::string_view color) {
    // Must come before the hex reading, which would turn the word into black instead of white.
    if (color == "transparent") return {1, 1, 1, 1};
    const ColorMath::RGB c = ColorMath::hexValue(color);
    return {static_cast<float>(c.red) / 255.0f, static_cast<float>(c.green) / 255.0f,
            static_cast<float>(c.blue) / 255.0f, 1};
}

std::vector<ColorPickerTrackStop> colorPickerTrackStops(const std::vector<std::string>& colors) {
    std::vector<ColorPickerTrackStop> out;
    out.reserve(colors.size());
    const size_t n = colors.size();
    for (size_t i = 0; i < n; ++i) {
        // A single colour needs its own case, since 0 / 0 would give a NaN position. Three colours
        // land at 0, 0.5 and 1.
        const float position =
            n == 1 ? 0.0f : static_cast<float>(static_cast<double>(i) / static_cast<double>(n - 1));
        out.push_back({position, colorPickerRGBA(colors[i])});
    }
    return out;
}

void appendColorPickerBlendQuad(std::vector<GeomVertexGPU>& geometry, float x0, float x1, float y, float h,
                                Float4 left, Float4 right) {
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y) || !std::isfinite(h)) return;
    const uint32_t l = GeomVertexGPU::packColor(left), r = GeomVertexGPU::packColor(right);
    // Two triangles sharing the diagonal from top left to bottom right. Left corners all carry l
    // and right corners r, so the blend runs sideways and stays constant down each column.
    geometry.emplace_back(Float2{x0, y}, l);
    geometry.emplace_back(Float2{x1, y}, r);
    geometry.emplace_back(Float2{x1, y + h}, r);
    geometry.emplace_back(Float2{x0, y}, l);
    geometry.emplace_back(Float2{x1, y + h}, r);
    geometry.emplace_back(Float2{x0, y + h}, l);
}

void appendColorPickerLabel(std::string_view text, float x, float y, float size, Float4 color,
                            WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs) {
    appendLabel(text, x, y, size, color, false, CGRect(), true, atlas, s, glyphs);
}

float appendColorPickerSwatchGrid(const std::vector<std::optional<std::string>>& colors, bool allowTransparent,
                                  float s, float y, std::vector<GeomVertexGPU>& geometry,
                                  const ColorPickerPanelState& state, std::vector<UIHit>& hits) {
    // Positions are computed from the swatch number times this pitch instead of being summed up,
    // so rounding does not build up along a row. At s = 1.5 the side is 27, the gap 3 and the
    // pitch 30.
    const double pitch = static_cast<double>(kSwatchSide * s) + static_cast<double>(kSwatchGap * s);
    const float side = kSwatchSide * s;
    const std::string live = ColorMath::normalizeColor(state.liveColor);
    // Counts swatches drawn, not entries visited, so a skipped no-colour entry leaves no hole in
    // the grid.
    int64_t drawn = 0;
    for (const std::optional<std::string>& entry : colors) {
        if (!entry && !allowTransparent) continue;
        // With drawn = 13 the remainder is 1 and the quotient 1: second column, second row, at
        // (30, y + 20) when s = 1.
        const float x = static_cast<float>(static_cast<double>(kGridLeft * s) +
                                           static_cast<double>(drawn % kSwatchColumns) * pitch);
        const float top = static_cast<float>(static_cast<double>(y) +
                                             static_cast<double>(drawn / kSwatchColumns) * pitch);
        if (entry) {
            appendUIRect(geometry, x, top, side, side, colorPickerRGBA(*entry));
        } else {
            appendUIRect(geometry, x, top, side, side, MacColor::controlBackground);
            // The stroke runs from 2 to 16 inside the 18 side, leaving the same margin at both
            // corners.
            appendLineQuad(geometry, x + 2 * s, top + 2 * s, x + 16 * s, top + 16 * s, 1.4f * s, kNoColourMark);
        }
        // Both sides are compared in normalized form, while the hit below keeps the stored
        // spelling. Duplicate entries are each drawn and each ringed when they match.
        const bool selected = (entry ? ColorMath::normalizeColor(*entry) : std::string("transparent")) == live;
        if (selected)
            appendRectOutline(geometry, x, top, side, side, 2 * s, MacColor::accent);
        else
            appendRectOutline(geometry, x, top, side, side, 1 * s, kSwatchRim);
        hits.push_back({"swatch:" + (entry ? *entry : std::string("transparent")), x, top, side, side,
                        entry ? *entry : AppLocalization::lookup("色なし（透明）")});
        ++drawn;
    }
    // Without this return an empty grid would claim a row: -1 / 12 truncates to 0, and adding 1
    // gives one row.
    if (drawn == 0) return 0;
    // Rounds up to whole rows: 12 swatches give 1 and 13 give 2. The gap under the last row is
    // then taken off, so 13 swatches at s = 1 are 2 * 20 - 2 = 38 high.
    const int64_t rows = (drawn - 1) / kSwatchColumns + 1;
    return static_cast<float>(static_cast<double>(rows) * pitch - static_cast<double>(kSwatchGap * s));
}

void appendColorPickerSliderKnob(float x, float trackY, float trackH, float s, std::vector<GeomVertexGPU>& geometry) {
    // Centred on x, so at either end of the track half the knob, 5 wide, hangs over the edge.
    const float kx = x - 5 * s, ky = trackY - 4 * s, kw = 10 * s, kh = trackH + 8 * s;
    appendUIRect(geometry, kx, ky, kw, kh, MacColor::controlBackground);
    appendRectOutline(geometry, kx, ky, kw, kh, 1 * s, kKnobRim);
}

void appendColorPickerSliderRow(std::string_view key, std::string_view label, float rowY, float fraction,
                                const std::vector<ColorPickerTrackStop>& track, WinAnnotGlyphAtlas* atlas, float s,
                                std::vector<AnnotGlyphVertex>& glyphs, float W, std::vector<GeomVertexGPU>& geometry,
                                std::vector<UIHit>& hits, const std::map<std::string, FieldLiveState>& fieldTexts) {
    appendColorPickerLabel(label, kGridLeft * s, rowY + 4 * s, kLabelSize, MacColor::textSecondary, atlas, s, glyphs);

    const float x0 = kTrackLeft * s, t = rowY + 2 * s, th = kTrackH * s;
    // The 98 is the track's left 34, a gap of 6, the field's 48 and a right margin of 10. A panel
    // 300 wide gets a track of 202. The floor of 30 keeps the width positive in a very narrow
    // panel.
    const float tw = std::max(W - 98 * s, 30 * s);
    // Written as i + 1 < size so that an empty track does not wrap the unsigned count. Fewer than
    // two stops leave just the rim and the knob.
    for (size_t i = 0; i + 1 < track.size(); ++i) {
        const ColorPickerTrackStop& a = track[i];
        const ColorPickerTrackStop& b = track[i + 1];
        appendColorPickerBlendQuad(geometry, x0 + tw * a.position, x0 + tw * b.position, t, th, a.color, b.color);
    }
    appendRectOutline(geometry, x0, t, tw, th, 1 * s, kTrackRim);
    appendColorPickerSliderKnob(x0 + tw * clampedFraction(fraction), t, th, s, geometry);
    const std::string name(key);
    // As wide as the track but as high as the knob: 14 plus 4 above and 4 below is 22.
    hits.push_back({"slider:" + name, x0, t - 4 * s, tw, 22 * s, std::nullopt});

    const std::string fieldId = "field:" + name;
    const auto live = fieldTexts.find(fieldId);
    // A shared idle state lets the draw call below bind a reference in both cases, without
    // copying, when the key has no live entry.
    static const FieldLiveState kIdle;
    const float fx = x0 + tw + 6 * s, fy = t - 3 * s, fw = kFieldW * s, fh = kFieldH * s;
    // The field's own insets, rim widths and caret are device pixels, as in
    // every other custom-drawn text field.
    drawUITextField(geometry, glyphs, fx, fy, fw, fh, kLabelSize, s, live == fieldTexts.end() ? kIdle : live->second,
                    atlas);
    hits.push_back({fieldId, fx, fy, fw, fh, std::nullopt});
}
