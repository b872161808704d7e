#pragma once
// Inside the text layout: right-to-left text. Arabic is shaped in the run
// buffer before anything is measured (so that widths and line breaks are
// those of the joined forms), and each laid-out line is cut into pieces of
// one direction and one style in visual order. The stored text stays in
// logical order; the buffer remembers where each of its bytes came from.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/RunText.h"
#include "base/Bidi.h"

namespace TextLayout::detail {

// A byte range of a run buffer.
struct ByteRange {
    size_t begin = 0;
    size_t end = 0;
};

// What shaping left of the buffer it changed: the text as stored, and for
// every byte offset k of the shaped text (k = 0 … size) the stored offset
// it stands for. A lam-alef ligature stands for both letters: the offset
// after it is the one after the alef.
struct ShapedOrigin {
    bool active = false;
    std::string stored;
    std::vector<size_t> origin;

    size_t storedOffset(size_t shapedOffset) const { return active ? origin[shapedOffset] : shapedOffset; }
    void clear() {
        active = false;
        stored.clear();
        origin.clear();
    }
};

// One piece of a laid-out line: a byte range of one span's text, drawn in
// one direction. Pieces come in visual order, left to right.
struct LinePiece {
    size_t span = 0;  // index into the line's spans
    size_t begin = 0;
    size_t end = 0;
    bool rtl = false;
};

// The working buffers of right-to-left layout.
struct BidiScratch {
    ShapedOrigin shaped;
    std::vector<size_t> toShaped;
    std::vector<ByteRange> segments;
    std::u16string units;
    std::vector<size_t> unitByte;
    std::vector<size_t> spanUnits;
    std::vector<LinePiece> pieces;
    std::vector<size_t> spanLogical;

    bool oversized(size_t maxBytes, size_t maxItems) const;
};

// Whether the face drawing the character at a byte offset of the text (as
// given to shaping) maps a private joined form (base::bidi::privateJoinedForm).
using PrivateFormDrawn = std::function<bool(size_t byte, char32_t form)>;

// Shapes the Arabic of `text` in place, every segment (byte ranges in
// increasing order, not overlapping) on its own, so that letters join only
// within a segment; lam-alef fillers are dropped. A letter without
// presentation forms takes its private joined form where `drawn` says its
// face maps it. `toShaped` maps the old byte offsets at scalar boundaries to
// the new ones. False, with the text and `out` untouched, when no character
// changed.
bool shapeSegments(std::string& text, std::span<const ByteRange> segments, ShapedOrigin& out,
                   std::vector<size_t>& toShaped, BidiScratch& scratch, const PrivateFormDrawn& drawn = {});

// The markup's paragraphs shaped in the buffer (each paragraph joins within
// itself), their spans moved to the shaped text; nothing when the text has
// no Arabic. `modelFace` is the face of runs that name none of their own.
void shapeParagraphs(RunText& text, SpanLines& paragraphs, BidiScratch& scratch,
                     const std::function<bool(const std::string& face, char32_t form)>& faceDraws = {},
                     const std::optional<std::string>& modelFace = std::nullopt);

// Plain text (paragraphs between LFs) shaped; the text itself when it has no
// Arabic, else the shaped copy in `storage`.
std::string_view shapedPlainText(std::string_view text, std::string& storage, const PrivateFormDrawn& drawn = {});

// Whether a line needs reordering: its paragraph reads right to left, or it
// holds right-to-left characters.
bool lineNeedsBidi(const RunText& text, std::span<const RunSpan> line, base::bidi::Direction paragraph);

// The direction of the paragraph whose first line is `first` (the lines
// after it with the same paraOf belong to it too): as set, else that of its
// first strong character, left to right when it has none.
base::bidi::Direction paragraphDirection(const RunText& text, const SpanLines& lines, size_t first,
                                         ParagraphDirection set);

// The line's pieces in visual order into scratch.pieces.
void visualPieces(const RunText& text, std::span<const RunSpan> line, base::bidi::Direction paragraph,
                  BidiScratch& scratch);

// The characters of a piece as drawn: reversed and mirrored for a
// right-to-left piece, tabs as spaces.
void pieceDisplayText(const RunText& text, const LinePiece& piece, BidiScratch& scratch, std::string& out);

}  // namespace TextLayout::detail
