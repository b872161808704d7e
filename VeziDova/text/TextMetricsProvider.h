#pragma once
// The numbers every text drawer needs of a font: advances, ascent and descent,
// underline position and thickness, for a family index at a pixel size. Glyph
// emission, underline geometry and vector export ask through this interface;
// AnnotFontResolver is the program's provider.
//
// Family index: 0 "Arial", 1 "Yu Gothic UI", 2 "Courier New" (below 0 acts as
// 0, above 2 as 2). Sizes and results are pixels.

#include <cstdint>

struct AscentDescent {
    double ascent = 0;   // above the baseline
    double descent = 0;  // below the baseline, positive
    bool operator==(const AscentDescent&) const = default;
};

struct UnderlineMetrics {
    double offset = 0;     // distance of the underline below the baseline
    double thickness = 0;
    bool operator==(const UnderlineMetrics&) const = default;
};

class TextMetricsProvider {
public:
    virtual ~TextMetricsProvider() = default;

    virtual double advance(int family, bool bold, bool italic, char32_t scalar, double px) = 0;
    virtual AscentDescent ascentDescent(int family, bool bold, bool italic, double px) = 0;

    // For providers without underline data: half the descent below the
    // baseline and a fourteenth of the size thick, each at least one pixel.
    virtual UnderlineMetrics underlineMetrics(int family, bool bold, bool italic, double px);
};
