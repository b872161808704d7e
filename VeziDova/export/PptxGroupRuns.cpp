/*
 * Cuts the layout's drawing order into runs of neighbouring objects with the same group id, then
 * keeps a run as a group only if it holds the whole group. The group ids come from one id map
 * filled from items and annotations, and the order of the refs is never changed.
 */
#include "VeziDova/export/PptxGroupRuns.h"

#include <optional>
#include <unordered_map>

namespace PptxGroupRuns {

namespace {

// Consecutive objects that share one group id, or one ungrouped object.
struct RawRun {
    std::optional<std::string> gid;
    std::vector<LayoutZOrder::Ref> refs;
};

}  // namespace

std::vector<Entry> entries(const std::vector<PlotItem>& items, const std::vector<Annotation>& annots) {
    const std::vector<LayoutZOrder::Ref> refs = LayoutZOrder::orderedRefs(items, annots);
    std::vector<Entry> out;
    if (refs.empty()) return out;

    std::unordered_map<std::string, std::string> groupOf;
    for (const PlotItem& item : items)
        if (item.id && item.groupId) groupOf[*item.id] = *item.groupId;
    for (const Annotation& annot : annots)
        if (annot.id && annot.groupId) groupOf[*annot.id] = *annot.groupId;

    out.reserve(refs.size());
    if (groupOf.empty()) {
        for (const LayoutZOrder::Ref& ref : refs) out.push_back(Entry::single(ref));
        return out;
    }

    // Counts distinct ids per group, so a member that is absent from the drawing order also keeps
    // its group from being whole.
    std::unordered_map<std::string, size_t> memberCount;
    for (const auto& [id, gid] : groupOf) ++memberCount[gid];

    std::vector<RawRun> runs;
    for (const LayoutZOrder::Ref& ref : refs) {
        const auto it = groupOf.find(ref.id);
        if (it != groupOf.end() && !runs.empty() && runs.back().gid == it->second) {
            runs.back().refs.push_back(ref);
            continue;
        }
        RawRun run;
        if (it != groupOf.end()) run.gid = it->second;
        run.refs.push_back(ref);
        runs.push_back(std::move(run));
    }

    for (RawRun& run : runs) {
        // With g holding a, b and c and the order a, b, x, c, the runs have 2, 1 and 1 refs
        // against a count of 3, so all four become singles.
        if (run.gid && run.refs.size() >= 2 && run.refs.size() == memberCount[*run.gid]) {
            out.push_back(Entry::group(std::move(*run.gid), std::move(run.refs)));
        } else {
            for (LayoutZOrder::Ref& ref : run.refs) out.push_back(Entry::single(std::move(ref)));
        }
    }
    return out;
}

}  // namespace PptxGroupRuns
