#pragma once
// Placement of a freshly imported set of objects (SVG, EMF, PDF and
// Illustrator pages, PowerPoint slides) as one block: its top-left corner
// moves to a target point, it optionally shrinks to fit a box, and strokes and
// text spacing follow the fit. Pure functions; every importer places its
// result through here.

#include <optional>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/SharedList.h"

namespace ImportPlacement {

// The box the block must fit into; an unset side does not limit.
struct FitWithin {
    std::optional<double> w;
    std::optional<double> h;
};

struct BlockBounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const BlockBounds&) const = default;
};

// The annotations moved so that the block's top-left lands on (x, y), scaled
// by `scale` (at least 0.01) and shrunk, never enlarged, to fit `fit`. A list
// whose objects bound nothing comes back unchanged.
std::vector<Annotation> placeAnnotations(std::vector<Annotation> annotations, double x, double y,
                                         const std::optional<FitWithin>& fit, double scale);

// The annotations of a whole page scaled from its origin by `scale` (at least
// 0.01): every object keeps its place on the page.
std::vector<Annotation> scalePageAnnotations(std::vector<Annotation> annotations, double scale);
// The same for a list the layout keeps, each record scaled where it is.
SharedList<Annotation> scalePageAnnotationList(SharedList<Annotation> annotations, double scale);

// The union of the objects' unrotated geometry; text counts its laid-out box.
// Nothing when no finite point was found.
std::optional<BlockBounds> boundsOfAnnotations(const std::vector<Annotation>& annotations);

// One annotation mapped by v → target + (v − block corner) × s. Stroke widths,
// font sizes and point spacings follow only the fit factor f; a text with a
// recorded baseline is placed from its mapped baseline.
Annotation transformAnnotation(Annotation annotation, double left, double top, double s, double tx, double ty,
                               double f);
// The same, in place.
void transformAnnotationInPlace(Annotation& annotation, double left, double top, double s, double tx, double ty,
                                double f);

}  // namespace ImportPlacement
