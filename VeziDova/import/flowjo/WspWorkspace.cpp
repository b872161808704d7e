// A whole .wsp workspace as one workspace JSON object. Samples are converted
// in parallel; everything else is a walk over the tree on the calling thread.

#include <mutex>
#include <unordered_map>

#include "VeziDova/import/flowjo/FlowJoJSON.h"
#include "VeziDova/import/flowjo/WspConverter.h"
#include "base/Dispatch.h"

namespace WspConverter {

namespace {

// Assembles the workspace JSON from the parsed tree. File names, labels, groups and layout
// channels are gathered first, because the parallel sample conversion takes them as shared input.
// Afterwards the calling thread colours linked gates, marks deviating copies as unique and only
// then moves the gates into the file entries, an order that matters because the later steps
// consume what the earlier ones read. Link colours live in a process-wide table behind a mutex and
// therefore outlast a single import.
constexpr const char* kProvenance = "FlowJo .wsp (native parallel import)";

// The mutex guards both the map and the counter, which have to change together. The counter keeps
// rising and is reduced to the palette size only when a colour is picked.
struct LinkColors {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> byLink;
    size_t next = 0;
};

// One instance for the process, created on first use. A link id keeps its colour across imports
// until the table is reset.
LinkColors& linkColors() {
    static LinkColors colors;
    return colors;
}

// $PnN → display label from the first sample that has keywords: its $PnS
// stain, else the name itself, without a final "-A".
void addChannelLabels(const WXNode& sample, std::map<std::string, std::string>& labels) {
    std::map<int64_t, std::string> names, stains;
    for (const WXNode* k : sample.descendants("Keyword")) {
        const std::string_view name = k->attr("name").value_or("");
        const std::string value(k->attr("value").value_or(""));
        if (const std::optional<int64_t> n = intOfFirstGroup(firstMatchGroups(name, "^\\$P(\\d+)N$"))) {
            names[*n] = value;
        } else if (const std::optional<int64_t> s = intOfFirstGroup(firstMatchGroups(name, "^\\$P(\\d+)S$"))) {
            stains[*s] = value;
        }
    }
    // Only numbers that have a name produce a label; a stain on its own is ignored. With $P3N
    // FITC-A and $P3S CD4 the channel FITC-A is labelled CD4; with the stain empty, NA or missing
    // it is labelled FITC.
    for (const auto& [n, name] : names) {
        auto stain = stains.find(n);
        std::string label = stain == stains.end() || stain->second.empty() || stain->second == "NA" ? name : stain->second;
        if (label.size() >= 2 && label.compare(label.size() - 2, 2, "-A") == 0) label.resize(label.size() - 2);
        labels[name] = std::move(label);
    }
}

// Gives null when the workspace has no matrix or when its rows and names do not form a square.
// Rows and columns are matched to the names by position, so document order matters.
JSONValue spilloverMatrix(const WXNode& root) {
    const WXNode* matrix = root.firstDescendant("transforms:spilloverMatrix");
    if (!matrix) return JSONValue::null();
    Nodes parameters;
    if (const WXNode* list = matrix->firstChild("data-type:parameters")) {
        for (const WXNode* p : list->children())
            if (p->tag() == "data-type:parameter") parameters.push_back(p);
    }
    const std::vector<std::string> names = parameterNames(parameters);
    std::vector<std::vector<double>> rows;
    for (const WXNode* row : matrix->children()) {
        if (row->tag() != "transforms:spillover") continue;
        std::vector<double>& values = rows.emplace_back();
        for (const WXNode* c : row->children())
            if (c->tag() == "transforms:coefficient") values.push_back(c->attrDouble("transforms:value"));
    }
    // Every row must be as long as the name list: a short one would be read
    // past its end below.
    if (names.empty() || rows.size() != names.size()) return JSONValue::null();
    for (const std::vector<double>& row : rows)
        if (row.size() != names.size()) return JSONValue::null();
    // Height and peak channels are dropped from rows and columns alike, which keeps the matrix
    // square. For FITC-A, FITC-H and PE-A the kept indices are 0 and 2, and the result is 2 by 2.
    std::vector<size_t> keep;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& n = names[k];
        const bool heightOrPeak = n.size() >= 2 && (n.compare(n.size() - 2, 2, "-H") == 0 || n.compare(n.size() - 2, 2, "-P") == 0);
        if (!heightOrPeak) keep.push_back(k);
    }
    JSONValue::Array keptNames, mat;
    for (size_t r : keep) {
        keptNames.push_back(names[r]);
        JSONValue::Array row;
        for (size_t c : keep) row.emplace_back(rows[r][c]);
        mat.push_back(std::move(row));
    }
    JSONObject out;
    out.set("names", std::move(keptNames));
    out.set("mat", std::move(mat));
    return out;
}

// Null both for a missing key and for a value that is not a string. The pointer refers into the
// object, so it must not be used after that value changes.
const std::string* textOf(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v ? v->ifString() : nullptr;
}

// Gates that share a link id stand for one FlowJo population; the first one
// met is its reference, and a copy of another type or geometry is unique.
void markUniqueGates(const std::vector<SampleResult*>& files) {
    std::unordered_map<std::string, const JSONObject*> references;
    for (SampleResult* r : files) {
        for (const std::string& id : r->gateOrder) {
            auto g = r->gates.find(id);
            if (g == r->gates.end()) continue;
            const std::string* link = textOf(g->second, "linkId");
            if (!link) continue;
            // The map stores pointers into the results, so the gates must stay in place while this
            // runs. The order of the files and of their gates decides which gate becomes the
            // reference.
            auto [ref, added] = references.try_emplace(*link, &g->second);
            if (added) continue;
            const std::string* typeA = textOf(*ref->second, "type");
            const std::string* typeB = textOf(g->second, "type");
            // Two gates that both lack a type count as the same type; if only one lacks it, they
            // differ.
            const bool sameType = (typeA == nullptr) == (typeB == nullptr) && (!typeA || *typeA == *typeB);
            if (!sameType || !geometriesMatch(ref->second->find("geom"), g->second.find("geom")))
                g->second.set("unique", true);
        }
    }
}

// Moves the gates out of the result.
JSONValue fileEntry(SampleResult& r, const JSONValue& spillover) {
    JSONObject gates;
    for (const std::string& id : r.gateOrder) gates.set(id, std::move(r.gates.at(id)));
    JSONValue::Array order(r.gateOrder.begin(), r.gateOrder.end());
    JSONObject entry;
    entry.set("gates", std::move(gates));
    entry.set("gateOrder", std::move(order));
    entry.set("spillover", spillover);
    // Null here and for an empty channel list below, so the keys are present in the entry either
    // way.
    entry.set("compHiddenChans", JSONValue::null());
    if (r.forceKeepChannels.empty()) {
        entry.set("forceKeepChannels", JSONValue::null());
    } else {
        entry.set("forceKeepChannels",
                  JSONValue::Array(r.forceKeepChannels.begin(), r.forceKeepChannels.end()));
    }
    return entry;
}

}  // namespace

