#pragma once
// The fonts of a page as the text path needs them: how shown bytes become
// text, whether codes are one or two bytes long, glyph widths, monospace and
// style decisions, a cleaned font name and the embedded font program. Every
// table is keyed by the font's resource name (F1), not by its BaseFont.
//
// Only codes 0 to 65535 are ever looked up, so the tables hold only those;
// a table whose file entries all lie beyond them still counts as filled, as
// the decoding rules tell an empty table from a filled one.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFPredefinedCMap.h"
#include "VeziDova/text/EmbeddedFontExtraction.h"

class PDFDocument2;

inline constexpr int64_t kMaxPDFFontCode = 65535;

// Code → value for the codes a shown string can hold.
template <class V>
struct PDFCodeMap {
    std::unordered_map<uint32_t, V> codes;
    // The file gave entries, all for codes no string can hold.
    bool filledBeyond = false;

    bool empty() const { return codes.empty() && !filledBeyond; }
    const V* find(int64_t code) const {
        if (code < 0 || code > kMaxPDFFontCode) return nullptr;
        const auto it = codes.find(static_cast<uint32_t>(code));
        return it == codes.end() ? nullptr : &it->second;
    }
    // Enters the value when the code is one a string can hold.
    void set(int64_t code, V value) {
        if (code < 0 || code > kMaxPDFFontCode) {
            filledBeyond = true;
            return;
        }
        codes.insert_or_assign(static_cast<uint32_t>(code), std::move(value));
    }
};

using PDFCodeTextMap = PDFCodeMap<std::string>;  // code → text (UTF-8)
using PDFCodeWidthMap = PDFCodeMap<double>;      // code → width in 1/1000 of text space

struct PDFFontStyle {
    bool bold = false;
    bool italic = false;
    friend bool operator==(const PDFFontStyle&, const PDFFontStyle&) = default;
};

// The nine per-font tables of a page (or of a form's own Font resources).
// Large tables are shared between pages and documents' loads, never copied.
struct PDFFontTables {
    std::map<std::string, std::shared_ptr<const PDFCodeTextMap>> fontUnicodeMaps;
    std::map<std::string, std::shared_ptr<const PDFCodeWidthMap>> fontWidthMaps;
    std::map<std::string, bool> fontIsMono;
    std::map<std::string, PDFFontStyle> fontStyle;
    std::set<std::string> fontTwoByteWithoutToUnicode;
    std::map<std::string, PDFPredefinedCMap> fontPredefinedCMap;
    std::set<std::string> fontTwoByte;
    std::map<std::string, std::string> fontBaseFontName;
    std::map<std::string, std::shared_ptr<const EmbeddedFontImport::Extracted>> fontEmbeddedFont;
};

// What one font dictionary gives, whatever name a page files it under.
struct PDFLoadedFont {
    std::shared_ptr<const PDFCodeTextMap> unicodeMap;
    std::shared_ptr<const PDFCodeWidthMap> widths;
    bool isMono = false;
    PDFFontStyle style;
    bool twoByteWithoutToUnicode = false;
    std::optional<PDFPredefinedCMap> predefinedCMap;
    bool twoByte = false;
    std::optional<std::string> baseFontName;
    std::shared_ptr<const EmbeddedFontImport::Extracted> embedded;
};

// Font objects of one document by object number, so that every page using a
// font shares one build of its tables and program. The lock is held only to
// look up and to store; two threads building the same font at once both
// compute the same value and the first store wins.
class PDFFontCache {
public:
    std::shared_ptr<const PDFLoadedFont> find(int64_t objectNumber) const;
    std::shared_ptr<const PDFLoadedFont> store(int64_t objectNumber, std::shared_ptr<const PDFLoadedFont> font);
    size_t size() const;

private:
    mutable std::mutex lock_;
    std::unordered_map<int64_t, std::shared_ptr<const PDFLoadedFont>> fonts_;
};

// The text state the advance of a shown string depends on.
struct PDFTextParameters {
    double fontSize = 12;
    double charSpacing = 0;
    double wordSpacing = 0;
    double horizontalScale = 1;
};

// The tables of every font in the resources' Font dictionary.
PDFFontTables loadPDFFont(const PDFDocument2& doc, const PDFDict& resources);
// The same for a Font dictionary itself.
PDFFontTables loadPDFFontDictionary(const PDFDocument2& doc, const PDFDict& fontDictionary);
// One font dictionary's tables (no cache).
PDFLoadedFont readPDFFont(const PDFDocument2& doc, const PDFDict& font);

bool pdfFontNameIsBold(std::string_view name);
bool pdfFontNameIsItalic(std::string_view name);
std::optional<std::string> stripPDFSubsetPrefix(std::string_view name);
PDFFontStyle resolvePDFFontStyle(std::string_view baseFont, std::optional<int64_t> flags,
                                 std::optional<double> italicAngle, std::optional<double> stemV);
bool pdfFontIsMonospaced(std::string_view baseFont, std::optional<bool> fixedPitch, const PDFCodeWidthMap* widths);
bool pdfWidthsLookMonospaced(const PDFCodeWidthMap& widths);

// "WinAnsiEncoding" and "MacRomanEncoding" only; built once per process.
std::shared_ptr<const PDFCodeTextMap> pdfBaseEncodingTable(std::string_view name);
std::shared_ptr<const PDFCodeTextMap> applyPDFDifferences(const PDFDocument2& doc, const PDFDict& encoding);
std::optional<std::string> pdfGlyphNameToText(std::string_view glyphName);

std::shared_ptr<const PDFCodeWidthMap> readPDFFontWidths(const PDFDocument2& doc, const PDFDict& font);

struct PDFFontDescriptorValues {
    std::optional<int64_t> flags;
    std::optional<double> italicAngle;
    std::optional<double> stemV;
};
PDFFontDescriptorValues readPDFFontDescriptor(const PDFDocument2& doc, const PDFDict& font);

std::optional<EmbeddedFontImport::Extracted> pdfEmbeddedFontProgram(const PDFDocument2& doc, const PDFDict& font);
std::optional<std::string> pdfFontFileSubtype(const PDFDict& fontFile);

// The advance of a shown string in unscaled text space, or none when the font
// has no widths. `text` is the string already decoded.
std::optional<double> pdfTextAdvanceWidth(std::span<const uint8_t> bytes, std::string_view text,
                                          const std::string& fontResourceName, const PDFFontTables& fonts,
                                          const PDFTextParameters& params);
