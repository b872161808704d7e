#include "VeziDova/export/EmbeddedFontRegistry.h"

#include <algorithm>
#include <utility>

#include "base/Bidi.h"
#include "base/Checked.h"
#include "base/Hex.h"

namespace {

// "%06X": at least six digits, more when the number needs them.
std::string hex6(int64_t v) {
    std::string digits;
    base::appendHex(digits, static_cast<uint64_t>(v), 6);
    return digits;
}

// The code units of a Unicode scalar; nothing for a surrogate or a value past
// U+10FFFF, which have no UTF-16 form a CMap could carry. A presentation form
// (the joined forms right-to-left text is drawn in) maps to the letters it
// stands for, so that the text found in the file is the text as written: a
// lam-alef ligature to lam and alef. Right-to-left glyphs stand in drawing
// order, left to right, and readers that turn a line back into reading
// order turn the letters of one glyph round with it (pdftotext spreads them
// across the glyph's width): so the letters of a ligature go in drawing
// order too, alef before lam. A private joined form maps to its letter.
std::optional<std::vector<uint16_t>> utf16Units(char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) return std::nullopt;
    // A letter drawn in a joined form of its own reads as the letter.
    if (const auto letter = base::bidi::letterOfPrivateJoinedForm(scalar)) scalar = *letter;
    if (base::bidi::isPresentationForm(scalar)) {
        const std::u16string letters = base::bidi::presentationFormLetters(scalar);
        return std::vector<uint16_t>(letters.rbegin(), letters.rend());
    }
    if (scalar <= 0xFFFF) return std::vector<uint16_t>{static_cast<uint16_t>(scalar)};
    const uint32_t v = static_cast<uint32_t>(scalar) - 0x10000;
    return std::vector<uint16_t>{static_cast<uint16_t>(0xD800 + (v >> 10)),
                                 static_cast<uint16_t>(0xDC00 + (v & 0x3FF))};
}

// Font units to the thousandths of an em PDF measures glyphs in. A value the
// source got wrong (not finite, or beyond any integer) is written as 0 rather
// than as a number no reader can hold.
int64_t toThousandths(double fontUnits, double scale) {
    return base::roundToInt64(fontUnits * scale).value_or(0);
}

// The ToUnicode stream for the map, or nothing when no glyph has text and
// none is drawn without. A font whose every glyph is drawn without text
// still gets one, mapping them to nothing: without a ToUnicode map readers
// take an Identity font's codes, its glyph ids, for characters (glyph 0x41
// read as "A", low ones as control characters). Where some glyph has text,
// a glyph the map leaves out already reads as nothing.
std::optional<int64_t> addToUnicode(PDFWriter& writer, const std::set<uint16_t>& usedGlyphs,
                                    const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode) {
    const bool anyText = std::any_of(glyphToUnicode.begin(), glyphToUnicode.end(),
                                     [](const auto& entry) { return !entry.second.empty(); });
    auto cmap = EmbeddedFontRegistry::toUnicodeCMap(glyphToUnicode, anyText ? std::set<uint16_t>{} : usedGlyphs);
    if (!cmap) return std::nullopt;
    return writer.add(PDFValue::stream({}, utf8Bytes(*cmap)));
}

// The name of a font whose file could not be made. No "+Subset" tag:
// nothing is embedded, and the name says so to anyone listing the file's
// fonts.
std::string standInFontName(int64_t objId) { return "QV" + hex6(objId); }

PDFValue cidSystemInfo() {
    return PDFValue::dict({{"Registry", PDFValue::string("Adobe")},
                           {"Ordering", PDFValue::string("Identity")},
                           {"Supplement", PDFValue::integer(0)}});
}

