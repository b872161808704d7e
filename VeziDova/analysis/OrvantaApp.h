#pragma once
// The analysis model of one open document: the loaded samples with their gate
// trees and compensation, the sample groups, the axis transform settings, the
// workspace's identity, the analysis undo ledger and the callbacks through
// which the model tells its host what to redraw.
//
// Threads: the model belongs to the thread that hosts it (the UI thread) and
// holds no lock. Work it hands to other threads (the reload of compensated
// events) gets copies of what it needs; the shared FCS registry locks itself.
//
// Sharing: a sample's channel list, gate map and gate order are copy-on-write
// values (CowPtr), never changed while shared. Undo steps
// copy those pointers, not the gates: an unchanged sample's gates stay in one
// storage in the model and in every step, and a change copies only the
// sample it touches.
//
// Refusals are silent: an operation given a sample that is not loaded, an
// index out of range or a number that is not finite changes nothing. Only
// successful gate operations report a status text through onStatus.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/analysis/PreferenceStore.h"
#include "VeziDova/analysis/WsUndoLedger.h"
#include "VeziDova/fcs/CompPreset.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateChannels.h"
#include "VeziDova/plot/GateEditGeometry.h"
#include "VeziDova/gating/GateModelOps.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/GateObj.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/SharedList.h"
#include "VeziDova/plot/AxisResolver.h"
#include "base/Dispatch.h"

namespace base {
class NotificationCenter;
}
class PlotDataStore;

// What a model reaches outside itself; unset members take the program's own.
struct OrvantaAppServices {
    std::shared_ptr<NativeFcsStore> fcsStore{};         // NativeFcsStore::shared()
    std::shared_ptr<PreferenceStore> preferences{};     // PreferenceStore::standard()
    std::function<int()> randomHue{};                   // a uniform draw from 0 … 359
    base::NotificationCenter* notifications = nullptr;  // the default centre
    std::shared_ptr<PlotDataStore> plotData{};          // PlotDataStore::shared()
};

// The choices of OrvantaApp::addRectGate beside its geometry.
struct OrvantaAppRectGateOptions {
    std::optional<std::string> parentId{};
    std::optional<std::string> name{};
    bool groupScoped = true;
    bool propagate = true;
    std::optional<std::string> quadId{};
    std::optional<std::string> type{};  // replaces "rect" or "range"
    bool recordUndo = true;
};

class OrvantaApp : public std::enable_shared_from_this<OrvantaApp> {
    struct Passkey {};

public:
    using GateMap = GateModelOps::GateMap;
    using GateOrder = GateModelOps::GateOrder;
    using Date = std::chrono::system_clock::time_point;
    using ChannelList = std::vector<FCSChannel>;

    // One loaded sample.
    struct LoadedFile {
        std::string id;    // "f" + number
        std::string name;  // the file name: the sample's key in workspace files
        std::filesystem::path path;
        CowPtr<ChannelList> channels = CowPtr<ChannelList>::make();  // from the header read
        int64_t tot = 0;                                                 // $TOT
        std::optional<Spillover> spill;                                  // the matrix in use
        std::optional<Date> date;                                        // acquisition start
        Date lastModified{};                                             // what the date sort uses
        std::vector<FCSWarning> warnings;  // what the header read found the file to contradict
        bool useComp = true;
        // Raised whenever the matrix in use changes; never reused for another
        // matrix within the process.
        int64_t dataVer = 1;
        CowPtr<GateMap> gates = CowPtr<GateMap>::make();
        CowPtr<GateOrder> gateOrder = CowPtr<GateOrder>::make();
        std::optional<std::vector<int64_t>> compHiddenChans;  // sorted ascending
        std::optional<std::vector<std::string>> forceKeepChannels;
        std::string compCyt;    // $CYT, trimmed
        std::string compCytsn;  // $CYTSN, trimmed
        std::vector<std::string> compPnvArr;  // $P1V, $P2V, … up to the first missing one
        std::optional<Spillover> origSpill;   // the file's own matrix once a stored one replaced it

