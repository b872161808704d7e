// The render backend over the native device: size refusals, handles that own
// their device objects, record blocks kept as buffers, glyph atlas uploads (the dynamic atlas on a real
// device), swap chains, frames drawn again only where tiles changed, and
// straight alpha from a transparent target.
// ctest-labels: plot

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "VeziDova/layout/ImageAdjust.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Standard error is captured while the device is created and the text dropped, which keeps
// start-up messages out of the test output. The capture has to be ended before the return, because
// gtest allows only one at a time.
std::shared_ptr<D3D11RenderBackend> makeBackend() {
    testing::internal::CaptureStderr();
    auto backend = D3D11RenderBackend::init();
    testing::internal::GetCapturedStderr();
    return backend;
}

TEST(D3D11RenderBackend, TexturesNeedExactlyFourBytesPerTexel) {
    auto backend = makeBackend();
    ASSERT_TRUE(backend);
    const std::vector<uint8_t> bytes(16, 9);
    struct Case {
        size_t size;
        int64_t w, h;
        bool made;
    };
    // A 2 by 2 texture needs 2 * 2 * 4 = 16 bytes, neither fewer nor more. Sides of -2 and -2 also
    // multiply to 16, so the sides themselves must be checked and not just the product.
    const Case cases[] = {
        {15, 2, 2, false}, {16, 2, 2, true}, {17, 2, 2, false}, {16, 4, 1, true},
        {16, 0, 4, false}, {16, -2, -2, false},
    };
    for (const Case& c : cases) {
        auto t = backend->makeTexture(std::span<const uint8_t>(bytes.data(), c.size), c.w, c.h);
        EXPECT_EQ(t.has_value(), c.made) << c.size << " bytes for " << c.w << "x" << c.h;
        if (t) {
            EXPECT_EQ(t->pixelWidth, c.w);
            EXPECT_EQ(t->pixelHeight, c.h);
            EXPECT_NE(D3D11RenderBackend::unwrap(t), nullptr);
        }
    }
    // Sides past the device's limit are refused before any allocation.
    const int64_t wide = int64_t(QV_MAX_TEXTURE_DIM) + 1;
    // The row holds the right number of bytes for its width, so only the width can be the reason
    // for the refusal.
    const std::vector<uint8_t> row(size_t(wide) * 4, 9);
    EXPECT_FALSE(backend->makeTexture(row, wide, 1));
}

TEST(D3D11RenderBackend, BufferRefusalsAndTypedUploads) {
    auto backend = makeBackend();
    const std::vector<uint8_t> bytes(32, 1);
    // Stride, length and pointer are spoilt one at a time with the other two valid, so each
    // refusal is tested by itself.
    EXPECT_FALSE(backend->makeBuffer(bytes.data(), 32, 0));
    EXPECT_FALSE(backend->makeBuffer(bytes.data(), 0, 16));
    EXPECT_FALSE(backend->makeBuffer(nullptr, 32, 16));
    // Lengths that do not fit the device's 32-bit sizes are refused unread.
    EXPECT_FALSE(backend->makeBuffer(bytes.data(), int64_t(std::numeric_limits<int32_t>::max()) + 1, 16));
    EXPECT_FALSE(backend->makeBuffer(bytes.data(), 32, int64_t(1) << 40));

    const std::vector<PointVertexGPU> dots(3, PointVertexGPU({1, 2}, {1, 0, 0, 1}));
    auto b = backend->makeBuffer(dots);
    ASSERT_TRUE(b);
    // The typed form works out the sizes from the vertex type: three points of 32 bytes make 96,
    // with a stride of 32.
    EXPECT_EQ(b->byteLength, 96);
    const auto* handle = dynamic_cast<const D3D11Buffer*>(b->handle.get());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->stride(), 32);
    // An empty list would be a buffer of length 0 and is refused like one.
    EXPECT_FALSE(backend->makeBuffer(std::vector<GeomVertexGPU>{}));
}

