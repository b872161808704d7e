/*
 * Turns a list of FCS files into one page of preview plots, laid out in a grid, along with the
 * metadata an import needs. Each file is read, parsed, registered in the store and made into plot
 * data by previewOf; a file that fails gives a reason instead and does not stop the others. The
 * files that passed are gathered first and turned into the result in a second pass, where label
 * geometry is uploaded if the backend is Direct3D 11. Registration comes before the plot building
 * because that loads the channels through the store.
 */
#include "OrvantaWinApp/workspace/FCSPreviewTile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/plot/AxisResolver.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/GateLabelPlacement.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/FileIO.h"
#include "base/SystemFacts.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace fs = std::filesystem;

namespace {

// Used for a file whose name has no entry in the caller's versions. An import that passes an empty
// map gets this value for all its files.
constexpr int64_t kUnknownDataVersion = 3;
constexpr double kPreviewResolution = 128;
constexpr double kPreviewLayoutDpi = 96;
constexpr double kPreviewColorGamma = 0.42;

// One file that made a tile, until the label geometry is added.
struct PendingPreview {
    PlotGPUData d;
    SheetRect sheet;
    std::vector<PlotLabels::Label> labels;
    std::string fname;
    int64_t tot = 0;
    std::optional<std::string> id;
    PlotItem item;
    std::optional<FCSDateTime> date;
    std::vector<FCSChannel> channels;
    FCSKeywords keywords;
    std::vector<FCSWarning> warnings;
};

// The column is the remainder and the row the quotient of the index by the number of columns: in a
// grid of 3 columns, index 4 goes to column 1, row 1, counted from 0. The index is the file's
// place in the list passed in, so a skipped file leaves its cell empty and the others do not move
// up.
PlotItem previewItem(size_t index, const std::string& key, const std::vector<FCSChannel>& channels,
                     const FCSPreviewGrid& grid) {
    const auto [xChan, yChan] = AxisResolver::defaultScatterAxes(channels);
    const int64_t i = static_cast<int64_t>(index);
    PlotItem item;
    item.id = "fcs" + std::to_string(index);
    item.fileId = key;
    item.xChan = xChan;
    item.yChan = yChan;
    item.graphType = "pseudo";
    item.resolution = kPreviewResolution;
    item.layoutDpi = kPreviewLayoutDpi;
    item.colorGamma = kPreviewColorGamma;
    item.x = static_cast<double>(i % grid.columns) * (kFCSPreviewTileW + kFCSPreviewGap) + kFCSPreviewMargin;
    item.y = static_cast<double>(i / grid.columns) * (kFCSPreviewTileH + kFCSPreviewGap) + kFCSPreviewMargin;
    item.w = kFCSPreviewTileW;
    item.h = kFCSPreviewTileH;
    item._fname = key;
    return item;
}

// The file's bytes, or why it cannot be read, in the user's words.
std::optional<std::string> fcsFileBytes(const std::string& path, std::string& reason) {
    std::error_code ec;
    // Fills in the reason and gives back the empty result in one step, so no failure below can
    // return without its cause.
    const auto unreadable = [&](std::error_code why) {
        reason = AppLocalization::format("ファイルを読み込めません (%@)。", why.message());
        return std::nullopt;
    };
    // Only a plain file: a pipe named like an FCS file would wait for a writer forever.
    const auto file = base::ReadOnlyFile::openRegular(path, ec);
    if (!file) return unreadable(ec);
    // A file larger than the machine's memory is turned away before anything is read. If the size
    // cannot be determined it counts as 0 here, and the read that follows has to report the
    // problem; the same limit is passed to that read.
    const uint64_t limit = base::physicalMemoryBytes();
    if (file->size(ec).value_or(0) > limit) return unreadable(std::make_error_code(std::errc::file_too_large));
    std::optional<std::string> bytes = file->read(0, limit, ec);
    if (!bytes) return unreadable(ec);
    return bytes;
}

// Nothing, and why in reason, when the file cannot serve a preview; the
// store keeps a file's registration once it parsed.
std::optional<PendingPreview> previewOf(size_t index, const std::string& path, const FCSPreviewGrid& grid,
                                        RenderBackend* backend,
                                        const std::map<std::string, GlyphMetrics>* uiGlyphMetrics, double uiFontSize,
                                        const std::map<std::string, int64_t>& dataVersions, NativeFcsStore& store,
                                        std::string& reason) {
    // The file name alone is the key, for the store as well as for the sample, so files of the
    // same name from different folders share one key.
    const std::string key = lastPathComponentOf(path);
    const std::optional<std::string> bytes = fcsFileBytes(path, reason);
    if (!bytes) return std::nullopt;
    ParsedFCS parsed;
    try {
        parsed = FCSParser::parse(*bytes, FCSForceKeep{});
    } catch (const FCSError& e) {
        // Every FCS file starts with its version: one that does not was never
        // one, which says more to the user than the header check that failed.
        reason = bytes->starts_with("FCS") ? e.description() : AppLocalization::lookup("FCS ファイルではありません。");
        return std::nullopt;
    } catch (const std::exception& e) {
        reason = e.what();
        return std::nullopt;
    }
    // The scatter plot needs one channel for each of its two axes. The check comes before the
    // registration, so a file refused here does not enter the store through this call.
    if (parsed.channels.size() < 2) {
        reason = AppLocalization::lookup("チャンネルが2つ未満です。");
        return std::nullopt;
    }
    // Must come before the cloud and the labels are built, as both fetch the plotted channels from
    // the store under this key. If one of them throws, the file is reported as skipped but its
    // registration stays.
    store.registerFile(key, path, parsed.spill, std::nullopt);

    const PlotItem item = previewItem(index, key, parsed.channels, grid);
    const auto known = dataVersions.find(key);
    const int64_t version = known != dataVersions.end() ? known->second : kUnknownDataVersion;
    // The events are not handed to the store here: the data layer and the
    // labels load the plotted channels through it.
    const FlowWorkspace flowWs;
    // The workspaces are empty on purpose: the preview shows the bare file, without gates or
    // settings of the current document.
    const FileWs fileWs;
    const JSONObject payload =
        PlotPayloadBuilder::payload(item, flowWs, fileWs, parsed.channels, key, version, parsed.tot);
    const PlotGPUData frame = PlotCloudBuilder::buildFrameGPUData(payload, backend, uiGlyphMetrics, uiFontSize, 0.0f);
    // Builds on the frame made just before from the same payload and adds the events, which it
    // gets through the store.
    PlotGPUData data = PlotCloudBuilder::buildCloudGPUData(payload, frame, backend, store);
    std::vector<PlotLabels::Label> labels = PlotLabels::buildLabels(
        item, parsed.channels, key,
        PlotLabels::resolveLabelInputs(item, flowWs, fileWs, parsed.channels, key, version, parsed.tot, store));

    PendingPreview p;
    p.d = std::move(data);
    p.sheet = SheetRect{static_cast<float>(item.xValue()), static_cast<float>(item.yValue()), kFCSPreviewTileW,
                        kFCSPreviewTileH};
    p.labels = std::move(labels);
    p.fname = key;
    p.tot = parsed.tot;
    p.id = item.id;
    p.item = item;
    // The date is worked out while the keywords are still in parsed; the moves below empty it. For
    // the same reason the channels are moved out last, after the item, payload and labels that
    // read them.
    p.date = FCSParser::shownDate(parsed.dateTime, parsed.keywords, path);
    p.channels = std::move(parsed.channels);
    p.keywords = std::move(parsed.keywords);
    p.warnings = std::move(parsed.warnings);
    return p;
}

}  // namespace

