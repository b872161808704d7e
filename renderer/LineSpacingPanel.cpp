/*
 * Builds the panel with a short-lived Builder that carries the inputs, the scale and the record
 * being filled through its steps. The title bar comes first, then a radio row and a slider row for
 * each mode, and last the body and outline. The mode string decides which radio is filled and
 * which slider row is coloured and gets hits; the other row is still drawn, but pale. Row
 * positions are fixed offsets, so the height does not depend on the content. Apart from the title,
 * coordinates reach the helpers already scaled by s.
 */
#include "renderer/LineSpacingPanel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/AppLocalization.h"
#include "renderer/MacColor.h"
#include "renderer/PanelControls.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr float kWidth = 300;
constexpr float kTitleH = 26;
constexpr float kFieldW = 46;
constexpr float kFieldH = 20;
constexpr float kUnitSize = 9.5f;
// One step below the nearest single-precision pi, as the other round marks
// of the panels use, so rims match them to the bit.
constexpr float kPi = 3.1415925f;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kAccent = MacColor::accent;
constexpr Float4 kRim = MacColor::border;
constexpr Float4 kPale = MacColor::separator;
constexpr Float4 kTrack{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFill{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnob = MacColor::accentLight;

// Point i of k on a circle, starting at the right. As y points down, rising i runs clockwise on
// screen: with k = 12, i = 3 is the lowest point.
Float2 rim(Float2 c, float r, int i, int k) {
    const float a = static_cast<float>(i) / static_cast<float>(k) * 2.0f * kPi;
    return {c.x + r * std::cos(a), c.y + r * std::sin(a)};
}

// Fills a disc with k separate triangles that share the centre, 3k vertices in all. Each one
// starts at the previous rim point, so there are no gaps between them.
void appendFan(std::vector<GeomVertexGPU>& g, Float2 c, float r, int k, Float4 colour) {
    const uint32_t packed = GeomVertexGPU::packColor(colour);
    Float2 prev{c.x + r, c.y};
    for (int i = 1; i <= k; ++i) {
        const Float2 p = rim(c, r, i, k);
        g.emplace_back(c, packed);
        g.emplace_back(prev, packed);
        g.emplace_back(p, packed);
        prev = p;
    }
}

// Holds references to the caller's state and field map, so it must not outlive the build call. The
// member order matters, because buildLineSpacingPanel fills it by position.
struct Builder {
    const LineSpacingPanelState& state;
    WinAnnotGlyphAtlas* atlas;
    const std::map<std::string, FieldLiveState>& fieldTexts;
    float s;
    float W;
    LineSpacingPanel out;

    void label(std::string_view text, float x, float y, float size, Float4 colour) {
        appendPanelText(text, x, y, size, colour, atlas, s, out.glyphs);
    }

    void titleBar(std::string_view scopeLabel) {
        appendUIRect(out.geometry, 0, 0, W, kTitleH * s, kTitleBar);
        // The scope label is joined on without a separator, so any space or bracket has to come
        // with it.
        label(AppLocalization::lookup("行間") + std::string(scopeLabel), 8 * s, 6 * s, 11, kWhite);
        const float box = 18 * s, bx = W - 4 * s - box, by = (kTitleH - 18) / 2 * s;
        const float cx = bx + box / 2, cy = by + box / 2, d = 0.28f * box;
        appendLineQuad(out.geometry, cx - d, cy - d, cx + d, cy + d, 1.6f * s, kWhite);
        appendLineQuad(out.geometry, cx - d, cy + d, cx + d, cy - d, 1.6f * s, kWhite);
        out.hits.push_back({"close", bx, by, box, box, std::nullopt});
        out.hits.push_back({"title", 0, 0, W - box - 8 * s, kTitleH * s, std::nullopt});
    }

    void radioRow(const char* id, const std::string& text, float r, bool selected) {
        const Float2 c{16 * s, r + 10 * s};
        const float radius = 6 * s;
        const Float4 ring = selected ? kAccent : kMuted;
        for (int i = 1; i <= 16; ++i) {
            const Float2 a = i == 1 ? Float2{c.x + radius, c.y} : rim(c, radius, i - 1, 16);
            const Float2 b = rim(c, radius, i, 16);
            appendLineQuad(out.geometry, a.x, a.y, b.x, b.y, 1.4f * s, ring);
        }
        if (selected) appendFan(out.geometry, c, 3 * s, 12, kAccent);
        label(text, 28 * s, r + 4 * s, 10.5f, kInk);
        // The hit spans the full panel width, so a click on the text or beside it also counts. It
        // is 20 s high and the slider row starts exactly 20 s below r, so the two rows of a mode
        // do not overlap.
        out.hits.push_back({id, 0, r, W, 20 * s, std::nullopt});
    }

    void sliderRow(const std::string& key, const std::string& unit, float r, double fraction, bool active) {
        const float uw = measurePanelText(unit, kUnitSize, s);
        // The slider takes what the field, the unit text and the gaps leave over. At 96 dpi that
        // is 206 less the unit width: a unit 20 wide gives a slider of 186, and the unit then ends
        // at 290, 10 short of the edge. A long translated unit cannot shrink the slider below 30
        // s.
        const float rest = W - 28 * s - kFieldW * s - 4 * s - uw - 6 * s - 10 * s;
        const float sw = std::isnan(rest) ? 30 * s : std::max(30 * s, rest);
        appendLineSpacingSliderGeom(out.geometry, 28 * s, r + 4 * s, sw, 14 * s, static_cast<float>(fraction),
                                    active);
        // The hit is 22 s high although the track has 14 s, because the knob has a radius of 9.8 s
        // and reaches above and below the track.
        if (active) out.hits.push_back({"slider:" + key, 28 * s, r, sw, 22 * s, std::nullopt});
        const float fx = 28 * s + sw + 6 * s, fy = r + 4 * s - 3 * s;
        // The number in the field comes from fieldTexts and not from multValue or ptValue, which
        // only place the knob. A caller that changes a value has to update both.
        const auto it = fieldTexts.find("field:" + key);
        const FieldLiveState field = it == fieldTexts.end() ? FieldLiveState{} : it->second;
        drawUITextField(out.geometry, out.glyphs, fx, fy, kFieldW * s, kFieldH * s, 10, s, field, atlas);
        if (active) out.hits.push_back({"field:" + key, fx, fy, kFieldW * s, kFieldH * s, std::nullopt});
        label(unit, fx + kFieldW * s + 4 * s, r + 3 * s, kUnitSize, active ? kMuted : kRim);
    }

    void build(std::string_view scopeLabel) {
        titleBar(scopeLabel);
        const bool mult = state.mode == "mult", pt = state.mode == "pt";
        radioRow("radio:mult", AppLocalization::lookup("標準の倍率"), 36 * s, mult);
        // Maps 0.1 to 5 onto 0 to 1, so the normal multiple 1 lies at about 0.18. The point slider
        // below maps 4 to 120 in the same way, with 12 at about 0.07. Values outside are clamped
        // when the slider is drawn.
        sliderRow("mult", AppLocalization::lookup("倍"), 56 * s, (state.multValue - 0.1) / 4.9, mult);
        radioRow("radio:pt", AppLocalization::lookup("ポイント数で指定"), 92 * s, pt);
        sliderRow("pt", AppLocalization::lookup("pt（改行の高さ）"), 112 * s, (state.ptValue - 4) / 116, pt);
        const float H = 154 * s;
        out.height = H;

        // The body goes under everything, but is drawn once the rest is known.
        std::vector<GeomVertexGPU> body;
        appendUIRect(body, 0, kTitleH * s, W, H - kTitleH * s, kWhite);
        out.geometry.insert(out.geometry.begin(), body.begin(), body.end());
        appendRectOutline(out.geometry, 0, 0, W, H, 1 * s, kRim);
    }
};

}  // namespace

void appendLineSpacingSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                                 float fraction, bool active) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    appendUIRect(geometry, x, y, w, h, kTrack);
    // NaN fails the comparison and becomes 0, which a plain clamp would not ensure.
    const float c = fraction > 0 ? std::min(fraction, 1.0f) : 0.0f;
    const float e = x + w * c;
    // At fraction 0 the filled part has no width and is left out, so just the track and the knob
    // remain.
    if (e > x) appendUIRect(geometry, x, y, e - x, h, active ? kFill : kPale);
    appendFan(geometry, {e, y + h / 2}, 0.7f * h, 10, active ? kKnob : kRim);
}

LineSpacingPanel buildLineSpacingPanel(const LineSpacingPanelState& state, std::string_view scopeLabel,
                                       WinAnnotGlyphAtlas* atlas, int64_t dpi,
                                       const std::map<std::string, FieldLiveState>& fieldTexts) {
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    Builder b{state, atlas, fieldTexts, s, kWidth * s, {}};
    b.build(scopeLabel);
    // The record is a member of a local object, so a plain return would copy its vectors; the move
    // hands them over.
    return std::move(b.out);
}
