#pragma once
// Edited rich text written back into an object: a flat list of runs becomes
// plain text, the object's uniform style when all runs share one, and markup in
// the small dialect the markup reader understands. The writer uses only a
// fixed subset of that dialect, so what it writes reads back into the same
// runs.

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
std::string html(const std::vector<TextLayout::FlatRun>& runs);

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
