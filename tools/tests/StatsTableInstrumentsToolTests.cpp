// ctest-labels: gating fcs analysis
// ctest-tools: orv-analysis statstable
// Real files of three instruments in one workspace, gated by orv-analysis and
// tabled by statstable: every cell of the table is held to numpy reading the
// files' bytes (tools/fcs-stats-numpy.py), by channel name. The instruments
// list their channels in other orders (one writes Time first, the others
// FSC-H first), and each sample holds gates the others lack.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/fcs/tests/FCSTestNumpy.h"
#include "base/FileIO.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/JSONValue.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::RunResult;

const fs::path kAnalysis = testsupport::toolPath("orv-analysis");
const fs::path kStatsTable = testsupport::toolPath("statstable");
const fs::path kNumpyStats = fs::path(ORV_SOURCE_DIR) / "tools" / "fcs-stats-numpy.py";

// The files in the order the table lists them (add takes a folder's files in
// name order): the first, the reference, writes FSC-H first; G11 writes Time
// first and FSC-H seventh.
const std::vector<std::string> kFiles = {"3FITC_4PE_004.fcs", "G11.fcs", "data1.fcs"};

// One gate of the recipe, in the recipe's words and numpy's.
struct Gate {
    std::string sample;
    std::string path;  // parent path, "/", name
    std::string type;  // rect or range
    std::string x, y;  // $PnN
    double x0, x1, y0 = 0, y1 = 0;
};

// Bounds end in .5 or .37, so that no integer value and hardly a float lies
// on one. Cells is in every sample; Cells/High only in G11 (the second);
// Big only in data1, at the root.
const std::vector<Gate> kGates = {
    {"3FITC_4PE_004.fcs", "Cells", "rect", "FSC-H", "SSC-H", 200.5, 800.5, 100.5, 700.5},
    {"G11.fcs", "Cells", "rect", "FSC-H", "SSC-H", 50000.37, 400000.37, 50000.37, 600000.37},
    {"data1.fcs", "Cells", "rect", "FSC-H", "SSC-H", 150.5, 600.5, 80.5, 500.5},
    {"G11.fcs", "Cells/High", "range", "SSC-H", "", 200000.37, 600000.37},
    {"data1.fcs", "Big", "range", "FSC-H", "", 300.5, 900.5},
};

std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

std::string recipe() {
    // Linear scales: the gates' bounds are then plain channel values for numpy.
    std::string text = "add fcs\n";
    for (const char* channel : {"FSC-H", "SSC-H", "FSC-Height", "SSC-Height"})
        text += std::string("axis ") + channel + " linear\n";
    // A group of its own for each sample: a gate drawn with all samples
    // active would be copied into the others.
    for (const std::string& file : kFiles) text += "group " + file + " " + file + "\n";
    for (const Gate& g : kGates) {
        const auto at = std::find(kFiles.begin(), kFiles.end(), g.sample) - kFiles.begin();
        text += "activate " + std::to_string(at + 1) + "\n";
        const size_t slash = g.path.rfind('/');
        const std::string name = slash == std::string::npos ? g.path : g.path.substr(slash + 1);
        text += g.type + " " + g.sample + " " + g.x + (g.type == "rect" ? " " + g.y : "") + " " + number(g.x0) + " " +
                number(g.x1);
        if (g.type == "rect") text += " " + number(g.y0) + " " + number(g.y1);
        text += " name=" + name;
        if (slash != std::string::npos) text += " parent=" + g.path.substr(0, slash);
        text += "\n";
    }
    return text;
}

std::string numpyRequest() {
    std::string out = "{\"samples\":{";
    for (size_t i = 0; i < kFiles.size(); ++i) {
        const std::string& file = kFiles[i];
        out += std::string(i ? "," : "") + "\"" + file + "\":{\"path\":\"" + fcstest::realFilePath(file).string() +
               "\",\"channels\":[\"FSC-H\",\"SSC-H\"],\"gates\":[";
        bool first = true;
        for (const Gate& g : kGates) {
            if (g.sample != file) continue;
            out += std::string(first ? "" : ",") + "{\"path\":\"" + g.path + "\",\"type\":\"" + g.type +
                   "\",\"x\":\"" + g.x + "\",\"x0\":" + number(g.x0) + ",\"x1\":" + number(g.x1);
            if (g.type == "rect") out += ",\"y\":\"" + g.y + "\",\"y0\":" + number(g.y0) + ",\"y1\":" + number(g.y1);
            out += "}";
            first = false;
        }
        out += "]}";
    }
    return out + "}}";
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, any = false;
    size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    if (any) rows.back().push_back(field);
    return rows;
}

// A cell's text holds numpy's value to the digits it shows: within half a
// unit of its last digit.
::testing::AssertionResult showsValue(const std::string& cell, double expected) {
    char* end = nullptr;
    const double shown = std::strtod(cell.c_str(), &end);
    if (cell.empty() || *end != '\0') return ::testing::AssertionFailure() << "not a number: \"" << cell << "\"";
    const size_t point = cell.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(cell.size() - point - 1);
    const double halfUnit = 0.5 * std::pow(10.0, -decimals) * (1 + 1e-9);
    if (std::fabs(shown - expected) <= halfUnit) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << cell << "\" shows " << shown << ", numpy gives " << expected;
}

