#pragma once
// Laid-out text turned into drawable geometry: every text the renderer draws
// outside the plot tick labels (panels, chrome, layout text objects, plot
// labels, hover tips) comes through emitAnnotTextGlyphs.
//
// Glyphs are rasterised at twice the run's size (kept to 4...256 pixels) and
// drawn scaled back, so text stays sharp on the multisampled target. Halos
// come first in the output so that every glyph of a text lies over every
// halo of it. Quads are six vertices (two triangles) with texture corners
// (u0,v0) (u1,v0) (u1,v1) (u0,v0) (u1,v1) (u0,v1).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/plot/RenderBackend.h"
#include "VeziDova/text/TextLayout.h"
#include "renderer/WinAnnotGlyphAtlas.h"

// The text of one gate label as a plot tile keeps it.
struct GateLabelText {
    std::string gateId;
    std::string text;
    std::string color;
    bool operator==(const GateLabelText&) const = default;
};

// The finished label geometry of one plot tile.
struct WinTileLabels {
    std::optional<GPUBuffer> glyphBuf;  // AnnotGlyphVertex
    int64_t glyphCount = 0;
    std::optional<GPUBuffer> boxBuf;  // GeomVertexGPU
    int64_t boxCount = 0;
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;  // the atlas glyphBuf's quads point into
    std::vector<GateLabelText> gateTexts;
    int64_t gateParentCount = 0;  // events of the parent population the percentages refer to
    // The labels may stand outside the tile (a plot's statistics above its
    // frame, moved labels) and are cut only by the tile's scissor.
    bool pastTile = false;
};

// One plot label as glyph emission needs it: the label's box origin and
// rotation in degrees about that origin (plot-item pixels), and the text
// model the plot labels give for it.
struct PlotLabelGlyphInput {
    double x = 0;
    double y = 0;
    double rotate = 0;
    TextLayout::Model model;
};

// The glyph inputs of a plot's labels, in list order: each label's origin
// and rotation with its PlotLabels::textModel. A halo, when given, goes around
// the text of every label (the plot item's gloss setting). Labels with empty
// text are kept; the glyph functions below skip them.
std::vector<PlotLabelGlyphInput> plotLabelGlyphInputs(const std::vector<PlotLabels::Label>& labels,
                                                      const std::optional<TextLayout::GlossSpec>& halo = std::nullopt);

namespace TextGlyphRequest {

// The raster request of a run: raster size, style flags and the scale from
// atlas pixels to output pixels. Nothing for a run whose size is not finite.
struct Run {
    int64_t px = 0;
    int64_t flags = 0;
    float scale = 0;
    bool operator==(const Run&) const = default;
};
std::optional<Run> forRun(const TextLayout::Run& run);

// The halo request of a text: blur radius in raster pixels and spread in
// percent. Nothing for a halo whose width is not finite.
struct Gloss {
    int64_t glossPx = 0;
    int64_t fe = 0;
    bool operator==(const Gloss&) const = default;
};
std::optional<Gloss> forGloss(const TextLayout::Gloss& gloss);

}  // namespace TextGlyphRequest

// Appends the text's box fill and underlines to `geometry` and its halo and
// glyph quads to `glyphs`, with the box's top-left corner at (x, y), rotated
// by `rotation` degrees about `pivot` (default (x, y)) and mirrored within
// the box. Each run starts at its place and each character moves the pen on
// by the advance the layout measured it with (the metrics provider's, at the
// run's size), not by the raster's. Cells missing from the atlas are
// rasterised; when the atlas fills up it is reset and the text drawn again
// (at most three passes). A glyph that cannot be drawn at all is left out on
// its own, its room kept. Holds the atlas's lock throughout.
void emitAnnotTextGlyphs(const TextLayout::Result& result, float x, float y, float rotation,
                         std::optional<Float2> pivot, bool mirrorX, bool mirrorY, WinAnnotGlyphAtlas& atlas,
                         std::vector<AnnotGlyphVertex>& glyphs, std::vector<GeomVertexGPU>& geometry);

// The glyph requests of a laid-out text, without touching any atlas.
void collectGlyphKeys(const TextLayout::Result& result, WinAnnotGlyphAtlas::GlyphKeySet& keys);

// The same for plot labels (labels with empty text are skipped).
void requestPlotLabelGlyphs(const std::vector<PlotLabelGlyphInput>& labels, WinAnnotGlyphAtlas::GlyphKeySet& keys);

// The glyph quads of plot labels, unmirrored, each rotated about its origin;
// box fills and underlines are not part of the result.
std::vector<AnnotGlyphVertex> buildPlotLabelGlyphs(const std::vector<PlotLabelGlyphInput>& labels,
                                                   WinAnnotGlyphAtlas& atlas);