// Colours go out in the order in which new ids are first asked for, ten in turn, so the eleventh
// id repeats the first colour. An id already known gets its earlier colour and does not advance
// the cycle.
std::string linkColor(const std::string& linkId) {
    static constexpr const char* kCycle[] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4",
                                             "#42d4f4", "#f032e6", "#bfef45", "#fabed4", "#469990"};
    LinkColors& c = linkColors();
    // Held through the return, so the string is copied out before another thread can touch the
    // table.
    std::lock_guard lock(c.mutex);
    auto [it, added] = c.byLink.try_emplace(linkId);
    if (added) it->second = kCycle[c.next++ % std::size(kCycle)];
    return it->second;
}

void resetLinkColorsForTesting() {
    LinkColors& c = linkColors();
    std::lock_guard lock(c.mutex);
    c.byLink.clear();
    // The counter has to go back too, or the first id after a reset would not start at the
    // beginning of the palette.
    c.next = 0;
}

// Collects the axis names that layout charts use, by the file of the charted sample. Only the
// first data layer and the first graph of a chart are considered, and charts whose sample has no
// known file are skipped.
std::map<std::string, std::set<std::string>> layoutAxisChannels(const WXNode& root,
                                                                 const std::map<std::string, std::string>& sampleFiles) {
    std::map<std::string, std::set<std::string>> channels;
    for (const WXNode* layout : root.descendants("Layout")) {
        for (const WXNode* chart : layout->descendants("ChartData")) {
            const WXNode* data = chart->firstDescendant("DataLayer");
            if (!data) continue;
            auto file = sampleFiles.find(std::string(data->attr("sampleID").value_or("")));
            if (file == sampleFiles.end()) continue;
            const WXNode* graph = chart->firstDescendant("Graph");
            if (!graph) continue;
            for (const WXNode* axis : graph->descendants("Axis")) {
                const std::string_view name = axis->attr("name").value_or("");
                if (!name.empty()) channels[file->second].insert(std::string(name));
            }
        }
    }
    return channels;
}

