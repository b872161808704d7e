/*
 * Opens sfnt outline fonts with FreeType, from files for the numbered slots and from memory for
 * registered bytes, and answers names, metrics, glyphs, advances and raw tables from them. The
 * store finds or opens a face by slot and style or by family name, and hands it out as a shared
 * pointer. Faces from memory sit on a capped list: the least recently used may have its FT_Face
 * closed, and openLocked opens it again from the kept bytes at its next use. A face's mutex is
 * taken before the list's, and the library's comes last.
 */
#include "native/FontFaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include "base/Bytes.h"
#include "base/Checked.h"
#include "base/Utf.h"

// FreeType's FT_Library must not create or destroy faces from two threads at
// once; faces keep a reference so the library outlives every one of them.
class FtLibrary {
public:
    // A failed start leaves a null handle, which openFile and openMemory refuse, so a store can
    // still be built and simply opens no faces.
    FtLibrary() {
        if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
    }
    ~FtLibrary() {
        if (lib_) FT_Done_FreeType(lib_);
    }
    // A copy would hand the same FT_Library to FT_Done_FreeType twice.
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;

    FT_Library get() const { return lib_; }
    std::mutex& mutex() { return mutex_; }

private:
    FT_Library lib_ = nullptr;
    std::mutex mutex_;
};

