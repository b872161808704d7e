/*
 * Turns group names, counts and drag state into the triangles, glyph quads and hit areas of one
 * row of pills. The builder works in a fixed order, each step needing the one before: pill specs,
 * widths, the common height, left edges, then the clamped scroll. Only then does it hand the pills
 * one by one to drawGroupPill, which reads the shared BarContext and appends to a single result.
 * Pills are matched to drop and drag targets by their hit id strings, not by their place in the
 * row. Shapes and glyphs are cut to the bar before they are appended.
 */
#include "renderer/GroupBar.h"

#include <algorithm>
#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/FlexShrink.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/MacColor.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Drop and drag targets become ids by adding a number to this prefix, so the literal "group:-1" in
// groupBarPills has to keep the same spelling or All Samples stops matching as a drop target.
constexpr const char* kGroupPrefix = "group:";

struct BarRect {
    float x0, y0, x1, y1;
};

struct PillColors {
    Float4 fill, border, text;
};

// Pill labels are laid out alike for measuring and drawing; only the width
// mode and the colour differ.
TextLayout::Model pillModel(const std::string& text, float s, std::string color, std::optional<float> wrapWidth) {
    TextLayout::Model m;
    m.text = text;
    m.sizePt = static_cast<double>(11 * s);
    m.color = std::move(color);
    m.align = "left";
    m.opacity = 1;
    if (wrapWidth) {
        m.autoWidth = false;
        m.w = static_cast<double>(*wrapWidth);
        m.noWrap = false;
    } else {
        m.autoWidth = true;
        m.noWrap = true;
    }
    return m;
}

// Height of a label wrapped to the pill's text width; an empty label lays out
// to nothing and so measures 0, as its width does.
float wrappedLabelHeight(const std::string& label, float wrapWidth, float s) {
    if (label.empty()) return 0;
    const auto h = static_cast<float>(TextLayout::layout(pillModel(label, s, "#000", wrapWidth)).bh);
    // An infinite height would win the maximum taken in the builder and make the whole bar
    // infinitely tall.
    return std::isfinite(h) ? h : 0;
}

// The width below which a word would no longer fit on a line: the widest token plus the 10s of
// padding on either side. At s = 1 a widest word of 40 pixels gives 60.
float minimumPillWidth(const std::string& label, float s) {
    float widest = 0;
    for (const std::string& token : FlexShrink::tokenize(label))
        widest = std::max(widest, labelWidth(token, 11, false, s));
    return widest + 20 * s;
}

// The quad of width 2 * halfWidth centred on the segment, cut to the bar and
// fanned from its first point.
void appendClippedSegment(std::vector<GeomVertexGPU>& geom, Float2 a, Float2 b, float halfWidth, Float4 color,
                          const BarRect& bar) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::hypot(dx, dy);
    // A segment without length has no direction to take a normal from; the negated test turns NaN
    // away too.
    if (!(len > 0)) return;
    // The direction turned a quarter and scaled to halfWidth. From (0,0) to (10,0) with halfWidth
    // 0.5 the normal is (0, 0.5), so the quad spans y from -0.5 to 0.5.
    const auto nx = static_cast<float>(-dy / len * halfWidth), ny = static_cast<float>(dx / len * halfWidth);
    const std::vector<Float2> quad = {
        {a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    appendConvexPolygon(geom, clipPolygonToRect(quad, bar.x0, bar.y0, bar.x1 - bar.x0, bar.y1 - bar.y0), color);
}

// 3s on, 3s off around the closed outline, starting with a dash at its first
// point; what is left of a dash or gap at a corner carries on to the next edge.
void appendDashedOutline(std::vector<GeomVertexGPU>& geom, const std::vector<Float2>& outline, float s,
                         const BarRect& bar) {
    const double period = 3.0 * s;
    // With a period of 0 every step below would be 0 and the inner loop would never reach the end
    // of an edge.
    if (!(period > 0) || outline.size() < 2) return;
    bool drawing = true;
    double remaining = period;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Float2 p = outline[i];
        const Float2 q = outline[(i + 1) % outline.size()];
        const double dx = static_cast<double>(q.x) - p.x, dy = static_cast<double>(q.y) - p.y;
        const double len = std::hypot(dx, dy);
        if (!(len >= 0.0001)) continue;
        double t = 0;
        while (t < len) {
            // At s = 1 a 10-pixel edge gives a dash 0-3, a gap 3-6, a dash 6-9 and a gap 9-10; the
            // 2 pixels left of that gap open the next edge. Pieces too short to draw still use up
            // their share, so the rhythm holds.
            const double step = std::min(remaining, len - t);
            if (drawing && step > 0.001) {
                const Float2 a{static_cast<float>(p.x + dx * t / len), static_cast<float>(p.y + dy * t / len)};
                const Float2 b{static_cast<float>(p.x + dx * (t + step) / len),
                               static_cast<float>(p.y + dy * (t + step) / len)};
                appendClippedSegment(geom, a, b, 0.5f * s, MacColor::border, bar);
            }
            t += step;
            remaining -= step;
            if (remaining <= 0) {
                drawing = !drawing;
                remaining = period;
            }
        }
    }
}

