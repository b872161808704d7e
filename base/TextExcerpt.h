#pragma once
// The first words of a text that came from outside, as a message names it:
// a damaged value or name may be of any length, and a message has room for
// a few words of it.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// At most maxBytes of the text, cut between UTF-8 characters, with "…" after a cut.
inline std::string excerpt(std::string_view text, size_t maxBytes = 40) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "…";
}

}  // namespace base
