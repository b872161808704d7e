#pragma once
// The outline writers of the polygon arrows (block, double, elbow): they store
// the outline for a frame in an object's `points`, either from given
// proportions (the parameter setters, drawing) or keeping the proportions the
// current outline reads back (resizing). The outlines themselves are those of
// BlockArrowGeometry, DoubleArrowGeometry and ElbowArrowGeometry, clamps
// included; nothing but `points` changes.

#include "VeziDova/model/Annotation.h"

// Shaft over height and head length over width, each clamped to [0.02, 1]
// (0.5 when not finite); sides below 1 count as 1.
void setBlockArrowOutline(Annotation& annotation, double x, double y, double w, double h, double shaft, double head);
// The fractions the current points read back, else 0.5 and 0.4.
void rebuildBlockArrowOutline(Annotation& annotation, double x, double y, double w, double h);

// As the block arrow, the head fraction (of each head) clamped to [0.02, 0.5], 0.25 when not finite.
void setDoubleArrowOutline(Annotation& annotation, double x, double y, double w, double h, double shaft, double head);
// The fractions the current points read back, else 0.5 and 0.25.
void rebuildDoubleArrowOutline(Annotation& annotation, double x, double y, double w, double h);

// Thickness = thicknessRatio × shorterSide, head width (half the head's
// height) = headWidthRatio × h, head length = headLengthRatio × w, then the
// elbow clamps (the frame at least 4 × 4). Callers pass min(max(w, 1), max(h, 1))
// as the shorter side.
void setElbowArrowOutline(Annotation& annotation, double x, double y, double w, double h, double shorterSide,
                          double thicknessRatio, double headWidthRatio, double headLengthRatio);
