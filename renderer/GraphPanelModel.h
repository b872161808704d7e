#pragma once
// The state of one floating graph panel and the fixed frame its chrome is
// drawn in: the panel record the shell keeps per open panel, what the axis
// pills show once the plot has been laid out, the header and grip sizes, the
// DPI scale and the panel's colours.
//
// The chrome draws in panel-local pixels, origin at the panel's top-left
// corner, y down. Lengths are design units times s = dpi / 96; one-pixel
// lines are not scaled, and neither is the header offset of the plot area:
// the plot tile sits 83 pixels below the panel top whatever the DPI, so a
// plot area's y is measured from that line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "renderer/MacColor.h"

inline constexpr float graphPanelTitleBarHeight = 26;
inline constexpr float graphPanelToolbarHeight = 57;
inline constexpr float graphPanelHeaderHeight = graphPanelTitleBarHeight + graphPanelToolbarHeight;
inline constexpr float graphPanelDefaultSize = 430;
inline constexpr float graphPanelResizeGripSize = 16;

// dpi / 96; a DPI of 0 or less counts as 96.
float graphPanelScale(int64_t dpi);

// One open graph panel. The defaults are those of a panel just opened on a
// two-channel plot; the panel code sets the rest.
struct GraphPanelState {
    int64_t id = 0;
    std::string fileId;
    std::optional<std::string> popId;  // absent: the ungated sample
    int64_t xChan = 0;
    std::optional<int64_t> yChan;  // absent: a one-channel panel
    std::string graphType = "pseudo";
    int64_t resolution = 128;
    std::string gateTool = "none";
    float x = 0;
    float y = 0;
    float w = graphPanelDefaultSize;
    float h = graphPanelDefaultSize;
    bool highRes = false;
    int64_t sizePreset = 0;
    std::optional<std::string> selectedGateId;

    // The gate tools this panel's plot type offers, in button order: the
    // histogram tools for "hist", the two-channel tools for any other type.
    const std::vector<std::string_view>& gateToolIds() const;

    // Every field counts: the chrome cache rebuilds on any difference.
    bool operator==(const GraphPanelState&) const = default;
};

struct GraphPanelRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool operator==(const GraphPanelRect&) const = default;
};

// What the axis pills of a laid-out plot show. plotArea's x and w are panel
// pixels; its y counts from the unscaled header line (graphPanelHeaderHeight).
// Gear tips are already localised by the panel code, which knows the
// transform parameters they describe.
struct AxisPillInfo {
    GraphPanelRect plotArea;
    std::string xChanName;
    std::string xKind;  // "linear", "log" or "biex"
    std::optional<std::string> xGearTip;
    std::optional<std::string> yChanName;  // absent for a histogram
    std::optional<std::string> yKind;      // absent for a histogram
    std::optional<std::string> yGearTip;
    bool isHist = false;

    bool operator==(const AxisPillInfo&) const = default;
};

// The panel's colours: theme colours for everything but the title bar.
namespace GraphPanelPalette {
inline constexpr Float4 border = MacColor::accent;
inline constexpr Float4 activeFace = MacColor::accent;
inline constexpr Float4 body = MacColor::controlBackground;
inline constexpr Float4 controlFace = MacColor::controlBackground;
inline constexpr Float4 onDark = MacColor::controlBackground;
inline constexpr Float4 titleBar{0.16f, 0.32f, 0.60f, 1.0f};
inline constexpr Float4 toolbarBand = MacColor::panelBackground;
inline constexpr Float4 separator = MacColor::border;
inline constexpr Float4 outline = MacColor::border;
inline constexpr Float4 text = MacColor::textPrimary;
inline constexpr Float4 secondary = MacColor::textSecondary;
}  // namespace GraphPanelPalette
