// Any bytes as rich-text markup: the reader never fails, layout of the result
// stays finite, and the runs it reads, written back by the codec, read back
// the same (for colours and sizes the writer can carry exactly).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/RichMarkup.h"
#include "VeziDova/text/RichTextCodec.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/UnderlineStyle.h"

namespace {

// Fixed-advance metrics: fuzzing exercises the text code, not the fonts.
void installFakeFonts() {
    NativeFontFunctions f;
    f.charAdvance = [](int32_t, bool, bool, char32_t c, double px) { return c < 0x3000 ? px * 0.5 : px; };
    f.textMetrics = [](int32_t, bool, bool, double px) { return AscentDescent{px * 0.8, px * 0.2}; };
    f.outlineMetrics = [](int32_t, bool, bool, double) { return UnderlineMetrics{0, 0}; };
    f.addMemory = [](const std::shared_ptr<const std::vector<uint8_t>>&) { return false; };
    f.faceCharAdvance = [](const std::u16string&, char32_t, double) { return -1.0; };
    f.faceTextMetrics = [](const std::u16string&, double) -> std::optional<AscentDescent> { return std::nullopt; };
    AnnotFontResolver::resetForTesting(f);
}

// A colour the writer carries unchanged: no semicolon, no blanks at the ends, not empty.
std::string carriable(const std::string& color) {
    if (color.empty() || color.find(';') != std::string::npos) return "#123456";
    const unsigned char first = static_cast<unsigned char>(color.front());
    const unsigned char last = static_cast<unsigned char>(color.back());
    if (first <= 0x20 || last <= 0x20 || first >= 0x80 || last >= 0x80) return "#123456";
    return color;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (installFakeFonts(), true);
    (void)installed;
    const std::string_view markup(reinterpret_cast<const char*>(data), size);

    TextLayout::Model model;
    model.html = std::string(markup);
    model.autoWidth = (size & 1) != 0;
    model.w = 120;
    const TextLayout::Result result = TextLayout::layoutCore(model);
    auto provider = AnnotFontResolver::shared();
    for (const auto& run : result.runsLocal) {
        if (!std::isfinite(run.lx) || !std::isfinite(run.ly) || !std::isfinite(run.px)) std::abort();
        (void)UnderlineStyle::rects(run, *provider);
    }
    if (!std::isfinite(result.bh)) std::abort();

    const auto lines = TextLayout::parseMarkupRuns(model, markup);
    if (!lines) return 0;
    std::vector<TextLayout::FlatRun> runs;
    TextLayout::RunLines expected;
    for (size_t i = 0; i < lines->size(); ++i) {
        if (i > 0) runs.push_back({"\n", "#000", false, false, std::nullopt, 12, std::nullopt});
        expected.emplace_back();
        for (const auto& r : (*lines)[i]) {
            // Whole sizes are written exactly.
            const double sizePt = std::min(std::max(std::round(r.sizePt), 1.0), 1000.0);
            TextLayout::FlatRun flat{r.text, carriable(r.color), r.bold, r.italic, r.underline, sizePt, r.script};
            if (flat.script && *flat.script != "sup" && *flat.script != "sub") flat.script.reset();
            expected.back().push_back({flat.text, flat.color, flat.bold, flat.italic,
                                       UnderlineStyle::normalize(flat.underline), flat.sizePt, flat.script});
            runs.push_back(std::move(flat));
        }
    }
    TextLayout::Model again;
    again.sizePt = expected.empty() || expected.front().empty() ? 12 : expected.front().front().sizePt;
    for (const auto& line : expected) {
        if (!line.empty()) {
            again.sizePt = line.front().sizePt;
            break;
        }
    }
    const auto reread = TextLayout::parseMarkupRuns(again, RichTextCodec::html(runs));
    // Trailing empty lines carry nothing the writer can express beyond "<br>".
    if (!reread || *reread != expected) std::abort();
    return 0;
}
