#include "VeziDova/import/pdf/PDFToUnicode.h"

#include "VeziDova/import/pdf/PDFTextReadingOrder.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "base/Bidi.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"

#include <algorithm>

namespace {

// Line ends: LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR. CR LF
// gives an empty line between the two, which no rule minds.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0, i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        if (c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D) len = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) len = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            len = 3;
        if (len == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += len;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view stripBrackets(std::string_view t) {
    constexpr std::string_view kBrackets = "<>[]";
    while (!t.empty() && kBrackets.find(t.front()) != std::string_view::npos) t.remove_prefix(1);
    while (!t.empty() && kBrackets.find(t.back()) != std::string_view::npos) t.remove_suffix(1);
    return t;
}

// White space inside a hexadecimal string is no part of it: writers break
// long destinations and pad short ones ("< 0020 00a0 >").
std::string hexDigitsOf(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\0') out += c;
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isScalar(int64_t v) { return v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

// Whether any of [a, b] is a Unicode scalar value.
bool rangeHoldsScalar(__int128 a, __int128 b) {
    auto hits = [&](__int128 lo, __int128 hi) { return std::max(a, lo) <= std::min(b, hi); };
    return a <= b && (hits(0, 0xD7FF) || hits(0xE000, 0x10FFFF));
}

// One bfrange line with a single destination: the destination counts up
// from `start`. Only codes a string can hold are entered, so a range of 2^62
// codes costs what the 65,536 possible ones cost.
void enterCountingRange(PDFCodeTextMap& table, int64_t low, int64_t high, int64_t start) {
    const __int128 l = low, h = high, s = start;
    const int64_t from = std::max<int64_t>(low, 0), to = std::min<int64_t>(high, kMaxPDFFontCode);
    // Writers map whole code spaces in one line (0000–FFFF): the table makes
    // room once instead of growing as the codes come.
    if (from <= to) table.codes.reserve(size_t(to - from + 1));
    for (int64_t c = from; c <= to; ++c) {
        const __int128 v = s + (__int128(c) - l);
        if (v >= 0 && v <= 0x10FFFF && isScalar(int64_t(v))) {
            std::string text;
            base::appendUtf8(text, char32_t(v));
            table.set(c, std::move(text));
        }
    }
    // Codes outside that window that would have been entered still fill the table.
    if (l < 0 && rangeHoldsScalar(s, s + (std::min<__int128>(h, -1) - l))) table.filledBeyond = true;
    if (h > kMaxPDFFontCode) {
        const __int128 first = std::max<__int128>(l, kMaxPDFFontCode + 1);
        if (rangeHoldsScalar(s + (first - l), s + (h - l))) table.filledBeyond = true;
    }
}

// A range whose single destination is several UTF-16 units: the last
// character counts up, the ones before it stay (a surrogate pair is one
// character beyond the basic plane).
void enterTextRange(PDFCodeTextMap& table, int64_t low, int64_t high, std::string_view first) {
    std::u32string chars;
    for (size_t i = 0; i < first.size();) {
        const base::Utf8Step step = base::utf8Step(first, i);
        if (step.length == 0) return;
        chars.push_back(step.scalar);
        i += step.length;
    }
    if (chars.empty()) return;
    if (chars.size() == 1) {
        enterCountingRange(table, low, high, int64_t(chars.front()));
        return;
    }
    std::string prefix;
    for (size_t k = 0; k + 1 < chars.size(); ++k) base::appendUtf8(prefix, chars[k]);
    const int64_t from = std::max<int64_t>(low, 0), to = std::min<int64_t>(high, kMaxPDFFontCode);
    for (int64_t c = from; c <= to; ++c) {
        const int64_t v = int64_t(chars.back()) + (c - low);
        if (!isScalar(v)) continue;
        std::string text = prefix;
        base::appendUtf8(text, char32_t(v));
        table.set(c, std::move(text));
    }
}

// A destination's text; an empty one ("<>") gives its code no characters at
// all, which is not the same as a code the map leaves out: writers give a
// whole word to its first glyph and nothing to the others it is drawn with.
std::optional<std::string> destinationText(std::string_view token) {
    if (hexDigitsOf(stripBrackets(token)).empty()) return std::string();
    return pdfCMapHexText(token);
}

void enterRange(PDFCodeTextMap& table, const std::vector<std::string_view>& tokens) {
    const auto low = pdfCMapHexCode(tokens[0]), high = pdfCMapHexCode(tokens[1]);
    if (!low || !high || *high < *low) return;
    if (tokens.size() == 3) {
        const std::string digits = hexDigitsOf(stripBrackets(tokens[2]));
        if (digits.size() >= 8 && digits.size() % 4 == 0) {
            if (const auto first = pdfCMapHexText(digits)) enterTextRange(table, *low, *high, *first);
            return;
        }
        if (const auto start = pdfCMapHexCode(tokens[2])) enterCountingRange(table, *low, *high, *start);
        return;
    }
    // An array of destinations: one per token, so the walk is bounded by the line.
    const uint64_t span = uint64_t(*high) - uint64_t(*low);
    for (uint64_t i = 0; i <= span && i + 2 < tokens.size(); ++i) {
        if (auto text = destinationText(tokens[i + 2])) table.set(*low + int64_t(i), std::move(*text));
    }
}

}  // namespace

std::vector<std::string_view> pdfCMapHexTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (true) {
        const size_t open = line.find('<', at);
        if (open == std::string_view::npos) break;
        const size_t close = line.find('>', open + 1);
        if (close == std::string_view::npos) break;
        tokens.push_back(line.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    return tokens;
}

std::optional<int64_t> pdfCMapHexCode(std::string_view token) {
    const std::string digits = hexDigitsOf(stripBrackets(token));
    std::string_view t = digits;
    if (t.empty()) return std::nullopt;
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
        if (t.empty()) return std::nullopt;
    }
    uint64_t v = 0;
    for (char c : t) {
        const int d = hexDigit(c);
        if (d < 0 || v > (UINT64_MAX >> 4)) return std::nullopt;
        v = v * 16 + uint64_t(d);
    }
    if (negative) {
        if (v > uint64_t(INT64_MAX) + 1) return std::nullopt;
        return v == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(v);
    }
    if (v > uint64_t(INT64_MAX)) return std::nullopt;
    return int64_t(v);
}

std::optional<std::string> pdfCMapHexText(std::string_view token) {
    const std::string digits = hexDigitsOf(stripBrackets(token));
    const std::string_view t = digits;
    if (t.empty() || t.size() % 2 != 0) return std::nullopt;
    std::u16string units;
    for (size_t at = 0; at < t.size(); at += 4) {
        const std::string_view chunk = t.substr(at, 4);
        uint32_t v = 0;
        for (char c : chunk) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + uint32_t(d);
        }
        units.push_back(char16_t(v));
    }
    return base::utf16ToUtf8(units);
}

namespace {

constexpr std::string_view kOpenChars = "beginbfchar", kOpenRanges = "beginbfrange";

// Whether a mapping section opens amid a line rather than at its end: some
// writers (Windows printing among them) put a whole CMap on one line, its
// entries parted by blanks alone.
bool opensAmidALine(std::string_view text) {
    for (const std::string_view raw : splitLines(text)) {
        const std::string_view line = base::trimWhiteSpaceAndNewlines(raw);
        for (const std::string_view open : {kOpenChars, kOpenRanges})
            for (size_t at = line.find(open); at != std::string_view::npos; at = line.find(open, at + 1))
                if (at + open.size() != line.size()) return true;
    }
    return false;
}

// The CMap with each mapping section's opening and closing words and each of
// its entries on a line of their own, read by the tokens the entries are
// made of: two hexadecimal strings for a character, two and a third or an
// array of them for a range. Text outside the sections stays as it is.
std::string entriesOnLinesOfTheirOwn(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0';
    };
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    enum class Section { none, chars, ranges } section = Section::none;
    std::vector<std::string_view> entry;
    const auto endEntry = [&] {
        for (size_t k = 0; k < entry.size(); ++k) {
            if (k > 0) out += ' ';
            out += entry[k];
        }
        out += '\n';
        entry.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        if (section == Section::none) {
            const size_t chars = text.find(kOpenChars, i), ranges = text.find(kOpenRanges, i);
            const size_t at = std::min(chars, ranges);
            if (at == std::string_view::npos) {
                out += text.substr(i);
                break;
            }
            const std::string_view open = at == chars ? kOpenChars : kOpenRanges;
            out += text.substr(i, at + open.size() - i);
            out += '\n';
            i = at + open.size();
            section = at == chars ? Section::chars : Section::ranges;
            continue;
        }
        if (blank(text[i])) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (text[i] == '<' || text[i] == '[') {
            end = text.find(text[i] == '<' ? '>' : ']', i + 1);
            end = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            while (end < text.size() && !blank(text[end]) && text[end] != '<' && text[end] != '[') ++end;
        }
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (token.starts_with("endbfchar") || token.starts_with("endbfrange")) {
            if (!entry.empty()) endEntry();
            out += token;
            out += '\n';
            section = Section::none;
            continue;
        }
        // A word inside a section is no part of any entry.
        if (token.front() != '<' && token.front() != '[') continue;
        entry.push_back(token);
        if (entry.size() == (section == Section::chars ? 2u : 3u) || token.front() == '[') endEntry();
    }
    if (!entry.empty()) endEntry();
    return out;
}

}  // namespace

PDFCodeTextMap parseToUnicodeCMap(std::string_view text) {
    PDFCodeTextMap table;
    enum class Section { none, chars, ranges } section = Section::none;
    const std::string entries = opensAmidALine(text) ? entriesOnLinesOfTheirOwn(text) : std::string();
    const std::vector<std::string_view> lines = splitLines(entries.empty() ? text : std::string_view(entries));
    for (size_t k = 0; k < lines.size(); ++k) {
        std::string_view line = base::trimWhiteSpaceAndNewlines(lines[k]);
        // A range's array of destinations may go on over the lines after it
        // up to its closing bracket; the lines lie one after another in the text.
        if (section == Section::ranges) {
            const size_t open = line.find('[');
            if (open != std::string_view::npos && line.find(']', open) == std::string_view::npos) {
                size_t last = k;
                while (last + 1 < lines.size()) {
                    const std::string_view next = base::trimWhiteSpaceAndNewlines(lines[last + 1]);
                    if (next.starts_with("endbfrange")) break;
                    ++last;
                    if (next.find(']') != std::string_view::npos) break;
                }
                const char* from = line.data();
                const char* to = lines[last].data() + lines[last].size();
                line = base::trimWhiteSpaceAndNewlines(std::string_view(from, size_t(to - from)));
                k = last;
            }
        }
        if (section == Section::none) {
            if (endsWith(line, "beginbfchar")) section = Section::chars;
            else if (endsWith(line, "beginbfrange")) section = Section::ranges;
            continue;
        }
        if (section == Section::chars) {
            if (line.starts_with("endbfchar")) {
                section = Section::none;
                continue;
            }
            const auto tokens = pdfCMapHexTokens(line);
            if (tokens.size() < 2) continue;
            const auto code = pdfCMapHexCode(tokens[0]);
            auto value = destinationText(tokens[1]);
            if (code && value) table.set(*code, std::move(*value));
            continue;
        }
        if (line.starts_with("endbfrange")) {
            section = Section::none;
            continue;
        }
        const auto tokens = pdfCMapHexTokens(line);
        if (tokens.size() >= 3) enterRange(table, tokens);
    }
    return table;
}

namespace {

bool isSpaceScalar(char32_t c) {
    return c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

// Several characters that are all spaces for one glyph (Quartz gives its
// space glyph "<0020 00A0>", or "<0009 000D 0020 00A0>" with the tab and the
// line end it also stands for): the glyph is one space wide, and drawing each
// of them would set every gap twice as wide as the page has it. The control
// characters among them are no space of their own.
std::optional<std::string_view> pdfOneSpaceOf(std::string_view text) {
    if (text.size() < 2) return std::nullopt;
    std::optional<std::string_view> first;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) return std::nullopt;
        const bool control = step.scalar >= 0x09 && step.scalar <= 0x0D;
        if (!control && !isSpaceScalar(step.scalar)) return std::nullopt;
        if (!first && !control) first = text.substr(i, step.length);
        i += step.length;
    }
    if (first && first->size() == text.size()) return std::nullopt;
    return first;
}

namespace {

// Several different hyphens for one glyph (Quartz gives its hyphen
// "<002D 00AD 2010>": the hyphen-minus, the soft hyphen and the hyphen it
// may be read as): the glyph draws one hyphen, the first of them.
std::optional<std::string_view> oneHyphenOf(std::string_view text) {
    const auto hyphen = [](char32_t c) { return c == U'-' || c == 0x00AD || c == 0x2010 || c == 0x2011; };
    std::u32string seen;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0 || !hyphen(step.scalar) || seen.find(step.scalar) != std::u32string::npos)
            return std::nullopt;
        seen.push_back(step.scalar);
        i += step.length;
    }
    if (seen.size() < 2) return std::nullopt;
    return text.substr(0, base::utf8Step(text, 0).length);
}

