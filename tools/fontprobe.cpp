// fontprobe SLOT BOLD ITALIC PX TEXT
// Prints the font file the font layer resolves for a family slot and style,
// then the advance of every character (Unicode scalar) of TEXT at PX pixels as
// text layout measures it, with the slot that supplied the glyph where the
// layer fell back to another one.
//
// SLOT is the family index of the font layer (0 "Arial", 1 "Yu Gothic UI",
// 2 "Courier New") or one of those names or of the installed substitutes
// ("Liberation Sans", "IPAPGothic", "Liberation Mono"), in any letter case.
// BOLD and ITALIC are 0 or 1; PX a finite size above 0 and at most 100000.
// Bad arguments print the usage and exit with 2; a slot without a font file
// exits with 1.

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextScalars.h"
#include "base/CommandLine.h"
#include "base/Hex.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"
#include "native/FontFaces.h"
#include "native/QVNative.h"

namespace {

constexpr double kMaxPx = 100000;

constexpr const char* kUsage =
    "usage: fontprobe SLOT BOLD ITALIC PX TEXT\n"
                 "  SLOT    0, 1, 2 or a family name (Arial, Yu Gothic UI, Courier New,\n"
                 "          Liberation Sans, IPAPGothic, Liberation Mono)\n"
                 "  BOLD    0 or 1\n"
                 "  ITALIC  0 or 1\n"
                 "  PX      size in pixels, above 0 and at most 100000\n"
                 "  TEXT    the characters to measure (UTF-8)\n"
                 "prints the resolved font file and the advance of each character\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<int> parseSlot(std::string_view text) {
    if (text == "0" || text == "1" || text == "2") return text[0] - '0';
    for (int slot = 0; slot < FontSlots::kSlotCount; ++slot) {
        if (equalsIgnoringAsciiCase(text, FontSlots::windowsFamily(slot)) ||
            equalsIgnoringAsciiCase(text, FontSlots::substituteFamily(slot))) {
            return slot;
        }
    }
    return std::nullopt;
}

std::optional<bool> parseFlag(std::string_view text) {
    if (text == "0") return false;
    if (text == "1") return true;
    return std::nullopt;
}

std::optional<double> parsePx(std::string_view text) {
    const auto v = base::parseDouble(text);
    if (!v || !(*v > 0) || !(*v <= kMaxPx)) return std::nullopt;
    return v;
}

std::string codePoint(char32_t c) {
    std::string hex = "U+";
    base::appendHex(hex, c, 4);
    return hex;
}

// The character itself where printing it is harmless; controls are left out.
std::string printable(char32_t c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return "";
    std::string out;
    base::appendUtf8(out, c);
    return out;
}

}  // namespace

int main(int argc, char** argv) try {
    // TEXT may be anything, a leading "-" included.
    if (const auto done = base::cli::answerStandardSwitches("fontprobe", kUsage, std::min(argc, 5), argv)) return *done;
    if (argc != 6) return usage();
    const auto slot = parseSlot(argv[1]);
    const auto bold = parseFlag(argv[2]);
    const auto italic = parseFlag(argv[3]);
    const auto px = parsePx(argv[4]);
    if (!slot || !bold || !italic || !px) return usage();
    const std::string_view text = argv[5];

    std::cout << "slot " << *slot << " (" << FontSlots::windowsFamily(*slot) << ") bold " << (*bold ? 1 : 0)
              << " italic " << (*italic ? 1 : 0) << " px " << base::formatShortest(*px) << "\n";
    const auto resolved = FontFaceStore::shared()->resolveSlot(*slot, *bold, *italic);
    if (!resolved) {
        std::cout << "font: none\n";
        return 1;
    }
    std::cout << "font: " << resolved->family << " " << resolved->file << " (face " << resolved->index << ")"
              << (resolved->verified ? "" : " [not the requested family]")
              << (resolved->syntheticBold ? " [synthetic bold]" : "")
              << (resolved->syntheticItalic ? " [synthetic italic]" : "") << "\n";

    auto resolver = AnnotFontResolver::shared();
    size_t i = 0;
    while (i < text.size()) {
        // Read as text layout reads it: an ill-formed byte is U+FFFD.
        const char32_t c = TextScalars::decode(text, i);
        const double advance = resolver->advance(*slot, *bold, *italic, c, *px);
        std::cout << codePoint(c) << " " << printable(c) << " " << base::formatShortest(advance);
        int32_t used = 0;
        uint16_t glyph = 0;
        if (qvFontGlyphIndex(*slot, *bold ? 1 : 0, *italic ? 1 : 0, static_cast<uint32_t>(c), &used, &glyph) == 0) {
            std::cout << " (no glyph)";
        } else if (used != *slot) {
            std::cout << " (from slot " << used << ", " << FontSlots::substituteFamily(used) << ")";
        }
        std::cout << "\n";
    }
    return 0;
} catch (const std::exception& e) {
    std::cerr << "fontprobe: " << e.what() << "\n";
    return 1;
}
