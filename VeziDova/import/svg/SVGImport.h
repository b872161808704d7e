#pragma once
// SVG documents as layout objects: rectangles, ellipses, lines, polygons
// (paths, polylines, polygons and rounded rectangles, sampled into points) and
// text boxes, in document order, in SVG user units taken one to one as design
// pixels. Group transforms, nested viewports, inherited presentation
// attributes and `style` are honoured; gradients, patterns, images, markers,
// clipping, dashes, opacity, `use` and style sheets are not read. The records
// carry no ids or group membership: the caller places and numbers them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/svg/SVGDocument.h"
#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"

namespace SVGImport {

// The objects of the document; empty when it is not a well-formed SVG
// document or holds nothing importable.
std::vector<Annotation> importDocument(std::string_view bytes);

std::optional<Annotation> convertElement(const SVGElement& element, const CGAffineTransform& t);
std::optional<Annotation> convertRect(const SVGElement& element, const CGAffineTransform& t);
std::optional<Annotation> convertEllipse(const SVGElement& element, const CGAffineTransform& t,
                                         std::string_view rxAttribute, std::string_view ryAttribute);
std::optional<Annotation> convertLine(const SVGElement& element, const CGAffineTransform& t);
std::optional<Annotation> convertPoly(const SVGElement& element, const CGAffineTransform& t, bool closed);
std::optional<Annotation> convertPath(const SVGElement& element, const CGAffineTransform& t);
std::optional<Annotation> convertText(const SVGElement& element, const CGAffineTransform& t);

// The element's own transform, then its ancestors' from the innermost out,
// then `base`; a nested `svg` adds its viewport mapping first.
CGAffineTransform elementTransform(const SVGElement& element, const SVGElement& root, const CGAffineTransform& base);
// A nested `svg` element's x/y offset and viewBox scaling.
CGAffineTransform viewportTransform(const SVGElement& element);

// Pieces between spaces and commas.
std::vector<std::string> splitNumberList(std::string_view text);
// Pieces between spaces, commas, tabs and line breaks.
std::vector<std::string> splitCoordinateList(std::string_view text);

}  // namespace SVGImport
