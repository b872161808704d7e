/*
 * Assembles the whole colour picker panel as geometry, glyphs, hit rectangles and a height, from a
 * state that it reads but does not change. A Builder made for one call walks down the panel, and
 * most sections take their top edge and return the top of the next. The active tab decides which
 * body is drawn and whether Cancel and OK appear. The height is known after the last section, so
 * the white body is put in front of the finished geometry and the outer rim added at the end.
 */
#include "renderer/ColorPickerPanel.h"

#include <array>
#include <string_view>
#include <utility>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/ColorPickerControls.h"
#include "renderer/ColorPickerGradientEditor.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr float kWidth = 300;
constexpr float kTitleH = 24;
constexpr float kTabH = 22;
constexpr float kTabGap = 4;
constexpr float kRowPitch = 28;
constexpr float kButtonW = 84;
constexpr float kButtonH = 24;
constexpr float kCaptionSize = 10;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kSelectedTab{0.90f, 0.94f, 1.00f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kInk = MacColor::textPrimary;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kAccent = MacColor::accent;
constexpr Float4 kRim = MacColor::border;

// Working state for one build. The panel state and field texts are held by reference, so both must
// outlive it. The members are filled by position in buildColorPickerPanel, so changing their order
// here means changing it there.
struct Builder {
    const ColorPickerPanelState& state;
    WinAnnotGlyphAtlas* atlas;
    const std::map<std::string, FieldLiveState>& fieldTexts;
    float s;
    float W;
    float Wi;
    ColorPickerPanel out;

    void label(std::string_view text, float x, float y, float size, Float4 colour) {
        appendColorPickerLabel(text, x, y, size, colour, atlas, s, out.glyphs);
    }

    void titleBar() {
        appendUIRect(out.geometry, 0, 0, W, kTitleH * s, kTitleBar);
        label(AppLocalization::lookup("色を選択"), 8 * s, 5 * s, 10.5f, kWhite);
        // The cross is centred in the close hit of 16 by 16, which spans W - 20 to W - 4 and 4 to
        // 20 down. Each arm reaches 0.28 * 16 = 4.48 from the centre at s = 1.
        const float cx = W - 12 * s, cy = 12 * s, d = 0.28f * 16 * s;
        appendLineQuad(out.geometry, cx - d, cy - d, cx + d, cy + d, 1.5f * s, kWhite);
        appendLineQuad(out.geometry, cx - d, cy + d, cx + d, cy - d, 1.5f * s, kWhite);
        out.hits.push_back({"close", W - 20 * s, 4 * s, 16 * s, 16 * s, std::nullopt});
        // Ends 4 before the close box begins, so a point on the close box is not also on the
        // title.
        out.hits.push_back({"title", 0, 0, W - 24 * s, kTitleH * s, std::nullopt});
    }

    float swatches(float y) {
        y += appendColorPickerSwatchGrid(ColorPickerPalette::colors(), state.allowTransparent, s, y, out.geometry,
                                         state, out.hits) +
             8 * s;
        if (!state.recents.empty()) {
            // The grid takes optional entries, so the recents are copied into that form. Passing
            // false below leaves out any entry that is absent.
            const std::vector<std::optional<std::string>> recents(state.recents.begin(), state.recents.end());
            y += appendColorPickerSwatchGrid(recents, false, s, y, out.geometry, state, out.hits) + 8 * s;
        }
        return y;
    }

    float tabStrip(float y) {
        struct Tab {
            std::string caption;
            ColorPickerTab tab;
        };
        std::vector<Tab> tabs = {{AppLocalization::lookup("パレット"), ColorPickerTab::palette},
                                 {"HSB", ColorPickerTab::hsb},
                                 {"RGB", ColorPickerTab::rgb}};
        // The fourth tab narrows the others, since the widths below are worked out from the count.
        if (state.allowGradient) tabs.push_back({AppLocalization::lookup("グラデ"), ColorPickerTab::gradient});
        const float n = static_cast<float>(tabs.size());
        // n tabs have n - 1 gaps between them. At s = 1 four tabs are (280 - 12) / 4 = 67 wide,
        // and three about 90.7.
        const float tw = (Wi - (n - 1) * kTabGap * s) / n, th = kTabH * s;
        for (size_t i = 0; i < tabs.size(); ++i) {
            const float x = 10 * s + static_cast<float>(i) * (tw + kTabGap * s);
            const bool selected = tabs[i].tab == state.tab;
            appendUIRect(out.geometry, x, y, tw, th, selected ? kSelectedTab : kWhite);
            appendRectOutline(out.geometry, x, y, tw, th, 1 * s, selected ? kAccent : kRim);
            label(tabs[i].caption, x + 8 * s, y + (th - 13 * s) / 2, kCaptionSize, kInk);
            out.hits.push_back({"tab:" + std::string(toString(tabs[i].tab)), x, y, tw, th, std::nullopt});
        }
        return y + th + 10 * s;
    }

    // Spreads the track colours evenly and narrows the fraction to float; clamping is left to the
    // shared row.
    void sliderRow(std::string_view key, const std::string& text, float rowY, double fraction,
                   const std::vector<std::string>& trackColors) {
        appendColorPickerSliderRow(key, text, rowY, static_cast<float>(fraction), colorPickerTrackStops(trackColors),
                                   atlas, s, out.glyphs, W, out.geometry, out.hits, fieldTexts);
    }

    // Preview, component line and three slider rows; returns the button row's top.
    float colourBody(float t) {
        // Replaced once, up front, so that the preview, the component text and the sliders all
        // describe the same black. Passed on as it is, "transparent" would give a white preview.
        const std::string c = state.liveColor == "transparent" ? "#000000" : state.liveColor;
        appendUIRect(out.geometry, 10 * s, t, Wi, 22 * s, colorPickerRGBA(c));
        appendRectOutline(out.geometry, 10 * s, t, Wi, 22 * s, 1 * s, kRim);
        label(ColorMath::componentsText(c), 10 * s, t + 26 * s, 9.5f, kMuted);

        // The rows start below the preview, 22 high, and the text line that begins at 26. With
        // three rows and a gap of 6, the button row starts 42 + 84 + 6 = 132 below t at s = 1.
        const float r0 = t + 42 * s, pitch = kRowPitch * s;
        const ColorMath::RGB rgb = ColorMath::hexValue(c);
        if (state.tab == ColorPickerTab::hsb) {
            const ColorMath::HSB hsb = ColorMath::rgbToHSB(rgb.red, rgb.green, rgb.blue);
            const std::array<double, 3> v = {hsb.hue, hsb.saturation, hsb.brightness};
            // Divided by 359 and not 360, so a hue of 359 puts the knob exactly at the right end.
            sliderRow("h", AppLocalization::lookup("色相"), r0, hsb.hue / 359, ColorMath::sliderTrackColors(true, 0, v));
            sliderRow("s", AppLocalization::lookup("彩度"), r0 + pitch, hsb.saturation / 100,
                      ColorMath::sliderTrackColors(true, 1, v));
            sliderRow("b", AppLocalization::lookup("明度"), r0 + 2 * pitch, hsb.brightness / 100,
                      ColorMath::sliderTrackColors(true, 2, v));
        } else {
            const std::array<double, 3> v = {static_cast<double>(rgb.red), static_cast<double>(rgb.green),
                                             static_cast<double>(rgb.blue)};
            sliderRow("r", "R", r0, v[0] / 255, ColorMath::sliderTrackColors(false, 0, v));
            sliderRow("g", "G", r0 + pitch, v[1] / 255, ColorMath::sliderTrackColors(false, 1, v));
            // Blue uses "b2" because "b" is already the brightness key. Sharing one key would mix
            // up their hits and their live field texts.
            sliderRow("b2", "B", r0 + 2 * pitch, v[2] / 255, ColorMath::sliderTrackColors(false, 2, v));
        }
        return r0 + 3 * pitch + 6 * s;
    }

    void button(const char* id, std::string_view caption, float x, float y, float w, float h, Float4 fill,
                Float4 rim, Float4 ink) {
        appendUIRect(out.geometry, x, y, w, h, fill);
        appendRectOutline(out.geometry, x, y, w, h, 1 * s, rim);
        label(caption, x + 8 * s, y + (h - 13 * s) / 2, kCaptionSize, ink);
        out.hits.push_back({id, x, y, w, h, std::nullopt});
    }

    // Cancel and OK; returns the eyedropper row's top.
    float buttonRow(float bt) {
        const float bw = kButtonW * s, bh = kButtonH * s;
        // Placed from the right edge: at s = 1 Cancel starts at 300 - 10 - 168 - 8 = 114 and OK at
        // 206, ending at the margin of 290.
        button("cancel", AppLocalization::lookup("キャンセル"), W - 10 * s - 2 * bw - 8 * s, bt, bw, bh, kWhite, kRim,
               kInk);
        button("ok", "OK", W - 10 * s - bw, bt, bw, bh, kAccent, kAccent, kWhite);
        return bt + 32 * s;
    }

    void build() {
        titleBar();
        float y = (kTitleH + 8) * s;
        // The swatches sit above the tab strip, so the strip is lower on the palette tab than on
        // the others.
        if (state.tab == ColorPickerTab::palette) y = swatches(y);
        y = tabStrip(y);
        float e = 0;
        switch (state.tab) {
            case ColorPickerTab::palette:
                // The palette tab has no Cancel and OK row; the eyedropper button follows after a
                // gap.
                e = y + 8 * s;
                break;
            case ColorPickerTab::hsb:
            case ColorPickerTab::rgb:
                // The body is drawn first, as its return value is the top of the button row. The
                // gradient case nests in the same way.
                e = buttonRow(colourBody(y));
                break;
            case ColorPickerTab::gradient:
                e = buttonRow(appendColorPickerGradientEditor(state, y, s, W, atlas, fieldTexts, out.geometry,
                                                              out.glyphs, out.hits));
                break;
        }
        button("picker", AppLocalization::lookup("画面から色を取得（スポイト）"), 10 * s, e, Wi, 24 * s, kWhite,
               kRim, kInk);
        // The eyedropper button is 24 high and leaves a margin of 8 under it.
        const float H = e + 32 * s;
        out.height = H;

        // The body goes under everything, but its height is known only now.
        std::vector<GeomVertexGPU> body;
        // Built in a list of its own because appendUIRect adds at the end, and a vector cannot
        // insert a range of its own elements. It starts below the title bar.
        appendUIRect(body, 0, kTitleH * s, W, H - kTitleH * s, kWhite);
        out.geometry.insert(out.geometry.begin(), body.begin(), body.end());
        // Added last so that the rim lies over the title bar and the body along the panel's edges.
        appendRectOutline(out.geometry, 0, 0, W, H, 1 * s, kRim);
    }
};

}  // namespace

// A dpi of 0 or less counts as 96, which gives scale 1 and keeps every length positive; 144 gives
// 1.5.
float colorPickerScale(int64_t dpi) { return static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f; }

ColorPickerPanel buildColorPickerPanel(const ColorPickerPanelState& state, WinAnnotGlyphAtlas* atlas, int64_t dpi,
                                       const std::map<std::string, FieldLiveState>& fieldTexts) {
    const float s = colorPickerScale(dpi);
    Builder b{state, atlas, fieldTexts, s, kWidth * s, kWidth * s - 20 * s, {}};
    b.build();
    // The move is needed because out is a member: returning b.out by itself would copy all the
    // lists.
    return std::move(b.out);
}
