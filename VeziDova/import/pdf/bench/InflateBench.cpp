// Inflating a 100 MB stream, with zlib's inflate measured in the same run as
// the reference. The goal is to stay within 1.5 times zlib's time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "VeziDova/codecs/Inflate.h"

namespace {

constexpr size_t kPlainSize = 100u << 20;

// Text-like content with the mix a PDF content stream or an XML part has:
// repeated operators and tags, numbers that vary, occasional binary runs.
std::vector<uint8_t> makePlain() {
    static const char* const tokens[] = {"q ",       "Q ",         "cm\n",        "re f\n",   "BT ",
                                         "ET\n",     "/F1 12 Tf ", "(Hello) Tj ", "<a:t>",    "</a:t>",
                                         "<a:rPr ",  "lang=\"en\"", "/>",          "0 0 1 rg ", " m ",
                                         " l S\n",   "stream\n",   "endstream\n", "obj\n",    "endobj\n"};
    std::mt19937_64 rng(42);
    std::vector<uint8_t> out;
    out.reserve(kPlainSize);
    while (out.size() < kPlainSize) {
        uint64_t r = rng();
        switch (r % 8) {
            case 0:
            case 1: {
                std::string n = std::to_string((r >> 8) % 100000) + "." + std::to_string((r >> 32) % 100) + " ";
                out.insert(out.end(), n.begin(), n.end());
                break;
            }
            case 2:
                if ((r >> 8) % 50 == 0)
                    for (int i = 0; i < 64; ++i) out.push_back(uint8_t(rng()));
                break;
            default: {
                const char* t = tokens[(r >> 8) % std::size(tokens)];
                while (*t) out.push_back(uint8_t(*t++));
                break;
            }
        }
    }
    out.resize(kPlainSize);
    return out;
}

struct Corpus {
    std::vector<uint8_t> plain;
    std::vector<uint8_t> compressed;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus k;
        k.plain = makePlain();
        uLongf bound = compressBound(uLong(k.plain.size()));
        k.compressed.resize(bound);
        if (compress2(k.compressed.data(), &bound, k.plain.data(), uLong(k.plain.size()), 6) != Z_OK) {
            std::fprintf(stderr, "compress2 failed\n");
            std::abort();
        }
        k.compressed.resize(bound);
        return k;
    }();
    return c;
}

void BM_InflateOurs(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        auto out = inflateZlibOrRaw(c.compressed, c.plain.size());
        if (!out || out->size() != c.plain.size()) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.plain.size()));
    state.counters["ratio"] = double(c.plain.size()) / double(c.compressed.size());
}

// zlib inflating into a buffer it is handed: as a caller that knows the size
// would use it. The buffer is allocated inside the loop, as ours is.
void BM_InflateZlib(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        std::vector<uint8_t> out(c.plain.size());
        uLongf size = uLongf(out.size());
        if (uncompress(out.data(), &size, c.compressed.data(), uLong(c.compressed.size())) != Z_OK ||
            size != c.plain.size()) {
            state.SkipWithError("zlib failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.plain.size()));
}

BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateOurs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
