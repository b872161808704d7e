/*
 * Builds the vertices, glyphs and hit areas of a graph panel's frame, title bar, control row, tool
 * buttons, resize grip and axis pills. buildGraphPanelChrome fills one GraphPanelChrome, which the
 * local helpers reach through Out together with the atlas and the DPI scale. Shapes are appended
 * from back to front, because later ones cover earlier ones, so the order of the calls matters.
 * Lengths are design units times s, apart from a few fixed pixel widths.
 */
#include "renderer/GraphPanelChrome.h"

#include <algorithm>
#include <limits>

#include "base/AppLocalization.h"
#include "VeziDova/plot/PlotCatalog.h"
#include "renderer/GateToolBar.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"

namespace {

namespace P = GraphPanelPalette;

constexpr std::string_view kTitleSeparator = " \xC2\xB7 ";  // U+00B7 between two spaces
constexpr std::string_view kDropArrow = "\xE2\x96\xBE";     // U+25BE
constexpr float kTitleSize = 11;
constexpr float kControlSize = 10;

struct Out {
    GraphPanelChrome& c;
    WinAnnotGlyphAtlas* atlas;
    float s;

    void label(std::string_view text, float x, float y, float size, Float4 colour) const {
        appendLabel(text, x, y, size, colour, false, CGRect(), true, atlas, s, c.glyph);
    }
};

// The whole title when it fits; else the widest file-name shortening that
// does, or the narrowest one when none does.
std::string fittedTitle(std::string_view titleFile, std::string_view titlePop, float w, float s) {
    // The title starts at 8 s, so a width of w - 104 s ends it 4 s before the first button at w -
    // 92 s: 196 pixels for w = 300 and s = 1. The floor of 20 s keeps the limit positive in a very
    // narrow panel.
    const float maxW = std::max(20 * s, w - 104 * s);
    std::string title = makeGraphPanelTitle(std::nullopt, titleFile, titlePop);
    if (labelWidth(title, kTitleSize, false, s) <= maxW) return title;
    // Tries limits of 20, 18 and so on down to 2 characters. Only the file name gets shorter, so a
    // long titlePop can leave the result wider than maxW.
    for (int64_t k = 10; k >= 1; --k) {
        title = makeGraphPanelTitle(k, titleFile, titlePop);
        if (labelWidth(title, kTitleSize, false, s) <= maxW) return title;
    }
    return title;
}

void appendTitleBar(const GraphPanelState& panel, std::string_view titleFile, std::string_view titlePop,
                    const Out& out) {
    const float s = out.s, w = panel.w;
    auto& geom = out.c.geom;
    if (w > 0) appendFilledRoundedRect(geom, 0, 0, w, 34 * s, 8 * s, P::titleBar, CGRect(), true);
    out.label(fittedTitle(titleFile, titlePop, w, s), 8 * s, 6 * s, kTitleSize, P::onDark);

    const float side = 20 * s, top = 3 * s;
    struct Nav {
        const char* id;
        float right;  // distance of the button's left edge from the panel's right edge
        const char* direction;
        std::string tooltip;
    };
    // Buttons are 20 s wide and start 22 s apart, leaving gaps of 2 s, also before the close
    // button at 26 s.
    const Nav navs[] = {{"navparent", 92, "up", AppLocalization::lookup("親集団のプロットを開く")},
                        {"navprev", 70, "left", AppLocalization::lookup("前のサンプル")},
                        {"navnext", 48, "right", AppLocalization::lookup("次のサンプル")}};
    for (const Nav& nav : navs) {
        const float bx = w - nav.right * s;
        drawPanelNavArrow(bx + 10 * s, nav.direction, top, side, geom);
        out.c.hits.push_back({nav.id, bx, top, side, side, nav.tooltip});
    }

    const float closeX = w - 26 * s;
    const float ccx = closeX + side / 2, ccy = top + side / 2, arm = 5.6f * s;
    appendLineQuad(geom, ccx - arm, ccy - arm, ccx + arm, ccy + arm, 1.6f * s, P::onDark);
    appendLineQuad(geom, ccx - arm, ccy + arm, ccx + arm, ccy - arm, 1.6f * s, P::onDark);
    out.c.hits.push_back({"close", closeX, top, side, side, AppLocalization::lookup("閉じる")});

    // Ends 4 s left of the first button, so it overlaps none of the buttons' areas.
    out.c.hits.push_back({"title", 0, 0, w - 96 * s, graphPanelTitleBarHeight * s, std::nullopt});
}

// A drop-down box of the control row: white face, label, arrow, hit.
void appendDropDown(const char* id, std::string_view label, float x, float bw, std::optional<std::string> tooltip,
                    const Out& out) {
    // The box is centred at 41.5 s, the same line as the taller "high" and "grip" buttons (30 s +
    // 23 s / 2).
    const float s = out.s, y = 31.5f * s, bh = 20 * s;
    appendUIRect(out.c.geom, x, y, bw, bh, P::controlFace);
    appendRectOutlineGeom(out.c.geom, x, y, bw, bh, 1, P::outline);
    out.label(label, x + 6 * s, y + 4 * s, kControlSize, P::text);
    out.label(kDropArrow, x + bw - 14 * s, y + 4 * s, kControlSize, P::secondary);
    out.c.hits.push_back({id, x, y, bw, bh, std::move(tooltip)});
}

void appendControlRow(const GraphPanelState& panel, const Out& out) {
    const float s = out.s, w = panel.w;
    float widest = 0;
    // Stays the raw type id if the catalogue has no such entry.
    std::string_view typeLabel = panel.graphType;
    for (const PlotCatalog::Choice& c : PlotCatalog::graphTypes()) {
        widest = std::max(widest, labelWidth(c.label, kControlSize, false, s));
        if (c.id == panel.graphType) typeLabel = c.label;
    }
    // The type box is sized for the widest label in the catalogue, so the row does not shift when
    // the type changes.
    const float typeW = 6 * s + widest + 18 * s, resW = 62 * s, highW = 28 * s, sizeW = 46 * s, gap = 3 * s;
    const float groupW = typeW + resW + highW + sizeW + 3 * gap;
    // Centres the four controls between margins of 6 s, or starts at the left margin if they do
    // not fit. With s = 1, w = 400 and typeW = 84, groupW is 229 and typeX is 6 + (388 - 229) / 2
    // = 85.5.
    const float typeX = 6 * s + std::max(0.0f, ((w - 12 * s) - groupW) / 2);
    appendDropDown("gtype", typeLabel, typeX, typeW, std::nullopt, out);

    const float resX = typeX + typeW + gap;
    appendDropDown("res", std::to_string(panel.resolution) + "ch", resX, resW, AppLocalization::lookup("解像度"), out);

    const float highX = resX + resW + gap, rowY = 30 * s, rowH = 23 * s;
    appendUIRect(out.c.geom, highX, rowY, highW, rowH, panel.highRes ? P::activeFace : P::controlFace);
    appendRectOutlineGeom(out.c.geom, highX, rowY, highW, rowH, 1, P::outline);
    out.label("H", highX + (highW - labelWidth("H", kTitleSize, false, s)) / 2, 35 * s, kTitleSize,
              panel.highRes ? P::onDark : P::text);
    out.c.hits.push_back(
        {"high", highX, rowY, highW, rowH, AppLocalization::lookup("高解像度でレイアウトへ追加（300dpi）")});

    const std::vector<PlotCatalog::PlotSize>& sizes = PlotCatalog::plotSizes();
    const int64_t last = static_cast<int64_t>(sizes.size()) - 1;
    // An out-of-range preset falls to the nearest end: with three sizes, -1 picks 0 and 7 picks 2.
    // The catalogue must hold at least one size.
    const auto preset = static_cast<size_t>(std::min(last, std::max<int64_t>(0, panel.sizePreset)));
    appendDropDown("size", AppLocalization::lookup(sizes[preset].label), highX + highW + gap, sizeW,
                   AppLocalization::lookup("レイアウトへ追加するプロットサイズ"), out);

    // The 0.75 must match the unit passed to drawAddToLayoutIcon below, or the centring would use
    // the wrong side length (13.5 s).
    const float addX = w - 36 * s, addW = 30 * s, icon = 18 * 0.75f * s;
    appendFilledRoundedRect(out.c.geom, addX, rowY, addW, rowH, 3 * s, P::activeFace, CGRect(), true);
    drawAddToLayoutIcon(out.c.geom, addX + (addW - icon) / 2, rowY + (rowH - icon) / 2, 0.75f * s, P::onDark);
    out.c.hits.push_back({"grip", addX, rowY, addW, rowH,
                          AppLocalization::lookup("このプロットをレイアウトへ追加（クリック＝現在のレイアウトへ／"
                                                  "ドラッグ＝レイアウトの好きな位置へ）")});
}

void appendResizeGrip(const GraphPanelState& panel, const Out& out) {
    const float s = out.s;
    const float g = graphPanelResizeGripSize * s, gx = panel.w - g, gy = panel.h - g;
    // The stroke offsets are pixels, so a larger grip gets more strokes
    // rather than wider gaps.
    // Counted in whole steps: a float offset stops growing once it is large.
    if (g - 2 > 3) {
        // With g = 14 the limit is 12 and d takes 3, 7 and 11: three parallel diagonals, shorter
        // towards the corner.
        for (int64_t i = 0; 3.0 + 4.0 * static_cast<double>(i) < static_cast<double>(g) - 2; ++i) {
            const auto d = static_cast<float>(3 + 4 * i);
            appendLineQuad(out.c.geom, gx + d, gy + g - 2, gx + g - 2, gy + d, 1 * s, P::secondary);
        }
    }
    out.c.hits.push_back({"resize", gx, gy, g, g, std::nullopt});
}

}  // namespace