// The progress callback may be empty. The steps depend on one another: the inputs have to be
// complete before the samples are converted, and the results coloured and compared before their
// gates are moved out.
JSONValue convertWorkspace(const WXNode& root, const ImportProgress& progress) {
    auto report = [&](double f) {
        if (progress) progress(f);
    };
    SampleInputs inputs;
    inputs.transforms = collectTransforms(root);
    const Nodes samples = root.descendants("Sample");
    report(0.1);

    std::map<std::string, std::string> sampleFiles;
    std::map<std::string, std::string> channelLabels;
    for (const WXNode* sample : samples) {
        const WXNode* dataSet = sample->firstDescendant("DataSet");
        const std::string_view uri = dataSet ? dataSet->attr("uri").value_or("") : "";
        // A sample without a data file address contributes neither a file name nor labels.
        if (uri.empty()) continue;
        const WXNode* node = sample->firstChild("SampleNode");
        const std::string_view id = node ? node->attr("sampleID").value_or("") : "";
        if (!id.empty()) sampleFiles[std::string(id)] = fileNameFromURI(uri);
        if (channelLabels.empty()) addChannelLabels(*sample, channelLabels);
    }

    JSONValue::Array groups;
    // Takes index 0, so the first group kept from the tree gets index 1.
    groups.push_back(FlowJoJSON::allSamplesGroup());
    for (const WXNode* groupNode : root.descendants("GroupNode")) {
        const std::string name(groupNode->attr("name").value_or(""));
        // The first of these would repeat the group just added; both names are left out of the
        // numbering as well.
        if (name == "All Samples" || name == "Compensation") continue;
        JSONValue::Array members;
        if (const WXNode* group = groupNode->firstChild("Group")) {
            for (const WXNode* ref : group->descendants("SampleRef")) {
                const std::string_view id = ref->attr("sampleID").value_or("");
                auto file = id.empty() ? sampleFiles.end() : sampleFiles.find(std::string(id));
                if (file != sampleFiles.end() && !file->second.empty()) members.push_back(file->second);
            }
        }
        // Skipped before an index is taken, so the stored indices match positions in the array
        // without gaps.
        if (members.empty()) continue;
        // Read before the group is appended, when the size equals the position the group is about
        // to take.
        const auto index = static_cast<int64_t>(groups.size());
        JSONObject g;
        g.set("name", name);
        g.set("fileNames", std::move(members));
        groups.push_back(std::move(g));
        inputs.groupIndexByName[name] = index;
        for (const std::string& path : groupPopulationPaths(*groupNode)) inputs.groupIndexByPath[path] = index;
    }
    report(0.15);

    // Both vectors run parallel to the samples, as do the results below. A sample without a
    // DataSet keeps an empty name, and the final assembly passes over it.
    std::vector<std::string> fileOf(samples.size());
    std::vector<std::optional<std::string>> folderOf(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const WXNode* dataSet = samples[i]->firstDescendant("DataSet");
        if (!dataSet) continue;
        const std::string_view uri = dataSet->attr("uri").value_or("");
        fileOf[i] = fileNameFromURI(uri);
        folderOf[i] = folderFromURI(uri);
    }
    inputs.layoutChannels = layoutAxisChannels(root, sampleFiles);

    // Sized up front so that no reallocation can happen while samples are converted in parallel. A
    // slot left empty means the sample gave no result.
    std::vector<std::optional<SampleResult>> results(samples.size());
    base::concurrentFor(samples.size(), [&](size_t i) { convertSampleAt(i, samples, fileOf, inputs, results); });
    report(0.65);

    // This walk asks for colours in sample and gate order on the calling thread, so the order in
    // which it does so does not depend on how the parallel work was scheduled.
    for (std::optional<SampleResult>& r : results) {
        if (!r) continue;
        for (const std::string& id : r->gateOrder) {
            auto g = r->gates.find(id);
            if (g == r->gates.end()) continue;
            if (const std::string* link = textOf(g->second, "linkId")) g->second.set("color", linkColor(*link));
        }
    }

    LayoutInputs layoutInputs;
    layoutInputs.sampleFiles = sampleFiles;
    JSONValue::Array fileNames;
    JSONObject fileFolders;
    std::optional<std::string> fcsFolder;
    std::vector<std::string> filesInOrder;
    std::set<std::string> listed;
    std::map<std::string, SampleResult*> fileResult;
    for (size_t i = 0; i < samples.size(); ++i) {
        const std::string& name = fileOf[i];
        if (name.empty()) continue;
        if (folderOf[i]) {
            // The first folder met becomes the workspace's folder, while the folders by file are
            // recorded separately.
            if (!fcsFolder) fcsFolder = folderOf[i];
            fileFolders.set(name, *folderOf[i]);
        }
        // Two samples may name the same file. It is listed once, at its first position, but the
        // result of the later sample replaces the earlier one in the maps below.
        if (listed.insert(name).second) {
            fileNames.push_back(name);
            filesInOrder.push_back(name);
        }
        if (results[i]) {
            layoutInputs.fileChansByFile[name] = results[i]->fileChans;
            layoutInputs.pathToGateIdByFile[name] = results[i]->pathToGateId;
            // Points into the results vector, which is not resized after this, so the pointers
            // stay valid to the end.
            fileResult[name] = &*results[i];
        }
    }
    report(0.7);

    std::vector<SampleResult*> files;
    // Follows the order in which files were first listed, which makes the choice of reference
    // gates repeatable.
    for (const std::string& name : filesInOrder)
        if (auto it = fileResult.find(name); it != fileResult.end()) files.push_back(it->second);
    // Has to precede the building of the file entries, since it compares gates that those entries
    // take away.
    markUniqueGates(files);
    report(0.72);

    const JSONValue spillover = spilloverMatrix(root);
    JSONObject fileEntries;
    // Moves the gates out of the results, so nothing after this may read them there. The one
    // matrix of the workspace goes into all entries.
    for (const std::string& name : filesInOrder)
        if (auto it = fileResult.find(name); it != fileResult.end()) fileEntries.set(name, fileEntry(*it->second, spillover));
    report(0.75);

    AxisParameters axes = axisParameters(root, channelLabels);
    report(0.8);

    JSONValue::Array layouts = convertLayouts(root, layoutInputs);
    // Guarantees at least one layout, so the active layout index 0 written below refers to an
    // existing entry.
    if (layouts.empty()) layouts.push_back(FlowJoJSON::defaultLayout());
    report(0.95);

    JSONObject out;
    out.set("version", 7);
    out.set("files", std::move(fileEntries));
    out.set("groups", std::move(groups));
    out.set("axisTrans", std::move(axes.axisTrans));
    out.set("biexParams", std::move(axes.biexParams));
    out.set("logParams", std::move(axes.logParams));
    out.set("linParams", std::move(axes.linParams));
    out.set("layouts", std::move(layouts));
    out.set("activeLayout", 0);
    out.set("fileNames", std::move(fileNames));
    out.set("fcsFolder", fcsFolder ? JSONValue(*fcsFolder) : JSONValue::null());
    out.set("fileFolders", std::move(fileFolders));
    out.set("_convertedFrom", kProvenance);
    return out;
}

}  // namespace WspConverter
