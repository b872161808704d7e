#include "VeziDova/layout/LayoutToolbarPresets.h"

#include <array>

#include "base/AppLocalization.h"

namespace LayoutToolbarPresets {

namespace {

constexpr std::array<double, 24> kFontSizes{6,  8,  9,  10, 11, 12, 14, 16, 18, 20, 24, 28,
                                            32, 36, 40, 44, 48, 54, 60, 66, 72, 80, 88, 96};
constexpr std::array<double, 8> kLineWidths{0.5, 1, 1.5, 2, 3, 4, 6, 8};

}  // namespace

std::span<const double> fontSizes() { return kFontSizes; }

std::span<const double> lineWidths() { return kLineWidths; }

std::span<const std::string> paperValues() {
    static const std::array<std::string, 3> values{"auto", "794x1123", "1123x794"};
    return values;
}

std::vector<std::string> paperLabels() {
    return {AppLocalization::lookup("自由"), AppLocalization::lookup("A4 縦"), AppLocalization::lookup("A4 横")};
}

std::vector<std::string> batchOrderLabels() {
    return {AppLocalization::lookup("横方向"), AppLocalization::lookup("縦方向")};
}

std::vector<ArrowPreset> arrowPresets() {
    return {
        {"classic", "small", AppLocalization::lookup("標準 小")},
        {"classic", "medium", AppLocalization::lookup("標準 中")},
        {"classic", "large", AppLocalization::lookup("標準 大")},
        {"slim", "small", AppLocalization::lookup("細型 小")},
        {"slim", "medium", AppLocalization::lookup("細型 中")},
        {"slim", "large", AppLocalization::lookup("細型 大")},
    };
}

}  // namespace LayoutToolbarPresets
