#pragma once
// Inside the native font layer: the three family slots found through
// fontconfig, the FreeType faces behind them, and the faces registered from
// memory. The flat functions of QVNative.h and, later, the glyph rasteriser are
// built on this; the core never includes it.
//
// Threading: one FT_Library per store, used for face creation and destruction
// only under the store's library lock; every FT_Face is used only under its own
// lock (FontFace::Access). So any number of threads may measure at once.
// Faces registered from memory keep their bytes, and FreeType keeps only so
// many of them open: the least recently used are closed and opened again from
// their bytes when next used, under their own lock (OpenMemoryFaces).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "native/FontMatchCache.h"

struct FT_FaceRec_;  // FreeType's face record; FT_Face is a pointer to it.

namespace FontSlots {

inline constexpr int kSlotCount = 3;

// Family index as callers pass it → slot 0...2.
int clamp(int32_t family);

// The face name the slot stands for ("Arial", "Yu Gothic UI", "Courier New").
std::string_view windowsFamily(int slot);

// The installed family that serves the slot ("Liberation Sans", "IPAPGothic",
// "Liberation Mono").
std::string_view substituteFamily(int slot);

// The installed family asked first for characters that neither "Arial" nor
// the CJK slot has (superscript zero and signs, arrows, small triangles):
// "DejaVu Sans". After it, fontconfig is asked for any installed face that
// covers the character (FontFaceStore::glyphSource).
std::string_view supplementFamily();

// Family indices from kFallbackFamilyBase on name the faces the fallback
// found, in the order it found them (kFallbackFamilyBase + n for the n-th);
// below it they are slots. The number is fixed for the life of the store.
inline constexpr int32_t kFallbackFamilyBase = 0x10000;
// At most this many fallback faces are opened; characters only a further face
// would have stay missing-glyph boxes.
inline constexpr size_t kMaxFallbackFaces = 64;
// At most this many characters' answers are remembered for each style;
// beyond that a character no remembered face has is not looked up any more.
inline constexpr size_t kMaxRememberedCharacters = size_t{1} << 16;

// A fontconfig configuration of the store's own (FcConfig*, with its fonts),
// matching exactly as one from FcInitLoadConfigAndFonts; null when fontconfig
// cannot make one.
void* loadConfiguration();

}  // namespace FontSlots

// What fontconfig answered for one slot and style.
struct ResolvedFontFile {
    std::string requestedFamily;  // the substitute family asked for
    std::string family;           // the family of the file found (the requested one when verified)
    std::string file;
    int32_t index = 0;            // face index inside the file
    bool verified = false;        // the file belongs to the requested family
    bool syntheticBold = false;   // bold asked, no bold face installed
    bool syntheticItalic = false; // italic asked, no italic face installed
    bool operator==(const ResolvedFontFile&) const = default;
};

class FtLibrary;
class FontFace;
class OpenMemoryFaces;

// Font file bytes that memory faces read in place, kept alive by whoever owns
// them for as long as a holder of this keeps it.
struct KeptFontBytes {
    std::shared_ptr<const uint8_t> data;
    size_t size = 0;

    // Holds a copy of the bytes.
    static KeptFontBytes copyOf(const uint8_t* bytes, size_t count);
    // Shares a buffer that its owner keeps.
    static KeptFontBytes sharing(std::shared_ptr<const std::vector<uint8_t>> buffer);
};

// The face and glyph that draw a character asked for in a family and style.
struct GlyphSource {
    std::shared_ptr<const FontFace> face;  // null only when no face at all could be had
    uint32_t glyph = 0;                    // 0: the face's missing-glyph box
    int32_t family = 0;                    // a slot 0...2, or a fallback family (kFallbackFamilyBase + n)
    bool syntheticBold = false;            // bold asked, the face is not a bold cut
    bool syntheticItalic = false;
};

// One opened FreeType face. Design metrics are read once when it opens and are
// immutable; everything that touches the FT_Face takes the face's lock.
class FontFace {
public:
    struct DesignMetrics {
        int32_t unitsPerEm = 0;
        int32_t ascent = 0;   // Windows ascent (OS/2), else hhea ascender
        int32_t descent = 0;  // Windows descent, positive below the baseline
        std::optional<int32_t> underlinePosition;   // post table, negative below the baseline
        std::optional<int32_t> underlineThickness;
    };