namespace {

// Family names longer than this are not face names anyone asks for; the cap
// keeps a hostile name table from costing more than it must.
constexpr size_t kMaxFaceNameUnits = 256;

// Cuts a name at 256 units and drops an odd last byte, where decodeAscii refuses a name that is
// too long.
std::u16string decodeUtf16BE(const FT_Byte* p, FT_UInt len) {
    std::u16string out;
    base::ByteReader units(std::span<const uint8_t>(p, len));
    while (units.remaining() >= 2 && out.size() < kMaxFaceNameUnits) out.push_back(static_cast<char16_t>(units.u16()));
    return out;
}

std::optional<std::u16string> decodeAscii(const FT_Byte* p, FT_UInt len) {
    if (len > kMaxFaceNameUnits) return std::nullopt;
    std::u16string out;
    for (FT_UInt i = 0; i < len; ++i) {
        if (p[i] >= 0x80) return std::nullopt;  // Mac Roman beyond ASCII: not worth a table
        out.push_back(static_cast<char16_t>(p[i]));
    }
    return out;
}

// Lists the distinct family names in order of preference: Microsoft entries in the first pass,
// Apple Unicode and Mac Roman ones in the second. FreeType's own family_name is asked only when
// the table yields nothing.
std::vector<std::u16string> readFamilyNames(FT_Face face) {
    std::vector<std::u16string> names;
    // Trailing NULs go before the comparison, so a name stored with and without one is listed
    // once. The comparison is exact: spellings that differ in case both stay.
    auto add = [&](std::u16string n) {
        while (!n.empty() && n.back() == u'\0') n.pop_back();
        if (n.empty()) return;
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(std::move(n));
    };
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    // Windows names first: they are the ones the face is known by.
    for (int pass = 0; pass < 2; ++pass) {
        for (FT_UInt i = 0; i < count; ++i) {
            FT_SfntName nm;
            if (FT_Get_Sfnt_Name(face, i, &nm) != 0) continue;
            if (nm.name_id != TT_NAME_ID_FONT_FAMILY) continue;
            if (pass == 0 && nm.platform_id == TT_PLATFORM_MICROSOFT) {
                add(decodeUtf16BE(nm.string, nm.string_len));
            } else if (pass == 1 && nm.platform_id == TT_PLATFORM_APPLE_UNICODE) {
                add(decodeUtf16BE(nm.string, nm.string_len));
            } else if (pass == 1 && nm.platform_id == TT_PLATFORM_MACINTOSH &&
                       nm.encoding_id == TT_MAC_ID_ROMAN) {
                if (auto a = decodeAscii(nm.string, nm.string_len)) add(std::move(*a));
            }
        }
    }
    if (names.empty() && face->family_name) {
        std::string_view fam(face->family_name);
        // The length is cut to one more than the cap, not to the cap, so that decodeAscii still
        // sees an overlong name as too long and refuses it.
        if (auto a = decodeAscii(reinterpret_cast<const FT_Byte*>(fam.data()),
                                 static_cast<FT_UInt>(std::min<size_t>(fam.size(), kMaxFaceNameUnits + 1)))) {
            add(std::move(*a));
        }
    }
    return names;
}

// Folds A to Z only; É and é stay different. FoldedNameHash has to fold in the same way, or names
// that are equal here would hash apart.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sizes

int64_t scaleDesignUnits(int64_t units, int64_t ppem, int64_t unitsPerEm) {
    if (unitsPerEm <= 0) return 0;
    // Callers keep |units| < 2^16 and ppem < 2^31, so the product fits.
    const int64_t num = units * ppem;
    // Rounds the magnitude and puts the sign back, so halves go away from zero on both sides. 5
    // units at 100 ppem in a 1000-unit em give (1000 + 1000) / 2000 = 1, and -5 units give -1.
    const int64_t mag = (num < 0 ? -num : num);
    const int64_t q = (2 * mag + unitsPerEm) / (2 * unitsPerEm);
    return num < 0 ? -q : q;
}

// The result is at least 1, so a zero or small negative size becomes one pixel. NaN and infinity
// give nullopt, as does a sum the checked conversion refuses.
std::optional<int32_t> roundedPixelSize(double size) {
    if (!std::isfinite(size)) return std::nullopt;
    auto t = base::checkedToInt32(size + 0.5);
    if (!t) return std::nullopt;
    return std::max<int32_t>(*t, 1);
}

// ---------------------------------------------------------------------------
// FontFace

std::shared_ptr<FontFace> FontFace::openFile(std::shared_ptr<FtLibrary> lib, const std::string& path,
                                             int32_t index) {
    if (!lib || !lib->get() || index < 0) return nullptr;
    std::shared_ptr<FontFace> f(new FontFace());
    // Set before the face is opened, because the destructor closes face_ only with lib_ at hand.
    f->lib_ = std::move(lib);
    {
        // The lock ends before finishOpen: a face refused there is destroyed at once, and its
        // destructor takes this same mutex, which is not recursive.
        std::lock_guard<std::mutex> g(f->lib_->mutex());
        FT_Face face = nullptr;
        if (FT_New_Face(f->lib_->get(), path.c_str(), index, &face) != 0) return nullptr;
        f->face_ = face;
    }
    return finishOpen(std::move(f));
}

// The caller's buffer is free to go after this. Null or empty input gives an empty result, which
// openMemory refuses.
KeptFontBytes KeptFontBytes::copyOf(const uint8_t* bytes, size_t count) {
    if (!bytes || count == 0) return {};
    return sharing(std::make_shared<const std::vector<uint8_t>>(bytes, bytes + count));
}

KeptFontBytes KeptFontBytes::sharing(std::shared_ptr<const std::vector<uint8_t>> buffer) {
    if (!buffer || buffer->empty()) return {};
    const uint8_t* data = buffer->data();
    const size_t size = buffer->size();
    // The pointer aims at the first byte but shares ownership of the whole vector, so the buffer
    // lives as long as any copy of it. The address is read beforehand because the move empties
    // `buffer`.
    return {std::shared_ptr<const uint8_t>(std::move(buffer), data), size};
}

// Writes faceCount as soon as FreeType opens the face, even if finishOpen then refuses it. With
// `openings` the face joins the capped list and may be closed between uses; without, it stays open
// for its whole life.
std::shared_ptr<FontFace> FontFace::openMemory(std::shared_ptr<FtLibrary> lib, KeptFontBytes bytes, int32_t index,
                                               std::optional<int64_t>* faceCount,
                                               std::shared_ptr<OpenMemoryFaces> openings) {
    if (!lib || !lib->get() || !bytes.data || bytes.size == 0 || index < 0) return nullptr;
    if (bytes.size > static_cast<size_t>(std::numeric_limits<FT_Long>::max())) return nullptr;
    std::shared_ptr<FontFace> f(new FontFace());
    f->lib_ = std::move(lib);
    // FreeType does not copy memory fonts: it reads from this buffer while the face is open, and
    // openLocked needs the bytes and the index again after a close.
    f->bytes_ = std::move(bytes);
    f->index_ = index;
    {
        std::lock_guard<std::mutex> g(f->lib_->mutex());
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(f->lib_->get(), f->bytes_.data.get(), static_cast<FT_Long>(f->bytes_.size), index,
                               &face) != 0) {
            return nullptr;
        }
        f->face_ = face;
        if (faceCount) *faceCount = face->num_faces;
    }
    f = finishOpen(std::move(f));
    if (f && openings) {
        // Once listed, the face can be reached by other threads looking for one to close. Holding
        // its mutex makes their try_lock fail until the setup is done, and keeps the order of face
        // first, list second.
        std::lock_guard<std::mutex> g(f->mutex_);
        f->openings_ = std::move(openings);
        f->lastUse_.store(f->openings_->tick(), std::memory_order_relaxed);
        f->openings_->opened(*f);
    }
    return f;
}

