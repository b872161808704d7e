/*
 * Turns a glyph name into the UTF-8 text it stands for, or nothing when the name tells no text.
 * pdfGlyphNameToText tries the whole name, then drops a suffix and joins the texts of the parts
 * between underscores. componentText resolves each piece: a single letter first, then the name
 * table, then the uni and u forms that spell code points in hexadecimal. The arrays in code order
 * hold no code points; a name's position gives its character, so a name inserted or removed shifts
 * all those after it.
 */
#include "VeziDova/import/pdf/PDFGlyphNames.h"

#include "base/Utf.h"

#include <array>
#include <unordered_map>

namespace {

// One code point as UTF-8: 0x41 takes one byte, 0x20AC three. The callers pass characters from the
// tables or values that isScalar has accepted, so no surrogate gets here.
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

// A name with its code point written out, for characters that do not follow one another. The name
// is a view of a string literal, which lives as long as the program, so it can be a map key
// without being copied.
struct NamedGlyph {
    std::string_view name;
    char32_t scalar;
};
// Ligatures, punctuation, accents and letters above U+00FF. Some, such as OE, Lslash and Scaron,
// are also among the Latin Extended-A names, with the same character in both places. The size is
// part of the type: one more row does not compile until it is raised, and a size larger than the
// rows would add an entry with an empty name.
constexpr std::array<NamedGlyph, 42> kOtherGlyphNames = {{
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
    {"guilsinglleft", 0x2039}, {"guilsinglright", 0x203A},
}};

// U+0100 to U+017F (Latin Extended-A), in code order: the letters of
// Central European, Baltic and Turkish text (Č of Czech, ő of Hungarian).
constexpr std::array<std::string_view, 128> kLatinExtendedAGlyphNames = {
    "Amacron",       "amacron",       "Abreve",       "abreve",
    "Aogonek",       "aogonek",       "Cacute",       "cacute",
    "Ccircumflex",   "ccircumflex",   "Cdotaccent",   "cdotaccent",
    "Ccaron",        "ccaron",        "Dcaron",       "dcaron",
    "Dcroat",        "dcroat",        "Emacron",      "emacron",
    "Ebreve",        "ebreve",        "Edotaccent",   "edotaccent",
    "Eogonek",       "eogonek",       "Ecaron",       "ecaron",
    "Gcircumflex",   "gcircumflex",   "Gbreve",       "gbreve",
    "Gdotaccent",    "gdotaccent",    "Gcommaaccent", "gcommaaccent",
    "Hcircumflex",   "hcircumflex",   "Hbar",         "hbar",
    "Itilde",        "itilde",        "Imacron",      "imacron",
    "Ibreve",        "ibreve",        "Iogonek",      "iogonek",
    "Idotaccent",    "dotlessi",      "IJ",           "ij",
    "Jcircumflex",   "jcircumflex",   "Kcommaaccent", "kcommaaccent",
    "kgreenlandic",  "Lacute",        "lacute",       "Lcommaaccent",
    "lcommaaccent",  "Lcaron",        "lcaron",       "Ldot",
    "ldot",          "Lslash",        "lslash",       "Nacute",
    "nacute",        "Ncommaaccent",  "ncommaaccent", "Ncaron",
    "ncaron",        "napostrophe",   "Eng",          "eng",
    "Omacron",       "omacron",       "Obreve",       "obreve",
    "Ohungarumlaut", "ohungarumlaut", "OE",           "oe",
    "Racute",        "racute",        "Rcommaaccent", "rcommaaccent",
    "Rcaron",        "rcaron",        "Sacute",       "sacute",
    "Scircumflex",   "scircumflex",   "Scedilla",     "scedilla",
    "Scaron",        "scaron",        "Tcommaaccent", "tcommaaccent",
    "Tcaron",        "tcaron",        "Tbar",         "tbar",
    "Utilde",        "utilde",        "Umacron",      "umacron",
    "Ubreve",        "ubreve",        "Uring",        "uring",
    "Uhungarumlaut", "uhungarumlaut", "Uogonek",      "uogonek",
    "Wcircumflex",   "wcircumflex",   "Ycircumflex",  "ycircumflex",
    "Ydieresis",     "Zacute",        "zacute",       "Zdotaccent",
    "zdotaccent",    "Zcaron",        "zcaron",       "longs",
};

// Older names the glyph list keeps for some of those letters, and the
// Romanian letters with a comma below.
constexpr NamedGlyph kLatinExtendedAOtherNames[] = {
    {"Dslash", 0x0110},       {"dmacron", 0x0111},   {"Cdot", 0x010A},      {"cdot", 0x010B},
    {"Edot", 0x0116},         {"edot", 0x0117},      {"Gdot", 0x0120},      {"gdot", 0x0121},
    {"Gcedilla", 0x0122},     {"gcedilla", 0x0123},  {"Idot", 0x0130},      {"Kcedilla", 0x0136},
    {"kcedilla", 0x0137},     {"Lcedilla", 0x013B},  {"lcedilla", 0x013C},  {"Ldotaccent", 0x013F},
    {"ldotaccent", 0x0140},   {"Ncedilla", 0x0145},  {"ncedilla", 0x0146},  {"quoterightn", 0x0149},
    {"Odblacute", 0x0150},    {"odblacute", 0x0151}, {"Rcedilla", 0x0156},  {"rcedilla", 0x0157},
    {"Tcedilla", 0x0162},     {"tcedilla", 0x0163},  {"Udblacute", 0x0170}, {"udblacute", 0x0171},
    {"Zdot", 0x017B},         {"zdot", 0x017C},      {"slong", 0x017F},     {"Scommaaccent", 0x0218},
    {"scommaaccent", 0x0219},
};

// Greek and mathematical glyphs: the Adobe Glyph List's names, and the names
// the Computer Modern and Latin Modern math fonts (CMMI, CMSY, CMEX and their
// descendants) give glyphs the list has no name for, each sent to the
// character the glyph is read as. TeX's big circle (circlecopyrt) is left
// without one: it is drawn under a letter to make ©, and read alone it would
// part that letter from its line.
constexpr NamedGlyph kMathGlyphNames[] = {
    {"Alpha", 0x0391}, {"Beta", 0x0392}, {"Gamma", 0x0393}, {"Delta", 0x0394}, {"Epsilon", 0x0395},
    {"Zeta", 0x0396}, {"Eta", 0x0397}, {"Theta", 0x0398}, {"Iota", 0x0399}, {"Kappa", 0x039A}, {"Lambda", 0x039B},
    {"Mu", 0x039C}, {"Nu", 0x039D}, {"Xi", 0x039E}, {"Omicron", 0x039F}, {"Pi", 0x03A0}, {"Rho", 0x03A1},
    {"Sigma", 0x03A3}, {"Tau", 0x03A4}, {"Upsilon", 0x03A5}, {"Phi", 0x03A6}, {"Chi", 0x03A7}, {"Psi", 0x03A8},
    {"Omega", 0x03A9}, {"alpha", 0x03B1}, {"beta", 0x03B2}, {"gamma", 0x03B3}, {"delta", 0x03B4},
    {"epsilon", 0x03B5}, {"zeta", 0x03B6}, {"eta", 0x03B7}, {"theta", 0x03B8}, {"iota", 0x03B9}, {"kappa", 0x03BA},
    {"lambda", 0x03BB}, {"nu", 0x03BD}, {"xi", 0x03BE}, {"omicron", 0x03BF}, {"pi", 0x03C0}, {"rho", 0x03C1},
    {"sigma1", 0x03C2}, {"sigma", 0x03C3}, {"tau", 0x03C4}, {"upsilon", 0x03C5}, {"phi", 0x03C6}, {"chi", 0x03C7},
    {"psi", 0x03C8}, {"omega", 0x03C9}, {"theta1", 0x03D1}, {"Upsilon1", 0x03D2}, {"phi1", 0x03D5},
    {"omega1", 0x03D6}, {"epsilon1", 0x03F5}, {"rho1", 0x03F1}, {"dotlessj", 0x0237}, {"asteriskmath", 0x2217},
    {"diamondmath", 0x22C4}, {"minusplus", 0x2213}, {"circleplus", 0x2295}, {"circleminus", 0x2296},
    {"circlemultiply", 0x2297}, {"circledivide", 0x2298}, {"circledot", 0x2299}, {"openbullet", 0x25E6},
    {"equivasymptotic", 0x224D}, {"equivalence", 0x2261}, {"reflexsubset", 0x2286}, {"reflexsuperset", 0x2287},
    {"lessequal", 0x2264}, {"greaterequal", 0x2265}, {"precedesequal", 0x2AAF}, {"followsequal", 0x2AB0},
    {"similar", 0x223C}, {"approxequal", 0x2248}, {"propersubset", 0x2282}, {"propersuperset", 0x2283},
    {"lessmuch", 0x226A}, {"greatermuch", 0x226B}, {"precedes", 0x227A}, {"follows", 0x227B},
    {"similarequal", 0x2243}, {"congruent", 0x2245}, {"notequal", 0x2260}, {"proportional", 0x221D},
    {"prime", 0x2032}, {"infinity", 0x221E}, {"element", 0x2208}, {"notelement", 0x2209}, {"owner", 0x220B},
    {"suchthat", 0x220B}, {"triangle", 0x25B3}, {"triangleinv", 0x25BD}, {"negationslash", 0x0338},
    {"universal", 0x2200}, {"existential", 0x2203}, {"emptyset", 0x2205}, {"Rfractur", 0x211C},
    {"Rfraktur", 0x211C}, {"Ifractur", 0x2111}, {"Ifraktur", 0x2111}, {"aleph", 0x2135}, {"weierstrass", 0x2118},
    {"latticetop", 0x22A4}, {"perpendicular", 0x22A5}, {"union", 0x222A}, {"intersection", 0x2229},
    {"unionmulti", 0x228E}, {"logicaland", 0x2227}, {"logicalor", 0x2228}, {"turnstileleft", 0x22A2},
    {"turnstileright", 0x22A3}, {"floorleft", 0x230A}, {"floorright", 0x230B}, {"ceilingleft", 0x2308},
    {"ceilingright", 0x2309}, {"angbracketleft", 0x27E8}, {"angbracketright", 0x27E9}, {"angleleft", 0x2329},
    {"angleright", 0x232A}, {"bardbl", 0x2016}, {"wreathproduct", 0x2240}, {"radical", 0x221A},
    {"coproduct", 0x2210}, {"nabla", 0x2207}, {"gradient", 0x2207}, {"partialdiff", 0x2202}, {"integral", 0x222B},
    {"summation", 0x2211}, {"product", 0x220F}, {"unionsq", 0x2294}, {"intersectionsq", 0x2293},
    {"subsetsqequal", 0x2291}, {"supersetsqequal", 0x2292}, {"dotmath", 0x22C5}, {"star", 0x22C6},
    {"therefore", 0x2234}, {"angle", 0x2220}, {"lozenge", 0x25CA}, {"fraction", 0x2044}, {"club", 0x2663},
    {"diamond", 0x2666}, {"heart", 0x2665}, {"spade", 0x2660}, {"flat", 0x266D}, {"natural", 0x266E},
    {"sharp", 0x266F}, {"triangleleft", 0x25C1}, {"triangleright", 0x25B7}, {"onedotenleader", 0x2024},
    {"twodotenleader", 0x2025}, {"arrowleft", 0x2190}, {"arrowup", 0x2191}, {"arrowright", 0x2192},
    {"arrowdown", 0x2193}, {"arrowboth", 0x2194}, {"arrowupdn", 0x2195}, {"arrowbothv", 0x2195},
    {"arrownorthwest", 0x2196}, {"arrownortheast", 0x2197}, {"arrowsoutheast", 0x2198}, {"arrowsouthwest", 0x2199},
    {"arrowdblleft", 0x21D0}, {"arrowdblup", 0x21D1}, {"arrowdblright", 0x21D2}, {"arrowdbldown", 0x21D3},
    {"arrowdblboth", 0x21D4}, {"arrowdblbothv", 0x21D5}, {"harpoonleftbarbup", 0x21BC},
    {"harpoonleftbarbdown", 0x21BD}, {"harpoonrightbarbup", 0x21C0}, {"harpoonrightbarbdown", 0x21C1},
    {"integraltext", 0x222B}, {"integraldisplay", 0x222B}, {"contintegraltext", 0x222E},
    {"contintegraldisplay", 0x222E}, {"summationtext", 0x2211}, {"summationdisplay", 0x2211},
    {"producttext", 0x220F}, {"productdisplay", 0x220F}, {"coproducttext", 0x2210}, {"coproductdisplay", 0x2210},
    {"uniontext", 0x22C3}, {"uniondisplay", 0x22C3}, {"intersectiontext", 0x22C2}, {"intersectiondisplay", 0x22C2},
};

// Maps each known name to its text. The table is built on the first call and shared from then on;
// C++ initialises a local static once even if several threads arrive together, and afterwards it
// is const, so lookups need no lock. The keys are views into the constant arrays above, which
// therefore have to stay in static storage.
const std::unordered_map<std::string_view, std::string>& glyphNameTable() {
    static const auto table = [] {
        // emplace leaves an existing key alone, so when a name occurs in two arrays the one
        // entered first decides. The order of the loops below is thus the order of precedence.
        std::unordered_map<std::string_view, std::string> t;
        // Counts names used, not characters passed, and so moves on only for characters that have
        // a name in the array. The 95 codes from 0x20 to 0x7E less 52 letters make its 43 names:
        // "at" has index 32 and "bracketleft" 33, although their codes jump from 0x40 to 0x5B.
        size_t k = 0;
        for (char32_t c = 0x20; c <= 0x7E; ++c) {
            // Letters need no entry, since componentText answers them before it looks in the
            // table.
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) continue;
            t.emplace(kAsciiGlyphNames[k++], utf8Of(c));
        }
        k = 0;
        for (char32_t c = 0xA1; c <= 0xFF; ++c) {
            // The soft hyphen has no name in the array. Without this skip "registered", at index
            // 12, would land on 0xAD instead of 0xAE, each later name would be one off as well,
            // and the last step would read past the 94 names.
            if (c == 0xAD) continue;
            t.emplace(kLatin1GlyphNames[k++], utf8Of(c));
        }
        for (const auto& g : kOtherGlyphNames) t.emplace(g.name, utf8Of(g.scalar));
        // This block has no gaps, so the code point gives the index directly: "Ccaron" at index 12
        // is 0x10C.
        for (char32_t c = 0x100; c <= 0x17F; ++c) t.emplace(kLatinExtendedAGlyphNames[c - 0x100], utf8Of(c));
        // Several names may lead to one character, as Cdot and Cdotaccent both do to 0x10A. That
        // is no conflict, because the table is searched by name and not by character.
        for (const auto& g : kLatinExtendedAOtherNames) t.emplace(g.name, utf8Of(g.scalar));
        for (const auto& g : kMathGlyphNames) t.emplace(g.name, utf8Of(g.scalar));
        return t;
    }();
    return table;
}

