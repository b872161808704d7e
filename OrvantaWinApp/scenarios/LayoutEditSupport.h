#pragma once
// What the layout editing scenarios share: test objects placed as the active
// layout's objects, objects read back by id, presses, moves and releases sent
// to the layout window at design points, and the text forms their lines use
// for optional numbers and points. Current document, UI thread.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "VeziDova/layout/LayoutDoc.h"

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/GPUVertex.h"

// The default layout document, or the scenario ends with "UITEST FAIL: no doc".
std::shared_ptr<LayoutDoc> requireDefaultLayoutDocWin();
// The layout window rendered at 1400 × 900 into outDir/NAME.rgba.
void dumpLayoutPageWin(const ScenarioRun& run, const std::string& name);

// An annotation of that type with nothing else set.
Annotation makeAnnotationWin(const char* type);
// A box-shaped annotation (x, y, w, h set).
Annotation makeBoxAnnotationWin(const char* type, double x, double y, double w, double h);

// The annotations, each given a fresh id, become the active layout's
// objects (in this order) and are committed; their ids. Requires a layout
// document (requireLayoutDocWin).
std::vector<std::string> placeAnnotationsWin(std::vector<Annotation> annots);
// A plot item with only its id, its box and its frame pads (left, top,
// right, bottom) set, made the active layout's only item and committed.
PlotItem placePaddedPlotItemWin(double x, double y, double w, double h, const std::array<double, 4>& pads);
// The annotation, given a fresh id, appended to the active layout's objects
// and committed; its id.
std::string appendAnnotationWin(Annotation annotation);
// The annotation is written back in place of the one with its id (the
// layout's objects become the list with it replaced) and committed.
void replaceAnnotationWin(const Annotation& annotation);
// The object of the active layout with that id, or nothing.
std::optional<Annotation> annotationBackWin(const std::string& id);
// That object's x and y on the active layout, each −1 when unset; (−1, −1)
// when no object has the id.
std::pair<double, double> annotationOriginByIdWin(const std::optional<std::string>& id);

// Mouse messages to the layout window at a design point (truncated client
// pixels).
void layoutPressAtWin(float x, float y);
void layoutDragToWin(float x, float y);
void layoutReleaseAtWin(float x, float y);

// "Optional(" value ")" or "nil".
std::string optionalNumberWin(const std::optional<double>& v);
std::string optionalFlagWin(const std::optional<bool>& v);
// A point as "Float2(x, y)", single-precision values.
std::string float2TextWin(Float2 p);
// A point as "(x, y)".
std::string pointTextWin(Float2 p);
// Degrees to radians as the editor computes them, in single precision.
float degreesToRadiansWin(float degrees);
// p turned by `degrees` about the centre, in single precision.
Float2 rotateAboutWin(Float2 p, float degrees, Float2 center);
