#pragma once
// The one provider of font metrics for all text: advances, ascent and descent
// and underline metrics of the three system families at any pixel size, and
// of fonts that came embedded in imported PDF files (registered in-process by
// content id under the face name "QV" + content id).
//
// Advances are cached per font, character and exact size (flat hash tables);
// the other metrics per style (or embedded font) and exact size. One
// mutex guards the caches; it is held for look-ups and inserts only, never
// across a call into the font layer, so layout may run on any number of
// threads at once. The caches are bounded: a cache that outgrows its limit is
// emptied and refilled on demand (sizes follow the zoom, so the key space is
// not).
//
// The font layer is reached through a table of functions, so tests can put a
// deterministic fake under the shared instance (resetForTesting).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeziDova/text/AdvanceHash.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "base/SharedBytes.h"

// The font layer's measuring functions. `system()` binds them to the native
// helper layer.
struct NativeFontFunctions {
    // Advance of a scalar at `px`, falling back to family 1 for a glyph the
    // family lacks.
    std::function<double(int32_t family, bool bold, bool italic, char32_t scalar, double px)> charAdvance;
    // Text-metric ascent and descent at the rounded size; zeros on failure.
    std::function<AscentDescent(int32_t family, bool bold, bool italic, double px)> textMetrics;
    // Underline offset below the baseline and thickness; zeros when the font
    // has no outline metrics.
    std::function<UnderlineMetrics(int32_t family, bool bold, bool italic, double px)> outlineMetrics;
    // Registers font file bytes in this process; true when a face was added.
    // The layer may keep the buffer itself rather than a copy of it.
    std::function<bool(const std::shared_ptr<const std::vector<uint8_t>>& bytes)> addMemory;
    // Advance in a registered face at the size, as the face's own metrics
    // give it, or a negative value when the face or the glyph is missing.
    std::function<double(const std::u16string& faceName, char32_t scalar, double px)> faceCharAdvance;
    // Optional: what faceCharAdvance answers for a scalar at every size, in
    // ems: a value of 0 or more where it answers that many ems × px (the face
    // draws the scalar as an outline), a negative one where it answers
    // nothing at any size (the face lacks the glyph); nothing where its
    // answer must be asked size by size.
    std::function<std::optional<double>(const std::u16string& faceName, char32_t scalar)> faceCharEm;
    // Ascent and descent of a registered face; nothing when it is missing.
    std::function<std::optional<AscentDescent>(const std::u16string& faceName, double px)> faceTextMetrics;

    static NativeFontFunctions system();
};

// Key of the system-font caches. The ascent/descent cache uses ch 0, the
// underline cache ch 1.
struct MetricKey {
    uint16_t style = 0;
    uint32_t ch = 0;
    int64_t pxKey = 0;
    bool operator==(const MetricKey&) const = default;
};

struct EmbeddedMetricKey {
    std::string contentId;
    uint32_t ch = 0;
    int64_t pxKey = 0;
    bool operator==(const EmbeddedMetricKey&) const = default;
};

template <>
struct std::hash<MetricKey> {
    size_t operator()(const MetricKey& k) const noexcept;
};

template <>
struct std::hash<EmbeddedMetricKey> {
    size_t operator()(const EmbeddedMetricKey& k) const noexcept;
};

class AnnotFontResolver final : public TextMetricsProvider {
public:
    // Entries each advance cache may hold before it is emptied.
    static constexpr size_t maxAdvanceEntries = size_t(1) << 20;
    // Entries the ascent/descent and underline caches may hold.
    static constexpr size_t maxMetricEntries = size_t(1) << 16;

    explicit AnnotFontResolver(NativeFontFunctions functions = NativeFontFunctions::system());

    // The process-wide instance, created on first use.
    static std::shared_ptr<AnnotFontResolver> shared();
    // Replaces the shared instance by a fresh one over the given functions
    // (the native layer when none are given). Instances already handed out
    // keep working on their own caches.
    static void resetForTesting();
    static void resetForTesting(NativeFontFunctions functions);

    // ((family & 3) << 2) | (bold ? 2 : 0) | (italic ? 1 : 0).
    static uint16_t styleKey(int family, bool bold, bool italic);
    // px × 16 rounded half away from zero; nothing for a size that is not
    // finite or out of range, which then measures as nothing.
    static std::optional<int64_t> pxKey(double px);
    // The size part of every metric cache key: the bits of the size itself
    // (0 and -0 alike); nothing where pxKey gives nothing.
    static std::optional<int64_t> advanceSizeKey(double px);

