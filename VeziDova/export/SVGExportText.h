#pragma once
// The parts of an SVG document that are more than a path: gradient
// definitions and their stops, and laid-out rich text as text elements with
// underline bars. The text, image and paint operations of SvgCtx itself are
// declared with the context (SVGExport.h) and defined beside these.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/SVGExport.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/Gradient.h"
#include "VeziDova/text/TextLayout.h"

namespace SVGExport {

// Text content for an element: "&", "<" and ">" as entities, and the control
// characters XML cannot carry (all below U+0020 but tab, line feed and
// carriage return) left out.
std::string escapeText(std::string_view text);

// An image's URL as other programs' SVG readers take it: the program's own
// raw-pixel URL becomes a PNG data URL of the same pixels, any other URL is
// kept. Nothing when a raw-pixel URL is unreadable or too large for a PNG.
std::optional<std::string> portableImageURL(std::string_view dataUrl);

// The complete linearGradient or radialGradient element for the geometry box.
std::string gradientElement(const Gradient& gradient, double minX, double minY, double maxX, double maxY,
                            std::string_view id);

// One stop element, without a line feed.
std::string gradientStop(double position, std::string_view color, double opacity);

// Defines the gradient under the next id with the prefix ("fg" fill, "sg"
// stroke) and returns the paint that refers to it, "url(#id)".
std::string defineGradient(SvgCtx& ctx, std::string_view prefix, const Gradient& gradient, double minX, double minY,
                           double maxX, double maxY);

// "#rrggbb" of a run colour, channels rounded and held to 0…255.
std::string runColor(const TextLayout::RGBA& color);

// The runs of a laid-out text as text elements, then their underline bars as
// one filled path per run. A local point (lx, ly) is first mirrored in the
// box when flipped, then turned by the rotation about (x0, y0) and placed
// there.
void writeLaidOutText(SvgCtx& ctx, const TextLayout::Result& layout, double x0, double y0, double rotationDegrees,
                      bool mono, bool flipH, bool flipV);

// The laid-out text of a text object (or of a shape's text item).
void writeRichText(SvgCtx& ctx, const Annotation& annotation);

}  // namespace SVGExport
