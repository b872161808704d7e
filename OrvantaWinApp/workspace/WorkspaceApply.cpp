#include "OrvantaWinApp/workspace/WorkspaceApply.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <set>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/SampleRelink.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceShellUtils.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/GateIdRepair.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Utf.h"

namespace {

// The whole text as a finite decimal number.
std::optional<double> decimalNumber(const std::string& text) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last || (*first == '-' && first != text.data())) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
}

void readCompAxisRedScale(const JSONObject& extras) {
    const JSONValue* v = extras.find("compAxisRedScale");
    if (!v) return;
    if (const double* number = v->ifNumber()) {
        if (std::isfinite(*number)) gCompRedScale = *number;
    } else if (const bool* flag = v->ifBool()) {
        gCompRedScale = *flag ? 1.0 : 0.0;
    } else if (const std::string* text = v->ifString()) {
        if (const auto number = decimalNumber(*text)) gCompRedScale = *number;
    }
}

// JSON true, or a number other than zero of either sign.
bool styleSwitch(const JSONObject& styles, std::string_view key) {
    const JSONValue* v = styles.find(key);
    if (!v) return false;
    if (const bool* flag = v->ifBool()) return *flag;
    if (const double* number = v->ifNumber()) return *number != 0;
    return false;
}

void readTextStyleDefaults(const JSONObject& extras) {
    const JSONValue* defaults = extras.find("layoutDefaults");
    const JSONObject* object = defaults ? defaults->ifObject() : nullptr;
    if (!object || object->empty()) return;
    const JSONValue* styles = object->find("textStyleDefaults");
    const JSONObject* members = styles ? styles->ifObject() : nullptr;
    if (!members) return;
    gTextStyleDefaultBold = styleSwitch(*members, "bold");
    gTextStyleDefaultItalic = styleSwitch(*members, "italic");
    const JSONValue* script = members->find("script");
    gTextStyleDefaultScript = script && script->ifString() ? std::optional<std::string>(*script->ifString())
                                                           : std::nullopt;
}

void readFileFolders(const JSONObject& extras) {
    gFileFolders->clear();
    const JSONValue* folders = extras.find("fileFolders");
    const JSONObject* object = folders ? folders->ifObject() : nullptr;
    if (!object) return;
    for (const auto& [sample, folder] : *object)
        if (const std::string* text = folder.ifString()) (*gFileFolders)[sample] = *text;
}

// The page as it enters the layout document: plot items and their series
// name their sample by file name, and no stored selection comes back.
Layout normalizedPage(Layout page) {
    if (page.items) {
        for (size_t i = 0; i < page.items->size(); ++i) {
            const PlotItem& item = (*page.items)[i];
            bool seriesNamed = false;
            if (item.series)
                for (const SeriesEntry& s : *item.series) seriesNamed = seriesNamed || s._fname.has_value();
            if (!item._fname && !seriesNamed) continue;
            PlotItem& changed = page.items->mutableAt(i);
            if (changed._fname) changed.fileId = changed._fname;
            if (changed.series)
                for (SeriesEntry& s : *changed.series)
                    if (s._fname) s.fileId = s._fname;
        }
    }
    page.sel = std::nullopt;
    page.selSet = std::vector<std::string>{};
    page.groupFocusId = std::nullopt;
    return page;
}

void resetPlotCaches() {
    gItemPlotCache->clear();
    gPlotViewportIndex = PlotViewportIndex(512);
    gPlotBuiltGeneration->clear();
    gPlotRenderRequestById->clear();
    gPlotContentGeneration = gPlotContentGeneration + 1;
    gPlotForceRenderNextPaint = true;
}

}  // namespace

