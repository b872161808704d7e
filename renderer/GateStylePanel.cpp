/*
 * Lays out the gate style panel from top to bottom in one pass, adding shapes, text and clickable
 * regions to the returned record side by side. The constants are sizes at 96 dpi, multiplied by s
 * where they are used, and r carries the top of the current row downwards. The line width appears
 * twice, as the slider position taken from lineWidth and as the text in fieldText, and the two are
 * not compared here.
 */
#include "renderer/GateStylePanel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/MacColor.h"
#include "renderer/PanelControls.h"
#include "renderer/UIPrimitives.h"

namespace {

constexpr float kWidth = 220;
constexpr float kTitleH = 26;
constexpr float kMargin = 10;
constexpr float kRowH = 26;
constexpr float kWidthRowH = 32;
constexpr float kNoteH = 30;
constexpr float kGap = 8;
constexpr float kBottom = 8;

constexpr Float4 kTitleBar{0.16f, 0.32f, 0.60f, 1.0f};
constexpr Float4 kWhite = MacColor::controlBackground;
constexpr Float4 kMuted = MacColor::textSecondary;
constexpr Float4 kRim = MacColor::border;
constexpr ColorMath::RGBFraction kSwatchFallback{0.9f, 0.1f, 0.1f};

}  // namespace

void appendGateStyleSliderGeom(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                               float fraction) {
    appendSliderGeom(geometry, x, y, w, h, fraction);
}

GateStylePanel buildGateStylePanel(const GateStylePanelState& state, std::string_view colorHex, double lineWidth,
                                   WinAnnotGlyphAtlas* atlas, int64_t dpi, const FieldLiveState& fieldText) {
    // At 144 dpi s is 1.5 and the panel 330 pixels wide.
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    const float W = kWidth * s;
    GateStylePanel out;
    const auto label = [&](std::string_view text, float x, float y, float size) {
        appendPanelText(text, x, y, size, kMuted, atlas, s, out.glyphs);
    };

    appendUIRect(out.geometry, 0, 0, W, kTitleH * s, kTitleBar);
    appendPanelText(AppLocalization::format("ゲート: %@", state.gateName), kGap * s, 6 * s, 11, kWhite, atlas, s,
                    out.glyphs);
    // At s = 1 the close box spans x 198 to 216 and y 4 to 22, centred in the height of the title
    // bar.
    const float box = 18 * s, bx = W - 4 * s - box, by = (kTitleH - 18) / 2 * s;
    const float cx = bx + box / 2, cy = by + box / 2, d = 0.28f * box;
    appendLineQuad(out.geometry, cx - d, cy - d, cx + d, cy + d, 1.6f * s, kWhite);
    appendLineQuad(out.geometry, cx - d, cy + d, cx + d, cy - d, 1.6f * s, kWhite);
    out.hits.push_back({"close", bx, by, box, box, std::nullopt});
    // The title region ends 4 s before the close box, so the two never compete for a click.
    out.hits.push_back({"title", 0, 0, W - box - 8 * s, kTitleH * s, std::nullopt});

    float r = (kTitleH + kGap) * s;
    label(AppLocalization::lookup("色"), kMargin * s, r + 6 * s, 10);
    const float swW = 44 * s, swH = 22 * s, swX = W - kMargin * s - swW, swY = r + (kRowH - 22) / 2 * s;
    const ColorMath::RGBFraction c = ColorMath::parseHexRGB(colorHex, kSwatchFallback);
    appendUIRect(out.geometry, swX, swY, swW, swH, Float4{c.red, c.green, c.blue, 1});
    appendRectOutline(out.geometry, swX, swY, swW, swH, 1 * s, kRim);
    out.hits.push_back({"color", swX, swY, swW, swH, std::nullopt});

    r += kRowH * s;
    label(AppLocalization::lookup("線幅"), kMargin * s, r + 4 * s, 10);
    // What is left between the margins after the 44 s field and a 6 s gap: 150 at s = 1, so the
    // slider runs from 10 to 160 and the field from 166 to 210.
    const float rest = (W - kMargin * s - 44 * s) - 6 * s - kMargin * s;
    const float sw = std::isnan(rest) ? 30 * s : std::max(30 * s, rest);
    const float sx = kMargin * s, sy = r + 17 * s;
    // Maps widths from 0.5 to 8 onto 0 to 1; a width of 2 gives 0.2. Values outside that range are
    // passed on as they are.
    appendGateStyleSliderGeom(out.geometry, sx, sy, sw, 14 * s, static_cast<float>((lineWidth - 0.5) / 7.5));
    // Reaches 4 s above and below the 14 s high slider, which makes it easier to grab.
    out.hits.push_back({"slider:width", sx, sy - 4 * s, sw, 22 * s, std::nullopt});
    const float fx = sx + sw + 6 * s, fy = sy - 3 * s;
    drawUITextField(out.geometry, out.glyphs, fx, fy, 44 * s, 20 * s, 10, s, fieldText, atlas);
    out.hits.push_back({"field:width", fx, fy, 44 * s, 20 * s, std::nullopt});

    const float dy = r + kWidthRowH * s + 4 * s;
    appendUIRect(out.geometry, 0, dy, W, 1 * s, kRim);
    label(AppLocalization::lookup("このプロットのゲートだけを変更します"), kMargin * s, dy + 6 * s + 4 * s, 9);
    // At s = 1 the divider lies at y = 96 and the height comes to 140.
    const float H = dy + 6 * s + kNoteH * s + kBottom * s;
    out.height = H;

    // The body goes under everything, but is drawn once the rest is known.
    std::vector<GeomVertexGPU> body;
    appendUIRect(body, 0, kTitleH * s, W, H - kTitleH * s, kWhite);
    out.geometry.insert(out.geometry.begin(), body.begin(), body.end());
    // Appended last so that neither the body nor the title bar covers the rim.
    appendRectOutline(out.geometry, 0, 0, W, H, 1 * s, kRim);
    return out;
}
