#include "renderer/LayoutToolbarWidgets.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/annot/AnnotTessellate.h"
#include "VeziDova/annot/LayoutRender.h"
#include "renderer/MacColor.h"
#include "renderer/PanelControls.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/UIPrimitives.h"
#include "renderer/UITextField.h"

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};

Float4 faceColour(bool active) { return active ? MacColor::accent : LT::buttonFace; }

// A field without live text is drawn empty and not being edited.
FieldLiveState fieldState(const LayoutSelUIState& sel, const std::string& id) {
    const auto it = sel.fieldTexts.find(id);
    return it == sel.fieldTexts.end() ? FieldLiveState{} : it->second;
}

std::optional<std::string> tooltipFor(const FieldTooltips& tooltips, const std::string& id) {
    const auto it = tooltips.find(id);
    if (it == tooltips.end()) return std::nullopt;
    return it->second;
}

// The whole text (blanks around it allowed) as a finite decimal number.
std::optional<double> parseDecimal(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The head factors of the arrow sizes, with the fallbacks the toolbar
// preview needs when a name is missing.
float headFactor(std::string_view size, float fallback) {
    const auto& table = LayoutRender::arrowScales();
    const auto it = table.find(size);
    return it == table.end() ? fallback : it->second;
}

}  // namespace

void appendToolButtonPair(const std::string& upperId, const std::string& lowerId, float w, bool upperActive,
                          bool lowerActive, bool upperDisabled, bool lowerDisabled,
                          const std::optional<std::string>& upperTip, const std::optional<std::string>& lowerTip,
                          const ToolIconPainter& upperPaint, const ToolIconPainter& lowerPaint, float scale,
                          float rowTop, float rowH, LayoutChrome& chrome, float& cursor, float iconScale) {
    const float t = 22 * scale;
    const float x = cursor;
    const float top = rowTop + (rowH - (2 * t + scale)) / 2;
    const auto button = [&](const std::string& id, float y, bool active, bool disabled,
                            const std::optional<std::string>& tip, const ToolIconPainter& paint) {
        const size_t start = chrome.geom.size();
        appendFramedBox(chrome.geom, x, y, w, t, faceColour(active), 4 * scale);
        if (paint) paint(chrome.geom, x + (w - 16 * iconScale) / 2, y + (t - 16 * iconScale) / 2);
        if (disabled) tintGeomVertices(chrome.geom, start, 0.4f);
        chrome.hits.push_back(UIHit{id, x, y, w, t, tip});
    };
    button(upperId, top, upperActive, upperDisabled, upperTip, upperPaint);
    button(lowerId, top + t + scale, lowerActive, lowerDisabled, lowerTip, lowerPaint);
    cursor += w + 6 * scale;
}

void appendTextStyleTogglePair(std::string_view upperText, std::string_view lowerText, const std::string& upperId,
                               const std::string& lowerId, const std::optional<std::string>& upperTip,
                               const std::optional<std::string>& lowerTip, bool upperActive, bool lowerActive,
                               LayoutChrome& chrome, float& cursor, float y, float w, float h, float scale,
                               WinAnnotGlyphAtlas* atlas, float gap) {
    const float x = cursor;
    const auto button = [&](std::string_view text, const std::string& id, const std::optional<std::string>& tip,
                            bool active, float by) {
        appendFramedBox(chrome.geom, x, by, w, h, faceColour(active), 4 * scale);
        drawToolbarText(text, x + 6 * scale, by + 4 * scale, 12, active ? kWhite : MacColor::textPrimary, false,
                        atlas, scale, chrome);
        chrome.hits.push_back(UIHit{id, x, by, w, h, tip});
    };
    button(upperText, upperId, upperTip, upperActive, y);
    button(lowerText, lowerId, lowerTip, lowerActive, y + h + gap);
    cursor += w + 6 * scale;
}

void paintUndoToolIcon(float x, float y, std::vector<GeomVertexGPU>& geometry, float scale) {
    drawUndoIcon(geometry, x, y, scale, LT::ink);
}

void paintRectToolIcon(float x, float y, std::vector<GeomVertexGPU>& geometry, float scale, bool active) {
    const float side = 13 * scale;
    const float ox = x + 2.5f * scale;
    const float oy = y + 2.5f * scale;
    appendUIRect(geometry, ox, oy, side, side, LT::iconFill);
    appendRectOutline(geometry, ox, oy, side, side, 1.6f * scale, active ? kWhite : LT::ink);
}

