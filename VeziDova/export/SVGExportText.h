#pragma once
// The parts of an SVG document that are more than a path: gradient
// definitions and their stops, and laid-out rich text as text elements with
// underline bars. The text, image and paint operations of SvgCtx itself are
// declared with the context (SVGExport.h) and defined beside these.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// Appends escapeText(text) to out.
void appendEscapedText(std::string& out, std::string_view text);

// The longest image URL written in one attribute: libxml2, behind xmllint
// and rsvg-convert, refuses an attribute of more than 10,000,000 bytes, so a
// larger picture goes out in strips (SvgCtx::imagePixels).
inline constexpr size_t kMaxImageURL = 8'000'000;

// RGBA pixels as the compressed PNG data URL an SVG document carries them in:
// readers refuse attributes beyond some megabytes, so the pictures of a page
// must not go in raw. Nothing when the pixels make no PNG.
std::optional<std::string> pngDataURL(std::span<const uint8_t> rgba, int64_t width, int64_t height);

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
