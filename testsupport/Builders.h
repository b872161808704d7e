#pragma once
// Small records that tests of several subsystems build: channels of a sample
// and gates with their geometry. Everything a builder does not name keeps the
// record's own default.

#include <cstdint>
#include <optional>
#include <string>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/model/GateObj.h"

namespace testsupport {

// A channel whose short, display and full names are all `name`; idx is its
// parameter number in the file.
FCSChannel channel(const std::string& name, double range = 262144, int64_t idx = 0);

// A gate of the given kind on channels xChan and yChan.
GateObj gate(std::string id, std::string type, int64_t xChan = 0, std::optional<int64_t> yChan = 1, GateGeom geom = {},
             std::optional<std::string> parentId = std::nullopt, std::optional<std::string> name = std::nullopt);

// The bounds of a rectangle, quadrant or range gate.
GateGeom box(std::optional<double> x0, std::optional<double> x1, std::optional<double> y0, std::optional<double> y1);

}  // namespace testsupport
