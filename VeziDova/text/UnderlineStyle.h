#pragma once
// The meaning of a run's underline value: normalisation of stored values to
// one of five styles, their CSS and DrawingML (PowerPoint) forms, their names
// in the interface, and the bars that draw them under a positioned run. Every
// place that reads or writes an underline goes through here.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/text/TextLayout.h"

class TextMetricsProvider;

namespace UnderlineStyle {

inline constexpr std::string_view single = "single";
inline constexpr std::string_view double_ = "double";
inline constexpr std::string_view thick = "thick";
inline constexpr std::string_view dotted = "dotted";
inline constexpr std::string_view dashed = "dashed";

// The five styles in the order the object context menu lists them.
inline constexpr std::array<std::string_view, 5> all = {single, double_, thick, dotted, dashed};

// Dotted and dashed underlines stop after this many bars.
inline constexpr size_t maxBars = 4096;

// Absent, empty and "none" (blanks around it and letter case aside) mean no
// underline; one of the five styles is itself; anything else is "single".
std::optional<std::string> normalize(const std::optional<std::string>& value);
std::optional<std::string> normalize(std::string_view value);
inline std::optional<std::string> normalize(const std::string& value) { return normalize(std::string_view(value)); }
inline std::optional<std::string> normalize(const char* value) { return normalize(std::string_view(value)); }

// The localized interface name of a style ("single" for an unknown value).
std::string label(std::string_view style);

// The CSS declarations that draw the style (exact comparison, no normalisation).
std::string css(std::string_view style);

std::optional<std::string> fromDrawingML(const std::optional<std::string>& value);
std::string toDrawingML(std::string_view style);

// The width of a run summed from the provider's per-scalar advances (the run's
// embedded font plays no part).
double runWidth(const TextLayout::Run& run, TextMetricsProvider& provider);

// The filled bars of a run's underline; none when it has no underline, no text
// or no width.
std::vector<TextLayout::UnderlineRect> rects(const TextLayout::Run& run, TextMetricsProvider& provider);

}  // namespace UnderlineStyle
