// Sample groups, their colours and members, and the gates that follow them.
#include <algorithm>

#include "VeziDova/analysis/OrvantaApp.h"

// Keeps the list of sample groups and the index of the active one in step with the gates that
// refer to groups by position. Because a gate's groupId is an index into groups_, removing or
// moving a group first rewrites the gates of all samples and only then the list. Adding members
// also copies the group's linked gates into the new samples, while taking members out changes the
// list alone. Structural edits take a file snapshot before the first change, and listeners are
// called last. The closing functions turn the active group into a context and decide which gates
// show in it.
const std::vector<std::string>& OrvantaApp::groupPalette() {
    static const std::vector<std::string> palette{"#2e8ce6", "#1aa16e", "#e67d21", "#8f59d4",
                                                  "#d93d59", "#21a1b2", "#c9990d", "#6670e6"};
    return palette;
}

std::string OrvantaApp::groupColor(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(groups_.size())) return "#808080";
    const Group& group = groups_[static_cast<size_t>(index)];
    if (group.color) return *group.color;
    // Without a colour of its own, a group is coloured by how many ordinary groups stand before
    // it. In the list all, A, B, C, group C at index 3 has two before it and gets the third entry;
    // the ninth ordinary group starts over with the first.
    const auto before = std::count_if(groups_.begin(), groups_.begin() + index, [](const Group& g) { return !g.all; });
    return groupPalette()[static_cast<size_t>(before % 8)];
}

// Here an index outside the list means all samples, whereas gateContextSampleIds returns none for
// it. Otherwise the group's own order is kept and ids that are not loaded are dropped.
std::vector<std::string> OrvantaApp::fileIdsOfGroup(int64_t index,
                                                    const std::vector<std::pair<std::vector<std::string>, bool>>& groups,
                                                    const std::vector<std::string>& allIds) {
    if (index < 0 || index >= static_cast<int64_t>(groups.size()) || groups[static_cast<size_t>(index)].second)
        return allIds;
    const std::set<std::string> loaded(allIds.begin(), allIds.end());
    std::vector<std::string> members;
    for (const std::string& id : groups[static_cast<size_t>(index)].first)
        if (loaded.contains(id)) members.push_back(id);
    return members;
}

std::vector<const OrvantaApp::LoadedFile*> OrvantaApp::filesOfActiveGroup() const {
    std::vector<std::pair<std::vector<std::string>, bool>> pairs;
    pairs.reserve(groups_.size());
    for (const Group& g : groups_) pairs.emplace_back(g.fileIds, g.all);
    std::vector<std::string> loaded;
    // The ids are taken in loading order, which becomes the order of the result when the whole
    // list is returned.
    for (const LoadedFile* file : loadedFilesInOrder()) loaded.push_back(file->id);
    std::vector<const LoadedFile*> records;
    for (const std::string& id : fileIdsOfGroup(activeGroup_, pairs, loaded))
        if (const LoadedFile* file = loadedFile(id)) records.push_back(file);
    return records;
}

std::optional<std::string> OrvantaApp::neighbourFileId(const std::vector<std::string>& ids, const std::string& current,
                                                       int64_t step) {
    auto it = std::find(ids.begin(), ids.end(), current);
    // An empty list ends here too, since find then returns the end, so count below is never zero.
    if (it == ids.end() || ids.size() == 1) return std::nullopt;
    const int64_t count = static_cast<int64_t>(ids.size());
    // With five files, position 1 and step -7, the step shrinks to -2, the sum is -1, and adding 5
    // gives position 4.
    const int64_t position = it - ids.begin();
    // Any step wraps, also one larger than the list in either direction.
    const int64_t to = ((position + step % count) % count + count) % count;
    return ids[static_cast<size_t>(to)];
}

void OrvantaApp::setActiveGroup(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(groups_.size())) return;
    activeGroup_ = index;
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
}

// The new group gets its palette colour stored at once, so it keeps that colour when groups before
// it are moved or removed. It also becomes the active group, and its index is returned.
int64_t OrvantaApp::addGroup(const std::string& name, const std::vector<std::string>& members) {
    pushFileOpSnapshot();
    const auto ordinary = std::count_if(groups_.begin(), groups_.end(), [](const Group& g) { return !g.all; });
    groups_.push_back({name, false, members, groupPalette()[static_cast<size_t>(ordinary % 8)]});
    activeGroup_ = static_cast<int64_t>(groups_.size()) - 1;
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
    return activeGroup_;
}

