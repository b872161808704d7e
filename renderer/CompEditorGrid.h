#pragma once
// The matrix grid of the compensation window: one row and one column per
// visible channel, a column head row and a row head column that stay in place
// while the cells scroll under them. Heads and cells go into their own vertex
// lists, each drawn inside its clip rectangle, so partly visible ones are cut
// at the frozen heads and at the footer. Only visible heads and cells are
// emitted.

#include <cstdint>
#include <set>
#include <vector>

#include "renderer/CompEditorLayout.h"

class WinAnnotGlyphAtlas;

// Continues the layout at its gridOriginY: fills the head and cell lists,
// the three clip rectangles, cells, gridTotalW and gridTotalH, adds the head
// and cell hits and sets footerY. Head ids count positions among the visible
// channels; cell ids name the matrix indices of row and column.
void appendCompEditorGrid(CompEditorLayout& layout, int64_t width, int64_t height, float s,
                          WinAnnotGlyphAtlas* atlas, const std::vector<CompChanInfo>& channels,
                          const std::set<int64_t>& hidden, float scrollX, float scrollY);

// The side of one cell: (width / s - 48) / count, rounded down and kept to
// 70...160, times s. 70 s for no channels.
float compEditorCellSize(int64_t width, float s, int64_t visibleCount);
