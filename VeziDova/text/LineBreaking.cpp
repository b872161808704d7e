#include "VeziDova/text/LineBreaking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VeziDova/text/TextMeasure.h"
#include "VeziDova/text/TextScalars.h"

namespace TextLayout {

namespace {

constexpr double kScriptScale = 0.78;

// A chunk of wrapping: a view into its run's text, the run, and whether the
// chunk is white space.
struct Piece {
    std::string_view chunk;
    const StyledRun* run;
    bool space;
    double w;
};

bool sameStyle(const StyledRun& a, const StyledRun& b) {
    return a.color == b.color && a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
           a.sizePt == b.sizePt && a.script == b.script;
}

std::vector<StyledRun> merge(const std::vector<Piece>& pieces, size_t count) {
    std::vector<StyledRun> out;
    out.reserve(count);
    size_t k = 0;
    while (k < count) {
        // A stretch of pieces in one style becomes one run; its text is built
        // at its final length at once.
        const StyledRun& style = *pieces[k].run;
        size_t end = k + 1;
        size_t length = pieces[k].chunk.size();
        while (end < count && (pieces[end].run == &style || sameStyle(*pieces[end].run, style))) {
            length += pieces[end].chunk.size();
            ++end;
        }
        std::string text;
        text.reserve(length);
        for (size_t j = k; j < end; ++j) text.append(pieces[j].chunk);
        out.push_back({std::move(text), style.color, style.bold, style.italic, style.underline, style.sizePt, style.script});
        k = end;
    }
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

double wrapLimit(double w) { return std::isnan(w) ? 12.0 : std::max(w, 12.0); }

// A box width: at least 2, and 2 for a width that is no usable number.
double boxWidth(double w) { return std::isfinite(w) ? std::max(w, 2.0) : 2.0; }

WrappedRunLines wrap(detail::Measurer& m, const Model& model, const RunLines& paragraphs) {
    WrappedRunLines out;
    if (paragraphs.empty()) {
        out.lines.emplace_back();
        out.paraOf.push_back(0);
        return out;
    }
    const double limit = wrapLimit(model.w);
    auto emit = [&](std::vector<StyledRun> line, int64_t para) {
        out.lines.push_back(std::move(line));
        out.paraOf.push_back(para);
    };
    std::vector<Piece> pieces;
    std::vector<Piece> current;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const auto para = static_cast<int64_t>(i);
        const std::vector<StyledRun>& runs = paragraphs[i];
        if (runs.empty()) {
            emit({}, para);
            continue;
        }
        pieces.clear();
        for (const StyledRun& run : runs) {
            m.forEachMeasuredChunk(run.text, run.bold, run.italic, runPixelSize(run),
                                   [&](std::string_view chunk, bool space, double w) {
                                       pieces.push_back({chunk, &run, space, w});
                                   });
        }
        if (pieces.empty()) {
            emit(runs, para);
            continue;
        }
        current.clear();
        double running = 0;
        auto flush = [&] {
            size_t count = current.size();
            while (count > 0 && current[count - 1].space) --count;
            emit(merge(current, count), para);
            current.clear();
        };
        for (const Piece& piece : pieces) {
            const double w = piece.w;
            if (piece.space) {
                if (current.empty()) continue;
                running += w;
                if (running <= limit) {
                    current.push_back(piece);
                } else {
                    flush();
                    running = 0;
                }
            } else if (current.empty() || running + w <= limit) {
                current.push_back(piece);
                running += w;
            } else {
                flush();
                current.push_back(piece);
                running = w;
            }
        }
        if (!current.empty()) {
            flush();
        } else if (out.lines.empty()) {
            emit({}, para);
        }
    }
    return out;
}

double sumRange(const std::vector<double>& adv, size_t from, size_t to, double start) {
    for (size_t k = from; k < to; ++k) start += adv[k];
    return start;
}

std::vector<std::string> wrapParagraph(detail::Measurer& m, bool bold, bool italic, double px,
                                       std::string_view paragraph, double limit) {
    std::vector<std::string> out;
    if (paragraph.empty()) return out;
    // Every width below is a running sum of per-scalar advances in text order,
    // which is exactly how the resolver measures a whole string; so growing
    // candidates cost one addition per character instead of a re-measure.
    std::vector<double> adv;
    m.advances(paragraph, bold, italic, px, adv);
    std::vector<double> spaceAdv;
    m.advances(" ", bold, italic, px, spaceAdv);
    const double space = spaceAdv.empty() ? 0.0 : spaceAdv[0];

    struct Word {
        std::string_view text;
        size_t first;  // scalar index range into adv
        size_t last;
    };
    std::vector<Word> words;
    {
        size_t i = 0;
        size_t scalar = 0;
        size_t wordStart = 0;
        size_t wordScalar = 0;
        while (i < paragraph.size()) {
            const size_t at = i;
            const char32_t c = TextScalars::decode(paragraph, i);
            if (c == ' ') {
                words.push_back({paragraph.substr(wordStart, at - wordStart), wordScalar, scalar});
                wordStart = i;
                wordScalar = scalar + 1;
            }
            ++scalar;
        }
        words.push_back({paragraph.substr(wordStart), wordScalar, scalar});
    }
    // The advances list and the decoded scalars agree in count; should a font
    // function misbehave, measure nothing rather than read past the list.
    if (adv.size() < words.back().last) adv.resize(words.back().last, 0.0);

    std::string current;
    double currentW = 0;
    for (const Word& word : words) {
        const double wordW = sumRange(adv, word.first, word.last, 0.0);
        const double candidateW = current.empty() ? wordW : sumRange(adv, word.first, word.last, currentW + space);
        if (candidateW <= limit) {
            if (!current.empty()) current.push_back(' ');
            current.append(word.text);
            currentW = candidateW;
            continue;
        }
        if (!current.empty()) out.push_back(current);
        if (wordW <= limit) {
            current = std::string(word.text);
            currentW = wordW;
            continue;
        }
        std::string piece;
        double pieceW = 0;
        size_t scalar = word.first;
        TextScalars::forEachCharacter(word.text, [&](std::string_view ch) {
            size_t count = 0;
            TextScalars::forEachScalar(ch, [&](char32_t) { ++count; });
            const size_t from = scalar;
            scalar += count;
            if (piece.empty()) {
                piece = std::string(ch);
                pieceW = sumRange(adv, from, scalar, 0.0);
                return;
            }
            const double grown = sumRange(adv, from, scalar, pieceW);
            if (grown > limit) {
                out.push_back(piece);
                piece = std::string(ch);
                pieceW = sumRange(adv, from, scalar, 0.0);
            } else {
                piece.append(ch);
                pieceW = grown;
            }
        });
        current = std::move(piece);
        currentW = pieceW;
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

PlainLines wrapPlain(detail::Measurer& m, const Model& model, std::string_view text, double size, double width) {
    const double limit = wrapLimit(width);
    const double px = size * pxPerPt;
    PlainLines out;
    const std::string normalized = normalizeLineBreaks(text);
    const std::vector<std::string_view> paras = splitLines(normalized);
    for (size_t i = 0; i < paras.size(); ++i) {
        std::vector<std::string> pieces = wrapParagraph(m, model.bold, model.italic, px, paras[i], limit);
        if (pieces.empty()) {
            out.lines.emplace_back();
            out.paraOf.push_back(static_cast<int64_t>(i));
            continue;
        }
        for (std::string& piece : pieces) {
            out.lines.push_back(std::move(piece));
            out.paraOf.push_back(static_cast<int64_t>(i));
        }
    }
    if (out.lines.empty()) {
        out.lines.emplace_back();
        out.paraOf.push_back(0);
    }
    return out;
}

double naturalRuns(detail::Measurer& m, const RunLines& lines) {
    double widest = 0;
    for (const auto& line : lines) {
        double sum = 0;
        for (const StyledRun& run : line) sum += m.run(run);
        widest = std::max(widest, sum);
    }
    return std::ceil(widest);
}

}  // namespace

double runPixelSize(const StyledRun& run) {
    return run.script ? run.sizePt * kScriptScale * pxPerPt : run.sizePt * pxPerPt;
}

double measureRun(const Model& model, const StyledRun& run) {
    detail::Measurer m(model);
    return m.run(run);
}

std::vector<std::string> whitespaceChunks(std::string_view text) {
    std::vector<std::string> out;
    detail::Measurer::forEachChunk(text, [&](std::string_view chunk, bool) { out.emplace_back(chunk); });
    return out;
}

std::vector<StyledRun> mergeChunkRuns(const std::vector<ChunkPiece>& pieces) {
    std::vector<Piece> views;
    views.reserve(pieces.size());
    for (const ChunkPiece& p : pieces) views.push_back({p.chunk, &p.run, false, 0});
    return merge(views, views.size());
}

WrappedRunLines wrapRunLines(const Model& model, const RunLines& paragraphs) {
    detail::Measurer m(model);
    return wrap(m, model, paragraphs);
}

std::optional<WrappedRunLines> runLines(const Model& model) {
    detail::Measurer m(model);
    return detail::runLines(m, model);
}

PlainLines plainLines(const Model& model, double size) {
    detail::Measurer m(model);
    return detail::plainLines(m, model, size);
}

PlainLines wrapPlainText(const Model& model, std::string_view text, double size, double width) {
    detail::Measurer m(model);
    return wrapPlain(m, model, text, size, width);
}

std::vector<std::string> wrapPlainParagraph(const Model& model, std::string_view paragraph, double size, double limit) {
    detail::Measurer m(model);
    return wrapParagraph(m, model.bold, model.italic, size * pxPerPt, paragraph, limit);
}

double naturalPlainWidth(const Model& model, double size) {
    detail::Measurer m(model);
    return detail::naturalPlainWidth(m, model, size);
}

double naturalRunsWidth(const Model& model, const RunLines& lines) {
    detail::Measurer m(model);
    return naturalRuns(m, lines);
}

double maxRunSize(const RunLines& lines) {
    double size = 1;
    for (const auto& line : lines) {
        for (const StyledRun& run : line) size = std::max(size, run.sizePt);
    }
    return size;
}

SizeAndWidth sizeAndWidth(const Model& model) {
    detail::Measurer m(model);
    return detail::sizeAndWidth(m, model, detail::runLines(m, model));
}

AscentDescent fontMetrics(const Model& model, double px) {
    auto resolver = AnnotFontResolver::shared();
    return detail::fontMetrics(*resolver, model, px);
}

LineSpacing effectiveLineSpacing(const Model& model) {
    if (model.lineSpacingMode && *model.lineSpacingMode == "pt") {
        double value;
        if (model.lineSpacingPt && *model.lineSpacingPt > 0) {
            value = *model.lineSpacingPt;
        } else if (model.sizePt > 0) {
            value = 1.2 * model.sizePt;
        } else {
            value = 19.2;
        }
        return {"pt", value >= 1 ? value : 1.0};
    }
    if (model.lineSpacing && *model.lineSpacing > 0) return {"mult", *model.lineSpacing};
    return {"mult", 1};
}

LineSpacing paragraphLineSpacing(const Model& model, int64_t paragraph) {
    if (model.paraLineSpacing) {
        const auto it = model.paraLineSpacing->find(paragraph);
        if (it != model.paraLineSpacing->end() && !it->second.mode.empty()) return it->second;
    }
    return effectiveLineSpacing(model);
}

LineTopsRecord lineTops(const Model& model, double size, size_t lineCount, const std::vector<int64_t>& paraOf) {
    detail::Measurer m(model);
    return detail::lineTops(m, model, size, lineCount, paraOf);
}

namespace detail {

AscentDescent fontMetrics(AnnotFontResolver& resolver, const Model& model, double px) {
    std::optional<AscentDescent> embedded;
    if (model.embeddedFontId) embedded = resolver.embeddedAscentDescent(*model.embeddedFontId, px);
    AscentDescent ad = embedded ? *embedded : resolver.ascentDescent(model.mono ? 2 : 0, model.bold, model.italic, px);
    if (!(ad.ascent > 0)) ad.ascent = 0.78 * px;
    if (!(ad.descent > 0)) ad.descent = 0.22 * px;
    return ad;
}

double plainSizeOf(const Model& model) {
    return std::isfinite(model.sizePt) && model.sizePt > 0 ? model.sizePt : 16.0;
}

std::optional<WrappedRunLines> runLines(Measurer& m, const Model& model) {
    if (!model.html || model.html->empty() || !looksLikeMarkup(*model.html)) return std::nullopt;
    std::optional<RunLines> parsed = parseMarkupRuns(model, *model.html);
    if (!parsed) return std::nullopt;
    if (model.noWrap || model.autoWidth) {
        WrappedRunLines out;
        out.lines = std::move(*parsed);
        out.paraOf.resize(out.lines.size());
        for (size_t i = 0; i < out.paraOf.size(); ++i) out.paraOf[i] = static_cast<int64_t>(i);
        return out;
    }
    return wrap(m, model, *parsed);
}

SizeAndWidth sizeAndWidth(Measurer& m, const Model& model, const std::optional<WrappedRunLines>& lines) {
    if (lines) {
        const double width = model.autoWidth ? naturalRuns(m, lines->lines) : model.w;
        return {maxRunSize(lines->lines), boxWidth(width)};
    }
    const double size = std::max(plainSizeOf(model), 1.0);
    const double width = model.autoWidth ? naturalPlainWidth(m, model, size) : model.w;
    return {size, boxWidth(width)};
}

double naturalPlainWidth(Measurer& m, const Model& model, double size) {
    const std::string normalized = normalizeLineBreaks(model.text);
    const double px = size * pxPerPt;
    double widest = 0;
    for (std::string_view para : splitLines(normalized)) {
        widest = std::max(widest, m.width(para, model.bold, model.italic, px));
    }
    return std::ceil(widest);
}

PlainLines plainLines(Measurer& m, const Model& model, double size) {
    if (model.noWrap) {
        PlainLines out;
        const std::string normalized = normalizeLineBreaks(model.text);
        for (std::string_view para : splitLines(normalized)) {
            out.paraOf.push_back(static_cast<int64_t>(out.lines.size()));
            out.lines.emplace_back(para);
        }
        return out;
    }
    const double width = model.autoWidth ? naturalPlainWidth(m, model, plainSizeOf(model)) : model.w;
    return wrapPlain(m, model, model.text, size, boxWidth(width));
}

LineTopsRecord lineTops(Measurer& m, const Model& model, double size, size_t lineCount,
                        const std::vector<int64_t>& paraOf) {
    const double px = size * pxPerPt;
    const AscentDescent ad = fontMetrics(m.resolver(), model, px);
    const double natural = std::max(ad.ascent + ad.descent, 2.0);
    LineTopsRecord rec;
    rec.ascent = ad.ascent;
    rec.descent = ad.descent;
    rec.lineTops.reserve(std::max<size_t>(lineCount, 1));
    rec.lineTops.push_back(0);
    if (lineCount >= 2) {
        const double basePitch = std::max(natural, 0.82 * px);
        auto spaceOf = [](const std::optional<std::map<int64_t, double>>& map, int64_t para) {
            if (!map) return 0.0;
            const auto it = map->find(para);
            return it == map->end() ? 0.0 : it->second;
        };
        for (size_t g = 0; g + 1 < lineCount; ++g) {
            const int64_t cur = g < paraOf.size() ? paraOf[g] : static_cast<int64_t>(g);
            const int64_t next = g + 1 < paraOf.size() ? paraOf[g + 1] : static_cast<int64_t>(g + 1);
            const LineSpacing spacing = paragraphLineSpacing(model, next);
            double pitch;
            if (spacing.mode == "pt") {
                pitch = std::isnan(spacing.value) ? 2.0 : std::max(spacing.value * pxPerPt, 2.0);
            } else {
                pitch = std::isnan(spacing.value) ? spacing.value : std::max(spacing.value, 0.1) * basePitch;
            }
            if (!std::isfinite(pitch) || !(pitch > 0)) pitch = basePitch;
            double extra = 0;
            if (next != cur) {
                extra = spaceOf(model.paraSpaceAfter, cur) + spaceOf(model.paraSpaceBefore, next);
                // Negative spacing is ignored, and so is one that is no usable number.
                if (!std::isfinite(extra) || extra < 0) extra = 0;
            }
            rec.lineTops.push_back(rec.lineTops[g] + pitch + extra);
        }
    }
    rec.topInset = std::max((px - natural) * 0.5, 0.0);
    rec.blockHeight = natural + rec.lineTops.back();
    return rec;
}

}  // namespace detail

}  // namespace TextLayout
