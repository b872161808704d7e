#include "VeziDova/import/pdf/PDFGlyphNames.h"

#include "base/Utf.h"

#include <array>
#include <unordered_map>

namespace {

std::string utf8Of(char32_t c) {
    std::string s;
    base::appendUtf8(s, c);
    return s;
}

// Glyph names of the printable ASCII characters that are not letters, in code order.
constexpr std::array<std::string_view, 43> kAsciiGlyphNames = {
    "space",     "exclam",      "quotedbl",     "numbersign", "dollar",     "percent",    "ampersand",
    "quotesingle", "parenleft", "parenright",   "asterisk",   "plus",       "comma",      "hyphen",
    "period",    "slash",       "zero",         "one",        "two",        "three",      "four",
    "five",      "six",         "seven",        "eight",      "nine",       "colon",      "semicolon",
    "less",      "equal",       "greater",      "question",   "at",         "bracketleft", "backslash",
    "bracketright", "asciicircum", "underscore", "grave",      "braceleft",  "bar",        "braceright",
    "asciitilde"};

// U+00A1 to U+00FF without the soft hyphen, in code order.
constexpr std::array<std::string_view, 94> kLatin1GlyphNames = {
    "exclamdown",  "cent",        "sterling",    "currency",    "yen",          "brokenbar",     "section",
    "dieresis",    "copyright",   "ordfeminine", "guillemotleft", "logicalnot", "registered",    "macron",
    "degree",      "plusminus",   "twosuperior", "threesuperior", "acute",      "mu",            "paragraph",
    "periodcentered", "cedilla",  "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf",
    "threequarters", "questiondown", "Agrave",   "Aacute",      "Acircumflex",  "Atilde",        "Adieresis",
    "Aring",       "AE",          "Ccedilla",    "Egrave",      "Eacute",       "Ecircumflex",   "Edieresis",
    "Igrave",      "Iacute",      "Icircumflex", "Idieresis",   "Eth",          "Ntilde",        "Ograve",
    "Oacute",      "Ocircumflex", "Otilde",      "Odieresis",   "multiply",     "Oslash",        "Ugrave",
    "Uacute",      "Ucircumflex", "Udieresis",   "Yacute",      "Thorn",        "germandbls",    "agrave",
    "aacute",      "acircumflex", "atilde",      "adieresis",   "aring",        "ae",            "ccedilla",
    "egrave",      "eacute",      "ecircumflex", "edieresis",   "igrave",       "iacute",        "icircumflex",
    "idieresis",   "eth",         "ntilde",      "ograve",      "oacute",       "ocircumflex",   "otilde",
    "odieresis",   "divide",      "oslash",      "ugrave",      "uacute",       "ucircumflex",   "udieresis",
    "yacute",      "thorn",       "ydieresis"};

struct NamedGlyph {
    std::string_view name;
    char32_t scalar;
};
constexpr std::array<NamedGlyph, 40> kOtherGlyphNames = {{
    {"fi", 0xFB01},           {"fl", 0xFB02},          {"ff", 0xFB00},           {"ffi", 0xFB03},
    {"ffl", 0xFB04},          {"bullet", 0x2022},      {"endash", 0x2013},       {"emdash", 0x2014},
    {"quoteleft", 0x2018},    {"quoteright", 0x2019},  {"quotedblleft", 0x201C}, {"quotedblright", 0x201D},
    {"quotesinglbase", 0x201A}, {"quotedblbase", 0x201E}, {"ellipsis", 0x2026},  {"perthousand", 0x2030},
    {"trademark", 0x2122},    {"dagger", 0x2020},      {"daggerdbl", 0x2021},    {"Euro", 0x20AC},
    {"florin", 0x0192},       {"circumflex", 0x02C6},  {"tilde", 0x02DC},        {"dotlessi", 0x0131},
    {"breve", 0x02D8},        {"dotaccent", 0x02D9},   {"ring", 0x02DA},         {"ogonek", 0x02DB},
    {"caron", 0x02C7},        {"hungarumlaut", 0x02DD}, {"Lslash", 0x0141},      {"lslash", 0x0142},
    {"OE", 0x0152},           {"oe", 0x0153},          {"Scaron", 0x0160},       {"scaron", 0x0161},
    {"Zcaron", 0x017D},       {"zcaron", 0x017E},      {"Ydieresis", 0x0178},    {"minus", 0x2212},
}};


const std::unordered_map<std::string_view, std::string>& glyphNameTable() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string> t;
        size_t k = 0;
        for (char32_t c = 0x20; c <= 0x7E; ++c) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) continue;
            t.emplace(kAsciiGlyphNames[k++], utf8Of(c));
        }
        k = 0;
        for (char32_t c = 0xA1; c <= 0xFF; ++c) {
            if (c == 0xAD) continue;
            t.emplace(kLatin1GlyphNames[k++], utf8Of(c));
        }
        for (const auto& g : kOtherGlyphNames) t.emplace(g.name, utf8Of(g.scalar));
        return t;
    }();
    return table;
}

}  // namespace

std::optional<std::string> pdfGlyphNameToText(std::string_view name) {
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::string(name);
    const auto& table = glyphNameTable();
    if (const auto it = table.find(name); it != table.end()) return it->second;
    if (name.size() == 7 && name.substr(0, 3) == "uni") {
        char32_t v = 0;
        for (char c : name.substr(3)) {
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return std::nullopt;
            v = v * 16 + char32_t(digit);
        }
        if (v >= 0xD800 && v <= 0xDFFF) return std::nullopt;
        return utf8Of(v);
    }
    return std::nullopt;
}
