// A scatter plot of 20,000 discs through the whole page conversion, drawn as
// two plotting libraries write them: each disc a `Do` of one small form whose
// box is the disc's square, moved there by a relative `cm`, under the plot's
// clip; and the same discs as paths written out in place. Reference measured
// in the same run: the inline page, whose discs become the same objects, and
// a page of as many inline squares, the cheapest marker a page can hold. The
// form page should cost about what the inline one does (counter
// "polygons" 0 on both: every disc keeps its curves), and its objects as
// many bytes ("storedBytes", the objects as the workspace writes them).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Dispatch.h"
#include "testsupport/PDFFixtureBuilder.h"

namespace {

constexpr int kDiscs = 20'000;

struct Point {
    double x, y;
};

// Deterministic centres inside the plot's box (54, 39.6)-(388.8, 316.8).
const std::vector<Point>& centres() {
    static const std::vector<Point> points = [] {
        std::vector<Point> out;
        uint32_t seed = 2024;
        auto next = [&] {
            seed = seed * 1103515245u + 12345u;
            return double(seed >> 8) / double(1u << 24);
        };
        for (int k = 0; k < kDiscs; ++k) out.push_back({60 + next() * 320, 45 + next() * 265});
        return out;
    }();
    return points;
}

// The disc of radius 0.5 as eight curves, around (cx, cy).
std::string discPath(double cx, double cy) {
    static const double k[][6] = {
        {0.132602, -0.5, 0.25979, -0.447317, 0.353553, -0.353553},    {0.447317, -0.25979, 0.5, -0.132602, 0.5, 0},
        {0.5, 0.132602, 0.447317, 0.25979, 0.353553, 0.353553},       {0.25979, 0.447317, 0.132602, 0.5, 0, 0.5},
        {-0.132602, 0.5, -0.25979, 0.447317, -0.353553, 0.353553},    {-0.447317, 0.25979, -0.5, 0.132602, -0.5, 0},
        {-0.5, -0.132602, -0.447317, -0.25979, -0.353553, -0.353553}, {-0.25979, -0.447317, -0.132602, -0.5, 0, -0.5}};
    char line[160];
    std::snprintf(line, sizeof line, "%.6f %.6f m\n", cx, cy - 0.5);
    std::string out = line;
    for (const auto& c : k) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f %.6f %.6f %.6f c\n", cx + c[0], cy + c[1], cx + c[2],
                      cy + c[3], cx + c[4], cy + c[5]);
        out += line;
    }
    return out + "h f\n";
}

enum class Kind { formDiscs, inlineDiscs, inlineSquares };

std::string scatterFile(Kind kind) {
    std::string content = "q 54 39.6 334.8 277.2 re W n /A gs\n";
    Point at{0, 0};
    char line[160];
    int k = 0;
    for (const Point& c : centres()) {
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f rg\n", (k % 7) / 7.0, (k % 11) / 11.0, 0.5);
        content += line;
        ++k;
        if (kind == Kind::formDiscs) {
            std::snprintf(line, sizeof line, "1 0 0 1 %.10f %.10f cm /P0 Do\n", c.x - at.x, c.y - at.y);
            content += line;
            at = c;
        } else if (kind == Kind::inlineDiscs) {
            content += discPath(c.x, c.y);
        } else {
            std::snprintf(line, sizeof line, "%.2f %.2f 1.00 1.00 re f\n", c.x - 0.5, c.y - 0.5);
            content += line;
        }
    }
    content += "Q\n";
    testsupport::PDFFixtureBuilder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 432 360] "
             "/Resources << /XObject << /P0 5 0 R >> /ExtGState << /A 6 0 R >> >> /Contents 4 0 R >>");
    b.stream(4, "/Filter /FlateDecode", testsupport::zlibCompress(content));
    std::string disc = discPath(0, 0);
    b.stream(5, "/Type /XObject /Subtype /Form /BBox [-0.5 -0.5 0.5 0.5]", "1 j 0 J\n" + disc);
    b.object(6, "<< /ca 0.5 /CA 0.5 >>");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// On one worker, so that the figures do not depend on the machine's free
// processors.
struct OneWorker {
    OneWorker() { base::setWorkerCount(1); }
    ~OneWorker() { base::setWorkerCount(0); }
};

void convertScatter(benchmark::State& state, Kind kind) {
    const OneWorker one;
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::create(PDFBytes::copyOf(scatterFile(kind)));
    if (!document) return state.SkipWithError("the page does not open");
    size_t objects = 0, polygons = 0, bytes = 0;
    for (auto _ : state) {
        const std::optional<OrvPDFPageDictionary> page = document->convertPage(0, 0, 0, {});
        const JSONValue* annots = page ? page->entries.find("annots") : nullptr;
        const JSONValue::Array* list = annots ? annots->ifArray() : nullptr;
        if (!list) return state.SkipWithError("the page did not convert");
        objects = list->size();
        benchmark::DoNotOptimize(objects);
        state.PauseTiming();
        polygons = 0;
        for (const JSONValue& o : *list) {
            const JSONValue* type = o.member("type");
            if (type && type->ifString() && *type->ifString() == "polygon") ++polygons;
        }
        bytes = writeJSON(*annots).size();
        state.ResumeTiming();
    }
    if (objects < size_t(kDiscs)) return state.SkipWithError("fewer objects than discs");
    state.counters["objects"] = double(objects);
    state.counters["polygons"] = double(polygons);
    state.counters["storedBytes"] = double(bytes);
}

void BM_Reference_ScatterInlineSquares(benchmark::State& state) { convertScatter(state, Kind::inlineSquares); }
void BM_Reference_ScatterInlineDiscs(benchmark::State& state) { convertScatter(state, Kind::inlineDiscs); }
void BM_ScatterFormDiscs(benchmark::State& state) { convertScatter(state, Kind::formDiscs); }

BENCHMARK(BM_Reference_ScatterInlineSquares)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Reference_ScatterInlineDiscs)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScatterFormDiscs)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
