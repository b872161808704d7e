// Gates applied to other samples, moved and copied; group gates forked from
// edits, gates set apart from their linked copies and joined again, and gates
// promoted to a group or to all samples.
#include <algorithm>
#include <charconv>
#include <limits>

#include "base/AppLocalization.h"
#include "VeziDova/analysis/OrvantaApp.h"

// ---- applying, moving, copying ------------------------------------------------------------

std::optional<std::string> OrvantaApp::gateName(const std::string& sampleId,
                                                const std::optional<std::string>& gateId) const {
    // Empty alike for no id, an unknown gate and a gate without a name.
    const GateObj* gate = gateId ? findGate(sampleId, *gateId) : nullptr;
    return gate ? gate->name : std::nullopt;
}

void OrvantaApp::applyGateToSample(const std::string& sourceId, const std::string& gateId,
                                   const std::string& targetId, const std::optional<std::string>& parentId) {
    // Copies within one sample go through copyGate instead.
    if (sourceId == targetId) return;
    const LoadedFile* source = loadedFile(sourceId);
    const LoadedFile* target = loadedFile(targetId);
    if (!source || !target) return;
    // Copying nothing, or under a parent the target lacks (which would leave
    // the copy hanging from no gate), is no success to report.
    if (!source->gateMap().contains(gateId)) return;
    if (parentId && !target->gateMap().contains(*parentId)) return;
    // Holding the three pointers keeps the source's gates, order and channels as they are while
    // the target is changed.
    const CowPtr<GateMap> sourceGates = source->gates;
    const CowPtr<GateOrder> sourceOrder = source->gateOrder;
    const CowPtr<ChannelList> sourceChannels = source->channels;
    // cloneIntoSample makes the same test, but asking here first means that a refused copy leaves
    // no undo step behind.
    if (!GateChannels::subtreeFits(*sourceGates, *sourceOrder, gateId, *sourceChannels, target->channelList())) {
        reportLeftOut({targetId});
        return;
    }
    pushGateSnapshot();
    LoadedFile* into = mutableFile(targetId);
    // The copies keep their group, and the unique flag is not cleared, unlike the copies made by
    // copyIntoMembers.
    cloneIntoSample(*sourceChannels, *sourceGates, *sourceOrder, gateId, *into, parentId,
                    GateModelOps::GroupOverride::keep(), false);
    notifyGatesChanged();
    status(AppLocalization::format("ゲートを %@ に適用しました", FCSName::baseName(into->name)));
}

bool OrvantaApp::moveGate(const std::string& sampleId, const std::string& gateId,
                          const std::optional<std::string>& newParent) {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return false;
    auto found = file->gateMap().find(gateId);
    if (found == file->gateMap().end()) return false;
    // A copy, because the map is changed below while the label and the mirroring still need the
    // gate as it was.
    const GateObj before = found->second;
    if (newParent) {
        // Refuses an unknown parent, the gate itself, one of its descendants and the parent it
        // already has. With A over B over C, moving A under C would close a loop cut off from the
        // top level.
        if (!file->gateMap().contains(*newParent) || *newParent == gateId ||
            GateModelOps::hasAncestor(gateId, *newParent, file->gateMap()) || before.parentId == newParent)
            return false;
    } else if (!before.parentId) {
        return false;
    }
    // Pushed only once the move is certain, so a refused one adds no undo step.
    pushGateSnapshot();
    LoadedFile* into = mutableFile(sampleId);
    into->mutableGates().at(gateId).parentId = newParent;
    GateOrder& order = into->mutableGateOrder();
    // The gate goes to the end of the order and so comes last among its new siblings. Only its own
    // id moves; its children keep their places and may now stand before it.
    std::erase(order, gateId);
    order.push_back(gateId);
    // Gets the gate as it was before the move and runs under the same undo snapshot, so one undo
    // covers the linked samples too.
    mirrorMoveToLinked(sampleId, before, newParent);
    notifyGatesChanged();
    const std::string label(GateModelOps::gateLabel(before));
    if (const auto parentName = gateName(sampleId, newParent))
        status(AppLocalization::format("ゲート「%@」を「%@」の子に移動しました", label, *parentName));
    else
        status(AppLocalization::format("ゲート「%@」をトップレベルに移動しました", label));
    return true;
}