void appendDrawable(std::string& out, std::string_view text) {
    if (const auto space = pdfOneSpaceOf(text)) {
        out += *space;
        return;
    }
    if (const auto hyphen = oneHyphenOf(text)) {
        out += *hyphen;
        return;
    }
    // Only bytes below 0x20, DEL and the lead byte of U+0080...U+00BF can start a control character.
    const auto mayStartControl = [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F || uint8_t(c) == 0xC2; };
    if (std::none_of(text.begin(), text.end(), mayStartControl)) {
        out += text;
        return;
    }
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) {
            out += text[i++];
            continue;
        }
        if (!pdfIsControlCharacter(step.scalar)) out.append(text.substr(i, step.length));
        i += step.length;
    }
}

// A code's text among the glyphs of its line, which stand as they are seen.
void appendGlyphText(std::string& out, std::string_view text) {
    if (text.size() > 2 && base::bidi::hasRightToLeft(text)) appendDrawable(out, pdfGlyphTextAsSeen(text));
    else appendDrawable(out, text);
}

// Whether a code's text is the character read for a glyph the font gives no
// text.
bool isStandInOf(std::string_view text, int64_t code) {
    const auto c = EmbeddedFontImport::glyphWithoutTextCharacter(code);
    if (!c || text.size() != 4) return false;
    size_t at = 0;
    return base::decodeUtf8(text, at) == *c && at == text.size();
}

