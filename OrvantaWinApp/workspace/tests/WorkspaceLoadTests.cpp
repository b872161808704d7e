// A workspace loaded into a document window set: its steps in order, the
// samples registered and the gate tree counted, the chrome's group and row
// areas, which windows come up, files that do not open, and opening into
// a document that already holds a workspace.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/AppLocalization.h"
#include "base/FileIO.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(ORV_SOURCE_DIR) / "samples";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string windowTitle(HWND h) {
    char16_t buffer[512] = {};
    GetWindowTextW(h, buffer, 512);
    return base::utf16ToUtf8(std::u16string(buffer));
}

class WorkspaceLoadTest : public shell_test::WithWorkspaceWindowSet {
protected:
    void TearDown() override {
        base::injectFileFault(std::nullopt);
        shell_test::WithWorkspaceWindowSet::TearDown();
    }
    std::vector<std::string> load(const fs::path& ws, const fs::path& folder) {
        testing::internal::CaptureStdout();
        loadWorkspaceIntoShell(ws.string(), folder.string(), -1);
        return linesOf(testing::internal::GetCapturedStdout());
    }
    // The PERF step names in the order printed.
    static std::vector<std::string> steps(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        const std::string prefix = "PERF loadWorkspaceIntoShell: ";
        for (const std::string& l : lines) {
            if (l.rfind(prefix, 0) != 0) continue;
            const std::string rest = l.substr(prefix.size());
            out.push_back(rest.substr(0, rest.rfind(" at +")));
        }
        return out;
    }

};

TEST_F(WorkspaceLoadTest, TheBundledSampleComesUpInTheWorkspaceWindow) {
    const auto lines = load(kSamples / "sample.orv", kSamples);
    EXPECT_EQ(steps(lines), (std::vector<std::string>{"decodeWorkspaceFile+decodeShellMeta (2 samples, 1 layouts)",
                                                      "decodeGroups",
                                                      "buildLayoutFromWorkspace (0 tiles, 2 samples registered)",
                                                      "rebuildGateTree (" + std::to_string(gGateTreeRows->size()) +
                                                          " rows)",
                                                      "buildPaperTile", "buildChrome", "buildLayoutChromeTile",
                                                      "showLayoutWindow/total"}))
        << ::testing::PrintToString(lines);
    ASSERT_FALSE(lines.empty());
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    ASSERT_TRUE(doc);
    EXPECT_EQ(lines.back(), "Shell: opened sample.orv — 1 layouts, 2 samples, layout[0] " +
                                std::to_string(doc->currentLayout().itemsList().size()) + " items.");

    EXPECT_EQ(*gRegisteredSamples, (std::set<std::string>{"sample1.fcs", "sample2.fcs"}));
    EXPECT_EQ(*gGroupNames, (std::vector<std::string>{"Treated"}));
    // Two sample rows, and sample1's gates below it.
    size_t sampleRows = 0, gateRows = 0;
    for (const GateTreeRow& row : *gGateTreeRows)
        (std::holds_alternative<GateTreeRow::Sample>(row.kind) ? sampleRows : gateRows)++;
    EXPECT_EQ(sampleRows, 2u);
    EXPECT_GE(gateRows, 4u);
    size_t groupHits = 0, rowHits = 0;
    for (const UIHit& hit : gChrome->hits) {
        groupHits += hit.id.rfind("group:", 0) == 0;
        rowHits += hit.id.rfind("gaterow:", 0) == 0;
    }
    EXPECT_GE(groupHits, 2u);  // all samples and the user group at least
    EXPECT_GT(rowHits, 0u);

    EXPECT_TRUE(IsWindowVisible(gWsFrameHwnd));
    EXPECT_FALSE(gLayoutVisible.get());
    EXPECT_EQ(windowTitle(gWsFrameHwnd), "Orvanta — sample.orv");
    EXPECT_FALSE(gWsDirty.get());
    EXPECT_EQ(readRecentFilesWin(), (std::vector<std::string>{(kSamples / "sample.orv").string()}));
}