void OrvantaApp::mirrorMoveToLinked(const std::string& sourceId, const GateObj& moved,
                                    const std::optional<std::string>& newParent) {
    // A gate set apart, or one without a link, moves alone.
    if (moved.unique || !moved.linkId) return;
    for (const std::string& id : order_) {
        if (id == sourceId) continue;
        const LoadedFile* file = loadedFile(id);
        if (!file) continue;
        std::optional<std::string> targetId;
        for (const std::string& gid : file->gateIds()) {
            auto g = file->gateMap().find(gid);
            // The first shared gate with this link stands for the sample; one set apart there
            // stays where it is.
            if (g != file->gateMap().end() && g->second.linkId == moved.linkId && !g->second.unique) {
                targetId = gid;
                break;
            }
        }
        if (!targetId) continue;
        // Left empty, this means the top level. That is why a failed lookup below skips the sample
        // instead of falling through with an empty parent.
        std::optional<std::string> parent;
        if (newParent) {
            parent = parentInSample(sourceId, newParent, id);
            // The tests of moveGate are repeated for each sample, since its tree may be arranged
            // differently and the same move could make a loop there.
            if (!parent || *parent == *targetId || GateModelOps::hasAncestor(*targetId, *parent, file->gateMap()))
                continue;
        }
        // Already in place, so the sample is not opened for writing and its order stays as it is.
        if (file->gateMap().at(*targetId).parentId == parent) continue;
        LoadedFile* into = mutableFile(id);
        into->mutableGates().at(*targetId).parentId = parent;
        GateOrder& order = into->mutableGateOrder();
        std::erase(order, *targetId);
        order.push_back(*targetId);
    }
}

std::optional<std::string> OrvantaApp::copyGate(const std::string& sampleId, const std::string& gateId,
                                                const std::optional<std::string>& newParent) {
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return std::nullopt;
    auto found = file->gateMap().find(gateId);
    if (found == file->gateMap().end()) return std::nullopt;
    // The gate's present parent is allowed here, unlike in moveGate, and gives a second copy
    // beside the first. A descendant is refused.
    if (newParent && (!file->gateMap().contains(*newParent) || *newParent == gateId ||
                      GateModelOps::hasAncestor(gateId, *newParent, file->gateMap())))
        return std::nullopt;
    // Taken before anything is changed, while the iterator still points into the current map.
    const std::string label(GateModelOps::gateLabel(found->second));
    pushGateSnapshot();
    LoadedFile* into = mutableFile(sampleId);
    // The source is the sample as it was, so the copy never copies itself.
    const CowPtr<GateMap> sourceGates = into->gates;
    const CowPtr<GateOrder> sourceOrder = into->gateOrder;
    // Needs no channel test, because source and target are the same sample.
    GateModelOps::cloneSubtree(*sourceGates, *sourceOrder, gateId, into->mutableGates(), into->mutableGateOrder(),
                               newParent, GateModelOps::GroupOverride::keep(), false, nextGid_);
    notifyGatesChanged();
    if (const auto parentName = gateName(sampleId, newParent))
        status(AppLocalization::format("ゲート「%@」を「%@」の子としてコピーしました", label, *parentName));
    else
        status(AppLocalization::format("ゲート「%@」をトップレベルへコピーしました", label));
    return gateId;
}

// ---- numbered names ------------------------------------------------------------------------------

namespace {

// Where the "-digits" ending of a name starts, or npos.
size_t numberedEnding(std::string_view name) {
    // Scans back over the digits. For "CD4-12" it stops at index 4, finds the dash at 3 and
    // returns 3; for "CD4" it meets the D and there is no ending.
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    // Rules out a name without final digits, one of digits alone, and digits that do not follow a
    // dash.
    if (digits == name.size() || digits == 0 || name[digits - 1] != '-') return std::string_view::npos;
    return digits - 1;
}

}  // namespace

std::optional<int64_t> OrvantaApp::numberedNameNumber(std::string_view name) {
    // Leading zeros do not matter: "CD4-007" gives 7.
    const size_t dash = numberedEnding(name);
    if (dash == std::string_view::npos) return std::nullopt;
    int64_t value = 0;
    const char* first = name.data() + dash + 1;
    const char* last = name.data() + name.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    // A number that does not fit, or whose successor does not, is no number:
    // the next name is always one more than the largest.
    if (ec != std::errc() || end != last || value == std::numeric_limits<int64_t>::max()) return std::nullopt;
    return value;
}

