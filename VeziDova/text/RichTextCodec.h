#pragma once
// Edited rich text written back into an object: a flat list of runs becomes
// plain text, the object's uniform style when all runs share one, and markup in
// the small dialect the markup reader understands. The writer uses only a
// fixed subset of that dialect, so what it writes reads back into the same
// runs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/TextLayout.h"

namespace RichTextCodec {

struct UniformStyle {
    std::string color;
    bool bold = false;
    bool italic = false;
    std::optional<std::string> underline;  // normalised
    double sizePt = 12;
    std::optional<std::string> script;
    std::optional<std::string> face{};
    std::optional<std::string> faceName{};
    bool operator==(const UniformStyle&) const = default;
};

// Lines joined by "<br>"; every run a span with its colour, weight, style,
// size and embedded face, inside a u element when underlined, inside sup or
// sub.
// A paragraph with a direction of its own is wrapped in a p element with a
// dir attribute, which readers without it take as a plain container.
std::string html(const std::vector<TextLayout::FlatRun>& runs);

// The direction of each paragraph of the runs: that of the first run that
// gives it text or ends it.
std::vector<TextLayout::ParagraphDirection> paragraphDirections(const std::vector<TextLayout::FlatRun>& runs);

// The same as the object stores them ("ltr", "rtl", "auto" per paragraph, up
// to the last that has a direction of its own), or nothing when none has.
std::optional<std::vector<std::string>> storedDirections(const std::vector<TextLayout::FlatRun>& runs);

// Gives the runs of each paragraph whose runs carry no direction the one
// stored for it; a run is counted in the paragraph it starts in.
void fillDirections(std::vector<TextLayout::FlatRun>& runs,
                    const std::optional<std::map<int64_t, TextLayout::ParagraphDirection>>& stored);

// The attributes that name a run's embedded face (each with a leading space),
// or nothing for a run without one.
std::string faceAttributes(const std::optional<std::string>& face, const std::optional<std::string>& faceName);

std::string plainText(const std::vector<TextLayout::FlatRun>& runs);

// A plain text as runs in one style: a run per non-empty line, and between
// lines a "\n" run in the style without its script. Any line-break convention
// counts; an empty text gives no runs.
std::vector<TextLayout::FlatRun> runsFromPlainText(std::string_view text, const TextLayout::FlatRun& style);

// The one style shared by every run that is not a line break, or nothing.
std::optional<UniformStyle> uniformStyle(const std::vector<TextLayout::FlatRun>& runs);

// The size shared (within 0.01) by every run that is not a line break.
std::optional<double> uniformSize(const std::vector<TextLayout::FlatRun>& runs);

}  // namespace RichTextCodec
