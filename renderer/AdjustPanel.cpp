/*
 * Lays the panel out in one pass from top to bottom. buildAdjustPanel turns the dpi into a scale
 * and hands over to Builder, whose row methods take the top of their row and return the top of the
 * next, so the height comes out of the pass itself. All of them append to one shared result, where
 * a later rectangle covers an earlier one. Metrics are design pixels and are multiplied by the
 * scale at the point of use, while text sizes are passed unscaled next to the scale.
 */
#include "renderer/AdjustPanel.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/MacColor.h"
#include "renderer/PanelControls.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr float kButtonW = 64;
constexpr float kButtonH = 24;
constexpr float kCloseBox = 18;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kAccent = MacColor::accent;
constexpr Float4 kRim = MacColor::border;

// Holds references to the caller's state and context, so it must not outlive the buildAdjustPanel
// call that creates it.
struct Builder {
    const AdjustPanelState& state;
    const AdjustPanelContext& context;
    WinAnnotGlyphAtlas* atlas;
    float s;
    float W;
    AdjustPanel out;

    void label(std::string_view text, float x, float y, float size, Float4 colour) {
        appendPanelText(text, x, y, size, colour, atlas, s, out.glyphs);
    }

    void titleBar() {
        const float T = kAdjustTitleBarHeight * s;
        appendUIRect(out.geometry, 0, 0, W, T, kTitleBar);
        label(context.title, 8 * s, 6 * s, 11, kWhite);
        const float box = kCloseBox * s;
        // The cross box sits 4 design pixels from the right edge and is centred in the bar: (26 -
        // 18) / 2 = 4 from the top.
        const float bx = W - box - 4 * s, by = (kAdjustTitleBarHeight - kCloseBox) / 2 * s;
        const float cx = bx + box / 2, cy = by + box / 2, d = 0.28f * box;
        appendLineQuad(out.geometry, cx - d, cy - d, cx + d, cy + d, 1.6f * s, kWhite);
        appendLineQuad(out.geometry, cx - d, cy + d, cx + d, cy - d, 1.6f * s, kWhite);
        out.hits.push_back({"close", bx, by, box, box, std::nullopt});
        // The drag area stops short of the cross so that the two hits do not overlap. At width 320
        // and scale 1 it ends at 294 and the close box starts at 298.
        out.hits.push_back({"title", 0, 0, W - box - 8 * s, T, AppLocalization::lookup("ドラッグして移動")});
    }

    // One slider row; returns the next row's top.
    float slider(std::string_view field, const std::string& text, float y, double value, double min, double max) {
        // The "field:" id is also the key of the context's fieldTexts, so the prefix and the field
        // name must match what the shell stores there.
        appendSliderRow("slider:" + std::string(field), "field:" + std::string(field), text, y, value, min, max, atlas,
                        s, out.glyphs, W, out.geometry, out.hits, context);
        return y + kAdjustRowPitch * s;
    }

    float colourRow(float t) {
        label(AppLocalization::lookup("色"), kAdjustPadLeft * s, t + 6 * s, 10, kMuted);
        // A swatch of 22 in a row of 26 leaves 2 design pixels above and below.
        const float sw = 44 * s, sh = 22 * s;
        const float x = W - 10 * s - sw, y = t + (kAdjustColorRowHeight - 22) / 2 * s;
        // The reading normalises the text first, so "#F00" fills like "#ff0000".
        const ColorMath::RGBFraction c = ColorMath::parseHexRGB(state.glossColor, ColorMath::RGBFraction{1, 1, 1});
        // Drawn with full alpha whatever glossOpacityPct says; the swatch shows the colour alone.
        appendUIRect(out.geometry, x, y, sw, sh, Float4{c.red, c.green, c.blue, 1});
        appendRectOutline(out.geometry, x, y, sw, sh, 1 * s, kRim);
        out.hits.push_back({"color", x, y, sw, sh, std::nullopt});
        return t + kAdjustColorRowHeight * s;
    }

    // Without a hint the rows start where the hint would have, with no gap left for it.
    float hint(float y) {
        if (!context.hintText) return y;
        const float wrap = W - 2 * kAdjustPadLeft * s;
        appendWrappedPanelText(*context.hintText, kAdjustPadLeft * s, y, wrap, 9, kMuted, atlas, s, out.glyphs);
        // Must measure with the size and wrap width used for drawing, or the slider below would
        // overlap the text or drift away from it.
        return y + 6 * s + measureWrappedPanelText(*context.hintText, 9, wrap, s);
    }

    float whiteToggles(float t) {
        // The two buttons share what the 10 pixel margins and the 6 pixel gap leave: at width 320
        // and scale 1 each is 147 wide, and they span 10 to 157 and 163 to 310.
        const float tw = (W - 2 * 10 * s - 6 * s) / 2, th = 24 * s;
        appendToggleButton("mode:trans", AppLocalization::lookup("白を透明化"), 10 * s, t, tw, th,
                           state.whiteMode == "transparentize", out.geometry, s, atlas, out.glyphs, out.hits);
        appendToggleButton("mode:solid", AppLocalization::lookup("透明を白化"), 10 * s + tw + 6 * s, t, tw, th,
                           state.whiteMode == "solidify", out.geometry, s, atlas, out.glyphs, out.hits);
        // 24 + 8 equals the slider row pitch of 32.
        return t + th + 8 * s;
    }

