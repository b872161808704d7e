#pragma once
// Builders shared by the gesture and field-control tests.

#include <optional>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"

namespace gesture_test {

inline Annotation textAt(std::string id, double x, double y, std::optional<double> size) {
    Annotation a;
    a.id = std::move(id);
    a.type = "text";
    a.text = "Tq";
    a.x = x, a.y = y, a.size = size;
    return a;
}

// The page's selection as given, with its primary id and group focus.
inline void select(LayoutDoc& doc, std::vector<std::string> ids, std::optional<std::string> sel = std::nullopt,
                   std::optional<std::string> focus = std::nullopt) {
    Layout l = doc.currentLayout();
    l.selSet = std::move(ids);
    l.sel = std::move(sel);
    l.groupFocusId = std::move(focus);
    doc.commitCurrentLayout(std::move(l));
}

inline const Annotation& at(const LayoutDoc& doc, size_t slot) { return doc.activePage().annotsList()[slot]; }

}  // namespace gesture_test
