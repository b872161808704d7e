// Tile drawing on the software device: the layers of one tile and of a tile
// list turned into commands for the rasteriser, and the offscreen renders
// that read the result back.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "native/SoftDevice.h"

namespace soft {

namespace {

// Record sizes in bytes. bufferView compares them with a buffer's stride, so they must change
// together with the layouts the rasteriser reads.
constexpr size_t kGeomRecord = 16;
constexpr size_t kPointRecord = 32;
constexpr size_t kGlyphRecord = 16;
constexpr size_t kAtlasGlyphRecord = 32;
// Counts the base level too. Sides up to 32768 still reach 1 within 16 levels; a larger atlas ends
// its chain earlier.
constexpr size_t kMaxMipLevels = 16;

// A layer with no buffer or no positive count is simply absent. The recorders skip it and do not
// treat it as an error.
bool present(const void* p, int32_t count) { return p && count > 0; }

// The records a draw may read: a view of `count` elements of `recordSize`
// bytes exists only when the buffer holds records of that size and at least
// that many of them.
bool bufferView(const QVBuffer* buffer, int32_t count, size_t recordSize) {
    // Dividing the size avoids an overflowing count times size. With 16-byte records a 100-byte
    // buffer holds 100 / 16 = 6, so a count of 6 passes and 7 fails. A negative count turns into a
    // huge unsigned value and fails too.
    return size_t(buffer->stride) == recordSize && uint64_t(count) <= buffer->size / recordSize;
}

// Viewport, scissor and target bounds intersected; a scissor side below 1
// leaves the viewport alone.
Rect clipRect(const Target& t, int32_t vpX, int32_t vpY, int32_t vpW, int32_t vpH, int32_t sx, int32_t sy,
              int32_t sw, int32_t sh) {
    // The edges are kept in 64 bits so that origin plus size can't overflow before clamping. For
    // example, a viewport from x 50 to 150, a scissor from 120 to 220 and a target 140 wide leave
    // 120 to 140.
    int64_t x0 = vpX, y0 = vpY, x1 = int64_t(vpX) + vpW, y1 = int64_t(vpY) + vpH;
    if (sw >= 1 && sh >= 1) {
        x0 = std::max<int64_t>(x0, sx);
        y0 = std::max<int64_t>(y0, sy);
        x1 = std::min<int64_t>(x1, int64_t(sx) + sw);
        y1 = std::min<int64_t>(y1, int64_t(sy) + sh);
    }
    Rect r;
    // Clamping keeps every edge inside the target, but parts that don't overlap can still give a
    // right edge at or left of the left one. Such a rectangle covers nothing.
    r.x0 = int32_t(std::clamp<int64_t>(x0, 0, t.width));
    r.y0 = int32_t(std::clamp<int64_t>(y0, 0, t.height));
    r.x1 = int32_t(std::clamp<int64_t>(x1, 0, t.width));
    r.y1 = int32_t(std::clamp<int64_t>(y1, 0, t.height));
    return r;
}

// The state shared by all commands of one pass: viewport, clip and the tile's own size. Changing
// the clip of a copy leaves the mapping of coordinates as it was, which recordTiles uses for
// labels.
struct Pass {
    int32_t vpX = 0, vpY = 0, vpW = 0, vpH = 0;
    Rect clip;
    float tileW = 1, tileH = 1;

