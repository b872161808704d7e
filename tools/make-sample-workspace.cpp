// make-sample-workspace OUT
// Writes the synthetic sample workspace bundled in samples/: two samples with a
// small gate tree, one page with plots, text and shapes, and a key from a newer
// version of the program that must survive a load and a save.

#include <cstdio>

#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"

namespace {

// Builds one workspace in memory from fixed values and writes its encoded form to the path given
// as the sole argument. Small builders return a filled gate, annotation or plot, one function
// joins gates and a spillover matrix into a sample's analysis, and main puts the page in typed
// fields and the samples, groups and settings in the extras. The parts refer to each other by
// plain strings: the plots name gates g1 and g2 of sample1.fcs, so an id or file name has to
// change everywhere it is used.
GateObj rectGate(std::string id, std::optional<std::string> parent, std::string name, double x0, double x1,
                 double y0, double y1, std::string color) {
    GateObj g;
    g.id = std::move(id);
    g.parentId = std::move(parent);
    g.xChan = 0;
    g.yChan = 1;
    g.type = "rect";
    g.geom.x0 = x0;
    g.geom.x1 = x1;
    g.geom.y0 = y0;
    g.geom.y1 = y1;
    g.color = std::move(color);
    g.name = std::move(name);
    return g;
}

// The second sample has the same gates under ids of its own (so that tools
// match populations by their name paths), and lacks the first sample's
// "Large cells".
FileWs sampleAnalysis(bool second) {
    FileWs f;
    // The prefix gives g1, g2, g3 for the first sample and h1, h2, h3 for the second; parent ids
    // use it too, so a tree never points into the other sample.
    std::string p = second ? "h" : "g";
    GateObj cells = rectGate(p + "1", std::nullopt, "Cells", 20000, 240000, 5000, 200000, "#1565c0");
    GateObj poly;
    poly.id = p + "2";
    poly.parentId = p + "1";
    poly.xChan = 2;
    poly.yChan = 3;
    poly.type = "poly";
    // Corners as (x, y) pairs. The CD3 and CD4 medians that make-sample-fcs draws for this subset,
    // 4000 and 5000, fall inside; the unstained medians of 40 fall below the 100 corner.
    poly.geom.poly = std::vector<std::vector<double>>{{100, 100}, {9000, 200}, {12000, 8000}, {300, 11000}};
    poly.color = "#c62828";
    poly.name = "CD3+ CD4+";
    GateObj range;
    range.id = p + "3";
    range.parentId = p + "1";
    range.xChan = 4;
    range.type = "range";
    range.geom.x0 = 500;
    range.geom.x1 = 50000;
    range.name = "CD8 high";
    // The map finds a gate by id and gateOrder fixes the sequence, so a gate has to be entered in
    // both, as is done for g4 below.
    f.gates = {{cells.id, cells}, {poly.id, poly}, {range.id, range}};
    f.gateOrder = {cells.id, poly.id, range.id};
    if (!second) {
        // Takes the bounds of Cells but moves the left edge from 20000 to 120000, so it lies
        // wholly inside its parent.
        GateObj large = rectGate("g4", std::string("g1"), "Large cells", 120000, 240000, 5000, 200000, "#6a1b9a");
        f.gates.emplace(large.id, large);
        f.gateOrder.push_back(large.id);
    }
    // The names give the order of rows and columns: 1000 units of FL1-A dye read as 120 in FL2-A,
    // and 1000 of FL2-A as 30 in FL1-A.
    f.spilloverNames = std::vector<std::string>{"FL1-A", "FL2-A"};
    f.spilloverMat = std::vector<std::vector<double>>{{1, 0.12}, {0.03, 1}};
    return f;
}

Annotation textBox() {
    Annotation a;
    a.id = "a1";
    a.type = "text";
    a.x = 60;
    a.y = 40;
    a.w = 420;
    a.h = 40;
    a.text = "Figure 1. T-cell subsets";
    a.html = "<b>Figure 1.</b> T-cell subsets";
    a.size = 14;
    a.color = "#202020";
    return a;
}

// Frames both plots with a margin of 20: they cover x 70 to 730 and y 120 to 440, the frame x 50
// to 750 and y 100 to 460.
Annotation rectangle() {
    Annotation a;
    a.id = "a2";
    a.type = "rect";
    a.x = 50;
    a.y = 100;
    a.w = 700;
    a.h = 360;
    a.color = "#9e9e9e";
    a.size = 1.5;
    a.lineDash = "longDash";
    return a;
}

Annotation arrow() {
    Annotation a;
    a.id = "a3";
    a.type = "arrow";
    a.x = 420;
    a.y = 560;
    a.x2 = 330;
    a.y2 = 480;
    a.color = "#c62828";
    a.size = 2;
    a.arrowStyle = "classic";
    return a;
}

PlotItem plot(std::string id, std::string file, std::string pop, int64_t x, int64_t y, std::string kind, double left) {
    PlotItem p;
    p.id = std::move(id);
    // The sample's file name is recorded with the plot, as the program does
    // when it makes one.
    p._fname = file;
    // Moves from file, so it must stay after the copy into _fname; in the other order the copy
    // would read a moved-from string.
    p.fileId = std::move(file);
    p.popId = std::move(pop);
    p.xChan = x;
    p.yChan = y;
    p.graphType = std::move(kind);
    p.x = left;
    p.y = 120;
    p.w = 320;
    p.h = 320;
    p.showPct = true;
    p.showGateNames = true;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: make-sample-workspace OUT\n"
        "  writes the bundled sample workspace to OUT\n";
    if (const auto done = base::cli::answerStandardSwitches("make-sample-workspace", kUsage, argc, argv)) return *done;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Workspace w;
    w.version = 7;
    w.activeLayout = 0;
    Layout page;
    page.id = "lay1";
    page.name = "Layout 1";
    page.paper = "794x1123";
    page.items = std::vector<PlotItem>{plot("p1", "sample1.fcs", "g1", 0, 1, "pseudo", 70),
                                       plot("p2", "sample1.fcs", "g2", 2, 3, "contour", 410)};
    page.annots = std::vector<Annotation>{textBox(), rectangle(), arrow()};
    w.layouts = std::vector<Layout>{page};

    JSONObject files;
    files.set("sample1.fcs", RiduWrite::fileEntry(sampleAnalysis(false)));
    files.set("sample2.fcs", RiduWrite::fileEntry(sampleAnalysis(true)));
    w.extras.set("files", JSONValue(std::move(files)));
    w.extras.set("fileNames", JSONValue::Array{"sample1.fcs", "sample2.fcs"});
    w.extras.set("fcsFolder", JSONValue());
    RiduWrite::GroupInfo all{"All Samples", true, {}, std::nullopt};
    RiduWrite::GroupInfo treated{"Treated", false, {"sample2.fcs"}, std::string("#2e7d32")};
    w.extras.set("groups", RiduWrite::groupEntry({all, treated}));
    JSONObject settings = RiduWrite::settingsEntries({{"FSC-A", "linear"}, {"FL1-A", "biex"}},
                                                     {{"FL1-A", {{"fjPos", 4.5}, {"fjWidth", -10}}}}, {}, 1.0,
                                                     false, false, std::nullopt);
    // Settings are spread over the top level of the extras, beside files and groups, not nested
    // under a key of their own.
    for (const auto& [key, value] : settings) w.extras.set(key, value);
    // A key this version does not know: it is carried through untouched.
    JSONObject future;
    future.set("note", "written by a newer version");
    future.set("level", 2);
    w.extras.set("futureSettings", JSONValue(std::move(future)));

    std::string error;
    if (!base::writeFileAtomically(argv[1], RiduCodec::encode(w), &error)) {
        std::fprintf(stderr, "make-sample-workspace: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
