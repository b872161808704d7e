// The font layer's one fallback: which face draws a character that the
// family asked for lacks.
//
// The slots come first, as the Windows faces they stand for would: the
// family's own slot, then the CJK slot. After them the supplementary family,
// then whatever installed face fontconfig offers as covering the character.
// fontconfig's answer is checked, as every answer of it is here: the face
// must have the glyph in outlines (the glyph atlas is grey coverage, and a
// PDF can embed only outlines), and a colour or bitmap face is refused. Each
// character's answer is remembered per style, so fontconfig is asked once per
// character; which face draws a character therefore never depends on what
// was drawn before it.

#include <cstdio>
#include <string>

#include <fontconfig/fontconfig.h>

#include "native/FontFaces.h"

namespace {

int styleIndex(bool mono, bool bold, bool italic) { return (mono ? 4 : 0) | (bold ? 2 : 0) | (italic ? 1 : 0); }

std::string patternString(FcPattern* p, const char* object) {
    FcChar8* v = nullptr;
    if (FcPatternGetString(p, object, 0, &v) != FcResultMatch || !v) return {};
    return reinterpret_cast<const char*>(v);
}

// The slots' own families are consulted before the fallback; finding them
// again through it would only give their glyphs a second name.
bool isSlotFamily(FcPattern* p) {
    FcChar8* fam = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &fam) == FcResultMatch && fam; ++i) {
        for (int slot = 0; slot < FontSlots::kSlotCount; ++slot) {
            const std::string sub(FontSlots::substituteFamily(slot));
            if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(sub.c_str())) == 0) return true;
        }
    }
    return false;
}

struct Candidate {
    ResolvedFontFile file;
    bool trueType = false;
};

// A font fontconfig lists that may draw the character: it says it covers it,
// it is scalable outlines, not colour, not a slot.
std::optional<Candidate> candidate(FcPattern* p, uint32_t codePoint) {
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs || !FcCharSetHasChar(cs, codePoint))
        return std::nullopt;
    FcBool b = FcFalse;
    if (FcPatternGetBool(p, FC_SCALABLE, 0, &b) == FcResultMatch && !b) return std::nullopt;
    if (FcPatternGetBool(p, FC_OUTLINE, 0, &b) == FcResultMatch && !b) return std::nullopt;
    if (FcPatternGetBool(p, FC_COLOR, 0, &b) == FcResultMatch && b) return std::nullopt;
    if (isSlotFamily(p)) return std::nullopt;
    Candidate c;
    c.file.file = patternString(p, FC_FILE);
    if (c.file.file.empty()) return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch && index >= 0) c.file.index = index;
    c.file.family = patternString(p, FC_FAMILY);
    c.file.requestedFamily = c.file.family;
    c.file.verified = true;
    c.trueType = patternString(p, FC_FONTFORMAT) == "TrueType";
    return c;
}

}  // namespace

std::optional<int32_t> FontFaceStore::registerFallbackLocked(const ResolvedFontFile& file,
                                                             std::shared_ptr<const FontFace> face) {
    for (size_t i = 0; i < fallbacks_.size(); ++i) {
        if (fallbacks_[i].face == face) return FontSlots::kFallbackFamilyBase + static_cast<int32_t>(i);
    }
    if (fallbacks_.size() >= FontSlots::kMaxFallbackFaces) return std::nullopt;
    fallbacks_.push_back({file, std::move(face)});
    return FontSlots::kFallbackFamilyBase + static_cast<int32_t>(fallbacks_.size() - 1);
}

void* FontFaceStore::fallbackOrderLocked(bool mono, bool bold, bool italic) {
    void*& slot = fallbackOrder_[styleIndex(mono, bold, italic)];
    if (slot) return slot;
    auto* pat = static_cast<FcPattern*>(stylePatternLocked(mono ? "monospace" : "sans-serif", bold, italic));
    if (!pat) return nullptr;
    FcResult result = FcResultNoMatch;
    // Every installed font, best match for the style first. For one
    // character, fontconfig's own choice among the fonts that cover it is the
    // first of them in this order (coverage ranks above everything the
    // pattern asks), so one sort per style serves every character.
    slot = FcFontSort(static_cast<FcConfig*>(fcConfig_), pat, FcFalse, nullptr, &result);
    FcPatternDestroy(pat);
    return slot;
}

