/*
 * Picks the top-left corner, in client pixels, for a new floating panel. The selection's page
 * rectangle is mapped through the layout's fit factor and offset, and the first side with enough
 * room wins.
 */
#include "OrvantaWinApp/AdjustHost.h"

#include <algorithm>

#include "OrvantaWinApp/PanelChromeTiles.h"

std::pair<float, float> placeFloatingPanelWin(const std::shared_ptr<LayoutDoc>& doc, float width, float height) {
    const float m = 10 * panelScaleWin();
    const std::optional<LayoutDoc::Rect> bounds = doc ? doc->selectionBounds() : std::nullopt;
    const float f = gLayoutFit;
    const auto clientW = static_cast<float>(gSwapW.get());
    const auto clientH = static_cast<float>(gSwapH.get());
    // Written as !(v > 0) so that a NaN zoom also takes the cascade. The cascade wraps after eight
    // panels: with 9 open, n is 1 and the corner is (126, 104).
    if (!bounds || !(f > 0) || !(clientW > 0) || !(clientH > 0)) {
        const auto n = static_cast<float>(static_cast<int64_t>(gAdjustPanels->size()) % 8);
        return {100 + 26 * n, 80 + 24 * n};
    }
    const float ox = gLayoutOffX, oy = gLayoutOffY;
    const auto bx = static_cast<float>(bounds->x), by = static_cast<float>(bounds->y);
    const auto bw = static_cast<float>(bounds->w), bh = static_cast<float>(bounds->h);
    const float top = by * f + oy;
    const float left = bx * f + ox;
    // Already includes the margin m; left does not, so its test subtracts m itself.
    const float right = (bx + bw) * f + ox + m;
    if (right + width <= clientW) return {right, std::max(top, 0.0f)};
    if (left - m - width >= 0) return {left - m - width, std::max(top, 0.0f)};
    const float below = (by + bh) * f + oy + m;
    if (below + height <= clientH) return {std::max(left, 0.0f), below};
    if (top - m - height >= 0) return {std::max(left, 0.0f), top - m - height};
    // max comes last, so a panel larger than the window starts at 0 instead of a negative
    // coordinate.
    return {std::max(std::min(clientW - width, right), 0.0f), std::max(std::min(clientH - height, top), 0.0f)};
}
