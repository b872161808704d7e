#pragma once
// The fonts of one PDF document that are embedded as subsets. While pages are
// drawn, every glyph drawn through an embedded font is reported here and gets
// back the page resource name (CF1, CF2, … in order of first use) and the
// object number the font will be written under. After the last page,
// writeFonts asks the source for a subset holding exactly the glyphs used and
// writes each font as a composite font: font file, descriptor, CID font,
// ToUnicode CMap and the Type0 font the pages name. Glyph ids serve as
// character codes (Identity-H, CID = glyph id), and the CMap maps each glyph
// back to the first text drawn with it, so exported text can be searched and
// copied. A run that draws a glyph for another text than that (a space glyph
// for a no-break space, one joined form for two letters) names a copy of the
// Type0 font instead: the same CID font and glyph program under a ToUnicode
// map of its own, so every reader reads each run as it was drawn and the ink
// stays the same.
//
// A font number handed to a page must never end up as a missing object. So a
// font is taken only when the source can subset it at its first use, and a
// font whose final subset still fails is written as an unembedded stand-in
// under its number and reported by writeFonts, so the export can say so.
//
// One registry per document, used on the document's one thread; not locked.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/text/FontEmbedSource.h"

// A further Type0 font over a font's CID font: its own page resource name
// and object number, and the text its runs draw each of its glyphs for.
struct FontTextCopy {
    int64_t objId = 0;
    std::string resourceName;  // the font's name, "_" and the copy's ordinal from 2: "CF1_2"
    std::map<uint16_t, std::vector<uint16_t>> glyphToUnicode;
    bool operator==(const FontTextCopy&) const = default;
};

struct FontState {
    int64_t objId = 0;          // reserved for the Type0 font
    std::string resourceName;   // "CF" + ordinal of first use
    std::set<uint16_t> usedGlyphs;
    // UTF-16 code units of the first character drawn with each glyph; none
    // for a glyph first drawn without text, which the map then gives none.
    std::map<uint16_t, std::vector<uint16_t>> glyphToUnicode;
    // Copies for runs whose glyphs the maps before read as other texts.
    std::vector<FontTextCopy> textCopies;
    bool operator==(const FontState&) const = default;
};

struct EmbeddedFontResource {
    int64_t objId = 0;
    std::string resourceName;
    bool operator==(const EmbeddedFontResource&) const = default;
};

class EmbeddedFontRegistry final {
public:
    explicit EmbeddedFontRegistry(FontEmbedSource source);

    static std::shared_ptr<EmbeddedFontRegistry> make(FontEmbedSource source);

    // Records that the glyph is drawn with the font and returns where the font
    // will be; nothing when the font cannot be embedded. The scalar (when
    // given) becomes the glyph's text unless the glyph already has one.
    std::optional<EmbeddedFontResource> resourceName(PDFWriter& writer, int64_t fontKey, uint16_t glyph,
                                                     std::optional<char32_t> scalar);

    // Which fonts one run drawn with the font is to name. Records its glyphs,
    // each with the character it is drawn for (none for a glyph drawn
    // without text, which must read as nothing: a map that gives the glyph a
    // text cannot read it), and cuts the run into pieces in which no glyph is
    // drawn for two texts (a run that draws one glyph for a letter and then
    // for the sign after it is two pieces); each piece names the font itself
    // when its map reads every glyph of the piece as its character or can be
    // taught to, otherwise the first copy that does, or a new copy while
    // fewer than kMaxTextCopies exist. A run the font's map reads is one
    // piece of the font. `readsAsText` is false when a piece finds no map
    // (all copies taken): the run is then one piece of the font, whose map
    // reads it as something else. Nothing when the font cannot be embedded.
    struct RunPiece {
        EmbeddedFontResource font;
        size_t glyphCount = 0;
        bool operator==(const RunPiece&) const = default;
    };
    struct RunFonts {
        std::vector<RunPiece> pieces;
        bool readsAsText = true;
    };
    std::optional<RunFonts> runFonts(PDFWriter& writer, int64_t fontKey, const std::vector<uint16_t>& glyphs,
                                     const std::vector<std::optional<char32_t>>& scalars);
    static constexpr size_t kMaxTextCopies = 16;

    // Writes every font in order of first use; call once, after the last page
    // and before the page tree. Returns the font keys that could not be
    // subset after all and went out as unembedded stand-ins (empty when every
    // font was embedded).
    std::vector<int64_t> writeFonts(PDFWriter& writer);

    // The five objects of one embedded font, the Type0 font under objId;
    // answers the CID font's object number.
    static int64_t writeFontObjects(PDFWriter& writer, int64_t objId, const std::set<uint16_t>& usedGlyphs,
                                    const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode,
                                    const SubsetFontResult& result);

    // A font whose file could not be made: descriptor without a font file,
    // CID font and Type0 font under objId, and the ToUnicode CMap, so the
    // pages that name it stay valid and their text stays searchable; answers
    // the CID font's object number.
    static int64_t writeStandInFontObjects(PDFWriter& writer, int64_t objId,
                                           const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode);

    // The ToUnicode CMap text: the map's glyphs with their text, and the
    // glyphs of `withoutText` the map gives none mapped to nothing; nothing
    // when neither has an entry.
    static std::optional<std::string> toUnicodeCMap(const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode,
                                                    const std::set<uint16_t>& withoutText = {});

    // The subset's tag: six capital letters made from the object number.
    static std::string subsetTag(int64_t objId);
    // The tag, "+" and the face's PostScript name ("Subset" when the name is
    // not known): "AAAAAM+LiberationSans" for object 12.
    static std::string baseFontName(int64_t objId, std::string_view postScriptName);

    const std::map<int64_t, FontState>& states() const { return states_; }
    const std::vector<int64_t>& order() const { return order_; }
    const FontEmbedSource& source() const { return source_; }

private:
    std::map<int64_t, FontState> states_;
    std::vector<int64_t> order_;
    FontEmbedSource source_;
    // Keys the source turned down; asked once per document, not once per run.
    std::set<int64_t> refused_;
};
