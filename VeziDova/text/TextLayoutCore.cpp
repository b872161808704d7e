#include "VeziDova/text/TextLayoutCore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/CSSColor.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/TextMeasure.h"
#include "VeziDova/text/TextScalars.h"

namespace TextLayout {

namespace {

// Soft hyphens are drawn only at the end of the line they end (as text
// imported from a PDF keeps "Pay\u00AD" before its line feed); anywhere else
// they are drawn as nothing, as they measure nothing. The stored text keeps
// them.
void hideSoftHyphens(std::vector<Run>& runs) {
    constexpr std::string_view shy = "\xC2\xAD";
    std::vector<std::pair<int64_t, size_t>> lastOfLine;  // line, the run holding its logical end
    for (size_t i = 0; i < runs.size(); ++i) {
        if (lastOfLine.empty() || lastOfLine.back().first != runs[i].line) {
            lastOfLine.emplace_back(runs[i].line, i);
        } else if (runs[i].logicalEnd >= runs[lastOfLine.back().second].logicalEnd) {
            lastOfLine.back().second = i;
        }
    }
    size_t lineAt = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        while (lineAt + 1 < lastOfLine.size() && lastOfLine[lineAt].first != runs[i].line) ++lineAt;
        Run& run = runs[i];
        if (run.text.find(shy) == std::string::npos) continue;
        const bool endsLine = lineAt < lastOfLine.size() && lastOfLine[lineAt].second == i;
        std::string shown;
        shown.reserve(run.text.size());
        for (size_t at = 0; at < run.text.size();) {
            if (run.text.compare(at, shy.size(), shy) == 0 && !(endsLine && at + shy.size() == run.text.size())) {
                at += shy.size();
                continue;
            }
            shown += run.text[at++];
        }
        if (!run.logicalText) run.logicalText = run.text;
        run.text = std::move(shown);
    }
}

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

// The markup's own direction of a paragraph comes first; the model's list
// holds the directions of plain text and of markup written without them.
ParagraphDirection setDirection(const Model& model, const detail::LayoutScratch& s, int64_t para) {
    for (const auto& [index, direction] : s.markupDirections) {
        if (index == para) return direction;
    }
    if (!model.paraDirection) return ParagraphDirection::automatic;
    const auto it = model.paraDirection->find(para);
    return it == model.paraDirection->end() ? ParagraphDirection::automatic : it->second;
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

    // Right-to-left text: lines holding it, and every line of a paragraph
    // that reads right to left, are drawn in visual order.
    const detail::ShapedOrigin& shaped = s.bidi.shaped;
    const std::string& stored = shaped.active ? shaped.stored : text.text;
    bool rtlSet = false;
    if (model.paraDirection) {
        for (const auto& entry : *model.paraDirection) rtlSet = rtlSet || entry.second == ParagraphDirection::rtl;
    }
    for (const auto& entry : s.markupDirections) rtlSet = rtlSet || entry.second == ParagraphDirection::rtl;
    const bool bidi = rtlSet || (!text.oneCharPerByte && base::bidi::hasRightToLeft(text.text));
    base::bidi::Direction direction = base::bidi::Direction::ltr;
    int64_t directionOf = -1;
    double currentBaseline = 0;
    int64_t currentLine = 0;
    // A right-to-left paragraph starts at the right edge.
    const auto lineStart = [&](double lineWidth, base::bidi::Direction d) {
        if (center) return (sw.width - lineWidth) * 0.5;
        if (right || d == base::bidi::Direction::rtl) return sw.width - lineWidth;
        return 0.0;
    };

    // `storedBegin` and `storedEnd` are where the run's characters lie in
    // the stored text, `logical` where they begin in the line's; `drawnAsIs`
    // tells that the run's text is its stored text.
    const auto emit = [&](const detail::RunSpan& span, std::string&& runText, double x, bool rtl, size_t storedBegin,
                          size_t storedEnd, size_t logical, bool drawnAsIs) {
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
        // Built in place: a run is large, and a layout makes many.
        TextLayout::Run& run = result.runsLocal.emplace_back();
        run.text = std::move(runText);
        run.lx = x;
        run.ly = currentBaseline + shift;
        run.px = px;
        run.fam = fam;
        run.bold = style.bold;
        run.italic = style.italic;
        run.underline = style.underline;
        run.color = *color;
        run.embeddedFontId = drawingFace(style.face, model.embeddedFontId);
        run.rtl = rtl;
        run.line = currentLine;
        run.logicalBegin = static_cast<int64_t>(logical);
        run.logicalEnd = static_cast<int64_t>(logical + (storedEnd - storedBegin));
        if (!drawnAsIs) {
            const std::string_view storedText = std::string_view(stored).substr(storedBegin, storedEnd - storedBegin);
            if (storedText != run.text) run.logicalText = std::string(storedText);
        }
    };

    for (size_t h = 0; h < lineCount; ++h) {
        const std::span<const detail::RunSpan> line = lines.line(h);
        currentBaseline = (h < tops.lineTops.size() ? tops.lineTops[h] : 0.0) + tops.topInset + tops.ascent;
        currentLine = static_cast<int64_t>(h);
        if (bidi) {
            const int64_t para = h < lines.paraOf.size() ? lines.paraOf[h] : static_cast<int64_t>(h);
            if (para != directionOf) {
                direction = detail::paragraphDirection(text, lines, h, setDirection(model, s, para));
                directionOf = para;
            }
        }
        bool contiguous = true;
        for (size_t k = 1; k < line.size(); ++k) contiguous = contiguous && line[k].begin == line[k - 1].end;
        // Where each span begins in the line's stored text (its spans'
        // stored texts one after another).
        std::vector<size_t>& spanLogical = s.bidi.spanLogical;
        spanLogical.clear();
        {
            size_t at = 0;
            for (const detail::RunSpan& span : line) {
                spanLogical.push_back(at);
                at += shaped.storedOffset(span.end) - shaped.storedOffset(span.begin);
            }
        }
        // Where a byte of span k's text begins in the line's stored text.
        const auto logicalAt = [&](size_t k, size_t offset) {
            return spanLogical[k] + (shaped.storedOffset(offset) - shaped.storedOffset(line[k].begin));
        };
        widths.clear();
        double lineWidth = 0;
        if (bidi && detail::lineNeedsBidi(text, line, direction)) {
            detail::visualPieces(text, line, direction, s.bidi);
            const std::vector<detail::LinePiece>& pieces = s.bidi.pieces;
            if (s.pieceTexts.size() < pieces.size()) s.pieceTexts.resize(pieces.size());
            for (size_t p = 0; p < pieces.size(); ++p) {
                const detail::LinePiece& piece = pieces[p];
                detail::pieceDisplayText(text, piece, s.bidi, s.pieceTexts[p]);
                const StyledRun& style = text.styleOf(line[piece.span]);
                m.selectFace(style.face);
                widths.push_back(m.width(s.pieceTexts[p], style.bold, style.italic, runPixelSize(style)));
                lineWidth += widths.back();
            }
            double x = lineStart(lineWidth, direction);
            for (size_t p = 0; p < pieces.size(); ++p) {
                const detail::LinePiece& piece = pieces[p];
                emit(line[piece.span], std::move(s.pieceTexts[p]), x, piece.rtl, shaped.storedOffset(piece.begin),
                     shaped.storedOffset(piece.end), logicalAt(piece.span, piece.begin), false);
                x += widths[p];
            }
        } else {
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
            }
            double x = lineStart(lineWidth, base::bidi::Direction::ltr);
            for (size_t k = 0; k < line.size(); ++k) {
                const detail::RunSpan& span = line[k];
                if (span.end > span.begin) {
                    // Every sink draws a tab as the space it was measured as,
                    // never as a font's missing-glyph box.
                    std::string runText(text.textOf(span));
                    const bool tab = runText.find('\t') != std::string::npos;
                    if (tab) std::replace(runText.begin(), runText.end(), '\t', ' ');
                    emit(span, std::move(runText), x, false, shaped.storedOffset(span.begin),
                         shaped.storedOffset(span.end), spanLogical[k], !tab && !shaped.active);
                }
                x += widths[k];
            }
        }
        // A line's runs follow each other in the buffer, so its text is one
        // range; characters are counted over the whole line, since a cluster
        // may span two runs. Shaped text is counted as stored.
        size_t characters = 0;
        if (line.empty()) {
            characters = 0;
        } else if (shaped.active) {
            s.lineText.clear();
            for (const detail::RunSpan& span : line) {
                const size_t from = shaped.storedOffset(span.begin);
                s.lineText.append(stored, from, shaped.storedOffset(span.end) - from);
            }
            characters = TextScalars::characterCount(s.lineText);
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

    if (!text.oneCharPerByte) hideSoftHyphens(result.runsLocal);
    result.lineTops = std::move(tops.lineTops);
    result.boxFill = boxFillColor(model, opacity);
    result.gloss = resolveHalo(model, opacity);
    result.paraOf = lines.paraOf;
    return result;
}

std::optional<std::vector<FlatRun>> styledRunsFromHTML(const Model& model) {
    if (!model.html || model.html->empty() || !looksLikeMarkup(*model.html)) return std::nullopt;
    detail::RunText text;
    detail::SpanLines lines;
    if (!detail::parseMarkupInto(model, *model.html, text, lines)) return std::nullopt;
    RunLines parsed = detail::toRunLines(text, lines);
    const std::string defaultColor = model.color.empty() ? std::string("#000") : model.color;
    const double size = std::isfinite(model.sizePt) && model.sizePt > 0 ? std::max(model.sizePt, 1.0) : 12.0;
    const auto directionOf = [&](size_t para) {
        for (const auto& [index, direction] : lines.directions) {
            if (index == static_cast<int64_t>(para)) return direction;
        }
        return ParagraphDirection::automatic;
    };
    std::vector<FlatRun> out;
    for (size_t i = 0; i < parsed.size(); ++i) {
        // The break that ends a paragraph is part of it.
        if (i > 0) {
            out.push_back({"\n", defaultColor, model.bold, model.italic, model.underline, size, std::nullopt,
                           std::nullopt, std::nullopt, directionOf(i - 1)});
        }
        const ParagraphDirection direction = directionOf(i);
        for (StyledRun& run : parsed[i]) {
            out.push_back({std::move(run.text), std::move(run.color), run.bold, run.italic, std::move(run.underline),
                           run.sizePt, std::move(run.script), std::move(run.face), std::move(run.faceName),
                           direction});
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
