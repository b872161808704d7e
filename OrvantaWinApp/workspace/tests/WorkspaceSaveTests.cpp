// ctest-labels: window-trust
// Saving a document to a workspace file and the question before closing:
// what a new document writes, that a written file reads back through the
// shell's own readers with every unknown key kept, that a failed write leaves
// the old file and the document alone, the three save commands with their
// dialog and status line, the names and folders the dialog proposes, and
// the save / discard / cancel answers of the close question.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/AppLocalization.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;
using platform::ModalKind;

namespace {

LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::shared_ptr<LayoutDoc> pageDocument() {
    Layout page = layoutdoc_test::page({layoutdoc_test::rect("a1", 10, 20, 30, 40)});
    page.name = "Gates";
    PlotItem plot = layoutdoc_test::item("p1", 5, 5);
    plot._fname = "a.fcs";
    page.items = SharedList<PlotItem>(std::vector<PlotItem>{plot});
    Layout second;  // unnamed: listed by its position
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page, second}, 1);
    doc->onDirty = [] { gWsDirty = true; };
    return doc;
}

JSONObject fileObject(const fs::path& path) {
    const auto bytes = base::readFile(path);
    if (!bytes) return {};
    JSONValue root = parseJSON(*bytes);
    return root.ifObject() ? *root.ifObject() : JSONObject();
}

JSONValue json(std::string_view text) { return parseJSON(text); }

std::string readBytes(const fs::path& path) { return base::readFile(path).value_or("(missing)"); }

class WorkspaceSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", (scratch.path() / "user").c_str(), 1);
        resetDocumentsForTesting();
        useJapanese(true);
        WNDCLASSW wc;
        wc.lpfnWndProc = &plainProc;
        wc.lpszClassName = u"WorkspaceSaveTest";
        RegisterClassW(&wc);
        frame = CreateWindowExW(0, u"WorkspaceSaveTest", u"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(frame, nullptr);
        gWsFrameHwnd = frame;
        gLayoutDoc = pageDocument();
    }
    void TearDown() override {
        base::injectFileFault(std::nullopt);
        setMaxWorkspaceFileBytesForTesting(std::nullopt);
        resetDocumentsForTesting();
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalizationConfig::englishBundle.reset();
        AppLocalization::resetForTesting();
    }
    static void useJapanese(bool japanese) {
        AppLocalizationConfig::forceJapanese = japanese;
        AppLocalizationConfig::englishBundle =
            fs::path(ORV_SOURCE_DIR) / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj";
        AppLocalization::resetForTesting();
    }
    static std::u16string title(HWND hwnd) {
        char16_t buffer[512] = {};
        GetWindowTextW(hwnd, buffer, 512);
        return buffer;
    }
    // The files of a folder, hidden temporaries included.
    static std::vector<std::string> listing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A document as a load leaves it: the decoded file as its record.
    void loadRecord(const std::string& text) {
        const fs::path source = scratch.write("source.orv", text);
        DecodedWorkspaceFile decoded = decodeWorkspaceFile(source.string());
        ASSERT_TRUE(decoded.workspace) << decoded.error;
        gWorkspaceRaw = std::move(decoded.workspace);
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"wssave"};
    HWND frame = nullptr;
};

}  // namespace

TEST_F(WorkspaceSaveTest, ANewDocumentWritesTheShellDefaults) {
    const fs::path path = scratch / "new.orv";
    ASSERT_TRUE(writeWorkspaceFileWin(path.string()));

    const JSONObject root = fileObject(path);
    ASSERT_TRUE(root.contains("version"));
    EXPECT_EQ(*root.find("version"), JSONValue(7));
    EXPECT_EQ(*root.find("fileNames"), json("[]"));
    EXPECT_EQ(*root.find("fileFolders"), json("{}"));
    ASSERT_TRUE(root.find("fcsFolder"));
    EXPECT_TRUE(root.find("fcsFolder")->isNull());
    EXPECT_EQ(*root.find("groups"), json(R"([{"name": "All Samples", "all": true}])"));
    EXPECT_EQ(*root.find("compAxisRedScale"), JSONValue(0.5));
    EXPECT_EQ(*root.find("layoutDefaults"),
              json(R"({"textStyleDefaults": {"bold": false, "italic": false, "script": null}})"));
    EXPECT_EQ(*root.find("activeLayout"), JSONValue(1));
    ASSERT_TRUE(root.find("layouts") && root.find("layouts")->ifArray());
    EXPECT_EQ(root.find("layouts")->ifArray()->size(), 2u);
    // No analysis state: no sample entries and no axis settings of our own.
    for (const char* absent : {"embeddedFonts", "files", "axisTrans", "biexParams", "logParams", "linParams"})
        EXPECT_FALSE(root.contains(absent)) << absent;

    // The document now belongs to the file.
    EXPECT_EQ(gRiduPath.get(), path.string());
    EXPECT_EQ(gRiduLoadedPath.get(), std::optional<std::string>(path.string()));
    EXPECT_FALSE(gWsDirty.get());
    ASSERT_TRUE(gWorkspaceRaw->has_value());
    EXPECT_EQ(**gWorkspaceRaw, *decodeWorkspaceFile(path.string()).workspace);
    EXPECT_EQ(readRecentFilesWin(), std::vector<std::string>{path.string()});
    EXPECT_EQ(title(frame), u"Orvanta — new.orv");
}

