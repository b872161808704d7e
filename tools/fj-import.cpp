// fj-import IN OUT.orv [--threads N]
// Converts a workspace file of any kind (FlowJo .wsp or .jo, or the program's
// own) the way opening it does, decodes the text with the workspace decoder
// and saves it to OUT with the workspace writer. Prints the kind, the import's
// progress fractions, each sample (file, folder, kept channels, gates,
// spillover size), every FlowJo population in document order (gate id or "-"
// when it did not convert, parent, type, name path, FlowJo's own event count
// or "-"), the groups and the layouts. The output is the same for any N.
//
// Exit 1 with the import's error text (or any other failure), 2 with the key
// path when the converted text does not decode as a workspace.

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/WorkspaceFileKind.h"
#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/Workspace.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"
#include "tools/ToolSupport.h"

namespace {

using namespace ToolSupport;

// Converts a workspace file to the program's own format and prints a report of what came through.
// The input bytes take two paths: workspaceJSONFromFileData makes the text that is decoded and
// saved, while for FlowJo input the report reads the same bytes again through WspConverter or
// JoWorkspace, because gates that did not convert have left no trace in the result. The two paths
// meet in the gate ids, which are rebuilt here by position and looked up among the converted
// gates. The report is gathered in memory and printed after the save, so a failed run prints none
// of it.
constexpr const char* kUsage =
    "usage: fj-import IN OUT.orv [--threads N]\n"
                 "  converts a FlowJo .wsp or .jo workspace (or the program's own) and saves it as OUT\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

std::string dashIfEmpty(const std::string& s) { return s.empty() ? "-" : s; }

// The separator goes in once the result holds text, so {"a", "b"} gives "a, b". An empty list
// gives an empty string, which callers pass through dashIfEmpty.
std::string joined(const std::vector<std::string>& items, const char* sep = ", ") {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : sep) + item;
    return s;
}

const JSONValue* extra(const Workspace& w, std::string_view key) { return w.extras.find(key); }

// Takes the unchecked result of a key lookup: a null pointer or a value that is no array gives an
// empty list. Elements that are not strings are skipped, so the list can be shorter than the
// array.
std::vector<std::string> stringsOf(const JSONValue* v) {
    std::vector<std::string> out;
    if (!v || !v->ifArray()) return out;
    for (const JSONValue& item : *v->ifArray())
        if (const std::string* s = item.ifString()) out.push_back(*s);
    return out;
}

// One line per population: sample, gate id, parent, type, name path, count.
struct PopulationLine {
    // Columns of the report, kept as text so that "-" can stand for a value that is absent.
    std::string sample, id, parent, type, path, count;
};

// ---- .wsp: what each sample's conversion kept, from the document itself ----

struct WspSample {
    std::string file;
    std::vector<std::string> channels;
    std::vector<PopulationLine> populations;
};

// Walks the tree depth first and rebuilds each gate's id from its place in the sample. The counter
// is passed by reference because the numbering runs on through all levels of one sample; a copy
// per level would give two gates the same id.
void walkPopulations(const WXNode& node, const std::string& parentPath, const WspConverter::SampleResult& result,
                     size_t sampleIndex, int64_t& counter, const std::string& file, std::vector<PopulationLine>& out) {
    for (const WXNode* pop : node.children()) {
        if (pop->tag() != "Population") continue;
        const std::string name(pop->attr("name").value_or(""));
        const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
        // Starts out as an unconverted population; id, parent and type are filled in only when the
        // gate is found among the converted ones.
        PopulationLine line{file, "-", "-", "-", path, std::string(pop->attr("count").value_or("-"))};
        if (pop->firstChild("Gate")) {
            // The counter moves on before the lookup, so a gate that did not convert still uses up
            // its number. With three gated populations in sample 0 and the second one unconverted,
            // the third is still looked up as s0g2. A population without a Gate uses no number.
            const std::string id = "s" + std::to_string(sampleIndex) + "g" + std::to_string(counter++);
            auto g = result.gates.find(id);
            if (g != result.gates.end()) {
                line.id = id;
                const JSONValue* parent = g->second.find("parentId");
                if (parent && parent->ifString()) line.parent = *parent->ifString();
                line.type = *g->second.find("type")->ifString();
            }
        }
        // Added before the recursion so that a parent's line stands above those of its children.
        // The walk goes on below a population that has no gate or did not convert.
        out.push_back(line);
        if (const WXNode* sub = pop->firstChild("Subpopulations"))
            walkPopulations(*sub, path, result, sampleIndex, counter, file, out);
    }
}