namespace {

// A face without a Unicode charmap answers through its symbol one, if any.
bool chooseCharmap(FT_Face face) {
    // FreeType selects a Unicode charmap on opening when the font has one, so a charmap already
    // set needs nothing. True comes back only when the symbol map was chosen.
    if (face->charmap) return false;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) return FT_Set_Charmap(face, face->charmaps[i]) == 0;
    }
    return false;
}

}  // namespace

std::shared_ptr<FontFace> FontFace::finishOpen(std::shared_ptr<FontFace> f) {
    FT_Face face = f->face_;
    // Only outline fonts in sfnt wrappers carry the tables the layer answers
    // from (hmtx, OS/2, post, name); bitmap and Type 1 fonts are not ours.
    if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;

    f->symbolCmap_ = chooseCharmap(face);

    DesignMetrics m;
    m.unitsPerEm = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType gives an absent OS/2 table the version 0xFFFF. A table whose two window heights are
    // both zero says nothing useful either, and hhea is used in its place.
    if (os2 && os2->version != 0xFFFFu && (os2->usWinAscent != 0 || os2->usWinDescent != 0)) {
        m.ascent = os2->usWinAscent;
        m.descent = os2->usWinDescent;
    } else {
        // Here the descender is signed and normally negative, while descent is kept as a positive
        // depth: -400 becomes 400. A value on the wrong side of the baseline becomes 0.
        const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        if (hhea) {
            m.ascent = std::max<int32_t>(hhea->Ascender, 0);
            m.descent = std::max<int32_t>(-static_cast<int32_t>(hhea->Descender), 0);
        }
    }
    // The raw post values: FreeType's own underline_position is moved by half
    // the thickness, which is not what the table says.
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    if (post) {
        m.underlinePosition = static_cast<int32_t>(post->underlinePosition);
        m.underlineThickness = static_cast<int32_t>(post->underlineThickness);
    }
    // Metrics, style and names are copied out of the FT_Face, so they stay good while it is
    // closed; width2048 reads metrics_ without taking the mutex.
    f->metrics_ = m;
    f->bold_ = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    f->italic_ = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f->familyNames_ = readFamilyNames(face);
    return f;
}

// Leaves the list first: gone() waits for the list's mutex, under which another thread may be
// closing this very face. After that no closer can find it, and face_ can be read without the
// face's lock.
FontFace::~FontFace() {
    if (openings_) openings_->gone(*this);
    if (face_ && lib_) {
        std::lock_guard<std::mutex> g(lib_->mutex());
        FT_Done_Face(face_);
    }
}

// The caller holds mutex_. A face without openings_ stays open and is returned as it is; a listed
// one is opened again if it was closed. Null means that reopening failed, so each caller checks
// the result.
FT_FaceRec_* FontFace::openLocked() const {
    if (!openings_) return face_;
    // Stamps the use by which opened() ranks faces. It is atomic because that ranking reads it
    // without this face's mutex.
    lastUse_.store(openings_->tick(), std::memory_order_relaxed);
    if (face_) return face_;
    FT_Face face = nullptr;
    {
        // Let go before opened() below, which may close another face and has to take this mutex to
        // do so.
        std::lock_guard<std::mutex> g(lib_->mutex());
        if (FT_New_Memory_Face(lib_->get(), bytes_.data.get(), static_cast<FT_Long>(bytes_.size), index_, &face) != 0)
            return nullptr;
    }
    // The same bytes open to the same face: what it answered before it was
    // closed, it answers again.
    chooseCharmap(face);
    face_ = face;
    openings_->opened(*this);
    return face_;
}

// The caller holds mutex_. Only FreeType's object goes; the bytes, the index and the answers
// already copied stay, so the face remains usable.
void FontFace::closeLocked() const {
    if (!face_) return;
    std::lock_guard<std::mutex> g(lib_->mutex());
    FT_Done_Face(face_);
    face_ = nullptr;
}

// Hands the lock out together with the face, which cannot be closed while the Access lives. The
// face may be null. Calling a method that locks the same face on the same thread meanwhile would
// deadlock.
FontFace::Access FontFace::access() const {
    std::unique_lock<std::mutex> lock(mutex_);
    FT_FaceRec_* face = openLocked();
    return Access(std::move(lock), face);
}

