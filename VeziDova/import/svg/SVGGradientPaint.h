#pragma once
// Gradient paints of an SVG document (`fill="url(#id)"`): the linear or
// radial gradient an id names, with the stops and geometry it inherits
// through `href`, turned into the gradient a layout object holds over its
// own box.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/svg/SVGDocument.h"
#include "VeziDova/model/Gradient.h"
#include "geometry2d/CoreGraphics.h"

namespace SVGGradientPaint {

// Every element of the document under its `id`; the first one wins.
using IdIndex = std::map<std::string, const SVGElement*, std::less<>>;
IdIndex indexIds(const SVGElement& root);

// The id of a paint "url(#id)" (spaces and quotes allowed), or nothing.
std::optional<std::string> referencedId(std::string_view paint);

struct Paint {
    const SVGElement* gradient = nullptr;  // a linearGradient or radialGradient
    std::vector<GradientStop> stops;       // colours as #rrggbb, positions 0 … 1
};

// The gradient a paint value names, with its stops; nothing when the value
// is no reference or names no gradient.
std::optional<Paint> resolve(std::string_view paint, const IdIndex& ids);

// The colour a paint value gives where no gradient can be held: a named
// gradient's first stop ("transparent" for a gradient without stops), else
// the fallback colour written after the reference, else nothing.
std::optional<std::string> flatColor(std::string_view paint, const IdIndex& ids);

// The gradient over an object whose box in the layout is (minX, minY) to
// (maxX, maxY), drawn under `userToLayout`; nothing with fewer than two stops
// or a collapsed geometry.
std::optional<Gradient> layoutGradient(const Paint& paint, const IdIndex& ids, const CGAffineTransform& userToLayout,
                                       double minX, double minY, double maxX, double maxY);

}  // namespace SVGGradientPaint
