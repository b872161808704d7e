#include "VeziDova/plot/MetalDensityCompute.h"

namespace MetalDensityCompute {

PlotTransform::Params doubleParams(const JSONValue* value) {
    PlotTransform::Params params;
    const JSONObject* object = value ? value->ifObject() : nullptr;
    if (!object) return params;
    for (const auto& [key, member] : *object) {
        if (const double* number = member.ifNumber()) params.insert_or_assign(key, *number);
    }
    return params;
}

}  // namespace MetalDensityCompute
