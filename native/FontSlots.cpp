// The three family slots and how fontconfig finds their files.
//
// The program names its faces as Windows does ("Arial", "Yu Gothic UI",
// "Courier New"). Here each slot asks fontconfig for a metric-compatible
// substitute by that substitute's own name, and checks the family of the file
// it got back: fontconfig answers every request with something, and its own
// alias for "Yu Gothic UI" is a face without Japanese glyphs. A fourth,
// supplementary family is found the same way for the few characters the
// Windows faces have and the substitutes lack.

#include "native/FontFaces.h"

#include <cstdio>
#include <future>
#include <string>
#include <utility>

#include <fontconfig/fontconfig.h>

#include "base/Dispatch.h"

namespace FontSlots {

namespace {

// Records of fontconfig's answers a program keeps for the environments it
// was last run in.
constexpr size_t kRecordsKept = 16;

struct SlotInfo {
    std::string_view windowsFamily;
    std::string_view substitute;
};

constexpr SlotInfo kSlots[kSlotCount] = {
    {"Arial", "Liberation Sans"},
    {"Yu Gothic UI", "IPAPGothic"},
    {"Courier New", "Liberation Mono"},
};

}  // namespace

int clamp(int32_t family) {
    if (family <= 0) return 0;
    if (family >= kSlotCount - 1) return kSlotCount - 1;
    return family;
}

std::string_view windowsFamily(int slot) { return kSlots[clamp(slot)].windowsFamily; }

std::string_view substituteFamily(int slot) { return kSlots[clamp(slot)].substitute; }

std::string_view supplementFamily() { return "DejaVu Sans"; }

}  // namespace FontSlots

FontFaceStore::~FontFaceStore() {
    // Faces first (they hold the FreeType library), then this store's own
    // fontconfig configuration.
    for (auto& row : slots_) {
        for (auto& e : row) e.reset();
    }
    for (auto& e : supplement_) e.reset();
    fallbacks_.clear();
    for (void*& set : fallbackOrder_) {
        if (set) FcFontSetDestroy(static_cast<FcFontSet*>(set));
        set = nullptr;
    }
    filesOpen_.clear();
    lastNamedFace_.reset();
    memoryFacesByName_.clear();
    memoryFaces_.clear();
    memoryFonts_.clear();
    if (preparing_.valid()) {
        if (void* unused = preparing_.get().config) FcConfigDestroy(static_cast<FcConfig*>(unused));
    }
    if (fcConfig_) FcConfigDestroy(static_cast<FcConfig*>(fcConfig_));
}