// Pins are counted, so two pins need two unpins. A pinned face is passed over by opened() even
// when nobody holds its lock; pinning does not itself open a closed face.
void FontFace::pin() const {
    std::lock_guard<std::mutex> g(mutex_);
    ++pins_;
}

void FontFace::unpin() const {
    std::lock_guard<std::mutex> g(mutex_);
    // A surplus unpin is ignored, so it cannot cancel a later pin.
    if (pins_ > 0) --pins_;
}

// ---------------------------------------------------------------------------
// OpenMemoryFaces

size_t OpenMemoryFaces::count() const {
    std::lock_guard<std::mutex> g(mutex_);
    return open_.size();
}

// Removes in constant time by moving the last entry into the gap: taking A out of A, B, C leaves
// C, B, with C told its new slot. A face that is not listed is left alone.
void OpenMemoryFaces::removeLocked(const FontFace& face) {
    const size_t slot = face.openSlot_;
    if (slot >= open_.size() || open_[slot] != &face) return;
    open_[slot] = open_.back();
    open_[slot]->openSlot_ = slot;
    open_.pop_back();
    // Has to come last: if the face was the last entry itself, the step that updates the moved
    // entry has just written its old slot back.
    face.openSlot_ = SIZE_MAX;
}

void OpenMemoryFaces::gone(const FontFace& face) {
    std::lock_guard<std::mutex> g(mutex_);
    removeLocked(face);
}

// Lists the face, then closes others while more than cap_ are open. The caller holds this face's
// mutex and is about to use it, so it is never a candidate. If the rest are all busy or pinned,
// the list stays over the cap until a later opening tries again.
void OpenMemoryFaces::opened(const FontFace& face) {
    std::lock_guard<std::mutex> g(mutex_);
    if (face.openSlot_ == SIZE_MAX) {
        face.openSlot_ = open_.size();
        open_.push_back(&face);
    }
    if (open_.size() <= cap_) return;
    // Least recently used first. A face in use holds its lock and one that is
    // pinned must stay: both are passed over (try_lock never waits, so no
    // order of locks is set up against a thread that holds a face's lock and
    // waits for this one).
    const auto lastUse = [](const FontFace* f) { return f->lastUse_.load(std::memory_order_relaxed); };
    const auto close = [this](const FontFace* f) {
        std::unique_lock<std::mutex> held(f->mutex_, std::try_to_lock);
        if (!held.owns_lock() || f->pins_ > 0) return false;
        f->closeLocked();
        // Reorders open_, so close() must not be called from inside a loop over that vector.
        removeLocked(*f);
        return true;
    };
    // Mostly the one least recently used goes, found in one pass.
    const FontFace* oldest = nullptr;
    for (const FontFace* f : open_)
        if (f != &face && (!oldest || lastUse(f) < lastUse(oldest))) oldest = f;
    // When that one is busy or pinned, or closing it was not enough, the sorted pass below tries
    // the others.
    if (oldest && close(oldest) && open_.size() <= cap_) return;
    // Uses go on meanwhile: the order is of the times as they were read.
    std::vector<std::pair<uint64_t, const FontFace*>> order;
    // The raw pointers stay valid throughout: a face being destroyed has to get through gone(),
    // which waits for the mutex held here.
    order.reserve(open_.size());
    for (const FontFace* f : open_)
        if (f != &face) order.emplace_back(lastUse(f), f);
    std::sort(order.begin(), order.end());
    for (const auto& [when, f] : order) {
        if (open_.size() <= cap_) break;
        close(f);
    }
}

// Returns 0 when the face cannot be opened, has no charmap or lacks the character. In a symbol
// font 0x41 is looked up as itself first and then as 0xF041.
uint32_t FontFace::glyphIndex(uint32_t codePoint) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (!openLocked() || !face_->charmap) return 0;
    FT_UInt gi = FT_Get_Char_Index(face_, codePoint);
    // Symbol fonts map their characters into the private area at U+F000.
    if (gi == 0 && symbolCmap_ && codePoint <= 0xFF) gi = FT_Get_Char_Index(face_, 0xF000u | codePoint);
    return gi;
}

namespace {

// Outline numbers a face keeps at most (8 bytes each): some thousands of
// glyphs of a few hundred numbers.
constexpr size_t kMaxKeptOutlineValues = size_t{1} << 21;
// Characters a face keeps the glyph and advance of at most.
constexpr size_t kMaxKeptCharacters = size_t{1} << 16;

}  // namespace

