#pragma once
// The gate colour mode of plots on layouts: all gate outlines and gate-name
// labels in black, or each gate in its own colour. The mode is a per-user
// setting kept by the shell; tile building, the refresh of layout plots and
// the exports apply it to every plot they draw, so screen and exports agree.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/plot/PlotLabels.h"

class GateColorModeCore {
public:
    enum Value : uint8_t { black, colored };

    constexpr GateColorModeCore(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "black" or "colored".
    std::string_view rawValue() const;
    // Exact and case-sensitive, no trimming; nothing for any other text.
    static std::optional<GateColorModeCore> fromRawValue(std::string_view raw);

    // In black mode every dictionary of the payload's "gates" list gets
    // "color" "#000000"; a payload without such a list is left alone.
    static void applyToGates(JSONObject& payload, GateColorModeCore mode);
    // In black mode every label whose role begins with "gname_" gets
    // "#000000"; all others keep their colours.
    static void applyToGateLabels(std::vector<PlotLabels::Label>& labels, GateColorModeCore mode);

private:
    Value value_;
};

template <>
struct std::hash<GateColorModeCore> {
    size_t operator()(GateColorModeCore m) const noexcept { return std::hash<int>()(static_cast<int>(m)); }
};