void OrvantaApp::renameGroup(int64_t index, const std::string& name) {
    // Position 0 is refused here and in the functions that remove, move or fill a group, so the
    // first group keeps its name and place.
    if (index < 1 || index >= static_cast<int64_t>(groups_.size())) return;
    pushFileOpSnapshot();
    groups_[static_cast<size_t>(index)].name = name;
    call(onGroupsChanged);
}

void OrvantaApp::setGroupColor(int64_t index, const std::optional<std::string>& color) {
    // This check goes by the flag and not by the position, so the group that stands for all
    // samples is refused wherever it is.
    if (index < 0 || index >= static_cast<int64_t>(groups_.size()) || groups_[static_cast<size_t>(index)].all) return;
    groups_[static_cast<size_t>(index)].color = color;
    wsDirty_ = true;
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
}

void OrvantaApp::removeGroup(int64_t index) {
    if (index < 1 || index >= static_cast<int64_t>(groups_.size())) return;
    pushFileOpSnapshot();
    for (const std::string& id : order_) {
        LoadedFile* file = mutableFile(id);
        if (!file) continue;
        // A gate without a group compares as less than any index and does not count. Gates of
        // later groups do, because their positions shift down by one.
        const bool touched = std::any_of(file->gateMap().begin(), file->gateMap().end(),
                                         [&](const auto& entry) { return entry.second.groupId >= index; });
        if (touched) GateModelOps::dropGroupIndex(file->mutableGates(), index);
    }
    // The list is shortened only after the gates are done, as index still has to mean the old
    // position while they are rewritten.
    groups_.erase(groups_.begin() + index);
    if (activeGroup_ >= static_cast<int64_t>(groups_.size())) activeGroup_ = 0;
    wsDirty_ = true;
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
}

// Moves a group so that it ends up at position to, and keeps the gates and the active index with
// the groups they belonged to.
void OrvantaApp::moveGroup(int64_t from, int64_t to) {
    const int64_t count = static_cast<int64_t>(groups_.size());
    if (from < 1 || to < 1 || from >= count || to >= count || from == to) return;
    pushFileOpSnapshot();
    // Only positions between the two ends change. Moving 1 to 3 turns 1 into 3, 2 into 1 and 3
    // into 2, so gates of other groups need no rewrite.
    const int64_t low = std::min(from, to);
    const int64_t high = std::max(from, to);
    for (const std::string& id : order_) {
        LoadedFile* file = mutableFile(id);
        if (!file) continue;
        const bool touched = std::any_of(file->gateMap().begin(), file->gateMap().end(), [&](const auto& entry) {
            return entry.second.groupId && *entry.second.groupId >= low && *entry.second.groupId <= high;
        });
        if (touched) GateModelOps::moveGroupIndex(file->mutableGates(), from, to);
    }
    Group moved = std::move(groups_[static_cast<size_t>(from)]);
    groups_.erase(groups_.begin() + from);
    // The same index works in both directions because the group has already been taken out. From
    // all, A, B, C, moving 1 to 3 leaves all, B, C, and inserting at 3 puts A at the end.
    groups_.insert(groups_.begin() + to, std::move(moved));
    // The selection follows its group and not its number. If 1 moves to 3, an active 2 becomes 1;
    // if 3 moves to 1, an active 1 becomes 2.
    const int64_t a = activeGroup_;
    if (a == from)
        activeGroup_ = to;
    else if (from < a && a <= to)
        activeGroup_ = a - 1;
    else if (to <= a && a < from)
        activeGroup_ = a + 1;
    wsDirty_ = true;
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
}

void OrvantaApp::addMembers(int64_t index, const std::vector<std::string>& ids, bool loadedOnly) {
    if (index < 1 || index >= static_cast<int64_t>(groups_.size())) return;
    const std::vector<std::string>& members = groups_[static_cast<size_t>(index)].fileIds;
    std::vector<std::string> fresh;
    // Existing members and repeats within ids are filtered out, so passing the same id twice adds
    // it once. If nothing is left, no undo step is made.
    for (const std::string& id : ids)
        if ((!loadedOnly || files_.contains(id)) && std::find(members.begin(), members.end(), id) == members.end() &&
            std::find(fresh.begin(), fresh.end(), id) == fresh.end())
            fresh.push_back(id);
    if (fresh.empty()) return;
    pushFileOpSnapshot();
    for (const std::string& id : fresh) {
        // The sample joins the list before its gates are filled in; applyGroupGates skips the
        // sample itself when it looks for members to copy from.
        groups_[static_cast<size_t>(index)].fileIds.push_back(id);
        applyGroupGates(id, index);
    }
    call(onGroupsChanged);
}

