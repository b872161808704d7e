#include "VeziDova/plot/PlotGPUData.h"

#include <limits>

namespace {

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<int64_t>::max() : r;
}

}  // namespace

int64_t PlotGPUData::estimatedByteCount() const {
    int64_t total = 0;
    if (densityTexture) {
        int64_t px;
        if (__builtin_mul_overflow(densityTexture->pixelWidth, densityTexture->pixelHeight, &px) ||
            __builtin_mul_overflow(px, int64_t(4), &total))
            total = std::numeric_limits<int64_t>::max();
    }
    for (const auto* buffer : {&frameGeomBuffer, &frameGlyphBuffer, &pointBuffer, &gateGeomBuffer, &polyGeomBuffer})
        if (*buffer) total = saturatingAdd(total, (*buffer)->byteLength);
    return total;
}

PlotGPUData::Kind PlotGPUData::kindFromPayload(std::string_view kind) {
    if (kind == "density") return Kind::density;
    if (kind == "dot") return Kind::dot;
    if (kind == "hist") return Kind::hist;
    if (kind == "gate") return Kind::gate;
    return Kind::none;
}
