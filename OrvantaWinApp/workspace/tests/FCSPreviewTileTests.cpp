// The preview page of an FCS import: file keys from paths, the grid for any
// number of files, the plot item and metadata of each file, holes left by
// files that cannot serve, label geometry on the program's backend only, the
// data versions the plots load, and real instrument files.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/FCSPreviewTile.h"
#include "OrvantaWinApp/layoutwindow/LayoutTileJobs.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

// FSC-A, SSC-A and FL1-A (or the names given), events spread over the range,
// acquired on 12 March 2024 at 10:20:30 unless undated.
std::string sampleBytes(std::vector<std::string> names = {"FSC-A", "SSC-A", "FL1-A"}, bool dated = true) {
    SyntheticFCSWriter::FCSFixture f;
    // One channel for each name, so a single name makes a file with nothing to plot on the second
    // axis.
    for (const std::string& n : names) f.params.push_back({.name = n});
    f.eventCount = 400;
    // 37 shares no factor with 1000, so the 400 events get 400 different values in each channel.
    // Event 27 holds 999 in the first channel, and in the second 1010 wraps round to 10.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 37 + static_cast<int64_t>(j) * 11) % 1000); };
    // Date and time are left out together, so an undated file gives the reader no acquisition time
    // to use.
    if (dated) {
        f.date = "12-MAR-2024";
        f.btim = "10:20:30";
    }
    // $FIL is the same in each file whatever it is called on disk. Tests that expect names such as
    // a.fcs therefore show that the name comes from the path and not from this keyword.
    f.extraKeywords = {{"$FIL", "sample.fcs"}, {"TUBE NAME", "CD4 stain"}};
    return SyntheticFCSWriter::write(f);
}

// Gives each test an empty file store, a scratch folder and Japanese texts, which the expected
// page names depend on.
class FCSPreviewTileTest : public shell_test::WithSoftwareBackend {
protected:
    testsupport::ScratchDir dir{"fcspreview"};

    void SetUp() override {
        shell_test::WithSoftwareBackend::SetUp();
        ASSERT_TRUE(dir.ok());
        NativeFcsStore::shared()->resetForTesting();
        // The override is set before the localisation is reset, and TearDown keeps the same order
        // when it takes the override away, so the reset happens with the new setting in place.
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        NativeFcsStore::shared()->resetForTesting();
        shell_test::WithSoftwareBackend::TearDown();
    }

    std::string sample(const std::string& name, const std::string& bytes = sampleBytes()) {
        return dir.write(name, bytes).string();
    }
    // Files s0.fcs, s1.fcs and so on with the same contents; only the names, and so their keys,
    // differ.
    std::vector<std::string> samples(int n) {
        std::vector<std::string> paths;
        for (int i = 0; i < n; ++i) paths.push_back(sample("s" + std::to_string(i) + ".fcs"));
        return paths;
    }
    // Builds the page on the program's own backend. With no versions given, each file is loaded as
    // data version 3.
    std::optional<LayoutTilesResult> build(const std::vector<std::string>& paths,
                                           const std::map<std::string, int64_t>& versions = {}) {
        return buildFCSPreviewTile(paths, gBackend, nullptr, 28, versions);
    }
};

// Whichever separator comes last decides, even when both kinds are mixed in one path. A path that
// ends in a separator gives an empty name, and one without a separator is returned whole.
TEST(LastPathComponentOf, EitherSeparatorFromTheEnd) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:/data/x.fcs", "x.fcs"},   {"C:\\data\\y.fcs", "y.fcs"}, {"C:\\data/run 1\\z.fcs", "z.fcs"},
        {"/tmp/a\\b.fcs", "b.fcs"},   {"plain.fcs", "plain.fcs"},   {"folder/", ""},
        {"", ""},
    };
    for (const auto& [path, key] : cases) EXPECT_EQ(lastPathComponentOf(path), key) << path;
}

// The table follows columns = square root of n rounded up, and rows = n / columns rounded up. For
// 10 files the root is 3.16, so 4 columns, and 10 / 4 = 2.5 gives 3 rows. Zero files still give a
// 1 by 1 grid, so the column count can be divided by.
TEST(FCSPreviewGrid, NearSquare) {
    struct Case {
        int64_t n, columns, rows;
    };
    const Case cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2},
                          {5, 3, 2}, {9, 3, 3}, {10, 4, 3}, {17, 5, 4}};
    for (const Case& c : cases) EXPECT_EQ(fcsPreviewGrid(c.n), (FCSPreviewGrid{c.columns, c.rows})) << c.n;
}

