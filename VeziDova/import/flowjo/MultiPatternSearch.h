#pragma once
// Finds every occurrence of many byte patterns in one pass over a text
// (Aho–Corasick). The .jo import lets text-box contents and sample names vote
// for the base position of a layout index; searching for each of them in turn
// would cost the span once per entry.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

class MultiPatternSearch {
public:
    // Empty patterns are never reported. Patterns may repeat; each index is
    // reported for its own occurrences.
    explicit MultiPatternSearch(const std::vector<std::string>& patterns);

    // Calls onMatch(pattern index, start position in text) for every
    // occurrence, overlapping ones included, in the order of their end
    // positions. Stops as soon as onMatch returns false.
    template <class OnMatch>
    void forEachMatch(std::string_view text, OnMatch&& onMatch) const {
        int32_t state = 0;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        for (size_t i = 0; i < text.size(); ++i) {
            if (state == 0) {
                // Most bytes start no pattern: pass over them without the
                // state machine.
                if (soleFirstByte_ >= 0) {
                    const void* next = std::memchr(bytes + i, soleFirstByte_, text.size() - i);
                    if (!next) break;
                    i = static_cast<size_t>(static_cast<const uint8_t*>(next) - bytes);
                } else {
                    while (i < text.size() && rootNext_[bytes[i]] == 0) ++i;
                    if (i == text.size()) break;
                }
            }
            state = step(state, bytes[i]);
            for (int32_t s = nodes_[state].hasOutput ? state : nodes_[state].outputLink; s > 0;
                 s = nodes_[s].outputLink) {
                for (int32_t k = nodes_[s].firstPattern; k >= 0; k = patternNext_[k]) {
                    if (!onMatch(static_cast<size_t>(k), i + 1 - patternLength_[k])) return;
                }
            }
        }
    }

    size_t stateCount() const { return nodes_.size(); }

private:
    struct Node {
        int32_t fail = 0;
        int32_t outputLink = 0;     // nearest proper suffix state with patterns, 0 for none
        int32_t firstPattern = -1;  // patterns ending here, linked through patternNext_
        int32_t edgeBegin = 0;      // children in edges_[edgeBegin, edgeEnd), sorted by byte
        int32_t edgeEnd = 0;
        bool hasOutput = false;
    };
    struct Edge {
        uint8_t byte;
        int32_t target;
    };

    int32_t child(int32_t state, uint8_t byte) const;
    int32_t step(int32_t state, uint8_t byte) const {
        while (true) {
            if (state == 0) return rootNext_[byte];
            const int32_t next = child(state, byte);
            if (next >= 0) return next;
            state = nodes_[state].fail;
        }
    }

    std::vector<Node> nodes_;
    std::vector<Edge> edges_;
    int32_t rootNext_[256] = {};
    int soleFirstByte_ = -1;  // the one byte every pattern starts with, if there is one
    std::vector<int32_t> patternNext_;
    std::vector<size_t> patternLength_;
};
