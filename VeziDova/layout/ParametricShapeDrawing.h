#pragma once
// Drawing a parametric shape out with the mouse and dragging its adjust
// handles: the gestures of the shape tool, applied to the layout document.
// UI thread only, like the document.

#include <optional>
#include <string>

class LayoutDoc;

namespace ParametricShape {

// Creates a shape of the kind in a 1 × 1 frame at the press point and returns
// its id; nothing for an unknown kind. The brace and the bracket get no fill.
std::optional<std::string> beginDrawing(LayoutDoc& doc, const std::string& kind, double x, double y,
                                        const std::string& strokeColor, double strokeWidth,
                                        const std::optional<std::string>& fillColor);
// Re-fits the shape to the normalised drag rectangle, keeping its proportions
// once it is large enough to have its own. False only for an unknown kind.
bool updateDrawing(LayoutDoc& doc, const std::string& id, const std::string& kind, double x, double y, double w,
                   double h);
// "polygon" when any selected object is a point-list shape, else "bezier"
// when any is a path shape, else nothing.
std::optional<std::string> baseKindOfSelection(LayoutDoc& doc);

}  // namespace ParametricShape

namespace ParametricShapeEdit {

// Turns the pointer into the new value of the dragged handle's parameter and
// applies it through the kind's setter; true when the object changed.
bool dragHandle(LayoutDoc& doc, const std::string& id, const std::string& handle, double px, double py);

}  // namespace ParametricShapeEdit
