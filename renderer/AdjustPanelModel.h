#pragma once
// The value types of one open adjust panel (the floating inspector that tunes
// one adjustment of the selection) and the fixed limits every part of the
// panel takes its ranges and widths from: the builder, the row drawing and
// the shell's slider dragging and typed values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "renderer/UITextField.h"

enum class AdjustKind : uint8_t {
    opacity,
    gloss,
    roundCorners,
    polygonBezier,
    vectorToPng,
    imageTone,
    imageWhite,
    imageRoundCorners,
};

// The raw value of a kind equals its case name.
std::string_view toString(AdjustKind kind);
// Exact, case-sensitive match against the raw values; nothing otherwise.
std::optional<AdjustKind> adjustKindFromString(std::string_view raw);

template <>
struct std::hash<AdjustKind> {
    size_t operator()(AdjustKind kind) const noexcept { return std::hash<std::string_view>{}(toString(kind)); }
};

// A rectangle captured when a panel opens.
struct AdjustBaseRect {
    double x;
    double y;
    double w;
    double h;

    bool operator==(const AdjustBaseRect&) const = default;
};

struct AdjustBBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

// An image as it was when the panel opened; previews and the final edit
// start from it.
struct AdjustImageSnapshot {
    std::string dataUrl;
    double pxW = 0;
    double pxH = 0;
};

// The whole state of one open panel. Fields a kind does not use keep their
// defaults and are ignored.
struct AdjustPanelState {
    int64_t id = 0;
    AdjustKind kind = AdjustKind::opacity;
    float x = 0;
    float y = 0;
    int64_t targetCount = 0;
    double transparencyPct = 0;
    std::string glossColor = "#ffffff";
    double glossSizePt = 3;
    double glossOpacityPct = 100;
    std::string targetId;
    AdjustBaseRect baseRect{0, 0, 0, 0};
    double roundPct = 25;
    bool isReadjust = false;
    double angleDeg = 150;
    double dpi = 300;
    AdjustBBox vecBBox;
    int64_t vecPxW = 0;
    int64_t vecPxH = 0;
    std::vector<Annotation> vecTargets;
    std::map<std::string, AdjustImageSnapshot> imageSnapshot;
    double toneLow = 0;
    double toneHigh = 1000;
    std::string whiteMode = "transparentize";
    double whiteValue = 1000;

    static AdjustPanelState init(int64_t id, AdjustKind kind, float x, float y);
};

// The display texts of one panel, built by the shell for every build.
struct AdjustPanelContext {
    std::string title;
    std::string infoText;
    std::optional<std::string> hintText;
    // Keyed by the field's hit id, "field:" + field name.
    std::map<std::string, FieldLiveState> fieldTexts;

    static AdjustPanelContext init(std::string title, std::string infoText,
                                   std::optional<std::string> hintText = std::nullopt);
};

struct AdjustSliderRange {
    double min = 0;
    double max = 0;
    double step = 0;

    bool operator==(const AdjustSliderRange&) const = default;
};

namespace AdjustPanelSpec {

// The range of a kind's field (kind by raw value); nothing for a pair the
// panel has no slider for. Both names compare whole and exactly.
std::optional<AdjustSliderRange> sliderRange(std::string_view kind, std::string_view field);

// Design pixels: 340 for gloss and vectorToPng, 360 for polygonBezier, 320
// for anything else, including texts that are no kind.
double panelWidth(std::string_view kind);

}  // namespace AdjustPanelSpec

// Layout metrics of the adjust panel, design pixels.
inline constexpr float kAdjustTitleBarHeight = 26;
inline constexpr float kAdjustPadLeft = 10;
inline constexpr float kAdjustPadTop = 10;
inline constexpr float kAdjustPadRight = 10;
inline constexpr float kAdjustInfoHeight = 20;
inline constexpr float kAdjustColorRowHeight = 26;
inline constexpr float kAdjustRowPitch = 32;

// The panel width of the kind in design pixels.
float adjustPanelWidth(AdjustKind kind);
