/*
 * Lays out the gradient tab from top to bottom, moving one running y past each block and returning
 * where the next row of the panel may start. The blocks are the kind selector, the recent
 * gradients, the bar with its markers, the reset button, the selected stop's controls and the
 * sliders of the chosen kind. Blocks that do not apply take no height, so everything under them
 * moves up. The bar blends stops sorted by position, while the markers follow the stored order
 * because their hit names carry list indices.
 */
#include "renderer/ColorPickerGradientEditor.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "base/AppLocalization.h"
#include "renderer/ColorPickerControls.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr Float4 kSelectedFill{0.90f, 0.94f, 1.00f, 1.0f};
constexpr Float4 kPreviewRim{0.70f, 0.70f, 0.70f, 1.0f};
constexpr Float4 kCheckerGrey{0.867f, 0.867f, 0.867f, 1.0f};
constexpr Float4 kDeleteRed{0.93f, 0.20f, 0.20f, 1.0f};
constexpr Float4 kTransparentWhite{1, 1, 1, 0};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kAccent = MacColor::accent;
constexpr Float4 kRim = MacColor::border;

constexpr float kCaptionSize = 10;
constexpr float kSmallSize = 9.5f;
constexpr float kBarH = 28;
constexpr float kRowPitch = 28;
constexpr int kMaxRecentPreviews = 8;
constexpr int kMarkerSegments = 14;
// The markers' rim points use this value of pi, shared with the other round
// knobs of the tool panels so their outlines match to the bit.
constexpr float kMarkerPi = 3.1415925f;
constexpr float kCheckerCell = 6;
// The bar is a few dozen cells wide and five high at any scale; this only
// guards the loops against a scale that is not a number.
constexpr int kMaxCheckerCells = 1024;