std::optional<int32_t> FontFaceStore::askFontconfigLocked(uint32_t codePoint, bool mono, bool bold, bool italic) {
    auto* sorted = static_cast<FcFontSet*>(fallbackOrderLocked(mono, bold, italic));
    if (!sorted) return std::nullopt;
    // TrueType outlines are taken before other outlines of the list, since
    // only they can be embedded in a PDF.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < sorted->nfont; ++i) {
            auto c = candidate(sorted->fonts[i], codePoint);
            if (!c || (pass == 0) != c->trueType) continue;
            std::shared_ptr<const FontFace> face;
            const auto key = std::make_pair(c->file.file, c->file.index);
            if (auto it = filesOpen_.find(key); it != filesOpen_.end()) {
                face = it->second;
            } else {
                face = FontFace::openFile(lib_, c->file.file, c->file.index);
            }
            // The face itself must have the glyph: a font's declared coverage
            // and its character map can disagree.
            if (!face || face->glyphIndex(codePoint) == 0) continue;
            auto family = registerFallbackLocked(c->file, face);
            if (family) filesOpen_.emplace(key, std::move(face));
            return family;
        }
    }
    return std::nullopt;
}

std::optional<int32_t> FontFaceStore::fallbackFamilyLocked(uint32_t codePoint, bool mono, bool bold, bool italic) {
    auto& answers = fallbackAnswers_[styleIndex(mono, bold, italic)];
    if (auto it = answers.find(codePoint); it != answers.end()) {
        if (it->second < 0) return std::nullopt;
        return it->second;
    }
    if (answers.size() >= FontSlots::kMaxRememberedCharacters) return std::nullopt;

    std::optional<int32_t> family;
    SlotEntry& sup = supplementEntryLocked(bold, italic);
    if (sup.face && sup.resolved && sup.face->glyphIndex(codePoint) != 0) {
        ResolvedFontFile file = *sup.resolved;
        file.syntheticBold = file.syntheticItalic = false;
        family = registerFallbackLocked(file, sup.face);
    }
    if (!family) family = askFontconfigLocked(codePoint, mono, bold, italic);
    answers.emplace(codePoint, family.value_or(-1));
    return family;
}

GlyphSource FontFaceStore::glyphSource(int32_t family, bool bold, bool italic, uint32_t codePoint) {
    auto fromSlot = [](const SlotEntry& e, int slot, uint32_t glyph) {
        GlyphSource src;
        src.face = e.face;
        src.glyph = glyph;
        src.family = slot;
        src.syntheticBold = e.resolved && e.resolved->syntheticBold;
        src.syntheticItalic = e.resolved && e.resolved->syntheticItalic;
        return src;
    };
    const int slot = FontSlots::clamp(family);
    std::lock_guard<std::mutex> g(mutex_);
    const SlotEntry& own = slotEntryLocked(slot, bold, italic);
    if (own.face) {
        if (const uint32_t gi = own.face->glyphIndex(codePoint)) return fromSlot(own, slot, gi);
    }
    // A character no face has is drawn as the box of the last slot tried.
    GlyphSource box = fromSlot(own, slot, 0);
    // The check looks at the family as passed: -3 and 7 fall back too.
    if (family != 1) {
        const SlotEntry& cjk = slotEntryLocked(1, bold, italic);
        if (cjk.face) {
            if (const uint32_t gi = cjk.face->glyphIndex(codePoint)) return fromSlot(cjk, 1, gi);
            box = fromSlot(cjk, 1, 0);
        }
    }
    if (!own.face && !box.face) return box;
    const auto fb = fallbackFamilyLocked(codePoint, slot == 2, bold, italic);
    if (!fb) return box;
    const FallbackEntry& e = fallbacks_[static_cast<size_t>(*fb - FontSlots::kFallbackFamilyBase)];
    GlyphSource src;
    src.face = e.face;
    src.glyph = e.face->glyphIndex(codePoint);
    src.family = *fb;
    src.syntheticBold = bold && !e.face->isBold();
    src.syntheticItalic = italic && !e.face->isItalic();
    return src;
}

std::shared_ptr<const FontFace> FontFaceStore::fallbackFace(int32_t family) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (family < FontSlots::kFallbackFamilyBase) return nullptr;
    const auto i = static_cast<size_t>(family - FontSlots::kFallbackFamilyBase);
    return i < fallbacks_.size() ? fallbacks_[i].face : nullptr;
}

std::optional<ResolvedFontFile> FontFaceStore::fallbackFile(int32_t family) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (family < FontSlots::kFallbackFamilyBase) return std::nullopt;
    const auto i = static_cast<size_t>(family - FontSlots::kFallbackFamilyBase);
    if (i >= fallbacks_.size()) return std::nullopt;
    return fallbacks_[i].file;
}

size_t FontFaceStore::fallbackFaceCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return fallbacks_.size();
}
