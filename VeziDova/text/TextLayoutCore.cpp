#include "VeziDova/text/TextLayoutCore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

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

// Colour strings parsed lately on this thread: text after text repeats the
// same few colours. Direct-mapped on the string's length and last bytes;
// long strings are parsed every time.
class ColorCache {
public:
    static ColorCache& forThread() {
        thread_local ColorCache cache;
        return cache;
    }

    RGBA get(std::string_view color, double opacity) {
        if (color.size() > kMaxLength) return parseColor(color, opacity);
        const uint64_t opacityBits = std::bit_cast<uint64_t>(opacity);
        uint64_t tail = 0;
        const size_t n = std::min<size_t>(color.size(), sizeof tail);
        if (n > 0) std::memcpy(&tail, color.data() + color.size() - n, n);
        const uint64_t h = (tail ^ (color.size() << 56) ^ opacityBits) * 0x9e3779b97f4a7c15ull;
        Entry& e = entries_[h >> 60];
        if (!e.used || e.opacityBits != opacityBits || e.color != color) {
            e.rgba = parseColor(color, opacity);
            e.color.assign(color);
            e.opacityBits = opacityBits;
            e.used = true;
        }
        return e.rgba;
    }

private:
    static constexpr size_t kMaxLength = 64;
    struct Entry {
        std::string color;
        uint64_t opacityBits = 0;
        RGBA rgba;
        bool used = false;
    };
    std::array<Entry, 16> entries_;
};

}  // namespace

std::optional<RGBA> boxFillColor(const Model& model, double opacity) {
    if (!model.fillColor) return std::nullopt;
    const std::string& fill = *model.fillColor;
    if (fill.empty() || fill == "transparent" || fill == "none") return std::nullopt;
    return parseColor(fill, opacity);
}

Result layoutCore(const Model& model) {
    detail::Measurer m(model);
    detail::ScratchLease lease;
    detail::LayoutScratch& s = *lease;
    const bool markup = detail::markupLines(m, model, s);
    const SizeAndWidth sw = detail::sizeAndWidth(m, model, markup ? &s : nullptr);
    if (!markup) detail::plainSpanLines(m, model, sw.size, s);
    const detail::RunText& text = s.text;
    const detail::SpanLines& lines = s.lines;
    const size_t lineCount = lines.lineCount();

    LineTopsRecord tops = detail::lineTops(m, model, sw.size, lineCount, lines.paraOf);
    const double opacity = clampedOpacity(model.opacity);
    const int fam = model.mono ? 2 : 0;
    const bool center = model.align == "center";
    const bool right = !center && model.align == "right";

    Result result;
    result.w = sw.width;
    result.topInset = tops.topInset;
    result.ascent = tops.ascent;
    result.bh = tops.topInset + tops.blockHeight;
    result.lineCharCounts.reserve(lineCount);

    // Each style's colour is parsed once, and a colour string equal to the
    // last one parsed is not parsed again.
    const std::string* lastColor = nullptr;
    RGBA lastRGBA;
    s.styleColors.assign(text.styles.size(), std::nullopt);
    ColorCache& colors = ColorCache::forThread();
    size_t runCount = 0;
    for (const detail::RunSpan& span : lines.spans) runCount += span.end > span.begin ? 1 : 0;
    result.runsLocal.reserve(runCount);
    std::vector<double>& widths = s.widths;
    for (size_t h = 0; h < lineCount; ++h) {
        const std::span<const detail::RunSpan> line = lines.line(h);
        widths.clear();
        double lineWidth = 0;
        bool contiguous = true;
        for (size_t k = 0; k < line.size(); ++k) {
            const detail::RunSpan& span = line[k];
            const StyledRun& style = text.styleOf(span);
            double w = span.width;
            if (std::isnan(w)) {
                const std::string_view runText = text.textOf(span);
                const double px = runPixelSize(style);
                m.selectFace(style.face);
                w = text.oneCharPerByte ? m.asciiWidth(runText, style.bold, style.italic, px)
                                        : m.width(runText, style.bold, style.italic, px);
            }
            widths.push_back(w);
            lineWidth += widths.back();
            if (k > 0 && span.begin != line[k - 1].end) contiguous = false;
        }
        double x = 0;
        if (center) {
            x = (sw.width - lineWidth) * 0.5;
        } else if (right) {
            x = sw.width - lineWidth;
        }
        const double baseline = (h < tops.lineTops.size() ? tops.lineTops[h] : 0.0) + tops.topInset + tops.ascent;
        for (size_t k = 0; k < line.size(); ++k) {
            const detail::RunSpan& span = line[k];
            if (span.end > span.begin) {
                const StyledRun& style = text.styleOf(span);
                const double px = runPixelSize(style);
                double shift = 0;
                if (style.script) {
                    if (*style.script == "sup") {
                        shift = superscriptShift * px;
                    } else if (*style.script == "sub") {
                        shift = subscriptShift * px;
                    }
                }
                std::optional<RGBA>& color = s.styleColors[span.style];
                if (!color) {
                    const std::string& colorText = style.color.empty() ? model.color : style.color;
                    if (lastColor == nullptr || *lastColor != colorText) {
                        lastRGBA = colors.get(colorText, opacity);
                        lastColor = &colorText;
                    }
                    color = lastRGBA;
                }
                // Every sink draws a tab as the space it was measured as,
                // never as a font's missing-glyph box.
                std::string runText(text.textOf(span));
                std::replace(runText.begin(), runText.end(), '\t', ' ');
                result.runsLocal.push_back(TextLayout::Run{std::move(runText), x, baseline + shift, px, fam,
                                                           style.bold, style.italic, style.underline, *color,
                                                           drawingFace(style.face, model.embeddedFontId)});
            }
            x += widths[k];
        }
        // A line's runs follow each other in the buffer, so its text is one
        // range; characters are counted over the whole line, since a cluster
        // may span two runs.
        size_t characters = 0;
        if (line.empty()) {
            characters = 0;
        } else if (contiguous) {
            const std::string_view lineText =
                std::string_view(text.text).substr(line.front().begin, line.back().end - line.front().begin);
            if (text.oneCharPerByte) {
                characters = lineText.size();
            } else if (text.charactersAreLeadBytes) {
                characters = TextScalars::leadByteCount(lineText);
            } else if (text.scalarsAreCharacters) {
                characters = TextScalars::scalarCharacterCount(lineText);
            } else {
                characters = TextScalars::characterCount(lineText);
            }
        } else {
            s.lineText.clear();
            for (const detail::RunSpan& span : line) s.lineText.append(text.textOf(span));
            characters = TextScalars::characterCount(s.lineText);
        }
        result.lineCharCounts.push_back(static_cast<int64_t>(characters));
    }

    result.lineTops = std::move(tops.lineTops);
    result.boxFill = boxFillColor(model, opacity);
    result.gloss = resolveHalo(model, opacity);
    result.paraOf = lines.paraOf;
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
                           run.sizePt, std::move(run.script), std::move(run.face), std::move(run.faceName)});
        }
    }
    return out;
}

std::optional<CGPoint> firstBaselineOrigin(const Annotation& annotation) {
    if (annotation.type != "text" || !annotation.baselineX || !annotation.baselineY) return std::nullopt;
    const Model model = makeTextLayoutModel(annotation);
    detail::Measurer m(model);
    detail::ScratchLease lease;
    const bool markup = detail::markupLines(m, model, *lease);
    const SizeAndWidth sw = detail::sizeAndWidth(m, model, markup ? &*lease : nullptr);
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
