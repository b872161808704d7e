#include "renderer/CompTableCells.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Utf.h"
#include "renderer/ChromeHelpers.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// The knob's angle steps use this single-precision pi so its rim points
// match the editor's other drawings of the same knob to the bit.
constexpr float kKnobPi = 3.1415925f;

// Beyond this many characters the trailing ellipsis searches by halving: one
// layout per removed character is fine for a cell name, not for a header a
// file filled with megabytes of text.
constexpr size_t kLinearFitLimit = 256;

constexpr Float4 kTrackColor{0.87f, 0.87f, 0.87f, 1};
constexpr Float4 kFillColor{0.29f, 0.56f, 0.91f, 1};
constexpr Float4 kKnobColor{0.65f, 0.80f, 0.96f, 1};

TextLayout::Model cellTextModel(std::string_view text, float pointSize, bool bold, float s, std::string color,
                                std::string_view align) {
    TextLayout::Model m;
    m.text = std::string(text);
    m.sizePt = static_cast<double>(pointSize * s);
    m.color = std::move(color);
    m.bold = bold;
    m.align = std::string(align);
    m.autoWidth = true;
    m.w = 0;
    m.noWrap = true;
    m.opacity = 1;
    return m;
}

std::string inkOf(Float4 c) { return ColorMath::hexString(c.r, c.g, c.b); }

void pushTriangle(std::vector<GeomVertexGPU>& g, Float2 a, Float2 b, Float2 c, uint32_t packed) {
    g.emplace_back(a, packed);
    g.emplace_back(b, packed);
    g.emplace_back(c, packed);
}

void pushBand(std::vector<GeomVertexGPU>& g, float x0, float y0, float x1, float y1, Float4 color) {
    const uint32_t packed = GeomVertexGPU::packColor(color);
    pushTriangle(g, {x0, y0}, {x1, y0}, {x1, y1}, packed);
    pushTriangle(g, {x0, y0}, {x1, y1}, {x0, y1}, packed);
}

template <class T>
std::vector<T> detachTail(size_t start, std::vector<T>& list) {
    if (start >= list.size()) return {};
    const auto from = list.begin() + static_cast<std::ptrdiff_t>(start);
    std::vector<T> tail(std::make_move_iterator(from), std::make_move_iterator(list.end()));
    list.erase(from, list.end());
    return tail;
}

std::string headWithEllipsis(const std::vector<std::string>& chars, size_t keep) {
    std::string out;
    for (size_t i = 0; i < keep; ++i) out += chars[i];
    out += kEllipsis;
    return out;
}

}  // namespace

float measureTableCellText(std::string_view text, float pointSize, bool bold, float s) {
    if (text.empty()) return 0;
    const TextLayout::Result result = TextLayout::layout(cellTextModel(text, pointSize, bold, s, "#000", "left"));
    const auto w = static_cast<float>(result.w);
    return std::isfinite(w) ? w : 0;
}

float measureSmallCellText(std::string_view text, float s) { return measureTableCellText(text, 11, false, s); }

void appendCellTextGlyphs(std::string_view text, float x, float y, float pointSize, Float4 color,
                          std::string_view align, bool bold, WinAnnotGlyphAtlas* atlas, float s,
                          std::vector<AnnotGlyphVertex>& glyph) {
    if (atlas == nullptr || text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    const TextLayout::Result result = TextLayout::layout(cellTextModel(text, pointSize, bold, s, inkOf(color), align));
    std::vector<GeomVertexGPU> boxFill;  // cells have no box fill; nothing of it is kept
    emitAnnotTextGlyphs(result, x, y, 0, std::nullopt, false, false, *atlas, glyph, boxFill);
}

void appendTextCellGeom(std::string_view text, float x, float y, float w, float h, float pointSize,
                        Float4 textColor, bool bold, float rotation, Float4 fill, std::vector<GeomVertexGPU>& geom,
                        std::vector<AnnotGlyphVertex>& glyph, WinAnnotGlyphAtlas* atlas, float s) {
    if (w > 0 && h > 0 && std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h))
        pushBand(geom, x, y, x + w, y + h, fill);
    if (atlas == nullptr || text.empty()) return;
    const TextLayout::Result result =
        TextLayout::layout(cellTextModel(text, pointSize, bold, s, inkOf(textColor), "left"));
    const float cx = x + w / 2;
    const float cy = y + h / 2;
    const float tx = cx - static_cast<float>(result.w) / 2;
    const float ty = cy - static_cast<float>(result.bh) / 2;
    if (!std::isfinite(tx) || !std::isfinite(ty) || !std::isfinite(rotation)) return;
    std::vector<GeomVertexGPU> boxFill;
    emitAnnotTextGlyphs(result, tx, ty, rotation, Float2{cx, cy}, false, false, *atlas, glyph, boxFill);
}

