/*
 * Cuts a share of each side down to a common limit; a 100-unit side with limit 10 gives 10, a
 * 20-unit side gives 5.
 */
#include "VeziDova/shapes/EditEdgeBand.h"

namespace EditEdgeBand {

namespace {

double band(double side, double limit) {
    if (!(side >= 0)) return 0;
    const double share = sideFraction * side;
    return share < limit ? share : limit;
}

}  // namespace

Bands bands(double w, double h, double limit) {
    const double m = limit >= 0 ? limit : 0;
    return {band(w, m), band(h, m)};
}

}  // namespace EditEdgeBand
