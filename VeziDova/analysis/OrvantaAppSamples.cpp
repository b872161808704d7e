// Samples entering and leaving the model, and finding the files a workspace
// names.
#include <algorithm>
#include <sys/stat.h>
#include <system_error>

#include "VeziDova/analysis/OrvantaApp.h"
#include "base/FileIO.h"
#include "base/Unicode.h"

namespace fs = std::filesystem;

namespace {

// Workspaces written on Windows separate folders with backslashes.
fs::path folderPath(std::string_view text) {
    // The folder text comes from a workspace, so "D:\runs\a" turns into "D:/runs/a" before it is
    // used as a path. Text that already has forward slashes passes through unchanged.
    std::string path(text);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

constexpr std::string_view kFcsSignatures[] = {"FCS1.0", "FCS2.0", "FCS3.0", "FCS3.1"};
// Each signature above is exactly this long, so the bytes read from a file can be compared whole.
// A signature of another length would need a different read in isFCSFile.
constexpr uint64_t kFcsSignatureBytes = 6;

// Whether the path names a regular file (links followed). Asked before any
// open: opening a pipe for reading waits for a writer, and a device may
// never answer.
bool isRegularFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hasFcsExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    // The dot counts, so only three-letter extensions get past this test.
    if (ext.size() != 4) return false;
    // The lambda takes an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".fcs" || ext == ".lmd";
}

}  // namespace

// ---- adding --------------------------------------------------------------------------

bool OrvantaApp::holdsLink(const LoadedFile& file, const std::optional<std::string>& linkId) {
    // The search follows the ordered ids and looks each one up; an id without a gate in the map
    // counts as no match. The links are compared as optionals, so an empty linkId would match a
    // gate that has no link. copyLinkedGatesToSample therefore passes only links that are set.
    return std::any_of(file.gateIds().begin(), file.gateIds().end(), [&](const std::string& id) {
        auto g = file.gateMap().find(id);
        return g != file.gateMap().end() && g->second.linkId == linkId;
    });
}

// Uses no state of the model, which is what lets applyWorkspaceData call it from several workers
// at once. It must stay that way.
ParsedFCSMeta OrvantaApp::readSampleHeader(const fs::path& url, const FCSForceKeep& forced) {
    // The reader refuses anything but a regular file before it reads.
    return FCSParser::parseMeta(url, forced);
}

std::string OrvantaApp::addFile(const fs::path& url, const FCSForceKeep& forced, bool copyLinked) {
    // The header is read before addReadFile starts, so a file that cannot be read throws while the
    // model is still unchanged and no id has been used up.
    return addReadFile(url, readSampleHeader(url, forced), forced, copyLinked);
}

