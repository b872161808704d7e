#pragma once
// Drawing primitives of the custom-drawn tables: the compensation editor's
// grid, heads and footer, the preset list panel, and the few other panels
// that measure or shorten cell texts the same way (statistics table, legend).
// Each appends flat triangles or glyph quads to lists the caller owns, or
// measures or shortens one text; none keeps state.
//
// Lengths are device pixels; s is the caller's scale, dpi / 96. Point sizes
// are multiplied by s before layout. Every text is laid out as one line,
// automatic width, not italic, opacity 1; a layout that yields nothing draws
// nothing and measures 0.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

class WinAnnotGlyphAtlas;

// Width of the laid-out text; 0 for an empty text or a failed layout. The
// colour of the text never changes it.
float measureTableCellText(std::string_view text, float pointSize, bool bold, float s);

// The width at 11 points, not bold: the small cells of the editor's bars.
float measureSmallCellText(std::string_view text, float s);

// The text's glyphs with the top-left corner of its layout box at (x, y);
// `align` is handed to the layout as it is. Nothing without an atlas or for
// an empty text. The colour's alpha is ignored.
void appendCellTextGlyphs(std::string_view text, float x, float y, float pointSize, Float4 color,
                          std::string_view align, bool bold, WinAnnotGlyphAtlas* atlas, float s,
                          std::vector<AnnotGlyphVertex>& glyph);

// A cell filled in `fill` (skipped unless w > 0 and h > 0) with the text's
// layout box centred on it, rotated by `rotation` degrees about the cell
// centre (-90 reads bottom to top, as the row heads do).
void appendTextCellGeom(std::string_view text, float x, float y, float w, float h, float pointSize,
                        Float4 textColor, bool bold, float rotation, Float4 fill, std::vector<GeomVertexGPU>& geom,
                        std::vector<AnnotGlyphVertex>& glyph, WinAnnotGlyphAtlas* atlas, float s);

// A slider showing a signed value: a grey track, a blue fill from the middle
// to the value (right of the middle above one half, left below it, none at
// exactly one half) and a round knob of radius h / 2 at the value, drawn as a
// 10-sided fan. The fraction is clamped to 0...1; a fraction that is not a
// number sits in the middle.
void appendCenteredSliderGeom(std::vector<GeomVertexGPU>& geom, float x, float y, float w, float h, float fraction);

// Everything appended to the list since `start` (a length taken from it
// earlier), moved into a list of its own so that it can be drawn under its
// own clip rectangle. A start at or past the end returns an empty list.
std::vector<GeomVertexGPU> detachGeomTail(size_t start, std::vector<GeomVertexGPU>& geom);
std::vector<AnnotGlyphVertex> detachGlyphTail(size_t start, std::vector<AnnotGlyphVertex>& glyph);

// The text, or the longest "head…tail" form (head one character longer than
// the tail when the count is odd) whose measured width is at most maxWidth.
// Texts of fewer than 3 characters come back whole; when nothing fits the
// result is the first and last character around "…". Halves the kept count
// at each step, so `measure` must not grow narrower for longer candidates.
std::string truncateTextWithEllipsis(std::string_view text, double maxWidth,
                                     const std::function<float(std::string_view)>& measure);

// The text, or its longest head followed by "…" that fits maxWidth at the
// given size and weight; "…" alone when no head fits. An empty text comes
// back empty.
std::string fitCellTextWithEllipsis(std::string_view text, float maxWidth, float pointSize, bool bold, float s);
