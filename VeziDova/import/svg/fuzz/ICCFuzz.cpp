// libFuzzer target: ICC profile reading and conversion on arbitrary bytes.
// Every colour that comes out must be finite and inside 0…1.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "VeziDova/codecs/ICCProfile.h"

namespace {

bool inUnitRange(const ICCProfile::RGB& c) {
    return c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto profile = ICCProfile::create(std::span<const uint8_t>(data, size));
    if (!profile) return 0;
    // Device values from the tail of the input, plus the corners and some
    // out-of-range ones.
    std::vector<std::vector<double>> inputs = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.5, 0.25, 0.75, 0.125}, {-1, 2, 1e300, -0.0}};
    for (size_t i = 0; i + 4 <= size && inputs.size() < 12; i += size / 8 + 4) {
        std::vector<double> in;
        for (size_t k = 0; k < 4; ++k) in.push_back(data[i + k] / 255.0);
        inputs.push_back(in);
    }
    for (const auto& in : inputs) {
        if (const auto rgb = profile->toRGB(in); rgb && !inUnitRange(*rgb)) std::abort();
        if (const auto rgb = profile->transformPixel(in); rgb && !inUnitRange(*rgb)) std::abort();
    }
    return 0;
}
