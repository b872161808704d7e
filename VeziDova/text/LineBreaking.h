#pragma once
// Which characters share a line and how far apart the lines are, for markup
// (paragraphs of styled runs) and for plain text: greedy wrapping, natural
// widths of auto-width boxes, the layout size and width of a model, font
// ascent and descent with their fallbacks, line spacing per model and per
// paragraph, and the line tops of a block.
//
// Sizes are points; widths, heights and tops design pixels. Widths come from
// the shared AnnotFontResolver: family 2 for a monospaced model, else 0; the
// model's embedded font when it has one. A run with any script value is
// measured at 0.78 of its size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/RichMarkup.h"
#include "VeziDova/text/TextLayout.h"
#include "VeziDova/text/TextMetricsProvider.h"

namespace TextLayout {

struct WrappedRunLines {
    RunLines lines;
    std::vector<int64_t> paraOf;
    bool operator==(const WrappedRunLines&) const = default;
};

struct PlainLines {
    std::vector<std::string> lines;
    std::vector<int64_t> paraOf;
    bool operator==(const PlainLines&) const = default;
};

// A chunk of a run's text (a maximal stretch of white space or of anything
// else) with the run it was cut from.
struct ChunkPiece {
    std::string chunk;
    StyledRun run;
};

struct LineTopsRecord {
    double topInset = 0;
    double blockHeight = 0;
    double ascent = 0;
    double descent = 0;
    std::vector<double> lineTops;
};

struct SizeAndWidth {
    double size = 0;   // points
    double width = 0;  // pixels
};

// The markup of the model as lines (wrapped unless noWrap or autoWidth), or
// nothing when the model has no markup with visible text.
std::optional<WrappedRunLines> runLines(const Model& model);
WrappedRunLines wrapRunLines(const Model& model, const RunLines& paragraphs);

std::vector<std::string> whitespaceChunks(std::string_view text);
std::vector<StyledRun> mergeChunkRuns(const std::vector<ChunkPiece>& pieces);

PlainLines plainLines(const Model& model, double size);
PlainLines wrapPlainText(const Model& model, std::string_view text, double size, double width);
std::vector<std::string> wrapPlainParagraph(const Model& model, std::string_view paragraph, double size, double limit);

double naturalPlainWidth(const Model& model, double size);
double naturalRunsWidth(const Model& model, const RunLines& lines);
double maxRunSize(const RunLines& lines);
SizeAndWidth sizeAndWidth(const Model& model);

AscentDescent fontMetrics(const Model& model, double px);
LineSpacing effectiveLineSpacing(const Model& model);
LineSpacing paragraphLineSpacing(const Model& model, int64_t paragraph);
LineTopsRecord lineTops(const Model& model, double size, size_t lineCount, const std::vector<int64_t>& paraOf);

// The pixel size a styled run is measured and drawn at: a run with any
// script value at 0.78 of its size.
inline double runPixelSize(const StyledRun& run) {
    return run.script ? run.sizePt * 0.78 * pxPerPt : run.sizePt * pxPerPt;
}
// The width of a run in its own style.
double measureRun(const Model& model, const StyledRun& run);

}  // namespace TextLayout