// Only the rounded ends of the ring show: the bar cuts its straight top and
// bottom away.
void appendDropRing(std::vector<GeomVertexGPU>& geom, float x, float y, float w, float h, float s, const BarRect& bar) {
    // The ring's centre line runs s outside the pill and is drawn s to each side, so it covers the
    // band from the pill's edge to 2s beyond it. The radius 12s is the pill's 11s plus that
    // offset, which keeps the curves parallel.
    const std::vector<Float2> ring = roundedRectOutline(x - s, y - s, w + 2 * s, h + 2 * s, 12 * s);
    Float4 color = MacColor::accentGreen;
    color.a = 0.3f;
    for (size_t i = 0; i < ring.size(); ++i) {
        const Float2 a = ring[i], b = ring[(i + 1) % ring.size()];
        if (std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y) <= 0.001) continue;
        appendClippedSegment(geom, a, b, s, color, bar);
    }
}

PillColors pillColors(const PillSpec& pill, bool dropTarget) {
    // The drop colours win over the active ones, but an active pill keeps its active label colour.
    if (dropTarget)
        return {MacColor::accentGreenLight, MacColor::accentGreen,
                pill.active ? MacColor::controlBackground : MacColor::textPrimary};
    if (pill.active) return {MacColor::accent, MacColor::accent, MacColor::controlBackground};
    return {MacColor::controlBackground, MacColor::border, MacColor::textPrimary};
}

struct PillDraw {
    const PillSpec* pill = nullptr;
    size_t position = 0;
    float x = 0;
    float w = 0;
};

// What stays the same for every pill of one build. renameText is borrowed from the caller's field
// state, so a context must not outlive the build call.
struct BarContext {
    WinAnnotGlyphAtlas* atlas;
    float s;
    float width;
    float barY;
    float barH;
    int64_t renameIndex;
    const std::string* renameText;
    std::optional<std::string> dropHitId;
    std::string allSamplesTip;
    std::string groupTip;
};

void drawGroupPill(const PillDraw& d, const BarContext& c, GroupBarBuildResult& out) {
    const float x = d.x, w = d.w, s = c.s, y = c.barY, h = c.barH;
    // A pill wholly outside the bar leaves no triangles, glyphs or hit area; a NaN position is
    // dropped the same way.
    if (!(x + w > 0 && x < c.width)) return;
    const BarRect bar{0, y, c.width, y + h};
    const CGRect barClip(0, y, c.width, h);
    const bool dropTarget = c.dropHitId && *c.dropHitId == d.pill->hitId;
    const PillColors colors = pillColors(*d.pill, dropTarget);

    if (w > 0 && h > 0) {
        if (!d.pill->dashed) {
            // The border is a full shape in the border colour with the fill laid over it, inset by
            // s, so the two calls can't be swapped. A pill no larger than 2s in either direction
            // shows border colour only.
            appendFilledRoundedRect(out.geom, x, y, w, h, 11 * s, colors.border, barClip, false);
            if (w - 2 * s > 0 && h - 2 * s > 0)
                appendFilledRoundedRect(out.geom, x + s, y + s, w - 2 * s, h - 2 * s, std::max(11 * s - s, 0.0f),
                                        colors.fill, barClip, false);
        } else {
            appendFilledRoundedRect(out.geom, x, y, w, h, 11 * s, colors.fill, barClip, false);
            // Dashes are centred on the pill's edge, so along the top and bottom the bar cuts away
            // their outer half.
            appendDashedOutline(out.geom, roundedRectOutline(x, y, w, h, 11 * s), s, bar);
        }
    }
    if (dropTarget) appendDropRing(out.geom, x, y, w, h, s, bar);

    // All Samples holds position 0, so rename index 0 means position 1. The guards matter because
    // both sides are unsigned: with 64-bit sizes, -1 converted and 0 - 1 are the same huge number,
    // which would put the rename text into All Samples when nothing is renamed.
    const bool renaming =
        c.renameIndex >= 0 && d.position >= 1 && d.position - 1 == static_cast<uint64_t>(c.renameIndex);
    // The pill's width and the bar's height were measured from the label, not from this live text,
    // so longer input wraps inside the old width and is cut at the bar's edge.
    const std::string& text = renaming ? *c.renameText : d.pill->label;
    if (c.atlas != nullptr && !text.empty()) {
        const TextLayout::Result laid = TextLayout::layout(pillModel(
            text, s, ColorMath::hexString(colors.text.r, colors.text.g, colors.text.b), std::max(w - 20 * s, 1.0f)));
        std::vector<AnnotGlyphVertex> raw;
        std::vector<GeomVertexGPU> boxGeometry;  // pill labels have no box fill or underline
        emitAnnotTextGlyphs(laid, x + 10 * s, y + 3 * s, 0, std::nullopt, false, false, *c.atlas, raw, boxGeometry);
        const std::vector<AnnotGlyphVertex> clipped = clipGlyphQuadsToRect(raw, 0, y, c.width, h);
        out.glyph.insert(out.glyph.end(), clipped.begin(), clipped.end());
    }

    // The hit area covers only the visible part: a pill 80 wide at x = -30 is hit from 0 to 50.
    const float left = std::max(x, 0.0f), right = std::min(x + w, c.width);
    if (right > left)
        out.hits.push_back({d.pill->hitId, left, y, right - left, h, d.position == 0 ? c.allSamplesTip : c.groupTip});
}

}  // namespace