PDFValue type0Font(const std::string& baseFont, int64_t cidFont, std::optional<int64_t> toUnicode) {
    PDFValue::Dict d;
    d.emplace_back("Type", PDFValue::name("Font"));
    d.emplace_back("Subtype", PDFValue::name("Type0"));
    d.emplace_back("BaseFont", PDFValue::name(baseFont));
    d.emplace_back("Encoding", PDFValue::name("Identity-H"));
    d.emplace_back("DescendantFonts", PDFValue::array({PDFValue::ref(cidFont)}));
    if (toUnicode) d.emplace_back("ToUnicode", PDFValue::ref(*toUnicode));
    return PDFValue::dict(std::move(d));
}

}  // namespace

EmbeddedFontRegistry::EmbeddedFontRegistry(FontEmbedSource source) : source_(std::move(source)) {}

std::shared_ptr<EmbeddedFontRegistry> EmbeddedFontRegistry::make(FontEmbedSource source) {
    return std::make_shared<EmbeddedFontRegistry>(std::move(source));
}

std::optional<EmbeddedFontResource> EmbeddedFontRegistry::resourceName(PDFWriter& writer, int64_t fontKey,
                                                                       uint16_t glyph,
                                                                       std::optional<char32_t> scalar) {
    std::optional<std::vector<uint16_t>> units;
    if (scalar) units = utf16Units(*scalar);

    if (auto it = states_.find(fontKey); it != states_.end()) {
        FontState& state = it->second;
        state.usedGlyphs.insert(glyph);
        if (units) state.glyphToUnicode.try_emplace(glyph, std::move(*units));
        return EmbeddedFontResource{state.objId, state.resourceName};
    }
    if (refused_.count(fontKey)) return std::nullopt;

    // Once a page names the font, its object has to exist; a font the source
    // cannot subset even for this one glyph is turned down now, while the page
    // sink can still draw the run another way.
    const bool embeddable = source_.isEmbeddable && source_.isEmbeddable(fontKey) && source_.subsetFont &&
                            source_.subsetFont(fontKey, std::set<uint16_t>{glyph}).has_value();
    if (!embeddable) {
        refused_.insert(fontKey);
        return std::nullopt;
    }

    FontState state;
    state.objId = writer.allocateId();
    state.resourceName = "CF" + std::to_string(order_.size() + 1);
    state.usedGlyphs.insert(glyph);
    if (units) state.glyphToUnicode.emplace(glyph, std::move(*units));
    EmbeddedFontResource resource{state.objId, state.resourceName};
    states_.emplace(fontKey, std::move(state));
    order_.push_back(fontKey);
    return resource;
}