    Command command(Program program, bool blend, const void* records, int64_t count) const {
        Command c;
        c.program = program;
        c.blend = blend;
        c.vpX = vpX;
        c.vpY = vpY;
        c.vpW = vpW;
        c.vpH = vpH;
        c.clip = clip;
        c.tileW = tileW;
        c.tileH = tileH;
        // Only the address is stored. The vertices or buffer bytes must outlive the execute call
        // that reads them.
        c.records = static_cast<const uint8_t*>(records);
        c.count = count;
        return c;
    }
};

// The layers of one tile: what qvD3D11DrawPlotTile takes apart from the
// device, target and clear colour.
struct TileLayers {
    // Two callers fill this struct by position, so the order of the members is part of its use.
    // Swapping two of the same type would compile and mix up layers.
    QVTexture* densityTex = nullptr;
    const QVDensityVertex* densityVerts = nullptr;
    int32_t densityCount = 0;
    QVBuffer* pointBuf = nullptr;
    int32_t pointCount = 0;
    float pointSize = 1;
    QVBuffer* polyBuf = nullptr;
    int32_t polyCount = 0;
    QVBuffer* gateBuf = nullptr;
    int32_t gateCount = 0;
    QVBuffer* frameBuf = nullptr;
    int32_t frameCount = 0;
    QVBuffer* glyphBuf = nullptr;
    int32_t glyphCount = 0;
};

bool recordLayers(std::vector<Command>& out, const Pass& pass, const TileLayers& l, FrameAtlas& atlas,
                  const float* textColor) {
    // Density takes precedence: when a tile has both a usable density quad and points, the points
    // are not recorded. A false return leaves the commands already added in `out`, and the caller
    // decides whether to run them.
    if (l.densityTex && l.densityVerts && l.densityCount > 0) {
        if (l.densityTex->format != Format::rgba8) return false;
        Command c = pass.command(Program::density, false, l.densityVerts, l.densityCount);
        c.levels = {Level{l.densityTex->texels.data(), l.densityTex->width, l.densityTex->height}};
        c.filter = Filter::point;
        out.push_back(std::move(c));
    } else if (present(l.pointBuf, l.pointCount)) {
        if (!bufferView(l.pointBuf, l.pointCount, kPointRecord)) return false;
        Command c = pass.command(Program::point, false, l.pointBuf->bytes, l.pointCount);
        c.pointSize = l.pointSize;
        out.push_back(std::move(c));
    }
    // Recorded in the order polygons, gates, frame, after the density or points and before the
    // text. These are blended, so changing the order changes the picture where layers overlap.
    const std::pair<QVBuffer*, int32_t> geometry[3] = {
        {l.polyBuf, l.polyCount}, {l.gateBuf, l.gateCount}, {l.frameBuf, l.frameCount}};
    for (const auto& [buffer, count] : geometry) {
        if (!present(buffer, count)) continue;
        if (!bufferView(buffer, count, kGeomRecord)) return false;
        out.push_back(pass.command(Program::geometry, true, buffer->bytes, count));
    }
    if (!textColor || !present(l.glyphBuf, l.glyphCount)) return true;
    // A null chain means no atlas was given and the text is left out without error. An empty chain
    // means the atlas size was refused, and that fails the tile.
    const std::vector<Level>* levels = atlas.levels();
    if (!levels) return true;  // no atlas: nothing to draw the text from
    if (levels->empty()) return false;
    if (!bufferView(l.glyphBuf, l.glyphCount, kGlyphRecord)) return false;
    Command c = pass.command(Program::glyph, true, l.glyphBuf->bytes, l.glyphCount);
    c.filter = Filter::trilinear;
    // Copies the level descriptions, not the texels. Those stay with the atlas, so it must live
    // until the commands have run.
    c.levels = *levels;
    std::memcpy(c.textColor, textColor, sizeof c.textColor);
    out.push_back(std::move(c));
    return true;
}

// Boxes go in before the glyphs so that the text is recorded on top. Glyphs without a label atlas
// are skipped quietly, while an atlas of the wrong format or a mismatched buffer is an error.
bool recordLabels(std::vector<Command>& out, const Pass& pass, const QVPlotTile& t) {
    const bool boxes = present(t.labelBoxBuf, t.labelBoxCount);
    const bool text = present(t.labelGlyphBuf, t.labelGlyphCount) && t.labelAtlas;
    if (boxes) {
        if (!bufferView(t.labelBoxBuf, t.labelBoxCount, kGeomRecord)) return false;
        out.push_back(pass.command(Program::geometry, true, t.labelBoxBuf->bytes, t.labelBoxCount));
    }
    if (text) {
        if (!bufferView(t.labelGlyphBuf, t.labelGlyphCount, kAtlasGlyphRecord)) return false;
        if (t.labelAtlas->format != Format::r8) return false;
        Command c = pass.command(Program::atlasGlyph, true, t.labelGlyphBuf->bytes, t.labelGlyphCount);
        c.filter = Filter::linear;
        c.levels = {Level{t.labelAtlas->texels.data(), t.labelAtlas->width, t.labelAtlas->height}};
        out.push_back(std::move(c));
    }
    return true;
}

// The colour must not be null; callers check it first. The copy means the caller's array isn't
// needed once the command exists.
Command clearCommand(const float* color) {
    Command c;
    c.isClear = true;
    std::memcpy(c.clearColor, color, sizeof c.clearColor);
    return c;
}

}  // namespace

// Builds the mip chain on the first request and returns the same one afterwards. Frames without
// text never pay for it, and many tiles share one chain.
const std::vector<Level>* FrameAtlas::levels() {
    if (!bytes_ || width_ < 1 || height_ < 1) return nullptr;
    if (built_) return &levels_;
    // Set before any work, so a refused size is remembered as an empty chain and not tried again.
    built_ = true;
    if (imageBytes(width_, height_, 1) < 0) return &levels_;  // refused: empty chain
    levels_.push_back(Level{bytes_, width_, height_});
    try {
        while (levels_.size() < kMaxMipLevels && (levels_.back().width > 1 || levels_.back().height > 1)) {
            // This refers to an element of levels_, so it must not be used after the push_back at
            // the end of the loop, which may move the elements.
            const Level& prev = levels_.back();
            // Halves and rounds up, so a side of 5 goes to 3, 2 and then 1. Rounding up keeps the
            // last odd row and column in the smaller level.
            const int32_t w = prev.width < 2 ? 1 : (prev.width + 1) / 2;
            const int32_t h = prev.height < 2 ? 1 : (prev.height + 1) / 2;
            std::vector<uint8_t> next(size_t(w) * size_t(h));
            for (int32_t y = 0; y < h; ++y) {
                // On an odd side the last row or column is read twice instead of running past the
                // edge. With height 5 and y = 2, both r0 and r1 are 4.
                const size_t r0 = size_t(2 * y), r1 = size_t(std::min(2 * y + 1, prev.height - 1));
                for (int32_t x = 0; x < w; ++x) {
                    const size_t c0 = size_t(2 * x), c1 = size_t(std::min(2 * x + 1, prev.width - 1));
                    const size_t pw = size_t(prev.width);
                    const unsigned sum = prev.texels[r0 * pw + c0] + prev.texels[r0 * pw + c1] +
                                         prev.texels[r1 * pw + c0] + prev.texels[r1 * pw + c1];
                    // The mean of four texels, rounded down: 10, 11, 11 and 11 sum to 43 and give
                    // 10.
                    next[size_t(y) * size_t(w) + size_t(x)] = uint8_t(sum / 4);
                }
            }
            // Stored before its address is taken below. Moving a vector hands over its heap block,
            // so the level's pointer refers to memory that storage_ owns.
            storage_.push_back(std::move(next));
            levels_.push_back(Level{storage_.back().data(), w, h});
        }
    } catch (const std::bad_alloc&) {
        // The chain ends with the levels made so far.
    }
    return &levels_;
}

bool recordTiles(std::vector<Command>& out, std::vector<QVDensityVertex>& quads, const Target& target,
                 const QVPlotTile* tiles, int32_t count, FrameAtlas& atlas, const float* textColor,
                 const float* clearColor) {
    // The clear comes first so that nothing from an earlier render shows through. It stays in
    // `out` even when a later tile fails.
    out.push_back(clearCommand(clearColor));
    // Sized once: the commands point into it.
    quads.assign(size_t(std::max(count, 0)) * 6, QVDensityVertex{});
    for (int32_t i = 0; i < count; ++i) {
        const QVPlotTile& t = tiles[i];
        Pass pass;
        pass.vpX = t.vpX;
        pass.vpY = t.vpY;
        pass.vpW = t.vpW;
        pass.vpH = t.vpH;
        pass.tileW = t.tileW;
        pass.tileH = t.tileH;
        pass.clip = clipRect(target, t.vpX, t.vpY, t.vpW, t.vpH, t.scissorX, t.scissorY, t.scissorW, t.scissorH);

        TileLayers l;
        if (t.densityTex) {
            qvDensityQuad(t.plotAreaX, t.plotAreaY, t.plotAreaW, t.plotAreaH, t.plotAreaRotation,
                          &quads[size_t(i) * 6]);
            l.densityTex = t.densityTex;
            l.densityVerts = &quads[size_t(i) * 6];
            l.densityCount = 6;
        }
        l.pointBuf = t.pointBuf;
        l.pointCount = t.pointCount;
        // Pixels per tile unit, taken from the width alone. A 600 pixel viewport over a tile 300
        // wide gives 2, so a point size of 1.5 becomes 3.
        const float factor = t.tileW > 0 ? float(t.vpW) / t.tileW : 1.0f;
        const float size = t.pointSizeCSS * factor;
        // Points never get smaller than one pixel. Written this way round, a NaN size fails the
        // comparison and also becomes 1.
        l.pointSize = size > 1.0f ? size : 1.0f;
        l.polyBuf = t.polyBuf;
        l.polyCount = t.polyCount;
        l.gateBuf = t.gateBuf;
        l.gateCount = t.gateCount;
        l.frameBuf = t.frameBuf;
        l.frameCount = t.frameCount;
        l.glyphBuf = t.glyphBuf;
        l.glyphCount = t.glyphCount;
        // The first bad tile ends the recording. Tiles before it, and the layers of this one
        // recorded so far, remain in `out`.
        if (!recordLayers(out, pass, l, atlas, textColor)) return false;
        Pass labelPass = pass;
        // Lets labels reach beyond the tile's viewport, up to the target's edges, while the
        // scissor still applies. Only the clip changes, so the labels keep their positions.
        if (t.labelsPastViewport != 0)
            labelPass.clip = clipRect(target, 0, 0, target.width, target.height, t.scissorX, t.scissorY, t.scissorW,
                                      t.scissorH);
        if (!recordLabels(out, labelPass, t)) return false;
    }
    return true;
}

}  // namespace soft

