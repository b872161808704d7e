#pragma once
// Lists of placed tiles turned into the device's tile records. Each tile is a
// PlotGPUData drawn into a viewport of the target, with its label geometry
// over it; the swap chain presents such lists and the backend renders them
// offscreen (D3D11RenderBackend.h).
//
// The records hold raw device pointers borrowed from the tile's data and
// labels: they are valid only while those are alive, which the submitting
// calls guarantee by drawing before they return.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "native/QVNative.h"
#include "renderer/TextGlyphEmission.h"

class WinGlyphAtlas;

// A clip rectangle on the target, device pixels. A side below 1 means "the
// viewport".
struct TileScissor {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
    bool operator==(const TileScissor&) const = default;
};

// One tile of a tile list: its data, its viewport on the target (device
// pixels; it may reach past the target, which clips it) and its labels.
struct PlacedTile {
    PlotGPUData data;
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;
    std::optional<WinTileLabels> labels;
};

namespace TileSubmission {

// Every frame glyph (tick labels) is drawn in this colour.
inline constexpr Float4 frameTextColor{0.2f, 0.2f, 0.2f, 1.0f};

// The frame atlas as the device takes it: the UI glyph atlas's coverage
// bytes and side, or null bytes and 0 without an atlas (or with one whose
// bitmap is not dim x dim).
struct FrameAtlasBytes {
    const uint8_t* bytes = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};
FrameAtlasBytes frameAtlas(const WinGlyphAtlas* atlas);

// A tile list ready for the device; tile i takes scissors[i] when there is
// one. Nothing when a tile cannot be represented (see makeQVPlotTile) or
// the list is longer than the device counts.
std::optional<std::vector<QVPlotTile>> makeTileRecords(std::span<const PlacedTile> tiles,
                                                       std::span<const std::optional<TileScissor>> scissors);

// The six corners of the density quad over the plot area, as the device's
// tile loop builds them: texel row 0 along the top edge, turned clockwise
// about the area's centre.
std::array<QVDensityVertex, 6> densityQuad(const PlotGPUData::Area& plotArea, float rotationDeg = 0);

// Straight alpha again for an image read back from a transparent target,
// whose colours blending left multiplied by their alpha.
void unpremultiplyIfTransparent(std::vector<uint8_t>& rgba, Float4 clear);

}  // namespace TileSubmission

// The device record of one tile. Handles that are not the render backend's
// own buffers and textures give absent layers. Nothing when a count, the
// viewport or the scissor lies outside the device's signed 32-bit range:
// such a tile cannot be drawn where it was asked to be.
std::optional<QVPlotTile> makeQVPlotTile(const PlotGPUData& data, int64_t x, int64_t y, int64_t w, int64_t h,
                                         const std::optional<WinTileLabels>& labels,
                                         const std::optional<TileScissor>& scissor);
