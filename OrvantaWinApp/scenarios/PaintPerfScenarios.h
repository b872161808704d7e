#pragma once
// Timing scenarios of the layout page: floating panel chrome with and without
// its cache, a click and a hover over a large group, the paint tile build with
// many plot items and offscreen renders of many or heavily overdrawn tiles.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "OrvantaWinApp/scenarios/ScenarioRunner.h"

class LayoutDoc;
struct PlotItem;
struct ColorPickerPanelState;
struct ObjectFinderPanelState;

// A pseudo-colour plot of channels 0 and 1 at 96 DPI with that id, the file
// as both its file id and its file name, and that frame.
PlotItem syntheticPlotItemWin(const std::string& id, const std::string& file, double x, double y, double w, double h);

// Builds the panel once untimed, then n times timed, and prints the time per
// build and the vertices built ("UITEST PERF panel_chrome_rebuild_perf: …").
void measureColorPickerChromeRebuildWin(const std::string& label, int n, const ColorPickerPanelState& state);
void measureObjectFinderChromeRebuildWin(const std::string& label, int n, const ObjectFinderPanelState& state);

// Fills the active page with n grouped 3 × 3 rectangles (and no plot items),
// dumps it, clicks the first member once through the mouse handlers and
// prints the time of that click; returns it in seconds. n ≥ 1.
double measureGroupSelectClickWin(int64_t n, const std::string& label, const std::shared_ptr<LayoutDoc>& doc,
                                  const std::filesystem::path& outDir);

void scenarioPanelChromeRebuildPerfWin(const ScenarioRun& run);
void scenarioGroupSelectPerfWin(const ScenarioRun& run);
void scenarioHoverCursorPerfWin(const ScenarioRun& run);
void scenarioLayoutPaintPerf114Win(const ScenarioRun& run);
void scenarioMsaaPresentPerf500Win(const ScenarioRun& run);
void scenarioMsaaFillratePerfWin(const ScenarioRun& run);

// A plot item among 800 objects: redraw costs and item-only and mixed drags.
void scenarioLayoutDragPerfWin(const ScenarioRun& run);
// One plot item with a real render dragged with a paint after every move:
// the background render count and the tile's sheet position.
void scenarioLayoutDragAsyncReproWin(const ScenarioRun& run);
// The first page with plot items of a workspace file (path and folder as the
// arguments): its renders after the load, then a drag of its first item.
void scenarioLayoutDragRealRiduReproWin(const ScenarioRun& run);
