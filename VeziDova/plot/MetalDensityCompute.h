#pragma once
// Density, contour and histogram computations of plot building. For now this
// holds the reading of transform parameters out of a payload dictionary, which
// gating and the histogram exports share with the cloud builder.

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/plot/PlotTransform.h"

namespace MetalDensityCompute {

// The number-valued entries of a keyed record (the "params" of an axis
// transform descriptor). Entries of any other kind are left out; a value that
// is absent or not a keyed record gives an empty map.
PlotTransform::Params doubleParams(const JSONValue* value);

}  // namespace MetalDensityCompute
