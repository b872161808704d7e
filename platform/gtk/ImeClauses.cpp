/*
 * Turns positions in a UTF-8 preedit into UTF-16 units: the cursor is found by stepping over
 * characters, the clauses by stepping over the attribute ranges, and both convert through
 * utf16Offset, so they agree on where a character begins.
 */
#include "platform/gtk/ImeClauses.h"

#include <algorithm>
#include <climits>

namespace platform::ImeClauses {

namespace {

// The bytes of the UTF-8 sequence a byte leads (a stray continuation byte
// stands alone, as the repaired text's U+FFFD does) and its UTF-16 units.
size_t sequenceBytes(unsigned char lead) { return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }
int sequenceUnits(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

}  // namespace

int utf16Offset(std::string_view utf8, size_t byteOffset) {
    const size_t end = std::min(byteOffset, utf8.size());
    int units = 0;
    for (size_t i = 0; i < end;) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // For characters of 1, 2 and 4 bytes, offset 5 stops at i = 3, since 3 + 4 > 5, and gives
        // 2 units; offset 7 gives 4.
        if (i + sequenceBytes(lead) > end) break;  // inside this character
        units += sequenceUnits(lead);
        i += sequenceBytes(lead);
    }
    return units;
}

Composition fromPreedit(std::string_view utf8, PangoAttrList* attributes, int cursorCharacters) {
    Composition out;
    const int length = utf16Offset(utf8, utf8.size());
    // Stands when the loop below matches no character.
    out.cursor = length;
    if (cursorCharacters >= 0) {
        int characters = 0;
        for (size_t i = 0; i < utf8.size(); i += sequenceBytes(static_cast<unsigned char>(utf8[i])))
            if (characters++ == cursorCharacters) {
                out.cursor = utf16Offset(utf8, i);
                break;
            }
    }
    if (!attributes) return out;
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    // A new iterator is already on the first range, and continue still evaluates the loop
    // condition, so skipped ranges advance too.
    do {
        gint start = 0;
        gint end = 0;
        pango_attr_iterator_range(it, &start, &end);
        const PangoAttribute* underline = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE);
        const bool underlined =
            underline && reinterpret_cast<const PangoAttrInt*>(underline)->value != PANGO_UNDERLINE_NONE;
        const bool selected = pango_attr_iterator_get(it, PANGO_ATTR_BACKGROUND) != nullptr;
        if (!underlined && !selected) continue;
        // Clamped before the cast, as a negative start would become a huge size_t and land at the
        // text's end.
        const int from = utf16Offset(utf8, static_cast<size_t>(std::max(start, 0)));
        const int to = utf16Offset(utf8, end == G_MAXINT ? utf8.size() : static_cast<size_t>(std::max(end, 0)));
        // Drops ranges that cover no whole unit, such as one beyond the text.
        if (to <= from) continue;
        out.clauses.push_back(ImeClause{from, to, selected ? ATTR_TARGET_CONVERTED : ATTR_INPUT});
    } while (pango_attr_iterator_next(it));
    // The iterator is freed here; the attribute list stays the caller's.
    pango_attr_iterator_destroy(it);
    return out;
}

}  // namespace platform::ImeClauses
