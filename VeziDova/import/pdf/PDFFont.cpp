#include "VeziDova/import/pdf/PDFFont.h"

#include "VeziDova/codecs/MacRomanEncoding.h"
#include "VeziDova/codecs/WinAnsiEncoding.h"
#include "VeziDova/import/pdf/PDFCIDCMap.h"
#include "VeziDova/import/pdf/PDFCharacterCollection.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFGlyphNames.h"
#include "VeziDova/import/pdf/PDFToUnicode.h"
#include "VeziDova/import/pdf/PDFType3Face.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/PostScriptNames.h"
#include "base/Checked.h"
#include "base/Unicode.h"
#include "base/Utf.h"
#include "base/WhiteSpace.h"
#include "native/QVNative.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace {

bool containsAny(std::string_view haystack, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return haystack.find(n) != std::string_view::npos; });
}

std::string utf8Of(char32_t c) {
    std::string s;
    base::appendUtf8(s, c);
    return s;
}

PDFCodeTextMap printableAscii() {
    PDFCodeTextMap m;
    for (int c = 32; c <= 126; ++c) m.set(c, std::string(1, char(c)));
    return m;
}

// Printable ASCII below code 128, as in every base encoding (their control
// codes are no text), then the encoding's own characters.
template <class ScalarOf>
std::shared_ptr<const PDFCodeTextMap> baseTable(ScalarOf scalarOf) {
    PDFCodeTextMap m = printableAscii();
    for (int code = 128; code <= 255; ++code)
        if (const std::optional<char32_t> c = scalarOf(static_cast<uint8_t>(code))) m.set(code, utf8Of(*c));
    return std::make_shared<const PDFCodeTextMap>(std::move(m));
}

const PDFDict* dictionaryLike(const PDFObj& v) { return v.dictionary(); }

// A code from the file: its integer part, held at the ends of the 64-bit
// range (every code that far out is beyond what a string can hold anyway).
std::optional<int64_t> codeOf(const PDFObj& v) {
    const auto n = v.asNumber();
    if (!n) return std::nullopt;
    return base::clampToInt64(*n);
}

int64_t offsetCode(int64_t first, size_t offset) {
    int64_t code;
    if (__builtin_add_overflow(first, static_cast<int64_t>(offset), &code)) return std::numeric_limits<int64_t>::max();
    return code;
}

// The first descendant font when the font has one that is dictionary-like.
struct SourceDict {
    PDFObj holder;  // keeps the dictionary alive
    const PDFDict* dict = nullptr;
};

SourceDict descendantOrSelf(const PDFDocument2& doc, const PDFDict& font) {
    const PDFObj descendants = doc.resolve(font.get("DescendantFonts"));
    if (const PDFArray* a = descendants.asArray(); a && !a->empty()) {
        PDFObj first = doc.resolve(a->front());
        if (first.dictionary()) {
            SourceDict s{std::move(first), nullptr};
            s.dict = s.holder.dictionary();
            return s;
        }
    }
    return {PDFObj(), &font};
}

std::optional<PDFBytes> decodedFontFile(const PDFDocument2& doc, const PDFDict& descriptor, std::string_view key,
                                        PDFObj& stream) {
    stream = doc.resolve(descriptor.get(key));
    if (!stream.isStream()) return std::nullopt;
    return doc.decodeStreamData(stream);
}

// Each (code, glyph name) of an encoding's Differences array: a number sets
// the code, each name takes the current code and moves on by one.
template <class Fn>
void forEachPDFDifference(const PDFDocument2& doc, const PDFDict& encoding, Fn&& fn) {
    const PDFObj differences = doc.resolve(encoding.get("Differences"));
    const PDFArray* a = differences.asArray();
    if (!a) return;
    int64_t code = 0;
    for (const PDFObj& raw : *a) {
        const PDFObj e = doc.resolve(raw);
        if (const auto c = codeOf(e)) {
            code = *c;
        } else if (const std::string* name = e.asName()) {
            fn(code, *name);
            if (code < std::numeric_limits<int64_t>::max()) ++code;
        }
    }
}

std::shared_ptr<const PDFCodeTextMap> latin1Codes() {
    static const auto table = [] {
        PDFCodeTextMap m;
        for (int c = 0x20; c <= 0xFF; ++c)
            if (c != 0x7F && !(c >= 0x80 && c < 0xA0)) m.set(c, utf8Of(char32_t(c)));
        return std::make_shared<const PDFCodeTextMap>(std::move(m));
    }();
    return table;
}

// The codes of a simple TrueType font with an Encoding, named: such a font
// reaches its glyphs through the glyph names of its encoding and its Unicode
// `cmap`, not by the raw code (0xE4 of WinAnsiEncoding is ä, where the
// Macintosh subtable has ‰), unless it says it is symbolic and carries the
// Windows symbol subtable.
struct TrueTypeNamedCodes {
    std::shared_ptr<const PDFCodeTextMap> text;
    bool symbolic = false;
};

TrueTypeNamedCodes trueTypeNamedCodes(const PDFDocument2& doc, const PDFDict& font) {
    TrueTypeNamedCodes out;
    if (!font.get("Subtype").isName("TrueType")) return out;
    const PDFObj descriptor = doc.resolve(font.get("FontDescriptor"));
    const PDFDict* d = descriptor.dictionary();
    const auto flags = d ? doc.resolve(d->get("Flags")).asInteger() : std::nullopt;
    out.symbolic = !flags || (*flags & 4) != 0;
    const PDFObj encoding = doc.resolve(font.get("Encoding"));
    if (const std::string* name = encoding.asName()) out.text = pdfBaseEncodingTable(*name);
    else if (const PDFDict* e = encoding.dictionary()) out.text = applyPDFDifferences(doc, *e);
    return out;
}

std::optional<std::map<uint32_t, uint16_t>> simpleGlyphsByCode(const EmbeddedFontImport::Extracted& program,
                                                              const TrueTypeNamedCodes& named);

// A standard font by its name: Helvetica, Times and Courier, in any of
// their weights and slants ("Times-BoldItalic", "Helvetica-Oblique"), and the
// Windows names documents give them ("Arial,Bold", "TimesNewRomanPS-BoldMT",
// "CourierNew"), and the narrow cuts of Helvetica and Arial
// ("Helvetica-Narrow-Bold", "ArialNarrow", "Arial-Narrow-Bold"). Each is
// asked of fontconfig by its family's name (`asked`), and is drawn in what it
// gives only when that is one of the faces metric-compatible with the family
// (`faces`). Names with anything else after the family ("Arial Black",
// "Helvetica-Condensed") are other fonts.
struct StandardFontName {
    const char* asked = nullptr;
    std::array<const char*, 3> faces{};
};

std::optional<StandardFontName> standardFontName(std::string_view rawBaseFont) {
    std::string name(rawBaseFont);
    if (name.size() > 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        name.erase(0, 7);
    const size_t cut = name.find_first_of(",-");
    const auto squeezed = [](std::string_view part) {
        std::string out;
        for (char c : base::toLower(part))
            if (c != ' ') out += c;
        return out;
    };
    std::string family = squeezed(std::string_view(name).substr(0, cut));
    std::string style = cut == std::string::npos ? std::string() : squeezed(std::string_view(name).substr(cut + 1));
    // Windows writes the maker's marks after the family or the style.
    for (std::string* part : {&family, &style})
        for (std::string_view mark : {"psmt", "mt", "ps"})
            if (part->ends_with(mark)) {
                part->resize(part->size() - mark.size());
                break;
            }
    // The narrow cut is part of the family, written after it either way.
    if (style.starts_with("narrow")) {
        family += "narrow";
        style.erase(0, 6);
        if (!style.empty() && (style[0] == '-' || style[0] == ',')) style.erase(0, 1);
    }
    for (bool again = true; again && !style.empty();) {
        again = false;
        for (std::string_view word : {"bold", "italic", "oblique", "roman", "regular"})
            if (style.starts_with(word)) {
                style.erase(0, word.size());
                again = true;
            }
    }
    if (!style.empty()) return std::nullopt;
    static constexpr std::array<const char*, 3> sans{"Nimbus Sans", "Liberation Sans", "Arimo"},
        serif{"Nimbus Roman", "Liberation Serif", "Tinos"}, mono{"Nimbus Mono PS", "Liberation Mono", "Cousine"},
        narrow{"Nimbus Sans Narrow", "Liberation Sans Narrow", nullptr};
    static const std::map<std::string, StandardFontName, std::less<>> known = {
        {"helvetica", {"Helvetica", sans}},
        {"arial", {"Arial", sans}},
        {"helveticanarrow", {"Helvetica Narrow", narrow}},
        {"arialnarrow", {"Arial Narrow", narrow}},
        {"times", {"Times", serif}},
        {"timesnewroman", {"Times New Roman", serif}},
        {"courier", {"Courier", mono}},
        {"couriernew", {"Courier New", mono}},
        {"symbol", {"Symbol", {"Standard Symbols PS", nullptr, nullptr}}},
        {"zapfdingbats", {"ZapfDingbats", {"D050000L", nullptr, nullptr}}},
    };
    const auto it = known.find(family);
    if (it == known.end()) return std::nullopt;
    return it->second;
}

// The characters of the codes of the two standard symbol fonts by their own
// encodings, which a PDF relies on when it neither embeds them nor gives an
// Encoding: Symbol's Greek letters and mathematical signs (the signs that
// build large brackets and braces are private-use characters, as Adobe files
// them), ZapfDingbats's ornaments. Read as ASCII, the ornaments showed as
// letters, and neither font had widths to set its codes apart by.
constexpr std::pair<uint8_t, char16_t> kSymbolEncoding[] = {
    {0x20, 0x0020}, {0x21, 0x0021}, {0x22, 0x2200}, {0x23, 0x0023}, {0x24, 0x2203}, {0x25, 0x0025}, {0x26, 0x0026},
    {0x27, 0x220B}, {0x28, 0x0028}, {0x29, 0x0029}, {0x2A, 0x2217}, {0x2B, 0x002B}, {0x2C, 0x002C}, {0x2D, 0x2212},
    {0x2E, 0x002E}, {0x2F, 0x002F}, {0x30, 0x0030}, {0x31, 0x0031}, {0x32, 0x0032}, {0x33, 0x0033}, {0x34, 0x0034},
    {0x35, 0x0035}, {0x36, 0x0036}, {0x37, 0x0037}, {0x38, 0x0038}, {0x39, 0x0039}, {0x3A, 0x003A}, {0x3B, 0x003B},
    {0x3C, 0x003C}, {0x3D, 0x003D}, {0x3E, 0x003E}, {0x3F, 0x003F}, {0x40, 0x2245}, {0x41, 0x0391}, {0x42, 0x0392},
    {0x43, 0x03A7}, {0x44, 0x2206}, {0x45, 0x0395}, {0x46, 0x03A6}, {0x47, 0x0393}, {0x48, 0x0397}, {0x49, 0x0399},
    {0x4A, 0x03D1}, {0x4B, 0x039A}, {0x4C, 0x039B}, {0x4D, 0x039C}, {0x4E, 0x039D}, {0x4F, 0x039F}, {0x50, 0x03A0},
    {0x51, 0x0398}, {0x52, 0x03A1}, {0x53, 0x03A3}, {0x54, 0x03A4}, {0x55, 0x03A5}, {0x56, 0x03C2}, {0x57, 0x2126},
    {0x58, 0x039E}, {0x59, 0x03A8}, {0x5A, 0x0396}, {0x5B, 0x005B}, {0x5C, 0x2234}, {0x5D, 0x005D}, {0x5E, 0x22A5},
    {0x5F, 0x005F}, {0x60, 0xF8E5}, {0x61, 0x03B1}, {0x62, 0x03B2}, {0x63, 0x03C7}, {0x64, 0x03B4}, {0x65, 0x03B5},
    {0x66, 0x03C6}, {0x67, 0x03B3}, {0x68, 0x03B7}, {0x69, 0x03B9}, {0x6A, 0x03D5}, {0x6B, 0x03BA}, {0x6C, 0x03BB},
    {0x6D, 0x00B5}, {0x6E, 0x03BD}, {0x6F, 0x03BF}, {0x70, 0x03C0}, {0x71, 0x03B8}, {0x72, 0x03C1}, {0x73, 0x03C3},
    {0x74, 0x03C4}, {0x75, 0x03C5}, {0x76, 0x03D6}, {0x77, 0x03C9}, {0x78, 0x03BE}, {0x79, 0x03C8}, {0x7A, 0x03B6},
    {0x7B, 0x007B}, {0x7C, 0x007C}, {0x7D, 0x007D}, {0x7E, 0x223C}, {0xA0, 0x20AC}, {0xA1, 0x03D2}, {0xA2, 0x2032},
    {0xA3, 0x2264}, {0xA4, 0x2044}, {0xA5, 0x221E}, {0xA6, 0x0192}, {0xA7, 0x2663}, {0xA8, 0x2666}, {0xA9, 0x2665},
    {0xAA, 0x2660}, {0xAB, 0x2194}, {0xAC, 0x2190}, {0xAD, 0x2191}, {0xAE, 0x2192}, {0xAF, 0x2193}, {0xB0, 0x00B0},
    {0xB1, 0x00B1}, {0xB2, 0x2033}, {0xB3, 0x2265}, {0xB4, 0x00D7}, {0xB5, 0x221D}, {0xB6, 0x2202}, {0xB7, 0x2022},
    {0xB8, 0x00F7}, {0xB9, 0x2260}, {0xBA, 0x2261}, {0xBB, 0x2248}, {0xBC, 0x2026}, {0xBD, 0xF8E6}, {0xBE, 0xF8E7},
    {0xBF, 0x21B5}, {0xC0, 0x2135}, {0xC1, 0x2111}, {0xC2, 0x211C}, {0xC3, 0x2118}, {0xC4, 0x2297}, {0xC5, 0x2295},
    {0xC6, 0x2205}, {0xC7, 0x2229}, {0xC8, 0x222A}, {0xC9, 0x2283}, {0xCA, 0x2287}, {0xCB, 0x2284}, {0xCC, 0x2282},
    {0xCD, 0x2286}, {0xCE, 0x2208}, {0xCF, 0x2209}, {0xD0, 0x2220}, {0xD1, 0x2207}, {0xD2, 0xF6DA}, {0xD3, 0xF6D9},
    {0xD4, 0xF6DB}, {0xD5, 0x220F}, {0xD6, 0x221A}, {0xD7, 0x22C5}, {0xD8, 0x00AC}, {0xD9, 0x2227}, {0xDA, 0x2228},
    {0xDB, 0x21D4}, {0xDC, 0x21D0}, {0xDD, 0x21D1}, {0xDE, 0x21D2}, {0xDF, 0x21D3}, {0xE0, 0x25CA}, {0xE1, 0x2329},
    {0xE2, 0xF8E8}, {0xE3, 0xF8E9}, {0xE4, 0xF8EA}, {0xE5, 0x2211}, {0xE6, 0xF8EB}, {0xE7, 0xF8EC}, {0xE8, 0xF8ED},
    {0xE9, 0xF8EE}, {0xEA, 0xF8EF}, {0xEB, 0xF8F0}, {0xEC, 0xF8F1}, {0xED, 0xF8F2}, {0xEE, 0xF8F3}, {0xEF, 0xF8F4},
    {0xF1, 0x232A}, {0xF2, 0x222B}, {0xF3, 0x2320}, {0xF4, 0xF8F5}, {0xF5, 0x2321}, {0xF6, 0xF8F6}, {0xF7, 0xF8F7},
    {0xF8, 0xF8F8}, {0xF9, 0xF8F9}, {0xFA, 0xF8FA}, {0xFB, 0xF8FB}, {0xFC, 0xF8FC}, {0xFD, 0xF8FD}, {0xFE, 0xF8FE},
};

std::shared_ptr<const PDFCodeTextMap> symbolEncodingTable() {
    static const std::shared_ptr<const PDFCodeTextMap> table = [] {
        PDFCodeTextMap map;
        for (const auto& [code, scalar] : kSymbolEncoding) map.set(code, utf8Of(char32_t(scalar)));
        return std::make_shared<const PDFCodeTextMap>(std::move(map));
    }();
    return table;
}

// The ornaments follow the Dingbats block of Unicode in code order, but for
// those Unicode files elsewhere (the telephone, the pointing hands, the star,
// the geometric shapes, the card suits, the circled numbers, three arrows).
// 0x7F, 0x8E to 0xA0 and 0xF0 are no codes of the font.
std::shared_ptr<const PDFCodeTextMap> dingbatsEncodingTable() {
    static const std::shared_ptr<const PDFCodeTextMap> table = [] {
        static constexpr std::pair<uint8_t, char16_t> elsewhere[] = {
            {0x25, 0x260E}, {0x2A, 0x261B}, {0x2B, 0x261E}, {0x48, 0x2605}, {0x6C, 0x25CF}, {0x6E, 0x25A0},
            {0x73, 0x25B2}, {0x74, 0x25BC}, {0x75, 0x25C6}, {0x77, 0x25D7}, {0xA8, 0x2663}, {0xA9, 0x2666},
            {0xAA, 0x2665}, {0xAB, 0x2660}, {0xD5, 0x2192}, {0xD6, 0x2194}, {0xD7, 0x2195},
        };
        PDFCodeTextMap map;
        map.set(0x20, " ");
        for (uint32_t code = 0x21; code <= 0x7E; ++code) map.set(code, utf8Of(char32_t(0x2701 + code - 0x21)));
        for (uint32_t code = 0x80; code <= 0x8D; ++code) map.set(code, utf8Of(char32_t(0x2768 + code - 0x80)));
        for (uint32_t code = 0xA1; code <= 0xFE; ++code)
            if (code != 0xF0) map.set(code, utf8Of(char32_t(0x2761 + code - 0xA1)));
        for (uint32_t code = 0xAC; code <= 0xB5; ++code) map.set(code, utf8Of(char32_t(0x2460 + code - 0xAC)));
        for (const auto& [code, scalar] : elsewhere) map.set(code, utf8Of(char32_t(scalar)));
        return std::make_shared<const PDFCodeTextMap>(std::move(map));
    }();
    return table;
}

// The encoding of a standard symbol font by its name; nothing for other fonts.
std::shared_ptr<const PDFCodeTextMap> standardSymbolEncoding(std::string_view rawBaseFont) {
    const auto standard = standardFontName(rawBaseFont);
    if (!standard) return nullptr;
    if (std::string_view(standard->asked) == "Symbol") return symbolEncodingTable();
    if (std::string_view(standard->asked) == "ZapfDingbats") return dingbatsEncodingTable();
    return nullptr;
}

std::shared_ptr<const EmbeddedFontImport::Extracted> installedFamilyProgram(const std::string& family,
                                                                            const PDFFontStyle& style);

// The installed family a standard font the PDF does not embed is drawn and
// measured in, as poppler draws it: the face fontconfig gives for the font's
// name in its weight and slant, when that face is metric-compatible with it
// (Nimbus Sans for Helvetica where the URW fonts are installed, Liberation
// Sans for Arial) and its program can be carried with the text. When
// fontconfig answers with another face (a TeX installation's Type 1
// "Courier", a face of other widths) or with one whose program cannot be
// carried, the first metric-compatible face that is installed and can be:
// the face a machine without those other fonts draws in. Nothing for other
// fonts, or when none of those faces is installed.
std::optional<std::string> standInFamily(std::string_view rawBaseFont, const PDFFontStyle& style) {
    const auto standard = standardFontName(rawBaseFont);
    if (!standard) return std::nullopt;
    char family[256];
    if (qvFontMatchName(standard->asked, style.bold, style.italic, family, int32_t(sizeof family), nullptr, 0))
        for (const char* face : standard->faces)
            if (face && base::toLower(family) == base::toLower(face) && installedFamilyProgram(family, style))
                return std::string(family);
    for (const char* face : standard->faces)
        if (face && installedFamilyProgram(face, style)) return std::string(face);
    return std::nullopt;
}

// The widths of a standard font that is not embedded and brings none of its
// own, from the metric-compatible face that stands in for it: the face of
// `standIn` when there is one, else Liberation Sans for Helvetica, Liberation
// Mono for Courier, Liberation Serif for Times. Times without that face
// installed measures as the sans face it is drawn with, which says nothing of
// where the PDF sets its words (`ofAnotherFace`). Nothing for other fonts.
// A symbol font's face files its glyphs by code, not by character: its codes
// are measured as they are (`byCode`).
struct StandardFontWidths {
    std::shared_ptr<const PDFCodeWidthMap> widths;
    bool ofAnotherFace = false;
};

StandardFontWidths standardFontWidths(std::string_view baseFont, const PDFCodeTextMap* text, const PDFFontStyle& style,
                                      const std::optional<std::string>& standIn, bool byCode = false) {
    const std::string name = base::toLower(baseFont);
    const bool mono = name.starts_with("courier"), serif = name.starts_with("times");
    if (!standIn && !mono && !serif && !name.starts_with("helvetica")) return {};
    const int32_t family = mono ? 2 : 0;
    const auto measure = [&](const char* installed) {
        // The codes and their characters, measured together.
        std::array<int, 0xE0> codes;
        std::array<uint32_t, 0xE0> scalars;
        int32_t count = 0;
        for (int code = 0x20; code <= 0xFF; ++code) {
            char32_t scalar = char32_t(code);
            if (text) {
                const std::string* t = text->find(code);
                if (!t) continue;
                const base::Utf8Step step = base::utf8Step(*t, 0);
                if (step.length == 0 || step.length != t->size()) continue;
                if (!byCode) scalar = step.scalar;
            } else if (pdfIsControlCharacter(scalar)) {
                continue;
            }
            codes[count] = code;
            scalars[count++] = uint32_t(scalar);
        }
        std::array<int32_t, 0xE0> w{}, present{};
        if (installed) {
            qvInstalledFamilyCharWidths2048(installed, style.bold, style.italic, scalars.data(), count, w.data(),
                                            present.data());
        } else {
            for (int32_t i = 0; i < count; ++i)
                w[i] = qvFontCharWidth2048(family, style.bold, style.italic, scalars[i], &present[i]);
        }
        // The standard fonts' metrics are whole thousandths; the faces made
        // to match them round each to 2048 units, which read back lie within
        // a quarter of a thousandth of it. Unrounded, a line of 60 periods and
        // spaces (a contents page's leader) ends 0.13 pt short at 12 pt.
        PDFCodeWidthMap widths;
        for (int32_t i = 0; i < count; ++i)
            if (present[i] && w[i] > 0) widths.set(codes[i], std::round(double(w[i]) * 1000.0 / 2048.0));
        return widths;
    };
    if (standIn) {
        PDFCodeWidthMap widths = measure(standIn->c_str());
        if (!widths.empty()) return {std::make_shared<const PDFCodeWidthMap>(std::move(widths)), false};
        if (!mono && !serif && !name.starts_with("helvetica")) return {};
    }
    if (serif) {
        PDFCodeWidthMap widths = measure("Liberation Serif");
        if (!widths.empty()) return {std::make_shared<const PDFCodeWidthMap>(std::move(widths)), false};
    }
    PDFCodeWidthMap widths = measure(nullptr);
    if (widths.empty()) return {};
    return {std::make_shared<const PDFCodeWidthMap>(std::move(widths)), serif};
}

// A system font file larger than this is not a face of a standard font.
constexpr uint32_t kMaxStandInFontBytes = 64u << 20;

// The program of an installed family in a weight and slant, read once per
// family and style, carried with the text as an embedded program is; nothing
// when the family is not installed.
std::shared_ptr<const EmbeddedFontImport::Extracted> installedFamilyProgram(const std::string& family,
                                                                            const PDFFontStyle& style) {
    static std::mutex lock;
    static std::map<std::pair<std::string, int>, std::shared_ptr<const EmbeddedFontImport::Extracted>> programs;
    const auto key = std::make_pair(family, (style.bold ? 2 : 0) | (style.italic ? 1 : 0));
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = programs.find(key); it != programs.end()) return it->second;
    std::shared_ptr<const EmbeddedFontImport::Extracted> program;
    const uint32_t size = qvInstalledFamilyGetData(family.c_str(), style.bold, style.italic, nullptr, 0);
    if (size != QV_FONT_DATA_ERROR && size > 0 && size <= kMaxStandInFontBytes) {
        // Read into storage that is not cleared first: the file is only read
        // (hashed and renamed into a file of its own).
        const auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size);
        if (qvInstalledFamilyGetData(family.c_str(), style.bold, style.italic, bytes.get(), int32_t(size)) == size) {
            const std::span<const uint8_t> file(bytes.get(), size);
            // A face with PostScript outlines comes as an OpenType file.
            const bool openType = size >= 4 && std::memcmp(bytes.get(), "OTTO", 4) == 0;
            auto extracted = openType ? EmbeddedFontImport::extractFont(std::nullopt, file, "OpenType")
                                      : EmbeddedFontImport::extractFont(file, std::nullopt, std::nullopt);
            if (extracted) program = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*extracted));
        }
    }
    programs.emplace(key, program);
    return program;
}