TEST_F(FCSPreviewTileTest, OneFileMakesAOneTilePageWithItsItemAndMetadata) {
    const std::string path = sample("a.fcs");
    const std::optional<LayoutTilesResult> r = build({path});
    ASSERT_TRUE(r);
    // 28 + 300 + 28 = 356 across and 28 + 320 + 28 = 376 down: one tile with the same margin on
    // each side.
    EXPECT_FLOAT_EQ(r->sheetW, 356);
    EXPECT_FLOAT_EQ(r->sheetH, 376);
    EXPECT_EQ(r->layoutIndex, -1);
    EXPECT_EQ(r->layoutName, "FCS プレビュー (1)");
    EXPECT_EQ(r->loaded, 1);
    EXPECT_EQ(r->skipped, 0);
    EXPECT_FALSE(r->annotTile);
    EXPECT_EQ(r->tileSamples, std::vector<std::string>{"a.fcs"});

    ASSERT_EQ(r->tiles.size(), 1u);
    const LayoutTile& tile = r->tiles[0];
    EXPECT_EQ(tile.sheet, (SheetRect{28, 28, 300, 320}));
    EXPECT_EQ(tile.id, std::optional<std::string>("fcs0"));
    EXPECT_TRUE(tile.data.pointBuffer) << "a pseudo-colour dot cloud";
    // Each of the 400 events becomes a point.
    EXPECT_EQ(tile.data.pointCount, 400);
    EXPECT_GT(tile.data.frameGeomVertexCount, 0);

    ASSERT_EQ(r->items.size(), 1u);
    const PlotItem& item = r->items[0];
    // Starts from a default PlotItem and sets what the preview should fill in. The channels are
    // zero-based indexes into the file's channel list, and the position and size repeat those of
    // the tile on the sheet.
    PlotItem want;
    want.id = "fcs0";
    want.fileId = "a.fcs";
    want.xChan = 0;  // FSC-A
    want.yChan = 1;  // SSC-A
    want.graphType = "pseudo";
    want.resolution = 128;
    want.layoutDpi = 96;
    want.colorGamma = 0.42;
    want.x = 28;
    want.y = 28;
    want.w = 300;
    want.h = 320;
    want._fname = "a.fcs";
    EXPECT_TRUE(item.equals(want));
    EXPECT_FALSE(item.popId);

    ASSERT_EQ(r->sampleMeta.size(), 1u);
    const LayoutSampleMeta& meta = r->sampleMeta[0];
    EXPECT_EQ(meta.name, "a.fcs");
    EXPECT_EQ(meta.count, 400);
    ASSERT_EQ(meta.channels.size(), 3u);
    // The metadata lists the channels that are not plotted too.
    EXPECT_EQ(meta.channels[2].n, "FL1-A");
    EXPECT_EQ(meta.keywords.at("TUBE NAME"), "CD4 stain");
    // sampleBytes sets no $CYT; this value is put in by the synthetic writer.
    EXPECT_EQ(meta.keywords.at("$CYT"), "Orvanta Synthetic");
    // The acquisition time is read as local time.
    std::tm acquired{};
    // tm_year counts from 1900 and tm_mon from zero, so March is 2.
    acquired.tm_year = 2024 - 1900;
    acquired.tm_mon = 2;
    acquired.tm_mday = 12;
    acquired.tm_hour = 10;
    acquired.tm_min = 20;
    acquired.tm_sec = 30;
    // A negative value lets mktime work out whether daylight saving applies. With 0 the result
    // would be an hour off in zones that already observe it on 12 March 2024, as much of the
    // United States does.
    acquired.tm_isdst = -1;
    EXPECT_EQ(meta.date, std::chrono::system_clock::from_time_t(std::mktime(&acquired)));

    // The file is registered under its key at its path, the plotted columns loaded.
    const std::optional<NativeFcsStore::Entry> entry = NativeFcsStore::shared()->entry("a.fcs");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, fs::path(path));
    // 3 is the data version used when the caller names none.
    EXPECT_TRUE(NativeFcsStore::shared()->eventStore()->contains("a.fcs", 3, 0));
}

