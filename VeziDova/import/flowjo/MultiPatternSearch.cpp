/*
 * Builds the tables of an Aho–Corasick automaton from the whole pattern list, in which each state
 * stands for a prefix of some pattern and state 0 for the empty one. The order is fixed: the fail
 * links are worked out with step, which needs the sorted edges and the root's table. A search then
 * only reads these tables.
 */
#include "VeziDova/import/flowjo/MultiPatternSearch.h"

#include <algorithm>
#include <unordered_map>

MultiPatternSearch::MultiPatternSearch(const std::vector<std::string>& patterns)
    : patternNext_(patterns.size(), -1), patternLength_(patterns.size(), 0) {
    // The trie first, with its edges in a hash map; then the edges sorted by
    // (parent, byte) so that each state's children lie together.
    nodes_.emplace_back();
    std::unordered_map<uint64_t, int32_t> trie;
    std::vector<std::pair<int32_t, uint8_t>> parentOf{{-1, 0}};
    for (size_t k = 0; k < patterns.size(); ++k) {
        const std::string& p = patterns[k];
        patternLength_[k] = p.size();
        if (p.empty()) continue;
        int32_t s = 0;
        for (char ch : p) {
            const auto b = static_cast<uint8_t>(ch);
            // State in the high bits, byte in the low eight: state 3 with byte 65 gives 833.
            const uint64_t key = (static_cast<uint64_t>(s) << 8) | b;
            auto [it, added] = trie.try_emplace(key, static_cast<int32_t>(nodes_.size()));
            if (added) {
                nodes_.emplace_back();
                parentOf.emplace_back(s, b);
            }
            s = it->second;
        }
        // Equal patterns end in the same state, so they are chained through patternNext_, the
        // latest index first.
        patternNext_[k] = nodes_[s].firstPattern;
        nodes_[s].firstPattern = static_cast<int32_t>(k);
        nodes_[s].hasOutput = true;
    }
    edges_.reserve(trie.size());
    for (const auto& [key, target] : trie) edges_.push_back({static_cast<uint8_t>(key & 0xFF), target});
    std::sort(edges_.begin(), edges_.end(), [&](const Edge& a, const Edge& b) {
        const int32_t pa = parentOf[a.target].first, pb = parentOf[b.target].first;
        return pa != pb ? pa < pb : a.byte < b.byte;
    });
    trie = {};
    for (size_t e = 0; e < edges_.size(); ++e) {
        Node& parent = nodes_[parentOf[edges_[e].target].first];
        // An empty range marks the parent's first edge; a leaf keeps 0, 0 and so has no children.
        if (parent.edgeEnd == parent.edgeBegin) parent.edgeBegin = static_cast<int32_t>(e);
        parent.edgeEnd = static_cast<int32_t>(e + 1);
    }

    // Failure links breadth first: a state's fail state is shorter, so it is
    // done before the state itself.
    for (int32_t& next : rootNext_) next = 0;
    std::vector<int32_t> queue;
    queue.reserve(nodes_.size());
    for (int32_t e = nodes_[0].edgeBegin; e < nodes_[0].edgeEnd; ++e) {
        rootNext_[edges_[e].byte] = edges_[e].target;
        queue.push_back(edges_[e].target);
    }
    if (nodes_[0].edgeEnd - nodes_[0].edgeBegin == 1) soleFirstByte_ = edges_[nodes_[0].edgeBegin].byte;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int32_t u = queue[head];
        for (int32_t e = nodes_[u].edgeBegin; e < nodes_[u].edgeEnd; ++e) {
            const int32_t v = edges_[e].target;
            // With "he" and "she", the state "she" gets "he" as its fail state, and its output
            // link reports "he" at the same end position.
            const int32_t f = step(nodes_[u].fail, edges_[e].byte);
            nodes_[v].fail = f;
            nodes_[v].outputLink = nodes_[f].hasOutput ? f : nodes_[f].outputLink;
            queue.push_back(v);
        }
    }
}

// Returns -1 for no child, since 0 would mean the root.
int32_t MultiPatternSearch::child(int32_t state, uint8_t byte) const {
    const Node& n = nodes_[state];
    auto first = edges_.begin() + n.edgeBegin;
    auto last = edges_.begin() + n.edgeEnd;
    auto it = std::lower_bound(first, last, byte, [](const Edge& e, uint8_t b) { return e.byte < b; });
    return it != last && it->byte == byte ? it->target : -1;
}