TEST_F(WorkspaceSaveTest, AWrittenFileReadsBackThroughTheShellsReaders) {
    loadRecord(R"({"version": 5, "layouts": [], "customKey": {"kept": [1, "two", null]},
        "files": {"gone.fcs": {"gates": {}, "gateOrder": [], "note": "old"},
                  "a.fcs": {"gates": {}, "gateOrder": ["stale"]}},
        "fileFolders": {"gone.fcs": "/old/folder", "a.fcs": "/stale"},
        "fcsFolder": 12,
        "linParams": {"FL1": {"min": 0, "max": 9}},
        "groups": [{"name": "All Samples", "all": true}, {"name": "Old", "fileNames": []}]})");
    const JSONValue sampleEntry = json(R"({"gates": {"g1": {"id": "g1", "type": "rect", "xChan": 0,
        "geom": {"x0": 1, "x1": 2}}}, "gateOrder": ["g1"], "compHiddenChans": [2]})");
    FlowWorkspace flow;
    flow.files["a.fcs"] = FlowWorkspace::sampleFromJSON(sampleEntry);
    flow.axisTrans["FL1-A"] = "biex";
    flow.logParams["FL2"] = {{"min", 1}, {"max", 5}};
    flow.linParams["FL3"] = {{"min", 0}, {"max", 1}};  // never written: the file's own entry stays
    gFlowWs = flow;
    gSampleNames = std::vector<std::string>{"a.fcs", "b.fcs"};
    gFilePaths = docfield::StringMap{{"a.fcs", "/data/run 1/a.fcs"}};  // b.fcs has no registered file
    gGroups = std::vector<WsGroup>{{"Controls", {"a.fcs"}, "#2e8ce6"}, {"Empty", {}, std::nullopt}};
    gTextStyleDefaultBold = true;
    gTextStyleDefaultScript = std::string("sup");
    gCompRedScale = 0.25;
    gLayoutDoc.get()->setEmbeddedFonts({{"F1", {1, 2, 3}}});

    const fs::path path = scratch / "round.orv";
    ASSERT_TRUE(writeWorkspaceFileWin(path.string()));
    const DecodedWorkspaceFile decoded = decodeWorkspaceFile(path.string());
    ASSERT_TRUE(decoded.workspace) << decoded.error;
    const Workspace& ws = *decoded.workspace;
    const JSONObject& extras = ws.extras;

    EXPECT_EQ(ws.version, std::optional<int64_t>(5));
    EXPECT_EQ(ws.activeLayout, std::optional<int64_t>(1));
    EXPECT_EQ(ws.embeddedFonts, (std::optional<std::map<std::string, base::SharedBytes>>({{"F1", {1, 2, 3}}})));
    const auto [layoutNames, sampleNames] = layoutAndSampleNamesWin(ws.layouts, extras);
    EXPECT_EQ(layoutNames, (std::vector<std::string>{"Gates", "Layout 2"}));
    EXPECT_EQ(sampleNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    EXPECT_EQ(decodeGroupsWin(extras), *gGroups);

    // The all-samples entry first and alone in its form; a group without a
    // colour has no "color" key; no user group carries "all".
    EXPECT_EQ(*extras.find("groups"), json(R"([{"name": "All Samples", "all": true},
        {"name": "Controls", "fileNames": ["a.fcs"], "color": "#2e8ce6"}, {"name": "Empty", "fileNames": []}])"));

    EXPECT_EQ(*extras.find("fileFolders"), json(R"({"gone.fcs": "/old/folder", "a.fcs": "/data/run 1"})"));
    const JSONObject& files = *extras.find("files")->ifObject();
    EXPECT_EQ(*files.find("gone.fcs"), json(R"({"gates": {}, "gateOrder": [], "note": "old"})"));
    EXPECT_EQ(FlowWorkspace::sampleFromJSON(*files.find("a.fcs")), flow.files["a.fcs"]);
    EXPECT_EQ(*files.find("a.fcs"), RiduWrite::fileEntry(flow.files["a.fcs"]));

    EXPECT_EQ(*extras.find("customKey"), json(R"({"kept": [1, "two", null]})"));
    EXPECT_EQ(*extras.find("fcsFolder"), JSONValue(12));
    EXPECT_EQ(*extras.find("linParams"), json(R"({"FL1": {"min": 0, "max": 9}})"));
    EXPECT_EQ(*extras.find("axisTrans"), json(R"({"FL1-A": "biex"})"));
    EXPECT_EQ(*extras.find("logParams"), json(R"({"FL2": {"min": 1, "max": 5}})"));
    EXPECT_EQ(*extras.find("compAxisRedScale"), JSONValue(0.25));
    EXPECT_EQ(*extras.find("layoutDefaults"),
              json(R"({"textStyleDefaults": {"bold": true, "italic": false, "script": "sup"}})"));
    EXPECT_EQ(**gWorkspaceRaw, ws);

    // The folder of the latest import replaces whatever the file held, and
    // the next save starts from what was just written.
    gLastFolderPath = std::string("/data/run 1");
    ASSERT_TRUE(writeWorkspaceFileWin(path.string()));
    const JSONObject again = fileObject(path);
    EXPECT_EQ(*again.find("fcsFolder"), JSONValue("/data/run 1"));
    EXPECT_EQ(*again.find("customKey"), json(R"({"kept": [1, "two", null]})"));
}

