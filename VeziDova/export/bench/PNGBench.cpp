// PNG encoding of an A4 page at 600 dpi against a memcpy of the same bytes,
// and CRC-32 over 256 MB against zlib's, measured in the same run. The *Ratio
// benchmarks time both sides in each iteration and report the comparison as a
// counter: png_vs_memcpy is PNG throughput over memcpy throughput (target
// ≥ 0.5), crc_time_vs_zlib our time over zlib's (target ≤ 1.5).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "VeziDova/codecs/CRC32.h"
#include "VeziDova/codecs/PNGEncoder.h"

namespace {

constexpr int64_t kWidth = 4963;   // A4 at 600 dpi
constexpr int64_t kHeight = 7019;
constexpr size_t kCrcBytes = size_t{256} << 20;

const std::vector<uint8_t>& page() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth * kHeight * 4));
        uint32_t x = 2463534242u;
        for (auto& b : p) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        return p;
    }();
    return pixels;
}

const std::vector<uint8_t>& crcData() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(kCrcBytes);
        for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        return d;
    }();
    return data;
}

// The physical floor of producing the file: a fresh buffer of the same size
// filled by one copy, as the encoder fills a fresh buffer.
void copyToFreshBuffer(const std::vector<uint8_t>& src) {
    std::unique_ptr<uint8_t[]> dst(new uint8_t[src.size()]);
    std::memcpy(dst.get(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
}

void encodePage(const std::vector<uint8_t>& src) {
    auto png = PNGEncoder::encodeRGBA(src, kWidth, kHeight, 600.0);
    benchmark::DoNotOptimize(png->data());
    benchmark::ClobberMemory();
}

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_PngEncodeA4At600(benchmark::State& state) {
    const auto& src = page();
    for (auto _ : state) encodePage(src);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_PngEncodeA4At600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyA4At600FreshBuffer(benchmark::State& state) {
    const auto& src = page();
    for (auto _ : state) copyToFreshBuffer(src);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyA4At600FreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// For information: a copy into memory that is already mapped, which no
// encoder returning a new file can match.
void BM_MemcpyA4At600WarmBuffer(benchmark::State& state) {
    const auto& src = page();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyA4At600WarmBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both sides writing into memory that is already mapped: the encoder's own
// cost against the copy it cannot avoid.
void BM_PngEncodeA4At600WarmBuffer(benchmark::State& state) {
    const auto& src = page();
    std::vector<uint8_t> out;
    PNGEncoder::encodeRGBAInto(out, src, kWidth, kHeight, 600.0);
    for (auto _ : state) {
        PNGEncoder::encodeRGBAInto(out, src, kWidth, kHeight, 600.0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_PngEncodeA4At600WarmBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngVsMemcpyRatio(benchmark::State& state) {
    const auto& src = page();
    std::vector<uint8_t> warmCopy(src.size());
    std::vector<uint8_t> warmPng;
    PNGEncoder::encodeRGBAInto(warmPng, src, kWidth, kHeight, 600.0);
    double png = 0, copy = 0, pngWarm = 0, copyWarm = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        copyToFreshBuffer(src);
        auto t1 = std::chrono::steady_clock::now();
        encodePage(src);
        auto t2 = std::chrono::steady_clock::now();
        std::memcpy(warmCopy.data(), src.data(), src.size());
        benchmark::ClobberMemory();
        auto t3 = std::chrono::steady_clock::now();
        PNGEncoder::encodeRGBAInto(warmPng, src, kWidth, kHeight, 600.0);
        benchmark::ClobberMemory();
        auto t4 = std::chrono::steady_clock::now();
        copy += seconds(t1 - t0);
        png += seconds(t2 - t1);
        copyWarm += seconds(t3 - t2);
        pngWarm += seconds(t4 - t3);
    }
    benchmark::DoNotOptimize(warmCopy.data());
    benchmark::DoNotOptimize(warmPng.data());
    state.counters["png_vs_memcpy"] = copy / png;
    state.counters["png_vs_memcpy_warm"] = copyWarm / pngWarm;
}
BENCHMARK(BM_PngVsMemcpyRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_Crc32Ours256MB(benchmark::State& state) {
    const auto& d = crcData();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(d));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32Ours256MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crc32OursTablesOnly256MB(benchmark::State& state) {
    const auto& d = crcData();
    for (auto _ : state) benchmark::DoNotOptimize(crc32UpdateUsing(Crc32Kernel::tables, 0, d));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32OursTablesOnly256MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crc32Zlib256MB(benchmark::State& state) {
    const auto& d = crcData();
    for (auto _ : state) benchmark::DoNotOptimize(::crc32_z(0, d.data(), d.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_Crc32Zlib256MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crc32VsZlibRatio(benchmark::State& state) {
    const auto& d = crcData();
    double ours = 0, tablesOnly = 0, zlib = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(crc32(d));
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(crc32UpdateUsing(Crc32Kernel::tables, 0, d));
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(::crc32_z(0, d.data(), d.size()));
        auto t3 = std::chrono::steady_clock::now();
        ours += seconds(t1 - t0);
        tablesOnly += seconds(t2 - t1);
        zlib += seconds(t3 - t2);
    }
    state.counters["crc_time_vs_zlib"] = ours / zlib;
    state.counters["tables_only_time_vs_zlib"] = tablesOnly / zlib;
}
BENCHMARK(BM_Crc32VsZlibRatio)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
