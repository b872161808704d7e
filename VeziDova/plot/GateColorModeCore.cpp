/*
 * Translates the gate colour mode to and from its stored text and paints gates and gate-name
 * labels black when that mode is on. Both apply functions change their argument in place and
 * return at once in coloured mode, so colours already overwritten are not brought back.
 */
#include "VeziDova/plot/GateColorModeCore.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<GateColorModeCore::Value, std::string_view>, 2> kModes{{
    {GateColorModeCore::black, "black"},
    {GateColorModeCore::colored, "colored"},
}};

constexpr std::string_view kBlack = "#000000";

}  // namespace

std::string_view GateColorModeCore::rawValue() const {
    for (const auto& [m, raw] : kModes)
        if (m == value_) return raw;
    // Reached only for a value outside the table.
    return {};
}

std::optional<GateColorModeCore> GateColorModeCore::fromRawValue(std::string_view raw) {
    for (const auto& [m, text] : kModes)
        if (text == raw) return GateColorModeCore(m);
    return std::nullopt;
}

void GateColorModeCore::applyToGates(JSONObject& payload, GateColorModeCore mode) {
    if (mode != black) return;
    JSONValue* gates = payload.find("gates");
    if (!gates) return;
    JSONValue::Array* list = gates->ifArray();
    if (!list) return;
    // Only a list made wholly of dictionaries is a gate list; anything else
    // is left as it is.
    for (const JSONValue& g : *list)
        if (!g.ifObject()) return;
    // Runs after the whole list has been checked, so a mixed list is never left half recoloured.
    for (JSONValue& g : *list) g.ifObject()->set("color", JSONValue(kBlack));
}

void GateColorModeCore::applyToGateLabels(std::vector<PlotLabels::Label>& labels, GateColorModeCore mode) {
    if (mode != black) return;
    for (PlotLabels::Label& l : labels)
        if (l.role.starts_with("gname_")) l.color = kBlack;
}