std::string makeGraphPanelTitle(std::optional<int64_t> keep, std::string_view titleFile, std::string_view titlePop) {
    std::string file(titleFile);
    if (keep) {
        const std::vector<std::string> chars = userCharacters(titleFile);
        // 2k cannot wrap: k is at most 2^63 - 1.
        const auto k = static_cast<uint64_t>(std::max<int64_t>(0, *keep));
        // Lengths count user characters, not bytes: keep = 10 leaves a name of 20 alone and cuts
        // one of 21 with a limit of 20. The test against the int maximum makes the cast below
        // exact, as 2k is smaller than the size.
        if (2 * k < chars.size() && chars.size() <= static_cast<size_t>(std::numeric_limits<int>::max()))
            file = truncateWithEllipsis(static_cast<int>(2 * k), chars);
    }
    return file + std::string(kTitleSeparator) + std::string(titlePop);
}

void drawPanelNavArrow(float cx, std::string_view direction, float top, float size,
                       std::vector<GeomVertexGPU>& geometry) {
    // The tip lies a from the centre and the base b on the other side: 4.8 and 3.36 for a size of
    // 20. A direction other than "up" or "left" points right.
    const float cy = top + size / 2, a = 0.24f * size, b = 0.7f * a;
    if (direction == "up")
        appendConvexPolygon(geometry, {{cx, cy - a}, {cx - a, cy + b}, {cx + a, cy + b}}, P::onDark);
    else if (direction == "left")
        appendConvexPolygon(geometry, {{cx - a, cy}, {cx + b, cy - a}, {cx + b, cy + a}}, P::onDark);
    else
        appendConvexPolygon(geometry, {{cx + a, cy}, {cx - b, cy - a}, {cx - b, cy + a}}, P::onDark);
}

