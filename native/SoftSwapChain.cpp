// Swap chains of the software device: each frame is drawn into a
// multisampled target kept between frames, resolved, and handed to the
// window layer's surface.

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "native/SoftDevice.h"

extern "C" {

// The surface description is copied, so the caller's struct may go away after the call, but the
// context and callback it names are used by later presents. No target is allocated here: the first
// present finds none, makes one and draws the whole frame.
QVSwapchain* qvD3D11CreateSwapchain(QVDevice* device, const QVSurface* surface, int32_t width,
                                    int32_t height) noexcept {
    if (!device || !surface || !surface->showFrame || width < 1 || height < 1) return nullptr;
    // A negative result means the size is refused. Checking here and in resize keeps such a size
    // from reaching a present.
    if (soft::imageBytes(width, height, 4) < 0) return nullptr;
    QVSwapchain* swapchain = new (std::nothrow) QVSwapchain();
    if (!swapchain) return nullptr;
    swapchain->surface = *surface;
    swapchain->width = width;
    swapchain->height = height;
    return swapchain;
}

// A refused call changes nothing, so the swap chain goes on at its old size. A successful one only
// drops the old images and stores the new size; the next present allocates the target. The device
// lock is held because a present reads and replaces the same fields under it.
int32_t qvD3D11ResizeSwapchain(QVDevice* device, QVSwapchain* swapchain, int32_t width, int32_t height) noexcept {
    if (!device || !swapchain || width < 1 || height < 1) return 1;
    if (soft::imageBytes(width, height, 4) < 0) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    swapchain->msaa.reset();
    swapchain->complete = false;
    swapchain->frame.clear();
    // clear() alone would keep the old capacity, so this asks for the pixel memory back as well.
    swapchain->frame.shrink_to_fit();
    swapchain->width = width;
    swapchain->height = height;
    return 0;
}

// Null is accepted, as delete ignores it. No lock is taken here, so the caller must make sure that
// no present or resize is still using the swap chain.
void qvD3D11DestroySwapchain(QVSwapchain* swapchain) noexcept { delete swapchain; }

int32_t qvD3D11SwapchainWidth(const QVSwapchain* swapchain) noexcept { return swapchain ? swapchain->width : 0; }

int32_t qvD3D11SwapchainHeight(const QVSwapchain* swapchain) noexcept {
    return swapchain ? swapchain->height : 0;
}

namespace {

// Draws the tiles into the swap chain, all of it or only the cells of
// `areas`, and shows the frame.
int32_t present(QVDevice* device, QVSwapchain* swapchain, const QVPlotTile* tiles, int32_t count,
                const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                const float* clearColor, const std::vector<soft::Rect>* areas) noexcept {
    if (!clearColor || !swapchain || !device || swapchain->width < 1 || swapchain->height < 1) return 1;
    if (count > 0 && !tiles) return 1;
    {
        std::lock_guard<std::mutex> lock(device->context);
        try {
            // The count matters only when a target has to be made. An existing target keeps the
            // sample count it was allocated with until something resets it.
            const int32_t samples = device->chooseSampleCount();
            if (!swapchain->msaa) {
                auto msaa = std::make_unique<soft::Target>();
                if (!msaa->allocate(swapchain->width, swapchain->height, samples)) return 1;
                swapchain->msaa = std::move(msaa);
                swapchain->complete = false;
            }
            // Widened before multiplying, so the product is not formed in 32 bits. A 1920 by 1080
            // frame takes 8,294,400 bytes.
            const size_t frameBytes = size_t(swapchain->width) * size_t(swapchain->height) * 4;
            // A partial draw relies on the pixels outside its areas being left from an earlier
            // full frame. Without such a frame the areas are dropped, and null areas mean that
            // everything is drawn.
            if (!swapchain->complete || swapchain->frame.size() != frameBytes) areas = nullptr;
            std::vector<soft::Rect> cellAreas;
            soft::Rect cells;  // the box round them
            if (areas) {
                for (const soft::Rect& r : *areas) {
                    const soft::Rect c = soft::cellArea(*swapchain->msaa, r);
                    if (c.empty()) continue;
                    cellAreas.push_back(c);
                    cells = soft::united(cells, c);
                }
            }
            // The commands hold raw pointers into quads and the atlas, so all three must stay
            // alive and unmoved until execute returns.
            std::vector<soft::Command> commands;
            std::vector<QVDensityVertex> quads;
            soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
            if (!soft::recordTiles(commands, quads, *swapchain->msaa, tiles, count, atlas, textColor, clearColor)) {
                // Nothing is shown; the next present starts on a fresh target.
                swapchain->msaa.reset();
                swapchain->complete = false;
                return 1;
            }
            if (areas) {
                // The whole tile list is recorded even for a partial present, and each clip is
                // then cut to the box round the areas. Two areas spanning x 0 to 64 and 640 to 704
                // give a box from 0 to 704, which also covers the gap, so execute still gets the
                // separate areas.
                for (soft::Command& c : commands) {
                    c.clip.x0 = std::max(c.clip.x0, cells.x0);
                    c.clip.y0 = std::max(c.clip.y0, cells.y0);
                    c.clip.x1 = std::min(c.clip.x1, cells.x1);
                    c.clip.y1 = std::min(c.clip.y1, cells.y1);
                }
            }
            // With the size unchanged this keeps the old pixels, which a partial draw needs
            // outside its cells.
            swapchain->frame.resize(frameBytes);
            swapchain->complete = false;
            // If no requested area covers a cell, drawing is skipped and the kept frame is shown
            // again as it is.
            if (!areas || !cells.empty())
                soft::execute(*swapchain->msaa, commands, swapchain->frame.data(), areas ? &cellAreas : nullptr);
            swapchain->complete = true;
        } catch (...) {
            // The exception may have come halfway through drawing, so the target is dropped and
            // the next present draws a full frame on a new one.
            swapchain->msaa.reset();
            swapchain->complete = false;
            return 1;
        }
    }
    // The surface is called without the device lock, so a window layer that
    // blocks on its display never holds up atlas uploads from workers.
    const QVSurface& s = swapchain->surface;
    // A failure here leaves `complete` set: the target and frame already hold the new picture, so
    // a later partial present may build on it.
    if (s.showFrame(s.context, swapchain->frame.data(), swapchain->width, swapchain->height) != 0) {
        soft::logLine("QVD3D11: present FAILED; the previous frame stays on screen");
        return 1;
    }
    return 0;
}

}  // namespace

int32_t qvD3D11PresentTiles(QVDevice* device, QVSwapchain* swapchain, const QVPlotTile* tiles, int32_t count,
                            const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                            const float* clearColor) noexcept {
    return present(device, swapchain, tiles, count, atlasBytes, atlasW, atlasH, textColor, clearColor, nullptr);
}

int32_t qvD3D11PresentTilesInRects(QVDevice* device, QVSwapchain* swapchain, const QVPlotTile* tiles, int32_t count,
                                   const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                                   const float* clearColor, const int32_t* rects, int32_t rectCount) noexcept {
    // Zero rectangles are valid, even with a null pointer. If a complete frame is kept, it is then
    // shown again without drawing.
    if (rectCount < 0 || (rectCount > 0 && !rects)) return 1;
    try {
        std::vector<soft::Rect> areas;
        areas.reserve(size_t(rectCount));
        for (int32_t i = 0; i < rectCount; ++i) {
            // Each rectangle is four integers: x, y, width and height. Those without a positive
            // width and height are skipped.
            const int32_t* r = rects + size_t(i) * 4;
            if (r[2] <= 0 || r[3] <= 0) continue;
            // The far edges are added in 64 bits and capped, as a 32-bit sum could overflow. An x
            // of 2147483600 with width 100 gives 2147483700, which becomes 2147483647.
            areas.push_back({r[0], r[1], int32_t(std::min<int64_t>(int64_t(r[0]) + r[2], INT32_MAX)),
                             int32_t(std::min<int64_t>(int64_t(r[1]) + r[3], INT32_MAX))});
        }
        return present(device, swapchain, tiles, count, atlasBytes, atlasW, atlasH, textColor, clearColor, &areas);
    } catch (...) {
        // Growing the vector can throw, and an exception leaving a noexcept function would end the
        // process.
        return 1;
    }
}

}  // extern "C"
