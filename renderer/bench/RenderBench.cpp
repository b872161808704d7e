// Frame cost of the software render device.
//
// BM_RenderTilesToRGBA / BM_PresentTiles: a 1024 x 1024 target holding a
// density tile and a dot tile of a million events, each drawn at display
// scale 2 with its frame, gate outlines and tick labels. The argument is the
// thread count of the device (the pool's worker count, the calling thread
// included).
//
// BM_TileGrid / BM_MillionDots: 1400 x 900 window frames presented through a
// swap chain with the device's multisampling (4 samples): 500 small plot
// tiles of 200 dots each with their frames, and one tile of a million dots.
// The argument is the thread count; 1 is the single-threaded reference, run
// first, and the later runs report its median over theirs ("speedup") and
// fail when their frame differs from the reference frame by a single byte.
// Each run reports the median frame time ("median_ms").
//
// With ORV_RENDER_BENCH_DUMP set to a directory, the first frame of every
// swap-chain run is written there as raw RGBA bytes (<scene>-<threads>.rgba),
// so that frames can be compared byte for byte across changes of the
// rasteriser.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/Dispatch.h"
#include "base/Hash.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TileSubmission.h"
#include "renderer/WinGlyphAtlas.h"
#include "testsupport/BenchProcessors.h"

namespace {

constexpr int64_t kTarget = 1024;
constexpr int64_t kDots = 1'000'000;
constexpr float kTileW = 256;  // tile pixels; each tile is drawn 512 x 1024 device pixels
constexpr float kTileH = 512;

void addQuad(std::vector<GeomVertexGPU>& out, float x0, float y0, float x1, float y1, Float4 c) {
    for (Float2 p : {Float2{x0, y0}, Float2{x1, y0}, Float2{x0, y1}, Float2{x1, y0}, Float2{x1, y1}, Float2{x0, y1}})
        out.emplace_back(p, c);
}

struct Scene {
    std::shared_ptr<D3D11RenderBackend> backend;
    std::shared_ptr<WinGlyphAtlas> atlas;
    std::vector<PlacedTile> tiles;
};

// Frame rectangle, ticks, a few gate outlines and tick labels, as a plot
// frame builder would lay them out.
void addFrame(Scene& s, PlotGPUData& d, int ticks = 10, int gateCount = 4) {
    const PlotGPUData::Area a = d.plotArea;
    std::vector<GeomVertexGPU> frame;
    const Float4 ink{0.2f, 0.2f, 0.2f, 1};
    addQuad(frame, a.x - 1, a.y - 1, a.x + a.w + 1, a.y, ink);
    addQuad(frame, a.x - 1, a.y + a.h, a.x + a.w + 1, a.y + a.h + 1, ink);
    addQuad(frame, a.x - 1, a.y, a.x, a.y + a.h, ink);
    addQuad(frame, a.x + a.w, a.y, a.x + a.w + 1, a.y + a.h, ink);
    for (int i = 0; i <= ticks; ++i) {
        const float x = a.x + a.w * float(i) / float(ticks), y = a.y + a.h * float(i) / float(ticks);
        addQuad(frame, x - 0.5f, a.y + a.h + 1, x + 0.5f, a.y + a.h + 6, ink);
        addQuad(frame, a.x - 6, y - 0.5f, a.x - 1, y + 0.5f, ink);
    }
    d.frameGeomBuffer = s.backend->makeBuffer(frame);
    d.frameGeomVertexCount = int64_t(frame.size());

    std::vector<GeomVertexGPU> gates;
    const float gw = std::min(40.0f, a.w / 4), gh = std::min(61.5f, a.h / 2);
    for (int g = 0; g < gateCount; ++g) {
        const float x0 = a.x + std::min(20 + float(g) * 50, a.w - gw), y0 = a.y + std::min(40 + float(g) * 90, a.h - gh);
        const Float4 c{1, 0.2f * float(g), 0, 0.8f};
        addQuad(gates, x0, y0, x0 + gw, y0 + 1.5f, c);
        addQuad(gates, x0, y0 + gh - 1.5f, x0 + gw, y0 + gh, c);
        addQuad(gates, x0, y0, x0 + 1.5f, y0 + gh, c);
        addQuad(gates, x0 + gw - 1.5f, y0, x0 + gw, y0 + gh, c);
    }
    d.gateGeomBuffer = s.backend->makeBuffer(gates);
    d.gateGeomVertexCount = int64_t(gates.size());

    std::vector<GlyphVertexGPU> glyphs;
    for (int i = 0; i <= ticks; ++i) {
        float x = a.x + a.w * float(i) / float(ticks) - 8;
        for (const char* ch : {"1", "0", "³"}) {
            const GlyphMetrics m = s.atlas->metrics().at(ch);
            const float w = m.width / 2, h = m.height / 2, y = a.y + a.h + 8;
            glyphs.emplace_back(Float2{x, y}, Float2{m.u0, m.v0});
            glyphs.emplace_back(Float2{x + w, y}, Float2{m.u1, m.v0});
            glyphs.emplace_back(Float2{x, y + h}, Float2{m.u0, m.v1});
            glyphs.emplace_back(Float2{x + w, y}, Float2{m.u1, m.v0});
            glyphs.emplace_back(Float2{x + w, y + h}, Float2{m.u1, m.v1});
            glyphs.emplace_back(Float2{x, y + h}, Float2{m.u0, m.v1});
            x += w;
        }
    }
    d.frameGlyphBuffer = s.backend->makeBuffer(glyphs);
    d.frameGlyphVertexCount = int64_t(glyphs.size());
}

Scene makeBase() {
    Scene s;
    s.backend = D3D11RenderBackend::init();
    s.atlas = WinGlyphAtlas::makeTickLabelAtlas();
    return s;
}

const Scene& scene() {
    static const Scene built = [] {
        Scene s;
        s.backend = D3D11RenderBackend::init();
        s.atlas = WinGlyphAtlas::makeTickLabelAtlas();
        if (!s.backend || !s.atlas) return s;
        std::mt19937 rng(11);
        std::normal_distribution<float> spread(0, 1);

        PlotGPUData density;
        density.kind = PlotGPUData::Kind::density;
        density.plotArea = {30, 20, 216, 452};
        density.tileSize = {kTileW, kTileH};
        constexpr int kRes = 256;
        std::vector<uint8_t> texels(size_t(kRes) * kRes * 4);
        for (int y = 0; y < kRes; ++y)
            for (int x = 0; x < kRes; ++x) {
                const float dx = float(x - 100) / 40, dy = float(y - 150) / 60;
                const float v = std::exp(-(dx * dx + dy * dy));
                uint8_t* t = &texels[(size_t(y) * kRes + size_t(x)) * 4];
                t[0] = uint8_t(255 * v);
                t[1] = uint8_t(120 * (1 - v));
                t[2] = uint8_t(255 * (1 - v));
                t[3] = v > 0.01f ? 255 : 0;
            }
        density.densityTexture = s.backend->makeTexture(texels, kRes, kRes);
        addFrame(s, density);

        PlotGPUData dots;
        dots.kind = PlotGPUData::Kind::dot;
        dots.plotArea = {30, 20, 216, 452};
        dots.tileSize = {kTileW, kTileH};
        dots.pointSizeCSS = 1;
        std::vector<PointVertexGPU> points;
        points.reserve(size_t(kDots));
        for (int64_t i = 0; i < kDots; ++i) {
            const bool second = i % 3 == 0;
            const float x = 30 + 216 * (second ? 0.7f : 0.35f) + spread(rng) * (second ? 15 : 30);
            const float y = 20 + 452 * (second ? 0.3f : 0.6f) + spread(rng) * (second ? 30 : 60);
            points.emplace_back(Float2{x, y}, second ? Float4{0.9f, 0.1f, 0.1f, 1} : Float4{0.1f, 0.3f, 0.9f, 1});
        }
        dots.pointBuffer = s.backend->makeBuffer(points);
        dots.pointCount = kDots;
        addFrame(s, dots);

        s.tiles = {{density, 0, 0, 512, 1024, std::nullopt}, {dots, 512, 0, 512, 1024, std::nullopt}};
        return s;
    }();
    return built;
}

struct FrameCapture {
    uint64_t hash = 0;
    bool captured = false;
    std::string dumpPath;
};

// A surface that hashes the first frame shown and writes it to dumpPath.
QVSurface captureSurface(FrameCapture& capture) {
    return QVSurface{&capture, [](void* context, const uint8_t* rgba, int32_t w, int32_t h) -> int32_t {
                         auto* c = static_cast<FrameCapture*>(context);
                         if (c->captured) return 0;
                         c->captured = true;
                         const size_t size = size_t(w) * size_t(h) * 4;
                         c->hash = base::fnv1a64(std::span<const uint8_t>(rgba, size));
                         if (!c->dumpPath.empty()) {
                             if (FILE* f = std::fopen(c->dumpPath.c_str(), "wb")) {
                                 std::fwrite(rgba, 1, size, f);
                                 std::fclose(f);
                             }
                         }
                         return 0;
                     }};
}

std::string dumpPath(const std::string& name, int64_t threads) {
    const char* dir = std::getenv("ORV_RENDER_BENCH_DUMP");
    return dir ? std::string(dir) + "/" + name + "-" + std::to_string(threads) + ".rgba" : std::string();
}

void BM_RenderTilesToRGBA(benchmark::State& state) {
    const Scene& s = scene();
    if (s.tiles.empty()) {
        state.SkipWithError("no render device or glyph atlas");
        return;
    }
    base::setWorkerCountForTesting(size_t(state.range(0)));
    for (auto _ : state) {
        auto pixels = s.backend->renderTilesToRGBA(s.tiles, s.atlas.get(), kTarget, kTarget, {1, 1, 1, 1});
        if (!pixels) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(pixels);
    }
    base::setWorkerCountForTesting(0);
    state.counters["dots/s"] = benchmark::Counter(double(kDots), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderTilesToRGBA)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PresentTiles(benchmark::State& state) {
    const Scene& s = scene();
    if (s.tiles.empty()) {
        state.SkipWithError("no render device or glyph atlas");
        return;
    }
    FrameCapture capture;
    capture.dumpPath = dumpPath("cloud", state.range(0));
    const QVSurface surface = captureSurface(capture);
    auto swapchain = s.backend->makeSwapchain(&surface, kTarget, kTarget);
    if (!swapchain) {
        state.SkipWithError("no swap chain");
        return;
    }
    base::setWorkerCountForTesting(size_t(state.range(0)));
    const Float4 window{233 / 255.f, 237 / 255.f, 241 / 255.f, 1};
    // The first frame makes the multisampled target; it is not measured.
    if (!swapchain->presentTiles(s.tiles, s.atlas.get(), window)) state.SkipWithError("present failed");
    for (auto _ : state) {
        if (!swapchain->presentTiles(s.tiles, s.atlas.get(), window)) state.SkipWithError("present failed");
    }
    base::setWorkerCountForTesting(0);
}
BENCHMARK(BM_PresentTiles)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// MARK: 1400 x 900 window frames

constexpr int64_t kWindowW = 1400;
constexpr int64_t kWindowH = 900;
constexpr int kGridCols = 25;  // 25 x 20 tiles of 56 x 45 device pixels
constexpr int kGridRows = 20;
constexpr int kGridDots = 200;

// 500 small dot plots at display scale 1 sharing one frame, gate and label
// layout, each with its own 200 dots.
const Scene& gridScene() {
    static const Scene built = [] {
        Scene s = makeBase();
        if (!s.backend || !s.atlas) return s;
        const float tw = float(kWindowW / kGridCols), th = float(kWindowH / kGridRows);
        PlotGPUData proto;
        proto.kind = PlotGPUData::Kind::dot;
        proto.plotArea = {8, 3, tw - 11, th - 14};
        proto.tileSize = {tw, th};
        proto.pointSizeCSS = 1;
        addFrame(s, proto, 4, 1);
        std::mt19937 rng(29);
        std::uniform_real_distribution<float> u(0, 1);
        std::normal_distribution<float> spread(0, 1);
        const PlotGPUData::Area a = proto.plotArea;
        for (int row = 0; row < kGridRows; ++row) {
            for (int col = 0; col < kGridCols; ++col) {
                PlotGPUData d = proto;
                std::vector<PointVertexGPU> points;
                const float cx = 0.25f + 0.5f * u(rng), cy = 0.25f + 0.5f * u(rng);
                for (int i = 0; i < kGridDots; ++i) {
                    const float x = a.x + a.w * std::clamp(cx + 0.15f * spread(rng), 0.0f, 1.0f);
                    const float y = a.y + a.h * std::clamp(cy + 0.15f * spread(rng), 0.0f, 1.0f);
                    points.emplace_back(Float2{x, y}, Float4{0.1f, 0.3f + 0.002f * float(i), 0.9f, 1});
                }
                d.pointBuffer = s.backend->makeBuffer(points);
                d.pointCount = kGridDots;
                s.tiles.push_back({d, int64_t(col) * kWindowW / kGridCols, int64_t(row) * kWindowH / kGridRows,
                                   kWindowW / kGridCols, kWindowH / kGridRows, std::nullopt});
            }
        }
        return s;
    }();
    return built;
}

// One plot filling the window at display scale 2 with a million dots in two
// dense clusters, the way a large gated population looks.
const Scene& millionScene() {
    static const Scene built = [] {
        Scene s = makeBase();
        if (!s.backend || !s.atlas) return s;
        PlotGPUData dots;
        dots.kind = PlotGPUData::Kind::dot;
        dots.plotArea = {40, 16, 640, 400};
        dots.tileSize = {float(kWindowW / 2), float(kWindowH / 2)};
        dots.pointSizeCSS = 1;
        std::mt19937 rng(17);
        std::normal_distribution<float> spread(0, 1);
        std::vector<PointVertexGPU> points;
        points.reserve(size_t(kDots));
        const PlotGPUData::Area a = dots.plotArea;
        for (int64_t i = 0; i < kDots; ++i) {
            const bool second = i % 3 == 0;
            const float x = a.x + a.w * (second ? 0.7f : 0.35f) + spread(rng) * (second ? 25 : 50);
            const float y = a.y + a.h * (second ? 0.3f : 0.6f) + spread(rng) * (second ? 20 : 40);
            points.emplace_back(Float2{x, y}, second ? Float4{0.9f, 0.1f, 0.1f, 1} : Float4{0.1f, 0.3f, 0.9f, 1});
        }
        dots.pointBuffer = s.backend->makeBuffer(points);
        dots.pointCount = kDots;
        addFrame(s, dots);
        s.tiles = {{dots, 0, 0, kWindowW, kWindowH, std::nullopt}};
        return s;
    }();
    return built;
}

// What the single-threaded reference run of a scene left for the later runs.
struct Reference {
    double medianMs = 0;
    uint64_t hash = 0;
};
std::map<std::string, Reference>& references() {
    static std::map<std::string, Reference> map;
    return map;
}

void presentScene(benchmark::State& state, const Scene& s, const std::string& name) {
    if (s.tiles.empty()) {
        state.SkipWithError("no render device or glyph atlas");
        return;
    }
    const int threads = int(state.range(0));
    FrameCapture capture;
    capture.dumpPath = dumpPath(name, threads);
    const QVSurface surface = captureSurface(capture);
    auto swapchain = s.backend->makeSwapchain(&surface, kWindowW, kWindowH);
    if (!swapchain) {
        state.SkipWithError("no swap chain");
        return;
    }
    base::setWorkerCountForTesting(size_t(threads));
    const Float4 window{233 / 255.f, 237 / 255.f, 241 / 255.f, 1};
    // The first frame makes the multisampled target; it is not measured.
    if (!swapchain->presentTiles(s.tiles, s.atlas.get(), window)) state.SkipWithError("present failed");
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!swapchain->presentTiles(s.tiles, s.atlas.get(), window)) state.SkipWithError("present failed");
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    base::setWorkerCountForTesting(0);
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    state.counters["median_ms"] = median;
    if (threads == 1) {
        references()[name] = {median, capture.hash};
        return;
    }
    const auto ref = references().find(name);
    if (ref == references().end()) return;
    if (ref->second.hash != capture.hash) state.SkipWithError("frame differs from the single-threaded frame");
    state.counters["speedup"] = ref->second.medianMs / median;
}

void BM_TileGrid(benchmark::State& state) { presentScene(state, gridScene(), "grid"); }
BENCHMARK(BM_TileGrid)->Apply(benchsupport::processorCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MillionDots(benchmark::State& state) { presentScene(state, millionScene(), "million"); }
BENCHMARK(BM_MillionDots)->Apply(benchsupport::processorCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
