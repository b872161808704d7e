#include "OrvantaWinApp/workspace/StatsTableWin.h"

#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/GateTree.h"
#include "OrvantaWinApp/startup/HandOff.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/AppLocalization.h"
#include "VeziDova/gating/MetalStats.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/StatsTable.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace {

// What the worker needs, taken on the UI thread at the start; one entry per
// sample in every per-sample list.
struct StatsJob {
    int64_t gen = 0;
    std::vector<std::string> samples;
    std::vector<std::vector<StatsTable::Request>> requests;
    std::vector<std::vector<int64_t>> cellMaps;
    std::vector<GateDescTable> gates;
    std::vector<int64_t> totals;
    std::vector<int64_t> dataVersions;
    std::vector<std::string> popNames;
    std::vector<std::vector<std::optional<int64_t>>> pChans;
    std::map<int64_t, std::string> refChanNames;
    bool needChan = false;
    MetalStats::Kind kind = MetalStats::Kind::count;
    std::shared_ptr<NativeFcsStore> store;
};

PendingStatsResult computeStatsTable(const StatsJob& job) {
    PendingStatsResult result;
    result.gen = job.gen;
    result.popNames = job.popNames;
    result.pChans = job.pChans;
    result.needChan = job.needChan;
    result.refChanNames = job.refChanNames;
    result.fileNames = job.samples;
    result.cellMaps = job.cellMaps;
    result.statType = job.kind;
    result.values.reserve(job.samples.size());
    NativeFcsStore& store = *job.store;
    for (size_t i = 0; i < job.samples.size(); ++i) {
        const std::string& sample = job.samples[i];
        const int64_t version = job.dataVersions[i];
        const ColumnSource fetch = [&store, &sample, version](int64_t channel) {
            return store.events(sample, version, channel);
        };
        result.values.push_back(
            MetalStats::computeBatch(job.totals[i], job.gates[i], job.requests[i], job.kind, fetch, true));
    }
    return result;
}

void statsWorker(const StatsJob& job, const HandOffTarget& target) {
    PendingStatsResult result = computeStatsTable(job);
    handOffResultWin(
        target, gStatsResultLock, &DocumentState::gPendingStatsResult,
        [&](std::optional<PendingStatsResult>& pending) {
            // An earlier start finishing after a later one must not push the
            // later result out before the window takes it: the table would
            // then wait for a result that never comes.
            if (pending && pending->gen > result.gen) return;
            pending = std::move(result);
        },
        kMsgStatsResult);
}

void statsWaitWorker(const StatsJob& job, std::shared_ptr<base::DispatchGroup> group) {
    std::optional<PendingStatsResult> result;
    try {
        result = computeStatsTable(job);
    } catch (...) {
        // The starter is blocked until the group is left.
        publishHeadlessWin([] {}, std::move(group));
        throw;
    }
    publishHeadlessWin([result = std::move(*result)]() mutable { applyStatsResultWin(std::move(result)); },
                       std::move(group));
}

void invalidateCanvas() {
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
}

// An error start: the reason as the hint, no rows, no worker.
void stopWithHint(std::string hint) {
    gStatsHint = std::move(hint);
    buildStatsTableChromeWin();
    invalidateCanvas();
}

std::string alignName(StatsTable::Align align) {
    switch (align) {
        case StatsTable::Align::left:
            return "left";
        case StatsTable::Align::center:
            return "center";
        case StatsTable::Align::right:
            return "right";
    }
    return "left";
}

