/*
 * Builds annotations, plot items and pages by value, and reads ids and counters back for
 * comparison. The builders set only the fields a test needs and leave the rest at their defaults,
 * so a check for an absent value means something. Objects go through page into a Layout, which a
 * test hands to a LayoutDoc. Counters are taken before and after a write and compared as a whole.
 */
#pragma once
// Small builders for the layout document tests.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"

namespace layoutdoc_test {

inline Annotation rect(std::string id, double x = 0, double y = 0, double w = 10, double h = 10) {
    Annotation a;
    a.id = std::move(id);
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    return a;
}

// An image object over (x, y, w, h) showing the picture of `dataUrl`.
inline Annotation image(std::string id, std::string dataUrl, double x = 10, double y = 20, double w = 40,
                        double h = 30) {
    // Reuses the box from rect and then overwrites its type.
    Annotation a = rect(std::move(id), x, y, w, h);
    a.type = "image";
    a.dataUrl = std::move(dataUrl);
    return a;
}

// A red-filled box, hit anywhere inside; turned by `rotation` degrees when not 0.
inline Annotation filledRect(std::string id, double x, double y, double w, double h, double rotation = 0) {
    Annotation a = rect(std::move(id), x, y, w, h);
    a.fillColor = "#ff0000";
    // Left unset for 0, so an unturned box has no rotation value at all.
    if (rotation != 0) a.rotation = rotation;
    return a;
}

// A Bézier path node without handles.
inline BezierNode bezierNode(double x, double y) {
    BezierNode n;
    n.x = x;
    n.y = y;
    return n;
}

inline Annotation line(std::string id, double x, double y, double x2, double y2) {
    Annotation a;
    a.id = std::move(id);
    a.type = "line";
    a.x = x;
    a.y = y;
    a.x2 = x2;
    a.y2 = y2;
    return a;
}

// A text object reading "Label" at (x, y), without a box.
inline Annotation label(std::string id, double x, double y, double size = 12) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.x = x;
    a.y = y;
    a.text = "Label";
    a.size = size;
    return a;
}

inline Annotation polygon(std::string id, std::vector<std::vector<double>> points, bool closed = true) {
    Annotation a;
    a.id = std::move(id);
    a.type = "polygon";
    a.closed = closed;
    a.points = std::move(points);
    return a;
}

// Without a stack argument, any stack the object already had is cleared.
inline Annotation withGroup(Annotation a, std::string group, std::optional<std::vector<std::string>> stack = {}) {
    a.groupId = std::move(group);
    a.groupStack = std::move(stack);
    return a;
}

// Position is optional so that a test can build a plot without one; width and height are always
// set.
inline PlotItem item(std::string id, std::optional<double> x = 0, std::optional<double> y = 0, double w = 100,
                     double h = 80) {
    PlotItem p;
    p.id = std::move(id);
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    return p;
}

inline Layout page(std::vector<Annotation> annots, std::vector<PlotItem> items = {}) {
    Layout l;
    l.annots = SharedList<Annotation>(std::move(annots));
    // An empty item list stays absent, whereas the annotation list above is set even when empty. A
    // document keeps that difference when it stores a page.
    if (!items.empty()) l.items = SharedList<PlotItem>(std::move(items));
    return l;
}

inline std::vector<std::string> annotIds(const Layout& l) {
    std::vector<std::string> out;
    // An object without an id still takes its place in the result, so positions and length match
    // the page.
    for (const Annotation& a : l.annotsList()) out.push_back(a.id.value_or("(none)"));
    return out;
}

inline std::vector<std::string> itemIds(const Layout& l) {
    std::vector<std::string> out;
    for (const PlotItem& p : l.itemsList()) out.push_back(p.id.value_or("(none)"));
    return out;
}

// Counter values at one moment.
struct Counters {
    int64_t revision, annotationRevision, itemRevision;
    // Compares all three values, so one expectation also proves that the other counters did not
    // move.
    bool operator==(const Counters&) const = default;
};

inline Counters counters(const LayoutDoc& d) { return {d.revision(), d.annotationRevision(), d.itemRevision()}; }

// Lets a failed comparison print the numbers. It sits in the namespace of Counters because
// GoogleTest finds it by argument-dependent lookup.
inline std::ostream& operator<<(std::ostream& os, const Counters& c) {
    return os << "{" << c.revision << ", " << c.annotationRevision << ", " << c.itemRevision << "}";
}

}  // namespace layoutdoc_test
