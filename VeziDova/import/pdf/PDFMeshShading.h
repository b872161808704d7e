#pragma once
// Mesh shadings (types 4 to 7) read from their data: free-form and lattice
// triangle meshes, Coons and tensor-product patch meshes, each vertex or
// corner with its colour. The data is outside input: bit widths, Decode
// ranges and flags are checked, the number of patches is bounded, and data
// that ends inside a patch ends the mesh there.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "VeziDova/import/pdf/PDFColorSpace.h"
#include "VeziDova/import/pdf/PDFObj.h"
#include "geometry2d/CoreGraphics.h"

class PDFDocument2;
struct PDFPageCache;

// One patch. A tensor-product patch has its 16 points in PDF's p(i, j)
// numbering at index 4 i + j and its corner colours at p00, p03, p33 and
// p30; a triangle has its vertices at points[0..2] and their colours at
// colours[0..2].
struct PDFMeshPatch {
    std::array<CGPoint, 16> points{};
    std::array<RGBAColor, 4> colours{};
    bool triangle = false;
};

struct PDFMesh {
    std::vector<PDFMeshPatch> patches;  // in page space
    // The points' bounds (a patch never leaves its control points' hull).
    CGRect bounds;
    // The shading's BBox, when it gives one, as a ring in page space.
    std::optional<std::vector<CGPoint>> clipRing;
    // The shading's Background colour, which a pattern fill shows where the
    // mesh does not reach.
    std::optional<RGBAColor> background;
    // The mean colour of every vertex: what the mesh is when one colour must
    // stand for it.
    RGBAColor average;
};

// Patches beyond this many are not read.
inline constexpr size_t kMaxPDFMeshPatches = 200'000;

// The raw form the data is read from, for readers and tests alike.
struct PDFMeshLayout {
    int64_t type = 0;  // 4 to 7
    int bitsPerCoordinate = 0;
    int bitsPerComponent = 0;
    int bitsPerFlag = 0;     // types 4, 6 and 7
    int64_t verticesPerRow = 0;  // type 5
    // [xmin xmax ymin ymax c1min c1max ...]: the ranges of the coordinates
    // and of the `components` colour values.
    std::vector<double> decode;
    int components = 0;
};
struct PDFMeshVertexData {
    std::vector<PDFMeshPatch> patches;  // colours not yet converted: see values
    // The raw colour values of every patch corner (components each), in the
    // order of `patches` and their corners (3 for a triangle, 4 for a patch).
    std::vector<double> values;
};
// Reads the vertices and patches of `data` as the layout says, mapping every
// point through `matrix`. None when the layout cannot be read (a bit width
// the format does not have, a Decode array too short or not finite).
std::optional<PDFMeshVertexData> readPDFMeshData(std::span<const uint8_t> data, const PDFMeshLayout& layout,
                                                 const CGAffineTransform& matrix);

// The mesh of a shading stream (ShadingType 4 to 7) with its colours turned
// into RGB through its colour space or Function; none when it is not a mesh
// or its data gives no patch.
std::shared_ptr<const PDFMesh> readPDFMesh(const PDFDocument2& doc, const PDFObj& shading,
                                           const CGAffineTransform& matrix, const PDFDict& colorSpaceResources,
                                           PDFPageCache* caches = nullptr);
