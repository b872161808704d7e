/*
 * Translates gate kinds to their file texts and back through one table, so the two directions
 * agree.
 */
#include "VeziDova/model/GateKind.h"

#include <array>
#include <utility>

#include "base/EnumNames.h"

namespace {

// other has no row, so unmatched text such as "Rect" falls back to it.
constexpr std::array<std::pair<GateKind, std::string_view>, 7> kNames = {{
    {GateKind::rect, "rect"},
    {GateKind::quad, "quad"},
    {GateKind::poly, "poly"},
    {GateKind::freehand, "freehand"},
    {GateKind::ellipse, "ellipse"},
    {GateKind::range, "range"},
    {GateKind::bisector, "bisector"},
}};

}  // namespace

std::string_view toString(GateKind kind) { return base::enumName(kNames, kind); }

GateKind gateKindFromString(std::string_view text) {
    return base::enumFromName(kNames, text).value_or(GateKind::other);
}
