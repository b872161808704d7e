/*
 * Fills plain records field by field from the arguments and returns them by value. Nothing is
 * checked, so a gate's type and geometry agree only if the test passes a matching pair.
 */
#include "testsupport/Builders.h"

#include <utility>

namespace testsupport {

FCSChannel channel(const std::string& name, double range, int64_t idx) {
    FCSChannel c;
    c.idx = idx;
    c.n = name;
    c.name = name;
    c.full = name;
    c.range = range;
    return c;
}

GateObj gate(std::string id, std::string type, int64_t xChan, std::optional<int64_t> yChan, GateGeom geom,
             std::optional<std::string> parentId, std::optional<std::string> name) {
    GateObj g;
    g.id = std::move(id);
    g.type = std::move(type);
    g.xChan = xChan;
    g.yChan = yChan;
    g.geom = std::move(geom);
    g.parentId = std::move(parentId);
    g.name = std::move(name);
    return g;
}

// A bound given as nullopt stays unset: box(10, 20, nullopt, nullopt) limits x alone.
GateGeom box(std::optional<double> x0, std::optional<double> x1, std::optional<double> y0, std::optional<double> y1) {
    GateGeom g;
    g.x0 = x0;
    g.x1 = x1;
    g.y0 = y0;
    g.y1 = y1;
    return g;
}

}  // namespace testsupport
