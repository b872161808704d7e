// Text objects as editable PowerPoint text boxes, sized from the program's
// own text layout so that the box covers what the layout page shows.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "VeziDova/export/PPTXExport.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace PPTXExport {

namespace {

// PowerPoint's text runs a little wider than the layout's, so a box whose
// text the layout does not break gets this much room in both directions: no
// line of it breaks in another program either.
constexpr double boxGrowth = 1.02;
constexpr double minBoxPx = 0.01;
// Below this (radians) a text counts as unturned.
constexpr double minTurn = 1e-6;
// The pitch of 12 pt text at 1.2 lines, for a point spacing without a size.
constexpr double defaultPitchPt = 19.2;

using TextRun = PptxSlideBuilder::TextRun;
using Paragraphs = std::vector<std::vector<TextRun>>;

Paragraphs richParagraphs(const std::vector<TextLayout::FlatRun>& runs, const std::optional<std::string>& boxTypeface) {
    Paragraphs paragraphs(1);
    for (const TextLayout::FlatRun& run : runs) {
        if (run.text == "\n") {
            paragraphs.emplace_back();
            continue;
        }
        // A run without a colour of its own takes the box's default colour.
        std::optional<std::string> color;
        if (!run.color.empty()) color = run.color;
        TextRun out{run.text, std::move(color), run.bold, run.italic, run.underline, run.sizePt, run.script, {}};
        // A run in a face of its own (text of a PDF that changes font within
        // a line) names that face's family; one in the system faces none.
        if (!run.face) out.typeface = boxTypeface;
        else if (!run.face->empty() && run.faceName) out.typeface = importedTypefaceFromName(*run.faceName);
        paragraphs.back().push_back(std::move(out));
    }
    return paragraphs;
}

// Plain text in one style: one paragraph per line of the text, as the layout
// numbers them, since a line break inside a run is no break in PowerPoint.
Paragraphs plainParagraphs(const Annotation& object, double sizePt) {
    Paragraphs paragraphs;
    for (std::string& line : TextLayout::paragraphs(object.text.value_or(""))) {
        TextRun run{std::move(line),  object.color.value_or("#000000"),
                    object.bold.value_or(false), object.italic.value_or(false),
                    UnderlineStyle::normalize(object.underline), sizePt, object.script, {}};
        paragraphs.push_back({std::move(run)});
    }
    return paragraphs;
}

}  // namespace

std::optional<std::string> importedTypeface(const Annotation& object) {
    if (!object.embeddedFontId || !object.fontName) return std::nullopt;
    return importedTypefaceFromName(*object.fontName);
}

std::optional<std::string> importedTypefaceFromName(std::string_view fontName) {
    // The PDF's name of the face, less its style words (the run carries bold
    // and italic itself); only characters a typeface attribute holds as
    // they are.
    std::string family;
    for (char c : fontName) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                           c == '-' || c == '_' || c == '.';
        if (plain) family.push_back(c);
    }
    static constexpr std::string_view kStyleWords[] = {"Regular", "Bold", "Italic", "Oblique", "BoldItalic",
                                                       "BoldOblique", "Roman", "Book", "Medium", "Light", "MT",
                                                       "PSMT", "Identity H", "Identity V"};
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        while (!family.empty() && (family.back() == ' ' || family.back() == '-')) family.pop_back();
        for (std::string_view w : kStyleWords) {
            if (family.size() > w.size() && family.compare(family.size() - w.size(), w.size(), w) == 0 &&
                (family[family.size() - w.size() - 1] == ' ' || family[family.size() - w.size() - 1] == '-')) {
                family.resize(family.size() - w.size());
                trimmed = true;
                break;
            }
        }
    }
    if (family.empty() || family.size() > 64) return std::nullopt;
    return family;
}

