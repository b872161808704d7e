#include "VeziDova/text/UnderlineStyle.h"

#include <algorithm>

#include "base/AppLocalization.h"
#include "VeziDova/text/TextMetricsProvider.h"
#include "VeziDova/text/TextScalars.h"

namespace UnderlineStyle {

namespace {

bool isSpaceOrTab(char32_t c) { return c == ' ' || c == '\t' || (c >= 0x80 && TextScalars::isBlank(c)); }

}  // namespace

std::optional<std::string> normalize(std::string_view value) {
    const std::string v = TextScalars::asciiLower(TextScalars::trim(value, isSpaceOrTab));
    if (v.empty() || v == "none") return std::nullopt;
    for (std::string_view style : all) {
        if (v == style) return std::string(style);
    }
    return std::string(single);
}

std::optional<std::string> normalize(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    return normalize(std::string_view(*value));
}

std::string label(std::string_view style) {
    if (style == double_) return AppLocalization::lookup("二重線");
    if (style == thick) return AppLocalization::lookup("太線");
    if (style == dotted) return AppLocalization::lookup("点線");
    if (style == dashed) return AppLocalization::lookup("破線");
    return AppLocalization::lookup("単線");
}

std::string css(std::string_view style) {
    if (style == double_) return "text-decoration:underline;text-decoration-style:double";
    if (style == dotted) return "text-decoration:underline;text-decoration-style:dotted";
    if (style == dashed) return "text-decoration:underline;text-decoration-style:dashed";
    if (style == thick) return "text-decoration:underline;text-decoration-thickness:2px";
    return "text-decoration:underline";
}

std::optional<std::string> fromDrawingML(const std::optional<std::string>& value) {
    if (!value) return std::nullopt;
    const std::string_view v = TextScalars::trimWhiteSpace(*value);
    if (v.empty() || v == "none") return std::nullopt;
    if (v == "dbl" || v == "wavyDbl") return std::string(double_);
    if (v == "heavy" || v == "dottedHeavy" || v == "dashHeavy" || v == "dashLongHeavy" || v == "dotDashHeavy" ||
        v == "dotDotDashHeavy" || v == "wavyHeavy") {
        return std::string(thick);
    }
    if (v == "dotted" || v == "dotDash" || v == "dotDotDash") return std::string(dotted);
    if (v == "dash" || v == "dashLong") return std::string(dashed);
    return std::string(single);
}

std::string toDrawingML(std::string_view style) {
    if (style == double_) return "dbl";
    if (style == thick) return "heavy";
    if (style == dotted) return "dotted";
    if (style == dashed) return "dash";
    return "sng";
}

double runWidth(const TextLayout::Run& run, TextMetricsProvider& provider) {
    double w = 0;
    TextScalars::forEachScalar(run.text, [&](char32_t c) { w += provider.advance(run.fam, run.bold, run.italic, c, run.px); });
    return w;
}

std::vector<TextLayout::UnderlineRect> rects(const TextLayout::Run& run, TextMetricsProvider& provider) {
    std::vector<TextLayout::UnderlineRect> bars;
    const auto style = normalize(run.underline);
    if (!style || run.text.empty()) return bars;
    const double w = runWidth(run, provider);
    if (!(w > 0)) return bars;
    const UnderlineMetrics m = provider.underlineMetrics(run.fam, run.bold, run.italic, run.px);
    const double t = m.thickness >= 0.5 ? m.thickness : 0.5;
    const double x = run.lx;
    const double y = run.ly + m.offset;
    if (*style == double_) {
        bars.push_back({x, y, w, t});
        bars.push_back({x, y + 2 * t, w, t});
    } else if (*style == thick) {
        bars.push_back({x, y, w, 2 * t});
    } else if (*style == dotted || *style == dashed) {
        const bool dots = *style == dotted;
        const double period = dots ? 2 * t : 7 * t;
        const double mark = dots ? t : 4 * t;
        // Steps are counted, not accumulated, so a long run gets no drift.
        for (size_t k = 0; bars.size() < maxBars; ++k) {
            const double s = static_cast<double>(k) * period;
            if (!(s < w)) break;
            const double length = std::min(w - s, mark);
            if (length > 0) bars.push_back({x + s, y, length, t});
        }
    } else {
        bars.push_back({x, y, w, t});
    }
    return bars;
}

}  // namespace UnderlineStyle