// A block handed over becomes the buffer's memory: the device draws from it
// and holds it as long as the buffer lives, then lets it go (large ones back
// to their pool); refused hand-offs hold nothing.
TEST(D3D11RenderBackend, AdoptedBlocksAreTheBuffersOwnMemory) {
    auto backend = makeBackend();
    const std::vector<PointVertexGPU> dots = {{{10, 10}, {1, 0, 0, 1}}, {{30, 20}, {0, 0, 1, 1}}};
    auto block = RecordBlock::make(dots.size() * sizeof(PointVertexGPU));
    ASSERT_NE(block, nullptr);
    std::memcpy(block->data(), dots.data(), dots.size() * sizeof(PointVertexGPU));
    // A weak pointer sees whether the block is still alive without keeping it alive itself.
    const std::weak_ptr<RecordBlock> watch = block;
    // The count is in records, not bytes: two points of 32 bytes give a byteLength of 64. The
    // block is moved in, so from here on only the buffer can hold it.
    std::optional<GPUBuffer> adopted = backend->adoptRecords<PointVertexGPU>(std::move(block), dots.size());
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->byteLength, 64);
    EXPECT_EQ(dynamic_cast<const D3D11Buffer*>(adopted->handle.get())->stride(), 32);
    EXPECT_FALSE(watch.expired());

    // The same pixels as from a copied buffer of the same records.
    PlotGPUData tile;
    tile.kind = PlotGPUData::Kind::dot;
    tile.plotArea = {0, 0, 40, 30};
    tile.tileSize = {40, 30};
    tile.pointCount = 2;
    tile.pointSizeCSS = 4;
    tile.pointBuffer = adopted;
    const auto fromBlock = backend->renderTileImage(tile, nullptr, 40, 30, {1, 1, 1, 1});
    // This also drops the tile's own copy of the adopted buffer. Without it the tile would still
    // hold the block, and the block could not expire further down.
    tile.pointBuffer = backend->makeBuffer(dots);
    const auto fromCopy = backend->renderTileImage(tile, nullptr, 40, 30, {1, 1, 1, 1});
    ASSERT_TRUE(fromBlock && fromCopy);
    EXPECT_EQ(*fromBlock, *fromCopy);
    // The background is opaque white, 255 in all four channels, so a zero byte can come only from
    // a dot. It rules out two equal but blank images.
    EXPECT_NE(std::count(fromBlock->begin(), fromBlock->end(), uint8_t{0}), 0);  // the dots are there

    // Dropped on another thread, the buffer gives the block back.
    std::thread([moved = std::move(adopted)]() mutable { moved.reset(); }).join();
    EXPECT_TRUE(watch.expired());

    // Empties the pool first, so the byte counts that follow start from 0.
    RecordBlock::releasePool();
    auto large = RecordBlock::make(RecordBlock::kPooledBytes);
    ASSERT_NE(large, nullptr);
    // The length may be shorter than the block: 1024 bytes are used, yet the block returns to the
    // pool at its full size.
    auto held = backend->adoptBuffer(std::move(large), 1024, 32);
    ASSERT_TRUE(held);
    // Retained bytes count blocks waiting in the pool. One that a buffer still holds is not among
    // them.
    EXPECT_EQ(RecordBlock::retainedBytes(), 0u);
    held.reset();
    EXPECT_EQ(RecordBlock::retainedBytes(), RecordBlock::kPooledBytes);
    // Leaves the pool empty again, so the counts of other tests do not depend on this one.
    RecordBlock::releasePool();

    struct Case {
        const char* name;
        int64_t length;
        int64_t stride;
    } refused[] = {
        {"beyond the block", 96, 32},
        {"no records", 0, 32},
        {"no stride", 64, 0},
        {"not whole records", 48, 32},
        {"beyond 32 bits", int64_t(std::numeric_limits<int32_t>::max()) + 1, 32},
    };
    // The blocks are 64 bytes, room for two records of 32. So 96 reaches past the end, and 48
    // would be one record and a half.
    for (const Case& c : refused) {
        auto spare = RecordBlock::make(64);
        const std::weak_ptr<RecordBlock> w = spare;
        EXPECT_FALSE(backend->adoptBuffer(std::move(spare), c.length, c.stride)) << c.name;
        // The block was handed over by move, so a refusal has to free it as well. Nobody else is
        // left to do so.
        EXPECT_TRUE(w.expired()) << c.name;
    }
    EXPECT_FALSE(backend->adoptBuffer(nullptr, 32, 32));
}

TEST(D3D11RenderBackend, HandlesOfOtherBackendsUnwrapToNothing) {
    // Its handles are real ones but of another type. unwrap has to notice this and return null
    // instead of treating them as device objects.
    RecordingRenderBackend recording;
    const std::vector<GeomVertexGPU> verts(3);
    const std::vector<uint8_t> rgba(4, 0);
    EXPECT_EQ(D3D11RenderBackend::unwrap(recording.makeBuffer(verts)), nullptr);
    EXPECT_EQ(D3D11RenderBackend::unwrap(recording.makeTexture(rgba, 1, 1)), nullptr);
    EXPECT_EQ(D3D11RenderBackend::unwrap(std::optional<GPUBuffer>{}), nullptr);
}

