#pragma once
// The open colour picker of a document as a plain value. The panel builder
// only reads it; the shell replaces the whole value after each click, drag or
// typed field. The drawn chrome is cached under a key holding the whole
// state, so every field takes part in equality, even those nothing reads
// while drawing (x, y, the drag index).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Gradient.h"

enum class ColorPickerTab : uint8_t { palette, hsb, rgb, gradient };

// The raw values are the case names.
std::string_view toString(ColorPickerTab tab);
// Exact and case-sensitive; nothing for any other text.
std::optional<ColorPickerTab> colorPickerTabFromString(std::string_view raw);

template <>
struct std::hash<ColorPickerTab> {
    size_t operator()(ColorPickerTab tab) const noexcept { return std::hash<std::string_view>{}(toString(tab)); }
};

// One stop of the gradient being edited.
struct CPGradStop {
    double pos = 0;     // 0 … 1 along the gradient
    std::string color;  // "#rrggbb" or "transparent"
    double opacity = 1;

    bool operator==(const CPGradStop&) const = default;
};

struct ColorPickerPanelState {
    int64_t id = 0;
    ColorPickerTab tab = ColorPickerTab::palette;
    std::string liveColor;      // what every swatch, slider and field of the colour tabs shows and edits
    std::string originalColor;  // what the picker was opened with; never changed
    float x = 0;                // panel position in window pixels, for the shell
    float y = 0;
    float anchorX = 0;          // the control that opened the picker
    float anchorY = 0;
    float anchorW = 0;
    float anchorH = 0;
    bool allowGradient = false;
    bool allowTransparent = false;
    std::vector<std::string> recents;  // most recent first
    std::vector<Gradient> gradRecents;
    std::string gradType;              // "", "linear" or "radial"
    std::vector<CPGradStop> gradStops;  // in the order they were created, not sorted
    int64_t gradStopIdx = 0;            // outside the list: no stop selected
    double gradAngle = 90;
    double gradCx = 0.5;
    double gradCy = 0.5;
    double gradAspect = 1.0;
    double gradRadius = 0.75;
    int64_t gradDragStopIdx = -1;
    bool gradStopWillDelete = false;  // the dragged stop goes when the button is released

    static ColorPickerPanelState init(int64_t id, std::string color, float x, float y, float anchorX, float anchorY,
                                      float anchorW, float anchorH, bool allowGradient, bool allowTransparent,
                                      std::vector<std::string> recents, std::vector<Gradient> gradRecents);

    bool operator==(const ColorPickerPanelState&) const = default;
};

// The two stops a new gradient starts from, and the reset button goes back to:
// the default start colour at 0 and the default end colour at 1, both opaque.
std::vector<CPGradStop> colorPickerDefaultGradStops();

// The stop gradStopIdx selects; null when the index lies outside the list.
const CPGradStop* selectedColorPickerStop(const ColorPickerPanelState& state);
