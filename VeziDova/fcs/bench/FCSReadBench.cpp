// Full read of a large FCS 3.1 float file (10 million events × 12 channels,
// 480 MB of events) from memory into columns, against a memcpy of the same
// bytes into freshly allocated memory as the physical reference. Both sides
// allocate fresh memory on every iteration and so pay the same first-touch
// page faults, which dominate in a virtual machine. Target: the read reaches
// at least half the memcpy throughput (the "ratio" counter of ReadVsMemcpy).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "VeziDova/fcs/FCSParser.h"
#include "testsupport/MemcpyReference.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace {

constexpr int64_t kEvents = 10'000'000;
constexpr size_t kChannels = 12;

const std::string& bigFile() {
    static const std::string file = [] {
        SyntheticFCSWriter::FCSFixture f;
        f.version = "FCS3.1";
        f.datatype = 'F';
        const char* names[kChannels] = {"FSC-A", "SSC-A", "FL1-A", "FL2-A", "FL3-A", "FL4-A",
                                        "FL5-A", "FL6-A", "FL7-A", "FL8-A", "FL9-A", "Time"};
        for (const char* n : names) f.params.push_back({.name = n});
        f.eventCount = kEvents;
        f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 2654435761u + j * 40503u) % 262144); };
        return SyntheticFCSWriter::write(f);
    }();
    return file;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_MemcpyReference(benchmark::State& state) {
    const std::string& file = bigFile();
    for (auto _ : state) copyIntoFreshMemory(file);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void BM_ReadFloatFile(benchmark::State& state) {
    const std::string& file = bigFile();
    for (auto _ : state) {
        ParsedFCS p = FCSParser::parse(file);
        benchmark::DoNotOptimize(p.data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// Both in one loop, alternating, so that they see the same machine state.
void BM_ReadVsMemcpy(benchmark::State& state) {
    const std::string& file = bigFile();
    double copySeconds = 0, readSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        copyIntoFreshMemory(file);
        const auto t1 = std::chrono::steady_clock::now();
        {
            ParsedFCS p = FCSParser::parse(file);
            benchmark::DoNotOptimize(p.data.data());
        }
        const auto t2 = std::chrono::steady_clock::now();
        copySeconds += seconds(t0, t1);
        readSeconds += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    const double bytes = static_cast<double>(file.size()) * static_cast<double>(state.iterations());
    state.counters["memcpy_GBps"] = bytes / copySeconds / 1e9;
    state.counters["read_GBps"] = bytes / readSeconds / 1e9;
    state.counters["ratio"] = copySeconds / readSeconds;
}

BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadFloatFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadVsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

}  // namespace
