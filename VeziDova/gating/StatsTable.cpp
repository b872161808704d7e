#include "VeziDova/gating/StatsTable.h"

#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "VeziDova/gating/GateModelOps.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"

namespace StatsTable {

namespace {

// The populations of the reference sample in table order. A crafted gate
// order may name one gate many times; listing each repetition (and with it
// each repetition of every child under it) would multiply the columns at
// every level of the tree, so only the first mention of an id counts. The
// walk keeps its own stack, so a deep tree cannot exhaust the call stack.
std::vector<std::optional<std::string>> populationList(const std::map<std::string, GateObj>& gates,
                                                       const std::vector<std::string>& gateOrder) {
    std::vector<std::string_view> order;
    order.reserve(gateOrder.size());
    {
        std::unordered_set<std::string_view> seen;
        for (const std::string& id : gateOrder)
            if (seen.insert(id).second) order.push_back(id);
    }

    std::unordered_map<std::string_view, std::vector<std::string_view>> children;
    std::vector<std::string_view> roots;
    for (std::string_view id : order) {
        auto gate = gates.find(std::string(id));
        if (gate == gates.end() || !gate->second.parentId) {
            roots.push_back(id);
        } else {
            children[*gate->second.parentId].push_back(id);
        }
    }

    std::vector<std::optional<std::string>> pops{std::nullopt};
    pops.reserve(order.size() + 1);
    std::unordered_set<std::string_view> listed;
    std::vector<std::string_view> stack;
    for (std::string_view root : roots) {
        stack.push_back(root);
        while (!stack.empty()) {
            const std::string_view id = stack.back();
            stack.pop_back();
            if (!listed.insert(id).second) continue;
            pops.emplace_back(std::string(id));
            if (auto c = children.find(id); c != children.end()) {
                for (auto child = c->second.rbegin(); child != c->second.rend(); ++child) stack.push_back(*child);
            }
        }
    }
    return pops;
}

const GateObj* gateOf(const std::map<std::string, GateObj>& gates, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    auto it = gates.find(*id);
    return it == gates.end() ? nullptr : &it->second;
}

std::vector<ChannelSlot> channelSlots(const std::optional<std::string>& pop, const GateObj* gate,
                                      MetalStats::Kind kind) {
    if (!MetalStats::needsValues(kind) || !pop || !gate) return {std::nullopt};
    if (!gate->yChan || isOneChannelKind(gate->kind())) return {gate->xChan};
    return {gate->xChan, *gate->yChan};
}

std::string withoutAreaSuffix(std::string name) {
    if (name.size() >= 2 && name.compare(name.size() - 2, 2, "-A") == 0) name.resize(name.size() - 2);
    return name;
}

bool endsWithCaseless(std::string_view text, std::string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerSuffix[i]) return false;
    }
    return true;
}

std::string sampleLabel(const std::string& name) {
    if (endsWithCaseless(name, ".fcs") || endsWithCaseless(name, ".lmd")) return name.substr(0, name.size() - 4);
    return name;
}

// Paths of gate names, each a number: a path is its parent path's number
// and the last gate's label, so a deep tree costs one entry per gate.
// Labels are compared in their composed form, as gate names are everywhere.
class PathTable {
public:
    int64_t of(int64_t parent, std::string_view label) {
        const auto next = static_cast<int64_t>(numbers_.size());
        return numbers_.try_emplace({parent, base::toNFC(label)}, next).first->second;
    }

private:
    std::map<std::pair<int64_t, std::string>, int64_t> numbers_;
};

struct SampleListing {
    // The sample's populations in table order, each with its path.
    std::vector<std::pair<std::string, int64_t>> pops;
    // Path → the first gate of the listing at it.
    std::unordered_map<int64_t, std::string> firstAtPath;
};

SampleListing listSample(const SampleGates& sample, PathTable& paths) {
    SampleListing listing;
    std::unordered_map<std::string_view, int64_t> pathOf;
    for (const std::optional<std::string>& pop : populationList(sample.gates, sample.gateOrder)) {
        if (!pop) continue;
        const GateObj* gate = gateOf(sample.gates, pop);
        int64_t parentPath = -1;
        // Listed in pre-order: a parent's path is known before its children's.
        if (gate && gate->parentId) {
            if (auto p = pathOf.find(*gate->parentId); p != pathOf.end()) parentPath = p->second;
        }
        const int64_t path = paths.of(parentPath, gate ? GateModelOps::gateLabel(*gate) : std::string_view(*pop));
        pathOf.emplace(*pop, path);
        listing.pops.emplace_back(*pop, path);
        listing.firstAtPath.emplace(path, *pop);
    }
    return listing;
}

