// The toolbar's lines about the selection: what it is and its size, stroke or
// font size or image resolution, and its colours.

#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/NumberFormat.h"

namespace {

// Both readouts here go through one formatter, so a measured value keeps one decimal place while
// pixel densities use the whole-number form below.
std::string oneDecimal(double v) { return base::formatFixed(v, 1); }

// Whole numbers for the readouts, halves away from zero.
std::string whole(double v) { return base::formatFixed(std::round(v), 0); }

}  // namespace

LayoutDoc::SelectionInfoLines LayoutDoc::selectionInfoLines() {
    // Branches on how many objects are selected. None gives empty lines and two or more give only
    // a count. A single id is tried as a plot item first and as an annotation second, and an id
    // that is neither also gives empty lines.
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.empty()) return {};
    if (ids.size() >= 2)
        return {AppLocalization::format("%@ オブジェクト選択中", static_cast<int64_t>(ids.size())), {}, {}};
    if (const auto p = plotItem(ids.front()))
        return {AppLocalization::format("プロット | %@ x %@", oneDecimal(p->w.value_or(0)), oneDecimal(p->h.value_or(0))),
                {},
                {}};
    const auto a = annotation(ids.front());
    if (!a) return {};
    const std::string kind = selectionKindLabel(a->type);
    SelectionInfoLines out;
    // Images return before the colour step, so their stroke and fill lines stay unset. An empty
    // info string means the pixel size or resolution could not be worked out, and the loading
    // caption takes its place.
    if (a->type == "image") {
        const std::string info = selectionImageInfo(*a);
        out.main = info.empty() ? AppLocalization::format("%@ | 解像度を読込中", kind)
                                : AppLocalization::format("%@ | %@", kind, info);
        return out;
    }
    // The size field is read in two ways: as the font size for text, and as the line width for the
    // types in the other branch.
    if (a->type == "text") {
        // A size a file left unreadable shows as the default, like an absent one.
        const double size = a->size && std::isfinite(*a->size) ? std::round(*a->size * 10) / 10 : 14.0;
        out.main = AppLocalization::format("%@ | %@ pt", kind, oneDecimal(size));
    } else {
        // An absent, zero or non-finite width reads as 1.0, so the line always shows a usable
        // number.
        const double width = a->size && *a->size != 0 && std::isfinite(*a->size) ? *a->size : 1.0;
        out.main = AppLocalization::format("%@ | 線 %@ pt", kind, oneDecimal(width));
    }
    // The pair comes back as stroke first, fill second, and the tie must keep that order.
    std::tie(out.stroke, out.fill) = selectionStyleLines(*a);
    return out;
}

// An absent or unknown type falls through to the generic object label, so the result is never
// empty by way of a missing type.
std::string LayoutDoc::selectionKindLabel(const std::optional<std::string>& type) {
    const std::string t = type.value_or("");
    if (t == "text") return AppLocalization::lookup("テキスト");
    if (t == "line") return AppLocalization::lookup("線");
    if (t == "arrow") return AppLocalization::lookup("矢印");
    if (t == "rect") return AppLocalization::lookup("長方形");
    if (t == "ellipse") return AppLocalization::lookup("円");
    if (t == "polygon") return AppLocalization::lookup("ポリゴン");
    if (t == "bezier") return AppLocalization::lookup("ベジェ");
    if (t == "image") return AppLocalization::lookup("画像");
    if (t == "pdf") return "PDF";
    return AppLocalization::lookup("オブジェクト");
}

// A transparent fill gets a line of its own, while a transparent stroke gets none. A colour that
// is absent or can't be parsed leaves its line unset.
std::pair<std::optional<std::string>, std::optional<std::string>> LayoutDoc::selectionStyleLines(const Annotation& a) {
    std::optional<std::string> fill;
    if (a.fillColor == "transparent")
        fill = AppLocalization::lookup("背景: なし");
    else if (const auto d = colorComponentsText(a.fillColor))
        fill = AppLocalization::format("背景: %@", *d);
    std::optional<std::string> stroke;
    if (const auto d = colorComponentsText(a.color))
        stroke = (a.type == "text" ? AppLocalization::lookup("文字") : AppLocalization::lookup("線")) + ": " + *d;
    return {stroke, fill};
}

// Accepts six hex digits with or without a leading #. For example "#FF8000" becomes "255r 128g
// 0b", while a three or eight digit form gives nothing.
std::optional<std::string> LayoutDoc::colorComponentsText(const std::optional<std::string>& color) {
    if (!color || *color == "transparent") return std::nullopt;
    std::string_view s = *color;
    if (s.starts_with('#')) s.remove_prefix(1);
    if (s.size() != 6) return std::nullopt;
    const auto r = hexPairValue(0, s), g = hexPairValue(2, s), b = hexPairValue(4, s);
    if (!r || !g || !b) return std::nullopt;
    return std::to_string(*r) + "r " + std::to_string(*g) + "g " + std::to_string(*b) + "b";
}

// The index is compared with the size before subtracting, because the unsigned subtraction would
// otherwise wrap. "1f" gives 1 * 16 + 15 = 31.
std::optional<int64_t> LayoutDoc::hexPairValue(size_t index, std::string_view characters) {
    if (index > characters.size() || characters.size() - index < 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    const int hi = digit(characters[index]), lo = digit(characters[index + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return hi * 16 + lo;
}

std::optional<std::pair<int64_t, int64_t>> LayoutDoc::selectionImagePixelSize(const Annotation& a) {
    // A missing dimension becomes 0 and fails the test below, as does NaN, since the condition is
    // written as a negated conjunction. The upper bound keeps the casts within int64_t.
    const double w = std::round(a.imgPxW.value_or(0)), h = std::round(a.imgPxH.value_or(0));
    // Sizes from a file beyond any picture are no pixel size at all.
    if (!(w > 0 && h > 0 && w < 9.0e18 && h < 9.0e18)) return std::nullopt;
    return std::pair{static_cast<int64_t>(w), static_cast<int64_t>(h)};
}

std::optional<LayoutDoc::Point> LayoutDoc::selectionImageDpi(const Annotation& a) {
    const auto px = selectionImagePixelSize(a);
    if (!px || !a.w || !a.h || !(*a.w > 0) || !(*a.h > 0)) return std::nullopt;
    // 600 pixels across a width of 200 give 600 * 96 / 200 = 288. The divisor is held at 1 or
    // more, so a tiny width can't inflate the result.
    return Point{static_cast<double>(px->first) * 96 / std::max(*a.w, 1.0),
                 static_cast<double>(px->second) * 96 / std::max(*a.h, 1.0)};
}

std::string LayoutDoc::selectionImageInfo(const Annotation& a) {
    const auto px = selectionImagePixelSize(a);
    const auto dpi = selectionImageDpi(a);
    if (!px || !dpi || !std::isfinite(dpi->x) || !std::isfinite(dpi->y)) return {};
    std::string out = std::to_string(px->first) + " x " + std::to_string(px->second) + " px | ";
    // Nearly equal axes collapse into their mean: 299.8 and 300.2 show as "300 dpi", while 300 and
    // 150 show as "300 x 150 dpi".
    if (std::fabs(dpi->x - dpi->y) < 0.6)
        out += whole((dpi->x + dpi->y) * 0.5) + " dpi";
    else
        out += whole(dpi->x) + " x " + whole(dpi->y) + " dpi";
    return out;
}
