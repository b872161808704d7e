// The analysis entries of the workspace file: saving the model, and applying
// a file to it.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/gating/GateIdRepair.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/model/WorkspaceFile.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"

namespace fs = std::filesystem;

namespace {

// Workspace files are JSON text; anything near this size is not one.
constexpr uint64_t kMaxWorkspaceBytes = uint64_t{1} << 30;

// Writes a loaded sample's file name into every plot item and series entry
// that shows it.
void nameSamplesIn(Layout& page, const std::map<std::string, OrvantaApp::LoadedFile>& files) {
    if (!page.items) return;
    SharedList<PlotItem>& items = *page.items;
    auto nameOf = [&](const std::optional<std::string>& fileId) -> const std::string* {
        // An item without an id, or with the id of a sample that is not loaded, yields no name and
        // so keeps the one it has.
        if (!fileId) return nullptr;
        auto f = files.find(*fileId);
        return f == files.end() ? nullptr : &f->second.name;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        // The item is first examined read-only, and mutableAt is asked for only when a name
        // differs. Items that are already right are left alone.
        const PlotItem& item = items[i];
        bool stale = false;
        if (const std::string* name = nameOf(item.fileId)) stale = item._fname != *name;
        if (item.series)
            for (const SeriesEntry& e : *item.series)
                if (const std::string* name = nameOf(e.fileId)) stale = stale || e._fname != *name;
        if (!stale) continue;
        PlotItem& edited = items.mutableAt(i);
        if (const std::string* name = nameOf(edited.fileId)) edited._fname = *name;
        if (edited.series)
            for (SeriesEntry& e : *edited.series)
                if (const std::string* name = nameOf(e.fileId)) e._fname = *name;
    }
}

// The loaded sample of a plot item's or series entry's file name. Ids start
// afresh in every process, so a carried id without a matching name would
// show some other sample: it is dropped.
void relinkSamplesIn(Layout& page, const std::map<std::string, std::string>& nameToId) {
    if (!page.items) return;
    SharedList<PlotItem>& items = *page.items;
    auto idFor = [&](const std::optional<std::string>& fname) -> std::optional<std::string> {
        if (!fname) return std::nullopt;
        // If a.fcs was loaded as f12, an item named a.fcs that carries the id f3 ends up with f12.
        auto it = nameToId.find(*fname);
        return it == nameToId.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    for (size_t i = 0; i < items.size(); ++i) {
        // Each item is opened for change without a test, because its id is replaced or dropped in
        // any case.
        PlotItem& item = items.mutableAt(i);
        item.fileId = idFor(item._fname);
        if (item.series)
            for (SeriesEntry& e : *item.series) e.fileId = idFor(e._fname);
    }
}

const JSONObject* objectAt(const JSONObject& extras, std::string_view key) {
    // Null stands both for a missing key and for a value that is not an object. The pointer leads
    // into extras and is good only while that entry stays in place.
    const JSONValue* v = extras.find(key);
    return v ? v->ifObject() : nullptr;
}

// A number as "compAxisRedScale" may hold it: a number, a flag or numeric
// text. Nothing for anything else, and for a value that is not finite.
std::optional<double> redScaleValue(const JSONValue* value) {
    if (!value) return std::nullopt;
    std::optional<double> v;
    // The kinds are tried in turn: true counts as 1, false as 0, and the text "2.5" as 2.5.
    if (const double* n = value->ifNumber()) v = *n;
    else if (const bool* b = value->ifBool()) v = *b ? 1.0 : 0.0;
    else if (const std::string* s = value->ifString()) v = base::parseDouble(*s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// A flag of "textStyleDefaults": a boolean, or a number other than 0.
bool styleFlag(const JSONObject& style, std::string_view key) {
    const JSONValue* v = style.find(key);
    // A missing key or any other kind of value reads as false, the text "true" included.
    if (!v) return false;
    if (const bool* b = v->ifBool()) return *b;
    if (const double* n = v->ifNumber()) return *n != 0;
    return false;
}

}  // namespace

// ---- saving ----------------------------------------------------------------------------

bool OrvantaApp::saveWorkspace(const fs::path& url) {
    // The save starts from the keys of the opened file, so entries that are not set below are
    // carried into the new file as they were.
    JSONObject extras = loadedExtras_;

    // The names are written into a copy of the pages; the open document is not changed by saving.
    std::vector<Layout> layouts = layoutDoc_->layouts().toVector();
    for (Layout& page : layouts) nameSamplesIn(page, files_);

    JSONObject filesObj;
    JSONValue::Array fileNames;
    JSONObject folders;
    std::set<std::string> named;
    for (const LoadedFile* file : loadedFilesInOrder()) {
        // Each name once: a list that repeats a name could never be complete
        // when the workspace is opened again. The later sample's entries win.
        if (named.insert(file->name).second) fileNames.emplace_back(file->name);
        // Both stay unset for a sample without a spill, so its entry is written without a matrix
        // from here.
        std::optional<std::vector<std::string>> names;
        std::optional<std::vector<std::vector<double>>> mat;
        if (file->spill) {
            names = file->spill->names;
            mat = file->spill->mat;
        }
        filesObj.set(file->name, RiduWrite::fileEntry(file->gateMap(), file->gateIds(), names, mat,
                                                      file->compHiddenChans, file->forceKeepChannels));
        folders.set(file->name, JSONValue(file->path.parent_path().string()));
    }
    // Both pointers lead into extras, so the loop below must finish before "files" and
    // "fileFolders" are set again further down.
    const JSONObject* oldFiles = objectAt(extras, "files");
    const JSONObject* oldFolders = objectAt(extras, "fileFolders");
    // Samples that could not be loaded on opening keep their stored entry and folder, so saving
    // does not lose their gates. A loaded sample of the same name takes precedence.
    for (const std::string& name : unresolvedFileNames_) {
        if (filesObj.contains(name)) continue;
        if (oldFiles)
            if (const JSONValue* entry = oldFiles->find(name)) filesObj.set(name, *entry);
        if (oldFolders)
            if (const JSONValue* folder = oldFolders->find(name)) folders.set(name, *folder);
        // The name is listed even if the old file had no entry for it, so the next opening looks
        // for the sample again.
        fileNames.emplace_back(name);
    }
    extras.set("files", JSONValue(std::move(filesObj)));
    extras.set("fileNames", JSONValue(std::move(fileNames)));
    extras.set("fileFolders", JSONValue(std::move(folders)));
    // Written as null when no folder is known, which replaces any older value carried in extras.
    extras.set("fcsFolder", lastFolderPath ? JSONValue(*lastFolderPath) : JSONValue::null());

    std::vector<RiduWrite::GroupInfo> groupInfo;
    // Members are saved by file name because ids hold only within one process. A group marked all
    // is written without members, and ids of removed samples drop out.
    for (const Group& group : groups_) {
        RiduWrite::GroupInfo info{group.name, group.all, {}, group.color};
        if (!group.all)
            for (const std::string& id : group.fileIds)
                if (const LoadedFile* file = loadedFile(id)) info.fileNames.push_back(file->name);
        groupInfo.push_back(std::move(info));
    }
    extras.set("groups", RiduWrite::groupEntry(groupInfo));
    for (auto& [key, value] : RiduWrite::settingsEntries(axisTrans_, biexParams_, logParams_, compAxisRedScale_,
                                                         textStyleDefaults.bold, textStyleDefaults.italic,
                                                         textStyleDefaults.script))
        extras.set(key, std::move(value));

    Workspace ws;
    ws.version = 7;
    ws.layouts = std::move(layouts);
    ws.activeLayout = layoutDoc_->activeLayout();
    // Left unset when the document has no embedded fonts.
    if (!layoutDoc_->embeddedFonts().empty()) ws.embeddedFonts = layoutDoc_->embeddedFonts();
    ws.extras = std::move(extras);
    // Streamed to disk as it is encoded; a file larger than opens is not
    // written, since it could not be opened again.
    if (RiduCodec::writeFile(ws, url, kMaxWorkspaceBytes) != RiduCodec::FileWrite::written) return false;

    // Reached only after the file was written. A failed save returns earlier, leaving the
    // workspace dirty and its name and location as they were.
    lastWorkspaceURL_ = url;
    wsDirty_ = false;
    adoptWorkspaceName(url.stem().string());
    call(onRefreshTitles);
    if (onWorkspaceSaved) onWorkspaceSaved(url);
    return true;
}

// ---- opening ----------------------------------------------------------------------------

void OrvantaApp::openWorkspace(const fs::path& url) {
    // Only a regular file: a pipe or device would hold the read forever.
    struct stat st {};
    if (::stat(url.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    const std::optional<std::string> data = base::readFile(url, kMaxWorkspaceBytes);
    if (!data) return;
    applyWorkspaceData(*data, url);
}

namespace {

// A group entry of the file, its members still by file name.
struct GroupEntry {
    std::string name;
    bool all = false;
    std::vector<std::string> fileNames;
    std::optional<std::string> color;
};

// The readable entries of "groups"; elements without a text "name" are left out.
std::vector<GroupEntry> groupEntries(const JSONObject& extras) {
    std::vector<GroupEntry> groups;
    const JSONValue* list = extras.find("groups");
    // A missing list, or one that is not an array, gives no groups; applyWorkspaceData then puts
    // in "All Samples" itself.
    if (!list || !list->ifArray()) return groups;
    for (const JSONValue& element : *list->ifArray()) {
        const JSONObject* object = element.ifObject();
        const JSONValue* name = object ? object->find("name") : nullptr;
        if (!name || !name->ifString()) continue;
        GroupEntry group{*name->ifString(), false, {}, std::nullopt};
        const JSONValue* all = object->find("all");
        // Only the boolean true marks such a group; a number or text in its place does not.
        group.all = all && all->ifBool() && *all->ifBool();
        // Members and colour are read for ordinary groups only.
        if (!group.all) {
            if (const JSONValue* members = object->find("fileNames"); members && members->ifArray())
                for (const JSONValue& member : *members->ifArray())
                    if (const std::string* m = member.ifString()) group.fileNames.push_back(*m);
            if (const JSONValue* color = object->find("color"); color && color->ifString()) group.color = *color->ifString();
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

std::optional<OrvantaApp::TextStyleDefaults> textStyleEntry(const JSONObject& extras) {
    const JSONObject* defaults = objectAt(extras, "layoutDefaults");
    const JSONObject* style = defaults ? objectAt(*defaults, "textStyleDefaults") : nullptr;
    // Without this object the caller keeps the text style it already has. When the object is
    // there, flags it lacks read as false.
    if (!style) return std::nullopt;
    const JSONValue* script = style->find("script");
    return OrvantaApp::TextStyleDefaults{styleFlag(*style, "bold"), styleFlag(*style, "italic"),
                                         script && script->ifString() ? std::optional(*script->ifString())
                                                                      : std::nullopt};
}

// The page of an older single-page file, when it reads as one.
std::optional<Layout> legacyLayout(const JSONObject& extras) {
    const JSONValue* legacy = extras.find("layout");
    if (!legacy) return std::nullopt;
    try {
        // A copy is decoded, so the "layout" key stays in extras as it was and goes into the next
        // save.
        JSONValue copy = *legacy;
        coding::Path path;
        return Layout::decode(copy, path);
    } catch (const std::exception&) {
        // A page that cannot be decoded counts as absent, and the rest of the workspace still
        // opens.
        return std::nullopt;
    }
}

}  // namespace

// Works in stages: decode the text, find the sample files, read their headers on workers, then
// rebuild samples, gates, pages and groups in that order. False means the text could not be
// decoded. True is also returned when the file search gives no result, and then the current model
// stays as it was.
bool OrvantaApp::applyWorkspaceData(std::string_view data, const std::optional<fs::path>& url) {
    Workspace ws;
    try {
        ws = RiduCodec::decode(data);
    } catch (const std::exception&) {
        return false;
    }
    // The plot settings are taken while extras is still complete; the workers below read them from
    // flow too.
    FlowWorkspace flow = FlowWorkspace::settingsFromJSON(ws.extras);
    JSONObject& extras = ws.extras;

    // Each name once: a sample listed twice is one file.
    std::vector<std::string> fileNames;
    if (const JSONValue* list = extras.find("fileNames"); list && list->ifArray()) {
        std::set<std::string> seen;
        for (const JSONValue& v : *list->ifArray())
            if (const std::string* name = v.ifString(); name && seen.insert(*name).second) fileNames.push_back(*name);
    }
    std::map<std::string, std::string> folders;
    if (const JSONObject* object = objectAt(extras, "fileFolders"))
        for (const auto& [name, v] : *object)
            if (const std::string* folder = v.ifString()) folders.emplace(name, *folder);
    std::optional<std::string> fcsFolder;
    if (const JSONValue* v = extras.find("fcsFolder"); v && v->ifString()) fcsFolder = *v->ifString();
    std::optional<std::string> wsFolder;
    // Data applied without a location has no workspace folder to search.
    if (url) wsFolder = url->parent_path().string();
    // Remembered so that a change to lastFolderPath during the search can be noticed afterwards.
    const std::optional<std::string> folderBefore = lastFolderPath;

    std::map<std::string, fs::path> found;
    // A workspace that lists no samples needs no search and goes on to load with none.
    if (!fileNames.empty()) {
        std::optional<std::map<std::string, fs::path>> located =
            locateSampleFiles(fileNames, folders, fcsFolder, wsFolder);
        if (!located) return true;
        found = std::move(*located);
    }

    // What is still read from the other keys is taken now; the keys then
    // become the base of the next save, moved rather than copied (they hold
    // every gate of the file).
    const std::optional<TextStyleDefaults> style = textStyleEntry(extras);
    const std::optional<double> redScale = redScaleValue(extras.find("compAxisRedScale"));
    const std::vector<GroupEntry> groupList = groupEntries(extras);
    std::optional<std::vector<Layout>> layouts = std::move(ws.layouts);
    // The single page of an older file is used only when the file has no list of pages.
    if (!layouts || layouts->empty())
        if (std::optional<Layout> legacy = legacyLayout(extras)) layouts = std::vector<Layout>{std::move(*legacy)};

    // Both early returns lie above this line; from here on the model is replaced. The undo steps
    // belong to the workspace being left, so they go first.
    undoLedger_.clearAll();
    axisParamSessionKey_.reset();
    axisParamSessionDepth_ = -1;
    if (url) {
        lastWorkspaceURL_ = *url;
        adoptWorkspaceName(url->stem().string());
        call(onRefreshTitles);
    }
    // extras is empty after this move. Later reads go through loadedExtras_, and the entries
    // prepared below point into it.
    loadedExtras_ = std::move(extras);
    std::map<std::string, base::SharedBytes> fonts = std::move(ws.embeddedFonts).value_or(decltype(fonts){});
    // The fonts are not moved here because loadPages needs them again further down.
    layoutDoc_->setEmbeddedFonts(fonts);
    if (style) textStyleDefaults = *style;
    axisTrans_ = flow.axisTrans;
    biexParams_ = flow.biexParams;
    logParams_ = flow.logParams;
    linParams_ = flow.linParams;
    if (redScale) compAxisRedScale_ = *redScale;
    // The folder named in the file is taken over only if lastFolderPath did not change during the
    // search, so a folder set in the meantime is kept.
    if (lastFolderPath == folderBefore && fcsFolder && !fcsFolder->empty()) lastFolderPath = fcsFolder;

    // Each sample's entry and header are read on the workers (they touch
    // nothing of the model, and every header is a file read of its own); the
    // samples then join the model one by one, in order.
    struct Prepared {
        // Points into loadedExtras_, which must not change while the workers run.
        const JSONValue* json = nullptr;
        std::optional<FileWs> entry;
        FCSForceKeep forced;
        std::optional<ParsedFCSMeta> meta;
    };
    // Sized before the workers start, so worker i writes only to slot i and needs no lock. Slot i
    // belongs to fileNames[i] throughout.
    std::vector<Prepared> prepared(fileNames.size());
    const JSONObject* filesObj = objectAt(loadedExtras_, "files");
    for (size_t i = 0; i < fileNames.size(); ++i)
        if (filesObj) prepared[i].json = filesObj->find(fileNames[i]);
    base::concurrentFor(fileNames.size(), [&](size_t i) {
        Prepared& p = prepared[i];
        auto where = found.find(fileNames[i]);
        // The slot is left without a header, and that is how the loop below recognises an
        // unresolved sample.
        if (where == found.end()) return;
        if (p.json) {
            // The entry is read before the header because it names the channels the header read
            // has to keep.
            p.entry = FlowWorkspace::sampleFromJSON(*p.json);
            if (p.entry->forceKeepChannels)
                p.forced.insert(p.entry->forceKeepChannels->begin(), p.entry->forceKeepChannels->end());
        }
        try {
            p.meta = readSampleHeader(where->second, p.forced);
        } catch (const std::exception&) {
            // Caught for each sample, so one unreadable file becomes unresolved and the others
            // still load.
            return;
        }
        // Comes last because it needs the channels from the header as well as the gates from the
        // entry.
        if (p.entry)
            for (auto& [gid, gate] : p.entry->gates)
                PlotPayloadBuilder::normalizeGateGeometry(gate, p.meta->channels, flow.axisTrans, flow.biexParams,
                                                          flow.logParams, flow.linParams);
    });

    // The old samples go only now, after all headers are read. nextFid_ is not reset, so the new
    // samples get ids the old ones did not have.
    files_.clear();
    order_.clear();
    std::map<std::string, std::string> nameToId;
    std::vector<std::string> unresolved;
    // The gates of the loaded samples, repaired together before they go in.
    std::map<std::string, FileWs> loadedGates;
    for (size_t i = 0; i < fileNames.size(); ++i) {
        const std::string& name = fileNames[i];
        Prepared& p = prepared[i];
        if (!p.meta) {
            unresolved.push_back(name);
            continue;
        }
        // Copying linked gates is switched off because each sample brings its own gates from the
        // file, and those are set only after the repair.
        const std::string id = addReadFile(found.at(name), std::move(*p.meta), p.forced, false);
        nameToId[name] = id;
        if (!p.entry) continue;
        FileWs& stored = *p.entry;
        LoadedFile& file = files_.at(id);
        file.compHiddenChans = stored.compHiddenChans;
        file.forceKeepChannels = stored.forceKeepChannels;
        // A matrix stored in the workspace replaces the one from the header. The data version is
        // raised with it, because addReadFile entered the sample with the earlier matrix.
        if (stored.spilloverNames && stored.spilloverMat && !stored.spilloverNames->empty()) {
            file.spill = Spillover{*stored.spilloverNames, *stored.spilloverMat};
            file.dataVer = nextDataVersion(id);
        }
        // The gates are collected here instead of being set at once, since links and ids have to
        // be checked across all samples together.
        FileWs& repaired = loadedGates[id];
        repaired.gates = std::move(stored.gates);
        repaired.gateOrder = std::move(stored.gateOrder);
        // Has to follow the changes above, which addReadFile could not know about.
        putIntoRegistry(file);
    }
    // Holds names without a file as well as files whose header could not be read. saveWorkspace
    // uses the set to carry their entries over.
    unresolvedFileNames_ = std::set<std::string>(unresolved.begin(), unresolved.end());
    if (!unresolved.empty() && onWorkspaceLoadMissingFiles) onWorkspaceLoadMissingFiles(unresolved);

    // The counter is raised past the loaded ids first, because splitMixedLinks draws new ids from
    // it and they must not collide with ids from the file.
    GateIdRepair::raiseIdCounter(loadedGates, nextGid_);
    GateIdRepair::splitMixedLinks(loadedGates, nextGid_);
    std::vector<LoopedGate> looped;
    // The names are read while loadedGates still holds the gates; the loop after this one moves
    // them out.
    for (const GateIdRepair::Ref& ref : GateIdRepair::breakParentLoops(loadedGates))
        looped.push_back({files_.at(ref.fileId).name, ref.gid, loadedGates.at(ref.fileId).gates.at(ref.gid).name});
    // Gates enter the samples only after the repair, so the model does not see a parent loop from
    // the file.
    for (auto& [id, repaired] : loadedGates)
        files_.at(id).setGates(std::move(repaired.gates), std::move(repaired.gateOrder));
    if (!looped.empty() && onWorkspaceLoadGateLoops) onWorkspaceLoadGateLoops(looped);

    // Without any page in the file, the document keeps the pages it has. Ids are relinked before
    // loading, so the pages arrive already pointing at the new samples.
    if (layouts && !layouts->empty()) {
        for (Layout& page : *layouts) relinkSamplesIn(page, nameToId);
        // A missing or negative index becomes 0, and one past the end is cut to the last page:
        // with 3 pages, a stored 7 gives 2.
        const int64_t requested = ws.activeLayout && *ws.activeLayout >= 1 ? *ws.activeLayout : 0;
        const int64_t active = std::min(static_cast<int64_t>(layouts->size()) - 1, requested);
        layoutDoc_->loadPages(std::move(*layouts), active, std::move(fonts));
    }

    std::vector<Group> groups;
    for (const GroupEntry& entry : groupList) {
        // File names become the new ids here, and a member that was not loaded is dropped from its
        // group. saveWorkspace then writes the group without it.
        Group group{entry.name, entry.all, {}, entry.color};
        for (const std::string& name : entry.fileNames)
            if (auto id = nameToId.find(name); id != nameToId.end()) group.fileIds.push_back(id->second);
        groups.push_back(std::move(group));
    }
    // Group 0 has to be the one marked all: addFiles treats only indexes from 1 up as groups to
    // join. If the file does not begin with such a group, one is put in front and the others move
    // up by one.
    if (groups.empty() || !groups.front().all) groups.insert(groups.begin(), Group{"All Samples", true, {}, std::nullopt});
    groups_ = std::move(groups);
    // Reset together with the new list and before the callbacks, since the old index may lie
    // beyond its end.
    activeGroup_ = 0;
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);

    call(onLayoutChanged);
    // Cleared after the layout callback, so a dirty mark set while loading does not remain on a
    // workspace that was just opened.
    wsDirty_ = false;
    call(onReconcileEmptyWorkspaceWindow);
    return true;
}