// Ascending; NaN after every number, so the comparison stays a strict weak
// ordering whatever the stops hold.
bool positionBefore(double a, double b) {
    // Testing a first makes two NaNs equal in both directions, so a stable sort leaves them in
    // stored order.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Bundles the scale, the atlas and the caller's lists so the helpers need few arguments. The lists
// are held by reference, so an Output must not outlive the call that made it.
struct Output {
    float s;
    WinAnnotGlyphAtlas* atlas;
    std::vector<GeomVertexGPU>& geometry;
    std::vector<AnnotGlyphVertex>& glyphs;
    std::vector<UIHit>& hits;

    void label(std::string_view text, float x, float y, float size, Float4 colour) {
        appendColorPickerLabel(text, x, y, size, colour, atlas, s, glyphs);
    }

    // A white button with a grey rim and a caption 8 in from its left edge.
    void button(const std::string& id, std::string_view caption, float x, float y, float w, float h) {
        appendUIRect(geometry, x, y, w, h, kWhite);
        appendRectOutline(geometry, x, y, w, h, 1 * s, kRim);
        label(caption, x + 8 * s, y + (h - 13 * s) / 2, kCaptionSize, kInk);
        hits.push_back({id, x, y, w, h, std::nullopt});
    }
};

float toFloat(double v) { return static_cast<float>(v); }

void appendCheckerboard(std::vector<GeomVertexGPU>& geometry, float left, float top, float w, float h, float s) {
    const float cell = kCheckerCell * s;
    // A zero cell would keep both loops from advancing until the cell limit stopped them. The
    // negated test also turns away NaN.
    if (!(cell > 0) || !std::isfinite(cell)) return;
    const float right = left + w, bottom = top + h;
    for (int r = 0; r < kMaxCheckerCells; ++r) {
        const float cy = top + static_cast<float>(r) * cell;
        if (!(cy < bottom)) break;
        // The last row and column are cut at the bar's edge. At s = 1 a bar of 280 by 28 gets four
        // full rows of 6 and one of 4, and 46 full columns and one of 4.
        const float ch = std::min(cell, bottom - cy);
        for (int c = 0; c < kMaxCheckerCells; ++c) {
            const float cx = left + static_cast<float>(c) * cell;
            if (!(cx < right)) break;
            const float cw = std::min(cell, right - cx);
            // The parity of row plus column alternates the colours both ways, starting with grey
            // at the top left.
            appendUIRect(geometry, cx, cy, cw, ch, (r + c) % 2 == 1 ? kWhite : kCheckerGrey);
        }
    }
}

// Draws a filled disc as a fan of 14 triangles around the centre, then 14 line pieces along the
// rim. The ring is appended after the fill so that it covers the disc's edge.
void appendStopMarker(std::vector<GeomVertexGPU>& geometry, float cx, float cy, float r, Float4 fill, float ringWidth,
                      Float4 ring) {
    std::vector<Float2> rim;
    rim.reserve(kMarkerSegments + 1);
    // Runs one past the segment count: the 15th point closes the circle, so the loops below can
    // read k + 1 without wrapping.
    for (int k = 0; k <= kMarkerSegments; ++k) {
        const float a = static_cast<float>(k) * 2 * kMarkerPi / static_cast<float>(kMarkerSegments);
        rim.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    const uint32_t packed = GeomVertexGPU::packColor(fill);
    for (int k = 0; k < kMarkerSegments; ++k) {
        geometry.emplace_back(Float2{cx, cy}, packed);
        geometry.emplace_back(rim[static_cast<size_t>(k)], packed);
        geometry.emplace_back(rim[static_cast<size_t>(k) + 1], packed);
    }
    for (int k = 0; k < kMarkerSegments; ++k) {
        const Float2 p = rim[static_cast<size_t>(k)], q = rim[static_cast<size_t>(k) + 1];
        appendLineQuad(geometry, p.x, p.y, q.x, q.y, ringWidth, ring);
    }
}

void appendRecentPreview(Output& out, const Gradient& gradient, float x, float y, size_t index) {
    const float s = out.s, w = 24 * s, h = 16 * s;
    // White shows beside the first and last stops, and fills the whole preview when the gradient
    // has fewer than two.
    appendUIRect(out.geometry, x, y, w, h, kWhite);
    const std::vector<GradientStop> sorted =
        sortGradientStopsByPos(gradient.stops.value_or(std::vector<GradientStop>{}));
    std::vector<ColorPickerTrackStop> track;
    track.reserve(sorted.size());
    // A missing position must read as 0 here just as in the sort, or the bands could run
    // backwards. A missing colour becomes black.
    for (const GradientStop& stop : sorted)
        track.push_back({toFloat(stop.pos.value_or(0)), colorPickerRGBA(stop.color.value_or("#000000"))});
    for (size_t i = 0; i + 1 < track.size(); ++i)
        appendColorPickerBlendQuad(out.geometry, x + w * track[i].position, x + w * track[i + 1].position, y, h,
                                   track[i].color, track[i + 1].color);
    appendRectOutline(out.geometry, x, y, w, h, 1 * s, kPreviewRim);
    // The index counts from the start of state.gradRecents, so the hit names an entry in that
    // list.
    out.hits.push_back({"gradrecent:" + std::to_string(index), x, y, w, h,
                        AppLocalization::lookup("最近使ったグラデーション")});
}

}  // namespace

std::vector<CPGradStop> sortColorPickerStopsByPos(const std::vector<CPGradStop>& stops) {
    std::vector<CPGradStop> sorted = stops;
    // Stability matters for hard edges. With red and then blue both stored at 0.5, the band on the
    // left ends in red and the one on the right begins in blue; swapping them would change the
    // picture.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CPGradStop& a, const CPGradStop& b) { return positionBefore(a.pos, b.pos); });
    return sorted;
}

std::vector<GradientStop> sortGradientStopsByPos(const std::vector<GradientStop>& stops) {
    std::vector<GradientStop> sorted = stops;
    std::stable_sort(sorted.begin(), sorted.end(), [](const GradientStop& a, const GradientStop& b) {
        // The default is applied inside the comparison alone, so the returned stops still have
        // their positions missing.
        return positionBefore(a.pos.value_or(0), b.pos.value_or(0));
    });
    return sorted;
}

float appendColorPickerGradientEditor(const ColorPickerPanelState& state, float y, float s, float W,
                                      WinAnnotGlyphAtlas* atlas,
                                      const std::map<std::string, FieldLiveState>& fieldTexts,
                                      std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs,
                                      std::vector<UIHit>& hits) {
    Output out{s, atlas, geometry, glyphs, hits};
    // Wi is the width inside a margin of 10 on each side: 280 in a panel 300 wide at s = 1.
    const float left = 10 * s, Wi = W - 20 * s;

    // Kind selector.
    const std::pair<std::string, std::string_view> kinds[] = {
        {AppLocalization::lookup("なし"), ""},
        {AppLocalization::lookup("線形"), "linear"},
        {AppLocalization::lookup("円形"), "radial"},
    };
    // Three equal buttons share what two gaps of 6 leave: (280 - 12) / 3 is about 89.3 at s = 1.
    const float ow = (Wi - 2 * 6 * s) / 3, oh = 22 * s;
    for (size_t i = 0; i < std::size(kinds); ++i) {
        const auto& [caption, value] = kinds[i];
        const float x = left + static_cast<float>(i) * (ow + 6 * s);
        const bool selected = state.gradType == value;
        appendUIRect(geometry, x, y, ow, oh, selected ? kSelectedFill : kWhite);
        appendRectOutline(geometry, x, y, ow, oh, 1 * s, selected ? kAccent : kRim);
        out.label(caption, x + 8 * s, y + (oh - 13 * s) / 2, kCaptionSize, kInk);
        hits.push_back({"gtype:" + std::string(value), x, y, ow, oh, std::nullopt});
    }
    y += oh + 8 * s;

    if (!state.gradRecents.empty()) {
        out.label(AppLocalization::lookup("最近:"), left, y + 3 * s, kSmallSize, kMuted);
        // Eight previews fit the width: at s = 1 the last starts at 44 + 7 * 28 = 240 and ends at
        // 264, left of the margin at 290. Later entries are left out, so the indices of those
        // shown stay valid.
        const size_t shown = std::min(state.gradRecents.size(), static_cast<size_t>(kMaxRecentPreviews));
        for (size_t i = 0; i < shown; ++i)
            appendRecentPreview(out, state.gradRecents[i], 44 * s + static_cast<float>(i) * 28 * s, y, i);
        y += 16 * s + 8 * s;
    }

    // With no kind chosen a hint takes the place of the editor, and no bar, marker or slider hits
    // are added.
    if (state.gradType.empty()) {
        out.label(AppLocalization::lookup("「線形」または「円形」を選ぶとグラデーションを編集できます"), left, y,
                  kSmallSize, kMuted);
        return y + 18 * s + 6 * s;
    }

    // The bar: the gradient over a checkerboard that shows outside the first
    // and the last stop.
    const float b = y, barH = kBarH * s;
    // Must be drawn before the bands. They are opaque, since colorPickerRGBA returns alpha 1, so a
    // stop's opacity does not show on the bar. With fewer than two stops the checkerboard stays
    // fully visible.
    appendCheckerboard(geometry, left, b, Wi, barH, s);
    const std::vector<CPGradStop> sorted = sortColorPickerStopsByPos(state.gradStops);
    // Maps a position to a panel x: at s = 1 and W = 300, 0.25 gives 10 + 280 * 0.25 = 80.
    const auto along = [&](double pos) { return toFloat(static_cast<double>(left) + static_cast<double>(Wi) * pos); };
    // Stops with a NaN position sit at the end of the sorted list, and the blend function drops
    // every band that touches one.
    for (size_t i = 0; i + 1 < sorted.size(); ++i)
        appendColorPickerBlendQuad(geometry, along(sorted[i].pos), along(sorted[i + 1].pos), b, barH,
                                   colorPickerRGBA(sorted[i].color), colorPickerRGBA(sorted[i + 1].color));
    appendRectOutline(geometry, left, b, Wi, barH, 1 * s, kRim);
    hits.push_back({"gradbar", left, b, Wi, barH, std::nullopt});

    // Markers in stored order, so that hit indices are indices into the list.
    const CPGradStop* selected = selectedColorPickerStop(state);
    for (size_t i = 0; i < state.gradStops.size(); ++i) {
        const CPGradStop& stop = state.gradStops[i];
        const float cx = along(stop.pos), cy = b + barH + 8 * s;
        // A stop at no position has no place on the bar to draw or grab.
        if (!std::isfinite(cx)) continue;
        const bool isSelected = selected == &stop;
        // The delete colour applies to the selected marker alone; the others keep the ink ring.
        const Float4 ring = isSelected ? (state.gradStopWillDelete ? kDeleteRed : kAccent) : kInk;
        appendStopMarker(geometry, cx, cy, 6 * s, colorPickerRGBA(stop.color), (isSelected ? 2 : 1) * s, ring);
        // Larger than the disc of 12 it surrounds: 16 wide and 20 high, starting at the bar's
        // bottom edge so that it does not cover the bar. A stop skipped above still uses up its
        // index.
        hits.push_back({"gradstop:" + std::to_string(i), cx - 8 * s, b + barH, 16 * s, 20 * s, std::nullopt});
    }

    // Starts where the markers' hit areas end, 20 below the bar, so the two do not overlap.
    const float t = b + barH + 20 * s;
    out.button("gradreset", AppLocalization::lookup("ポイントをリセット"), left, t, 130 * s, 22 * s);
    y = t + 22 * s + 8 * s;

    if (selected != nullptr) {
        out.label(AppLocalization::lookup("色"), left, y + 6 * s, kSmallSize, kMuted);
        const float sx = 34 * s, sw = 40 * s, sh = 20 * s;
        appendUIRect(geometry, sx, y, sw, sh, colorPickerRGBA(selected->color));
        appendRectOutline(geometry, sx, y, sw, sh, 1 * s, kRim);
        hits.push_back({"gradcolor", sx, y, sw, sh, std::nullopt});
        // Offered from three stops up, because the bar needs two stops to form a band.
        if (state.gradStops.size() > 2)
            out.button("gradstopdel", AppLocalization::lookup("stop削除"), 84 * s, y - 1 * s, 70 * s, 22 * s);
        // The position is used directly as the fraction. The row pins values outside 0 to 1 to the
        // track's ends, and a NaN position, which has no marker, puts the knob at the right.
        appendColorPickerSliderRow("gpos", AppLocalization::lookup("位置%"), y + kRowPitch * s, toFloat(selected->pos),
                                   {{0, kWhite}, {1, kInk}}, atlas, s, glyphs, W, geometry, hits, fieldTexts);
        // Runs from fully clear to the stop's colour at full alpha, so the knob alone tells the
        // current opacity.
        const std::vector<ColorPickerTrackStop> opacityTrack = {{0, kTransparentWhite},
                                                                {1, colorPickerRGBA(selected->color)}};
        appendColorPickerSliderRow("gop", AppLocalization::lookup("不透明%"), y + 2 * kRowPitch * s,
                                   toFloat(selected->opacity), opacityTrack, atlas, s, glyphs, W, geometry, hits,
                                   fieldTexts);
        // Three pitches: the colour line, the position row and the opacity row.
        y += 3 * kRowPitch * s;
    }

    const std::vector<ColorPickerTrackStop> kindTrack = {{0, kMuted}, {1, kAccent}};
    const auto row = [&](std::string_view key, const std::string& label, int i, double fraction) {
        appendColorPickerSliderRow(key, label, y + static_cast<float>(i) * kRowPitch * s, toFloat(fraction), kindTrack,
                                   atlas, s, glyphs, W, geometry, hits, fieldTexts);
    };
    if (state.gradType == "linear") {
        // fmod keeps the sign of its first argument, hence the added turn and the second fmod. -90
        // becomes 270 and puts the knob at 0.75; 450 becomes 90, and 360 becomes 0 at the left
        // end.
        const double a = std::fmod(std::fmod(state.gradAngle, 360.0) + 360.0, 360.0);
        row("gangle", AppLocalization::lookup("角度°"), 0, a / 360);
        return y + kRowPitch * s + 6 * s;
    }
    // Reached by every non-empty kind other than "linear".
    row("gcx", AppLocalization::lookup("中心X%"), 0, state.gradCx);
    row("gcy", AppLocalization::lookup("中心Y%"), 1, state.gradCy);
    // Maps 0.2 to 3.0 onto the track, so an aspect of 1 sits at 0.8 / 2.8, about 0.29. Code that
    // turns a knob position back into a value has to use the same range.
    row("gaspect", AppLocalization::lookup("楕円(縦/横)"), 2, (state.gradAspect - 0.2) / 2.8);
    // Maps 0.1 to 2.0 onto the track: a radius of 0.5 sits at 0.4 / 1.9, about 0.21.
    row("gradius", AppLocalization::lookup("半径%"), 3, (state.gradRadius - 0.1) / 1.9);
    return y + 4 * kRowPitch * s + 6 * s;
}