void appendArrowToolButton(float y, const std::string& toolId, const std::string& menuId, bool active,
                           int direction, const std::optional<std::string>& tooltip, LayoutChrome& chrome,
                           const float& cursor, float w, float h, float scale, const LayoutSelUIState& sel, float m,
                           WinAnnotGlyphAtlas* atlas) {
    const float x = cursor;
    appendFramedBox(chrome.geom, x, y, w, h, faceColour(active), 4 * scale);

    const float availW = w - 4 * scale;
    const float availH = h - 2 * scale;
    float fit = 1;
    if (availW < 28 * scale || availH < 12 * scale) fit = std::min(availH / (12 * scale), availW / (28 * scale));
    const float u = scale * fit;
    const float lw = u * 8.0f / 3.0f;
    const float largest = std::max(4 * lw, 8.0f) * 1.35f * headFactor("large", 1.55f) * 1.02f;
    const float room = u * 23 * 0.55f;
    const float shrink = largest > room ? room / largest : 1.0f;
    const float factor = headFactor(sel.arrowSize, 1.22f) * shrink;

    const float left = x + (w - 28 * u) / 2;
    const float top = y + (h - 12 * u) / 2;
    const float yc = top + 6 * u;
    const Float2 a{left + 3 * u, yc};
    const Float2 b{left + 26 * u, yc};
    const Float2 from = direction > 0 ? a : b;
    const Float2 to = direction > 0 ? b : a;
    const AnnotTessellate::ArrowGeom arrow = AnnotTessellate::arrowHeadGeometry(from, to, false, sel.arrowStyle, factor, lw);
    const Float4 ink = active ? kWhite : LT::ink;
    appendLineQuad(chrome.geom, arrow.shaftStart.x, arrow.shaftStart.y, arrow.shaftEnd.x, arrow.shaftEnd.y, lw, ink);
    appendConvexPolygon(chrome.geom, arrow.head, ink);
    chrome.hits.push_back(UIHit{toolId, x, y, w, h, tooltip});

    const float x2 = x + w;
    appendFramedBox(chrome.geom, x2, y, m, h, LT::buttonFace, 4 * scale);
    drawToolbarText("▼", x2 + 3 * scale, y + 2 * scale, 7, MacColor::textSecondary, false, atlas, scale, chrome);
    chrome.hits.push_back(UIHit{menuId, x2, y, m, h, AppLocalization::lookup("矢印の種類")});
}

void appendSizeField(const std::string& id, std::string_view label, float y, std::string_view unit, float labelWidth,
                     float fieldWidth, WinAnnotGlyphAtlas* atlas, float scale, LayoutChrome& chrome,
                     const float& cursor, const LayoutSelUIState& sel, float h, const FieldTooltips& tooltips) {
    const float x = cursor;
    drawToolbarText(label, x, y + 5 * scale, 11, MacColor::textSecondary, false, atlas, scale, chrome);
    const float bx = x + labelWidth + 4 * scale;
    drawUITextField(chrome.geom, chrome.glyph, bx, y, fieldWidth, h, 10, scale, fieldState(sel, id), atlas);
    drawToolbarText(unit, bx + fieldWidth + 2 * scale, y + 5 * scale, 10, MacColor::textSecondary, false, atlas, scale,
                    chrome);
    chrome.hits.push_back(UIHit{id, bx, y, fieldWidth, h, tooltipFor(tooltips, id)});
}

void appendPositionField(const std::string& id, std::string_view label, float y, WinAnnotGlyphAtlas* atlas,
                         float scale, LayoutChrome& chrome, const float& cursor, float labelWidth,
                         const LayoutSelUIState& sel, const float& fieldWidth, float h,
                         const FieldTooltips& tooltips) {
    appendSizeField(id, label, y, "cm", labelWidth, fieldWidth, atlas, scale, chrome, cursor, sel, h, tooltips);
}

void appendToolbarTextField(const std::string& id, float x, float y, float w, float h, float fontSize,
                            const LayoutSelUIState& sel, float scale, WinAnnotGlyphAtlas* atlas,
                            LayoutChrome& chrome) {
    drawUITextField(chrome.geom, chrome.glyph, x, y, w, h, fontSize, scale, fieldState(sel, id), atlas);
}