TEST(D3D11RenderBackend, HandlesMayBeDroppedOnAnyThread) {
    auto backend = makeBackend();
    std::vector<GPUBuffer> buffers;
    const std::vector<GeomVertexGPU> verts(6);
    for (int i = 0; i < 64; ++i) buffers.push_back(*backend->makeBuffer(verts));
    // The last references go away on the other thread while the backend lives on here. The test
    // passes if this neither crashes nor hangs.
    std::thread([moved = std::move(buffers)]() mutable { moved.clear(); }).join();
    SUCCEED();
}

TEST(D3D11RenderBackend, GlyphAtlasUploadsOnlyInsideTheTexture) {
    auto backend = makeBackend();
    EXPECT_FALSE(backend->makeGlyphAtlasTexture(0));
    EXPECT_FALSE(backend->makeGlyphAtlasTexture(int64_t(QV_MAX_TEXTURE_DIM) + 1));
    auto atlas = backend->makeGlyphAtlasTexture(8);
    ASSERT_TRUE(atlas);
    const std::vector<uint8_t> cell(64, 200);
    // 6 + 4 = 10 runs past the side of 8. The upload must be dropped whole: clipping it to the
    // corner would write four texels and spoil the count below.
    backend->updateGlyphAtlasRegion(*atlas, 6, 6, 4, 4, cell.data(), 4);                   // past the corner
    // Cut to 32 bits, this x would become 0 and the texel would land in the first column, which
    // the count would also show.
    backend->updateGlyphAtlasRegion(*atlas, int64_t(1) << 33, 0, 1, 1, cell.data(), 1);    // beyond 32 bits
    backend->updateGlyphAtlasRegion(*atlas, 2, 2, 2, 2, cell.data(), 2);
    std::vector<uint8_t> texels(64);
    ASSERT_EQ(qvD3D11ReadTexture(backend->device(), D3D11RenderBackend::unwrap(atlas), texels.data(), 64), 0);
    // Only the 2 by 2 upload may have arrived, so exactly four texels hold 200. The next two lines
    // check its corners at (2, 2) and (3, 3), indexed as y * 8 + x.
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 200), 4);
    EXPECT_EQ(texels[2 * 8 + 2], 200);
    EXPECT_EQ(texels[3 * 8 + 3], 200);
}

// The dynamic atlas on the real device: the texture holds what the atlas's
// own copy holds after glyphs and a halo are packed.
TEST(D3D11RenderBackend, DynamicAtlasTextureMatchesItsCopy) {
    auto backend = makeBackend();
    auto atlas = WinAnnotGlyphAtlas::init(backend, 256);
    ASSERT_TRUE(atlas);
    // The lock stays held while glyphs are packed and until the atlas's own copy has been
    // compared, so neither side can change in between.
    auto lock = atlas->lock();
    for (char32_t cp : U"AgÅ漢") {
        // A range loop over a string literal also visits its closing zero, which is no glyph to
        // draw.
        if (cp) {
            ASSERT_TRUE(atlas->rasterizeGlyph({cp, 24, 0, std::nullopt}).met);
        }
    }
    ASSERT_TRUE(atlas->rasterizeGloss({U'W', 24, 1, 4, 50, std::nullopt}).met);
    std::vector<uint8_t> texels(256 * 256);
    ASSERT_EQ(qvD3D11ReadTexture(backend->device(), D3D11RenderBackend::unwrap(atlas->texture()), texels.data(),
                                 int64_t(texels.size())),
              0);
    EXPECT_EQ(texels, atlas->buf());
    // Two blank images would be equal as well, so some texels must be inked.
    EXPECT_GT(std::count_if(texels.begin(), texels.end(), [](uint8_t v) { return v > 0; }), 100);
}