class StatsTableInstruments : public testsupport::ToolTestFixture {
protected:
    void SetUp() override {
        prepare(kAnalysis);
        if (IsSkipped() || HasFatalFailure()) return;
        ORV_REQUIRE(fs::exists(kStatsTable), "statstable is not built; build the statstable target");
        REQUIRE_NUMPY();
        if (IsSkipped() || HasFatalFailure()) return;
        fs::create_directories(dir / "fcs");
        for (const std::string& file : kFiles) {
            const fs::path real = fcstest::realFilePath(file);
            ORV_REQUIRE(fs::exists(real), real.string() + " is missing (ORV_TESTDATA_DIR)");
            if (IsSkipped() || HasFatalFailure()) return;
            // Read in place: the folder the recipe adds holds links only.
            fs::create_symlink(real, dir / "fcs" / file);
        }
    }

    // Runs the recipe into w.orv and numpy on the same gates.
    void gateAll() {
        std::ofstream(dir / "recipe.txt") << recipe();
        const RunResult made = analysis("-", "recipe.txt", "w.orv");
        ASSERT_EQ(made.exitCode, 0) << made.both();
        numpy = numpyStats(numpyRequest());
    }

    RunResult analysis(const std::string& in, const std::string& script, const std::string& out) {
        return testsupport::run(kAnalysis, {in == "-" ? in : (dir / in).string(), (dir / script).string(),
                                            (dir / out).string()});
    }

    JSONValue numpyStats(const std::string& request) {
        std::ofstream(dir / "request.json") << request;
        const RunResult reference =
            testsupport::run(fcstest::pythonWithNumpy(), {kNumpyStats.string(), (dir / "request.json").string()});
        EXPECT_EQ(reference.exitCode, 0) << reference.both();
        JSONValue parsed = parseJSON(reference.out);
        EXPECT_TRUE(parsed.ifObject()) << reference.out;
        return parsed;
    }

    std::vector<std::vector<std::string>> table(const std::string& kind) {
        const RunResult r = testsupport::run(
            kStatsTable, {(dir / "w.orv").string(), (dir / "fcs").string(), (dir / (kind + ".csv")).string(), kind});
        EXPECT_EQ(r.exitCode, 0) << r.both();
        return parseCsv(base::readFile(dir / (kind + ".csv")).value_or(""));
    }

    // numpy's entry of a sample's population, null when the sample lacks it.
    const JSONValue* population(const std::string& sample, const std::string& path) const {
        const auto* samples = numpy.ifObject();
        const JSONValue* s = samples ? samples->find(sample) : nullptr;
        const auto* pops = s ? s->ifObject() : nullptr;
        return pops ? pops->find(path) : nullptr;
    }

    JSONValue numpy;
};

// The populations of all three samples, in the table's order: the
// reference's, then those later samples add.
const std::vector<std::pair<std::string, std::string>> kColumns = {
    {"ungated", "ungated"}, {"Cells", "Cells"}, {"High", "Cells/High"}, {"Big", "Big"}};

TEST_F(StatsTableInstruments, CountsOfEveryPopulationOfEverySampleEqualNumpy) {
    ASSERT_NO_FATAL_FAILURE(gateAll());
    const auto rows = table("count");
    ASSERT_EQ(rows.size(), 1 + kFiles.size());
    std::vector<std::string> header = {"Sample"};
    for (const auto& [name, path] : kColumns) header.push_back(name);
    EXPECT_EQ(rows[0], header);
    for (size_t i = 0; i < kFiles.size(); ++i) {
        SCOPED_TRACE(kFiles[i]);
        ASSERT_EQ(rows[1 + i].size(), header.size());
        EXPECT_EQ(rows[1 + i][0], kFiles[i]);
        for (size_t j = 0; j < kColumns.size(); ++j) {
            const JSONValue* pop = population(kFiles[i], kColumns[j].second);
            if (!pop) {
                EXPECT_EQ(rows[1 + i][1 + j], "-") << kColumns[j].second;
                continue;
            }
            const JSONValue* count = pop->ifObject() ? pop->ifObject()->find("count") : nullptr;
            ASSERT_TRUE(count && count->ifNumber());
            EXPECT_EQ(rows[1 + i][1 + j], std::to_string(static_cast<int64_t>(*count->ifNumber())))
                << kColumns[j].second;
        }
    }
    // Each sample's own gates hold events: a population of none would prove little.
    for (const Gate& g : kGates) {
        const JSONValue* count = population(g.sample, g.path)->ifObject()->find("count");
        EXPECT_GT(*count->ifNumber(), 100) << g.sample << " " << g.path;
    }
}

