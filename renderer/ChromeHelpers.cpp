/*
 * Reduces rounded shapes, icons and single-line labels to triangles and glyph quads. Text goes
 * through labelModel and TextLayout::layout whether it is drawn or measured, and only drawing goes
 * on to emitAnnotTextGlyphs. Clipping happens here, before anything reaches the caller's list:
 * outlines are cut as polygons and then fanned, plain rectangles are cut by their edges, and glyph
 * quads are cut together with their texture coordinates. The append functions add to the end of a
 * list and leave its earlier content alone, so a caller's call order is its paint order.
 */
#include "renderer/ChromeHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "renderer/MacColor.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

bool finite(float v) { return std::isfinite(v); }

void pushTriangle(std::vector<GeomVertexGPU>& g, Float2 a, Float2 b, Float2 c, uint32_t packed) {
    g.emplace_back(a, packed);
    g.emplace_back(b, packed);
    g.emplace_back(c, packed);
}

Float2 onCircle(float cx, float cy, float r, double radians) {
    return {cx + r * static_cast<float>(std::cos(radians)), cy + r * static_cast<float>(std::sin(radians))};
}

// One pass of polygon clipping against a half plane; `inside` tells whether a
// point lies on the kept side and `cut` gives the crossing of an edge.
template <typename Inside, typename Cut>
std::vector<Float2> clipPass(const std::vector<Float2>& in, Inside inside, Cut cut) {
    std::vector<Float2> out;
    if (in.empty()) return out;
    out.reserve(in.size() + 4);
    // Starting from the last point makes the closing edge part of the walk.
    Float2 prev = in.back();
    bool prevIn = inside(prev);
    for (const Float2& cur : in) {
        const bool curIn = inside(cur);
        // Entering the kept side adds the crossing and then the point, leaving it adds the
        // crossing alone, and an edge with both ends outside adds nothing.
        if (curIn) {
            if (!prevIn) out.push_back(cut(prev, cur));
            out.push_back(cur);
        } else if (prevIn) {
            out.push_back(cut(prev, cur));
        }
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// clipPass asks for a crossing only when the two ends lie on different sides, so b.x - a.x is not
// zero. The clip value itself is returned as x, which keeps rounding from putting the point
// outside.
Float2 cutAtX(Float2 a, Float2 b, float x) {
    const float t = (x - a.x) / (b.x - a.x);
    return {x, a.y + t * (b.y - a.y)};
}

Float2 cutAtY(Float2 a, Float2 b, float y) {
    const float t = (y - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), y};
}

// Drawing and measuring share these settings, so a width from labelWidth holds for the label
// appendLabel draws. The size is multiplied by s here, so callers must pass it unscaled.
TextLayout::Model labelModel(std::string_view text, float size, bool bold, float s, std::string color) {
    TextLayout::Model m;
    m.text = std::string(text);
    m.sizePt = static_cast<double>(size * s);
    m.color = std::move(color);
    m.bold = bold;
    m.align = "left";
    m.autoWidth = true;
    m.noWrap = true;
    m.opacity = 1;
    return m;
}

// Cuts one glyph quad (TL, TR, BR, TL, BR, BL as emitted) to the rectangle;
// false when nothing of it is left.
bool clipGlyphQuad(const AnnotGlyphVertex* q, double cx0, double cy0, double cx1, double cy1,
                   AnnotGlyphVertex* out) {
    // Three corners describe the quad, so it must be upright: left and top come from vertex 0,
    // right from vertex 1 and bottom from vertex 5.
    const double left = q[0].position.x, top = q[0].position.y;
    const double right = q[1].position.x, bottom = q[5].position.y;
    const double u0 = q[0].uv.x, v0 = q[0].uv.y, u1 = q[1].uv.x, v1 = q[5].uv.y;
    // Drops empty and NaN quads, and with them a division by zero in the fractions below.
    if (!(right > left) || !(bottom > top)) return false;
    const double nl = std::max(left, cx0), nr = std::min(right, cx1);
    const double nt = std::max(top, cy0), nb = std::min(bottom, cy1);
    if (!(nr > nl) || !(nb > nt)) return false;
    // Untouched edges keep their coordinates to the bit.
    const auto lerp = [](double a, double b, double t) { return t <= 0 ? a : t >= 1 ? b : a + (b - a) * t; };
    // A quad from x 10 to 20 with u from 0.2 to 0.4, cut at 15, gets u 0.3 there, so the glyph is
    // cropped and not squeezed.
    const auto fu0 = static_cast<float>(lerp(u0, u1, (nl - left) / (right - left)));
    const auto fu1 = static_cast<float>(lerp(u0, u1, (nr - left) / (right - left)));
    const auto fv0 = static_cast<float>(lerp(v0, v1, (nt - top) / (bottom - top)));
    const auto fv1 = static_cast<float>(lerp(v0, v1, (nb - top) / (bottom - top)));
    const auto fl = static_cast<float>(nl), fr = static_cast<float>(nr);
    const auto ft = static_cast<float>(nt), fb = static_cast<float>(nb);
    const Float4 c = q[0].color;
    out[0] = {{fl, ft}, {fu0, fv0}, c};
    out[1] = {{fr, ft}, {fu1, fv0}, c};
    out[2] = {{fr, fb}, {fu1, fv1}, c};
    out[3] = {{fl, ft}, {fu0, fv0}, c};
    out[4] = {{fr, fb}, {fu1, fv1}, c};
    out[5] = {{fl, fb}, {fu0, fv1}, c};
    return true;
}

// raw and out must be different lists, as the insert can move out's storage while raw is being
// read.
void appendClippedQuads(const std::vector<AnnotGlyphVertex>& raw, double cx0, double cy0, double cx1, double cy1,
                        std::vector<AnnotGlyphVertex>& out) {
    AnnotGlyphVertex quad[6];
    for (size_t i = 0; i + 6 <= raw.size(); i += 6) {
        if (clipGlyphQuad(&raw[i], cx0, cy0, cx1, cy1, quad)) out.insert(out.end(), quad, quad + 6);
    }
}

}  // namespace

