/*
 * Draws the gate tool buttons and the axis pills of a graph panel into the caller's lists, and
 * pushes a hit region for each button, pill and gear from the same numbers that placed it. Turned
 * shapes go through Turn, which rotates offsets about a centre, so lying and upright pills share
 * the arrow code. Hit regions are never turned: an upright pill gets a plain rectangle with the
 * sides exchanged. Sizes are multiplied by s, but the outlines of buttons, pills and gear boxes
 * stay 1 wide at every scale.
 */
#include "renderer/GateToolBar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"
#include "renderer/VectorIcons.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

namespace P = GraphPanelPalette;

constexpr Float4 kRectToolFill = LT::iconFill;
constexpr Float4 kCountCaption{0.2f, 0.2f, 0.2f, 1.0f};

constexpr float kToolButtonW = 28;
constexpr float kToolButtonH = 23;
constexpr float kToolGap = 3;
constexpr float kToolRowTop = 56;
constexpr float kSideMargin = 6;
constexpr float kToolIconUnit = 0.8f;
// 18 x 0.8 = 14.4, the side of the square that appendGateToolBar centres in each 28 x 23 button.
constexpr float kToolIconSide = 18 * kToolIconUnit;

constexpr float kPillThickness = 22;
constexpr float kPillMinLength = 44;
constexpr float kPillGap = 4;
constexpr float kGearBox = 24;
constexpr float kTextSize = 11;

// A rotation given in degrees, with cosine and sine worked out once. As y grows downwards,
// positive angles turn clockwise on the screen; at -90 the offset (10, 0) becomes (0, -10), so the
// right end goes to the top.
struct Turn {
    float c = 1;
    float n = 0;

    explicit Turn(float degrees) {
        const double a = static_cast<double>(degrees) * std::numbers::pi / 180.0;
        c = static_cast<float>(std::cos(a));
        n = static_cast<float>(std::sin(a));
    }
    Float2 about(float cx, float cy, float dx, float dy) const {
        return {cx + (c * dx - n * dy), cy + (n * dx + c * dy)};
    }
};

// Corners of the turned rectangle, in the order top-left, top-right,
// bottom-right, bottom-left of the rectangle before turning.
std::array<Float2, 4> turnedCorners(float cx, float cy, float w, float h, float angle) {
    const Turn t(angle);
    const float hw = w / 2, hh = h / 2;
    // The corners follow the edge round without crossing, which both the filled polygon and the
    // closed outline made from them need.
    return {t.about(cx, cy, -hw, -hh), t.about(cx, cy, hw, -hh), t.about(cx, cy, hw, hh), t.about(cx, cy, -hw, hh)};
}

// Only the logarithmic and biexponential scales have parameters to set.
bool scaleHasSettings(std::string_view kind) { return kind == "log" || kind == "biex"; }

// The label takes its own width plus 34 s. It starts 10 s in, which leaves 24 s after it, and the
// arrows fill the part from 12 s to 6 s before the end. At s = 1 a label 30 wide gives 64, while
// one 5 wide gives 39 and is raised to 44.
float pillLength(std::string_view label, float s) {
    return std::max(kPillMinLength * s, 20 * s + labelWidth(label, kTextSize, false, s) + 14 * s);
}

// The up and down arrows of a pill whose centre is (cx, cy), 9 s in from the
// end that lies right before the pill is turned.
void appendPillArrows(float cx, float cy, float length, float angle, float s, std::vector<GeomVertexGPU>& geometry) {
    // The offsets turn with the pill. In an upright one the arrows therefore sit 9 s below the
    // upper end and point left and right.
    const Turn t(angle);
    const float ax = length / 2 - 9 * s;
    const auto at = [&](float dx, float dy) { return t.about(cx, cy, ax + dx, dy); };
    // Tips lie 4.8 s and bases 0.6 s from the middle line, which keeps a gap of 1.2 s between the
    // two triangles.
    const float tip = 4.8f * s, base = 0.6f * s, half = 3 * s;
    appendConvexPolygon(geometry, {at(0, -tip), at(-half, -base), at(half, -base)}, P::secondary);
    appendConvexPolygon(geometry, {at(0, tip), at(-half, base), at(half, base)}, P::secondary);
}

