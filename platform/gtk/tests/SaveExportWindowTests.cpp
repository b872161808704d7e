// ctest-labels: window-trust
// ctest-tools: orvanta
// What a person finds on disk after exporting and saving through the
// program's windows and GTK's file dialogs, on the six desktops
// (DesktopSession.h), with the program run as an ordinary user (the tests
// drop root for it): the files a batch export leaves in the folder typed into
// the save or folder dialog; a save through a symbolic link, of a file of its
// own mode and of a read-only file; and two instances of the program on one
// workspace, where the later save asks before it writes over the other's.
//
// The documents are copies of the bundled sample; an edit is a nudge of
// everything on the layout by a pixel per arrow key, which the saved file
// shows as the first plot's x.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Before Xlib, whose macros (Bool, None) the JSON value's names would meet.
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/JSONValue.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/gtk/XScreen.h"
#include "platform/gtk/tests/DesktopSession.h"
#include "platform/gtk/tests/WindowTestSupport.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using namespace desktop;

// The canvas's size asked for; places on the workspace window, from its
// left edge and the canvas's top: the toolbar's "レイアウト" button 21 above
// the canvas, the layout toolbar's export button, and a place of the page
// below its plots.
constexpr int kLayoutButtonY = -21;
constexpr int kExportButtonX = 1164, kExportButtonY = 20;
constexpr int kEmptyPageX = 596, kEmptyPageY = 857;
// The export menu's batch entries, counted in Down presses from its top.
constexpr int kBatchPdfItem = 8, kBatchPptxItem = 9, kBatchPngItem = 10;
// The File menu's Save and Save As, counted the same way after F10.
constexpr int kSaveItem = 5, kSaveAsItem = 6;
// The first plot's x in the bundled sample.
constexpr int64_t kSampleFirstPlotX = 70;

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The x of the first plot on the first layout of a workspace file; none when
// the file does not hold one.
std::optional<int64_t> firstPlotX(const fs::path& file) {
    const JSONValue root = parseJSON(readFile(file));
    const JSONValue::Object* o = root.ifObject();
    const JSONValue* layouts = o ? o->find("layouts") : nullptr;
    if (!layouts || !layouts->ifArray() || layouts->ifArray()->empty()) return std::nullopt;
    const JSONValue::Object* layout = layouts->ifArray()->front().ifObject();
    const JSONValue* items = layout ? layout->find("items") : nullptr;
    if (!items || !items->ifArray() || items->ifArray()->empty()) return std::nullopt;
    const JSONValue::Object* item = items->ifArray()->front().ifObject();
    const JSONValue* x = item ? item->find("x") : nullptr;
    if (!x) return std::nullopt;
    return x->intValue();
}

class SaveExportWindowTest : public DesktopTest {
protected:
    struct Instance {
        Child child;
        fs::path log;
        Window window = None;
        std::string output() const { return readFile(log); }
    };

    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        // The ordinary user reaches the documents through the scratch folder.
        fs::permissions(scratch.path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        fs::create_directories(work);
        for (const char* fcs : {"sample1.fcs", "sample2.fcs"}) fs::copy_file(kSamples / fcs, work / fcs);
        giveToUser(work);
        giveToUser(work / "sample1.fcs");
        giveToUser(work / "sample2.fcs");
    }

    void TearDown() override {
        for (Instance* i : {&first, &second}) i->child.stop();
        DesktopTest::TearDown();
    }

    // The ordinary user's own, when the tests run as root.
    void giveToUser(const fs::path& p) {
        if (::geteuid() == 0) {
            ASSERT_EQ(::lchown(p.c_str(), kOrdinaryUser, kOrdinaryGroup), 0) << p;
        }
    }