// Enters a sample whose header was already read. It advances nextFid_ and changes files_ and
// order_, so callers run it for one sample at a time, as applyWorkspaceData does after its workers
// have finished.
std::string OrvantaApp::addReadFile(const fs::path& url, ParsedFCSMeta meta, const FCSForceKeep& forced,
                                    bool copyLinked) {
    LoadedFile record;
    record.id = "f" + std::to_string(nextFid_++);
    record.name = url.filename().string();
    record.path = url;
    // The channels and the spill are moved out of meta here. Later lines may read them only
    // through the record.
    record.channels = CowPtr<ChannelList>::make(std::move(meta.channels));
    record.tot = meta.tot;
    record.spill = std::move(meta.spill);
    record.date = meta.dateTime;
    record.warnings = meta.warnings;
    record.useComp = true;
    record.dataVer = 1;
    if (!forced.empty()) record.forceKeepChannels = std::vector<std::string>(forced.begin(), forced.end());
    record.lastModified = FCSParser::shownDate(meta.dateTime, meta.keywords, url).value_or(Date{});
    auto keyword = [&](const std::string& key) -> const std::string* {
        auto it = meta.keywords.find(key);
        return it == meta.keywords.end() ? nullptr : &it->second;
    };
    if (const std::string* cyt = keyword("$CYT")) record.compCyt = FCSParser::trimBlanks(*cyt);
    if (const std::string* sn = keyword("$CYTSN")) record.compCytsn = FCSParser::trimBlanks(*sn);
    // Voltages are read from $P1V upwards and stop at the first missing one, so entry k of
    // compPnvArr belongs to parameter k + 1. With three parameters but only $P1V and $P3V present,
    // one value is kept. A parameter count below 1 falls back to trying up to 100.
    const int64_t limit = meta.par >= 1 ? meta.par : 100;
    for (int64_t i = 1; i <= limit; ++i) {
        const std::string* pnv = keyword("$P" + std::to_string(i) + "V");
        if (!pnv) break;
        record.compPnvArr.push_back(FCSParser::trimBlanks(*pnv));
    }
    // Runs once the cytometer fields and voltages are filled in, and before the record is moved
    // into files_.
    applyStoredCompensation(record);

    const std::string id = record.id;
    // A missing id starts at 0 here, so a new sample stores 1, while a higher number already noted
    // for the id is kept.
    highestDataVer_[id] = std::max(highestDataVer_[id], record.dataVer);
    files_.insert_or_assign(id, std::move(record));
    // files_ and order_ change together: an id that is in one has to be in the other, and
    // removeFile erases from both.
    order_.push_back(id);
    // Needs the sample in files_ already, since the copy finds its target by id.
    if (copyLinked) copyLinkedGatesToSample(id);

    const LoadedFile& added = files_.at(id);
    // The store is given the values of the entered sample, because the local record has been moved
    // away by now.
    services_.fcsStore->registerFile(id, added.path, added.spill, forced);
    services_.fcsStore->cacheMeta(id, added.channelList(), added.tot);
    return id;
}

void OrvantaApp::copyLinkedGatesToSample(const std::string& newId) {
    // With this check passed, files_.at(newId) below cannot throw.
    if (!loadedFile(newId)) return;
    std::set<std::string> seen;
    for (const std::string& sourceId : order_) {
        if (sourceId == newId) continue;
        const LoadedFile* source = loadedFile(sourceId);
        if (!source) continue;
        // The source's storage stays put while the new sample changes.
        const CowPtr<GateMap> sourceGates = source->gates;
        const CowPtr<GateOrder> sourceOrder = source->gateOrder;
        const CowPtr<ChannelList> sourceChannels = source->channels;
        for (const std::string& gateId : *sourceOrder) {
            auto g = sourceGates->find(gateId);
            if (g == sourceGates->end()) continue;
            const GateObj& gate = g->second;
            // Candidates are top-level gates with a link that belong to no group and are not
            // marked unique.
            if (gate.parentId || gate.groupId || gate.unique || !gate.linkId) continue;
            // The first sample in order that holds a link supplies the gate. If f1 and f2 both
            // have a gate with link L, the one of f1 is used and the one of f2 is passed over.
            if (!seen.insert(*gate.linkId).second) continue;
            LoadedFile& target = files_.at(newId);
            // Keeps the new sample from getting a second gate with a link it already holds.
            if (holdsLink(target, gate.linkId)) continue;
            const std::optional<std::string> parent = parentInSample(sourceId, gate.parentId, newId);
            // A sample of another panel takes only the gates whose channels it has.
            cloneIntoSample(*sourceChannels, *sourceGates, *sourceOrder, gateId, target, parent,
                            GateModelOps::GroupOverride::set(std::nullopt), false);
        }
    }
}

// The shared first half of addFiles and addFilesWithOptions. A file that throws is reported
// through onError and skipped while the rest go on, so the returned ids can be fewer than the
// paths.
std::vector<std::string> OrvantaApp::addEachFile(const std::vector<fs::path>& urls, const AddErrorCallback& onError) {
    std::vector<std::string> added;
    if (urls.empty()) return added;
    // One snapshot covers the whole batch and is taken before the first sample goes in. An empty
    // list has returned by now and takes none.
    pushFileOpSnapshot();
    // The folder of the first path stands for the batch, even if that file then fails to load.
    // saveWorkspace writes it as "fcsFolder".
    lastFolderPath = urls.front().parent_path().string();
    for (const fs::path& url : urls) {
        try {
            added.push_back(addFile(url));
        } catch (const std::exception& e) {
            if (onError) onError(url, e);
        }
    }
    return added;
}

