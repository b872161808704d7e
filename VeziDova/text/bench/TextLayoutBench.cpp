// Laying out 10,000 rich-text boxes (40 to 200 characters, a tenth Japanese,
// 200 px wide, with bold, coloured and superscript runs) once the metric
// caches are warm. Target: under 50 ms on one thread.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "VeziDova/text/TextLayout.h"

namespace {

std::vector<TextLayout::Model> makeBoxes(size_t count) {
    std::mt19937 rng(7);
    const std::vector<std::string> latin = {"cells", "CD4", "gate", "of", "the", "population", "sample", "median",
                                            "x", "positive", "T", "count", "and", "in", "lymphocytes"};
    const std::vector<std::string> japanese = {"細胞", "集団", "の", "陽性", "ゲート", "サンプル", "中央値", "と",
                                               "割合", "全体"};
    const std::vector<std::string> colors = {"#d62728", "#1f77b4", "#2ca02c", "#000000"};
    std::vector<TextLayout::Model> boxes;
    boxes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const bool jp = i % 10 == 0;
        const size_t target = std::uniform_int_distribution<size_t>(40, 200)(rng);
        std::string html;
        size_t chars = 0;
        while (chars < target) {
            const auto& words = jp ? japanese : latin;
            const std::string& w = words[rng() % words.size()];
            chars += jp ? w.size() / 3 : w.size() + 1;
            switch (rng() % 8) {
                case 0: html += "<b>" + w + "</b>"; break;
                case 1: html += "<span style=\"color:" + colors[rng() % colors.size()] + "\">" + w + "</span>"; break;
                case 2: html += "<sup>" + w + "</sup>"; break;
                default: html += w; break;
            }
            if (!jp) html += ' ';
        }
        TextLayout::Model m;
        m.html = "<span>" + html + "</span>";
        m.text = html;
        m.autoWidth = false;
        m.w = 200;
        m.sizePt = 10;
        boxes.push_back(std::move(m));
    }
    return boxes;
}

void BM_LayoutRichBoxes(benchmark::State& state) {
    const std::vector<TextLayout::Model> boxes = makeBoxes(10000);
    for (const auto& m : boxes) benchmark::DoNotOptimize(TextLayout::layout(m));  // warm the caches
    for (auto _ : state) {
        for (const auto& m : boxes) benchmark::DoNotOptimize(TextLayout::layout(m));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
}
BENCHMARK(BM_LayoutRichBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
