// ctest-labels: fcs-trust
// A workspace whose gates carry a text or a polygon far beyond any real one
// is refused with a message naming the gate; texts and polygons up to the
// limits, and the large data a workspace legitimately holds, still read.
#include <gtest/gtest.h>

#include <string>

#include "base/AppLocalization.h"
#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/Workspace.h"

namespace {

// One sample "s1.fcs" with one gate "g1" whose fields are given as JSON text.
std::string workspaceWithGate(const std::string& fields) {
    return R"({"fileNames":["s1.fcs"],"files":{"s1.fcs":{"gates":{"g1":{"id":"g1","type":"poly","xChan":0,"yChan":1,)" +
           fields + R"(}},"gateOrder":["g1"]}}})";
}

std::string polygon(size_t vertices) {
    std::string out = "[";
    for (size_t i = 0; i < vertices; ++i) out += (i ? ",[" : "[") + std::to_string(i % 1000) + ",1]";
    return out + "]";
}

// The error of decoding, or nothing when the file reads.
std::optional<coding::DecodingError> refusal(const std::string& bytes) {
    try {
        RiduCodec::decode(bytes);
    } catch (const coding::DecodingError& e) {
        return e;
    }
    return std::nullopt;
}

class WorkspaceLimits : public ::testing::Test {
protected:
    void SetUp() override {
        AppLocalizationConfig::forceJapanese = false;
        AppLocalizationConfig::englishBundle =
            std::filesystem::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalizationConfig::englishBundle.reset();
        AppLocalization::resetForTesting();
    }
};

TEST_F(WorkspaceLimits, GateTextsAndPolygonsBeyondTheLimitsAreRefusedNamingTheGate) {
    const std::string big(64 * 1024 + 1, 'x');
    const std::string atLimit(64 * 1024, 'x');
    struct Case {
        const char* what;
        std::string fields;
        std::string message;  // empty: the file reads
    };
    const std::vector<Case> cases = {
        {"a name of 64 KiB", R"("name":")" + atLimit + R"(","geom":{"poly":[[0,0],[1,1],[0,1]]})", ""},
        {"a name one byte longer", R"("name":")" + big + R"(","geom":{"poly":[[0,0],[1,1],[0,1]]})",
         "gate “g1” of sample s1.fcs: its name has 65537 bytes, more than the limit of 65536"},
        {"a long colour text", R"("name":"Cells","color":")" + big + R"(","geom":{})",
         "gate “Cells” of sample s1.fcs: its color has 65537 bytes, more than the limit of 65536"},
        {"a long parent id", R"("name":"Cells","parentId":")" + big + R"(","geom":{})",
         "gate “Cells” of sample s1.fcs: its parentId has 65537 bytes, more than the limit of 65536"},
        {"100000 vertices", R"("name":"Cells","geom":{"poly":)" + polygon(100000) + "}", ""},
        {"100001 vertices", R"("name":"Cells","geom":{"poly":)" + polygon(100001) + "}",
         "gate “Cells” of sample s1.fcs: its polygon has 100001 vertices, more than the limit of 100000"},
    };
    for (const Case& c : cases) {
        const std::optional<coding::DecodingError> e = refusal(workspaceWithGate(c.fields));
        if (c.message.empty()) {
            EXPECT_FALSE(e) << c.what << ": " << (e ? e->what() : "");
            continue;
        }
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->reason, c.message) << c.what;
        EXPECT_EQ(e->path, "files.s1.fcs.gates.g1") << c.what;
    }
    // A gate id of any length is named by its first words.
    const std::string longId(70000, 'q');
    const std::string bytes = R"({"files":{"s1.fcs":{"gates":{")" + longId + R"(":{"type":"rect","xChan":0}}}}})";
    const std::optional<coding::DecodingError> e = refusal(bytes);
    ASSERT_TRUE(e);
    EXPECT_LT(e->reason.size(), 200u);
    EXPECT_NE(e->reason.find(std::string(40, 'q') + "…"), std::string::npos) << e->reason;
}

// Fonts and pictures are large by nature: they keep their own limits.
TEST_F(WorkspaceLimits, LargeFontsAndPicturesAreNoGateTexts) {
    const std::string picture = "data:image/png;base64," + std::string(200000, 'A');
    const std::string bytes = R"({"embeddedFonts":{"f1":")" + std::string(200000, 'A') +
                              R"("},"layouts":[{"id":"l1","annots":[{"id":"a1","type":"image","src":")" + picture +
                              R"("}]}],"files":{"s1.fcs":{"gates":{"g1":{"id":"g1","type":"rect","xChan":0,"name":"Cells"}}}}})";
    EXPECT_FALSE(refusal(bytes)) << refusal(bytes)->what();
}

}  // namespace
