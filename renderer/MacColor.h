#pragma once
// The fixed interface colours of every custom-drawn surface (canvas, group
// bar, graph panel chrome, toolbars, tool panels), one light theme built from
// the application palette. Each is opaque RGBA ready for
// GeomVertexGPU::packColor; text colours go through ColorMath::hexString.

#include "VeziDova/layout/OrvPalette.h"
#include "VeziDova/model/GPUVertex.h"

namespace MacColor {

constexpr Float4 fromPalette(RGB01 c) {
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), 1.0f};
}

inline constexpr Float4 windowBackground = fromPalette(OrvPalette::gray200);
inline constexpr Float4 panelBackground = fromPalette(OrvPalette::gray50);
inline constexpr Float4 border = fromPalette(OrvPalette::gray400);
inline constexpr Float4 separator = fromPalette(OrvPalette::gray300);
inline constexpr Float4 textPrimary = fromPalette(OrvPalette::gray900);
inline constexpr Float4 textSecondary = fromPalette(OrvPalette::gray600);
inline constexpr Float4 accent = fromPalette(OrvPalette::blue600);
inline constexpr Float4 accentGreen = fromPalette(OrvPalette::green600);
inline constexpr Float4 deskBackground = fromPalette(OrvPalette::gray100);
inline constexpr Float4 deskGrid = fromPalette(OrvPalette::gray250);
inline constexpr Float4 textTertiary = fromPalette(OrvPalette::gray500);
inline constexpr Float4 controlBackground = fromPalette(OrvPalette::white);
inline constexpr Float4 highlightBackground = fromPalette(OrvPalette::blue100);
inline constexpr Float4 selectionBackground = fromPalette(OrvPalette::blue200);
inline constexpr Float4 accentGreenLight = fromPalette(OrvPalette::green100);
inline constexpr Float4 accentLight = fromPalette(OrvPalette::sky);

}  // namespace MacColor
