/*
 * Turns the stored fields of an annotation into the layout's model. Scalars that the model needs a
 * value for get a default, while the others stay optional and pass through. Lists with one entry
 * per paragraph become maps keyed by the paragraph's index, holding just the paragraphs that carry
 * a usable setting. A map that ends up empty becomes nothing, so "no setting" has a single form in
 * the model.
 */
#include "VeziDova/text/TextLayoutModel.h"

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace TextLayout {

Model makeTextLayoutModel(const Annotation& a) {
    Model m;
    m.text = a.text.value_or("");
    m.html = a.html;
    m.sizePt = a.size.value_or(12.0);
    m.color = a.color.value_or("#000000");
    m.bold = a.bold.value_or(false);
    m.italic = a.italic.value_or(false);
    m.mono = a.mono.value_or(false);
    m.underline = UnderlineStyle::normalize(a.underline);
    m.script = a.script;
    m.align = a.textAlign.value_or("left");
    m.autoWidth = a.autoWidth.value_or(true);
    m.w = a.w.value_or(0.0);
    m.noWrap = a.noWrap.value_or(false);
    m.opacity = a.opacity.value_or(1.0);
    m.fillColor = a.fillColor;
    m.lineSpacingMode = a.lineSpacingMode;
    m.lineSpacingPt = a.lineSpacingPt;
    m.lineSpacing = a.lineSpacing;
    if (a.paraLineSpacing) {
        std::map<int64_t, LineSpacing> entries;
        for (size_t i = 0; i < a.paraLineSpacing->size(); ++i) {
            const ParaSpacing& p = (*a.paraLineSpacing)[i];
            // A mode without a value, or a value without a mode, is left out. The key stays the
            // position in the stored list: settings on entries 0 and 2 give keys 0 and 2, not 0
            // and 1.
            if (p.mode && p.value) entries[static_cast<int64_t>(i)] = {*p.mode, *p.value};
        }
        if (!entries.empty()) m.paraLineSpacing = std::move(entries);
    }
    m.paraSpaceBefore = paraSpacingPx(a.paraSpaceBefore);
    m.paraSpaceAfter = paraSpacingPx(a.paraSpaceAfter);
    m.paraDirection = paraDirections(a.paraDirection);
    m.fitWidth = a.fitWidth.value_or(false);
    m.fitWidthExact = a.fitWidthExact.value_or(false);
    if (a.gloss) {
        const std::string color = a.gloss->color.value_or("");
        // An empty colour counts as absent, and both give white; size and opacity stay optional.
        m.gloss = GlossSpec{color.empty() ? std::string("#fff") : color, a.gloss->sizePt, a.gloss->opacity};
    }
    m.embeddedFontId = a.embeddedFontId;
    return m;
}

std::optional<std::map<int64_t, double>> paraSpacingPx(const std::optional<std::vector<ParaSpacing>>& spacing) {
    if (!spacing) return std::nullopt;
    std::map<int64_t, double> out;
    for (size_t i = 0; i < spacing->size(); ++i) {
        const auto& value = (*spacing)[i].value;
        // The comparison drops zero and negative values, and NaN too, since it compares false.
        if (value && *value > 0) out[static_cast<int64_t>(i)] = *value * pxPerPt;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::map<int64_t, ParagraphDirection>> paraDirections(
    const std::optional<std::vector<std::string>>& directions) {
    if (!directions) return std::nullopt;
    std::map<int64_t, ParagraphDirection> out;
    for (size_t i = 0; i < directions->size(); ++i) {
        const auto d = paragraphDirectionFromString((*directions)[i]);
        // An automatic direction is dropped like an unrecognised one, so neither shows up as a
        // paragraph's own.
        if (d && *d != ParagraphDirection::automatic) out[static_cast<int64_t>(i)] = *d;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace TextLayout
