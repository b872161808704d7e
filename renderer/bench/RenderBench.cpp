// Frame cost of the software render device on a 1024 x 1024 target holding
// a density tile and a dot tile of a million events, each drawn at display
// scale 2 with its frame, gate outlines and tick labels. The argument is the
// worker count of the pool; the calling thread draws bands as well.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "base/Dispatch.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TileSubmission.h"
#include "renderer/WinGlyphAtlas.h"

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
void addFrame(Scene& s, PlotGPUData& d) {
    const PlotGPUData::Area a = d.plotArea;
    std::vector<GeomVertexGPU> frame;
    const Float4 ink{0.2f, 0.2f, 0.2f, 1};
    addQuad(frame, a.x - 1, a.y - 1, a.x + a.w + 1, a.y, ink);
    addQuad(frame, a.x - 1, a.y + a.h, a.x + a.w + 1, a.y + a.h + 1, ink);
    addQuad(frame, a.x - 1, a.y, a.x, a.y + a.h, ink);
    addQuad(frame, a.x + a.w, a.y, a.x + a.w + 1, a.y + a.h, ink);
    for (int i = 0; i <= 10; ++i) {
        const float x = a.x + a.w * float(i) / 10, y = a.y + a.h * float(i) / 10;
        addQuad(frame, x - 0.5f, a.y + a.h + 1, x + 0.5f, a.y + a.h + 6, ink);
        addQuad(frame, a.x - 6, y - 0.5f, a.x - 1, y + 0.5f, ink);
    }
    d.frameGeomBuffer = s.backend->makeBuffer(frame);
    d.frameGeomVertexCount = int64_t(frame.size());

    std::vector<GeomVertexGPU> gates;
    for (int g = 0; g < 4; ++g) {
        const float x0 = a.x + 20 + float(g) * 50, y0 = a.y + 40 + float(g) * 90;
        const Float4 c{1, 0.2f * float(g), 0, 0.8f};
        addQuad(gates, x0, y0, x0 + 40, y0 + 1.5f, c);
        addQuad(gates, x0, y0 + 60, x0 + 40, y0 + 61.5f, c);
        addQuad(gates, x0, y0, x0 + 1.5f, y0 + 61.5f, c);
        addQuad(gates, x0 + 38.5f, y0, x0 + 40, y0 + 61.5f, c);
    }
    d.gateGeomBuffer = s.backend->makeBuffer(gates);
    d.gateGeomVertexCount = int64_t(gates.size());

    std::vector<GlyphVertexGPU> glyphs;
    for (int i = 0; i <= 10; ++i) {
        float x = a.x + a.w * float(i) / 10 - 8;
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
    QVSurface surface{nullptr, [](void*, const uint8_t*, int32_t, int32_t) -> int32_t { return 0; }};
    auto swapchain = s.backend->makeSwapchain(&surface, kTarget, kTarget);
    if (!swapchain) {
        state.SkipWithError("no swap chain");
        return;
    }
    base::setWorkerCountForTesting(size_t(state.range(0)));
    const Float4 window{233 / 255.f, 237 / 255.f, 241 / 255.f, 1};
    for (auto _ : state) {
        if (!swapchain->presentTiles(s.tiles, s.atlas.get(), window)) state.SkipWithError("present failed");
    }
    base::setWorkerCountForTesting(0);
}
BENCHMARK(BM_PresentTiles)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