TEST_F(FCSPreviewTileTest, TilesFillTheGridRowByRow) {
    struct Case {
        int files;
        float sheetW, sheetH;
    };
    // The width is columns * 320 + 36 and the height rows * 340 + 36: tiles of 300 by 320 stand 20
    // apart inside a margin of 28. Ten files make 4 columns and 3 rows, so 1280 + 36 = 1316 and
    // 1020 + 36 = 1056.
    const Case cases[] = {{1, 356, 376}, {2, 676, 376}, {5, 996, 716}, {10, 1316, 1056}};
    for (const Case& c : cases) {
        // Each round uses the names s0.fcs, s1.fcs and so on again, so the store must not keep
        // those of the round before.
        NativeFcsStore::shared()->resetForTesting();
        const std::optional<LayoutTilesResult> r = build(samples(c.files));
        ASSERT_TRUE(r) << c.files;
        EXPECT_FLOAT_EQ(r->sheetW, c.sheetW) << c.files;
        EXPECT_FLOAT_EQ(r->sheetH, c.sheetH) << c.files;
        ASSERT_EQ(r->tiles.size(), static_cast<size_t>(c.files));
        const int64_t columns = fcsPreviewGrid(c.files).columns;
        for (int i = 0; i < c.files; ++i) {
            // The remainder gives the column and the whole-number division the row; both are taken
            // before the step to pixels.
            const float x = static_cast<float>(i % columns) * 320 + 28;
            const float y = static_cast<float>(i / columns) * 340 + 28;
            EXPECT_EQ(r->tiles[static_cast<size_t>(i)].sheet, (SheetRect{x, y, 300, 320})) << c.files << " #" << i;
            EXPECT_EQ(r->tiles[static_cast<size_t>(i)].id, "fcs" + std::to_string(i));
            EXPECT_EQ(r->tileSamples[static_cast<size_t>(i)], "s" + std::to_string(i) + ".fcs");
            // The item has to agree with its tile, as the two lists run in parallel.
            EXPECT_DOUBLE_EQ(r->items[static_cast<size_t>(i)].xValue(), x);
        }
        EXPECT_EQ(r->layoutName, "FCS プレビュー (" + std::to_string(c.files) + ")");
    }
    // The fifth of five tiles sits in the middle of the second row.
    const std::optional<LayoutTilesResult> five = build(samples(5));
    ASSERT_TRUE(five);
    // Index 4 in three columns is column 1, row 1: 320 + 28 = 348 and 340 + 28 = 368. These are
    // written as plain numbers, so this check does not lean on fcsPreviewGrid as the loop above
    // does.
    EXPECT_EQ(five->tiles[4].sheet, (SheetRect{348, 368, 300, 320}));
}

// Puts each bad file between two good ones, so that both the gap it leaves and the place of the
// file after it can be checked.
TEST_F(FCSPreviewTileTest, AFileThatCannotServeLeavesAHoleAndCountsAsSkipped) {
    std::string truncated = sampleBytes();
    // The start of the file stays intact, so it still opens like an FCS file, but its second half
    // is gone.
    truncated.resize(truncated.size() / 2);
    const std::pair<const char*, std::optional<std::string>> bad[] = {
        {"missing.fcs", std::nullopt},               // not there at all
        {"garbage.fcs", std::string("not an FCS file at all, just words")},
        {"empty.fcs", std::string()},
        {"half.fcs", truncated},
        {"single.fcs", sampleBytes({"FSC-A"})},  // one channel
    };
    for (const auto& [name, bytes] : bad) {
        NativeFcsStore::shared()->resetForTesting();
        const std::string first = sample("first.fcs");
        // nullopt writes nothing and only forms the path, while an empty string writes a file of
        // zero length. The two are separate cases.
        const std::string second = bytes ? sample(name, *bytes) : (dir / name).string();
        const std::string third = sample("third.fcs");
        const std::optional<LayoutTilesResult> r = build({first, second, third});
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->loaded, 2) << name;
        EXPECT_EQ(r->skipped, 1) << name;
        ASSERT_EQ(r->tiles.size(), 2u) << name;
        EXPECT_EQ(r->tiles[0].id, std::optional<std::string>("fcs0"));
        EXPECT_EQ(r->tiles[0].sheet, (SheetRect{28, 28, 300, 320}));
        // The id and place come from the index in the list of paths, not in the list of tiles. The
        // third path has index 2, which in a 2 by 2 grid is column 0, row 1, so y is 340 + 28 =
        // 368.
        EXPECT_EQ(r->tiles[1].id, std::optional<std::string>("fcs2")) << "the index places the tile";
        EXPECT_EQ(r->tiles[1].sheet, (SheetRect{28, 368, 300, 320}));
        EXPECT_FLOAT_EQ(r->sheetW, 676) << "the grid counts every path";
        EXPECT_FLOAT_EQ(r->sheetH, 716);
        // The result lists hold no entry for the skipped file, so position 1 here belongs to path
        // 2. Code that goes from a tile back to its path cannot use the position alone.
        EXPECT_EQ(r->tileSamples, (std::vector<std::string>{"first.fcs", "third.fcs"}));
        EXPECT_EQ(r->sampleMeta.size(), 2u);
        // The page name counts the files that were loaded, unlike the grid.
        EXPECT_EQ(r->layoutName, "FCS プレビュー (2)");

        // Alone, such a file gives no page at all.
        EXPECT_FALSE(build({second})) << name;
    }
    // Only files that can make a plot are registered.
    EXPECT_FALSE(NativeFcsStore::shared()->entry("single.fcs"));
    // The store was last reset at the start of the single.fcs round, so these checks see what that
    // round registered.
    EXPECT_FALSE(NativeFcsStore::shared()->entry("missing.fcs"));
    EXPECT_TRUE(NativeFcsStore::shared()->entry("third.fcs"));
}