bool buildLayoutFromWorkspace(const std::string& path, const std::string& fcsFolder, int64_t layoutIndex,
                              std::optional<Workspace> workspace) {
    if (!gBackend) return false;

    bool fresh = false;
    std::string rememberedLastFolder;
    std::optional<std::string> workspaceFcsFolder;
    const std::shared_ptr<LayoutDoc> applied = gLayoutDoc;
    if (applied && gRiduLoadedPath.get() == path) {
        if (layoutIndex >= 0) applied->selectLayout(layoutIndex);
    } else {
        if (!workspace) workspace = std::move(decodeWorkspaceFile(path).workspace);
        if (!workspace) {
            std::cout << "ridu: cannot decode " << path << '\n' << std::flush;
            return false;
        }
        std::vector<Layout> pages;
        if (workspace->layouts)
            for (const Layout& page : *workspace->layouts) pages.push_back(normalizedPage(page));
        else
            pages.push_back(normalizedPage(Layout{}));
        const int64_t count = static_cast<int64_t>(pages.size());
        int64_t active = layoutIndex >= 0 ? layoutIndex : workspace->activeLayout.value_or(0);
        active = count == 0 ? 0 : std::clamp<int64_t>(active, 0, count - 1);

        gLayoutDoc = makeLayoutDocWin(std::move(pages), active);
        (*gLayoutDoc)->setEmbeddedFonts(workspace->embeddedFonts.value_or(std::map<std::string, base::SharedBytes>{}));
        gWorkspaceRaw = *workspace;
        gWsDirty = false;
        const JSONObject& extras = workspace->extras;
        gFlowWs = FlowWorkspace::fromJSON(extras);
        gRegisteredSamples->clear();
        if (!extras.empty()) {
            readCompAxisRedScale(extras);
            readTextStyleDefaults(extras);
        }
        gRiduLoadedPath = path;
        gFcsFolder = fcsFolder;
        readFileFolders(extras);
        rememberedLastFolder = gLastFolderPath;
        if (const JSONValue* stored = extras.find("fcsFolder"); stored && stored->ifString())
            workspaceFcsFolder = *stored->ifString();
        resetPlotCaches();
        fresh = true;
    }

    if (!ensureAllSamplesRegistered()) {
        abortWorkspaceLoadWin();
        return false;
    }

    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (fresh) {
        gWsUndoLedger->clearAll();
        gAxisParamSessionKeyWin = std::nullopt;
        gAxisParamSessionDepthWin = -1;
        // A folder the user chose while files were missing wins over the stored one.
        if (gLastFolderPath == rememberedLastFolder && workspaceFcsFolder && !workspaceFcsFolder->empty())
            gLastFolderPath = *workspaceFcsFolder;
        normalizeWorkspaceGatesWin();
        doc->reconcileIdCounters();
        repairWorkspaceGateIdsWin();
    }

    const Layout& page = doc->activePage();
    std::set<std::string> plotSamples;
    for (const PlotItem& item : page.itemsList())
        if (item._fname) plotSamples.insert(*item._fname);
    for (const std::string& name : plotSamples)
        if (!gRegisteredSamples->contains(name) && isPlainSampleFileNameWin(name))
            (*gFilePaths)[name] = fcsFolder + "/" + name;

    gPlotViewportIndex->rebuild(page.itemsList().toVector());
    gCurLayout = doc->activeLayout();
    rebuildLayoutTilesFromDoc(true);
    gPlotData = std::nullopt;
    buildSampleHighlightTileWin();

    const Layout& shown = doc->activePage();
    std::cout << "Layout[" << doc->activeLayout() << "] '" << shown.name.value_or("")
              << "': " << shown.itemsList().size()
              << " items registered (channels/tot/date確定済み・GPU払い出しは初回描画時), sheet "
              << static_cast<int64_t>(gSheetW.get()) << "x" << static_cast<int64_t>(gSheetH.get()) << ".\n"
              << std::flush;
    return true;
}

void abortWorkspaceLoadWin() {
    gLayoutDoc = makeLayoutDocWin({Layout{}}, 0);
    gWorkspaceRaw = std::nullopt;
    gFlowWs = FlowWorkspace();
    gRegisteredSamples->clear();
    gSampleNames->clear();
    gSampleCounts->clear();
    gSampleDates->clear();
    gFilePaths->clear();
    gFileFolders->clear();
    gGroups->clear();
    gGroupNames->clear();
    gActiveGroup = -1;
    gLayoutNames->clear();
    gCurLayout = 0;
    gRiduPath = std::string();
    gRiduLoadedPath = std::nullopt;
    gRiduDiskStamp = std::nullopt;
    gWsDirty = false;
    gItemPlotCache->clear();
    gLayoutTiles->clear();
    gTileSamples->clear();
    gGateTreeRows->clear();
    gWsUndoLedger->clearAll();
    gAxisParamSessionKeyWin = std::nullopt;
    gAxisParamSessionDepthWin = -1;
    gStatusText = AppLocalization::lookup("読込を中止しました");
}

void normalizeWorkspaceGatesWin() {
    if (!gFlowWs->has_value()) return;
    FlowWorkspace& ws = **gFlowWs;
    std::map<std::string, FileWs> files = ws.files;
    bool visited = false;
    for (auto& [sample, file] : files) {
        if (file.gates.empty()) continue;
        const auto channels = NativeFcsStore::shared()->channels(sample);
        if (!channels) continue;
        for (auto& [id, gate] : file.gates)
            PlotPayloadBuilder::normalizeGateGeometry(gate, *channels, ws.axisTrans, ws.biexParams, ws.logParams, ws.linParams);
        visited = true;
    }
    if (visited) ws.files = std::move(files);
}

void repairWorkspaceGateIdsWin() {
    if (!gFlowWs->has_value()) return;
    FlowWorkspace& ws = **gFlowWs;
    int64_t counter = gNextGateIdWin;
    GateIdRepair::raiseIdCounter(ws.files, counter);
    GateIdRepair::splitMixedLinks(ws.files, counter);
    const std::vector<GateIdRepair::Ref> looped = GateIdRepair::breakParentLoops(ws.files);
    gNextGateIdWin = counter;
    if (looped.empty()) return;
    // The gates stay, now on all events of their sample: the user is told
    // which, since their populations are not what the file meant.
    std::string lines;
    for (const GateIdRepair::Ref& ref : looped) {
        const GateObj& gate = ws.files.at(ref.fileId).gates.at(ref.gid);
        if (!lines.empty()) lines += "\n";
        lines += ref.fileId + ": " + (gate.name ? *gate.name + " (" + ref.gid + ")" : ref.gid);
        std::cout << "ridu: gate parents loop: " << ref.fileId << " " << ref.gid << " now on all events\n";
    }
    std::cout << std::flush;
    const std::u16string text = base::utf8ToUtf16(AppLocalization::format(
        "次のゲートは親をたどると自分に戻るため、サンプルの全イベントにかかるゲートにしました:\n\n%@", lines));
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("ワークスペースの読込"));
    HWND owner = nullptr;
    for (const HWND window : {gWsFrameHwnd.get(), gLayoutHwnd.get()})
        if (!owner && window && IsWindowVisible(window)) owner = window;
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}