// The program a standard font that is not embedded is drawn with: that of
// the face fontconfig gives for it (`standIn`, from standInFamily), else, for
// Times, the installed serif face metric-compatible with it (Liberation
// Serif) in the font's weight and slant. Drawn in the proportional slot,
// which is a sans face, the serif letters of the page came out in other
// shapes; drawn in the slots, Helvetica and Courier came out in Liberation's
// shapes where the page has the URW faces'. Nothing for other fonts, or when
// no such face is installed (the slot then stands in, as before).
std::shared_ptr<const EmbeddedFontImport::Extracted> standInProgram(std::string_view baseFont,
                                                                    const PDFFontStyle& style,
                                                                    const std::optional<std::string>& standIn) {
    if (standIn)
        if (auto program = installedFamilyProgram(*standIn, style)) return program;
    if (!base::toLower(baseFont).starts_with("times")) return nullptr;
    return installedFamilyProgram("Liberation Serif", style);
}

// The face a standard symbol font is drawn in: the installed one, whose
// glyphs are filed by code, made to draw the characters those codes read as
// (`text`) with them. Made once per family for the font's own encoding
// (`standard`); nothing when the family is not installed or its glyphs
// cannot be reached.
std::shared_ptr<const EmbeddedFontImport::Extracted> symbolStandInProgram(const std::string& family,
                                                                          const PDFCodeTextMap& text,
                                                                          const PDFCodeTextMap* standard) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const EmbeddedFontImport::Extracted>> faces;
    const auto program = installedFamilyProgram(family, {});
    if (!program) return nullptr;
    const bool own = &text == standard;
    std::unique_lock<std::mutex> guard(lock);
    if (const auto it = faces.find(family); own && it != faces.end()) return it->second;
    guard.unlock();
    std::shared_ptr<const EmbeddedFontImport::Extracted> face;
    if (const auto byCode = EmbeddedFontImport::unicodeGlyphs(program->data)) {
        EmbeddedFontImport::TextGlyphs glyphs;
        for (const auto& [code, shown] : text.codes) {
            const base::Utf8Step step = base::utf8Step(shown, 0);
            const auto glyph = byCode->find(char32_t(code));
            if (step.length == 0 || step.length != shown.size() || glyph == byCode->end()) continue;
            glyphs.glyphOfScalar.emplace(step.scalar, glyph->second);
        }
        if (auto drawn = EmbeddedFontImport::withTextGlyphs(*program, glyphs))
            face = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*drawn));
    }
    guard.lock();
    if (own) faces.emplace(family, face);
    return face;
}

// simpleGlyphsByCode of one program, read at most once: a font's tables and
// the glyphs it draws its text with both ask for it.
class ProgramGlyphsByCode {
public:
    explicit ProgramGlyphsByCode(const EmbeddedFontImport::Extracted& program, TrueTypeNamedCodes named = {})
        : program_(program), named_(std::move(named)) {}
    const std::optional<std::map<uint32_t, uint16_t>>& get() {
        if (!table_) table_ = simpleGlyphsByCode(program_, named_);
        return *table_;
    }
    const EmbeddedFontImport::Extracted& program() const { return program_; }

private:
    const EmbeddedFontImport::Extracted& program_;
    TrueTypeNamedCodes named_;
    std::optional<std::optional<std::map<uint32_t, uint16_t>>> table_;
};

// Code → glyph of a simple font whose program is name-keyed CFF, as a reader
// of the PDF draws it: the glyph the Differences name for the code, else the
// one the program's own encoding gives it (unless the PDF names a base
// encoding of its own), else the glyph whose name stands for the code's text.
// `named`, when given, receives the codes whose glyph the Differences name.
std::optional<std::map<uint32_t, uint16_t>> simpleCFFGlyphsByCode(const PDFDocument2& doc, const PDFDict& font,
                                                                  std::span<const uint8_t> cff,
                                                                  const PDFCodeTextMap* unicodeMap,
                                                                  ProgramGlyphsByCode& programGlyphs,
                                                                  std::set<uint32_t>* named = nullptr) {
    const auto names = EmbeddedFontImport::cffGlyphNames(cff);
    if (!names) return std::nullopt;
    std::unordered_map<std::string_view, uint16_t> byName;
    std::unordered_map<std::string, uint16_t> textGlyph;
    for (size_t g = 1; g < names->size() && g <= 0xFFFF; ++g) {
        const std::string& n = (*names)[g];
        if (n.empty()) continue;
        byName.try_emplace(n, static_cast<uint16_t>(g));
        if (auto text = pdfGlyphNameToText(n)) textGlyph.try_emplace(std::move(*text), static_cast<uint16_t>(g));
    }

    const PDFObj encoding = doc.resolve(font.get("Encoding"));
    bool programEncoding = !encoding.asName() || encoding.asName()->rfind("Identity", 0) == 0;
    std::map<uint32_t, uint16_t> out;
    if (const PDFDict* e = dictionaryLike(encoding)) {
        if (doc.resolve(e->get("BaseEncoding")).asName()) programEncoding = false;
        forEachPDFDifference(doc, *e, [&](int64_t code, const std::string& name) {
            if (code < 0 || code > 0xFF) return;
            if (const auto it = byName.find(name); it != byName.end())
                if (out.try_emplace(uint32_t(code), it->second).second && named) named->insert(uint32_t(code));
        });
    }
    // The program's own encoding: what simpleGlyphsByCode reads from this CFF table.
    if (programEncoding)
        if (const auto& own = programGlyphs.get())
            for (const auto& [code, glyph] : *own) out.try_emplace(code, glyph);
    if (unicodeMap)
        for (const auto& [code, text] : unicodeMap->codes)
            if (code <= 0xFF)
                if (const auto it = textGlyph.find(text); it != textGlyph.end()) out.try_emplace(uint32_t(code), it->second);
    if (out.empty()) return std::nullopt;
    return out;
}

// Single-byte code → glyph of a simple font's embedded program: TrueType
// programs through their own `cmap`, CFF programs through the encoding they
// carry (the standard one included).
std::optional<std::map<uint32_t, uint16_t>> simpleGlyphsByCode(const EmbeddedFontImport::Extracted& program,
                                                              const TrueTypeNamedCodes& named) {
    if (program.kind == EmbeddedFontImport::SourceKind::fontFile2) {
        auto byCode = EmbeddedFontImport::trueTypeGlyphsByCode(program.data);
        const PDFCodeTextMap* namedText = named.text.get();
        if (!namedText || (named.symbolic && EmbeddedFontImport::hasWindowsSymbolCmap(program.data))) return byCode;
        const auto byScalar = EmbeddedFontImport::unicodeGlyphs(program.data);
        if (!byScalar) return byCode;
        // Codes the encoding names, through the Unicode subtable; the others
        // as the code-keyed subtables give them.
        std::map<uint32_t, uint16_t> out;
        for (const auto& [code, text] : namedText->codes) {
            if (code > 0xFF) continue;
            const base::Utf8Step step = base::utf8Step(text, 0);
            if (step.length == 0 || step.length != text.size()) continue;
            if (const auto it = byScalar->find(step.scalar); it != byScalar->end() && it->second != 0)
                out.emplace(uint32_t(code), it->second);
        }
        if (byCode)
            for (const auto& [code, glyph] : *byCode) out.try_emplace(code, glyph);
        if (out.empty()) return std::nullopt;
        return out;
    }
    if (program.kind == EmbeddedFontImport::SourceKind::wrappedCFF)
        if (auto cff = EmbeddedFontImport::tableData(program.data, "CFF "))
            return EmbeddedFontImport::cffGlyphsByCode(*cff);
    return std::nullopt;
}

// Code → glyph name through the encoding a bare CFF program (FontFile3 of
// subtype Type1C) carries itself; empty when it relies on the standard one.
std::map<uint32_t, std::string> cffBuiltInEncoding(std::span<const uint8_t> cff) {
    std::map<uint32_t, std::string> out;
    if (!EmbeddedFontImport::cffHasCustomEncoding(cff)) return out;
    const auto glyphs = EmbeddedFontImport::cffGlyphsByCode(cff);
    const auto names = EmbeddedFontImport::cffGlyphNames(cff);
    if (!glyphs || !names) return out;
    for (const auto& [code, glyph] : *glyphs)
        if (glyph < names->size() && !(*names)[glyph].empty()) out.emplace(code, (*names)[glyph]);
    return out;
}

// The clear-text part of a Type 1 program: up to its "eexec", within the
// FontFile's Length1 when given, past a PFB segment header.
std::string_view type1ClearText(std::span<const uint8_t> program, std::optional<int64_t> clearTextLength) {
    if (program.size() >= 6 && program[0] == 0x80 && program[1] == 0x01) program = program.subspan(6);
    size_t end = program.size();
    if (clearTextLength && *clearTextLength > 0 && uint64_t(*clearTextLength) < end) end = size_t(*clearTextLength);
    const std::string_view text(reinterpret_cast<const char*>(program.data()), end);
    return text.substr(0, text.find("eexec"));
}

// Whether a Type 1 program sets its encoding to the standard one
// ("/Encoding StandardEncoding def"), as text faces do.
bool type1UsesStandardEncoding(std::span<const uint8_t> program, std::optional<int64_t> clearTextLength) {
    const std::string_view clear = type1ClearText(program, clearTextLength);
    const size_t at = clear.find("/Encoding");
    if (at == std::string_view::npos) return false;
    const size_t from = clear.find_first_not_of(" \t\r\n\f", at + 9);
    return from != std::string_view::npos && clear.substr(from, 16) == "StandardEncoding" &&
           (from + 16 == clear.size() || std::strchr(" \t\r\n\f", clear[from + 16]));
}

// Code → text of the standard encoding, through its glyph names: a program
// that uses it reads 0x27 as U+2019 and 0x60 as U+2018, where ASCII has the
// apostrophe and the grave accent.
std::shared_ptr<const PDFCodeTextMap> standardEncodingTable() {
    static const auto table = [] {
        PDFCodeTextMap m;
        for (uint32_t code = 0; code <= 0xFF; ++code)
            if (const auto name = PostScriptNames::standardEncodingName(code))
                if (auto text = pdfGlyphNameToText(std::string(*name))) m.set(code, std::move(*text));
        return std::make_shared<const PDFCodeTextMap>(std::move(m));
    }();
    return table;
}

// The encoding of the Type 1 or bare CFF program a simple font embeds, read
// as text over printable ASCII; the standard encoding's text for a program
// that uses that one; nothing without a program. TeX's math fonts name their
// symbols only there: code 0 of CMSY is the minus sign, 56 the universal
// quantifier.
std::shared_ptr<const PDFCodeTextMap> type1BuiltInTable(const PDFDocument2& doc, const PDFDict& font) {
    if (font.get("Subtype").isName("Type0")) return nullptr;
    const PDFObj descriptor = doc.resolve(font.get("FontDescriptor"));
    const PDFDict* d = dictionaryLike(descriptor);
    if (!d) return nullptr;
    PDFObj file;
    std::map<uint32_t, std::string> names;
    if (const auto bytes = decodedFontFile(doc, *d, "FontFile", file)) {
        const auto clearTextLength = doc.resolve(file.dictionary()->get("Length1")).asInteger();
        names = pdfType1BuiltInEncoding(bytes->span(), clearTextLength);
        if (names.empty() && type1UsesStandardEncoding(bytes->span(), clearTextLength)) return standardEncodingTable();
    } else if (const auto cff = decodedFontFile(doc, *d, "FontFile3", file);
               cff && doc.resolve(file.dictionary()->get("Subtype")).isName("Type1C")) {
        names = cffBuiltInEncoding(cff->span());
        if (names.empty() && EmbeddedFontImport::cffUsesStandardEncoding(cff->span())) return standardEncodingTable();
    }
    if (names.empty()) return nullptr;
    PDFCodeTextMap table = printableAscii();
    for (const auto& [code, name] : names)
        if (auto text = pdfGlyphNameToText(name)) table.set(code, std::move(*text));
    return std::make_shared<const PDFCodeTextMap>(std::move(table));
}

// Codes read as one byte whose value is a control character would show as one
// (a box where the page has a symbol), and codes that neither the ToUnicode
// map nor the encoding give any text (a glyph name no rule knows, or a code
// the program's own standard encoding fills under Differences) would show
// nothing. Those the embedded program draws a glyph for read as the name of
// that glyph says, else as the character that stands for a glyph without
// text, so the glyph is drawn as poppler draws it and reads as no letter.
// Without a map, a code reads as its byte's character, and the map made here
// says so for the codes it leaves alone, so that the face is given the glyphs
// of those characters too. A code that reads as a space while its glyph draws
// something (a font whose codes are not characters, where code 0x20 shows a
// letter) reads as a glyph without text, as such a space of a ToUnicode map
// does (spaceCodesThatDraw): the word spaces the import puts in the text
// would otherwise be drawn with that glyph.
bool onlyControlCharacters(std::string_view text);
std::optional<std::vector<bool>> programGlyphsThatDraw(const EmbeddedFontImport::Extracted& program);

bool isOneWhiteSpace(std::string_view text) {
    const base::Utf8Step step = base::utf8Step(text, 0);
    return step.length != 0 && step.length == text.size() && base::isWhiteSpaceOrNewline(step.scalar);
}

std::shared_ptr<const PDFCodeTextMap> withUnmappedGlyphs(std::shared_ptr<const PDFCodeTextMap> map,
                                                         ProgramGlyphsByCode& program,
                                                         const std::optional<std::map<uint32_t, uint16_t>>& drawn) {
    const auto& glyphs = drawn ? drawn : program.get();
    if (!glyphs) return map;
    std::optional<std::optional<std::vector<std::string>>> names;
    const auto nameText = [&](uint16_t glyph) -> std::optional<std::string> {
        if (!names) {
            const auto cff = EmbeddedFontImport::tableData(program.program().data, "CFF ");
            names = cff ? EmbeddedFontImport::cffGlyphNames(*cff) : std::nullopt;
        }
        if (!*names || glyph >= (*names)->size()) return std::nullopt;
        auto text = pdfGlyphNameToText((**names)[glyph]);
        if (!text || onlyControlCharacters(*text)) return std::nullopt;
        return text;
    };
    std::optional<std::optional<std::vector<bool>>> draws;
    const auto inked = [&](uint16_t glyph) {
        if (!draws) draws = programGlyphsThatDraw(program.program());
        return *draws && glyph < (*draws)->size() && (**draws)[glyph];
    };
    std::optional<PDFCodeTextMap> extended;
    for (const auto& [code, glyph] : *glyphs) {
        if (glyph == 0 || code > 0xFF) continue;
        const bool control = pdfIsControlCharacter(char32_t(code));
        const std::string* text = map ? map->find(code) : control ? nullptr : latin1Codes()->find(code);
        const bool inkedSpace = text && isOneWhiteSpace(*text) && inked(glyph);
        if (!inkedSpace && (map ? text != nullptr : !control)) continue;
        if (!extended) extended = map ? *map : *latin1Codes();
        const auto named = control || inkedSpace ? std::nullopt : nameText(glyph);
        extended->set(code, named ? *named : utf8Of(kPDFUnmappedGlyphBase + code));
    }
    if (!extended) return map;
    return std::make_shared<const PDFCodeTextMap>(std::move(*extended));
}

// Whether a table's text is made of control characters only (a ToUnicode
// destination of U+0000 or U+000D): decoding drops them, and with them the
// glyph the page draws there.
bool onlyControlCharacters(std::string_view text) {
    if (text.empty()) return false;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0 || !pdfIsControlCharacter(step.scalar)) return false;
        i += step.length;
    }
    return true;
}

// Characters that stand for a glyph in their own right: controls and the
// private-use block (where symbol fonts file their glyphs) are no text.
bool isTextCharacter(char32_t c) { return !pdfIsControlCharacter(c) && !(c >= 0xE000 && c <= 0xF8FF); }

// CID → text from a composite font's own program: its Unicode `cmap` read
// backwards, from glyph to CID through CIDToGIDMap (TrueType) or the charset
// (CID-keyed CFF); or the glyph names of a name-keyed CFF program, whose
// glyph ids are its CIDs.
// Whether a text holds white space between other characters: several words.
bool pdfTextIsSeveralWords(std::string_view text) {
    bool word = false, gap = false;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        if (base::isWhiteSpaceOrNewline(c)) {
            gap = word;
        } else {
            if (gap) return true;
            word = true;
        }
    }
    return false;
}

// Whether a ToUnicode map gives some glyph several words and some glyph an
// empty text: a map of runs of text to the first glyph of each.
bool pdfToUnicodeMapsRuns(const PDFCodeTextMap& map) {
    // The cheap test first: most maps give every code some text.
    bool empty = false;
    for (const auto& [code, text] : map.codes)
        if (text.empty()) {
            empty = true;
            break;
        }
    if (!empty) return false;
    for (const auto& [code, text] : map.codes)
        if (pdfTextIsSeveralWords(text)) return true;
    return false;
}

