/*
 * Packs four float channels into one 32-bit colour and unpacks them again; a byte that is unpacked
 * and repacked comes back unchanged.
 */
#include "VeziDova/model/GPUVertex.h"

#include <cmath>

namespace {

uint32_t channelByte(float v) {
    if (v < 1.0f) {
        // 0.5 scales to 127.5 and rounds to 128.
        float scaled = std::fmax(v, 0.0f) * 255.0f;
        return static_cast<uint32_t>(std::lround(scaled));
    }
    return 255;  // 1 or more, or NaN
}

}  // namespace

uint32_t GeomVertexGPU::packColor(float r, float g, float b, float a) {
    return channelByte(r) | channelByte(g) << 8 | channelByte(b) << 16 | channelByte(a) << 24;
}

Float4 GeomVertexGPU::unpackColor(uint32_t packed) {
    constexpr float k = 1.0f / 255.0f;
    return {float(packed & 0xff) * k, float(packed >> 8 & 0xff) * k, float(packed >> 16 & 0xff) * k,
            float(packed >> 24 & 0xff) * k};
}
