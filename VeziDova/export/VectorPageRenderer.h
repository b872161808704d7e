#pragma once
// A layout page, or single objects of one, drawn into a VectorDrawSink: the
// white page, the objects in stacking order, and per object the page offset,
// gradients, the kind dispatch and the kinds line, arrow and image. Whatever
// a sink cannot take as vectors comes back to the caller as a fallback list
// of objects (in page coordinates) to rasterise and place with drawRGBAImage.
// Stateless free functions; a call runs on the caller's thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "VeziDova/annot/ResolvedGradient.h"
#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Layout.h"
#include "VeziDova/model/PlotItem.h"
#include "geometry2d/CoreGraphics.h"

class TextMetricsProvider;

namespace VectorPageRenderer {

// Decoded image pixels: 8-bit RGBA rows, top row first.
struct DecodedImage {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
};

// The caller's image decoder: the image object's data URL as pixels, or nothing.
using ImageDecoder = std::function<std::optional<DecodedImage>(const Annotation&)>;

// Turns an object's gradient into sink space: the gradient, the object's
// gradient bounds (design space, y down, before rotation), its rotation in
// degrees and the page top. Nothing when it cannot be resolved.
using GradientResolver = std::function<std::optional<PDFGradientBuilder::ResolvedGradient>(
    const Gradient& gradient, double minX, double minY, double maxX, double maxY, double rotationDeg,
    double pageTop)>;

// Fills the page white, then draws every object with an id in stacking order
// through the caller's closures. isCancelled is asked before each object;
// once it answers true nothing more is drawn.
void renderLayoutPage(VectorDrawSink& sink, double pageTop, const Layout& layout, double minX, double minY,
                      double maxX, double maxY, const std::function<void(const PlotItem&)>& drawPlotItem,
                      const std::function<void(const Annotation&)>& drawAnnotation,
                      const std::function<bool()>& isCancelled);

// Draws one object with (offsetX, offsetY) as the page origin. Returns what
// the sink could not take, for rasterisation: empty when the object was drawn
// completely or draws nothing. Gradients are resolved by resolveGradient,
// the PDF gradient builder's resolve when none is given.
std::vector<Annotation> renderAnnotation(VectorDrawSink& sink, TextMetricsProvider& metrics, double pageTop,
                                         const Annotation& annotation, double offsetX, double offsetY,
                                         const ImageDecoder& decodeImageRGBA,
                                         const GradientResolver& resolveGradient = {});

// The corners of a placed image in design space, flips and rotation applied.
struct ImageCorners {
    CGPoint topLeft;
    CGPoint topRight;
    CGPoint bottomRight;
    CGPoint bottomLeft;
    bool operator==(const ImageCorners&) const = default;
};

// Flips exchange left and right (horizontal first), then top and bottom; a
// rotation other than 0 turns every corner about (cx, cy).
ImageCorners imageCorners(double x, double y, double w, double h, double rotationDeg, bool flipH, bool flipV,
                          double cx, double cy);

// The matrix (a, b, c, d, e, f) that maps the unit square onto the image in
// sink space, the image's top row along top-left → top-right.
struct ImageMatrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;
    bool operator==(const ImageMatrix&) const = default;
};

ImageMatrix imageMatrix(const ImageCorners& corners, double pageTop);

}  // namespace VectorPageRenderer
