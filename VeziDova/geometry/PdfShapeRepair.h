#pragma once
// Repair of the shapes a PDF import produces: one visual shape split over
// several objects (a fill copy and a stroke copy, a ring drawn as two filled
// paths, a white mask under a coloured shape), rectangles stored as closed
// polygons, and solid black filled outlines. Pure functions over annotations.

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/model/Annotation.h"

namespace PdfShapeRepair {

using Bounds = VectorBoolean::Bounds;  // left, top, right, bottom

// Two objects that draw one outlined shape: the outer one stays with the
// new geometry and style, the inner one goes.
struct NestedPair {
    std::string outerId;
    std::string innerId;
    Bounds bounds;
    std::string stroke;
    std::string fill;
    double lineWidth = 0;
    bool operator==(const NestedPair&) const = default;
};

struct RepairResult {
    std::vector<Annotation> annots;      // the whole list after the repair, in input order
    std::set<std::string> removedIds;    // objects folded into others
    int changed = 0;                     // merges and conversions made
};

// The whole list with the selected objects repaired.
RepairResult repair(const std::vector<Annotation>& annots, const std::set<std::string>& selectedIds);

// Whether the selection holds a closed polygon, without which repair does
// nothing.
bool hasRepairablePolygon(const std::vector<Annotation>& annots, const std::set<std::string>& ids);

// Colour words: an absent, empty, "none", "transparent" or fully transparent
// black colour is transparent; white is #fff, #ffffff, "white" or a seven-
// character "#rrggbb" whose channels are all 245 or more.
bool isTransparentColor(const std::optional<std::string>& color);
bool isWhiteColor(const std::optional<std::string>& color);

bool isClosedPolygon(const Annotation& a);
bool isCurveShape(const Annotation& a);
bool isRepairCandidate(const Annotation& a);

// The bounds of a closed polygon of 4 to 8 points that traces them: every
// point near an edge of the bounds and some point near each corner.
std::optional<Bounds> recognizedRect(const Annotation& a);
std::optional<std::string> classifyShape(const Annotation& a);

double overlapRatio(const Bounds& a, const Bounds& b);
bool boundsNearlyEqual(const Bounds& a, const Bounds& b);

std::optional<std::string> bestPartner(const std::string& polygonId, const std::vector<std::string>& candidates,
                                       const std::unordered_map<std::string, Annotation>& objects,
                                       const std::set<std::string>& removed);
std::optional<NestedPair> nestedPair(const Annotation& a, const Annotation& b);
void applyNestedPair(const NestedPair& pair, Annotation& outer);

// Merges the styles of two sources into the target (a copy of one of them)
// and fits it into the bigger source's bounds.
void mergeStyles(Annotation& target, const Annotation& s1, const Annotation& s2);
void fitIntoBounds(Annotation& a, double left, double top, double right, double bottom);

}  // namespace PdfShapeRepair