std::vector<PillSpec> groupBarPills(const std::vector<std::string>& groupNames, int64_t activeGroup,
                                    const std::vector<int64_t>& counts,
                                    const std::optional<std::vector<int64_t>>& visualOrder) {
    const size_t n = groupNames.size();
    const auto groupPill = [&](size_t i) {
        PillSpec p;
        p.label = groupNames[i];
        // A count list shorter than the names is allowed; the groups beyond its end show their
        // name alone.
        if (i < counts.size()) p.label += " (" + std::to_string(counts[i]) + ")";
        p.active = activeGroup >= 0 && static_cast<uint64_t>(activeGroup) == i;
        // The id carries the group's own index, not its place in the row, so a reordered pill
        // still reports the right group.
        p.hitId = kGroupPrefix + std::to_string(i);
        return p;
    };
    std::vector<PillSpec> pills;
    pills.reserve(n + 2);
    pills.push_back({"All Samples", activeGroup < 0, false, "group:-1"});
    // For three groups the order {2, 0, 1} gives group:2, group:0, group:1, while {0, 3, 1} is
    // refused as a whole because 3 is out of range.
    const bool reorder = visualOrder && visualOrder->size() == n &&
                         std::all_of(visualOrder->begin(), visualOrder->end(),
                                     [n](int64_t k) { return k >= 0 && static_cast<uint64_t>(k) < n; });
    for (size_t i = 0; i < n; ++i) pills.push_back(groupPill(reorder ? static_cast<size_t>((*visualOrder)[i]) : i));
    pills.push_back({"＋", false, true, "group:add"});
    return pills;
}