void appendCenteredSliderGeom(std::vector<GeomVertexGPU>& geom, float x, float y, float w, float h, float fraction) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
    if (w > 0 && h > 0) pushBand(geom, x, y, x + w, y + h, kTrackColor);

    float f = fraction;
    if (std::isnan(f))
        f = 0.5f;
    else if (f < 0)
        f = 0;
    else if (f >= 1)
        f = 1;
    const float v = x + w * f;
    const float c = x + w * 0.5f;
    const float left = f >= 0.5f ? c : v;
    const float right = f >= 0.5f ? v : c;
    if (right > left && h > 0) pushBand(geom, left, y, right, y + h, kFillColor);

    const float r = h * 0.5f;
    const Float2 centre{v, y + r};
    const uint32_t packed = GeomVertexGPU::packColor(kKnobColor);
    Float2 prev{v + r, y + r};
    for (int k = 1; k <= 10; ++k) {
        const float a = (static_cast<float>(k) / 10.0f) * 2.0f * kKnobPi;
        const Float2 cur{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
        pushTriangle(geom, centre, prev, cur, packed);
        prev = cur;
    }
}

std::vector<GeomVertexGPU> detachGeomTail(size_t start, std::vector<GeomVertexGPU>& geom) {
    return detachTail(start, geom);
}

std::vector<AnnotGlyphVertex> detachGlyphTail(size_t start, std::vector<AnnotGlyphVertex>& glyph) {
    return detachTail(start, glyph);
}

std::string truncateTextWithEllipsis(std::string_view text, double maxWidth,
                                     const std::function<float(std::string_view)>& measure) {
    const std::string repaired = base::repairUtf8(text);
    const auto fits = [&](const std::string& candidate) {
        return static_cast<double>(measure(candidate)) <= maxWidth;
    };
    if (fits(repaired)) return repaired;
    const std::vector<std::string> chars = userCharacters(repaired);
    if (chars.size() < 3) return repaired;
    // Counts past int's range cannot fit any width a window offers.
    const int n = static_cast<int>(std::min<size_t>(chars.size(), 1 << 30));
    std::string best = truncateWithEllipsis(2, chars);
    int lo = 2, hi = n - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        std::string candidate = truncateWithEllipsis(mid, chars);
        if (fits(candidate)) {
            best = std::move(candidate);
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

std::string fitCellTextWithEllipsis(std::string_view text, float maxWidth, float pointSize, bool bold, float s) {
    if (text.empty()) return std::string(text);
    const std::string repaired = base::repairUtf8(text);
    const auto fits = [&](const std::string& candidate) {
        return measureTableCellText(candidate, pointSize, bold, s) <= maxWidth;
    };
    if (fits(repaired)) return repaired;
    const std::vector<std::string> chars = userCharacters(repaired);
    size_t keep = chars.size();
    if (keep > kLinearFitLimit) {
        // Find the longest fitting head by halving, then let the linear walk
        // below confirm it from one character above.
        size_t lo = 0, hi = keep - 1;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo + 1) / 2;
            if (fits(headWithEllipsis(chars, mid)))
                lo = mid;
            else
                hi = mid - 1;
        }
        keep = lo + 1;
    }
    while (keep > 0) {
        --keep;
        std::string candidate = headWithEllipsis(chars, keep);
        if (fits(candidate)) return candidate;
    }
    return std::string(kEllipsis);
}
