/*
 * Rasterises glyphs and halos on demand and packs them on shelves in one byte bitmap, which is
 * copied to a texture cell by cell. A request tries the embedded face first, then, for glyphs, a
 * letter and accent put together, and last the rasteriser that takes style flags. The result lands
 * in the shared scratch, gets a place from placeCell, is scaled into buf_, uploaded and recorded
 * under its key. The rasterising methods do not look the key up, so callers search mets() or
 * glossMets() first. Packing position and scratch are shared, hence the lock; reset() empties the
 * packing and raises the generation.
 */
#include "renderer/WinAnnotGlyphAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/ImportedFaceAccents.h"
#include "base/Hash.h"
#include "base/Utf.h"

namespace {

// Glyph levels 0...64 onto the atlas's 0...255.
uint8_t coverage(uint8_t level) {
    // The shift divides by 64: level 32 gives 127 and 64 gives 255. The cap below keeps a level
    // above 64 from wrapping in the byte.
    const int v = (int{level} * 255) >> 6;
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// The leading byte keeps a key without a font apart from one whose font id is empty.
void hashFont(base::Fnv1a64& h, const std::optional<std::string>& id) {
    h.updateByte(id ? 1 : 0);
    if (id) h.update(*id);
}

// Keys come from laid-out text, but nothing stops a caller from passing any
// number: sizes outside int32 are not rasterised at all.
std::optional<int32_t> narrow(int64_t v) {
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(v);
}

// None, for a missing id or one the resolver has no face name for, sends the callers on to the
// rasteriser that works without a face name.
std::optional<std::u16string> embeddedFace(const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    auto name = AnnotFontResolver::shared()->embeddedFaceName(*id);
    if (!name) return std::nullopt;
    return base::utf8ToUtf16(*name);
}

// A face's glyph as the baker gives it: levels 0...64 in rows of a pitch of
// the width rounded up to four, the black box placed by its origin.
struct FaceGlyph {
    std::vector<uint8_t> levels;
    int32_t w = 0, h = 0;
    float ox = 0, oy = 0, adv = 0;
};

// Copies the levels out of the scratch, because rasterizeAccented calls this twice and the second
// bitmap overwrites the first.
std::optional<FaceGlyph> faceGlyph(QVGlyphBaker* baker, char32_t cp, int32_t px, const char16_t* face,
                                   base::ByteBuffer& scratch, int32_t capacity) {
    FaceGlyph g;
    const int32_t st = qvGlyphBakerRasterizeFace(baker, static_cast<uint32_t>(cp), px, face, scratch.data(), capacity,
                                                 &g.w, &g.h, &g.ox, &g.oy, &g.adv);
    if (st < 0) return std::nullopt;
    // Status 1 is an empty glyph; its advance is kept and its size forced to 0 x 0, so no bytes
    // are copied.
    if (st == 1 || g.w < 1 || g.h < 1) g.w = g.h = 0;
    // A 5 x 7 glyph has a pitch of 8 and takes 56 bytes.
    const size_t bytes = size_t((g.w + 3) & ~3) * size_t(g.h);
    g.levels.assign(scratch.data(), scratch.data() + bytes);
    return g;
}

// An accented letter the face lacks, put together in the scratch from the
// face's letter and accent (ImportedFaceAccents), the accent at its place to
// whole pixels; the letter's advance. -1 when the face cannot.
int32_t rasterizeAccented(QVGlyphBaker* baker, const std::string& contentId, char32_t cp, int32_t px,
                          const char16_t* face, base::ByteBuffer& scratch, int32_t capacity, int32_t& w, int32_t& h,
                          float& ox, float& oy, float& adv) {
    const auto at = ImportedFaceAccents::placement(contentId, std::u32string(1, cp));
    if (!at) return -1;
    const auto letter = faceGlyph(baker, at->parts.base, px, face, scratch, capacity);
    const auto accent = letter ? faceGlyph(baker, at->parts.accent, px, face, scratch, capacity) : std::nullopt;
    if (!letter || !accent) return -1;
    adv = letter->adv;
    // Boxes in whole pixels: left edge from the pen, top above the baseline.
    struct Piece {
        const FaceGlyph* g;
        int64_t left, top;
    };
    // Vertical positions count upwards. The accent offsets are fractions of the raster size:
    // accentX 0.25 at 32 pixels moves the accent 8 pixels right.
    const Piece pieces[2] = {
        {&*letter, std::lround(letter->ox), std::lround(letter->oy)},
        {&*accent, std::lround(accent->ox + at->accentX * px), std::lround(accent->oy + at->accentY * px)}};
    // The union of both boxes. The first non-empty piece sets it outright, since starting from
    // zeros would stretch the box to the pen origin.
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (const Piece& p : pieces) {
        if (p.g->w < 1) continue;
        const int64_t r = p.left + p.g->w, b = p.top - p.g->h;
        left = any ? std::min(left, p.left) : p.left;
        right = any ? std::max(right, r) : r;
        top = any ? std::max(top, p.top) : p.top;
        bottom = any ? std::min(bottom, b) : b;
        any = true;
    }
    // Both pieces are empty: status 1, as from the baker, with the advance already set.
    if (!any) {
        w = h = 0;
        return 1;
    }
    // A letter at left 1, top 12, size 10 x 12 and an accent at left 3, top 17, size 4 x 4 give a
    // box of 10 x 17 with pitch 12, so 204 bytes.
    const int64_t width = right - left, height = top - bottom, pitch = (width + 3) & ~int64_t{3};
    if (width > 4096 || height > 4096 || pitch * height > capacity) return -1;
    // Clearing the scratch is possible here because both pieces hold their own copies; the gaps
    // between them must read as zero.
    std::memset(scratch.data(), 0, size_t(pitch * height));
    for (const Piece& p : pieces) {
        const int64_t from = (p.g->w + 3) & ~int32_t{3};
        for (int64_t row = 0; row < p.g->h; ++row) {
            // Rows run downwards from the common top: in the example above the letter starts at
            // row 5, column 0, and the accent at row 0, column 2.
            uint8_t* dst = scratch.data() + (top - p.top + row) * pitch + (p.left - left);
            const uint8_t* src = p.g->levels.data() + row * from;
            // The larger level wins where the pieces overlap, so neither erases the other and the
            // sum cannot pass 64.
            for (int64_t col = 0; col < p.g->w; ++col) dst[col] = std::max(dst[col], src[col]);
        }
    }
    w = int32_t(width);
    h = int32_t(height);
    ox = float(left);
    oy = float(top);
    return 0;
}

QVGlyphMet emptyMet(float advance) {
    QVGlyphMet m{};
    m.advance = advance;
    return m;
}

}  // namespace

// Covers the same fields as the key's equality, so equal keys hash alike; a field added to the key
// belongs here too.
size_t WinAnnotGlyphAtlas::KeyHash::operator()(const GlyphKey& k) const noexcept {
    base::Fnv1a64 h;
    h.updateU64(k.cp);
    h.updateU64(static_cast<uint64_t>(k.px));
    h.updateU64(static_cast<uint64_t>(k.flags));
    hashFont(h, k.embeddedFontId);
    return static_cast<size_t>(h.value());
}

size_t WinAnnotGlyphAtlas::KeyHash::operator()(const GlossKey& k) const noexcept {
    base::Fnv1a64 h;
    h.updateU64(k.cp);
    h.updateU64(static_cast<uint64_t>(k.px));
    h.updateU64(static_cast<uint64_t>(k.flags));
    h.updateU64(static_cast<uint64_t>(k.glossPx));
    h.updateU64(static_cast<uint64_t>(k.fe));
    hashFont(h, k.embeddedFontId);
    return static_cast<size_t>(h.value());
}

std::shared_ptr<WinAnnotGlyphAtlas> WinAnnotGlyphAtlas::init(std::shared_ptr<GlyphAtlasDevice> backend, int64_t dim) {
    return init(std::move(backend), dim, Limits{});
}

std::shared_ptr<WinAnnotGlyphAtlas> WinAnnotGlyphAtlas::init(std::shared_ptr<GlyphAtlasDevice> backend, int64_t dim,
                                                             Limits limits) {
    // With dim at most 16384, dim * dim stays within 2^28 bytes.
    if (!backend || dim < 1 || dim > maxDim) return nullptr;
    // The scratch buffers are handed to the rasteriser as 32-bit sizes.
    constexpr int64_t kMaxScratch = int64_t{1} << 28;
    if (limits.glyphScratchBytes < 1 || limits.glyphScratchBytes > kMaxScratch || limits.glossScratchBytes < 1 ||
        limits.glossScratchBytes > kMaxScratch) {
        return nullptr;
    }
    auto texture = backend->makeGlyphAtlasTexture(dim);
    if (!texture) return nullptr;
    // Made after the other steps that can fail, so no early return has a baker to destroy; from
    // here on the atlas owns it.
    QVGlyphBaker* baker = qvGlyphBakerCreate();
    if (!baker) return nullptr;
    std::shared_ptr<WinAnnotGlyphAtlas> a(new WinAnnotGlyphAtlas());
    a->texture_ = std::move(*texture);
    a->dim_ = dim;
    a->backend_ = std::move(backend);
    a->baker_ = baker;
    a->limits_ = limits;
    // Untouched until glyphs arrive: a run that draws no text never faults
    // the atlas's pages in.
    a->buf_ = base::ByteBuffer::zeroed(static_cast<size_t>(dim * dim));
    // One buffer serves glyphs and halos in turn, sized for the larger; each call still passes its
    // own limit as the capacity.
    a->scratch_ = base::ByteBuffer::zeroed(
        static_cast<size_t>(std::max(limits.glyphScratchBytes, limits.glossScratchBytes)));
    return a;
}

WinAnnotGlyphAtlas::~WinAnnotGlyphAtlas() { qvGlyphBakerDestroy(baker_); }

int64_t WinAnnotGlyphAtlas::generation() const {
    auto g = lock();
    return generation_;
}

// Only finds the place: the caller raises rowH_ and moves cx_ once the cell is taken. In a
// 64-pixel atlas with cx_ 50, cy_ 1 and rowH_ 12, a cell 20 wide starts a new shelf at (1, 14).
// The new shelf stays even when the height then fails.
std::optional<std::pair<int64_t, int64_t>> WinAnnotGlyphAtlas::placeCell(int64_t w, int64_t h) {
    if (cx_ + w > dim_) {
        cx_ = 1;
        cy_ = cy_ + rowH_ + 1;
        rowH_ = 0;
    }
    if (cy_ + h > dim_) return std::nullopt;
    return std::make_pair(cx_, cy_);
}

// The pointer is the cell's first pixel inside buf_, whose rows lie dim_ bytes apart.
void WinAnnotGlyphAtlas::upload(int64_t x, int64_t y, int64_t w, int64_t h) {
    backend_->updateGlyphAtlasRegion(texture_, x, y, w, h, buf_.data() + y * dim_ + x, dim_);
}

WinAnnotGlyphAtlas::Rasterized WinAnnotGlyphAtlas::rasterizeGlyph(const GlyphKey& key) {
    auto g = lock();
    const auto px = narrow(key.px);
    if (!px) return {};
    const auto capacity = static_cast<int32_t>(limits_.glyphScratchBytes);
    int32_t w = 0, h = 0;
    float ox = 0, oy = 0, adv = 0;
    int32_t st = -1;
    if (auto face = embeddedFace(key.embeddedFontId)) {
        st = qvGlyphBakerRasterizeFace(baker_, key.cp, *px, face->c_str(), scratch_.data(), capacity, &w, &h, &ox,
                                       &oy, &adv);
        // An accented letter the face lacks, put together from its letter and accent.
        if (st < 0)
            st = rasterizeAccented(baker_, *key.embeddedFontId, key.cp, *px, face->c_str(), scratch_, capacity, w, h,
                                   ox, oy, adv);
    }
    // Reached without a usable face or when the face gave nothing. The style flags count only
    // here; the face calls do not receive them.
    if (st < 0) {
        st = qvGlyphBakerRasterize(baker_, key.cp, *px, static_cast<int32_t>(key.flags & 0xFF), scratch_.data(),
                                   capacity, &w, &h, &ox, &oy, &adv);
    }
    if (st < 0) return {};
    // Recording the empty glyph lets the next lookup find its advance without rasterising again,
    // and it takes no atlas space.
    if (st == 1 || w < 1 || h < 1) {
        const QVGlyphMet m = emptyMet(adv);
        mets_[key] = m;
        return {m, false};
    }
    // A cell that would not fit even an empty atlas is a glyph this atlas
    // cannot draw, not a reason to throw the others away.
    if (int64_t{w} + 4 > dim_ || int64_t{h} + 4 > dim_) return {};
    // The 3 is two border pixels plus the gap. The check above asks for one more because packing
    // starts at 1, so after a reset this cell is sure to fit.
    const auto at = placeCell(int64_t{w} + 3, int64_t{h} + 3);
    if (!at) return {std::nullopt, true};
    const auto [cx, cy] = *at;
    // Height without the gap, which placeCell adds when it starts the next shelf.
    rowH_ = std::max<int64_t>(rowH_, int64_t{h} + 2);

    const int64_t pitch = (int64_t{w} + 3) & ~int64_t{3};
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* src = scratch_.data() + row * pitch;
        // The extra 1 skips the border, which is zero because buf_ starts cleared and cells do not
        // overlap.
        uint8_t* dst = buf_.data() + (cy + 1 + row) * dim_ + cx + 1;
        for (int64_t col = 0; col < w; ++col) dst[col] = coverage(src[col]);
    }
    // The border goes up with the glyph: after a reset the texture still holds old pixels there.
    upload(cx, cy, int64_t{w} + 2, int64_t{h} + 2);

