// The program entry's pieces: hand cursor images, the accelerators through
// the message loop, the command-line helpers, the language choice, the render
// queue width and the image dump writer.

#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DumpModes.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "platform/tests/Recorder.h"
#include "testsupport/ScratchDir.h"

namespace {

// Rows are 32 pixels of 4 bytes, so pixel (16, 22) starts at byte (22 * 32 + 16) * 4 = 2880. Byte
// 0 is a colour channel and byte 3 is alpha. The pointer refers into img and is not
// bounds-checked.
const uint8_t* pixel(const std::vector<uint8_t>& img, int x, int y) { return &img[(y * 32 + x) * 4]; }

TEST(HandCursor, ImagesHaveBodyOutlineAndCreases) {
    for (const bool open : {true, false}) {
        const auto img = handCursorImageWin(open);
        // A fatal check, because the pixel lookups below index the buffer without testing its
        // size.
        ASSERT_EQ(img.size(), 32u * 32 * 4);
        EXPECT_EQ(pixel(img, 16, 22)[0], 255) << open;  // the palm is white
        EXPECT_EQ(pixel(img, 16, 22)[3], 255);
        EXPECT_EQ(pixel(img, 0, 0)[3], 0);  // corners stay transparent
        EXPECT_EQ(pixel(img, 31, 31)[3], 0);
        // Only fully opaque pixels at the extremes are counted, so blended edge pixels fall in
        // neither group. The limits are lower bounds, which leaves room for small changes in
        // shape.
        size_t white = 0, black = 0;
        for (size_t i = 0; i < img.size(); i += 4) {
            if (img[i + 3] == 255 && img[i] == 255) ++white;
            if (img[i + 3] == 255 && img[i] == 0) ++black;
        }
        EXPECT_GT(white, 150u);
        EXPECT_GT(black, 60u);
    }
    // The closed hand's creases are black inside the fist: (13.6, 16) lies on the first.
    const auto closed = handCursorImageWin(false);
    // The centre of pixel (13, 15) is (13.5, 15.5), about 0.51 away from the point named above.
    EXPECT_EQ(pixel(closed, 13, 15)[0], 0);
    EXPECT_EQ(pixel(closed, 13, 15)[3], 255);
    // The open hand's middle finger reaches up to y ≈ 4.5.
    const auto open = handCursorImageWin(true);
    EXPECT_EQ(pixel(open, 15, 6)[0], 255);
    // Two calls must give identical bytes, so the image may depend on nothing but the flag.
    EXPECT_EQ(open, handCursorImageWin(true));
}

TEST(HandCursor, CreaseTest) {
    // Each crease is a segment given by its two end points, followed by a radius. The second has
    // equal end points, so its length is zero and a plain projection onto it would divide by zero.
    const std::vector<HandCrease> creases = {{0, 0, 10, 0, 1}, {5, 5, 5, 5, 0.5}};
    // The distance to the first segment is 0.9, within its radius of 1; the next point, at 1.1, is
    // outside.
    EXPECT_TRUE(pointOnHandCreaseWin(5, 0.9, creases));
    EXPECT_FALSE(pointOnHandCreaseWin(5, 1.1, creases));
    EXPECT_TRUE(pointOnHandCreaseWin(10.5, 0, creases));   // past the end, within the radius
    // Distance is measured to the end point and not to the endless line: 11.5 is 1.5 past the end
    // at x = 10, although it lies exactly on the line.
    EXPECT_FALSE(pointOnHandCreaseWin(11.5, 0, creases));
    EXPECT_TRUE(pointOnHandCreaseWin(5.4, 5, creases));    // a zero-length segment is its point
    EXPECT_FALSE(pointOnHandCreaseWin(1, 1, {}));
}

TEST(DumpFile, CursorDumpIs4104BytesAndFailuresAreReported) {
    testsupport::ScratchDir dir("rgba");
    const std::string path = (dir.path() / "c.rgba").string();
    ASSERT_TRUE(writeRgbaDumpFile(path, handCursorImageWin(true), 32, 32));
    const auto bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    // An 8-byte header plus 32 * 32 * 4 = 4096 bytes of pixels.
    ASSERT_EQ(bytes->size(), 4104u);
    // The header is the width and height as 32-bit little-endian numbers, 0x20 being 32. The
    // explicit length of 8 is needed because the literal contains zero bytes, at which a plain
    // string construction would stop.
    EXPECT_EQ(bytes->substr(0, 8), std::string("\x20\0\0\0\x20\0\0\0", 8));

    EXPECT_FALSE(writeRgbaDumpFile(path, std::vector<uint8_t>(10), 32, 32));  // wrong pixel count
    // With a height of 0 the empty pixel data has the right length, so it is the range of the
    // width alone that makes this fail. The negative width below works the same way.
    EXPECT_FALSE(writeRgbaDumpFile(path, {}, int64_t{1} << 31, 0));
    EXPECT_FALSE(writeRgbaDumpFile(path, {}, -1, 0));
    // Refused writes must not open or truncate the target, so the file from the first write is
    // still complete.
    EXPECT_EQ(base::readFile(path)->size(), 4104u);  // the earlier file stays
    // Parent folders are not created; a missing one is reported as a failure.
    EXPECT_FALSE(writeRgbaDumpFile((dir.path() / "no" / "such" / "x.rgba").string(), std::vector<uint8_t>(4), 1, 1));
    // A side of 0 is allowed as long as the pixel data is empty too.
    EXPECT_TRUE(writeRgbaDumpFile((dir.path() / "empty.rgba").string(), {}, 0, 5));
}

TEST(CommandLine, FcsPathsAndLanguage) {
    // The first argument is the program path and is skipped even when it ends in .fcs. The ending
    // is matched without regard to case and needs its dot, so "fcs" is left out while ".fcs" alone
    // passes.
    EXPECT_EQ(fcsPathArgumentsWin({"x.fcs", "a.FCS", "notes.txt", "b.fcs", ".fcs", "fcs"}),
              (std::vector<std::string>{"a.FCS", "b.fcs", ".fcs"}));
    // The .lmd ending is accepted too, but only at the very end of the name, which rules out
    // "run.lmdx".
    EXPECT_EQ(fcsPathArgumentsWin({"orvanta", "run.lmd", "RUN2.LMD", "run.lmdx"}),
              (std::vector<std::string>{"run.lmd", "RUN2.LMD"}));
    EXPECT_TRUE(choosesJapaneseWin({"orvanta"}, "ja-JP"));
    EXPECT_FALSE(choosesJapaneseWin({"orvanta"}, "en-US"));
    EXPECT_TRUE(choosesJapaneseWin({"orvanta", "--force-locale", "ja"}, "en-US"));
    // The forced choice works in both directions: "en" also overrides a Japanese system locale.
    EXPECT_FALSE(choosesJapaneseWin({"orvanta", "--force-locale", "en"}, "ja-JP"));
    EXPECT_TRUE(choosesJapaneseWin({"orvanta", "--force-locale"}, "ja"));  // no operand: the locale decides
}

TEST(CommandLine, HelpAndUnknownSwitchesAreFoundBeforeStartUp) {
    using Kind = CommandLineCheckWin::Kind;
    struct Case {
        std::vector<std::string> args;
        Kind kind;
        std::string argument;  // the unknown switch
    };
    // Arguments are judged from left to right and the first deciding one wins, so "--version
    // --help" asks for the version. Matching is exact, including case and any "=value" part.
    // Whatever follows --uitest is not judged, but an unknown switch before it still is.
    const Case cases[] = {
        {{"orvanta"}, Kind::run, ""},
        {{"orvanta", "a.orv", "b.fcs"}, Kind::run, ""},
        {{"orvanta", "--ridu", "a.orv", "fcs", "2"}, Kind::run, ""},
        {{"orvanta", "--dump", "out", "--fcs", "a.fcs", "--openpanel", "--opengear"}, Kind::run, ""},
        {{"orvanta", "--force-locale", "ja", "--ndtest", "--diagselect", "--visualverify"}, Kind::run, ""},
        {{"orvanta", "-", "a.orv"}, Kind::run, ""},  // one dash is no switch
        {{"orvanta", "a.orv", "-x"}, Kind::unknownSwitch, "-x"},
        {{"orvanta", "-v"}, Kind::unknownSwitch, "-v"},
        {{"orvanta", "--version"}, Kind::version, ""},
        {{"orvanta", "a.orv", "--version", "--help"}, Kind::version, ""},
        {{"orvanta", "--help"}, Kind::help, ""},
        {{"orvanta", "-h"}, Kind::help, ""},
        {{"orvanta", "a.orv", "--help", "--dump", "out"}, Kind::help, ""},
        {{"orvanta", "--foo"}, Kind::unknownSwitch, "--foo"},
        {{"orvanta", "a.orv", "--Dump", "out"}, Kind::unknownSwitch, "--Dump"},
        {{"orvanta", "--dumpcursor=out"}, Kind::unknownSwitch, "--dumpcursor=out"},
        {{"orvanta", "--"}, Kind::unknownSwitch, "--"},
        {{"orvanta", "--bogus", "--help"}, Kind::unknownSwitch, "--bogus"},  // the first of them decides
        {{"orvanta", "--help", "--bogus"}, Kind::help, ""},
        {{"orvanta", "--canvas-size", "800x600", "a.orv"}, Kind::run, ""},
        // A scenario's own words may look like switches.
        {{"orvanta", "--uitest", "name", "out", "--word"}, Kind::run, ""},
        {{"orvanta", "--bogus", "--uitest", "name", "out"}, Kind::unknownSwitch, "--bogus"},
    };
    for (const Case& c : cases) {
        const CommandLineCheckWin check = checkCommandLineWin(c.args);
        // The argument list is printed on failure, since the cases have no names of their own.
        EXPECT_EQ(check.kind, c.kind) << ::testing::PrintToString(c.args);
        EXPECT_EQ(check.argument, c.argument) << ::testing::PrintToString(c.args);
    }
    // The program path itself is never taken for a switch.
    EXPECT_EQ(checkCommandLineWin({"--odd-program-name"}).kind, Kind::run);
}

TEST(CommandLine, TheUsageNamesEverySwitchTheProgramKnows) {
    const std::string usage = commandLineUsageWin();
    // rfind with position 0 can match only at the very start, so this tests how the text begins.
    EXPECT_EQ(usage.rfind("usage: orvanta [WORKSPACE | FCS files…]\n", 0), 0u) << usage;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(knownSwitchesWin().empty());
    // A name within a longer one ("--dump" in "--dumppdf") does not count.
    const auto names = [&](std::string_view name) {
        // Every occurrence is tried until one is not followed by a lower-case letter or a dash.
        // For "--dump" inside "--dumppdf" the next character is "p", so the search moves on; the
        // end of the text counts as a space.
        for (size_t at = usage.find(name); at != std::string::npos; at = usage.find(name, at + 1)) {
            const char next = at + name.size() < usage.size() ? usage[at + name.size()] : ' ';
            if (!(next == '-' || (next >= 'a' && next <= 'z'))) return true;
        }
        return false;
    };
    for (const std::string_view name : knownSwitchesWin()) {
        EXPECT_TRUE(names(name)) << name;
        // Each known switch is checked without an operand and must still be accepted, so a missing
        // operand is not reported at this stage.
        EXPECT_EQ(checkCommandLineWin({"orvanta", std::string(name)}).kind,
                  name == "--help"      ? CommandLineCheckWin::Kind::help
                  : name == "--version" ? CommandLineCheckWin::Kind::version
                                        : CommandLineCheckWin::Kind::run)
            << name;
    }
    EXPECT_NE(usage.find("-h, --help"), std::string::npos);
    EXPECT_EQ(usage.back(), '\n');
}

TEST(RenderQueue, OneLessThanThePhysicalCoresFromThree) {
    // The width is the core count minus one, but at least 1. The 0 entry matters because the count
    // is unsigned, and 0 - 1 would wrap to a huge width.
    const std::vector<std::pair<size_t, size_t>> cases = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {16, 15}};
    for (const auto& [cores, width] : cases) EXPECT_EQ(layoutPlotRenderWidthFor(cores), width) << cores;
    // The real queue depends on the machine running the test, so only the lower bound can be
    // checked.
    EXPECT_GE(makeLayoutPlotRenderQueue()->maxConcurrent(), 1u);
}