// No page is made, although the grid for zero files is 1 by 1.
TEST_F(FCSPreviewTileTest, NoPathsNoPage) { EXPECT_FALSE(build({})); }

TEST_F(FCSPreviewTileTest, AnUndatedFileTakesItsModificationDate) {
    const std::string path = sample("undated.fcs", sampleBytes({"FSC-A", "SSC-A"}, false));
    // Forty days back, so the date cannot be mistaken for the moment the test wrote the file.
    const auto written = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    fs::last_write_time(path, written);
    const std::optional<LayoutTilesResult> r = build({path});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->sampleMeta.size(), 1u);
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before the two are compared.
    const auto want = std::chrono::file_clock::to_sys(written);
    ASSERT_TRUE(r->sampleMeta[0].date);
    // File systems may round a stored time, so a difference below one second is accepted.
    EXPECT_LT(std::chrono::abs(*r->sampleMeta[0].date - want), std::chrono::seconds(1));
}

TEST_F(FCSPreviewTileTest, LabelsGetGlyphsInTheSharedAtlasOnlyOnTheProgramsBackend) {
    const std::vector<std::string> paths = samples(2);
    const std::optional<LayoutTilesResult> r = build(paths);
    ASSERT_TRUE(r);
    for (const LayoutTile& tile : r->tiles) {
        ASSERT_TRUE(tile.labels);
        // The same atlas object for each tile, not an equal copy.
        EXPECT_EQ(tile.labels->atlas, sharedAnnotGlyphAtlas(gBackend));
        EXPECT_GT(tile.labels->glyphCount, 0) << "axis names and file name";
        EXPECT_TRUE(tile.labels->glyphBuf);
        // A preview has no gates, so there is nothing to label but the axes and the file.
        EXPECT_TRUE(tile.labels->gateTexts.empty());
        EXPECT_EQ(tile.labels->gateParentCount, 0);
    }

    // The same paths are built again on another backend; the reset makes the store start empty for
    // it.
    NativeFcsStore::shared()->resetForTesting();
    const auto recording = std::make_shared<RecordingRenderBackend>();
    const std::optional<LayoutTilesResult> other = buildFCSPreviewTile(paths, recording, nullptr, 28, {});
    ASSERT_TRUE(other);
    ASSERT_EQ(other->tiles.size(), 2u);
    EXPECT_EQ(other->items.size(), 2u);
    for (const LayoutTile& tile : other->tiles) {
        // On a foreign backend the labels are absent altogether, so code that draws a tile has to
        // check for them first.
        EXPECT_FALSE(tile.labels);
        EXPECT_TRUE(tile.data.pointBuffer) << "the plot itself is still made";
    }
    // Shows that the plot buffers were requested from the backend passed in.
    EXPECT_GT(recording->bufferCalls(), 0);
}

