/*
 * Copies the look of a plot item into a format, writes a format back onto an item and compares two
 * formats. One table of member-pointer pairs drives all three, so they cover the same settings.
 * The styling of the series lies outside the table, because its length varies from item to item,
 * and is matched by position instead.
 */
#include "VeziDova/plot/PlotFormat.h"

#include <algorithm>

namespace {

// The 31 settings shared by name between a format and a plot item.
constexpr auto kSettings = std::make_tuple(
    std::pair{&PlotFormat::graphType, &PlotItem::graphType}, std::pair{&PlotFormat::resolution, &PlotItem::resolution},
    std::pair{&PlotFormat::axisFont, &PlotItem::axisFont}, std::pair{&PlotFormat::statFont, &PlotItem::statFont},
    std::pair{&PlotFormat::fnameFont, &PlotItem::fnameFont}, std::pair{&PlotFormat::tickFont, &PlotItem::tickFont},
    std::pair{&PlotFormat::frameLineWidth, &PlotItem::frameLineWidth},
    std::pair{&PlotFormat::tickLabelsVisible, &PlotItem::tickLabelsVisible},
    std::pair{&PlotFormat::minorTicksVisible, &PlotItem::minorTicksVisible},
    std::pair{&PlotFormat::histHeightScale, &PlotItem::histHeightScale},
    std::pair{&PlotFormat::histNorm, &PlotItem::histNorm}, std::pair{&PlotFormat::histSmooth, &PlotItem::histSmooth},
    std::pair{&PlotFormat::histSmoothAmount, &PlotItem::histSmoothAmount},
    std::pair{&PlotFormat::normalizeByCount, &PlotItem::normalizeByCount},
    std::pair{&PlotFormat::colorGamma, &PlotItem::colorGamma}, std::pair{&PlotFormat::colorMode, &PlotItem::colorMode},
    std::pair{&PlotFormat::contourLevelCount, &PlotItem::contourLevelCount},
    std::pair{&PlotFormat::contourShowDots, &PlotItem::contourShowDots},
    std::pair{&PlotFormat::opaqueBg, &PlotItem::opaqueBg}, std::pair{&PlotFormat::mfiAxis, &PlotItem::mfiAxis},
    std::pair{&PlotFormat::showMFI, &PlotItem::showMFI}, std::pair{&PlotFormat::showGeoMean, &PlotItem::showGeoMean},
    std::pair{&PlotFormat::showMedianStat, &PlotItem::showMedianStat},
    std::pair{&PlotFormat::showMode, &PlotItem::showMode}, std::pair{&PlotFormat::showPct, &PlotItem::showPct},
    std::pair{&PlotFormat::showGateNames, &PlotItem::showGateNames},
    std::pair{&PlotFormat::statNumOnly, &PlotItem::statNumOnly},
    std::pair{&PlotFormat::shortenFname, &PlotItem::shortenFname},
    std::pair{&PlotFormat::showAxisNames, &PlotItem::showAxisNames},
    std::pair{&PlotFormat::showFileName, &PlotItem::showFileName}, std::pair{&PlotFormat::gloss, &PlotItem::gloss});
// A field missing from the table is neither copied, applied nor compared, so a new setting needs
// its pair there and this count raised with it.
static_assert(std::tuple_size_v<decltype(kSettings)> == 31);

// Calls f once for each pair, in table order. The pairs differ in type and cannot be looped over,
// so f has to accept every member-pointer type, as the lambdas with auto parameters below do.
template <typename F>
void forEachSetting(F&& f) {
    std::apply([&](const auto&... pair) { (f(pair.first, pair.second), ...); }, kSettings);
}

}  // namespace

PlotFormat PlotFormat::fromPlotItem(const PlotItem& item) {
    PlotFormat format;
    forEachSetting([&](auto formatField, auto itemField) { format.*formatField = item.*itemField; });
    // An item without a series list leaves seriesStyle untouched, whereas an empty list still sets
    // it, to an empty vector.
    if (item.series) {
        std::vector<SeriesStyle> styles;
        styles.reserve(item.series->size());
        for (const auto& entry : *item.series)
            styles.push_back({entry.fillColor, entry.fillAlpha, entry.lineColor, entry.lineWidth});
        format.seriesStyle = std::move(styles);
    }
    return format;
}

void PlotFormat::apply(PlotItem& item) const {
    forEachSetting([&](auto formatField, auto itemField) { item.*itemField = this->*formatField; });
    if (seriesStyle && item.series) {
        // Only positions present in both lists are styled: three styles on two entries use the
        // first two, and one style on two entries leaves the second entry as it was. The four
        // style fields are all that is written, so the rest of an entry stays.
        size_t n = std::min(seriesStyle->size(), item.series->size());
        for (size_t k = 0; k < n; ++k) {
            const auto& style = (*seriesStyle)[k];
            auto& entry = (*item.series)[k];
            entry.fillColor = style.fillColor;
            entry.fillAlpha = style.fillAlpha;
            entry.lineColor = style.lineColor;
            entry.lineWidth = style.lineWidth;
        }
    }
}

bool PlotFormat::operator==(const PlotFormat& other) const {
    bool equal = true;
    // Once a field differs, the && skips the remaining comparisons, though the walk still runs to
    // the end of the table.
    forEachSetting([&](auto formatField, auto) { equal = equal && this->*formatField == other.*formatField; });
    return equal && seriesStyle == other.seriesStyle;
}
