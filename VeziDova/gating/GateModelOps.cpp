#include "VeziDova/gating/GateModelOps.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "base/Unicode.h"

namespace GateModelOps {

namespace {

// Draws one fresh id that the map does not hold yet, or nothing.
using IdDraw = std::function<std::optional<std::string>(const GateMap& taken)>;

IdDraw generatorDraw(const IdGenerator& nextId) {
    return [&nextId](const GateMap& taken) -> std::optional<std::string> {
        if (!nextId) return std::nullopt;
        // A generator of distinct ids meets at most taken.size() used ones
        // before it hands out a free one; one that keeps repeating itself
        // must not hold the caller forever.
        for (size_t attempt = 0; attempt <= taken.size(); ++attempt) {
            std::string id = nextId();
            if (!id.empty() && !taken.contains(id)) return id;
        }
        return std::nullopt;
    };
}

IdDraw counterDraw(int64_t& nextGid) {
    return [&nextGid](const GateMap& taken) -> std::optional<std::string> {
        // Every pass either returns or steps past a used id with a strictly
        // larger counter, so the loop ends within taken.size() + 1 passes.
        for (;;) {
            std::string id = "g" + std::to_string(nextGid);
            // The counter cannot grow past the top of its range; its last id
            // is handed out once and then the counter is spent.
            const bool spent = nextGid == std::numeric_limits<int64_t>::max();
            if (!spent) ++nextGid;
            if (!taken.contains(id)) return id;
            if (spent) return std::nullopt;
        }
    };
}

bool labelsMatch(const GateObj& gate, std::string_view label) {
    return base::canonicallyEquivalent(gateLabel(gate), label);
}

// The ids of an order by their gate's parent, each list in order. Built once
// per operation so that a subtree walk costs the order's length plus the
// subtree, not their product.
struct ChildIndex {
    std::vector<std::string> roots;
    std::map<std::string, std::vector<std::string>, std::less<>> byParent;

    // missingAsRoots: an id the map lacks is listed as a root; otherwise it
    // is left out.
    ChildIndex(const GateMap& gates, const GateOrder& order, bool missingAsRoots) {
        for (const std::string& id : order) {
            auto g = gates.find(id);
            if (g == gates.end()) {
                if (missingAsRoots) roots.push_back(id);
                continue;
            }
            add(g->second.parentId, id);
        }
    }

    void add(const std::optional<std::string>& parent, const std::string& id) {
        if (parent)
            byParent[*parent].push_back(id);
        else
            roots.push_back(id);
    }

