// The reading of an imported page's objects into layout records, on a page of
// 20,000 small filled polygons and a few hundred rectangles, as a drawn form
// gives them. Reference measured in the same run: the record's own reading of
// every object one by one, which the page's reading should take less time than.
// The same for a page of 2,000 curves of 40 commands each, as glyph outlines
// drawn as shapes give them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFAnnotationDecode.h"

namespace {

std::vector<JSONObject> makePage() {
    std::vector<JSONObject> page;
    for (int k = 0; k < 20'000; ++k) {
        const double x = (k % 150) * 4.0, y = (k / 150) * 6.0;
        JSONValue::Array points;
        for (int p = 0; p < 6; ++p)
            points.emplace_back(JSONValue::Array{JSONValue(x + (p % 3)), JSONValue(y + (p / 3) * 2.5)});
        JSONObject polygon;
        polygon.set("type", JSONValue("polygon"));
        polygon.set("color", JSONValue("transparent"));
        polygon.set("size", JSONValue(0.0));
        polygon.set("fillColor", JSONValue("#000000"));
        polygon.set("points", JSONValue(std::move(points)));
        polygon.set("closed", JSONValue(true));
        page.push_back(std::move(polygon));
    }
    for (int k = 0; k < 300; ++k) {
        JSONObject rect;
        rect.set("type", JSONValue("rect"));
        rect.set("x", JSONValue(k * 2.0));
        rect.set("y", JSONValue(10.0));
        rect.set("w", JSONValue(40.0));
        rect.set("h", JSONValue(12.0));
        rect.set("color", JSONValue("#000000"));
        rect.set("size", JSONValue(0.5));
        rect.set("fillColor", JSONValue("transparent"));
        page.push_back(std::move(rect));
    }
    return page;
}

std::vector<JSONObject> makeCurvePage() {
    std::vector<JSONObject> page;
    for (int k = 0; k < 2'000; ++k) {
        const double x = (k % 50) * 12.0, y = (k / 50) * 14.0;
        JSONValue::Array commands;
        for (int c = 0; c < 40; ++c) {
            JSONObject command;
            const bool curve = c % 2 == 1;
            command.set("cmd", JSONValue(c == 0 ? "M" : curve ? "C" : "L"));
            if (curve) {
                command.set("x1", JSONValue(x + c * 0.1));
                command.set("y1", JSONValue(y + 1));
                command.set("x2", JSONValue(x + c * 0.2));
                command.set("y2", JSONValue(y + 2));
            }
            command.set("x", JSONValue(x + c * 0.25));
            command.set("y", JSONValue(y + (c % 5)));
            commands.emplace_back(std::move(command));
        }
        JSONObject bezier;
        bezier.set("type", JSONValue("bezier"));
        bezier.set("commands", JSONValue(std::move(commands)));
        bezier.set("color", JSONValue("transparent"));
        bezier.set("size", JSONValue(0.0));
        bezier.set("closed", JSONValue(true));
        bezier.set("fillColor", JSONValue("#000000"));
        page.push_back(std::move(bezier));
    }
    return page;
}

const std::vector<JSONObject>& curvePage() {
    static const std::vector<JSONObject> made = makeCurvePage();
    return made;
}

const std::vector<JSONObject>& page() {
    static const std::vector<JSONObject> made = makePage();
    return made;
}

template <const std::vector<JSONObject>& (*Page)()>
void BM_DecodeImportedPage(benchmark::State& state) {
    size_t decoded = 0;
    for (auto _ : state) {
        // The import hands the page's list over; the copy is the benchmark's.
        state.PauseTiming();
        std::vector<JSONObject> dicts = Page();
        state.ResumeTiming();
        decoded = decodeImportedAnnotations(std::move(dicts)).size();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["objects"] = double(decoded);
}

template <const std::vector<JSONObject>& (*Page)()>
void BM_DecodeEachByTheRecord(benchmark::State& state) {
    size_t decoded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<JSONObject> dicts = Page();
        state.ResumeTiming();
        std::vector<Annotation> out;
        out.reserve(dicts.size());
        coding::Path path;
        for (JSONObject& d : dicts) {
            JSONValue value(std::move(d));
            out.push_back(Annotation::decode(value, path));
        }
        decoded = out.size();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["objects"] = double(decoded);
}

}  // namespace

BENCHMARK(BM_DecodeImportedPage<page>)->Name("BM_DecodeImportedPage")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeEachByTheRecord<page>)->Name("BM_DecodeEachByTheRecord")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeImportedPage<curvePage>)
    ->Name("BM_DecodeImportedCurves")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecodeEachByTheRecord<curvePage>)
    ->Name("BM_DecodeCurvesEachByTheRecord")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