// Null means not kept. The outline of a space is kept as a pointer to an empty vector, so it
// counts as found. The separate mutex lets lookups go on while another thread is using the
// FT_Face.
std::shared_ptr<const std::vector<double>> FontFace::keptOutline(uint32_t glyph) const {
    std::lock_guard<std::mutex> g(outlinesMutex_);
    const auto it = outlines_.find(glyph);
    return it == outlines_.end() ? nullptr : it->second;
}

// Returns the outline whether or not it was kept, so a full store costs repeated loading but never
// a wrong answer. Nothing is dropped to make room.
std::shared_ptr<const std::vector<double>> FontFace::keepOutline(uint32_t glyph, std::vector<double> values) const {
    auto kept = std::make_shared<const std::vector<double>>(std::move(values));
    std::lock_guard<std::mutex> g(outlinesMutex_);
    // The subtraction cannot wrap, as the total grows only after passing this test. A glyph that
    // another thread kept first fails the emplace and is not counted twice.
    if (kept->size() <= kMaxKeptOutlineValues - keptOutlineValues_ && outlines_.emplace(glyph, kept).second)
        keptOutlineValues_ += kept->size();
    return kept;
}

// The cache lock is not held while the face is asked, since that may wait for the face's mutex or
// a reopening. Two threads may then work out the same character; the first result stored stays.
// Characters without a glyph are kept too.
FontFace::CharacterGlyph FontFace::characterGlyph(uint32_t codePoint) const {
    {
        std::lock_guard<std::mutex> g(outlinesMutex_);
        if (const auto it = characters_.find(codePoint); it != characters_.end()) return it->second;
    }
    CharacterGlyph c;
    c.glyph = glyphIndex(codePoint);
    if (c.glyph != 0) c.advanceUnits = advanceUnits(c.glyph);
    std::lock_guard<std::mutex> g(outlinesMutex_);
    if (characters_.size() < kMaxKeptCharacters) characters_.emplace(codePoint, c);
    return c;
}

int32_t FontFace::advanceUnits(uint32_t glyph) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (!openLocked()) return 0;
    if (glyph >= static_cast<uint32_t>(face_->num_glyphs)) return 0;
    // With FT_LOAD_NO_SCALE the advance comes in design units rather than in 16.16 pixels.
    // Failures of any kind here give 0.
    FT_Fixed adv = 0;
    if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &adv) != 0) return 0;
    // Design units fit 16 bits; anything else is a broken font.
    return static_cast<int32_t>(std::clamp<FT_Fixed>(adv, -0xFFFF, 0xFFFF));
}

int32_t FontFace::width2048(uint32_t glyph) const {
    // The clamp in advanceUnits keeps the units within what scaleDesignUnits requires. An advance
    // of 500 in a 1000-unit em gives 1024.
    return static_cast<int32_t>(scaleDesignUnits(advanceUnits(glyph), 2048, metrics_.unitsPerEm));
}

std::optional<uint64_t> FontFace::tableSize(uint32_t ftTag) const {
    std::lock_guard<std::mutex> g(mutex_);
    if (!openLocked()) return std::nullopt;
    FT_ULong len = 0;
    // With a null buffer and a length of 0, FreeType only reports the size of the table.
    if (FT_Load_Sfnt_Table(face_, ftTag, 0, nullptr, &len) != 0) return std::nullopt;
    return static_cast<uint64_t>(len);
}

// Loads a whole table or fails: `length` has to equal the table's size exactly, as tableSize
// reports it. A larger table would overrun `out`, and a smaller one would leave its end unfilled.
bool FontFace::loadTable(uint32_t ftTag, uint8_t* out, uint64_t length) const {
    if (!out) return false;
    std::lock_guard<std::mutex> g(mutex_);
    if (!openLocked()) return false;
    FT_ULong len = 0;
    if (FT_Load_Sfnt_Table(face_, ftTag, 0, nullptr, &len) != 0) return false;
    if (static_cast<uint64_t>(len) != length) return false;
    return FT_Load_Sfnt_Table(face_, ftTag, 0, out, &len) == 0;
}

// ---------------------------------------------------------------------------
// FontFaceStore

namespace {

// A local static is built at first use, so the shared store can be asked for while other globals
// are still being constructed.
std::mutex& sharedStoreMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<FontFaceStore>& sharedStoreSlot() {
    static std::shared_ptr<FontFaceStore> s;
    return s;
}

}  // namespace

FontFaceStore::FontFaceStore() : FontFaceStore(Limits{}) {}

