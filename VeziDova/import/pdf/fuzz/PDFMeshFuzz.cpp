// libFuzzer target for the data of mesh shadings: the first bytes choose the
// shading type, the bit widths, the colour components, the vertices of a
// lattice row and the Decode ranges; the rest is the data. Every patch is
// then drawn onto a small canvas, as a page would draw it. More patches than
// the bound, colour values that do not match the patches, or points that are
// not finite are findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "VeziDova/import/pdf/PDFMeshShading.h"
#include "VeziDova/import/pdf/PDFRaster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    static constexpr int kCoordinateBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
    static constexpr int kComponentBits[] = {1, 2, 4, 8, 12, 16};
    static constexpr int kFlagBits[] = {2, 4, 8};
    PDFMeshLayout layout;
    layout.type = 4 + data[0] % 4;
    layout.bitsPerCoordinate = kCoordinateBits[data[1] % 8];
    layout.bitsPerComponent = kComponentBits[data[2] % 6];
    layout.bitsPerFlag = kFlagBits[data[3] % 3];
    layout.components = 1 + data[4] % 4;
    layout.verticesPerRow = 2 + data[5] % 8;
    const double range = std::ldexp(1.0, data[6] % 64) - 32;
    layout.decode = {-range, range, range, -range};
    for (int k = 0; k < layout.components; ++k) layout.decode.insert(layout.decode.end(), {0, 1});
    const auto mesh = readPDFMeshData(std::span<const uint8_t>(data + 7, size - 7), layout, CGAffineTransform::identity);
    if (!mesh) return 0;
    if (mesh->patches.size() > kMaxPDFMeshPatches) std::abort();
    size_t corners = 0;
    for (const PDFMeshPatch& p : mesh->patches) {
        corners += p.triangle ? 3 : 4;
        for (size_t k = 0; k < (p.triangle ? 3 : 16); ++k)
            if (!std::isfinite(p.points[k].x) || !std::isfinite(p.points[k].y)) std::abort();
    }
    if (mesh->values.size() != corners * size_t(layout.components)) std::abort();

    PDFMesh drawn;
    drawn.patches = mesh->patches;
    for (PDFMeshPatch& p : drawn.patches)
        for (RGBAColor& c : p.colours) c = {0.5, 0.25, 1, 1};
    static const VecState state(CGRect(0, 0, 100, 100), 0);
    if (auto canvas = PDFRasterCanvas::over(CGRect(0, 0, 100, 100), 0.5)) canvas->drawMesh(drawn, state);
    return 0;
}