TEST_F(WorkspaceLoadTest, APageLayoutWithoutSamplesOpensInTheLayoutWindow) {
    const fs::path ws = write("page.orv", R"({"layouts": [{"name": "Figure", "annots": [
        {"id": "a1", "type": "rect", "x": 10, "y": 10, "w": 50, "h": 40}]}]})");
    for (const bool single : {true, false}) {
        gSingleWindowMode = single;
        ShowWindow(gWsFrameHwnd, SW_SHOW);
        const auto lines = load(ws, scratch.path());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Shell: opened page.orv — 1 layouts, 0 samples, layout[0] 0 items.");
        EXPECT_TRUE(gLayoutVisible.get()) << single;
        // A workspace that is only a page layout hides the workspace frame,
        // unless the layout lies inside it.
        EXPECT_EQ(static_cast<bool>(IsWindowVisible(gWsFrameHwnd)), single) << single;
    }
}

// Every kind of damage a workspace file meets: the user is told which file
// and why, the document does not become that file's, and a save afterwards
// asks for a new name and never touches the damaged file.
TEST_F(WorkspaceLoadTest, AFileThatDoesNotOpenIsNamedInAMessageBoxAndNeverWrittenOver) {
    const std::string sample = base::readFile(kSamples / "sample.orv").value_or("");
    ASSERT_GT(sample.size(), 1500u);
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        std::string reason;  // a part of the reason the message gives
    };
    const Case cases[] = {
        {"cut short", [&] { return write("cut.orv", sample.substr(0, 1500)); }, "The data is not valid JSON"},
        {"not JSON", [&] { return write("text.orv", "Run 3, tube 4: see notebook"); }, "The data is not valid JSON"},
        {"a known key of the wrong type", [&] { return write("typed.orv", R"({"version": "7", "layouts": []})"); },
         "at \"version\": expected an integer but found a string"},
        {"unreadable", [&] { return write("locked.orv", sample); }, std::strerror(EACCES)},
        {"a folder",
         [&] {
             fs::create_directories(scratch.path() / "folder.orv");
             return scratch.path() / "folder.orv";
         },
         AppLocalization::lookup("フォルダです。ファイルではありません。")},
        {"empty", [&] { return write("empty.orv", ""); }, AppLocalization::lookup("ファイルが空です。")},
        {"a damaged .wsp", [&] { return write("broken.wsp", "<Workspace><Sample>"); }, ""},
        {"a damaged .jo", [&] { return write("broken.jo", "FlowJo"); }, "未対応の構造です"},
    };
    for (const Case& c : cases) {
        resetDocumentsForTesting();
        ASSERT_TRUE(shell_test::openWindowSet(driver, true));
        // The page a new window starts with, as the program makes it.
        ensureDefaultLayoutDocWin();
        writeRecentFilesWin({});
        const fs::path bad = c.make();
        const std::string before = fs::is_directory(bad) ? "" : base::readFile(bad).value_or("(unreadable)");
        if (std::string_view(c.name) == "unreadable")
            base::injectFileFault(base::FileFault{base::FileFault::Kind::openForReading, bad, 0, EACCES});
        driver.backend().clearRecords();
        const auto lines = load(bad, scratch.path());
        base::injectFileFault(std::nullopt);

        const auto requests = driver.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        const platform::ModalRequest& box = requests[0].request;
        EXPECT_EQ(box.kind, platform::ModalKind::messageBox) << c.name;
        EXPECT_EQ(box.caption, base::utf8ToUtf16(AppLocalization::lookup("ワークスペースを開けません"))) << c.name;
        const std::string text = base::utf16ToUtf8(box.text);
        EXPECT_NE(text.find(bad.filename().string()), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "ridu: cannot decode " + bad.string() + ": " +
                                                           text.substr(text.find("\n\n") + 2)),
                  lines.end())
            << c.name << ": " << ::testing::PrintToString(lines);

        // Not the document's file: nothing names it, the folder is remembered.
        EXPECT_EQ(gRiduPath.get(), "") << c.name;
        EXPECT_EQ(windowTitle(gWsFrameHwnd), "Orvanta") << c.name;
        EXPECT_TRUE(readRecentFilesWin().empty()) << c.name;
        EXPECT_EQ(readLastOpenFolderWin(), std::optional<std::string>(scratch.path().string())) << c.name;

        // Save asks for a name; cancelled, and then given one, the damaged
        // file stays as it was.
        driver.backend().clearRecords();
        driver.answerCancel(platform::ModalKind::saveFile);
        EXPECT_FALSE(saveWorkspaceWin(gWsFrameHwnd)) << c.name;
        ASSERT_EQ(driver.requests().size(), 1u) << c.name;
        EXPECT_EQ(driver.requests()[0].request.kind, platform::ModalKind::saveFile) << c.name;
        const fs::path fresh = scratch.path() / "fresh.orv";
        fs::remove(fresh);
        driver.answerSavePath(base::utf8ToUtf16(fresh.string()));
        EXPECT_TRUE(saveWorkspaceWin(gWsFrameHwnd)) << c.name;
        EXPECT_TRUE(fs::exists(fresh)) << c.name;
        if (fs::is_directory(bad))
            EXPECT_TRUE(fs::is_empty(bad)) << c.name;
        else
            EXPECT_EQ(base::readFile(bad).value_or("(gone)"), before) << c.name;
    }
}

