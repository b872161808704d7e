/*
 * Keeps the names, slider ranges and widths of the panel kinds in constant tables and plain
 * comparisons. Ranges and widths are looked up by the kind's name and not by the enumerator, so a
 * name must be spelled the same in kKindNames, kRanges and panelWidth.
 */
#include "renderer/AdjustPanelModel.h"

#include <array>
#include <utility>

namespace {

// The hash of AdjustKind is taken from these names as well. A kind without an entry would pass for
// "opacity" in toString and get that kind's width.
constexpr std::array<std::pair<AdjustKind, std::string_view>, 8> kKindNames{{
    {AdjustKind::opacity, "opacity"},
    {AdjustKind::gloss, "gloss"},
    {AdjustKind::roundCorners, "roundCorners"},
    {AdjustKind::polygonBezier, "polygonBezier"},
    {AdjustKind::vectorToPng, "vectorToPng"},
    {AdjustKind::imageTone, "imageTone"},
    {AdjustKind::imageWhite, "imageWhite"},
    {AdjustKind::imageRoundCorners, "imageRoundCorners"},
}};

struct RangeEntry {
    std::string_view kind;
    std::string_view field;
    AdjustSliderRange range;
};

// Each row is minimum, maximum and step; the halo size alone moves in tenths. Kind and field are
// matched together because "opacity" is both a kind and a field of gloss.
constexpr std::array<RangeEntry, 10> kRanges{{
    {"opacity", "t", {0, 100, 1}},
    {"gloss", "size", {0, 10, 0.1}},
    {"gloss", "opacity", {0, 100, 1}},
    {"roundCorners", "pct", {0, 100, 1}},
    {"polygonBezier", "angle", {90, 179, 1}},
    {"vectorToPng", "dpi", {36, 600, 1}},
    {"imageTone", "low", {0, 1000, 1}},
    {"imageTone", "high", {0, 1000, 1}},
    {"imageWhite", "value", {0, 1000, 1}},
    {"imageRoundCorners", "pct", {0, 100, 1}},
}};

}  // namespace

std::string_view toString(AdjustKind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind) return name;
    return "opacity";
}

std::optional<AdjustKind> adjustKindFromString(std::string_view raw) {
    for (const auto& [k, name] : kKindNames)
        if (name == raw) return k;
    return std::nullopt;
}

AdjustPanelState AdjustPanelState::init(int64_t id, AdjustKind kind, float x, float y) {
    // Whatever is not set here keeps its default, for example 25 for roundPct.
    AdjustPanelState state;
    state.id = id;
    state.kind = kind;
    state.x = x;
    state.y = y;
    return state;
}

AdjustPanelContext AdjustPanelContext::init(std::string title, std::string infoText,
                                            std::optional<std::string> hintText) {
    // fieldTexts starts empty and is left to the caller.
    AdjustPanelContext context;
    context.title = std::move(title);
    context.infoText = std::move(infoText);
    context.hintText = std::move(hintText);
    return context;
}

namespace AdjustPanelSpec {

std::optional<AdjustSliderRange> sliderRange(std::string_view kind, std::string_view field) {
    for (const RangeEntry& e : kRanges)
        if (e.kind == kind && e.field == field) return e.range;
    return std::nullopt;
}

double panelWidth(std::string_view kind) {
    if (kind == "gloss" || kind == "vectorToPng") return 340;
    if (kind == "polygonBezier") return 360;
    return 320;
}

}  // namespace AdjustPanelSpec

// Goes through the name: gloss becomes "gloss" and then 340.
float adjustPanelWidth(AdjustKind kind) { return static_cast<float>(AdjustPanelSpec::panelWidth(toString(kind))); }