std::string channelHeading(const std::vector<FCSChannel>& channels, int64_t position) {
    if (position < 0 || static_cast<uint64_t>(position) >= channels.size()) return "";
    return withoutAreaSuffix(channels[static_cast<size_t>(position)].name);
}

// The channel a sample's cell reads for slot k of a column: of the sample's
// own gate, the channel with the short name the column's first sample has
// at that slot; none when the gate has no such channel. Where either sample's
// channels are not known, the sample's gate's channel of the same slot.
std::optional<int64_t> sampleChannel(const std::vector<FCSChannel>& ownerChannels, int64_t ownerPosition, size_t k,
                                     const GateObj* gate, const std::vector<FCSChannel>& channels) {
    if (!gate) return std::nullopt;
    std::vector<int64_t> candidates{gate->xChan};
    if (gate->yChan) candidates.push_back(*gate->yChan);
    if (ownerChannels.empty() || channels.empty()) {
        if (k < candidates.size()) return candidates[k];
        return std::nullopt;
    }
    const auto covers = [](const std::vector<FCSChannel>& list, int64_t position) {
        return position >= 0 && static_cast<uint64_t>(position) < list.size();
    };
    if (!covers(ownerChannels, ownerPosition)) return std::nullopt;
    const std::string& shortName = ownerChannels[static_cast<size_t>(ownerPosition)].n;
    const auto named = [&](int64_t c) {
        return covers(channels, c) && channels[static_cast<size_t>(c)].n == shortName;
    };
    // The gate's channel of the same slot first: a file may give two
    // parameters one short name.
    if (k < candidates.size() && named(candidates[k])) return candidates[k];
    for (int64_t c : candidates)
        if (named(c)) return c;
    return std::nullopt;
}

// A population's slots as the rows lay them out; a missing or empty entry
// (a caller's mistake) still takes one column so that the rows stay aligned.
const std::vector<ChannelSlot>& slotsAt(const std::vector<std::vector<ChannelSlot>>& pChans, size_t j) {
    static const std::vector<ChannelSlot> kOneEmptySlot{std::nullopt};
    if (j >= pChans.size() || pChans[j].empty()) return kOneEmptySlot;
    return pChans[j];
}

}  // namespace

Plan buildPlan(const std::vector<SampleGates>& samples, MetalStats::Kind kind) {
    Plan plan;
    const bool needValues = MetalStats::needsValues(kind);
    PathTable paths;
    std::vector<SampleListing> listings;
    listings.reserve(samples.size());
    for (const SampleGates& sample : samples) listings.push_back(listSample(sample, paths));

    // The columns: every population of the first sample, then the paths
    // the others add. Each column remembers its path, so that the other
    // samples find their own gate for it.
    std::vector<int64_t> popPaths;
    int64_t slotCount = 0;
    static const SampleGates kNoSample;
    const auto addColumn = [&](size_t owner, const std::optional<std::string>& id, int64_t path) {
        const SampleGates& sample = owner < samples.size() ? samples[owner] : kNoSample;
        const GateObj* gate = gateOf(sample.gates, id);
        plan.pops.push_back(id);
        plan.popSamples.push_back(owner);
        popPaths.push_back(path);
        std::vector<ChannelSlot> slots = channelSlots(id, gate, kind);
        for (const ChannelSlot& slot : slots) {
            if (slot) plan.refChanNames.emplace(slotCount, channelHeading(sample.channels, *slot));
            ++slotCount;
        }
        plan.pChans.push_back(std::move(slots));
        if (!id) {
            plan.popNames.emplace_back("ungated");
        } else if (gate && gate->name) {
            plan.popNames.push_back(*gate->name);
        } else {
            plan.popNames.push_back(*id);
        }
    };
    addColumn(0, std::nullopt, -1);
    std::unordered_set<int64_t> listedPaths;
    for (size_t i = 0; i < listings.size(); ++i) {
        for (const auto& [id, path] : listings[i].pops) {
            // The first sample keeps every gate of its own, even two at one
            // path; a further sample adds only paths not yet shown.
            if (!listedPaths.insert(path).second && i > 0) continue;
            addColumn(i, id, path);
        }
    }

    plan.requests.reserve(samples.size());
    plan.cellMaps.reserve(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const SampleGates& sample = samples[i];
        std::vector<Request> requests;
        std::vector<int64_t> cells;
        for (size_t j = 0; j < plan.pops.size(); ++j) {
            const std::vector<ChannelSlot>& slots = plan.pChans[j];
            std::optional<std::string> resolved;
            if (plan.pops[j]) {
                if (plan.popSamples[j] == i) {
                    resolved = plan.pops[j];
                } else if (auto hit = listings[i].firstAtPath.find(popPaths[j]); hit != listings[i].firstAtPath.end()) {
                    resolved = hit->second;
                }
                if (!resolved) {
                    cells.insert(cells.end(), slots.size(), -1);
                    continue;
                }
            }
            const SampleGates& owner = samples[plan.popSamples[j]];
            const GateObj* ownGate = gateOf(sample.gates, resolved);
            for (size_t k = 0; k < slots.size(); ++k) {
                std::optional<int64_t> channel;
                if (slots[k]) channel = sampleChannel(owner.channels, *slots[k], k, ownGate, sample.channels);
                if (needValues && !channel) {
                    cells.push_back(-1);
                    continue;
                }
                cells.push_back(static_cast<int64_t>(requests.size()));
                requests.push_back(Request{resolved, channel});
            }
        }
        plan.requests.push_back(std::move(requests));
        plan.cellMaps.push_back(std::move(cells));
    }
    return plan;
}