GraphPanelChrome buildGraphPanelChrome(const GraphPanelState& panel, WinAnnotGlyphAtlas* atlas, int64_t dpi,
                                       std::string_view titleFile, std::string_view titlePop,
                                       const std::optional<AxisPillInfo>& axisInfo) {
    GraphPanelChrome chrome;
    const float s = graphPanelScale(dpi);
    const Out out{chrome, atlas, s};
    const float w = panel.w, h = panel.h;

    appendFilledRoundedRect(chrome.geom, 0, 0, w, h, 8 * s, P::border, CGRect(), true);
    // Inset by s on all sides with a radius s smaller, so the border colour shows as an even
    // frame. A panel no more than 2 s wide or high keeps the border shape alone.
    if (w - 2 * s > 0 && h - 2 * s > 0)
        appendFilledRoundedRect(chrome.geom, s, s, w - 2 * s, h - 2 * s, std::max(0.0f, 7 * s), P::body, CGRect(),
                                true);
    appendTitleBar(panel, titleFile, titlePop, out);

    // Covers the title bar's lower rounded corners, leaving it square below.
    appendUIRect(chrome.geom, 0, graphPanelTitleBarHeight * s, w, graphPanelToolbarHeight * s, P::toolbarBand);
    appendUIRect(chrome.geom, 0, graphPanelHeaderHeight * s - 1, w, 1, P::separator);

    // Must follow the toolbar band, which would otherwise cover these controls.
    appendControlRow(panel, out);
    appendGateToolBar(panel, s, chrome.geom, chrome.hits);
    appendResizeGrip(panel, out);
    if (axisInfo) appendAxisPills(*axisInfo, s, atlas, chrome.geom, chrome.glyph, chrome.hits);
    return chrome;
}