        // The event cache version: dataVer × 2, plus 1 for compensated events.
        int64_t cacheVersion() const { return dataVer * 2 + (useComp ? 1 : 0); }
        const ChannelList& channelList() const { return *channels; }
        const GateMap& gateMap() const { return *gates; }
        const GateOrder& gateIds() const { return *gateOrder; }
        // For changing: copies the gates (or the order) first when a step or
        // another record still shares them.
        GateMap& mutableGates();
        GateOrder& mutableGateOrder();
        // Replaces gates and order with the values given.
        void setGates(GateMap gateMap, GateOrder order);

    };

    struct Group {
        std::string name;
        bool all = false;  // the group of all samples; its fileIds are not used
        std::vector<std::string> fileIds;
        std::optional<std::string> color;  // absent: the palette colour of its position

        bool operator==(const Group&) const = default;
    };

    // A sample's gates as one gate undo step keeps them: the storage the
    // sample had when the step was taken.
    struct SampleGates {
        CowPtr<GateMap> gates;
        CowPtr<GateOrder> gateOrder;
    };
    // Sample id → its gates; one entry per loaded sample of `order`.
    using GateSnapshot = std::map<std::string, SampleGates>;

    // What a file-operation undo step restores.
    struct FileOpSnapshot {
        std::map<std::string, LoadedFile> files;
        std::vector<std::string> order;
        std::vector<Group> groups;
        int64_t activeGroup = 0;
        std::map<std::string, std::string> axisTrans;
        AxisParamMap biexParams;
        AxisParamMap logParams;
    };

    struct DebugWorkspaceState {
        FileOpSnapshot snap;
        bool wsDirty = false;
    };

    struct TextStyleDefaults {
        bool bold = false;
        bool italic = false;
        std::optional<std::string> script;

        bool operator==(const TextStyleDefaults&) const = default;
    };

    using UndoLedger = WsUndoLedger<FileOpSnapshot, GateSnapshot>;
    // A batch of files reports each file it could not add.
    using AddErrorCallback = std::function<void(const std::filesystem::path&, const std::exception&)>;

    using Services = OrvantaAppServices;

    // ---- creation ------------------------------------------------------------

    static std::shared_ptr<OrvantaApp> make(Services services = {});
    OrvantaApp(Passkey, Services services);
    OrvantaApp(const OrvantaApp&) = delete;
    OrvantaApp& operator=(const OrvantaApp&) = delete;

    // Called with every new model at the end of its creation.
    static inline std::function<void(const std::shared_ptr<OrvantaApp>&)> onInstanceCreated;
    // The model numbering restarts: the next model is the first of the process.
    static void resetInstanceSerialForTesting();

    // ---- callbacks to the host (each may be unset) ---------------------------

    std::function<void()> onFilesChanged;
    std::function<void()> onLayoutChanged;
    std::function<void()> onGroupsChanged;
    std::function<void(const std::string&)> onStatus;
    std::function<void()> onRefreshAllPlotWindows;
    std::function<void(const std::string&)> onRefreshPlotWindowsForFile;
    std::function<void(const std::string&, const std::set<std::string>&)> onCloseMatchingPlotWindows;
    AxisResolver::LiveAxesQuery plotLiveAxes;
    std::function<void()> onEnsureWorkspaceWindowForFcs;
    std::function<void()> onReconcileEmptyWorkspaceWindow;
    std::function<void()> onRefreshTitles;
    std::function<void(const std::filesystem::path&)> onWorkspaceSaved;
    std::function<void(const std::vector<std::string>&)> onWorkspaceLoadMissingFiles;
    // A gate whose parent links ran in a circle in the loaded workspace; the
    // load put it on all events of its sample (GateIdRepair::breakParentLoops).
    struct LoopedGate {
        std::string sample;  // the sample's file name
        std::string gateId;
        std::optional<std::string> gateName;
    };
    std::function<void(const std::vector<LoopedGate>&)> onWorkspaceLoadGateLoops;
    // Given the files found so far and the names wanted, the files the host
    // found for them, or nothing to give the load up.
    std::function<std::optional<std::map<std::string, std::filesystem::path>>(
        const std::vector<std::filesystem::path>&, const std::vector<std::string>&)>
        resolveMissingFCS;

    // ---- state the host may read and write -------------------------------------