    // A copy of the bundled sample in the work folder, its layouts named as
    // given (each after the first a copy of the sample's layout).
    fs::path writeWorkspace(const std::string& name, const std::vector<std::string>& layoutNames = {}) {
        JSONValue root = parseJSON(readFile(kSamples / "sample.orv"));
        if (!layoutNames.empty()) {
            JSONValue::Array& layouts = *root.ifObject()->find("layouts")->ifArray();
            const JSONValue model = layouts.front();
            layouts.clear();
            for (size_t i = 0; i < layoutNames.size(); ++i) {
                JSONValue layout = model;
                const std::string suffix = i ? "-" + std::to_string(i) : "";
                layout.ifObject()->set("name", JSONValue(layoutNames[i]));
                layout.ifObject()->set("id", JSONValue(*model.ifObject()->find("id")->ifString() + suffix));
                for (const char* list : {"items", "annots"})
                    if (JSONValue* entries = layout.ifObject()->find(list); entries && entries->ifArray())
                        for (JSONValue& entry : *entries->ifArray())
                            entry.ifObject()->set("id", JSONValue(*entry.ifObject()->find("id")->ifString() + suffix));
                layouts.push_back(std::move(layout));
            }
        }
        const fs::path path = work / name;
        std::ofstream(path, std::ios::binary) << writeJSON(root);
        giveToUser(path);
        return path;
    }

    // The program on the document as the ordinary user, its workspace window
    // up and drawn; the settings are the same user's for every instance.
    void open(Instance& instance, const fs::path& document, const std::vector<Window>& others = {}) {
        instance.log = scratch / (document.filename().string() + "-" + std::to_string(++launches) + ".log");
        ASSERT_TRUE(startProgram(instance.child,
                                 {document.string(), "--canvas-size",
                                  std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)},
                                 scratch / "user", instance.log, true));
        const std::optional<Window> w = waitForTitle("Orvanta — " + document.filename().string(), 120s,
                                                     [&] { return instance.child.running(); }, others);
        ASSERT_TRUE(w) << "the workspace window did not come up; " << instance.output();
        instance.window = *w;
        settled(*w, 3s);
        focus(*w);
    }

    // A point of the window, from its left edge and the canvas's top.
    void clickAt(Window w, int x, int y) {
        const Rect ws = box(w);
        xscreen::click(display, ws.x + x, ws.y + ws.h - kCanvasH + y);
        std::this_thread::sleep_for(300ms);
        settle();
    }

    void showLayout(Window w) {
        clickAt(w, kLayoutButtonX, kLayoutButtonY);
        std::this_thread::sleep_for(2s);
        settle();
    }

    // Everything on the layout selected and moved right by `pixels`.
    void nudgeEverything(Window w, int pixels) {
        clickAt(w, kEmptyPageX, kEmptyPageY);
        key(XK_a, {XK_Control_L});
        for (int i = 0; i < pixels; ++i) key(XK_Right);
    }

    void chooseFromFileMenu(Window w, int item) {
        focus(w);
        key(XK_F10);
        for (int i = 0; i < item; ++i) key(XK_Down);
        key(XK_Return);
    }

    // An entry of the layout toolbar's export menu.
    void chooseFromExportMenu(Window w, int item) {
        const std::vector<Window> before = popups();
        clickAt(w, kExportButtonX, kExportButtonY);
        waitFor(
            [&] {
                for (Window p : popups())
                    if (std::find(before.begin(), before.end(), p) == before.end()) return true;
                return false;
            },
            60s);
        std::this_thread::sleep_for(300ms);
        settle();
        for (int i = 0; i < item; ++i) key(XK_Down);
        key(XK_Return);
    }

    // A window of the program titled so, shown and ready for the keyboard.
    std::optional<Window> dialog(Instance& of, const std::string& title) {
        const std::optional<Window> w = waitForTitle(title, 90s, [&] { return of.child.running(); });
        if (!w) return w;
        settled(*w, 3s);
        std::this_thread::sleep_for(500ms);
        settle();
        EXPECT_TRUE(takeFocus(*w)) << "the window titled " << title << " never had the keyboard";
        settle();
        return w;
    }

    // Waits until the file holds something else than `before` (or exists,
    // when before is empty).
    bool fileChanges(const fs::path& file, const std::string& before) {
        return waitFor([&] { return fs::exists(file) && readFile(file) != before; }, 60s);
    }

    // The batch dialog's check box of the layout and its export button, from
    // the dialog's content's top left and bottom right.
    void checkLayout(Window batch, int index) {
        const Rect b = box(batch);
        xscreen::click(display, b.x + 30, b.y + 47 + 22 * index);
        std::this_thread::sleep_for(300ms);
        settle();
    }
    void pressExport(Window batch) {
        const Rect b = box(batch);
        xscreen::click(display, b.x + b.w - 134, b.y + b.h - 28);
    }

    const fs::path work = scratch / "work";
    Instance first, second;
    int launches = 0;
};