ParaSpacing paragraphLineSpacing(const Annotation& object, int64_t index, double sizePt) {
    if (object.paraLineSpacing && index >= 0 && static_cast<uint64_t>(index) < object.paraLineSpacing->size()) {
        const ParaSpacing& own = (*object.paraLineSpacing)[static_cast<size_t>(index)];
        if (own.mode && !own.mode->empty()) return own;
    }
    if (object.lineSpacingMode == "pt") {
        if (object.lineSpacingPt && *object.lineSpacingPt > 0) return {"pt", object.lineSpacingPt};
        return {"pt", sizePt > 0 ? 1.2 * sizePt : defaultPitchPt};
    }
    if (object.lineSpacing && *object.lineSpacing > 0) return {"mult", object.lineSpacing};
    return {"mult", 1.0};
}

bool appendTextBox(PptxSlideBuilder& builder, const Annotation& object) {
    const TextLayout::Model model = TextLayout::makeTextLayoutModel(object);
    const TextLayout::Result layout = TextLayout::layoutCore(model);
    if (!std::isfinite(layout.w) || !std::isfinite(layout.bh) || !std::isfinite(layout.topInset)) return false;

    const double textHeight = layout.bh - layout.topInset;
    // Text the layout breaks at its own width gets a box of exactly that
    // width, so that another program breaks it where the layout does: a
    // wider box would let a line take the next word.
    const bool breaksAtWidth = !model.autoWidth && !model.noWrap;
    const double w = std::max(breaksAtWidth ? layout.w : boxGrowth * layout.w, minBoxPx);
    const double h = std::max(boxGrowth * textHeight, minBoxPx);
    double x = object.x.value_or(0) - (w - layout.w) / 2;
    double y = object.y.value_or(0) + layout.topInset - (h - textHeight) / 2;

    // The layout turns text about the box's top-left corner, DrawingML about
    // the box centre: move the box so that both land in the same place.
    const double rotation = object.rotation.value_or(0);
    const double theta = rotation * std::numbers::pi / 180;
    if (std::abs(theta) >= minTurn) {
        const double c = std::cos(theta), s = std::sin(theta);
        x += (w / 2) * c - (h / 2) * s - w / 2;
        y += (w / 2) * s + (h / 2) * c - h / 2;
    }

    const std::optional<std::vector<TextLayout::FlatRun>> rich = TextLayout::styledRunsFromHTML(model);
    const std::optional<std::string> typeface = importedTypeface(object);
    Paragraphs paragraphs = rich ? richParagraphs(*rich, typeface) : plainParagraphs(object, model.sizePt);
    if (!rich && typeface)
        for (auto& paragraph : paragraphs)
            for (TextRun& run : paragraph) run.typeface = typeface;
    // A presentation's single spacing is 1.2 times the size, the layout's
    // the face's own line: a factor of the layout's line is written as the
    // share of the presentation's that gives the same pitch.
    double lineShare = 1;
    if (model.sizePt > 0) {
        const double px = model.sizePt * 4.0 / 3.0;
        const AscentDescent metrics = TextLayout::fontMetrics(model, px);
        const double pitch = std::max({metrics.ascent + metrics.descent, 2.0, 0.82 * px});
        if (std::isfinite(pitch) && pitch > 0) lineShare = pitch / (1.2 * px);
    }
    std::vector<ParaSpacing> spacings;
    spacings.reserve(paragraphs.size());
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        ParaSpacing spacing = paragraphLineSpacing(object, static_cast<int64_t>(i), model.sizePt);
        if (spacing.mode == "mult" && spacing.value) spacing.value = *spacing.value * lineShare;
        spacings.push_back(spacing);
    }

    // Text the layout keeps on the lines its paragraphs give (one line each)
    // must not wrap in another program either, whose font may run a little
    // wider than the box: such a box does not wrap at all.
    bool wrapped = false;
    for (size_t i = 1; i < layout.paraOf.size(); ++i) wrapped |= layout.paraOf[i] == layout.paraOf[i - 1];
    const PptxSlideBuilder::TextWrap wrap =
        breaksAtWidth && wrapped ? PptxSlideBuilder::TextWrap::square : PptxSlideBuilder::TextWrap::none;
    builder.addTextBox(x, y, w, h, rotation, object.textAlign.value_or("left"), object.mono.value_or(false),
                       object.color.value_or("#000000"), paragraphs, spacings, object.gloss.value_or(Gloss{}), wrap,
                       object.paraDirection.value_or(std::vector<std::string>{}));
    return true;
}

}  // namespace PPTXExport
