// ctest-labels: flowjo
// ctest-tools: fj-import statstable
// FlowJo workspaces over two real FCS files, converted by fj-import and
// counted by statstable, against a plain loop over the events. Also the
// fj-import report: the same bytes on any thread count.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace FlowJoFixtures;

// Fixed at build time by the ORV_TESTDATA_DIR definition. The .wsp workspace writes this folder
// into its sample locations, and the report is checked for the same path.
const fs::path kFcsFolder = fs::path(ORV_TESTDATA_DIR) / "fcs";
const fs::path kImport = testsupport::toolPath("fj-import");
const fs::path kStats = testsupport::toolPath("statstable");

// A gate as the plain loop reads it: on channels named as in the file.
struct PlainGate {
    std::string name;    // population name
    std::string parent;  // population name, "" for none
    // plainCounts treats a type other than "poly" and "range" as "rect", so a misspelt type would
    // be counted as a rectangle.
    std::string type;    // "rect", "range", "poly"
    // An empty y marks a gate on one channel: no second column is looked up and the event's y is
    // taken as 0.
    std::string x, y;
    // Both ends belong to the gate. A range reads x0 and x1 alone; a polygon ignores all four.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The last vertex joins back to the first, so the first is not repeated at the end.
    std::vector<std::pair<double, double>> poly;
};

// The order of the gates matters. A parent must stand before its children, as plainCounts looks
// its members up, and the workspace builders go by position: 0 is the root, 1 and 2 are its
// children, 3 is a second root.
struct SampleSpec {
    std::string file;      // in the test data
    // The .jo test uses this as the name of the link to the file and as the sample's row in the
    // CSV, so it may differ from the file's own name.
    std::string joName;    // the sample's $FIL
    std::vector<PlainGate> gates;
};

// Stands for a side without a bound, as in the Q gates, which lets the plain loop count a quadrant
// with the same comparison as a rectangle.
constexpr double kOpen = 1e12;

// Polygon edges are horizontal, vertical or of slope 2 through half-integer
// vertices, and rectangle bounds are half-integers on integer data or
// arbitrary decimals on logarithmic data: no event lies on a boundary, so
// the plain loop and the program cannot differ by how they treat one.
const std::vector<SampleSpec>& samples() {
    // Built on the first call and shared from then on; joGates copies the gates it changes.
    static const std::vector<SampleSpec> specs = {
        {"G11.fcs", "G11.fcs",
         {{"Cells", "", "poly", "FSC-A", "FSC-H", 0, 0, 0, 0,
           {{30000.5, 20000.5}, {400000.5, 20000.5}, {600000.5, 420000.5}, {200000.5, 420000.5}, {30000.5, 80000.5}}},
          {"Bright", "Cells", "rect", "BL1-A", "YL2-A", 1000.5, 1e6, 500.5, 3000.5, {}},
          {"Q", "Cells", "rect", "VL1-A", "SSC-A", 1000.5, kOpen, -kOpen, 300000.5, {}},
          {"Wide", "", "range", "FSC-W", "", 30.5, 80.5, 0, 0, {}}}},
        {"3FITC_4PE_004.fcs", "3FITC-4PEB.004.fcs",
         {{"Cells", "", "poly", "FSC-H", "SSC-H", 0, 0, 0, 0,
           {{100.5, 50.5}, {700.5, 50.5}, {900.5, 450.5}, {300.5, 450.5}}},
          {"Bright", "Cells", "rect", "FL1-H", "FL2-H", 20.123, 5000, 3.21, 800.7, {}},
          {"Q", "Cells", "rect", "FL1-H", "FL2-H", 50.5, kOpen, -kOpen, 100.25, {}},
          {"Wide", "", "range", "FSC-H", "", 200.5, 600.5, 0, 0, {}}}},
    };
    return specs;
}

