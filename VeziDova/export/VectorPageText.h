#pragma once
// Text in vector output: text objects, the text inside shapes and the runs of
// plot items. Each laid-out run is drawn as real text, in a standard font
// where every character has a WinAnsi byte and through the sink's embedded
// fonts otherwise, its underline bars as filled rectangles. A piece no font
// of the sink can draw comes back as a small text object for rasterisation.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayout.h"

class TextMetricsProvider;
namespace ImportedFaceEmbedding {
class FaceGlyphs;
}

namespace VectorPageRenderer {

// A piece of one run's text whose characters all have, or all lack, a WinAnsi
// byte; lx is where it starts, in the run's box-local coordinates.
struct RunSpan {
    std::string text;
    double lx = 0;
    bool isWinAnsi = false;
    bool operator==(const RunSpan&) const = default;
};

// A piece of a run in a face imported with a PDF whose characters that face
// all draws (inFace) or all lacks; or one accented letter the face draws as
// its letter and its accent (accented, also inFace): a character, or a
// letter and a combining mark the face lacks.
struct ImportedFaceSpan {
    std::string text;
    double lx = 0;
    bool inFace = false;
    bool accented = false;
    bool operator==(const ImportedFaceSpan&) const = default;
};

// The run (which names an imported face) cut where its face starts or stops
// having glyphs for its characters, each piece at the pen position of the
// face's advances, as the layout placed them. Empty for other runs.
std::vector<ImportedFaceSpan> splitImportedFaceSpans(const TextLayout::Run& run);
// The same with the run's face looked up already (face answers for the run's
// embeddedFontId), for a writer of many runs in one face.
std::vector<ImportedFaceSpan> splitImportedFaceSpans(const TextLayout::Run& run,
                                                     const ImportedFaceEmbedding::FaceGlyphs& face);

// Printable ASCII, Latin-1 from U+00A0 and the Windows-1252 additions.
bool isWinAnsi(char32_t scalar);

// The run cut where the characters change between WinAnsi and not, each
// piece starting at the pen position the provider's advances give.
std::vector<RunSpan> splitRunSpans(const TextLayout::Run& run, TextMetricsProvider& metrics);

// Draws laid-out runs whose box-local origin is the design point (originX,
// originY), turned by rotationDeg about it: all underline bars first, then
// the text. A piece whose characters come from several embedded fonts is cut
// at each change of font. With embedWinAnsi the WinAnsi pieces too go to the
// embedded fonts first, and to a standard font only when those decline.
// Returns fallback text objects for the pieces the sink declined.
std::vector<Annotation> drawTextRuns(VectorDrawSink& sink, double pageTop, std::span<const TextLayout::Run> runs,
                                     double originX, double originY, double rotationDeg, TextMetricsProvider& metrics,
                                     bool embedWinAnsi = false);

// A matrix (a, b, c, d, tx, ty) of sink space, as VectorDrawSink takes it.
struct SinkMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// The sink-space matrix that mirrors what is drawn in a box of width w and
// height h, whose box-local origin is the design point (originX, originY)
// turned by rotationDeg about it: left to right about the box's middle
// (flipH), top to bottom (flipV), or both.
SinkMatrix mirrorMatrix(double pageTop, double originX, double originY, double rotationDeg, double w, double h,
                        bool flipH, bool flipV);

// A text object (already in page coordinates): its fill box, then its runs.
// An unrotated text with a halo comes back whole for rasterisation. Text
// that names a face of its own (imported from another program's file) is
// drawn with embedWinAnsi. A flipped text is drawn mirrored about the middle
// of its box when the sink can; its fill box is not.
std::vector<Annotation> renderTextAnnotation(VectorDrawSink& sink, double pageTop, const Annotation& annotation,
                                             TextMetricsProvider& metrics);

// Fills the outlines of the text in the face imported with it (content id
// contentId, ImportedFaceOutlines) into the sink at baseline origin (x, y) in
// sink space (y up), turned clockwise by rotationDeg as sink text turns: how
// a sink that cannot carry the face as a font draws it. False, drawing
// nothing, when the face is not registered or lacks a character of the text.
bool fillImportedFaceOutlines(VectorDrawSink& sink, std::string_view text, std::string_view contentId,
                              double fontSize, double x, double y, double rotationDeg, double r, double g, double b);

}  // namespace VectorPageRenderer
