#pragma once
// Drags on a crowded page stay cheap: when a drag starts, the objects it does
// not move are tessellated once into frozen bands, and every move rebuilds
// only the moved ones. Runs of consecutive objects in drawing order, cut at
// the plot items (which keep their own tiles) and wherever moved and frozen
// objects meet, keep the stacking order. Every band spans the content area
// the page had when the drag began, so a moved object stays where it belongs
// as long as it does not wander far beyond it. Current document, UI thread;
// only gAnnotBands and gImageTiles change for the paint.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"
#include "geometry2d/CoreGraphics.h"

// What the running gesture moves: the selection, the objects under the
// per-object gestures, the members of a group being resized, the path being
// node-edited, and the whole group of every selected member.
std::set<std::string> activeLayerIdsWin(LayoutDoc& doc);

// Freezes everything outside `moved` and builds the first moved bands.
// Whatever split a previous drag left is dropped first. The layer stays off
// when nothing is moved, without a layout document or render backend, while
// in-place text editing draws live, when no object run moves, or when the
// page would cut into more than 64 runs.
void beginActiveLayerWin(const std::set<std::string>& moved);

// Rebuilds the bands of the moved objects as they are now, over the frozen
// ones. False, leaving the bands and image tiles alone for a rebuild of the
// whole page, when the layer is off, a layout document or render backend is
// missing, or the moved objects lie beyond the frozen frame; the layer stays
// on, so a later move back inside splits again.
bool splitActiveLayerWin();

// Turns the layer off and forgets the split; with redraw, and when it was on,
// the page's bands and image tiles are rebuilt whole.
void endActiveLayerWin(bool redraw);

bool isActiveLayerOnWin();

// Whether a rectangle of moved objects stays within the frozen frame widened
// on every side by the frame's own diagonal.
bool movedWithinFrozenBoundsWin(const CGRect& r);

struct AnnotRunWin {
    int64_t beforeItemIndex = 0;  // plot items before the run in drawing order
    bool moved = false;
    std::vector<Annotation> objects;
};

// The objects in drawing order, cut at every plot item and wherever moved and
// frozen objects meet. An object counts as moved only by its id; objects
// without an id take no part, as the page never draws them.
std::vector<AnnotRunWin> splitAnnotRunsWin(const std::vector<PlotItem>& items, const std::vector<Annotation>& objects,
                                           const std::set<std::string>& moved);

// Moves that fell back to a whole-page rebuild in this process; the first
// one is reported on standard output.
int64_t activeLayerFallbackCountWin();
void resetActiveLayerFallbackCountForTesting();