// The library and the open-face list are held by shared pointers because faces keep their own
// references and may outlive the store.
FontFaceStore::FontFaceStore(Limits limits)
    : limits_(limits),
      lib_(std::make_shared<FtLibrary>()),
      openings_(std::make_shared<OpenMemoryFaces>(limits.maxOpenMemoryFaces)) {}

// Built at the first call, under the lock, so two threads cannot end up with a store each. The
// default answersRecord path is set here alone; stores built directly go by their own Limits.
std::shared_ptr<FontFaceStore> FontFaceStore::shared() {
    std::lock_guard<std::mutex> g(sharedStoreMutex());
    auto& s = sharedStoreSlot();
    if (!s) {
        Limits limits;
        limits.answersRecord = FontSlots::MatchCache::defaultPath();
        s = std::make_shared<FontFaceStore>(limits);
    }
    return s;
}

// A null store empties the slot, and the next call of shared() builds a new one.
void FontFaceStore::setSharedForTesting(std::shared_ptr<FontFaceStore> store) {
    std::shared_ptr<FontFaceStore> old;
    {
        std::lock_guard<std::mutex> g(sharedStoreMutex());
        old = std::exchange(sharedStoreSlot(), std::move(store));
    }
    // `old` goes here, outside the lock; callers still holding it keep it alive.
}

// Each slot has four entries, bold counting 2 and italic 1, so bold italic is entry 3. An entry is
// filled at the first request and kept even when nothing matched. The caller holds mutex_ and
// copies what it needs before letting go.
FontFaceStore::SlotEntry& FontFaceStore::slotEntryLocked(int slot, bool bold, bool italic) {
    slot = FontSlots::clamp(slot);
    auto& e = slots_[slot][(bold ? 2 : 0) | (italic ? 1 : 0)];
    if (e) return *e;
    // Built aside and stored when complete, so an exception on the way leaves the entry unset and
    // the next request starts over.
    SlotEntry entry;
    entry.resolved = matchLocked(slot, bold, italic);
    if (entry.resolved) openEntryFaceLocked(entry, bold, italic);
    e = std::move(entry);
    return *e;
}

void FontFaceStore::openEntryFaceLocked(SlotEntry& entry, bool bold, bool italic) {
    entry.face = openFileLocked(entry.resolved->file, entry.resolved->index);
    // What fontconfig's answer says about weight and slant describes the
    // rendering it suggests; the face itself tells what was installed.
    if (entry.face) {
        // Synthesis is for what was asked and the face lacks: bold asked of a regular face sets
        // the flag, bold asked of a bold face clears it. If the file does not open, the matched
        // values stay.
        entry.resolved->syntheticBold = bold && !entry.face->isBold();
        entry.resolved->syntheticItalic = italic && !entry.face->isItalic();
    }
}

std::shared_ptr<const FontFace> FontFaceStore::openFileLocked(const std::string& file, int32_t index) {
    // Styles, slots and fallbacks that come to the same file share one face.
    auto key = std::make_pair(file, index);
    if (auto it = filesOpen_.find(key); it != filesOpen_.end()) return it->second;
    auto face = FontFace::openFile(lib_, file, index);
    // A failed opening is not recorded here, so another entry that names the same file tries it
    // again.
    if (face) filesOpen_.emplace(std::move(key), face);
    return face;
}

std::optional<ResolvedFontFile> FontFaceStore::resolveSlot(int slot, bool bold, bool italic) {
    std::lock_guard<std::mutex> g(mutex_);
    return slotEntryLocked(slot, bold, italic).resolved;
}

// Null when no font matched or when the matched file could not be opened; in the second case
// resolveSlot still reports the file.
std::shared_ptr<const FontFace> FontFaceStore::slotFace(int slot, bool bold, bool italic) {
    std::lock_guard<std::mutex> g(mutex_);
    return slotEntryLocked(slot, bold, italic).face;
}

