#pragma once
// The preview page of an FCS import: one pseudo-colour scatter plot per file
// on a near-square grid, each file registered with the FCS store on the way.
// The page belongs to no layout; it lives only in the returned record, from
// which the import takes the samples to add. Runs on the caller's thread from
// start to end, making GPU resources through the backend given.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/layoutwindow/LayoutTilesResult.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/RenderBackend.h"

class NativeFcsStore;

// Preview grid in design pixels: tiles of 300 × 320 with gaps of 20 and a
// margin of 28 all round.
inline constexpr float kFCSPreviewTileW = 300;
inline constexpr float kFCSPreviewTileH = 320;
inline constexpr float kFCSPreviewGap = 20;
inline constexpr float kFCSPreviewMargin = 28;

// The text after the last "\" or "/" of a path; the whole text without either.
std::string lastPathComponentOf(std::string_view path);

// Columns and rows of the grid for n files (an empty list counts as one).
struct FCSPreviewGrid {
    int64_t columns = 1;
    int64_t rows = 1;
    bool operator==(const FCSPreviewGrid&) const = default;
};
FCSPreviewGrid fcsPreviewGrid(int64_t fileCount);

// The preview of `paths` in display order: file i lands in grid cell i, so a
// file that cannot be read, parsed or has fewer than two channels leaves a
// hole (and counts as skipped). Labels get glyph geometry only on the
// program's Direct3D 11 backend, in the shared annotation atlas. dataVersions
// gives each file key's event-cache version (3 without an entry). Nothing
// when no file made a tile. The program's shared FCS store unless another is
// given; registrations stay whatever happens later. Each skipped file goes
// to *skippedFiles, in path order, with why.
struct SkippedFCSFile {
    std::string name;    // the file name of its path
    std::string reason;  // in the user's language
    bool operator==(const SkippedFCSFile&) const = default;
};
std::optional<LayoutTilesResult> buildFCSPreviewTile(const std::vector<std::string>& paths,
                                                     const std::shared_ptr<RenderBackend>& backend,
                                                     const std::map<std::string, GlyphMetrics>* uiGlyphMetrics,
                                                     double uiFontSize,
                                                     const std::map<std::string, int64_t>& dataVersions,
                                                     std::vector<SkippedFCSFile>* skippedFiles = nullptr);
std::optional<LayoutTilesResult> buildFCSPreviewTile(const std::vector<std::string>& paths,
                                                     const std::shared_ptr<RenderBackend>& backend,
                                                     const std::map<std::string, GlyphMetrics>* uiGlyphMetrics,
                                                     double uiFontSize,
                                                     const std::map<std::string, int64_t>& dataVersions,
                                                     NativeFcsStore& store,
                                                     std::vector<SkippedFCSFile>* skippedFiles = nullptr);