// The glyphs a program's GSUB forms from others, each with the glyphs it is
// formed from: ligatures (a glyph that draws shadda and kasra as one), and
// multiple substitutions that put one glyph for another. The first rule
// that forms a glyph names its parts; lookups are read in their order, through
// extension subtables. Nothing for a program without a readable GSUB. The
// reading stops after a fixed number of reads, so that a table whose
// lookups all point at the same large subtable cannot hold the page up.
std::map<uint16_t, std::vector<uint16_t>> gsubFormedGlyphs(std::span<const uint8_t> font) {
    std::map<uint16_t, std::vector<uint16_t>> out;
    const auto table = EmbeddedFontImport::tableData(font, "GSUB");
    if (!table || table->size() < 10) return out;
    const std::span<const uint8_t> g(*table);
    size_t reads = 0;
    constexpr size_t kMostReads = size_t(1) << 22;
    const auto u16 = [&](size_t at) -> std::optional<uint16_t> {
        if (at + 2 > g.size() || ++reads > kMostReads) return std::nullopt;
        return uint16_t(g[at] << 8 | g[at + 1]);
    };
    const auto u32 = [&](size_t at) -> std::optional<uint32_t> {
        const auto hi = u16(at), lo = u16(at + 2);
        if (!hi || !lo) return std::nullopt;
        return uint32_t(*hi) << 16 | *lo;
    };
    // The glyphs of a coverage table, in coverage order.
    const auto coverage = [&](size_t at) {
        std::vector<uint16_t> glyphs;
        const auto format = u16(at), count = u16(at + 2);
        if (!format || !count) return glyphs;
        for (size_t i = 0; i < *count; ++i) {
            if (*format == 1) {
                const auto glyph = u16(at + 4 + 2 * i);
                if (!glyph) break;
                glyphs.push_back(*glyph);
            } else if (*format == 2) {
                const auto first = u16(at + 4 + 6 * i), last = u16(at + 6 + 6 * i);
                if (!first || !last) break;
                for (uint32_t c = *first; c <= *last && glyphs.size() < 0x10000 && ++reads <= kMostReads; ++c)
                    glyphs.push_back(uint16_t(c));
            }
        }
        return glyphs;
    };
    const auto formed = [&](uint16_t glyph, std::vector<uint16_t> parts) {
        if (glyph != 0 && !parts.empty() && parts.size() <= 8) out.try_emplace(glyph, std::move(parts));
    };
    const auto list = u16(8);
    const auto lookups = list ? u16(*list) : std::nullopt;
    if (!lookups) return out;
    for (size_t l = 0; l < *lookups; ++l) {
        const auto lookupOffset = u16(*list + 2 + 2 * l);
        if (!lookupOffset) break;
        const size_t lookup = size_t(*list) + *lookupOffset;
        const auto type = u16(lookup), subtables = u16(lookup + 4);
        if (!type || !subtables) continue;
        for (size_t t = 0; t < *subtables; ++t) {
            const auto subOffset = u16(lookup + 6 + 2 * t);
            if (!subOffset) break;
            size_t sub = lookup + *subOffset;
            uint16_t kind = *type;
            if (kind == 7) {
                const auto inner = u16(sub + 2);
                const auto offset = u32(sub + 4);
                if (!inner || !offset) continue;
                kind = *inner;
                sub += *offset;
            }
            const auto format = u16(sub), coverageOffset = u16(sub + 2), sets = u16(sub + 4);
            if (format != uint16_t{1} || !coverageOffset || !sets) continue;
            const std::vector<uint16_t> covered = coverage(sub + *coverageOffset);
            for (size_t k = 0; k < *sets && k < covered.size(); ++k) {
                const auto setOffset = u16(sub + 6 + 2 * k);
                if (!setOffset) break;
                const size_t set = sub + *setOffset;
                if (kind == 2) {
                    // A sequence of one glyph: that glyph is drawn for the covered one.
                    if (u16(set) == uint16_t{1})
                        if (const auto glyph = u16(set + 2)) formed(*glyph, {covered[k]});
                } else if (kind == 4) {
                    const auto count = u16(set);
                    for (size_t j = 0; count && j < *count; ++j) {
                        const auto ligatureOffset = u16(set + 2 + 2 * j);
                        if (!ligatureOffset) break;
                        const size_t ligature = set + *ligatureOffset;
                        const auto glyph = u16(ligature), components = u16(ligature + 2);
                        if (!glyph || !components || *components < 1) continue;
                        std::vector<uint16_t> parts{covered[k]};
                        for (size_t c = 1; c < *components; ++c)
                            if (const auto part = u16(ligature + 4 + 2 * (c - 1))) parts.push_back(*part);
                        if (parts.size() == *components) formed(*glyph, std::move(parts));
                    }
                }
            }
        }
    }
    return out;
}

PDFCodeTextMap compositeProgramText(const PDFDocument2& doc, const PDFDict& descendant,
                                    const EmbeddedFontImport::Extracted& program) {
    PDFCodeTextMap out;
    const auto cff = EmbeddedFontImport::tableData(program.data, "CFF ");
    std::optional<std::unordered_map<uint16_t, uint32_t>> cidOfGlyph;
    if (cff) {
        if (const auto byCID = EmbeddedFontImport::cffGlyphsByCID(*cff)) {
            cidOfGlyph.emplace();
            for (const auto& [cid, glyph] : *byCID) cidOfGlyph->try_emplace(glyph, cid);
        }
    } else if (const PDFObj map = doc.resolve(descendant.get("CIDToGIDMap")); map.isStream()) {
        const auto bytes = doc.decodeStreamData(map);
        if (!bytes) return out;
        const auto b = bytes->span();
        cidOfGlyph.emplace();
        for (size_t cid = 0; cid + 1 < b.size() && cid / 2 <= size_t(kMaxPDFFontCode); cid += 2)
            if (const uint16_t glyph = uint16_t(b[cid] << 8 | b[cid + 1]); glyph != 0)
                cidOfGlyph->try_emplace(glyph, uint32_t(cid / 2));
    }
    // A subset may keep the character map of the whole face, whose entries
    // name glyphs the subset no longer holds: those give no text (the face
    // later draws glyphs of its own at those numbers).
    auto enter = [&](uint16_t glyph, std::string text) {
        if (glyph == 0 || glyph >= program.numGlyphs) return;
        uint32_t cid = glyph;
        if (cidOfGlyph) {
            const auto it = cidOfGlyph->find(glyph);
            if (it == cidOfGlyph->end()) return;
            cid = it->second;
        }
        if (!out.find(cid)) out.set(cid, std::move(text));
    };
    // Lowest character first, so a glyph two characters share reads as the first.
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(program.data);
    if (glyphs)
        for (const auto& [scalar, glyph] : *glyphs)
            if (isTextCharacter(scalar)) enter(glyph, utf8Of(scalar));
    // A glyph the cmap does not reach that the GSUB forms from glyphs it does
    // reads as their characters, in the order the rule names them.
    if (glyphs && !glyphs->empty()) {
        std::map<uint16_t, char32_t> characterOf;
        for (const auto& [scalar, glyph] : *glyphs)
            if (isTextCharacter(scalar)) characterOf.try_emplace(glyph, scalar);
        for (const auto& [glyph, parts] : gsubFormedGlyphs(program.data)) {
            if (characterOf.count(glyph)) continue;
            std::string text;
            for (const uint16_t part : parts) {
                const auto c = characterOf.find(part);
                if (c == characterOf.end()) {
                    text.clear();
                    break;
                }
                text += utf8Of(c->second);
            }
            if (!text.empty()) enter(glyph, std::move(text));
        }
    }
    if (out.empty() && cff && !cidOfGlyph)
        if (const auto names = EmbeddedFontImport::cffGlyphNames(*cff))
            for (size_t g = 1; g < names->size() && g <= 0xFFFF; ++g)
                if (auto text = pdfGlyphNameToText((*names)[g])) enter(uint16_t(g), std::move(*text));
    return out;
}

std::string pdfStringOf(const PDFDocument2& doc, const PDFDict& d, std::string_view key) {
    const PDFObj v = doc.resolve(d.get(key));
    if (const std::string* s = v.asString()) return *s;
    if (const std::string* n = v.asName()) return *n;
    return {};
}

// The text of a composite font with an identity CMap whose ToUnicode map
// gives none: its program's own tables first, then the character collection
// its CIDSystemInfo names.
std::shared_ptr<const PDFCodeTextMap> compositeFallbackText(const PDFDocument2& doc, const PDFDict& font,
                                                           const EmbeddedFontImport::Extracted* program) {
    const SourceDict source = descendantOrSelf(doc, font);
    PDFCodeTextMap own;
    if (program) own = compositeProgramText(doc, *source.dict, *program);
    std::shared_ptr<const PDFCodeTextMap> collection;
    const PDFObj info = doc.resolve(source.dict->get("CIDSystemInfo"));
    if (const PDFDict* i = dictionaryLike(info))
        collection = pdfCharacterCollectionText(pdfStringOf(doc, *i, "Registry"), pdfStringOf(doc, *i, "Ordering"));
    if (own.empty()) return collection;
    if (collection) {
        PDFCodeTextMap merged = *collection;
        for (const auto& [cid, text] : own.codes) merged.set(cid, text);
        return std::make_shared<const PDFCodeTextMap>(std::move(merged));
    }
    return std::make_shared<const PDFCodeTextMap>(std::move(own));
}

std::optional<std::vector<bool>> programGlyphsThatDraw(const EmbeddedFontImport::Extracted& program);

// A composite font with an identity CMap may leave glyphs out of its
// ToUnicode map that its program gives no character either (pdfTeX's
// Devanagari subsets leave out conjuncts and the wider forms of the short
// i): the page still draws them. Each such code the font lists a width for
// and the program has a glyph for reads as the character that stands for a
// glyph without text (EmbeddedFontImport::glyphWithoutTextCharacter), which
// the rebuilt face maps to that glyph, so the glyph is drawn at its place and
// the text after it keeps its own. A glyph left out so that draws nothing
// and moves the pen on (a Windows print's word space, a blank glyph of its
// own beside the font's space) parts the words of its line as a space does,
// and reads as one: letters do not join across it and the words either side
// stay words. The map as it came when there is none, or when the font leaves
// out more than a font that lists its text ever does.
std::shared_ptr<const PDFCodeTextMap> withCompositeGlyphsWithoutText(std::shared_ptr<const PDFCodeTextMap> map,
                                                                     const PDFDocument2& doc, const PDFDict& descendant,
                                                                     const EmbeddedFontImport::Extracted& program,
                                                                     const PDFCodeWidthMap& widths) {
    constexpr size_t kMaxGlyphsWithoutText = 2048;
    std::optional<std::map<uint32_t, uint16_t>> byCID;
    std::optional<PDFBytes> cidToGid;
    bool trueType = true;
    if (const auto cff = EmbeddedFontImport::tableData(program.data, "CFF ")) {
        trueType = false;
        byCID = EmbeddedFontImport::cffGlyphsByCID(*cff);
    } else if (const PDFObj m = doc.resolve(descendant.get("CIDToGIDMap")); m.isStream()) {
        cidToGid = doc.decodeStreamData(m);
        if (!cidToGid) return map;
    }
    const auto glyphOf = [&](uint32_t cid) -> std::optional<uint32_t> {
        uint32_t glyph = cid;
        if (byCID) {
            const auto it = byCID->find(cid);
            if (it == byCID->end()) return std::nullopt;
            glyph = it->second;
        } else if (cidToGid) {
            const uint64_t at = uint64_t{cid} * 2;
            if (at + 1 >= cidToGid->size()) return std::nullopt;
            const auto b = cidToGid->span();
            glyph = uint32_t(b[at] << 8 | b[at + 1]);
        }
        if (glyph == 0 || glyph >= uint32_t(std::max(program.numGlyphs, 0))) return std::nullopt;
        return glyph;
    };
    std::optional<std::optional<std::vector<bool>>> drawing;
    const auto blank = [&](uint32_t glyph) {
        if (!drawing) drawing = programGlyphsThatDraw(program);
        return *drawing && glyph < (*drawing)->size() && !(**drawing)[glyph];
    };
    std::vector<std::pair<uint32_t, std::string>> standIns;
    for (const auto& [code, width] : widths.codes) {
        if (code < 1 || map->find(code)) continue;
        const auto c = EmbeddedFontImport::glyphWithoutTextCharacter(code);
        const auto glyph = c ? glyphOf(uint32_t(code)) : std::nullopt;
        if (!glyph) continue;
        if (standIns.size() == kMaxGlyphsWithoutText) return map;
        const bool space = std::isfinite(width) && width > 0 && blank(*glyph);
        standIns.emplace_back(uint32_t(code), space ? std::string(" ") : utf8Of(*c));
    }
    // A CID-keyed CFF program names every CID it draws in its charset: one
    // the widths leave out is drawn at the font's default width, and is
    // kept so as well; the codes the widths list stay kept however many
    // the others are.
    if (byCID && widths.defaultWidth) {
        std::vector<std::pair<uint32_t, std::string>> unlisted;
        for (const auto& [cid, g] : *byCID) {
            if (cid < 1 || widths.find(cid) || map->find(cid)) continue;
            const auto c = EmbeddedFontImport::glyphWithoutTextCharacter(cid);
            const auto glyph = c ? glyphOf(cid) : std::nullopt;
            if (!glyph) continue;
            if (standIns.size() + unlisted.size() == kMaxGlyphsWithoutText) {
                unlisted.clear();
                break;
            }
            const bool space = std::isfinite(*widths.defaultWidth) && *widths.defaultWidth > 0 && blank(*glyph);
            unlisted.emplace_back(cid, space ? std::string(" ") : utf8Of(*c));
        }
        standIns.insert(standIns.end(), unlisted.begin(), unlisted.end());
    }
    // A TrueType subset keeps its glyph numbers and empties the glyphs the
    // page does not draw: a CID whose glyph has an outline and that the
    // widths leave out is drawn at the default width, like the CFF ones.
    if (trueType && widths.defaultWidth) {
        if (!drawing) drawing = programGlyphsThatDraw(program);
        const auto& draws = *drawing;
        const uint64_t cids = cidToGid ? cidToGid->size() / 2 : uint64_t(std::max(program.numGlyphs, 0));
        std::vector<std::pair<uint32_t, std::string>> unlisted;
        for (uint64_t cid = 1; draws && cid < cids && cid <= uint64_t(kMaxPDFFontCode); ++cid) {
            if (widths.find(int64_t(cid)) || map->find(int64_t(cid))) continue;
            const auto c = EmbeddedFontImport::glyphWithoutTextCharacter(int64_t(cid));
            const auto glyph = c ? glyphOf(uint32_t(cid)) : std::nullopt;
            if (!glyph || *glyph >= draws->size() || !(*draws)[*glyph]) continue;
            if (standIns.size() + unlisted.size() == kMaxGlyphsWithoutText) {
                unlisted.clear();
                break;
            }
            unlisted.emplace_back(uint32_t(cid), utf8Of(*c));
        }
        standIns.insert(standIns.end(), unlisted.begin(), unlisted.end());
    }
    if (standIns.empty()) return map;
    PDFCodeTextMap extended = *map;
    for (const auto& [code, text] : standIns) extended.set(code, text);
    return std::make_shared<const PDFCodeTextMap>(std::move(extended));
}

// A composite font whose codes are its CIDs and that gives no text at all
// (no ToUnicode map, a program without a `cmap`, a collection not known)
// still draws its glyphs: each code it lists a width for reads as the
// character that stands for a glyph without text, which the rebuilt face
// maps to the code's glyph, so the page's ink is kept. Such codes are still
// text without characters in the page's report.
void withGlyphsWithoutAnyText(PDFLoadedFont& f, const PDFDocument2& doc, const PDFDict& font,
                              const EmbeddedFontImport::Extracted& program) {
    if (!f.widths || !f.twoByte) return;
    const SourceDict source = descendantOrSelf(doc, font);
    auto map =
        withCompositeGlyphsWithoutText(std::make_shared<const PDFCodeTextMap>(), doc, *source.dict, program, *f.widths);
    if (!map || map->empty()) return;
    f.unicodeMap = std::move(map);
    f.twoByteWithoutToUnicode = false;
}

// Which glyphs of a program draw something: a TrueType glyph whose outline
// holds more than the header of one without contours and whose box is not
// empty, a name-keyed CFF
// glyph whose charstring draws. Nothing for a program that does not read
// (CID-keyed CFF among them).
std::optional<std::vector<bool>> programGlyphsThatDraw(const EmbeddedFontImport::Extracted& program) {
    if (program.numGlyphs <= 0) return std::nullopt;
    const size_t n = size_t(program.numGlyphs);
    if (const auto cff = EmbeddedFontImport::tableData(program.data, "CFF ")) {
        const auto boxes = EmbeddedFontImport::cffGlyphBoxes(*cff);
        if (!boxes) return std::nullopt;
        std::vector<bool> out(n, false);
        for (size_t g = 0; g < n && g < boxes->size(); ++g) out[g] = (*boxes)[g].has_value();
        return out;
    }
    const auto head = EmbeddedFontImport::tableData(program.data, "head");
    const auto loca = EmbeddedFontImport::tableData(program.data, "loca");
    if (!head || head->size() < 54 || !loca) return std::nullopt;
    const bool longOffsets = ((*head)[50] << 8 | (*head)[51]) == 1;
    const std::span<const uint8_t> bytes(*loca);
    if (bytes.size() / (longOffsets ? 4 : 2) < n + 1) return std::nullopt;
    const auto offset = [&](size_t g) -> uint64_t {
        return longOffsets ? EmbeddedFontImport::readUInt32BE(bytes, 4 * g)
                           : uint64_t(bytes[2 * g] << 8 | bytes[2 * g + 1]) * 2;
    };
    const auto glyf = EmbeddedFontImport::tableData(program.data, "glyf");
    if (!glyf) return std::nullopt;
    const std::span<const uint8_t> outlines(*glyf);
    // A glyph without contours is its header of ten bytes at most; one made
    // of others that draw nothing (a no-break space built of the space) has
    // an empty box in its header.
    constexpr uint64_t kEmptyGlyphBytes = 10;
    const auto s16 = [&](uint64_t at) { return int16_t(outlines[at] << 8 | outlines[at + 1]); };
    std::vector<bool> out(n, false);
    for (size_t g = 0; g < n; ++g) {
        const uint64_t from = offset(g), to = offset(g + 1);
        if (!(to > from && to - from > kEmptyGlyphBytes && to <= outlines.size())) continue;
        out[g] = s16(from + 6) > s16(from + 2) || s16(from + 8) > s16(from + 4);
    }
    return out;
}

// The box of each glyph of a program in thousandths of an em, by glyph id;
// none for a glyph that draws nothing (or whose charstring cannot be
// followed). Nothing for a program whose boxes do not read: a CID-keyed CFF
// program, one with a FontMatrix of its own, TrueType tables that do not.
std::optional<std::vector<std::optional<PDFGlyphInk::Box>>> programGlyphBoxes(
    const EmbeddedFontImport::Extracted& program) {
    if (program.numGlyphs <= 0) return std::nullopt;
    const size_t n = size_t(program.numGlyphs);
    std::vector<std::optional<PDFGlyphInk::Box>> out(n);
    if (const auto cff = EmbeddedFontImport::tableData(program.data, "CFF ")) {
        const auto boxes = EmbeddedFontImport::cffGlyphBoxes(*cff);
        if (!boxes) return std::nullopt;
        for (size_t g = 0; g < n && g < boxes->size(); ++g)
            if (const auto& b = (*boxes)[g])
                out[g] = PDFGlyphInk::Box{float(b->xMin), float(b->yMin), float(b->xMax), float(b->yMax), true};
        return out;
    }
    const auto head = EmbeddedFontImport::tableData(program.data, "head");
    const auto loca = EmbeddedFontImport::tableData(program.data, "loca");
    const auto glyf = EmbeddedFontImport::tableData(program.data, "glyf");
    if (!head || head->size() < 54 || !loca || !glyf) return std::nullopt;
    const int unitsPerEm = (*head)[18] << 8 | (*head)[19];
    if (unitsPerEm < 16) return std::nullopt;
    const float scale = 1000.0f / float(unitsPerEm);
    const bool longOffsets = ((*head)[50] << 8 | (*head)[51]) == 1;
    const std::span<const uint8_t> bytes(*loca), outlines(*glyf);
    if (bytes.size() / (longOffsets ? 4 : 2) < n + 1) return std::nullopt;
    const auto offset = [&](size_t g) -> uint64_t {
        return longOffsets ? EmbeddedFontImport::readUInt32BE(bytes, 4 * g)
                           : uint64_t(bytes[2 * g] << 8 | bytes[2 * g + 1]) * 2;
    };
    const auto s16 = [&](uint64_t at) { return int16_t(outlines[at] << 8 | outlines[at + 1]); };
    // A glyph without contours is its header of ten bytes at most; the
    // header's box holds the outline of a simple glyph and of one made of
    // others alike.
    for (size_t g = 0; g < n; ++g) {
        const uint64_t from = offset(g), to = offset(g + 1);
        if (!(to > from && to - from > 10 && to <= outlines.size())) continue;
        const int16_t x0 = s16(from + 2), y0 = s16(from + 4), x1 = s16(from + 6), y1 = s16(from + 8);
        if (x1 > x0 || y1 > y0)
            out[g] = PDFGlyphInk::Box{float(x0) * scale, float(y0) * scale, float(x1) * scale, float(y1) * scale, true};
    }
    return out;
}

// Of the given codes, the glyph the page draws for each and whether it draws
// something; codes that reach no glyph (or .notdef) are left out. A
// composite font's codes are its CIDs, reaching glyphs through its
// CIDToGIDMap or its CFF charset; a simple font's reach them through the
// program's own tables.
struct CodeGlyph {
    uint32_t glyph = 0;
    bool draws = false;
};
std::map<int64_t, CodeGlyph> codeGlyphsOf(const PDFDocument2& doc, const PDFDict& font, bool composite,
                                          const EmbeddedFontImport::Extracted& program,
                                          const std::vector<int64_t>& codes) {
    std::map<int64_t, CodeGlyph> out;
    if (codes.empty()) return out;
    const auto draws = programGlyphsThatDraw(program);
    if (!draws) return out;
    std::optional<std::map<uint32_t, uint16_t>> byCode;
    std::optional<PDFBytes> cidToGid;
    if (composite) {
        const SourceDict source = descendantOrSelf(doc, font);
        if (const auto cff = EmbeddedFontImport::tableData(program.data, "CFF ")) {
            byCode = EmbeddedFontImport::cffGlyphsByCID(*cff);
        } else if (const PDFObj m = doc.resolve(source.dict->get("CIDToGIDMap")); m.isStream()) {
            cidToGid = doc.decodeStreamData(m);
            if (!cidToGid) return out;
        }
    } else {
        ProgramGlyphsByCode own(program, trueTypeNamedCodes(doc, font));
        byCode = own.get();
        if (!byCode) return out;
    }
    for (const int64_t code : codes) {
        if (code < 0 || code > 0xFFFF) continue;
        uint32_t glyph = uint32_t(code);
        if (byCode) {
            const auto it = byCode->find(uint32_t(code));
            if (it == byCode->end()) continue;
            glyph = it->second;
        } else if (cidToGid) {
            const uint64_t at = uint64_t(code) * 2;
            if (at + 1 >= cidToGid->size()) continue;
            const auto b = cidToGid->span();
            glyph = uint32_t(b[at] << 8 | b[at + 1]);
        }
        if (glyph != 0 && glyph < draws->size()) out.emplace(code, CodeGlyph{glyph, (*draws)[glyph]});
    }
    return out;
}

