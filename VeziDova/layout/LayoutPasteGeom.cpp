#include "VeziDova/layout/LayoutPasteGeom.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Utf.h"

namespace LayoutPasteGeom {

namespace {

constexpr double kCascadeStep = 20;
constexpr double kMinOcrLineHeight = 4;
constexpr double kMinOcrFontPt = 6;
constexpr double kEastAsianSizeFactor = 0.66;
constexpr double kLatinSizeFactor = 0.75;

// Kana, CJK ideographs (extension A on) and the full-width forms.
bool isEastAsian(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF))
            return true;
    }
    return false;
}

// The smallest of the values seen; 0 when none was.
struct MinTracker {
    std::optional<double> value;
    void add(double v) { value = value ? std::min(*value, v) : v; }
    double result() const { return value.value_or(0); }
};

}  // namespace

CGPoint objectOrigin(const Annotation& a) {
    if (a.x && a.y) return {*a.x, *a.y};
    MinTracker minX, minY;
    if (a.points && !a.points->empty()) {
        for (const std::vector<double>& p : *a.points) {
            if (p.size() < 2) continue;
            minX.add(p[0]);
            minY.add(p[1]);
        }
    } else if (a.commands && !a.commands->empty()) {
        for (const BezierCmd2& c : *a.commands) {
            if (c.x) minX.add(*c.x);
            if (c.y) minY.add(*c.y);
        }
    }
    return {minX.result(), minY.result()};
}

PasteOffset pasteOffset(std::span<const PlotItem> items, std::span<const Annotation> annotations,
                        const std::optional<std::string>& sourceLayoutId,
                        const std::optional<std::string>& currentLayoutId, std::optional<CGPoint> anchor,
                        int64_t pasteCount) {
    if (sourceLayoutId && currentLayoutId != sourceLayoutId) return {0, 0, false, pasteCount};
    if (anchor) {
        MinTracker minX, minY;
        for (const PlotItem& item : items) {
            minX.add(item.x.value_or(0));
            minY.add(item.y.value_or(0));
        }
        for (const Annotation& a : annotations) {
            const CGPoint o = objectOrigin(a);
            minX.add(o.x);
            minY.add(o.y);
        }
        return {anchor->x - minX.result(), anchor->y - minY.result(), true, 0};
    }
    // The count only grows with repeated pastes; at its limit the cascade stays put.
    const int64_t next = pasteCount < std::numeric_limits<int64_t>::max() ? pasteCount + 1 : pasteCount;
    const double shift = static_cast<double>(next) * kCascadeStep;
    return {shift, shift, false, next};
}

TextPlacement placeOcrLine(const RecognizedLine& line, double ax, double ay, double aw, double ah, bool topDown) {
    const double ny = topDown ? line.ny : 1 - line.ny - line.nh;
    const double lineHeight = std::max(kMinOcrLineHeight, line.nh * ah);
    const double factor = isEastAsian(line.text) ? kEastAsianSizeFactor : kLatinSizeFactor;
    return {line.text, ax + line.nx * aw, ay + ny * ah, std::max(kMinOcrFontPt, std::round(factor * lineHeight))};
}

Annotation pastedTextAnnotation(std::string text, double x, double y, std::string color, std::optional<double> size,
                                std::optional<std::string> fillColor, bool bold, bool italic,
                                std::optional<std::string> script) {
    Annotation a;
    a.type = "text";
    a.text = std::move(text);
    a.x = x;
    a.y = y;
    a.w = 2;
    a.autoWidth = true;
    a.rotation = 0;
    a.color = std::move(color);
    a.size = size;
    a.fillColor = std::move(fillColor);
    a.bold = bold;
    a.italic = italic;
    a.script = std::move(script);
    a.textAlign = "left";
    return a;
}

}  // namespace LayoutPasteGeom