// Even-odd rule: counts the edges that a ray from the point towards larger x crosses. For (500,
// 250) in the second sample's Cells, the left edge is at x = 200.25, behind the point, and the
// right edge at 800.25, ahead of it. One crossing, so the point is inside.
bool inPolygon(const std::vector<std::pair<double, double>>& poly, double x, double y) {
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too. With no
    // vertices, size() - 1 wraps around, but the loop does not run and j is never used.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const auto [xi, yi] = poly[i];
        const auto [xj, yj] = poly[j];
        // The first condition holds only when the ends lie on different sides of y. That skips
        // horizontal edges and keeps yj - yi from being zero in the division.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// Population name → count, over the file's events as the FCS reader gives them.
std::map<std::string, int64_t> plainCounts(const SampleSpec& spec, const std::vector<PlainGate>& gates) {
    const ParsedFCS fcs = FCSParser::parseFile(kFcsFolder / spec.file);
    auto column = [&](const std::string& name) -> const base::FloatColumn& {
        for (size_t k = 0; k < fcs.channels.size(); ++k)
            if (fcs.channels[k].n == name) return fcs.data[k];
        // A channel name that does not match stops the test here instead of passing as a count of
        // 0.
        throw std::runtime_error("no channel " + name + " in " + spec.file);
    };
    std::map<std::string, int64_t> counts;
    std::map<std::string, std::vector<bool>> members;
    for (const PlainGate& g : gates) {
        const base::FloatColumn& xs = column(g.x);
        const base::FloatColumn* ys = g.y.empty() ? nullptr : &column(g.y);
        std::vector<bool> in(static_cast<size_t>(fcs.tot));
        for (size_t e = 0; e < in.size(); ++e) {
            // An event outside the parent stays false, so counts are nested. at() throws if the
            // parent was not computed earlier in the list.
            if (!g.parent.empty() && !members.at(g.parent)[e]) continue;
            const double x = xs[e];
            const double y = ys ? static_cast<double>((*ys)[e]) : 0;
            if (g.type == "poly") in[e] = inPolygon(g.poly, x, y);
            else if (g.type == "range") in[e] = x >= g.x0 && x <= g.x1;
            else in[e] = x >= g.x0 && x <= g.x1 && y >= g.y0 && y <= g.y1;
        }
        // Counted before the move on the next line, which gives the flags away to members for the
        // gates below.
        counts[g.name] = std::count(in.begin(), in.end(), true);
        members[g.name] = std::move(in);
    }
    // The name of the column in which statstable puts the count of all events, so the tests
    // compare it like any population.
    counts["ungated"] = fcs.tot;
    return counts;
}

std::string xmlEscaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The ampersand and the characters below must be replaced one by one as read; a second
        // pass over the output would escape the new ampersands again.
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '"') out += "&quot;";
        else if (static_cast<unsigned char>(c) < 32) out += " ";
        else out += c;
    }
    return out;
}

// The file's own keywords, as FlowJo copies them into the workspace.
std::string keywordsOf(const std::string& text) {
    // An FCS TEXT segment names its delimiter by its first byte. "/$TOT/94569/" gives the pieces
    // "$TOT" and "94569"; text after the last delimiter is not kept.
    const char d = text[0];
    std::vector<std::string> pieces;
    std::string cur;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == d) {
            pieces.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    std::vector<std::pair<std::string, std::string>> kv;
    // Pieces alternate between keyword and value; a last keyword without a value is dropped.
    for (size_t k = 0; k + 1 < pieces.size(); k += 2) kv.emplace_back(xmlEscaped(pieces[k]), xmlEscaped(pieces[k + 1]));
    return keywords(kv);
}

std::string wspShape(const PlainGate& g) {
    if (g.type == "poly") return polygonGate(g.x, g.y, g.poly);
    if (g.type == "range") return rectangleGate(g.x, g.x0, g.x1);
    // Told by name, because its type is "rect" like Bright's. Only x0 and y1 are real bounds, and
    // they become the dividers. The two flags have to pick the quadrant the plain loop counts: x
    // above x0, y below y1.
    if (g.name == "Q") return quadrantGate(g.x, g.x0, g.y, g.y1, true, false);
    return rectangleGate(g.x, g.x0, g.x1, g.y, g.y0, g.y1);
}

