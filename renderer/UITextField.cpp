/*
 * Measures and paints single-line text fields from a recorded editing state. Measuring and drawing
 * go through the same layout model, which keeps the caret and selection band aligned with the
 * glyphs. Box, selection and caret go to the geometry list, and the text is emitted last but one
 * so that the caret follows it.
 */
#include "renderer/UITextField.h"

#include <algorithm>
#include <cmath>

#include "VeziDova/model/ColorMath.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Utf.h"
#include "renderer/MacColor.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// Zero width with autoWidth and noWrap asks for one unwrapped line, whose natural width the result
// then reports.
TextLayout::Model fieldModel(std::string_view text, float pointSize, float scale, std::string color) {
    TextLayout::Model m;
    m.text = std::string(text);
    m.sizePt = static_cast<double>(pointSize * scale);
    m.color = std::move(color);
    m.align = "left";
    m.autoWidth = true;
    m.w = 0;
    m.noWrap = true;
    m.opacity = 1;
    return m;
}

constexpr Float4 kSelectionBand{0.68f, 0.80f, 1.0f, 0.55f};

}  // namespace

float measureUIText(std::string_view text, float pointSize, float scale) {
    if (text.empty()) return 0;
    // The colour is a placeholder, as only the width is used.
    const TextLayout::Result result = TextLayout::layout(fieldModel(text, pointSize, scale, "#000000"));
    const auto w = static_cast<float>(result.w);
    return std::isfinite(w) ? w : 0;
}

float measureUITextPrefix(int64_t count, std::string_view text, float pointSize, float scale) {
    if (count <= 0) return 0;
    const std::u16string units = base::utf8ToUtf16(text);
    // The count is above 0 here, so the unsigned cast keeps its value. Counting UTF-16 units
    // matters: "aé" is three UTF-8 bytes but two units.
    const size_t n = std::min(static_cast<uint64_t>(count), static_cast<uint64_t>(units.size()));
    // A high surrogate left at the end becomes U+FFFD in the conversion.
    return measureUIText(base::utf16ToUtf8(std::u16string_view(units).substr(0, n)), pointSize, scale);
}

void drawUITextField(std::vector<GeomVertexGPU>& geometry, std::vector<AnnotGlyphVertex>& glyphs, float x, float y,
                     float w, float h, float pointSize, float scale, const FieldLiveState& state,
                     WinAnnotGlyphAtlas* atlas) {
    appendUIRect(geometry, x, y, w, h, LT::white);
    if (state.isEditing)
        appendRectOutline(geometry, x, y, w, h, 1.4f, MacColor::accent);
    else
        appendRectOutline(geometry, x, y, w, h, 1.0f, LT::border);
    if (atlas == nullptr) return;

    // Needs both ends and a non-empty range; a reversed range draws no band.
    if (state.isEditing && state.selStart && state.selEnd && *state.selStart < *state.selEnd) {
        const float a = measureUITextPrefix(*state.selStart, state.text, pointSize, scale);
        const float b = measureUITextPrefix(*state.selEnd, state.text, pointSize, scale);
        // Offsets start at the text inset. Prefix widths 10 and 25 give a band from x + 14, 15
        // pixels wide.
        if (b - a > 0 && h - 4 > 0) appendUIRect(geometry, x + 4 + a, y + 2, b - a, h - 4, kSelectionBand);
    }

    const float textY = y + (h - 1.2f * pointSize) / 2;
    if (!state.text.empty() && std::isfinite(x) && std::isfinite(textY)) {
        const Float4 ink = MacColor::textPrimary;
        const TextLayout::Result result =
            TextLayout::layout(fieldModel(state.text, pointSize, scale, ColorMath::hexString(ink.r, ink.g, ink.b)));
        emitAnnotTextGlyphs(result, x + 4, textY, 0, std::nullopt, false, false, *atlas, glyphs, geometry);
    }

    // Independent of the text, so an empty field being edited still shows its caret at x + 4.
    if (state.isEditing && state.caretPos) {
        const float c = measureUITextPrefix(*state.caretPos, state.text, pointSize, scale);
        if (h - 6 > 0) appendUIRect(geometry, x + 4 + c, y + 3, 1, h - 6, MacColor::textPrimary);
    }
}
