#pragma once
// Pictures of parts of a page, for what the layout cannot hold as vectors: a
// group seen through a soft mask, a mesh shading, a tiling pattern's cells.
// A canvas covers a box in layout coordinates (units of the page, y down) on
// a pixel grid, draws the interpreter's own objects into it (shapes with
// their fills, gradients and strokes, and images; text it leaves to the
// caller), clips to page paths and meshes, and gives its pixels back as
// straight RGBA or as one plane of opacity or luminosity.
//
// Drawing is anti-aliased (cairo). A canvas belongs to one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VeziDova/import/pdf/PDFVecState.h"
#include "VeziDova/model/JSONValue.h"
#include "geometry2d/CoreGraphics.h"

struct PDFMesh;

// Pixels of a canvas: at most this many, and this many a side.
inline constexpr int64_t kMaxPDFRasterPixels = 2'500'000;
inline constexpr int64_t kMaxPDFRasterSide = 4096;

class PDFRasterCanvas {
public:
    // The grid over `box`: `pixelsPerUnit` pixels a layout unit, fewer when the
    // box needs more than the bounds allow. None for a box that is empty, not
    // finite, or lies beyond them even at a pixel per 64 units.
    static std::optional<PDFRasterCanvas> over(const CGRect& box, double pixelsPerUnit = 2);
    // A width × height grid that `layoutToPixels` maps layout coordinates
    // onto (its box is the grid itself); none beyond the bounds or for a
    // mapping that cannot be inverted.
    static std::optional<PDFRasterCanvas> withTransform(int64_t width, int64_t height,
                                                        const CGAffineTransform& layoutToPixels);

    PDFRasterCanvas(PDFRasterCanvas&&) noexcept;
    PDFRasterCanvas& operator=(PDFRasterCanvas&&) noexcept;
    ~PDFRasterCanvas();

    const CGRect& box() const { return box_; }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

    // Limits every later drawing to the area the rings enclose (layout
    // coordinates, the non-zero rule or even-odd), within earlier clips.
    void clipToRings(const std::vector<std::vector<CGPoint>>& rings, bool evenOdd = false);
    // The same for subpaths of the page (page space), carried into layout
    // coordinates by the state's page mapping.
    void clipToPagePath(const std::vector<VecState::Subpath>& path, const VecState& state, bool evenOdd = false);

    // The whole canvas in one colour (a backdrop).
    void paint(const RGBAColor& colour);
    // Draws an object the interpreter made; false, drawing nothing, for one
    // it cannot draw (text, unknown kinds, images without pixels).
    bool draw(const JSONObject& object);
    // Objects drawn from now on are moved by `offset` (layout units).
    void setOffset(CGPoint offset);
    // The mesh's patches (points in layout coordinates) at `opacity`.
    void drawMesh(const PDFMesh& mesh, const VecState& state, double opacity = 1);
    // Repeats `tile` (straight RGBA, tileWidth × tileHeight) over the clip:
    // `tileToLayout` maps tile pixels to layout coordinates. Without
    // `smooth`, each pixel is a block of its own colour.
    void paintTiles(const std::vector<uint8_t>& tile, int64_t tileWidth, int64_t tileHeight,
                    const CGAffineTransform& tileToLayout, bool smooth = true);

    // Straight-alpha RGBA, rows from the top.
    std::vector<uint8_t> rgba() const;
    // One byte a pixel: the opacity, or the luminosity of the colours laid
    // over black.
    std::vector<uint8_t> alpha() const;
    std::vector<uint8_t> luminosity() const;
    // Multiplies every pixel by the plane (one byte a pixel, the canvas's size).
    void multiply(const std::vector<uint8_t>& plane);
    // True when some pixel is not fully transparent.
    bool anyInk() const;

    // An image object showing the canvas over its box.
    JSONObject imageObject() const;

private:
    struct Surface;
    PDFRasterCanvas(std::unique_ptr<Surface> surface, const CGRect& box, int64_t width, int64_t height);

    static std::optional<PDFRasterCanvas> make(int64_t width, int64_t height, const CGRect& box,
                                               const CGAffineTransform& layoutToPixels);

    std::unique_ptr<Surface> surface_;
    CGRect box_;
    int64_t width_ = 0;
    int64_t height_ = 0;
};

// The bounds of an object the interpreter made, strokes included, in layout
// coordinates; none for one without usable geometry.
std::optional<CGRect> pdfObjectBounds(const JSONObject& object);