// The value of hexadecimal digits (either case); nothing for any other character.
std::optional<char32_t> hexValue(std::string_view digits) {
    // The callers pass four to six digits, so the value stays below 2^24 and cannot overflow. An
    // empty string would give 0 rather than nothing; their length checks keep that from happening.
    char32_t v = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return std::nullopt;
        // Each digit moves the earlier ones up by four bits: 20AC runs through 2, 32 and 522 to
        // 8364.
        v = v * 16 + char32_t(digit);
    }
    return v;
}

// Tells whether a number is a character that can be encoded: at most 0x10FFFF and not a surrogate
// (0xD800 to 0xDFFF), which UTF-16 uses in pairs and UTF-8 does not allow. Names can spell numbers
// outside these limits, such as uD800 or uFFFFFF, so hexadecimal values are tested here before
// they are turned into text.
bool isScalar(char32_t v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }

// The text of one component of a glyph name (the parts between underscores).
std::optional<std::string> componentText(std::string_view name) {
    // An ASCII letter is its own name. This does not hold for digits, whose names are words: "one"
    // gives 1, while the name "1" gives nothing.
    if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return std::string(name);
    // The table has to come before the hexadecimal forms, because ordinary names can have their
    // shape. "unionsq" starts with uni and has four more characters; tried as hexadecimal first,
    // it would be turned down at the o and never found.
    const auto& table = glyphNameTable();
    if (const auto it = table.find(name); it != table.end()) return it->second;
    // uniXXXX, or several code points at once: uni00660069.
    if (name.size() >= 7 && (name.size() - 3) % 4 == 0 && name.substr(0, 3) == "uni") {
        // Four digits per code point, which the length test above guarantees, so each substr below
        // gets a full group. uni00660069 gives 0x66 and 0x69, the text "fi".
        std::string out;
        for (size_t at = 3; at < name.size(); at += 4) {
            const auto v = hexValue(name.substr(at, 4));
            // One bad group rejects the whole name, so no half-read text is returned.
            if (!v || !isScalar(*v)) return std::nullopt;
            base::appendUtf8(out, *v);
        }
        return out;
    }
    // uXXXX to uXXXXXX: one code point, beyond the basic plane too.
    if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u') {
        // u1F600 gives the single character U+1F600. A word that merely starts with u, such as
        // "upper", fails at its first character that is not a hexadecimal digit and falls through
        // to the end.
        const auto v = hexValue(name.substr(1));
        if (v && isScalar(*v)) return utf8Of(*v);
    }
    return std::nullopt;
}

}  // namespace

