/*
 * Writes plot labels and axis tick labels as text boxes of a measured size. Both kinds go through
 * the same steps: a text model is measured with the page's own layout code, the box is placed from
 * that size, and writeBox hands it to the slide builder. They differ when measuring fails: a plot
 * label is then left out, while a tick label gets an estimated size from its character count.
 * Missing or wrongly typed numbers in the frame take defaults, except for the border, without
 * which no tick label can be placed.
 */
#include "VeziDova/export/PptxPlotLabels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VeziDova/export/VectorRendererBasics.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "base/Utf.h"

namespace PptxPlotLabels {

namespace {

// These apply when the frame lacks the entry or holds something other than a number there.
constexpr double kDefaultTickFont = 8;
constexpr double kDefaultTickGap = 4;
constexpr double kDefaultYTickGap = 5;
// Line height of a tick label that could not be measured, per point of size.
constexpr double kFallbackLineFactor = 4.0 / 3.0 * 1.25;
// Width of such a label per character, per point of size.
constexpr double kFallbackCharWidth = 0.6;

using Paragraphs = std::vector<std::vector<PptxSlideBuilder::TextRun>>;

// Width and height of a text box in design pixels.
struct Size {
    double w = 0;
    double h = 0;
};

// The box a single-style text takes on the page. A layout whose size is not
// finite (a damaged font size) counts as no measurement.
std::optional<Size> measure(TextLayout::Model model) {
    // The box fill is not written, so it must not enter the measurement either.
    model.fillColor.reset();
    // The model is taken by value, so clearing its fill above does not reach the caller's label.
    const TextLayout::Result result = TextLayout::layoutCore(model);
    if (!std::isfinite(result.w) || !std::isfinite(result.bh)) return std::nullopt;
    // At least one pixel each way, so that a text without visible width still gets a box.
    return Size{std::max(result.w, 1.0), std::max(result.bh, 1.0)};
}

// Set up to be measured on one line: with autoWidth and noWrap the width comes from the text and
// not from w.
TextLayout::Model tickModel(std::string text, double sizePt, std::string_view color) {
    TextLayout::Model model;
    model.text = std::move(text);
    model.sizePt = sizePt;
    model.color = std::string(color);
    model.align = "left";
    model.autoWidth = true;
    model.w = 0;
    model.noWrap = true;
    model.opacity = 1;
    return model;
}

// The script is left unset for normal text; "sup" makes the run a superscript.
PptxSlideBuilder::TextRun run(std::string text, const std::string& color, bool bold, double sizePt,
                              std::optional<std::string> script = std::nullopt) {
    PptxSlideBuilder::TextRun r;
    r.text = std::move(text);
    r.color = color;
    r.bold = bold;
    r.sizePt = sizePt;
    r.script = std::move(script);
    return r;
}

void writeBox(PptxSlideBuilder& builder, double x, double y, const Size& size, double rotation,
              std::string_view align, const std::string& color, const Paragraphs& paragraphs) {
    builder.addTextBox(x, y, size.w, size.h, rotation, align, false, color, paragraphs, {}, {});
}

const JSONValue* entry(const JSONObject& o, std::string_view key) { return o.find(key); }

const double* numberEntry(const JSONObject& o, std::string_view key) {
    const JSONValue* v = entry(o, key);
    return v ? v->ifNumber() : nullptr;
}

double numberOr(const JSONObject& o, std::string_view key, double fallback) {
    const double* v = numberEntry(o, key);
    return v ? *v : fallback;
}

// Counts characters and not bytes, because the estimated width is per character. decodeUtf8 moves
// i on past what it reads, so the loop header advances only the count.
size_t characterCount(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) base::decodeUtf8(s, i);
    return n;
}

}  // namespace

void addLabels(PptxSlideBuilder& builder, std::span<const PlotLabels::Label> labels, double dx, double dy) {
    for (const PlotLabels::Label& label : labels) {
        if (label.text.empty()) continue;
        const std::optional<Size> size = measure(PlotLabels::textModel(label));
        if (!size) continue;

        // One paragraph per line of text. The loop looks for '\n' alone and therefore relies on
        // the line breaks being normalised first. Empty lines are kept: "a\n" gives "a" and an
        // empty paragraph.
        Paragraphs paragraphs;
        const std::string text = TextLayout::normalizeLineBreaks(label.text);
        for (size_t start = 0;;) {
            const size_t end = text.find('\n', start);
            const std::string_view piece =
                std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
            paragraphs.push_back({run(std::string(piece), label.color, label.bold, label.fontPt)});
            if (end == std::string::npos) break;
            start = end + 1;
        }

        const double ax = label.x + dx;
        const double ay = label.y + dy;
        // A worked quarter turn to the left: with the anchor at (100, 200) and a size of 40 by 10,
        // the unturned box goes to (85, 175), its centre to (105, 180). Turned, it covers x 100 to
        // 110 and y 160 to 200, so the text starts at the anchor and runs upwards.
        if (label.rotate == 0) {
            writeBox(builder, ax, ay, *size, 0, "left", label.color, paragraphs);
        } else {
            // PowerPoint turns a box about its centre; put the centre where the
            // label turned about its anchor has it.
            writeBox(builder, ax + size->h / 2 - size->w / 2, ay - size->w / 2 - size->h / 2, *size, label.rotate,
                     "left", label.color, paragraphs);
        }
    }
}