namespace {

// Only tells registered fonts apart before their bytes are compared, so it
// need not be stable: eight bytes a step, where a byte-wise hash of a
// system face took half a millisecond.
uint64_t fontBytesHash(const uint8_t* bytes, size_t count) {
    uint64_t h = 0x9e3779b97f4a7c15ull ^ count;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        // The bytes need not be aligned for a 64-bit read, which memcpy does not mind. A count of
        // 20 takes two such steps and then four single bytes.
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    for (; i < count; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
    return h ^ (h >> 32);
}

}  // namespace

// Returns the face count recorded at registration, which is at least 1, so 0 plainly means not
// registered. The full comparison settles hash collisions.
int FontFaceStore::registeredFacesLocked(uint64_t hash, const uint8_t* bytes, size_t count) const {
    for (const auto& mf : memoryFonts_) {
        if (mf.hash == hash && mf.bytes.size == count && std::memcmp(mf.bytes.data.get(), bytes, count) == 0) {
            return mf.faceCount;
        }
    }
    return 0;
}

// Hashing and copying run without the store's mutex. The budget is checked before the copy is
// made, and again in addKeptMemoryFont because other threads may have used it up in between.
int FontFaceStore::addMemoryFont(const uint8_t* bytes, size_t count) {
    if (!bytes || count == 0) return 0;
    const uint64_t hash = fontBytesHash(bytes, count);
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (int n = registeredFacesLocked(hash, bytes, count)) return n;
        if (count > limits_.maxMemoryBytes - copiedBytes_) return 0;
    }
    return addKeptMemoryFont(KeptFontBytes::copyOf(bytes, count), hash, true);
}

// Shares the given buffer rather than copying it, so maxMemoryBytes does not apply. The contents
// must not change afterwards: open faces read from them and the stored hash describes them.
int FontFaceStore::addMemoryFont(KeptFontBytes kept) {
    if (!kept.data || kept.size == 0) return 0;
    const uint8_t* bytes = kept.data.get();
    const size_t count = kept.size;
    const uint64_t hash = fontBytesHash(bytes, count);
    {
        std::lock_guard<std::mutex> g(mutex_);
        if (int n = registeredFacesLocked(hash, bytes, count)) return n;
    }
    return addKeptMemoryFont(std::move(kept), hash, false);
}

int FontFaceStore::addKeptMemoryFont(KeptFontBytes owned, uint64_t hash, bool copied) {
    const uint8_t* bytes = owned.data.get();
    const size_t count = owned.size;
    if (!bytes || !lib_->get() || count > static_cast<size_t>(std::numeric_limits<FT_Long>::max())) return 0;

    // The first face says how many the bytes hold; only when FreeType cannot
    // open it is the number asked for on its own (index -1 opens nothing for
    // good).
    std::optional<int64_t> faceCount;
    std::shared_ptr<const FontFace> first = FontFace::openMemory(lib_, owned, 0, &faceCount, openings_);
    FT_Long numFaces = 0;
    if (faceCount) {
        numFaces = static_cast<FT_Long>(*faceCount);
    } else {
        std::lock_guard<std::mutex> g(lib_->mutex());
        FT_Face probe = nullptr;
        if (FT_New_Memory_Face(lib_->get(), bytes, static_cast<FT_Long>(count), -1, &probe) != 0) {
            return 0;
        }
        numFaces = probe->num_faces;
        FT_Done_Face(probe);
    }
    // The count comes from the font itself, so it is bounded before the loop; faces beyond
    // maxFacesPerFile are not opened.
    numFaces = std::clamp<FT_Long>(numFaces, 0, static_cast<FT_Long>(limits_.maxFacesPerFile));

    std::vector<std::shared_ptr<const FontFace>> opened;
    for (FT_Long i = 0; i < numFaces; ++i) {
        // With a count known, the first opening is used even if it came to null, so a refused face
        // 0 is not opened twice.
        auto f = i == 0 && faceCount ? std::move(first)
                                     : FontFace::openMemory(lib_, owned, static_cast<int32_t>(i), nullptr, openings_);
        // A face without a family name could not be asked for by name and is left out, so the
        // result may be lower than the number in the file.
        if (f && !f->familyNames().empty()) opened.push_back(std::move(f));
    }
    if (opened.empty()) return 0;

    // Faces were opened without this lock, so lookups did not wait for them. It is declared after
    // `opened` and therefore released first: on an early return the surplus faces are destroyed
    // outside it.
    std::lock_guard<std::mutex> g(mutex_);
    // Another thread may have registered the same bytes meanwhile.
    if (int n = registeredFacesLocked(hash, bytes, count)) return n;
    if (copied && count > limits_.maxMemoryBytes - copiedBytes_) return 0;
    memoryFonts_.push_back(MemoryFont{owned, hash, static_cast<int>(opened.size())});
    memoryBytes_ += count;
    if (copied) copiedBytes_ += count;
    for (auto& f : opened) {
        // The first face to bring a name keeps it. A bold face registered later under the same
        // family name is still stored and counted, but the name goes on giving the earlier one.
        for (const auto& n : f->familyNames()) memoryFacesByName_.try_emplace(n, f);
        memoryFaces_.push_back(std::move(f));
    }
    return static_cast<int>(opened.size());
}

