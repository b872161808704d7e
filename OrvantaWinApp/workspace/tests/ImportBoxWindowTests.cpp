// ctest-labels: gui fcs-trust
// ctest-tools: orvanta
// The import's one box of words, on the screen. The real program on a
// virtual X server is given, on its command line as a file manager gives
// them, a plate of files that all carry the same nonstandard date, two files
// of the same unsupported mode, one of an unsupported data type and the test
// data's Beckman Coulter .lmd file (read in place). One box comes up; its
// text, read back from the screen by text recognition, holds the refused and
// the warned files together, each shared reason once on a line that counts
// its files ("3 files: …"), the lone file by its name, and no line of a
// grouped file's own. The .lmd file and the dated ones are samples
// afterwards.
//
// Nothing here skips: without Xvfb, the program, the text recognition's data
// or the test data the test fails. ORV_GUI_SCREENSHOTS=DIR keeps PNG files
// of the screen.

#include <algorithm>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/tests/ImportBoxReading.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "platform/gtk/tests/DesktopSession.h"
#include "testsupport/StrictTests.h"

namespace {

using namespace desktop;

constexpr const char* kLmd = "coulter.lmd";
constexpr int kDated = 3;

SyntheticFCSWriter::FCSFixture smallFile(int seed) {
    SyntheticFCSWriter::FCSFixture f;
    f.version = "FCS3.1";
    for (const char* name : {"FSC-A", "SSC-A", "FL1-A"}) f.params.push_back({.name = name});
    f.eventCount = 2000;
    f.generator = [seed](int64_t e, size_t j) {
        return static_cast<double>((e * 7919 + static_cast<int64_t>(j) * 104729 + seed * 31) % 200000);
    };
    return f;
}

using import_box::recognisedLines;

class ImportBoxWindowTest : public DesktopTest {};

TEST_P(ImportBoxWindowTest, RefusedAndWarnedFilesShareOneBoxWithTheirReasonsGrouped) {
    const fs::path lmd = testsupport::testDataDir() / "fcs" / kLmd;
    ORV_REQUIRE(fs::exists(lmd), "test data " + lmd.string() + " is missing");
    const fs::path folder = scratch / "plate";
    fs::create_directories(folder);
    std::vector<std::string> args = {"--force-locale", "en"};
    const auto add = [&](const std::string& name, SyntheticFCSWriter::FCSFixture f) {
        const fs::path path = folder / name;
        ASSERT_TRUE(base::writeFileAtomically(path, SyntheticFCSWriter::write(f)));
        args.push_back(path.string());
    };
    for (int i = 0; i < kDated; ++i) {
        SyntheticFCSWriter::FCSFixture f = smallFile(i);
        f.date = "2013-Jul-19";
        add("dated" + std::to_string(i + 1) + ".fcs", f);
    }
    for (int i = 0; i < 2; ++i) {
        SyntheticFCSWriter::FCSFixture f = smallFile(10 + i);
        f.mode = "H";
        add("histogram" + std::to_string(i + 1) + ".fcs", f);
    }
    SyntheticFCSWriter::FCSFixture ascii = smallFile(20);
    ascii.extraKeywords = {{"$DATATYPE", "A"}};
    add("ascii.fcs", ascii);
    args.push_back(lmd.string());
    args.insert(args.end(), {"--canvas-size", "1200x800"});
    launch(args);

    const std::optional<Window> dialog = waitForTitle("FCS import", 120s, [&] { return program.running(); });
    ASSERT_TRUE(dialog) << "no import box came up; " << programOutput();
    settled(*dialog, 5s);
    keepScreenshot("import-box");
    const Rect r = box(*dialog);
    ASSERT_GT(r.w, 100);
    ASSERT_GT(r.h, 60);
    const std::vector<std::string> lines = recognisedLines(pixels(r), r.w, r.h);
    ASSERT_FALSE(lines.empty()) << "no text was read from the box";
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    const auto lineWith = [&](std::initializer_list<const char*> parts) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return std::all_of(parts.begin(), parts.end(), [&](const char* p) { return l.find(p) != std::string::npos; });
        });
    };
    // Both parts of the box, refused first.
    const size_t refused = all.find("could not be read"), warned = all.find("contradict");
    EXPECT_NE(refused, std::string::npos) << all;
    EXPECT_NE(warned, std::string::npos) << all;
    EXPECT_LT(refused, warned) << all;
    EXPECT_TRUE(lineWith({"2 files:", "mode"})) << all;
    EXPECT_TRUE(lineWith({"ascii", "datatype"})) << all;
    EXPECT_TRUE(lineWith({"3 files:", "date", "2013"})) << all;
    for (const char* grouped : {"dated1", "dated2", "dated3", "histogram1", "histogram2"})
        EXPECT_EQ(all.find(grouped), std::string::npos) << grouped << " has a line of its own:\n" << all;
    EXPECT_EQ(all.find("lmd"), std::string::npos) << "the .lmd file was warned of:\n" << all;

    // The box answered, the readable files are samples: the dated ones and
    // the .lmd file, which says nothing.
    focus(*dialog);
    key(XK_Return);
    ASSERT_TRUE(waitFor([&] { return !xscreen::viewable(display, *dialog); }, 10s)) << "Enter did not close the box";
    ASSERT_TRUE(waitFor([&] { return programOutput().find("FCS: registered ") != std::string::npos; }, 60s))
        << programOutput();
    const std::string printed = programOutput();
    EXPECT_NE(printed.find("FCS: registered " + std::to_string(kDated + 1) + " new sample(s)"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("warning: coulter"), std::string::npos) << printed;
    EXPECT_TRUE(program.running()) << printed;
}

// Without a window manager and with openbox.
INSTANTIATE_TEST_SUITE_P(Desktops, ImportBoxWindowTest, ::testing::Values(kDesktops[0], kDesktops[2]), desktopName);

}  // namespace
