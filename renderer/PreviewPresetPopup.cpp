/*
 * Builds the vertex, label and hit lists of a preset popup in one pass and sends each row's
 * preview to a drawing function chosen by the alternative its glyph holds. All labels are measured
 * first, because the width they decide is needed by the background, the highlight and the hit
 * boxes. Rows then follow from top to bottom, each appending its highlight before its check mark
 * and preview, so the order of the calls is the order in the geometry list. Arrow and dash
 * previews share one design box that is fitted into the row; bars and shape icons are placed
 * directly in the preview box.
 */
#include "renderer/PreviewPresetPopup.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/annot/LineDashStyle.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/VectorIcons.h"

namespace {

constexpr float kRowH = 24;
constexpr float kPreviewW = 40;
constexpr float kPadX = 10;
constexpr float kGap = 8;
constexpr float kLabelSize = 11;
constexpr float kMinW = 120;
constexpr float kCheckW = 16;
constexpr float kPadY = 4;
constexpr float kCheckLineW = 1.6f;
// Used only to centre a label in its row: at 96 dpi the text starts (24 - 14.3) / 2 = 4.85 below
// the row's top.
constexpr float kLabelH = 14.3f;

// The arrow and dash previews are designed in a box 66 x 20 with the line
// from x 5 to x 59 at y 10.
constexpr float kDesignW = 66;
constexpr float kDesignH = 20;

constexpr Float4 kBackground = LT::white;
constexpr Float4 kBorder = MacColor::border;             // #c5ccd6
constexpr Float4 kHover = MacColor::highlightBackground;  // #e7eefc
constexpr Float4 kCheck = MacColor::accent;               // #2f6fed
constexpr Float4 kInk = LT::ink;
constexpr Float4 kLabel = MacColor::textPrimary;          // #1d2733

void fillRect(std::vector<GeomVertexGPU>& geometry, float x0, float y0, float x1, float y1, Float4 colour) {
    appendUIRect(geometry, x0, y0, x1 - x0, y1 - y0, colour);
}

void segment(std::vector<GeomVertexGPU>& geometry, Float2 p, Float2 q, float width, Float4 colour) {
    appendLineQuad(geometry, p.x, p.y, q.x, q.y, width, colour);
}

// The design box fitted into the preview box and centred in it.
struct DesignBox {
    float unit = 0;  // s' = s · k
    float x = 0;
    float y = 0;
    Float2 lineStart() const { return {x + 5 * unit, y + 10 * unit}; }
    Float2 lineEnd() const { return {x + 59 * unit, y + 10 * unit}; }
};

// Shrinks but does not enlarge: k stays 1 while the design box fits with margins of 2 s at each
// side and s above and below. The popup's 40 x 24 box at s = 1 is too narrow for 66, so k = min(36
// / 66, 22 / 20) = 0.545; the line then starts 4.7 from the left, is 29.5 long and lies at half
// the height, 12.
DesignBox fitDesignBox(float x, float y, float w, float h, float s) {
    float k = 1;
    if (kDesignW * s > w - 4 * s || kDesignH * s > h - 2 * s)
        k = std::min((w - 4 * s) / (kDesignW * s), (h - 2 * s) / (kDesignH * s));
    const float unit = s * k;
    return {unit, x + (w - kDesignW * unit) / 2, y + (h - kDesignH * unit) / 2};
}

// A size name missing from the table is not an error; the row is drawn with the caller's fallback.
float headFactor(std::string_view size, float fallback) {
    const auto& table = LayoutRender::arrowScales();
    const auto it = table.find(size);
    return it == table.end() ? fallback : it->second;
}

void drawArrowPreview(std::vector<GeomVertexGPU>& geometry, const PreviewGlyphKind::Arrow& arrow, float x, float y,
                      float w, float h, float s) {
    const DesignBox box = fitDesignBox(x, y, w, h, s);
    const float lw = 2.6666667f * box.unit;
    // Every size is shrunk by the factor that makes the large head fit, so the
    // rows of one popup keep their relative sizes.
    const float largest = std::max(4 * lw, 8.0f) * 1.35f * headFactor("large", 1.55f) * 1.02f;
    // The large head may cover at most 55% of the line, which is 54 units long. In a 40 x 24 box
    // at s = 1, with a large factor of 1.55, largest is 17.07 and room is 16.2, so all heads
    // shrink by 0.949.
    const float room = 54 * box.unit * 0.55f;
    const float fit = largest > room ? room / largest : 1.0f;
    const float headScale = fit * headFactor(arrow.size, 1.22f);
    const AnnotTessellate::ArrowGeom geom =
        AnnotTessellate::arrowHeadGeometry(box.lineStart(), box.lineEnd(), false, arrow.style, headScale, lw);
    // The shaft runs between the ends returned with the head, not between the ends of the design
    // line, so that both parts come from the same calculation.
    segment(geometry, geom.shaftStart, geom.shaftEnd, lw, kInk);
    appendConvexPolygon(geometry, geom.head, kInk);
}

void drawDashPreview(std::vector<GeomVertexGPU>& geometry, const PreviewGlyphKind::LineDash& dash, float x, float y,
                     float w, float h, float s) {
    const DesignBox box = fitDesignBox(x, y, w, h, s);
    const float lw = 2 * box.unit;
    const Float2 a = box.lineStart(), b = box.lineEnd();
    // The pattern is asked for with the shrunken line width, the same one the pieces are drawn
    // with.
    const std::optional<std::vector<double>> pattern =
        LineDashStyle::dashPattern(dash.key ? std::optional<std::string_view>(*dash.key) : std::nullopt, lw);
    // No pattern means a solid line, drawn as one quad instead of one per dash.
    if (!pattern) {
        segment(geometry, a, b, lw, kInk);
        return;
    }
    for (const LineDashStyle::Piece& piece : LineDashStyle::dashLineSegments(a.x, a.y, b.x, b.y, *pattern))
        appendLineQuad(geometry, static_cast<float>(piece.start.x), static_cast<float>(piece.start.y),
                       static_cast<float>(piece.end.x), static_cast<float>(piece.end.y), lw, kInk);
}

void drawWidthPreview(std::vector<GeomVertexGPU>& geometry, const PreviewGlyphKind::LineWidth& width, float x,
                      float y, float w, float h, float s) {
    // The negated comparison also turns away a NaN width; the thickness test below works the same
    // way.
    if (!(w > 0)) return;
    // A width that is not a number shows as the thinnest bar.
    const double clamped = width.value >= 1 ? std::min(width.value, 8.0) : 1.0;
    // Only the dpi scale applies here, not the design box's shrinking. The limit of 8 keeps the
    // bar within its row: at 192 dpi it is 16 pixels thick in a row of 48.
    const float th = s * static_cast<float>(clamped);
    if (!(th > 0)) return;
    const float top = y + (h - th) / 2;
    fillRect(geometry, x, top, x + w, top + th, kInk);
}

void drawShapePreview(std::vector<GeomVertexGPU>& geometry, const PreviewGlyphKind::Shape& shape, float x, float y,
                      float w, float h, float s) {
    // Centres a square of 16 s, which in the 40 x 24 box at s = 1 starts at (12, 4).
    drawShapePresetIcon(geometry, shape.kind, x + (w - 16 * s) / 2, y + (h - 16 * s) / 2, s, kInk);
}

}  // namespace