std::optional<EmbeddedFontRegistry::RunFonts> EmbeddedFontRegistry::runFonts(
    PDFWriter& writer, int64_t fontKey, const std::vector<uint16_t>& glyphs,
    const std::vector<std::optional<char32_t>>& scalars) {
    if (glyphs.empty() || !resourceName(writer, fontKey, glyphs[0], std::nullopt)) return std::nullopt;
    FontState& state = states_.at(fontKey);
    state.usedGlyphs.insert(glyphs.begin(), glyphs.end());

    // What the run draws each glyph for. A glyph drawn without text (a
    // stand-in for a glyph its file gave no character) is drawn for no code
    // units: it binds its map to read it as nothing, so it needs a map that
    // gives the glyph no text, not one a run drawing it for a character has
    // taught (or will teach) that character.
    using UnicodeMap = std::map<uint16_t, std::vector<uint16_t>>;
    std::vector<std::optional<std::vector<uint16_t>>> units(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i)
        units[i] = i < scalars.size() && scalars[i] ? utf16Units(*scalars[i]) : std::vector<uint16_t>{};

    const auto readsPiece = [](const UnicodeMap& map, const UnicodeMap& wanted) {
        return std::all_of(wanted.begin(), wanted.end(), [&](const auto& entry) {
            const auto known = map.find(entry.first);
            return known == map.end() || known->second == entry.second;
        });
    };
    const auto teach = [](UnicodeMap& map, const UnicodeMap& wanted) {
        for (const auto& [glyph, text] : wanted) map.try_emplace(glyph, text);
    };

    const EmbeddedFontResource font{state.objId, state.resourceName};
    RunFonts run;
    bool readable = true;
    for (size_t start = 0; start < glyphs.size() && readable;) {
        // The longest piece from here in which each glyph has one text.
        UnicodeMap wanted;
        size_t end = start;
        for (; end < glyphs.size(); ++end) {
            if (!units[end]) continue;
            const auto [at, added] = wanted.try_emplace(glyphs[end], *units[end]);
            if (!added && at->second != *units[end]) break;
        }
        std::optional<EmbeddedFontResource> piece;
        if (readsPiece(state.glyphToUnicode, wanted)) {
            teach(state.glyphToUnicode, wanted);
            piece = font;
        }
        for (size_t c = 0; !piece && c < state.textCopies.size(); ++c)
            if (readsPiece(state.textCopies[c].glyphToUnicode, wanted)) {
                teach(state.textCopies[c].glyphToUnicode, wanted);
                piece = EmbeddedFontResource{state.textCopies[c].objId, state.textCopies[c].resourceName};
            }
        if (!piece && state.textCopies.size() < kMaxTextCopies) {
            FontTextCopy copy;
            copy.objId = writer.allocateId();
            copy.resourceName = state.resourceName + "_" + std::to_string(state.textCopies.size() + 2);
            teach(copy.glyphToUnicode, wanted);
            piece = EmbeddedFontResource{copy.objId, copy.resourceName};
            state.textCopies.push_back(std::move(copy));
        }
        if (!piece) {
            readable = false;
            break;
        }
        if (!run.pieces.empty() && run.pieces.back().font == *piece)
            run.pieces.back().glyphCount += end - start;
        else
            run.pieces.push_back({*piece, end - start});
        start = end;
    }
    if (readable) return run;

    // No map can read the run: the font's map keeps the first text of each
    // glyph, and the run says what it reads as some other way.
    for (size_t i = 0; i < glyphs.size(); ++i)
        if (units[i] && !units[i]->empty()) state.glyphToUnicode.try_emplace(glyphs[i], *units[i]);
    return RunFonts{{{font, glyphs.size()}}, false};
}

std::vector<int64_t> EmbeddedFontRegistry::writeFonts(PDFWriter& writer) {
    std::vector<int64_t> standIns;
    for (int64_t key : order_) {
        auto it = states_.find(key);
        if (it == states_.end() || it->second.usedGlyphs.empty()) continue;
        const FontState& state = it->second;
        std::optional<SubsetFontResult> result;
        if (source_.subsetFont) result = source_.subsetFont(key, state.usedGlyphs);
        int64_t cidFont = 0;
        std::string baseFont;
        if (result) {
            cidFont = writeFontObjects(writer, state.objId, state.usedGlyphs, state.glyphToUnicode, *result);
            baseFont = baseFontName(state.objId, result->postScriptName);
        } else {
            cidFont = writeStandInFontObjects(writer, state.objId, state.glyphToUnicode);
            baseFont = standInFontName(state.objId);
            standIns.push_back(key);
        }
        // Each copy: the same CID font under a ToUnicode map of its own.
        for (const FontTextCopy& copy : state.textCopies) {
            std::set<uint16_t> copyGlyphs;
            for (const auto& entry : copy.glyphToUnicode) copyGlyphs.insert(entry.first);
            writer.set(copy.objId, type0Font(baseFont, cidFont, addToUnicode(writer, copyGlyphs, copy.glyphToUnicode)));
        }
    }
    return standIns;
}

std::string EmbeddedFontRegistry::subsetTag(int64_t objId) {
    // The object number in base 26, A for 0: unique within the file for any
    // number below 26^6.
    std::string tag(6, 'A');
    uint64_t rest = static_cast<uint64_t>(objId);
    for (size_t i = tag.size(); i-- > 0; rest /= 26) tag[i] = static_cast<char>('A' + rest % 26);
    return tag;
}