// The menu shortcuts that go through the table, in its order; the other
// shortcuts the menus show are the windows' own keys.
TEST(Accelerators, TheMenuShortcutsInTableOrder) {
    // These are the Win32 flag bits: FVIRTKEY (1) plus FCONTROL (8) gives 9, and FSHIFT (4) makes
    // it 13.
    constexpr BYTE ctrl = 9, ctrlShift = 13;
    // ACCEL has no equality operator, so its fields are copied into a type that can be compared
    // and listed as a whole.
    struct Entry {
        BYTE flags;
        WORD key;
        WORD command;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    for (const ACCEL& a : acceleratorEntriesWin()) entries.push_back({a.fVirt, a.key, a.cmd});
    // The comparison covers order as well as content, so adding, moving or renumbering a shortcut
    // means updating this list.
    EXPECT_EQ(entries, (std::vector<Entry>{{ctrl, 'N', 7000},
                                           {ctrlShift, 'N', 7001},
                                           {ctrlShift, 'I', 7005},
                                           {ctrl, 'W', 7007},
                                           {ctrl, 'O', 7002},
                                           {ctrlShift, 'O', 7006},
                                           {ctrl, 'P', 7008},
                                           {ctrl, 'M', 7060},
                                           {ctrl, 'Y', 7030},
                                           {ctrl, 'B', 7028},
                                           {ctrl, 'I', 7029},
                                           {ctrl, 'S', 7003},
                                           {ctrlShift, 'S', 7004}}));
}

// Ctrl+I and Ctrl+Shift+I are told apart by the table.
TEST(MessageLoop, ShiftSeparatesImportFromItalic) {
    using namespace platformtest;
    platform::HeadlessDriver driver;
    reset();
    registerRecorder(u"Rec", 0);
    const HWND top = topWindow();
    gAccelTable = makeAcceleratorTableWin();
    ASSERT_TRUE(gAccelTable);
    // Messages from creating the window and moving the focus are flushed or cleared first, so the
    // recorder afterwards holds only what the chords cause.
    driver.pumpUntilIdle();
    SetFocus(top);
    reset();
    driver.chord({VK_CONTROL, VK_SHIFT}, 'I');
    driver.chord({VK_CONTROL}, 'I');
    driver.chord({VK_CONTROL}, 'M');
    // The quit request is posted before the loop starts. The loop still handles the chords queued
    // ahead of it and then returns the posted code, so the test needs no second thread.
    PostQuitMessage(0);
    EXPECT_EQ(runMessageLoopWin(), 0);
    std::vector<WORD> commands;
    for (const auto& m : only(WM_COMMAND)) commands.push_back(LOWORD(m.wParam));
    EXPECT_EQ(commands, (std::vector<WORD>{7005, 7029, 7060}));
    // The table is a global, so it is destroyed and set back to null, leaving no dangling handle
    // for the next test.
    DestroyAcceleratorTable(gAccelTable);
    gAccelTable = nullptr;
}

// Ctrl+Y typed in a child window reaches the root owner as command 7030
// through the program's own loop and table; the child sees no WM_CHAR.
TEST(MessageLoop, AcceleratorReachesTheRootOwner) {
    using namespace platformtest;
    platform::HeadlessDriver driver;
    reset();
    registerRecorder(u"Rec", 0);
    const HWND top = topWindow();
    const HWND child = childWindow(top, 0, 0, 50, 50, 1);
    // For a WS_POPUP window the parent argument names its owner, so this is a separate top-level
    // window and not a child of top.
    const HWND owned = CreateWindowExW(0, u"Rec", u"owned", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, top, nullptr,
                                       nullptr, nullptr);
    ASSERT_TRUE(owned);
    gAccelTable = makeAcceleratorTableWin();
    ASSERT_TRUE(gAccelTable);
    EXPECT_EQ(acceleratorEntriesWin().size(), 13u);
    driver.pumpUntilIdle();

    // Focus decides which window a chord is typed into: the first goes to the child and the second
    // to the owned popup. Both commands must still arrive at top.
    SetFocus(child);
    reset();
    driver.chord({VK_CONTROL}, 'Y');
    SetFocus(owned);
    driver.chord({VK_CONTROL, VK_SHIFT}, 'N');
    // A non-zero code shows that the loop returns the value posted with the quit message and not a
    // fixed 0.
    PostQuitMessage(3);
    EXPECT_EQ(runMessageLoopWin(), 3);

    const auto commands = only(WM_COMMAND);
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].hwnd, top);
    EXPECT_EQ(LOWORD(commands[0].wParam), 7030);
    EXPECT_EQ(HIWORD(commands[0].wParam), 1);  // from an accelerator
    EXPECT_EQ(commands[1].hwnd, top);         // the owned window's root owner
    EXPECT_EQ(LOWORD(commands[1].wParam), 7001);
    EXPECT_TRUE(only(WM_CHAR).empty());
    DestroyAcceleratorTable(gAccelTable);
    gAccelTable = nullptr;
}

}  // namespace

