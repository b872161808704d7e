#include "OrvantaWinApp/layoutwindow/HoverTips.h"

#include <memory>

#include "base/Checked.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

constexpr Float4 kTipFill{1.0f, 1.0f, 0.8627451f, 0.98f};
constexpr Float4 kTipBorder{0, 0, 0, 0.35f};
constexpr float kPadX = 7;
constexpr float kPadY = 5;
// Below and to the right of the pointer, clear of the arrow cursor.
constexpr float kOffsetX = 14;
constexpr float kOffsetY = 20;
constexpr float kFlipGapX = 4;
constexpr float kFlipGapY = 6;

void invalidateNoErase(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Shown false and the empty tile; the window that showed the tip repaints
// without it.
void hideShownTip(HWND shownIn) {
    if (!gTooltipVisible) return;
    gTooltipVisible = false;
    gTooltipTile = std::nullopt;
    invalidateNoErase(shownIn);
}

const UIHit* hoveredArea(float x, float y, const std::vector<UIHit>& hits) {
    for (const UIHit& hit : hits)
        if (hit.tooltip && hit.contains(x, y)) return &hit;
    return nullptr;
}

}  // namespace

HoverTipState& hoverTipState() {
    static HoverTipState state;
    return state;
}

void resetHoverTipStateForTesting() { hoverTipState() = HoverTipState(); }

void updateHoverTipWin(HWND hwnd, float x, float y, const std::vector<UIHit>& hits) {
    const UIHit* area = hoveredArea(x, y, hits);
    const bool sameWindow = hwnd == gTooltipHwnd;
    if (sameWindow && area && gTooltipHoverId == area->id) {
        gTooltipCursor = {x, y};
        // The same area may name something else by now (a gate's row after a
        // rename, or the next gate's after a delete): the tip says what the
        // area says now.
        if (gTooltipText != area->tooltip) {
            gTooltipText = area->tooltip;
            if (gTooltipVisible) buildHoverTipTileWin(*gTooltipText);
        }
        if (gTooltipVisible) invalidateNoErase(hwnd);
        return;
    }
    if (sameWindow && !area && !gTooltipHoverId) return;

    const HWND previous = gTooltipHwnd;
    gTooltipHoverId = area ? std::optional<std::string>(area->id) : std::nullopt;
    gTooltipHwnd = hwnd;
    gTooltipCursor = {x, y};
    gTooltipText = area ? area->tooltip : std::nullopt;
    KillTimer(hwnd, kHoverTipTimerId);
    if (gTooltipVisible) {
        // The tip was drawn in the window it belonged to; when the pointer
        // went on into another window, that one must repaint too or it keeps
        // the stale tip on screen.
        if (previous && previous != hwnd) invalidateNoErase(previous);
        hideShownTip(hwnd);
    }
    if (area) SetTimer(hwnd, kHoverTipTimerId, kHoverTipDelayMs, nullptr);
}

void hideHoverTipWin(HWND hwnd) {
    if (hwnd != gTooltipHwnd) return;
    KillTimer(hwnd, kHoverTipTimerId);
    gTooltipHoverId = std::nullopt;
    gTooltipHwnd = nullptr;
    gTooltipText = std::nullopt;
    hideShownTip(hwnd);
}

bool hoverTipTimerWin(HWND hwnd, UINT_PTR timerId) {
    if (timerId != kHoverTipTimerId) return false;
    KillTimer(hwnd, kHoverTipTimerId);
    if (hwnd == gTooltipHwnd && gTooltipHoverId && gTooltipText) {
        gTooltipVisible = true;
        buildHoverTipTileWin(*gTooltipText);
        invalidateNoErase(hwnd);
    }
    return true;
}

void buildHoverTipTileWin(const std::string& text) {
    gTooltipTile = std::nullopt;
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = gAnnotGlyphAtlas;
    if (!gBackend || !atlas || text.empty()) return;

    TextLayout::Model model;
    model.text = text;
    model.sizePt = 11;
    model.color = "#1d2733";
    model.align = "left";
    model.autoWidth = true;
    model.w = 0;
    model.noWrap = true;
    model.opacity = 1.0;
    const TextLayout::Result laid = TextLayout::layout(model);
    const auto w = static_cast<float>(laid.w + 2 * kPadX);
    const auto h = static_cast<float>(laid.bh + 2 * kPadY);

    std::vector<GeomVertexGPU> box;
    appendUIRect(box, 0, 0, w, h, kTipFill);
    appendRectOutline(box, 0, 0, w, h, 1, kTipBorder);

    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> textBoxes;  // the tip has no text box fill of its own
    emitAnnotTextGlyphs(laid, kPadX, kPadY, 0, std::nullopt, false, false, *atlas, glyphs, textBoxes);

    std::optional<GPUBuffer> glyphBuf = gBackend->makeBuffer(glyphs);
    if (!glyphBuf) return;
    std::optional<GPUBuffer> boxBuf;
    if (!box.empty()) boxBuf = gBackend->makeBuffer(box);

    HoverTipTile tile;
    tile.data.plotArea = {0, 0, w, h};
    tile.data.tileSize = {w, h};
    tile.data.frameGeomVertexCount = boxBuf ? static_cast<int64_t>(box.size()) : 0;
    tile.data.frameGeomBuffer = std::move(boxBuf);
    tile.labels.glyphBuf = std::move(glyphBuf);
    tile.labels.glyphCount = static_cast<int64_t>(glyphs.size());
    tile.labels.atlas = atlas;
    tile.w = w;
    tile.h = h;
    gTooltipTile = std::move(tile);
}

void buildHoverTooltipTileWin(HWND hwnd, int64_t clientW, int64_t clientH, std::vector<PlacedTile>& tiles,
                              std::vector<std::optional<TileScissor>>& clips) {
    if (!gTooltipVisible || !gTooltipHwnd || gTooltipHwnd != hwnd || !gTooltipTile) return;
    const HoverTipTile& tip = *gTooltipTile;
    const auto [cx, cy] = gTooltipCursor;
    // Compared in double: the client size is an integer of any magnitude.
    double x = static_cast<double>(cx) + kOffsetX;
    double y = static_cast<double>(cy) + kOffsetY;
    if (static_cast<double>(clientW) < x + tip.w) x = static_cast<double>(cx) - tip.w - kFlipGapX;
    if (static_cast<double>(clientH) < y + tip.h) y = static_cast<double>(cy) - tip.h - kFlipGapY;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    tiles.push_back(PlacedTile{tip.data, base::clampToInt64(x), base::clampToInt64(y), base::clampToInt64(tip.w),
                               base::clampToInt64(tip.h), tip.labels});
    clips.push_back(std::nullopt);
}