TEST_F(WorkspaceSaveTest, WithoutAnalysisStateTheFilesAxisSettingsStay) {
    loadRecord(R"({"layouts": [], "axisTrans": {"FL1": "log"}, "compAxisRedScale": 0.9,
        "layoutDefaults": {"other": 1, "textStyleDefaults": {"bold": true}}, "files": {"x.fcs": {"gates": {}}}})");
    const fs::path path = scratch / "plain.orv";
    ASSERT_TRUE(writeWorkspaceFileWin(path.string()));
    const JSONObject root = fileObject(path);
    EXPECT_EQ(*root.find("axisTrans"), json(R"({"FL1": "log"})"));
    EXPECT_EQ(*root.find("files"), json(R"({"x.fcs": {"gates": {}}})"));
    EXPECT_EQ(*root.find("compAxisRedScale"), JSONValue(0.5));
    // The whole object is the shell's: the old one goes, "other" with it.
    EXPECT_EQ(*root.find("layoutDefaults"),
              json(R"({"textStyleDefaults": {"bold": false, "italic": false, "script": null}})"));
    EXPECT_EQ(*root.find("version"), JSONValue(7));
}

TEST_F(WorkspaceSaveTest, AFailedWriteLeavesTheOldFileAndTheDocumentAsTheyWere) {
    const fs::path folder = scratch / "kept";
    const fs::path old = scratch.write("kept/w.orv", R"({"layouts": [], "old": true})");
    const std::string oldBytes = readBytes(old);
    struct Case {
        const char* name;
        fs::path path;
        std::function<void()> arrange;
        std::function<void()> restore;
    };
    const auto noop = [] {};
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const Case cases[] = {
        {"folder missing", scratch / "missing" / "w.orv", noop, noop},
        {"number not finite", old, [] { gCompRedScale = std::numeric_limits<double>::quiet_NaN(); },
         [] { gCompRedScale = 0.5; }},
        // The disk fills up while the new bytes go out.
        {"disk full", old,
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit tiny = saved;
             tiny.rlim_cur = 16;
             setrlimit(RLIMIT_FSIZE, &tiny);
         },
         [&] {
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
        {"no layout document", old, [] { gLayoutDoc = nullptr; }, [] { gLayoutDoc = pageDocument(); }},
    };
    for (const Case& c : cases) {
        gRiduPath = std::string("/before/w.orv");
        gRiduLoadedPath = std::string("/before/w.orv");
        gWsDirty = true;
        gWorkspaceRaw = std::nullopt;
        c.arrange();
        const bool written = writeWorkspaceFileWin(c.path.string());
        c.restore();
        EXPECT_FALSE(written) << c.name;
        EXPECT_EQ(readBytes(old), oldBytes) << c.name;
        EXPECT_EQ(listing(folder), std::vector<std::string>{"w.orv"}) << c.name << ": a temporary file is left";
        EXPECT_FALSE(fs::exists(scratch / "missing")) << c.name;
        EXPECT_EQ(gRiduPath.get(), "/before/w.orv") << c.name;
        EXPECT_EQ(gRiduLoadedPath.get(), std::optional<std::string>("/before/w.orv")) << c.name;
        EXPECT_TRUE(gWsDirty.get()) << c.name;
        EXPECT_FALSE(gWorkspaceRaw->has_value()) << c.name;
        EXPECT_TRUE(readRecentFilesWin().empty()) << c.name;
    }

    // Every command says so in the status line, the plain save (Ctrl+S) too:
    // the message box goes, the status stays.
    gStatusText = std::string("before");
    driver.answerSavePath(base::utf8ToUtf16((scratch / "missing" / "w.orv").string()));
    saveWorkspaceAsWin(frame);
    EXPECT_EQ(gStatusText.get(), "保存に失敗しました");

    gStatusText = std::string("before");
    gRiduPath = (scratch / "missing" / "w.orv").string();
    EXPECT_FALSE(saveWorkspaceWin(frame));
    EXPECT_EQ(gStatusText.get(), "保存に失敗しました");
    gStatusText = std::string("before");
    saveWorkspaceFromToolbarWin(frame);
    EXPECT_EQ(gStatusText.get(), "保存に失敗しました");
    EXPECT_EQ(readBytes(old), oldBytes);
}

// What a person meets when a save fails: a message box naming the file and
// the cause, from every save command, and the old file as it was.
TEST_F(WorkspaceSaveTest, AFailedSaveIsShownInAMessageBoxAndKeepsTheOldFile) {
    const fs::path old = scratch.write("kept/w.orv", R"({"layouts": [], "old": true})");
    const std::string oldBytes = readBytes(old);
    const fs::path vanished = scratch / "vanished";
    using Kind = base::FileFault::Kind;
    struct Case {
        const char* name;
        std::optional<base::FileFault> fault;
        fs::path path;
        std::u16string japanese, english;
    };
    const Case cases[] = {
        {"disk full", base::FileFault{Kind::write, old, 10, ENOSPC}, old, u"ディスクの空きが足りません。",
         u"There is not enough free space on the disk."},
        {"read-only folder", base::FileFault{Kind::create, old, 0, EACCES}, old, u"このフォルダには書き込めません。",
         u"This folder cannot be written to."},
        {"vanished path", std::nullopt, vanished / "w.orv", u"保存先のフォルダが見つかりません。",
         u"The folder to save into cannot be found."},
    };
    for (const Case& c : cases) {
        for (const bool japanese : {true, false}) {
            useJapanese(japanese);
            fs::create_directories(vanished);
            fs::remove(vanished);
            base::injectFileFault(c.fault);
            const std::u16string name = base::utf8ToUtf16(c.path.filename().string());
            // A file that was there is said to be kept; a path that vanished had none.
            const bool kept = c.path == old;
            const std::u16string text =
                japanese ? u"「" + name + u"」に保存できませんでした。" + (kept ? u"元のファイルはそのままです。" : u"") +
                               u"\n\n" + c.japanese
                         : u"The workspace could not be saved to \"" + name + u"\"." +
                               (kept ? u" The file there is unchanged." : u"") + u"\n\n" + c.english;
            const std::u16string caption = japanese ? u"保存に失敗しました" : u"Saving failed";
            // Save, the toolbar's save, and Save As through its dialog.
            for (int command = 0; command < 3; ++command) {
                gRiduPath = c.path.string();
                gWsDirty = true;
                driver.backend().clearRecords();
                if (command == 0) {
                    EXPECT_FALSE(saveWorkspaceWin(frame));
                } else if (command == 1) {
                    saveWorkspaceFromToolbarWin(frame);
                } else {
                    driver.answerSavePath(base::utf8ToUtf16(c.path.string()));
                    saveWorkspaceAsWin(frame);
                }
                const auto& requests = driver.requests();
                ASSERT_FALSE(requests.empty()) << c.name << " " << command;
                const platform::ModalRequest& box = requests.back().request;
                EXPECT_EQ(box.kind, ModalKind::messageBox) << c.name << " " << command;
                EXPECT_EQ(box.owner, frame) << c.name;
                EXPECT_EQ(box.caption, caption) << c.name;
                EXPECT_EQ(box.text, text) << c.name << " " << command;
                EXPECT_EQ(readBytes(old), oldBytes) << c.name << " " << command;
                EXPECT_TRUE(gWsDirty.get()) << c.name;
                EXPECT_EQ(listing(old.parent_path()), std::vector<std::string>{"w.orv"}) << c.name;
            }
        }
        base::injectFileFault(std::nullopt);
    }
    // With the fault gone the same save goes through, silently.
    gRiduPath = old.string();
    driver.backend().clearRecords();
    EXPECT_TRUE(saveWorkspaceWin(frame));
    EXPECT_TRUE(driver.requests().empty());
    EXPECT_NE(readBytes(old), oldBytes);
}

// A save never leaves a file that the program then refuses to open: one
// byte past the limit and the old file stays, the user told why; at the
// limit the file is written, opens, and its stamp (hashed as the bytes went
// out) is the stamp of what is on disk.
TEST_F(WorkspaceSaveTest, AWorkspaceTooLargeToOpenIsNotSavedAndOneThatFitsReopens) {
    Annotation picture = layoutdoc_test::rect("img", 0, 0, 100, 100);
    picture.type = "image";
    std::string data = "data:image/png;base64,";
    for (size_t i = 0; data.size() < 300000; ++i) data.push_back("AB/+"[i % 4]);
    picture.dataUrl = SharedText(data);
    picture.originalDataUrl = picture.dataUrl;
    Layout page = layoutdoc_test::page({picture});
    gLayoutDoc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
    const fs::path probe = scratch / "probe.orv";
    ASSERT_TRUE(writeWorkspaceFileWin(probe.string()));
    const uint64_t size = fs::file_size(probe);
    ASSERT_GT(size, 300000u);

    const fs::path old = scratch.write("big/w.orv", R"({"layouts": [], "old": true})");
    const std::string oldBytes = readBytes(old);
    gRiduPath = old.string();
    gWsDirty = true;
    setMaxWorkspaceFileBytesForTesting(size - 1);
    std::error_code code;
    EXPECT_FALSE(writeWorkspaceFileWin(old.string(), &code));
    EXPECT_EQ(code, std::errc::file_too_large);
    EXPECT_EQ(readBytes(old), oldBytes);
    EXPECT_EQ(listing(old.parent_path()), std::vector<std::string>{"w.orv"});
    EXPECT_TRUE(gWsDirty.get());
    driver.backend().clearRecords();
    EXPECT_FALSE(saveWorkspaceWin(frame));
    ASSERT_FALSE(driver.requests().empty());
    EXPECT_EQ(driver.requests().back().request.text,
              u"「w.orv」に保存できませんでした。元のファイルはそのままです。\n\n"
              u"ワークスペースが開けるファイルの大きさ (2 GB) を超えるため、保存しませんでした。");
    EXPECT_EQ(readBytes(old), oldBytes);

    setMaxWorkspaceFileBytesForTesting(size);
    ASSERT_TRUE(writeWorkspaceFileWin(old.string(), &code));
    EXPECT_EQ(readBytes(old), readBytes(probe));
    const DecodedWorkspaceFile reopened = decodeWorkspaceFile(old.string());
    ASSERT_TRUE(reopened.workspace) << reopened.error;
    ASSERT_TRUE(reopened.workspace->layouts);
    EXPECT_EQ(reopened.workspace->layouts->at(0).annotsList()[0].dataUrl, picture.dataUrl);
    ASSERT_TRUE(gRiduDiskStamp->has_value());
    EXPECT_EQ(gRiduDiskStamp.get()->stamp, *base::stampFile(old, readBytes(old)));
    EXPECT_EQ(gRiduDiskStamp.get()->stamp, *reopened.stamp);
}

TEST_F(WorkspaceSaveTest, SaveCommandsAskWhenTheyMustAndReportWhereTheyShould) {
    const fs::path folder = scratch / "out";
    fs::create_directories(folder);
    gStatusText = std::string("before");

    // No file yet: a plain save asks; cancelling writes nothing and says nothing.
    driver.answerCancel(ModalKind::saveFile);
    EXPECT_FALSE(saveWorkspaceWin(frame));
    driver.answerCancel(ModalKind::saveFile);
    saveWorkspaceFromToolbarWin(frame);
    driver.answerCancel(ModalKind::saveFile);
    saveWorkspaceAsWin(frame);
    EXPECT_EQ(gStatusText.get(), "before");
    EXPECT_EQ(driver.requests().size(), 3u);
    EXPECT_TRUE(listing(folder).empty());
    EXPECT_TRUE(gRiduPath->empty());

    driver.backend().clearRecords();
    driver.answerSavePath(base::utf8ToUtf16((folder / "first").string()));
    saveWorkspaceFromToolbarWin(frame);
    EXPECT_EQ(gStatusText.get(), "保存しました: first.orv");
    EXPECT_EQ(gRiduPath.get(), (folder / "first.orv").string());

    // With a file, plain saves write there without a dialog and say nothing.
    gStatusText = std::string("before");
    gWsDirty = true;
    driver.backend().clearRecords();
    EXPECT_TRUE(saveWorkspaceWin(frame));
    EXPECT_FALSE(gWsDirty.get());
    EXPECT_EQ(gStatusText.get(), "before");
    EXPECT_TRUE(driver.requests().empty());

    // Save as always asks, proposing the current name in its folder.
    driver.answerSavePath(base::utf8ToUtf16((folder / "second.orv").string()));
    saveWorkspaceAsWin(frame);
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.initialName, u"first.orv");
    EXPECT_EQ(driver.requests()[0].request.initialDir, base::utf8ToUtf16(folder.string()));
    EXPECT_EQ(gStatusText.get(), "保存しました: second.orv");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"first.orv", "second.orv"}));
    EXPECT_EQ(readRecentFilesWin(), (std::vector<std::string>{(folder / "second.orv").string(),
                                                              (folder / "first.orv").string()}));

    useJapanese(false);
    driver.answerSavePath(base::utf8ToUtf16((folder / "third.orv").string()));
    saveWorkspaceAsWin(frame);
    EXPECT_EQ(gStatusText.get(), "Saved: third.orv");
}

