#pragma once
// The glyph atlas all text except plot tick labels is drawn from: one
// single-channel texture (2048 x 2048 for the shared instance) that fills on
// demand. A glyph or halo is rasterised the first time it is asked for,
// packed on shelves and uploaded as one small rectangle; its cell is found
// again by key. When a new cell no longer fits, the owner of the pass resets
// the whole atlas and draws again; `generation` tells holders of old cells
// that those are gone.
//
// Cells: a glyph with a black box of w x h takes (w + 2) x (h + 2) with a
// zero border; a halo takes exactly its bitmap. Cells are 1 pixel apart.
// Coverage is 0...255. An empty glyph (a space) is recorded with its advance
// only; an empty halo with zeros.
//
// Threads: the UI thread and graph-panel plot workers share the instance.
// Every use, from a lookup to the end of an emission pass with its resets
// and retries, happens under lock(); the member functions take it too, and
// it may be taken again by the thread that holds it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VeziDova/plot/RenderBackend.h"
#include "base/ByteBuffer.h"
#include "native/QVNative.h"
#include "renderer/GlyphAtlasDevice.h"

class WinAnnotGlyphAtlas {
public:
    struct GlyphKey {
        char32_t cp = 0;
        int64_t px = 0;     // raster size in pixels
        int64_t flags = 0;  // 1 bold, 2 italic, 4 monospace
        std::optional<std::string> embeddedFontId;
        bool operator==(const GlyphKey&) const = default;
    };
    struct GlossKey {
        char32_t cp = 0;
        int64_t px = 0;
        int64_t flags = 0;
        int64_t glossPx = 0;  // blur radius in raster pixels
        int64_t fe = 0;       // spread in percent
        std::optional<std::string> embeddedFontId;
        bool operator==(const GlossKey&) const = default;
    };
    struct KeyHash {
        size_t operator()(const GlyphKey& k) const noexcept;
        size_t operator()(const GlossKey& k) const noexcept;
    };
    using GlyphKeySet = std::unordered_set<GlyphKey, KeyHash>;

    // Scratch sizes that bound one glyph bitmap and one halo canvas.
    struct Limits {
        int64_t glyphScratchBytes = 67600;   // 260 x 260
        int64_t glossScratchBytes = 640000;  // 800 x 800
    };

    // What a rasterising call gave: the recorded cell, or none. `atlasFull`
    // tells a cell that would fit an empty atlas but not this one (reset and
    // ask again) from a glyph that cannot be drawn at all (leave it out).
    struct Rasterized {
        std::optional<QVGlyphMet> met;
        bool atlasFull = false;
    };

    static constexpr int64_t sharedDim = 2048;
    static constexpr int64_t maxDim = 16384;

    // Nothing when dim lies outside 1...maxDim, the device or the texture is
    // missing, or the rasteriser cannot be made.
    static std::shared_ptr<WinAnnotGlyphAtlas> init(std::shared_ptr<GlyphAtlasDevice> backend, int64_t dim);
    static std::shared_ptr<WinAnnotGlyphAtlas> init(std::shared_ptr<GlyphAtlasDevice> backend, int64_t dim,
                                                    Limits limits);
    ~WinAnnotGlyphAtlas();
    WinAnnotGlyphAtlas(const WinAnnotGlyphAtlas&) = delete;
    WinAnnotGlyphAtlas& operator=(const WinAnnotGlyphAtlas&) = delete;

    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock<std::recursive_mutex>(mutex_); }

    Rasterized rasterizeGlyph(const GlyphKey& key);
    Rasterized rasterizeGloss(const GlossKey& key);
    void reset();

    // Fixed at creation.
    const GPUTexture& texture() const { return texture_; }
    int64_t dim() const { return dim_; }
    const std::shared_ptr<GlyphAtlasDevice>& backend() const { return backend_; }

    // Read under lock().
    const std::unordered_map<GlyphKey, QVGlyphMet, KeyHash>& mets() const { return mets_; }
    const std::unordered_map<GlossKey, QVGlyphMet, KeyHash>& glossMets() const { return glossMets_; }
    int64_t generation() const;
    std::vector<uint8_t> buf() const { return buf_.toVector(); }

private:
    WinAnnotGlyphAtlas() = default;
    // The shelf position of a w x h cell (gap included), or none when it
    // does not fit; may start a new shelf.
    std::optional<std::pair<int64_t, int64_t>> placeCell(int64_t w, int64_t h);
    void upload(int64_t x, int64_t y, int64_t w, int64_t h);

    GPUTexture texture_;
    int64_t dim_ = 0;
    std::shared_ptr<GlyphAtlasDevice> backend_;
    QVGlyphBaker* baker_ = nullptr;
    Limits limits_;

    mutable std::recursive_mutex mutex_;
    base::ByteBuffer buf_;
    base::ByteBuffer scratch_;
    int64_t cx_ = 1;
    int64_t cy_ = 1;
    int64_t rowH_ = 0;
    std::unordered_map<GlyphKey, QVGlyphMet, KeyHash> mets_;
    std::unordered_map<GlossKey, QVGlyphMet, KeyHash> glossMets_;
    int64_t generation_ = 0;
};

// The process-wide atlas (dim 2048), made with the first caller's device and
// kept; while it cannot be made, each call tries again.
std::shared_ptr<WinAnnotGlyphAtlas> sharedAnnotGlyphAtlas(const std::shared_ptr<GlyphAtlasDevice>& backend);
// Drops the process-wide atlas so the next call makes a fresh one.
void resetSharedAnnotGlyphAtlasForTesting();
