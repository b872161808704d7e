#pragma once
// Opaque RGBA pictures that behave like the real ones pages carry: a photo
// (smooth shading with sensor-like grain) and a plot (white ground, grid,
// a thick curve and a filled block). Both are the same for the same
// arguments, so sizes measured on them are stable.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pixelfield {

using RGB = std::array<int, 3>;

// The shading without its grain, for checks against a rendering.
inline RGB photoShade(int x, int y, RGB base) {
    const double s = 28 * std::sin(x / 173.0) + 22 * std::cos(y / 131.0) + 0.02 * (x - y);
    RGB c{};
    for (int k = 0; k < 3; ++k) c[k] = std::clamp(static_cast<int>(base[k] + s * (1 + 0.2 * k)), 0, 255);
    return c;
}

inline std::vector<uint8_t> photo(int width, int height, RGB base, uint32_t seed) {
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * size_t(height) * 4);
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RGB c = photoShade(x, y, base);
            for (int k = 0; k < 3; ++k) {
                state = state * 1664525u + 1013904223u;
                const int grain = static_cast<int>(state >> 29) - 4;  // −4…3
                out.push_back(static_cast<uint8_t>(std::clamp(c[k] + grain, 0, 255)));
            }
            out.push_back(255);
        }
    return out;
}

// The plot's block: the middle third of the width and height.
inline bool inPlotBlock(int x, int y, int width, int height) {
    return x >= width / 3 && x < 2 * width / 3 && y >= height / 3 && y < 2 * height / 3;
}

inline std::vector<uint8_t> plot(int width, int height, RGB block) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4, 255);
    auto put = [&](int x, int y, RGB c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = uint8_t(c[0]), p[1] = uint8_t(c[1]), p[2] = uint8_t(c[2]);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x % 150 == 0 || y % 150 == 0) put(x, y, {200, 200, 200});
            if (inPlotBlock(x, y, width, height)) put(x, y, block);
        }
    for (int x = 0; x < width; ++x) {
        const int cy = static_cast<int>(height / 2 + height / 3.0 * std::sin(x / 140.0));
        for (int d = -3; d <= 3; ++d) put(x, cy + d, {20, 40, 160});
    }
    return out;
}

}  // namespace pixelfield