TEST_F(StatsTableInstruments, ValueStatisticsReadEachSamplesChannelOfTheColumnsName) {
    // The channel columns by population path and $PnN; Cells and High are
    // headed as the reference and G11 name their channels, Big as data1
    // does (its stain label).
    struct Column {
        std::string path, channel;
    };
    const std::vector<Column> columns = {
        {"Cells", "FSC-H"}, {"Cells", "SSC-H"}, {"Cells/High", "SSC-H"}, {"Big", "FSC-H"}};
    ASSERT_NO_FATAL_FAILURE(gateAll());
    for (const char* kind : {"median", "mean", "sd", "geomean"}) {
        SCOPED_TRACE(kind);
        const auto rows = table(kind);
        ASSERT_EQ(rows.size(), 2 + kFiles.size());
        const std::vector<std::string> header = {"Sample", "ungated", "Cells", "", "High", "Big"};
        const std::vector<std::string> channels = {"", "", "FSC-H", "SSC-H", "SSC-H", "FSC-Height"};
        EXPECT_EQ(rows[0], header);
        EXPECT_EQ(rows[1], channels);
        for (size_t i = 0; i < kFiles.size(); ++i) {
            SCOPED_TRACE(kFiles[i]);
            const std::vector<std::string>& row = rows[2 + i];
            ASSERT_EQ(row.size(), channels.size());
            EXPECT_EQ(row[1], "-");  // no channel for all events
            for (size_t j = 0; j < columns.size(); ++j) {
                const JSONValue* pop = population(kFiles[i], columns[j].path);
                const std::string& cell = row[2 + j];
                if (!pop) {
                    EXPECT_EQ(cell, "-") << columns[j].path;
                    continue;
                }
                const JSONValue* value = pop->ifObject()->find(columns[j].channel)->ifObject()->find(kind);
                ASSERT_TRUE(value && value->ifNumber()) << columns[j].path;
                EXPECT_TRUE(showsValue(cell, *value->ifNumber())) << columns[j].path << " " << columns[j].channel;
            }
        }
    }
}

// A scale set by the channel's short name (SSC-A) is the scale of channel SSC
// in the model, as it is in the saved workspace: the listing, the reopened
// workspace and statstable count one number, whichever name the recipe uses.
// A polygon's edges are straight on the scales it is tested on, so the
// count tells a linear SSC from the default logarithmic one.
TEST_F(StatsTableInstruments, AScaleSetByEitherNameCountsTheSameEverywhere) {
    const JSONValue reference = numpyStats(
        "{\"samples\":{\"G11.fcs\":{\"path\":\"" + fcstest::realFilePath("G11.fcs").string() +
        "\",\"gates\":[{\"path\":\"Cells\",\"type\":\"poly\",\"x\":\"FSC-A\",\"y\":\"SSC-A\","
        "\"points\":[[50000.37,20000.37],[700000.37,60000.37],[150000.37,700000.37]]}]}}}");
    const JSONValue* cells = reference.ifObject()->find("G11.fcs")->ifObject()->find("Cells");
    const double* numpyCount = cells->ifObject()->find("count")->ifNumber();
    ASSERT_TRUE(numpyCount);
    const auto countIn = [](const std::string& listing) -> std::string {
        const size_t at = listing.find("name=\"Cells\"");
        if (at == std::string::npos) return "<no Cells gate>";
        const size_t count = listing.find(" count=", at);
        return listing.substr(count + 7, listing.find('\n', count) - count - 7);
    };
    fs::create_directories(dir / "g11");
    fs::create_symlink(fcstest::realFilePath("G11.fcs"), dir / "g11" / "G11.fcs");
    for (const char* channel : {"SSC-A", "SSC"}) {
        SCOPED_TRACE(channel);
        std::ofstream(dir / "recipe.txt") << "add g11\naxis " << channel << " linear\n"
                                          << "poly G11.fcs FSC-A SSC-A 50000.37 20000.37 700000.37 60000.37 "
                                             "150000.37 700000.37 name=Cells\n";
        const RunResult made = analysis("-", "recipe.txt", "w.orv");
        ASSERT_EQ(made.exitCode, 0) << made.both();
        std::ofstream(dir / "empty.txt") << "";
        const RunResult reopened = analysis("w.orv", "empty.txt", "again.orv");
        ASSERT_EQ(reopened.exitCode, 0) << reopened.both();
        const RunResult tabled = testsupport::run(
            kStatsTable, {(dir / "w.orv").string(), (dir / "g11").string(), (dir / "count.csv").string()});
        ASSERT_EQ(tabled.exitCode, 0) << tabled.both();
        const auto rows = parseCsv(base::readFile(dir / "count.csv").value_or(""));
        ASSERT_EQ(rows.size(), 2u);
        ASSERT_EQ(rows[0], (std::vector<std::string>{"Sample", "ungated", "Cells"}));
        const std::string expected = std::to_string(static_cast<int64_t>(*numpyCount));
        EXPECT_EQ(countIn(made.out), expected) << "listing";
        EXPECT_EQ(countIn(reopened.out), expected) << "reopened workspace";
        EXPECT_EQ(rows[1][2], expected) << "statstable";
    }
}

}  // namespace