    std::optional<std::string> lastFolderPath;
    bool useAutoComp = true;
    std::optional<std::string> selTreeFileId;
    std::optional<std::string> selTreePopId;
    std::string sortOrder = "date";
    bool sortReverse = false;
    TextStyleDefaults textStyleDefaults;

    double compAxisRedScale() const { return compAxisRedScale_; }
    // Stored without a bound; a value that is not finite is refused.
    void setCompAxisRedScale(double value);

    // ---- read-only state --------------------------------------------------------

    const std::map<std::string, LoadedFile>& files() const { return files_; }
    const std::vector<std::string>& order() const { return order_; }
    const std::vector<Group>& groups() const { return groups_; }
    int64_t activeGroup() const { return activeGroup_; }
    const std::map<std::string, std::string>& axisTrans() const { return axisTrans_; }
    const AxisParamMap& biexParams() const { return biexParams_; }
    const AxisParamMap& logParams() const { return logParams_; }
    const AxisParamMap& linParams() const { return linParams_; }
    const std::optional<std::filesystem::path>& lastWorkspaceURL() const { return lastWorkspaceURL_; }
    // The page layouts of the workspace; the same document for the model's life.
    LayoutDoc& layoutDoc() const { return *layoutDoc_; }
    bool wsDirty() const { return wsDirty_; }
    const UndoLedger& undoLedger() const { return undoLedger_; }
    int64_t nextFid() const { return nextFid_; }
    int64_t nextGid() const { return nextGid_; }
    int64_t nextLayoutItemId() const { return nextLayoutItemId_; }
    const JSONObject& loadedExtras() const { return loadedExtras_; }
    const std::set<std::string>& unresolvedFileNames() const { return unresolvedFileNames_; }
    const std::optional<std::string>& axisParamSessionKey() const { return axisParamSessionKey_; }
    int64_t axisParamSessionDepth() const { return axisParamSessionDepth_; }
    const std::shared_ptr<NativeFcsStore>& fcsStore() const { return services_.fcsStore; }
    const std::shared_ptr<PreferenceStore>& preferences() const { return services_.preferences; }

    // ---- samples (state) --------------------------------------------------------

    const LoadedFile* loadedFile(const std::string& id) const;
    // A gate of a loaded sample; null when either is missing.
    const GateObj* findGate(const std::string& sampleId, const std::string& gateId) const;
    // The sample's gates, gate order and spillover; empty for an id not loaded.
    FileWs fileWs(const std::string& id) const;
    void setCompHiddenChannels(const std::string& id, std::vector<int64_t> channels);
    // Every file name that at least two samples carry, with their paths in
    // sample order.
    std::vector<std::pair<std::string, std::vector<std::filesystem::path>>> duplicateFileNames() const;
    // No samples, no unsaved change, and no page holding plot items or objects.
    bool isPristine() const;

    // ---- adding and removing samples ---------------------------------------------

    // Reads the file's header and keywords into a new sample. Throws what the
    // FCS reader throws (and a filesystem_error for something that is not a
    // regular file) before anything changes.
    std::string addFile(const std::filesystem::path& url, const FCSForceKeep& forced = {}, bool copyLinked = true);
    void copyLinkedGatesToSample(const std::string& newId);
    std::vector<std::string> addFiles(const std::vector<std::filesystem::path>& urls, const AddErrorCallback& onError);
    std::vector<std::string> addFilesWithOptions(const std::vector<std::filesystem::path>& urls, int64_t groupIndex,
                                                 bool byName, const std::optional<std::string>& groupName,
                                                 const AddErrorCallback& onError);
    void removeFile(const std::string& id);
    void removeFiles(const std::vector<std::string>& ids);
    // A plot of a sample on the active page, "np" + number, with a layout undo
    // step. Nothing (and no step) for a position or size that is not finite.
    std::optional<std::string> addPlotItem(const std::string& fileId, int64_t xChan, int64_t yChan,
                                           const std::optional<std::string>& popId, double x, double y, double w,
                                           double h, const std::string& graphType, double layoutDpi);

    // ---- workspace files ---------------------------------------------------------------