    // Opens face `index` of a file or of bytes in memory (which the face keeps
    // alive). Nothing when FreeType rejects it or it is not a scalable sfnt.
    static std::shared_ptr<FontFace> openFile(std::shared_ptr<FtLibrary> lib, const std::string& path,
                                              int32_t index);
    // faceCount, when given, gets the number of faces of the bytes once
    // FreeType has read them (whether or not the face is one of ours). With
    // `openings`, FreeType's face may be closed while the face is not in use
    // and is opened again from the bytes when it is.
    static std::shared_ptr<FontFace> openMemory(std::shared_ptr<FtLibrary> lib, KeptFontBytes bytes, int32_t index,
                                                std::optional<int64_t>* faceCount = nullptr,
                                                std::shared_ptr<OpenMemoryFaces> openings = nullptr);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const DesignMetrics& metrics() const { return metrics_; }

    // Whether the face itself is a bold / italic cut (not a simulation).
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }

    // Family names from the font's own name table (ID 1, every platform we can
    // decode), used to find memory faces by name.
    const std::vector<std::u16string>& familyNames() const { return familyNames_; }

    // Glyph id of a character, 0 when the face lacks it (0 is the face's
    // missing-glyph box).
    uint32_t glyphIndex(uint32_t codePoint) const;

    // Advance of a glyph in design units.
    int32_t advanceUnits(uint32_t glyph) const;

    // Advance of a glyph on a 2048-pixel em, rounded to whole pixels.
    int32_t width2048(uint32_t glyph) const;

    // Size of an sfnt table (FreeType tag order, 0 for the whole font file).
    std::optional<uint64_t> tableSize(uint32_t ftTag) const;
    bool loadTable(uint32_t ftTag, uint8_t* out, uint64_t length) const;

    // Exclusive use of the FT_Face (size changes, glyph loading, rendering).
    // The face is open for as long as the Access lives; null only when
    // FreeType could not open it again.
    class Access {
    public:
        FT_FaceRec_* face() const { return face_; }
    private:
        friend class FontFace;
        Access(std::unique_lock<std::mutex> lock, FT_FaceRec_* f) : lock_(std::move(lock)), face_(f) {}
        std::unique_lock<std::mutex> lock_;
        FT_FaceRec_* face_;
    };
    Access access() const;

    // While pinned, FreeType's face stays open (objects made on it, such as
    // sizes, live as long as it does). Pins count.
    void pin() const;
    void unpin() const;

    // A glyph's outline at design size as the outline reader produced it,
    // kept once read: the face never changes, so neither does the outline.
    // Nothing when it was not read yet, or no longer fitted the face's bound.
    std::shared_ptr<const std::vector<double>> keptOutline(uint32_t glyph) const;
    // Keeps a glyph's outline while the face's kept outlines stay within
    // their bound; the outline either way.
    std::shared_ptr<const std::vector<double>> keepOutline(uint32_t glyph, std::vector<double> values) const;

    // A character's glyph id (glyphIndex) and that glyph's advance in design
    // units (0 for the missing glyph), kept once asked: text asks for the same
    // characters over and over, and neither answer can change.
    struct CharacterGlyph {
        uint32_t glyph = 0;
        int32_t advanceUnits = 0;
    };
    CharacterGlyph characterGlyph(uint32_t codePoint) const;

