#pragma once
// Path commands as the outline builders write them: only the fields a command
// uses are present.

#include "VeziDova/model/Gradient.h"

namespace PathCommands {

inline BezierCmd2 moveTo(double x, double y) {
    BezierCmd2 c;
    c.cmd = "M";
    c.x = x;
    c.y = y;
    return c;
}

inline BezierCmd2 lineTo(double x, double y) {
    BezierCmd2 c;
    c.cmd = "L";
    c.x = x;
    c.y = y;
    return c;
}

inline BezierCmd2 curveTo(double x, double y, double x1, double y1, double x2, double y2) {
    BezierCmd2 c;
    c.cmd = "C";
    c.x = x;
    c.y = y;
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    return c;
}

}  // namespace PathCommands