// A batch of two layouts to PDF, PPTX and PNG, each into a folder of its own
// typed into GTK's dialog as a person does: over the proposed name's base,
// which the save dialog shows selected ("pdf/" leaves "pdf/.pdf" in the
// field); replacing the whole name, so that Return goes into the folder and
// a second Return saves; and into the folder dialog of the PNG batch. Each
// folder then holds the files named after the workspace and the layouts; a
// file of the proposed name already there is not written over unasked.
TEST_P(SaveExportWindowTest, EachBatchExportLeavesItsNamedFilesInTheFolderTyped) {
    const fs::path document = writeWorkspace("two.orv", {"First", "Second"});
    open(first, document);
    ASSERT_NE(first.window, None);
    showLayout(first.window);
    const auto alive = [&] { return first.child.running(); };
    struct Batch {
        const char* name;
        int item;
        const char* dialogTitle;
        const char* chooserTitle;
        bool overTheBase;
        std::vector<std::string> files;
    };
    const Batch batches[] = {
        {"pdf", kBatchPdfItem, "PDFバッチ書き出し", "名前を付けて保存", true, {"two.pdf"}},
        {"pptx", kBatchPptxItem, "PPTXバッチ書き出し", "名前を付けて保存", false, {"two.pptx"}},
        {"png", kBatchPngItem, "PNGバッチ書き出し", "保存先フォルダを選択", false,
         {"First_144dpi.png", "Second_144dpi.png"}},
    };
    for (const Batch& b : batches) {
        SCOPED_TRACE(b.name);
        const fs::path folder = work / b.name;
        fs::create_directories(folder);
        giveToUser(folder);
        chooseFromExportMenu(first.window, b.item);
        const std::optional<Window> batch = dialog(first, b.dialogTitle);
        ASSERT_TRUE(batch) << "no batch dialog; " << first.output();
        checkLayout(*batch, 1);  // the first is checked as the current layout
        pressExport(*batch);
        const std::optional<Window> chooser = dialog(first, b.chooserTitle);
        ASSERT_TRUE(chooser) << "no file dialog; " << first.output();
        keepScreenshot(std::string(b.name) + "-dialog");
        if (!b.overTheBase) key(XK_a, {XK_Control_L});
        typeSettled(folder.string() + "/");
        std::this_thread::sleep_for(500ms);
        settle();
        keepScreenshot(std::string(b.name) + "-typed");
        key(XK_Return);
        if (b.chooserTitle == std::string("名前を付けて保存") && !b.overTheBase) {
            // In the folder now, with the proposed name again.
            std::this_thread::sleep_for(1500ms);
            settle();
            keepScreenshot(std::string(b.name) + "-in-folder");
            key(XK_Return);
        }
        const bool closed = waitFor([&] { return !xscreen::viewable(display, *batch); }, 180s);
        keepScreenshot(std::string(b.name) + "-done");
        EXPECT_TRUE(closed) << "the batch did not finish";
        EXPECT_EQ(listing(folder), b.files);
        if (!closed) {
            // What is still open goes, so that the next batch can start.
            for (int i = 0; i < 2 && alive(); ++i) key(XK_Escape);
            if (xscreen::viewable(display, *batch)) xscreen::pressCloseButton(display, *batch);
            waitFor([&] { return !xscreen::viewable(display, *batch); }, 10s);
        }
        ASSERT_TRUE(alive()) << first.output();
    }

    // Typed over the base again, the proposed name is that of the PDF already
    // there: the dialog stays, showing it, for the user to confirm or leave.
    const fs::path pdf = work / "pdf" / "two.pdf";
    const std::string written = readFile(pdf);
    chooseFromExportMenu(first.window, kBatchPdfItem);
    const std::optional<Window> batch = dialog(first, "PDFバッチ書き出し");
    ASSERT_TRUE(batch) << first.output();
    pressExport(*batch);
    const std::optional<Window> chooser = dialog(first, "名前を付けて保存");
    ASSERT_TRUE(chooser) << first.output();
    typeSettled((work / "pdf").string() + "/");
    settle();
    key(XK_Return);
    std::this_thread::sleep_for(2s);
    keepScreenshot("pdf-again");
    EXPECT_TRUE(xscreen::viewable(display, *chooser)) << "the existing file was written over unasked";
    // Escape closes the name's completion list first, where one shows.
    for (int i = 0; i < 3 && xscreen::viewable(display, *chooser); ++i) {
        key(XK_Escape);
        waitFor([&] { return !xscreen::viewable(display, *chooser); }, 2s);
    }
    EXPECT_FALSE(xscreen::viewable(display, *chooser)) << "Escape did not close the dialog";
    EXPECT_EQ(listing(work / "pdf"), std::vector<std::string>{"two.pdf"});
    EXPECT_EQ(readFile(pdf), written);
}