// Because the far edges are excluded, two areas that share an edge never both claim a point on it.
bool UIHit::contains(float px, float py) const {
    return x <= px && px < x + w && y <= py && py < y + h;
}

std::vector<Float2> roundedRectOutline(float x, float y, float w, float h, float r) {
    // r is checked for NaN only: an infinite radius passes and comes down to half the shorter side
    // in the next line.
    if (!finite(x) || !finite(y) || !finite(w) || !finite(h) || std::isnan(r)) return {};
    // With w 40, h 20 and r 15 the radius becomes 10, so the arcs meet and the short sides turn
    // into half circles.
    const float rr = std::min({w / 2, h / 2, r});
    if (!(rr > 0.01f)) return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // The three tables share one index: top-right, bottom-right, bottom-left, top-left. Each start
    // angle has to match its corner, with 270 pointing up because y grows downwards.
    const float cx[4] = {x + w - rr, x + w - rr, x + rr, x + rr};
    const float cy[4] = {y + rr, y + h - rr, y + h - rr, y + rr};
    const double start[4] = {270, 0, 90, 180};
    std::vector<Float2> out;
    out.reserve(36);
    for (int c = 0; c < 4; ++c) {
        for (int j = 0; j < 9; ++j)
            out.push_back(onCircle(cx[c], cy[c], rr, (start[c] + j * 11.25) * std::numbers::pi / 180.0));
    }
    return out;
}

std::vector<Float2> clipPolygonToRect(const std::vector<Float2>& points, float clipX, float clipY, float clipW,
                                      float clipH) {
    const float x1 = clipX + clipW;
    const float y1 = clipY + clipH;
    std::vector<Float2> p = clipPass(
        points, [&](Float2 a) { return a.x >= clipX; }, [&](Float2 a, Float2 b) { return cutAtX(a, b, clipX); });
    p = clipPass(
        p, [&](Float2 a) { return a.x <= x1; }, [&](Float2 a, Float2 b) { return cutAtX(a, b, x1); });
    p = clipPass(
        p, [&](Float2 a) { return a.y >= clipY; }, [&](Float2 a, Float2 b) { return cutAtY(a, b, clipY); });
    p = clipPass(
        p, [&](Float2 a) { return a.y <= y1; }, [&](Float2 a, Float2 b) { return cutAtY(a, b, y1); });
    return p;
}

