/*
 * Flattens placed tiles into the plain records the device draws from. makeTileRecords walks the
 * list and hands each tile to makeQVPlotTile, which unwraps the buffers into borrowed pointers,
 * copies the plot area and sends the counts, viewport and scissor through narrow. A value that
 * does not fit refuses its tile, and one refused tile refuses the whole list, so the caller gets
 * either a record per tile in list order or nothing. The other functions prepare what goes with
 * such a draw: atlas bytes, the density quad and read-back pixels.
 */
#include "renderer/TileSubmission.h"

#include <limits>

#include "VeziDova/layout/ImageAdjust.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

bool fitsInt32(int64_t v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// A layer count for the device. Negative counts already mean "no layer"
// there, so they pass; only values it cannot hold are refused.
bool narrow(int64_t v, int32_t& out) {
    // On refusal `out` keeps its old value, so callers must give up the record. 2147483647 passes,
    // 2147483648 does not.
    if (!fitsInt32(v)) return false;
    out = int32_t(v);
    return true;
}

}  // namespace

std::optional<QVPlotTile> makeQVPlotTile(const PlotGPUData& data, int64_t x, int64_t y, int64_t w, int64_t h,
                                         const std::optional<WinTileLabels>& labels,
                                         const std::optional<TileScissor>& scissor) {
    // Value-initialised because the label and scissor blocks below are skipped when their argument
    // is empty, and their fields must not hold leftovers.
    QVPlotTile t{};
    t.densityTex = D3D11RenderBackend::unwrap(data.densityTexture);

    t.pointBuf = D3D11RenderBackend::unwrap(data.pointBuffer);
    if (!narrow(data.pointCount, t.pointCount)) return std::nullopt;
    t.pointSizeCSS = data.pointSizeCSS;

    t.polyBuf = D3D11RenderBackend::unwrap(data.polyGeomBuffer);
    if (!narrow(data.polyGeomVertexCount, t.polyCount)) return std::nullopt;
    t.gateBuf = D3D11RenderBackend::unwrap(data.gateGeomBuffer);
    if (!narrow(data.gateGeomVertexCount, t.gateCount)) return std::nullopt;
    t.frameBuf = D3D11RenderBackend::unwrap(data.frameGeomBuffer);
    if (!narrow(data.frameGeomVertexCount, t.frameCount)) return std::nullopt;
    t.glyphBuf = D3D11RenderBackend::unwrap(data.frameGlyphBuffer);
    if (!narrow(data.frameGlyphVertexCount, t.glyphCount)) return std::nullopt;

    t.plotAreaX = data.plotArea.x;
    t.plotAreaY = data.plotArea.y;
    t.plotAreaW = data.plotArea.w;
    t.plotAreaH = data.plotArea.h;
    t.plotAreaRotation = data.plotAreaRotation;
    t.tileW = data.tileSize.w;
    t.tileH = data.tileSize.h;

    if (!narrow(x, t.vpX) || !narrow(y, t.vpY) || !narrow(w, t.vpW) || !narrow(h, t.vpH)) return std::nullopt;

    if (labels) {
        t.labelGlyphBuf = D3D11RenderBackend::unwrap(labels->glyphBuf);
        if (!narrow(labels->glyphCount, t.labelGlyphCount)) return std::nullopt;
        t.labelBoxBuf = D3D11RenderBackend::unwrap(labels->boxBuf);
        if (!narrow(labels->boxCount, t.labelBoxCount)) return std::nullopt;
        if (labels->atlas) {
            t.labelAtlas = D3D11RenderBackend::unwrap(labels->atlas->texture());
            // The atlas side is capped far below 32 bits when it is made.
            if (!narrow(labels->atlas->dim(), t.labelAtlasW)) return std::nullopt;
            // The atlas is square, so the side that was just checked serves as the height too.
            t.labelAtlasH = t.labelAtlasW;
        }
        t.labelsPastViewport = labels->pastTile ? 1 : 0;
    }

    if (scissor) {
        if (!narrow(scissor->x, t.scissorX) || !narrow(scissor->y, t.scissorY) || !narrow(scissor->w, t.scissorW) ||
            !narrow(scissor->h, t.scissorH))
            return std::nullopt;
    }
    return t;
}

namespace TileSubmission {

FrameAtlasBytes frameAtlas(const WinGlyphAtlas* atlas) {
    // This range check must come before the cast to 32 bits. No atlas, or a side outside 1 to
    // maxDim, gives null bytes and zero sides.
    if (!atlas || atlas->dim() < 1 || atlas->dim() > WinGlyphAtlas::maxDim) return {};
    const int32_t dim = int32_t(atlas->dim());
    // The device reads dim x dim bytes from the pointer; a bitmap of any
    // other size is not handed over.
    if (atlas->r8().empty() || atlas->r8().size() != size_t(dim) * size_t(dim)) return {nullptr, dim, dim};
    // The bytes are borrowed, not copied: the atlas must stay alive and unchanged while the result
    // is in use.
    return {atlas->r8().data(), dim, dim};
}

std::optional<std::vector<QVPlotTile>> makeTileRecords(std::span<const PlacedTile> tiles,
                                                       std::span<const std::optional<TileScissor>> scissors) {
    // Checked before the reserve, so a list that is too long is refused without allocating for it.
    if (tiles.size() > size_t(std::numeric_limits<int32_t>::max())) return std::nullopt;
    std::vector<QVPlotTile> records;
    records.reserve(tiles.size());
    for (size_t i = 0; i < tiles.size(); ++i) {
        const PlacedTile& p = tiles[i];
        const std::optional<TileScissor> none;
        // The scissor list may be shorter than the tile list. With three tiles and one scissor,
        // tiles 1 and 2 get none; surplus scissors are ignored.
        const std::optional<TileScissor>& scissor = i < scissors.size() ? scissors[i] : none;
        std::optional<QVPlotTile> t = makeQVPlotTile(p.data, p.x, p.y, p.w, p.h, p.labels, scissor);
        if (!t) return std::nullopt;
        records.push_back(*t);
    }
    return records;
}

std::array<QVDensityVertex, 6> densityQuad(const PlotGPUData::Area& a, float rotationDeg) {
    std::array<QVDensityVertex, 6> quad{};
    qvDensityQuad(a.x, a.y, a.w, a.h, rotationDeg, quad.data());
    return quad;
}

void unpremultiplyIfTransparent(std::vector<uint8_t>& rgba, Float4 clear) {
    // Only a clear alpha of exactly 0 counts as transparent; after a clear with alpha 0.5 the
    // pixels stay as they were read.
    if (clear.a == 0.0f) ImageAdjust::unpremultiplyAlpha(rgba);
}

}  // namespace TileSubmission
