/*
 * Gives faces imported with documents their own font keys and makes embeddable font files from
 * their bytes. One process-wide FaceTable numbers each content id when it is first looked up;
 * resolveGlyph returns that number plus kFontKeyBase as the key, and isEmbeddable and subsetFont
 * turn the key back into the face. A key therefore works only after its content id has been looked
 * up in the same process. subsetFontFile picks the route by the kind of outlines the file holds.
 */
#include "VeziDova/text/ImportedFaceEmbedding.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "VeziDova/text/TrueTypeSubsetter.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/CIDCFFSubsetter.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/OpenTypeFont.h"
#include "base/Bytes.h"

namespace ImportedFaceEmbedding {
namespace {

constexpr uint32_t kTrueTypeVersion = 0x00010000;

// Handed out as shared pointers to const once it is in the table, so callers can read it without
// holding the table's lock.
struct Face {
    std::string contentId;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    FaceCharacters characters;
};

// Faces by number, read once from the resolver's registered bytes. A face
// whose bytes are not (yet) registered is not remembered, so it is looked up
// again once they are.
class FaceTable {
public:
    static FaceTable& shared() {
        static FaceTable table;
        return table;
    }

    std::optional<std::pair<int64_t, std::shared_ptr<const Face>>> byContentId(std::string_view contentId) {
        const std::string id(contentId);
        {
            std::lock_guard g(lock_);
            // Known ids are answered before the limit is tested, so a full table still serves the
            // faces it holds.
            if (auto it = numbers_.find(id); it != numbers_.end()) return std::make_pair(it->second, faces_[it->second]);
            if (faces_.size() >= kMaxFaces) return std::nullopt;
        }
        // Runs without the lock, so fetching and parsing one font does not hold up lookups of
        // others.
        auto bytes = AnnotFontResolver::shared()->embeddedFontBytes(id);
        if (!bytes) return std::nullopt;
        auto face = std::make_shared<Face>();
        face->contentId = id;
        face->bytes = std::move(bytes);
        // A face whose glyph list cannot be read still gets a number and is not parsed again.
        if (auto glyphs = EmbeddedFontImport::unicodeGlyphList(*face->bytes))
            face->characters = FaceCharacters(std::move(*glyphs));
        std::lock_guard g(lock_);
        // Another thread may have added the same id while the lock was free. Its entry wins and
        // this one is dropped, so an id never gets two numbers; the limit is tested again for the
        // same reason.
        if (auto it = numbers_.find(id); it != numbers_.end()) return std::make_pair(it->second, faces_[it->second]);
        if (faces_.size() >= kMaxFaces) return std::nullopt;
        // The number is the index in faces_. Entries are only ever appended, so a number keeps
        // naming the same face; removing or reordering entries would redirect keys already given
        // out.
        const auto number = static_cast<int64_t>(faces_.size());
        faces_.push_back(face);
        numbers_.emplace(id, number);
        return std::make_pair(number, std::shared_ptr<const Face>(std::move(face)));
    }

