#pragma once
// Records the compensation window keeps in its document (DocumentState.h):
// a grid cell as the selection and drags name it, and the per-cell caches of
// plots and percent labels.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VeziDova/plot/PlotGPUData.h"
#include "renderer/TextGlyphEmission.h"

// A grid cell by its row and column channel, each as spillover index (mi)
// and channel index (ci).
struct CompCellRef {
    int64_t rowMi = 0;
    int64_t rowCi = 0;
    int64_t colMi = 0;
    int64_t colCi = 0;

    bool operator==(const CompCellRef&) const = default;
};

namespace docfield {
// Keyed by compCellKey (CompEditorTiles.h).
using CompCellPlots = std::map<std::string, PlotGPUData>;
using CompCellLabels = std::map<std::string, WinTileLabels>;
// Compensated values of each editable channel, by channel index.
using CompValues = std::map<int64_t, std::vector<double>>;
}  // namespace docfield
