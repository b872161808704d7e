#include "VeziDova/text/AnnotFontResolver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "VeziDova/text/ImportedFaceAccents.h"
#include "VeziDova/text/TextScalars.h"
#include "base/Checked.h"
#include "base/Utf.h"

namespace {

size_t mix(size_t h, uint64_t v) {
    // A 64-bit finaliser folded into the running hash (boost-style combine).
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdull;
    v ^= v >> 33;
    return h ^ (static_cast<size_t>(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

double atLeast(double v, double lo) { return v >= lo ? v : lo; }

// The pair kerning the import set in a face, by pair of characters; nothing
// for a face without it. A face's own `kern` table that the import did not
// write is left out: its text was measured, placed and saved without it.
// Pairs with white space are left out: text is measured a stretch of white
// space or of other characters at a time, so kerning across them would make
// the stretches disagree with the whole.
std::shared_ptr<const std::unordered_map<uint64_t, double>> faceKerning(std::span<const uint8_t> bytes) {
    const auto byGlyph = EmbeddedFontImport::setPairKerning(bytes);
    if (byGlyph.empty()) return nullptr;
    const auto glyphs = EmbeddedFontImport::unicodeGlyphs(bytes);
    if (!glyphs) return nullptr;
    std::unordered_map<uint16_t, std::vector<char32_t>> scalarsOf;
    for (const auto& [scalar, glyph] : *glyphs)
        if (!TextScalars::isWhiteSpace(scalar)) scalarsOf[glyph].push_back(scalar);
    auto out = std::make_shared<std::unordered_map<uint64_t, double>>();
    for (const auto& [pair, kern] : byGlyph) {
        const auto left = scalarsOf.find(pair.first), right = scalarsOf.find(pair.second);
        if (left == scalarsOf.end() || right == scalarsOf.end() || !std::isfinite(kern)) continue;
        for (const char32_t l : left->second)
            for (const char32_t r : right->second) {
                // A bound on what a hostile map of many characters to one glyph makes of a pair.
                if (out->size() >= (size_t{1} << 17)) return out;
                (*out)[uint64_t{l} << 32 | r] = kern;
            }
    }
    if (out->empty()) return nullptr;
    return out;
}

// The pointer shared() hands out, behind its own lock so tests can swap it.
// Every swap counts up the generation, so that threads can keep the pointer
// they fetched and take the lock again only after a swap.
struct SharedSlot {
    std::mutex mutex;
    std::shared_ptr<AnnotFontResolver> instance;
    std::atomic<uint64_t> generation{1};
};

SharedSlot& sharedSlot() {
    static SharedSlot slot;
    return slot;
}

}  // namespace

size_t std::hash<MetricKey>::operator()(const MetricKey& k) const noexcept {
    size_t h = mix(0, k.style);
    h = mix(h, k.ch);
    return mix(h, static_cast<uint64_t>(k.pxKey));
}

size_t std::hash<EmbeddedMetricKey>::operator()(const EmbeddedMetricKey& k) const noexcept {
    size_t h = std::hash<std::string>()(k.contentId);
    h = mix(h, k.ch);
    return mix(h, static_cast<uint64_t>(k.pxKey));
}

AnnotFontResolver::AnnotFontResolver(NativeFontFunctions functions)
    : native_(std::move(functions)), instanceId_([] {
          static std::atomic<uint64_t> next{1};
          return next.fetch_add(1, std::memory_order_relaxed);
      }()) {}

std::shared_ptr<AnnotFontResolver> AnnotFontResolver::shared() {
    SharedSlot& slot = sharedSlot();
    // Every layout asks for the resolver: a thread answers from its own copy
    // of the pointer while no swap happened since it fetched it.
    thread_local struct {
        uint64_t generation = 0;
        std::shared_ptr<AnnotFontResolver> instance;
    } fetched;
    if (fetched.instance && fetched.generation == slot.generation.load(std::memory_order_acquire)) {
        return fetched.instance;
    }
    std::lock_guard guard(slot.mutex);
    if (!slot.instance) slot.instance = std::make_shared<AnnotFontResolver>();
    fetched.instance = slot.instance;
    fetched.generation = slot.generation.load(std::memory_order_relaxed);
    return fetched.instance;
}

void AnnotFontResolver::resetForTesting() {
    SharedSlot& slot = sharedSlot();
    std::lock_guard guard(slot.mutex);
    slot.instance.reset();
    slot.generation.fetch_add(1, std::memory_order_release);
}

void AnnotFontResolver::resetForTesting(NativeFontFunctions functions) {
    auto fresh = std::make_shared<AnnotFontResolver>(std::move(functions));
    SharedSlot& slot = sharedSlot();
    std::lock_guard guard(slot.mutex);
    slot.instance = std::move(fresh);
    slot.generation.fetch_add(1, std::memory_order_release);
}

uint16_t AnnotFontResolver::styleKey(int family, bool bold, bool italic) {
    return static_cast<uint16_t>(((static_cast<unsigned>(family) & 3u) << 2) | (bold ? 2u : 0u) | (italic ? 1u : 0u));
}

std::optional<int64_t> AnnotFontResolver::pxKey(double px) { return base::roundToInt64(px * 16.0); }

std::optional<int64_t> AnnotFontResolver::advanceSizeKey(double px) {
    // Sizes a bucket apart measure differently, and so do sizes within one:
    // an advance (or an ascent, descent or underline) is kept for the very
    // size it was measured at, so that what is measured first never answers
    // for a size near it.
    if (!pxKey(px)) return std::nullopt;
    return std::bit_cast<int64_t>(px == 0 ? 0.0 : px);
}

void AnnotFontResolver::storeAdvance(AdvanceCache& cache, const AdvanceKey& key, double v) {
    // The font layer never answers NaN; should it, store a width rather than
    // a value that compares unequal to itself.
    if (std::isnan(v)) v = 0;
    if (cache.size() >= maxAdvanceEntries) cache.clear();
    cache.store(key, v);
}

uint32_t AnnotFontResolver::embeddedNumberLocked(const std::string& contentId) {
    if (lastNumberedValid_ && contentId == lastNumbered_) return lastNumber_;
    uint32_t number = 0;
    if (const auto it = embeddedNumbers_.find(contentId); it != embeddedNumbers_.end()) {
        number = it->second;
    } else {
        // Content ids come from documents; past the limit the numbering
        // starts over, and with it the cache whose keys the numbers are.
        if (embeddedNumbers_.size() >= maxEmbeddedFonts) {
            embeddedNumbers_.clear();
            embeddedAdvanceCache_.clear();
            embeddedEmCache_.clear();
        }
        number = static_cast<uint32_t>(embeddedNumbers_.size());
        embeddedNumbers_.emplace(contentId, number);
    }
    lastNumbered_ = contentId;
    lastNumber_ = number;
    lastNumberedValid_ = true;
    return number;
}

double AnnotFontResolver::systemAdvanceLocked(std::unique_lock<std::mutex>& lock, int family, bool bold, bool italic,
                                              char32_t c, double px, const AdvanceKey& key) {
    if (const double* hit = advanceCache_.find(key)) return *hit;
    lock.unlock();
    double v = native_.charAdvance ? native_.charAdvance(family, bold, italic, c, px) : 0.0;
    if (std::isnan(v)) v = 0;
    lock.lock();
    storeAdvance(advanceCache_, key, v);
    return v;
}

double AnnotFontResolver::advance(int family, bool bold, bool italic, char32_t scalar, double px) {
    const auto pk = advanceSizeKey(px);
    if (!pk) return 0;
    const AdvanceKey key{*pk, styleKey(family, bold, italic), static_cast<uint32_t>(scalar)};
    std::unique_lock lock(lock_);
    return systemAdvanceLocked(lock, family, bold, italic, scalar, px, key);
}

template <typename F>
void AnnotFontResolver::forEachSystemAdvance(std::string_view text, int family, bool bold, bool italic, double px,
                                             F&& f) {
    const auto pk = advanceSizeKey(px);
    if (!pk) {
        TextScalars::forEachScalar(text, [&](char32_t) { f(0.0); });
        return;
    }
    AdvanceKey key{*pk, styleKey(family, bold, italic), 0};
    std::unique_lock lock(lock_);
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = TextScalars::decode(text, i);
        key.ch = static_cast<uint32_t>(c);
        if (const double* hit = advanceCache_.find(key)) {
            f(*hit);
            continue;
        }
        f(systemAdvanceLocked(lock, family, bold, italic, c, px, key));
    }
}

double AnnotFontResolver::textWidth(std::string_view text, int family, bool bold, bool italic, double px) {
    if (text.empty()) return 0;
    double sum = 0;
    forEachSystemAdvance(text, family, bold, italic, px, [&](double v) { sum += v; });
    return sum;
}

void AnnotFontResolver::advances(std::string_view text, int family, bool bold, bool italic, double px,
                                 std::vector<double>& out) {
    if (text.empty()) return;
    forEachSystemAdvance(text, family, bold, italic, px, [&](double v) { out.push_back(v); });
}

AscentDescent AnnotFontResolver::ascentDescent(int family, bool bold, bool italic, double px) {
    const auto pk = advanceSizeKey(px);
    if (!pk) return {};
    const MetricKey key{styleKey(family, bold, italic), 0, *pk};
    {
        std::lock_guard guard(lock_);
        if (auto it = ascentDescentCache_.find(key); it != ascentDescentCache_.end()) return it->second;
    }
    const AscentDescent v = native_.textMetrics ? native_.textMetrics(family, bold, italic, px) : AscentDescent{};
    std::lock_guard guard(lock_);
    if (ascentDescentCache_.size() >= maxMetricEntries) ascentDescentCache_.clear();
    ascentDescentCache_[key] = v;
    return v;
}

UnderlineMetrics AnnotFontResolver::underlineMetrics(int family, bool bold, bool italic, double px) {
    const auto pk = advanceSizeKey(px);
    if (!pk) return {1, 1};
    const MetricKey key{styleKey(family, bold, italic), 1, *pk};
    {
        std::lock_guard guard(lock_);
        if (auto it = underlineCache_.find(key); it != underlineCache_.end()) return it->second;
    }
    UnderlineMetrics v = native_.outlineMetrics ? native_.outlineMetrics(family, bold, italic, px) : UnderlineMetrics{};
    if (!(v.offset > 0) || !(v.thickness > 0)) {
        const double descent =
            native_.textMetrics ? native_.textMetrics(family, bold, italic, px).descent : 0.0;
        if (!(v.offset > 0)) v.offset = atLeast(descent * 0.5, 1);
        if (!(v.thickness > 0)) v.thickness = atLeast(px / 14.0, 1);
    }
    std::lock_guard guard(lock_);
    if (underlineCache_.size() >= maxMetricEntries) underlineCache_.clear();
    underlineCache_[key] = v;
    return v;
}

void AnnotFontResolver::registerEmbeddedFont(const std::string& contentId, std::span<const uint8_t> bytes) {
    {
        std::lock_guard guard(lock_);
        if (embeddedFontData_.count(contentId) != 0) return;
    }
    registerEmbeddedFont(contentId, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void AnnotFontResolver::registerEmbeddedFont(const std::string& contentId, std::vector<uint8_t>&& bytes) {
    {
        std::lock_guard guard(lock_);
        if (embeddedFontData_.count(contentId) != 0) return;
    }
    registerSharedFont(contentId, std::make_shared<const std::vector<uint8_t>>(std::move(bytes)));
}

void AnnotFontResolver::registerEmbeddedFont(const std::string& contentId, const base::SharedBytes& bytes) {
    registerSharedFont(contentId, bytes.buffer());
}

void AnnotFontResolver::registerSharedFont(const std::string& contentId,
                                           std::shared_ptr<const std::vector<uint8_t>> copy) {
    {
        std::lock_guard guard(lock_);
        if (embeddedFontData_.count(contentId) != 0) return;
    }
    // The font layer takes a signed 32-bit count.
    if (!copy || copy->empty() || copy->size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return;
    if (!native_.addMemory || !native_.addMemory(copy)) return;
    std::shared_ptr<const PairKerning> kerning = faceKerning(*copy);
    std::lock_guard guard(lock_);
    if (!embeddedFontData_.emplace(contentId, std::move(copy)).second) return;
    registrations_.fetch_add(1, std::memory_order_release);
    if (kerning) embeddedKerning_.emplace(contentId, std::move(kerning));
}

const AnnotFontResolver::PairKerning* AnnotFontResolver::kerningLocked(const std::string& contentId) const {
    if (embeddedKerning_.empty()) return nullptr;
    const auto it = embeddedKerning_.find(contentId);
    return it == embeddedKerning_.end() ? nullptr : it->second.get();
}

std::shared_ptr<const AnnotFontResolver::PairKerning> AnnotFontResolver::embeddedPairKerning(
    const std::string& contentId) {
    std::lock_guard guard(lock_);
    if (embeddedKerning_.empty()) return nullptr;
    const auto it = embeddedKerning_.find(contentId);
    return it == embeddedKerning_.end() ? nullptr : it->second;
}

bool AnnotFontResolver::embeddedFaceKerns(const std::string& contentId) {
    std::lock_guard guard(lock_);
    return kerningLocked(contentId) != nullptr;
}

double AnnotFontResolver::embeddedKern(const std::string& contentId, char32_t left, char32_t right, double px) {
    std::lock_guard guard(lock_);
    const auto kerning = kerningLocked(contentId);
    if (!kerning || !std::isfinite(px)) return 0;
    const auto it = kerning->find(uint64_t{left} << 32 | right);
    return it == kerning->end() ? 0 : it->second * px;
}

bool AnnotFontResolver::hasEmbeddedFont(const std::string& contentId) {
    // The text of a page asks part by part about the few fonts it is set in:
    // a thread keeps the answers it was given last, each good for as long as
    // no font is registered (a registered font is never let go).
    struct Answer {
        std::string contentId;
        bool registered = false;
    };
    thread_local struct {
        uint64_t resolver = 0;
        uint64_t registrations = 0;
        std::array<Answer, 4> answers;
        size_t count = 0, next = 0;
    } memo;
    const uint64_t now = registrations_.load(std::memory_order_acquire);
    if (memo.resolver == instanceId_ && memo.registrations == now) {
        for (size_t k = 0; k < memo.count; ++k)
            if (memo.answers[k].contentId == contentId) return memo.answers[k].registered;
    } else {
        memo.resolver = instanceId_;
        memo.count = memo.next = 0;
    }
    bool registered = false;
    {
        std::lock_guard guard(lock_);
        registered = embeddedFontData_.count(contentId) != 0;
        memo.registrations = registrations_.load(std::memory_order_relaxed);
    }
    if (memo.registrations != now) memo.count = memo.next = 0;
    memo.answers[memo.next] = {contentId, registered};
    memo.next = (memo.next + 1) % memo.answers.size();
    memo.count = std::min(memo.count + 1, memo.answers.size());
    return registered;
}

std::shared_ptr<const std::vector<uint8_t>> AnnotFontResolver::embeddedFontBytes(const std::string& contentId) {
    std::lock_guard guard(lock_);
    const auto it = embeddedFontData_.find(contentId);
    return it == embeddedFontData_.end() ? nullptr : it->second;
}

std::optional<std::string> AnnotFontResolver::embeddedFaceName(const std::string& contentId) {
    if (!hasEmbeddedFont(contentId)) return std::nullopt;
    return "QV" + contentId;
}

namespace {

// The face's name as the font functions take it. Face names are ASCII (a
// prefix and the hexadecimal content hash): their UTF-16 is their bytes
// widened, without a decoder, for a name asked for once per character measured.
std::u16string faceNameUtf16(const std::string& face) {
    if (std::all_of(face.begin(), face.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::u16string(face.begin(), face.end());
    return base::utf8ToUtf16(face);
}

}  // namespace

template <typename FaceName>
double AnnotFontResolver::faceAdvance(const std::string& contentId, FaceName&& faceName, char32_t c, double px,
                                      double& em, bool& sizeDependent) {
    // Text set at many sizes (a page's sizes fitted run by run) asks for the
    // same characters at each; the face answers each once.
    if (native_.faceCharEm) {
        std::unique_lock lock(lock_);
        AdvanceKey key{0, embeddedNumberLocked(contentId), static_cast<uint32_t>(c)};
        double said = kAskEachSize;
        if (const double* hit = embeddedEmCache_.find(key)) {
            said = *hit;
        } else {
            lock.unlock();
            if (const std::optional<double> own = native_.faceCharEm(faceName(), c))
                said = !std::isfinite(*own) ? kAskEachSize : *own >= 0 ? *own : kLacksGlyph;
            lock.lock();
            // The numbering may have started over while the lock was released.
            key.font = embeddedNumberLocked(contentId);
            storeAdvance(embeddedEmCache_, key, said);
        }
        if (said >= 0) {
            em = said;
            return said * px;
        }
        if (said == kLacksGlyph) return -1;
    }
    sizeDependent = true;
    return native_.faceCharAdvance(faceName(), c, px);
}

std::optional<double> AnnotFontResolver::measureEmbeddedAdvance(const std::string& contentId, char32_t c, double px) {
    if (!native_.faceCharAdvance) return std::nullopt;
    // Answers in ems hold for sizes above 0; the sign of an advance tells
    // whether the face has it.
    const bool emsHold = native_.faceCharEm && px > 0;
    {
        std::lock_guard guard(lock_);
        if (embeddedFontData_.count(contentId) == 0) return std::nullopt;
        if (emsHold)
            if (const double* hit = embeddedEmCache_.find(AdvanceKey{1, embeddedNumberLocked(contentId), c}))
                return *hit >= 0 ? std::optional<double>(*hit * px) : std::nullopt;
    }
    // The face's name as embeddedFaceName gives it, made only when the font
    // layer is asked.
    std::optional<std::u16string> name;
    const auto faceName = [&]() -> const std::u16string& {
        if (!name) name = faceNameUtf16("QV" + contentId);
        return *name;
    };
    bool sizeDependent = false;
    double em = -1;
    const auto advanceOf = [&](char32_t u) {
        em = -1;
        return faceAdvance(contentId, faceName, u, px, em, sizeDependent);
    };
    // The answer, kept for every size when no part of it depends on the size.
    const auto answer = [&](std::optional<double> v) {
        if (emsHold && !sizeDependent) {
            std::lock_guard guard(lock_);
            storeAdvance(embeddedEmCache_, AdvanceKey{1, embeddedNumberLocked(contentId), c}, v ? em : kLacksGlyph);
        }
        return v;
    };
    const double v = advanceOf(c);
    if (v >= 0) return answer(v);
    // An accented letter the face lacks is drawn as its letter with the
    // accent over it, and so is as wide as the letter.
    const auto drawn = ImportedFaceAccents::parts(c, [&](char32_t u) { return advanceOf(u) >= 0; });
    if (!drawn) return answer(std::nullopt);
    const double letter = advanceOf(drawn->base);
    if (!(letter >= 0)) return answer(std::nullopt);
    return answer(letter);
}

std::optional<double> AnnotFontResolver::monospacedAdvance(const std::string& contentId, double px,
                                                           bool* proportional) {
    // A face without a space (the typewriter faces of TeX documents, whose
    // spaces are gaps) sets its spaces as wide as its letters when all its
    // letters are equally wide; the system face's space would be narrower.
    // Monospaced means its narrowest letters are as wide as its widest: one
    // of each must be in the face (a subset may hold only a few letters).
    // What the face answers for a character no face has: a letter that
    // measures the same is missing from the face as well.
    const std::optional<double> missing = measureEmbeddedAdvance(contentId, U'\U0010FFFD', px);
    const auto has = [&](char32_t c) {
        const std::optional<double> v = measureEmbeddedAdvance(contentId, c, px);
        return v && !std::isnan(*v) && *v > 0 && !(missing && *v == *missing);
    };
    // An ideographic face sets its Latin letters on half its em, and its
    // spaces narrower than them.
    for (const char32_t c : {U'\u4E00', U'\uAC00', U'\u3042', U'\u30A2', U'\u3001'})
        if (has(c)) return std::nullopt;
    std::optional<double> common;
    bool narrow = false, wide = false;
    for (const char32_t probe : {U'i', U'l', U'I', U'f', U't', U'm', U'M', U'W', U'w'}) {
        const std::optional<double> v = measureEmbeddedAdvance(contentId, probe, px);
        if (!v || std::isnan(*v) || !(*v > 0) || (missing && *v == *missing)) continue;
        if (common && std::fabs(*v - *common) > 1e-6 * std::max(1.0, px)) {
            if (proportional) *proportional = true;
            return std::nullopt;
        }
        common = *v;
        (probe == U'm' || probe == U'M' || probe == U'W' || probe == U'w' ? wide : narrow) = true;
    }
    if (!narrow || !wide) return std::nullopt;
    // Typewriter letters are about half an em wide; letters all as wide as an
    // em are what a face without them answers (an ideographic face).
    if (!(*common >= 0.4 * px && *common <= 0.7 * px)) return std::nullopt;
    return common;
}

std::optional<AscentDescent> AnnotFontResolver::measureEmbeddedMetrics(const std::string& contentId, double px) {
    const auto face = embeddedFaceName(contentId);
    if (!face || !native_.faceTextMetrics) return std::nullopt;
    return native_.faceTextMetrics(faceNameUtf16(*face), px);
}

template <typename F>
void AnnotFontResolver::forEachEmbeddedAdvance(std::string_view text, const std::string& contentId, int family,
                                               bool bold, bool italic, double px, F&& f) {
    const auto pk = advanceSizeKey(px);
    if (!pk) {
        TextScalars::forEachScalar(text, [&](char32_t) { f(0.0); });
        return;
    }
    std::unique_lock lock(lock_);
    if (const auto kerning = kerningLocked(contentId)) {
        // Each advance is handed on once the character after it is known,
        // moved by the kerning of the two.
        std::optional<double> pending;
        char32_t before = 0, at = 0;
        size_t k = 0;
        forEachOwnEmbeddedAdvance(lock, text, contentId, family, bold, italic, px, *pk, [&](double v) {
            at = TextScalars::decode(text, k);
            if (pending) {
                const auto it = kerning->find(uint64_t{before} << 32 | at);
                f(it == kerning->end() ? *pending : *pending + it->second * px);
            }
            pending = v;
            before = at;
        });
        if (pending) f(*pending);
        return;
    }
    forEachOwnEmbeddedAdvance(lock, text, contentId, family, bold, italic, px, *pk, f);
}

template <typename F>
void AnnotFontResolver::forEachOwnEmbeddedAdvance(std::unique_lock<std::mutex>& lock, std::string_view text,
                                                  const std::string& contentId, int family, bool bold, bool italic,
                                                  double px, int64_t sizeKey, F&& f) {
    const std::optional<int64_t> pk = sizeKey;
    AdvanceKey key{*pk, embeddedNumberLocked(contentId), 0};
    char32_t c = 0;
    // A character the face lacks, in the family asked for; a space missing
    // from a face of letters of many widths in the proportional family, as
    // the face's own spaces would be (not as wide as a typewriter's).
    const auto fallback = [&](bool proportionalSpace) {
        const int fam = proportionalSpace && family >= 2 ? 0 : family;
        AdvanceKey k{*pk, styleKey(fam, bold, italic), key.ch};
        const double v = systemAdvanceLocked(lock, fam, bold, italic, c, px, k);
        // Asking the font layer let the lock go as well: the numbering of
        // embedded fonts may have started over meanwhile.
        key.font = embeddedNumberLocked(contentId);
        return v;
    };
    size_t i = 0;
    while (i < text.size()) {
        c = TextScalars::decode(text, i);
        key.ch = static_cast<uint32_t>(c);
        if (const double* hit = embeddedAdvanceCache_.find(key)) {
            if (*hit >= 0) {
                f(*hit);
                continue;
            }
            // The face lacks it: the family and style asked for answer.
            f(fallback(*hit == kLacksSpaceOfProportionalFace));
            continue;
        }
        lock.unlock();
        std::optional<double> own = measureEmbeddedAdvance(contentId, c, px);
        bool proportional = false;
        if ((!own || std::isnan(*own)) && (c == U' ' || c == U'\u00A0'))
            own = monospacedAdvance(contentId, px, &proportional);
        lock.lock();
        // The lock was released: the numbering of embedded fonts may have
        // started over meanwhile.
        key.font = embeddedNumberLocked(contentId);
        if (own && !std::isnan(*own) && *own >= 0) {
            storeAdvance(embeddedAdvanceCache_, key, *own);
            f(*own);
            continue;
        }
        // The embedded key remembers only that the face lacks the character;
        // the fallback answer depends on the family and style of the request
        // and is kept under the system key.
        storeAdvance(embeddedAdvanceCache_, key, proportional ? kLacksSpaceOfProportionalFace : kLacksGlyph);
        f(fallback(proportional));
    }
}

double AnnotFontResolver::embeddedTextWidth(std::string_view text, const std::string& contentId, int family, bool bold,
                                            bool italic, double px) {
    if (text.empty()) return 0;
    double sum = 0;
    forEachEmbeddedAdvance(text, contentId, family, bold, italic, px, [&](double v) { sum += v; });
    return sum;
}

double AnnotFontResolver::embeddedAdvance(const std::string& contentId, int family, bool bold, bool italic,
                                         char32_t scalar, double px) {
    std::string one;
    base::appendUtf8(one, scalar);
    return embeddedTextWidth(one, contentId, family, bold, italic, px);
}

void AnnotFontResolver::embeddedAdvances(std::string_view text, const std::string& contentId, int family, bool bold,
                                         bool italic, double px, std::vector<double>& out) {
    if (text.empty()) return;
    forEachEmbeddedAdvance(text, contentId, family, bold, italic, px, [&](double v) { out.push_back(v); });
}

bool AnnotFontResolver::embeddedFaceMaps(const std::string& contentId, char32_t scalar) {
    // Whether the face has a glyph does not depend on the size: one size asks.
    constexpr double px = 64;
    const auto pk = advanceSizeKey(px);
    if (!pk) return false;
    const auto lookup = [&] {
        std::lock_guard guard(lock_);
        const double* hit =
            embeddedAdvanceCache_.find(AdvanceKey{*pk, embeddedNumberLocked(contentId), static_cast<uint32_t>(scalar)});
        return hit ? std::optional<bool>(*hit >= 0) : std::nullopt;
    };
    if (const auto known = lookup()) return *known;
    embeddedAdvance(contentId, 0, false, false, scalar, px);
    return lookup().value_or(false);
}

std::optional<AscentDescent> AnnotFontResolver::embeddedAscentDescent(const std::string& contentId, double px) {
    const auto pk = advanceSizeKey(px);
    if (!pk) return std::nullopt;
    const std::string key = contentId + "#" + std::to_string(*pk);
    {
        std::lock_guard guard(lock_);
        if (auto it = embeddedAscentDescentCache_.find(key); it != embeddedAscentDescentCache_.end()) {
            return it->second;
        }
    }
    const std::optional<AscentDescent> v = measureEmbeddedMetrics(contentId, px);
    std::lock_guard guard(lock_);
    if (embeddedAscentDescentCache_.size() >= maxMetricEntries) embeddedAscentDescentCache_.clear();
    embeddedAscentDescentCache_[key] = v;
    return v;
}

size_t AnnotFontResolver::cachedAdvanceCount() {
    std::lock_guard guard(lock_);
    return advanceCache_.size() + embeddedAdvanceCache_.size();
}

UnderlineMetrics TextMetricsProvider::underlineMetrics(int family, bool bold, bool italic, double px) {
    const AscentDescent ad = ascentDescent(family, bold, italic, px);
    return {atLeast(ad.descent * 0.5, 1), atLeast(px / 14.0, 1)};
}
