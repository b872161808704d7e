// Swap chains of the software device: each frame is drawn into a
// multisampled target kept between frames, resolved, and handed to the
// window layer's surface.

#include <new>

#include "native/SoftDevice.h"

extern "C" {

QVSwapchain* qvD3D11CreateSwapchain(QVDevice* device, const QVSurface* surface, int32_t width,
                                    int32_t height) noexcept {
    if (!device || !surface || !surface->showFrame || width < 1 || height < 1) return nullptr;
    if (soft::imageBytes(width, height, 4) < 0) return nullptr;
    QVSwapchain* swapchain = new (std::nothrow) QVSwapchain();
    if (!swapchain) return nullptr;
    swapchain->surface = *surface;
    swapchain->width = width;
    swapchain->height = height;
    return swapchain;
}

int32_t qvD3D11ResizeSwapchain(QVDevice* device, QVSwapchain* swapchain, int32_t width, int32_t height) noexcept {
    if (!device || !swapchain || width < 1 || height < 1) return 1;
    if (soft::imageBytes(width, height, 4) < 0) return 1;
    std::lock_guard<std::mutex> lock(device->context);
    swapchain->msaa.reset();
    swapchain->frame.clear();
    swapchain->frame.shrink_to_fit();
    swapchain->width = width;
    swapchain->height = height;
    return 0;
}

void qvD3D11DestroySwapchain(QVSwapchain* swapchain) noexcept { delete swapchain; }

int32_t qvD3D11SwapchainWidth(const QVSwapchain* swapchain) noexcept { return swapchain ? swapchain->width : 0; }

int32_t qvD3D11SwapchainHeight(const QVSwapchain* swapchain) noexcept {
    return swapchain ? swapchain->height : 0;
}

int32_t qvD3D11PresentTiles(QVDevice* device, QVSwapchain* swapchain, const QVPlotTile* tiles, int32_t count,
                            const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                            const float* clearColor) noexcept {
    if (!clearColor || !swapchain || !device || swapchain->width < 1 || swapchain->height < 1) return 1;
    if (count > 0 && !tiles) return 1;
    {
        std::lock_guard<std::mutex> lock(device->context);
        try {
            const int32_t samples = device->chooseSampleCount();
            if (!swapchain->msaa) {
                auto msaa = std::make_unique<soft::Target>();
                if (!msaa->allocate(swapchain->width, swapchain->height, samples)) return 1;
                swapchain->msaa = std::move(msaa);
            }
            std::vector<soft::Command> commands;
            std::vector<QVDensityVertex> quads;
            soft::FrameAtlas atlas(atlasBytes, atlasW, atlasH);
            if (!soft::recordTiles(commands, quads, *swapchain->msaa, tiles, count, atlas, textColor, clearColor)) {
                // Nothing is shown; the next present starts on a fresh target.
                swapchain->msaa.reset();
                return 1;
            }
            swapchain->frame.resize(size_t(swapchain->width) * size_t(swapchain->height) * 4);
            soft::execute(*swapchain->msaa, commands, swapchain->frame.data());
        } catch (...) {
            swapchain->msaa.reset();
            return 1;
        }
    }
    // The surface is called without the device lock, so a window layer that
    // blocks on its display never holds up atlas uploads from workers.
    const QVSurface& s = swapchain->surface;
    if (s.showFrame(s.context, swapchain->frame.data(), swapchain->width, swapchain->height) != 0) {
        soft::logLine("QVD3D11: present FAILED; the previous frame stays on screen");
        return 1;
    }
    return 0;
}

}  // extern "C"