namespace FontSlots {

// A configuration of our own: nothing else in the process can change what
// the slots resolve to, and the store can be torn down in tests.
//
// It is what FcInitLoadConfigAndFonts reads, less one step: after the
// configuration proper, that also scans every file of fontconfig's template
// directory (conf.avail) without enabling it, only so that the listing of
// available configuration files can describe them. Those rule sets never
// take part in substitution or matching, and the scan was a third of the
// time to the first match. Whenever fontconfig would have fallen back to its
// built-in configuration (no file could be read, no cache directory named),
// it is left to fontconfig to do so.
void* loadConfiguration() {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    bool complete = FcConfigParseAndLoad(config, nullptr, FcTrue) == FcTrue;
    if (complete) {
        FcStrList* cacheDirs = FcConfigGetCacheDirs(config);
        complete = cacheDirs && FcStrListNext(cacheDirs) != nullptr;
        if (cacheDirs) FcStrListDone(cacheDirs);
    }
    if (!complete) {
        FcConfigDestroy(config);
        return FcInitLoadConfigAndFonts();
    }
    if (FcConfigBuildFonts(config) != FcTrue) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

}  // namespace FontSlots

void FontFaceStore::takePreparedLocked() {
    if (!preparing_.valid()) return;
    Prepared p = preparing_.get();
    if (p.answersRead && !answersRead_) {
        answersRead_ = true;
        answers_ = std::move(p.answers);
    }
    if (!p.config) return;
    if (fcTried_) {
        FcConfigDestroy(static_cast<FcConfig*>(p.config));
        return;
    }
    fcTried_ = true;
    fcConfig_ = p.config;
}

bool FontFaceStore::answersRecordLocked() {
    takePreparedLocked();
    if (!answersRead_) {
        answersRead_ = true;
        if (limits_.answersRecord) answers_ = FontSlots::MatchCache::read(*limits_.answersRecord);
    }
    return answers_.believed();
}

void FontFaceStore::rememberAnswerLocked(const FontSlots::MatchQuery& q, const FontSlots::MatchAnswer& a) {
    if (!limits_.answersRecord || !fcConfig_) return;
    // A record made for other inputs starts again from this configuration,
    // described once the record's folder is there (making it may change a
    // folder the answers depend on).
    if (!answers_.believed()) {
        std::error_code ec;
        std::filesystem::create_directories(limits_.answersRecord->parent_path(), ec);
        answers_ = FontSlots::MatchCache::describing(fcConfig_);
        FontSlots::MatchCache::forgetOldRecordsBeside(*limits_.answersRecord, FontSlots::kRecordsKept);
    }
    answers_.remember(q, a);
    // Other runs may have added answers for the same inputs meanwhile.
    answers_.takeAnswersOf(FontSlots::MatchCache::read(*limits_.answersRecord));
    if (!answers_.write(*limits_.answersRecord))
        std::printf("FontLayer: cannot keep fontconfig's answers in %s\n", limits_.answersRecord->c_str());
}

bool FontFaceStore::fontconfigRead() const {
    std::lock_guard<std::mutex> g(mutex_);
    return fcTried_;
}

void FontFaceStore::prepareFontconfig() {
    std::lock_guard<std::mutex> g(mutex_);
    if (fcTried_ || preparing_.valid()) return;
    if (answersRead_ && answers_.believed() && answers_.size() > 0) return;
    // Checking the record (some ninety paths asked for their state) and,
    // without it, reading the configuration files are most of a short run's
    // font work; neither needs anything of the store, so they overlap
    // whatever the caller does before its first text.
    const std::optional<std::filesystem::path> record = answersRead_ ? std::nullopt : limits_.answersRecord;
    const bool readRecord = !answersRead_;
    preparing_ = base::runAheadElsewhere([record, readRecord] {
        Prepared p;
        p.answersRead = readRecord;
        if (record) p.answers = FontSlots::MatchCache::read(*record);
        // With answers recorded for fontconfig as it is, it is read only
        // when asked something new.
        if (!p.answers.believed() || p.answers.size() == 0) p.config = FontSlots::loadConfiguration();
        return p;
    });
}

void FontFaceStore::ensureFontconfigLocked() {
    takePreparedLocked();
    if (fcTried_) return;
    fcTried_ = true;
    fcConfig_ = FontSlots::loadConfiguration();
    if (!fcConfig_) std::printf("FontLayer: fontconfig could not load its configuration\n");
}

std::optional<ResolvedFontFile> FontFaceStore::matchLocked(int slot, bool bold, bool italic) {
    auto r = matchFamilyLocked(FontSlots::substituteFamily(slot), FontSlots::windowsFamily(slot), bold, italic);
    if (r && !r->verified) {
        std::printf("FontLayer: %s wants %s, fontconfig gave %s (%s); measuring with it\n",
                    std::string(FontSlots::windowsFamily(slot)).c_str(), r->requestedFamily.c_str(),
                    r->family.c_str(), r->file.c_str());
    }
    return r;
}

void* FontFaceStore::stylePatternLocked(std::string_view family, bool bold, bool italic) {
    ensureFontconfigLocked();
    auto* config = static_cast<FcConfig*>(fcConfig_);
    if (!config) return nullptr;
    const std::string name(family);
    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
}

std::optional<ResolvedFontFile> FontFaceStore::matchFamilyLocked(std::string_view wantedFamily,
                                                                 std::string_view standsFor, bool bold,
                                                                 bool italic) {
    const std::string wanted(wantedFamily);
    const std::string label(standsFor);
    const FontSlots::MatchQuery query{wanted, bold, italic};
    if (answersRecordLocked()) {
        if (const FontSlots::MatchAnswer* a = answers_.find(query)) {
            if (!a->found) {
                std::printf("FontLayer: no font for %s (%s)\n", label.c_str(), wanted.c_str());
                return std::nullopt;
            }
            ResolvedFontFile r;
            r.requestedFamily = wanted;
            r.file = a->file;
            r.index = a->index;
            r.family = a->family;
            r.verified = a->verified;
            return r;
        }
    }

    ensureFontconfigLocked();
    auto* config = static_cast<FcConfig*>(fcConfig_);
    if (!config) return std::nullopt;

    auto* pat = static_cast<FcPattern*>(stylePatternLocked(wanted, bold, italic));
    if (!pat) return std::nullopt;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) {
        std::printf("FontLayer: no font for %s (%s)\n", label.c_str(), wanted.c_str());
        rememberAnswerLocked(query, FontSlots::MatchAnswer{});
        return std::nullopt;
    }

    ResolvedFontFile r;
    r.requestedFamily = wanted;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || !file) {
        FcPatternDestroy(match);
        return std::nullopt;
    }
    r.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch && index >= 0) r.index = index;

    // A file carries its family in several languages ("IPAPGothic",
    // "IPA Pゴシック"); any of them may be the one asked for.
    FcChar8* fam = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch && fam; ++i) {
        if (i == 0) r.family = reinterpret_cast<const char*>(fam);
        if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(wanted.c_str())) == 0) {
            r.family = reinterpret_cast<const char*>(fam);
            r.verified = true;
            break;
        }
    }

    // A family installed both as Type 1 files and as OpenType ones (the URW
    // faces) is taken from the OpenType file: the same design, in a file a
    // document can carry, with a Unicode `cmap`.
    FcChar8* format = nullptr;
    if (FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
        FcStrCmp(format, reinterpret_cast<const FcChar8*>("Type 1")) == 0)
        if (auto other = sameFaceAsOpenTypeLocked(match, bold, italic)) {
            r.file = other->first;
            r.index = other->second;
        }

    FcPatternDestroy(match);
    rememberAnswerLocked(query, FontSlots::MatchAnswer{true, r.file, r.index, r.family, r.verified});
    return r;
}