std::vector<WspSample> wspSamples(std::string_view bytes) {
    // Bytes that are not valid UTF-8 are read as Latin-1, where every byte is a character, so the
    // parser gets UTF-8 either way.
    const std::string text = base::isValidUtf8(bytes) ? std::string(bytes) : base::latin1ToUtf8(bytes);
    const std::unique_ptr<WXDocument> doc = WXDocument::parse(text);
    std::vector<WspSample> samples;
    if (!doc->root()) return samples;
    const WXNode& root = *doc->root();
    const WspConverter::ChannelTransforms transforms = WspConverter::collectTransforms(root);
    std::map<std::string, std::string> sampleFiles;
    const WspConverter::Nodes elements = root.descendants("Sample");
    // The map from sample id to file name is completed before the first conversion, because
    // layoutAxisChannels needs it whole. Samples without a uri or an id stay out, and a repeated
    // id keeps the last file.
    for (const WXNode* s : elements) {
        const WXNode* ds = s->firstDescendant("DataSet");
        const WXNode* node = s->firstChild("SampleNode");
        const std::string_view uri = ds ? ds->attr("uri").value_or("") : "";
        const std::string_view id = node ? node->attr("sampleID").value_or("") : "";
        if (!uri.empty() && !id.empty()) sampleFiles[std::string(id)] = WspConverter::fileNameFromURI(uri);
    }
    const auto layoutChannels = WspConverter::layoutAxisChannels(root, sampleFiles);
    for (size_t i = 0; i < elements.size(); ++i) {
        const WXNode* ds = elements[i]->firstDescendant("DataSet");
        WspSample s;
        s.file = ds ? WspConverter::fileNameFromURI(ds->attr("uri").value_or("")) : "";
        auto forced = layoutChannels.find(s.file);
        // The index given to the converter is the one walkPopulations puts into the ids, so both
        // must count the same list of Sample elements. A file that no layout mentions passes an
        // empty set of channels.
        const WspConverter::SampleResult r = WspConverter::convertSampleNode(
            *elements[i], i, transforms, {}, {}, forced == layoutChannels.end() ? std::set<std::string>() : forced->second);
        s.channels = r.fileChans;
        int64_t counter = 0;
        const WXNode* node = elements[i]->firstChild("SampleNode");
        if (const WXNode* sub = node ? node->firstChild("Subpopulations") : nullptr)
            walkPopulations(*sub, "", r, i, counter, dashIfEmpty(s.file), s.populations);
        samples.push_back(std::move(s));
    }
    return samples;
}

// ---- .jo: every gate record, converted or not --------------------------------------

std::vector<PopulationLine> joPopulations(std::string_view bytes, const FlowWorkspace& flow) {
    std::vector<PopulationLine> lines;
    const std::vector<JoWorkspace::JoSample> samples = JoWorkspace::readSamples(bytes);
    const auto bySample = JoWorkspace::gatesBySample(
        JoWorkspace::readGates(bytes, JoWorkspace::channelNameSet(samples)), samples);
    std::set<std::string> listed;
    for (const JoWorkspace::JoSample& s : samples) {
        // The gates are grouped by sample name, so a second sample of the same name would print
        // the same list again; insert reports the repeat and the sample is skipped.
        if (s.name.empty() || !listed.insert(s.name).second) continue;
        auto gates = bySample.find(s.name);
        if (gates == bySample.end()) continue;
        auto fileIt = flow.files.find(s.name);
        const FileWs* file = fileIt == flow.files.end() ? nullptr : &fileIt->second;
        std::map<std::string, std::string> pathOf;
        for (size_t k = 0; k < gates->second.size(); ++k) {
            // The id is the record's position in its sample's list. Unconverted records count too:
            // if record 1 did not convert, records 0 and 2 are still jg0 and jg2.
            const std::string id = "jg" + std::to_string(k);
            const bool converted = file && file->gates.count(id);
            std::string parentId = "-";
            if (converted && file->gates.at(id).parentId) parentId = *file->gates.at(id).parentId;
            const std::string name = gates->second[k].name;
            // Paths grow from those already stored, so a gate is shown below its parent when the
            // parent's record came before it; otherwise the path is its own name alone.
            const std::string path = parentId != "-" && pathOf.count(parentId) ? pathOf[parentId] + "/" + name : name;
            if (converted) pathOf[id] = path;
            lines.push_back({s.name, converted ? id : "-", parentId, converted ? file->gates.at(id).type : "-", path, "-"});
        }
    }
    return lines;
}