std::vector<std::string> OrvantaApp::addFiles(const std::vector<fs::path>& urls, const AddErrorCallback& onError) {
    const std::vector<std::string> added = addEachFile(urls, onError);
    // Index 0 and groups marked all are left out, so samples are listed only in ordinary groups.
    if (activeGroup_ >= 1 && activeGroup_ < static_cast<int64_t>(groups_.size()) && !groups_[activeGroup_].all) {
        for (const std::string& id : added) {
            groups_[activeGroup_].fileIds.push_back(id);
            applyGroupGates(id, activeGroup_);
        }
        call(onGroupsChanged);
    }
    // The workspace becomes dirty only if at least one file got in; the window callback below runs
    // either way.
    if (!added.empty()) {
        wsDirty_ = true;
        call(onFilesChanged);
    }
    call(onEnsureWorkspaceWindowForFcs);
    return added;
}

// A usable groupIndex wins unless byName is set. An index that is out of range or points to a
// group marked all falls through to groupName. If neither applies, the samples are added without
// joining a group and the active group stays as it was.
std::vector<std::string> OrvantaApp::addFilesWithOptions(const std::vector<fs::path>& urls, int64_t groupIndex,
                                                         bool byName, const std::optional<std::string>& groupName,
                                                         const AddErrorCallback& onError) {
    const std::vector<std::string> added = addEachFile(urls, onError);
    auto joinGroup = [&](int64_t index) {
        for (const std::string& id : added) {
            std::vector<std::string>& members = groups_[index].fileIds;
            if (std::find(members.begin(), members.end(), id) != members.end()) continue;
            members.push_back(id);
            applyGroupGates(id, index);
        }
        // Set before the callbacks, so listeners already see the joined group as the active one.
        activeGroup_ = index;
        call(onGroupsChanged);
        call(onRefreshAllPlotWindows);
    };
    if (!byName && groupIndex >= 0 && groupIndex < static_cast<int64_t>(groups_.size()) && !groups_[groupIndex].all) {
        joinGroup(groupIndex);
    } else if (groupName) {
        // The name must match exactly, and a group marked all is passed over even when it has that
        // name.
        auto named = std::find_if(groups_.begin(), groups_.end(),
                                  [&](const Group& g) { return g.name == *groupName && !g.all; });
        if (named != groups_.end()) {
            joinGroup(named - groups_.begin());
        } else {
            // Counted before the new group is appended, so colours repeat after eight ordinary
            // groups: with 9 already there, 9 % 8 picks colour 1.
            const auto ordinary = std::count_if(groups_.begin(), groups_.end(), [](const Group& g) { return !g.all; });
            groups_.push_back({*groupName, false, added, groupPalette()[static_cast<size_t>(ordinary % 8)]});
            activeGroup_ = static_cast<int64_t>(groups_.size()) - 1;
            call(onGroupsChanged);
            call(onRefreshAllPlotWindows);
        }
    }
    if (!added.empty()) {
        wsDirty_ = true;
        call(onFilesChanged);
    }
    call(onEnsureWorkspaceWindowForFcs);
    return added;
}

// ---- removing ------------------------------------------------------------------------

void OrvantaApp::removeFile(const std::string& id) {
    // Group member lists are not touched here and may still hold the id; saveWorkspace leaves out
    // members that are no longer loaded.
    files_.erase(id);
    std::erase(order_, id);
    wsDirty_ = true;
    call(onFilesChanged);
    evictPlotData({id});
    call(onLayoutChanged);
}

void OrvantaApp::removeFiles(const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    // One snapshot for all removals, taken while every sample is still present. Each removeFile
    // call then fires its own callbacks.
    pushFileOpSnapshot();
    for (const std::string& id : ids) removeFile(id);
}

// ---- locating sample files ---------------------------------------------------------

bool OrvantaApp::isFCSFile(const fs::path& url) {
    if (!isRegularFile(url)) return false;
    // Should a pipe or device replace the file after the check, it is still
    // turned away without waiting on it.
    std::error_code error;
    const auto file = base::ReadOnlyFile::openRegular(url, error);
    if (!file) return false;
    const auto head = file->read(0, kFcsSignatureBytes, error);
    if (!head || head->size() != kFcsSignatureBytes) return false;
    // The view points into head, which has to outlive the comparison.
    const std::string_view text(*head);
    return std::find(std::begin(kFcsSignatures), std::end(kFcsSignatures), text) != std::end(kFcsSignatures);
}

