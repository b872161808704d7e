#include "VeziDova/export/PDFGradientBuilder.h"

#include <cmath>
#include <string>
#include <utility>

namespace PDFGradientBuilder {

namespace {

PDFValue numbers(std::initializer_list<double> values) {
    PDFValue::Array a;
    a.reserve(values.size());
    for (double v : values) a.push_back(PDFValue::number(v));
    return PDFValue::array(std::move(a));
}

// The exponential segments between neighbouring stops, stitched together
// when there are more than two stops; `channels` picks what a stop
// contributes (its colour or its opacity). Returns the function to use.
template <typename Channels>
int64_t writeFunction(const std::vector<ResolvedGradient::Stop>& stops, Channels channels, PDFWriter& writer) {
    auto segment = [&](const ResolvedGradient::Stop& a, const ResolvedGradient::Stop& b) {
        return writer.add(PDFValue::dict({{"FunctionType", PDFValue::integer(2)},
                                          {"Domain", numbers({0, 1})},
                                          {"C0", channels(a)},
                                          {"C1", channels(b)},
                                          {"N", PDFValue::integer(1)}}));
    };
    if (stops.size() == 2) return segment(stops[0], stops[1]);

    PDFValue::Array functions, bounds, encode;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        functions.push_back(PDFValue::ref(segment(stops[i], stops[i + 1])));
        encode.push_back(PDFValue::integer(0));
        encode.push_back(PDFValue::integer(1));
    }
    for (size_t i = 1; i + 1 < stops.size(); ++i) bounds.push_back(PDFValue::number(stops[i].pos));
    return writer.add(PDFValue::dict({{"FunctionType", PDFValue::integer(3)},
                                      {"Domain", numbers({0, 1})},
                                      {"Functions", PDFValue::array(std::move(functions))},
                                      {"Bounds", PDFValue::array(std::move(bounds))},
                                      {"Encode", PDFValue::array(std::move(encode))}}));
}

int64_t writeShading(int64_t shadingType, const PDFValue& coords, const char* colorSpace, int64_t function,
                     PDFWriter& writer) {
    return writer.add(PDFValue::dict({{"ShadingType", PDFValue::integer(shadingType)},
                                      {"ColorSpace", PDFValue::name(colorSpace)},
                                      {"Coords", coords},
                                      {"Function", PDFValue::ref(function)},
                                      {"Extend", PDFValue::array({PDFValue::boolean(true), PDFValue::boolean(true)})}}));
}

}  // namespace

PatternObjects writePattern(const ResolvedGradient& input, double sx, double sy, PDFWriter& writer) {
    // Fewer than two stops make no function readers accept. Resolved
    // gradients always have two, but a stray one still has to end its path:
    // a single stop paints its colour flat, none paints nothing.
    ResolvedGradient gradient = input;
    if (gradient.stops.size() == 1) {
        gradient.stops.push_back(gradient.stops[0]);
        gradient.stops[0].pos = 0;
        gradient.stops[1].pos = 1;
    } else if (gradient.stops.empty()) {
        gradient.stops = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
    }

    const auto* radial = std::get_if<ResolvedGradient::Radial>(&gradient.geometry);
    int64_t shadingType = 2;
    PDFValue coords;
    if (radial) {
        shadingType = 3;
        coords = numbers({radial->fx, radial->fy, 0, radial->cx, radial->cy, radial->r});
    } else {
        const auto& linear = std::get<ResolvedGradient::Linear>(gradient.geometry);
        coords = numbers({linear.x1, linear.y1, linear.x2, linear.y2});
    }

    const int64_t colorFunction = writeFunction(
        gradient.stops, [](const ResolvedGradient::Stop& s) { return numbers({s.r, s.g, s.b}); }, writer);
    const int64_t shading = writeShading(shadingType, coords, "DeviceRGB", colorFunction, writer);

    // An elliptic radial gradient is a circle stretched vertically about the
    // centre's height, then put through the page scale like everything else.
    const bool stretched = radial && std::fabs(radial->aspect - 1) > 0.000001;
    PDFValue matrix = numbers({sx, 0, 0, sy, 0, 0});
    PDFValue stretch;
    if (stretched) {
        const double aspect = radial->aspect;
        const double shift = radial->cy - radial->cy * aspect;
        matrix = numbers({sx, 0, 0, sy * aspect, 0, sy * shift});
        stretch = numbers({1, 0, 0, aspect, 0, shift});
    }
    PatternObjects result;
    result.pattern = writer.add(PDFValue::dict({{"Type", PDFValue::name("Pattern")},
                                                {"PatternType", PDFValue::integer(2)},
                                                {"Shading", PDFValue::ref(shading)},
                                                {"Matrix", matrix}}));
    if (gradient.isOpaque()) return result;

    const int64_t opacityFunction = writeFunction(
        gradient.stops, [](const ResolvedGradient::Stop& s) { return numbers({s.opacity}); }, writer);
    const int64_t opacityShading = writeShading(shadingType, coords, "DeviceGray", opacityFunction, writer);

    // The mask is drawn in the user space of the "gs" that selects it, where
    // the shading coordinates already are, so it needs no page scale.
    PDFValue::Dict form{
        {"Type", PDFValue::name("XObject")},
        {"Subtype", PDFValue::name("Form")},
        {"FormType", PDFValue::integer(1)},
        {"BBox", numbers({-10000000, -10000000, 10000000, 10000000})},
        {"Group", PDFValue::dict({{"Type", PDFValue::name("Group")},
                                  {"S", PDFValue::name("Transparency")},
                                  {"CS", PDFValue::name("DeviceGray")},
                                  {"I", PDFValue::boolean(true)}})},
        {"Resources", PDFValue::dict({{"Shading", PDFValue::dict({{"ShA", PDFValue::ref(opacityShading)}})}})},
    };
    if (stretched) form.emplace_back("Matrix", stretch);
    const int64_t maskForm = writer.add(PDFValue::stream(std::move(form), utf8Bytes("/ShA sh\n")));
    result.softMaskState = writer.add(PDFValue::dict(
        {{"Type", PDFValue::name("ExtGState")},
         {"SMask", PDFValue::dict({{"Type", PDFValue::name("Mask")},
                                   {"S", PDFValue::name("Luminosity")},
                                   {"G", PDFValue::ref(maskForm)}})}}));
    return result;
}

}  // namespace PDFGradientBuilder