    // Writes the workspace (atomically); false when it cannot be encoded or written.
    bool saveWorkspace(const std::filesystem::path& url);
    // Reads and applies a workspace file; an unreadable file changes nothing.
    void openWorkspace(const std::filesystem::path& url);
    // False when the bytes are no workspace; true, with nothing changed, when
    // sample files are missing and the host does not resolve them.
    bool applyWorkspaceData(std::string_view data, const std::optional<std::filesystem::path>& url);

    // ---- batch layouts -----------------------------------------------------------------------

    // A new page repeating the template plots of the active page for every
    // sample of a group; the number of plot items made.
    int64_t makeBatchLayout(int64_t groupIndex, const std::string& arrangement, int64_t count,
                            const std::map<std::string, FramePad>& padOverrides = {});

    // ---- workspace naming and sorting ---------------------------------------------

    static inline std::string defaultWorkspaceName = "Workspace";
    static inline int64_t nextWorkspaceNumber = 1;

    std::string workspaceDisplayName();
    void adoptWorkspaceName(std::string_view name);
    std::string workspaceFileBaseName() const;
    std::string suggestedSaveName() const;
    std::vector<const LoadedFile*> loadedFilesInOrder() const;
    void setSortOrder(const std::string& key);
    std::vector<std::string> sortedFileIds(const std::vector<std::string>& ids) const;

    // ---- groups ---------------------------------------------------------------------

    static const std::vector<std::string>& groupPalette();
    std::string groupColor(int64_t index) const;
    std::vector<const LoadedFile*> filesOfActiveGroup() const;
    static std::vector<std::string> fileIdsOfGroup(int64_t index,
                                                   const std::vector<std::pair<std::vector<std::string>, bool>>& groups,
                                                   const std::vector<std::string>& allIds);
    static std::optional<std::string> neighbourFileId(const std::vector<std::string>& ids, const std::string& current,
                                                      int64_t step);
    void setActiveGroup(int64_t index);
    int64_t addGroup(const std::string& name, const std::vector<std::string>& members);
    void renameGroup(int64_t index, const std::string& name);
    void setGroupColor(int64_t index, const std::optional<std::string>& color);
    void removeGroup(int64_t index);
    void moveGroup(int64_t from, int64_t to);
    void addFilesToActiveGroup(const std::vector<std::string>& ids);
    void addFilesToGroup(int64_t index, const std::vector<std::string>& ids);
    void removeFilesFromGroup(int64_t index, const std::vector<std::string>& ids);
    void applyGroupGates(const std::string& sampleId, int64_t group);
    std::optional<std::string> parentInSample(const std::string& source, const std::optional<std::string>& gateId,
                                              const std::string& target) const;
    GateCtx currentGateCtx() const;
    static bool gateVisibleInCtx(const GateObj& gate, const GateCtx& ctx);

    // ---- axis transforms ------------------------------------------------------------

    // Posted on the notification centre after every change of a channel's
    // transform kind or parameters.
    static constexpr std::string_view transformChanged = "OrvantaTransformChanged";

    std::string axisTransform(const std::string& channel) const;
    void setAxisTransform(const std::string& channel, const std::string& kind);
    AxisParams biexParamsForChannel(const std::string& channel, double range) const;
    AxisParams logParamsForChannel(const std::string& channel, double range) const;
    FlowWorkspace transformSettings() const;
    // Both refuse arguments that are not finite.
    void setBiexParams(const std::string& channel, double fjPos, double fjWidth, double fjNeg, double fjMax);
    void setLogParams(const std::string& channel, double min, double max, double range);
    void noteAxisParamEdit(const std::string& key);

    // ---- compensation ------------------------------------------------------------------

    static std::optional<std::string> compPresetKey(const LoadedFile& record);
    // False also when the store could not keep the preset.
    bool saveCompensationPreset(const std::string& id);
    std::vector<CompMath::CompPresetSummary> savedCompensationPresets() const;
    static int64_t deleteCompensationPresets(const std::vector<std::string>& keys, PreferenceStore& store);
    int64_t deleteCompensationPresets(const std::vector<std::string>& keys);
    std::optional<std::string> compensationStatusText(const std::optional<std::string>& id) const;
    void setUseAutoComp(bool on);
    void applyStoredCompensation(LoadedFile& record) const;
    // The three refuse a matrix holding a value that is not finite.
    void setSampleSpillover(const std::string& id, const std::vector<std::string>& names,
                            const std::vector<std::vector<double>>& mat);
    void setSpilloverAndCopy(const std::string& id, const std::vector<std::string>& names,
                             const std::vector<std::vector<double>>& mat);
    void replaceSpill(const std::string& id, const std::vector<std::string>& names,
                      const std::vector<std::vector<double>>& mat);
    void keepOriginalSpill(const std::string& id);
    // Waits for the background reloads of compensated events started so far.
    void waitForBackgroundWork();