    std::shared_ptr<const Face> byKey(int64_t fontKey) {
        if (!isImportedKey(fontKey)) return nullptr;
        const int64_t number = fontKey - kFontKeyBase;
        std::lock_guard g(lock_);
        if (number < 0 || number >= static_cast<int64_t>(faces_.size())) return nullptr;
        return faces_[static_cast<size_t>(number)];
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<const Face>> faces_;
    std::map<std::string, int64_t> numbers_;
};

std::optional<std::vector<uint8_t>> table(std::span<const uint8_t> font, const char* tag) {
    return EmbeddedFontImport::tableData(font, tag);
}

// A font with name-keyed CFF outlines, whole, with the metrics the registry
// writes into the font's descriptor and widths.
std::optional<SubsetFontResult> wholeOpenType(std::span<const uint8_t> font) {
    auto head = table(font, "head");
    auto hhea = table(font, "hhea");
    auto hmtx = table(font, "hmtx");
    // The minimum sizes cover the last fields read below: bytes 18 and 19 of head, 34 and 35 of
    // hhea.
    if (!head || !hhea || !hmtx || head->size() < 20 || hhea->size() < 36) return std::nullopt;
    OpenTypeFontFile f;
    f.unitsPerEm = base::read<uint16_t>(*head, 18).value_or(0);
    if (f.unitsPerEm == 0) return std::nullopt;
    f.ascentEm = base::read<int16_t>(*hhea, 4).value_or(0);
    f.descentEm = base::read<int16_t>(*hhea, 6).value_or(0);
    const uint16_t longMetrics = base::read<uint16_t>(*hhea, 34).value_or(0);
    // Each long metric takes 4 bytes, an advance and a side bearing, and all of them must fit in
    // hmtx.
    if (longMetrics == 0 || uint64_t{longMetrics} * 4 > hmtx->size()) return std::nullopt;
    // Shared so that copies of the advance function, and of the result holding it, use one table.
    auto metrics = std::make_shared<const std::vector<uint8_t>>(std::move(*hmtx));
    f.advanceWidth = [metrics, longMetrics](uint16_t glyph) {
        // Glyphs past the last long metric take its advance, as hmtx defines: with 3 metrics,
        // glyph 10 reads entry 2 at byte 8. The count is known to be nonzero here, so subtracting
        // 1 cannot wrap.
        const uint64_t g = std::min<uint64_t>(glyph, longMetrics - 1u);
        return static_cast<double>(base::read<uint16_t>(*metrics, 4 * g).value_or(0));
    };
    f.fontData.assign(font.begin(), font.end());
    return SubsetFontResult::openType(std::move(f));
}

}  // namespace

// The input must be sorted by scalar. The split at the first entry from 0x80 up relies on it, and
// so does the binary search in glyphOf over the rest.
FaceCharacters::FaceCharacters(std::vector<std::pair<char32_t, uint16_t>> ascending) {
    const auto ascii = std::find_if(ascending.begin(), ascending.end(), [](const auto& e) { return e.first >= 0x80; });
    for (auto it = ascending.begin(); it != ascii; ++it) ascii_[it->first] = it->second;
    others_.assign(ascii, ascending.end());
}

uint16_t FaceCharacters::glyphOf(char32_t scalar) const {
    if (scalar < ascii_.size()) return ascii_[scalar];
    const auto it = std::lower_bound(others_.begin(), others_.end(), scalar,
                                     [](const std::pair<char32_t, uint16_t>& e, char32_t c) { return e.first < c; });
    return it != others_.end() && it->first == scalar ? it->second : 0;
}

bool isImportedKey(int64_t fontKey) {
    return fontKey >= kFontKeyBase && fontKey < kFontKeyBase + static_cast<int64_t>(kMaxFaces);
}

std::optional<ResolvedGlyph> resolveGlyph(std::string_view contentId, char32_t scalar) {
    // Glyph ids go into two-byte codes.
    if (contentId.empty() || scalar > 0x10FFFF) return std::nullopt;
    auto face = FaceTable::shared().byContentId(contentId);
    if (!face) return std::nullopt;
    const uint16_t glyph = face->second->characters.glyphOf(scalar);
    // 0 is what glyphOf returns for a character the face does not map.
    if (glyph == 0) return std::nullopt;
    return ResolvedGlyph{kFontKeyBase + face->first, glyph};
}

FaceGlyphs::FaceGlyphs(std::string_view contentId) {
    if (contentId.empty()) return;
    // The pointer refers to the characters but shares ownership of the whole Face, so the face and
    // its bytes live at least as long as this object.
    if (auto face = FaceTable::shared().byContentId(contentId))
        characters_ = std::shared_ptr<const FaceCharacters>(face->second, &face->second->characters);
}

bool FaceGlyphs::has(char32_t scalar) const {
    if (!characters_ || scalar > 0x10FFFF) return false;
    return characters_->glyphOf(scalar) != 0;
}

std::optional<SubsetFontResult> subsetFontFile(std::span<const uint8_t> font, const std::set<uint16_t>& glyphs) {
    try {
        if (!EmbeddedFontImport::looksLikeSfnt(font)) return std::nullopt;
        if (auto cff = table(font, "CFF ")) {
            // A name-keyed font goes out whole, so the requested glyphs play no part on this
            // route.
            if (!CFFSubsetter::isCIDKeyed(*cff)) return wholeOpenType(font);
            CFFSubsetter::Tables tables;
            tables.emplace("CFF ", std::move(*cff));
            for (const char* tag : {"head", "hhea", "hmtx"}) {
                auto bytes = table(font, tag);
                if (!bytes) return std::nullopt;
                tables.emplace(tag, std::move(*bytes));
            }
            auto result = CFFSubsetter::subsetFont(tables, glyphs);
            if (!result) return std::nullopt;
            return SubsetFontResult::cff(std::move(*result));
        }
        TrueTypeSubsetter::Tables tables;
        for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
            auto bytes = table(font, tag);
            if (!bytes) return std::nullopt;
            tables.emplace(tag, std::move(*bytes));
        }
        for (const char* tag : {"cvt ", "fpgm", "prep"})
            if (auto bytes = table(font, tag)) tables.emplace(tag, std::move(*bytes));
        auto result = TrueTypeSubsetter::subset(tables, kTrueTypeVersion, glyphs);
        if (!result) return std::nullopt;
        return SubsetFontResult::trueType(std::move(*result));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Tries a real subset holding just glyph 0, so a font the subsetter refuses is reported as not
// embeddable. The trial result is thrown away, and each call repeats the work.
bool isEmbeddable(int64_t fontKey) {
    auto face = FaceTable::shared().byKey(fontKey);
    return face && subsetFontFile(*face->bytes, {0}).has_value();
}

std::optional<SubsetFontResult> subsetFont(int64_t fontKey, const std::set<uint16_t>& glyphs) {
    auto face = FaceTable::shared().byKey(fontKey);
    // Reached for a system font key as well as for an imported number not yet given out.
    if (!face) return std::nullopt;
    return subsetFontFile(*face->bytes, glyphs);
}

}  // namespace ImportedFaceEmbedding
