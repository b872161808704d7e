// Laying out 10,000 rich-text boxes (40 to 200 characters, a tenth Japanese,
// 200 px wide, with bold, coloured and superscript runs) once the metric
// caches are warm. Target: under 50 ms on one thread. The same boxes in
// Hebrew and Arabic (half each, Latin words among them), which are shaped
// and reordered, beside them.
//
// The boxes are measured with the fonts of the machine (the font layer, not a
// test double); the benchmark refuses to run when they are missing, since the
// figure would then time layout without real metrics.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/TextLayout.h"

namespace {

constexpr size_t kBoxes = 10000;
constexpr size_t kMinCharacters = 40;
constexpr size_t kMaxCharacters = 200;

struct Box {
    TextLayout::Model model;
    size_t characters = 0;
};

// Words of one script, each character a separate string so that a word can
// be cut at the box's length.
using Word = std::vector<std::string>;

Word latinWord(const std::string& w) {
    Word out;
    for (char c : w) out.emplace_back(1, c);
    return out;
}

Word japaneseWord(const std::string& w) {
    Word out;
    for (size_t i = 0; i < w.size(); i += 3) out.push_back(w.substr(i, 3));
    return out;
}

// A word of a two-byte script (Hebrew, Arabic), one character a string.
Word twoByteWord(const std::string& w) {
    Word out;
    for (size_t i = 0; i < w.size(); i += 2) out.push_back(w.substr(i, 2));
    return out;
}

enum class Scripts { latinAndJapanese, rightToLeft };

// Every box has exactly its drawn number of characters (markup not counted):
// words, a space after each Latin word, the last word cut short if need be.
// About three words in eight are bold, coloured or superscript. Right-to-left
// boxes are Hebrew or Arabic by turns, a fifth of their words Latin.
std::vector<Box> makeBoxes(size_t count, Scripts scripts = Scripts::latinAndJapanese) {
    std::mt19937 rng(7);
    std::vector<Word> latin;
    for (const char* w : {"cells", "CD4", "gate", "of", "the", "population", "sample", "median", "x", "positive", "T",
                          "count", "and", "in", "lymphocytes"}) {
        latin.push_back(latinWord(w));
    }
    std::vector<Word> japanese;
    for (const char* w : {"細胞", "集団", "の", "陽性", "ゲート", "サンプル", "中央値", "と", "割合", "全体"}) {
        japanese.push_back(japaneseWord(w));
    }
    std::vector<Word> hebrew, arabic;
    for (const char* w : {"תאים", "אוכלוסייה", "של", "חיובי", "שער", "דגימה", "חציון", "ספירה", "ו", "לימפוציטים"})
        hebrew.push_back(twoByteWord(w));
    for (const char* w : {"خلايا", "مجموعة", "من", "إيجابي", "بوابة", "عينة", "الوسيط", "عدد", "و", "اللمفاويات"})
        arabic.push_back(twoByteWord(w));
    const std::vector<std::string> colors = {"#d62728", "#1f77b4", "#2ca02c", "#000000"};
    std::vector<Box> boxes;
    boxes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const bool rtl = scripts == Scripts::rightToLeft;
        const bool jp = !rtl && i % 10 == 0;
        const std::vector<Word>& own = rtl ? (i % 2 == 0 ? hebrew : arabic) : jp ? japanese : latin;
        const size_t target = std::uniform_int_distribution<size_t>(kMinCharacters, kMaxCharacters)(rng);
        std::string html;
        std::string plain;
        size_t chars = 0;
        while (chars < target) {
            const auto& words = rtl && rng() % 5 == 0 ? latin : own;
            const Word& word = words[rng() % words.size()];
            std::string w;
            for (size_t k = 0; k < word.size() && chars < target; ++k, ++chars) w += word[k];
            switch (rng() % 8) {
                case 0: html += "<b>" + w + "</b>"; break;
                case 1: html += "<span style=\"color:" + colors[rng() % colors.size()] + "\">" + w + "</span>"; break;
                case 2: html += "<sup>" + w + "</sup>"; break;
                default: html += w; break;
            }
            plain += w;
            if (!jp && chars < target) {
                html += ' ';
                plain += ' ';
                ++chars;
            }
        }
        Box box;
        box.model.html = "<span>" + html + "</span>";
        box.model.text = plain;
        box.model.autoWidth = false;
        box.model.w = 200;
        box.model.sizePt = 10;
        box.characters = chars;
        boxes.push_back(std::move(box));
    }
    return boxes;
}

void layOutBoxes(benchmark::State& state, Scripts scripts) {
    // The font layer's own resolver, whatever was installed before.
    AnnotFontResolver::resetForTesting();
    if (!(AnnotFontResolver::shared()->advance(0, false, false, 'A', 16) > 0) ||
        !(AnnotFontResolver::shared()->advance(1, false, false, U'\u7D30', 16) > 0)) {
        state.SkipWithError("the font layer measures nothing: fonts for the Arial and Yu Gothic UI slots are missing");
        return;
    }
    const std::vector<Box> boxes = makeBoxes(kBoxes, scripts);
    size_t characters = 0;
    for (const Box& box : boxes) {
        characters += box.characters;
        // Warm the metric caches; every box must come out as laid-out runs.
        if (TextLayout::layout(box.model).runsLocal.empty()) {
            state.SkipWithError("a box laid out without runs");
            return;
        }
    }
    for (auto _ : state) {
        for (const Box& box : boxes) benchmark::DoNotOptimize(TextLayout::layout(box.model));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
    state.counters["characters"] = static_cast<double>(characters);
}
void BM_LayoutRichBoxes(benchmark::State& state) { layOutBoxes(state, Scripts::latinAndJapanese); }
BENCHMARK(BM_LayoutRichBoxes)->Unit(benchmark::kMillisecond);

void BM_LayoutRightToLeftBoxes(benchmark::State& state) { layOutBoxes(state, Scripts::rightToLeft); }
BENCHMARK(BM_LayoutRightToLeftBoxes)->Unit(benchmark::kMillisecond);

}  // namespace
