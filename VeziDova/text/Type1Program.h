#pragma once
// Type 1 font programs as PDF files embed them (a FontFile stream: the clear
// text part, then the eexec-encrypted part, binary or in hexadecimal; PFB
// segment headers are accepted too), turned into a name-keyed CFF program so
// that the rest of the font layer, which reads sfnt files only, can draw,
// measure, outline and embed them like any other imported face.
//
// The conversion interprets every charstring (subroutines, flex and seac
// accents included) into plain outlines and writes them again as Type 2
// charstrings without hints. The FontMatrix is applied to the outlines, so
// the result always has the 1000-unit em its wrapper assumes. Glyph names are
// kept (charset), and so is the program's own encoding, as a CFF custom
// encoding or the standard one.
//
// Programs come from hostile files: sizes, counts, subroutine depth and the
// work per glyph are capped, and a malformed program gives nothing.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Type1Program {

inline constexpr size_t kMaxProgramBytes = size_t{32} << 20;
inline constexpr size_t kMaxGlyphs = 65535;

struct Glyph {
    std::string name;
    std::vector<uint8_t> charString;  // decrypted, without the lenIV bytes
};

struct Parsed {
    std::string fontName;
    std::array<double, 6> fontMatrix{0.001, 0, 0, 0.001, 0, 0};
    std::optional<std::array<double, 4>> fontBBox;  // in glyph space, as the program gives it
    bool standardEncoding = false;
    std::map<uint32_t, std::string> encoding;  // code → glyph name, when not the standard encoding
    std::vector<std::vector<uint8_t>> subrs;    // decrypted
    std::vector<Glyph> glyphs;                  // in program order
};

// The parts of a program; nothing when it has no readable eexec section or
// no charstrings.
std::optional<Parsed> parse(std::span<const uint8_t> program);

// One glyph's outline in 1000-unit em space after the FontMatrix.
struct Outline {
    enum class Verb : uint8_t { move, line, curve };
    struct Segment {
        Verb verb;
        std::array<double, 6> p;  // x, y of the end point (move, line), or of both controls and the end (curve)
    };
    double advance = 0;
    std::vector<Segment> segments;
};

// The outline of glyph `index` of a parsed program; nothing when its
// charstring cannot be interpreted.
std::optional<Outline> glyphOutline(const Parsed& font, size_t index);

// The whole program as a name-keyed CFF font (glyph 0 is .notdef).
std::optional<std::vector<uint8_t>> toCFF(std::span<const uint8_t> program);

// Outlines drawn some other way, already in the 1000-unit em, each with its
// glyph name.
struct NamedOutline {
    std::string name;
    Outline outline;
};

// A name-keyed CFF font of those outlines in order after an empty .notdef;
// glyph k + 1 gets codes[k] through the font's own encoding. Nothing for no
// glyphs, for names that are empty or ".notdef", or for more codes than glyphs.
std::optional<std::vector<uint8_t>> outlinesToCFF(std::string_view fontName, const std::vector<NamedOutline>& glyphs,
                                                  const std::vector<uint8_t>& codes);

}  // namespace Type1Program