void appendHorizontalPill(std::string_view label, float x, float y, float length, float s, WinAnnotGlyphAtlas* atlas,
                          std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs) {
    const float thick = kPillThickness * s;
    appendUIRect(geometry, x, y, length, thick, P::controlFace);
    appendRectOutlineGeom(geometry, x, y, length, thick, 1, P::outline);
    appendLabel(label, x + 10 * s, y + 4 * s, kTextSize, P::text, false, CGRect(), true, atlas, s, glyphs);
    appendPillArrows(x + length / 2, y + thick / 2, length, 0, s, geometry);
}

// An upright pill reading upwards, `top` its upper end.
void appendUprightPill(std::string_view label, float cx, float top, float length, float s, WinAnnotGlyphAtlas* atlas,
                       std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs) {
    constexpr float kUp = -90;
    const float thick = kPillThickness * s;
    const float cy = top + length / 2;
    if (length > 0 && thick > 0) {
        // The length is passed as the width because the corners describe the pill before turning;
        // at -90 it becomes the height on the screen.
        const std::array<Float2, 4> c = turnedCorners(cx, cy, length, thick, kUp);
        appendConvexPolygon(geometry, {c.begin(), c.end()}, P::controlFace);
    }
    appendRotatedRectOutline(cx, cy, length, thick, kUp, 1, P::outline, geometry);
    appendRotatedCenteredText(label, cx, cy, kTextSize, s, kUp, P::text, atlas, glyphs);
    appendPillArrows(cx, cy, length, kUp, s, geometry);
}

void appendGearBox(float x, float y, float s, std::vector<GeomVertexGPU>& geometry) {
    const float side = kGearBox * s;
    appendUIRect(geometry, x, y, side, side, P::controlFace);
    appendRectOutlineGeom(geometry, x, y, side, side, 1, P::outline);
    drawGearIcon(x + side / 2, y + side / 2, 0.32f * side, P::secondary, geometry);
}

std::optional<std::string> scaleTooltip() { return AppLocalization::lookup("スケール（全データに反映）"); }

}  // namespace

// Here x and y are the top-left corner of the icon and `unit` scales its drawing coordinates. An
// id that matches no branch draws nothing, so a new tool needs a branch here to show more than an
// empty button.
void drawGateToolIcon(std::string_view toolId, float x, float y, Float4 colour,
                      std::vector<GeomVertexGPU>& geometry, float unit) {
    const float u = unit;
    if (toolId == "none") {
        drawPointerIcon(geometry, x, y, u, colour);
    } else if (toolId == "rect") {
        // The fill ignores `colour` and keeps its own tint, so on an active button only the
        // outline changes.
        appendUIRect(geometry, x + 2.5f * u, y + 2.5f * u, 13 * u, 13 * u, kRectToolFill);
        appendRectOutline(geometry, x + 2.5f * u, y + 2.5f * u, 13 * u, 13 * u, 1.6f * u, colour);
    } else if (toolId == "poly") {
        drawPolygonToolIcon(geometry, x, y, u, colour);
    } else if (toolId == "ellipse") {
        drawEllipseToolIcon(geometry, x, y, u, colour);
    } else if (toolId == "quad") {
        drawQuadGateIcon(geometry, x, y, u, colour);
    } else if (toolId == "freehand") {
        drawFreehandGateIcon(geometry, x, y, u, colour);
    } else if (toolId == "range") {
        appendRectOutline(geometry, x + 2 * u, y + 5 * u, 12 * u, 6 * u, 1.6f * u, colour);
    } else if (toolId == "bisector") {
        appendUIRect(geometry, x + 6.9f * u, y + 2 * u, 2.2f * u, 12 * u, colour);
    }
}

