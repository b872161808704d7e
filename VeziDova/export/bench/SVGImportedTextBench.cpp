// A page of text in a face imported with a PDF, written as SVG outlines by
// SVGExport::writeLaidOutText, against a reference writer that makes the
// same document the way the writer used to: the run cut into pieces with the
// face and the resolver asked once per character, each piece's outline
// copied into a buffer of placed segments and then written. Both run in the
// same run; BM_ImportedTextVsReferenceRatio reports writer_vs_reference, the
// writer's time over the reference's (target < 1), after checking that both
// documents are the same bytes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/export/SVGExport.h"
#include "VeziDova/export/SVGExportText.h"
#include "VeziDova/export/SVGPathWriter.h"
#include "VeziDova/export/VectorPageText.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/ImportedFaceEmbedding.h"
#include "VeziDova/text/ImportedFaceOutlines.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "VeziDova/text/tests/ImportedFaceFixture.h"
#include "base/Utf.h"

namespace {

// Lines of words of the face's two letters, with characters it lacks
// (spaces, digits) between them, as a page of body text holds.
std::optional<TextLayout::Result> pageLayout() {
    static const std::optional<std::string> face = importedfacetest::registerHIFace();
    if (!face) return std::nullopt;
    std::string text;
    for (int line = 0; line < 60; ++line) {
        for (int word = 0; word < 14; ++word) {
            text += (word + line) % 3 == 0 ? "HIH" : (word % 2 ? "IHHI" : "HI");
            text += word == 7 ? " 12 " : " ";
        }
        text += '\n';
    }
    Annotation a;
    a.type = "text";
    a.text = text;
    a.x = 40;
    a.y = 60;
    a.size = 9.9626;
    a.color = "#1a2b3c";
    a.embeddedFontId = *face;
    return TextLayout::layoutCore(TextLayout::makeTextLayoutModel(a));
}

// The pieces of a run as they were cut before: face and resolver asked for
// each character on its own.
std::vector<VectorPageRenderer::ImportedFaceSpan> referenceSpans(const TextLayout::Run& run) {
    std::vector<VectorPageRenderer::ImportedFaceSpan> spans;
    if (run.text.empty() || !run.embeddedFontId) return spans;
    const auto resolver = AnnotFontResolver::shared();
    double pen = run.lx;
    for (size_t i = 0; i < run.text.size();) {
        const char32_t u = base::decodeUtf8(run.text, i);
        const bool inFace = ImportedFaceEmbedding::resolveGlyph(*run.embeddedFontId, u).has_value();
        if (spans.empty() || spans.back().inFace != inFace) spans.push_back({std::string(), pen, inFace});
        base::appendUtf8(spans.back().text, u);
        pen += resolver->embeddedAdvance(*run.embeddedFontId, run.fam, run.bold, run.italic, u, run.px);
    }
    return spans;
}

// writeLaidOutText for an upright, unmirrored text, the old way.
void writeReference(SvgCtx& ctx, const TextLayout::Result& layout, double x0, double y0) {
    const auto place = [&](double lx, double ly) { return CGPoint(x0 + 1 * lx - 0 * ly, y0 + 0 * lx + 1 * ly); };
    SvgCtx::TextOpts options;
    options.baselineOffset = 0;
    const auto fonts = AnnotFontResolver::shared();
    std::vector<ImportedFaceOutlines::Segment> outline;
    for (const TextLayout::Run& run : layout.runsLocal) {
        options.bold = run.bold;
        options.italic = run.italic;
        if (!run.embeddedFontId) {
            const CGPoint p = place(run.lx, run.ly);
            ctx.text(p.x, p.y, run.px, SVGExport::runColor(run.color), run.text, 0, options);
            continue;
        }
        const std::string color = SVGExport::runColor(run.color);
        for (const VectorPageRenderer::ImportedFaceSpan& piece : referenceSpans(run)) {
            if (piece.inFace &&
                ImportedFaceOutlines::textOutlineInto(piece.text, *run.embeddedFontId, run.px, outline, ctx.glyphs)) {
                const auto at = [&](double x, double y) { return place(piece.lx + x, run.ly - y); };
                bool any = false;
                {
                    SvgPathWriter path(ctx.d);
                    for (const ImportedFaceOutlines::Segment& seg : outline) {
                        using Kind = ImportedFaceOutlines::Segment::Kind;
                        if (seg.kind == Kind::move) {
                            const CGPoint p = at(seg.x, seg.y);
                            path.moveTo(p.x, p.y);
                            any = true;
                        } else if (seg.kind == Kind::line) {
                            const CGPoint p = at(seg.x, seg.y);
                            path.lineTo(p.x, p.y);
                        } else if (seg.kind == Kind::cubic) {
                            const CGPoint c1 = at(seg.x1, seg.y1), c2 = at(seg.x2, seg.y2), p = at(seg.x, seg.y);
                            path.curveTo(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
                        } else {
                            path.closePath();
                        }
                    }
                }
                if (any) {
                    ctx.setFill(color, 1);
                    ctx.fillPath();
                }
                continue;
            }
            if (std::all_of(piece.text.begin(), piece.text.end(), [](char c) { return c == ' '; })) continue;
            const CGPoint p = place(piece.lx, run.ly);
            ctx.text(p.x, p.y, run.px, color, piece.text, 0, options);
        }
    }
    for (const TextLayout::Run& run : layout.runsLocal)
        if (!UnderlineStyle::rects(run, *fonts).empty()) ctx.d += "unexpected underline";
}

std::string writeOurs(const TextLayout::Result& layout) {
    SvgCtx ctx(800, 1100);
    SVGExport::writeLaidOutText(ctx, layout, 40, 60, 0, false, false, false);
    return std::move(ctx.body);
}

std::string writeTheirs(const TextLayout::Result& layout) {
    SvgCtx ctx(800, 1100);
    writeReference(ctx, layout, 40, 60);
    return std::move(ctx.body);
}

const std::string kNoFace = std::string("no imported face: ") + importedfacetest::kSerif + " is not installed (tools/setup.sh)";

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_ImportedTextSvg(benchmark::State& state) {
    const std::optional<TextLayout::Result> layout = pageLayout();
    if (!layout) {
        state.SkipWithError(kNoFace.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(writeOurs(*layout));
}
BENCHMARK(BM_ImportedTextSvg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportedTextSvgReference(benchmark::State& state) {
    const std::optional<TextLayout::Result> layout = pageLayout();
    if (!layout) {
        state.SkipWithError(kNoFace.c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(writeTheirs(*layout));
}
BENCHMARK(BM_ImportedTextSvgReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImportedTextVsReferenceRatio(benchmark::State& state) {
    const std::optional<TextLayout::Result> layout = pageLayout();
    if (!layout) {
        state.SkipWithError(kNoFace.c_str());
        return;
    }
    const std::string ours = writeOurs(*layout), theirs = writeTheirs(*layout);
    if (ours != theirs || ours.find("<path") == std::string::npos) {
        state.SkipWithError("the writer's document differs from the reference's, or holds no outline");
        return;
    }
    double tOurs = 0, tTheirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(writeOurs(*layout));
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(writeTheirs(*layout));
        const auto t2 = std::chrono::steady_clock::now();
        tOurs += seconds(t1 - t0);
        tTheirs += seconds(t2 - t1);
    }
    state.counters["writer_vs_reference"] = tOurs / tTheirs;
    state.counters["bytes"] = static_cast<double>(ours.size());
}
BENCHMARK(BM_ImportedTextVsReferenceRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);

}  // namespace
