// Plot items and channel metadata for tests that place plots on a page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/model/PlotItem.h"

namespace plotitem_test {

// A channel as a file's metadata lists it: its index and its short name.
inline FCSChannel channel(int64_t idx, std::string name) {
    FCSChannel c;
    c.idx = idx;
    c.n = name;
    c.name = std::move(name);
    return c;
}

// A 200 × 180 dot plot of channels 0 and 1 of a file, at (x, y).
inline PlotItem plot(std::string id, std::optional<std::string> file, double x, double y,
                     std::optional<double> z = {}) {
    PlotItem p = layoutdoc_test::item(std::move(id), x, y, 200, 180);
    p.fileId = std::move(file);
    p.xChan = 0;
    p.yChan = 1;
    p.graphType = "dot";
    p.z = z;
    return p;
}

}  // namespace plotitem_test