Rows buildRows(const std::vector<std::string>& popNames, const std::vector<std::vector<ChannelSlot>>& pChans,
               bool needChan, const std::map<int64_t, std::string>& refChanNames,
               const std::vector<std::string>& sampleNames, const std::vector<std::vector<int64_t>>& cellMaps,
               const std::vector<std::vector<std::optional<double>>>& values, MetalStats::Kind kind) {
    Rows out;

    RowModel header{"Sample", true, Align::left, {}};
    std::vector<std::string> headerCsv{"Sample"};
    for (size_t j = 0; j < popNames.size(); ++j) {
        const size_t span = slotsAt(pChans, j).size();
        header.cells.push_back(CellModel{popNames[j], static_cast<int64_t>(span), true, Align::center});
        headerCsv.push_back(popNames[j]);
        headerCsv.insert(headerCsv.end(), span - 1, std::string());
    }
    out.rows.push_back(std::move(header));
    out.csv.push_back(std::move(headerCsv));

    if (needChan) {
        RowModel chanRow{"", false, Align::left, {}};
        std::vector<std::string> chanCsv{""};
        int64_t position = 0;
        for (size_t j = 0; j < popNames.size(); ++j) {
            for (const ChannelSlot& slot : slotsAt(pChans, j)) {
                std::string text;
                if (auto name = refChanNames.find(position++); slot && name != refChanNames.end()) text = name->second;
                chanRow.cells.push_back(CellModel{text, 1, false, Align::center});
                chanCsv.push_back(std::move(text));
            }
        }
        out.rows.push_back(std::move(chanRow));
        out.csv.push_back(std::move(chanCsv));
    }

    static const std::vector<int64_t> kNoCells;
    static const std::vector<std::optional<double>> kNoValues;
    for (size_t i = 0; i < sampleNames.size(); ++i) {
        const std::vector<int64_t>& cells = i < cellMaps.size() ? cellMaps[i] : kNoCells;
        const std::vector<std::optional<double>>& sampleValues = i < values.size() ? values[i] : kNoValues;
        RowModel row{sampleLabel(sampleNames[i]), false, Align::left, {}};
        std::vector<std::string> csv{sampleNames[i]};
        row.cells.reserve(cells.size());
        csv.reserve(cells.size() + 1);
        for (int64_t c : cells) {
            std::string text = "-";
            if (c >= 0 && static_cast<uint64_t>(c) < sampleValues.size()) {
                if (const std::optional<double>& v = sampleValues[static_cast<size_t>(c)]) text = formatValue(kind, *v);
            }
            row.cells.push_back(CellModel{text, 1, false, Align::right});
            csv.push_back(std::move(text));
        }
        out.rows.push_back(std::move(row));
        out.csv.push_back(std::move(csv));
    }
    return out;
}

std::string formatValue(MetalStats::Kind kind, double value) {
    if (!std::isfinite(value)) return "-";
    switch (kind) {
        case MetalStats::Kind::pctParent:
        case MetalStats::Kind::pctTotal:
        case MetalStats::Kind::cv:
            return base::formatFixed(value, 1);
        case MetalStats::Kind::count:
            // Written out in full rather than through an integer type, which
            // a crafted value could overflow; adding 0 drops a negative zero.
            return base::formatFixed(std::trunc(value) + 0.0, 0);
        default:
            return MetalStats::roundedText(value);
    }
}

std::string csvText(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (r) out += '\n';
        for (size_t f = 0; f < rows[r].size(); ++f) {
            if (f) out += ',';
            out += '"';
            for (char c : rows[r][f]) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
    }
    return out;
}

std::vector<uint8_t> csvData(const std::vector<std::vector<std::string>>& rows) {
    const std::string text = "\xEF\xBB\xBF" + csvText(rows);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace StatsTable
