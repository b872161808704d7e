// ctest-labels: fcs-trust
// An FCS file that contradicts itself but whose events can be told is
// imported, and a message box names the file and why; the status line stays
// short. A $DATE the reader cannot read shows no date at all, not the file's
// own (today's, for a fresh copy).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "OrvantaWinApp/workspace/FCSImport.h"
#include "OrvantaWinApp/workspace/FCSPreviewTile.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/tests/FCSTestSupport.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

using platform::ModalKind;

LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Builds a whole FCS file in memory with two channels and 50 events. The date goes into the
// fixture as given, so a test can store one the reader cannot parse, and nullopt gives a file with
// no $DATE.
std::string sampleBytes(std::optional<std::string> date) {
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}};
    f.eventCount = 50;
    // Event 3, for example, holds 30 in FSC-A and 31 in SSC-A.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>(e * 10 + static_cast<int64_t>(j)); };
    f.date = std::move(date);
    return SyntheticFCSWriter::write(f);
}

// Runs the real import without a user: the driver records each modal request, and boxTexts reads
// the message boxes back. The expected box texts are in English, which is what the language guard
// is for.
class FCSImportWarnings : public shell_test::WithSoftwareBackend {
protected:
    testsupport::ScratchDir dir{"fcsimport-warn"};
    platform::HeadlessDriver driver;
    fcstest::LanguageGuard english{false};

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        // A fatal failure here keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(dir.ok());
        // The store is shared by the whole process, so files registered by an earlier test would
        // otherwise still be there. TearDown clears it again for the next one.
        NativeFcsStore::shared()->resetForTesting();
        gHeadlessMode = true;
        shell_test::openCanvasWindow(u"FCSImportWarningsCanvas", canvasProc);
        gWsW = 1000;
        gWsH = 800;
    }
    void TearDown() override {
        gHeadlessMode = false;
        NativeFcsStore::shared()->resetForTesting();
        WithSoftwareBackend::TearDown();
    }

    // Returns what the import printed to stdout. The capture has to be ended by GetCapturedStdout
    // before another one starts, so calls to this helper can follow each other but not nest.
    static std::string import(std::vector<std::string> paths) {
        testing::internal::CaptureStdout();
        importFCSFilesWin(nullptr, std::move(paths), std::nullopt);
        return testing::internal::GetCapturedStdout();
    }
    // Texts of the message boxes only, in the order they were requested and converted to UTF-8 so
    // they compare with plain string literals. Other kinds of modal request are passed over.
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& r : driver.requests())
            if (r.request.kind == ModalKind::messageBox) out.push_back(base::utf16ToUtf8(r.request.text));
        return out;
    }
};

TEST_F(FCSImportWarnings, AFileReadWithAWarningIsNamedInABoxWithWhy) {
    const fs::path real = testsupport::testDataDir() / "fcs" / "data_start_offset_discrepancy_example.fcs";
    ORV_REQUIRE(fs::exists(real), "test data " + real.string() + " is missing");
    const std::string plain = dir.write("plain.fcs", sampleBytes("05-MAR-2021")).string();
    const std::string printed = import({real.string(), plain});

    // Both files are added, in the order of the paths; a warning does not keep a file out.
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"data_start_offset_discrepancy_example.fcs", "plain.fcs"}));
    EXPECT_EQ(gSampleCounts->at("data_start_offset_discrepancy_example.fcs"), 2);
    // The status line only counts.
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{2}));
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    // Both ranges end at byte 6188 and differ in where they start, 5555 against 6081, so 526 bytes
    // are in dispute. The expected sentence is made by FCSWarning itself, so rewording it does not
    // break this test, while a change of kind or arguments does.
    const std::string why = FCSWarning(FCSWarning::Kind::dataOffsetsDisagree,
                                       {"HEADER 5555-6188, TEXT 6081-6188", "TEXT"})
                                .description();
    const std::string tail = FCSWarning(FCSWarning::Kind::unexplainedTrailingBytes, {"74"}).description();
    const std::string spill =
        FCSWarning(FCSWarning::Kind::spilloverNameUnknown, {"SPILL", "xxxxxxxxxxxxxxxxxxxxxxxxxxxx"}).description();
    // One box for the whole import, with a line for each warning and the file name repeated on
    // each. Full equality also fixes the order of the three warnings and that no line break
    // follows the last.
    EXPECT_EQ(boxes[0], "These FCS files contradict themselves but were read:\n\n"
                        "data_start_offset_discrepancy_example.fcs: " + spill + "\n"
                        "data_start_offset_discrepancy_example.fcs: " + why + "\n"
                        "data_start_offset_discrepancy_example.fcs: " + tail);
    EXPECT_EQ(boxes[0].find("plain.fcs"), std::string::npos);
    EXPECT_NE(printed.find("FCS: warning: data_start_offset_discrepancy_example.fcs: " + why), std::string::npos)
        << printed;

    // A file without anything to say: no box.
    driver.backend().clearRecords();
    import({dir.write("again.fcs", sampleBytes("05-MAR-2021")).string()});
    // The records were cleared before this import; otherwise the box from the first one would
    // still be found.
    EXPECT_TRUE(boxTexts().empty());
}