    // ---- gate creation ----------------------------------------------------------------

    using RectGateOptions = OrvantaAppRectGateOptions;

    std::string defaultGateName(const std::string& sampleId, std::string_view kind) const;
    // Creating operations refuse coordinates that are not finite.
    std::optional<std::string> addRectGate(const std::string& sampleId, int64_t xChan, std::optional<int64_t> yChan,
                                           double x0, double x1, double y0, double y1,
                                           const RectGateOptions& options = {});
    std::optional<std::string> addEllipseGate(const std::string& sampleId, int64_t xChan, int64_t yChan, double cx,
                                              double cy, double rx, double ry, double angle,
                                              const std::optional<std::string>& parentId = std::nullopt,
                                              const std::optional<std::string>& name = std::nullopt);
    std::optional<std::string> addPolygonGate(const std::string& sampleId, int64_t xChan, int64_t yChan,
                                              const std::vector<std::vector<double>>& points,
                                              const std::optional<std::string>& parentId,
                                              const std::optional<std::string>& name, const std::string& type);
    void addQuadGates(const std::string& sampleId, int64_t xChan, int64_t yChan, double cx, double cy,
                      const std::optional<std::string>& parentId = std::nullopt);
    void addBisectorGates(const std::string& sampleId, int64_t xChan, double c,
                          const std::optional<std::string>& parentId = std::nullopt);
    void moveQuadCenter(const std::string& sampleId, const std::string& quadId, double x, double y);
    void moveBisectorSplit(const std::string& sampleId, const std::string& quadId, double split);
    // Refuses a geometry holding a value that is not finite.
    void setGateGeometry(const std::string& sampleId, const std::string& gateId, GateGeom geom);
    void normalizeGateBounds(const std::string& sampleId, const std::string& gateId);
    std::vector<std::string> gateContextSampleIds() const;
    void propagateGate(const std::string& sourceId, const std::string& gateId);

    // ---- gate deletion and tables ---------------------------------------------------

    std::optional<std::string> deleteGatePrompt(const std::string& sampleId, const std::string& gateId) const;
    void deleteGate(const std::string& sampleId, const std::string& gateId, bool recordUndo = true);
    std::vector<GateObj> gatesInOrder(const std::string& sampleId) const;
    GateDescTable gateDescs(const std::string& sampleId) const;

    // ---- applying, moving, copying ------------------------------------------------------

    // Refused, silently, when the gate is missing in the source or a parent
    // is given that the target does not have.
    void applyGateToSample(const std::string& sourceId, const std::string& gateId, const std::string& targetId,
                           const std::optional<std::string>& parentId);
    bool moveGate(const std::string& sampleId, const std::string& gateId, const std::optional<std::string>& newParent);
    std::optional<std::string> copyGate(const std::string& sampleId, const std::string& gateId,
                                        const std::optional<std::string>& newParent);
    void mirrorMoveToLinked(const std::string& sourceId, const GateObj& moved,
                            const std::optional<std::string>& newParent);

    // ---- group gates, unique gates, promotion -------------------------------------------

    std::string commitGateEdit(const std::string& sampleId, const std::string& gateId, const GateGeom& priorGeom,
                               int64_t groupIndex, bool editInPlace);
    void setGateUnique(const std::string& sampleId, const std::string& gateId, bool unique);
    void promoteGate(const std::string& sampleId, const std::string& gateId, int64_t groupIndex);
    // The samples left out because they lack a channel of the gate.
    std::vector<std::string> promoteToAllSamples(const std::string& sampleId, const std::string& gateId);
    void removeLinkedGates(const std::set<std::string>& linkIds);
    void notifyGatesChanged();