std::string lastPathComponentOf(std::string_view path) {
    // Accepts both kinds of separator: "C:\runs/a.fcs" gives "a.fcs". A path without one is
    // returned whole, and one that ends in a separator gives an empty name.
    const size_t cut = path.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

FCSPreviewGrid fcsPreviewGrid(int64_t fileCount) {
    // Counts below one are treated as one, so the grid has at least one cell and the division by
    // the columns is sound. Five files give a square root of about 2.24, hence 3 columns, and 5 /
    // 3 rounded up gives 2 rows.
    const double n = static_cast<double>(std::max<int64_t>(fileCount, 1));
    FCSPreviewGrid grid;
    grid.columns = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(std::sqrt(n))));
    grid.rows = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(n / static_cast<double>(grid.columns))));
    return grid;
}

std::optional<LayoutTilesResult> buildFCSPreviewTile(const std::vector<std::string>& paths,
                                                     const std::shared_ptr<RenderBackend>& backend,
                                                     const std::map<std::string, GlyphMetrics>* uiGlyphMetrics,
                                                     double uiFontSize,
                                                     const std::map<std::string, int64_t>& dataVersions,
                                                     std::vector<SkippedFCSFile>* skippedFiles) {
    // Uses the store shared by the program; the overload below takes the store as an argument and
    // does the work.
    return buildFCSPreviewTile(paths, backend, uiGlyphMetrics, uiFontSize, dataVersions, *NativeFcsStore::shared(),
                               skippedFiles);
}

