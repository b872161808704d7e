// The application palette and the chrome colours built from it: every entry
// packs to its 8-bit value, and text colours come out as lower-case hex.

#include <gtest/gtest.h>

#include "VeziDova/layout/OrvPalette.h"
#include "VeziDova/model/ColorMath.h"
#include "renderer/MacColor.h"

namespace {

// The colour's alpha is packed too, so comparing with opaque() also demands a full alpha byte.
uint32_t packedRGB(Float4 c) { return GeomVertexGPU::packColor(c); }
// Turns 0xRRGGBB into the vertex layout, which has red in the lowest byte and alpha in the
// highest: 0xE9EDF1 becomes 0xFFF1EDE9.
uint32_t opaque(uint32_t hex) {
    return (hex >> 16 & 0xFF) | (hex >> 8 & 0xFF) << 8 | (hex & 0xFF) << 16 | 0xFFu << 24;
}

TEST(OrvPalette, EntriesAreTheirEightBitValues) {
    struct Case {
        const char* name;
        RGB01 c;
        uint32_t hex;
    };
    // The name serves as the failure message, since a packed number alone would not tell which
    // entry is off.
    const Case cases[] = {
        {"gray200", OrvPalette::gray200, 0xE9EDF1}, {"gray50", OrvPalette::gray50, 0xF7F9FB},
        {"gray400", OrvPalette::gray400, 0xC5CCD6}, {"gray300", OrvPalette::gray300, 0xDDE3EA},
        {"gray900", OrvPalette::gray900, 0x1D2733}, {"gray600", OrvPalette::gray600, 0x6B7888},
        {"blue600", OrvPalette::blue600, 0x2F6FED}, {"green600", OrvPalette::green600, 0x1AA06D},
        {"blue200", OrvPalette::blue200, 0xCFE0FF}, {"blue300", OrvPalette::blue300, 0xA9C6FF},
        {"blue50", OrvPalette::blue50, 0xEEF3FB},   {"blue100", OrvPalette::blue100, 0xE7EEFC},
        {"gray100", OrvPalette::gray100, 0xEEF1F5}, {"gray250", OrvPalette::gray250, 0xDFE4EA},
        {"gray500", OrvPalette::gray500, 0x95A0AE}, {"white", OrvPalette::white, 0xFFFFFF},
        {"green100", OrvPalette::green100, 0xD7FFE7}, {"sky", OrvPalette::sky, 0xA6CCF5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packedRGB(MacColor::fromPalette(c.c)), opaque(c.hex)) << c.name;
        // Packing could hide a channel slightly outside 0 to 1, so the range is checked on the
        // unpacked values.
        EXPECT_TRUE(c.c.r >= 0 && c.c.r <= 1 && c.c.g >= 0 && c.c.g <= 1 && c.c.b >= 0 && c.c.b <= 1) << c.name;
    }
    // These two are plain decimals, not bytes divided by 255: 0.65 * 255 = 165.75 packs to 0xA6,
    // and 0.96 * 255 = 244.8 to 0xF5. Rewriting them as 166 / 255 would keep the packed colour but
    // fail here.
    EXPECT_EQ(OrvPalette::sky.r, 0.65);
    EXPECT_EQ(OrvPalette::sky.b, 0.96);
}

// Ties each colour to its value along two routes, the packed vertex colour and the hex text, so a
// rounding difference between the two shows up.
TEST(MacColor, MembersPackToTheThemeValues) {
    struct Case {
        const char* name;
        Float4 c;
        uint32_t hex;
        const char* text;
    };
    const Case cases[] = {
        {"windowBackground", MacColor::windowBackground, 0xE9EDF1, "#e9edf1"},
        {"panelBackground", MacColor::panelBackground, 0xF7F9FB, "#f7f9fb"},
        {"border", MacColor::border, 0xC5CCD6, "#c5ccd6"},
        {"separator", MacColor::separator, 0xDDE3EA, "#dde3ea"},
        {"textPrimary", MacColor::textPrimary, 0x1D2733, "#1d2733"},
        {"textSecondary", MacColor::textSecondary, 0x6B7888, "#6b7888"},
        {"accent", MacColor::accent, 0x2F6FED, "#2f6fed"},
        {"accentGreen", MacColor::accentGreen, 0x1AA06D, "#1aa06d"},
        {"deskBackground", MacColor::deskBackground, 0xEEF1F5, "#eef1f5"},
        {"deskGrid", MacColor::deskGrid, 0xDFE4EA, "#dfe4ea"},
        {"textTertiary", MacColor::textTertiary, 0x95A0AE, "#95a0ae"},
        {"controlBackground", MacColor::controlBackground, 0xFFFFFF, "#ffffff"},
        {"highlightBackground", MacColor::highlightBackground, 0xE7EEFC, "#e7eefc"},
        {"selectionBackground", MacColor::selectionBackground, 0xCFE0FF, "#cfe0ff"},
        {"accentGreenLight", MacColor::accentGreenLight, 0xD7FFE7, "#d7ffe7"},
        {"accentLight", MacColor::accentLight, 0xA6CCF5, "#a6ccf5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(packedRGB(c.c), opaque(c.hex)) << c.name;
        // The packed check covers alpha only to the nearest byte; this one wants exactly 1.
        EXPECT_EQ(c.c.a, 1.0f) << c.name;
        // The channels are floats here, and the text must still come out as the same byte values,
        // with lower-case digits.
        EXPECT_EQ(ColorMath::hexString(c.c.r, c.c.g, c.c.b), c.text) << c.name;
    }
}

}  // namespace
