#include "renderer/LayoutToolbarModel.h"

#include <algorithm>

#include "renderer/UIPrimitives.h"

float layoutToolbarScale(int64_t dpi) {
    return dpi < 1 ? 1.0f : static_cast<float>(static_cast<double>(dpi) / 96.0);
}

void drawToolbarText(std::string_view text, float x, float y, float size, Float4 colour, bool bold,
                     WinAnnotGlyphAtlas* atlas, float scale, LayoutChrome& chrome) {
    appendLabel(text, x, y, size, colour, bold, CGRect(), true, atlas, scale, chrome.glyph);
}

float measureToolbarText(std::string_view text, float size, bool bold, float scale) {
    return labelWidth(text, size, bold, scale);
}

void appendFramedBox(std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h, Float4 colour,
                     float radius) {
    const CGRect noClip;
    if (colour.r == 0.184f && colour.g == 0.435f && colour.b == 0.929f) {
        appendFilledRoundedRect(geometry, x, y, w, h, radius, colour, noClip, true);
        return;
    }
    if (!(w > 0 && h > 0)) return;
    appendFilledRoundedRect(geometry, x, y, w, h, radius, LT::border, noClip, true);
    if (w - 2 > 0 && h - 2 > 0)
        appendFilledRoundedRect(geometry, x + 1, y + 1, w - 2, h - 2, std::max(radius - 1, 0.0f), colour, noClip, true);
}
