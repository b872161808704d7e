/*
 * Turns tile lists into calls on the native render device, for window swap chains and offscreen
 * images alike. Placed tiles become flat QVPlotTile records through TileSubmission, the UI atlas
 * bytes travel with each draw, and a draw result of 0 counts as success. Sizes arrive as 64-bit
 * values and are range-checked before they are narrowed for the device. Buffers and textures live
 * in shared handles, which unwrap() turns back into device pointers. A swap chain also remembers
 * the last frame shown by presentChangedTiles, so that the next one can be limited to the
 * rectangles that changed; resize and presentTiles drop that memory.
 */
#include "renderer/D3D11RenderBackend.h"

#include <algorithm>
#include <array>
#include <limits>
#include <new>
#include <tuple>
#include <utility>

#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Negative values fail as well, so whatever passes can be cast to int32_t without changing its
// value.
bool fitsInt32(int64_t v) { return v >= 0 && v <= kInt32Max; }

constexpr float kFrameTextColor[4] = {TileSubmission::frameTextColor.r, TileSubmission::frameTextColor.g,
                                      TileSubmission::frameTextColor.b, TileSubmission::frameTextColor.a};

// Bytes of a width x height RGBA read-back when the device can hold such a
// target at `samples` samples per pixel; nothing otherwise. Checked before
// the output is allocated, so a hostile size costs no memory.
std::optional<int64_t> readBackBytes(int64_t width, int64_t height, int32_t samples) {
    if (width < 1 || height < 1 || width > QV_MAX_TEXTURE_DIM || height > QV_MAX_TEXTURE_DIM) return std::nullopt;
    const int64_t bytes = width * height * 4;  // sides are at most 2^14: no overflow
    // The budget is divided by the sample count instead of multiplying the bytes: 1000 x 1000
    // pixels are 4,000,000 bytes to read back, but at 4 samples they must fit a quarter of the
    // budget. The max keeps a count of 0 or less from becoming the divisor.
    if (bytes > QV_MAX_TARGET_BYTES / std::max<int32_t>(samples, 1)) return std::nullopt;
    return bytes;
}

// The device's sample count, settled by an empty 1 x 1 render when no draw
// has chosen it yet (the first tile-list render chooses it anyway).
int32_t settledSampleCount(QVDevice* device) {
    if (qvD3D11DeviceSampleCount(device) == 0) {
        uint8_t pixel[4];
        const float clear[4] = {0, 0, 0, 0};
        // The result is ignored on purpose: if this render fails, the count may still be 0 and the
        // fallback below applies.
        qvD3D11RenderTilesToRGBA(device, nullptr, 0, nullptr, 0, 0, nullptr, 1, 1, clear, pixel);
    }
    const int32_t samples = qvD3D11DeviceSampleCount(device);
    // While the count is unknown, 4 is assumed, so the size check in readBackBytes is then made
    // against a four-sample target.
    return samples > 0 ? samples : 4;
}

