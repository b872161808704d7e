// ctest-labels: gui
// ctest-tools: orvanta
// Files dropped onto the workspace window of the real program on a virtual
// X server, dragged there by another X client as a file manager drags them
// (testsupport's XdndDragSource: the drag-and-drop protocol's messages and a
// text/uri-list of file:// URIs). One program takes four drops in turn:
//  - the test data's Beckman Coulter .lmd file and an intact FCS file (both
//    read in place), which become samples without a word;
//  - a copy of the .lmd under a name the URI must encode (blanks, "#", "%"
//    and Japanese letters, upper-case suffix) with an FCS file that
//    honestly warns, whose warning is all the import's box says;
//  - a file of another kind under an FCS name with another copy of the
//    .lmd: the .lmd is a sample and the refused file is named in the box;
//  - a folder holding .lmd files at two depths and a note: the .lmd files
//    are samples of a new group named after the folder.
// After each drop the box is read back from the screen by text recognition
// and answered, and the workspace saved with Ctrl+S names the samples.
// Another program is told where it may drop: not over the toolbar, which
// takes no files, and over the sample list; each drop is answered once.
//
// Nothing here skips: without Xvfb, openbox, the program, the text
// recognition's data or the test data the test fails. ORV_GUI_SCREENSHOTS=DIR
// keeps PNG files of the screen.

#include <algorithm>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/tests/ImportBoxReading.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "platform/gtk/tests/DesktopSession.h"
#include "testsupport/StrictTests.h"
#include "testsupport/xdnd/XdndDragSource.h"