void appendFilledRoundedRect(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, float radius,
                             Float4 color, const CGRect& clip, bool noClip) {
    if (!(w > 0 && h > 0)) return;
    std::vector<Float2> pts = roundedRectOutline(x, y, w, h, radius);
    if (!noClip)
        pts = clipPolygonToRect(pts, static_cast<float>(clip.origin.x), static_cast<float>(clip.origin.y),
                                static_cast<float>(clip.size.width), static_cast<float>(clip.size.height));
    const size_t n = pts.size();
    if (n < 3) return;
    // The outline is convex and stays so after clipping, so the mean of its points lies inside and
    // the fan neither overlaps itself nor spills over the edge.
    double sx = 0, sy = 0;
    for (const Float2& p : pts) {
        sx += p.x;
        sy += p.y;
    }
    const Float2 c{static_cast<float>(sx / static_cast<double>(n)), static_cast<float>(sy / static_cast<double>(n))};
    const uint32_t packed = GeomVertexGPU::packColor(color);
    geometry.reserve(geometry.size() + 3 * n);
    for (size_t i = 0; i < n; ++i) pushTriangle(geometry, c, pts[i], pts[(i + 1) % n], packed);
}

void appendClippedRect(float x, float y, float w, float h, Float4 color, const CGRect& clip, bool noClip,
                       std::vector<GeomVertexGPU>& geometry) {
    float x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    if (!noClip) {
        x0 = std::max(x0, static_cast<float>(clip.origin.x));
        y0 = std::max(y0, static_cast<float>(clip.origin.y));
        x1 = std::min(x1, static_cast<float>(clip.origin.x + clip.size.width));
        y1 = std::min(y1, static_cast<float>(clip.origin.y + clip.size.height));
    }
    // Written as comparisons that NaN fails, so no NaN rectangle gets through.
    if (!(x1 - x0 > 0 && y1 - y0 > 0) || !finite(x0) || !finite(y0) || !finite(x1) || !finite(y1)) return;
    const uint32_t packed = GeomVertexGPU::packColor(color);
    pushTriangle(geometry, {x0, y0}, {x1, y0}, {x1, y1}, packed);
    pushTriangle(geometry, {x0, y0}, {x1, y1}, {x0, y1}, packed);
}

void appendLabel(std::string_view text, float x, float y, float size, Float4 color, bool bold, const CGRect& clip,
                 bool noClip, WinAnnotGlyphAtlas* atlas, float s, std::vector<AnnotGlyphVertex>& glyphs) {
    if (atlas == nullptr || text.empty() || !finite(x) || !finite(y)) return;
    // Only red, green and blue go into the model, whose opacity is 1, so the alpha of color has no
    // effect here.
    const TextLayout::Model model = labelModel(text, size, bold, s, ColorMath::hexString(color.r, color.g, color.b));
    const TextLayout::Result result = TextLayout::layout(model);
    std::vector<GeomVertexGPU> boxGeometry;  // the label model has no box fill or underline
    if (noClip) {
        emitAnnotTextGlyphs(result, x, y, 0, std::nullopt, false, false, *atlas, glyphs, boxGeometry);
        return;
    }
    // The quads go to a list of their own first, so that the cut touches this label and not what
    // glyphs already holds.
    std::vector<AnnotGlyphVertex> raw;
    emitAnnotTextGlyphs(result, x, y, 0, std::nullopt, false, false, *atlas, raw, boxGeometry);
    appendClippedQuads(raw, clip.origin.x, clip.origin.y, clip.origin.x + clip.size.width,
                       clip.origin.y + clip.size.height, glyphs);
}