std::optional<LayoutTilesResult> buildFCSPreviewTile(const std::vector<std::string>& paths,
                                                     const std::shared_ptr<RenderBackend>& backend,
                                                     const std::map<std::string, GlyphMetrics>* uiGlyphMetrics,
                                                     double uiFontSize,
                                                     const std::map<std::string, int64_t>& dataVersions,
                                                     NativeFcsStore& store, std::vector<SkippedFCSFile>* skippedFiles) {
    // Sized for all the paths, before it is known which can be read. Skipped files therefore still
    // count towards the sheet size at the end.
    const FCSPreviewGrid grid = fcsPreviewGrid(static_cast<int64_t>(paths.size()));
    std::vector<PendingPreview> pending;
    int64_t skipped = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::optional<PendingPreview> p;
        std::string reason;
        // A file that trips the plot building is skipped like an unreadable
        // one: the other files still make the page.
        try {
            p = previewOf(i, paths[i], grid, backend.get(), uiGlyphMetrics, uiFontSize, dataVersions, store, reason);
        } catch (const std::exception& e) {
            p = std::nullopt;
            reason = e.what();
        }
        if (p) {
            pending.push_back(std::move(*p));
            continue;
        }
        ++skipped;
        // The list is optional, but the count is kept either way. Entries follow the order of the
        // paths and bear the file name without its folder.
        if (skippedFiles) skippedFiles->push_back({lastPathComponentOf(paths[i]), std::move(reason)});
    }
    // An empty result tells the caller that no file could be used; it finds the reasons in
    // skippedFiles, which is filled in this case too.
    if (pending.empty()) return std::nullopt;

    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
    // The glyph atlas for labels belongs to the Direct3D 11 backend. With another backend, or
    // none, the cast gives null and the tiles are made without label geometry.
    if (const auto d3d = std::dynamic_pointer_cast<D3D11RenderBackend>(backend)) atlas = sharedAnnotGlyphAtlas(d3d);

    LayoutTilesResult result;
    // Every file adds one entry to each of the four lists, so the same index stands for the same
    // file in tiles, tileSamples, sampleMeta and items. The index counts the files that were read
    // and can differ from the place in paths.
    for (PendingPreview& p : pending) {
        std::optional<WinTileLabels> labels;
        if (atlas) labels = uploadPlotLabelsWin(p.labels, atlas, *backend);
        result.tiles.push_back(LayoutTile{p.d, p.sheet, std::move(labels), p.id});
        result.tileSamples.push_back(p.fname);
        result.sampleMeta.push_back(LayoutSampleMeta{p.fname, p.tot, p.date, std::move(p.channels),
                                                     std::move(p.keywords), std::move(p.warnings)});
        result.items.push_back(std::move(p.item));
    }
    const auto columns = static_cast<float>(grid.columns);
    const auto rows = static_cast<float>(grid.rows);
    // Gaps lie between the tiles and margins on both outer sides: 3 columns take three tile
    // widths, two gaps and two margins. This matches the positions previewItem gives out, so the
    // last column ends exactly one margin before the edge.
    result.sheetW = columns * kFCSPreviewTileW + (columns - 1) * kFCSPreviewGap + 2 * kFCSPreviewMargin;
    result.sheetH = rows * kFCSPreviewTileH + (rows - 1) * kFCSPreviewGap + 2 * kFCSPreviewMargin;
    result.layoutIndex = -1;
    result.loaded = static_cast<int64_t>(pending.size());
    result.skipped = skipped;
    result.layoutName = AppLocalization::format("FCS プレビュー (%@)", result.loaded);
    return result;
}
