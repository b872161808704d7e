#include "VeziDova/layout/LayoutSheetGeom.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "base/NumberFormat.h"

namespace LayoutSheetGeom {

namespace {

constexpr double kA4Width = 794;
constexpr double kA4Height = 1123;
constexpr CGSize kAutoSheet{1100, 850};

// Splits at the first separator that ends a non-empty piece; empty pieces
// are dropped and the rest of the text after that split is one piece.
std::vector<std::string_view> splitOnce(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != sep) continue;
        const bool appended = i > start;
        if (appended) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
        if (appended) break;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

double side(const std::vector<std::string_view>& pieces, size_t i, double fallback) {
    if (i >= pieces.size()) return fallback;
    const std::optional<double> v = base::parseDouble(pieces[i]);
    if (!v || !std::isfinite(*v) || !(*v > 0)) return fallback;
    return *v;
}

}  // namespace

CGSize sheetSize(std::optional<std::string_view> paper) {
    const std::string_view text = paper.value_or("794x1123");
    if (text == "auto" || text.find('x') == std::string_view::npos) return kAutoSheet;
    const std::vector<std::string_view> pieces = splitOnce(text, 'x');
    return {side(pieces, 0, kA4Width), side(pieces, 1, kA4Height)};
}

}  // namespace LayoutSheetGeom
