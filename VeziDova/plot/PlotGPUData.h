#pragma once
// Everything the renderer needs to draw one tile, already uploaded. Plot
// builders fill it; chrome and layout tiles start from the default value and
// use only the frame layer. Copies share the GPU objects.

#include <cstdint>
#include <optional>
#include <string_view>

#include "VeziDova/plot/RenderBackend.h"

struct PlotGPUData {
    enum class Kind { none, density, dot, hist, gate };

    struct Area {
        float x = 0;
        float y = 0;
        float w = 1;
        float h = 1;
        bool operator==(const Area&) const = default;
    };
    struct Size {
        float w = 1;
        float h = 1;
        bool operator==(const Size&) const = default;
    };

    Kind kind = Kind::none;
    Area plotArea;
    // Degrees the density texture turns about the plot area's centre,
    // clockwise on the page: a picture drawn at its rotation.
    float plotAreaRotation = 0;
    Size tileSize;
    bool opaqueBg = false;
    std::optional<GPUBuffer> frameGeomBuffer;
    int64_t frameGeomVertexCount = 0;
    std::optional<GPUBuffer> frameGlyphBuffer;
    int64_t frameGlyphVertexCount = 0;
    std::optional<GPUTexture> densityTexture;
    std::optional<GPUBuffer> pointBuffer;
    int64_t pointCount = 0;
    float pointSizeCSS = 1.0f;
    std::optional<GPUBuffer> gateGeomBuffer;
    int64_t gateGeomVertexCount = 0;
    std::optional<GPUBuffer> polyGeomBuffer;
    int64_t polyGeomVertexCount = 0;

    // GPU bytes held: the density texture's texels plus every present
    // buffer. Saturates rather than wraps for absurd sizes.
    int64_t estimatedByteCount() const;

    // "density", "dot", "hist" and "gate" name their cases; anything else is
    // none.
    static Kind kindFromPayload(std::string_view kind);
};
