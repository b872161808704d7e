/*
 * Picks a decoder for a composite font from its encoding name and turns the bytes of a shown
 * string into UTF-8. The name is matched by substring to a family, and that family later selects
 * the branch in decodePredefinedCMap(). The UTF families need no data, while Shift-JIS looks
 * double bytes up in a grid unpacked once from a UTF-8 string and then shared. An empty optional
 * stands for "no text", so callers can tell it from decoded text.
 */
#include "PDFPredefinedCMap.h"

#include "base/Bytes.h"
#include "base/Utf.h"

#include <cstdint>
#include <vector>

extern const char kShiftJISGridUtf8[];

namespace {

// Lead bytes 0x81-0x9F give 31 rows and 0xE0-0xFC give 29; trail bytes 0x40-0x7E give 63 columns
// and 0x80-0xFC give 125.
constexpr size_t kShiftJISRows = 60;
constexpr size_t kShiftJISColumns = 188;
constexpr char32_t kReplacement = 0xFFFD;

const std::vector<char32_t>& shiftJISTable() {
    // Function-local static: the first decode builds it once, thread-safely.
    static const std::vector<char32_t> table = [] {
        std::vector<char32_t> t;
        t.reserve(kShiftJISRows * kShiftJISColumns);
        const std::string_view s(kShiftJISGridUtf8);
        for (size_t i = 0; i < s.size();) t.push_back(base::decodeUtf8(s, i));
        // Fixes the size at rows times columns, so an index built from a valid lead and trail byte
        // stays in range.
        t.resize(kShiftJISRows * kShiftJISColumns, kReplacement);
        return t;
    }();
    return table;
}

bool isLeadByte(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

std::optional<PDFPredefinedCMap> predefinedCMapForEncoding(std::string_view name) {
    if (name.starts_with("Identity")) return std::nullopt;
    if (name.find("UTF8") != std::string_view::npos) return PDFPredefinedCMap::utf8;
    if (name.find("UCS2") != std::string_view::npos) return PDFPredefinedCMap::utf16BE;
    if (name.find("UTF16") != std::string_view::npos) return PDFPredefinedCMap::utf16BE;
    if (name.find("RKSJ") != std::string_view::npos) return PDFPredefinedCMap::shiftJIS;
    return std::nullopt;
}

bool textHasReplacementCharacter(std::string_view text) { return text.find("\xEF\xBF\xBD") != std::string_view::npos; }

std::optional<std::string> decodeShiftJIS(std::span<const unsigned char> bytes) {
    const auto& table = shiftJISTable();
    std::string out;
    bool appended = false;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned b = bytes[i];
        if (b < 0x80) {
            out.push_back(char(b));
            appended = true;
            ++i;
        } else if (b >= 0xA1 && b <= 0xDF) {
            // Single-byte half-width katakana: 0xA1 becomes U+FF61.
            base::appendUtf8(out, char32_t(b + 0xFEC0));
            appended = true;
            ++i;
        } else if (isLeadByte(b)) {
            if (i + 1 >= bytes.size()) break;
            const unsigned t = bytes[i + 1];
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
                // Closes the gaps in both byte ranges: 0x82 0xA0 gives row 1, column 95, so entry
                // 283.
                const size_t row = b <= 0x9F ? b - 0x81 : b - 0xC1;
                const size_t col = t <= 0x7E ? t - 0x40 : t - 0x41;
                const char32_t c = table[row * kShiftJISColumns + col];
                if (c != kReplacement) {
                    base::appendUtf8(out, c);
                    appended = true;
                }
                // An unmapped pair is consumed whole but adds nothing.
                i += 2;
            } else {
                // Only the lead is dropped, so the next byte is read afresh: 0x81 0x20 still
                // yields a space.
                ++i;
            }
        } else {
            ++i;
        }
    }
    if (!appended) return std::nullopt;
    return out;
}

std::optional<std::string> decodePredefinedCMap(std::span<const unsigned char> bytes, PDFPredefinedCMap cmap) {
    switch (cmap) {
    case PDFPredefinedCMap::utf16BE: {
        if (bytes.size() < 2) return std::nullopt;
        std::u16string units;
        units.reserve(bytes.size() / 2);
        // An odd last byte is ignored.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(char16_t(*base::read<uint16_t>(bytes, i)));
        std::string text = base::utf16ToUtf8(units);
        // A lone broken unit carries no text; a replacement among real
        // characters keeps their place.
        if (textHasReplacementCharacter(text)) {
            size_t scalars = 0;
            for (size_t i = 0; i < text.size(); ++scalars) base::decodeUtf8(text, i);
            if (scalars == 1) return std::nullopt;
        }
        return text;
    }
    case PDFPredefinedCMap::utf8: {
        const std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!base::isValidUtf8(s)) return std::nullopt;
        return std::string(s);
    }
    case PDFPredefinedCMap::shiftJIS:
        return decodeShiftJIS(bytes);
    }
    return std::nullopt;
}
