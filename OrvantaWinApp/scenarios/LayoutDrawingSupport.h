#pragma once
// What the layout editing scenarios share: the active page's objects read
// and replaced, the mouse driven at design points (through the layout
// window's messages or its handlers called directly), and the way those
// scenarios write numbers. Current document, UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"

class LayoutDoc;

// A fresh "line" or "arrow" object (a new id, no style) from (x, y) to (x2, y2).
Annotation lineAnnotationWin(LayoutDoc& doc, const std::string& type, double x, double y, double x2, double y2);
// A fresh stroked "rect" (a new id, no fill) with the box, stroke colour and width.
Annotation rectAnnotationWin(LayoutDoc& doc, double x, double y, double w, double h, const std::string& color,
                             double size);

// The active page's objects; empty without a layout document.
std::vector<Annotation> pageAnnotationsWin();
// The number of objects of the active page; −1 without a layout document.
int64_t pageAnnotationCountWin();
// The active page's objects become exactly these (committed, no undo step).
void replacePageAnnotationsWin(const std::vector<Annotation>& annots);
// The active page's plot items become exactly these.
void replacePagePlotItemsWin(const std::vector<PlotItem>& items);
// The active page's selection list becomes exactly these ids, committed.
void setPageSelSetWin(const std::vector<std::string>& ids);
// The object of the active page with that id.
std::optional<Annotation> findAnnotationByIdWin(const std::string& id);

// Messages to the layout window at the client point of a design point
// (truncated): press (MK_LBUTTON), move (MK_LBUTTON), release (no keys).
void layoutPressAtDesignWin(double x, double y);
void layoutMoveToDesignWin(double x, double y);
void layoutReleaseAtDesignWin(double x, double y);
// A press, one move and a release.
void layoutDragDesignWin(double x0, double y0, double x1, double y1);

// The layout handlers called directly at the client point of a design point
// (single precision), the press without Shift.
void handlerPressAtDesignWin(double x, double y);
void handlerMoveToDesignWin(double x, double y);
void handlerReleaseWin();

// A value as the lines print it, −1.0 when absent.
std::string numberOrMinusOneWin(const std::optional<double>& v);

// An optional value in its standard description: "Optional(" + the value +
// ")", or "nil".
std::string optionalDescriptionWin(const std::optional<double>& v);
std::string optionalDescriptionWin(const std::optional<bool>& v);
