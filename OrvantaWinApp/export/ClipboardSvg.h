#pragma once
// The selection as one SVG document on the system clipboard, under
// "image/svg+xml", for programs that paste SVG. Objects are written as
// vectors; a plot item's frame, ticks, gates, histogram curves and labels are
// vectors too, its dots, density or contours an embedded PNG. The program's
// own clipboard copy is left alone. Current document, UI thread.

#include <optional>
#include <string>
#include <map>

#include "VeziDova/export/SVGExport.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "platform/Win32.h"

// Empties the clipboard and puts the document's UTF-8 bytes (no ending NUL)
// on it as its only format, owned by owner. False with nothing to copy (the
// clipboard untouched), when the clipboard cannot be opened, or when the
// block cannot be handed over (the clipboard left empty); the caller beeps.
bool copySelectionAsSVGWin(HWND owner);

// The document of the selection: white background, then every selected plot
// item and object in drawing order, shifted so that the top-left corner of
// the selection's ink is (0, 0). Nothing without a layout document, with
// nothing selected or when the selection has no bounds. Stale plot renders
// are brought up to date first.
std::optional<std::string> buildSelectionSVGWin();

// The active layout's page as one SVG document: a white page of its paper
// at its print scale (as its PDF page has), then every plot item and object
// in drawing order at its place on the page. Nothing without a layout
// document. Stale plot renders are brought up to date first.
std::optional<std::string> buildLayoutSVGWin();

// One plot item whose box lies at its position less (originX, originY):
// the data layer as a PNG image (two-parameter plots) or the histogram
// curves, then frame, ticks, gates and labels. Nothing for an item whose
// sample or x channel is not loaded; no labels without the sample's event
// total. The axis settings come from the document's workspace, the
// sample's gates from files.
void plotItemSVGWin(SvgCtx& ctx, const PlotItem& item, double originX, double originY,
                    const std::map<std::string, FileWs>& files);