void appendRotatedCenteredText(std::string_view text, float cx, float cy, float size, float scale, float angle,
                               Float4 colour, WinAnnotGlyphAtlas* atlas, std::vector<AnnotGlyphVertex>& glyphs) {
    if (atlas == nullptr || text.empty()) return;
    TextLayout::Model model;
    model.text = std::string(text);
    model.sizePt = static_cast<double>(size * scale);
    // The model takes its colour as a hex string built from red, green and blue, and its opacity
    // is fixed at 1, so colour.a has no effect.
    model.color = ColorMath::hexString(colour.r, colour.g, colour.b);
    model.align = "left";
    // With automatic width and no wrapping the text stays on one line however long it is, and the
    // result's size is that of the text, which the centring below depends on.
    model.autoWidth = true;
    model.noWrap = true;
    model.opacity = 1;
    const TextLayout::Result result = TextLayout::layout(model);
    const auto tw = static_cast<float>(result.w);
    const auto th = static_cast<float>(result.bh);
    const Turn t(angle);
    // Finds the top-left corner from which half the box, once turned, leads to (cx, cy). For text
    // 40 x 10 at -90 degrees this is (cx - 5, cy + 20): the text starts below the centre and runs
    // upwards.
    const float left = cx - (tw / 2 * t.c - th / 2 * t.n);
    const float top = cy - (tw / 2 * t.n + th / 2 * t.c);
    // A NaN or infinite centre, size or angle ends up in these two values, so this one test keeps
    // such vertices out of the glyph list.
    if (!std::isfinite(left) || !std::isfinite(top)) return;
    std::vector<GeomVertexGPU> boxGeometry;  // the model has no box fill or underline
    emitAnnotTextGlyphs(result, left, top, angle, std::nullopt, false, false, *atlas, glyphs, boxGeometry);
}

void appendRotatedRectOutline(float cx, float cy, float w, float h, float angle, float lineWidth, Float4 colour,
                              std::vector<GeomVertexGPU>& geometry) {
    const std::array<Float2, 4> c = turnedCorners(cx, cy, w, h, angle);
    appendClosedPolylineStroke(geometry, c, lineWidth, colour);
}

// A disc with eight dots as teeth, 45 degrees apart. The teeth reach out to 0.85 + 0.22 = 1.07 r,
// a little past r, so the space round the icon must allow for that; they begin at 0.63 r, just
// outside the disc's 0.55 r.
void drawGearIcon(float cx, float cy, float r, Float4 colour, std::vector<GeomVertexGPU>& geometry) {
    appendFilledCircle(geometry, cx, cy, 0.55f * r, colour, 12);
    for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        const float tx = cx + 0.85f * r * static_cast<float>(std::cos(a));
        const float ty = cy + 0.85f * r * static_cast<float>(std::sin(a));
        appendFilledCircle(geometry, tx, ty, 0.22f * r, colour, 6);
    }
}

void appendGateToolBar(const GraphPanelState& panel, float s, std::vector<GeomVertexGPU>& geometry,
                       std::vector<UIHit>& hits) {
    const std::vector<std::string_view>& tools = panel.gateToolIds();
    const auto n = static_cast<float>(tools.size());
    const float bw = kToolButtonW * s, bh = kToolButtonH * s, gap = kToolGap * s;
    const float rowW = n * bw + (n - 1) * gap;
    // Centres the row between the side margins. With 8 tools at s = 1 it is 245 wide; a panel of
    // 300 leaves 288 inside the margins, so the row starts at 6 + 21.5 = 27.5. In a panel too
    // narrow for it the row starts at the left margin and runs past the right one. panel.w is not
    // multiplied by s, unlike the constants.
    const float x0 = kSideMargin * s + std::max(0.0f, ((panel.w - 2 * kSideMargin * s) - rowW) / 2);
    const float by = kToolRowTop * s;
    const float iconSide = kToolIconSide * s;
    for (size_t i = 0; i < tools.size(); ++i) {
        const std::string_view id = tools[i];
        const float bx = x0 + static_cast<float>(i) * (bw + gap);
        const bool active = id == panel.gateTool;
        appendUIRect(geometry, bx, by, bw, bh, active ? P::activeFace : P::controlFace);
        appendRectOutlineGeom(geometry, bx, by, bw, bh, 1, P::outline);
        drawGateToolIcon(id, bx + (bw - iconSide) / 2, by + (bh - iconSide) / 2, active ? P::onDark : P::text,
                         geometry, kToolIconUnit * s);
        std::string_view label;
        // The loop does not stop at a match, so if an id occurred twice the later label would be
        // used.
        for (const PlotCatalog::Choice& c : PlotCatalog::gateToolNames())
            if (c.id == id) label = c.label;
        // The region's id joins the prefix and the tool id, as in "gatetool:rect", so code
        // handling a click can read the tool from it.
        hits.push_back({"gatetool:" + std::string(id), bx, by, bw, bh, AppLocalization::lookup(label)});
    }
}

