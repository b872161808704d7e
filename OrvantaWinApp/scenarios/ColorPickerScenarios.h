#pragma once
// Scenario runs over the floating colour picker, and the pieces the gradient
// scenarios share with them: the test rectangles, the picker's hit areas
// and clicks on them.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "platform/Win32.h"
#include "renderer/ChromeHelpers.h"

// A stroked "rect" of width 2 under a fresh id; not placed.
Annotation pickerTestRectWin(LayoutDoc& doc, double x, double y, double w, double h, const std::string& color);
// The active page's objects become these, the first selected, redrawn.
void putPickerTestRectsWin(LayoutDoc& doc, const std::vector<Annotation>& rects);
// The open picker's hit area with that id (panel-local); none without a picker.
std::optional<UIHit> pickerHitWin(const std::string& id);
// The host client point at fractions of a hit area of the open picker.
std::pair<int32_t, int32_t> pickerPointWin(const UIHit& hit, double fx, double fy);
// A press and release two pixels inside the hit's corner.
void clickPickerHitWin(HWND host, const UIHit& hit);

void scenarioColorPickerLiveWin(const ScenarioRun& run);
void scenarioColorPickerOutsideClickWin(const ScenarioRun& run);
void scenarioColorPickerWsWin(const ScenarioRun& run);
