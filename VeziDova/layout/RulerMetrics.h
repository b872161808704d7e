#pragma once
// The ticks of the layout window's rulers: major ticks with labels at a step
// of 1, 2 or 5 times a power of ten ruler units, chosen so that they stay at
// least a given screen distance apart, and unlabelled minor ticks between
// them. Units are centimetres or inches at the page's print scale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace RulerMetrics {

struct Tick {
    double designPx = 0;               // position along the ruler
    std::optional<std::string> label;  // absent for minor ticks
    bool operator==(const Tick&) const = default;
};

struct Ticks {
    std::vector<Tick> major;
    std::vector<Tick> minor;
    bool operator==(const Ticks&) const = default;
};

// The ticks over the visible range [start, end] of design pixels. Both lists
// are empty for input that cannot give a ruler (zoom or scale not positive,
// an empty range) and when more than 10,000 major ticks would be needed.
Ticks ticks(double start, double end, double zoom, double unitsPerInch, double printScalePercent,
            double minSpacingPx);

// A tick value with at most `decimals` decimals, trailing zeros dropped; never "-0".
std::string label(double value, int64_t decimals);

}  // namespace RulerMetrics
