#pragma once
// The text model of a text object, read from its stored fields: its text,
// markup and text settings, and the paragraph spacing and directions as the
// model takes them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/TextRecords.h"
#include "VeziDova/text/TextLayout.h"

struct Annotation;

namespace TextLayout {

// The text model of a text object: its text, markup and text settings with
// the defaults of a fresh text box (12 pt, black, left aligned, auto width).
Model makeTextLayoutModel(const Annotation& annotation);

// Paragraph index → extra space in pixels for every entry above 0 points;
// nothing when no entry qualifies.
std::optional<std::map<int64_t, double>> paraSpacingPx(const std::optional<std::vector<ParaSpacing>>& spacing);

// The stored paragraph directions ("rtl", "ltr") as the text model takes
// them; nothing when no paragraph has one of its own.
std::optional<std::map<int64_t, ParagraphDirection>> paraDirections(
    const std::optional<std::vector<std::string>>& directions);

}  // namespace TextLayout
