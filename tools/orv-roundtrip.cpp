// orv-roundtrip IN OUT
// Loads a workspace file, reports what it holds and saves it again to OUT.
// Exits 1 with the key path of the first error when the file does not load.

#include <cstdio>
#include <string>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "tools/ToolSupport.h"

namespace {

// Tests each optional field before reading it, so an absent one prints as a placeholder or a zero
// count. It runs between decoding and encoding, so the listing appears even when the save later
// fails.
void report(const Workspace& w) {
    std::printf("version: %s\n", w.version ? std::to_string(*w.version).c_str() : "(absent)");
    // An absent list counts as zero pages, which keeps the loop below from dereferencing an empty
    // optional. Absent and empty lists therefore print alike.
    size_t pages = w.layouts ? w.layouts->size() : 0;
    std::printf("layouts: %zu\n", pages);
    for (size_t i = 0; i < pages; ++i) {
        const Layout& page = (*w.layouts)[i];
        std::printf("  [%zu] %s: %zu plot items, %zu objects, paper %s\n", i,
                    page.name ? page.name->c_str() : "(unnamed)", page.items ? page.items->size() : 0,
                    page.annots ? page.annots->size() : 0, page.paper ? page.paper->c_str() : "(default)");
    }
    std::printf("activeLayout: %s\n", w.activeLayout ? std::to_string(*w.activeLayout).c_str() : "(absent)");
    std::printf("embeddedFonts: %zu\n", w.embeddedFonts ? w.embeddedFonts->size() : 0);
    std::printf("other top-level keys: %zu", w.extras.size());
    // The first key is preceded by the opening bracket and later ones by a comma: keys a and b
    // print as "2 (a, b)". With no keys the loop never runs, and the closing bracket is left out
    // too.
    const char* sep = " (";
    for (const auto& [key, value] : w.extras) {
        std::printf("%s%s", sep, key.c_str());
        sep = ", ";
    }
    std::printf("%s\n", w.extras.empty() ? "" : ")");

    // This view serves the printout only; main encodes w itself, so nothing derived here reaches
    // the saved file.
    FlowWorkspace analysis = FlowWorkspace::fromJSON(w);
    std::printf("samples with analysis data: %zu\n", analysis.files.size());
    for (const auto& [name, file] : analysis.files) {
        std::printf("  %s: %zu gates", name.c_str(), file.gates.size());
        if (file.spilloverNames) std::printf(", spillover over %zu channels", file.spilloverNames->size());
        std::printf("\n");
        // gateOrder sets the sequence and the map supplies the details. An id with no map entry is
        // skipped, and a gate missing from gateOrder is not listed, so the lines can differ in
        // number from the count printed above.
        for (const auto& id : file.gateOrder) {
            auto it = file.gates.find(id);
            if (it == file.gates.end()) continue;
            const GateObj& g = it->second;
            std::printf("    %s %s \"%s\"%s%s\n", g.id.c_str(), g.type.c_str(), g.name ? g.name->c_str() : g.id.c_str(),
                        g.parentId ? " under " : "", g.parentId ? g.parentId->c_str() : "");
        }
    }
    std::printf("channels with an axis transform: %zu\n", analysis.axisTrans.size());
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: orv-roundtrip IN OUT\n"
        "  reads the workspace IN, writes it back to OUT and prints what it holds\n";
    // Must precede the argument count check, since a lone switch would otherwise be rejected as
    // wrong usage.
    if (const auto done = base::cli::answerStandardSwitches("orv-roundtrip", kUsage, argc, argv)) return *done;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        // Wrong usage returns 2, while load and save failures return 1, so scripts can tell them
        // apart.
        return 2;
    }
    std::string error;
    auto bytes = base::readFile(argv[1], ToolSupport::kMaxWorkspaceBytes, &error);
    if (!bytes) {
        std::fprintf(stderr, "orv-roundtrip: %s\n", error.c_str());
        return 1;
    }
    Workspace w;
    try {
        w = RiduCodec::decode(*bytes);
    } catch (const coding::DecodingError& e) {
        std::fprintf(stderr, "orv-roundtrip: %s does not load: %s\n", argv[1], e.what());
        std::fprintf(stderr, "key path: %s\n", e.path.empty() ? "(top level)" : e.path.c_str());
        return 1;
    }
    report(w);
    std::string out;
    try {
        // The whole output is built in memory before OUT is written, so an encoding failure
        // returns without touching OUT.
        out = RiduCodec::encode(w);
    } catch (const JSONEncodeError& e) {
        std::fprintf(stderr, "orv-roundtrip: cannot save: %s\n", e.what());
        return 1;
    }
    if (!base::writeFileAtomically(argv[2], out, &error)) {
        std::fprintf(stderr, "orv-roundtrip: %s\n", error.c_str());
        return 1;
    }
    std::printf("saved %zu bytes to %s\n", out.size(), argv[2]);
    return 0;
}