    const std::vector<std::string>& under(const std::optional<std::string>& parent) const {
        static const std::vector<std::string> none;
        if (!parent) return roots;
        auto it = byParent.find(*parent);
        return it == byParent.end() ? none : it->second;
    }
};

// The gate and its ancestors, the gate first, up to the first gate without a
// parent or whose parent the map lacks. Empty when the map lacks the gate;
// nothing when the links loop.
std::optional<std::vector<const GateObj*>> upwardWalk(const GateMap& gates, std::string_view gateId) {
    std::vector<const GateObj*> walk;
    std::unordered_set<std::string_view> visited;
    std::optional<std::string_view> cur = gateId;
    while (cur) {
        auto g = gates.find(std::string(*cur));
        if (g == gates.end()) break;
        if (!visited.insert(g->first).second) return std::nullopt;
        walk.push_back(&g->second);
        cur.reset();
        if (g->second.parentId) cur = *g->second.parentId;
    }
    return walk;
}

// One gate of a subtree to copy: its record in the source and the position
// of its parent's entry (none for the top).
struct PlannedCopy {
    const GateObj* source;
    std::optional<size_t> parent;
};

// The gate and its descendants, depth first, children in order, each gate
// once. The records are pointers into `gates`: map nodes stay put while
// other keys are inserted, and the copies only ever insert fresh keys.
std::vector<PlannedCopy> planSubtree(const GateMap& gates, const GateOrder& order, std::string_view rootId) {
    std::vector<PlannedCopy> plan;
    auto root = gates.find(std::string(rootId));
    if (root == gates.end()) return plan;
    const ChildIndex index(gates, order, false);
    std::unordered_set<std::string_view> visited;
    std::vector<std::pair<GateMap::const_iterator, std::optional<size_t>>> stack{{root, std::nullopt}};
    while (!stack.empty()) {
        auto [gate, parent] = stack.back();
        stack.pop_back();
        if (!visited.insert(gate->first).second) continue;
        const size_t at = plan.size();
        plan.push_back({&gate->second, parent});
        const std::vector<std::string>& kids = index.under(gate->first);
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
            auto child = gates.find(*k);
            if (child != gates.end() && !visited.contains(child->first)) stack.push_back({child, at});
        }
    }
    return plan;
}

std::optional<std::string> ensureChainWith(GateMap& gates, GateOrder& order, const std::vector<GateObj>& chain,
                                           std::optional<int64_t> groupId,
                                           std::map<std::string, std::string>& linkMap, const IdDraw& draw) {
    if (chain.empty()) return std::nullopt;
    ChildIndex index(gates, order, false);
    std::optional<std::string> parent;
    for (const GateObj& record : chain) {
        const std::string_view key = gateLabel(record);
        std::optional<std::string> match;
        for (const std::string& id : index.under(parent)) {
            const GateObj& candidate = gates.at(id);
            const bool groupFits =
                !candidate.groupId || (groupId && *candidate.groupId == *groupId);
            if (groupFits && labelsMatch(candidate, key)) {
                match = id;
                break;
            }
        }
        if (match) {
            parent = std::move(match);
            continue;
        }
        std::optional<std::string> fresh = draw(gates);
        if (!fresh) return std::nullopt;
        GateObj copy = record;
        copy.id = *fresh;
        copy.parentId = parent;
        auto link = linkMap.find(record.id);
        if (link == linkMap.end()) link = linkMap.emplace(record.id, *fresh).first;
        copy.linkId = link->second;
        copy.groupId = groupId;
        copy.unique = false;
        gates.emplace(*fresh, std::move(copy));
        order.push_back(*fresh);
        index.add(parent, *fresh);
        parent = std::move(fresh);
    }
    return parent;
}

void copySubtreeWith(const GateMap& sourceGates, const GateOrder& sourceOrder, std::string_view gateId,
                     GateMap& targetGates, GateOrder& targetOrder, const std::optional<std::string>& newParentId,
                     const GroupOverride& override, bool clearUnique, const IdDraw& draw) {
    // The whole plan is taken before anything is inserted, so that copying
    // within one sample never copies its own copies.
    const std::vector<PlannedCopy> plan = planSubtree(sourceGates, sourceOrder, gateId);
    const std::optional<std::string> topParent = newParentId;  // may alias a record about to be copied
    std::vector<std::string> newIds;
    newIds.reserve(plan.size());
    for (const PlannedCopy& step : plan) {
        std::optional<std::string> fresh = draw(targetGates);
        if (!fresh) return;
        GateObj copy = *step.source;
        copy.id = *fresh;
        copy.parentId = step.parent ? std::optional<std::string>(newIds[*step.parent]) : topParent;
        if (override.kind == GroupOverride::Kind::set) copy.groupId = override.groupId;
        if (clearUnique) copy.unique = false;
        targetGates.emplace(*fresh, std::move(copy));
        targetOrder.push_back(*fresh);
        newIds.push_back(std::move(*fresh));
    }
}

std::string duplicateSubtreeWith(GateMap& gates, GateOrder& order, std::string_view gateId,
                                 const std::optional<std::string>& newParentId, std::optional<int64_t> groupId,
                                 const IdDraw& draw) {
    const std::string given(gateId);
    const std::vector<PlannedCopy> plan = planSubtree(gates, order, gateId);
    const std::optional<std::string> topParent = newParentId;
    std::vector<std::string> newIds;
    newIds.reserve(plan.size());
    for (const PlannedCopy& step : plan) {
        std::optional<std::string> fresh = draw(gates);
        if (!fresh) break;
        GateObj copy = *step.source;
        copy.id = *fresh;
        copy.linkId = *fresh;
        copy.parentId = step.parent ? std::optional<std::string>(newIds[*step.parent]) : topParent;
        copy.groupId = groupId;
        copy.unique = false;
        gates.emplace(*fresh, std::move(copy));
        order.push_back(*fresh);
        newIds.push_back(std::move(*fresh));
    }
    return newIds.empty() ? given : newIds.front();
}

}  // namespace