private:
    friend class OpenMemoryFaces;
    FontFace() = default;
    static std::shared_ptr<FontFace> finishOpen(std::shared_ptr<FontFace> f);
    // Under mutex_: FreeType's face, opened again from the bytes when it was
    // closed; null when FreeType refuses.
    FT_FaceRec_* openLocked() const;
    // Under mutex_: closes FreeType's face (OpenMemoryFaces, under its lock).
    void closeLocked() const;

    std::shared_ptr<FtLibrary> lib_;
    KeptFontBytes bytes_;                                // memory faces: FreeType reads these in place
    int32_t index_ = 0;                                  // of the face in the bytes
    std::shared_ptr<OpenMemoryFaces> openings_;          // null: never closed (file faces)
    mutable FT_FaceRec_* face_ = nullptr;                // under mutex_
    mutable int pins_ = 0;                               // under mutex_
    mutable size_t openSlot_ = SIZE_MAX;                 // under the openings' lock
    mutable std::atomic<uint64_t> lastUse_{0};
    mutable std::mutex mutex_;
    bool symbolCmap_ = false;
    bool bold_ = false;
    bool italic_ = false;
    DesignMetrics metrics_;
    std::vector<std::u16string> familyNames_;
    mutable std::mutex outlinesMutex_;
    mutable std::map<uint32_t, std::shared_ptr<const std::vector<double>>> outlines_;
    mutable size_t keptOutlineValues_ = 0;
    mutable std::unordered_map<uint32_t, CharacterGlyph> characters_;  // under outlinesMutex_
};

// The memory faces FreeType has open: at most `cap` of them, as far as the
// ones over it are neither in use nor pinned; the least recently used are
// closed first.
class OpenMemoryFaces {
public:
    explicit OpenMemoryFaces(size_t cap) : cap_(cap < 1 ? 1 : cap) {}
    OpenMemoryFaces(const OpenMemoryFaces&) = delete;
    OpenMemoryFaces& operator=(const OpenMemoryFaces&) = delete;

    size_t count() const;
    size_t cap() const { return cap_; }

private:
    friend class FontFace;
    uint64_t tick() { return clock_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // `face` was just opened, its lock held by the caller.
    void opened(const FontFace& face);
    // `face` is going (its destructor).
    void gone(const FontFace& face);
    void removeLocked(const FontFace& face);

    const size_t cap_;
    std::atomic<uint64_t> clock_{0};
    mutable std::mutex mutex_;
    std::vector<const FontFace*> open_;
};

// Rounds units × ppem / unitsPerEm half away from zero, in 64-bit integers.
int64_t scaleDesignUnits(int64_t units, int64_t ppem, int64_t unitsPerEm);

// Pixel size used for metrics: max(trunc(size + 0.5), 1). Nothing for sizes
// that are not finite or do not fit a signed 32-bit integer.
std::optional<int32_t> roundedPixelSize(double size);

// The process's fonts: slot faces resolved on first use, and faces registered
// from memory. Open faces are bounded: at most one per slot file, plus the
// registered faces, whose bytes are capped and of which FreeType keeps only
// so many open at once.
class FontFaceStore {
public:
    struct Limits {
        // A long document brings a face or more per page (its faces at the
        // advances each page sets): its pages are measured in their own faces
        // only while every one of them is taken, and which would be refused
        // past a cap would depend on the order its pages were converted in.
        // So every face is taken, however many, and FreeType keeps only this
        // many open (about 15 KB each); the rest wait in their bytes.
        size_t maxOpenMemoryFaces = 1024;
        // The bytes the store copies from registered fonts and keeps. Bytes
        // read in place are their owner's, held whether the store takes
        // them or not: refusing them would save nothing, so they never count.
        uint64_t maxMemoryBytes = uint64_t{1} << 30;
        uint32_t maxFacesPerFile = 64;  // collections
        // Where fontconfig's answers to family requests are kept between
        // runs (FontSlots::MatchCache); none: fontconfig is asked each run.
        std::optional<std::filesystem::path> answersRecord;
    };

    FontFaceStore();
    explicit FontFaceStore(Limits limits);
    ~FontFaceStore();
    FontFaceStore(const FontFaceStore&) = delete;
    FontFaceStore& operator=(const FontFaceStore&) = delete;

    static std::shared_ptr<FontFaceStore> shared();
    // Replaces the shared store; null makes a fresh default store on next use.
    static void setSharedForTesting(std::shared_ptr<FontFaceStore> store);

    // Starts, on a thread of its own, checking the record of earlier answers
    // and, where it cannot answer, reading fontconfig's configuration; the
    // first use takes both from there instead of doing it itself.
    void prepareFontconfig();
    // Whether this store has read fontconfig's configuration (not when every
    // request so far was answered from its record of earlier answers).
    bool fontconfigRead() const;

