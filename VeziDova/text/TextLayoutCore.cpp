#include "VeziDova/text/TextLayoutCore.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "VeziDova/layout/LayoutRender.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/CSSColor.h"
#include "VeziDova/text/TextMeasure.h"
#include "VeziDova/text/TextScalars.h"

namespace TextLayout {

namespace {

double clampedOpacity(double opacity) {
    if (std::isnan(opacity)) return 1;
    return std::clamp(opacity, 0.0, 1.0);
}

std::optional<Gloss> resolveHalo(const Model& model, double opacity) {
    if (!model.gloss) return std::nullopt;
    const GlossSpec& spec = *model.gloss;
    double width = defaultHaloWidthPx;
    if (spec.sizePt) {
        width = *spec.sizePt * pxPerPt;
        if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
    }
    double feather = 1;
    if (spec.opacity) {
        const double f = *spec.opacity / 100.0;
        feather = std::isnan(f) ? 1.0 : f < 0 ? 0.0 : std::min(f, 1.0);
    }
    const RGBA color = parseColor(spec.color.empty() ? std::string_view("#fff") : std::string_view(spec.color), opacity);
    return Gloss{color, width, feather};
}

}  // namespace

std::optional<RGBA> boxFillColor(const Model& model, double opacity) {
    if (!model.fillColor) return std::nullopt;
    const std::string& fill = *model.fillColor;
    if (fill.empty() || fill == "transparent" || fill == "none") return std::nullopt;
    return parseColor(fill, opacity);
}

Result layoutCore(const Model& model) {
    detail::Measurer m(model);
    std::optional<WrappedRunLines> markup = detail::runLines(m, model);
    const SizeAndWidth sw = detail::sizeAndWidth(m, model, markup);

    RunLines lines;
    std::vector<int64_t> paraOf;
    if (markup) {
        lines = std::move(markup->lines);
        paraOf = std::move(markup->paraOf);
    } else {
        PlainLines plain = detail::plainLines(m, model, sw.size);
        lines.reserve(plain.lines.size());
        for (std::string& text : plain.lines) {
            StyledRun run;
            run.text = std::move(text);
            run.color = model.color;
            run.bold = model.bold;
            run.italic = model.italic;
            run.underline = model.underline;
            run.sizePt = sw.size;
            run.script = model.script;
            lines.push_back({std::move(run)});
        }
        paraOf = std::move(plain.paraOf);
    }

    const LineTopsRecord tops = detail::lineTops(m, model, sw.size, lines.size(), paraOf);
    const double opacity = clampedOpacity(model.opacity);
    const int fam = model.mono ? 2 : 0;

    Result result;
    result.w = sw.width;
    result.topInset = tops.topInset;
    result.ascent = tops.ascent;
    result.bh = tops.topInset + tops.blockHeight;
    result.lineCharCounts.reserve(lines.size());

    // Runs of one text mostly share a colour string; parse each once in a row.
    const std::string* lastColor = nullptr;
    RGBA lastRGBA;
    size_t runCount = 0;
    for (const auto& line : lines) runCount += line.size();
    result.runsLocal.reserve(runCount);
    std::vector<double> widths;
    std::string lineText;
    for (size_t h = 0; h < lines.size(); ++h) {
        std::vector<StyledRun>& line = lines[h];
        widths.clear();
        double lineWidth = 0;
        for (const StyledRun& run : line) {
            widths.push_back(m.run(run));
            lineWidth += widths.back();
        }
        double x = 0;
        if (model.align == "center") {
            x = (sw.width - lineWidth) * 0.5;
        } else if (model.align == "right") {
            x = sw.width - lineWidth;
        }
        const double baseline = (h < tops.lineTops.size() ? tops.lineTops[h] : 0.0) + tops.topInset + tops.ascent;
        lineText.clear();
        for (size_t k = 0; k < line.size(); ++k) {
            StyledRun& run = line[k];
            lineText += run.text;
            if (!run.text.empty()) {
                const double px = runPixelSize(run);
                double shift = 0;
                if (run.script) {
                    if (*run.script == "sup") {
                        shift = superscriptShift * px;
                    } else if (*run.script == "sub") {
                        shift = subscriptShift * px;
                    }
                }
                const std::string& colorText = run.color.empty() ? model.color : run.color;
                if (lastColor == nullptr || *lastColor != colorText) {
                    lastRGBA = parseColor(colorText, opacity);
                    lastColor = &colorText;
                }
                // The lines are this layout's own: their texts move into the runs.
                Run out;
                out.text = std::move(run.text);
                out.lx = x;
                out.ly = baseline + shift;
                out.px = px;
                out.fam = fam;
                out.bold = run.bold;
                out.italic = run.italic;
                out.underline = std::move(run.underline);
                out.color = lastRGBA;
                out.embeddedFontId = model.embeddedFontId;
                result.runsLocal.push_back(std::move(out));
            }
            x += widths[k];
        }
        result.lineCharCounts.push_back(static_cast<int64_t>(TextScalars::characterCount(lineText)));
    }

    result.lineTops = tops.lineTops;
    result.boxFill = boxFillColor(model, opacity);
    result.gloss = resolveHalo(model, opacity);
    result.paraOf = std::move(paraOf);
    return result;
}

std::optional<std::vector<FlatRun>> styledRunsFromHTML(const Model& model) {
    if (!model.html || model.html->empty() || !looksLikeMarkup(*model.html)) return std::nullopt;
    std::optional<RunLines> parsed = parseMarkupRuns(model, *model.html);
    if (!parsed) return std::nullopt;
    const std::string defaultColor = model.color.empty() ? std::string("#000") : model.color;
    const double size = std::isfinite(model.sizePt) && model.sizePt > 0 ? std::max(model.sizePt, 1.0) : 12.0;
    std::vector<FlatRun> out;
    for (size_t i = 0; i < parsed->size(); ++i) {
        if (i > 0) out.push_back({"\n", defaultColor, model.bold, model.italic, model.underline, size, std::nullopt});
        for (StyledRun& run : (*parsed)[i]) {
            out.push_back({std::move(run.text), std::move(run.color), run.bold, run.italic, std::move(run.underline),
                           run.sizePt, std::move(run.script)});
        }
    }
    return out;
}

std::optional<CGPoint> firstBaselineOrigin(const Annotation& annotation) {
    if (annotation.type != "text" || !annotation.baselineX || !annotation.baselineY) return std::nullopt;
    const Model model = makeTextLayoutModel(annotation);
    detail::Measurer m(model);
    const SizeAndWidth sw = detail::sizeAndWidth(m, model, detail::runLines(m, model));
    const LineTopsRecord tops = detail::lineTops(m, model, sw.size, 1, {});
    const double h = tops.topInset + tops.ascent;
    const double theta = annotation.rotation.value_or(0.0) * std::numbers::pi / 180.0;
    double x = *annotation.baselineX + std::sin(theta) * h;
    double y = *annotation.baselineY - std::cos(theta) * h;
    if (annotation._pdfW && annotation.text.value_or("").find('\n') == std::string::npos) {
        const double d = (*annotation._pdfW - detail::naturalPlainWidth(m, model, sw.size)) * 0.5;
        if (std::isfinite(d)) {
            x += std::cos(theta) * d;
            y += std::sin(theta) * d;
        }
    }
    return CGPoint{x, y};
}

}  // namespace TextLayout
