// Loading and saving a large workspace whose bulk is placed images (Base64 data
// URLs), against a widely used JSON library's parse of the same bytes; and
// the decoding of many small shapes (an imported page), against the parse of
// their JSON alone.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "base/Base64.h"

namespace {

// About 50 MB: 4 pages, each with a few plot items and 25 images of ~500 KB.
const std::string& workspaceBytes() {
    static const std::string bytes = [] {
        std::mt19937_64 rng(7);
        std::vector<uint8_t> pixels(375 * 1024);
        for (auto& b : pixels) b = static_cast<uint8_t>(rng());
        std::string imageURL = "data:image/png;base64," + base::base64Encode(pixels);
        std::string s = R"({"version":7,"activeLayout":0,"fileNames":["a.fcs","b.fcs"],"layouts":[)";
        for (int page = 0; page < 4; ++page) {
            if (page) s += ',';
            s += R"({"id":"lay)" + std::to_string(page) + R"(","name":"Layout )" + std::to_string(page + 1) +
                 R"(","paper":"794x1123","items":[)";
            for (int i = 0; i < 6; ++i) {
                if (i) s += ',';
                s += R"({"id":"p)" + std::to_string(i) + R"(","x":)" + std::to_string(20 + i * 120) +
                     R"(,"y":40,"w":110,"h":110,"fileId":"a.fcs","xChan":0,"yChan":1,"graphType":"dot"})";
            }
            s += R"(],"annots":[)";
            for (int i = 0; i < 25; ++i) {
                if (i) s += ',';
                s += R"({"id":"a)" + std::to_string(i) + R"(","type":"image","x":10.5,"y":20.25,"w":300,"h":200,)";
                s += R"("dataUrl":")" + imageURL + R"(","imgPxW":640,"imgPxH":480})";
            }
            s += "]}";
        }
        s += "]}";
        return s;
    }();
    return bytes;
}

void BM_WorkspaceDecode(benchmark::State& state) {
    const std::string& bytes = workspaceBytes();
    for (auto _ : state) {
        Workspace w = RiduCodec::decode(bytes);
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_WorkspaceDecode)->Unit(benchmark::kMillisecond);

void BM_WorkspaceEncode(benchmark::State& state) {
    Workspace w = RiduCodec::decode(workspaceBytes());
    for (auto _ : state) {
        std::string out = RiduCodec::encode(w);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * workspaceBytes().size()));
}
BENCHMARK(BM_WorkspaceEncode)->Unit(benchmark::kMillisecond);

void BM_TreeParseOnly(benchmark::State& state) {
    const std::string& bytes = workspaceBytes();
    for (auto _ : state) {
        JSONValue v = parseJSON(bytes);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_TreeParseOnly)->Unit(benchmark::kMillisecond);

// The reference.
void BM_NlohmannParse(benchmark::State& state) {
    const std::string& bytes = workspaceBytes();
    for (auto _ : state) {
        auto j = nlohmann::json::parse(bytes);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

// 20,000 paths and texts as a page import brings them, each with a dozen
// keys and a few the record does not know.
const std::string& shapesBytes() {
    static const std::string bytes = [] {
        std::string s = "[";
        for (int i = 0; i < 20000; ++i) {
            if (i) s += ',';
            const std::string n = std::to_string(i);
            if (i % 4 == 3) {
                s += R"({"id":"t)" + n + R"(","type":"text","x":)" + n + R"(,"y":12.5,"w":80,"h":14,"text":"word )" + n +
                     R"(","textSize":9.5,"textColor":"#202020","fontName":"Helvetica","autoWidth":true,"z":)" + n +
                     R"(,"_pdfPage":1})";
            } else {
                s += R"({"id":"p)" + n + R"(","type":"path","x":)" + n +
                     R"(,"y":3,"w":40,"h":30,"color":"#000000","size":0.5,"fillColor":"#e0e0e0","closed":true,"z":)" + n +
                     R"(,"points":[[0,0],[40,0],[40,30],[0,30]],"_pdfPage":1,"_pdfKind":"fill"})";
            }
        }
        return s + "]";
    }();
    return bytes;
}

void BM_ShapesDecode(benchmark::State& state) {
    for (auto _ : state) {
        JSONValue v = parseJSON(shapesBytes());
        std::vector<Annotation> shapes;
        shapes.reserve(v.ifArray()->size());
        coding::Path path;
        for (JSONValue& e : *v.ifArray()) shapes.push_back(Annotation::decode(e, path));
        benchmark::DoNotOptimize(shapes);
    }
}
BENCHMARK(BM_ShapesDecode)->Unit(benchmark::kMillisecond);

// The reference: the parse alone.
void BM_ShapesParseOnly(benchmark::State& state) {
    for (auto _ : state) {
        JSONValue v = parseJSON(shapesBytes());
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ShapesParseOnly)->Unit(benchmark::kMillisecond);

}  // namespace