    // What fontconfig gives for the slot and style (resolved once, then kept).
    std::optional<ResolvedFontFile> resolveSlot(int slot, bool bold, bool italic);
    std::shared_ptr<const FontFace> slotFace(int slot, bool bold, bool italic);

    // The same for the supplementary family (resolved once, then kept). The
    // face is null unless fontconfig answered with that family itself.
    std::optional<ResolvedFontFile> resolveSupplement(bool bold, bool italic);
    std::shared_ptr<const FontFace> supplementFace(bool bold, bool italic);

    // The one place that decides which face draws a character: the slot of
    // the family (clamped to 0...2) when it has the glyph; else the CJK slot
    // when the family as passed is not 1; else a fallback face: the
    // supplementary family, then the face fontconfig offers as covering the
    // character, checked to have the glyph in outlines (TrueType preferred,
    // colour and bitmap faces refused, the slots' own families skipped). A
    // character no face has is the CJK slot's missing-glyph box (the
    // family's own one for family 1), as Windows draws it.
    GlyphSource glyphSource(int32_t family, bool bold, bool italic, uint32_t codePoint);

    // A fallback face and its file by family index (kFallbackFamilyBase + n);
    // nothing for any other index. The file carries no synthesis: that
    // depends on the style asked for, and GlyphSource tells it.
    std::shared_ptr<const FontFace> fallbackFace(int32_t family) const;
    std::optional<ResolvedFontFile> fallbackFile(int32_t family) const;
    size_t fallbackFaceCount() const;

    // Copies the bytes and registers every face in them. Returns the number of
    // faces added; bytes registered before count again without being copied.
    int addMemoryFont(const uint8_t* bytes, size_t count);
    // The same for bytes that stay where they are: the faces read them in
    // place, and the store keeps `bytes` (its owner's buffer) instead of a
    // copy. They do not count against maxMemoryBytes.
    int addMemoryFont(KeptFontBytes bytes);

    // First registered face one of whose family names equals `name`, ignoring
    // the case of ASCII letters.
    std::shared_ptr<const FontFace> namedFace(std::u16string_view name) const;

    // The family that draws text asked for in `requested` (a face name as the
    // program or a document names it): the name itself for a registered face,
    // a slot's own name or a family fontconfig has installed under that name;
    // else the installed family of the slot that stands in for it (a Japanese
    // face's is the CJK slot, a fixed-pitch one's the monospaced slot, any
    // other the proportional slot).
    std::string servingFamily(std::u16string_view requested, bool fixedPitch);

    // The installed face of a family by its own name, in the style (resolved
    // once, then kept); null unless fontconfig answers with that family
    // itself. What measures a font by the widths of a face metric-compatible
    // with it that no slot stands for.
    std::shared_ptr<const FontFace> installedFamilyFace(std::string_view family, bool bold, bool italic);

    // What fontconfig matches for a font asked for by a name of its own (as
    // a document names it: "Helvetica", "Times"), in the style: the family
    // and file it answers with, whichever family that is (resolved once,
    // then kept); nothing when fontconfig gives no file. The caller checks
    // the family it got before it takes the face for the name.
    std::optional<ResolvedFontFile> matchName(std::string_view name, bool bold, bool italic);

