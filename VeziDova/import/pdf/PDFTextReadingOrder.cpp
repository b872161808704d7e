#include "VeziDova/import/pdf/PDFTextReadingOrder.h"

#include <unicode/uchar.h>

#include "base/Bidi.h"
#include "base/Utf.h"

namespace {

using base::bidi::Direction;

Direction lineDirection(std::u16string_view text) {
    size_t rtl = 0, ltr = 0;
    for (const char16_t c : text) {
        switch (u_charDirection(c)) {
            case U_LEFT_TO_RIGHT: ++ltr; break;
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC: ++rtl; break;
            default: break;
        }
    }
    return rtl > ltr ? Direction::rtl : Direction::ltr;
}

}  // namespace

void pdfLineInReadingOrder(PDFTextRun& line) {
    if (!base::bidi::hasRightToLeft(line.text)) return;
    // The line's text is its parts' texts one after the other; each unit
    // remembers its part.
    std::u16string units;
    std::vector<size_t> partOf;
    for (size_t p = 0; p < line.parts.size(); ++p) {
        const std::u16string piece = base::utf8ToUtf16(line.parts[p].text);
        units += piece;
        partOf.insert(partOf.end(), piece.size(), p);
    }
    if (units.empty()) return;
    std::vector<size_t> from;
    const std::u16string logical = base::bidi::visualToLogical(units, lineDirection(units), &from);
    if (from.size() != logical.size()) return;

    std::vector<PDFTextPart> parts;
    std::u16string current;
    size_t currentPart = 0;
    const auto flush = [&] {
        if (current.empty()) return;
        PDFTextPart part = line.parts[currentPart];
        part.text = base::utf16ToUtf8(current);
        parts.push_back(std::move(part));
        current.clear();
    };
    for (size_t k = 0; k < logical.size(); ++k) {
        const size_t p = partOf[from[k]];
        if (!current.empty() && p != currentPart) flush();
        currentPart = p;
        current.push_back(logical[k]);
    }
    flush();
    line.parts = std::move(parts);
    line.text.clear();
    for (const PDFTextPart& part : line.parts) line.text += part.text;
}

std::string pdfTextInReadingOrder(std::string_view text) {
    if (!base::bidi::hasRightToLeft(text)) return std::string(text);
    const std::u16string units = base::utf8ToUtf16(text);
    return base::utf16ToUtf8(base::bidi::visualToLogical(units, lineDirection(units)));
}
