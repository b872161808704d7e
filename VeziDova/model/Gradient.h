#pragma once
// Small value records held by layout objects, plot items and pages: colour
// gradients, the gloss halo, path commands and nodes, and the frame of a rounded
// rectangle. Every field is optional and stays absent until someone sets it;
// what absence means is up to the reader (the shared reading of a gradient is
// GradientDefault::resolve). Unrecognised keys inside these objects are dropped.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "VeziDova/model/JSONCoding.h"

struct GradientStop {
    std::optional<double> pos;       // 0 is the start, 1 the end
    std::optional<std::string> color;
    std::optional<double> opacity;   // 0 … 1
    std::optional<double> mid;       // where the blend towards the next stop is half and half
};

struct Gradient {
    std::optional<std::string> type;  // "linear" or "radial"
    std::optional<double> angle;      // degrees from +x towards +y (downwards)
    std::optional<double> cx;         // fractions of the object's box
    std::optional<double> cy;
    std::optional<double> fx;
    std::optional<double> fy;
    std::optional<double> radius;     // fraction of half the larger side of the box
    std::optional<double> aspect;     // vertical over horizontal radius
    std::optional<std::vector<GradientStop>> stops;
};

struct Gloss {
    std::optional<std::string> color;
    std::optional<double> sizePt;
    std::optional<double> opacity;  // percent
};

struct BezierCmd2 {
    std::optional<std::string> cmd;  // "M", "L", "C" (and "Q" from PowerPoint files)
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> x1;
    std::optional<double> y1;
    std::optional<double> x2;
    std::optional<double> y2;
};

// In files each handle is a pair of keys (inX/inY, outX/outY); in memory it is a
// list whose first two numbers are x and y, so its coding is written by hand.
struct BezierNode {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<std::string> mode;  // "corner", "smooth" or "free"
    std::optional<std::vector<double>> inCtrl;
    std::optional<std::vector<double>> outCtrl;
};

struct RoundRectMeta {
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> w;
    std::optional<double> h;
    std::optional<double> pct;  // 0 … 100; radius is pct / 100 × min(w, h) / 2
};

template <>
struct coding::Fields<GradientStop> {
    static constexpr auto list =
        std::make_tuple(coding::field("pos", &GradientStop::pos), coding::field("color", &GradientStop::color),
                        coding::field("opacity", &GradientStop::opacity), coding::field("mid", &GradientStop::mid));
};

template <>
struct coding::Fields<Gradient> {
    static constexpr auto list = std::make_tuple(
        coding::field("type", &Gradient::type), coding::field("angle", &Gradient::angle),
        coding::field("cx", &Gradient::cx), coding::field("cy", &Gradient::cy), coding::field("fx", &Gradient::fx),
        coding::field("fy", &Gradient::fy), coding::field("radius", &Gradient::radius),
        coding::field("aspect", &Gradient::aspect), coding::field("stops", &Gradient::stops));
};

template <>
struct coding::Fields<Gloss> {
    static constexpr auto list =
        std::make_tuple(coding::field("color", &Gloss::color), coding::field("sizePt", &Gloss::sizePt),
                        coding::field("opacity", &Gloss::opacity));
};

template <>
struct coding::Fields<BezierCmd2> {
    static constexpr auto list = std::make_tuple(
        coding::field("cmd", &BezierCmd2::cmd), coding::field("x", &BezierCmd2::x), coding::field("y", &BezierCmd2::y),
        coding::field("x1", &BezierCmd2::x1), coding::field("y1", &BezierCmd2::y1),
        coding::field("x2", &BezierCmd2::x2), coding::field("y2", &BezierCmd2::y2));
};

template <>
struct coding::Fields<RoundRectMeta> {
    static constexpr auto list = std::make_tuple(
        coding::field("x", &RoundRectMeta::x), coding::field("y", &RoundRectMeta::y),
        coding::field("w", &RoundRectMeta::w), coding::field("h", &RoundRectMeta::h),
        coding::field("pct", &RoundRectMeta::pct));
};

template <>
struct coding::Codec<BezierNode> {
    static void decode(JSONValue& v, BezierNode& out, Path& path);
    static JSONValue encode(const BezierNode& node);
    static bool equal(const BezierNode& a, const BezierNode& b);
};

inline bool operator==(const GradientStop& a, const GradientStop& b) { return coding::recordEquals(a, b); }
inline bool operator==(const Gradient& a, const Gradient& b) { return coding::recordEquals(a, b); }
inline bool operator==(const Gloss& a, const Gloss& b) { return coding::recordEquals(a, b); }
inline bool operator==(const BezierCmd2& a, const BezierCmd2& b) { return coding::recordEquals(a, b); }
inline bool operator==(const RoundRectMeta& a, const RoundRectMeta& b) { return coding::recordEquals(a, b); }
inline bool operator==(const BezierNode& a, const BezierNode& b) { return coding::Codec<BezierNode>::equal(a, b); }

// A gradient as every reader takes it: each value present, clamped and defaulted,
// the stops in order of position.
struct ResolvedGradientStop {
    double pos = 0;
    std::string color;
    double opacity = 1;
    double mid = 0.5;
};

struct ResolvedGradient {
    bool radial = false;
    double angle = 90;
    double cx = 0.5;
    double cy = 0.5;
    double fx = 0.5;
    double fy = 0.5;
    double radius = 0.75;
    double aspect = 1;
    std::vector<ResolvedGradientStop> stops;  // at least two
};

namespace GradientDefault {

inline constexpr std::string_view startColor = "#ffffff";
inline constexpr std::string_view endColor = "#1565c0";
inline constexpr double angle = 90;
inline constexpr double radius = 0.75;

// The gradient the colour picker starts from: every field present, two stops.
// A type other than "radial" gives a linear gradient.
Gradient newGradient(std::string_view type = "linear");

// The shared reading of a stored gradient (type, angle, centre and focus,
// radius, aspect, stops). Values that are not finite count as absent.
ResolvedGradient resolve(const Gradient& gradient);

}  // namespace GradientDefault
