#pragma once
// The object-level steps behind the toolbar's X, Y, W and H fields and its
// two mirror buttons: the box an object shows in the fields, resizing the
// only selected object to typed values, and mirroring objects about a centre.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/SharedList.h"

// The object's box as the fields count it: rectangles and ellipses without
// their stroke, lines by their end points, rotation applied.
std::optional<LayoutRender::Bounds> annotationGeometricBounds(const Annotation& annotation);

// Resizes the object from the box (x0, y0, oldW × oldH) it shows to
// newW × newH, its top-left corner kept.
void resizeAnnotationFromFields(Annotation& annotation, double x0, double y0, double oldW, double oldH, double newW,
                                double newH);

// Mirrors left to right (horizontal) or top to bottom about (cx, cy); targets
// are (slot, id), slots out of range skipped.
void flipAnnotationsAboutCenter(SharedList<Annotation>& annots,
                                const std::vector<std::pair<int64_t, std::string>>& targets, bool horizontal,
                                double cx, double cy);

// Moves plot items to their mirrored place; their content is not mirrored.
void flipPlotItemsAboutCenter(SharedList<PlotItem>& items, const std::vector<int64_t>& slots, bool horizontal,
                              double cx, double cy);