TEST_F(WorkspaceSaveTest, AFlowJoWorkspaceIsNeverWrittenOverByAPlainSave) {
    const std::string wsp = R"(<?xml version="1.0"?><Workspace version="20.0"></Workspace>)";
    const std::string jo = "FlowJo binary workspace bytes";
    for (const auto& [name, bytes] : {std::pair{"exp.wsp", wsp}, std::pair{"old.jo", jo}}) {
        const fs::path imported = scratch.write(name, bytes);
        const fs::path chosen = scratch / (fs::path(name).stem().string() + ".orv");
        gRiduPath = imported.string();
        gWsDirty = true;

        // Asked for a new file, proposed beside the imported one.
        driver.backend().clearRecords();
        driver.answerCancel(ModalKind::saveFile);
        EXPECT_FALSE(saveWorkspaceWin(frame)) << name;
        ASSERT_EQ(driver.requests().size(), 1u) << name;
        EXPECT_EQ(driver.requests()[0].request.initialName, base::utf8ToUtf16(chosen.filename().string())) << name;
        EXPECT_EQ(driver.requests()[0].request.initialDir, base::utf8ToUtf16(scratch.path().string())) << name;

        // Saving on the way out goes the same way.
        driver.answerButton(IDYES);
        driver.answerSavePath(base::utf8ToUtf16(chosen.string()));
        EXPECT_TRUE(confirmCloseWin(frame, true)) << name;
        EXPECT_EQ(readBytes(imported), bytes) << name;
        EXPECT_EQ(gRiduPath.get(), chosen.string()) << name;
        EXPECT_TRUE(fileObject(chosen).contains("groups")) << name;
    }
}

