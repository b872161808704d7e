// One FlowJo sample: its kept channels, its population tree as gates with
// tree, link and group identifiers, and the population paths of its gates.

#include <cmath>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/import/flowjo/WspConverter.h"

namespace WspConverter {

namespace {

// Converts a sample's nested population nodes into a flat set of gates linked by parent ids.
// convertSampleNode first settles the kept channels, since convertPopulation passes them to
// convertGates, and afterwards indexes the gates by population path. PopulationWalk carries the
// lookups, the id counter and the result through the recursion. Separate helpers list the
// population paths of a group and compare two gate geometries within the tolerance set here.
constexpr double kGeometryTolerance = 0.0001;

// The sample's $PnN values in parameter order (by number, not as text), empty ones left out.
std::vector<std::string> channelNames(const WXNode& sample) {
    std::map<int64_t, std::string> byNumber;
    for (const WXNode* k : sample.descendants("Keyword")) {
        const std::optional<int64_t> n = intOfFirstGroup(firstMatchGroups(k->attr("name").value_or(""), "^\\$P(\\d+)N$"));
        if (!n) continue;
        // A repeated keyword overwrites the earlier value. Places in the returned list are not
        // parameter numbers: with $P2N empty, $P3N comes second.
        byNumber[*n] = std::string(k->attr("value").value_or(""));
    }
    std::vector<std::string> names;
    for (auto& [n, name] : byNumber)
        if (!name.empty()) names.push_back(std::move(name));
    return names;
}

const WXNode* subpopulationsOf(const WXNode& sample) {
    const WXNode* node = sample.firstChild("SampleNode");
    return node ? node->firstChild("Subpopulations") : nullptr;
}

// Equal infinities differ by NaN, and the negated test counts that as near.
bool near(double a, double b) { return !(std::fabs(a - b) > kGeometryTolerance); }

bool isNumberLists(const JSONValue::Array& a) {
    for (const JSONValue& inner : a) {
        const JSONValue::Array* list = inner.ifArray();
        if (!list) return false;
        for (const JSONValue& x : *list)
            if (!x.ifNumber()) return false;
    }
    return true;
}

double numberAt(const JSONValue::Array& list, bool last) {
    // isNumberLists must have passed before this is called, as the number is dereferenced
    // unchecked; an empty list counts as 0.
    if (list.empty()) return 0;
    return *(last ? list.back() : list.front()).ifNumber();
}

// Numbers compare within the tolerance, and lists by the first and last number of each inner list,
// which covers both halves of an [x, y] pair: [[10, 20]] matches [[10.00005, 20]]. Other kinds of
// value, such as strings, do not match.
bool valuesMatch(const JSONValue& a, const JSONValue& b) {
    if (a.ifNumber() && b.ifNumber()) return near(*a.ifNumber(), *b.ifNumber());
    const JSONValue::Array* la = a.ifArray();
    const JSONValue::Array* lb = b.ifArray();
    if (!la || !lb || !isNumberLists(*la) || !isNumberLists(*lb)) return false;
    if (la->size() != lb->size()) return false;
    for (size_t k = 0; k < la->size(); ++k) {
        const JSONValue::Array& pa = *(*la)[k].ifArray();
        const JSONValue::Array& pb = *(*lb)[k].ifArray();
        if (!near(numberAt(pa, false), numberAt(pb, false)) || !near(numberAt(pa, true), numberAt(pb, true)))
            return false;
    }
    return true;
}

}  // namespace

SampleResult convertSampleNode(const WXNode& sample, size_t sampleIndex, const ChannelTransforms& transforms,
                               const GroupIndex& groupIndexByPath, const GroupIndex& groupIndexByName,
                               const std::set<std::string>& forceKeep) {
    SampleResult result;
    const std::vector<std::string> all = channelNames(sample);
    const WXNode* populations = subpopulationsOf(sample);
    std::set<std::string> used = forceKeep;
    // Channels named by the gates join the caller's set, so the drop decision below is given the
    // names that the gates need.
    if (populations) used.merge(gateChannelNames(*populations));

    const std::set<std::string> areaBases = FCSParser::channelMatchKeySet(all);
    const FCSForceKeep forced(used.begin(), used.end());
    for (const std::string& name : all)
        if (!FCSChannelPolicy::shouldDrop(name, areaBases, forced)) result.fileChans.push_back(name);

    if (populations) {
        PopulationWalk walk;
        walk.sampleIndex = sampleIndex;
        // The walk holds pointers into result and the arguments, so fileChans must be complete
        // before convertPopulation starts.
        walk.channels = &result.fileChans;
        walk.transforms = &transforms;
        walk.groupIndexByName = &groupIndexByName;
        walk.groupIndexByPath = &groupIndexByPath;
        walk.result = &result;
        convertPopulation(*populations, std::nullopt, "", std::nullopt, walk);
    }
    // Follows gateOrder, the order of creation, so when two gates share a path the later one holds
    // it. Cutting three characters turns lk:Cells/CD4 into Cells/CD4.
    for (const std::string& id : result.gateOrder) {
        const JSONValue* link = result.gates.at(id).find("linkId");
        const std::string* text = link ? link->ifString() : nullptr;
        if (text) result.pathToGateId[text->size() >= 3 ? text->substr(3) : std::string()] = id;
    }
    result.forceKeepChannels.assign(used.begin(), used.end());
    return result;
}

void convertSampleAt(size_t i, const Nodes& samples, const std::vector<std::string>& fileNames,
                     const SampleInputs& inputs, std::vector<std::optional<SampleResult>>& results) {
    static const std::set<std::string> kNone;
    auto it = inputs.layoutChannels.find(fileNames[i]);
    const std::set<std::string>& forceKeep = it == inputs.layoutChannels.end() ? kNone : it->second;
    // results must already have a slot for i; no other slot is written.
    results[i] = convertSampleNode(*samples[i], i, inputs.transforms, inputs.groupIndexByPath,
                                   inputs.groupIndexByName, forceKeep);
}

void convertPopulation(const WXNode& node, const std::optional<std::string>& parentId, const std::string& parentPath,
                       std::optional<int64_t> group, PopulationWalk& walk) {
    for (const WXNode* pop : node.children()) {
        if (pop->tag() != "Population") continue;
        const std::string name(pop->attr("name").value_or(""));
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;

        std::optional<int64_t> ownGroup = group;
        const std::string_view owner = pop->attr("owningGroup").value_or("");
        // The owning group's name decides first, then the group inherited from the parent, and
        // last the path. An owner that is not in the index falls through to the inherited group
        // rather than clearing it.
        auto named = owner.empty() ? walk.groupIndexByName->end() : walk.groupIndexByName->find(std::string(owner));
        if (named != walk.groupIndexByName->end()) {
            ownGroup = named->second;
        } else if (!ownGroup) {
            if (auto byPath = walk.groupIndexByPath->find(path); byPath != walk.groupIndexByPath->end())
                ownGroup = byPath->second;
        }

        // Children of a population without a converted gate attach to the nearest ancestor that
        // has one, while their path still includes the skipped name.
        std::optional<std::string> childParent = parentId;
        if (const WXNode* gate = pop->firstChild("Gate")) {
            // The counter advances before convertGates can come back empty, so ids may skip a
            // number, as in s0g0, s0g2.
            const std::string id = "s" + std::to_string(walk.sampleIndex) + "g" + std::to_string(walk.counter++);
            std::optional<JSONObject> g = convertGates(*gate, *walk.channels, *walk.transforms, parentId, name, id);
            if (g) {
                g->set("linkId", "lk:" + path);
                g->set("groupId", ownGroup ? JSONValue(*ownGroup) : JSONValue::null());
                walk.result->gates[id] = std::move(*g);
                walk.result->gateOrder.push_back(id);
                childParent = id;
            }
        }
        if (const WXNode* sub = pop->firstChild("Subpopulations")) convertPopulation(*sub, childParent, path, ownGroup, walk);
    }
}

// Descends through the same nodes as convertPopulation, so the channels of deeply nested gates
// count as well; a name used by several gates appears once.
std::set<std::string> gateChannelNames(const WXNode& node) {
    std::set<std::string> names;
    for (const WXNode* pop : node.children()) {
        if (pop->tag() != "Population") continue;
        if (const WXNode* gate = pop->firstChild("Gate")) {
            for (std::string& n : dimensionNames(*gate)) names.insert(std::move(n));
        }
        if (const WXNode* sub = pop->firstChild("Subpopulations")) names.merge(gateChannelNames(*sub));
    }
    return names;
}

std::set<std::string> groupPopulationPaths(const WXNode& groupNode) {
    std::set<std::string> paths;
    if (const WXNode* sub = groupNode.firstChild("Subpopulations")) collectPopulationPaths(*sub, "", paths);
    return paths;
}

void collectPopulationPaths(const WXNode& node, const std::string& parentPath, std::set<std::string>& paths) {
    for (const WXNode* pop : node.children()) {
        if (pop->tag() != "Population") continue;
        const std::string name(pop->attr("name").value_or(""));
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        // Populations without a gate are listed too. Names must be joined as in convertPopulation
        // if paths from both are to be equal, for example Cells and Cells/CD4.
        paths.insert(path);
        if (const WXNode* sub = pop->firstChild("Subpopulations")) collectPopulationPaths(*sub, path, paths);
    }
}

bool geometriesMatch(const JSONValue* a, const JSONValue* b) {
    // A missing geometry matches only another missing one.
    if (!a) return b == nullptr;
    const JSONObject* oa = a->ifObject();
    if (!oa) return b != nullptr;
    const JSONObject* ob = b ? b->ifObject() : nullptr;
    if (!ob) return false;
    // Both key sets are walked, because a key found on just one side means a mismatch; space is
    // ignored even then.
    for (const auto* side : {oa, ob}) {
        for (const auto& [key, value] : *side) {
            if (key == "space") continue;
            const JSONValue* va = oa->find(key);
            const JSONValue* vb = ob->find(key);
            if (!va || !vb || !valuesMatch(*va, *vb)) return false;
        }
    }
    return true;
}

}  // namespace WspConverter