    const float d = static_cast<float>(dim_);
    QVGlyphMet m{};
    // The quad takes in the border: at cx 1 with w 10 it spans pixels 1 to 13, 12 wide, so the
    // bearing and top below move out by one pixel to keep the glyph in place.
    m.u0 = static_cast<float>(cx) / d;
    m.v0 = static_cast<float>(cy) / d;
    m.u1 = static_cast<float>(cx + w + 2) / d;
    m.v1 = static_cast<float>(cy + h + 2) / d;
    m.bearingX = ox - 1.0f;
    m.top = oy + 1.0f;
    m.w = static_cast<float>(w + 2);
    m.h = static_cast<float>(h + 2);
    m.advance = adv;
    mets_[key] = m;
    // With cx 1 and w 10 the next cell starts at 14, leaving column 13 as the gap.
    cx_ = cx + w + 3;
    return {m, false};
}

WinAnnotGlyphAtlas::Rasterized WinAnnotGlyphAtlas::rasterizeGloss(const GlossKey& key) {
    auto g = lock();
    const auto px = narrow(key.px);
    if (!px) return {};
    // Spread 40 becomes 0.4 and 150 becomes 1.0. The key keeps the unclamped number, so 100 and
    // 150 get separate cells.
    const float spread = static_cast<float>(std::clamp<int64_t>(key.fe, 0, 100)) / 100.0f;
    // The rasteriser clamps the radius to 1...160 itself.
    const auto radius = static_cast<int32_t>(std::clamp<int64_t>(key.glossPx, 0, 1 << 20));
    const auto capacity = static_cast<int32_t>(limits_.glossScratchBytes);
    uint32_t w = 0, h = 0;
    float bx = 0, top = 0;
    int32_t st = -1;
    if (auto face = embeddedFace(key.embeddedFontId)) {
        st = qvGlyphBakerRasterizeFaceGloss(baker_, key.cp, *px, face->c_str(), radius, spread, scratch_.data(),
                                            capacity, &w, &h, &bx, &top);
    }
    if (st < 0) {
        st = qvGlyphBakerRasterizeGloss(baker_, key.cp, *px, static_cast<int32_t>(key.flags & 0xFF), radius, spread,
                                        scratch_.data(), capacity, &w, &h, &bx, &top);
    }
    if (st < 0) return {};
    if (st == 1 || w < 1 || h < 1) {
        const QVGlyphMet m{};
        glossMets_[key] = m;
        return {m, false};
    }
    const int64_t W = w;
    const int64_t H = h;
    // One pixel for the packing start and one for the gap; a halo gets no added border.
    if (W + 2 > dim_ || H + 2 > dim_) return {};
    const auto at = placeCell(W + 1, H + 1);
    if (!at) return {std::nullopt, true};
    const auto [cx, cy] = *at;
    rowH_ = std::max(rowH_, H);

    // Halo rows are packed W bytes apart, without the rounding to four that glyph rows have.
    for (int64_t row = 0; row < H; ++row) {
        const uint8_t* src = scratch_.data() + row * W;
        uint8_t* dst = buf_.data() + (cy + row) * dim_ + cx;
        for (int64_t col = 0; col < W; ++col) dst[col] = coverage(src[col]);
    }
    upload(cx, cy, W, H);

    const float d = static_cast<float>(dim_);
    QVGlyphMet m{};
    m.u0 = static_cast<float>(cx) / d;
    m.v0 = static_cast<float>(cy) / d;
    m.u1 = static_cast<float>(cx + W) / d;
    m.v1 = static_cast<float>(cy + H) / d;
    m.bearingX = bx;
    m.top = top;
    m.w = static_cast<float>(W);
    m.h = static_cast<float>(H);
    m.advance = 0;
    glossMets_[key] = m;
    cx_ = cx + W + 1;
    return {m, false};
}