namespace {

using namespace desktop;
using import_box::recognisedLines;

// A file of a drop: the test data's file by its name (read in place, or
// copied first under `name` when the drop must carry another one), or bytes
// of the test's own.
struct DroppedFile {
    std::string testData;  // a file of the test data's fcs folder, or empty
    std::string name;      // the name it is dropped under
    std::string bytes;     // when not from the test data
};

struct DropCase {
    const char* what;
    // When not empty, the files are made in a folder of this name, and the
    // folder is dropped in their place.
    std::string folder;
    std::vector<DroppedFile> files;
    // The samples the drop adds, in the order dropped, and the count of
    // files it skips, as the program prints them.
    std::vector<std::string> samples;
    int skipped = 0;
    // Lines the box must hold, each given as words that all stand on it
    // (after plain()); no lines: no box comes up at all.
    std::vector<std::vector<std::string>> boxLines;
    // Words nowhere in the box.
    std::vector<std::string> notInBox;
};

// What a spreadsheet exports: text, under a name that claims an FCS file.
std::string csvText() {
    std::string out = "FSC-A,SSC-A,FL1-A\n";
    for (int i = 0; i < 200; ++i)
        out += std::to_string(i * 13 % 1000) + "," + std::to_string(i * 7 % 1000) + "," +
               std::to_string(i * 3 % 1000) + "\n";
    return out;
}

// Words of the reader's false alarms of old on intact .lmd files: neither
// may reach the box.
const std::vector<std::string> kLmdSilent = {"lmd", "unexplained", "data set", "coulter"};

const std::vector<DropCase>& cases() {
    static const std::vector<DropCase> table = {
        {"an .lmd file and an intact FCS file",
         "",
         {{"coulter.lmd", "coulter.lmd", ""}, {"G11.fcs", "G11.fcs", ""}},
         {"coulter.lmd", "G11.fcs"},
         0,
         {},
         {}},
        {"an .lmd file whose name the URI encodes, with an FCS file that warns",
         "",
         {{"coulter.lmd", "run #2 試料 50%.LMD", ""}, {"variable_int_example.fcs", "variable_int_example.fcs", ""}},
         {"run #2 試料 50%.LMD", "variable_int_example.fcs"},
         0,
         {{"contradict"}, {"variable int example", "spill", "detector"}},
         [] {
             std::vector<std::string> words = kLmdSilent;
             words.insert(words.end(), {"could not be read", "run 2"});
             return words;
         }()},
        {"a file of another kind under an FCS name, with an .lmd file",
         "",
         {{"", "export.fcs", csvText()}, {"coulter.lmd", "tube3.lmd", ""}},
         {"tube3.lmd"},
         1,
         {{"could not be read"}, {"export", "not an"}},
         [] {
             std::vector<std::string> words = kLmdSilent;
             words.insert(words.end(), {"contradict", "tube3"});
             return words;
         }()},
        {"a folder whose .lmd files lie at two depths beside a note",
         "plate 7",
         {{"coulter.lmd", "tube5.lmd", ""}, {"", "notes.txt", "not a sample"}, {"coulter.lmd", "more/tube4.LMD", ""}},
         {"tube4.LMD", "tube5.lmd"},
         0,
         {},
         {}},
    };
    return table;
}

// The top-level sample list of a saved workspace; empty when the bytes are
// no workspace.
std::vector<std::string> savedSampleNames(const std::string& bytes) {
    std::vector<std::string> out;
    try {
        const JSONValue doc = parseJSON(bytes);
        const JSONObject* root = doc.ifObject();
        const JSONValue* names = root ? root->find("fileNames") : nullptr;
        if (!names || !names->ifArray()) return out;
        for (const JSONValue& n : *names->ifArray())
            if (const std::string* s = n.ifString()) out.push_back(*s);
    } catch (const JSONParseError&) {
        out.clear();
    }
    return out;
}

// The samples of the saved workspace's group of that name; none when there
// is no such group.
std::optional<std::vector<std::string>> savedGroup(const std::string& bytes, const std::string& name) {
    try {
        const JSONValue doc = parseJSON(bytes);
        const JSONObject* root = doc.ifObject();
        const JSONValue* groups = root ? root->find("groups") : nullptr;
        if (!groups || !groups->ifArray()) return std::nullopt;
        for (const JSONValue& g : *groups->ifArray()) {
            const JSONObject* group = g.ifObject();
            const JSONValue* groupName = group ? group->find("name") : nullptr;
            if (!groupName || !groupName->ifString() || *groupName->ifString() != name) continue;
            std::vector<std::string> out;
            if (const JSONValue* names = group->find("fileNames"); names && names->ifArray())
                for (const JSONValue& n : *names->ifArray())
                    if (const std::string* s = n.ifString()) out.push_back(*s);
            return out;
        }
    } catch (const JSONParseError&) {
    }
    return std::nullopt;
}

// Whether the program printed the end of an import, whatever became of it.
bool imported(const std::string& printed) {
    return printed.find("FCS: registered ") != std::string::npos ||
           printed.find("FCS: no tiles built from ") != std::string::npos;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

class DroppedFilesWindowTest : public DesktopTest {
protected:
    // The files of the case, made or copied into a folder of its own; the
    // paths in the order they are dropped.
    std::vector<fs::path> prepare(const DropCase& c, size_t index) {
        const fs::path folder = scratch / ("drop" + std::to_string(index + 1)) / c.folder;
        std::vector<fs::path> paths;
        for (const DroppedFile& f : c.files) {
            fs::create_directories((folder / f.name).parent_path());
            if (f.testData.empty()) {
                const fs::path made = folder / f.name;
                EXPECT_TRUE(base::writeFileAtomically(made, f.bytes)) << made;
                paths.push_back(made);
                continue;
            }
            const fs::path original = testsupport::testDataDir() / "fcs" / f.testData;
            if (!fs::exists(original)) {
                ADD_FAILURE() << "test data " << original << " is missing";
                return {};
            }
            if (f.name == f.testData && c.folder.empty()) {
                paths.push_back(original);
            } else {
                fs::copy_file(original, folder / f.name);
                paths.push_back(folder / f.name);
            }
        }
        if (!c.folder.empty() && paths.size() == c.files.size()) return {folder};
        return paths;
    }

    // The import's box on the screen, if one is there.
    std::optional<Window> importBox() {
        for (const Window w : clients())
            if (xscreen::title(display, w).find("FCS import") != std::string::npos) return w;
        return std::nullopt;
    }

    // The box that came up for the drop, read back, checked against what
    // the case expects of it (none at all, for a case that expects no
    // lines) and answered with Enter.
    void checkBox(const DropCase& c, Window dialog, const std::string& screenshot) {
        settled(dialog, 5s);
        keepScreenshot(screenshot);
        const Rect r = box(dialog);
        ASSERT_GT(r.w, 100);
        ASSERT_GT(r.h, 60);
        const std::vector<std::string> lines = recognisedLines(pixels(r), r.w, r.h);
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        EXPECT_FALSE(c.boxLines.empty()) << "a box came up for a drop with nothing to say:\n" << all;
        EXPECT_FALSE(lines.empty()) << "no text was read from the box";
        for (const std::vector<std::string>& words : c.boxLines) {
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return std::all_of(words.begin(), words.end(),
                                   [&](const std::string& w) { return l.find(w) != std::string::npos; });
            });
            EXPECT_TRUE(found) << "no line of the box holds " << joined(words) << ":\n" << all;
        }
        for (const std::string& word : c.notInBox)
            EXPECT_EQ(all.find(word), std::string::npos) << "the box says \"" << word << "\":\n" << all;
        focus(dialog);
        key(XK_Return);
        ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, dialog); }, 30s)) << "Enter did not close the box";
    }
};