    double advance(int family, bool bold, bool italic, char32_t scalar, double px) override;
    AscentDescent ascentDescent(int family, bool bold, bool italic, double px) override;
    UnderlineMetrics underlineMetrics(int family, bool bold, bool italic, double px) override;

    // The sum of the per-scalar advances of a UTF-8 text (no shaping or kerning).
    double textWidth(std::string_view text, int family, bool bold, bool italic, double px);
    // The advance of every scalar of the text, appended to `out` in order.
    // Summing them from 0 in order gives textWidth exactly, so callers can
    // measure growing prefixes without measuring them again.
    void advances(std::string_view text, int family, bool bold, bool italic, double px, std::vector<double>& out);

    // Registers an embedded font's file bytes once per content id. A rejected
    // font stores nothing, so a later call tries again.
    void registerEmbeddedFont(const std::string& contentId, std::span<const uint8_t> bytes);
    // The same for bytes made for it, which it keeps instead of a copy.
    void registerEmbeddedFont(const std::string& contentId, std::vector<uint8_t>&& bytes);
    // The same for bytes others hold too: the resolver and the font layer
    // keep the one buffer, not copies of it.
    void registerEmbeddedFont(const std::string& contentId, const base::SharedBytes& bytes);
    bool hasEmbeddedFont(const std::string& contentId);
    // The file registered under the content id (the PDF export embeds it).
    std::shared_ptr<const std::vector<uint8_t>> embeddedFontBytes(const std::string& contentId);
    // "QV" + content id when the content id is registered.
    std::optional<std::string> embeddedFaceName(const std::string& contentId);

    // Widths in the embedded face, per character falling back to the system
    // family when the face or the glyph is missing.
    double embeddedTextWidth(std::string_view text, const std::string& contentId, int family, bool bold, bool italic,
                             double px);
    double embeddedAdvance(const std::string& contentId, int family, bool bold, bool italic, char32_t scalar,
                           double px);
    // Nothing when the face is not available (remembered per size as well).
    std::optional<AscentDescent> embeddedAscentDescent(const std::string& contentId, double px);
    // The per-scalar advances behind embeddedTextWidth, appended to `out`.
    void embeddedAdvances(std::string_view text, const std::string& contentId, int family, bool bold, bool italic,
                          double px, std::vector<double>& out);

    // Whether the registered face maps the character to a glyph of its own
    // (answered from the advance cache, as its advances are).
    bool embeddedFaceMaps(const std::string& contentId, char32_t scalar);

    // Whether the registered face kerns pairs of characters (pair kerning
    // the import set, EmbeddedFontImport::setPairKerning). The advances of its texts then hold that kerning: each
    // character's advance is moved by the kerning towards the character after
    // it, so a text measures and draws as the face sets it, while a single
    // character's advance is its own.
    bool embeddedFaceKerns(const std::string& contentId);
    // The kerning of the face between two characters at `px`, in pixels; 0
    // for a face without it and for pairs it does not kern.
    double embeddedKern(const std::string& contentId, char32_t left, char32_t right, double px);
    // The pair kerning of a registered face that kerns, in ems by
    // (left << 32 | right) scalar pair: what embeddedKern answers from, for a
    // caller that measures many pairs of one face. Null for a face without
    // it. The table stays as it is for as long as the resolver lives.
    using PairKerning = std::unordered_map<uint64_t, double>;
    std::shared_ptr<const PairKerning> embeddedPairKerning(const std::string& contentId);

    // Number of cached advances (system and embedded), for tests of the bound.
    size_t cachedAdvanceCount();

    // Distinct for every resolver the process creates, so that memos of its
    // answers kept elsewhere can tell a replaced resolver from this one.
    uint64_t instanceId() const { return instanceId_; }

    // Embedded fonts the advance cache tells apart before it is emptied.
    static constexpr size_t maxEmbeddedFonts = 4096;

private:
    // An advance cache key: the size (advanceSizeKey), the font (the style key of a
    // system family, or the number the cache gave an embedded font) and the
    // scalar.
    struct AdvanceKey {
        int64_t pxKey = 0;
        uint32_t font = 0;
        uint32_t ch = 0;
        bool operator==(const AdvanceKey&) const = default;
    };
    struct AdvanceKeyTraits {
        static uint64_t hash(const AdvanceKey& k) {
            return advanceHashMix(static_cast<uint64_t>(k.pxKey) * 0x9e3779b97f4a7c15ull ^
                                  (static_cast<uint64_t>(k.font) << 32 | k.ch));
        }
        static AdvanceKey empty() { return {0, UINT32_MAX, 0}; }
    };
    using AdvanceCache = AdvanceHash<AdvanceKey, AdvanceKeyTraits>;
    // What the embedded advance cache holds for a character the face lacks.
    static constexpr double kLacksGlyph = -1;
    // ... and for a space a face of letters of many widths lacks.
    static constexpr double kLacksSpaceOfProportionalFace = -2;