// The text of a shown string, counting the codes of a two-byte font that map
// to nothing, and the codes of any font that map only to the character that
// stands in for their glyph.
std::optional<std::string> decodeCounting(std::span<const uint8_t> bytes, const std::string& font,
                                          const PDFFontTables& fonts, size_t& unmapped) {
    const auto m = fonts.fontUnicodeMaps.find(font);
    if (m != fonts.fontUnicodeMaps.end() && m->second && !m->second->empty()) {
        const PDFCodeTextMap& map = *m->second;
        if (bytes.empty()) return std::nullopt;
        const bool twoByte = fonts.fontTwoByte.count(font) > 0;
        std::string out;
        size_t i = 0;
        while (i < bytes.size()) {
            const std::string* single = twoByte ? nullptr : map.find(bytes[i]);
            if (i + 1 < bytes.size() && !single) {
                const int64_t code = int64_t(bytes[i]) * 256 + bytes[i + 1];
                if (const std::string* t = map.find(code)) {
                    appendGlyphText(out, *t);
                    // A glyph drawn through the character that stands in for
                    // it is still text without characters.
                    if (isStandInOf(*t, code)) ++unmapped;
                    i += 2;
                    continue;
                }
                if (twoByte) {
                    ++unmapped;
                    i += 2;
                    continue;
                }
            } else if (twoByte) {
                ++unmapped;
                break;
            }
            if (single) {
                appendGlyphText(out, *single);
                if (isStandInOf(*single, bytes[i])) ++unmapped;
            } else if (!pdfIsControlCharacter(bytes[i])) {
                base::appendUtf8(out, char32_t(bytes[i]));
            }
            ++i;
        }
        if (out.empty()) return std::nullopt;
        return out;
    }
    if (fonts.fontTwoByteWithoutToUnicode.count(font)) {
        unmapped = (bytes.size() + 1) / 2;
        return std::nullopt;
    }
    if (const auto p = fonts.fontPredefinedCMap.find(font); p != fonts.fontPredefinedCMap.end()) {
        auto text = decodePredefinedCMap(bytes, p->second);
        if (!text) return text;
        std::string out;
        appendDrawable(out, *text);
        if (out.empty() && !text->empty()) return std::nullopt;
        return out;
    }
    std::string out;
    for (const uint8_t b : bytes)
        if (!pdfIsControlCharacter(b)) base::appendUtf8(out, char32_t(b));
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> decodePDFTextString(std::span<const uint8_t> bytes, const std::string& font,
                                               const PDFFontTables& fonts, size_t* unmappedCodes) {
    size_t unmapped = 0;
    auto text = decodeCounting(bytes, font, fonts, unmapped);
    if (unmappedCodes) *unmappedCodes = unmapped;
    return text;
}
