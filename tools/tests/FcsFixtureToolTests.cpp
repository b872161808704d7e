// ctest-labels: shell fcs
// ctest-tools: fcs-fixture
// Runs fcs-fixture: the fixed sample of the scenario fixtures byte for byte
// and read back, and the descriptions it refuses.

#include <gtest/gtest.h>

#include "VeziDova/fcs/FCSParser.h"
#include "base/FileIO.h"
#include "testsupport/ToolRunner.h"
#include "testsupport/ToolTestFixture.h"

namespace fs = std::filesystem;

namespace {

const fs::path kTool = testsupport::toolPath("fcs-fixture");

class FcsFixtureTool : public testsupport::ToolTestFixture {
protected:
    void SetUp() override { prepare(kTool); }
};

std::string fixedSetSpec() {
    std::string events;
    for (int i = 0; i < 200; ++i) {
        const double d = i / 200.0;
        char row[128];
        std::snprintf(row, sizeof row, "%s[%.17g,%.17g,%.17g]", i ? "," : "", d * 200000,
                      d < 0.5 ? d * 100 : d * 200000 + 20000, d * 50000);
        events += row;
    }
    return R"({"channels":[{"name":"FSC-A","range":262144},{"name":"CD3-A","range":262144},)"
           R"({"name":"CD8-A","range":262144}],"events":[)" +
           events + R"(],"spillover":[[1,0.05,0.02],[0.03,1,0.04],[0.01,0.02,1]]})";
}

TEST_F(FcsFixtureTool, FixedSampleByteForByte) {
    write(dir / "spec.json", fixedSetSpec());
    const auto r = testsupport::run(kTool, {(dir / "spec.json").string(), (dir / "A.fcs").string()});
    ASSERT_EQ(r.exitCode, 0) << r.both();
    const auto bytes = base::readFile(dir / "A.fcs");
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 2678u);
    EXPECT_EQ(bytes->substr(0, 58), "FCS3.0          58     277     278    2677       0       0");
    const ParsedFCS parsed = FCSParser::parse(*bytes);
    EXPECT_EQ(parsed.tot, 200);
    ASSERT_TRUE(parsed.spill);
    EXPECT_EQ(parsed.spill->mat[0], (std::vector<double>{1, 0.05, 0.02}));
    EXPECT_EQ(parsed.data[1][150], 170000.0f);
}

TEST_F(FcsFixtureTool, RefusesWhatTheWriterCannotHold) {
    struct Case {
        const char* name;
        std::string spec;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"not json", "{", "spec.json"},
        {"no channels", R"({"events":[]})", "\"channels\""},
        {"huge range", R"({"channels":[{"name":"X","range":1e300}]})", "not a finite 64-bit"},
        {"value past float", R"({"channels":[{"name":"X"}],"events":[[1e39]]})", "32-bit float"},
        {"text value", R"({"channels":[{"name":"X"}],"events":[["1"]]})", "not a finite number"},
        {"slash in name", R"({"channels":[{"name":"a/b"}]})", "delimiter"},
        {"spill shape", R"({"channels":[{"name":"X"}],"spillover":[[1,2]]})", "channels × channels"},
    };
    for (const Case& c : cases) {
        write(dir / "spec.json", c.spec);
        const auto r = testsupport::run(kTool, {(dir / "spec.json").string(), (dir / "out.fcs").string()});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.fcs")) << c.name;
    }
    EXPECT_EQ(testsupport::run(kTool, {"only-one"}).exitCode, 2);
}

}  // namespace