// The codes of a font whose ToUnicode text is one white-space character
// while the glyph the page draws for them draws something. A re-writer that has no
// character for a glyph may file it under the code of the font it read it
// from as though that were one (Ghostscript gives a shaped Arabic font's
// marks and ligatures U+00A0 among others): the page still draws the glyph.
std::set<int64_t> spaceCodesThatDraw(const PDFDocument2& doc, const PDFDict& font, bool composite,
                                     const EmbeddedFontImport::Extracted& program, const PDFCodeTextMap& text) {
    std::vector<int64_t> spaces;
    // One character: several spaces for one glyph are how a writer names its
    // own space glyph (pdfOneSpaceOf).
    for (const auto& [code, t] : text.codes) {
        // Only these bytes start a white-space character: most texts are
        // passed over without being decoded.
        const uint8_t lead = t.empty() ? 0 : uint8_t(t[0]);
        if (!(lead == 0x20 || (lead >= 0x09 && lead <= 0x0D) || lead == 0xC2 || (lead >= 0xE1 && lead <= 0xE3)))
            continue;
        const base::Utf8Step step = base::utf8Step(t, 0);
        if (step.length != 0 && step.length == t.size() && base::isWhiteSpaceOrNewline(step.scalar))
            spaces.push_back(code);
    }
    std::set<int64_t> out;
    for (const auto& [code, glyph] : codeGlyphsOf(doc, font, composite, program, spaces))
        if (glyph.draws) out.insert(code);
    return out;
}

// The codes of a font whose ToUnicode text is only control characters while
// their glyph draws nothing and moves the pen on: a writer that had no
// characters for a font's glyphs may file every glyph under the control
// character of its own number, the font's space among them. Such a glyph
// parts the words of the line as a space does.
std::set<int64_t> blankControlCodes(const PDFDocument2& doc, const PDFDict& font, bool composite,
                                    const EmbeddedFontImport::Extracted& program,
                                    const std::map<int64_t, std::string>& controlText, const PDFCodeWidthMap* widths) {
    std::set<int64_t> out;
    if (!widths) return out;
    std::vector<int64_t> codes;
    for (const auto& [code, text] : controlText)
        if (const double* w = widths->widthOf(code); w && std::isfinite(*w) && *w > 0) codes.push_back(code);
    for (const auto& [code, glyph] : codeGlyphsOf(doc, font, composite, program, codes))
        if (!glyph.draws) out.insert(code);
    return out;
}

// How large a Type 3 font's glyphs are against the 1000-unit em text is set
// in otherwise. Most writers use 1/1000 or a matrix that maps their own em
// onto one unit of text space; others draw 1000-unit glyphs under the
// identity matrix (and a tiny Tf) or small glyphs under a large matrix. The
// FontBBox in text space, against the 1.15 em a text face's box spans, tells
// which; within a factor of two of the usual em the usual em is kept.
double type3TextSizeScale(const PDFDocument2& doc, const PDFDict& font, const CGAffineTransform& m) {
    const double unit = std::hypot(m.c, m.d) * 1000;
    if (unit > 0.5 && unit < 2) return 1;
    const PDFObj box = doc.resolve(font.get("FontBBox"));
    if (const PDFArray* a = box.asArray(); a && a->size() == 4) {
        const auto lly = doc.resolve((*a)[1]).asNumber(), ury = doc.resolve((*a)[3]).asNumber();
        if (lly && ury && std::isfinite(*lly) && std::isfinite(*ury)) {
            const double extent = std::fabs(*ury - *lly) * std::hypot(m.c, m.d) / 1.15;
            if (std::isfinite(extent) && extent > 1e-6 && extent < 1e6) return extent > 0.5 && extent < 2 ? 1 : extent;
        }
    }
    return 0;
}

// The glyph box a Type 3 procedure declares with d1 (llx lly urx ury), read
// from the numbers before its first operator; nothing after d0 or anything else.
std::optional<std::array<double, 4>> type3GlyphBox(const PDFDocument2& doc, const PDFObj& procedure) {
    const auto bytes = doc.decodeStreamData(procedure);
    if (!bytes) return std::nullopt;
    const std::string_view text = bytes->view().substr(0, 512);
    std::vector<double> numbers;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < text.size() && !std::strchr(" \n\r\t\f", text[end]) && text[end] != '\0') ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (token == "d1") {
            if (numbers.size() < 6) return std::nullopt;
            const size_t n = numbers.size();
            return std::array<double, 4>{numbers[n - 4], numbers[n - 3], numbers[n - 2], numbers[n - 1]};
        }
        double v = 0;
        const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
        if (ec != std::errc() || ptr != token.data() + token.size() || !std::isfinite(v)) return std::nullopt;
        if (numbers.size() >= 6) return std::nullopt;
        numbers.push_back(v);
    }
    return std::nullopt;
}

// How large a Type 3 font's glyphs are against the em of the face its text
// is drawn in, told from the boxes its glyphs of capitals and digits (else
// of letters with ascenders) declare: their height above the baseline in text
// space, upright, is 0.72 em (0.75 em) of a text face. Bitmap fonts declare the box of
// each glyph's bitmap, vector fonts the glyph's own; the FontBBox of either
// says little (a bitmap font's is a cell, padded or not). Nothing when no such
// glyph has a box.
std::optional<double> type3GlyphSizeScale(const PDFDocument2& doc, const PDFType3Font& t3,
                                          const PDFCodeTextMap* text) {
    if (!text) return std::nullopt;
    const CGAffineTransform m = t3.uprightMatrix();
    std::vector<double> capitals, ascenders;
    for (const auto& [code, procedure] : t3.charProcs) {
        const std::string* t = text->find(code);
        if (!t || t->size() != 1) continue;
        const char c = (*t)[0];
        const bool capital = (c >= 'A' && c <= 'Z' && c != 'J' && c != 'Q') || (c >= '0' && c <= '9');
        const bool ascender = c == 'b' || c == 'd' || c == 'h' || c == 'k' || c == 'l';
        if (!capital && !ascender) continue;
        const auto box = type3GlyphBox(doc, procedure);
        if (!box) continue;
        // The box's top in text space, measured up from the baseline.
        double top = -INFINITY;
        for (const double x : {(*box)[0], (*box)[2]})
            for (const double y : {(*box)[1], (*box)[3]}) top = std::max(top, m.b * x + m.d * y);
        if (!(top > 1e-9) || !std::isfinite(top)) continue;
        (capital ? capitals : ascenders).push_back(capital ? top / 0.72 : top / 0.75);
    }
    std::vector<double>& heights = capitals.empty() ? ascenders : capitals;
    if (heights.empty()) return std::nullopt;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const double scale = heights[heights.size() / 2];
    if (!std::isfinite(scale) || scale < 1e-6 || scale > 1e6) return std::nullopt;
    // Glyphs within a few hundredths of the usual em keep it.
    return std::fabs(scale - 1) < 0.08 ? 1 : scale;
}

// A Type 3 font's matrix, glyph procedures by code and resources. A matrix
// that does not map glyph space onto a plane gives the usual 1/1000. Text in
// it is as large as its glyphs' boxes say, else as its FontBBox says.
std::shared_ptr<const PDFType3Font> readType3Font(const PDFDocument2& doc, const PDFDict& font,
                                                  const PDFCodeTextMap* text) {
    auto t3 = std::make_shared<PDFType3Font>();
    const PDFObj m = doc.resolve(font.get("FontMatrix"));
    if (const PDFArray* a = m.asArray(); a && a->size() == 6) {
        double v[6];
        bool ok = true;
        for (size_t k = 0; k < 6; ++k) {
            const auto n = doc.resolve((*a)[k]).asNumber();
            ok = ok && n && std::isfinite(*n);
            v[k] = n.value_or(0);
        }
        const double det = v[0] * v[3] - v[1] * v[2];
        if (ok && std::isfinite(det) && std::fabs(det) > 1e-12) t3->fontMatrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
    t3->textSizeScale = type3TextSizeScale(doc, font, t3->fontMatrix);
    const PDFObj procs = doc.resolve(font.get("CharProcs"));
    const PDFDict* byName = dictionaryLike(procs);
    const PDFObj encoding = doc.resolve(font.get("Encoding"));
    if (const PDFDict* e = dictionaryLike(encoding); e && byName) {
        forEachPDFDifference(doc, *e, [&](int64_t code, const std::string& name) {
            if (code < 0 || code > 0xFF) return;
            if (const PDFObj* proc = byName->find(name)) {
                PDFObj stream = doc.resolve(*proc);
                if (stream.isStream()) t3->charProcs.insert_or_assign(uint32_t(code), std::move(stream));
            }
        });
    }
    t3->resources = doc.resolve(font.get("Resources"));
    if (!t3->resources.dictionary()) t3->resources = PDFObj();
    const auto scale = type3GlyphSizeScale(doc, *t3, text);
    // Glyphs a mirroring matrix leaves hanging below the baseline stand on
    // it turned over, where their capitals rise higher; where no capital
    // tells, as the writers that mirror them with a flipped text matrix set
    // them.
    if (const CGAffineTransform& m = t3->fontMatrix; m.a * m.d - m.b * m.c < 0) {
        t3->turnedOver = true;
        const auto turned = type3GlyphSizeScale(doc, *t3, text);
        t3->turnedOver = turned ? !scale || *turned > *scale : !scale;
        if (t3->turnedOver) {
            if (turned) t3->textSizeScale = *turned;
            return t3;
        }
    }
    if (scale) t3->textSizeScale = *scale;
    return t3;
}

// The ink of a Type 3 font's glyphs, in thousandths of text space (as the
// boxes of an embedded program's glyphs are given): each procedure's d1 box
// through the font's matrix. A glyph whose procedure declares no box (d0)
// is left out, and text showing it is judged by its em box.
std::shared_ptr<const PDFGlyphInk> type3GlyphInk(const PDFDocument2& doc, const PDFType3Font& t3) {
    std::unordered_map<uint32_t, PDFGlyphInk::Box> boxes;
    const CGAffineTransform& m = t3.fontMatrix;
    for (const auto& [code, procedure] : t3.charProcs) {
        const auto box = type3GlyphBox(doc, procedure);
        if (!box) continue;
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const double x : {(*box)[0], (*box)[2]})
            for (const double y : {(*box)[1], (*box)[3]}) {
                const double tx = (m.a * x + m.c * y + m.tx) * 1000, ty = (m.b * x + m.d * y + m.ty) * 1000;
                minX = std::min(minX, tx);
                maxX = std::max(maxX, tx);
                minY = std::min(minY, ty);
                maxY = std::max(maxY, ty);
            }
        if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY) ||
            std::fabs(minX) > 1e7 || std::fabs(minY) > 1e7 || std::fabs(maxX) > 1e7 || std::fabs(maxY) > 1e7)
            continue;
        PDFGlyphInk::Box b;
        b.x0 = float(minX);
        b.y0 = float(minY);
        b.x1 = float(maxX);
        b.y1 = float(maxY);
        // A box of no area declares a glyph that draws nothing (a space).
        b.draws = maxX > minX && maxY > minY;
        boxes.emplace(code, b);
    }
    if (boxes.empty()) return nullptr;
    return std::make_shared<const PDFGlyphInk>(std::move(boxes));
}

// The character a Type 3 glyph name that is no glyph list name stands for:
// bitmap fonts of DVI converters name their digits and punctuation by the
// characters themselves (/0, /., /;), and some writers escape those twice,
// so that the name is the character's number in hexadecimal after a "#"
// (#28 for the parenthesis). Only printable characters other than the space.
std::optional<char> type3NameCharacter(std::string_view name) {
    unsigned value = 0;
    if (name.size() == 1) {
        value = uint8_t(name[0]);
    } else if (name.size() == 3 && name[0] == '#') {
        const auto [ptr, ec] = std::from_chars(name.data() + 1, name.data() + 3, value, 16);
        if (ec != std::errc() || ptr != name.data() + 3) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (value < '!' || value > '~') return std::nullopt;
    return char(value);
}

// Whether a glyph name is "a" and the decimal number of the code it stands
// at, as pdfTeX names every glyph of the bitmap fonts it embeds (a65 at 65).
bool isType3CodeName(std::string_view name, int64_t code) {
    if (name.size() < 2 || name.size() > 4 || name[0] != 'a' || (name[1] == '0' && name.size() > 2)) return false;
    int64_t value = -1;
    const auto [ptr, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), value);
    return ec == std::errc() && ptr == name.data() + name.size() && value == code;
}

// How the codes of a bitmap font whose glyphs are named by their codes
// alone read. TeX's text fonts, in either of their encodings (the old one of
// Computer Modern, the Cork one of the EC fonts), keep letters, digits and
// the punctuation of `common` where ASCII has them, and the two quotes where
// ASCII has the apostrophe and the grave; the Cork fonts and the typewriter
// fonts of both keep all of ASCII's printable characters there (`ascii`).
enum class TeXCodeReading { none, common, ascii };

// The character of a code in a font that reads as the reading says; the
// other codes (ligatures, accents, dashes, which the encodings place
// differently) read as nothing. A code above ASCII reads as the Latin-1
// character of its value, as readers take a code no name explains (the
// accented letters of the Cork encoding stand there); the controls, the
// no-break space and the soft hyphen, which would hide the glyph's ink, stay
// glyphs.
std::optional<std::string> texTextCodeCharacter(int64_t code, TeXCodeReading reading) {
    if (reading == TeXCodeReading::none) return std::nullopt;
    if (code > 0xA0 && code <= 0xFF && code != 0xAD) return utf8Of(char32_t(code));
    if (code <= ' ' || code > '~') return std::nullopt;
    if (code == '\'') return "\u2019";
    if (code == '`') return "\u2018";
    if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9'))
        return std::string(1, char(code));
    if (reading == TeXCodeReading::ascii || std::strchr("!#%&()*+,-./:;=?@[]", char(code)))
        return std::string(1, char(code));
    return std::nullopt;
}

// How a Type 3 font's codes read when its Differences name every glyph by
// its code alone (see isType3CodeName) and its glyphs are those of text: at
// least three of the five vowels have one (the math fonts whose glyphs
// pdfTeX names the same way have symbols at those codes, which a text of
// letters would misread), or, in a font cut down to the letters of a word or
// two (a heading in a face of its own, "Abstract"), every code is a letter,
// four or more of them small ones and one a vowel. A font whose glyphs are all as wide (a typewriter
// font), or that has the Cork encoding's ligatures (27 to 31) or codes above
// ASCII and not the old encoding's ligatures (11 to 15), reads as ASCII.
// The most codes of a font cut down to the letters of a word or two.
constexpr size_t kMostWordSubsetCodes = 12;

TeXCodeReading type3CodeReading(const PDFDocument2& doc, const PDFDict& font, const PDFDict& encoding) {
    bool any = false, all = true;
    std::set<int64_t> codes;
    forEachPDFDifference(doc, encoding, [&](int64_t code, const std::string& name) {
        if (name == ".notdef") return;
        any = true;
        all = all && isType3CodeName(name, code);
        codes.insert(code);
    });
    if (!any || !all) return TeXCodeReading::none;
    int vowels = 0;
    for (const char v : {'a', 'e', 'i', 'o', 'u'}) vowels += codes.count(v) ? 1 : 0;
    const bool letters = std::all_of(codes.begin(), codes.end(),
                                     [](int64_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    const auto small = std::count_if(codes.begin(), codes.end(), [](int64_t c) { return c >= 'a' && c <= 'z'; });
    const bool wordLetters = letters && codes.size() <= kMostWordSubsetCodes && small >= 4 && vowels >= 1;
    if (vowels < 3 && !wordLetters) return TeXCodeReading::none;
    const auto has = [&](int64_t from, int64_t to) {
        const auto at = codes.lower_bound(from);
        return at != codes.end() && *at <= to;
    };
    if (has(27, 31) || has(127, 255)) return has(11, 15) ? TeXCodeReading::common : TeXCodeReading::ascii;
    if (const auto widths = readPDFFontWidths(doc, font); widths && pdfWidthsLookMonospaced(*widths))
        return TeXCodeReading::ascii;
    return TeXCodeReading::common;
}

// The text a Type 3 font's Differences give its codes: the names' text, else
// the character a name stands for, else, in a text font whose glyphs are
// named by their codes alone, the character TeX's text fonts have at the
// code. Absent when no code reads as text.
std::shared_ptr<const PDFCodeTextMap> type3DifferencesTable(const PDFDocument2& doc, const PDFDict& font,
                                                            const PDFDict& encoding, const PDFCodeTextMap& base) {
    const auto named = applyPDFDifferences(doc, encoding, &base);
    PDFCodeTextMap table = named ? *named : PDFCodeTextMap();
    bool added = false;
    const TeXCodeReading reading = type3CodeReading(doc, font, encoding);
    forEachPDFDifference(doc, encoding, [&](int64_t code, const std::string& name) {
        if (table.find(code)) return;
        if (const auto character = type3NameCharacter(name)) {
            table.set(code, std::string(1, *character));
            added = true;
        } else if (const auto text = texTextCodeCharacter(code, reading)) {
            table.set(code, *text);
            added = true;
        }
    });
    if (!added) return named;
    return std::make_shared<const PDFCodeTextMap>(std::move(table));
}

// Widths of a Type 3 font are in glyph space; text space is what the
// advance of every other font is measured in.
std::shared_ptr<const PDFCodeWidthMap> widthsInTextSpace(std::shared_ptr<const PDFCodeWidthMap> widths,
                                                         const CGAffineTransform& fontMatrix) {
    if (!widths) return widths;
    const double scale = std::hypot(fontMatrix.a, fontMatrix.b) * 1000;
    PDFCodeWidthMap out;
    out.filledBeyond = widths->filledBeyond;
    for (const auto& [code, w] : widths->codes) out.set(code, w * scale);
    return std::make_shared<const PDFCodeWidthMap>(std::move(out));
}

// Codes a CMap's ranges may send through the tables of one font; ranges of a
// hostile CMap may overlap without end.
constexpr uint64_t kMaxCMapCodes = uint64_t{1} << 22;

// A composite font whose CMap is not the identity: each code reads as the
// ToUnicode map says, else as its CID does (the program's tables, then the
// collection), and takes its CID's width.
void applyCIDCMap(PDFLoadedFont& f, const PDFDocument2& doc, const PDFDict& font, const PDFCIDCMap& cmap,
                  const PDFCodeTextMap* toUnicode, const EmbeddedFontImport::Extracted* program) {
    const auto byCID = compositeFallbackText(doc, font, program);
    PDFCodeTextMap text;
    PDFCodeWidthMap widths;
    uint64_t visited = 0;
    for (const PDFCIDCMap::Range& r : cmap.ranges) {
        const uint32_t high = std::min<uint32_t>(r.high, uint32_t(kMaxPDFFontCode));
        for (uint32_t code = r.low; code <= high && visited < kMaxCMapCodes; ++code, ++visited) {
            const uint64_t cid = uint64_t(r.cid) + (code - r.low);
            if (const std::string* t = toUnicode ? toUnicode->find(code) : nullptr) text.set(code, *t);
            else if (const std::string* c = byCID && cid <= uint64_t(kMaxPDFFontCode) ? byCID->find(int64_t(cid)) : nullptr)
                text.set(code, *c);
            if (const double* w = f.widths && cid <= uint64_t(kMaxPDFFontCode) ? f.widths->find(int64_t(cid)) : nullptr)
                widths.set(code, *w);
        }
    }
    f.twoByte = !cmap.oneByteCodes;
    f.twoByteWithoutToUnicode = text.empty();
    f.unicodeMap = text.empty() ? nullptr : std::make_shared<const PDFCodeTextMap>(std::move(text));
    if (f.widths) widths.defaultWidth = f.widths->defaultWidth;
    f.widths = widths.empty() ? nullptr : std::make_shared<const PDFCodeWidthMap>(std::move(widths));
}

}  // namespace

std::shared_ptr<const PDFLoadedFont> PDFFontCache::find(int64_t objectNumber) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = fonts_.find(objectNumber);
    return it == fonts_.end() ? nullptr : it->second;
}

std::shared_ptr<const PDFLoadedFont> PDFFontCache::store(int64_t objectNumber,
                                                         std::shared_ptr<const PDFLoadedFont> font) {
    std::lock_guard<std::mutex> guard(lock_);
    return fonts_.try_emplace(objectNumber, std::move(font)).first->second;
}

size_t PDFFontCache::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fonts_.size();
}

bool pdfFontNameIsBold(std::string_view name) {
    return containsAny(base::toLower(name), {"bold", "heavy", "black", "demi", "ultra", "extrab"});
}

bool pdfFontNameIsItalic(std::string_view name) { return containsAny(base::toLower(name), {"italic", "oblique", "slanted"}); }