std::vector<AnnotGlyphVertex> clipGlyphQuadsToRect(const std::vector<AnnotGlyphVertex>& glyphs, float left,
                                                   float top, float width, float height) {
    std::vector<AnnotGlyphVertex> out;
    const double l = left, t = top;
    appendClippedQuads(glyphs, l, t, l + width, t + height, out);
    return out;
}

float labelWidth(std::string_view text, float size, bool bold, float s) {
    if (text.empty()) return 0;
    const TextLayout::Result result = TextLayout::layout(labelModel(text, size, bold, s, "#000"));
    const auto w = static_cast<float>(result.w);
    return finite(w) ? w : 0;
}

float labelTopCentredOn(float centreY, std::string_view text, float size, bool bold, float s) {
    // An empty text still has the line box of its size.
    const TextLayout::Result result = TextLayout::layout(labelModel(text.empty() ? " " : text, size, bold, s, "#000"));
    const auto h = static_cast<float>(result.bh);
    return centreY - (finite(h) ? h : 0) / 2;
}

std::vector<std::string> userCharacters(std::string_view text) {
    const std::vector<size_t> bounds = base::graphemeBoundaries(text);
    std::vector<std::string> out;
    if (bounds.size() < 2) return out;
    out.reserve(bounds.size() - 1);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) out.emplace_back(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

std::string truncateWithEllipsis(int n, const std::vector<std::string>& characters) {
    const size_t count = characters.size();
    // An odd n gives the head the extra character: 5 of abcdefgh makes abc…gh. n is tested before
    // the cast, since a negative one would turn into a huge count.
    const size_t headN = n <= 0 ? 0 : std::min(static_cast<size_t>(n / 2 + n % 2), count);
    // The cap at count also keeps count - tailN in the second loop from wrapping below zero.
    const size_t tailN = n <= 0 ? 0 : std::min(static_cast<size_t>(n / 2), count);
    std::string out;
    for (size_t i = 0; i < headN; ++i) out += characters[i];
    out += kEllipsis;
    for (size_t i = count - tailN; i < count; ++i) out += characters[i];
    return out;
}

std::string middleTruncateToWidth(std::string_view text, float maxWidth, float s) {
    // Repairing comes first so that the splitting works on valid UTF-8; the text returned is the
    // repaired one even when nothing is cut.
    const std::string repaired = base::repairUtf8(text);
    constexpr float kSize = 11;
    if (labelWidth(repaired, kSize, false, s) <= maxWidth) return repaired;
    const std::vector<std::string> chars = userCharacters(repaired);
    if (chars.size() < 3) return repaired;
    // Counts past int's range cannot fit any width a window offers; the
    // search stays within int so the candidate builder sees the same n.
    const int n = static_cast<int>(std::min<size_t>(chars.size(), 1 << 30));
    std::string best = chars.front() + std::string(kEllipsis) + chars.back();
    // hi stops at n - 1, because keeping all n characters would only add an ellipsis to the full
    // text.
    int lo = 2, hi = n - 1;
    // A binary search that relies on the width growing with k. With 10 characters of which 6 fit,
    // it tries 5 (fits), 7 (too wide) and 6 (fits), then ends. lo rises after each fit, so the
    // last one stored is the largest.
    while (lo <= hi) {
        const int k = lo + (hi - lo) / 2;
        std::string candidate = truncateWithEllipsis(k, chars);
        if (labelWidth(candidate, kSize, false, s) <= maxWidth) {
            best = std::move(candidate);
            lo = k + 1;
        } else {
            hi = k - 1;
        }
    }
    return best;
}

void appendSampleDot(float cx, float cy, float radius, const std::vector<Float4>& colors,
                     std::vector<GeomVertexGPU>& geometry) {
    if (colors.empty() || !finite(cx) || !finite(cy) || !finite(radius)) return;
    const size_t n = colors.size();
    const int steps = n == 1 ? 10 : 24;
    geometry.reserve(geometry.size() + 3 * static_cast<size_t>(steps));
    const Float2 centre{cx, cy};
    for (int j = 0; j < steps; ++j) {
        // Multiplying before dividing matters in integers, as j / 24 would be 0 throughout. With 5
        // colours, steps 0 to 4 take the first and steps 20 to 23 the last; with more than 24
        // colours some are left out.
        const size_t which = n == 1 ? 0 : std::min(n - 1, static_cast<size_t>(j) * n / 24);
        const uint32_t packed = GeomVertexGPU::packColor(colors[which]);
        // b and the next step's a come from the same expression, so neighbouring triangles share
        // their rim point exactly.
        const Float2 a = onCircle(cx, cy, radius, 2 * std::numbers::pi * j / steps);
        const Float2 b = onCircle(cx, cy, radius, 2 * std::numbers::pi * (j + 1) / steps);
        pushTriangle(geometry, centre, a, b, packed);
    }
}

void appendFileListToggleIcon(std::vector<GeomVertexGPU>& geometry, float x, float y, float size, float s) {
    if (!finite(x) || !finite(y) || !finite(size) || !finite(s)) return;
    const float c = size;
    const CGRect noRect;
    if (c > 0) appendFilledRoundedRect(geometry, x, y, c, c, 3 * s, MacColor::textSecondary, noRect, true);
    const float i = 1.2f * s;
    // The face is laid over the filled shape and leaves a ring 1.2 s wide; taking i off the radius
    // too keeps the ring even round the corners.
    if (c - 2 * i > 0)
        appendFilledRoundedRect(geometry, x + i, y + i, c - 2 * i, c - 2 * i, std::max(3 * s - i, 0.0f),
                                MacColor::controlBackground, noRect, true);
    const uint32_t ink = GeomVertexGPU::packColor(MacColor::textSecondary);
    if (i > 0 && 0.68f * c > 0) {
        const float bx0 = x + 0.42f * c, by0 = y + 0.16f * c, bx1 = bx0 + i, by1 = y + 0.84f * c;
        pushTriangle(geometry, {bx0, by0}, {bx1, by0}, {bx1, by1}, ink);
        pushTriangle(geometry, {bx0, by0}, {bx1, by1}, {bx0, by1}, ink);
    }
    const float r = 1.4f * s;
    for (const float fy : {0.32f, 0.68f}) {
        const float dx = x + 0.24f * c, dy = y + fy * c;
        Float2 prev{dx + r, dy};
        for (int k = 1; k <= 8; ++k) {
            const Float2 cur = onCircle(dx, dy, r, k * std::numbers::pi / 4);
            pushTriangle(geometry, {dx, dy}, prev, cur, ink);
            prev = cur;
        }
    }
}

void appendCheckBox(std::vector<GeomVertexGPU>& geometry, float bx, float by, float s, const CGRect& clip,
                    bool noClip) {
    const float side = 12 * s;
    appendClippedRect(bx, by, side, side, MacColor::controlBackground, clip, noClip, geometry);
    // The frame lines stay one pixel thick whatever s is and lie inside the box: with side 12 the
    // right one covers 11 to 12. They come after the face, which would otherwise cover them.
    appendClippedRect(bx, by, side, 1, MacColor::border, clip, noClip, geometry);
    appendClippedRect(bx, by + side - 1, side, 1, MacColor::border, clip, noClip, geometry);
    appendClippedRect(bx, by, 1, side, MacColor::border, clip, noClip, geometry);
    appendClippedRect(bx + side - 1, by, 1, side, MacColor::border, clip, noClip, geometry);
}

void appendCheckMark(std::vector<GeomVertexGPU>& geometry, float bx, float by, float b, float s) {
    const float t = 1.6f * s;
    // In a box of side 12 the tick runs from (2.4, 6) down to (5.04, 9.36) and up to (9.84, 2.64).
    // The points follow b, while the thickness follows s.
    const Float2 p0{bx + 0.2f * b, by + 0.5f * b};
    const Float2 p1{bx + 0.42f * b, by + 0.78f * b};
    const Float2 p2{bx + 0.82f * b, by + 0.22f * b};
    appendLineQuad(geometry, p0.x, p0.y, p1.x, p1.y, t, MacColor::accent);
    appendLineQuad(geometry, p1.x, p1.y, p2.x, p2.y, t, MacColor::accent);
}