TEST(DisplayChoice, DeveloperModesAndTheHeadlessSettingRunWithoutADisplay) {
    // A null setting stands for one that is not set, and the display is then wanted. Among the
    // values tried here, only "headless" turns it off.
    EXPECT_TRUE(wantsDisplayWin({"orvanta"}, nullptr));
    EXPECT_TRUE(wantsDisplayWin({"orvanta", "w.orv", "--force-locale", "ja"}, ""));
    EXPECT_TRUE(wantsDisplayWin({"orvanta"}, "gtk"));
    EXPECT_FALSE(wantsDisplayWin({"orvanta"}, "headless"));
    for (const char* s : {"--checkfaws", "--dumphits", "--dumpcursor", "--dump", "--dumppdf", "--uitest", "--ndtest",
                          "--selftest"}) {
        EXPECT_TRUE(asksForDeveloperModeWin({"orvanta", s})) << s;
        // No setting is given here, so the developer switch alone must rule out the display,
        // wherever it stands among the arguments.
        EXPECT_FALSE(wantsDisplayWin({"orvanta", "w.orv", s}, nullptr)) << s;
    }
    // A switch is a whole argument: a file named like one is not.
    EXPECT_FALSE(asksForDeveloperModeWin({"orvanta", "--dumpfile", "x--dump"}));
}