TEST_F(WorkspaceSaveTest, TheDialogProposesANameAndAFolder) {
    const fs::path exp12 = scratch / "exp12";
    const fs::path runs = scratch / "runs";
    fs::create_directories(exp12);
    fs::create_directories(runs);
    struct Case {
        std::string riduPath;
        std::optional<std::string> firstFcsFolder;
        std::string lastFolder;
        std::string name;
        std::optional<std::string> folder;
    };
    const std::vector<Case> cases = {
        {(runs / "Run 3.ridu").string(), std::nullopt, "", "Run 3", runs.string()},
        {"", exp12.string(), exp12.string(), "exp12", exp12.string()},
        {"", std::nullopt, "", "flow_layout", std::nullopt},
        {"C:\\data\\a.b.orv", std::nullopt, "", "a.b", std::nullopt},  // a folder that does not exist here
        {"/d/noext", std::nullopt, "", "noext", std::nullopt},
        {"/d/.hidden", std::nullopt, "", ".hidden", std::nullopt},
        {"", std::string("C:\\data\\exp7"), "", "exp7", std::nullopt},
        {"", std::string("/data/"), "", "flow_layout", std::nullopt},
        // The workspace's own folder wins over the last FCS folder; the FCS
        // folder serves while the workspace's is gone.
        {(runs / "Run 3.orv").string(), std::nullopt, exp12.string(), "Run 3", runs.string()},
        {(runs / "Run 3.orv").string(), std::nullopt, (scratch / "gone").string(), "Run 3", runs.string()},
        {(scratch / "gone" / "Run 3.orv").string(), std::nullopt, exp12.string(), "Run 3", exp12.string()},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        gRiduPath = c.riduPath;
        gFirstFcsFolder = c.firstFcsFolder;
        gLastFolderPath = c.lastFolder;
        EXPECT_EQ(defaultSaveFileNameWin(), c.name) << i;
        EXPECT_EQ(initialSaveFolderWin(), c.folder) << i;

        driver.backend().clearRecords();
        driver.answerCancel(ModalKind::saveFile);
        EXPECT_EQ(askWorkspaceSavePathWin(frame), std::nullopt) << i;
        ASSERT_EQ(driver.requests().size(), 1u) << i;
        EXPECT_EQ(driver.requests()[0].request.initialName, base::utf8ToUtf16(c.name + ".orv")) << i;
        EXPECT_EQ(driver.requests()[0].request.initialDir, base::utf8ToUtf16(c.folder.value_or(""))) << i;
    }
}