// Saves of files that are not plain files of the user's own mode: through a
// symbolic link the file it names is written and the link stays; a file of
// mode 0600 stays 0600; a read-only (0444) file is left as it was, the user
// hears why, the document stays unsaved (closing asks about it) and Save As
// writes another file. Nothing else is left in the folder.
TEST_P(SaveExportWindowTest, SavingKeepsLinksModesAndReadOnlyFilesAsTheyWere) {
    const fs::path data = writeWorkspace("data.orv");
    ::chmod(data.c_str(), 0640);
    fs::create_symlink("data.orv", work / "link.orv");
    giveToUser(work / "link.orv");
    const fs::path own = writeWorkspace("own.orv");
    ::chmod(own.c_str(), 0600);
    const fs::path locked = writeWorkspace("locked.orv");
    ::chmod(locked.c_str(), 0444);
    const std::vector<std::string> files = {"data.orv", "link.orv", "locked.orv", "own.orv", "sample1.fcs",
                                            "sample2.fcs"};
    const auto uidOf = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
    };
    const uid_t user = uidOf(data);

    // Through the link and of the file of its own mode: saved in place.
    struct Case {
        fs::path opened, written;
        mode_t mode;
    };
    for (const Case& c : {Case{work / "link.orv", data, 0640}, Case{own, own, 0600}}) {
        SCOPED_TRACE(c.opened.filename().string());
        Instance program;
        open(program, c.opened);
        ASSERT_NE(program.window, None);
        const std::string before = readFile(c.written);
        showLayout(program.window);
        nudgeEverything(program.window, 1);
        chooseFromFileMenu(program.window, kSaveItem);
        EXPECT_TRUE(fileChanges(c.written, before)) << "not saved; " << program.output();
        keepScreenshot("saved-" + c.opened.stem().string());
        EXPECT_EQ(firstPlotX(c.written), kSampleFirstPlotX + 1);
        std::error_code ec;
        EXPECT_EQ(fs::read_symlink(work / "link.orv", ec), fs::path("data.orv")) << "the link was replaced";
        EXPECT_EQ(modeOf(c.written), c.mode);
        EXPECT_EQ(uidOf(c.written), user);
        EXPECT_EQ(listing(work), files) << "a save left something behind";
        program.child.stop();
    }

    // The read-only file.
    Instance program;
    open(program, locked);
    ASSERT_NE(program.window, None);
    const std::string before = readFile(locked);
    showLayout(program.window);
    nudgeEverything(program.window, 1);
    chooseFromFileMenu(program.window, kSaveItem);
    const std::optional<Window> refusal = dialog(program, "保存に失敗しました");
    keepScreenshot("read-only-refused");
    ASSERT_TRUE(refusal) << "no message box; " << program.output();
    EXPECT_EQ(readFile(locked), before);
    EXPECT_EQ(modeOf(locked), 0444u);
    key(XK_Return);
    ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, *refusal); }, 10s));
    // Still unsaved: closing asks; Escape keeps the window.
    xscreen::pressCloseButton(display, program.window);
    const std::optional<Window> question = dialog(program, "ウィンドウを閉じますか？");
    keepScreenshot("read-only-still-unsaved");
    ASSERT_TRUE(question) << "closing did not ask about the unsaved document; " << program.output();
    key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, *question); }, 10s));
    // Save As to another file.
    chooseFromFileMenu(program.window, kSaveAsItem);
    ASSERT_TRUE(dialog(program, "名前を付けて保存")) << program.output();
    key(XK_a, {XK_Control_L});
    typeSettled((work / "copy.orv").string());
    settle();
    key(XK_Return);
    EXPECT_TRUE(fileChanges(work / "copy.orv", "")) << "Save As wrote nothing; " << program.output();
    EXPECT_EQ(firstPlotX(work / "copy.orv"), kSampleFirstPlotX + 1);
    EXPECT_EQ(uidOf(work / "copy.orv"), user) << "the program did not run as the ordinary user";
    EXPECT_EQ(readFile(locked), before);
    EXPECT_EQ(modeOf(locked), 0444u);
}

