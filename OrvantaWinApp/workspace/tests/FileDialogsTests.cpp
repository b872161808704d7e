// ctest-labels: window-trust
// The shell's file dialogs as the window system's requests: filters, default
// extensions, proposed names and starting folders, the flags, the chosen path
// coming back through the caller's buffer, and cancelling; and the decoding
// of UTF-16 buffers from the system.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

using platform::ModalKind;

namespace {

constexpr DWORD kOpen = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
constexpr DWORD kSave = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;

const std::vector<std::u16string> kJsonFilter = {u"JSON (*.json)", u"*.json", u"All Files (*.*)", u"*.*"};

struct DialogCase {
    const char* name;
    std::function<std::optional<std::string>(HWND)> run;
    ModalKind kind;
    std::vector<std::u16string> filters;
    std::u16string defaultExt;
    std::u16string initialName;
    DWORD flags;
};

std::vector<DialogCase> dialogCases() {
    return {
        {"workspace open", askWorkspaceOpenPathWin, ModalKind::openFile,
         {u"Orvanta / FlowJo Workspace (*.orv;*.ridu;*.wsp;*.jo)", u"*.orv;*.ridu;*.wsp;*.jo", u"All Files (*.*)",
          u"*.*"},
         u"", u"", kOpen},
        {"workspace save", askWorkspaceSavePathWin, ModalKind::saveFile,
         // A new document proposes the default save name.
         {u"Orvanta Workspace (*.orv)", u"*.orv", u"All Files (*.*)", u"*.*"}, u"orv", u"flow_layout.orv", kSave},
        {"JSON save", [](HWND owner) { return askJSONSavePathWin(owner, "compensation_matrix.json"); },
         ModalKind::saveFile, kJsonFilter, u"json", u"compensation_matrix.json", kSave},
        {"JSON open", askJSONOpenPathWin, ModalKind::openFile, kJsonFilter, u"", u"", kOpen},
        {"CSV save", askCSVSavePathWin, ModalKind::saveFile,
         {u"CSV (*.csv)", u"*.csv", u"All Files (*.*)", u"*.*"}, u"csv", u"flow_stats.csv", kSave},
        {"PNG save", [](HWND owner) { return choosePNGSavePathWin(owner, "layout.png"); }, ModalKind::saveFile,
         {u"PNG Image (*.png)", u"*.png", u"All Files (*.*)", u"*.*"}, u"png", u"layout.png", kSave},
        {"filtered save",
         [](HWND owner) { return saveDialogWithFilterWin(owner, "selected_objects.pdf", "PDF Document", "pdf"); },
         ModalKind::saveFile, {u"PDF Document (*.pdf)", u"*.pdf", u"All Files (*.*)", u"*.*"}, u"pdf",
         u"selected_objects.pdf", kSave},
    };
}

LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        WNDCLASSW wc;
        wc.lpfnWndProc = &plainProc;
        wc.lpszClassName = u"FileDialogsOwner";
        RegisterClassW(&wc);
        owner = CreateWindowExW(0, u"FileDialogsOwner", u"owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
    }
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"dialogs"};
    HWND owner = nullptr;
};

}  // namespace

TEST_F(FileDialogsTest, EachDialogAsksAsItsTableSaysAndAnswersTheChosenPath) {
    saveLastOpenFolderWin("/data/run 1");
    for (const DialogCase& c : dialogCases()) {
        driver.backend().clearRecords();
        if (c.kind == ModalKind::openFile)
            driver.answerOpenPaths({u"/data/解析/chosen.orv"});
        else
            driver.answerSavePath(u"/data/解析/chosen.orv");
        EXPECT_EQ(c.run(owner), std::optional<std::string>("/data/解析/chosen.orv")) << c.name;
        const auto records = driver.requests();
        ASSERT_EQ(records.size(), 1u) << c.name;
        const platform::ModalRequest& r = records[0].request;
        EXPECT_TRUE(records[0].scripted) << c.name;
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.owner, owner) << c.name;
        EXPECT_EQ(r.filters, c.filters) << c.name;
        EXPECT_EQ(r.defaultExt, c.defaultExt) << c.name;
        EXPECT_EQ(r.initialName, c.initialName) << c.name;
        EXPECT_EQ(r.flags, c.flags) << c.name;
        EXPECT_TRUE(r.title.empty()) << c.name;
        EXPECT_FALSE(r.multiSelect) << c.name;
        // Only the workspace open dialog starts in a folder of its own.
        EXPECT_EQ(r.initialDir, std::string(c.name) == "workspace open" ? u"/data/run 1" : u"") << c.name;
    }
}

TEST_F(FileDialogsTest, WorkspaceOpenWithoutALastFolderLeavesTheFolderToTheSystem) {
    driver.answerOpenPaths({u"/data/a.orv"});
    EXPECT_EQ(askWorkspaceOpenPathWin(owner), std::optional<std::string>("/data/a.orv"));
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_TRUE(driver.requests()[0].request.initialDir.empty());
}

TEST_F(FileDialogsTest, CancellingOrNotAnsweringGivesNothing) {
    for (const DialogCase& c : dialogCases()) {
        driver.answerCancel(c.kind);
        EXPECT_EQ(c.run(owner), std::nullopt) << c.name;
        EXPECT_EQ(c.run(owner), std::nullopt) << c.name << " (unanswered)";
    }
}

