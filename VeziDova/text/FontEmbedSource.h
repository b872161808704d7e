#pragma once
// What the PDF side needs of fonts to embed text: which font and glyph draw a
// character, whether a font may be embedded, and a subset of its file. The
// embedded font registry and the PDF page sinks see fonts only through this
// record, so they stay free of the font layer, and tests can put any source
// (a failing one included) under them.
//
// Fonts are named by a small integer font key: family index × 4, + 2 when
// bold, + 1 when italic, where the family is the one the font layer actually
// drew the glyph from (0 "Arial", 1 "Yu Gothic UI", 2 "Courier New", or a
// face its fallback found, which is one face in every style and so keys
// without style bits). One key is one concrete font face, so all glyphs drawn
// under a key can go into one subset.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VeziDova/text/TrueTypeSubsetter.h"
#include "VeziDova/text/CIDCFFSubsetter.h"

namespace FontKey {

struct Parts {
    int64_t family = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const Parts&) const = default;
};

int64_t make(int32_t family, bool bold, bool italic);
// The family is the key shifted right arithmetically, so a negative key
// decodes to a negative family rather than wrapping.
Parts decode(int64_t key);

}  // namespace FontKey

// A whole OpenType font with CFF outlines, embedded as it is (FontFile3 of
// Subtype "OpenType"): the faces imported with a PDF whose CFF program is
// name-keyed, which the CID-keyed subsetter cannot take. They are subsets of
// their own already; their glyph ids serve as CIDs.
struct OpenTypeFontFile {
    std::vector<uint8_t> fontData;
    int unitsPerEm = 0;
    double ascentEm = 0;
    double descentEm = 0;
    std::function<double(uint16_t)> advanceWidth;
};

// A subset font file, as TrueType outlines (FontFile2), as a CID-keyed CFF
// program or as a whole OpenType font (FontFile3). All kinds carry the same
// fields.
struct SubsetFontResult {
    enum class Kind { trueType, cff, openType };

    std::variant<TrueTypeSubsetter::Result, CFFSubsetter::Result, OpenTypeFontFile> payload;
    // The face's PostScript name, which the embedded font is named after;
    // empty when the source does not know it.
    std::string postScriptName;

    static SubsetFontResult trueType(TrueTypeSubsetter::Result r) { return SubsetFontResult{std::move(r), {}}; }
    static SubsetFontResult cff(CFFSubsetter::Result r) { return SubsetFontResult{std::move(r), {}}; }
    static SubsetFontResult openType(OpenTypeFontFile r) { return SubsetFontResult{std::move(r), {}}; }

    Kind kind() const { return static_cast<Kind>(payload.index()); }
    const std::vector<uint8_t>& fontData() const;
    int unitsPerEm() const;
    double ascentEm() const;
    double descentEm() const;
    // Advance in font units; 0 when the result carries no advance function.
    double advanceWidth(uint16_t glyph) const;
};

struct ResolvedGlyph {
    int64_t fontKey = 0;
    uint16_t glyphId = 0;
    bool operator==(const ResolvedGlyph&) const = default;
};

struct FontEmbedSource {
    // (family index, bold, italic, Unicode scalar) → the font and glyph that
    // draw the character, or nothing when no embeddable glyph draws it.
    std::function<std::optional<ResolvedGlyph>(int64_t family, bool bold, bool italic, char32_t scalar)>
        resolveGlyph;
    // (content id of a face imported with a PDF, Unicode scalar) → that
    // face's glyph for the character; unset or nothing: the text is drawn as
    // text without an imported face.
    std::function<std::optional<ResolvedGlyph>(std::string_view contentId, char32_t scalar)> resolveImportedGlyph;
    std::function<bool(int64_t fontKey)> isEmbeddable;
    std::function<std::optional<SubsetFontResult>(int64_t fontKey, const std::set<uint16_t>& glyphs)> subsetFont;
};

// The source over the installed system fonts, read through the font layer.
// It keeps no state: every call asks the font layer afresh, so one source
// serves any number of documents and threads.
namespace AnnotFontEmbedding {

using FontTableMap = TrueTypeSubsetter::Tables;

// The font layer's table reader, with the signature of qvFontGetData (tag 0 is
// the whole file; a null buffer or a short capacity asks for the size only).
using FontDataFunction =
    std::function<uint32_t(int32_t family, int32_t bold, int32_t italic, uint32_t tag, void* buffer, int32_t capacity)>;

// Tables larger than this are taken as unreadable. The largest installed CJK
// outlines are a few tens of megabytes; the cap keeps a damaged or hostile
// size from turning into a huge allocation.
inline constexpr uint32_t kMaxTableBytes = 256u << 20;

std::optional<ResolvedGlyph> resolveGlyph(int64_t family, bool bold, bool italic, char32_t scalar);
bool isEmbeddable(int64_t fontKey);
std::optional<SubsetFontResult> subsetFont(int64_t fontKey, const std::set<uint16_t>& glyphs);
std::optional<FontTableMap> readSystemFontTables(int64_t fontKey);

// The three functions above as one record.
FontEmbedSource embedSource();

// The table reading behind readSystemFontTables over any reader: the TrueType
// tables a subset needs ("head", "hhea", "maxp", "hmtx", "loca", "glyf"; all
// or nothing) and the hinting tables it carries along when present ("cvt ",
// "fpgm", "prep").
std::optional<FontTableMap> readFontTables(const FontDataFunction& getData, int64_t fontKey);

// The PostScript name (name id 6) of a `name` table, as a PDF name may hold
// it: the Windows Unicode record first, else the Macintosh Roman one, keeping
// only the printable ASCII characters other than the PDF delimiters, at most
// 63 of them. Nothing when the table holds no such name.
std::optional<std::string> postScriptNameFromNameTable(std::span<const uint8_t> table);

// The tag the reader takes: the four characters packed with the first in the
// lowest byte ("head" → 0x64616568); 0 for a tag that is not four bytes.
uint32_t packedTag(std::string_view tag);

}  // namespace AnnotFontEmbedding