std::optional<std::string> stripPDFSubsetPrefix(std::string_view name) {
    std::string s(base::trimWhiteSpaceAndNewlines(name));
    if (s.empty()) return std::nullopt;
    if (s.size() >= 7 && s[6] == '+' && std::all_of(s.begin(), s.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        s.erase(0, 7);
    std::replace(s.begin(), s.end(), ',', ' ');
    std::replace(s.begin(), s.end(), '-', ' ');
    return std::string(base::trimWhiteSpaceAndNewlines(s));
}

PDFFontStyle resolvePDFFontStyle(std::string_view baseFont, std::optional<int64_t> flags,
                                 std::optional<double> italicAngle, std::optional<double> stemV,
                                 std::optional<int> programWeight) {
    const std::string name = base::toLower(baseFont);
    PDFFontStyle style;
    // The font's own name and weight outrank the descriptor: TeX and other
    // writers put a StemV of 150 or a ForceBold flag on regular cuts, whose
    // lines then come out too wide to fit where the page set them.
    if (containsAny(name, {"bold", "black", "heavy", "semibold", "demibold", "demi ", "extrabold", "ultra"})) {
        style.bold = true;
    } else if (containsAny(name, {"regular", "book", "roman"})) {
        style.bold = false;
    } else if (programWeight && *programWeight > 0) {
        style.bold = *programWeight >= 600;
    } else {
        style.bold = (flags && (*flags & 0x40000) != 0) || (stemV && *stemV >= 140);
    }
    style.italic = containsAny(name, {"italic", "oblique", "slanted"}) || (flags && (*flags & 0x40) != 0) ||
                   (italicAngle && std::fabs(*italicAngle) > 1.0);
    return style;
}

bool pdfWidthsLookMonospaced(const PDFCodeWidthMap& widths) {
    size_t count = 0;
    double smallest = 0, largest = 0;
    for (const auto& [code, w] : widths.codes) {
        if (!(w > 0)) continue;
        smallest = count == 0 ? w : std::min(smallest, w);
        largest = count == 0 ? w : std::max(largest, w);
        ++count;
    }
    if (count < 3) return false;
    return smallest > 0 && largest - smallest <= 0.02 * smallest;
}

bool pdfFontIsMonospaced(std::string_view baseFont, std::optional<bool> fixedPitch, const PDFCodeWidthMap* widths) {
    if (containsAny(base::toLower(baseFont), {"courier", "mono", "consolas", "menlo", "monaco", "typewriter", "fixedsys",
                                      "inconsolata", "ocr", "prestige"}))
        return true;
    if (fixedPitch) return *fixedPitch;
    return widths && pdfWidthsLookMonospaced(*widths);
}

std::shared_ptr<const PDFCodeTextMap> pdfBaseEncodingTable(std::string_view name) {
    // Each table is built the first time it is named.
    if (name == "WinAnsiEncoding") {
        // WinAnsiEncoding names the bullet at 0x7F and at the five codes code
        // page 1252 leaves unassigned, and readers of the PDF show it there.
        static const auto winAnsi = [] {
            PDFCodeTextMap m = *baseTable(WinAnsiEncoding::scalar);
            for (const int64_t code : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D}) m.set(code, "\u2022");
            return std::make_shared<const PDFCodeTextMap>(std::move(m));
        }();
        return winAnsi;
    }
    if (name == "MacRomanEncoding") {
        static const auto macRoman =
            baseTable([](uint8_t code) { return std::optional<char32_t>(MacRomanEncoding::scalar(code)); });
        return macRoman;
    }
    return nullptr;
}

std::shared_ptr<const PDFCodeTextMap> applyPDFDifferences(const PDFDocument2& doc, const PDFDict& encoding,
                                                          const PDFCodeTextMap* builtIn) {
    PDFCodeTextMap table;
    const PDFObj base = doc.resolve(encoding.get("BaseEncoding"));
    std::shared_ptr<const PDFCodeTextMap> known = base.asName() ? pdfBaseEncodingTable(*base.asName()) : nullptr;
    if (known) table = *known;
    else if (builtIn) table = *builtIn;
    else table = printableAscii();
    forEachPDFDifference(doc, encoding, [&](int64_t code, const std::string& name) {
        if (auto text = pdfGlyphNameToText(name)) table.set(code, std::move(*text));
    });
    if (table.empty()) return nullptr;
    return std::make_shared<const PDFCodeTextMap>(std::move(table));
}

std::map<uint32_t, std::string> pdfType1BuiltInEncoding(std::span<const uint8_t> program,
                                                        std::optional<int64_t> clearTextLength) {
    std::map<uint32_t, std::string> out;
    const std::string_view clear = type1ClearText(program, clearTextLength);
    const size_t at = clear.find("/Encoding");
    if (at == std::string_view::npos) return out;

    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; };
    size_t i = at + 9;
    auto next = [&]() -> std::string_view {
        while (i < clear.size() && isSpace(clear[i])) ++i;
        const size_t from = i;
        while (i < clear.size() && !isSpace(clear[i])) ++i;
        return clear.substr(from, i - from);
    };
    // "dup <code> /<name> put", up to the "def" that closes the array; the
    // standard encoding is named, not listed, and ends the walk at once.
    std::string_view t0 = next(), t1 = next(), t2 = next();
    for (int tokens = 0; !t0.empty() && tokens < 8192; ++tokens) {
        if (t0 == "def" || t0 == "readonly" || t0 == "StandardEncoding") break;
        std::string_view t3;
        if (t0 == "dup" && !t1.empty() && t2.size() > 1 && t2[0] == '/' && (t3 = next()) == "put") {
            const bool digits = t1.size() <= 3 && std::all_of(t1.begin(), t1.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            uint32_t code = 0;
            for (char c : t1) code = code * 10 + uint32_t(c - '0');
            if (digits && code <= 0xFF) out.insert_or_assign(code, std::string(t2.substr(1)));
            t0 = next(), t1 = next(), t2 = next();
            continue;
        }
        if (!t3.empty()) {
            t0 = t3, t1 = next(), t2 = next();
            continue;
        }
        t0 = t1, t1 = t2, t2 = next();
    }
    return out;
}

std::shared_ptr<const PDFCodeWidthMap> readPDFFontWidths(const PDFDocument2& doc, const PDFDict& font) {
    const SourceDict source = descendantOrSelf(doc, font);
    const PDFDict& d = *source.dict;
    PDFCodeWidthMap widths;
    int64_t firstChar = 0;
    if (const auto fc = codeOf(doc.resolve(d.get("FirstChar")))) firstChar = *fc;
    if (const PDFObj w = doc.resolve(d.get("Widths")); const PDFArray* a = w.asArray()) {
        for (size_t i = 0; i < a->size(); ++i) {
            const auto v = doc.resolve((*a)[i]).asNumber();
            if (!v) continue;
            widths.set(offsetCode(firstChar, i), *v);
        }
    }
    if (const PDFObj wObj = doc.resolve(d.get("W")); const PDFArray* a = wObj.asArray()) {
        size_t k = 0;
        while (k < a->size()) {
            const auto first = codeOf(doc.resolve((*a)[k]));
            if (!first || k + 1 >= a->size()) break;
            const PDFObj next = doc.resolve((*a)[k + 1]);
            if (const PDFArray* list = next.asArray()) {
                for (size_t j = 0; j < list->size(); ++j) {
                    const auto v = doc.resolve((*list)[j]).asNumber();
                    if (!v) continue;
                    widths.set(offsetCode(*first, j), *v);
                }
                k += 2;
            } else if (next.isNumber()) {
                const auto last = codeOf(next);
                const std::optional<double> w =
                    k + 2 < a->size() ? doc.resolve((*a)[k + 2]).asNumber() : std::nullopt;
                if (!w || !last) {
                    k += 2;
                    continue;
                }
                if (*last >= *first) {
                    // Only the codes a string can hold are entered; a range
                    // reaching beyond them still fills the table.
                    const int64_t lo = std::max<int64_t>(*first, 0), hi = std::min<int64_t>(*last, kMaxPDFFontCode);
                    for (int64_t c = lo; c <= hi; ++c) widths.set(c, *w);
                    if (*first < 0 || *last > kMaxPDFFontCode) widths.filledBeyond = true;
                }
                k += 3;
            } else {
                k += 2;
            }
        }
    }
    // A descendant font's DW is the width of every CID its W leaves out,
    // 1000 when it gives none (or no number of at least 0).
    if (source.holder.dictionary()) {
        const auto dw = doc.resolve(d.get("DW")).asNumber();
        widths.defaultWidth = dw && std::isfinite(*dw) && *dw >= 0 ? *dw : 1000.0;
    }
    if (widths.empty()) return nullptr;
    return std::make_shared<const PDFCodeWidthMap>(std::move(widths));
}

PDFFontDescriptorValues readPDFFontDescriptor(const PDFDocument2& doc, const PDFDict& font) {
    const SourceDict source = descendantOrSelf(doc, font);
    const PDFObj descriptor = doc.resolve(source.dict->get("FontDescriptor"));
    const PDFDict* d = dictionaryLike(descriptor);
    if (!d) return {};
    PDFFontDescriptorValues v;
    v.flags = doc.resolve(d->get("Flags")).asInteger();
    v.italicAngle = doc.resolve(d->get("ItalicAngle")).asNumber();
    v.stemV = doc.resolve(d->get("StemV")).asNumber();
    return v;
}

std::optional<std::string> pdfFontFileSubtype(const PDFDict& fontFile) {
    if (const std::string* n = fontFile.get("Subtype").asName()) return *n;
    return std::nullopt;
}

bool pdfFontEmbedsAProgram(const PDFDocument2& doc, const PDFDict& font) {
    const SourceDict source = descendantOrSelf(doc, font);
    const PDFObj descriptor = doc.resolve(source.dict->get("FontDescriptor"));
    const PDFDict* d = dictionaryLike(descriptor);
    if (!d) return false;
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        if (!d->get(key).isNull()) return true;
    return false;
}

std::optional<EmbeddedFontImport::Extracted> pdfEmbeddedFontProgram(const PDFDocument2& doc, const PDFDict& font) {
    const SourceDict source = descendantOrSelf(doc, font);
    const PDFObj descriptor = doc.resolve(source.dict->get("FontDescriptor"));
    const PDFDict* d = dictionaryLike(descriptor);
    if (!d) return std::nullopt;
    PDFObj file1, file2, file3;
    const auto bytes2 = decodedFontFile(doc, *d, "FontFile2", file2);
    const auto bytes3 = decodedFontFile(doc, *d, "FontFile3", file3);
    if (!bytes2 && !bytes3) {
        const auto bytes1 = decodedFontFile(doc, *d, "FontFile", file1);
        if (!bytes1) return std::nullopt;
        return EmbeddedFontImport::extractType1Font(bytes1->span());
    }
    std::optional<std::string> subtype;
    if (bytes3) {
        const PDFObj sub = doc.resolve(file3.dictionary()->get("Subtype"));
        if (const std::string* n = sub.asName()) subtype = *n;
    }
    std::optional<std::span<const uint8_t>> span2, span3;
    if (bytes2) span2 = bytes2->span();
    if (bytes3) span3 = bytes3->span();
    std::optional<std::string_view> subtypeView;
    if (subtype) subtypeView = *subtype;
    auto program = EmbeddedFontImport::extractFont(span2, span3, subtypeView);
    // A TrueType program that stores its glyphs out of their order is read
    // as one stored in it, as readers draw its glyphs.
    if (program)
        if (auto ordered = EmbeddedFontImport::withGlyphsInOrder(*program)) program = std::move(ordered);
    return program;
}

namespace {

// pdfEmbeddedTextGlyphs with the program's own code table, which the caller
// may have read already.
bool isArabicScalar(char32_t c) {
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF);
}

// Whether a text is made of marks only (shadda and kasra drawn with one
// glyph): signs of no letter of their own.
bool onlyMarks(std::u32string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char32_t c) {
        const int8_t kind = u_charType(UChar32(c));
        return kind == U_NON_SPACING_MARK || kind == U_COMBINING_SPACING_MARK;
    });
}

// A word of two or more Arabic letters and marks, nothing else, with at
// least one letter.
std::optional<std::u32string> arabicWordOf(std::string_view text) {
    std::u32string word;
    for (size_t i = 0; i < text.size();) {
        const char32_t c = base::decodeUtf8(text, i);
        if (!isArabicScalar(c)) return std::nullopt;
        word.push_back(c);
    }
    if (word.size() < 2 || onlyMarks(word)) return std::nullopt;
    return word;
}

// The codes of a font that draw Arabic with a glyph of the program.
struct ArabicCodes {
    std::map<uint32_t, std::pair<char32_t, uint16_t>> letters;         // code → (character, glyph)
    std::map<uint32_t, std::pair<std::u32string, uint16_t>> words;     // a glyph given a whole word
    std::map<uint32_t, uint16_t> silent;                               // glyphs given no characters
};

// A writer that shapes right-to-left text draws a bracket there with the
// glyph of its mirror image, and may give that glyph the bracket's own
// character: the glyph of the code read as "(" shows ")". A page is read in
// the order it is seen, each bracket of a right-to-left run turned round as
// the layout turns it again when it draws the run, so such a code reads as
// the character its glyph shows, and the face draws that character with it.
// Round and square brackets only, and only where the font holds both of a
// pair, each glyph the other's mirror image and each leaning the other way
// than its character: the ink of an opening bracket leans left of its
// middle in every face (braces lean either way), and a font whose codes
// stand for other letters than their glyphs show has no such pair.
void readBracketsAsDrawn(const EmbeddedFontImport::Extracted& program, const std::map<uint32_t, uint16_t>& glyphOfCode,
                         std::shared_ptr<const PDFCodeTextMap>& map, EmbeddedFontImport::TextGlyphs& glyphs) {
    // Faces lean their brackets by 7 % of their width and more; an upright
    // bracket leans not at all, and mirror images lean alike.
    constexpr double kClearLean = 0.04, kMirrorLean = 0.02;
    if (!map) return;
    std::map<char, std::vector<std::pair<uint32_t, uint16_t>>> codesOf;  // bracket → (code, glyph)
    std::set<uint16_t> asked;
    for (const auto& [code, glyph] : glyphOfCode) {
        const std::string* text = map->find(code);
        if (!text || text->size() != 1) continue;
        const char c = (*text)[0];
        if (c != '(' && c != ')' && c != '[' && c != ']') continue;
        codesOf[c].emplace_back(code, glyph);
        asked.insert(glyph);
    }
    if (codesOf.empty()) return;
    const std::map<uint16_t, double> leans = EmbeddedFontImport::trueTypeInkLeans(program.data, asked);
    // How far a glyph leans the other way than the bracket it is read as.
    const auto wrongWay = [&](char c, uint16_t glyph) -> std::optional<double> {
        const auto lean = leans.find(glyph);
        if (lean == leans.end()) return std::nullopt;
        return c == '(' || c == '[' ? lean->second : -lean->second;
    };
    std::optional<PDFCodeTextMap> turned;
    for (const auto& [c, codes] : codesOf) {
        const char shown = char(u_charMirror(UChar32(c)));
        const auto others = codesOf.find(shown);
        if (others == codesOf.end()) continue;
        for (const auto& [code, glyph] : codes) {
            const auto lean = wrongWay(c, glyph);
            if (!lean || *lean <= kClearLean) continue;
            const bool pair = std::any_of(others->second.begin(), others->second.end(), [&](const auto& other) {
                const auto otherLean = wrongWay(shown, other.second);
                return otherLean && *otherLean > kClearLean && std::fabs(*otherLean - *lean) <= kMirrorLean;
            });
            if (!pair) continue;
            if (!turned) turned = *map;
            turned->set(code, std::string(1, shown));
            if (const auto own = glyphs.glyphOfScalar.find(char32_t(c));
                own != glyphs.glyphOfScalar.end() && own->second == glyph)
                glyphs.glyphOfScalar.erase(own);
            glyphs.glyphOfScalar[char32_t(shown)] = glyph;
        }
    }
    if (turned) map = std::make_shared<const PDFCodeTextMap>(std::move(*turned));
}

// Whether a composite font's Encoding is a CMap stream of its own that
// sends every code to the CID of its number, two bytes a code, written
// horizontally: such a font reads as one under Identity-H.
bool isOwnIdentityCMap(const PDFDocument2& doc, const PDFObj& encoding) {
    if (!encoding.isStream()) return false;
    const auto bytes = doc.decodeStreamData(encoding);
    if (!bytes) return false;
    const PDFCIDCMap cmap = parsePDFCIDCMap(base::repairUtf8(bytes->view()));
    if (cmap.ranges.empty() || cmap.oneByteCodes || !cmap.twoByteCodes || cmap.vertical) return false;
    // Every two-byte code, each its own CID.
    std::vector<std::pair<uint32_t, uint32_t>> covered;
    for (const PDFCIDCMap::Range& r : cmap.ranges) {
        if (r.bytes != 2 || r.cid != r.low) return false;
        covered.emplace_back(r.low, r.high);
    }
    std::sort(covered.begin(), covered.end());
    uint32_t next = 0;
    for (const auto& [low, high] : covered) {
        if (low > next) return false;
        next = std::max(next, high + 1);
    }
    return next > 0xFFFF;
}

// `arabic`, when given, receives the codes that draw an Arabic character
// with a glyph of the program.
EmbeddedFontImport::TextGlyphs textGlyphsOf(const PDFDocument2& doc, const PDFDict& font, const PDFLoadedFont& loaded,
                                            ProgramGlyphsByCode& ownGlyphs, ArabicCodes* arabic = nullptr,
                                            std::map<uint32_t, uint16_t>* glyphOfCode = nullptr) {
    EmbeddedFontImport::TextGlyphs out;
    const EmbeddedFontImport::Extracted& program = *loaded.embedded;
    const bool composite = font.get("Subtype").isName("Type0");
    // Without a table the strings of a simple font read one byte per
    // character, so that is the text its glyphs are drawn for.
    std::shared_ptr<const PDFCodeTextMap> unicodeMap = loaded.unicodeMap;
    if (!unicodeMap && !composite && !loaded.twoByte) unicodeMap = latin1Codes();
    if (!unicodeMap) return out;

    // Code → glyph id, as a reader of the PDF draws it.
    std::function<std::optional<uint16_t>(uint32_t)> glyphOf;
    // The codes whose glyphs the Differences name.
    std::set<uint32_t> namedCodes;
    std::optional<std::map<uint32_t, uint16_t>> table;
    std::optional<PDFBytes> cidToGid;
    if (composite) {
        // Only the identity CMaps make a code its CID.
        const PDFObj encoding = doc.resolve(font.get("Encoding"));
        const std::string* encodingName = encoding.asName();
        if (!(encodingName && (*encodingName == "Identity-H" || *encodingName == "Identity-V")) &&
            !isOwnIdentityCMap(doc, encoding))
            return out;
        const SourceDict source = descendantOrSelf(doc, font);
        if (program.kind == EmbeddedFontImport::SourceKind::wrappedCFF) {
            if (auto cff = EmbeddedFontImport::tableData(program.data, "CFF ")) table = EmbeddedFontImport::cffGlyphsByCID(*cff);
            // A name-keyed program under a CID font is addressed by glyph id.
        } else {
            const PDFObj map = doc.resolve(source.dict->get("CIDToGIDMap"));
            if (map.isStream()) {
                cidToGid = doc.decodeStreamData(map);
                if (!cidToGid) return out;
            }
        }
        glyphOf = [&](uint32_t cid) -> std::optional<uint16_t> {
            if (table) {
                const auto it = table->find(cid);
                if (it == table->end()) return std::nullopt;
                return it->second;
            }
            if (cidToGid) {
                const uint64_t at = uint64_t{cid} * 2;
                if (at + 1 >= cidToGid->size()) return std::nullopt;
                const auto b = cidToGid->span();
                return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
            }
            if (cid > 0xFFFF) return std::nullopt;
            return static_cast<uint16_t>(cid);
        };
    } else {
        // Simple fonts: TrueType programs through their own `cmap`, CFF
        // programs (converted Type 1 ones among them) by glyph name.
        if (program.kind == EmbeddedFontImport::SourceKind::fontFile2) {
            table = ownGlyphs.get();
        } else if (program.kind == EmbeddedFontImport::SourceKind::wrappedCFF) {
            if (auto cff = EmbeddedFontImport::tableData(program.data, "CFF "))
                table = simpleCFFGlyphsByCode(doc, font, *cff, loaded.unicodeMap.get(), ownGlyphs, &namedCodes);
            // Codes that came in as glyphs without text draw the glyph the
            // program's own encoding gives them, whatever the PDF's base encoding.
            if (const auto& own = ownGlyphs.get())
                for (const auto& [code, glyph] : *own) {
                    const std::string* text = unicodeMap->find(code);
                    if (!text || *text != utf8Of(kPDFUnmappedGlyphBase + code)) continue;
                    if (!table) table.emplace();
                    table->try_emplace(code, glyph);
                }
        }
        if (!table) return out;
        glyphOf = [&](uint32_t code) -> std::optional<uint16_t> {
            const auto it = table->find(code);
            if (it == table->end()) return std::nullopt;
            return it->second;
        };
    }

    // A simple font that leaves its codes to its CFF program's own encoding
    // draws the codes that encoding gives no glyph with .notdef, in any
    // reader; their characters (read as printable ASCII) are not drawn in
    // another face.
    const bool unencodedDrawNotdef = [&] {
        if (composite || program.kind != EmbeddedFontImport::SourceKind::wrappedCFF || !ownGlyphs.get()) return false;
        const PDFObj encoding = doc.resolve(font.get("Encoding"));
        if (const std::string* name = encoding.asName()) return name->rfind("Identity", 0) == 0;
        if (const PDFDict* e = dictionaryLike(encoding)) return !doc.resolve(e->get("BaseEncoding")).asName();
        return true;
    }();
    std::vector<std::pair<char32_t, const double*>> notdef;
    // How each glyph's advance was set: 2 by a code the Differences name it
    // for, 1 by a code the program's own encoding gives it, 0 otherwise.
    std::map<uint16_t, int> rankOfGlyph;

    // Lowest code first, so a character drawn by two codes always gets the
    // same glyph whatever order the table was filled in.
    std::vector<std::pair<uint32_t, const std::string*>> codes;
    codes.reserve(unicodeMap->codes.size());
    for (const auto& [code, text] : unicodeMap->codes) codes.emplace_back(code, &text);
    if (!unicodeMap->codes.inCodeOrder()) std::sort(codes.begin(), codes.end());
    for (const auto& [code, text] : codes) {
        if (text->empty()) {
            if (arabic)
                if (const auto glyph = glyphOf(code); glyph && *glyph != 0) arabic->silent.emplace(code, *glyph);
            continue;
        }
        // Codes come in ascending order, so each lands at the map's end.
        if (glyphOfCode)
            if (const auto glyph = glyphOf(code); glyph && *glyph != 0)
                glyphOfCode->emplace_hint(glyphOfCode->end(), code, *glyph);
        // A glyph given several spaces is drawn as the first of them.
        const std::string_view drawn = pdfOneSpaceOf(*text).value_or(*text);
        const base::Utf8Step step = base::utf8Step(drawn, 0);
        if (step.length == 0 || step.length != drawn.size()) {
            // Ligatures are drawn from their parts; a glyph given a whole
            // Arabic word may draw one letter of it (PDFArabicForms.h).
            if (arabic)
                if (auto word = arabicWordOf(*text))
                    if (const auto glyph = glyphOf(code); glyph && *glyph != 0)
                        arabic->words.emplace(code, std::pair{std::move(*word), *glyph});
            continue;
        }
        const auto glyph = glyphOf(code);
        if (!glyph || *glyph == 0) {
            if (unencodedDrawNotdef && code <= 0xFF)
                notdef.emplace_back(step.scalar, loaded.widths ? loaded.widths->find(code) : nullptr);
            // A composite font's code of glyph 0 that is given text (a
            // character the subset's face lacks, shown by LuaTeX) draws the
            // program's .notdef glyph, a box in most faces, at its width.
            else if (composite && glyph && program.kind == EmbeddedFontImport::SourceKind::fontFile2)
                notdef.emplace_back(step.scalar, loaded.widths ? loaded.widths->widthOf(code) : nullptr);
            continue;
        }
        out.glyphOfScalar.try_emplace(step.scalar, *glyph);
        // A lam-alef ligature stands in its word as a letter: the letter
        // before it joins it, as the layout's shaping joins them.
        if (arabic && (isArabicScalar(step.scalar) || (step.scalar >= 0xFEF5 && step.scalar <= 0xFEFC)))
            arabic->letters.try_emplace(code, step.scalar, *glyph);
        if (!loaded.widths) continue;
        // A composite font's CIDs that its W leaves out are set at its DW.
        const double* w = loaded.widths->widthOf(code);
        if (!w) continue;
        // A glyph that several codes reach (its name read by the standard
        // encoding at one code, the program's own encoding at another: TeX's
        // math italic period at 58, not at 46) has the width of the code the
        // program gives it, which is the code the page shows it by; and
        // where the Differences name it for a code, the width of that code.
        // A writer that re-encodes a program whose own encoding is a
        // permutation of its own lists every code's width as its TeX
        // encoding has it: the program's "u" at 85, where the Differences
        // name it at 117 and the widths give 85 the width of "U". Taken from
        // 85, every "u" the page showed was drawn that much wider.
        const auto& own = ownGlyphs.get();
        const auto ownIt = own ? own->find(code) : decltype(own->end()){};
        // A code the Differences name with no width (one the page never
        // shows, of a re-encoding that names every code) sets nothing.
        const int rank = namedCodes.count(code) && *w > 0                           ? 2
                         : own && ownIt != own->end() && ownIt->second == *glyph ? 1
                                                                                 : 0;
        const auto [rankAt, fresh] = rankOfGlyph.try_emplace(*glyph, rank);
        const bool set = rank > 0 && (fresh || rank > rankAt->second || (rank == 1 && rankAt->second == 1));
        if (set) {
            out.advanceOfGlyph[*glyph] = *w;
            rankAt->second = rank;
        }
        if (set || out.advanceOfGlyph.try_emplace(*glyph, *w).second) {
            if (loaded.widths->find(code))
                out.defaultWidthGlyphs.erase(*glyph);
            else
                out.defaultWidthGlyphs.insert(*glyph);
        }
    }
    // White space is drawn as nothing already, at its own width. Beyond the
    // bound, the characters are drawn in a system face.
    if (notdef.size() <= EmbeddedFontImport::kMostNotdefCharacters)
        for (const auto& [scalar, width] : notdef)
            if (!out.glyphOfScalar.count(scalar) && !base::isWhiteSpaceOrNewline(scalar))
                out.notdefAdvanceOfScalar.try_emplace(scalar,
                                                      width && std::isfinite(*width) && *width > 0 ? *width : 0);
    return out;
}

}  // namespace