std::optional<std::vector<fs::path>> OrvantaApp::scanFolderForSamples(const fs::path& folder,
                                                                      const std::vector<std::string>& wantedNames) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // No result means the folder could not be listed; a folder that lists but holds none of the
    // names gives an empty vector.
    if (ec) return std::nullopt;
    const std::set<std::string> wanted(wantedNames.begin(), wantedNames.end());
    std::vector<fs::path> accepted;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error partway ends the listing, and the files accepted so far are still returned.
        if (ec) break;
        const fs::path& entry = it->path();
        // The name is tested first, so entries nobody asked for cost no further file access.
        if (!wanted.contains(entry.filename().string())) continue;
        // Only regular files, checked first: a pipe or device named like a
        // sample would otherwise hold the header read forever. The listing
        // mostly knows the kind already; links are followed.
        std::error_code kindError;
        if (!it->is_regular_file(kindError)) continue;
        // The extension is tried first, so a file is opened for its signature only when its name
        // does not settle the matter.
        if (hasFcsExtension(entry) || isFCSFile(entry)) accepted.push_back(entry);
    }
    return accepted;
}

// Searches each sample's own stored folder first, then fcsFolder, then workspaceFolder, and leaves
// what is still missing to resolveMissingFCS. Without a result, applyWorkspaceData stops before it
// changes the model.
std::optional<std::map<std::string, fs::path>> OrvantaApp::locateSampleFiles(
    const std::vector<std::string>& wantedNames, const std::map<std::string, std::string>& folders,
    const std::optional<std::string>& fcsFolder, const std::optional<std::string>& workspaceFolder) const {
    // Each name once: a name listed twice needs one file, so counting files
    // against the list can still come out complete.
    std::vector<std::string> names;
    std::set<std::string> distinct;
    for (const std::string& name : wantedNames)
        if (distinct.insert(name).second) names.push_back(name);

    std::vector<fs::path> found;
    std::set<std::string> foundNames;
    auto take = [&](const std::vector<fs::path>& urls) {
        for (const fs::path& url : urls) {
            // A folder given twice (or as both kinds) lists a file twice.
            if (!foundNames.insert(url.filename().string()).second) continue;
            found.push_back(url);
        }
    };

    if (!folders.empty()) {
        std::set<std::string> seenFolders;
        // Each distinct folder is scanned once for all names stored under it. With a and b in /d1
        // and c in /d2, /d1 is scanned for a and b together, then /d2 for c.
        for (const auto& [name, folder] : folders) {
            if (!seenFolders.insert(folder).second) continue;
            std::vector<std::string> here;
            for (const std::string& wanted : names) {
                auto f = folders.find(wanted);
                if (f != folders.end() && f->second == folder && !foundNames.contains(wanted)) here.push_back(wanted);
            }
            if (here.empty()) continue;
            if (auto urls = scanFolderForSamples(folderPath(folder), here)) take(*urls);
        }
    }
    for (const std::optional<std::string>& folder : {fcsFolder, workspaceFolder}) {
        // A fallback folder is scanned only while names are missing, and only for those, so a file
        // found earlier is never replaced by one of the same name from a later folder.
        if (found.size() >= names.size() || !folder || folder->empty()) continue;
        std::vector<std::string> missing;
        for (const std::string& wanted : names)
            if (!foundNames.contains(wanted)) missing.push_back(wanted);
        if (auto urls = scanFolderForSamples(folderPath(*folder), missing)) take(*urls);
    }
    // Both lists hold distinct names and the scans return only wanted ones, so equal sizes mean
    // that every name was found.
    if (found.size() == names.size()) {
        std::map<std::string, fs::path> byName;
        for (const fs::path& url : found) byName.insert_or_assign(url.filename().string(), url);
        return byName;
    }
    // The map given back here may lack names; applyWorkspaceData treats those as unresolved.
    if (resolveMissingFCS) return resolveMissingFCS(found, names);
    return std::nullopt;
}