std::string_view gateLabel(const GateObj& gate) { return gate.name ? std::string_view(*gate.name) : gate.id; }

std::vector<GateObj> ancestorChain(const GateMap& gates, const std::optional<std::string>& gateId) {
    std::vector<GateObj> chain;
    if (!gateId) return chain;
    const auto walk = upwardWalk(gates, *gateId);
    if (!walk) return chain;
    chain.reserve(walk->size());
    for (auto g = walk->rbegin(); g != walk->rend(); ++g) chain.push_back(**g);
    return chain;
}

std::optional<std::string> resolveNamePath(const GateMap& sourceGates, const std::optional<std::string>& gateId,
                                           const GateMap& targetGates, const GateOrder& targetOrder) {
    if (!gateId) return std::nullopt;
    const auto walk = upwardWalk(sourceGates, *gateId);
    if (!walk || walk->empty()) return std::nullopt;

    const ChildIndex index(targetGates, targetOrder, true);
    std::optional<std::string> parent;
    for (auto g = walk->rbegin(); g != walk->rend(); ++g) {
        const std::string_view name = gateLabel(**g);
        std::optional<std::string> match;
        for (const std::string& id : index.under(parent)) {
            auto t = targetGates.find(id);
            const std::string_view label = t == targetGates.end() ? std::string_view(id) : gateLabel(t->second);
            if (base::canonicallyEquivalent(label, name)) {
                match = id;
                break;
            }
        }
        if (!match) return std::nullopt;
        parent = std::move(match);
    }
    return parent;
}

bool hasAncestor(std::string_view candidate, std::string_view gateId, const GateMap& gates) {
    auto g = gates.find(std::string(gateId));
    if (g == gates.end() || !g->second.parentId) return false;
    std::unordered_set<std::string_view> visited;
    std::string_view cur = *g->second.parentId;
    for (;;) {
        if (cur == candidate) return true;
        if (!visited.insert(cur).second) return false;
        auto p = gates.find(std::string(cur));
        if (p == gates.end() || !p->second.parentId) return false;
        cur = *p->second.parentId;
    }
}

std::set<std::string> linkIdsInSubtree(const GateMap& gates, const GateOrder& order, std::string_view rootId) {
    std::set<std::string> links;
    for (const PlannedCopy& step : planSubtree(gates, order, rootId))
        if (step.source->linkId) links.insert(*step.source->linkId);
    return links;
}

std::optional<std::string> ensureChain(GateMap& gates, GateOrder& order, const std::vector<GateObj>& chain,
                                       std::optional<int64_t> groupId, std::map<std::string, std::string>& linkMap,
                                       const IdGenerator& nextId) {
    return ensureChainWith(gates, order, chain, groupId, linkMap, generatorDraw(nextId));
}

std::optional<std::string> ensureChainCounted(GateMap& gates, GateOrder& order, const std::vector<GateObj>& chain,
                                              std::optional<int64_t> groupId,
                                              std::map<std::string, std::string>& linkMap, int64_t& nextGid) {
    return ensureChainWith(gates, order, chain, groupId, linkMap, counterDraw(nextGid));
}

void copySubtree(const GateMap& sourceGates, const GateOrder& sourceOrder, std::string_view gateId,
                 GateMap& targetGates, GateOrder& targetOrder, const std::optional<std::string>& newParentId,
                 const GroupOverride& override, bool clearUnique, const IdGenerator& nextId) {
    copySubtreeWith(sourceGates, sourceOrder, gateId, targetGates, targetOrder, newParentId, override, clearUnique,
                    generatorDraw(nextId));
}

