// Our JPEG decoder against libjpeg-turbo on the same 24-megapixel picture,
// saved as a baseline and as a progressive file (libjpeg's own progression),
// made at start-up with libjpeg's encoder. Both decode into a freshly
// allocated pixel buffer each time, as the PDF importer does. The allocator is
// told to keep freed buffers, so that the kernel's cost of handing out fresh
// pages (which both would pay alike, and which swamps decoding on some virtual
// machines) stays out of the comparison. Target: ours within 4× of
// libjpeg-turbo's time for each file ("ratio" of BM_RatioToLibjpegTurbo).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "VeziDova/codecs/JPEGDecoder.h"
#include "testsupport/JpegWriter.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photograph-like picture: smooth shading, a few hard edges and some grain,
// so that the file has the mix of flat and busy blocks real pictures have.
std::vector<uint8_t> makePicture() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double fx = x / static_cast<double>(kWidth), fy = y / static_cast<double>(kHeight);
            double r = 120 + 90 * std::sin(6.0 * fx + 2.0 * fy);
            double g = 110 + 80 * std::cos(4.0 * fy - 3.0 * fx);
            double b = 100 + 60 * std::sin(9.0 * fx * fy);
            if (((x / 400) + (y / 300)) % 5 == 0) {
                r = 255 - r;
                b = 40;
            }
            if ((x - 3000) * (x - 3000) + (y - 2000) * (y - 2000) < 900 * 900) g += 50 * std::sin(x * 0.05) * std::cos(y * 0.07);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            const double v[3] = {r, g, b};
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(v[c] + grain(rng), 0.0, 255.0));
        }
    }
    return rgb;
}

// libjpeg's defaults: YCbCr 4:2:0.
std::vector<uint8_t> encode(const std::vector<uint8_t>& rgb, bool progressive) {
    return testsupport::jpegFromRgb(rgb, kWidth, kHeight, 90, progressive);
}

std::vector<uint8_t> decodeWithLibjpeg(const std::vector<uint8_t>& file, J_DCT_METHOD method);

struct TestFiles {
    std::vector<uint8_t> baseline, progressive;
};

const TestFiles& testFiles() {
    static const TestFiles files = [] {
#if defined(__GLIBC__)
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
        const auto rgb = makePicture();
        TestFiles f{encode(rgb, false), encode(rgb, true)};
        // Both decoders once, so that the heap already holds their buffers.
        for (const auto* file : {&f.baseline, &f.progressive}) {
            auto ours = JPEGDecoder::decode(*file);
            auto theirs = decodeWithLibjpeg(*file, JDCT_ISLOW);
            benchmark::DoNotOptimize(ours);
            benchmark::DoNotOptimize(theirs.data());
        }
        return f;
    }();
    return files;
}

const std::vector<uint8_t>& testFile(bool progressive) {
    return progressive ? testFiles().progressive : testFiles().baseline;
}

std::vector<uint8_t> decodeWithLibjpeg(const std::vector<uint8_t>& file, J_DCT_METHOD method) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.dct_method = method;
    cinfo.do_fancy_upsampling = TRUE;  // the triangle filter, as our decoder upsamples
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    std::vector<uint8_t> pixels(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &pixels[cinfo.output_scanline * stride];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

void BM_OrvantaDecode(benchmark::State& state, bool progressive) {
    const auto& file = testFile(progressive);
    for (auto _ : state) {
        auto image = JPEGDecoder::decode(file);
        if (!image) {
            state.SkipWithError("decoder gave nothing");
            return;
        }
        benchmark::DoNotOptimize(image->pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK_CAPTURE(BM_OrvantaDecode, baseline, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrvantaDecode, progressive, true)->Unit(benchmark::kMillisecond);

// The check the PDF import makes of a file it keeps as it is, against the
// decode above: the entropy-coded data read through, no samples.
void BM_OrvantaCheck(benchmark::State& state, bool progressive) {
    const auto& file = testFile(progressive);
    for (auto _ : state) {
        auto frame = JPEGDecoder::check(file);
        if (!frame) {
            state.SkipWithError("the check refused the file");
            return;
        }
        benchmark::DoNotOptimize(frame->width);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK_CAPTURE(BM_OrvantaCheck, baseline, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrvantaCheck, progressive, true)->Unit(benchmark::kMillisecond);

void BM_LibjpegTurboDecode(benchmark::State& state, bool progressive) {
    const auto& file = testFile(progressive);
    const auto method = static_cast<J_DCT_METHOD>(state.range(0));
    for (auto _ : state) {
        auto pixels = decodeWithLibjpeg(file, method);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}
BENCHMARK_CAPTURE(BM_LibjpegTurboDecode, baseline, false)->Arg(JDCT_ISLOW)->Arg(JDCT_FLOAT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibjpegTurboDecode, progressive, true)->Arg(JDCT_ISLOW)->Arg(JDCT_FLOAT)->Unit(benchmark::kMillisecond);

// Both decoders in alternation within each iteration, so that load on the
// machine affects them alike; "ratio" is our time over libjpeg-turbo's
// (integer IDCT, its default).
void BM_RatioToLibjpegTurbo(benchmark::State& state, bool progressive) {
    const auto& file = testFile(progressive);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto image = JPEGDecoder::decode(file);
        const auto t1 = std::chrono::steady_clock::now();
        auto pixels = decodeWithLibjpeg(file, JDCT_ISLOW);
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(image);
        benchmark::DoNotOptimize(pixels.data());
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["target"] = 4.0;
}
BENCHMARK_CAPTURE(BM_RatioToLibjpegTurbo, baseline, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_RatioToLibjpegTurbo, progressive, true)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
