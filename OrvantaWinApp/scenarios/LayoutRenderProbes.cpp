#include "OrvantaWinApp/scenarios/LayoutRenderProbes.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "OrvantaWinApp/layoutwindow/LayoutPaintTiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/SyntheticInput.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"

namespace {

const Float4 kLayoutClearColor(233 / 255.0f, 237 / 255.0f, 241 / 255.0f, 1);

bool insideArea(const UIHit& hit, const Float2& p) {
    return hit.x <= p.x && p.x <= hit.x + hit.w && hit.y <= p.y && p.y <= hit.y + hit.h;
}

// Visits the colours of the chrome's vertices inside the button's area; false
// without the area.
bool forEachButtonColor(const std::string& id, const std::function<void(const Float4&)>& visit) {
    buildLayoutChromeTile();
    const LayoutChrome& chrome = gLayoutChrome;
    const std::optional<UIHit> hit = findHitById(chrome.hits, id);
    if (!hit) return false;
    for (const GeomVertexGPU& v : chrome.geom)
        if (insideArea(*hit, v.position)) visit(GeomVertexGPU::unpackColor(v.packedColor));
    return true;
}

float buttonSaturation(const std::string& id) {
    float best = -1.0f;
    forEachButtonColor(id, [&](const Float4& c) {
        if (c.r > 0.9f) best = std::max(best, c.r - c.b);
    });
    return best;
}

}  // namespace

std::optional<std::vector<uint8_t>> renderLayoutPaintTilesRGBAWin(int64_t width, int64_t height) {
    if (!gBackend) return std::nullopt;
    gSwapW = width;
    gSwapH = height;
    const LayoutPaintTiles tiles = buildLayoutPaintTiles();
    if (tiles.tiles.empty()) return std::nullopt;
    return gBackend->renderTilesToRGBA(tiles.tiles, gUIGlyphAtlas.get(), width, height, kLayoutClearColor,
                                       tiles.scissors);
}

std::optional<RgbWin> rgbAtWin(int64_t x, int64_t y, const std::vector<uint8_t>& rgba, int64_t width,
                               int64_t height) {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    const uint64_t at = (static_cast<uint64_t>(y) * static_cast<uint64_t>(width) + static_cast<uint64_t>(x)) * 4;
    if (at + 3 >= rgba.size()) return std::nullopt;
    return RgbWin{rgba[at], rgba[at + 1], rgba[at + 2]};
}

bool hasBluePixelNearWin(int64_t cx, int64_t cy, int64_t r, int64_t width, int64_t height,
                         const std::vector<uint8_t>& rgba) {
    for (int64_t dx = -r; dx <= r; ++dx)
        for (int64_t dy = -r; dy <= r; ++dy) {
            const std::optional<RgbWin> p = rgbAtWin(cx + dx, cy + dy, rgba, width, height);
            if (p && p->r < 60 && p->g >= 81 && p->g <= 179 && p->b > 200) return true;
        }
    return false;
}

std::pair<int64_t, int64_t> designPixelRoundedWin(double x, double y) {
    const double fit = gLayoutFit, offX = gLayoutOffX, offY = gLayoutOffY;
    return {static_cast<int64_t>(std::llround(offX + x * fit)), static_cast<int64_t>(std::llround(offY + y * fit))};
}

int64_t inkPixelsAroundDesignPointWin(double x, double y, const std::vector<uint8_t>& rgba, int64_t width,
                                      int64_t height) {
    const auto [cx, cy] = designPixelRoundedWin(x, y);
    int64_t count = 0;
    for (int64_t py = cy - 60; py <= cy + 60; ++py)
        for (int64_t px = cx - 60; px <= cx + 60; ++px) {
            const std::optional<RgbWin> p = rgbAtWin(px, py, rgba, width, height);
            if (p && (p->r <= 240 || p->g <= 240 || p->b <= 240)) ++count;
        }
    return count;
}

std::pair<float, float> groupButtonsSaturationWin() {
    const float group = buttonSaturation("lt:group");
    const float ungroup = buttonSaturation("lt:ungroup");
    return {group, ungroup};
}

bool isLayoutToolbarButtonActiveWin(const std::string& id) {
    bool lit = false;
    forEachButtonColor(id, [&](const Float4& c) {
        if (c.b > 0.8f && c.r < 0.4f) lit = true;
    });
    return lit;
}