// Two instances of the program on one workspace: the second saves its edit
// (everything three pixels right) and quits; the first, edited too, asks
// before its save writes over that: Cancel keeps the other's file, Yes
// writes its own.
TEST_P(SaveExportWindowTest, TwoInstancesOnOneWorkspaceAskBeforeOverwritingTheOthersSave) {
    const fs::path shared = writeWorkspace("shared.orv");
    open(first, shared);
    ASSERT_NE(first.window, None);
    open(second, shared, {first.window});
    ASSERT_NE(second.window, None);

    showLayout(second.window);
    nudgeEverything(second.window, 3);
    const std::string original = readFile(shared);
    chooseFromFileMenu(second.window, kSaveItem);
    ASSERT_TRUE(fileChanges(shared, original)) << "the second instance did not save; " << second.output();
    ASSERT_EQ(firstPlotX(shared), kSampleFirstPlotX + 3);
    const std::string theirs = readFile(shared);
    xscreen::pressCloseButton(display, second.window);
    ASSERT_TRUE(second.child.wait(30s)) << "the second instance did not quit; " << second.output();

    focus(first.window);
    showLayout(first.window);
    nudgeEverything(first.window, 1);
    chooseFromFileMenu(first.window, kSaveItem);
    std::optional<Window> question = dialog(first, "ファイルが変更されています");
    keepScreenshot("changed-on-disk");
    ASSERT_TRUE(question) << "the save did not ask; " << first.output();
    key(XK_Escape);
    ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, *question); }, 10s));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(readFile(shared), theirs) << "Cancel wrote over the other instance's save";

    chooseFromFileMenu(first.window, kSaveItem);
    question = dialog(first, "ファイルが変更されています");
    ASSERT_TRUE(question) << "the second try did not ask; " << first.output();
    key(XK_Return);  // Yes: overwrite
    EXPECT_TRUE(fileChanges(shared, theirs)) << "Yes did not save; " << first.output();
    EXPECT_EQ(firstPlotX(shared), kSampleFirstPlotX + 1);
}

INSTANTIATE_TEST_SUITE_P(Desktops, SaveExportWindowTest, ::testing::ValuesIn(kDesktops), desktopName);

}  // namespace