    // The number ending a name ("-" and decimal digits) when it fits 64 bits
    // and has a successor that does too; nothing otherwise.
    static std::optional<int64_t> numberedNameNumber(std::string_view name);
    // The name without such an ending (whether or not its number fits).
    static std::string numberedNameBase(std::string_view name);

    // ---- gate properties and counts ----------------------------------------------------

    void propagateGateGeometry(const std::string& sampleId, const std::string& gateId);
    void pushGeometryToLinked(const std::string& sampleId, const GateObj& gate);
    void setGateColor(const std::string& sampleId, const std::string& gateId, const std::optional<std::string>& color);
    void setGateName(const std::string& sampleId, const std::string& gateId, const std::optional<std::string>& name);
    void setGateLastAxes(const std::string& sampleId, const std::string& gateId, int64_t x, std::optional<int64_t> y,
                         const std::string& type);
    int64_t populationCount(const std::string& sampleId, const std::string& gateId) const;

    // ---- undo ---------------------------------------------------------------------------

    void pushFileOpSnapshot();
    void pushGateSnapshot();
    FileOpSnapshot captureFileOpSnapshot() const;
    GateSnapshot captureGateSnapshot() const;
    void applyFileOpSnapshot(const FileOpSnapshot& snapshot);
    void applyGateSnapshot(const GateSnapshot& snapshot);
    bool undo();
    bool redo();
    bool canUndo() const { return undoLedger_.canUndo(); }
    bool canRedo() const { return undoLedger_.canRedo(); }
    using GateHistoryStep = std::optional<GateSnapshot> (UndoLedger::*)(const std::function<GateSnapshot()>&);
    using FileOpHistoryStep = std::optional<FileOpSnapshot> (UndoLedger::*)(const std::function<FileOpSnapshot()>&);
    bool stepGateHistory(GateHistoryStep step);
    bool stepFileOpHistory(FileOpHistoryStep step);
    DebugWorkspaceState captureDebugState() const;
    void restoreDebugState(const DebugWorkspaceState& state);
    // Drops the cached plot data of every plot item showing one of the samples.
    void evictPlotData(const std::set<std::string>& sampleIds);

    // ---- locating sample files ------------------------------------------------------------

    // Regular files only: a pipe or device named like a sample is never
    // opened, so it cannot hold a read forever.
    static bool isFCSFile(const std::filesystem::path& url);
    static std::optional<std::vector<std::filesystem::path>> scanFolderForSamples(
        const std::filesystem::path& folder, const std::vector<std::string>& wantedNames);
    // Each distinct name is looked for once; a name listed twice needs one file.
    std::optional<std::map<std::string, std::filesystem::path>> locateSampleFiles(
        const std::vector<std::string>& wantedNames, const std::map<std::string, std::string>& folders,
        const std::optional<std::string>& fcsFolder, const std::optional<std::string>& workspaceFolder) const;

private:
    static void call(const std::function<void()>& callback) {
        if (callback) callback();
    }
    void status(const std::string& text) const {
        if (onStatus) onStatus(text);
    }
    LoadedFile* mutableFile(const std::string& id);
    // addFile in two steps: the header read, which touches nothing of the
    // model and may run on any thread, and the sample made from it.
    static ParsedFCSMeta readSampleHeader(const std::filesystem::path& url, const FCSForceKeep& forced);
    std::string addReadFile(const std::filesystem::path& url, ParsedFCSMeta meta, const FCSForceKeep& forced,
                            bool copyLinked);
    // The name of a gate of the sample; nothing for a missing or unnamed gate.
    std::optional<std::string> gateName(const std::string& sampleId, const std::optional<std::string>& gateId) const;
    // Whether the gate order of the sample lists a gate of the link.
    static bool holdsLink(const LoadedFile& file, const std::optional<std::string>& linkId);
    template <class Apply>
    void setLinkedField(const std::string& sampleId, const std::string& gateId, bool evenUnique, Apply apply);
    // Visits, in sample order and each sample's gate order, every gate of the
    // link except `self` (sample id, gate id); visit(gate) returns true to stop.
    template <class Visit>
    void visitLinkedGates(const std::optional<std::string>& linkId, const std::pair<std::string, std::string>& self,
                          Visit visit) const {
        for (const std::string& id : order_) {
            const LoadedFile* other = loadedFile(id);
            if (!other) continue;
            for (const std::string& gid : other->gateIds()) {
                if (id == self.first && gid == self.second) continue;
                auto g = other->gateMap().find(gid);
                if (g != other->gateMap().end() && g->second.linkId == linkId && visit(g->second)) return;
            }
        }
    }
    std::vector<std::string> addEachFile(const std::vector<std::filesystem::path>& urls, const AddErrorCallback& onError);
    void addMembers(int64_t index, const std::vector<std::string>& ids, bool loadedOnly);
    std::optional<std::string> drawGateId(const GateMap& taken);
    std::string randomGateColor();
    GateObj newGate(std::string id, const std::optional<std::string>& parentId, int64_t xChan,
                    std::optional<int64_t> yChan, std::string type, GateGeom geom, std::string name,
                    bool groupScoped);
    void insertGate(LoadedFile& file, GateObj gate);
    // The common steps of the creating operations, after their checks.
    std::optional<std::string> createGate(const std::string& sampleId, int64_t xChan, std::optional<int64_t> yChan,
                                          const std::string& type, GateGeom geom, const RectGateOptions& options);
    // Copies a gate of the sample, with its subtree, into every other loaded
    // member, under the parent parentIn gives for each; parentIn also gets the
    // ancestor chain with the member's channel positions. A member that lacks
    // a channel of the subtree or the chain is left out; the result lists them.
    using MemberParent = std::function<std::optional<std::string>(LoadedFile&, const std::vector<GateObj>&)>;
    std::vector<std::string> copyIntoMembers(const std::vector<std::string>& members, const std::string& sampleId,
                         const std::string& gateId, const std::vector<GateObj>& chain, const MemberParent& parentIn,
                         const GateModelOps::GroupOverride& override);