namespace {

// The scalars of a text, up to its first ill-formed sequence.
std::u32string scalarsOf(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const base::Utf8Step step = base::utf8Step(text, i);
        if (step.length == 0) break;
        out.push_back(step.scalar);
        i += step.length;
    }
    return out;
}

// A sign that combines with the letter before it, spacing or not (the vowel
// signs of Indic scripts are spacing marks).
bool isCombiningSign(char32_t c) {
    const int8_t kind = u_charType(UChar32(c));
    return kind == U_NON_SPACING_MARK || kind == U_COMBINING_SPACING_MARK;
}

// The codes that draw their one character with another glyph than the face
// handed on reaches for it (pdfEmbeddedTextGlyphs gives each character the
// glyph of its lowest code).
std::map<uint32_t, std::pair<char32_t, uint16_t>> variantCodes(const std::map<uint32_t, uint16_t>& glyphOfCode,
                                                               const std::shared_ptr<const PDFCodeTextMap>& text,
                                                               const EmbeddedFontImport::TextGlyphs& glyphs) {
    std::map<uint32_t, std::pair<char32_t, uint16_t>> out;
    if (!text) return out;
    for (const auto& [code, glyph] : glyphOfCode) {
        const std::string* own = text->find(code);
        if (!own || own->empty()) continue;
        const base::Utf8Step step = base::utf8Step(*own, 0);
        if (step.length != own->size() || base::isWhiteSpaceOrNewline(step.scalar)) continue;
        const auto reached = glyphs.glyphOfScalar.find(step.scalar);
        if (reached != glyphs.glyphOfScalar.end() && reached->second != glyph)
            out.emplace(code, std::pair(step.scalar, glyph));
    }
    return out;
}

// How far, in thousandths of an em, a swash ligature's glyph reaches past its letters.
constexpr float kSwashReach = 100;
// How far a ligature's letter, set at its advance, reaches into the next one.
constexpr float kLeaningReach = 200;

// The codes whose one glyph draws a cluster of several characters: a
// writer that shapes an Indic script draws a conjunct (क्ष) or a half form
// (ल्) with a glyph of its own, and its ToUnicode map gives that glyph the
// cluster's whole text. Drawn by its characters, the cluster would show its
// letters apart with a visible virama, wider than the page sets it. A text
// qualifies when a combining sign follows its first character and one of its
// characters occurs in it once (that one draws the glyph); not white space,
// not Arabic (whose words are joined from their letters instead). So does a
// text of several characters one of which the face reaches no glyph for
// (`reached`): Ghostscript's ToUnicode gives a half form (स्) the text of its
// consonant and a stray character made of the bytes of its virama (स⡍),
// which drawn by its characters shows a .notdef box where the page draws its
// glyph. So does a text of several characters one of which the map gives
// to several glyphs (`variants`): a specimen face's ligature s_t beside the
// small capitals S and T that also read as s and t, whose characters drawn
// by the glyphs the face reaches for them came out as small capitals. Arabic
// marks that one glyph draws together (shadda with kasra) qualify too; with
// `marksOnly`, for a face that joins Arabic letters, only they do. A letter
// the face reaches only at no advance (`advances`: a code the page never
// shows, listed at a width of 0 by a layout program, that the base encoding
// still gives the letter's glyph) counts as not reached: the face's
// ligatures drawn by their letters came out with no width at all. So does a
// ligature of letters whose glyph reaches a tenth of an em or more above or
// below all of them (`program`'s boxes): a swash (s_t, c_t, its arc over
// the first letter) that its letters drawn side by side do not look like;
// and one a letter of which, set at its advance, reaches a fifth of an em or
// more into the next (an italic ffi, its f leaning over the f after it).
std::map<uint32_t, PDFArabicGlyphs::Cluster> clusterCodes(
    const std::map<uint32_t, uint16_t>& glyphOfCode, const PDFCodeTextMap& text,
    const std::map<char32_t, uint16_t>& reachedAtAll, const std::map<uint16_t, double>& advances, bool marksOnly,
    const std::map<uint32_t, std::pair<char32_t, uint16_t>>& variants, const EmbeddedFontImport::Extracted& program) {
    std::optional<std::optional<std::vector<std::optional<PDFGlyphInk::Box>>>> boxes;
    const auto boxOf = [&](uint16_t glyph) -> const PDFGlyphInk::Box* {
        if (!boxes) boxes = programGlyphBoxes(program);
        if (!*boxes || glyph >= (*boxes)->size() || !(**boxes)[glyph]) return nullptr;
        return &*(**boxes)[glyph];
    };
    const auto swash = [&](const std::u32string& letters, uint16_t glyph) {
        if (letters.size() > 3) return false;
        float top = -1e9f, bottom = 1e9f;
        for (const char32_t c : letters) {
            const auto at = reachedAtAll.find(c);
            const PDFGlyphInk::Box* b = u_isalpha(UChar32(c)) && at != reachedAtAll.end() ? boxOf(at->second) : nullptr;
            if (!b) return false;
            top = std::max(top, b->y1);
            bottom = std::min(bottom, b->y0);
        }
        const PDFGlyphInk::Box* drawn = boxOf(glyph);
        if (!drawn) return false;
        if (drawn->y1 >= top + kSwashReach || drawn->y0 <= bottom - kSwashReach) return true;
        // Letters set side by side at their advances whose ink reaches that
        // far into the next one's (an italic's f, its hook and tail leaning
        // over its neighbours) cross where the ligature's glyph joins them.
        for (size_t k = 0; k + 1 < letters.size(); ++k) {
            const uint16_t a = reachedAtAll.at(letters[k]), b = reachedAtAll.at(letters[k + 1]);
            const auto advance = advances.find(a);
            if (advance != advances.end() && advance->second > 0 &&
                boxOf(a)->x1 >= advance->second + boxOf(b)->x0 + kLeaningReach)
                return true;
        }
        return false;
    };
    std::set<char32_t> several;
    for (const auto& [code, variant] : variants) several.insert(variant.first);
    std::map<char32_t, uint16_t> reached;
    for (const auto& [c, glyph] : reachedAtAll) {
        const auto advance = advances.find(glyph);
        if (advance == advances.end() || advance->second > 0 || !u_isalpha(UChar32(c)) || isCombiningSign(c))
            reached.emplace_hint(reached.end(), c, glyph);
    }
    std::map<uint32_t, PDFArabicGlyphs::Cluster> out;
    for (const auto& [code, glyph] : glyphOfCode) {
        const std::string* t = text.find(code);
        if (!t || t->empty()) continue;
        const std::u32string scalars = scalarsOf(*t);
        if (scalars.size() < 2 || scalars.size() > 8) continue;
        // Marks that one glyph draws together sit over a letter as one.
        const bool marks = onlyMarks(scalars);
        if (marksOnly && !marks) continue;
        bool whole = false, plain = true;
        for (size_t k = 0; k < scalars.size(); ++k) {
            const char32_t c = scalars[k];
            if (base::isWhiteSpaceOrNewline(c) || (isArabicScalar(c) && !marks) ||
                EmbeddedFontImport::isGlyphWithoutText(c))
                plain = false;
            if (k > 0 && isCombiningSign(c)) whole = true;
            if (!reached.count(c) || several.count(c)) whole = true;
        }
        if (plain && !whole && !marks) whole = swash(scalars, glyph);
        if (!plain || !whole) continue;
        const auto once = std::find_if(scalars.begin(), scalars.end(),
                                       [&](char32_t c) { return std::count(scalars.begin(), scalars.end(), c) == 1; });
        if (once != scalars.end()) {
            out.emplace(code, PDFArabicGlyphs::Cluster{scalars, *once, glyph});
            continue;
        }
        // One letter twice over (the ff ligature of a subset without f): its
        // first one draws the glyph, the other in a run of its own
        // (pdfClusterRuns) draws nothing.
        if (std::count(scalars.begin(), scalars.end(), scalars.front()) == ptrdiff_t(scalars.size()) &&
            !reached.count(scalars.front()))
            out.emplace(code, PDFArabicGlyphs::Cluster{scalars, scalars.front(), glyph});
    }
    return out;
}

// The codes of a font whose text holds a character (not white space, not a
// control or ignorable one) that its face reaches no glyph for, and that are
// not drawn with a glyph of their own (a cluster) or joined from Arabic
// letters: the face draws its .notdef glyph for that character. Nothing when
// there are none.
std::shared_ptr<const std::set<uint32_t>> codesDrawnAsBoxes(const PDFArabicGlyphs& byCode, const PDFCodeTextMap& text,
                                                            const PDFArabicGlyphs* arabic) {
    std::set<uint32_t> out;
    for (const auto& [code, glyph] : byCode.glyphOfCode) {
        if (byCode.clusterOfCode.count(code)) continue;
        if (arabic && (arabic->letterOfCode.count(code) || arabic->wordOfCode.count(code))) continue;
        const std::string* t = text.find(code);
        if (!t) continue;
        for (size_t i = 0; i < t->size();) {
            const base::Utf8Step step = base::utf8Step(*t, i);
            if (step.length == 0) break;
            i += step.length;
            const char32_t c = step.scalar;
            if (base::isWhiteSpaceOrNewline(c) || pdfIsControlCharacter(c) ||
                u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
                continue;
            if (!byCode.glyphs.glyphOfScalar.count(c)) {
                out.insert(code);
                break;
            }
        }
    }
    if (out.empty()) return nullptr;
    return std::make_shared<const std::set<uint32_t>>(std::move(out));
}

// A writer that shapes a cluster itself (WeasyPrint's Devanagari) gives its
// whole text to the glyph of its consonant ("फि" to the glyph of फ) and none
// to the glyph of the sign it draws before it (the vowel sign i, drawn left
// of its consonant). Drawn by their characters, such a cluster would show
// the sign's glyph after the consonant and not where the page has it. Each
// glyph the page draws without text is drawn through the character that
// stands for it (EmbeddedFontImport::glyphWithoutTextCharacter), and the
// signs that follow a consonant's own glyph in its text, which no code
// gives alone and whose own glyph is one of those drawn without text, are
// drawn as nothing of no advance: the cluster shows the page's glyphs in the
// page's order and reads as its text. Composite fonts whose codes are their
// CIDs only; none where a glyph is given a whole Arabic word (whose letters
// are joined from the word's text instead).
struct ClusterSigns {
    std::map<int64_t, char32_t> drawnWithoutText;  // code → the character standing for its glyph
    std::set<char32_t> signs;
    // The consonants of such clusters that no code gives alone, with their
    // own glyphs, which the codes of those clusters draw.
    std::map<char32_t, uint16_t> letters;
};

ClusterSigns clusterSignsOf(const PDFDocument2& doc, const PDFDict& font, const EmbeddedFontImport::Extracted& program,
                            const PDFCodeTextMap& text) {
    ClusterSigns out;
    std::vector<int64_t> silent, clusters;
    for (const auto& [code, t] : text.codes) {
        if (t.empty()) {
            silent.push_back(code);
            continue;
        }
        const base::Utf8Step first = base::utf8Step(t, 0);
        if (first.length == t.size()) continue;
        if (arabicWordOf(t)) return {};
        clusters.push_back(code);
    }
    if (silent.empty()) return out;
    std::set<uint32_t> silentGlyphs;
    for (const auto& [code, glyph] : codeGlyphsOf(doc, font, true, program, silent)) {
        if (!glyph.draws) continue;
        const auto c = EmbeddedFontImport::glyphWithoutTextCharacter(code);
        if (!c) continue;
        out.drawnWithoutText.emplace(code, *c);
        silentGlyphs.insert(glyph.glyph);
    }
    if (out.drawnWithoutText.empty() || clusters.empty()) return out;
    const auto own = EmbeddedFontImport::unicodeGlyphs(program.data);
    if (!own) return out;
    // The characters some code gives alone, asked about only for a map that
    // has both silent codes and clusters (most maps have neither).
    std::set<char32_t> alone;
    for (const auto& [code, t] : text.codes)
        if (const base::Utf8Step first = base::utf8Step(t, 0); first.length != 0 && first.length == t.size())
            alone.insert(first.scalar);
    for (const auto& [code, glyph] : codeGlyphsOf(doc, font, true, program, clusters)) {
        const std::string& t = *text.find(code);
        const base::Utf8Step first = base::utf8Step(t, 0);
        const auto ownFirst = own->find(first.scalar);
        if (first.length == 0 || ownFirst == own->end() || ownFirst->second != glyph.glyph) continue;
        if (!alone.count(first.scalar)) out.letters.emplace(first.scalar, ownFirst->second);
        for (size_t i = first.length; i < t.size();) {
            const base::Utf8Step step = base::utf8Step(t, i);
            if (step.length == 0) break;
            i += step.length;
            const auto ownSign = own->find(step.scalar);
            if (isCombiningSign(step.scalar) && !alone.count(step.scalar) && ownSign != own->end() &&
                silentGlyphs.count(ownSign->second))
                out.signs.insert(step.scalar);
        }
    }
    return out;
}

// Whether a character is of Myanmar or of its extensions.
bool isMyanmarCharacter(char32_t c) {
    return (c >= 0x1000 && c <= 0x109F) || (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F);
}

// A writer that shapes an Indic script itself may know no text for some of
// its glyphs and give them U+FFFD (cairo's conjuncts and the vowel sign i
// drawn before them), leaving it to a span to say what such a cluster reads.
// Its characters need not be any the map's clusters hold, and each that no
// glyph of the span carries is drawn as nothing: the letters and signs of
// the scripts of the clusters, for a map that gives some code U+FFFD.
// A word processor that shapes Myanmar leaves such glyphs out of its map
// instead (they read as glyphs without text), and draws a kinzi, a letter
// written with the asat and the virama, as one mark over the consonant
// after it (or over a dotted circle): the letter takes the mark, and the two
// signs are drawn as nothing. For a map of Myanmar clusters that leaves a
// drawn glyph out, those two signs. None otherwise.
std::set<char32_t> spareClusterBlanks(const std::map<uint32_t, PDFArabicGlyphs::Cluster>& clusters,
                                      const PDFCodeTextMap& text) {
    std::set<char32_t> out;
    const bool unknown = std::any_of(text.codes.begin(), text.codes.end(), [](const auto& e) {
        const base::Utf8Step step = base::utf8Step(e.second, 0);
        return e.second == "\uFFFD" || (step.length > 0 && step.length == e.second.size() &&
                                        EmbeddedFontImport::isGlyphOfUnknownText(step.scalar));
    });
    const bool leftOut = std::any_of(text.codes.begin(), text.codes.end(), [](const auto& e) {
        const base::Utf8Step step = base::utf8Step(e.second, 0);
        return step.length > 0 && step.length == e.second.size() && EmbeddedFontImport::isGlyphWithoutText(step.scalar);
    });
    if (!unknown && !leftOut) return out;
    std::set<char32_t> blocks;  // the first character of each block of 128
    bool myanmar = false;
    for (const auto& [code, cluster] : clusters)
        for (const char32_t c : cluster.text) {
            if (c >= 0x0900 && c <= 0x0DFF) blocks.insert(c & ~char32_t(0x7F));
            myanmar |= isMyanmarCharacter(c);
        }
    if (unknown)
        for (const char32_t block : blocks)
            for (char32_t c = block; c < block + 0x80; ++c)
                if (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK)) out.insert(c);
    if (myanmar && leftOut) out.insert({U'\u103A', U'\u1039'});
    return out;
}

// The face with a glyph that draws nothing and takes no room after its last
// one for each of the characters, and those glyphs; nothing for a face whose
// glyph table does not read.
std::optional<std::pair<EmbeddedFontImport::Extracted, std::map<char32_t, uint16_t>>> withBlankGlyphsFor(
    const EmbeddedFontImport::Extracted& program, const std::set<char32_t>& characters) {
    if (size_t(program.numGlyphs) + characters.size() > 0xFFFF) return std::nullopt;
    auto grown = EmbeddedFontImport::withBlankGlyphs(program, characters.size());
    if (!grown) return std::nullopt;
    std::map<char32_t, uint16_t> blanks;
    for (const char32_t c : characters) blanks.emplace(c, uint16_t(program.numGlyphs + int(blanks.size())));
    return std::pair{std::move(*grown), std::move(blanks)};
}

// The share of a cluster's advance each character drawn as nothing takes,
// in thousandths of an em: room enough that a reader of the text placing
// characters by widths rounded to thousandths keeps them inside the cluster.
constexpr double kClusterShare = 50;
// The share of a character a cluster holds more than once (the f of ffi):
// readers take a letter drawn again less than a tenth of an em from a like
// one for a second drawing of it (fake bold) and keep one of the two.
constexpr double kRepeatedClusterShare = 120;