void drawPreviewGlyph(std::vector<GeomVertexGPU>& geometry, const PreviewGlyphKind& glyph, float x, float y,
                      float w, float h, float scale) {
    std::visit(
        [&](const auto& g) {
            using G = std::decay_t<decltype(g)>;
            if constexpr (std::is_same_v<G, PreviewGlyphKind::Arrow>)
                drawArrowPreview(geometry, g, x, y, w, h, scale);
            else if constexpr (std::is_same_v<G, PreviewGlyphKind::LineDash>)
                drawDashPreview(geometry, g, x, y, w, h, scale);
            else if constexpr (std::is_same_v<G, PreviewGlyphKind::LineWidth>)
                drawWidthPreview(geometry, g, x, y, w, h, scale);
            else
                drawShapePreview(geometry, g, x, y, w, h, scale);
        },
        glyph.value);
}

PreviewPresetPopup buildPreviewPresetPopup(const PreviewPresetPopupState& state, WinAnnotGlyphAtlas* atlas,
                                           int64_t dpi) {
    const float s = static_cast<float>(dpi > 0 ? dpi : 96) / 96.0f;
    float widest = 0;
    for (const PreviewPresetItem& item : state.items)
        widest = std::max(widest, labelWidth(item.label, kLabelSize, false, s));

    const float labelX = (kPadX + kCheckW + kPreviewW + kGap) * s;
    PreviewPresetPopup popup;
    // At 96 dpi labelX is 10 + 16 + 40 + 8 = 74. A widest label of 50 gives 74 + 50 + 10 = 134,
    // while one of 20 gives 104 and is raised to 120. The measured width is already in pixels, so
    // it is not multiplied by s again.
    popup.width = std::max(kMinW * s, widest + labelX + kPadX * s);
    // An empty list still gives a popup of 120 x 8 at 96 dpi, with background and border but no
    // hits.
    popup.height = 2 * kPadY * s + static_cast<float>(state.items.size()) * kRowH * s;
    const float W = popup.width, H = popup.height;

    if (W > 0 && H > 0) fillRect(popup.geom, 0, 0, W, H, kBackground);
    appendRectOutline(popup.geom, 0, 0, W, H, s, kBorder);

    for (size_t i = 0; i < state.items.size(); ++i) {
        const PreviewPresetItem& item = state.items[i];
        const auto index = static_cast<int64_t>(i);
        const float t = kPadY * s + kRowH * s * static_cast<float>(i);
        // An absent index, or one outside the list, equals no row and so highlights nothing; the
        // check mark below behaves alike.
        if (state.hoverIndex == index && W - 4 * s > 0)
            fillRect(popup.geom, 2 * s, t, W - 2 * s, t + kRowH * s, kHover);

        const bool isArrow = std::holds_alternative<PreviewGlyphKind::Arrow>(item.glyph.value);
        // The hit spans the full popup width, wider than the inset highlight, and adjoins the next
        // row's without a gap. The number in the id is the position in state.items. Only arrow
        // rows hand their label on with the hit.
        popup.hits.push_back(UIHit{"item:" + std::to_string(i), 0, t, W, kRowH * s,
                                   isArrow ? std::optional<std::string>(item.label) : std::nullopt});

        if (state.checkedIndex == index) {
            // The middle of the row, half of its height of 24. The tick goes from x 14 down to 17
            // and up to 23, inside the check column from 10 to 26.
            const float c = t + 12 * s;
            segment(popup.geom, {14 * s, c}, {17 * s, c + 3 * s}, kCheckLineW * s, kCheck);
            segment(popup.geom, {17 * s, c + 3 * s}, {23 * s, c - 4 * s}, kCheckLineW * s, kCheck);
        }

        drawPreviewGlyph(popup.geom, item.glyph, (kPadX + kCheckW) * s, t, kPreviewW * s, kRowH * s, s);

        appendLabel(item.label, labelX, t + (kRowH * s - kLabelH * s) / 2, kLabelSize, kLabel, false, CGRect(), true,
                    atlas, s, popup.glyph);
    }
    return popup;
}
