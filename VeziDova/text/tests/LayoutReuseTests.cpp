// Layout keeps buffers and small caches per thread between calls (scratch
// space, derived markup styles, parsed colours, measured advances). Whatever
// came before, a layout's result must be the one a fresh process gives.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextMeasure.h"
#include "testsupport/FakeFonts.h"

namespace {

using TextLayout::Model;

class LayoutReuseTest : public testsupport::FakeFontTest {};

// Leaves size, colour and weight at the model's defaults; SizesMadeUniformMergeTheirRuns counts on
// the default of 12 pt. With autoWidth off, w is the width to wrap at.
Model markup(std::string html, double w = 120) {
    Model m;
    m.html = std::move(html);
    m.autoWidth = false;
    m.w = w;
    return m;
}

Model plain(std::string text, double w = 120) {
    Model m;
    m.text = std::move(text);
    m.autoWidth = false;
    m.w = w;
    return m;
}

// Neighbours differ in length and kind (markup, near-equal sizes, an invalid UTF-8 byte, a word of
// 5000 letters), so a layout finds buffers and caches that another sort of input has left. A new
// model needs no expected value, as the tests that use this list compare layouts with each other.
std::vector<Model> assortedModels() {
    std::vector<Model> models = {
        markup("<b>bold</b> plain <span style=\"color:#ff0000\">red</span> <sup>2</sup> words to wrap here"),
        markup("a<br>b<div>c</div><p>d</p>&amp;&#x3042;\r\ne", 40),
        markup("<span style='font-size:9pt'>x</span><span style='font-size:9.004pt'>y</span>"),
        markup("\u7D30\u80DE<b>\u96C6\u56E3</b>\u306E<span style=\"color:#1f77b4\">\u967D\u6027</span>", 30),
        markup("e\u0301 combining <u>marks</u> and \xff bytes", 50),
        plain("plain text that is long enough to wrap over several lines", 60),
        plain("averyveryverylongwordthatmustbecut and\r\nmore", 30),
        plain(std::string(5000, 'x') + " huge text that outgrows the kept buffers"),
    };
    Model noWrap = markup("<i>no</i> wrap <b>at all</b> in this box", 20);
    noWrap.noWrap = true;
    models.push_back(noWrap);
    Model autoWidth = markup("auto <b>width</b><br>second line");
    autoWidth.autoWidth = true;
    autoWidth.align = "center";
    models.push_back(autoWidth);
    // Font, colour and opacity come from the model here and not from markup, so a base style kept
    // from the model before would show.
    Model mono = plain("mono spaced", 200);
    mono.mono = true;
    mono.color = "rgb(1,2,3)";
    mono.opacity = 0.5;
    models.push_back(mono);
    return models;
}

TEST_F(LayoutReuseTest, ResultsDoNotDependOnEarlierLayouts) {
    const std::vector<Model> models = assortedModels();
    std::vector<TextLayout::Result> first;
    for (const Model& m : models) first.push_back(TextLayout::layout(m));
    // Again backwards, each after a different predecessor, then forwards with
    // every model twice in a row.
    for (size_t k = models.size(); k-- > 0;) EXPECT_EQ(TextLayout::layout(models[k]), first[k]) << k;
    // The second call of a pair finds the state just as the same model left it, which shows up
    // anything that is added to instead of replaced.
    for (size_t k = 0; k < models.size(); ++k) {
        EXPECT_EQ(TextLayout::layout(models[k]), first[k]) << k;
        EXPECT_EQ(TextLayout::layout(models[k]), first[k]) << k;
    }
}

TEST_F(LayoutReuseTest, ThreadsLayingOutAtOnceAgree) {
    const std::vector<Model> models = assortedModels();
    std::vector<TextLayout::Result> expected;
    for (const Model& m : models) expected.push_back(TextLayout::layout(m));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop changes it while threads run. The rest is captured by
        // reference and has to live until the joins below; the workers just count mismatches, and
        // the total is checked after them.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (size_t k = 0; k < models.size(); ++k) {
                    // Threads in step work on different models: with 11 models, thread 1 in round
                    // 2 starts at index 3 and thread 2 at index 4, and the modulo takes both back
                    // to 0 after index 10.
                    const size_t at = (k + static_cast<size_t>(t) + static_cast<size_t>(round)) % models.size();
                    if (!(TextLayout::layout(models[at]) == expected[at])) ++wrong;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(LayoutReuseTest, DerivedStylesFollowTheStyleTheyAreOpenedIn) {
    // The same styled span in boxes of different colour and weight.
    const std::string html = "<span style=\"font-style:italic\">x</span><b><span style=\"font-style:italic\">y</span></b>";
    Model red = markup(html);
    red.color = "#ff0000";
    Model blueBold = markup(html);
    blueBold.color = "#0000ff";
    blueBold.bold = true;
    // In the second round red comes right after blueBold with the same markup. A derived style
    // found by its attribute text alone would bring back blue, or bold for the first run.
    for (int round = 0; round < 2; ++round) {
        const auto r = TextLayout::layout(red);
        ASSERT_EQ(r.runsLocal.size(), 2u);
        EXPECT_EQ(r.runsLocal[0].color, (TextLayout::RGBA{1, 0, 0, 1}));
        EXPECT_TRUE(r.runsLocal[0].italic);
        EXPECT_FALSE(r.runsLocal[0].bold);
        EXPECT_TRUE(r.runsLocal[1].bold);
        const auto b = TextLayout::layout(blueBold);
        ASSERT_EQ(b.runsLocal.size(), 1u);  // both runs bold italic blue: one run
        EXPECT_EQ(b.runsLocal[0].text, "xy");
        EXPECT_EQ(b.runsLocal[0].color, (TextLayout::RGBA{0, 0, 1, 1}));
    }
}

TEST_F(LayoutReuseTest, ParsedColoursKeepTheirOpacity) {
    Model m = markup("<span style=\"color:#00ff00\">a</span>");
    for (double opacity : {1.0, 0.5, 0.25, 1.0}) {
        // The opacity becomes the colour's alpha, so 0.5 expects {0, 1, 0, 0.5}. Going back to 1.0
        // at the end shows that the colour parsed from the same text has not kept 0.25.
        m.opacity = opacity;
        EXPECT_EQ(TextLayout::layout(m).runsLocal.at(0).color, (TextLayout::RGBA{0, 1, 0, static_cast<float>(opacity)}));
    }
}

TEST_F(LayoutReuseTest, SizesMadeUniformMergeTheirRuns) {
    // Sizes within 0.01 pt follow the model's size, and the runs then merge.
    const auto lines = TextLayout::runLines(markup("<span style='font-size:9pt'>a</span><span style='font-size:9.004pt'>b</span>"));
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->lines.size(), 1u);
    ASSERT_EQ(lines->lines[0].size(), 1u);
    EXPECT_EQ(lines->lines[0][0].text, "ab");
    EXPECT_EQ(lines->lines[0][0].sizePt, 12);
}

TEST_F(LayoutReuseTest, RunsOfAParagraphApartInTheBufferAreJoined) {
    using namespace TextLayout::detail;
    const Model model = markup("", 300);
    Measurer m(model);
    // "ab" and "cd" in one paragraph, stored with a gap between them.
    RunText text;
    // The spans below hold begin, end and style index: {0, 2, 0} is "ab" and {4, 6, 1} is "cd",
    // while "--" belongs to neither. Joining them as one range from 0 to 6 would pull the gap into
    // the text.
    text.text = "ab--cd";
    // Two entries with equal values: the runs can join only if styles are compared by value, as
    // the indexes 0 and 1 differ.
    text.styles.push_back({"", "#000", false, false, std::nullopt, 12, std::nullopt});
    text.styles.push_back({"", "#000", false, false, std::nullopt, 12, std::nullopt});
    text.classify();
    SpanLines paragraphs;
    paragraphs.spans = {{0, 2, 0}, {4, 6, 1}};
    paragraphs.endLine();
    SpanLines out;
    std::vector<RunSpan> joined;
    wrapSpans(m, model, text, paragraphs, out, joined);
    const TextLayout::RunLines lines = toRunLines(text, out);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 1u);
    EXPECT_EQ(lines[0][0].text, "abcd");
}

}  // namespace
