#pragma once
// Text shown in a clipping render mode (4 fill and clip, 5 stroke and clip,
// 6 both, 7 clip only) adds its glyph outlines to the clip; at the end of the
// text object the clip becomes what it was, cut to the letters, so a fill or
// image painted after it shows through them.
//
// The outlines come from the face the text is drawn in: the font's embedded
// program, else the system face that stands in for it. A glyph either has
// no outline for contributes its advance box, from the baseline to the em's
// top, so the clip never shows less than the letters' places.

#include <cstdint>
#include <span>
#include <vector>

#include "VeziDova/import/pdf/PDFVecState.h"

inline bool pdfRenderModeClips(int64_t mode) { return mode >= 4 && mode <= 7; }
// Modes 1 (stroke), 2 (fill and stroke), 5 and 6 (the same, and clip).
inline bool pdfRenderModeStrokes(int64_t mode) { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

// Adds the glyphs of one shown string, starting `penOffset` text-space units
// along the text matrix's x axis, to the state's text clip.
void addPDFTextClipOutlines(VecState& state, std::span<const uint8_t> bytes, double penOffset = 0);

// Text in a stroking render mode: the glyphs' outlines of one shown string,
// placed as addPDFTextClipOutlines places them, appended to `out`; a glyph
// without an outline has its outline named in the page's report.
void appendPDFTextStrokeOutlines(VecState& state, std::span<const uint8_t> bytes,
                                 std::vector<VecState::Subpath>& out, double penOffset = 0);
// Strokes such outlines in the stroke colour and width as a path is, over the
// text record that fills the glyphs; each shape it makes is marked with
// kPDFTextStrokeKey, so that the page's clean-up keeps it.
void strokePDFTextOutlines(VecState& state, std::vector<VecState::Subpath>&& outlines);

// Text drawn as the outlines of its glyphs (VecState::textAsOutlines): the
// subpaths of one or more shown strings, and where each glyph's subpaths
// start.
struct PDFTextOutlines {
    std::vector<VecState::Subpath> subpaths;
    std::vector<size_t> glyphStarts;
};
// Appends the outlines of one shown string's glyphs, placed as
// addPDFTextClipOutlines places them, and gives the string's advance in
// text space (the character spacing after its last glyph left out, as a
// shown string's advance leaves it out). Glyphs that draw something but
// have no outline are counted in the state.
double appendPDFTextOutlines(VecState& state, std::span<const uint8_t> bytes, PDFTextOutlines& out,
                             double penOffset = 0);
// Fills and strokes the outlines as the text render mode says, in the
// colours and width of the state, each glyph as a path of its own.
void paintPDFTextOutlines(VecState& state, PDFTextOutlines&& outlines);