std::string wspWorkspace() {
    std::string body = "<Transformations>";
    // The channels the polygons lie on. On a linear axis a polygon has the same straight edges in
    // display and in data space, so the plain loop can test it on the raw values.
    for (const char* linear : {"SSC-H", "FSC-H", "FSC-A"})
        body += std::string("<transforms:linear transforms:minRange=\"0\" transforms:maxRange=\"1048576\">"
                            "<data-type:parameter data-type:name=\"") + linear + "\"/></transforms:linear>";
    body += "</Transformations><SampleList>";
    for (size_t i = 0; i < samples().size(); ++i) {
        const SampleSpec& s = samples()[i];
        const auto& g = s.gates;
        // The counts 11, 22, 33 and 4 are invented. The report must repeat them as written, while
        // statstable must find the real ones from the events.
        const std::string children = population(g[1].name, wspShape(g[1]), "", attr("count", "22")) +
                                     population(g[2].name, wspShape(g[2]), "", attr("count", "33"));
        // "Ungated part" has a count but no shape, and Wide has a shape but no count. The first
        // must show up in the report with dashes in place of a gate.
        const std::string pops = population(g[0].name, wspShape(g[0]), children, attr("count", "11")) +
                                 population("Ungated part", "", "", attr("count", "4")) +
                                 population(g[3].name, wspShape(g[3]));
        // Sample IDs start at 1. The group and the layout below refer to them by fixed numbers, so
        // they must follow a change in the order of samples().
        body += sample(std::to_string(i + 1), "file:" + (kFcsFolder / s.file).string(),
                       keywordsOf(fcsTextSegment(kFcsFolder / s.file)), pops);
    }
    body += "</SampleList><Groups><GroupNode name=\"Both\"><Group><SampleRefs><SampleRef sampleID=\"1\"/>"
            "<SampleRef sampleID=\"2\"/></SampleRefs></Group></GroupNode></Groups>";
    body += "<LayoutEditor><Layout name=\"Overview\"><ChartData><DataLayer sampleID=\"1\" path=\"Cells\"/>"
            "<Graph type=\"Pseudocolor\"><Axis dimension=\"x\" name=\"FSC-A\"/><Axis dimension=\"y\" name=\"FSC-H\"/>"
            "</Graph></ChartData></Layout></LayoutEditor>";
    return workspace(body);
}

// The .jo keeps rectangles and polygons only, in one chain per sample.
std::vector<PlainGate> joGates(const SampleSpec& s) {
    // Drops Q and Wide, leaving Bright inside Cells. These are copies, so the specs the .wsp test
    // uses stay as they are.
    std::vector<PlainGate> gates = {s.gates[0], s.gates[1]};
    if (s.file == "3FITC_4PE_004.fcs") {
        // Scatter heights on a logarithmic axis here: a rectangle is the same
        // in data and display space, a polygon would not be.
        gates[0] = {"Cells", "", "rect", "FSC-H", "SSC-H", 200.5, 800.5, 50.5, 700.5, {}};
    }
    for (PlainGate& g : gates) {
        // Vertices are stored as 32-bit floats.
        for (double* v : {&g.x0, &g.x1, &g.y0, &g.y1}) *v = static_cast<float>(*v);
        // The bindings are references, so this rounds the stored vertices. Half-integers of this
        // size are exact as floats and do not change; a bound such as 3.21 above does, and the
        // plain loop must use the rounded value.
        for (auto& [x, y] : g.poly) x = static_cast<float>(x), y = static_cast<float>(y);
    }
    return gates;
}

std::string joWorkspace() {
    JoBuilder b;
    b.zeros(32);
    for (const SampleSpec& s : samples()) {
        for (const PlainGate& g : joGates(s)) {
            std::vector<std::pair<float, float>> pts;
            if (g.type == "poly") {
                for (const auto& [x, y] : g.poly) pts.emplace_back(static_cast<float>(x), static_cast<float>(y));
            } else {
                // The four corners in order around the rectangle, as the gate is stored as a list
                // of vertices.
                pts = {{static_cast<float>(g.x0), static_cast<float>(g.y0)}, {static_cast<float>(g.x1), static_cast<float>(g.y0)},
                       {static_cast<float>(g.x1), static_cast<float>(g.y1)}, {static_cast<float>(g.x0), static_cast<float>(g.y1)}};
            }
            b.zeros(20);
            b.gate(g.type == "poly" ? "Tply" : "Tpy4", g.name, g.x, g.y, pts);
        }
        b.zeros(16);
        // Follows the gates of its sample: the report must list jg0 and jg1 under G11.fcs, whose
        // TEXT comes after them.
        b.segmentBytes(fcsTextSegment(kFcsFolder / s.file));
    }
    joPage(b, {{.sample = "G11.fcs", .population = "Cells/Bright", .w = 200, .h = 200, .xChan = "BL1-A", .yChan = "YL2-A"},
               {.text = true, .x = 0, .y = 220, .w = 100, .h = 20, .body = "Two real samples", .fontSize = 10}},
           "Page");
    return b.bytes;
}