GroupBarBuildResult buildGroupBarChrome(WinAnnotGlyphAtlas* atlas, int64_t dpi, float top, float width,
                                        const std::vector<std::string>& groupNames, int64_t activeGroup,
                                        const std::vector<int64_t>& counts, float scrollX, bool centreOnActive,
                                        int64_t renameIndex, const FieldLiveState& renameEdit,
                                        std::optional<int64_t> dropTarget,
                                        const std::optional<std::vector<int64_t>>& visualOrder,
                                        std::optional<int64_t> dragIndex, float dragX) {
    const float s = static_cast<float>(dpi < 1 ? 96 : dpi) / 96.0f;
    const std::vector<PillSpec> pills = groupBarPills(groupNames, activeGroup, counts, visualOrder);
    const size_t n = pills.size();

    // Widths: preferred one-line widths, shrunk towards the widest word when
    // the row does not fit.
    std::vector<double> preferred(n), minimum(n);
    for (size_t i = 0; i < n; ++i) {
        preferred[i] = static_cast<double>(labelWidth(pills[i].label, 11, false, s) + 20 * s);
        minimum[i] = static_cast<double>(minimumPillWidth(pills[i].label, s));
    }
    // The room left for the pills after 8s margins and 4s gaps. At s = 1 a width of 300 with three
    // pills leaves 284 - 8 = 276. There are always at least two pills, so n - 1 can't wrap.
    const float available = std::max(width - 16 * s, 0.0f) - static_cast<float>(n - 1) * 4 * s;
    const std::vector<double> distributed = FlexShrink::distribute(preferred, minimum, available);
    std::vector<float> widths(n);
    for (size_t i = 0; i < n; ++i) widths[i] = static_cast<float>(distributed[i]);

    // Every pill is as tall as the tallest wrapped label needs.
    float barH = 24 * s;
    for (size_t i = 0; i < n; ++i)
        barH = std::max(barH, wrappedLabelHeight(pills[i].label, std::max(widths[i] - 20 * s, 1.0f), s) + 6 * s);

    std::vector<float> lefts(n);
    float sum = 0;
    for (size_t i = 0; i < n; ++i) {
        lefts[i] = i == 0 ? 8 * s : lefts[i - 1] + widths[i - 1] + 4 * s;
        sum += widths[i];
    }

    GroupBarBuildResult out;
    out.contentW = 8 * s + sum + static_cast<float>(n - 1) * 4 * s + 8 * s;
    out.clipW = width;
    out.groupBarY = top + 35 * s;
    out.groupBarH = barH;

    float wanted = scrollX;
    // A pill at 200, 100 wide, in a bar of 240 asks for 200 + 50 - 120 = 130; the clamp below
    // handles pills near either end. If no pill is active, scrollX stands.
    if (centreOnActive) {
        const auto active = std::find_if(pills.begin(), pills.end(), [](const PillSpec& p) { return p.active; });
        if (active != pills.end()) {
            const auto k = static_cast<size_t>(active - pills.begin());
            wanted = lefts[k] + widths[k] / 2 - width / 2;
        }
    }
    const float maxScroll = std::max(out.contentW - width, 0.0f);
    // Written so that a NaN offset ends at 0 rather than at the far end.
    out.scrollX = std::min(maxScroll, wanted > 0 ? wanted : 0.0f);

    BarContext ctx{atlas,
                   s,
                   width,
                   out.groupBarY,
                   barH,
                   renameIndex,
                   &renameEdit.text,
                   dropTarget ? std::optional<std::string>(kGroupPrefix + std::to_string(*dropTarget)) : std::nullopt,
                   AppLocalization::lookup("全サンプル（チェックで選択→グループ作成で追加）"),
                   AppLocalization::lookup("ダブルクリックで名前変更 / 右クリックで削除")};
    const std::optional<std::string> dragHitId =
        dragIndex ? std::optional<std::string>(kGroupPrefix + std::to_string(*dragIndex)) : std::nullopt;

    std::optional<PillDraw> dragged;
    for (size_t i = 0; i < n; ++i) {
        PillDraw d{&pills[i], i, lefts[i] - out.scrollX, widths[i]};
        // The dragged pill is held back, and since the left edges were already fixed, its slot
        // stays open in the row. dragX is taken as it is, without subtracting the scroll.
        if (dragHitId && !dragged && pills[i].hitId == *dragHitId) {
            d.x = dragX;
            dragged = d;
            continue;
        }
        drawGroupPill(d, ctx, out);
    }
    // Drawing it last also puts its hit area after those of the pills it covers.
    if (dragged) drawGroupPill(*dragged, ctx, out);

    // An overflow of half a pixel or less gets no scroll bar; passing this test also keeps the
    // division by maxScroll below valid.
    if (maxScroll > 0.5f) {
        out.scrollBarSpace = 12 * s;
        out.scrollTrackX = 10 * s;
        out.scrollTrackW = width - 20 * s;
        // The thumb takes the visible share of the track. At s = 1, width 300 and content 600 give
        // a track of 280 and a thumb of 140; a scroll of 150 out of 300 puts it at 10 + 0.5 * 140
        // = 80.
        out.scrollThumbW = std::max(24 * s, width / out.contentW * out.scrollTrackW);
        out.scrollThumbX = 10 * s + out.scrollX / maxScroll * (out.scrollTrackW - out.scrollThumbW);
        out.scrollBarY = out.groupBarY + barH + 13 * s;
        out.scrollBarH = 9 * s;
        if (out.scrollThumbW > 0)
            appendFilledRoundedRect(out.geom, out.scrollThumbX, out.scrollBarY, out.scrollThumbW, 9 * s, 4 * s,
                                    MacColor::border, CGRect(), true);
    }

    // The line lies 10s below the pills, or 22s with a scroll bar, which is exactly the thumb's
    // bottom edge (13s + 9s).
    if (width > 0)
        appendUIRect(out.geom, 0, out.groupBarY + barH + 10 * s + out.scrollBarSpace, width, 1, MacColor::separator);
    return out;
}
