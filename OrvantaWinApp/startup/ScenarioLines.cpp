/*
 * Writes scenario result lines to standard output and turns values and model lists into the text
 * placed inside them. A caller first reduces a model list to plain strings or numbers with one of
 * the projections, then formats that with scenarioList or scenarioValue and hands the finished
 * line to printScenarioLineWin. The small templates at the top carry the loops, so each projection
 * states just the field it picks and what stands for an unset one. The only state kept is the
 * failure flag, which printing can set and only the reset clears.
 */
#include "OrvantaWinApp/startup/ScenarioLines.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/NumberFormat.h"
#include "base/Utf.h"

namespace {

template <class T, class F>
auto project(const std::vector<T>& items, F f) {
    // The operand of decltype is not evaluated, so naming front() here is harmless for an empty
    // list.
    std::vector<decltype(f(items.front()))> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(f(item));
    return out;
}

// Items whose optional is unset are left out, so the result can be shorter than the input and its
// positions need not match the items' positions.
template <class T, class F>
std::vector<std::string> projectSkipping(const std::vector<T>& items, F f) {
    std::vector<std::string> out;
    for (const T& item : items)
        if (const auto& v = f(item)) out.push_back(*v);
    return out;
}

// The numeric counterpart of projectSkipping: three items with x unset on the second give two
// numbers.
template <class T, class F>
std::vector<double> edges(const std::vector<T>& items, F f) {
    std::vector<double> out;
    for (const T& item : items)
        if (const auto v = f(item)) out.push_back(*v);
    return out;
}

template <class T, class F>
std::string listOf(const std::vector<T>& items, F f) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += f(items[i]);
    }
    return out + "]";
}

bool gScenarioFailurePrinted = false;

}  // namespace

bool scenarioFailurePrintedWin() { return gScenarioFailurePrinted; }
void resetScenarioFailurePrintedWin() { gScenarioFailurePrinted = false; }

void printScenarioLineWin(std::string_view line) {
    // Only the very start of the line counts. The flag is set before writing, so a failure is
    // remembered even when the output cannot be written.
    if (line.starts_with("UITEST FAIL")) gScenarioFailurePrinted = true;
    std::string whole(line);
    whole += '\n';
    // write() bypasses the stdio buffer, so text printed earlier through stdout must be flushed
    // first or it would appear after this line.
    std::fflush(stdout);
    std::string_view rest = whole;
    // write() may accept only part of the text, so the loop goes on with the remainder. An
    // interrupted call is retried; any other error, or a count of zero, drops what is left of the
    // line.
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

std::string scenarioValue(int64_t v) { return std::to_string(v); }
std::string scenarioValue(double v) { return base::formatShortestWithFraction(v); }
// A bare string literal passed to scenarioValue lands here, because pointer to bool is preferred
// over the conversion to string_view; pass a std::string or string_view for text.
std::string scenarioValue(bool v) { return v ? "true" : "false"; }
std::string scenarioValue(std::string_view v) { return std::string(v); }

std::string scenarioList(const std::vector<std::string>& strings) {
    return listOf(strings, [](const std::string& s) {
        std::string q = "\"";
        for (const char c : s) {
            // Only quotes and backslashes are escaped, so a"b becomes "a\"b"; a line feed inside a
            // string goes through unchanged and would split the printed line.
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    });
}
std::string scenarioList(const std::vector<double>& numbers) {
    return listOf(numbers, [](double v) { return scenarioValue(v); });
}
std::string scenarioList(const std::vector<int64_t>& numbers) {
    return listOf(numbers, [](int64_t v) { return scenarioValue(v); });
}

std::vector<std::string> groupNamesWin(const std::vector<WsGroup>& groups) {
    return project(groups, [](const WsGroup& g) { return g.name; });
}
std::vector<std::string> layoutNamesWin(const std::vector<Layout>& layouts) {
    return project(layouts, [](const Layout& l) { return l.name.value_or("?"); });
}
std::vector<std::string> annotationTypesWin(const std::vector<Annotation>& annots) {
    return project(annots, [](const Annotation& a) { return a.type.value_or("nil"); });
}
std::vector<std::string> annotationIdsWin(const std::vector<Annotation>& annots) {
    return projectSkipping(annots, [](const Annotation& a) -> const std::optional<std::string>& { return a.id; });
}
std::vector<std::string> annotationGroupIdsWin(const std::vector<Annotation>& annots) {
    return projectSkipping(annots, [](const Annotation& a) -> const std::optional<std::string>& { return a.groupId; });
}
std::vector<std::string> plotItemFilesWin(const std::vector<PlotItem>& items) {
    return projectSkipping(items, [](const PlotItem& p) -> const std::optional<std::string>& { return p.fileId; });
}
std::vector<double> plotItemLeftEdgesWin(const std::vector<PlotItem>& items) {
    return edges(items, [](const PlotItem& p) { return p.x; });
}
std::vector<double> plotItemTopEdgesWin(const std::vector<PlotItem>& items) {
    return edges(items, [](const PlotItem& p) { return p.y; });
}
std::vector<double> plotItemRightEdgesWin(const std::vector<PlotItem>& items) {
    // One number per item, unlike the left edges, which skip an item without x; the two lists can
    // therefore differ in length.
    return project(items, [](const PlotItem& p) { return p.x.value_or(0) + p.w.value_or(0); });
}
std::vector<double> plotItemBottomEdgesWin(const std::vector<PlotItem>& items) {
    return project(items, [](const PlotItem& p) { return p.y.value_or(0) + p.h.value_or(0); });
}
std::vector<std::string> hitIdsWin(const std::vector<UIHit>& hits) {
    return project(hits, [](const UIHit& h) { return h.id; });
}

std::vector<std::string> gradientStopTextsWin(const std::vector<GradientStop>& stops) {
    return project(stops, [](const GradientStop& s) {
        std::string pos = "nil";
        if (s.pos) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", *s.pos);
            pos = buf;
        }
        // A stop at 0.5 with the color #00ff00 reads (0.50,#00ff00); each part falls back to nil
        // on its own.
        return "(" + pos + "," + s.color.value_or("nil") + ")";
    });
}

std::vector<int64_t> annotBandIndicesWin(const std::vector<AnnotBand>& bands) {
    return project(bands, [](const AnnotBand& b) { return b.beforeItemIndex; });
}
std::vector<std::string> annotBandSheetsWin(const std::vector<AnnotBand>& bands) {
    return project(bands, [](const AnnotBand& b) {
        // The coordinates go through the double form, so a sheet at 1, 2 sized 3.5 by 4 reads
        // 1.0,2.0,3.5,4.0.
        return scenarioValue(double{b.sheet.x}) + "," + scenarioValue(double{b.sheet.y}) + "," +
               scenarioValue(double{b.sheet.w}) + "," + scenarioValue(double{b.sheet.h});
    });
}
std::vector<std::string> integersAsTextWin(const std::vector<int64_t>& values) {
    return project(values, [](int64_t v) { return std::to_string(v); });
}
std::vector<double> distancesFromMiddleWin(const std::vector<float>& values) {
    return project(values, [](float v) { return std::fabs(double{v} - 50); });
}

std::optional<std::string> decodeUTF8TextWin(const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    // Missing bytes and invalid bytes both give nullopt, so a caller cannot tell the two apart
    // from the result.
    if (!base::isValidUtf8(text)) return std::nullopt;
    return text;
}