namespace {

// Japanese faces that documents made on Windows name, by their English names
// (their Japanese names are not ASCII, which is sign enough).
constexpr std::u16string_view kJapaneseFaces[] = {
    u"Meiryo",       u"Meiryo UI",     u"MS Gothic",    u"MS PGothic", u"MS UI Gothic",
    u"MS Mincho",    u"MS PMincho",    u"Yu Gothic",    u"Yu Mincho",  u"BIZ UDGothic",
    u"BIZ UDPGothic", u"BIZ UDMincho"};

}  // namespace

// Names the family that will really serve a request, and the first step to succeed wins: a
// registered face, a slot's own Windows name, a verified installed family, then a slot chosen by
// the kind of name.
std::string FontFaceStore::servingFamily(std::u16string_view requested, bool fixedPitch) {
    if (requested.empty()) return std::string(FontSlots::windowsFamily(0));
    if (namedFace(requested)) return base::utf16ToUtf8(requested);
    for (int slot = 0; slot < FontSlots::kSlotCount; ++slot) {
        const std::string_view own = FontSlots::windowsFamily(slot);
        // Gives back the slot's own spelling, whatever case the request used.
        if (equalsIgnoringAsciiCase(requested, base::utf8ToUtf16(own))) return std::string(own);
    }
    const std::string name = base::utf16ToUtf8(requested);
    {
        // Confined to this block because resolveSlot below takes the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> g(mutex_);
        if (auto installed = matchFamilyLocked(name, name, false, false); installed && installed->verified)
            return installed->family;
    }
    // Any unit from 0x80 up is enough, so a name like "Café" that got this far also counts as
    // Japanese.
    bool japanese = std::any_of(requested.begin(), requested.end(), [](char16_t c) { return c >= 0x80; });
    for (std::u16string_view f : kJapaneseFaces) japanese = japanese || equalsIgnoringAsciiCase(requested, f);
    // Japanese goes before fixed pitch: "MS Gothic" asked for as fixed pitch gets slot 1, not 2.
    const int slot = japanese ? 1 : fixedPitch ? 2 : 0;
    if (auto r = resolveSlot(slot, false, false); r && r->verified) return r->family;
    return std::string(FontSlots::substituteFamily(slot));
}

std::shared_ptr<const FontFace> FontFaceStore::namedFace(std::u16string_view name) const {
    if (name.empty()) return nullptr;
    std::lock_guard<std::mutex> g(mutex_);
    // Text drawn as outlines asks for its face once per glyph.
    if (lastNamedFace_ && name == lastFaceName_) return lastNamedFace_;
    const auto it = memoryFacesByName_.find(name);
    if (it == memoryFacesByName_.end()) return nullptr;
    // The remembered pair cannot go stale, because registering never replaces a name's face.
    // Misses are not remembered, so a name registered later is found.
    lastFaceName_.assign(name);
    lastNamedFace_ = it->second;
    return it->second;
}

// Folds exactly as equalsIgnoringAsciiCase does, so "Arial" and "ARIAL" hash alike, as a hashed
// lookup with FoldedNameEqual requires.
size_t FontFaceStore::FoldedNameHash::operator()(std::u16string_view name) const {
    uint64_t h = 1469598103934665603ull;
    for (const char16_t c : name) {
        const char16_t folded = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        h = (h ^ folded) * 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

bool FontFaceStore::FoldedNameEqual::operator()(std::u16string_view a, std::u16string_view b) const {
    return equalsIgnoringAsciiCase(a, b);
}

// Counts distinct pairs of file and index, so several slots served by one face count once.
size_t FontFaceStore::openSlotFaceCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return filesOpen_.size();
}

size_t FontFaceStore::memoryFaceCount() const {
    std::lock_guard<std::mutex> g(mutex_);
    return memoryFaces_.size();
}

// The list has its own mutex, so the store's is not needed. Closed faces stay registered, which is
// why this can be lower than memoryFaceCount.
size_t FontFaceStore::openMemoryFaceCount() const { return openings_->count(); }

// Covers shared and copied fonts alike; the same bytes registered twice count once.
uint64_t FontFaceStore::memoryBytes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return memoryBytes_;
}

// The part of the total that maxMemoryBytes limits.
uint64_t FontFaceStore::copiedMemoryBytes() const {
    std::lock_guard<std::mutex> g(mutex_);
    return copiedBytes_;
}
