#include "VeziDova/layout/LayoutSheetGeom.h"

#include <algorithm>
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

std::vector<std::string_view> splitAll(std::string_view text, char sep) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != sep) continue;
        if (i > start) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

// A paper side: a decimal number that is finite and above 0.
std::optional<double> paperSide(std::string_view piece) {
    const std::optional<double> v = base::parseDouble(piece);
    if (!v || !std::isfinite(*v) || !(*v > 0)) return std::nullopt;
    return v;
}

double side(const std::vector<std::string_view>& pieces, size_t i, double fallback) {
    if (i >= pieces.size()) return fallback;
    return paperSide(pieces[i]).value_or(fallback);
}

constexpr double kGripReach = 12;
constexpr double kGripEdgeInset = 8;
constexpr double kGuideReach = 3.5;
constexpr double kImageBox = 420;
constexpr double kMinImageSide = 8;

}  // namespace

CGSize sheetSize(std::optional<std::string_view> paper) {
    const std::string_view text = paper.value_or("794x1123");
    if (text == "auto" || text.find('x') == std::string_view::npos) return kAutoSheet;
    const std::vector<std::string_view> pieces = splitOnce(text, 'x');
    return {side(pieces, 0, kA4Width), side(pieces, 1, kA4Height)};
}

std::optional<std::string> orientedPaper(std::optional<std::string_view> paper, double width, double height) {
    if (!(width > 0) || !(height > 0) || paper.value_or("794x1123") == "auto") return std::nullopt;
    return width > height ? "1123x794" : "794x1123";
}

std::optional<double> fitPrintScale(std::optional<std::string_view> paper, double contentWidth,
                                    double contentHeight) {
    // A content height that is not a number has no scale rather than one
    // made from the width alone.
    if (!(contentWidth > 0) || std::isnan(contentHeight)) return std::nullopt;
    const std::string_view text = paper.value_or("794x1123");
    if (text == "auto" || text.find('x') == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> pieces = splitAll(text, 'x');
    if (pieces.size() != 2) return std::nullopt;
    const std::optional<double> pw = paperSide(pieces[0]);
    const std::optional<double> ph = paperSide(pieces[1]);
    if (!pw || !ph) return std::nullopt;
    if (contentWidth <= *pw + 1 && contentHeight <= *ph + 1) return std::nullopt;
    return std::clamp(std::floor(std::min(*pw / contentWidth, *ph / contentHeight) * 100), 10.0, 100.0);
}

std::optional<std::string> sheetHandleHit(double x, double y, double w, double h) {
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const bool nearRight = w - kGripReach <= x && x <= w + kGripReach;
    const bool nearBottom = h - kGripReach <= y && y <= h + kGripReach;
    if (nearRight && nearBottom) return "se";
    if (nearRight && kGripEdgeInset < y && y < h - kGripEdgeInset) return "e";
    if (nearBottom && kGripEdgeInset < x && x < w - kGripEdgeInset) return "s";
    return std::nullopt;
}

std::optional<std::string> guideHit(double x, double y, std::optional<double> horizontalGuide,
                                    std::optional<double> verticalGuide) {
    if (horizontalGuide && std::abs(y - *horizontalGuide) <= kGuideReach) return "h";
    if (verticalGuide && std::abs(x - *verticalGuide) <= kGuideReach) return "v";
    return std::nullopt;
}

CGSize defaultImageSize(double pixelWidth, double pixelHeight, std::optional<double> dpiX,
                        std::optional<double> dpiY) {
    CGSize size;
    bool sized = false;
    if (dpiX && dpiY && *dpiX > 0 && *dpiY > 0) {
        size = {pixelWidth * 96 / *dpiX, pixelHeight * 96 / *dpiY};
        // A tiny resolution read from a file would place an endless image;
        // such an image is placed as one without a resolution.
        sized = std::isfinite(size.width) && std::isfinite(size.height);
    }
    if (!sized) {
        double factor = 1;
        if (pixelWidth >= 1) factor = std::min(factor, kImageBox / pixelWidth);
        if (pixelHeight >= 1) factor = std::min(factor, kImageBox / pixelHeight);
        size = {pixelWidth * factor, pixelHeight * factor};
    }
    // max with the minimum first also turns a NaN side into the minimum.
    return {std::max(kMinImageSide, std::round(size.width)), std::max(kMinImageSide, std::round(size.height))};
}

double scaleRatio(double a, double b) { return b > 0 ? a / b : 1; }

}  // namespace LayoutSheetGeom