std::string EmbeddedFontRegistry::baseFontName(int64_t objId, std::string_view postScriptName) {
    return subsetTag(objId) + "+" + (postScriptName.empty() ? std::string("Subset") : std::string(postScriptName));
}

int64_t EmbeddedFontRegistry::writeFontObjects(PDFWriter& writer, int64_t objId, const std::set<uint16_t>& usedGlyphs,
                                               const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode,
                                               const SubsetFontResult& result) {
    const bool trueType = result.kind() == SubsetFontResult::Kind::trueType;
    const std::string baseFont = baseFontName(objId, result.postScriptName);

    PDFValue::Dict fileDict;
    if (trueType) {
        fileDict.emplace_back("Length1", PDFValue::integer(static_cast<int64_t>(result.fontData().size())));
    } else {
        fileDict.emplace_back("Subtype", PDFValue::name(result.kind() == SubsetFontResult::Kind::openType
                                                            ? "OpenType"
                                                            : "CIDFontType0C"));
    }
    const int64_t fontFile = writer.add(PDFValue::stream(std::move(fileDict), result.fontData()));

    const int unitsPerEm = result.unitsPerEm() < 1 ? 1 : result.unitsPerEm();
    const double scale = 1000.0 / unitsPerEm;
    const int64_t ascent = toThousandths(result.ascentEm(), scale);
    const int64_t descent = toThousandths(result.descentEm(), scale);

    PDFValue::Dict descriptor;
    descriptor.emplace_back("Type", PDFValue::name("FontDescriptor"));
    descriptor.emplace_back("FontName", PDFValue::name(baseFont));
    descriptor.emplace_back("Flags", PDFValue::integer(4));
    descriptor.emplace_back("FontBBox", PDFValue::array({PDFValue::integer(0), PDFValue::integer(descent),
                                                         PDFValue::integer(1000), PDFValue::integer(ascent)}));
    descriptor.emplace_back("ItalicAngle", PDFValue::integer(0));
    descriptor.emplace_back("Ascent", PDFValue::integer(ascent));
    descriptor.emplace_back("Descent", PDFValue::integer(descent));
    descriptor.emplace_back("CapHeight", PDFValue::integer(ascent));
    descriptor.emplace_back("StemV", PDFValue::integer(80));
    descriptor.emplace_back(trueType ? "FontFile2" : "FontFile3", PDFValue::ref(fontFile));
    const int64_t descriptorId = writer.add(PDFValue::dict(std::move(descriptor)));

    // One group per glyph, never merged into ranges, so the same glyph set
    // always gives the same array.
    PDFValue::Array widths;
    widths.reserve(usedGlyphs.size() * 2);
    for (uint16_t g : usedGlyphs) {
        widths.push_back(PDFValue::integer(g));
        widths.push_back(PDFValue::array({PDFValue::integer(toThousandths(result.advanceWidth(g), scale))}));
    }

    PDFValue::Dict cidFont;
    cidFont.emplace_back("Type", PDFValue::name("Font"));
    cidFont.emplace_back("Subtype", PDFValue::name(trueType ? "CIDFontType2" : "CIDFontType0"));
    cidFont.emplace_back("BaseFont", PDFValue::name(baseFont));
    cidFont.emplace_back("CIDSystemInfo", cidSystemInfo());
    cidFont.emplace_back("FontDescriptor", PDFValue::ref(descriptorId));
    cidFont.emplace_back("DW", PDFValue::integer(1000));
    cidFont.emplace_back("W", PDFValue::array(std::move(widths)));
    if (trueType) cidFont.emplace_back("CIDToGIDMap", PDFValue::name("Identity"));
    const int64_t cidFontId = writer.add(PDFValue::dict(std::move(cidFont)));

    const auto toUnicode = addToUnicode(writer, usedGlyphs, glyphToUnicode);
    writer.set(objId, type0Font(baseFont, cidFontId, toUnicode));
    return cidFontId;
}