TEST(DisplayChoice, CanvasSizeTakesTwoSidesOfOneTo16384) {
    using Size = std::optional<std::pair<int, int>>;
    EXPECT_EQ(canvasSizeArgumentWin({"orvanta", "--canvas-size", "1400x900"}), Size(std::make_pair(1400, 900)));
    // Both limits are inclusive: 1 and 16384 are accepted, while 0 and 16385 are refused below.
    EXPECT_EQ(canvasSizeArgumentWin({"orvanta", "w.orv", "--canvas-size", "1x16384"}), Size(std::make_pair(1, 16384)));
    // The operand must match as a whole: two plain numbers around a lower-case x, without spaces,
    // signs or trailing text. 99999999999 does not fit in a 32-bit int and has to be refused, not
    // wrapped into range.
    for (const char* bad : {"", "x", "1400", "1400x", "x900", "0x900", "1400x0", "16385x10", "-5x10", "1400X900",
                            "14 00x900", "1400x900x2", "99999999999x1"})
        EXPECT_EQ(canvasSizeArgumentWin({"orvanta", "--canvas-size", bad}), Size()) << bad;
    EXPECT_EQ(canvasSizeArgumentWin({"orvanta", "--canvas-size"}), Size());
    // A switch the program knows, not one it refuses.
    EXPECT_EQ(checkCommandLineWin({"orvanta", "w.orv", "--canvas-size", "1400x900"}).kind,
              CommandLineCheckWin::Kind::run);
    // A missing switch gives the same empty result as a bad or missing operand, so the return
    // value alone does not tell a caller which one happened.
    EXPECT_EQ(canvasSizeArgumentWin({"orvanta"}), Size());
}
