#pragma once
// Every piece of text in the program is laid out here: a caller describes the
// text and its box in a TextLayout::Model, calls TextLayout::layout and draws
// the positioned runs of the TextLayout::Result. Panels, chrome, layout tiles,
// plot labels and every exporter go through this one entry; none of them lays
// out text on its own.
//
// Units: lengths are design pixels (96 per inch); font sizes, line pitches and
// halo widths are entered and stored in points; one point is 4/3 pixel.
//
// The markup reader is RichMarkup.h, line breaking LineBreaking.h, colour
// strings CSSColor.h, the layout core TextLayoutCore.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry2d/CoreGraphics.h"

struct Annotation;

namespace TextLayout {

inline constexpr double pxPerPt = 4.0 / 3.0;
inline constexpr double ptPerPx = 0.75;
// Glyph bitmaps are rasterised at twice the run's pixel size and drawn scaled down.
inline constexpr int glyphRasterScale = 2;

// Straight (not premultiplied) colour, each channel nominally 0…1.
struct RGBA {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    bool operator==(const RGBA&) const = default;
};

// A resolved halo: `w` in pixels, `feather` the halo's opacity 0…1.
struct Gloss {
    RGBA color;
    double w = 0;
    double feather = 0;
    bool operator==(const Gloss&) const = default;
};

// The halo as the user sets it: `color` empty means "#fff"; `sizePt` absent
// means 3 points, 0 or less no halo; `opacity` in percent, absent means 100.
struct GlossSpec {
    std::string color;
    std::optional<double> sizePt;
    std::optional<double> opacity;
    bool operator==(const GlossSpec&) const = default;
};

// One run of parsed rich text before layout. An empty `color` means the
// model's colour.
struct StyledRun {
    std::string text;
    std::string color;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> underline;
    double sizePt = 12;
    std::optional<std::string> script;
    // The content id of the embedded face the run is drawn in, and the font's
    // own name, where it differs from the model's (text imported from a PDF
    // that changes font within a line); nothing draws in the model's face,
    // an empty id in the system faces.
    std::optional<std::string> face{};
    std::optional<std::string> faceName{};
    bool operator==(const StyledRun&) const = default;
};

// The same fields, for a whole text handled as one flat sequence (editors,
// shape text, the markup writer); an explicit line break is a run of its own
// whose text is "\n".
struct FlatRun {
    std::string text;
    std::string color;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> underline;
    double sizePt = 12;
    std::optional<std::string> script;
    std::optional<std::string> face{};
    std::optional<std::string> faceName{};
    bool operator==(const FlatRun&) const = default;
};

// The embedded face a run is drawn in, from its own face (StyledRun::face)
// and the model's.
inline std::optional<std::string> drawingFace(const std::optional<std::string>& runFace,
                                              const std::optional<std::string>& modelFace) {
    if (!runFace) return modelFace;
    if (runFace->empty()) return std::nullopt;
    return runFace;
}

// The reading direction of a paragraph: taken from its first strong
// character unless the text's source set it. In a right-to-left paragraph
// the lines run from the right edge, and text of either direction within a
// line is drawn in its visual order.
enum class ParagraphDirection : uint8_t { automatic, ltr, rtl };

// "auto", "ltr", "rtl"; the file and markup names of the directions.
std::string_view toString(ParagraphDirection direction);
// Nothing for any other text; callers read that as automatic.
std::optional<ParagraphDirection> paragraphDirectionFromString(std::string_view name);

// A line spacing: mode "pt" with a pitch in points, any other mode with a
// factor of the natural line pitch.
struct LineSpacing {
    std::string mode;
    double value = 0;
    bool operator==(const LineSpacing&) const = default;
};

// The description of one text box. Paragraph indices count the pieces between
// explicit line breaks (for markup, the lines the markup reader returns) from 0.
struct Model {
    std::string text;
    std::optional<std::string> html;
    double sizePt = 12;
    std::string color = "#000000";
    bool bold = false;
    bool italic = false;
    bool mono = false;
    std::optional<std::string> underline;
    std::optional<std::string> script;
    std::string align = "left";
    bool autoWidth = true;
    double w = 0;
    bool noWrap = false;
    double opacity = 1;
    std::optional<std::string> fillColor;
    std::optional<std::string> lineSpacingMode;
    std::optional<double> lineSpacingPt;
    std::optional<double> lineSpacing;
    std::optional<std::map<int64_t, LineSpacing>> paraLineSpacing;
    std::optional<std::map<int64_t, double>> paraSpaceBefore;  // pixels
    std::optional<std::map<int64_t, double>> paraSpaceAfter;   // pixels
    // Carried for the code that draws the box; layout does not read them.
    bool fitWidth = false;
    bool fitWidthExact = false;
    std::optional<GlossSpec> gloss;
    std::optional<std::string> embeddedFontId;
    // Paragraphs whose direction the source set; the others are automatic.
    std::optional<std::map<int64_t, ParagraphDirection>> paraDirection{};
    bool operator==(const Model&) const = default;
};

// One positioned run in one style and one direction. `ly` is the baseline,
// shifted for superscript and subscript; `fam` 0 proportional, 2 monospaced
// (the font code falls back to 1 for characters the face lacks); `color` has
// the box opacity applied.
//
// `text` is what is drawn from `lx` rightwards, character after character:
// for a right-to-left run its characters reversed, paired brackets
// mirrored, Arabic letters in their joined forms. The run's characters as
// stored are `logicalText` where they differ, else `text`; they are bytes
// [logicalBegin, logicalEnd) of its line's stored text (the stored texts of
// the line's runs in logical order; `line` counts the laid-out lines from
// 0), so that a caret, a hit or a text layer maps back to the text.
struct Run {
    std::string text;
    double lx = 0;
    double ly = 0;
    double px = 0;
    int fam = 0;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> underline;
    RGBA color;
    std::optional<std::string> embeddedFontId;
    bool rtl = false;
    int64_t line = 0;
    int64_t logicalBegin = 0;
    int64_t logicalEnd = 0;
    std::optional<std::string> logicalText{};
    bool operator==(const Run&) const = default;
};

// A run's characters as stored, in logical order and unshaped.
inline const std::string& storedText(const Run& run) { return run.logicalText ? *run.logicalText : run.text; }

// The laid-out box. Run coordinates are relative to the box's top-left corner.
struct Result {
    std::vector<Run> runsLocal;  // in line order, left to right within a line
    double w = 2;
    double bh = 0;
    double topInset = 0;
    double ascent = 0;
    std::vector<double> lineTops;
    std::optional<RGBA> boxFill;
    std::optional<Gloss> gloss;
    std::vector<int64_t> lineCharCounts;  // user-perceived characters per line
    std::vector<int64_t> paraOf;          // paragraph index of each line
    bool operator==(const Result&) const = default;
};

// One filled underline bar; `y` is its top edge.
struct UnderlineRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const UnderlineRect&) const = default;
};