void drawToolbarFieldText(const std::string& id, float x, float y, float h, float fontSize,
                          const LayoutSelUIState& sel, WinAnnotGlyphAtlas* atlas, float scale,
                          LayoutChrome& chrome) {
    const auto it = sel.fieldTexts.find(id);
    if (it == sel.fieldTexts.end()) return;
    drawToolbarText(it->second.text, x + 4, y + (h - 1.2f * fontSize) / 2, fontSize, MacColor::textPrimary, false,
                    atlas, scale, chrome);
}

float toolbarFieldWidth(const std::vector<std::string>& samples, float minimum, float scale) {
    float widest = 0;
    for (const std::string& sample : samples) widest = std::max(widest, measureToolbarText(sample, 10, false, scale));
    return std::max(minimum, 10 * scale + widest);
}

void appendLayoutTab(bool isNewTab, LayoutChrome& chrome, float x, float y, float w, float h,
                     WinAnnotGlyphAtlas* atlas, float scale, std::string_view newText, bool isActive,
                     bool isRenaming, std::string_view name, const std::string& id) {
    if (isNewTab) {
        appendRectOutline(chrome.geom, x, y, w, h, 1, MacColor::border);
        drawToolbarText(newText, x + 10 * scale, y + 5 * scale, 11, MacColor::textPrimary, false, atlas, scale, chrome);
        chrome.hits.push_back(UIHit{id, x, y, w, h, AppLocalization::lookup("新しいレイアウト")});
        return;
    }
    appendUIRect(chrome.geom, x, y, w, h, isActive ? MacColor::accent : MacColor::controlBackground);
    if (w > 0) {
        appendUIRect(chrome.geom, x, y, w, 1, MacColor::border);
        appendUIRect(chrome.geom, x, y + h, w, 1, MacColor::border);
    }
    if (h > 0) {
        appendUIRect(chrome.geom, x, y, 1, h, MacColor::border);
        appendUIRect(chrome.geom, x + w, y, 1, h, MacColor::border);
    }
    if (isRenaming) appendRectOutline(chrome.geom, x, y, w, h, 1.4f, MacColor::accent);
    drawToolbarText(name, x + 10 * scale, y + 5 * scale, 11, isActive ? kWhite : MacColor::textPrimary, isActive,
                    atlas, scale, chrome);
    chrome.hits.push_back(
        UIHit{id, x, y, w, h, AppLocalization::lookup("クリックで切替 / ダブルクリックで名前変更 / 右クリックでメニュー")});
}

void appendPercentSection(const std::string& id, std::string_view label, double minimum, double maximum,
                          bool noSlider, const std::optional<std::string>& tooltip, float scale, float& cursor,
                          float sliderWidth, const LayoutSelUIState& sel, float y, float h, LayoutChrome& chrome,
                          float fieldWidth, WinAnnotGlyphAtlas* atlas) {
    const FieldLiveState field = fieldState(sel, id);
    float c = cursor;
    if (!noSlider) {
        c -= sliderWidth;
        const double value = parseDecimal(field.text).value_or(minimum);
        const double range = std::max(maximum - minimum, 0.0001);
        const auto fraction = static_cast<float>((value - minimum) / range);
        const float sy = y + (h - 14 * scale) / 2;
        appendSliderGeom(chrome.geom, c, sy, sliderWidth, 14 * scale, fraction);
        chrome.hits.push_back(UIHit{id + "slider", c, sy - 4 * scale, sliderWidth, 22 * scale, std::nullopt});
        c -= 6 * scale;
    }
    // The "%" after the field is as wide as its text, which is more than the
    // gap before the slider and the margin at the window's edge: its place is
    // kept free, as the tab strip counts it when it makes room for the section.
    c -= 2 * scale + measureToolbarText("%", 10, false, scale);
    c -= fieldWidth;
    drawUITextField(chrome.geom, chrome.glyph, c, y, fieldWidth, h, 10, scale, field, atlas);
    chrome.hits.push_back(UIHit{id, c, y, fieldWidth, h, tooltip});
    drawToolbarText("%", c + fieldWidth + 2 * scale, y + 5 * scale, 10, MacColor::textSecondary, false, atlas, scale,
                    chrome);
    c -= 4 * scale;
    c -= measureToolbarText(label, 10, false, scale);
    drawToolbarText(label, c, y + 5 * scale, 10, MacColor::textSecondary, false, atlas, scale, chrome);
    c -= 10 * scale;
    cursor = c;
}