// Sample → column → value of statstable's CSV.
std::map<std::string, std::map<std::string, std::string>> parseCsv(std::string text) {
    // Left in place, the byte order mark would shift the first cell, as the loop below expects a
    // line to start with a quote.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        // Needs every cell quoted and no quote inside one. For "Sample","ungated" the first
        // closing quote is at 7, so the cell is the 6 characters from 1, and i moves to 9, the
        // next opening quote.
        for (size_t i = 0; i < line.size();) {
            const size_t close = line.find('"', i + 1);
            cells.push_back(line.substr(i + 1, close - i - 1));
            i = close + 2;
        }
        rows.push_back(cells);
    }
    std::map<std::string, std::map<std::string, std::string>> table;
    // Row 0 holds the column names and cell 0 the sample. Empty text gives an empty table, without
    // touching rows[0].
    for (size_t r = 1; r < rows.size(); ++r)
        for (size_t c = 1; c < rows[r].size() && c < rows[0].size(); ++c) table[rows[r][0]][rows[0][c]] = rows[r][c];
    return table;
}

class FlowJoEndToEnd : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        // A missing tool or data file fails the test before its body runs, rather than skipping
        // it.
        for (const fs::path& tool : {kImport, kStats})
            ASSERT_TRUE(fs::exists(tool)) << tool << " is not built; build the fj-import and statstable targets";
        for (const SampleSpec& s : samples())
            ASSERT_TRUE(fs::exists(kFcsFolder / s.file)) << "test data " << kFcsFolder / s.file << " is missing";
        prepare(kImport);
    }

    // Converts on one and on eight threads (the same report both times) and
    // counts with statstable.
    std::map<std::string, std::map<std::string, std::string>> convertAndCount(const std::string& in,
                                                                              const fs::path& fcsFolder,
                                                                              std::string& report) {
        // The name has no extension, so the importer has to tell .wsp from .jo by the content.
        write(dir / "in", in);
        const testsupport::RunResult one =
            testsupport::run(kImport, {(dir / "in").string(), (dir / "one.orv").string(), "--threads", "1"});
        const testsupport::RunResult eight =
            testsupport::run(kImport, {(dir / "in").string(), (dir / "eight.orv").string(), "--threads", "8"});
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
        // failed conversion goes on to an empty table, and the callers stop at their own ASSERT.
        EXPECT_EQ(one.exitCode, 0) << one.err;
        EXPECT_EQ(one.out, eight.out);
        // The written workspace has to match byte for byte too, so counting from one.orv below
        // speaks for both runs.
        EXPECT_EQ(base::readFile(dir / "one.orv"), base::readFile(dir / "eight.orv"));
        report = one.out;
        const testsupport::RunResult stats =
            testsupport::run(kStats, {(dir / "one.orv").string(), fcsFolder.string(), (dir / "c.csv").string(), "count"});
        EXPECT_EQ(stats.exitCode, 0) << stats.err;
        return parseCsv(base::readFile(dir / "c.csv").value_or(""));
    }
};