void cloneSubtree(const GateMap& sourceGates, const GateOrder& sourceOrder, std::string_view gateId,
                  GateMap& targetGates, GateOrder& targetOrder, const std::optional<std::string>& newParentId,
                  const GroupOverride& override, bool clearUnique, int64_t& nextGid) {
    copySubtreeWith(sourceGates, sourceOrder, gateId, targetGates, targetOrder, newParentId, override, clearUnique,
                    counterDraw(nextGid));
}

std::string duplicateSubtree(GateMap& gates, GateOrder& order, std::string_view gateId,
                             const std::optional<std::string>& newParentId, std::optional<int64_t> groupId,
                             const IdGenerator& nextId) {
    return duplicateSubtreeWith(gates, order, gateId, newParentId, groupId, generatorDraw(nextId));
}

std::string duplicateSubtreeCounted(GateMap& gates, GateOrder& order, std::string_view gateId,
                                    const std::optional<std::string>& newParentId, std::optional<int64_t> groupId,
                                    int64_t& nextGid) {
    return duplicateSubtreeWith(gates, order, gateId, newParentId, groupId, counterDraw(nextGid));
}

std::set<std::string> removeSubtree(GateMap& gates, GateOrder& order, std::string_view rootId) {
    const ChildIndex index(gates, order, false);
    std::set<std::string> removed{std::string(rootId)};
    std::vector<std::string> queue{std::string(rootId)};
    // Breadth first; the set keeps a loop of parent links from being walked twice.
    for (size_t i = 0; i < queue.size(); ++i) {
        const std::vector<std::string>& kids = index.under(queue[i]);
        for (const std::string& kid : kids)
            if (removed.insert(kid).second) queue.push_back(kid);
    }
    std::erase_if(order, [&](const std::string& id) { return removed.contains(id); });
    for (const std::string& id : removed) gates.erase(id);
    return removed;
}

void dropGroupIndex(GateMap& gates, int64_t removed) {
    for (auto& [id, gate] : gates) {
        if (!gate.groupId) continue;
        const int64_t g = *gate.groupId;
        if (g == removed)
            gate.groupId.reset();
        else if (g > removed)
            gate.groupId = g - 1;  // g > removed, so g - 1 cannot underflow
    }
}

void moveGroupIndex(GateMap& gates, int64_t from, int64_t to) {
    if (from == to) return;
    for (auto& [id, gate] : gates) {
        if (!gate.groupId) continue;
        const int64_t g = *gate.groupId;
        // The shifts stay strictly between from and to, so neither overflows.
        if (g == from)
            gate.groupId = to;
        else if (from < g && g <= to)
            gate.groupId = g - 1;
        else if (to <= g && g < from)
            gate.groupId = g + 1;
    }
}

GateSnapshot gateSnapshot(const std::vector<std::string>& sampleIds,
                          const std::function<std::optional<SampleGates>(const std::string&)>& fetch) {
    GateSnapshot snapshot;
    if (!fetch) return snapshot;
    for (const std::string& sampleId : sampleIds) {
        std::optional<SampleGates> sample = fetch(sampleId);
        if (!sample) continue;
        FileWs entry;
        entry.gates = std::move(sample->gates);
        entry.gateOrder = std::move(sample->gateOrder);
        snapshot.insert_or_assign(sampleId, std::move(entry));
    }
    return snapshot;
}

void restoreGateSnapshot(const GateSnapshot& snapshot, const std::function<bool(const std::string&)>& filter,
                         const std::function<void(const std::string&, const GateMap&, const GateOrder&)>& restore) {
    if (!restore) return;
    for (const auto& [sampleId, entry] : snapshot)
        if (!filter || filter(sampleId)) restore(sampleId, entry.gates, entry.gateOrder);
}

}  // namespace GateModelOps
