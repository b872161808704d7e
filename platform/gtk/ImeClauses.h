#pragma once
// How the input method's preedit (its text, the character the cursor is at,
// and the Pango attributes it draws the text with) becomes a composition's
// cursor and clauses in UTF-16 units: a pure function, so that the rules are
// tested without a display or an input method.

#include <pango/pango.h>

#include <string_view>
#include <vector>

#include "platform/WindowSystem.h"

namespace platform::ImeClauses {

struct Composition {
    int cursor = 0;                  // UTF-16 units from the start
    std::vector<ImeClause> clauses;  // in order, not overlapping
};

// The UTF-16 offset of a byte offset into UTF-8 text: a character the offset
// falls inside counts from its start; an offset past the end is the end.
int utf16Offset(std::string_view utf8, size_t byteOffset);

// Each run of the preedit the input method underlines or gives a background
// is a clause: ATTR_TARGET_CONVERTED where it has a background (the clause
// the input method has selected), ATTR_INPUT otherwise. Text outside every
// run is left to the composition's own ATTR_INPUT. The cursor is given in
// characters, as GTK reports it; below 0 or past the end it is the end.
Composition fromPreedit(std::string_view utf8, PangoAttrList* attributes, int cursorCharacters);

}  // namespace platform::ImeClauses
