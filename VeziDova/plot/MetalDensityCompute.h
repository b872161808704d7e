#pragma once
// Density, contour and histogram computations of plot building. This header
// holds the reading of transform parameters out of a payload dictionary, which
// gating and the histogram exports share with the cloud builder, and brings in
// the rest of the namespace.

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/plot/PlotTransform.h"

namespace MetalDensityCompute {

// The number-valued entries of a keyed record (the "params" of an axis
// transform descriptor). Entries of any other kind are left out; a value that
// is absent or not a keyed record gives an empty map.
PlotTransform::Params doubleParams(const JSONValue* value);

}  // namespace MetalDensityCompute

// The density grid, contour lines and histogram series of the same namespace.
#include "VeziDova/plot/MetalDensityComputeContour.h"
#include "VeziDova/plot/MetalDensityComputeDensity.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"