TEST_P(DroppedFilesWindowTest, LmdAndFCSFilesDroppedByAnotherProgramBecomeSamplesAndTheBoxSaysOnlyWhatIsTrue) {
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    for (const char* name : {"sample.orv", "sample1.fcs", "sample2.fcs"}) fs::copy_file(kSamples / name, work / name);
    const fs::path workspace = work / "sample.orv";
    launch({"--force-locale", "en", workspace.string(), "--canvas-size",
            std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const std::optional<Window> window = waitForTitle("sample.orv", 180s, [&] { return program.running(); });
    ASSERT_TRUE(window) << "the workspace window did not come up; " << programOutput();
    settled(*window, 5s);

    std::vector<std::string> samples = {"sample1.fcs", "sample2.fcs"};
    for (size_t i = 0; i < cases().size(); ++i) {
        const DropCase& c = cases()[i];
        SCOPED_TRACE(c.what);
        const std::vector<fs::path> paths = prepare(c, i);
        ASSERT_EQ(paths.size(), c.folder.empty() ? c.files.size() : 1);
        const size_t printedBefore = programOutput().size();

        // Onto the workspace area right of the gate tree, the pointer there
        // first as a person's drag has it.
        const Rect g = box(*window);
        const int x = g.x + 900, y = g.y + g.h - kCanvasH + 500;
        moveTo(x, y);
        testsupport::XdndDragSource source(xserver->displayName());
        ASSERT_TRUE(source.ok());
        const testsupport::XdndDragSource::Outcome dropped = source.drop(*window, x, y, paths, 120s);
        EXPECT_GE(dropped.targetVersion, 5) << dropped.describe();
        EXPECT_TRUE(dropped.accepted) << dropped.describe() << "; " << programOutput();
        EXPECT_EQ(dropped.askedTarget, "text/uri-list") << dropped.describe();
        ASSERT_TRUE(dropped.succeeded) << dropped.describe() << "; " << programOutput();
        EXPECT_EQ(dropped.finishedAction, "XdndActionCopy") << dropped.describe();

        // The import's box, when one comes, is answered before the import
        // prints its line; a drop with nothing to say prints it with no box.
        std::string printed;
        std::optional<Window> dialog;
        ASSERT_TRUE(waitFor(
            [&] {
                printed = programOutput().substr(printedBefore);
                dialog = importBox();
                return dialog || imported(printed);
            },
            180s))
            << "the drop was not imported; " << programOutput();
        if (dialog) {
            checkBox(c, *dialog, "box-" + std::to_string(i + 1));
            if (HasFatalFailure()) return;
            ASSERT_TRUE(waitFor(
                [&] {
                    printed = programOutput().substr(printedBefore);
                    return imported(printed);
                },
                180s))
                << "the drop was not imported after its box; " << programOutput();
        } else {
            EXPECT_TRUE(c.boxLines.empty()) << "no import box came up; " << printed;
        }
        EXPECT_NE(printed.find("FCS: registered " + std::to_string(c.samples.size()) + " new sample(s) (skipped " +
                               std::to_string(c.skipped) + ")"),
                  std::string::npos)
            << printed;
        for (const DroppedFile& f : c.files) {
            if (f.testData != "coulter.lmd") continue;
            EXPECT_EQ(printed.find("FCS: warning: " + f.name), std::string::npos) << printed;
        }
        settled(*window, 5s);
        keepScreenshot("dropped-" + std::to_string(i + 1));

        // Saved with Ctrl+S, the workspace names every sample so far.
        samples.insert(samples.end(), c.samples.begin(), c.samples.end());
        ASSERT_TRUE(takeFocus(*window)) << "the workspace window did not take the keyboard";
        const fs::file_time_type before = fs::last_write_time(workspace);
        key(XK_s, {XK_Control_L});
        std::error_code ec;
        ASSERT_TRUE(waitFor([&] { return fs::last_write_time(workspace, ec) != before && !ec; }, 120s))
            << "Ctrl+S did not save the workspace; " << programOutput();
        std::vector<std::string> saved;
        waitFor(
            [&] {
                saved = savedSampleNames(readFile(workspace));
                return !saved.empty();
            },
            10s);
        EXPECT_EQ(saved, samples) << "saved: " << joined(saved) << "\nexpected: " << joined(samples);
        // A dropped folder's samples are a group of its name.
        if (!c.folder.empty()) {
            const std::optional<std::vector<std::string>> group = savedGroup(readFile(workspace), c.folder);
            ASSERT_TRUE(group) << "no group \"" << c.folder << "\" was saved";
            EXPECT_EQ(*group, c.samples) << joined(*group);
        }
    }
    EXPECT_TRUE(program.running()) << programOutput();
}

// The drag is told where it may drop: over the toolbar, which takes no
// files, the program refuses it before the drop (as the pointer then shows)
// and imports nothing; over the sample list, whose hint asks for FCS files,
// it takes it, and answers the drop once.
TEST_P(DroppedFilesWindowTest, ADragIsRefusedOverTheToolbarAndTakenOverTheSampleList) {
    const fs::path fcs = testsupport::testDataDir() / "fcs" / "G11.fcs";
    ORV_REQUIRE(fs::exists(fcs), "test data " + fcs.string() + " is missing");
    const fs::path work = scratch / "work";
    fs::create_directories(work);
    for (const char* name : {"sample.orv", "sample1.fcs", "sample2.fcs"}) fs::copy_file(kSamples / name, work / name);
    launch({"--force-locale", "en", (work / "sample.orv").string(), "--canvas-size",
            std::to_string(kCanvasW) + "x" + std::to_string(kCanvasH)});
    const std::optional<Window> window = waitForTitle("sample.orv", 180s, [&] { return program.running(); });
    ASSERT_TRUE(window) << "the workspace window did not come up; " << programOutput();
    settled(*window, 5s);
    const Rect g = box(*window);
    const int canvasTop = g.y + g.h - kCanvasH;

    testsupport::XdndDragSource source(xserver->displayName());
    ASSERT_TRUE(source.ok());
    // The toolbar's bare stretch between its buttons and its status text.
    moveTo(g.x + 700, canvasTop - 21);
    const testsupport::XdndDragSource::Outcome onToolbar = source.drop(*window, g.x + 700, canvasTop - 21, {fcs}, 120s);
    EXPECT_GE(onToolbar.targetVersion, 5) << onToolbar.describe();
    EXPECT_FALSE(onToolbar.accepted) << "the toolbar took a drop it cannot use: " << onToolbar.describe();
    EXPECT_FALSE(onToolbar.asked) << onToolbar.describe();

    moveTo(g.x + 150, canvasTop + 600);
    const testsupport::XdndDragSource::Outcome onList = source.drop(*window, g.x + 150, canvasTop + 600, {fcs}, 120s);
    EXPECT_TRUE(onList.succeeded) << onList.describe() << "; " << programOutput();
    ASSERT_TRUE(waitFor([&] { return imported(programOutput()); }, 180s))
        << "the drop on the sample list was not imported; " << programOutput();
    EXPECT_EQ(occurrences(programOutput(), "FCS: registered 1 new sample(s) (skipped 0)"), 1u) << programOutput();
    settle();
    EXPECT_EQ(source.strayFinishes(), 0) << "the drop was answered more than once";
    EXPECT_TRUE(program.running()) << programOutput();
}

// With MIT-SHM, without a window manager and under openbox.
INSTANTIATE_TEST_SUITE_P(Desktops, DroppedFilesWindowTest, ::testing::Values(kDesktops[0], kDesktops[2]),
                         desktopName);

}  // namespace