// The command line's forms reach the same load: "--ridu FILE FOLDER" and a
// bare workspace path.
TEST_F(WorkspaceLoadTest, ADamagedWorkspaceOnTheCommandLineIsNamedAndNotBound) {
    const fs::path bad = write("cut.orv", base::readFile(kSamples / "sample.orv").value_or("").substr(0, 1500));
    const std::vector<std::vector<std::string>> commandLines = {
        {"orvanta", "--ridu", bad.string(), scratch.path().string()},
        {"orvanta", bad.string()},
    };
    for (const auto& arguments : commandLines) {
        resetDocumentsForTesting();
        ASSERT_TRUE(shell_test::openWindowSet(driver, true));
        driver.backend().clearRecords();
        testing::internal::CaptureStdout();
        openCommandLineFilesWin(arguments);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(driver.requests().size(), 1u) << arguments[1];
        EXPECT_NE(base::utf16ToUtf8(driver.requests()[0].request.text).find("cut.orv"), std::string::npos);
        EXPECT_EQ(gRiduPath.get(), "") << arguments[1];
        EXPECT_TRUE(readRecentFilesWin().empty()) << arguments[1];
    }
}

// A document that holds a workspace keeps it when another file fails to load
// into it (the start-up and the scenarios load into a document of their choosing).
TEST_F(WorkspaceLoadTest, AFailedLoadLeavesTheDocumentsOwnWorkspace) {
    load(kSamples / "sample.orv", kSamples);
    ASSERT_EQ(gSampleNames->size(), 2u);
    load(write("bad.orv", "{"), scratch.path());
    EXPECT_EQ(gRiduPath.get(), (kSamples / "sample.orv").string());
    EXPECT_EQ(gSampleNames->size(), 2u);
    EXPECT_EQ(windowTitle(gWsFrameHwnd), "Orvanta — sample.orv");
    EXPECT_EQ(readRecentFilesWin(), (std::vector<std::string>{(kSamples / "sample.orv").string()}));
}

TEST_F(WorkspaceLoadTest, OpeningIntoADocumentThatHoldsAWorkspaceMakesANewWindowSet) {
    const fs::path page = write("page.orv", R"({"layouts": [{"name": "P"}]})");
    // A fresh document takes the file itself.
    testing::internal::CaptureStdout();
    openWorkspaceFileWin(page.string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(gDocuments.size(), 1u);
    const std::shared_ptr<DocumentState> first = gCurrentDocument();
    EXPECT_EQ(first->gRiduPath, page.string());

    testing::internal::CaptureStdout();
    openWorkspaceFileWin((kSamples / "sample.orv").string());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(gDocuments.size(), 2u);
    EXPECT_NE(gCurrentDocument(), first);
    EXPECT_EQ(gRiduPath.get(), (kSamples / "sample.orv").string());
    EXPECT_EQ(gSampleNames->size(), 2u);
    // The first document is left as it was.
    EXPECT_EQ(first->gRiduPath, page.string());
    EXPECT_TRUE(first->gSampleNames.empty());
}

}  // namespace