TEST_F(FileDialogsTest, ANameTypedWithoutAnExtensionGetsTheDialogsOwn) {
    driver.answerSavePath(u"/data/stats");
    EXPECT_EQ(askCSVSavePathWin(owner), std::optional<std::string>("/data/stats.csv"));
    driver.answerSavePath(u"/data/run.2/Run 3");
    EXPECT_EQ(askWorkspaceSavePathWin(owner), std::optional<std::string>("/data/run.2/Run 3.orv"));
    driver.answerSavePath(u"/data/matrix");
    EXPECT_EQ(askJSONSavePathWin(owner, "compensation_matrix.json"), std::optional<std::string>("/data/matrix.json"));
    driver.answerSavePath(u"/data/stats.txt");
    EXPECT_EQ(askCSVSavePathWin(owner), std::optional<std::string>("/data/stats.txt"));
}

TEST_F(FileDialogsTest, APathLongerThanTheBufferCountsAsFailure) {
    const std::u16string fits = u"/" + std::u16string(2042, u'a') + u".csv";  // 2047 units
    driver.answerSavePath(fits);
    const auto chosen = askCSVSavePathWin(owner);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size(), 2047u);

    driver.answerSavePath(u"/" + std::u16string(2043, u'a') + u".csv");
    EXPECT_EQ(askCSVSavePathWin(owner), std::nullopt);
    driver.answerOpenPaths({u"/" + std::u16string(2043, u'a') + u".orv"});
    EXPECT_EQ(askWorkspaceOpenPathWin(owner), std::nullopt);
}

TEST_F(FileDialogsTest, AProposedNameIsCutToLeaveTheBuffersFinalZero) {
    const std::string longName(3000, 'n');
    EXPECT_EQ(askJSONSavePathWin(owner, longName), std::nullopt);
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.initialName, std::u16string(kFileDialogBufferUnitsWin - 1, u'n'));

    const std::vector<char16_t> buffer = fileDialogBufferWin("統計.csv");
    ASSERT_EQ(buffer.size(), kFileDialogBufferUnitsWin);
    EXPECT_EQ(std::u16string(buffer.data()), u"統計.csv");
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), u'\0'), static_cast<long>(kFileDialogBufferUnitsWin - 6));
}

TEST_F(FileDialogsTest, AnUnpairedSurrogateInTheChosenPathBecomesAReplacementCharacter) {
    driver.answerOpenPaths({std::u16string(u"/data/a") + char16_t(0xD800) + u"b.json"});
    EXPECT_EQ(askJSONOpenPathWin(owner), std::optional<std::string>("/data/a\xEF\xBF\xBD" "b.json"));
}

TEST(FileDialogFilterTest, EachTextEndsInZeroAndTheListInOneMore) {
    EXPECT_EQ(fileDialogFilterWin({"CSV (*.csv)", "*.csv"}), std::u16string(u"CSV (*.csv)\0*.csv\0\0", 19));
    EXPECT_EQ(fileDialogFilterWin({}), std::u16string(1, u'\0'));
}

TEST(StringFromWideBufferTest, DecodesUpToTheFirstZeroAndRepairsUnpairedSurrogates) {
    struct Case {
        std::vector<char16_t> units;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{u'a', u'b', 0, u'c'}, "ab"},
        {{0, u'a'}, ""},
        {{}, ""},
        {{u'x', u'y'}, "xy"},                                  // no 0 anywhere: the whole buffer
        {{u'a', 0xD83D, 0xDE00, 0}, "a\xF0\x9F\x98\x80"},      // a pair decodes as one character
        {{u'a', 0xD800, u'b', 0}, "a\xEF\xBF\xBD" "b"},        // high surrogate alone
        {{0xDC00, u'b', 0}, "\xEF\xBF\xBD" "b"},               // low surrogate alone
        {{u'a', 0xD800}, "a\xEF\xBF\xBD"},                     // cut at the end, no 0 after it
        {{0x89E3, 0x6790, 0, 0xD800}, "解析"},                  // what follows the 0 is never read
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(stringFromWideBufferWin(cases[i].units), cases[i].text) << i;

    // Only the span's units are read, even when the memory beyond holds no 0.
    const char16_t memory[] = {u'p', u'a', u't', u'h', u'X', u'Y'};
    EXPECT_EQ(stringFromWideBufferWin(std::span<const char16_t>(memory, 4)), "path");
}

// Export dialogs start where the last export went, while that folder exists;
// the workspace dialogs keep their own folders.
TEST_F(FileDialogsTest, ExportDialogsStartInTheFolderOfTheLastExport) {
    const std::filesystem::path folder = scratch / "exports";
    std::filesystem::create_directories(folder);
    driver.answerSavePath(base::utf8ToUtf16((folder / "a.png").string()));
    ASSERT_TRUE(choosePNGSavePathWin(owner, "layout.png"));
    EXPECT_EQ(readLastExportFolderWin(), folder.string());
    driver.backend().clearRecords();
    driver.answerCancel(ModalKind::saveFile);
    driver.answerCancel(ModalKind::saveFile);
    driver.answerCancel(ModalKind::saveFile);
    EXPECT_FALSE(saveDialogWithFilterWin(owner, "layout.pdf", "PDF Document", "pdf"));
    EXPECT_FALSE(choosePNGSavePathWin(owner, "layout.png"));
    EXPECT_FALSE(askCSVSavePathWin(owner));
    ASSERT_EQ(driver.requests().size(), 3u);
    EXPECT_EQ(driver.requests()[0].request.initialDir, base::utf8ToUtf16(folder.string()));
    EXPECT_EQ(driver.requests()[1].request.initialDir, base::utf8ToUtf16(folder.string()));
    EXPECT_TRUE(driver.requests()[2].request.initialDir.empty());
    // A folder that is gone leaves the start to the system.
    std::filesystem::remove_all(folder);
    driver.backend().clearRecords();
    driver.answerCancel(ModalKind::saveFile);
    EXPECT_FALSE(choosePNGSavePathWin(owner, "layout.png"));
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_TRUE(driver.requests()[0].request.initialDir.empty());
}