TEST_F(WorkspaceSaveTest, TheCloseQuestionAsksOnlyWhenWorkCouldBeLost) {
    struct Case {
        const char* name;
        bool quitting;
        bool dirty;
        size_t samples;
        bool asked;
    };
    const Case cases[] = {
        {"quit, clean, samples", true, false, 2, false},
        {"quit, clean, empty", true, false, 0, false},
        {"close, clean, empty", false, false, 0, false},
        {"close, clean, samples", false, false, 2, false},
        {"close, dirty, empty", false, true, 0, true},
        {"quit, dirty, samples", true, true, 2, true},
    };
    for (const Case& c : cases) {
        gWsDirty = c.dirty;
        gSampleNames = std::vector<std::string>(c.samples, "s.fcs");
        driver.backend().clearRecords();
        // Unanswered, a question is cancelled: only a case that asks nothing may close.
        EXPECT_EQ(confirmCloseWin(frame, c.quitting), !c.asked) << c.name;
        EXPECT_EQ(driver.requests().size(), c.asked ? 1u : 0u) << c.name;
    }
    // Right after a save nothing is unsaved: the window closes unasked, also
    // with samples loaded, and nothing more is written.
    gWsDirty = true;
    gSampleNames = std::vector<std::string>{"s.fcs"};
    const fs::path saved = scratch / "w.orv";
    ASSERT_TRUE(writeWorkspaceFileWin(saved.string()));
    const auto written = fs::last_write_time(saved);
    driver.backend().clearRecords();
    EXPECT_TRUE(confirmCloseWin(frame, false));
    EXPECT_TRUE(driver.requests().empty());
    EXPECT_EQ(fs::last_write_time(saved), written);
    // A change after the save asks again.
    gWsDirty = true;
    EXPECT_FALSE(confirmCloseWin(frame, false));
    EXPECT_EQ(driver.requests().size(), 1u);
}

TEST_F(WorkspaceSaveTest, TheCloseQuestionsTextsInBothLanguages) {
    struct Case {
        bool quitting;
        size_t samples;
        bool japanese;
        std::u16string caption, text;
    };
    const Case cases[] = {
        {false, 3, true, u"ウィンドウを閉じますか？",
         u"3 個のサンプルが読み込まれています。\n未保存の変更があります。\nワークスペースを保存してから閉じることができます。"
         u"\n\n[はい]=保存して閉じる / [いいえ]=保存せずに閉じる / [キャンセル]=キャンセル"},
        {true, 0, true, u"アプリを終了しますか？",
         u"保存していない変更があります。\nワークスペースを保存してから終了ことができます。"
         u"\n\n[はい]=保存して終了 / [いいえ]=保存せずに終了 / [キャンセル]=キャンセル"},
        {true, 2, false, u"Quit the application?",
         u"2 samples are loaded.\nThere are unsaved changes.\nYou can quit after saving the workspace."
         u"\n\n[Yes] = save and quit / [No] = quit without saving / [Cancel] = cancel"},
        {false, 0, false, u"Close the window?",
         u"There are unsaved changes.\nYou can close after saving the workspace."
         u"\n\n[Yes] = save and close / [No] = close without saving / [Cancel] = cancel"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        useJapanese(c.japanese);
        gWsDirty = true;
        gSampleNames = std::vector<std::string>(c.samples, "s.fcs");
        driver.backend().clearRecords();
        driver.answerButton(IDCANCEL);
        EXPECT_FALSE(confirmCloseWin(frame, c.quitting)) << i;
        ASSERT_EQ(driver.requests().size(), 1u) << i;
        const platform::ModalRequest r = driver.requests()[0].request;
        EXPECT_EQ(r.kind, ModalKind::messageBox) << i;
        EXPECT_EQ(r.owner, frame) << i;
        EXPECT_EQ(r.type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONWARNING)) << i;
        EXPECT_EQ(r.caption, c.caption) << i;
        EXPECT_EQ(r.text, c.text) << i;
    }
}

