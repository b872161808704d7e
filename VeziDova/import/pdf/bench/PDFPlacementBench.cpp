// The clean-up of one imported page on a dense synthetic page: table text
// runs, a glyph outline under each run, and shapes painted as a fill copy and
// a stroke copy. Reference measured in the same run: one pass taking the
// bounds of every object, which the placement may take twenty times, and the
// same page four times over, which may take at most five times as long.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFPagePlacement.h"

namespace {

struct Page {
    ImportDictList annots;
    CGRect rect;
};

// `scale` 1: 20,000 text runs, 20,000 glyph polygons and 5,000 shapes.
Page makePage(int scale) {
    Page page;
    // Four times the objects on a page twice as wide and twice as high.
    const int side = scale == 4 ? 2 : 1;
    const int columns = 100 * side, rows = 200 * side;
    const int runs = columns * rows;
    page.rect = CGRect(0, 0, columns * 40.0, rows * 14.0 + 12);
    int made = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns && made < runs; ++c, ++made) {
            const double x = c * 40.0, y = 12 + r * 14.0;
            JSONObject run;
            run.set("type", JSONValue("text"));
            run.set("text", JSONValue(std::to_string((r * 37 + c * 11) % 1000) + "." + std::to_string(c % 10)));
            // As text showing writes them: the top-left corner an ascent above
            // the baseline.
            run.set("x", JSONValue(x));
            run.set("y", JSONValue(y - 6.4));
            run.set("baselineX", JSONValue(x));
            run.set("baselineY", JSONValue(y));
            run.set("w", JSONValue(20.0));
            run.set("size", JSONValue(8.0));
            run.set("color", JSONValue("#000000"));
            page.annots.push_back(std::move(run));
            JSONObject glyph;
            glyph.set("type", JSONValue("polygon"));
            glyph.set("points", JSONValue(JSONValue::Array{JSONValue(JSONValue::Array{JSONValue(x + 2), JSONValue(y - 6)}),
                                                           JSONValue(JSONValue::Array{JSONValue(x + 6), JSONValue(y - 6)}),
                                                           JSONValue(JSONValue::Array{JSONValue(x + 6), JSONValue(y - 1)}),
                                                           JSONValue(JSONValue::Array{JSONValue(x + 2), JSONValue(y - 1)})}));
            glyph.set("closed", JSONValue(true));
            glyph.set("fillColor", JSONValue("#000000"));
            page.annots.push_back(std::move(glyph));
        }
    }
    for (int k = 0; k < 2'500 * scale; ++k) {
        const double x = (k % 200) * 20.0, y = (k / 200) * 20.0;
        JSONObject fill;
        fill.set("type", JSONValue(k % 2 ? "rect" : "ellipse"));
        fill.set("x", JSONValue(x));
        fill.set("y", JSONValue(y));
        fill.set("w", JSONValue(12.0));
        fill.set("h", JSONValue(9.0));
        fill.set("fillColor", JSONValue("#3366CC"));
        JSONObject stroke = fill;
        fill.set("color", JSONValue("transparent"));
        stroke.set("fillColor", JSONValue("transparent"));
        stroke.set("color", JSONValue("#000000"));
        stroke.set("size", JSONValue(0.5));
        page.annots.push_back(std::move(fill));
        page.annots.push_back(std::move(stroke));
    }
    return page;
}

const Page& pageAt(int scale) {
    static const Page one = makePage(1);
    static const Page four = makePage(4);
    return scale == 1 ? one : four;
}

void BM_PlaceImportedPage(benchmark::State& state) {
    const Page& page = pageAt(int(state.range(0)));
    size_t kept = 0;
    for (auto _ : state) {
        // The import hands the page's list over; the copy is the benchmark's.
        state.PauseTiming();
        ImportDictList annots = page.annots;
        state.ResumeTiming();
        const JSONObject placed = placeImportedPage(std::move(annots), page.rect, 0, 0, true, {});
        kept = placed.find("annots")->ifArray()->size();
        benchmark::DoNotOptimize(kept);
    }
    state.counters["objects"] = double(page.annots.size());
    state.counters["kept"] = double(kept);
}

void BM_BoundsPass(benchmark::State& state) {
    const Page& page = pageAt(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const ImportDict& o : page.annots) {
            std::optional<CGRect> r = importedTextBounds(o);
            if (!r) r = importedShapeBounds(o);
            if (r) sum += r->origin.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["objects"] = double(page.annots.size());
}

}  // namespace

BENCHMARK(BM_PlaceImportedPage)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BoundsPass)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