namespace {

bool validColor(const float* c) { return c != nullptr; }

// The device's offscreen target at the asked size, for one render under the
// context lock. Every offscreen render clears the whole target first, so the
// samples of an earlier render may stay in it; a target too large to keep is
// let go again afterwards.
class OffscreenTarget {
public:
    // Borrows the device's single offscreen target, so the caller must hold the context lock for
    // the whole life of this object. Declared after the lock guard, it is destroyed before the
    // lock is released.
    OffscreenTarget(QVDevice& device, int32_t width, int32_t height, int32_t samples) : device_(device) {
        ok_ = device.offscreen.reuse(width, height, samples);
    }
    ~OffscreenTarget() {
        // A failed reuse also resets the target, so the next render doesn't start from a
        // half-prepared one.
        if (!ok_ || int64_t(device_.offscreen.bytes.size()) > QVDevice::kKeptOffscreenBytes) {
            device_.offscreen = soft::Target{};
        }
    }
    // A copy would refer to the same device target, and its destructor could drop that target
    // while the other object still uses it.
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    explicit operator bool() const { return ok_; }
    soft::Target& operator*() { return device_.offscreen; }

private:
    QVDevice& device_;
    bool ok_ = false;
};

}  // namespace

extern "C" {

void qvDensityQuad(float x, float y, float w, float h, float rotationDeg, QVDensityVertex out[6]) noexcept {
    const float x1 = x + w, y1 = y + h;
    // Corners with texture coordinates running from 0 to 1. They travel with their corner, so
    // turning the quad turns the image with it.
    QVDensityVertex tl{x, y, 0, 0}, tr{x1, y, 1, 0}, bl{x, y1, 0, 1}, br{x1, y1, 1, 1};
    // Upright areas keep their exact edges, so unturned tiles draw as before.
    if (rotationDeg != 0 && std::isfinite(rotationDeg)) {
        // Turns each corner about the centre of the area, in double precision. For x 0, y 0, w 4,
        // h 2 and 90 degrees the centre is (2, 1), and the top left corner goes from (0, 0) to (3,
        // -1).
        const double theta = double(rotationDeg) * std::numbers::pi / 180;
        const double c = std::cos(theta), s = std::sin(theta);
        const double cx = double(x) + double(w) / 2, cy = double(y) + double(h) / 2;
        for (QVDensityVertex* v : {&tl, &tr, &bl, &br}) {
            // Both offsets are taken before either coordinate is written, since the new x and y
            // each need the old pair.
            const double dx = double(v->x) - cx, dy = double(v->y) - cy;
            v->x = float(dx * c - dy * s + cx);
            v->y = float(dx * s + dy * c + cy);
        }
    }
    // Two triangles, tl-tr-bl and bl-tr-br, which share the diagonal from tr to bl.
    out[0] = tl;
    out[1] = tr;
    out[2] = bl;
    out[3] = bl;
    out[4] = tr;
    out[5] = br;
}

int32_t qvD3D11DrawPlotTile(QVDevice* device, QVRenderTarget* target, int32_t vpX, int32_t vpY, int32_t vpW,
                            int32_t vpH, QVTexture* densityTex, const QVDensityVertex* densityVerts,
                            int32_t densityCount, QVBuffer* pointBuf, int32_t pointCount, float pointSize,
                            QVBuffer* polyBuf, int32_t polyCount, QVBuffer* gateBuf, int32_t gateCount,
                            QVBuffer* frameBuf, int32_t frameCount, QVBuffer* glyphBuf, int32_t glyphCount,
                            const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                            float tileW, float tileH, const float* clearColor, int32_t scissorX,
                            int32_t scissorY, int32_t scissorW, int32_t scissorH) noexcept {
    if (!device || !target) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    try {
        soft::Target& t = target->target;
        std::vector<soft::Command> commands;
        // A null colour is allowed here, unlike in the other renders: the tile is then drawn over
        // what the target already holds.
        if (validColor(clearColor)) commands.push_back(soft::clearCommand(clearColor));
        soft::Pass pass;
        pass.vpX = vpX;
        pass.vpY = vpY;
        pass.vpW = vpW;
        pass.vpH = vpH;
        pass.tileW = tileW;
        pass.tileH = tileH;
        pass.clip = soft::clipRect(t, vpX, vpY, vpW, vpH, scissorX, scissorY, scissorW, scissorH);
        // The point size is used as given, without the scaling and one pixel minimum that the tile
        // list and qvD3D11RenderTileImage apply.
        soft::TileLayers l{densityTex, densityVerts, densityCount, pointBuf, pointCount, pointSize,
                           polyBuf,    polyCount,    gateBuf,      gateCount, frameBuf, frameCount,
                           glyphBuf,   glyphCount};
        soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
        const bool ok = soft::recordLayers(commands, pass, l, atlas, textColor);
        // Runs even when recording failed, so the target receives the clear and the layers that
        // came before the bad one, and the call still reports 1.
        soft::execute(t, commands);
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int32_t qvD3D11DrawTiles(QVDevice* device, QVRenderTarget* target, const QVPlotTile* tiles, int32_t count,
                         const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                         const float* clearColor) noexcept {
    // Tiles are required only for a positive count. A count of zero or less just clears the
    // target.
    if (!device || !target || !clearColor || (count > 0 && !tiles)) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    try {
        std::vector<soft::Command> commands;
        std::vector<QVDensityVertex> quads;
        soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
        const bool ok = soft::recordTiles(commands, quads, target->target, tiles, count, atlas, textColor, clearColor);
        // As with a single tile, a failed recording still draws what was recorded before the
        // failure.
        soft::execute(target->target, commands);
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int32_t qvD3D11RenderTilesToRGBA(QVDevice* device, const QVPlotTile* tiles, int32_t count,
                                 const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH,
                                 const float* textColor, int32_t width, int32_t height, const float* clearColor,
                                 uint8_t* out) noexcept {
    if (!device || !out || !clearColor || width < 1 || height < 1 || (count > 0 && !tiles)) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    try {
        OffscreenTarget target(*device, width, height, device->chooseSampleCount());
        if (!target) return 1;
        std::vector<soft::Command> commands;
        std::vector<QVDensityVertex> quads;
        soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
        const bool ok = soft::recordTiles(commands, quads, *target, tiles, count, atlas, textColor, clearColor);
        // With a null output the pixels are not handed back, so after a failed recording the
        // caller's buffer is left untouched.
        soft::execute(*target, commands, ok ? out : nullptr);
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int32_t qvD3D11RenderTileImage(QVDevice* device, QVTexture* densityTex, const QVDensityVertex* densityVerts,
                               int32_t densityCount, QVBuffer* pointBuf, int32_t pointCount, float pointSizeCSS,
                               QVBuffer* polyBuf, int32_t polyCount, QVBuffer* gateBuf, int32_t gateCount,
                               QVBuffer* frameBuf, int32_t frameCount, QVBuffer* glyphBuf, int32_t glyphCount,
                               const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                               float tileW, float tileH, int32_t width, int32_t height, const float* clearColor,
                               uint8_t* out) noexcept {
    if (!device || !out || !clearColor || width < 1 || height < 1) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    try {
        // One sample per pixel here, whereas qvD3D11RenderTilesToRGBA asks the device for its
        // count. Edges can therefore differ between the two.
        OffscreenTarget offscreen(*device, width, height, 1);
        if (!offscreen) return 1;
        soft::Target& target = *offscreen;
        // The same scaling as in recordTiles, with the image width in place of the viewport width:
        // an 800 pixel image of a tile 400 wide doubles the point size.
        const float factor = tileW > 0 ? float(width) / tileW : 1.0f;
        const float size = pointSizeCSS * factor;
        std::vector<soft::Command> commands{soft::clearCommand(clearColor)};
        soft::Pass pass;
        pass.vpW = width;
        pass.vpH = height;
        pass.tileW = tileW;
        pass.tileH = tileH;
        // The zero scissor size means no scissor, so the clip is the full image.
        pass.clip = soft::clipRect(target, 0, 0, width, height, 0, 0, 0, 0);
        soft::TileLayers l{densityTex, densityVerts, densityCount, pointBuf,   pointCount,
                           size > 1.0f ? size : 1.0f,
                           polyBuf,    polyCount,    gateBuf,      gateCount, frameBuf, frameCount,
                           glyphBuf,   glyphCount};
        soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
        const bool ok = soft::recordLayers(commands, pass, l, atlas, textColor);
        soft::execute(target, commands, ok ? out : nullptr);
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int32_t qvD3D11TileFootprints(const QVPlotTile* tiles, int32_t count, const uint8_t* atlasBytes, int32_t atlasW,
                              int32_t atlasH, const float* textColor, int32_t width, int32_t height,
                              int32_t* out) noexcept {
    // Needs no device and takes no lock, because it only records commands and never runs them. The
    // output may be null when there are no tiles.
    if (count < 0 || (count > 0 && (!tiles || !out)) || width < 1 || height < 1) return 1;
    try {
        // Only the size of the target takes part in recording.
        soft::Target target;
        target.width = width;
        target.height = height;
        // Shared by all tiles, so the mip chain is built at most once for the whole call.
        soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
        const float clear[4] = {0, 0, 0, 0};
        std::vector<soft::Command> commands;
        std::vector<QVDensityVertex> quads;
        for (int32_t i = 0; i < count; ++i) {
            // Each tile is recorded alone, so the union below covers that tile's commands only. If
            // one fails, the entries of earlier tiles have already been written.
            commands.clear();
            if (!soft::recordTiles(commands, quads, target, &tiles[i], 1, atlas, textColor, clear)) return 1;
            soft::Rect all;
            for (const soft::Command& c : commands) all = soft::united(all, soft::footprint(c));
            // Written as x, y, width and height, the layout qvD3D11PresentTilesInRects reads.
            // Edges 10 and 50 give a width of 40; an empty footprint becomes four zeros, which
            // that function skips.
            int32_t* r = out + size_t(i) * 4;
            r[0] = all.empty() ? 0 : all.x0;
            r[1] = all.empty() ? 0 : all.y0;
            r[2] = all.empty() ? 0 : all.x1 - all.x0;
            r[3] = all.empty() ? 0 : all.y1 - all.y0;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