int64_t EmbeddedFontRegistry::writeStandInFontObjects(PDFWriter& writer, int64_t objId,
                                                      const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode) {
    const std::string baseFont = standInFontName(objId);

    PDFValue::Dict descriptor;
    descriptor.emplace_back("Type", PDFValue::name("FontDescriptor"));
    descriptor.emplace_back("FontName", PDFValue::name(baseFont));
    descriptor.emplace_back("Flags", PDFValue::integer(4));
    descriptor.emplace_back("FontBBox", PDFValue::array({PDFValue::integer(0), PDFValue::integer(-200),
                                                         PDFValue::integer(1000), PDFValue::integer(800)}));
    descriptor.emplace_back("ItalicAngle", PDFValue::integer(0));
    descriptor.emplace_back("Ascent", PDFValue::integer(800));
    descriptor.emplace_back("Descent", PDFValue::integer(-200));
    descriptor.emplace_back("CapHeight", PDFValue::integer(800));
    descriptor.emplace_back("StemV", PDFValue::integer(80));
    const int64_t descriptorId = writer.add(PDFValue::dict(std::move(descriptor)));

    PDFValue::Dict cidFont;
    cidFont.emplace_back("Type", PDFValue::name("Font"));
    cidFont.emplace_back("Subtype", PDFValue::name("CIDFontType2"));
    cidFont.emplace_back("BaseFont", PDFValue::name(baseFont));
    cidFont.emplace_back("CIDSystemInfo", cidSystemInfo());
    cidFont.emplace_back("FontDescriptor", PDFValue::ref(descriptorId));
    cidFont.emplace_back("DW", PDFValue::integer(1000));
    cidFont.emplace_back("CIDToGIDMap", PDFValue::name("Identity"));
    const int64_t cidFontId = writer.add(PDFValue::dict(std::move(cidFont)));

    const auto toUnicode = addToUnicode(writer, {}, glyphToUnicode);
    writer.set(objId, type0Font(baseFont, cidFontId, toUnicode));
    return cidFontId;
}

std::optional<std::string> EmbeddedFontRegistry::toUnicodeCMap(
    const std::map<uint16_t, std::vector<uint16_t>>& glyphToUnicode, const std::set<uint16_t>& withoutText) {
    // An entry without code units is left out; a glyph drawn without text is
    // mapped to the empty string.
    static const std::vector<uint16_t> kNoText;
    std::map<uint16_t, const std::vector<uint16_t>*> byGlyph;
    for (const auto& entry : glyphToUnicode) {
        if (!entry.second.empty()) byGlyph.emplace(entry.first, &entry.second);
    }
    for (const uint16_t glyph : withoutText) byGlyph.try_emplace(glyph, &kNoText);
    std::vector<std::pair<uint16_t, const std::vector<uint16_t>*>> entries(byGlyph.begin(), byGlyph.end());
    if (entries.empty()) return std::nullopt;
    std::string s =
        "/CIDInit /ProcSet findresource begin\n"
        "12 dict begin\n"
        "begincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n"
        "/CMapType 2 def\n"
        "1 begincodespacerange\n"
        "<0000> <FFFF>\n"
        "endcodespacerange\n";
    constexpr size_t kBlock = 100;  // the most entries one bfchar section may hold
    for (size_t start = 0; start < entries.size(); start += kBlock) {
        const size_t end = std::min(entries.size(), start + kBlock);
        s += std::to_string(end - start);
        s += " beginbfchar\n";
        for (size_t i = start; i < end; ++i) {
            s.push_back('<');
            base::appendHex(s, entries[i].first, 4);
            s += "> <";
            for (uint16_t unit : *entries[i].second) base::appendHex(s, unit, 4);
            s += ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return s;
}