    // The limits written here repeat the table behind AdjustPanelSpec::sliderRange, which the
    // shell uses for dragging and typed values. Change both together, or the drawn slider and the
    // value it yields disagree.
    float rows(float y) {
        switch (state.kind) {
            case AdjustKind::opacity:
                return slider("t", AppLocalization::lookup("透過度 (%)"), y, state.transparencyPct, 0, 100);
            case AdjustKind::gloss:
                y = colourRow(y);
                y = slider("size", AppLocalization::lookup("輪郭のサイズ (Pt)"), y, state.glossSizePt, 0, 10);
                return slider("opacity", AppLocalization::lookup("透明度 (%)"), y, state.glossOpacityPct, 0, 100);
            case AdjustKind::roundCorners:
            case AdjustKind::imageRoundCorners:
                return slider("pct", AppLocalization::lookup("角を丸める半径 (%)"), y, state.roundPct, 0, 100);
            case AdjustKind::polygonBezier:
                y = hint(y);
                return slider("angle", AppLocalization::lookup("角の閾値"), y, state.angleDeg, 90, 179);
            case AdjustKind::vectorToPng:
                return slider("dpi", AppLocalization::lookup("解像度 (DPI)"), y, state.dpi, 36, 600);
            case AdjustKind::imageTone:
                y = slider("low", AppLocalization::lookup("明るさ範囲 下限"), y, state.toneLow, 0, 1000);
                return slider("high", AppLocalization::lookup("明るさ範囲 上限"), y, state.toneHigh, 0, 1000);
            case AdjustKind::imageWhite: {
                y = whiteToggles(y);
                // Any mode other than "solidify" gets the threshold caption, although whiteToggles
                // lights neither button for an unknown mode.
                const std::string text = state.whiteMode == "solidify" ? AppLocalization::lookup("白/灰レベル")
                                                                       : AppLocalization::lookup("白判定しきい値");
                return slider("value", text, y, state.whiteValue, 0, 1000);
            }
        }
        // Reached only with a value outside the enumerators; the panel then has no rows.
        return y;
    }

    void button(const char* id, std::string_view caption, float x, float y, Float4 fill, Float4 rim, Float4 ink) {
        const float bw = kButtonW * s, bh = kButtonH * s;
        appendUIRect(out.geometry, x, y, bw, bh, fill);
        appendRectOutline(out.geometry, x, y, bw, bh, 1 * s, rim);
        // The caption is centred by its measured width, so translations of different length need
        // no layout change.
        const float tw = measurePanelText(caption, 11, s);
        label(caption, x + (bw - tw) / 2, y + (bh - 13 * s) / 2, 11, ink);
        out.hits.push_back({id, x, y, bw, bh, std::nullopt});
    }

    void build() {
        titleBar();
        float y = (kAdjustTitleBarHeight + kAdjustPadTop) * s;
        label(context.infoText, kAdjustPadLeft * s, y + 5 * s, 10, kMuted);
        y += kAdjustInfoHeight * s;
        y = rows(y);

        const float sy = y + 4 * s;
        appendUIRect(out.geometry, 0, sy, W, 1 * s, kRim);
        const float by = sy + 10 * s;
        // Placed from the right edge inwards: at width 320 and scale 1 OK starts at 246 and Cancel
        // at 174.
        const float ox = W - 10 * s - kButtonW * s;
        const float cx = ox - 8 * s - kButtonW * s;
        button("cancel", AppLocalization::lookup("キャンセル"), cx, by, kWhite, kRim, kInk);
        button("ok", "OK", ox, by, kAccent, kAccent, kWhite);
        // For the opacity kind at scale 1: 36 + 20 for the information line, 32 for the slider, 4
        // + 10 around the separator, 24 + 10 for the buttons, 136 in all.
        const float H = by + kButtonH * s + 10 * s;
        out.height = H;

        // The body goes under everything, but its height is known only now.
        const float T = kAdjustTitleBarHeight * s;
        std::vector<GeomVertexGPU> body;
        appendUIRect(body, 0, T, W, H - T, kWhite);
        // Putting the body in front keeps it from covering the rows and buttons already appended.
        // The outline is added after this so that it stays on top.
        out.geometry.insert(out.geometry.begin(), body.begin(), body.end());
        appendRectOutline(out.geometry, 0, 0, W, H, 1 * s, kRim);
    }
};

}  // namespace

AdjustPanel buildAdjustPanel(const AdjustPanelState& state, const AdjustPanelContext& context,
                             WinAnnotGlyphAtlas* atlas, int64_t dpi) {
    // 144 dpi gives a scale of 1.5, so a 320 pixel panel becomes 480 wide.
    const float s = static_cast<float>(dpi <= 0 ? 96 : dpi) / 96.0f;
    Builder b{state, context, atlas, s, adjustPanelWidth(state.kind) * s, {}};
    b.build();
    // A member of a local is not moved implicitly on return; without std::move the vectors would
    // be copied.
    return std::move(b.out);
}