// Accepts ids that are not loaded; they become members but receive no gates. addFilesToGroup drops
// such ids instead.
void OrvantaApp::addFilesToActiveGroup(const std::vector<std::string>& ids) { addMembers(activeGroup_, ids, false); }

void OrvantaApp::addFilesToGroup(int64_t index, const std::vector<std::string>& ids) { addMembers(index, ids, true); }

// Gates that the samples received from the group stay in them.
void OrvantaApp::removeFilesFromGroup(int64_t index, const std::vector<std::string>& ids) {
    if (index < 1 || index >= static_cast<int64_t>(groups_.size())) return;
    pushFileOpSnapshot();
    const std::set<std::string> gone(ids.begin(), ids.end());
    std::erase_if(groups_[static_cast<size_t>(index)].fileIds, [&](const std::string& id) { return gone.contains(id); });
    wsDirty_ = true;
    call(onGroupsChanged);
}

// Brings a sample up to the group's gates by copying each linked root gate of the group that it
// does not hold yet. Nothing happens for the group flagged as all or for a sample that is not
// loaded.
void OrvantaApp::applyGroupGates(const std::string& sampleId, int64_t group) {
    if (group < 0 || group >= static_cast<int64_t>(groups_.size()) || groups_[static_cast<size_t>(group)].all) return;
    if (!loadedFile(sampleId)) return;
    std::set<std::string> handled;
    const std::vector<std::string> members = groups_[static_cast<size_t>(group)].fileIds;
    for (const std::string& memberId : members) {
        if (memberId == sampleId) continue;
        const LoadedFile* member = loadedFile(memberId);
        if (!member) continue;
        const CowPtr<GateMap> memberGates = member->gates;
        const CowPtr<GateOrder> memberOrder = member->gateOrder;
        const CowPtr<ChannelList> memberChannels = member->channels;
        for (const std::string& gateId : *memberOrder) {
            auto g = memberGates->find(gateId);
            if (g == memberGates->end()) continue;
            const GateObj& gate = g->second;
            // Only root gates start a copy. An empty groupId is unequal to any group, so gates
            // that apply to all samples are passed over too.
            if (gate.parentId || gate.groupId != group || gate.unique || !gate.linkId) continue;
            // The other members usually hold the same linked gate, so the first one met supplies
            // the copy and later ones with that link are skipped.
            if (!handled.insert(*gate.linkId).second) continue;
            LoadedFile& target = files_.at(sampleId);
            if (holdsLink(target, gate.linkId)) continue;
            const std::optional<std::string> parent = parentInSample(memberId, gate.parentId, sampleId);
            cloneIntoSample(*memberChannels, *memberGates, *memberOrder, gateId, target, parent,
                            GateModelOps::GroupOverride::keep(), false);
        }
    }
}

// Finds the counterpart by the path of gate names, as ids do not carry over between samples. An
// empty result can mean that there was no parent to begin with or that a sample is not loaded.
std::optional<std::string> OrvantaApp::parentInSample(const std::string& source, const std::optional<std::string>& gateId,
                                                      const std::string& target) const {
    if (!gateId) return std::nullopt;
    const LoadedFile* a = loadedFile(source);
    const LoadedFile* b = loadedFile(target);
    if (!a || !b) return std::nullopt;
    return GateModelOps::resolveNamePath(a->gateMap(), gateId, b->gateMap(), b->gateIds());
}

GateCtx OrvantaApp::currentGateCtx() const {
    if (activeGroup_ >= 0 && activeGroup_ < static_cast<int64_t>(groups_.size()) &&
        groups_[static_cast<size_t>(activeGroup_)].all)
        return GateCtx::allSamples();
    return GateCtx::group(activeGroup_);
}

// A gate of group 2 shows in the contexts all and group 2, but not in allSamples or group 3. A
// gate without a group shows in every context.
bool OrvantaApp::gateVisibleInCtx(const GateObj& gate, const GateCtx& ctx) {
    switch (ctx.kind) {
        case GateCtx::Kind::all:
            return true;
        case GateCtx::Kind::allSamples:
            return !gate.groupId;
        case GateCtx::Kind::group:
            return !gate.groupId || *gate.groupId == ctx.groupIndex;
    }
    return true;
}