// Returns the text of a glyph name, which may be several characters long for a ligature. Nothing
// means that no part of the name was understood, and the caller has to find the text in some other
// way or do without.
std::optional<std::string> pdfGlyphNameToText(std::string_view name) {
    // Whole names first: the table may know a name with a period or an
    // underscore in it.
    if (auto whole = componentText(name)) return whole;
    // A suffix after the first period names a variant of the same character
    // (a.sc, one.oldstyle); underscores join the parts of a ligature (f_f_i).
    const std::string_view base = name.substr(0, name.find('.'));
    // A name that starts with its period, such as .notdef, has nothing in front of the suffix and
    // so no text.
    if (base.empty()) return std::nullopt;
    std::string out;
    // Walks over the parts between underscores. For f_f_i, from and to run through 0 and 1, 2 and
    // 3, 4 and 5, and the parts add up to "ffi".
    size_t from = 0;
    while (from <= base.size()) {
        // find returns npos when no underscore is left; min turns that into the end of the name,
        // so the last part is handled like the others.
        const size_t to = std::min(base.find('_', from), base.size());
        // Doubled, leading or trailing underscores make empty parts, which are passed over. A part
        // without a known text is passed over too, and the others still count: f_xyz gives "f".
        if (to > from)
            if (auto part = componentText(base.substr(from, to - from))) out += *part;
        // Steps over the underscore. After the last part this is one more than the size, which
        // ends the loop; a trailing underscore leaves from equal to the size and costs one more
        // pass with an empty part.
        from = to + 1;
    }
    // An empty text would look like a glyph known to stand for no characters, so it is reported as
    // nothing instead.
    if (out.empty()) return std::nullopt;
    return out;
}
