#pragma once
// The plot settings panel of the layout window edits the display settings of
// one or more plot items at once. One open panel is a PlotSettingsPanelState
// (which items, where); what it shows is a PlotSettingsFieldContext, computed
// by the shell from the panel's first item each time the panel is drawn. The
// shell redraws a cached panel only when either record, the dpi or the atlas
// differs, so the equality of both records decides when a panel is rebuilt.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "renderer/UITextField.h"

struct PlotSettingsPanelState {
    int64_t id = 0;
    std::vector<std::string> itemIds;  // never empty; the first item's values are shown
    float x = 0;  // top-left corner in the layout window's surface pixels
    float y = 0;

    // Item order matters; a NaN coordinate is never equal.
    bool operator==(const PlotSettingsPanelState&) const = default;
};

// What the panel shows, all from the panel's first plot item.
struct PlotSettingsFieldContext {
    std::string title;
    std::string popLabel;
    std::string xLabel;
    std::string yLabel;
    std::string graphType = "pseudo";  // chooses the rows
    std::string typeLabel;
    std::string resLabel;
    double colorGamma = 0.42;
    bool normalizeByCount = false;
    bool showHistNormRow = false;  // overlaid histograms only
    std::string histNormLabel = "group-peak";
    double histHeightScalePct = 100;
    bool histSmooth = true;
    double histSmoothAmount = 1;
    bool showPct = false;
    bool showMFI = false;
    bool showMedianStat = false;
    bool showGeoMean = false;
    bool showMode = false;
    bool showGateNames = false;
    bool statNumOnly = false;
    bool shortenFname = true;
    bool showAxisNames = true;
    bool showFileName = true;
    std::string mfiAxisLabel;
    bool tickLabelsVisible = true;
    bool minorTicksVisible = false;
    bool showMinorTicksRow = false;  // a log or biex axis
    bool colorModeIsColor = false;
    double contourLevelCount = 6;
    bool contourShowDots = true;
    // Live state of the numeric fields by hit id ("field:gamma", ...); a
    // field without an entry is drawn empty and inactive.
    std::map<std::string, FieldLiveState> fieldTexts;

    // Field by field; a NaN number is never equal, so such a panel is rebuilt
    // at every drawing.
    bool operator==(const PlotSettingsFieldContext&) const = default;
};

// Layout constants, in design pixels at 96 dpi.
inline constexpr float psTitleBarHeight = 26;
inline constexpr float psPanelWidth = 300;
inline constexpr float psRowPitch = 24;
inline constexpr float psSliderRowPitch = 32;
inline constexpr float psControlHeight = 20;
inline constexpr float psPadding = 10;
inline constexpr float psLabelColumnWidth = 92;
inline constexpr float psTopGap = 6;
inline constexpr float psBottomPadding = 8;

// "プロット設定" for fewer than two items, else with the count.
std::string plotSettingsPanelTitle(int64_t count);