    // ---- gates between samples of other panels ------------------------------------------
    // Copies between samples find their channels by short name (GateChannels).

    // cloneSubtree from one sample into another with the channels matched;
    // false, with nothing copied and no gate number taken, when the target
    // lacks a channel of the subtree.
    bool cloneIntoSample(const ChannelList& from, const GateMap& sourceGates, const GateOrder& sourceOrder,
                         std::string_view gateId, LoadedFile& target, const std::optional<std::string>& parentId,
                         const GateModelOps::GroupOverride& override, bool clearUnique);
    // The status naming the samples a copy left out; nothing when none was.
    void reportLeftOut(const std::vector<std::string>& sampleIds) const;
    std::optional<int64_t> activeGroupForScope() const;
    int64_t nextDataVersion(const std::string& id);
    void putIntoRegistry(const LoadedFile& file);
    void queueReload(const std::string& id, int64_t version);
    void restoreFileOpState(const FileOpSnapshot& snapshot, bool dirty);
    void notifyTransformChanged();

    Services services_;
    std::shared_ptr<LayoutDoc> layoutDoc_;
    std::shared_ptr<base::DispatchGroup> reloads_ = base::DispatchGroup::make();

    std::map<std::string, LoadedFile> files_;
    std::vector<std::string> order_;
    int64_t nextFid_ = 1;
    JSONObject loadedExtras_;
    std::set<std::string> unresolvedFileNames_;
    std::optional<std::filesystem::path> lastWorkspaceURL_;
    std::optional<std::string> explicitWorkspaceName_;
    std::vector<Group> groups_;
    int64_t activeGroup_ = 0;
    std::map<std::string, std::string> axisTrans_;
    AxisParamMap biexParams_;
    AxisParamMap logParams_;
    AxisParamMap linParams_;
    double compAxisRedScale_ = 0.5;
    int64_t nextLayoutItemId_ = 1;
    int64_t nextGid_ = 1;
    bool wsDirty_ = false;
    UndoLedger undoLedger_{30, 10};
    std::optional<std::string> axisParamSessionKey_;
    int64_t axisParamSessionDepth_ = -1;
    // The highest data version each sample id has had, so that a version is
    // never given to two matrices (undo brings older records back).
    std::map<std::string, int64_t> highestDataVer_;
};
