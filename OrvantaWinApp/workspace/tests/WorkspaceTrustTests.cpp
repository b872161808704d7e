// ctest-labels: fcs-trust
// Opening a workspace in the window: gates whose parent links run in a circle
// are put on all events with a message box naming them, and gates beyond the
// decoding limits refuse the file with a message naming the gate.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Writes small workspace files as JSON text, opens them through the shell's own loading call and
// looks at the message boxes and the resulting document. The load runs to its end before the
// checks, with printed output kept for failure messages. One case expects a repaired document and
// one box, the other a refusal and one box.
const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";

class WorkspaceTrust : public shell_test::WithWorkspaceWindowSet {
protected:
    void load(const fs::path& ws) {
        testing::internal::CaptureStdout();
        loadWorkspaceIntoShell(ws.string(), kSamples.string(), -1);
        printed = testing::internal::GetCapturedStdout();
    }
    // Other kinds of modal request are passed over, so the count of one box in the tests is about
    // messages alone.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& r : driver.requests())
            if (r.request.kind == platform::ModalKind::messageBox) out.push_back(base::utf16ToUtf8(r.request.text));
        return out;
    }

    // The tests compare message wording literally, so the language has to be fixed before anything
    // is loaded.
    fcstest::LanguageGuard english{false};
    std::string printed;
};

// The id is written both as the map key and inside the object. Values go into the JSON unescaped,
// so ids and names must not contain quotes or backslashes.
std::string rangeGate(const std::string& id, const std::string& parent, const std::string& name) {
    return "\"" + id + "\":{\"id\":\"" + id + "\",\"type\":\"range\",\"xChan\":0,\"geom\":{\"x0\":0,\"x1\":100000}," +
           "\"name\":\"" + name + "\",\"parentId\":\"" + parent + "\"}";
}

TEST_F(WorkspaceTrust, GatesInACircleAreKeptOnAllEventsAndNamed) {
    // Cells is its own parent; Small hangs from Cells; X and Y from each other.
    const fs::path ws = write("loop.orv", "{\"fileNames\":[\"sample1.fcs\"],\"files\":{\"sample1.fcs\":{\"gates\":{" +
                                              rangeGate("g1", "g1", "Cells") + "," + rangeGate("g2", "g1", "Small") +
                                              "," + rangeGate("g3", "g4", "X") + "," + rangeGate("g4", "g3", "Y") +
                                              "},\"gateOrder\":[\"g1\",\"g2\",\"g4\",\"g3\"]}}}");
    load(ws);
    const std::vector<std::string> texts = boxes();
    ASSERT_EQ(texts.size(), 1u) << printed;
    // One link is cut per circle, at the gate that comes first in gateOrder. g4 stands before g3,
    // so Y loses its parent and X can stay under it. Small is not named: its parent g1 was in a
    // circle, but it was not.
    EXPECT_EQ(texts[0],
              "These gates were their own ancestors through their parents; they now apply to all events of their "
              "sample:\n\nsample1.fcs: Cells (g1)\nsample1.fcs: Y (g4)");
    ASSERT_TRUE(gFlowWs->has_value());
    const FileWs& file = (*gFlowWs)->files.at("sample1.fcs");
    EXPECT_EQ(file.gates.size(), 4u);
    EXPECT_FALSE(file.gates.at("g1").parentId);
    EXPECT_EQ(file.gates.at("g2").parentId, "g1");
    EXPECT_EQ(file.gates.at("g3").parentId, "g4");
    EXPECT_FALSE(file.gates.at("g4").parentId);
    // Every gate has its row in the tree again.
    size_t gateRows = 0;
    // Each row that is not a sample adds one. A gate left in a circle could not be reached from a
    // root, so a count of 4 shows that the links were really opened.
    for (const GateTreeRow& row : *gGateTreeRows) gateRows += !std::holds_alternative<GateTreeRow::Sample>(row.kind);
    EXPECT_EQ(gateRows, 4u);
}

TEST_F(WorkspaceTrust, AGateBeyondTheDecodingLimitsRefusesTheFileNamingIt) {
    std::string poly = "[";
    // The loop includes 100000 and so writes 100001 vertices, one more than the limit. The
    // remainder keeps x between 0 and 996.
    for (int i = 0; i <= 100000; ++i) poly += std::string(i ? "," : "") + "[" + std::to_string(i % 997) + ",5]";
    poly += "]";
    const fs::path ws = write("huge.orv", "{\"fileNames\":[\"sample1.fcs\"],\"files\":{\"sample1.fcs\":{\"gates\":{"
                                          "\"g1\":{\"id\":\"g1\",\"type\":\"poly\",\"xChan\":0,\"yChan\":1,"
                                          "\"name\":\"Lymphocytes\",\"geom\":{\"poly\":" +
                                              poly + "}}},\"gateOrder\":[\"g1\"]}}}");
    load(ws);
    const std::vector<std::string> texts = boxes();
    ASSERT_EQ(texts.size(), 1u) << printed;
    EXPECT_NE(texts[0].find("gate “Lymphocytes” of sample sample1.fcs: its polygon has 100001 vertices, more than "
                            "the limit of 100000"),
              std::string::npos)
        << texts[0];
    // The path stays empty, so the refused file has not become the open workspace.
    EXPECT_EQ(gRiduPath.get(), "");
}

}  // namespace
