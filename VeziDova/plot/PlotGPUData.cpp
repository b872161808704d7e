#include "VeziDova/plot/PlotGPUData.h"

#include <array>
#include <limits>
#include <utility>

#include "base/EnumNames.h"

namespace {

constexpr std::array<std::pair<PlotGPUData::Kind, std::string_view>, 4> kKindNames = {{
    {PlotGPUData::Kind::density, "density"},
    {PlotGPUData::Kind::dot, "dot"},
    {PlotGPUData::Kind::hist, "hist"},
    {PlotGPUData::Kind::gate, "gate"},
}};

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
    return base::enumFromName(kKindNames, kind).value_or(Kind::none);
}
