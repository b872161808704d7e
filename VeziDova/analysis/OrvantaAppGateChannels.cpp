// Gates copied between samples whose channel lists differ: the copy finds its
// channels in the target by short name, and a target that lacks one gets no
// copy rather than a gate on some other channel.
#include "base/AppLocalization.h"
#include "VeziDova/analysis/OrvantaApp.h"
#include "VeziDova/gating/GateChannels.h"

bool OrvantaApp::cloneIntoSample(const ChannelList& from, const GateMap& sourceGates, const GateOrder& sourceOrder,
                                 std::string_view gateId, LoadedFile& target,
                                 const std::optional<std::string>& parentId,
                                 const GateModelOps::GroupOverride& override, bool clearUnique) {
    if (!GateChannels::subtreeFits(sourceGates, sourceOrder, gateId, from, target.channelList())) return false;
    const size_t before = target.gateIds().size();
    GateModelOps::cloneSubtree(sourceGates, sourceOrder, gateId, target.mutableGates(), target.mutableGateOrder(),
                               parentId, override, clearUnique, nextGid_);
    GateChannels::matchCopies(target.mutableGates(), target.gateIds(), before, from, target.channelList());
    return true;
}

void OrvantaApp::reportLeftOut(const std::vector<std::string>& sampleIds) const {
    std::string names;
    for (const std::string& id : sampleIds) {
        const LoadedFile* file = loadedFile(id);
        if (!file) continue;
        if (!names.empty()) names += ", ";
        names += FCSName::baseName(file->name);
    }
    if (names.empty()) return;
    status(AppLocalization::format("%@ には同じ名前のチャンネルがないため、ゲートをコピーしませんでした", names));
}