    size_t openSlotFaceCount() const;
    // Registered memory faces, and how many of them FreeType has open.
    size_t memoryFaceCount() const;
    size_t openMemoryFaceCount() const;
    // The bytes of the registered fonts, and of those the part the store
    // copied itself (what maxMemoryBytes bounds).
    uint64_t memoryBytes() const;
    uint64_t copiedMemoryBytes() const;

private:
    struct SlotEntry {
        std::optional<ResolvedFontFile> resolved;
        std::shared_ptr<const FontFace> face;
    };
    struct MemoryFont {
        KeptFontBytes bytes;
        uint64_t hash = 0;
        int faceCount = 0;
    };
    int registeredFacesLocked(uint64_t hash, const uint8_t* bytes, size_t count) const;
    // Registers bytes found not registered yet (hash: fontBytesHash of them).
    // `copied`: the bytes are the store's own copy, which counts against
    // maxMemoryBytes.
    int addKeptMemoryFont(KeptFontBytes bytes, uint64_t hash, bool copied);
    void ensureFontconfigLocked();
    // The record of earlier answers, read once; whether it is believed.
    bool answersRecordLocked();
    void rememberAnswerLocked(const FontSlots::MatchQuery& q, const FontSlots::MatchAnswer& a);
    // FcPattern* asking for the family in the style, substituted as
    // fontconfig does before matching; null without a configuration.
    void* stylePatternLocked(std::string_view family, bool bold, bool italic);
    std::optional<ResolvedFontFile> matchLocked(int slot, bool bold, bool italic);
    std::optional<ResolvedFontFile> matchFamilyLocked(std::string_view wanted, std::string_view standsFor, bool bold,
                                                      bool italic);
    // The file and face index of a Type 1 match's family, weight and slant
    // installed as OpenType (FcPattern* of the match); nothing when there is
    // no such file.
    std::optional<std::pair<std::string, int>> sameFaceAsOpenTypeLocked(void* typeOneMatch, bool bold, bool italic);
    SlotEntry& slotEntryLocked(int slot, bool bold, bool italic);
    SlotEntry& supplementEntryLocked(bool bold, bool italic);
    void openEntryFaceLocked(SlotEntry& entry, bool bold, bool italic);
    std::shared_ptr<const FontFace> openFileLocked(const std::string& file, int32_t index);
    std::optional<int32_t> fallbackFamilyLocked(uint32_t codePoint, bool mono, bool bold, bool italic);
    void* fallbackOrderLocked(bool mono, bool bold, bool italic);
    std::optional<int32_t> askFontconfigLocked(uint32_t codePoint, bool mono, bool bold, bool italic);
    std::optional<int32_t> registerFallbackLocked(const ResolvedFontFile& file, std::shared_ptr<const FontFace> face);

    Limits limits_;
    std::shared_ptr<FtLibrary> lib_;
    std::shared_ptr<OpenMemoryFaces> openings_;
    mutable std::mutex mutex_;
    void* fcConfig_ = nullptr;  // FcConfig*, this store's own configuration
    bool fcTried_ = false;
    bool answersRead_ = false;
    FontSlots::MatchCache answers_;
    // What prepareFontconfig's thread makes: the record as checked (when it
    // was not read yet) and the configuration when the record cannot answer.
    struct Prepared {
        bool answersRead = false;
        FontSlots::MatchCache answers;
        void* config = nullptr;  // FcConfig*
    };
    std::future<Prepared> preparing_;
    void takePreparedLocked();
    std::optional<SlotEntry> slots_[FontSlots::kSlotCount][4];
    std::optional<SlotEntry> supplement_[4];
    struct FallbackEntry {
        ResolvedFontFile file;
        std::shared_ptr<const FontFace> face;
    };
    std::vector<FallbackEntry> fallbacks_;
    // installedFamilyFace's answers by family and style, null ones included.
    std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> familyFaces_;
    // matchName's answers by name and style, none included.
    std::map<std::pair<std::string, int>, std::optional<ResolvedFontFile>> nameMatches_;
    // Per style (monospace, bold, italic): character → fallback family, or −1
    // when no face was found for it.
    std::map<uint32_t, int32_t> fallbackAnswers_[8];
    void* fallbackOrder_[8] = {};  // FcFontSet*, every installed font in fontconfig's order for the style
    std::map<std::pair<std::string, int32_t>, std::shared_ptr<const FontFace>> filesOpen_;
    std::vector<MemoryFont> memoryFonts_;
    std::vector<std::shared_ptr<const FontFace>> memoryFaces_;
    // Each family name of the memory faces (ASCII case folded) → the first of
    // them that has it, as a walk over memoryFaces_ in order finds it.
    struct FoldedNameHash {
        using is_transparent = void;
        size_t operator()(std::u16string_view name) const;
    };
    struct FoldedNameEqual {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const;
    };
    std::unordered_map<std::u16string, std::shared_ptr<const FontFace>, FoldedNameHash, FoldedNameEqual>
        memoryFacesByName_;
    // The name namedFace found a face for last, as it was asked, and that face.
    mutable std::u16string lastFaceName_;
    mutable std::shared_ptr<const FontFace> lastNamedFace_;
    uint64_t memoryBytes_ = 0;
    uint64_t copiedBytes_ = 0;
};
