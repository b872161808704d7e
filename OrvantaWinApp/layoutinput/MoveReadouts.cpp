/*
 * Lays out short text rows, turns them into glyph vertices and uploads these as the one tile that
 * follows the pointer. Both builders finish in the same placing step, which sets tile and position
 * together or clears the tile. Their early exits clear it too, so a label from an earlier step
 * does not linger when a new one cannot be made. The laid-out text decides the tile's width, while
 * the height is fixed for each kind of readout.
 */
#include "OrvantaWinApp/layoutinput/MoveReadouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/layout/NumberFormat.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Equals 96 / 2.54, that is, 96 pixels to the inch.
constexpr double kReadoutPxPerCm = 37.79527559055118;
constexpr double kReadoutSizePt = 10.5;
constexpr float kReadoutPad = 8;
// Row i starts at 16 * i + 6, so the three rows of the move readout begin at 6, 22 and 38.
constexpr float kReadoutRowPitch = 16;
constexpr float kReadoutTextTop = 6;
// The label sits this far right of and below the pointer, clear of the cursor.
constexpr float kReadoutPointerGap = 16;

TextLayout::Result layoutReadoutText(const std::string& text, const std::string& color) {
    TextLayout::Model model;
    model.text = text;
    model.sizePt = kReadoutSizePt;
    model.color = color;
    model.align = "left";
    // The callers read the resulting width back to size the tile, so no fixed width is set here.
    model.autoWidth = true;
    model.opacity = 1;
    return TextLayout::layout(model);
}

// In percent. It falls back to 100 both without a document and for a layout that sets no scale, so
// distances then read at their drawn size.
double activePrintScale() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return 100;
    return doc->currentLayout().printScale.value_or(100);
}

// Uploads the glyphs as the readout; absent when there is nothing to draw.
std::optional<MoveDistTile> readoutTile(const std::vector<AnnotGlyphVertex>& glyphs,
                                        const std::shared_ptr<WinAnnotGlyphAtlas>& atlas, float w, float h) {
    if (glyphs.empty()) return std::nullopt;
    // The backend is used unchecked here; both builders test it before they come this far.
    std::optional<GPUBuffer> buffer = gBackend->makeBuffer(glyphs);
    if (!buffer) return std::nullopt;
    MoveDistTile tile;
    tile.data.plotArea = {0, 0, w, h};
    tile.data.tileSize = {w, h};
    WinTileLabels labels;
    labels.glyphBuf = std::move(buffer);
    labels.glyphCount = static_cast<int64_t>(glyphs.size());
    // The glyph vertices were emitted against this atlas, so the tile has to be drawn with the
    // same one.
    labels.atlas = atlas;
    tile.labels = std::move(labels);
    tile.w = w;
    tile.h = h;
    return tile;
}

void placeReadout(std::optional<MoveDistTile> tile, float pointerX, float pointerY) {
    if (!tile) {
        gMoveDistTile = std::nullopt;
        return;
    }
    gMoveDistTile = std::move(tile);
    // Offset in client pixels, so the gap to the pointer stays the same at any zoom. Clearing the
    // tile leaves the old position untouched.
    gMoveDistPos = Float2{pointerX + kReadoutPointerGap, pointerY + kReadoutPointerGap};
}

}  // namespace

// The scale applies linearly: 75.59 pixels are 2 cm on the page and read as 1 cm at 50 percent.
// The length comes from both components, while x and y keep the sign of the move, so a drag to the
// left shows a negative x.
std::array<std::string, 3> moveDistanceReadoutRowsWin(double dx, double dy, double printScale) {
    const double s = printScale / 100;
    const double length = s * std::hypot(dx, dy) / kReadoutPxPerCm;
    const double x = s * dx / kReadoutPxPerCm;
    const double y = s * dy / kReadoutPxPerCm;
    return {"l: " + NumberFormat::significantDigits(length, 3) + " cm",
            "x: " + NumberFormat::significantDigits(x, 3) + " cm",
            "y: " + NumberFormat::significantDigits(y, 3) + " cm"};
}

std::string rotationReadoutTextWin(double angleDeg) {
    char buf[64];
    // Rounds instead of cutting off: 44.6 reads as 45.
    std::snprintf(buf, sizeof buf, "%.0f\u00B0", angleDeg);
    return buf;
}

void buildMoveDistanceReadoutWin(double dx, double dy, float pointerX, float pointerY) {
    // Tested at each rebuild, so switching the setting off during a drag removes the label at the
    // next step.
    if (!gShowMoveDist.get() || !gBackend) {
        gMoveDistTile = std::nullopt;
        return;
    }
    const std::array<std::string, 3> rows = moveDistanceReadoutRowsWin(dx, dy, activePrintScale());
    // The local pointer keeps the atlas alive while the rows are emitted into it.
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    if (!atlas) {
        gMoveDistTile = std::nullopt;
        return;
    }
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> boxes;
    double widest = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TextLayout::Result laid = layoutReadoutText(rows[i], "#1a1a1a");
        // The widest row sets the width of the whole tile; the padding is added on both sides
        // below.
        widest = std::max(widest, laid.w);
        emitAnnotTextGlyphs(laid, kReadoutPad, kReadoutRowPitch * static_cast<float>(i) + kReadoutTextTop, 0,
                            std::nullopt, false, false, *atlas, glyphs, boxes);
    }
    // The height of 60 leaves 22 pixels from the top of the third row, at 38, to the lower edge.
    placeReadout(readoutTile(glyphs, atlas, static_cast<float>(widest) + 2 * kReadoutPad, 60), pointerX, pointerY);
}

void buildRotationReadoutWin(double angleDeg, float pointerX, float pointerY) {
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    if (!gBackend || !atlas) {
        gMoveDistTile = std::nullopt;
        return;
    }
    const TextLayout::Result laid = layoutReadoutText(rotationReadoutTextWin(angleDeg), "#000000");
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> boxes;
    emitAnnotTextGlyphs(laid, kReadoutPad, kReadoutTextTop, 0, std::nullopt, false, false, *atlas, glyphs, boxes);
    // With its only row starting at 6, a height of 28 leaves the same 22 pixels below the row's
    // top as the move readout has.
    placeReadout(readoutTile(glyphs, atlas, static_cast<float>(laid.w) + 2 * kReadoutPad, 28), pointerX, pointerY);
}
