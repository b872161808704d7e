// Opening a real manual (the asymptote manual: object streams, a
// cross-reference stream, some thousand Flate streams) and reading every
// object and decoding every stream on one thread. References measured in the
// same run: zlib inflating the same file's Flate streams, which the goal
// allows twice the time of, and `qpdf --check` on the file, which the open
// must beat.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "base/FileIO.h"

namespace {

const char* const kFile = "/usr/share/doc/asymptote/asymptote.pdf";

const std::optional<std::string>& fileBytes() {
    static const std::optional<std::string> bytes = base::readFile(kFile);
    return bytes;
}

// The raw data of every stream whose only filter is Flate (zlib leaves the
// predictors of some of them undone, which favours the reference).
const std::vector<std::vector<uint8_t>>& flateStreams() {
    static const std::vector<std::vector<uint8_t>> streams = [] {
        std::vector<std::vector<uint8_t>> out;
        if (!fileBytes()) return out;
        const auto doc = PDFDocument2::create(PDFBytes::copyOf(*fileBytes()));
        if (!doc) return out;
        for (const auto& entry : doc->xref()) {
            const PDFObj value = doc->object(entry.first);
            const std::vector<std::string> filters = doc->streamFilters(value);
            if (filters.size() != 1 || filters[0] != "FlateDecode") continue;
            out.push_back(value.asStream()->data.toVector());
        }
        return out;
    }();
    return streams;
}

size_t zlibInflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return 0;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    size_t produced = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (out.size() - produced < 65536) out.resize(out.size() + (size_t{1} << 20));
        z.next_out = out.data() + produced;
        z.avail_out = uInt(out.size() - produced);
        rc = inflate(&z, Z_NO_FLUSH);
        produced = out.size() - z.avail_out;
    }
    inflateEnd(&z);
    return produced;
}

void BM_OpenAndDecodeEverything(benchmark::State& state) {
    if (!fileBytes()) {
        state.SkipWithError("asymptote.pdf is missing (tools/setup.sh installs asymptote-doc)");
        return;
    }
    const PDFBytes bytes = PDFBytes::copyOf(*fileBytes());
    size_t decoded = 0;
    for (auto _ : state) {
        const auto doc = PDFDocument2::create(bytes);
        if (!doc) {
            state.SkipWithError("the file does not open");
            return;
        }
        decoded = 0;
        for (const auto& entry : doc->xref()) {
            const PDFObj value = doc->object(entry.first);
            if (value.isStream())
                if (const auto data = doc->decodeStreamData(value)) decoded += data->size();
        }
        decoded += doc->pages().size();
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["decodedMB"] = double(decoded) / 1e6;
}

void BM_ZlibInflateFlateStreams(benchmark::State& state) {
    const auto& streams = flateStreams();
    if (streams.empty()) {
        state.SkipWithError("no Flate streams (asymptote.pdf missing?)");
        return;
    }
    std::vector<uint8_t> out;
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (const auto& s : streams) total += zlibInflate(s, out);
        benchmark::DoNotOptimize(total);
    }
    state.counters["streams"] = double(streams.size());
    state.counters["decodedMB"] = double(total) / 1e6;
}

void BM_QpdfCheck(benchmark::State& state) {
    for (auto _ : state) {
        const int rc = std::system("qpdf --check /usr/share/doc/asymptote/asymptote.pdf >/dev/null 2>&1");
        if (rc != 0) {
            state.SkipWithError("qpdf --check failed or is not installed");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_OpenAndDecodeEverything)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ZlibInflateFlateStreams)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
