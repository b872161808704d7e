/*
 * Checks the workspace settings files at the byte level, and the debug log. The fixture points
 * XDG_DATA_HOME at a scratch folder, so the settings functions work in its Orvanta subfolder; put
 * plants raw text for the readers, and get fetches what the writers left without the readers'
 * trimming. That variable belongs to the whole process, so it is set before any settings call. The
 * DebugLogRule tests pass in all their inputs and need no folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "OrvantaWinApp/workspace/Settings.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own per-user folder through XDG_DATA_HOME.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here returns before the variable is set, and gtest then skips the
        // test body, so no test runs against a folder that was not created.
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    }
    void put(const std::string& name, const std::string& text) {
        fs::create_directories(folder());
        // Opening truncates, so a second put replaces the whole file. Binary mode keeps "\r\n" as
        // written, and the temporary stream closes at the end of the statement, before a reader
        // can look.
        std::ofstream(folder() / name, std::ios::binary) << text;
    }
    std::optional<std::string> get(const std::string& name) { return base::readFile(folder() / name); }
    fs::path folder() const { return scratch.path() / "Orvanta"; }
    testsupport::ScratchDir scratch{"settings"};
};

TEST_F(SettingsTest, ListFilesReadTrimmedNonEmptyLinesInOrder) {
    // Spaces, the tab and the "\r" are trimmed, the empty line and the line of blanks are skipped,
    // and the repeated /a/x.orv stays: reading does not remove duplicates.
    put("recent_files.txt", "  /a/x.orv \n\n\t/b/y.ridu\r\n/a/x.orv\n   \n");
    EXPECT_EQ(readRecentFilesWin(), (std::vector<std::string>{"/a/x.orv", "/b/y.ridu", "/a/x.orv"}));
    put("recent_colors.txt", "\xff\xfe#ff0000");  // not UTF-8: absent
    EXPECT_TRUE(readRecentColorsWin().empty());
}

TEST_F(SettingsTest, WritersCreateTheFolderReadersNever) {
    EXPECT_TRUE(readRecentFilesWin().empty());
    EXPECT_FALSE(readLastOpenFolderWin());
    EXPECT_EQ(readGridSnapSetting(), 0);
    // Has to come before the first write below, which creates the folder.
    EXPECT_FALSE(fs::exists(folder()));

    writeRecentColorsWin({"#112233", "#445566"});
    // Lines are joined with "\n", with none after the last.
    EXPECT_EQ(get("recent_colors.txt"), std::optional<std::string>("#112233\n#445566"));
    EXPECT_EQ(readRecentColorsWin(), (std::vector<std::string>{"#112233", "#445566"}));
}

TEST_F(SettingsTest, SingleValueFilesReadExactly) {
    struct Case {
        std::string file, text;
        int expected;
    };
    // Surrounding whitespace and one plus sign are accepted, but the rest must be a number and
    // nothing else. "3" is a valid number and still gives 0, since it is not an offered step;
    // 99999999999 does not fit a 32-bit int and gives 0 as well.
    const std::vector<Case> grid = {{"grid_snap_mm.txt", "3", 0},    {"grid_snap_mm.txt", "+5", 5},
                                    {"grid_snap_mm.txt", "5 mm", 0}, {"grid_snap_mm.txt", " 10\n", 10},
                                    {"grid_snap_mm.txt", "-1", 0},   {"grid_snap_mm.txt", "++5", 0},
                                    {"grid_snap_mm.txt", "2", 2},    {"grid_snap_mm.txt", "99999999999", 0}};
    for (const auto& c : grid) {
        put(c.file, c.text);
        EXPECT_EQ(readGridSnapSetting(), c.expected) << c.text;
    }
    put("gate_color_mode.txt", "Colored");
    EXPECT_EQ(readGateColorModeSetting(), GateColorModeWin::black);
    put("gate_color_mode.txt", " colored\n");
    EXPECT_EQ(readGateColorModeSetting(), GateColorModeWin::colored);
    put("ruler_unit.txt", "inch");
    EXPECT_EQ(readRulerUnitSetting(), RulerUnitWin::inch);
    // The whole trimmed text has to match: "inches" begins with "inch" and still falls back to cm,
    // as "Colored" falls back to black above.
    put("ruler_unit.txt", "inches");
    EXPECT_EQ(readRulerUnitSetting(), RulerUnitWin::cm);
    put("workspace_popcount_visible.txt", "1\n");
    EXPECT_TRUE(readPopCountVisibleSetting());
    put("workspace_popcount_visible.txt", "true");
    EXPECT_FALSE(readPopCountVisibleSetting());
}

TEST_F(SettingsTest, AddingARecentFileMovesItToTheFrontWithinTheLimit) {
    addRecentFileWin("/w/a.orv");
    EXPECT_EQ(get("recent_files.txt"), std::optional<std::string>("/w/a.orv"));
    // The entry to add already stands second, among stray blanks and an empty line. The rewrite
    // moves it to the front, keeps b before c and stores the trimmed lines.
    put("recent_files.txt", " /w/b.orv\n\n/w/a.orv\n/w/c.orv ");
    addRecentFileWin("/w/a.orv");
    EXPECT_EQ(get("recent_files.txt"), std::optional<std::string>("/w/a.orv\n/w/b.orv\n/w/c.orv"));
    addRecentFileWin("/w/A.orv");  // exact text: another entry
    EXPECT_EQ(readRecentFilesWin().front(), "/w/A.orv");
    EXPECT_EQ(readRecentFilesWin().size(), 4u);

    // Four entries plus 20 new ones exceed the limit of 15, so n19 down to n5 remain; n0 to n4 and
    // the four older paths drop off the end.
    for (int i = 0; i < 20; ++i) addRecentFileWin("/w/n" + std::to_string(i) + ".orv");
    const auto list = readRecentFilesWin();
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list.front(), "/w/n19.orv");
    EXPECT_EQ(list.back(), "/w/n5.orv");
}

// Whoever records a path, the recent list and the last folders hold it
// whole: a relative one would name another file once the window starts
// from another folder.
TEST_F(SettingsTest, RelativePathsAreRecordedWhole) {
    const fs::path here = fs::current_path();
    struct Case {
        std::string given, recorded;
    };
    // Dot segments are resolved from the text alone, as the test creates none of these files. The
    // empty path stays empty and does not turn into the current folder.
    const Case cases[] = {
        {"samples/sample.orv", (here / "samples/sample.orv").string()},
        {"./a/../b.orv", (here / "b.orv").string()},
        {"b.orv", (here / "b.orv").string()},
        {"/w/a.orv", "/w/a.orv"},
        {"C:\\fake\\a.ridu", "C:\\fake\\a.ridu"},  // read from a Windows workspace: left as written
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(absolutePathWin(c.given), c.recorded) << c.given;

    addRecentFileWin("samples/sample.orv");
    EXPECT_EQ(readRecentFilesWin().front(), (here / "samples/sample.orv").string());
    saveLastOpenFolderWin("samples");
    EXPECT_EQ(readLastOpenFolderWin(), (here / "samples").string());
    saveLastExportFolderWin("out/");
    EXPECT_EQ(readLastExportFolderWin(), (here / "out").string());
}

TEST_F(SettingsTest, WritersRoundTripAndLoadIntoTheProcessSettings) {
    writeGateColorModeSetting(GateColorModeWin::colored);
    writeRulerUnitSetting(RulerUnitWin::inch);
    writeGridSnapSetting(5);
    writePopCountVisibleSetting(true);
    EXPECT_EQ(get("grid_snap_mm.txt"), std::optional<std::string>("5"));
    loadDisplaySettingsWin();
    EXPECT_EQ(gGateColorMode, GateColorModeWin::colored);
    EXPECT_EQ(gRulerUnit, RulerUnitWin::inch);
    EXPECT_EQ(gGridSnapMm, 5);
    EXPECT_TRUE(gPopCountVisible);
    // An empty folder is not recorded at all. This is checked before the real save, which creates
    // the file.
    saveLastOpenFolderWin("");
    EXPECT_FALSE(fs::exists(folder() / "last_open_folder.txt"));
    saveLastOpenFolderWin("/data/run 1");
    EXPECT_EQ(readLastOpenFolderWin(), std::optional<std::string>("/data/run 1"));
}

TEST_F(SettingsTest, GradientFilesRoundTripAndMalformedReadsAsNone) {
    Gradient g;
    g.type = "linear";
    g.angle = 45;
    g.stops = std::vector<GradientStop>{{0.0, "#000000", 1.0, std::nullopt}, {1.0, "#ffffff", std::nullopt, 0.5}};
    // The same gradient twice must come back as two entries: the writer does not merge duplicates.
    writeRecentGradientsWin({g, g});
    writeLastGradientWin(g);
    const auto recent = readRecentGradientsWin();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].angle, std::optional<double>(45));
    ASSERT_TRUE(readLastGradientWin());
    EXPECT_EQ(readLastGradientWin()->stops->size(), 2u);
    // Valid JSON of the wrong shape reads as an empty list; the cut-off text below reads as no
    // gradient.
    put("recent_gradients.json", "{\"type\":\"linear\"}");  // not an array
    EXPECT_TRUE(readRecentGradientsWin().empty());
    put("last_gradient.json", "[1,");
    EXPECT_FALSE(readLastGradientWin());
}

TEST(DebugLogRule, EnvironmentOrSwitches) {
    const auto env = [](std::map<std::string, std::string> vars) {
        // Has the shape of getenv: null for an unset name, "" for one set to nothing. The map is
        // captured by value, so the returned pointers stay valid as long as the lambda lives.
        return [vars](const char* name) -> const char* {
            auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    };
    // Being set is enough, even to an empty value.
    EXPECT_TRUE(debugLogEnabledFrom(env({{"ORVANTA_DEBUG_LOG", ""}}), {"orvanta"}));
    EXPECT_FALSE(debugLogEnabledFrom(env({}), {"orvanta", "a.fcs"}));
    for (const char* s : {"--uitest", "--selftest", "--dump", "--dumpcursor", "--diagselect"}) {
        EXPECT_TRUE(debugLogEnabledFrom(env({}), {"orvanta", s})) << s;
    }
    EXPECT_TRUE(debugLogEnabledFrom(env({}), {"--dump"}));  // the program path counts too
    EXPECT_FALSE(debugLogEnabledFrom(env({}), {"orvanta", "--dumpx"}));
}

TEST(DebugLogRule, LineForm) {
    // This is 34212 seconds past a UTC midnight, or 9 h 30 min 12 s, so the expected text does not
    // depend on the local time zone.
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1714555812));
    EXPECT_EQ(debugLogLineWin("hello", t), "[2024-05-01T09:30:12Z] hello\n");
}

// Two threads logging at once: every line arrives whole, none overwritten.
TEST_F(SettingsTest, ConcurrentLinesStayIntact) {
    ::setenv("ORVANTA_DEBUG_LOG", "", 1);
    ASSERT_TRUE(debugLogEnabledWin());
    // The long tail makes a torn or interleaved line show up in the comparison below.
    const std::string pad(200, 'x');
    auto writer = [&](char tag) {
        for (int i = 0; i < 1000; ++i) dlog(std::string(1, tag) + std::to_string(i) + pad);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    // Both threads must end before the file is read and before pad, which they use by reference,
    // goes away.
    a.join();
    b.join();
    const auto text = get("interaction_debug.log");
    ASSERT_TRUE(text);
    std::map<char, int> counts;
    size_t pos = 0, lines = 0;
    while (pos < text->size()) {
        const size_t nl = text->find('\n', pos);
        // A last line without its newline fails here too.
        ASSERT_NE(nl, std::string::npos);
        const std::string line = text->substr(pos, nl - pos);
        pos = nl + 1;
        ++lines;
        const size_t close = line.find("] ");
        ASSERT_EQ(line.front(), '[');
        ASSERT_NE(close, std::string::npos);
        const std::string msg = line.substr(close + 2);
        // The shortest message is a tag, one digit and the pad, 202 characters. The check also
        // keeps the subtraction below from wrapping around.
        ASSERT_GE(msg.size(), pad.size() + 2);
        EXPECT_EQ(msg.substr(msg.size() - pad.size()), pad);
        ++counts[msg[0]];
    }
    EXPECT_EQ(lines, 2000u);
    EXPECT_EQ(counts['a'], 1000);
    EXPECT_EQ(counts['b'], 1000);
    ::unsetenv("ORVANTA_DEBUG_LOG");
}

TEST_F(SettingsTest, AppendCreatesAndNeverReplaces) {
    // appendToFileWin is called directly here, so the test provides the folder itself.
    fs::create_directories(folder());
    const fs::path log = folder() / "l.log";
    EXPECT_TRUE(appendToFileWin(log, "one\n"));
    EXPECT_TRUE(appendToFileWin(log, "two\n"));
    EXPECT_EQ(get("l.log"), std::optional<std::string>("one\ntwo\n"));
    EXPECT_FALSE(appendToFileWin(folder(), "x"));  // a folder cannot take lines
}

}  // namespace
