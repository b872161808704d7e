#pragma once
// The statistics table over the workspace desk: one row per sample of the
// active group, one column per population of the reference sample (the first
// of them), or per gate channel for the statistics of channel values. A start
// snapshots what the worker needs on the UI thread; the worker computes the
// values and hands them back with kMsgStatsResult; a result whose generation
// is no longer the latest start's is dropped. The table is drawn as one panel
// tile and can be saved as CSV.
//
// Everything here runs on the UI thread and works on the current document,
// except the worker, which touches only its snapshot and the FCS store.

#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"
#include "renderer/StatsTablePanel.h"

// The kinds of the type selector as (raw value, label), in selector order.
const StatsTypeList& statsTableTypesWin();

// The samples of the table in row order: gSampleNames that are registered,
// narrowed to the active group's members (in the group's order) when
// gActiveGroup names a group.
std::vector<std::string> statsTableSamplesWin();

// Shows the table and starts a computation.
void showStatsTableWin();

// Starts a computation of gStatsType for the current document: rows emptied,
// the hint "計算中…" (or the reason no computation can start), the tile
// rebuilt and the canvas invalidated. In headless mode it returns once the
// result has been applied.
void startStatsTableComputeWin();

// A change that may change the numbers of the table (gates, compensation,
// scales, samples, groups): the table, when shown, is computed again, so
// that it never shows numbers the tree no longer does.
void refreshStatsTableIfShownWin();

// Takes a result of the current generation into gStatsRows and gStatsCsvRows,
// clears the hint, rebuilds the tile and invalidates the canvas. A result of
// an older start changes nothing.
void applyStatsResultWin(PendingStatsResult result);

// The workspace canvas's kMsgStatsResult: takes the result out of the
// window's document under its lock and applies it. Nothing when it is gone.
void receiveStatsTableResultWin(HWND hwnd);

// gStatsChromeTile, gStatsHitsCache and the content size from the current
// state over the desk of gChrome. Without a render backend or while the desk
// has no area, the tile is none and nothing else changes.
void buildStatsTableChromeWin();

// Asks for a CSV path over owner and writes the table's CSV rows there. Does
// nothing, not even asking, while there are no rows. A write that fails is
// reported in a message box over owner.
void exportStatsTableCSVWin(HWND owner);

// The fields the workspace window procedure reads and sets.
bool statsTableVisibleWin();
void setStatsTableTypeWin(const std::string& type);
float statsTableScrollXWin();
float statsTableScrollYWin();
void setStatsTableScrollXWin(float x);
void setStatsTableScrollYWin(float y);
float statsTableLastContentWWin();
float statsTableLastContentHWin();
