#pragma once
// Batch layouts: the plots arranged on the active layout (the selected ones,
// or all) form a template block that a new layout repeats in a grid, once per
// sample of the chosen group, each copy showing its sample and the matching
// population. Current document, UI thread.

#include <cstdint>
#include <map>
#include <string>

#include "VeziDova/model/PlotItem.h"

// The layout toolbar's batch command with the document's batch options: a
// new layout of copies, its print scale and the zoom fitted to them; a
// warning when nothing could be placed.
void runBatchLayoutFromTemplateWin();

// Adds the batch layout (made active) and its copies. groupIndex 0, or one
// past the groups, takes every registered sample, k the registered members
// of group k − 1; order "across" fills rows, anything else columns, count
// blocks to a row or column (at least 1). computedPads gives label space for
// templates without a pad of their own, by item id. Returns the number of
// plot items made; with 0 no copy was made (the layout may still exist).
int64_t buildBatchLayoutsWin(int64_t groupIndex, const std::string& order, int64_t count,
                             const std::map<std::string, FramePad>& computedPads);

// The room the template's labels take around its plot frame, each side grown
// by margin; the default label room when its sample is not loaded.
FramePad batchTemplatePaddingWin(const PlotItem& tmpl, double margin);

// The active layout's print scale fitted to its plots' right edge (10 … 100 %)
// and the zoom fitted to the window's width.
void fitToBatchContentWin();