    // Caller holds the lock. Empties a full cache before storing.
    static void storeAdvance(AdvanceCache& cache, const AdvanceKey& key, double v);
    // The number of an embedded font in the advance cache; caller holds the lock.
    uint32_t embeddedNumberLocked(const std::string& contentId);
    // The font asked for last and its number: text is measured a run of one
    // font at a time, each run asking again.
    std::string lastNumbered_;
    uint32_t lastNumber_ = 0;
    bool lastNumberedValid_ = false;

    double systemAdvanceLocked(std::unique_lock<std::mutex>& lock, int family, bool bold, bool italic, char32_t c,
                               double px, const AdvanceKey& key);
    std::optional<double> measureEmbeddedAdvance(const std::string& contentId, char32_t c, double px);
    // What faceCharAdvance answers for the scalar at px (negative: nothing),
    // from what faceCharEm said of it where it did (kept per face and
    // scalar): `em` then receives the ems the answer is px times. Otherwise
    // `sizeDependent` is set. `faceName` makes the face's name when the font
    // layer is asked.
    template <typename FaceName>
    double faceAdvance(const std::string& contentId, FaceName&& faceName, char32_t c, double px, double& em,
                       bool& sizeDependent);
    // `proportional` (may be null) is set when two of the face's letters
    // differ in width.
    std::optional<double> monospacedAdvance(const std::string& contentId, double px, bool* proportional = nullptr);
    std::optional<AscentDescent> measureEmbeddedMetrics(const std::string& contentId, double px);

    template <typename F>
    void forEachSystemAdvance(std::string_view text, int family, bool bold, bool italic, double px, F&& f);
    // The face's own advances, kerning left out; the lock is held on entry and return.
    template <typename F>
    void forEachOwnEmbeddedAdvance(std::unique_lock<std::mutex>& lock, std::string_view text,
                                   const std::string& contentId, int family, bool bold, bool italic, double px,
                                   int64_t sizeKey, F&& f);
    template <typename F>
    void forEachEmbeddedAdvance(std::string_view text, const std::string& contentId, int family, bool bold,
                                bool italic, double px, F&& f);

    NativeFontFunctions native_;
    const uint64_t instanceId_;
    std::mutex lock_;
    AdvanceCache advanceCache_;
    std::unordered_map<MetricKey, AscentDescent> ascentDescentCache_;
    std::unordered_map<MetricKey, UnderlineMetrics> underlineCache_;
    std::unordered_map<std::string, std::shared_ptr<const std::vector<uint8_t>>> embeddedFontData_;
    // Counts the fonts registered, so that answers kept elsewhere can tell
    // whether one was registered since; changed under the lock.
    std::atomic<uint64_t> registrations_{0};
    std::unordered_map<std::string, uint32_t> embeddedNumbers_;
    AdvanceCache embeddedAdvanceCache_;
    // Per embedded font (its number) and scalar, under pxKey 0: what
    // faceCharEm said of the scalar (kLacksGlyph for a negative answer,
    // kAskEachSize for none); under pxKey 1: what measureEmbeddedAdvance
    // answers for it at every size, in ems (kLacksGlyph: nothing), where
    // nothing it asked depends on the size.
    AdvanceCache embeddedEmCache_;
    static constexpr double kAskEachSize = -3;
    std::unordered_map<std::string, std::optional<AscentDescent>> embeddedAscentDescentCache_;
    // Per registered face that kerns: (left << 32 | right) scalar pair → ems.
    // A face's table is never replaced or let go while the resolver lives.
    std::unordered_map<std::string, std::shared_ptr<const PairKerning>> embeddedKerning_;
    const PairKerning* kerningLocked(const std::string& contentId) const;
    // Registers a buffer the resolver keeps as it is.
    void registerSharedFont(const std::string& contentId, std::shared_ptr<const std::vector<uint8_t>> bytes);
};