int run(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("fj-import", kUsage, argc, argv, {{"--threads", 1}})) return *done;
    std::vector<std::string> args;
    std::optional<int64_t> threads;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads") {
            if (++i >= argc) return usage();
            threads = parseThreads("fj-import", argv[i]);
            if (!threads) return 1;
        } else {
            // Whatever is not --threads counts as a file name, an unknown switch included, and the
            // test for exactly two names follows the loop.
            args.push_back(a);
        }
    }
    if (args.size() != 2) return usage();
    // Set before the conversion starts, so that the work below runs with the requested number.
    if (threads) useThreads(*threads);

    std::string readError;
    const std::optional<std::string> bytes = base::readFile(args[0], kMaxWorkspaceBytes, &readError);
    if (!bytes) throw InputError(args[0] + ": cannot read: " + readError);
    const WorkspaceFileKind kind = WorkspaceFileKind::detect(*bytes);

    std::vector<double> progress;
    std::string text;
    try {
        // The fractions are collected instead of printed at once, which keeps them in their place
        // in the report and keeps a failed conversion from printing any.
        text = workspaceJSONFromFileData(*bytes, [&](double f) { progress.push_back(f); });
    } catch (const std::exception& e) {
        std::cerr << "fj-import: " << args[0] << ": " << e.what() << "\n";
        return 1;
    }
    Workspace w;
    try {
        w = RiduCodec::decode(text);
    } catch (const coding::DecodingError& e) {
        std::cerr << "fj-import: the converted workspace does not decode: " << e.what() << "\n";
        std::cerr << "key path: " << (e.path.empty() ? "(top level)" : e.path) << "\n";
        return 2;
    }
    const FlowWorkspace flow = FlowWorkspace::fromJSON(w);

    std::ostringstream out;
    out << "kind: " << kind.name() << "\n";
    std::vector<std::string> fractions;
    for (double f : progress) fractions.push_back(base::formatShortest(f));
    out << "progress: " << dashIfEmpty(joined(fractions, " ")) << "\n";

    std::vector<WspSample> wsp;
    if (kind == WorkspaceFileKind::wsp) wsp = wspSamples(*bytes);
    const JSONValue* folders = extra(w, "fileFolders");
    const JSONValue* files = extra(w, "files");
    for (const std::string& name : sampleNames(w, flow)) {
        out << "sample " << name << "\n";
        const JSONValue* folder = folders ? folders->member(name) : nullptr;
        out << "  folder: " << (folder && folder->ifString() ? *folder->ifString() : "-") << "\n";
        std::vector<std::string> channels;
        if (kind == WorkspaceFileKind::wsp) {
            // There is no break, so a later sample with the same file name overwrites the channels
            // of an earlier one.
            for (const WspSample& s : wsp)
                if (s.file == name) channels = s.channels;  // the last sample of the file is the one kept
        } else if (const JSONValue* entry = files ? files->member(name) : nullptr) {
            channels = stringsOf(entry->member("chans"));
        }
        out << "  channels: " << dashIfEmpty(joined(channels)) << "\n";
        const FileWs& file = analysisOf(flow, name);
        out << "  gates: " << file.gates.size() << "\n";
        // "-" means the file has no spillover names at all, while an empty list would print 0.
        out << "  spillover: " << (file.spilloverNames ? std::to_string(file.spilloverNames->size()) : "-") << "\n";
    }

    std::vector<PopulationLine> populations;
    if (kind == WorkspaceFileKind::wsp) {
        for (const WspSample& s : wsp) populations.insert(populations.end(), s.populations.begin(), s.populations.end());
    } else if (kind == WorkspaceFileKind::jo) {
        // For the program's own format neither branch runs, and the report says 0 populations.
        populations = joPopulations(*bytes, flow);
    }
    out << "populations: " << populations.size() << "\n";
    for (const PopulationLine& p : populations)
        out << "  " << p.sample << "\t" << p.id << "\t" << p.parent << "\t" << p.type << "\t" << p.path << "\t" << p.count
            << "\n";

    out << "groups:\n";
    if (const JSONValue* groups = extra(w, "groups"); groups && groups->ifArray()) {
        for (const JSONValue& g : *groups->ifArray()) {
            const JSONValue* name = g.member("name");
            const JSONValue* all = g.member("all");
            // A true "all" flag wins over the list of file names; without either the group shows
            // "-".
            out << "  " << (name && name->ifString() ? *name->ifString() : "-") << ": "
                << (all && all->ifBool() && *all->ifBool() ? "all" : dashIfEmpty(joined(stringsOf(g.member("fileNames")))))
                << "\n";
        }
    }

    out << "layouts:\n";
    for (const Layout& page : w.layouts.value_or(std::vector<Layout>{})) {
        out << "  " << page.id.value_or("-") << "\t" << page.name.value_or("-") << "\tpaper " << page.paper.value_or("-")
            << "\tprint scale " << (page.printScale ? base::formatShortest(*page.printScale) : "-") << "\titems "
            << (page.items ? page.items->size() : 0) << "\ttexts " << (page.annots ? page.annots->size() : 0) << "\n";
    }

    std::string saved;
    try {
        // Encoded in full before the output file is touched, so a workspace that cannot be encoded
        // leaves OUT as it was.
        saved = RiduCodec::encode(w);
    } catch (const std::exception& e) {
        throw InputError(std::string("cannot save: ") + e.what());
    }
    std::string writeError;
    if (!base::writeFileAtomically(args[1], saved, &writeError)) throw InputError(args[1] + ": " + writeError);
    out << "saved " << saved.size() << " bytes\n";
    const std::string report = out.str();
    std::fwrite(report.data(), 1, report.size(), stdout);
    // By now OUT is saved; a failed write to standard output still turns the exit code into 1.
    return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return ToolSupport::runTool("fj-import", [&] { return run(argc, argv); }); }
