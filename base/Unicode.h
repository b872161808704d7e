#pragma once
// Unicode text operations over ICU: normalisation, equivalence, case mapping,
// collation and user-perceived characters. All functions take and return
// UTF-8; ill-formed input never fails, it is read as base::repairUtf8 reads it
// (each bad byte a U+FFFD). Every function is safe to call from any thread.
//
// Texts longer than 1 GiB exceed what ICU can address and are handled
// byte-wise: returned unchanged (after repair), compared byte for byte, and
// split at code points rather than grapheme clusters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// True when the texts are canonically equivalent (same NFD), so that a name
// typed with a precomposed "が" matches one stored with "か" + U+3099.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

std::string toNFC(std::string_view s);
std::string toNFD(std::string_view s);

// Full, locale-independent case mappings ("ß" → "SS", final sigma handled);
// no Turkish or Lithuanian special cases whatever the user's locale.
std::string toUpper(std::string_view s);
std::string toLower(std::string_view s);

// -1, 0 or 1 in the order of the locale's collation (tertiary strength), the
// order the sample list and menus sort names in. An unknown locale sorts by
// the root collation; if ICU cannot build a collator at all, by code point.
int collateCompare(std::string_view a, std::string_view b, const char* locale = "ja_JP");

// Byte offsets of the extended grapheme cluster boundaries, including 0 and
// s.size() ({0} for the empty text). Every offset lies on a UTF-8 sequence start
// (or an ill-formed byte), so the text can be cut there.
std::vector<size_t> graphemeBoundaries(std::string_view utf8);

// Number of user-perceived characters: graphemeBoundaries(s).size() - 1.
size_t graphemeCount(std::string_view utf8);

}  // namespace base