// Shares the advance of each cluster whose glyph is wide enough between its
// carrier and its other characters `drawnAsNothing` (PDFArabicGlyphs::Cluster),
// in copies added to the table's program; the clusters stay as they are when
// the program does not take them. Signs the face itself draws as nothing
// after their consonant keep their glyph of no advance inside clusters too,
// so that their objects and the clusters' share copies of the face.
void shareClusterAdvances(PDFArabicGlyphs& table, const std::set<char32_t>& drawnAsNothing) {
    if (!table.program) return;
    auto metrics = EmbeddedFontImport::glyphAdvanceUnits(*table.program);
    if (!metrics) return;
    // A wrapped CFF program's advances are the wrapper's placeholder: its
    // clusters' glyphs are as wide as the PDF gives their codes.
    if (table.program->kind == EmbeddedFontImport::SourceKind::wrappedCFF)
        for (const auto& [code, cluster] : table.clusterOfCode)
            if (const auto w = table.glyphs.advanceOfGlyph.find(cluster.glyph);
                w != table.glyphs.advanceOfGlyph.end() && cluster.glyph < metrics->advances.size() &&
                std::isfinite(w->second) && w->second >= 0 && w->second * metrics->unitsPerEm / 1000 <= 0xFFFF)
                metrics->advances[cluster.glyph] = uint16_t(std::lround(w->second * metrics->unitsPerEm / 1000));
    const int share = std::max(1, int(std::lround(kClusterShare / 1000 * metrics->unitsPerEm)));
    const int repeatedShare = std::max(share, int(std::lround(kRepeatedClusterShare / 1000 * metrics->unitsPerEm)));
    // A character's share, the same in every cluster: wider for one that
    // some cluster draws as nothing and holds more than once.
    std::set<char32_t> repeated;
    for (const auto& [code, cluster] : table.clusterOfCode)
        for (const char32_t c : cluster.text)
            if (c != cluster.carrier && std::count(cluster.text.begin(), cluster.text.end(), c) > 1) repeated.insert(c);
    const auto shareOf = [&](char32_t c) { return repeated.count(c) ? repeatedShare : share; };
    struct Shared {
        PDFArabicGlyphs::Cluster* cluster;
        int before, after;  // font units of the shares before and after the carrier
    };
    // A character takes a share in every cluster it is drawn as nothing in,
    // or in none: one copy of the face draws it one way only. One in a
    // cluster too narrow for the shares (a reph of no advance) keeps its
    // glyph of no advance everywhere.
    std::set<char32_t> blanks = drawnAsNothing;
    std::vector<Shared> shared;
    for (bool changed = true; changed;) {
        changed = false;
        shared.clear();
        for (auto& [code, cluster] : table.clusterOfCode) {
            int before = 0, after = 0;
            bool past = false;
            for (const char32_t c : cluster.text) {
                if (c == cluster.carrier) past = true;
                else if (blanks.count(c))
                    (past ? after : before) += shareOf(c);
            }
            const int n = before + after;
            if (n == 0) continue;
            if (cluster.glyph >= metrics->advances.size() || metrics->advances[cluster.glyph] < n + share) {
                for (const char32_t c : cluster.text) changed |= c != cluster.carrier && blanks.erase(c) > 0;
                continue;
            }
            shared.push_back({&cluster, before, after});
        }
    }
    if (shared.empty()) return;
    const size_t base = metrics->advances.size();
    std::vector<EmbeddedFontImport::PlacedGlyph> added;
    std::map<char32_t, uint16_t> shareGlyphs;
    for (const char32_t c : blanks) {
        shareGlyphs.emplace(c, uint16_t(base + added.size()));
        added.push_back({std::nullopt, 0, uint16_t(shareOf(c))});
    }
    std::map<std::tuple<uint16_t, int, int>, uint16_t> copyOf;
    std::map<uint16_t, std::pair<uint16_t, double>> sharedCopyOf;
    std::vector<std::pair<PDFArabicGlyphs::Cluster*, uint16_t>> carriers;
    for (const Shared& s : shared) {
        const uint16_t g = s.cluster->glyph;
        const int n = s.before + s.after;
        const auto [at, fresh] = copyOf.try_emplace({g, s.before, s.after}, uint16_t(base + added.size()));
        if (fresh) {
            added.push_back({g, -s.before, uint16_t(metrics->advances[g] - n)});
            sharedCopyOf.emplace(at->second, std::pair(g, n * 1000.0 / metrics->unitsPerEm));
        }
        carriers.emplace_back(s.cluster, at->second);
    }
    if (base + added.size() > 0xFFFF) return;
    auto grown = EmbeddedFontImport::withGlyphsAt(*table.program, added);
    if (!grown) return;
    table.program = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*grown));
    table.shareOfScalar = std::move(shareGlyphs);
    table.sharedCopyOf = std::move(sharedCopyOf);
    for (const auto& [cluster, copy] : carriers) cluster->shared = copy;
}

}  // namespace

EmbeddedFontImport::TextGlyphs pdfEmbeddedTextGlyphs(const PDFDocument2& doc, const PDFDict& font,
                                                    const PDFLoadedFont& loaded) {
    if (!loaded.embedded) return {};
    ProgramGlyphsByCode own(*loaded.embedded, trueTypeNamedCodes(doc, font));
    return textGlyphsOf(doc, font, loaded, own);
}

namespace {

// The codes of a Type 3 font whose text the face of its glyphs draws with
// another glyph or none: the face reaches one glyph per character, so of two
// codes that read as one letter (an Arabic letter in its joining forms) only
// one is reached, and it has no rules that would draw a cluster of signs
// (a conjunct, a vowel sign with its letter) as the one glyph the page shows.
// A code the map gives the replacement character has no text to be drawn by.
// Ligatures of letters (fi) are left to the face.
std::set<uint32_t> type3CodesOutsideFace(const PDFCodeTextMap& text, const std::map<uint32_t, uint16_t>& glyphOfCode,
                                         const EmbeddedFontImport::TextGlyphs& reached) {
    std::set<uint32_t> out;
    for (const auto& [code, glyph] : glyphOfCode) {
        const std::string* t = text.find(code);
        if (!t || t->empty() || base::trimWhiteSpaceAndNewlines(*t).empty()) continue;
        const std::u32string scalars = scalarsOf(*t);
        if (scalars.empty()) continue;
        const bool unknown = std::find(scalars.begin(), scalars.end(), char32_t(0xFFFD)) != scalars.end();
        if (scalars.size() == 1 && !unknown) {
            const auto at = reached.glyphOfScalar.find(scalars[0]);
            if (at == reached.glyphOfScalar.end() || at->second != glyph) out.insert(code);
            continue;
        }
        const bool signs = std::any_of(scalars.begin(), scalars.end(), isCombiningSign);
        if (unknown || signs) out.insert(code);
    }
    return out;
}

// A Type 3 font whose glyphs with characters are bitmaps or filled outlines
// draws its text in a face made of those glyphs: the page's glyphs at the
// page's advances, and still text, as large as the font's text is told to be.
// Any other Type 3 font is left as it is.
void useType3GlyphFace(const PDFDocument2& doc, const PDFDict& font, PDFLoadedFont& f) {
    if (!f.type3 || !f.unicodeMap || f.embedded || !(f.type3->textSizeScale > 0)) return;
    const PDFObj encoding = doc.resolve(font.get("Encoding"));
    const PDFDict* e = dictionaryLike(encoding);
    if (!e) return;
    std::map<uint32_t, std::string> names;
    forEachPDFDifference(doc, *e, [&](int64_t code, const std::string& name) {
        if (code >= 0 && code <= 0xFF) names.insert_or_assign(uint32_t(code), name);
    });
    std::vector<PDFType3FaceGlyph> glyphs;
    for (const auto& [code, name] : names) {
        const auto proc = f.type3->charProcs.find(code);
        const std::string* text = f.unicodeMap->find(code);
        if (proc == f.type3->charProcs.end() || !text || text->empty()) continue;
        const double* width = f.widths ? f.widths->find(code) : nullptr;
        glyphs.push_back({code, name, proc->second, width ? *width : 0,
                          base::trimWhiteSpaceAndNewlines(*text).empty()});
    }
    std::map<uint32_t, PDFType3Font::LostGlyph> lost;
    auto face = pdfType3GlyphFace(doc, *f.type3, glyphs, &lost);
    if (!face) return;
    // The face's advances are in its own em.
    PDFLoadedFont faced = f;
    faced.embedded = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*face));
    if (f.widths) {
        PDFCodeWidthMap widths;
        for (const auto& [code, w] : f.widths->codes) widths.set(code, w / f.type3->textSizeScale);
        faced.widths = std::make_shared<const PDFCodeWidthMap>(std::move(widths));
    }
    ProgramGlyphsByCode own(*faced.embedded);
    std::map<uint32_t, uint16_t> glyphOfCode;
    const EmbeddedFontImport::TextGlyphs reached = textGlyphsOf(doc, font, faced, own, nullptr, &glyphOfCode);
    if (reached.glyphOfScalar.empty()) return;
    auto drawn = EmbeddedFontImport::withTextGlyphs(*faced.embedded, reached);
    if (!drawn) return;
    f.embedded = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*drawn));
    std::set<uint32_t> outside = type3CodesOutsideFace(*f.unicodeMap, glyphOfCode, reached);
    // A font of which the face misses many codes (a shaper's glyphs of an
    // Indic script) would be drawn as text in pieces between them, which
    // the text assembly joins and lays out again away from the page's places.
    size_t read = 0;
    for (const auto& [code, glyph] : glyphOfCode)
        if (const std::string* t = f.unicodeMap->find(code); t && !base::trimWhiteSpaceAndNewlines(*t).empty()) ++read;
    const bool drawnFromProcedures = f.type3->drawnFromProcedures || (!outside.empty() && 8 * outside.size() >= read);
    if (outside != f.type3->codesOutsideFace || drawnFromProcedures != f.type3->drawnFromProcedures || !lost.empty() ||
        !f.type3->lostGlyphs.empty()) {
        auto type3 = std::make_shared<PDFType3Font>(*f.type3);
        type3->codesOutsideFace = std::move(outside);
        type3->drawnFromProcedures = drawnFromProcedures;
        type3->lostGlyphs = std::move(lost);
        f.type3 = std::move(type3);
    }
}

// A TrueType font without an Encoding whose ToUnicode map leaves codes out
// (a PostScript round trip leaves out the Myanmar signs a chart sets on
// dotted circles), or that has no map, whose codes 0x80 to 0x9F are no
// Latin-1 text: readers show such a code as WinAnsiEncoding names it, 0x68
// as "h", 0xBD as "½", 0x93 as "“". Its glyph is drawn through the character
// that stands for a glyph without text, so that a span giving its text of
// its own finds it; shown outside such a span it reads as that name, and the
// face draws the named character with the code's glyph. Codes the encoding names
// nothing (controls) or whose named character another glyph draws stay
// glyphs without text, and so do codes the map gives control characters
// (`givenControls`): the map says what they are, and it is no letter.
std::shared_ptr<const PDFCodeTextMap> encodingReadingsOf(const PDFCodeTextMap& text,
                                                         const std::map<int64_t, std::string>& givenControls,
                                                         const std::map<uint32_t, uint16_t>& glyphOfCode,
                                                         EmbeddedFontImport::TextGlyphs& glyphs) {
    const auto named = pdfBaseEncodingTable("WinAnsiEncoding");
    PDFCodeTextMap out;
    for (const auto& [code, glyph] : glyphOfCode) {
        if (givenControls.count(code)) continue;
        const std::string* own = text.find(code);
        const std::string* reading = named->find(code);
        if (!own || !reading || *own != utf8Of(kPDFUnmappedGlyphBase + code)) continue;
        const base::Utf8Step step = base::utf8Step(*reading, 0);
        if (step.length == 0 || step.length != reading->size() || base::isWhiteSpaceOrNewline(step.scalar)) continue;
        const auto [at, added] = glyphs.glyphOfScalar.try_emplace(step.scalar, glyph);
        if (!added && at->second != glyph) continue;
        out.set(code, *reading);
    }
    if (out.empty()) return nullptr;
    return std::make_shared<const PDFCodeTextMap>(std::move(out));
}

}  // namespace

PDFLoadedFont readPDFFont(const PDFDocument2& doc, const PDFDict& d) {
    PDFLoadedFont f;
    const PDFObj toUnicode = doc.resolve(d.get("ToUnicode"));
    PDFObj encoding = doc.resolve(d.get("Encoding"));
    // A CMap of a composite font's own that makes every code its CID is the
    // identity.
    if (d.get("Subtype").isName("Type0") && isOwnIdentityCMap(doc, encoding)) encoding = PDFObj::makeName("Identity-H");
    const std::string* encodingName = encoding.asName();
    // An identity CMap names no codes of a simple font, whose codes are one
    // byte each whatever its Encoding says: it counts as no Encoding.
    if (encodingName && encodingName->rfind("Identity", 0) == 0 && !d.get("Subtype").isName("Type0")) {
        encoding = PDFObj();
        encodingName = nullptr;
    }
    const bool identity = encodingName && encodingName->rfind("Identity", 0) == 0;
    f.twoByte = d.get("Subtype").isName("Type0") || identity;

    // The code-to-text table: the ToUnicode map, else the encoding's table.
    std::optional<PDFBytes> cmap;
    if (toUnicode.isStream()) cmap = doc.decodeStreamData(toUnicode);
    const PDFDict* encodingDict = dictionaryLike(encoding);
    // The text the font's encoding gives its codes. TeX's math fonts name
    // their symbols only in the program's own encoding: code 0 of CMSY is
    // the minus sign, 58 of CMMI a period.
    const bool type3 = d.get("Subtype").isName("Type3");
    const auto encodingTable = [&]() -> std::shared_ptr<const PDFCodeTextMap> {
        if (encodingName) return pdfBaseEncodingTable(*encodingName);
        // A Type 3 glyph is whatever its procedure draws: only the names of
        // its Differences say which character it is, never its code alone.
        static const PDFCodeTextMap kNoCharacters;
        auto builtIn = type3 ? nullptr : type1BuiltInTable(doc, d);
        // A simple font that embeds no program has the encoding of the face
        // it names: the symbol fonts' own, else the standard one (readers
        // show 0x27 as U+2019 and 0xD0 as the em dash there).
        if (!builtIn && !type3 && !d.get("Subtype").isName("Type0") && !pdfFontEmbedsAProgram(doc, d)) {
            if (const std::string* name = doc.resolve(d.get("BaseFont")).asName())
                builtIn = standardSymbolEncoding(*name);
            if (!builtIn) builtIn = standardEncodingTable();
        }
        if (encodingDict && type3) return type3DifferencesTable(doc, d, *encodingDict, kNoCharacters);
        if (encodingDict) return applyPDFDifferences(doc, *encodingDict, builtIn.get());
        return builtIn;
    };
    // The font's table, mended in place while this font alone holds it (a
    // table made here); a shared one is copied first. Writers map whole code
    // spaces, and a mend changes a few codes of them.
    std::shared_ptr<PDFCodeTextMap> ownMap;
    const auto mendedMap = [&]() -> PDFCodeTextMap& {
        if (!ownMap || ownMap != f.unicodeMap || ownMap.use_count() != 2) {
            ownMap =
                f.unicodeMap ? std::make_shared<PDFCodeTextMap>(*f.unicodeMap) : std::make_shared<PDFCodeTextMap>();
            f.unicodeMap = ownMap;
        }
        return *ownMap;
    };
    if (cmap) {
        PDFCodeTextMap map = parseToUnicodeCMap(base::repairUtf8(cmap->view()));
        // Writers list only some codes of a simple font in its ToUnicode map
        // (Ghostscript leaves out the period of a math font); the others
        // read as the encoding names them.
        if (!f.twoByte && !map.empty())
            if (const auto named = encodingTable())
                for (const auto& [code, text] : named->codes)
                    if (!map.find(code)) map.set(code, text);
        ownMap = std::make_shared<PDFCodeTextMap>(std::move(map));
        f.unicodeMap = ownMap;
    } else if (encodingName && pdfBaseEncodingTable(*encodingName)) {
        f.unicodeMap = pdfBaseEncodingTable(*encodingName);
    } else if (encodingName) {
        f.predefinedCMap = predefinedCMapForEncoding(*encodingName);
        if (!f.predefinedCMap && identity) f.twoByteWithoutToUnicode = true;
    } else {
        f.unicodeMap = encodingTable();
    }
    const bool composite = d.get("Subtype").isName("Type0");

    f.widths = readPDFFontWidths(doc, d);
    if (type3) {
        f.type3 = readType3Font(doc, d, f.unicodeMap.get());
        f.widths = widthsInTextSpace(std::move(f.widths), f.type3->fontMatrix);
        useType3GlyphFace(doc, d, f);
    }
    const PDFObj baseFont = doc.resolve(d.get("BaseFont"));
    std::string rawBaseFont;
    if (const std::string* n = baseFont.asName(); n && !n->empty()) {
        rawBaseFont = *n;
        f.baseFontName = stripPDFSubsetPrefix(*n);
    }
    std::optional<int> programWeight;
    auto program = pdfEmbeddedFontProgram(doc, d);
    if (!program) f.programUnread = pdfFontEmbedsAProgram(doc, d);
    // A ToUnicode map that gives one glyph several words and others nothing
    // maps runs of text, not glyphs: WeasyPrint gives each run's text to the
    // first glyph it draws, glyph by glyph, so a glyph drawn first in another
    // run reads as that run wherever it stands, and the run's text is drawn
    // again. The program's own characters stand for its glyphs instead; a code
    // the program gives none keeps a text of one word.
    if (composite && identity && program && f.unicodeMap && pdfToUnicodeMapsRuns(*f.unicodeMap)) {
        const SourceDict source = descendantOrSelf(doc, d);
        PDFCodeTextMap own = compositeProgramText(doc, *source.dict, *program);
        if (!own.empty()) {
            for (const auto& [code, text] : f.unicodeMap->codes)
                if (!own.find(code) && !pdfTextIsSeveralWords(text)) own.set(code, text);
            f.unicodeMap = std::make_shared<const PDFCodeTextMap>(std::move(own));
        }
    }
    // A composite font whose codes are its CIDs says through its program which
    // character each CID draws, where its ToUnicode map leaves a code out; and
    // without any ToUnicode map, through its character collection too.
    if (composite && identity && program && f.unicodeMap && !f.unicodeMap->empty()) {
        const SourceDict source = descendantOrSelf(doc, d);
        std::vector<int64_t> leftOut;
        const PDFCodeTextMap programText = compositeProgramText(doc, *source.dict, *program);
        for (const auto& [cid, text] : programText.codes)
            if (!f.unicodeMap->find(cid)) leftOut.push_back(int64_t(cid));
        // A subset keeps the program's whole `cmap` and empties the glyphs
        // the page does not draw, leaving them no outline and no advance: a
        // character its `cmap` sends to such a glyph (a lam-alef ligature
        // the page draws from a lam and an alef) is not drawn by it. White
        // space draws nothing anyway and keeps its glyph, which the page's
        // widths set.
        const auto advances = leftOut.empty() ? std::nullopt : EmbeddedFontImport::glyphAdvanceUnits(*program);
        const auto reached = codeGlyphsOf(doc, *source.dict, true, *program, leftOut);
        for (const int64_t cid : leftOut) {
            const std::string& text = *programText.find(cid);
            if (const auto g = reached.find(cid); g != reached.end() && !g->second.draws && advances &&
                                                  g->second.glyph < advances->advances.size() &&
                                                  advances->advances[g->second.glyph] == 0 &&
                                                  !base::isWhiteSpaceOrNewline(base::utf8Step(text, 0).scalar))
                continue;
            mendedMap().set(cid, text);
        }
        if (f.widths)
            f.unicodeMap =
                withCompositeGlyphsWithoutText(std::move(f.unicodeMap), doc, *source.dict, *program, *f.widths);
    }
    if (composite && identity && (!f.unicodeMap || f.unicodeMap->empty())) {
        if (auto text = compositeFallbackText(doc, d, program ? &*program : nullptr)) {
            f.unicodeMap = std::move(text);
            f.twoByteWithoutToUnicode = false;
        } else if (f.unicodeMap) {
            f.unicodeMap.reset();
            f.twoByteWithoutToUnicode = true;
        }
        if (f.twoByteWithoutToUnicode && program) withGlyphsWithoutAnyText(f, doc, d, *program);
    }
    // Codes that go to CIDs through a CMap of their own (embedded, or
    // predefined and not one of the Unicode and Shift-JIS ones read directly).
    if (composite && !identity && !f.predefinedCMap) {
        std::shared_ptr<const PDFCIDCMap> cidMap;
        if (encoding.isStream()) {
            if (const auto bytes = doc.decodeStreamData(encoding))
                cidMap = std::make_shared<const PDFCIDCMap>(
                    parsePDFCIDCMap(base::repairUtf8(bytes->view()), &pdfPredefinedCIDCMap));
        } else if (encodingName) {
            cidMap = pdfPredefinedCIDCMap(*encodingName);
        }
        if (cidMap && !cidMap->ranges.empty()) {
            const auto toUnicode = cmap ? f.unicodeMap : nullptr;
            applyCIDCMap(f, doc, d, *cidMap, toUnicode.get(), program ? &*program : nullptr);
        } else if (!cmap) {
            // An encoding that says nothing of the codes: no text to guess.
            f.unicodeMap.reset();
            f.twoByteWithoutToUnicode = true;
        }
    }
    // Codes whose ToUnicode text is only control characters still draw their
    // glyph, and read as no letter: through the character that stands for a
    // glyph without text, which the embedded face maps to it, else as the
    // encoding names the code. So do codes whose text is one white-space
    // character where their glyph draws something.
    std::map<int64_t, std::string> controlText;
    if (cmap && f.unicodeMap)
        for (const auto& [code, text] : f.unicodeMap->codes)
            if (onlyControlCharacters(text)) controlText.emplace(code, text);
    std::set<int64_t> blankControls;
    if (program && !controlText.empty())
        blankControls = blankControlCodes(doc, d, composite, *program, controlText, f.widths.get());
    if (cmap && f.unicodeMap && program)
        for (const int64_t code : spaceCodesThatDraw(doc, d, composite, *program, *f.unicodeMap))
            controlText.emplace(code, *f.unicodeMap->find(code));
    if (!controlText.empty()) {
        PDFCodeTextMap& map = mendedMap();
        for (const int64_t code : blankControls) {
            map.set(code, " ");
            controlText.erase(code);
        }
        const auto named = composite || f.twoByte ? nullptr : encodingTable();
        for (const auto& [code, text] : controlText) {
            const std::string* byName = named ? named->find(code) : nullptr;
            if (byName && onlyControlCharacters(*byName)) byName = nullptr;
            const auto unmapped = program ? EmbeddedFontImport::glyphWithoutTextCharacter(code) : std::nullopt;
            if (unmapped) map.set(code, utf8Of(*unmapped));
            else if (byName) map.set(code, *byName);
        }
    }
    // Codes of a simple font that read as the replacement character, where
    // several do (a layout program's small capitals and ligatures), draw
    // their own glyphs through characters that stand for them and still read
    // as that character: through the one character they all drew the first
    // one's glyph, at its advance.
    std::vector<int64_t> unknownText;
    if (cmap && f.unicodeMap && program && !composite && !f.twoByte) {
        for (const auto& [code, text] : f.unicodeMap->codes)
            if (text == "\uFFFD") unknownText.push_back(code);
        if (unknownText.size() < 2) unknownText.clear();
        for (const int64_t code : unknownText)
            if (const auto c = EmbeddedFontImport::glyphOfUnknownTextCharacter(code)) mendedMap().set(code, utf8Of(*c));
    }
    if (program) {
        programWeight = EmbeddedFontImport::weightClass(*program);
        f.embedded = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*program));
        // Clusters whose signs the page draws with glyphs given no text.
        std::map<char32_t, uint16_t> signBlanks;
        std::map<char32_t, uint16_t> clusterLetters;
        if (composite && identity && f.unicodeMap && f.embedded->kind == EmbeddedFontImport::SourceKind::fontFile2) {
            ClusterSigns cluster = clusterSignsOf(doc, d, *f.embedded, *f.unicodeMap);
            std::optional<std::pair<EmbeddedFontImport::Extracted, std::map<char32_t, uint16_t>>> empty;
            if (!cluster.signs.empty()) {
                empty = withBlankGlyphsFor(*f.embedded, cluster.signs);
                if (!empty) cluster = {};
            }
            if (!cluster.drawnWithoutText.empty()) {
                PDFCodeTextMap& map = mendedMap();
                for (const auto& [code, c] : cluster.drawnWithoutText) map.set(code, utf8Of(c));
            }
            if (empty) {
                f.embedded = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(empty->first));
                signBlanks = std::move(empty->second);
                clusterLetters = std::move(cluster.letters);
            }
        }
        ProgramGlyphsByCode ownGlyphs(*f.embedded, trueTypeNamedCodes(doc, d));
        if (!composite && !f.twoByte && !f.predefinedCMap) {
            // A CFF program's codes are the glyphs the PDF's Differences name
            // before its own encoding's: a code of a TeX symbol font that
            // the ToUnicode map leaves out, outside the program's standard
            // encoding (a delimiter's extension piece), read as its byte's
            // Latin-1 letter and was drawn as that letter in another face.
            std::optional<std::map<uint32_t, uint16_t>> drawn;
            if (f.embedded->kind == EmbeddedFontImport::SourceKind::wrappedCFF)
                if (const auto cff = EmbeddedFontImport::tableData(f.embedded->data, "CFF "))
                    drawn = simpleCFFGlyphsByCode(doc, d, *cff, f.unicodeMap.get(), ownGlyphs);
            f.unicodeMap = withUnmappedGlyphs(std::move(f.unicodeMap), ownGlyphs, drawn);
        }
        ArabicCodes arabic;
        std::map<uint32_t, uint16_t> glyphOfCode;
        EmbeddedFontImport::TextGlyphs glyphs = textGlyphsOf(doc, d, f, ownGlyphs, &arabic, &glyphOfCode);
        readBracketsAsDrawn(*f.embedded, glyphOfCode, f.unicodeMap, glyphs);
        for (const auto& [sign, blank] : signBlanks) glyphs.glyphOfScalar[sign] = blank;
        for (const auto& [letter, glyph] : clusterLetters) glyphs.glyphOfScalar.try_emplace(letter, glyph);
        if (!composite && !f.twoByte && f.unicodeMap && encoding.isNull() && d.get("Subtype").isName("TrueType"))
            f.encodingReadings = encodingReadingsOf(*f.unicodeMap, controlText, glyphOfCode, glyphs);
        const std::shared_ptr<const EmbeddedFontImport::Extracted> asItCame = f.embedded;
        // A control destination whose glyph the face cannot reach reads as
        // the encoding names its code, or as it came.
        if (!controlText.empty()) {
            const auto named = composite || f.twoByte ? nullptr : encodingTable();
            for (const auto& [code, text] : controlText) {
                const auto unmapped = EmbeddedFontImport::glyphWithoutTextCharacter(code);
                if (!unmapped || glyphs.glyphOfScalar.count(*unmapped)) continue;
                const std::string* byName = named ? named->find(code) : nullptr;
                mendedMap().set(code, byName && !onlyControlCharacters(*byName) ? *byName : text);
            }
        }
        // So does a code read as the replacement character: as that.
        for (const int64_t code : unknownText)
            if (const auto c = EmbeddedFontImport::glyphOfUnknownTextCharacter(code); c && !glyphs.glyphOfScalar.count(*c))
                mendedMap().set(code, "\uFFFD");
        // The font is handed on drawing the PDF's characters with the PDF's
        // glyphs; a program whose glyphs cannot be reached stays as it came.
        if (auto drawn = EmbeddedFontImport::withTextGlyphs(*f.embedded, glyphs)) {
            f.embedded = std::make_shared<const EmbeddedFontImport::Extracted>(std::move(*drawn));
            if (arabic.silent.empty()) arabic.words.clear();
            if (arabic.words.empty()) arabic.silent.clear();
            if ((!arabic.letters.empty() || !arabic.words.empty()) && (composite || !f.twoByte)) {
                PDFArabicGlyphs letters{asItCame, glyphs, {}, {}, {}, size_t(composite ? 2 : 1), {}, {}, {}, {}};
                letters.letterOfCode = std::move(arabic.letters);
                letters.wordOfCode = std::move(arabic.words);
                letters.glyphOfSilentCode = std::move(arabic.silent);
                f.arabic = std::make_shared<const PDFArabicGlyphs>(std::move(letters));
            }
            if (!glyphOfCode.empty() && (composite || !f.twoByte)) {
                PDFArabicGlyphs byCode{asItCame, glyphs, {}, {}, {}, size_t(composite ? 2 : 1), {}, {}, {}, {}};
                byCode.variantOfCode = variantCodes(glyphOfCode, f.unicodeMap ? f.unicodeMap : latin1Codes(), glyphs);
                // Clusters drawn with one glyph are drawn so by the text
                // objects that show them, in copies of the face whose
                // characters reach that glyph and nothing (PDFTextShow.h):
                // TrueType programs, and Type 1 and CFF programs (a TeX
                // subset holding a ligature but not its letters). In a face
                // that joins Arabic letters, only marks drawn together by one
                // glyph.
                if (f.unicodeMap && (asItCame->kind == EmbeddedFontImport::SourceKind::fontFile2 ||
                                     asItCame->kind == EmbeddedFontImport::SourceKind::wrappedCFF))
                    if (auto clusters = clusterCodes(glyphOfCode, *f.unicodeMap, glyphs.glyphOfScalar, glyphs.advanceOfGlyph,
                                                 bool(f.arabic),
                                                 byCode.variantOfCode, *asItCame);
                        !clusters.empty()) {
                        // The signs drawn as nothing already have glyphs of their own.
                        std::set<char32_t> blank;
                        for (const auto& [code, cluster] : clusters)
                            for (const char32_t c : cluster.text)
                                if ((c != cluster.carrier ||
                                     std::count(cluster.text.begin(), cluster.text.end(), c) > 1) &&
                                    !signBlanks.count(c))
                                    blank.insert(c);
                        std::set<char32_t> spare = spareClusterBlanks(clusters, *f.unicodeMap);
                        for (const char32_t c : blank) spare.erase(c);
                        for (const auto& [c, glyph] : signBlanks) spare.erase(c);
                        std::set<char32_t> grownFor = blank;
                        grownFor.insert(spare.begin(), spare.end());
                        byCode.blankOfScalar = signBlanks;
                        // A cluster's glyph, which no character of the face
                        // reaches, has the width the PDF gives its code: a
                        // wrapped CFF program has no advances of its own.
                        if (f.widths)
                            for (const auto& [code, cluster] : clusters)
                                if (const double* w = f.widths->widthOf(code))
                                    byCode.glyphs.advanceOfGlyph.try_emplace(cluster.glyph, *w);
                        if (grownFor.empty()) {
                            byCode.clusterOfCode = std::move(clusters);
                        } else if (auto grown = withBlankGlyphsFor(*asItCame, grownFor)) {
                            byCode.program =
                                std::make_shared<const EmbeddedFontImport::Extracted>(std::move(grown->first));
                            byCode.blankOfScalar.merge(grown->second);
                            byCode.spareBlanks = std::move(spare);
                            byCode.clusterOfCode = std::move(clusters);
                        }
                        shareClusterAdvances(byCode, blank);
                    }
                byCode.glyphOfCode = std::move(glyphOfCode);
                f.codeGlyphs = std::make_shared<const PDFArabicGlyphs>(std::move(byCode));
                f.glyphInk = std::make_shared<const PDFGlyphInk>(f.codeGlyphs);
                f.codesDrawnAsBoxes =
                    codesDrawnAsBoxes(*f.codeGlyphs, f.unicodeMap ? *f.unicodeMap : *latin1Codes(), f.arabic.get());
            }
        }
    }
    const PDFFontDescriptorValues descriptor = readPDFFontDescriptor(doc, d);
    f.style = resolvePDFFontStyle(rawBaseFont, descriptor.flags, descriptor.italicAngle, descriptor.stemV,
                                  programWeight);
    const bool drawnInASystemFace = !f.embedded && !type3 && !f.twoByte && !composite;
    const std::optional<std::string> standIn = drawnInASystemFace ? standInFamily(rawBaseFont, f.style) : std::nullopt;
    // A symbol font drawn in the face that stands in for it: that face's
    // glyphs are reached by code, and the text the codes read as is drawn
    // with them.
    const bool symbolic = standIn && f.unicodeMap && standardSymbolEncoding(rawBaseFont);
    if (!f.widths && drawnInASystemFace) {
        const std::string standard = stripPDFSubsetPrefix(rawBaseFont).value_or("");
        StandardFontWidths standardWidths =
            standardFontWidths(standard, f.unicodeMap.get(), f.style, standIn, symbolic);
        f.widths = std::move(standardWidths.widths);
        f.widthsOfAnotherFace = standardWidths.ofAnotherFace;
    }
    if (drawnInASystemFace && !f.programUnread)
        f.embedded = symbolic ? symbolStandInProgram(*standIn, *f.unicodeMap, standardSymbolEncoding(rawBaseFont).get())
                              : standInProgram(stripPDFSubsetPrefix(rawBaseFont).value_or(""), f.style, standIn);
    f.standIn = drawnInASystemFace && f.embedded && !symbolic;
    std::optional<bool> fixedPitch;
    if (descriptor.flags) fixedPitch = (*descriptor.flags & 1) != 0;
    f.isMono = pdfFontIsMonospaced(rawBaseFont, fixedPitch, f.widths.get());
    // A Type 3 font's glyphs are as large as its procedures declare, whatever
    // face its text is drawn in.
    if (f.type3) f.glyphInk = type3GlyphInk(doc, *f.type3);
    return f;
}