std::string OrvantaApp::numberedNameBase(std::string_view name) {
    // Takes off one ending only, so "CD4-2-3" becomes "CD4-2". The digits are not parsed, so even
    // a number too large for numberedNameNumber is cut off.
    const size_t dash = numberedEnding(name);
    return std::string(dash == std::string_view::npos ? name : name.substr(0, dash));
}

// ---- group gates and unique gates ------------------------------------------------------------

void OrvantaApp::notifyGatesChanged() {
    call(onFilesChanged);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

std::string OrvantaApp::commitGateEdit(const std::string& sampleId, const std::string& gateId,
                                       const GateGeom& priorGeom, int64_t groupIndex, bool editInPlace) {
    // The edit is already in the gate here, which is why the earlier geometry comes in as
    // priorGeom and no snapshot is pushed. Bounds are put in order before the gate is read, so a
    // fork copies the settled shape.
    normalizeGateBounds(sampleId, gateId);
    const LoadedFile* file = loadedFile(sampleId);
    if (!file) return gateId;
    auto found = file->gateMap().find(gateId);
    if (found == file->gateMap().end()) return gateId;
    const GateObj edited = found->second;
    // A new group gate is made only if an ungrouped gate is edited while a particular group is
    // chosen. An edit in place, a gate already in a group, an index out of range and the group of
    // all samples keep the same gate.
    const bool forks = !editInPlace && !edited.groupId && groupIndex >= 0 &&
                       groupIndex < static_cast<int64_t>(groups_.size()) &&
                       !groups_[static_cast<size_t>(groupIndex)].all;
    if (!forks) {
        propagateGateGeometry(sampleId, gateId);
        return gateId;
    }
    // A copy, so the name and member list stay usable while samples change.
    const Group group = groups_[static_cast<size_t>(groupIndex)];
    const std::string label(GateModelOps::gateLabel(edited));

    // The edited sample counts even if it is not a member, and only once if it is.
    std::set<std::string> counted(group.fileIds.begin(), group.fileIds.end());
    counted.insert(sampleId);
    int64_t largest = 0;
    // Built on the whole label, so a gate already named "CD4-2" gives "CD4-2-1".
    const std::string prefix = label + "-";
    for (const std::string& id : counted) {
        const LoadedFile* member = loadedFile(id);
        if (!member) continue;
        for (const std::string& gid : member->gateIds()) {
            auto g = member->gateMap().find(gid);
            if (g == member->gateMap().end() || g->second.groupId != groupIndex || !g->second.name ||
                !g->second.name->starts_with(prefix))
                continue;
            // One more than the largest number in use, with gaps left open: CD4-1 and CD4-3 lead
            // to CD4-4. A name like "CD4-A-9" counts too, which can skip numbers but not repeat
            // one.
            if (auto n = numberedNameNumber(*g->second.name)) largest = std::max(largest, *n);
        }
    }
    const std::string newName = prefix + std::to_string(largest + 1);

    LoadedFile* into = mutableFile(sampleId);
    // Must run before the old geometry is put back below, because the duplicate takes the edited
    // shape from this gate.
    const std::string newId = GateModelOps::duplicateSubtreeCounted(into->mutableGates(), into->mutableGateOrder(),
                                                                    gateId, edited.parentId, groupIndex, nextGid_);
    if (newId == gateId) {
        // No id could be drawn: the edit stays on the gate.
        propagateGateGeometry(sampleId, gateId);
        return gateId;
    }
    GateMap& gates = into->mutableGates();
    gates.at(newId).name = newName;
    gates.at(newId).color = randomGateColor();
    // The ungrouped gate returns to its shape from before the edit. Its linked copies were not
    // given the new one, as propagateGateGeometry is not called on this path.
    gates.at(gateId).geom = priorGeom;

    // No ancestors are created in the members, hence the empty chain. Each copy hangs under the
    // member's counterpart of the edited gate's parent.
    const std::vector<std::string> leftOut = copyIntoMembers(
        group.fileIds, sampleId, newId, {},
        [&](LoadedFile& target, const std::vector<GateObj>&) {
            return parentInSample(sampleId, edited.parentId, target.id);
        },
        GateModelOps::GroupOverride::set(groupIndex));
    call(onFilesChanged);
    call(onLayoutChanged);
    status(AppLocalization::format(
        "「%@」を編集し、グループ「%@」の新しいゲート「%@」として全サンプルへ登録しました（元の All Samples ゲートは変更されていません）",
        label, group.name, newName));
    reportLeftOut(leftOut);
    return newId;
}

void OrvantaApp::setGateUnique(const std::string& sampleId, const std::string& gateId, bool unique) {
    const LoadedFile* file = loadedFile(sampleId);
    // Also stands in for a null test on file, which is used below: it relies on findGate finding
    // nothing in a sample that is not loaded.
    if (!findGate(sampleId, gateId)) return;
    pushGateSnapshot();
    // A copy of the gate as it was; its link and name are read after the map has changed.
    const GateObj gate = file->gateMap().at(gateId);
    // Without its number, so that setting a gate apart again does not pile up endings: "CD4-2"
    // starts from "CD4".
    const std::string base = numberedNameBase(GateModelOps::gateLabel(gate));

    if (unique) {
        int64_t largest = 0;
        // The gate itself is left out of the visit. Returning false goes on to the next gate, so
        // the largest number among all linked unique gates is found: beside CD4-1 and CD4-2 this
        // one becomes CD4-3.
        visitLinkedGates(gate.linkId, {sampleId, gateId}, [&](const GateObj& linked) {
            if (linked.unique && linked.name) {
                if (auto n = numberedNameNumber(*linked.name)) largest = std::max(largest, *n);
            }
            return false;
        });
        GateObj& target = mutableFile(sampleId)->mutableGates().at(gateId);
        // The link id stays on the gate, which is how it can find its shared copies when it is
        // joined again.
        target.unique = true;
        target.name = base + "-" + std::to_string(largest + 1);
        target.color = randomGateColor();
        notifyGatesChanged();
        return;
    }

    mutableFile(sampleId)->mutableGates().at(gateId).unique = false;
    if (gate.linkId) {
        // The first linked gate that is not set apart serves as the model, and returning true ends
        // the visit there.
        std::optional<GateObj> model;
        visitLinkedGates(gate.linkId, {sampleId, gateId}, [&](const GateObj& linked) {
            if (!linked.unique) model = linked;
            return model.has_value();
        });
        if (model) {
            GateObj& target = mutableFile(sampleId)->mutableGates().at(gateId);
            // Shape, colour and name come from the model, so changes made while the gate stood
            // apart are given up. Its parent and children stay.
            target.geom = model->geom;
            target.color = model->color;
            target.name = model->name;
            notifyGatesChanged();
            return;
        }
    }
    // With no linked gate to follow, the match goes by name path. The plain name has to be written
    // first, because resolveNamePath reads it from this sample's gates.
    mutableFile(sampleId)->mutableGates().at(gateId).name = base;
    const GateObj renamed = loadedFile(sampleId)->gateMap().at(gateId);
    for (const std::string& id : order_) {
        if (id == sampleId) continue;
        const LoadedFile* other = loadedFile(id);
        if (!other) continue;
        const LoadedFile* own = loadedFile(sampleId);
        const std::optional<std::string> match =
            GateModelOps::resolveNamePath(own->gateMap(), gateId, other->gateMap(), other->gateIds());
        if (!match) continue;
        const GateObj& matched = other->gateMap().at(*match);
        // A namesake that is itself set apart or belongs to another group does not count, and the
        // search goes on with the next sample.
        if (matched.unique || matched.groupId != renamed.groupId) continue;
        const CowPtr<GateMap> sourceGates = other->gates;
        const CowPtr<GateOrder> sourceOrder = other->gateOrder;
        const CowPtr<ChannelList> sourceChannels = other->channels;
        // Has to be settled before the removal below: cloneIntoSample refuses gates that do not
        // fit, and the sample would then have lost its gate for nothing.
        if (!GateChannels::subtreeFits(*sourceGates, *sourceOrder, *match, *sourceChannels, own->channelList()))
            continue;
        LoadedFile* into = mutableFile(sampleId);
        // The whole subtree is replaced, so children drawn under the gate go with it and those of
        // the match come in.
        GateModelOps::removeSubtree(into->mutableGates(), into->mutableGateOrder(), gateId);
        const std::optional<std::string> parent = parentInSample(id, matched.parentId, sampleId);
        cloneIntoSample(*sourceChannels, *sourceGates, *sourceOrder, *match, *into, parent,
                        GateModelOps::GroupOverride::keep(), false);
        // The first sample with a usable match decides. If none has one, the gate keeps its own
        // shape under the plain name.
        break;
    }
    notifyGatesChanged();
}

// ---- promotion ---------------------------------------------------------------------------

std::vector<std::string> OrvantaApp::copyIntoMembers(const std::vector<std::string>& members,
                                                     const std::string& sampleId, const std::string& gateId,
                                                     const std::vector<GateObj>& chain, const MemberParent& parentIn,
                                                     const GateModelOps::GroupOverride& override) {
    // Collects the members whose channels do not fit, for the caller to report. Ids that are not
    // loaded are passed over without being listed.
    std::vector<std::string> leftOut;
    const LoadedFile* source = loadedFile(sampleId);
    if (!source) return leftOut;
    // The source's storage, held so that it stays as it is while members change.
    const CowPtr<GateMap> sourceGates = source->gates;
    const CowPtr<GateOrder> sourceOrder = source->gateOrder;
    const CowPtr<ChannelList> sourceChannels = source->channels;
    for (const std::string& id : members) {
        // The source may be in the list, as it is when all samples are passed, and already has the
        // gate.
        if (id == sampleId) continue;
        LoadedFile* target = mutableFile(id);
        if (!target) continue;
        // Ancestors made in a member are drawn on the member's own channels.
        std::vector<GateObj> memberChain = chain;
        bool fits =
            GateChannels::subtreeFits(*sourceGates, *sourceOrder, gateId, *sourceChannels, target->channelList());
        // The ancestors must fit as well as the gate. Both are settled before the member is
        // changed, so that a misfit does not leave new ancestors with no gate below them.
        for (GateObj& link : memberChain)
            fits = fits && GateChannels::matchGateChannels(link, *sourceChannels, target->channelList());
        if (!fits) {
            leftOut.push_back(id);
            continue;
        }
        // May add the missing ancestors to the member or merely look one up, depending on the
        // caller. It has to run before the copy, which hangs under its result; an empty result
        // puts the copy at the top level.
        const std::optional<std::string> parent = parentIn(*target, memberChain);
        // The last argument clears the unique flag, so members receive shared gates even if the
        // source was set apart.
        cloneIntoSample(*sourceChannels, *sourceGates, *sourceOrder, gateId, *target, parent, override, true);
    }
    return leftOut;
}

void OrvantaApp::promoteGate(const std::string& sampleId, const std::string& gateId, int64_t groupIndex) {
    const LoadedFile* file = loadedFile(sampleId);
    // The index is tested for its sign before it is cast to size_t, where a negative one would
    // turn into a huge number.
    if (!file || file->gateMap().empty() || !file->gateMap().contains(gateId) || groupIndex < 0 ||
        groupIndex >= static_cast<int64_t>(groups_.size()))
        return;
    pushGateSnapshot();
    const GateObj gate = file->gateMap().at(gateId);
    const std::string label(GateModelOps::gateLabel(gate));
    const Group group = groups_[static_cast<size_t>(groupIndex)];
    if (group.all) {
        const std::vector<std::string> leftOut = promoteToAllSamples(sampleId, gateId);
        status(AppLocalization::format("ゲート「%@」を「%@」へ昇格しました（グループ固有のゲートは削除されました）", label,
                                       group.name));
        reportLeftOut(leftOut);
    } else {
        // A gate in a group needs its ancestors there too, so the chain is read before the sample
        // is changed and then built up in each sample.
        const std::vector<GateObj> chain = GateModelOps::ancestorChain(file->gateMap(), gate.parentId);
        // One map serves this sample and all members, passed by reference, so that the ancestors
        // made in different samples can be tied together. A new map per sample would lose that.
        std::map<std::string, std::string> linkMap;
        LoadedFile* own = mutableFile(sampleId);
        const std::optional<std::string> parent = GateModelOps::ensureChainCounted(
            own->mutableGates(), own->mutableGateOrder(), chain, groupIndex, linkMap, nextGid_);
        // The original stays beside its duplicate, unlike in promoteToAllSamples. The members are
        // then filled from the duplicate, so it has to exist first.
        const std::string newId = GateModelOps::duplicateSubtreeCounted(own->mutableGates(), own->mutableGateOrder(),
                                                                        gateId, parent, groupIndex, nextGid_);
        const std::vector<std::string> leftOut = copyIntoMembers(
            group.fileIds, sampleId, newId, chain,
            [&](LoadedFile& target, const std::vector<GateObj>& memberChain) {
                return GateModelOps::ensureChainCounted(target.mutableGates(), target.mutableGateOrder(), memberChain,
                                                        groupIndex, linkMap, nextGid_);
            },
            GateModelOps::GroupOverride::set(groupIndex));
        status(AppLocalization::format("ゲート「%@」を「%@」の全サンプルへ適用しました", label, group.name));
        reportLeftOut(leftOut);
    }
    call(onFilesChanged);
    call(onGroupsChanged);
    call(onRefreshAllPlotWindows);
    call(onLayoutChanged);
}

std::vector<std::string> OrvantaApp::promoteToAllSamples(const std::string& sampleId, const std::string& gateId) {
    const LoadedFile* file = loadedFile(sampleId);
    if (!findGate(sampleId, gateId)) return {};
    // Collected while the old subtree is still there; after its removal below, the links could no
    // longer be read from it.
    const std::set<std::string> linkIds = GateModelOps::linkIdsInSubtree(file->gateMap(), file->gateIds(), gateId);
    const std::vector<GateObj> chain =
        GateModelOps::ancestorChain(file->gateMap(), file->gateMap().at(gateId).parentId);
    std::map<std::string, std::string> linkMap;

    LoadedFile* own = mutableFile(sampleId);
    // No group index means gates that belong to no group, the form in which all samples share
    // them.
    const std::optional<std::string> parent = GateModelOps::ensureChainCounted(
        own->mutableGates(), own->mutableGateOrder(), chain, std::nullopt, linkMap, nextGid_);
    const std::string newId = GateModelOps::duplicateSubtreeCounted(own->mutableGates(), own->mutableGateOrder(),
                                                                    gateId, parent, std::nullopt, nextGid_);
    // Only after the duplicate has been made, since the duplicate is copied from this subtree.
    GateModelOps::removeSubtree(own->mutableGates(), own->mutableGateOrder(), gateId);
    // Goes through all samples in the list, not the members of one group.
    const std::vector<std::string> leftOut = copyIntoMembers(
        order_, sampleId, newId, chain,
        [&](LoadedFile& target, const std::vector<GateObj>& memberChain) {
            return GateModelOps::ensureChainCounted(target.mutableGates(), target.mutableGateOrder(), memberChain,
                                                    std::nullopt, linkMap, nextGid_);
        },
        GateModelOps::GroupOverride::set(std::nullopt));
    // Clears the old gate's linked copies from all samples. It comes last and relies on the new
    // gates having links of their own, since whatever carries one of these ids is removed.
    if (!linkIds.empty()) removeLinkedGates(linkIds);
    return leftOut;
}

void OrvantaApp::removeLinkedGates(const std::set<std::string>& linkIds) {
    for (const std::string& id : order_) {
        const LoadedFile* file = loadedFile(id);
        if (!file) continue;
        // Gathered before anything is removed, because a removal changes the list being walked.
        std::vector<std::string> roots;
        for (const std::string& gid : file->gateIds()) {
            auto g = file->gateMap().find(gid);
            if (g != file->gateMap().end() && g->second.linkId && linkIds.contains(*g->second.linkId))
                roots.push_back(gid);
        }
        // A sample without such gates is not opened for writing.
        if (roots.empty()) continue;
        LoadedFile* into = mutableFile(id);
        // Each id is looked up again, as an earlier removal may have taken it: if a gate and its
        // child are both listed, removing the gate takes the child along.
        for (const std::string& root : roots)
            if (into->gateMap().contains(root))
                GateModelOps::removeSubtree(into->mutableGates(), into->mutableGateOrder(), root);
    }
}
