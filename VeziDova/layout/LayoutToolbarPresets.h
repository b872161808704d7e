#pragma once
// The fixed choices of the layout toolbar's drop-down menus, in menu order, so
// that the menus and the commands that apply a choice share one list. Number
// lists and paper values are built once and shared; label lists are built on
// each call in the current interface language.

#include <span>
#include <string>
#include <vector>

namespace LayoutToolbarPresets {

struct ArrowPreset {
    std::string style;  // an annotation's arrowStyle
    std::string size;   // an annotation's arrowSize
    std::string label;  // localized
    bool operator==(const ArrowPreset&) const = default;
};

// Points.
std::span<const double> fontSizes();
std::span<const double> lineWidths();

// "auto", "794x1123", "1123x794", and their labels in the same order.
std::span<const std::string> paperValues();
std::vector<std::string> paperLabels();

// The arrangement directions of batch layouts (rows, then columns).
std::vector<std::string> batchOrderLabels();

// Classic and slim heads, each small, medium and large.
std::vector<ArrowPreset> arrowPresets();

}  // namespace LayoutToolbarPresets