// A plate of files that all say the same is one line that counts them; the
// one file with something else to say, and the file turned away, stay in
// sight in the same box.
TEST_F(FCSImportWarnings, IdenticalWarningsOfManyFilesAreOneLineBesideTheOthers) {
    // well0.fcs to well29.fcs share one unreadable date, so their warnings have identical text and
    // can be merged.
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i)
        paths.push_back(dir.write("well" + std::to_string(i) + ".fcs", sampleBytes("2013-Jul-19")).string());
    SyntheticFCSWriter::FCSFixture f;
    f.params = {{.name = "FSC-A"}, {.name = "SSC-A"}};
    // Four values over two channels make two events.
    f.values = {1, 2, 3, 4};
    f.date = "05-MAR-2021";
    // CD45 is not among the file's channels, which is what draws the warning. The date above is
    // readable, so this file has nothing else to report.
    f.spillover = SyntheticFCSWriter::Spill{{"FSC-A", "CD45"}, {{1, 0}, {0, 1}}};
    paths.push_back(dir.write("spill.fcs", SyntheticFCSWriter::write(f)).string());
    paths.push_back(dir.write("broken.lmd", "FCS3.0    garbage").string());
    import(paths);

    // 30 wells and spill.fcs; broken.lmd is not added.
    EXPECT_EQ(gSampleNames->size(), 31u);
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string date = FCSWarning(FCSWarning::Kind::unreadableDate, {"2013-Jul-19"}).description();
    const std::string spill = FCSWarning(FCSWarning::Kind::spilloverNameUnknown, {"$SPILLOVER", "CD45"}).description();
    // A warning shared by several files gives their number in place of a name, while one that
    // belongs to a single file keeps the name.
    const std::string read = "These FCS files contradict themselves but were read:\n\n30 files: " + date +
                             "\nspill.fcs: " + spill;
    // The refused file comes first. Only the start of its line is checked, since the rest is the
    // parser's own reason; the next check fixes the end of the box, after a blank line.
    EXPECT_TRUE(boxes[0].starts_with("These FCS files could not be read:\n\nbroken.lmd: FCS: ")) << boxes[0];
    EXPECT_TRUE(boxes[0].ends_with("\n\n" + read)) << boxes[0];
    EXPECT_EQ(boxes[0].find("well1.fcs"), std::string::npos) << boxes[0];
}

// Sets a $DATE that cannot be read beside one that is absent: only the absent one falls back to
// the file's own date.
TEST_F(FCSImportWarnings, AnUnreadableDateShowsNoDateAndSaysSo) {
    const std::string odd = dir.write("odd.fcs", sampleBytes("2013-Jul-19")).string();
    const std::string none = dir.write("none.fcs", sampleBytes(std::nullopt)).string();
    // The copies are fresh: their own date is today's.
    import({odd, none});
    ASSERT_EQ(*gSampleNames, (std::vector<std::string>{"odd.fcs", "none.fcs"}));
    // The sample has no entry in the map at all, rather than an entry with an empty date.
    EXPECT_FALSE(gSampleDates->contains("odd.fcs"));
    ASSERT_TRUE(gSampleDates->contains("none.fcs"));  // no $DATE at all: the file's date
    const auto age = std::chrono::system_clock::now() - gSampleDates->at("none.fcs");
    EXPECT_LT(std::chrono::abs(age), std::chrono::hours(1));
    const std::vector<std::string> boxes = boxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    // Here the sentence is spelled out instead of being taken from FCSWarning, so a change of its
    // wording shows up in this test.
    EXPECT_NE(boxes[0].find("odd.fcs: FCS: $DATE '2013-Jul-19' is not a date the reader knows; the sample has no date"),
              std::string::npos)
        << boxes[0];

    // The preview's sample list carries the same.
    const auto result = buildFCSPreviewTile({odd}, gBackend, nullptr, 28, {});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->sampleMeta.size(), 1u);
    // The preview must not fall back to the file's date either, though the file was written
    // moments ago and has one.
    EXPECT_FALSE(result->sampleMeta[0].date.has_value());
    ASSERT_EQ(result->sampleMeta[0].warnings.size(), 1u);
    EXPECT_EQ(result->sampleMeta[0].warnings[0].kind(), FCSWarning::Kind::unreadableDate);
}

}  // namespace