std::optional<std::pair<std::string, int>> FontFaceStore::sameFaceAsOpenTypeLocked(void* typeOneMatch, bool bold,
                                                                                    bool italic) {
    auto* config = static_cast<FcConfig*>(fcConfig_);
    auto* first = static_cast<FcPattern*>(typeOneMatch);
    FcChar8* family = nullptr;
    if (!config || FcPatternGetString(first, FC_FAMILY, 0, &family) != FcResultMatch || !family) return std::nullopt;
    int weight = 0, slant = 0;
    if (FcPatternGetInteger(first, FC_WEIGHT, 0, &weight) != FcResultMatch ||
        FcPatternGetInteger(first, FC_SLANT, 0, &slant) != FcResultMatch)
        return std::nullopt;
    auto* pat = static_cast<FcPattern*>(stylePatternLocked(reinterpret_cast<const char*>(family), bold, italic));
    if (!pat) return std::nullopt;
    FcPatternAddString(pat, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("CFF"));
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return std::nullopt;
    std::optional<std::pair<std::string, int>> out;
    FcChar8 *file = nullptr, *format = nullptr, *otherFamily = nullptr;
    int otherWeight = 0, otherSlant = 0, index = 0;
    // Only the same family in the same weight and slant, as a file of
    // PostScript outlines in an OpenType wrapper.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
        FcPatternGetString(match, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
        FcStrCmp(format, reinterpret_cast<const FcChar8*>("CFF")) == 0 &&
        FcPatternGetString(match, FC_FAMILY, 0, &otherFamily) == FcResultMatch && otherFamily &&
        FcStrCmpIgnoreCase(otherFamily, family) == 0 &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &otherWeight) == FcResultMatch && otherWeight == weight &&
        FcPatternGetInteger(match, FC_SLANT, 0, &otherSlant) == FcResultMatch && otherSlant == slant) {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch || index < 0) index = 0;
        out.emplace(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
    return out;
}

FontFaceStore::SlotEntry& FontFaceStore::supplementEntryLocked(bool bold, bool italic) {
    auto& e = supplement_[(bold ? 2 : 0) | (italic ? 1 : 0)];
    if (e) return *e;
    SlotEntry entry;
    entry.resolved = matchFamilyLocked(FontSlots::supplementFamily(), "glyph supplement", bold, italic);
    // Whatever fontconfig offers instead of the family itself may lack the
    // very characters it is wanted for; then there is no supplement.
    if (entry.resolved && !entry.resolved->verified) {
        std::printf("FontLayer: %s is not installed (fontconfig gave %s); characters missing from the slots "
                    "stay missing-glyph boxes\n",
                    entry.resolved->requestedFamily.c_str(), entry.resolved->family.c_str());
    } else if (entry.resolved) {
        openEntryFaceLocked(entry, bold, italic);
    }
    e = std::move(entry);
    return *e;
}

std::optional<ResolvedFontFile> FontFaceStore::resolveSupplement(bool bold, bool italic) {
    std::lock_guard<std::mutex> g(mutex_);
    return supplementEntryLocked(bold, italic).resolved;
}

std::shared_ptr<const FontFace> FontFaceStore::supplementFace(bool bold, bool italic) {
    std::lock_guard<std::mutex> g(mutex_);
    return supplementEntryLocked(bold, italic).face;
}

std::shared_ptr<const FontFace> FontFaceStore::installedFamilyFace(std::string_view family, bool bold, bool italic) {
    if (family.empty()) return nullptr;
    std::lock_guard<std::mutex> g(mutex_);
    auto key = std::make_pair(std::string(family), (bold ? 2 : 0) | (italic ? 1 : 0));
    if (auto it = familyFaces_.find(key); it != familyFaces_.end()) return it->second;
    std::shared_ptr<const FontFace> face;
    if (auto r = matchFamilyLocked(family, family, bold, italic); r && r->verified)
        face = openFileLocked(r->file, r->index);
    familyFaces_.emplace(std::move(key), face);
    return face;
}

std::optional<ResolvedFontFile> FontFaceStore::matchName(std::string_view name, bool bold, bool italic) {
    if (name.empty()) return std::nullopt;
    std::lock_guard<std::mutex> g(mutex_);
    auto key = std::make_pair(std::string(name), (bold ? 2 : 0) | (italic ? 1 : 0));
    if (auto it = nameMatches_.find(key); it != nameMatches_.end()) return it->second;
    auto r = matchFamilyLocked(name, name, bold, italic);
    nameMatches_.emplace(std::move(key), r);
    return r;
}