// The stored text of laid-out line `line`: its runs' stored texts in logical
// order.
std::string storedLineText(const Result& result, int64_t line);

// What bytes [begin, end) of the stored text of laid-out line `line` cover
// on the line, box-local, left to right: one extent for each stretch of
// runs that they reach side by side, so that a range across directions
// shows as the pieces it is drawn in.
std::vector<std::pair<double, double>> logicalRangeExtents(const Result& result, int64_t line, int64_t begin,
                                                           int64_t end);

// The public entry: lays out any text box. Keeps no state between calls apart
// from the font metric caches; safe on any thread.
Result layout(const Model& model);

inline double ptToPx(double pt) { return pt * pxPerPt; }
inline double pxToPt(double px) { return px * ptPerPx; }

// The raster size of glyph bitmaps, kept to 4…256 pixels.
int clampRasterPx(int px);

// The text split into paragraphs at every line break (of any convention).
// Empty paragraphs are kept; an empty text is one empty paragraph.
std::vector<std::string> paragraphs(std::string_view text);

// Every line-break convention (CR LF, CR, VT, FF, U+0085, U+2028, U+2029)
// turned into LF. A text without such breaks comes back unchanged.
std::string normalizeLineBreaks(std::string_view text);

// The index of the laid-out line holding a character offset of the source
// text, from a result's lineCharCounts and paraOf.
int64_t lineIndex(int64_t offset, const std::vector<int64_t>& lineCharCounts, const std::vector<int64_t>& paraOf);

// The flat runs of the model's markup with "\n" runs between paragraphs, or
// nothing when the model has no markup with visible text.
std::optional<std::vector<FlatRun>> styledRunsFromHTML(const Model& model);

// The box origin of a text placed by its first baseline (text from PDF files).
std::optional<CGPoint> firstBaselineOrigin(const Annotation& annotation);

// A colour string with an opacity factor; never fails (CSSColor.h).
RGBA parseColor(std::string_view color, double opacity);

// The effective line spacing of a text object: model-wide with `whole`, else
// of the paragraph.
LineSpacing annotationLineSpacing(const Annotation& annotation, int64_t paragraph, bool whole);

// A fingerprint of what a drawer's glyph buffer depends on: the runs (text,
// position, size, family, style, colour) and the halo of a result, with seven
// values of the caller's. Underline and embedded font do not enter it.
uint64_t contentSignature(const Result& result, float f0, float f1, float f2, int32_t i0, int32_t i1, bool flag0,
                          bool flag1);

}  // namespace TextLayout

// The key under which a drawer may cache the glyph buffer of a laid-out text.
struct TextGlyphBufferCacheKey {
    int64_t atlasGeneration = 0;
    uint32_t dprBits = 0;  // bit pattern of the device pixel ratio
    uint64_t contentSignature = 0;
    bool operator==(const TextGlyphBufferCacheKey&) const = default;
};

template <>
struct std::hash<TextGlyphBufferCacheKey> {
    size_t operator()(const TextGlyphBufferCacheKey& k) const noexcept;
};
