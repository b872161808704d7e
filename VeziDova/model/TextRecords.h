#pragma once
// Small value records of text objects, plot items and pages: paragraph
// spacing, overlay series, frame padding, moved label positions, per-plot gate
// styles and the page guides. Every field is optional; unrecognised keys
// inside these objects are dropped.

#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "VeziDova/model/JSONCoding.h"

struct ParaSpacing {
    std::optional<std::string> mode;  // "pt" (pitch in points) or a multiple ("mult")
    std::optional<double> value;

    // Line pitch in design pixels that this entry gives a paragraph in a
    // line-spacing list, or nothing when it does not apply (no value, no mode).
    std::optional<double> linePitch(double naturalLineHeight) const;
    // Extra design pixels before or after a paragraph; the mode plays no part.
    double paragraphSpace() const;
};

struct SeriesEntry {
    std::optional<std::string> fileId;
    std::optional<std::string> popId;
    std::optional<std::string> lineColor;
    std::optional<double> lineWidth;
    std::optional<std::string> fillColor;
    std::optional<double> fillAlpha;
    std::optional<std::string> _fname;
};

struct FramePad {
    std::optional<double> left;
    std::optional<double> top;
    std::optional<double> right;
    std::optional<double> bottom;
};

struct LabelPos {
    std::optional<double> x;
    std::optional<double> y;
};

struct GateStyleOverride {
    std::optional<std::string> color;
    std::optional<double> lineWidth;
};

struct LayoutGuides {
    std::optional<bool> on;
    std::optional<double> x;  // vertical guide, from the left edge of the page
    std::optional<double> y;  // horizontal guide, from the top edge
    std::optional<bool> vActive;
    std::optional<bool> hActive;
};

template <>
struct coding::Fields<ParaSpacing> {
    static constexpr auto list =
        std::make_tuple(coding::field("mode", &ParaSpacing::mode), coding::field("value", &ParaSpacing::value));
};

template <>
struct coding::Fields<SeriesEntry> {
    static constexpr auto list = std::make_tuple(
        coding::field("fileId", &SeriesEntry::fileId), coding::field("popId", &SeriesEntry::popId),
        coding::field("lineColor", &SeriesEntry::lineColor), coding::field("lineWidth", &SeriesEntry::lineWidth),
        coding::field("fillColor", &SeriesEntry::fillColor), coding::field("fillAlpha", &SeriesEntry::fillAlpha),
        coding::field("_fname", &SeriesEntry::_fname));
};

template <>
struct coding::Fields<FramePad> {
    static constexpr auto list =
        std::make_tuple(coding::field("left", &FramePad::left), coding::field("top", &FramePad::top),
                        coding::field("right", &FramePad::right), coding::field("bottom", &FramePad::bottom));
};

template <>
struct coding::Fields<LabelPos> {
    static constexpr auto list = std::make_tuple(coding::field("x", &LabelPos::x), coding::field("y", &LabelPos::y));
};

template <>
struct coding::Fields<GateStyleOverride> {
    static constexpr auto list = std::make_tuple(coding::field("color", &GateStyleOverride::color),
                                                 coding::field("lineWidth", &GateStyleOverride::lineWidth));
};

template <>
struct coding::Fields<LayoutGuides> {
    static constexpr auto list = std::make_tuple(
        coding::field("on", &LayoutGuides::on), coding::field("x", &LayoutGuides::x),
        coding::field("y", &LayoutGuides::y), coding::field("vActive", &LayoutGuides::vActive),
        coding::field("hActive", &LayoutGuides::hActive));
};

inline bool operator==(const ParaSpacing& a, const ParaSpacing& b) { return coding::recordEquals(a, b); }
inline bool operator==(const SeriesEntry& a, const SeriesEntry& b) { return coding::recordEquals(a, b); }
inline bool operator==(const FramePad& a, const FramePad& b) { return coding::recordEquals(a, b); }
inline bool operator==(const LabelPos& a, const LabelPos& b) { return coding::recordEquals(a, b); }
inline bool operator==(const GateStyleOverride& a, const GateStyleOverride& b) { return coding::recordEquals(a, b); }
inline bool operator==(const LayoutGuides& a, const LayoutGuides& b) { return coding::recordEquals(a, b); }

// Maps from text to a record (a plot item's gate styles and label positions):
// a JSON object whose every value is such a record; a null value is an error.
// Keys compare byte for byte; the map's own order is the order written.
template <>
struct coding::Codec<std::map<std::string, GateStyleOverride>> {
    using Map = std::map<std::string, GateStyleOverride>;
    static void decode(JSONValue& v, Map& out, Path& path);
    static JSONValue encode(const Map& map);
    static bool equal(const Map& a, const Map& b);
};

template <>
struct coding::Codec<std::map<std::string, LabelPos>> {
    using Map = std::map<std::string, LabelPos>;
    static void decode(JSONValue& v, Map& out, Path& path);
    static JSONValue encode(const Map& map);
    static bool equal(const Map& a, const Map& b);
};