std::vector<StatsRow> displayRows(const std::vector<StatsTable::RowModel>& models) {
    std::vector<StatsRow> rows;
    rows.reserve(models.size());
    for (const StatsTable::RowModel& model : models) {
        StatsRow row{model.label, model.labelBold, {}};
        row.cells.reserve(model.cells.size());
        for (const StatsTable::CellModel& c : model.cells)
            row.cells.push_back(StatsCell{c.text, c.span, c.bold, alignName(c.align)});
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

const StatsTypeList& statsTableTypesWin() {
    static const StatsTypeList types = {
        {"count", "Count"}, {"pctParent", "% of Parent"}, {"pctTotal", "% of Total"},
        {"median", "Median"}, {"mean", "Mean"},           {"geomean", "Geom. Mean"},
        {"cv", "CV %"},       {"sd", "SD"},                {"mode", "Mode"}};
    return types;
}

std::vector<std::string> statsTableSamplesWin() {
    std::vector<std::string> kept;
    const std::set<std::string>& registered = gRegisteredSamples;
    for (const std::string& name : *gSampleNames)
        if (registered.count(name)) kept.push_back(name);
    const int64_t active = gActiveGroup;
    const std::vector<WsGroup>& groups = gGroups;
    if (active < 0 || active >= static_cast<int64_t>(groups.size())) return kept;
    const std::set<std::string> keptSet(kept.begin(), kept.end());
    std::vector<std::string> members;
    for (const std::string& name : groups[static_cast<size_t>(active)].fileNames)
        if (keptSet.count(name)) members.push_back(name);
    return members;
}

void showStatsTableWin() {
    gStatsVisible = true;
    startStatsTableComputeWin();
}

void refreshStatsTableIfShownWin() {
    if (gStatsVisible) startStatsTableComputeWin();
}

void startStatsTableComputeWin() {
    gStatsComputeGen = gStatsComputeGen.get() + 1;
    auto job = std::make_shared<StatsJob>();
    job->gen = gStatsComputeGen;
    job->samples = statsTableSamplesWin();
    gStatsRows->clear();
    gStatsCsvRows->clear();
    if (job->samples.empty()) {
        stopWithHint(AppLocalization::lookup("サンプルなし"));
        return;
    }

    job->store = NativeFcsStore::shared();
    const std::string& reference = job->samples.front();
    const FileWs none;
    auto fileWsOf = [&none](const std::string& sample) -> const FileWs& {
        if (!gFlowWs->has_value()) return none;
        const auto it = (*gFlowWs)->files.find(sample);
        return it == (*gFlowWs)->files.end() ? none : it->second;
    };
    const std::optional<std::vector<FCSChannel>> channels = job->store->channels(reference);
    if (!channels) {
        stopWithHint(AppLocalization::lookup("参照ファイルのチャンネル情報を取得できません"));
        return;
    }

    job->kind = MetalStats::fromString(gStatsType.get()).value_or(MetalStats::Kind::count);
    job->needChan = MetalStats::needsValues(job->kind);
    // Every sample with its own gates and channels: the table follows
    // populations by their names and channels by their short names, so that
    // samples of other instruments show their own numbers.
    std::vector<StatsTable::SampleGates> inputs;
    inputs.reserve(job->samples.size());
    for (const std::string& sample : job->samples) {
        const FileWs& ws = fileWsOf(sample);
        std::vector<FCSChannel> sampleChannels =
            sample == reference ? *channels : job->store->channels(sample).value_or(std::vector<FCSChannel>{});
        inputs.push_back({sample, ws.gates, ws.gateOrder, std::move(sampleChannels)});
    }
    StatsTable::Plan plan = StatsTable::buildPlan(inputs, job->kind);
    job->popNames = std::move(plan.popNames);
    job->pChans = std::move(plan.pChans);
    job->refChanNames = std::move(plan.refChanNames);
    job->requests = std::move(plan.requests);
    job->cellMaps = std::move(plan.cellMaps);
    for (const std::string& sample : job->samples)
        job->gates.push_back(gateDescriptorsForFileWin(fileWsOf(sample).gates, sample, nullptr));

    gStatsHint = AppLocalization::lookup("計算中…");
    buildStatsTableChromeWin();
    invalidateCanvas();

    for (const std::string& sample : job->samples) {
        job->totals.push_back(job->store->totalEvents(sample).value_or(0));
        job->dataVersions.push_back(payloadDataVersionWin(sample));
    }

    std::shared_ptr<const StatsJob> work = std::move(job);
    if (gHeadlessMode) {
        runHeadlessAndWaitWin(base::DispatchQueue::global(), [work](std::shared_ptr<base::DispatchGroup> group) {
            statsWaitWorker(*work, std::move(group));
        });
        return;
    }
    const HandOffTarget target = captureHandOffTargetWin(&DocumentState::gWsHwnd);
    base::DispatchQueue::global().async([work, target] { statsWorker(*work, target); });
}

void applyStatsResultWin(PendingStatsResult result) {
    if (result.gen != gStatsComputeGen.get()) return;
    gStatsHint = std::string();
    StatsTable::Rows rows =
        StatsTable::buildRows(result.popNames, result.pChans, result.needChan, result.refChanNames, result.fileNames,
                              result.cellMaps, result.values, result.statType);
    gStatsRows = displayRows(rows.rows);
    gStatsCsvRows = std::move(rows.csv);
    buildStatsTableChromeWin();
    invalidateCanvas();
}

void receiveStatsTableResultWin(HWND hwnd) {
    std::optional<PendingStatsResult> result =
        takePendingResultWin(hwnd, gStatsResultLock, &DocumentState::gPendingStatsResult);
    if (result) applyStatsResultWin(std::move(*result));
}

void buildStatsTableChromeWin() {
    const WorkspaceChrome& chrome = gChrome;
    const float deskW = chrome.deskW, deskH = chrome.deskH;
    if (!gBackend || !(deskW > 0) || !(deskH > 0)) {
        gStatsChromeTile = std::nullopt;
        return;
    }
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    const StatsLayout layout =
        buildStatsTablePanel(deskW, deskH, gSystemDpi, atlas.get(), gStatsType, statsTableTypesWin(), gStatsHint,
                             gStatsRows, gStatsScrollX, gStatsScrollY);
    gStatsHitsCache = layout.hits;
    gStatsLastContentW = layout.gridContentW;
    gStatsLastContentH = layout.gridContentH;

    ChromeTile tile;
    tile.data.plotArea = {0, 0, deskW, deskH};
    tile.data.tileSize = {deskW, deskH};
    if (!layout.geom.empty()) tile.data.frameGeomBuffer = gBackend->makeBuffer(layout.geom);
    tile.data.frameGeomVertexCount = tile.data.frameGeomBuffer ? static_cast<int64_t>(layout.geom.size()) : 0;
    if (!layout.glyph.empty()) tile.labels.glyphBuf = gBackend->makeBuffer(layout.glyph);
    tile.labels.glyphCount = tile.labels.glyphBuf ? static_cast<int64_t>(layout.glyph.size()) : 0;
    tile.labels.atlas = atlas;
    gStatsChromeTile = std::move(tile);
}

void exportStatsTableCSVWin(HWND owner) {
    const std::vector<std::vector<std::string>>& csvRows = gStatsCsvRows;
    if (csvRows.empty()) return;
    const std::optional<std::string> path = askCSVSavePathWin(owner);
    if (!path) return;
    const std::vector<uint8_t> data = StatsTable::csvData(csvRows);
    std::string error;
    if (base::writeFileAtomically(*path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                                  &error))
        return;
    // The user asked for the file: a table that was not saved must not look saved.
    const std::u16string text =
        base::utf8ToUtf16(AppLocalization::format("CSV ファイルを書き込めませんでした: %@", *path));
    MessageBoxW(owner, text.c_str(), u"Orvanta", MB_OK | MB_ICONERROR);
}

bool statsTableVisibleWin() { return gStatsVisible; }
void setStatsTableTypeWin(const std::string& type) { gStatsType = type; }
float statsTableScrollXWin() { return gStatsScrollX; }
float statsTableScrollYWin() { return gStatsScrollY; }
void setStatsTableScrollXWin(float x) { gStatsScrollX = x; }
void setStatsTableScrollYWin(float y) { gStatsScrollY = y; }
float statsTableLastContentWWin() { return gStatsLastContentW; }
float statsTableLastContentHWin() { return gStatsLastContentH; }