void appendAxisPills(const AxisPillInfo& info, float s, WinAnnotGlyphAtlas* atlas,
                     std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs,
                     std::vector<UIHit>& hits) {
    const GraphPanelRect& plot = info.plotArea;
    // Both axes are placed from this edge: the x row starts 8 s below plotTop + plot.h, and the y
    // column is centred on the plot's height.
    const float plotTop = plot.y + graphPanelHeaderHeight;
    const float thick = kPillThickness * s, gap = kPillGap * s, gearSide = kGearBox * s;

    {
        const std::string_view scale = PlotCatalog::axisScaleLabel(info.xKind);
        const float chanLen = pillLength(info.xChanName, s);
        const float scaleLen = pillLength(scale, s);
        const bool gear = scaleHasSettings(info.xKind);
        // The gear adds its own gap only when it is there, so the row stays centred either way.
        // Pills of 60 and 50 at s = 1 make 114 without a gear and 142 with one; under a plot 300
        // wide the latter starts 79 in.
        const float rowW = chanLen + gap + scaleLen + (gear ? gap + gearSide : 0);
        const float y = plotTop + plot.h + 8 * s;
        const float chanX = plot.x + (plot.w - rowW) / 2;
        appendHorizontalPill(info.xChanName, chanX, y, chanLen, s, atlas, geometry, glyphs);
        hits.push_back({"axischanx", chanX, y, chanLen, thick, std::nullopt});
        const float scaleX = chanX + chanLen + gap;
        appendHorizontalPill(scale, scaleX, y, scaleLen, s, atlas, geometry, glyphs);
        hits.push_back({"axistransx", scaleX, y, scaleLen, thick, scaleTooltip()});
        if (gear) {
            // Two pixels taller than the pills, so it stands out by one on each side.
            const float gx = scaleX + scaleLen + gap, gy = y - 1 * s;
            appendGearBox(gx, gy, s, geometry);
            hits.push_back({"axisgearx", gx, gy, gearSide, gearSide, info.xGearTip});
        }
    }

    const float cx = plot.x - 30 * s;
    // The pills need both the channel name and the scale kind; with only one of them the branch
    // for histograms is tried instead.
    if (info.yChanName && info.yKind) {
        const std::string_view scale = PlotCatalog::axisScaleLabel(*info.yKind);
        const float chanLen = pillLength(*info.yChanName, s);
        const float scaleLen = pillLength(scale, s);
        const bool gear = scaleHasSettings(*info.yKind);
        // Going down, the column holds gear, scale and channel. Read upwards, as the labels are,
        // that is the same order as in the x row. A column taller than the plot extends equally
        // far past both its ends.
        const float columnH = (gear ? gearSide + gap : 0) + scaleLen + gap + chanLen;
        const float top = plotTop + (plot.h - columnH) / 2;
        float scaleTop = top;
        if (gear) {
            appendGearBox(cx - gearSide / 2, top, s, geometry);
            hits.push_back({"axisgeary", cx - gearSide / 2, top, gearSide, gearSide, info.yGearTip});
            scaleTop += gearSide + gap;
        }
        appendUprightPill(scale, cx, scaleTop, scaleLen, s, atlas, geometry, glyphs);
        // The drawn pill is centred on cx, so the region starts half a thickness to the left; its
        // width is the thickness and its height the length.
        hits.push_back({"axistransy", cx - thick / 2, scaleTop, thick, scaleLen, scaleTooltip()});
        const float chanTop = scaleTop + scaleLen + gap;
        appendUprightPill(*info.yChanName, cx, chanTop, chanLen, s, atlas, geometry, glyphs);
        hits.push_back({"axischany", cx - thick / 2, chanTop, thick, chanLen, std::nullopt});
    } else if (info.isHist) {
        // Only a caption: no hit region is pushed, so the label of a histogram's y axis does not
        // react to clicks.
        appendRotatedCenteredText("Count", cx, plotTop + plot.h / 2, 12, s, -90, kCountCaption, atlas, glyphs);
    }
}