PDFFontTables loadPDFFont(const PDFDocument2& doc, const PDFDict& resources) {
    const PDFObj fonts = doc.resolve(resources.get("Font"));
    const PDFDict* fontDict = dictionaryLike(fonts);
    if (!fontDict) return {};
    return loadPDFFontDictionary(doc, *fontDict);
}

namespace {

// What damage did to the objects a font is read from, in words: the first
// of the font dictionary, its descendant, their descriptors, the programs,
// the ToUnicode map, the encoding and the widths that damage cut short, or
// a stream that reads as its dictionary alone. Empty for a font read whole.
std::string pdfFontDamage(const PDFDocument2& doc, const PDFObj& value, const PDFDict& font) {
    if (std::string own = doc.damageOf(value); !own.empty()) return own;
    const auto of = [&](const PDFDict& d, std::string_view key, bool stream) -> std::string {
        const PDFObj* v = d.find(key);
        if (!v) return {};
        std::string why = doc.damageOf(*v);
        if (why.empty() && stream && v->isRef() && doc.resolve(*v).isDict())
            why = "object " + std::to_string(v->asRef()->num) + " is no stream";
        return why.empty() ? why : std::string(key) + " " + why;
    };
    const auto ofFont = [&](const PDFDict& d) -> std::string {
        for (const auto& [key, stream] : {std::pair<std::string_view, bool>{"ToUnicode", true},
                                          {"Encoding", false},
                                          {"Widths", false},
                                          {"W", false},
                                          {"CIDToGIDMap", true}})
            if (std::string why = of(d, key, stream); !why.empty()) return why;
        if (std::string why = of(d, "FontDescriptor", false); !why.empty()) return why;
        const PDFObj descriptor = doc.resolve(d.get("FontDescriptor"));
        if (const PDFDict* fd = descriptor.dictionary())
            for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"})
                if (std::string why = of(*fd, key, true); !why.empty()) return why;
        return {};
    };
    if (std::string why = ofFont(font); !why.empty()) return why;
    if (std::string why = of(font, "DescendantFonts", false); !why.empty()) return why;
    const PDFObj descendants = doc.resolve(font.get("DescendantFonts"));
    if (const PDFArray* list = descendants.asArray(); list && !list->empty()) {
        if (std::string why = doc.damageOf(list->front()); !why.empty()) return "descendant " + why;
        const PDFObj descendant = doc.resolve(list->front());
        if (const PDFDict* d = descendant.dictionary()) return ofFont(*d);
    }
    return {};
}

}  // namespace

PDFFontTables loadPDFFontDictionary(const PDFDocument2& doc, const PDFDict& fontDict) {
    PDFFontTables t;
    PDFFontCache& cache = doc.fontCache();
    for (const auto& [name, value] : fontDict) {
        std::shared_ptr<const PDFLoadedFont> f;
        const auto ref = value.asRef();
        if (ref) f = cache.find(ref->num);
        if (!f) {
            const PDFObj resolved = doc.resolve(value);
            const PDFDict* d = dictionaryLike(resolved);
            if (!d) {
                // A font object lost to damage: its text is the stand-in
                // face's, and the report says why.
                if (std::string why = doc.damageOf(value); !why.empty()) t.fontDamage[name] = std::move(why);
                continue;
            }
            PDFLoadedFont read = readPDFFont(doc, *d);
            read.damage = pdfFontDamage(doc, value, *d);
            f = std::make_shared<const PDFLoadedFont>(std::move(read));
            if (ref) f = cache.store(ref->num, std::move(f));
        }
        if (!f->damage.empty()) t.fontDamage[name] = f->damage;
        if (f->twoByte) t.fontTwoByte.insert(name);
        if (f->unicodeMap) t.fontUnicodeMaps[name] = f->unicodeMap;
        if (f->predefinedCMap) t.fontPredefinedCMap[name] = *f->predefinedCMap;
        if (f->twoByteWithoutToUnicode) t.fontTwoByteWithoutToUnicode.insert(name);
        if (f->widths) t.fontWidthMaps[name] = f->widths;
        if (f->widthsOfAnotherFace) t.fontWidthsOfAnotherFace.insert(name);
        if (f->baseFontName) t.fontBaseFontName[name] = *f->baseFontName;
        t.fontStyle[name] = f->style;
        t.fontIsMono[name] = f->isMono;
        if (f->embedded) t.fontEmbeddedFont[name] = f->embedded;
        if (f->type3) t.fontType3[name] = f->type3;
        if (f->programUnread) t.fontProgramUnread.insert(name);
        if (f->standIn) t.fontStandIn.insert(name);
        if (f->codesDrawnAsBoxes) t.fontCodesDrawnAsBoxes[name] = f->codesDrawnAsBoxes;
        if (f->arabic) t.fontArabicGlyphs[name] = f->arabic;
        if (f->codeGlyphs) t.fontCodeGlyphs[name] = f->codeGlyphs;
        if (f->glyphInk) t.fontGlyphInk[name] = f->glyphInk;
        if (f->encodingReadings) t.fontEncodingReadings[name] = f->encodingReadings;
    }
    return t;
}

std::shared_ptr<const PDFFontTables> withPDFType3SetAdvances(const PDFDocument2& doc, const PDFDict& fontDictionary,
                                                             std::shared_ptr<const PDFFontTables> fonts,
                                                             const PDFBytes& content) {
    if (!fonts || fonts->fontType3.empty()) return fonts;
    const std::map<std::string, PDFType3Moves> moves = gatherPDFType3Moves(content, *fonts);
    std::shared_ptr<PDFFontTables> out;
    for (const auto& [name, uses] : moves) {
        const auto widths = fonts->fontWidthMaps.find(name);
        const auto type3 = fonts->fontType3.find(name);
        const PDFObj* entry = fontDictionary.find(name);
        if (widths == fonts->fontWidthMaps.end() || type3 == fonts->fontType3.end() || !entry) continue;
        if (pdfType3SetRightToLeft(uses)) {
            if (!out) out = std::make_shared<PDFFontTables>(*fonts);
            auto backwards = std::make_shared<PDFType3Font>(*type3->second);
            backwards->drawnFromProcedures = true;
            out->fontType3[name] = std::move(backwards);
            continue;
        }
        const std::map<uint32_t, double> advances = pdfType3SetAdvancesOf(uses, *widths->second);
        if (advances.empty()) continue;
        const PDFObj resolved = doc.resolve(*entry);
        const PDFDict* d = dictionaryLike(resolved);
        if (!d) continue;
        auto set = std::make_shared<PDFType3Font>(*type3->second);
        PDFCodeWidthMap setWidths = *widths->second;
        for (const auto& [code, advance] : advances) {
            set->setAdvanceDeltas[code] = *setWidths.find(code) - advance;
            setWidths.set(code, advance);
        }
        PDFLoadedFont f;
        const auto text = fonts->fontUnicodeMaps.find(name);
        if (text != fonts->fontUnicodeMaps.end()) f.unicodeMap = text->second;
        f.type3 = set;
        f.widths = std::make_shared<const PDFCodeWidthMap>(std::move(setWidths));
        useType3GlyphFace(doc, *d, f);
        if (!f.embedded) continue;
        if (!out) out = std::make_shared<PDFFontTables>(*fonts);
        out->fontWidthMaps[name] = f.widths;
        out->fontEmbeddedFont[name] = f.embedded;
        out->fontType3[name] = std::move(set);
        // Glyphs one em wide each that the page sets apart by their own
        // advances are no monospaced font's.
        if (const auto mono = out->fontIsMono.find(name); mono != out->fontIsMono.end() && mono->second)
            mono->second = pdfWidthsLookMonospaced(*f.widths);
    }
    if (!out) return fonts;
    return out;
}

namespace {

// A string's codes are read two bytes at a time where the two bytes name a
// code the font maps or gives a width, else one byte at a time.
bool isTwoByteCode(int64_t c2, const PDFCodeWidthMap& widths, const PDFCodeTextMap* map) {
    return (map && map->find(c2)) || widths.find(c2);
}

}  // namespace

std::vector<size_t> pdfShownCodeEnds(std::span<const uint8_t> bytes, const std::string& font,
                                     const PDFFontTables& fonts) {
    std::vector<size_t> ends;
    const auto w = fonts.fontWidthMaps.find(font);
    const PDFCodeWidthMap* widths = w != fonts.fontWidthMaps.end() && w->second && !w->second->empty()
                                        ? w->second.get()
                                        : nullptr;
    const auto m = fonts.fontUnicodeMaps.find(font);
    const PDFCodeTextMap* map = m != fonts.fontUnicodeMaps.end() && m->second && !m->second->empty() ? m->second.get()
                                                                                                    : nullptr;
    ends.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        i += widths && i + 1 < bytes.size() && isTwoByteCode(int64_t(bytes[i]) * 256 + bytes[i + 1], *widths, map) ? 2
                                                                                                                  : 1;
        ends.push_back(i);
    }
    return ends;
}

std::optional<double> pdfTextAdvanceWidth(std::span<const uint8_t> bytes, std::string_view text,
                                          const std::string& font, const PDFFontTables& fonts,
                                          const PDFTextParameters& p) {
    if (bytes.empty()) return std::nullopt;
    const auto w = fonts.fontWidthMaps.find(font);
    if (w == fonts.fontWidthMaps.end()) return std::nullopt;
    const auto m = fonts.fontUnicodeMaps.find(font);
    return pdfTextAdvanceWidth(bytes, text, &w->second, m != fonts.fontUnicodeMaps.end() ? &m->second : nullptr, p);
}

std::optional<double> pdfTextAdvanceWidth(std::span<const uint8_t> bytes, std::string_view text,
                                          const std::shared_ptr<const PDFCodeWidthMap>* widthMap,
                                          const std::shared_ptr<const PDFCodeTextMap>* unicodeMap,
                                          const PDFTextParameters& p) {
    if (bytes.empty() || !widthMap || !*widthMap || (*widthMap)->empty()) return std::nullopt;
    const PDFCodeWidthMap& widths = **widthMap;
    const PDFCodeTextMap* map = unicodeMap && *unicodeMap && !(*unicodeMap)->empty() ? unicodeMap->get() : nullptr;
    double sum = 0;
    size_t i = 0, codes = 0;
    while (i < bytes.size()) {
        ++codes;
        if (i + 1 < bytes.size()) {
            const int64_t c2 = int64_t(bytes[i]) * 256 + bytes[i + 1];
            if (isTwoByteCode(c2, widths, map)) {
                if (const double* v = widths.widthOf(c2)) sum += *v;
                else if (const double* second = widths.find(bytes[i + 1])) sum += *second;
                else sum += 1000;
                i += 2;
                continue;
            }
        }
        const double* v = widths.find(bytes[i]);
        sum += v ? *v : 600;
        ++i;
    }
    // Character spacing moves the pen on after every glyph shown, so it is
    // counted by codes, not by the letters they read as: a half form and its
    // virama, or a consonant and its vowel sign, are two glyphs of one
    // letter. A string read as no text takes none here, as before.
    const size_t spaces = size_t(std::count(text.begin(), text.end(), ' '));
    const double gaps = !text.empty() && codes > 0 ? double(codes - 1) : 0;
    return ((sum / 1000) * p.fontSize + gaps * p.charSpacing + double(spaces) * p.wordSpacing) * p.horizontalScale;
}

const PDFGlyphInk::Box* PDFGlyphInk::find(uint32_t code) const {
    std::call_once(read_, [this] {
        if (!codes_ || !codes_->program || codes_->glyphOfCode.empty()) return;
        const auto boxes = programGlyphBoxes(*codes_->program);
        if (!boxes) return;
        ofCode_.reserve(codes_->glyphOfCode.size());
        for (const auto& [c, glyph] : codes_->glyphOfCode)
            if (glyph < boxes->size()) ofCode_.emplace(c, (*boxes)[glyph].value_or(Box{}));
    });
    const auto it = ofCode_.find(code);
    return it == ofCode_.end() ? nullptr : &it->second;
}