TEST_F(FlowJoEndToEnd, WspCountsEqualAPlainLoop) {
    std::string report;
    const auto table = convertAndCount(wspWorkspace(), kFcsFolder, report);
    for (const SampleSpec& s : samples()) {
        const std::map<std::string, int64_t> expected = plainCounts(s, s.gates);
        // Stops here for a missing sample, as at() below would throw.
        ASSERT_TRUE(table.count(s.file)) << s.file;
        for (const auto& [population, count] : expected)
            EXPECT_EQ(table.at(s.file).at(population), std::to_string(count)) << s.file << " " << population;
        // Guards against gates that hold nothing or everything, for which equal counts would prove
        // little.
        EXPECT_GT(expected.at("Bright"), 0) << s.file;
        EXPECT_LT(expected.at("Bright"), expected.at("Cells")) << s.file;
    }
    EXPECT_NE(report.find("kind: wsp\nprogress: 0 0.05 0.1 0.15 0.65 0.7 0.72 0.75 0.8 0.95 1\n"), std::string::npos)
        << report;
    // IDs are built from sample and gate positions: s0g1 is the second gate of the first sample,
    // under s0g0. 22 is the count written in the workspace.
    EXPECT_NE(report.find("  G11.fcs\ts0g1\ts0g0\trect\tCells/Bright\t22\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  G11.fcs\t-\t-\t-\tUngated part\t4\n"), std::string::npos) << report;
    // Q has to come back as a quadrant, not as the plain rectangle that the loop counts.
    EXPECT_NE(report.find("  3FITC_4PE_004.fcs\ts1g2\ts1g0\tquad\tCells/Q\t33\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  Both: G11.fcs, 3FITC_4PE_004.fcs\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  folder: " + kFcsFolder.string() + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  lay0\tOverview\tpaper 794x1123\tprint scale 100\titems 1\ttexts 0\n"), std::string::npos)
        << report;
}

TEST_F(FlowJoEndToEnd, JoCountsEqualAPlainLoop) {
    // The .jo names its samples by $FIL; the files are found under those
    // names through links to the test data.
    fs::create_directories(dir / "fcs");
    // Needed for the second sample, whose $FIL differs from its file name: statstable looks in
    // this folder for the name the workspace gives.
    for (const SampleSpec& s : samples()) fs::create_symlink(kFcsFolder / s.file, dir / "fcs" / s.joName);
    std::string report;
    const auto table = convertAndCount(joWorkspace(), dir / "fcs", report);
    for (const SampleSpec& s : samples()) {
        // Counts the gates as joGates changed them, since that is what the .jo contains.
        const std::map<std::string, int64_t> expected = plainCounts(s, joGates(s));
        ASSERT_TRUE(table.count(s.joName)) << s.joName;
        for (const auto& [population, count] : expected)
            EXPECT_EQ(table.at(s.joName).at(population), std::to_string(count)) << s.joName << " " << population;
        EXPECT_GT(expected.at("Bright"), 0) << s.file;
    }
    EXPECT_NE(report.find("kind: jo\nprogress: 0.05 0.2 0.4 0.6 0.9 1\n"), std::string::npos) << report;
    // The last column is a dash because joWorkspace writes no counts.
    EXPECT_NE(report.find("  G11.fcs\tjg1\tjg0\trect\tCells/Bright\t-\n"), std::string::npos) << report;
    EXPECT_NE(report.find("  G11.fcs\tjg0\t-\tpoly\tCells\t-\n"), std::string::npos) << report;
    EXPECT_NE(report.find("channels: Time, FSC-A, SSC-A, BL1-A, YL2-A, VL1-A, FSC-H, SSC-H, FSC-W, SSC-W\n"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("  lay0\tPage\tpaper 794x1123\tprint scale -\titems 1\ttexts 1\n"), std::string::npos)
        << report;
}

TEST_F(FlowJoEndToEnd, ErrorsAndUndecodableResults) {
    write(dir / "bad.jo", "FlowJo but no sample");
    testsupport::RunResult r = testsupport::run(kImport, {(dir / "bad.jo").string(), (dir / "out.orv").string()});
    EXPECT_EQ(r.exitCode, 1);
    // The message says that not one sample (embedded FCS TEXT) was found. No output file may be
    // left behind.
    EXPECT_NE(r.err.find("サンプル(埋め込み FCS TEXT)が1件も見つからない"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.orv"));
    // Valid JSON with a number under "layouts". It must end with exit code 2 and an error that
    // names the key.
    write(dir / "odd.orv", "{\"layouts\": 5}");
    r = testsupport::run(kImport, {(dir / "odd.orv").string(), (dir / "out.orv").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("key path: layouts"), std::string::npos) << r.err;
    // The output path is missing. The exit code is the same as for the result above that could not
    // be decoded.
    r = testsupport::run(kImport, {(dir / "odd.orv").string()});
    EXPECT_EQ(r.exitCode, 2);  // a usage error
}

}  // namespace