TEST(D3D11RenderBackend, SwapchainsKeepTheDeviceAlive) {
    // The surface passes this object's address to its callback, so it is declared before the swap
    // chain and outlives it.
    struct Shown {
        int frames = 0;
    } shown;
    QVSurface surface{&shown, [](void* ctx, const uint8_t*, int32_t, int32_t) -> int32_t {
                          ++static_cast<Shown*>(ctx)->frames;
                          return 0;
                      }};
    auto backend = makeBackend();
    // A null surface, a zero side and a side too large for 32 bits are refused. Cut to 32 bits,
    // the last would be 0.
    EXPECT_FALSE(backend->makeSwapchain(nullptr, 10, 10));
    EXPECT_FALSE(backend->makeSwapchain(&surface, 0, 10));
    EXPECT_FALSE(backend->makeSwapchain(&surface, int64_t(1) << 32, 10));
    auto sc = backend->makeSwapchain(&surface, 10, 10);
    ASSERT_TRUE(sc);
    backend.reset();  // the swap chain still holds the device
    // Refused sizes leave the swap chain usable, as the resize that succeeds afterwards shows.
    EXPECT_FALSE(sc->resize(0, 0));
    EXPECT_FALSE(sc->resize(int64_t(1) << 31, 10));
    EXPECT_TRUE(sc->resize(30, 20));
    const float clear[4] = {1, 1, 1, 1};
    // No tiles are passed, so the frame is the clear colour alone. It still reaches the surface,
    // once, at the new width of 30.
    EXPECT_EQ(qvD3D11PresentTiles(sc->device(), sc->handle(), nullptr, 0, nullptr, 0, 0, nullptr, clear), 0);
    EXPECT_EQ(qvD3D11SwapchainWidth(sc->handle()), 30);
    EXPECT_EQ(shown.frames, 1);
}

// A half-transparent red gate line over a transparent target comes back
// premultiplied; made straight again it is full red at about half alpha.
TEST(D3D11RenderBackend, HalfTransparentRedReadsBackAsStraightRed) {
    auto backend = makeBackend();
    std::vector<GeomVertexGPU> line;
    const Float4 halfRed{1, 0, 0, 0.5f};
    for (Float2 p : {Float2{10, 10}, Float2{390, 10}, Float2{10, 14}, Float2{390, 10}, Float2{390, 14},
                     Float2{10, 14}})
        line.emplace_back(p, halfRed);
    auto gate = backend->makeBuffer(line);
    ASSERT_TRUE(gate);
    std::vector<uint8_t> out(400 * 300 * 4);
    const float transparent[4] = {0, 0, 0, 0};
    ASSERT_EQ(qvD3D11RenderTileImage(backend->device(), nullptr, nullptr, 0, nullptr, 0, 1, nullptr, 0,
                                     D3D11RenderBackend::unwrap(gate), 6, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                                     nullptr, 400, 300, 400, 300, transparent, out.data()),
              0);
    // The pixel at x = 200, y = 12, four bytes each: well inside the line, which covers x from 10
    // to 390 and y from 10 to 14.
    const size_t inside = (12 * 400 + 200) * 4;
    // Blending over transparent black leaves red at 0.5 * 255, rounded to 128, with the same value
    // in alpha.
    EXPECT_EQ(out[inside + 0], 128);
    EXPECT_EQ(out[inside + 3], 128);
    ImageAdjust::unpremultiplyAlpha(out);
    // Dividing by alpha restores the colour: 128 * 255 / 128 = 255.
    EXPECT_EQ(out[inside + 0], 255);
    EXPECT_EQ(out[inside + 1], 0);
    EXPECT_EQ(out[inside + 2], 0);
    EXPECT_NEAR(out[inside + 3], 128, 1);
    EXPECT_EQ(out[0 + 3], 0);  // untouched pixels stay transparent
}

// A window layer's surface that keeps the last frame it was shown.
struct KeptFrame {
    std::vector<uint8_t> bytes;
    // The surface keeps a pointer to this object, so the object must stay in place for as long as
    // a swap chain uses the surface. The pixels are copied, which lets two frames be compared
    // after both were presented.
    QVSurface surface() {
        return QVSurface{this, [](void* ctx, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                             static_cast<KeptFrame*>(ctx)->bytes.assign(rgba, rgba + size_t(w) * size_t(h) * 4);
                             return 0;
                         }};
    }
};

