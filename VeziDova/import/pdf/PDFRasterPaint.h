#pragma once
// What the page paints that the layout can only hold as a picture: content
// seen through a soft mask that reduces to no opacity, gradient or
// luminosity image; mesh shadings; fills with a tiling pattern. Each becomes
// an image object over the area it covers (within the clip and the page),
// drawn from the interpreter's own objects by PDFRasterCanvas.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "VeziDova/import/pdf/PDFMeshShading.h"
#include "VeziDova/import/pdf/PDFVecState.h"
#include "VeziDova/model/JSONValue.h"

// A soft mask's group drawn once where the mask was set: its objects in
// layout coordinates, and how its pixels become the mask.
struct PDFSoftMaskGroup {
    // Alpha masks take the group's opacity; luminosity masks the luminosity
    // of the group laid over the backdrop colour.
    bool alpha = false;
    RGBAColor backdrop{0, 0, 0, 1};
    std::vector<JSONObject> objects;
    // Each object's bounds (layout coordinates), none for one without.
    std::vector<std::optional<CGRect>> bounds;
    // The group's bounding box in layout coordinates: outside it the mask
    // is the backdrop's (nothing shows through an alpha mask there).
    std::optional<CGRect> extent;
    // The transfer function's values for the 256 mask levels, when it has one.
    std::optional<std::array<uint8_t, 256>> transfer;
};

// The group of the soft mask dictionary run in the space in force; none
// when its group does not decode or runs too deep.
std::shared_ptr<const PDFSoftMaskGroup> readPDFSoftMaskGroup(const PDFRun& run, const PDFDict& softMask);

// Whether the operator paints (and so goes through a soft mask group in force).
bool pdfOperatorPaints(std::string_view op);
// Carries the painting operator out with the state's soft mask group applied:
// what it paints becomes one image object seen through the mask. Text passes
// as it is.
void paintThroughSoftMaskGroup(const PDFRun& run, std::string_view op);

// The mesh painted within the clip, and for a fill within the path; the
// background colour, when given, fills the path where the mesh does not.
void paintPDFMesh(VecState& state, const PDFMesh& mesh, const std::vector<VecState::Subpath>* path = nullptr,
                  bool evenOdd = false, const std::optional<RGBAColor>& background = std::nullopt);

// A tiling pattern's cell as a tile of pixels: one step of the pattern in
// each direction, and where its pixels lie on the page.
struct PDFTilingTile {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
    CGAffineTransform tileToLayout;
    // An uncoloured pattern's cell is painted in the colour given with it.
    bool uncoloured = false;
};

// The tile of the tiling pattern `name` for fills in the state's space; none
// when the pattern is not one or its cell paints what a tile cannot hold
// (letters without an outline; other text is drawn as its glyphs' outlines,
// a Type 3 font's by its glyph procedures). A cell that paints nothing, or
// whose data gives no whole operator, gives a clear tile. An uncoloured
// pattern's tile comes in the colour of `components`.
std::shared_ptr<const PDFTilingTile> readPDFTilingTile(const PDFRun& run, const std::string& name);
// The same, kept per state for each name and pattern space. A pattern that
// gives no tile though it has an average colour (`averaged`) is named on the
// page's report, once, as drawn in one colour.
std::shared_ptr<const PDFTilingTile> pdfTilingPatternTile(const PDFRun& run, const std::string& name,
                                                          const std::vector<double>& components, bool averaged);
// The path filled with the tiles, within the clip.
void paintPDFTilingFill(VecState& state, const PDFTilingTile& tile, bool evenOdd);
