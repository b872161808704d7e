#pragma once
// Inside the text layout: measuring in a model's family and embedded font
// through one shared resolver fetched once per layout, and the steps of line
// breaking that the layout core runs with it.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/text/LineBreaking.h"
#include "VeziDova/text/TextScalars.h"

namespace TextLayout::detail {

// The advances one thread has asked of a resolver, per style (or embedded
// font) and size bucket. A layout measures the same characters many times
// (natural width, wrapping, positioning) and layouts repeat; answering from
// here spares a trip through the resolver's lock. The values are the
// resolver's own (its measurements are deterministic), so widths summed from
// them equal its textWidth exactly.
struct MemoTable {
    uint16_t style = 0;
    int64_t pxKey = 0;
    std::string embedded;
    double ascii[128];
    std::unordered_map<char32_t, double> other;
};

class Measurer {
public:
    explicit Measurer(const Model& model);
    ~Measurer();
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    int family() const { return family_; }
    AnnotFontResolver& resolver() { return *resolver_; }

    template <typename F>
    void forEachAdvance(std::string_view text, bool bold, bool italic, double px, F&& f) {
        const auto pk = AnnotFontResolver::pxKey(px);
        MemoTable* t = pk && memo_ ? &table(AnnotFontResolver::styleKey(family_, bold, italic), *pk) : nullptr;
        size_t i = 0;
        while (i < text.size()) {
            const auto b = static_cast<unsigned char>(text[i]);
            if (t != nullptr && b < 0x80) {
                ++i;
                double& v = t->ascii[b];
                if (std::isnan(v)) v = measure(b, bold, italic, px);
                f(v);
                continue;
            }
            const char32_t c = TextScalars::decode(text, i);
            if (t == nullptr) {
                f(measure(c, bold, italic, px));
                continue;
            }
            auto it = t->other.find(c);
            if (it == t->other.end()) {
                it = t->other.emplace(c, measure(c, bold, italic, px)).first;
                noteEntry();
            }
            f(it->second);
        }
    }

    double width(std::string_view text, bool bold, bool italic, double px) {
        double sum = 0;
        forEachAdvance(text, bold, italic, px, [&](double v) { sum += v; });
        return sum;
    }

    void advances(std::string_view text, bool bold, bool italic, double px, std::vector<double>& out) {
        forEachAdvance(text, bold, italic, px, [&](double v) { out.push_back(v); });
    }

    double run(const StyledRun& r) { return width(r.text, r.bold, r.italic, runPixelSize(r)); }

    // Calls f(chunk, isSpace, width) for each maximal stretch of white space or
    // of other characters, the width measured as width() would measure it.
    template <typename F>
    void forEachMeasuredChunk(std::string_view text, bool bold, bool italic, double px, F&& f) {
        const auto pk = AnnotFontResolver::pxKey(px);
        if (text.empty()) return;
        if (!pk || memo_ == nullptr || !TextScalars::isAscii(text)) {
            forEachChunk(text, [&](std::string_view chunk, bool space) { f(chunk, space, width(chunk, bold, italic, px)); });
            return;
        }
        // ASCII: one character per byte (CR LF is white space either way).
        MemoTable& t = table(AnnotFontResolver::styleKey(family_, bold, italic), *pk);
        auto isSpace = [](unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); };
        size_t start = 0;
        bool space = isSpace(static_cast<unsigned char>(text[0]));
        double w = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const auto b = static_cast<unsigned char>(text[i]);
            const bool s = isSpace(b);
            if (s != space) {
                f(text.substr(start, i - start), space, w);
                start = i;
                space = s;
                w = 0;
            }
            double& v = t.ascii[b];
            if (std::isnan(v)) v = measure(b, bold, italic, px);
            w += v;
        }
        f(text.substr(start), space, w);
    }

    // The maximal stretches of white space (characters whose first scalar is
    // White_Space) and of other characters, in order.
    template <typename F>
    static void forEachChunk(std::string_view text, F&& f) {
        size_t start = 0;
        size_t end = 0;
        bool space = false;
        bool any = false;
        TextScalars::forEachCharacter(text, [&](std::string_view ch) {
            const bool s = TextScalars::isWhiteSpace(TextScalars::firstScalar(ch));
            const size_t at = static_cast<size_t>(ch.data() - text.data());
            if (any && s != space) {
                f(text.substr(start, end - start), space);
                start = at;
            }
            any = true;
            space = s;
            end = at + ch.size();
        });
        if (any) f(text.substr(start, end - start), space);
    }

private:
    struct Recent {
        uint16_t style;
        int64_t pxKey;
        MemoTable* table;
    };

    MemoTable& table(uint16_t style, int64_t pxKey) {
        for (size_t k = 0; k < recentCount_; ++k) {
            const Recent& r = recent_[k];
            if (r.style == style && r.pxKey == pxKey) return *r.table;
        }
        MemoTable& t = lookUp(style, pxKey);
        if (recentCount_ < recent_.size()) recent_[recentCount_++] = {style, pxKey, &t};
        return t;
    }

    MemoTable& lookUp(uint16_t style, int64_t pxKey);
    void noteEntry();

    double measure(char32_t c, bool bold, bool italic, double px) {
        if (embedded_) return resolver_->embeddedAdvance(*embedded_, family_, bold, italic, c, px);
        return resolver_->advance(family_, bold, italic, c, px);
    }

    std::shared_ptr<AnnotFontResolver> resolver_;
    int family_;
    std::optional<std::string> embedded_;
    struct ThreadMemo* memo_ = nullptr;
    // The few styles and sizes of one layout, found without hashing.
    std::array<Recent, 8> recent_{};
    size_t recentCount_ = 0;
};

// The model's size for plain text: its sizePt when a usable positive number,
// else 16 (not raised to 1).
double plainSizeOf(const Model& model);

// Ascent and descent with the fallbacks of 0.78 and 0.22 of the pixel size.
AscentDescent fontMetrics(AnnotFontResolver& resolver, const Model& model, double px);

std::optional<WrappedRunLines> runLines(Measurer& m, const Model& model);
SizeAndWidth sizeAndWidth(Measurer& m, const Model& model, const std::optional<WrappedRunLines>& lines);
PlainLines plainLines(Measurer& m, const Model& model, double size);
double naturalPlainWidth(Measurer& m, const Model& model, double size);
LineTopsRecord lineTops(Measurer& m, const Model& model, double size, size_t lineCount,
                        const std::vector<int64_t>& paraOf);

}  // namespace TextLayout::detail