// Turns a failed allocation into an empty result, so the render functions report it like any
// refused size instead of throwing. The count must not be negative; both callers pass what
// readBackBytes returned, which is at least 4.
std::optional<std::vector<uint8_t>> zeroedBytes(int64_t count) {
    try {
        return std::vector<uint8_t>(size_t(count), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Two records draw the same pixels when every field is the same and their
// buffers hold the same records (a tile built again often is): buffers and
// textures are never written after they are made.
auto scalarFields(const QVPlotTile& t) {
    // Builds a tuple of references, so nothing is copied and the result is valid only while the
    // record lives. The buffer pointers are left out because sameRecord compares their contents;
    // densityTex is in, so two separate textures with equal pixels count as different. A field
    // added to QVPlotTile that affects drawing must be added here too, or a change in it would
    // leave old pixels in the window.
    return std::tie(t.densityTex, t.pointCount, t.pointSizeCSS, t.polyCount, t.gateCount, t.frameCount,
                    t.glyphCount, t.plotAreaX, t.plotAreaY, t.plotAreaW, t.plotAreaH, t.tileW, t.tileH, t.vpX, t.vpY,
                    t.vpW, t.vpH, t.labelBoxCount, t.labelGlyphCount, t.labelAtlas, t.labelAtlasW, t.labelAtlasH,
                    t.scissorX, t.scissorY, t.scissorW, t.scissorH, t.labelsPastViewport, t.plotAreaRotation);
}

bool sameRecord(const QVPlotTile& a, const QVPlotTile& b) {
    if (scalarFields(a) != scalarFields(b)) return false;
    // Pairs each buffer with its own count through member pointers, so one loop covers all seven
    // layers. The counts were already found equal above, which is why a's count can serve for both
    // sides.
    const std::pair<QVBuffer* QVPlotTile::*, int32_t QVPlotTile::*> buffers[] = {
        {&QVPlotTile::pointBuf, &QVPlotTile::pointCount},       {&QVPlotTile::polyBuf, &QVPlotTile::polyCount},
        {&QVPlotTile::gateBuf, &QVPlotTile::gateCount},         {&QVPlotTile::frameBuf, &QVPlotTile::frameCount},
        {&QVPlotTile::glyphBuf, &QVPlotTile::glyphCount},       {&QVPlotTile::labelBoxBuf, &QVPlotTile::labelBoxCount},
        {&QVPlotTile::labelGlyphBuf, &QVPlotTile::labelGlyphCount}};
    for (const auto& [buffer, count] : buffers) {
        if (qvD3D11SameBufferRecords(a.*buffer, b.*buffer, a.*count) == 0) return false;
    }
    return true;
}

// The label atlas's generation of each tile (-1 without one): a reset atlas
// holds other glyphs where the old quads point.
std::vector<int64_t> labelGenerations(std::span<const PlacedTile> tiles) {
    // One entry for each tile, in tile order, because presentChangedTiles compares entry i with
    // entry i of the last frame. A new generation marks a tile as changed even when its record is
    // the same.
    std::vector<int64_t> out;
    out.reserve(tiles.size());
    for (const PlacedTile& t : tiles)
        out.push_back(t.labels && t.labels->atlas ? t.labels->atlas->generation() : -1);
    return out;
}

// The box round a set of x, y, w, h rectangles, kept as edges with x1 and y1 just past the last
// pixel. The edges are 64-bit so that x + w cannot overflow. Adding {10, 20, 30, 40} and then
// {100, 0, 5, 5} gives x 10 to 105 and y 0 to 60.
struct PixelBox {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    void add(const int32_t* r) {
        // A rectangle without area covers no pixels; merging it would still stretch the box to its
        // corner.
        if (r[2] <= 0 || r[3] <= 0) return;
        const int64_t bx1 = int64_t(r[0]) + r[2], by1 = int64_t(r[1]) + r[3];
        // The first real rectangle replaces the initial zeros. Taking the minimum with them would
        // pull the box to the window's origin.
        if (empty()) {
            *this = {r[0], r[1], bx1, by1};
            return;
        }
        x0 = std::min<int64_t>(x0, r[0]);
        y0 = std::min<int64_t>(y0, r[1]);
        x1 = std::max(x1, bx1);
        y1 = std::max(y1, by1);
    }
};

}  // namespace

D3D11Swapchain::D3D11Swapchain(QVSwapchain* handle, std::shared_ptr<const D3D11RenderBackend> backend)
    : handle_(handle), backend_(std::move(backend)) {}

// The members are destroyed after this body has run, so backend_ still holds the device while the
// swap chain is being destroyed.
D3D11Swapchain::~D3D11Swapchain() { qvD3D11DestroySwapchain(handle_); }

QVDevice* D3D11Swapchain::device() const { return backend_->device(); }

bool D3D11Swapchain::resize(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || !fitsInt32(width) || !fitsInt32(height)) return false;
    // A size refused above leaves the kept frame in place. From here on the buffers may change
    // even if the call fails, so the frame is dropped first and the next presentChangedTiles draws
    // everything.
    shown_.reset();
    return qvD3D11ResizeSwapchain(device(), handle_, int32_t(width), int32_t(height)) == 0;
}

bool D3D11Swapchain::presentTiles(std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas, Float4 clear,
                                  std::span<const std::optional<TileScissor>> scissors) {
    // Dropped before anything can fail: this call may replace what the window shows, and the kept
    // frame would then describe pixels that are gone.
    shown_.reset();
    const std::optional<std::vector<QVPlotTile>> records = TileSubmission::makeTileRecords(tiles, scissors);
    if (!records) return false;
    const TileSubmission::FrameAtlasBytes atlas = TileSubmission::frameAtlas(uiAtlas);
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    return qvD3D11PresentTiles(device(), handle_, records->data(), int32_t(records->size()), atlas.bytes,
                               atlas.width, atlas.height, kFrameTextColor, clearColor) == 0;
}

bool D3D11Swapchain::presentChangedTiles(std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas,
                                         Float4 clear, std::span<const std::optional<TileScissor>> scissors) {
    // A moved-from optional still counts as filled, hence the separate reset. Clearing the member
    // at once means that each early return leaves nothing to compare with, so the call after a
    // failure draws the whole frame. `last` keeps the old tiles' device objects alive until this
    // function ends, which the old records need below.
    std::optional<ShownFrame> last = std::move(shown_);
    shown_.reset();
    lastRedrawn_.reset();
    std::optional<std::vector<QVPlotTile>> records = TileSubmission::makeTileRecords(tiles, scissors);
    if (!records) return false;
    const TileSubmission::FrameAtlasBytes atlas = TileSubmission::frameAtlas(uiAtlas);
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    const int32_t width = qvD3D11SwapchainWidth(handle_), height = qvD3D11SwapchainHeight(handle_);
    std::vector<int64_t> generations = labelGenerations(tiles);

    // The pixels the changed tiles cover, in this frame and in the last: one
    // rectangle each, so that a change in the toolbar and one on the page do
    // not draw everything between them again.
    std::optional<std::vector<int32_t>> redraw;
    // The atlas is compared by address only. If one of these tests fails, `redraw` stays empty and
    // the frame is drawn whole.
    if (last && last->width == width && last->height == height && last->uiAtlas == uiAtlas &&
        last->clear == clear && last->records.size() == records->size()) {
        std::vector<QVPlotTile> changedNow, changedBefore;
        for (size_t i = 0; i < records->size(); ++i) {
            // An unchanged tile adds no rectangle, but its record is still submitted below, since
            // it may share pixels with a changed one and must then be drawn there again.
            if (sameRecord((*records)[i], last->records[i]) && generations[i] == last->labelGenerations[i]) continue;
            changedNow.push_back((*records)[i]);
            changedBefore.push_back(last->records[i]);
        }
        // Two rectangles of four values for each changed tile, the current footprints in the first
        // half and the earlier ones in the second. Three changed tiles take 24 values, with the
        // earlier boxes starting at index 12. Both are needed when a tile moves: one covers where
        // it goes, the other what it uncovers.
        std::vector<int32_t> boxes(changedNow.size() * 8);
        const auto count = int32_t(changedNow.size());
        if (qvD3D11TileFootprints(changedNow.data(), count, atlas.bytes, atlas.width, atlas.height, kFrameTextColor,
                                  width, height, boxes.data()) == 0 &&
            qvD3D11TileFootprints(changedBefore.data(), count, atlas.bytes, atlas.width, atlas.height,
                                  kFrameTextColor, width, height, boxes.data() + changedNow.size() * 4) == 0) {
            // Reached only when both footprint calls succeeded. With no changed tile the list is
            // empty but present, so the rectangle path runs with zero rectangles instead of the
            // full draw.
            redraw = std::move(boxes);
        }
    }

    int32_t drawn = 0;
    if (redraw) {
        drawn = qvD3D11PresentTilesInRects(device(), handle_, records->data(), int32_t(records->size()), atlas.bytes,
                                           atlas.width, atlas.height, kFrameTextColor, clearColor, redraw->data(),
                                           int32_t(redraw->size() / 4));
        // This union is only reported through lastRedrawnRect; the drawing itself used the
        // separate rectangles. `drawn` is a result code, so 0 means the frame was shown. Without
        // any covered pixel the box stays at zeros.
        PixelBox r;
        for (size_t k = 0; k < redraw->size(); k += 4) r.add(&(*redraw)[k]);
        if (drawn == 0) lastRedrawn_ = TileScissor{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    } else {
        drawn = qvD3D11PresentTiles(device(), handle_, records->data(), int32_t(records->size()), atlas.bytes,
                                    atlas.width, atlas.height, kFrameTextColor, clearColor);
    }
    if (drawn != 0) return false;
    // Stored only after a successful present, so the next comparison is made against what the
    // window shows. The copied tiles hold their handles, so the address of a released buffer or
    // texture cannot come back as a new one and pass for the old. The atlas pointer is not owned.
    shown_ = ShownFrame{std::vector<PlacedTile>(tiles.begin(), tiles.end()), std::move(*records),
                        std::move(generations), uiAtlas, clear, width, height};
    return true;
}

std::shared_ptr<D3D11RenderBackend> D3D11RenderBackend::init() {
    QVDevice* device = qvD3D11CreateDevice();
    if (!device) return nullptr;
    // make_shared needs a public constructor, and the private Passkey type reserves it for this
    // function. Shared ownership is required: makeSwapchain calls shared_from_this(), which throws
    // on an object that no shared_ptr owns.
    return std::make_shared<D3D11RenderBackend>(Passkey{}, device);
}

D3D11RenderBackend::~D3D11RenderBackend() { qvD3D11DestroyDevice(device_); }

std::optional<GPUBuffer> D3D11RenderBackend::makeBuffer(const void* bytes, int64_t length, int64_t stride) {
    if (!bytes || length < 1 || stride < 1 || !fitsInt32(length) || !fitsInt32(stride)) return std::nullopt;
    QVBuffer* buffer = qvD3D11CreateStructuredBuffer(device_, bytes, int32_t(length), int32_t(stride));
    if (!buffer) return std::nullopt;
    return GPUBuffer{std::make_shared<D3D11Buffer>(buffer, stride), length};
}

std::optional<GPUBuffer> D3D11RenderBackend::adoptBuffer(std::shared_ptr<const RecordBlock> block, int64_t length,
                                                         int64_t stride) {
    if (!block || length < 1 || stride < 1 || !fitsInt32(length) || !fitsInt32(stride)) return std::nullopt;
    // The device reads from the block itself, so a length beyond the block is refused here. The
    // length is at least 1 by now, so the cast to unsigned keeps its value.
    if (static_cast<uint64_t>(length) > block->size()) return std::nullopt;
    // Taken before the move below, which leaves `block` null. The address stays good because the
    // holder owns the same block.
    const std::byte* bytes = block->data();
    // The device gives the holder back through the release call, exactly
    // once, whether it takes the block or not.
    using Holder = std::shared_ptr<const RecordBlock>;
    // A shared_ptr on the heap lets a plain context pointer carry ownership: deleting it in the
    // release call gives up one reference to the block.
    auto* holder = new (std::nothrow) Holder(std::move(block));
    if (!holder) return std::nullopt;
    QVBuffer* buffer = qvD3D11AdoptStructuredBuffer(
        device_, bytes, int32_t(length), int32_t(stride), [](void* context) { delete static_cast<Holder*>(context); },
        holder);
    // The holder must not be deleted here, since the release call has done that for a refused
    // block too.
    if (!buffer) return std::nullopt;
    return GPUBuffer{std::make_shared<D3D11Buffer>(buffer, stride), length};
}

std::optional<GPUTexture> D3D11RenderBackend::makeTexture(std::span<const uint8_t> rgba, int64_t width,
                                                          int64_t height) {
    if (!textureSizeMatches(width, height, rgba.size())) return std::nullopt;
    if (width > QV_MAX_TEXTURE_DIM || height > QV_MAX_TEXTURE_DIM) return std::nullopt;
    QVTexture* texture = qvD3D11CreateRGBATexture(device_, rgba.data(), int32_t(width), int32_t(height));
    if (!texture) return std::nullopt;
    return GPUTexture{std::make_shared<D3D11Texture>(texture), width, height};
}

std::optional<GPUTexture> D3D11RenderBackend::makeGlyphAtlasTexture(int64_t dim) {
    if (dim < 1 || dim > QV_MAX_TEXTURE_DIM) return std::nullopt;
    QVTexture* texture = qvD3D11CreateGlyphAtlasTexture(device_, int32_t(dim));
    if (!texture) return std::nullopt;
    return GPUTexture{std::make_shared<D3D11Texture>(texture), dim, dim};
}

void D3D11RenderBackend::updateGlyphAtlasRegion(const GPUTexture& texture, int64_t x, int64_t y, int64_t w,
                                                int64_t h, const uint8_t* bytes, int64_t rowPitch) {
    // The conversion to an optional makes a temporary copy of the texture; the pointer stays valid
    // because the caller's copy still holds the handle. Nothing is returned, so a texture of
    // another backend or null bytes end the call without a report.
    QVTexture* atlas = unwrap(texture);
    if (!atlas || !bytes) return;
    // Narrowing is safe once each value is known to fit; the device checks
    // the rectangle against the atlas itself.
    if (!fitsInt32(x) || !fitsInt32(y) || !fitsInt32(w) || !fitsInt32(h) || !fitsInt32(rowPitch)) return;
    qvD3D11UpdateGlyphAtlasRegion(device_, atlas, int32_t(x), int32_t(y), int32_t(w), int32_t(h), bytes,
                                  int32_t(rowPitch));
}

std::optional<std::vector<uint8_t>> D3D11RenderBackend::renderTilesToRGBA(
    std::span<const PlacedTile> tiles, const WinGlyphAtlas* uiAtlas, int64_t width, int64_t height, Float4 clear,
    std::span<const std::optional<TileScissor>> scissors) {
    // Tested first because settledSampleCount may itself render; an empty list or a side below 1
    // then costs no device work.
    if (tiles.empty() || width < 1 || height < 1) return std::nullopt;
    const std::optional<int64_t> bytes = readBackBytes(width, height, settledSampleCount(device_));
    if (!bytes) return std::nullopt;
    const std::optional<std::vector<QVPlotTile>> records = TileSubmission::makeTileRecords(tiles, scissors);
    if (!records) return std::nullopt;
    std::optional<std::vector<uint8_t>> out = zeroedBytes(*bytes);
    if (!out) return std::nullopt;
    const TileSubmission::FrameAtlasBytes atlas = TileSubmission::frameAtlas(uiAtlas);
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    if (qvD3D11RenderTilesToRGBA(device_, records->data(), int32_t(records->size()), atlas.bytes, atlas.width,
                                 atlas.height, kFrameTextColor, int32_t(width), int32_t(height), clearColor,
                                 out->data()) != 0)
        return std::nullopt;
    TileSubmission::unpremultiplyIfTransparent(*out, clear);
    return out;
}

std::optional<std::vector<uint8_t>> D3D11RenderBackend::renderTileImage(const PlotGPUData& data,
                                                                        const WinGlyphAtlas* uiAtlas, int64_t width,
                                                                        int64_t height, Float4 clear) {
    // The target has one sample per pixel, so the whole byte budget is available and the device's
    // own sample count is not asked for.
    const std::optional<int64_t> bytes = readBackBytes(width, height, 1);
    if (!bytes) return std::nullopt;
    // The tile record gives the unwrapped layers and narrowed counts; its
    // viewport is the whole image.
    const std::optional<QVPlotTile> t =
        makeQVPlotTile(data, 0, 0, width, height, std::nullopt, std::nullopt);
    if (!t) return std::nullopt;
    const std::array<QVDensityVertex, 6> quad = TileSubmission::densityQuad(data.plotArea, data.plotAreaRotation);
    // Without a density texture the device gets a null quad and a vertex count of 0, although the
    // quad has been computed.
    const bool density = t->densityTex != nullptr;
    TileSubmission::FrameAtlasBytes atlas;
    // Atlas bytes are fetched only for a tile with frame glyphs. An atlas without bytes is
    // replaced as a whole, so that no width or height is passed along with a null pointer.
    if (data.frameGlyphBuffer) atlas = TileSubmission::frameAtlas(uiAtlas);
    if (!atlas.bytes) atlas = {};
    std::optional<std::vector<uint8_t>> out = zeroedBytes(*bytes);
    if (!out) return std::nullopt;
    const float clearColor[4] = {clear.r, clear.g, clear.b, clear.a};
    if (qvD3D11RenderTileImage(device_, t->densityTex, density ? quad.data() : nullptr, density ? 6 : 0,
                               t->pointBuf, t->pointCount, t->pointSizeCSS, t->polyBuf, t->polyCount, t->gateBuf,
                               t->gateCount, t->frameBuf, t->frameCount, t->glyphBuf, t->glyphCount, atlas.bytes,
                               atlas.width, atlas.height, kFrameTextColor, t->tileW, t->tileH, int32_t(width),
                               int32_t(height), clearColor, out->data()) != 0)
        return std::nullopt;
    TileSubmission::unpremultiplyIfTransparent(*out, clear);
    return out;
}

std::shared_ptr<D3D11Swapchain> D3D11RenderBackend::makeSwapchain(const QVSurface* surface, int64_t width,
                                                                  int64_t height) const {
    if (!surface || width < 1 || height < 1 || !fitsInt32(width) || !fitsInt32(height)) return nullptr;
    QVSwapchain* handle = qvD3D11CreateSwapchain(device_, surface, int32_t(width), int32_t(height));
    if (!handle) return nullptr;
    return std::make_shared<D3D11Swapchain>(handle, shared_from_this());
}

// The checked cast gives null for a handle of another backend, and for a null handle too, where a
// static cast would reinterpret a foreign object.
QVBuffer* D3D11RenderBackend::unwrap(const std::optional<GPUBuffer>& buffer) {
    if (!buffer) return nullptr;
    const auto* b = dynamic_cast<const D3D11Buffer*>(buffer->handle.get());
    return b ? b->ptr() : nullptr;
}

// Works like the buffer version. RGBA textures and glyph atlases share one wrapper class, so the
// result does not tell which of the two it is.
QVTexture* D3D11RenderBackend::unwrap(const std::optional<GPUTexture>& texture) {
    if (!texture) return nullptr;
    const auto* t = dynamic_cast<const D3D11Texture*>(texture->handle.get());
    return t ? t->ptr() : nullptr;
}
