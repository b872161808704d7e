#include "VeziDova/gating/StatsTable.h"

#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/NumberFormat.h"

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

// A population's slots as the rows lay them out; a missing or empty entry
// (a caller's mistake) still takes one column so that the rows stay aligned.
const std::vector<ChannelSlot>& slotsAt(const std::vector<std::vector<ChannelSlot>>& pChans, size_t j) {
    static const std::vector<ChannelSlot> kOneEmptySlot{std::nullopt};
    if (j >= pChans.size() || pChans[j].empty()) return kOneEmptySlot;
    return pChans[j];
}

}  // namespace

Plan buildPlan(const std::map<std::string, GateObj>& gates, const std::vector<std::string>& gateOrder,
               const std::vector<FCSChannel>& channels, MetalStats::Kind kind, const std::vector<std::string>& sampleIds,
               const Resolver& resolve) {
    Plan plan;
    plan.pops = populationList(gates, gateOrder);
    const bool needValues = MetalStats::needsValues(kind);

    plan.pChans.reserve(plan.pops.size());
    plan.popNames.reserve(plan.pops.size());
    for (const auto& pop : plan.pops) {
        const GateObj* gate = gateOf(gates, pop);
        plan.pChans.push_back(channelSlots(pop, gate, kind));
        if (!pop) {
            plan.popNames.emplace_back("ungated");
        } else if (gate && gate->name) {
            plan.popNames.push_back(*gate->name);
        } else {
            plan.popNames.push_back(*pop);
        }
    }

    for (size_t i = 0; i < channels.size(); ++i)
        plan.refChanNames.emplace(static_cast<int64_t>(i), withoutAreaSuffix(channels[i].name));

    plan.requests.reserve(sampleIds.size());
    plan.cellMaps.reserve(sampleIds.size());
    for (const std::string& sample : sampleIds) {
        std::vector<Request> requests;
        std::vector<int64_t> cells;
        for (size_t j = 0; j < plan.pops.size(); ++j) {
            const std::vector<ChannelSlot>& slots = plan.pChans[j];
            std::optional<std::string> resolved;
            if (plan.pops[j]) {
                resolved = resolve ? resolve(*plan.pops[j], sample) : std::nullopt;
                if (!resolved) {
                    cells.insert(cells.end(), slots.size(), -1);
                    continue;
                }
            }
            for (const ChannelSlot& slot : slots) {
                if (needValues && !slot) {
                    cells.push_back(-1);
                    continue;
                }
                cells.push_back(static_cast<int64_t>(requests.size()));
                requests.push_back(Request{resolved, slot});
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
        for (size_t j = 0; j < popNames.size(); ++j) {
            for (const ChannelSlot& slot : slotsAt(pChans, j)) {
                std::string text;
                if (slot) {
                    if (auto name = refChanNames.find(*slot); name != refChanNames.end()) text = name->second;
                }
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
