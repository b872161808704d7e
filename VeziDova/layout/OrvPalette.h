#pragma once
// The named colours of the custom-drawn interface. The fixed chrome colours
// (MacColor) are built from these; blue300 and blue50 are kept for panels that
// want a second accent tint.

// One opaque colour, each component 0...1.
struct RGB01 {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB01&) const = default;
};

namespace OrvPalette {
inline constexpr RGB01 gray200{233 / 255.0, 237 / 255.0, 241 / 255.0};
inline constexpr RGB01 gray50{247 / 255.0, 249 / 255.0, 251 / 255.0};
inline constexpr RGB01 gray400{197 / 255.0, 204 / 255.0, 214 / 255.0};
inline constexpr RGB01 gray300{221 / 255.0, 227 / 255.0, 234 / 255.0};
inline constexpr RGB01 gray900{29 / 255.0, 39 / 255.0, 51 / 255.0};
inline constexpr RGB01 gray600{107 / 255.0, 120 / 255.0, 136 / 255.0};
inline constexpr RGB01 blue600{47 / 255.0, 111 / 255.0, 237 / 255.0};
inline constexpr RGB01 green600{26 / 255.0, 160 / 255.0, 109 / 255.0};
inline constexpr RGB01 blue200{207 / 255.0, 224 / 255.0, 255 / 255.0};
inline constexpr RGB01 blue300{169 / 255.0, 198 / 255.0, 255 / 255.0};
inline constexpr RGB01 blue50{238 / 255.0, 243 / 255.0, 251 / 255.0};
inline constexpr RGB01 blue100{231 / 255.0, 238 / 255.0, 252 / 255.0};
inline constexpr RGB01 gray100{238 / 255.0, 241 / 255.0, 245 / 255.0};
inline constexpr RGB01 gray250{223 / 255.0, 228 / 255.0, 234 / 255.0};
inline constexpr RGB01 gray500{149 / 255.0, 160 / 255.0, 174 / 255.0};
inline constexpr RGB01 white{1.0, 1.0, 1.0};
inline constexpr RGB01 green100{215 / 255.0, 255 / 255.0, 231 / 255.0};
// Chosen by eye rather than from an 8-bit value.
inline constexpr RGB01 sky{0.65, 204 / 255.0, 0.96};
}  // namespace OrvPalette