TEST_F(WorkspaceSaveTest, YesSavesAndOnlyASuccessfulSaveLetsTheWindowClose) {
    const fs::path folder = scratch / "close";
    fs::create_directories(folder);
    gWsDirty = true;

    // No answer at all (the box closed) and Cancel keep the window.
    EXPECT_FALSE(confirmCloseWin(frame, false));
    driver.answerButton(IDCANCEL);
    EXPECT_FALSE(confirmCloseWin(frame, false));

    // Yes without a file, then cancelling the dialog: nothing written, window kept.
    driver.answerButton(IDYES);
    driver.answerCancel(ModalKind::saveFile);
    EXPECT_FALSE(confirmCloseWin(frame, false));
    EXPECT_TRUE(listing(folder).empty());
    EXPECT_TRUE(gWsDirty.get());

    // Yes with a file whose folder is gone: the write fails, the window stays.
    gRiduPath = (scratch / "gone" / "w.orv").string();
    driver.answerButton(IDYES);
    EXPECT_FALSE(confirmCloseWin(frame, true));
    EXPECT_TRUE(gWsDirty.get());

    // No closes without writing.
    driver.answerButton(IDNO);
    EXPECT_TRUE(confirmCloseWin(frame, true));
    EXPECT_TRUE(gWsDirty.get());

    // Yes with a good file writes it and closes.
    gRiduPath = (folder / "w.orv").string();
    driver.answerButton(IDYES);
    EXPECT_TRUE(confirmCloseWin(frame, false));
    EXPECT_FALSE(gWsDirty.get());
    EXPECT_EQ(listing(folder), std::vector<std::string>{"w.orv"});
    EXPECT_EQ(driver.backend().pendingAnswers(), 0u);
}

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs body in a child process, as "nobody" when the tests run as root, and
// answers whether it returned true.
bool inChildProcess(bool ordinaryUser, const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (ordinaryUser && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A workspace the user may not write (0444, or another user's) is left as it
// is by every save command, for root and for an ordinary user alike; the user
// hears which file and why, the document stays unsaved, and Save As to
// another file still works.
TEST_F(WorkspaceSaveTest, AReadOnlyWorkspaceIsNotReplacedAndTheUserHearsWhy) {
    ::chmod(scratch.path().c_str(), 0777);
    const fs::path locked = scratch.write("locked.orv", R"({"layouts": [], "mine": true})");
    const std::string oldBytes = readBytes(locked);
    ::chmod(locked.c_str(), 0444);
    const std::u16string text =
        u"「locked.orv」に保存できませんでした。元のファイルはそのままです。\n\nこのファイルは書き込みが許可されていません（読み取り専用）。";
    const auto refusedWithMessage = [&] {
        gRiduPath = locked.string();
        gWsDirty = true;
        gStatusText = std::string("before");
        driver.backend().clearRecords();
        if (saveWorkspaceWin(frame)) return false;
        const auto& requests = driver.requests();
        return requests.size() == 1 && requests[0].request.kind == ModalKind::messageBox &&
               requests[0].request.text == text && gStatusText.get() == "保存に失敗しました" && gWsDirty.get() &&
               readBytes(locked) == oldBytes && modeOf(locked) == 0444;
    };
    EXPECT_TRUE(refusedWithMessage()) << "as the user the tests run as";
    if (!driver.requests().empty()) {
        EXPECT_EQ(driver.requests().back().request.text, text);
    }
    // The same as an ordinary user, on a file of the user's own.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(locked.c_str(), kNobody, kNogroup), 0);
    }
    EXPECT_TRUE(inChildProcess(true, refusedWithMessage)) << "as an ordinary user";
    EXPECT_EQ(readBytes(locked), oldBytes);

    // Save As to another file goes through.
    driver.backend().clearRecords();
    gRiduPath = locked.string();
    driver.answerSavePath(base::utf8ToUtf16((scratch / "copy.orv").string()));
    saveWorkspaceAsWin(frame);
    EXPECT_EQ(gStatusText.get(), "保存しました: copy.orv");
    EXPECT_FALSE(gWsDirty.get());
    EXPECT_EQ(readBytes(locked), oldBytes);
}

// A workspace opened through a symbolic link: the save writes the file the
// link names and the link stays, keeping the file's mode.
TEST_F(WorkspaceSaveTest, SavingThroughALinkWritesTheRealFile) {
    const fs::path real = scratch.write("data/real.orv", R"({"layouts": []})");
    ::chmod(real.c_str(), 0600);
    fs::create_symlink(real, scratch / "link.orv");
    gRiduPath = (scratch / "link.orv").string();
    gWsDirty = true;
    ASSERT_TRUE(saveWorkspaceWin(frame));
    EXPECT_TRUE(fs::is_symlink(scratch / "link.orv"));
    EXPECT_TRUE(fileObject(real).contains("fileNames"));
    EXPECT_EQ(modeOf(real), 0600u);
    EXPECT_EQ(listing(scratch / "data"), std::vector<std::string>{"real.orv"});
}

// Two instances of the program on one workspace: when the other one saved
// since this one opened (or last saved) the file, a save asks before it
// writes over that work: overwrite, save as, or cancel.
TEST_F(WorkspaceSaveTest, AFileChangedOnDiskSinceItWasOpenedIsNotOverwrittenUnasked) {
    const fs::path path = scratch.write("shared.orv", R"({"layouts": [], "version": 7, "by": "first"})");
    const std::u16string question =
        u"「shared.orv」は、開いたとき（または前回保存したとき）から別のプログラムによって変更されています。\n"
        u"上書きすると、その変更は失われます。\n\n[はい]=上書き保存 / [いいえ]=別名で保存 / [キャンセル]=キャンセル";
    // Who saved the document: a key of its own that every save keeps.
    const auto markRecord = [](const std::string& mark) {
        Workspace record = gWorkspaceRaw.get().value_or(Workspace());
        record.extras.set("by", JSONValue(mark));
        gWorkspaceRaw = std::move(record);
    };
    // The other instance: a process of its own that opens the file, changes
    // the document and saves it.
    const auto otherInstanceSaves = [&](const std::string& mark) {
        return inChildProcess(false, [&] {
            loadRecord(readBytes(path));
            markRecord(mark);
            return writeWorkspaceFileWin(path.string());
        });
    };
    const auto byWhom = [&] {
        const JSONObject o = fileObject(path);
        const JSONValue* by = o.find("by");
        return by && by->ifString() ? *by->ifString() : std::string("(none)");
    };
    struct Case {
        const char* name;
        int answer;  // 0: nothing is asked
        bool otherSaved;
        std::string after;  // whose the file is afterwards
        bool saved;
    };
    const Case cases[] = {
        {"unchanged on disk", 0, false, "this", true},
        {"changed, cancel", IDCANCEL, true, "other", false},
        {"changed, overwrite", IDYES, true, "this", true},
        {"changed, save as", IDNO, true, "other", true},
    };
    for (const Case& c : cases) {
        // This instance opens the file as it is now.
        scratch.write("shared.orv", R"({"layouts": [], "version": 7, "by": "first"})");
        loadWorkspaceShellListsWin(path.string(), scratch.path().string(), std::chrono::steady_clock::now());
        loadRecord(readBytes(path));
        markRecord("this");
        gWsDirty = true;
        if (c.otherSaved) {
            ASSERT_TRUE(otherInstanceSaves("other")) << c.name;
        }
        driver.backend().clearRecords();
        if (c.answer) driver.answerButton(c.answer);
        if (c.answer == IDNO) driver.answerSavePath(base::utf8ToUtf16((scratch / "mine.orv").string()));
        EXPECT_EQ(saveWorkspaceWin(frame), c.saved) << c.name;
        const auto& requests = driver.requests();
        if (c.answer) {
            ASSERT_GE(requests.size(), 1u) << c.name;
            EXPECT_EQ(requests[0].request.kind, ModalKind::messageBox) << c.name;
            EXPECT_EQ(requests[0].request.text, question) << c.name;
            EXPECT_EQ(requests[0].request.caption, u"ファイルが変更されています") << c.name;
            EXPECT_EQ(requests[0].request.type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONWARNING)) << c.name;
        } else {
            EXPECT_TRUE(requests.empty()) << c.name;
        }
        EXPECT_EQ(byWhom(), c.after) << c.name;
        EXPECT_EQ(gWsDirty.get(), !c.saved) << c.name;
        if (c.answer == IDNO) {
            EXPECT_EQ(gRiduPath.get(), (scratch / "mine.orv").string());
            EXPECT_EQ(fileObject(scratch / "mine.orv").find("by")->ifString() != nullptr, true);
        }
    }

    // After its own save the file is this instance's again: no question,
    // also when the other instance merely touched it or wrote the same bytes.
    loadWorkspaceShellListsWin(path.string(), scratch.path().string(), std::chrono::steady_clock::now());
    gWsDirty = true;
    ASSERT_TRUE(saveWorkspaceWin(frame));
    const std::string mine = readBytes(path);
    ASSERT_TRUE(inChildProcess(false, [&] { return base::writeFileAtomically(path, mine); }));
    driver.backend().clearRecords();
    gWsDirty = true;
    EXPECT_TRUE(saveWorkspaceWin(frame));
    EXPECT_TRUE(driver.requests().empty());

    // The question in English.
    useJapanese(false);
    ASSERT_TRUE(otherInstanceSaves("other"));
    driver.backend().clearRecords();
    driver.answerButton(IDCANCEL);
    EXPECT_FALSE(saveWorkspaceWin(frame));
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.caption, u"The file was changed");
    EXPECT_EQ(driver.requests()[0].request.text,
              u"\"shared.orv\" was changed by another program since it was opened (or last saved).\n"
              u"Overwriting it loses those changes.\n\n[Yes] = overwrite / [No] = save as / [Cancel] = cancel");
}
