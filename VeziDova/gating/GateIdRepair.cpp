#include "VeziDova/gating/GateIdRepair.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>
#include <vector>

#include "base/Unicode.h"

namespace GateIdRepair {

namespace {

void consider(std::string_view id, std::optional<int64_t>& highest) {
    const std::optional<int64_t> number = idNumber(id);
    if (!number || *number > kMaxCountedNumber) return;
    if (!highest || *number > *highest) highest = number;
}

// Texts are ordered and grouped by their canonical form, so that a link id or
// kind written with decomposed characters meets its precomposed twin.
std::string canonical(std::string_view s) { return base::toNFC(s); }

}  // namespace

std::optional<int64_t> idNumber(std::string_view id) {
    if (id.size() < 2 || (id[0] != 'g' && id[0] != 'q')) return std::nullopt;
    std::string_view rest = id.substr(1);
    const bool negative = rest[0] == '-';
    if (rest[0] == '+' || rest[0] == '-') rest.remove_prefix(1);
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // from_chars reads the sign itself only as a leading minus.
    const std::string text = negative ? "-" + std::string(rest) : std::string(rest);
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void raiseIdCounter(const std::map<std::string, FileWs>& files, int64_t& counter) {
    std::optional<int64_t> highest;
    for (const auto& [fileId, file] : files) {
        for (const auto& [gid, gate] : file.gates) {
            consider(gid, highest);
            if (gate.linkId) consider(*gate.linkId, highest);
            if (gate.quadId) consider(*gate.quadId, highest);
        }
    }
    // highest is at most 2^53, so highest + 1 cannot overflow.
    if (highest && *highest + 1 > counter) counter = *highest + 1;
}

int64_t splitMixedLinks(std::map<std::string, FileWs>& files, int64_t& counter) {
    // Link id (canonical) → members in gateOrder order; a gate listed twice
    // takes part once.
    std::map<std::string, std::vector<Ref>> groups;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& [fileId, file] : files) {
        for (const std::string& gid : file.gateOrder) {
            auto g = file.gates.find(gid);
            if (g == file.gates.end() || !g->second.linkId) continue;
            if (!seen.emplace(fileId, gid).second) continue;
            groups[canonical(*g->second.linkId)].push_back({fileId, gid});
        }
    }

    int64_t changed = 0;
    for (const auto& [linkId, members] : groups) {
        std::map<std::string, std::vector<GateObj*>> byKind;
        for (const Ref& ref : members) {
            auto f = files.find(ref.fileId);
            if (f == files.end()) continue;
            auto g = f->second.gates.find(ref.gid);
            if (g == f->second.gates.end()) continue;
            byKind[canonical(g->second.type)].push_back(&g->second);
        }
        if (byKind.size() < 2) continue;
        for (auto kind = std::next(byKind.begin()); kind != byKind.end(); ++kind) {
            const std::string fresh = "g" + std::to_string(counter);
            // Only a counter passed in at the very top of the range gets here;
            // stop there rather than wrap into negative ids.
            if (counter < std::numeric_limits<int64_t>::max()) ++counter;
            for (GateObj* gate : kind->second) {
                gate->linkId = fresh;
                ++changed;
            }
        }
    }
    return changed;
}

std::vector<Ref> breakParentLoops(std::map<std::string, FileWs>& files) {
    std::vector<Ref> cut;
    for (auto& [fileId, file] : files) {
        // Rank: position in gateOrder (first listing), then the unlisted gates by id.
        std::map<std::string, size_t> rank;
        for (const std::string& gid : file.gateOrder)
            if (file.gates.count(gid)) rank.emplace(gid, rank.size());
        for (const auto& [gid, gate] : file.gates) rank.emplace(gid, rank.size());
        std::vector<const std::string*> byRank(rank.size());
        for (const auto& [gid, r] : rank) byRank[r] = &gid;

        // 0: not seen, 1: on the walk in progress, 2: known to reach a root.
        std::map<std::string, int> state;
        for (const std::string* start : byRank) {
            std::vector<std::string> walk;
            std::string cur = *start;
            while (true) {
                int& s = state[cur];
                if (s == 2) break;
                if (s == 1) {
                    // cur closes a circle: the gates of the walk from cur on.
                    const auto from = std::find(walk.begin(), walk.end(), cur);
                    const std::string* first = &*from;
                    for (auto it = from; it != walk.end(); ++it)
                        if (rank.at(*it) < rank.at(*first)) first = &*it;
                    file.gates.at(*first).parentId.reset();
                    cut.push_back({fileId, *first});
                    break;
                }
                s = 1;
                walk.push_back(cur);
                const GateObj& gate = file.gates.at(cur);
                if (!gate.parentId || !file.gates.count(*gate.parentId)) break;
                cur = *gate.parentId;
            }
            for (const std::string& gid : walk) state[gid] = 2;
        }
    }
    return cut;
}

}  // namespace GateIdRepair
