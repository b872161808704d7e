#pragma once
// The look of a plot item apart from what it shows: copied from one plot and
// pasted onto others. Absent fields mean "not set" and are pasted as such.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "VeziDova/model/PlotItem.h"

struct PlotFormat {
    struct SeriesStyle {
        std::optional<std::string> fillColor;
        std::optional<double> fillAlpha;
        std::optional<std::string> lineColor;
        std::optional<double> lineWidth;
        bool operator==(const SeriesStyle&) const = default;
    };

    std::optional<std::string> graphType;
    std::optional<double> resolution;
    std::optional<double> axisFont;
    std::optional<double> statFont;
    std::optional<double> fnameFont;
    std::optional<double> tickFont;
    std::optional<double> frameLineWidth;
    std::optional<bool> tickLabelsVisible;
    std::optional<bool> minorTicksVisible;
    std::optional<double> histHeightScale;
    std::optional<std::string> histNorm;
    std::optional<bool> histSmooth;
    std::optional<double> histSmoothAmount;
    std::optional<bool> normalizeByCount;
    std::optional<double> colorGamma;
    std::optional<std::string> colorMode;
    std::optional<double> contourLevelCount;
    std::optional<bool> contourShowDots;
    std::optional<bool> opaqueBg;
    std::optional<std::string> mfiAxis;
    std::optional<bool> showMFI;
    std::optional<bool> showGeoMean;
    std::optional<bool> showMedianStat;
    std::optional<bool> showMode;
    std::optional<bool> showPct;
    std::optional<bool> showGateNames;
    std::optional<bool> statNumOnly;
    std::optional<bool> shortenFname;
    std::optional<bool> showAxisNames;
    std::optional<bool> showFileName;
    std::optional<Gloss> gloss;
    std::optional<std::vector<SeriesStyle>> seriesStyle;

    static PlotFormat fromPlotItem(const PlotItem& item);

    // Writes the 31 settings (absent ones clear the item's field) and, when
    // both sides have series, the styles of the leading entries.
    void apply(PlotItem& item) const;

    // Field by field; floats numerically, so NaN equals nothing.
    bool operator==(const PlotFormat& other) const;
};
