/*
 * Writes polygon arrow outlines into points, which is also where the rebuild functions find the
 * proportions to keep. A rebuild therefore reads the old outline first and hands its fractions to
 * the matching setter, which overwrites it. The elbow arrow has a setter only, so its caller
 * supplies the ratios.
 */
#include "VeziDova/layout/ArrowOutline.h"

#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"

void setBlockArrowOutline(Annotation& annotation, double x, double y, double w, double h, double shaft, double head) {
    annotation.points = BlockArrowGeometry::outline(x, y, w, h, shaft, head);
}

void rebuildBlockArrowOutline(Annotation& annotation, double x, double y, double w, double h) {
    const auto p = BlockArrowGeometry::params(annotation.points);
    setBlockArrowOutline(annotation, x, y, w, h, p ? p->thicknessFraction : 0.5, p ? p->headLengthFraction : 0.4);
}

void setDoubleArrowOutline(Annotation& annotation, double x, double y, double w, double h, double shaft, double head) {
    annotation.points = DoubleArrowGeometry::outline(x, y, w, h, shaft, head);
}

void rebuildDoubleArrowOutline(Annotation& annotation, double x, double y, double w, double h) {
    const auto p = DoubleArrowGeometry::params(annotation.points);
    setDoubleArrowOutline(annotation, x, y, w, h, p ? p->thicknessFraction : DoubleArrowGeometry::kDefaultThicknessFraction,
                          p ? p->headLengthFraction : DoubleArrowGeometry::kDefaultHeadLengthFraction);
}

void setElbowArrowOutline(Annotation& annotation, double x, double y, double w, double h, double shorterSide,
                          double thicknessRatio, double headWidthRatio, double headLengthRatio) {
    // The ratios have different bases: with w 100, h 50 and shorterSide 50, ratios of 0.4, 0.5 and
    // 0.3 give thickness 20, head width 25 and head length 30 before outline applies its limits.
    annotation.points = ElbowArrowGeometry::outline(x, y, w, h, thicknessRatio * shorterSide, headWidthRatio * h,
                                                    headLengthRatio * w);
}
