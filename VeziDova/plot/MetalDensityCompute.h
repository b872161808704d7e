#pragma once
// Density, contour and histogram computations of plot building. This header
// brings in the whole namespace.

#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/PlotTransform.h"

namespace MetalDensityCompute {

// The transform parameters of a payload dictionary (PlotTransform::doubleParams).
inline PlotTransform::Params doubleParams(const JSONValue* value) { return PlotTransform::doubleParams(value); }

}  // namespace MetalDensityCompute

// The density grid, contour lines and histogram series of the same namespace.
#include "VeziDova/plot/MetalDensityComputeContour.h"
#include "VeziDova/plot/MetalDensityComputeDensity.h"
#include "VeziDova/plot/MetalDensityComputeHistogram.h"