void addTickLabels(PptxSlideBuilder& builder, const JSONObject& frame, double dx, double dy, std::string_view color) {
    if (frame.empty()) return;
    const JSONValue* borderValue = entry(frame, "border");
    const JSONObject* border = borderValue ? borderValue->ifObject() : nullptr;
    if (!border) return;
    // All four border numbers are required, since both axes are placed from them.
    const double* bx = numberEntry(*border, "x");
    const double* by = numberEntry(*border, "y");
    const double* bw = numberEntry(*border, "w");
    const double* bh = numberEntry(*border, "h");
    if (!bx || !by || !bw || !bh) return;

    const double tickFont = numberOr(frame, "tickFont", kDefaultTickFont);
    const double tickGap = numberOr(frame, "tickGap", kDefaultTickGap);
    const double yTickGap = numberOr(frame, "yTickGap", kDefaultYTickGap);
    const std::string textColor(color);

    // Shared by both axes. A tick without a numeric "pos" or a non-empty "label" is skipped and
    // the rest are still written.
    const auto writeTicks = [&](std::string_view key, bool xAxis) {
        const JSONValue* list = entry(frame, key);
        const JSONValue::Array* ticks = list ? list->ifArray() : nullptr;
        if (!ticks) return;
        for (const JSONValue& tickValue : *ticks) {
            const JSONObject* tick = tickValue.ifObject();
            if (!tick) continue;
            const double* pos = numberEntry(*tick, "pos");
            const JSONValue* labelValue = entry(*tick, "label");
            const std::string* label = labelValue ? labelValue->ifString() : nullptr;
            if (!pos || !label || label->empty()) continue;

            std::vector<PptxSlideBuilder::TextRun> runs;
            std::string measured;
            // For a power of ten the text measured is base and exponent at full size, "105" for 10
            // to the fifth, although the exponent is shown smaller.
            if (const auto power = splitPowerOfTen(*label)) {
                runs.push_back(run(power->first, textColor, false, tickFont));
                runs.push_back(run(power->second, textColor, false, tickFont, "sup"));
                measured = power->first + power->second;
            } else {
                runs.push_back(run(*label, textColor, false, tickFont));
                measured = *label;
            }
            // Has to be counted before the text is moved into the model on the next statement. At
            // size 8 without a measurement, three characters give a box 14.4 wide and about 13.3
            // high.
            const size_t characters = characterCount(measured);
            const Size size = measure(tickModel(std::move(measured), tickFont, color))
                                  .value_or(Size{static_cast<double>(characters) * tickFont * kFallbackCharWidth,
                                                 tickFont * kFallbackLineFactor});
            const Paragraphs paragraphs{std::move(runs)};
            if (xAxis) {
                // With the border at y 10, 200 high, a gap of 4 and a font size of 8, the labels
                // are centred on y 218. "pos" is already in the item's space, so the border's x is
                // not added to it.
                const double centreY = *by + dy + *bh + tickGap + tickFont / 2;
                writeBox(builder, *pos + dx - size.w / 2, centreY - size.h / 2, size, 0, "center", textColor,
                         paragraphs);
            } else {
                // The right edge stays fixed whatever the width: with the border at x 50, a gap of
                // 5 and a label 20 wide, the box runs from 25 to 45.
                writeBox(builder, *bx + dx - yTickGap - size.w, *pos + dy - size.h / 2, size, 0, "right", textColor,
                         paragraphs);
            }
        }
    };
    writeTicks("xTicks", true);
    writeTicks("yTicks", false);
}

std::optional<std::pair<std::string, std::string>> splitPowerOfTen(std::string_view label) {
    // A plain "10" has no exponent and stays ordinary text.
    if (!label.starts_with("10") || label.size() == 2) return std::nullopt;
    const auto& superscripts = VectorPageRenderer::superscriptDigits();
    bool negative = false;
    std::string digits;
    for (size_t i = 2; i < label.size();) {
        const size_t start = i;
        base::decodeUtf8(label, i);
        const auto it = superscripts.find(label.substr(start, i - start));
        // Any other character ends the attempt, so "100" is not split: its last "0" is a normal
        // digit.
        if (it == superscripts.end()) return std::nullopt;
        if (it->second == "-")
            negative = true;
        else
            digits += it->second;
    }
    // A lone superscript minus is not an exponent. With digits present, a superscript minus and 3
    // give "10" and "-3".
    if (digits.empty()) return std::nullopt;
    return std::pair<std::string, std::string>{"10", negative ? "-" + digits : digits};
}

}  // namespace PptxPlotLabels