TEST_F(FCSPreviewTileTest, EmptyLabelsAddNoGeometry) {
    const std::shared_ptr<WinAnnotGlyphAtlas> atlas = sharedAnnotGlyphAtlas(gBackend);
    ASSERT_TRUE(atlas);
    PlotLabels::Label empty;
    empty.role = "xlab";
    empty.fontPt = 11;
    empty.color = "#000000";
    const WinTileLabels none = uploadPlotLabelsWin({empty, empty}, atlas, *gBackend);
    // With nothing to draw there is no buffer at all, rather than one of zero length, yet the
    // atlas is still set.
    EXPECT_FALSE(none.glyphBuf);
    EXPECT_FALSE(none.boxBuf);
    EXPECT_EQ(none.glyphCount, 0);
    EXPECT_EQ(none.boxCount, 0);
    EXPECT_EQ(none.atlas, atlas);

    PlotLabels::Label boxed = empty;
    boxed.text = "CD4";
    boxed.box = true;
    // An empty label in front of a filled one must not stop the filled one from being drawn.
    const WinTileLabels some = uploadPlotLabelsWin({empty, boxed}, atlas, *gBackend);
    EXPECT_TRUE(some.pastTile) << "a page shows its plots' labels whole";
    EXPECT_GT(some.glyphCount, 0);
    EXPECT_GT(some.boxCount, 0) << "a boxed label's fill";
    ASSERT_TRUE(some.glyphBuf);
    // One AnnotGlyphVertex for each counted glyph, with no spare room in the buffer.
    EXPECT_EQ(some.glyphBuf->byteLength, some.glyphCount * static_cast<int64_t>(sizeof(AnnotGlyphVertex)));
}

// Versions are looked up by file key and not by full path: a.fcs is given 8, and b.fcs has no
// entry.
TEST_F(FCSPreviewTileTest, EachFileLoadsTheDataVersionGivenForIt) {
    const std::vector<std::string> paths = {sample("a.fcs"), sample("b.fcs")};
    ASSERT_TRUE(build(paths, {{"a.fcs", 8}}));
    const std::shared_ptr<MetalEventStore>& events = NativeFcsStore::shared()->eventStore();
    EXPECT_TRUE(events->contains("a.fcs", 8, 0));
    // The default version must not be loaded beside the one that was asked for.
    EXPECT_FALSE(events->contains("a.fcs", 3, 0));
    EXPECT_TRUE(events->contains("b.fcs", 3, 0)) << "3 without an entry";
}

TEST_F(FCSPreviewTileTest, RealInstrumentFiles) {
    const fs::path folder = testsupport::testDataDir() / "fcs";
    ORV_REQUIRE(fs::exists(folder / "3FITC_4PE_004.fcs"), "test data " + folder.string() + " is missing");
    const std::vector<std::string> names = {"3FITC_4PE_004.fcs", "G11.fcs", "data1.fcs", "variable_int_example.fcs",
                                            "LICENSE.FlowIO"};
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back((folder / n).string());
    const std::optional<LayoutTilesResult> r = build(paths);
    ASSERT_TRUE(r);
    // Each path ends up as either loaded or skipped. Which of the other files load is left open,
    // so only the sum and a lower bound are checked.
    EXPECT_EQ(r->loaded + r->skipped, 5);
    EXPECT_GE(r->skipped, 1) << "the licence text is no FCS file";
    ASSERT_FALSE(r->tiles.empty());
    // This makes sure that the first file was loaded, so index 0 in the parallel lists below
    // refers to it.
    EXPECT_EQ(r->tileSamples[0], "3FITC_4PE_004.fcs");
    const LayoutSampleMeta& meta = r->sampleMeta[0];
    EXPECT_EQ(meta.count, 94569);
    ASSERT_GE(meta.channels.size(), 2u);
    // The FCS 2.0 file has height channels only: FSC-H against SSC-H.
    EXPECT_EQ(meta.channels[static_cast<size_t>(*r->items[0].xChan)].n, "FSC-H");
    // The item stores only an index, so the channel name is looked up in the metadata of the same
    // file.
    EXPECT_EQ(meta.channels[static_cast<size_t>(*r->items[0].yChan)].n, "SSC-H");
    EXPECT_FALSE(meta.keywords.empty());
    EXPECT_GT(r->tiles[0].data.pointCount, 0);
}

}  // namespace
