#include "VeziDova/import/pdf/PDFTextReadingOrder.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>

#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"
#include "base/Utf.h"

namespace {

using base::bidi::Direction;

Direction lineDirection(std::u16string_view text) {
    size_t rtl = 0, ltr = 0;
    for (size_t i = 0; i < text.size();) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        // A glyph drawn without text reads in the direction of the letters
        // around it: it counts for neither.
        if (EmbeddedFontImport::isGlyphWithoutText(char32_t(c))) continue;
        switch (u_charDirection(c)) {
            case U_LEFT_TO_RIGHT: ++ltr; break;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC: ++rtl; break;
            default: break;
        }
    }
    return rtl > ltr ? Direction::rtl : Direction::ltr;
}

// Whether `logical`, laid out in a paragraph of `direction`, is seen as
// `visual`.
bool seenAs(std::u16string_view logical, Direction direction, std::u16string_view visual) {
    std::u16string seen;
    seen.reserve(logical.size());
    for (const base::bidi::VisualRun& run : base::bidi::visualRuns(logical, direction)) {
        const std::u16string_view piece = logical.substr(run.start, run.length);
        if (run.rtl)
            seen += base::bidi::reverseForDisplay(piece);
        else
            seen.append(piece);
    }
    return seen == visual;
}

// The direction a line seen as `visual` reads in: that of most of its
// letters, unless its text in that order is not seen so when laid out again
// and in the other order it is. Digits after a Latin word join its run, so
// a line seen as "5.04 Hoary Hedgehog" beside Hebrew can only be laid out
// again as it is seen from left to right. `logical` and `from` receive the
// text in that order and where each of its units came from.
Direction readingDirection(std::u16string_view visual, std::u16string* logical = nullptr,
                           std::vector<size_t>* from = nullptr) {
    const Direction most = lineDirection(visual);
    std::vector<size_t> mostFrom;
    std::u16string text = base::bidi::visualToLogical(visual, most, &mostFrom);
    Direction direction = most;
    if (!seenAs(text, most, visual)) {
        const Direction other = most == Direction::rtl ? Direction::ltr : Direction::rtl;
        std::vector<size_t> otherFrom;
        std::u16string otherText = base::bidi::visualToLogical(visual, other, &otherFrom);
        if (seenAs(otherText, other, visual)) {
            direction = other;
            text = std::move(otherText);
            mostFrom = std::move(otherFrom);
        }
    }
    if (logical) *logical = std::move(text);
    if (from) *from = std::move(mostFrom);
    return direction;
}

// The characters of a right-to-left run as they are seen: reversed scalar by
// scalar, each mirrored character (a bracket) turned, as reading a line
// turns them back. A shaping writer draws a right-to-left run from its end,
// each mark before the letter it stands on: marks move with the rest.
void appendSeenRightToLeft(std::u16string& out, std::u16string_view run) {
    size_t end = run.size();
    while (end > 0) {
        size_t start = end - 1;
        if (start > 0 && U16_IS_TRAIL(run[start]) && U16_IS_LEAD(run[start - 1])) --start;
        if (end - start == 1) out.push_back(static_cast<char16_t>(u_charMirror(run[start])));
        else out.append(run.substr(start, end - start));
        end = start;
    }
}

}  // namespace

void pdfLineInReadingOrder(PDFTextRun& line) {
    if (!base::bidi::hasRightToLeft(line.text)) return;
    // The line's text is its parts' texts one after the other; each unit
    // remembers its part.
    std::u16string units;
    std::vector<size_t> partOf;
    // The width each space is drawn at, where its part gives them, goes with
    // the space.
    std::vector<double> spaceWidthOf;
    bool widths = false;
    for (size_t p = 0; p < line.parts.size(); ++p) {
        const PDFTextPart& part = line.parts[p];
        const std::u16string piece = base::utf8ToUtf16(part.text);
        units += piece;
        partOf.insert(partOf.end(), piece.size(), p);
        const bool given = !part.spaceWidths.empty() &&
                           part.spaceWidths.size() == size_t(std::count(piece.begin(), piece.end(), u' '));
        widths = widths || given;
        size_t k = 0;
        for (const char16_t c : piece) spaceWidthOf.push_back(given && c == u' ' ? part.spaceWidths[k++] : NAN);
    }
    if (units.empty()) return;
    std::vector<size_t> from;
    std::u16string logical;
    const Direction direction = readingDirection(units, &logical, &from);
    if (from.size() != logical.size()) return;
    line.rightToLeft = direction == Direction::rtl;

    std::vector<PDFTextPart> parts;
    std::u16string current;
    std::vector<double> currentWidths;
    size_t currentPart = 0;
    const auto flush = [&] {
        if (current.empty()) return;
        PDFTextPart part = line.parts[currentPart];
        part.text = base::utf16ToUtf8(current);
        part.spaceWidths.clear();
        if (widths && std::any_of(currentWidths.begin(), currentWidths.end(), [](double w) { return !std::isnan(w); }))
            part.spaceWidths = currentWidths;
        parts.push_back(std::move(part));
        current.clear();
        currentWidths.clear();
    };
    for (size_t k = 0; k < logical.size(); ++k) {
        const size_t p = partOf[from[k]];
        if (!current.empty() && p != currentPart) flush();
        currentPart = p;
        current.push_back(logical[k]);
        if (logical[k] == u' ') currentWidths.push_back(units[from[k]] == u' ' ? spaceWidthOf[from[k]] : NAN);
    }
    flush();
    line.parts = std::move(parts);
    line.text.clear();
    for (const PDFTextPart& part : line.parts) line.text += part.text;
}

bool pdfTextReadsRightToLeft(std::string_view text) {
    return base::bidi::hasRightToLeft(text) && readingDirection(base::utf8ToUtf16(text)) == Direction::rtl;
}

std::string pdfTextInReadingOrder(std::string_view text) {
    if (!base::bidi::hasRightToLeft(text)) return std::string(text);
    std::u16string logical;
    readingDirection(base::utf8ToUtf16(text), &logical);
    return base::utf16ToUtf8(logical);
}

std::string pdfGlyphTextAsSeen(std::string_view text) {
    if (text.size() < 2 || !base::bidi::hasRightToLeft(text)) return std::string(text);
    const std::u16string units = base::utf8ToUtf16(text);
    if (units.size() < 2) return std::string(text);
    std::u16string seen;
    seen.reserve(units.size());
    for (const base::bidi::VisualRun& run : base::bidi::visualRuns(units, lineDirection(units))) {
        const std::u16string_view piece = std::u16string_view(units).substr(run.start, run.length);
        if (run.rtl) appendSeenRightToLeft(seen, piece);
        else seen.append(piece);
    }
    if (seen.size() != units.size()) return std::string(text);
    return base::utf16ToUtf8(seen);
}
