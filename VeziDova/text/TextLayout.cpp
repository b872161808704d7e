#include "VeziDova/text/TextLayout.h"

#include <bit>
#include <limits>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextFloat.h"
#include "VeziDova/text/TextLayoutCore.h"
#include "VeziDova/text/TextLayoutModel.h"
#include "base/EnumNames.h"
#include "base/Hash.h"

namespace TextLayout {

namespace {

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return r;
}

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) {
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return r;
}

void feedFloat(base::Fnv1a64& h, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) h.updateByte(static_cast<uint8_t>(bits >> (8 * k)));
}

void feedU32(base::Fnv1a64& h, uint32_t v) {
    for (int k = 0; k < 4; ++k) h.updateByte(static_cast<uint8_t>(v >> (8 * k)));
}

void feedFlag(base::Fnv1a64& h, bool v) { h.updateU64(v ? 1 : 0); }

}  // namespace

namespace {

constexpr std::pair<ParagraphDirection, std::string_view> kDirectionNames[] = {
    {ParagraphDirection::automatic, "auto"},
    {ParagraphDirection::ltr, "ltr"},
    {ParagraphDirection::rtl, "rtl"},
};

}  // namespace

std::string_view toString(ParagraphDirection direction) { return base::enumName(kDirectionNames, direction); }

std::optional<ParagraphDirection> paragraphDirectionFromString(std::string_view name) {
    return base::enumFromName(kDirectionNames, name);
}

Result layout(const Model& model) { return layoutCore(model); }

int clampRasterPx(int px) { return px < 4 ? 4 : px > 256 ? 256 : px; }

std::vector<std::string> paragraphs(std::string_view text) {
    const std::string normalized = normalizeLineBreaks(text);
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t nl = normalized.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(normalized.substr(start));
            return out;
        }
        out.push_back(normalized.substr(start, nl - start));
        start = nl + 1;
    }
}

int64_t lineIndex(int64_t offset, const std::vector<int64_t>& lineCharCounts, const std::vector<int64_t>& paraOf) {
    const size_t n = lineCharCounts.size();
    if (n <= 1 || offset < 0) return 0;
    int64_t running = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        int64_t gap = 1;
        if (i + 1 < paraOf.size()) {
            const int64_t diff = saturatingSub(paraOf[i + 1], paraOf[i]);
            if (diff >= 2) gap = diff;
        }
        running = saturatingAdd(running, saturatingAdd(lineCharCounts[i], gap));
        if (running > offset) return static_cast<int64_t>(i);
    }
    return static_cast<int64_t>(n - 1);
}

LineSpacing annotationLineSpacing(const Annotation& annotation, int64_t paragraph, bool whole) {
    const Model model = makeTextLayoutModel(annotation);
    return whole ? effectiveLineSpacing(model) : paragraphLineSpacing(model, paragraph);
}

uint64_t contentSignature(const Result& result, float f0, float f1, float f2, int32_t i0, int32_t i1, bool flag0,
                          bool flag1) {
    base::Fnv1a64 h;
    feedU32(h, 3);
    feedFloat(h, f0);
    feedFloat(h, f1);
    feedFloat(h, f2);
    feedU32(h, static_cast<uint32_t>(i0));
    feedU32(h, static_cast<uint32_t>(i1));
    feedFlag(h, flag0);
    feedFlag(h, flag1);
    h.updateU64(result.runsLocal.size());
    for (const Run& run : result.runsLocal) {
        h.updateU64(run.text.size());
        h.update(run.text);
        feedFloat(h, TextFloat::narrow(run.lx));
        feedFloat(h, TextFloat::narrow(run.ly));
        feedFloat(h, TextFloat::narrow(run.px));
        h.updateU64(static_cast<uint64_t>(static_cast<int64_t>(run.fam)));
        feedFlag(h, run.bold);
        feedFlag(h, run.italic);
        feedFloat(h, run.color.r);
        feedFloat(h, run.color.g);
        feedFloat(h, run.color.b);
        feedFloat(h, run.color.a);
    }
    if (!result.gloss) {
        h.updateU64(0);
    } else {
        h.updateU64(1);
        feedFloat(h, result.gloss->color.r);
        feedFloat(h, result.gloss->color.g);
        feedFloat(h, result.gloss->color.b);
        feedFloat(h, result.gloss->color.a);
        feedFloat(h, TextFloat::narrow(result.gloss->w));
        feedFloat(h, TextFloat::narrow(result.gloss->feather));
    }
    return h.value();
}

}  // namespace TextLayout

size_t std::hash<TextGlyphBufferCacheKey>::operator()(const TextGlyphBufferCacheKey& k) const noexcept {
    base::Fnv1a64 h;
    h.updateU64(static_cast<uint64_t>(k.atlasGeneration));
    h.updateU64(k.dprBits);
    h.updateU64(k.contentSignature);
    return static_cast<size_t>(h.value());
}