void WinAnnotGlyphAtlas::reset() {
    auto g = lock();
    // The texture keeps its old pixels: new cells overwrite them as they
    // arrive and nothing refers to the rest any more.
    std::fill(buf_.begin(), buf_.end(), 0);
    // Packing starts at 1, which leaves row 0 and column 0 empty. Clearing buf_ above matters
    // because new glyph borders are not written but taken as zero.
    cx_ = 1;
    cy_ = 1;
    rowH_ = 0;
    mets_.clear();
    glossMets_.clear();
    ++generation_;
}

namespace {

std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

// Touch the slot only while holding sharedMutex().
std::shared_ptr<WinAnnotGlyphAtlas>& sharedSlot() {
    static std::shared_ptr<WinAnnotGlyphAtlas> s;
    return s;
}

}  // namespace

std::shared_ptr<WinAnnotGlyphAtlas> sharedAnnotGlyphAtlas(const std::shared_ptr<GlyphAtlasDevice>& backend) {
    // Held through the creation, so two first callers cannot make two atlases. The device is used
    // only when the slot is empty.
    std::lock_guard<std::mutex> g(sharedMutex());
    auto& slot = sharedSlot();
    if (!slot) slot = WinAnnotGlyphAtlas::init(backend, WinAnnotGlyphAtlas::sharedDim);
    return slot;
}

void resetSharedAnnotGlyphAtlasForTesting() {
    // Moved out so that the atlas is destroyed after the mutex is released; anyone still holding a
    // pointer keeps the old one alive.
    std::shared_ptr<WinAnnotGlyphAtlas> old;
    {
        std::lock_guard<std::mutex> g(sharedMutex());
        old = std::move(sharedSlot());
    }
}
