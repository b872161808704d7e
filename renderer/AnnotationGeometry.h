#pragma once
// The objects of a layout page as the vertex lists of a tile's annotation
// band: glyph quads of text, the box fills behind laid-out text, and flat
// triangles of halos, fills, strokes, lines and arrows, object by object in
// z order. Text is drawn only when an atlas is given; everything else is
// built either way. Keeps no state between calls; the atlas may grow while
// text is emitted into it, under its own lock.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/GPUVertex.h"
#include "renderer/WinAnnotGlyphAtlas.h"

struct AnnotationGeometry {
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> textBoxes;
    std::vector<GeomVertexGPU> shapes;
};

// Arrow size name → head scale: "small" 0.9, "medium" 1.22, "large" 1.55.
const std::map<std::string, float, std::less<>>& arrowSizeFactors();

// Back to front by z (an object without z at 2.0); equal z keeps list order.
std::vector<const Annotation*> sortAnnotationsByZ(const std::vector<Annotation>& annotations);

// Adds the glyph keys the objects' text and shape text need, visiting the
// objects in list order.
void requestAnnotationGlyphs(const std::vector<Annotation>& annotations, WinAnnotGlyphAtlas::GlyphKeySet& keys);

// The least width a stroke is drawn at, in pixels of the raster its geometry
// is built for.
inline constexpr float kLeastStrokePx = 0.5f;

// The three lists; `zoom` (pixels of the raster per design pixel) sets how
// finely ellipses are cut and the least width a stroke is drawn at.
AnnotationGeometry buildAnnotationGeometry(const std::vector<Annotation>& annotations, WinAnnotGlyphAtlas* atlas,
                                           float zoom);

// One object's geometry appended to the three lists, as the whole-list build
// makes it; an object of no drawn kind adds nothing.
void appendAnnotationGeometry(const Annotation& annotation, WinAnnotGlyphAtlas* atlas, float zoom,
                              AnnotationGeometry& out);

// The text a rectangle, ellipse, polygon or path carries, laid out and
// emitted turned with the shape; nothing without a placement.
void emitShapeTextGlyphs(const Annotation& annotation, WinAnnotGlyphAtlas& atlas,
                         std::vector<AnnotGlyphVertex>& glyphs, std::vector<GeomVertexGPU>& textBoxes);