// Frames presented one after another through the comparing present equal
// the same frames drawn whole, and are drawn again only where tiles changed.
TEST(D3D11RenderBackend, ChangedTilesAloneAreDrawnAgain) {
    constexpr int64_t kW = 300, kH = 120;
    auto backend = makeBackend();
    // Makes a new device buffer on each call, so two quads with equal corners and colour still
    // have different handles.
    const auto quad = [&](float x0, float y0, float x1, float y1, Float4 c) {
        std::vector<GeomVertexGPU> v;
        for (Float2 p : {Float2{x0, y0}, Float2{x1, y0}, Float2{x0, y1}, Float2{x1, y0}, Float2{x1, y1}, Float2{x0, y1}})
            v.emplace_back(p, c);
        return backend->makeBuffer(v);
    };
    const auto tile = [&](const std::optional<GPUBuffer>& buffer, int64_t x) {
        PlacedTile t;
        t.data.tileSize = {float(kW), float(kH)};
        t.data.plotArea = {0, 0, float(kW), float(kH)};
        t.data.frameGeomBuffer = buffer;
        t.data.frameGeomVertexCount = 6;
        t.x = x;
        t.w = kW;
        t.h = kH;
        return t;
    };
    const auto page = quad(0, 0, 300, 120, {1, 1, 1, 1});
    const auto row = quad(10, 10, 60, 40, {1, 0, 1, 1});
    const auto moved = quad(14, 12, 64, 42, {1, 0, 1, 1});
    const auto other = quad(200, 80, 230, 110, {0, 0.6f, 1, 1});
    // Same content as other but in its own buffer. The step that swaps it in must redraw nothing,
    // so a new handle alone does not count as a change.
    const auto otherAgain = quad(200, 80, 230, 110, {0, 0.6f, 1, 1});
    struct Step {
        const char* name;
        std::vector<PlacedTile> tiles;
        bool whole;                 // drawn whole
        std::optional<TileScissor> within;  // else drawn again inside this
    };
    // The steps build on each other, since a frame is compared with the one before it. For the
    // moved row, the old quad (10 to 60, 10 to 40) and the new one (14 to 64, 12 to 42) must both
    // be repainted, and the bounds 9 to 66 by 9 to 44 enclose them with a small margin. The tile
    // shifted by -100 goes from 200..230 to 100..130, so its bounds run from 99 to 231.
    const std::vector<Step> steps = {
        {"the first frame", {tile(page, 0), tile(other, 0), tile(row, 0)}, true, std::nullopt},
        {"the row moved", {tile(page, 0), tile(other, 0), tile(moved, 0)}, false, TileScissor{9, 9, 57, 35}},
        {"nothing changed", {tile(page, 0), tile(other, 0), tile(moved, 0)}, false, TileScissor{0, 0, 0, 0}},
        {"a tile built again alike", {tile(page, 0), tile(otherAgain, 0), tile(moved, 0)}, false,
         TileScissor{0, 0, 0, 0}},
        {"a tile placed elsewhere", {tile(page, 0), tile(other, -100), tile(moved, 0)}, false,
         TileScissor{99, 79, 132, 32}},
        {"a tile fewer", {tile(page, 0), tile(moved, 0)}, true, std::nullopt},
    };
    // Both are declared before the swap chains, whose callbacks write into them.
    KeptFrame partFrame, wholeFrame;
    QVSurface partSurface = partFrame.surface(), wholeSurface = wholeFrame.surface();
    auto part = backend->makeSwapchain(&partSurface, kW, kH);
    auto whole = backend->makeSwapchain(&wholeSurface, kW, kH);
    ASSERT_TRUE(part && whole);
    const Float4 clear{0.9f, 0.9f, 0.9f, 1};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(part->presentChangedTiles(step.tiles, nullptr, clear));
        ASSERT_TRUE(whole->presentTiles(step.tiles, nullptr, clear));
        // The whole drawing is the reference. A redrawn area that was too small would leave old
        // pixels behind and show up here.
        EXPECT_EQ(partFrame.bytes, wholeFrame.bytes);
        const std::optional<TileScissor> redrawn = part->lastRedrawnRect();
        ASSERT_EQ(redrawn.has_value(), !step.whole);
        if (!redrawn) continue;
        const TileScissor& r = *redrawn;
        const TileScissor& w = *step.within;
        // The redrawn rectangle has to lie inside the bounds and may be smaller. For a step
        // without changes the bounds are empty, so it must have no area.
        EXPECT_GE(r.x, w.x);
        EXPECT_GE(r.y, w.y);
        EXPECT_LE(r.x + r.w, w.x + w.w);
        EXPECT_LE(r.y + r.h, w.y + w.h);
    }
    // A resize, and a plain present in between, start whole again.
    ASSERT_TRUE(part->resize(kW, kH));
    ASSERT_TRUE(part->presentChangedTiles(steps[1].tiles, nullptr, clear));
    EXPECT_FALSE(part->lastRedrawnRect());
    // The next call gets the very same tiles and must still draw whole, because a plain present
    // leaves nothing to compare against.
    ASSERT_TRUE(part->presentTiles(steps[2].tiles, nullptr, clear));
    ASSERT_TRUE(part->presentChangedTiles(steps[2].tiles, nullptr, clear));
    EXPECT_FALSE(part->lastRedrawnRect());
}

}  // namespace
