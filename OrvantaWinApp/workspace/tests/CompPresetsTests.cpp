// The compensation preset store: where presets go and how their files are
// named, saving and listing them, deleting only preset files, applying the
// matching preset to a registered sample, the automatic-compensation switch
// and the status text beside it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "base/FileIO.h"
#include "base/IsoTime.h"
#include "testsupport/ScratchDir.h"

namespace fs = std::filesystem;

namespace {

// Runs the preset store and the automatic-compensation switch against real files in scratch
// folders. A sample's fingerprint gives a preset key, the key gives a file name, and an equal
// fingerprint on another sample leads back to the same file. presetJSON, keyOf and writePreset put
// presets on disk without the save function, so listing and applying are tested apart from saving.
// The tests share the document globals, the preset folder override and the NativeFcsStore
// singleton; CompPresetsTest resets these before and after each test, because leftovers would be
// seen by the next one.
const Spillover kFileSpill{{"FITC-A", "PE-A"}, {{1.0, 0.0}, {0.0, 1.0}}};
// Same channels as kFileSpill but with 0.6 and 0.2 off the diagonal, so a comparison of matrices
// tells which of the two is in force.
const Spillover kPresetSpill{{"FITC-A", "PE-A"}, {{1.0, 0.6}, {0.2, 1.0}}};
// The third member holds one voltage per parameter: presetJSON writes the entries as $P1V, $P2V
// and so on. Changing one of them makes it another setup with another key.
const FileFingerprint kAria{"Aria", "SN-1", {"300", "310"}};
const FileFingerprint kFortessa{"Fortessa", "SN-2", {"400", "410"}};

// Builds the text of a preset file with a chosen save time, which the save function would not
// allow. savedAt goes in as given, so a test can also store text that is no date. The encode
// result is dereferenced unchecked: a preset that cannot be encoded is a mistake in the test
// itself.
std::string presetJSON(const std::string& savedAt, const FileFingerprint& fp, const Spillover& spill) {
    CompMath::CompPreset p;
    p.savedAt = savedAt;
    p.cyt = fp.cytometer;
    p.cytsn = fp.serial;
    // The keys count from 1 while the list counts from 0: for kAria, entry 0 becomes $P1V = 300
    // and entry 1 becomes $P2V = 310.
    for (size_t i = 0; i < fp.parameterNames.size(); ++i)
        p.pnvs["$P" + std::to_string(i + 1) + "V"] = fp.parameterNames[i];
    p.spillover = {spill.names, spill.mat};
    return *p.encode();
}

// The key depends on all three parts of the fingerprint, so samples of one instrument with equal
// voltages share it whatever their matrices are.
std::string keyOf(const FileFingerprint& fp) {
    return *CompMath::presetKey(fp.cytometer, fp.serial, fp.parameterNames);
}

// Every test has its own per-user folder, a fresh document and FCS registry,
// and Japanese texts.
class CompPresetsTest : public ::testing::Test {
protected:
    // Holds the per-user folder of one test; declared as a member so that it outlives TearDown.
    testsupport::ScratchDir scratch{"comppresets"};

    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        // An override would win over XDG_DATA_HOME, so it has to be cleared for the presets to
        // land in the scratch folder.
        setCompPresetDirOverride(std::nullopt);
        resetDocumentsForTesting();
        NativeFcsStore::shared()->resetForTesting();
        AppLocalizationConfig::forceJapanese = true;
        // The language is forced first and the localization reset after it, so that no text looked
        // up earlier in another language stays in use.
        AppLocalization::resetForTesting();
    }
    void TearDown() override {
        setCompPresetDirOverride(std::nullopt);
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        NativeFcsStore::shared()->resetForTesting();
        resetDocumentsForTesting();
    }

    // Spelled out here rather than taken from compPresetFolderWin, so that the tests compare that
    // function with an independent value.
    fs::path folder() const { return scratch.path() / "Orvanta" / "comp_presets"; }

    // A sample of the instrument whose workspace entry carries the matrix.
    void seedSample(const std::string& name, const FileFingerprint& fp, const Spillover& spill) {
        (*gFileFingerprint)[name] = fp;
        // A reference into the workspace entry: the two assignments below change the sample's
        // stored matrix directly, without registering anything in NativeFcsStore.
        FileWs& ws = shell_test::flowFileOf(name);
        ws.spilloverNames = spill.names;
        ws.spilloverMat = spill.mat;
    }
    // Stores a preset under the name the code under test will look for. The folder is created
    // first because a fresh scratch directory has none. A failed write is reported by EXPECT, so
    // the test goes on and the path is returned all the same.
    fs::path writePreset(const FileFingerprint& fp, const Spillover& spill,
                         const std::string& savedAt = "2026-09-05T00:00:00Z") {
        fs::create_directories(compPresetFolderWin());
        const fs::path path = compPresetFilePathWin(keyOf(fp));
        EXPECT_TRUE(base::writeFileAtomically(path, presetJSON(savedAt, fp, spill)));
        return path;
    }
};

// The override is set and then cleared within one test to show that the folder is worked out on
// each call: a folder remembered from the first call would fail the later comparisons.
TEST_F(CompPresetsTest, FolderIsInThePerUserFolderUnlessOverridden) {
    EXPECT_EQ(compPresetFolderWin(), folder());
    setCompPresetDirOverride(scratch.path() / "elsewhere");
    EXPECT_EQ(compPresetFolderWin(), scratch.path() / "elsewhere");
    EXPECT_EQ(compPresetFilePathWin("k").parent_path(), scratch.path() / "elsewhere");
    setCompPresetDirOverride(std::nullopt);
    EXPECT_EQ(compPresetFolderWin(), folder());
}

TEST_F(CompPresetsTest, FileNamesAreURLSafeBase64WithoutPadding) {
    // Real keys whose Base64 holds each character that needs replacing.
    const std::string slashKey = *CompMath::presetKey("?", "1", {"500"});
    const std::string plusKey = *CompMath::presetKey("LSR>?", "1", {"500"});
    // These checks guard the test itself. If the keys did not hold '/', '+' and '=', the loop
    // below would pass without testing any replacement.
    ASSERT_NE(slashKey.find('/'), std::string::npos);
    ASSERT_NE(plusKey.find('+'), std::string::npos);
    ASSERT_NE(plusKey.find('='), std::string::npos);
    for (const std::string& key : {slashKey, plusKey, keyOf(kAria)}) {
        const fs::path path = compPresetFilePathWin(key);
        EXPECT_EQ(path.parent_path(), folder()) << key;
        const std::string name = path.filename().string();
        ASSERT_TRUE(name.ends_with(".json")) << name;
        // Cuts the five characters of ".json" so that only the encoded part is checked against the
        // allowed alphabet; the dot would fail it.
        const std::string stem = name.substr(0, name.size() - 5);
        EXPECT_EQ(stem.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
                  std::string::npos)
            << name;
    }
    // One key traced by hand: '+' becomes '-', '/' becomes '_' and the two trailing '=' are
    // dropped, while the underscores already there stay.
    EXPECT_EQ(compPresetFilePathWin("fca_comp_a+b/c==").filename(), "fca_comp_a-b_c.json");
}

// Keys that look like paths must still give one plain name directly in the folder. Both
// separators, an absolute path, dot segments and the empty key are tried, since joining an
// absolute path or ".." to the folder unchanged would lead out of it.
TEST_F(CompPresetsTest, NoKeyNamesAFileOutsideTheFolder) {
    for (const std::string key : {"../../etc/passwd", "/etc/passwd", "a/../../b", "..", "", "..\\..\\x", "./x"}) {
        const fs::path path = compPresetFilePathWin(key);
        EXPECT_EQ(path.parent_path(), folder()) << key;
        EXPECT_EQ(path.filename().string().find('/'), std::string::npos) << key;
        EXPECT_NE(path.filename(), "..") << key;
    }
}

TEST_F(CompPresetsTest, SavedPresetReadsBackAsItsSummary) {
    seedSample("a.fcs", kAria, kPresetSpill);
    // Two seconds of slack here and at the end allow for a savedAt text that is coarser than the
    // system clock.
    const auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
    ASSERT_TRUE(saveCompPresetForSampleWin("a.fcs"));

    const fs::path path = compPresetFilePathWin(keyOf(kAria));
    const auto bytes = base::readFile(path);
    ASSERT_TRUE(bytes);
    const auto preset = CompMath::CompPreset::decode(*bytes);
    ASSERT_TRUE(preset);
    // The voltages must come back under the same $PnV names that presetJSON uses, since matching a
    // later sample rests on them.
    EXPECT_EQ(preset->pnvs, (std::map<std::string, std::string>{{"$P1V", "300"}, {"$P2V", "310"}}));
    EXPECT_EQ(preset->spillover.mat, kPresetSpill.mat);
    EXPECT_TRUE(preset->savedAt.ends_with("Z")) << preset->savedAt;

    const auto list = loadCompPresetsWin();
    ASSERT_EQ(list.size(), 1u);
    // The key of a listed preset is the full path of its file, not the preset key. It can
    // therefore be passed on to base::readFile, as the next test does.
    EXPECT_EQ(list[0].key, path.string());
    EXPECT_EQ(list[0].cyt, "Aria");
    EXPECT_EQ(list[0].cytsn, "SN-1");
    EXPECT_EQ(list[0].paramNames, kPresetSpill.names);
    ASSERT_TRUE(list[0].savedAt);
    EXPECT_GE(*list[0].savedAt, before);
    EXPECT_LE(*list[0].savedAt, std::chrono::system_clock::now() + std::chrono::seconds(2));
}

// Two samples with equal fingerprints give one key and so one file name. The second save replaces
// the first file: the matrix read back has b.fcs's 0.6 and 0.2, not the identity of a.fcs.
TEST_F(CompPresetsTest, SameSetupKeepsOneFileTheLaterOne) {
    seedSample("a.fcs", kAria, kFileSpill);
    seedSample("b.fcs", kAria, kPresetSpill);
    ASSERT_TRUE(saveCompPresetForSampleWin("a.fcs"));
    ASSERT_TRUE(saveCompPresetForSampleWin("b.fcs"));
    const auto list = loadCompPresetsWin();
    ASSERT_EQ(list.size(), 1u);
    const auto preset = CompMath::CompPreset::decode(*base::readFile(list[0].key));
    EXPECT_EQ(preset->spillover.mat, kPresetSpill.mat);
}

TEST_F(CompPresetsTest, SaveTakesTheRegisteredMatrixWhenTheWorkspaceHasNone) {
    (*gFileFingerprint)["a.fcs"] = kAria;
    // An entry that exists but has empty lists must count as no matrix. Testing only whether the
    // optional holds a value would stop the fall back to the registered one.
    shell_test::flowFileOf("a.fcs").spilloverNames = std::vector<std::string>{};  // names empty: not in force
    shell_test::flowFileOf("a.fcs").spilloverMat = std::vector<std::vector<double>>{};
    NativeFcsStore::shared()->registerFile("a.fcs", "/nowhere/a.fcs", kFileSpill);
    ASSERT_TRUE(saveCompPresetForSampleWin("a.fcs"));
    EXPECT_EQ(loadCompPresetsWin().at(0).paramNames, kFileSpill.names);
}

// Each case lacks one thing a preset needs, and saving must refuse before it touches the disk: not
// even the folder may appear. In the last case two names come with a single matrix row, so the
// shape does not fit.
TEST_F(CompPresetsTest, SaveWithoutFingerprintOrUsableMatrixWritesNothing) {
    struct Case {
        const char* what;
        std::optional<FileFingerprint> fp;
        std::optional<Spillover> spill;
    };
    const std::vector<Case> cases = {
        {"no fingerprint", std::nullopt, kFileSpill},
        {"no spillover", kAria, std::nullopt},
        {"no names", kAria, Spillover{{}, {}}},
        {"matrix not fitting", kAria, Spillover{{"FITC-A", "PE-A"}, {{1.0, 0.0}}}},
    };
    for (const Case& c : cases) {
        // Both stores are emptied for each case, otherwise the fingerprint or matrix of the case
        // before would fill the gap being tested.
        resetDocumentsForTesting();
        NativeFcsStore::shared()->resetForTesting();
        if (c.fp) (*gFileFingerprint)["a.fcs"] = *c.fp;
        if (c.spill) NativeFcsStore::shared()->registerFile("a.fcs", "/nowhere/a.fcs", *c.spill);
        EXPECT_FALSE(saveCompPresetForSampleWin("a.fcs")) << c.what;
        EXPECT_FALSE(fs::exists(folder())) << c.what;
    }
}

// Four of the nine entries are presets. The order is 2025, 2024, 2023 and then the one without a
// readable date; a bad date does not drop a preset from the list, it only puts it last.
TEST_F(CompPresetsTest, ListingSkipsWhatIsNoPresetAndSortsNewestFirst) {
    EXPECT_TRUE(loadCompPresetsWin().empty());  // no folder yet
    writePreset(kAria, kFileSpill, "2024-01-01T00:00:00Z");
    writePreset(kFortessa, kFileSpill, "2025-01-01T00:00:00Z");
    const FileFingerprint undated{"Canto", "SN-3", {"1"}};
    writePreset(undated, kFileSpill, "yesterday");
    // The suffix counts in any case. This file has the same instrument as the 2025 one, so it is
    // told apart below by its name.
    base::writeFileAtomically(folder() / "UPPER.JSON", presetJSON("2023-01-01T00:00:00Z", kFortessa, kFileSpill));
    // A valid preset with the newest date of all: if the suffix were not checked, it would come
    // first in the list.
    base::writeFileAtomically(folder() / "notes.txt", presetJSON("2026-01-01T00:00:00Z", kAria, kFileSpill));
    base::writeFileAtomically(folder() / "broken.json", "{\"cyt\": ");
    // Well-formed JSON that lacks the other preset fields, as opposed to the cut-off text in
    // broken.json.
    base::writeFileAtomically(folder() / "other.json", "{\"cyt\":\"x\"}");
    fs::create_directories(folder() / "dir.json");
    // Opening a pipe for reading waits for a writer, and none ever comes. A listing that opened
    // entries without checking their type would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder() / "pipe.json").c_str(), 0600), 0);  // would block a plain read

    const auto list = loadCompPresetsWin();
    std::vector<std::string> names;
    for (const auto& s : list) names.push_back(fs::path(s.key).filename().string());
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].cyt, "Fortessa");
    EXPECT_EQ(list[1].cyt, "Aria");
    EXPECT_EQ(names[2], "UPPER.JSON");
    EXPECT_EQ(list[3].cyt, "Canto");
    EXPECT_FALSE(list[3].savedAt);
    // Listing twice without a change must give equal summaries in equal order.
    EXPECT_EQ(loadCompPresetsWin(), list);
}

TEST_F(CompPresetsTest, DeletesOnlyPresetFilesOfTheFolder) {
    const fs::path preset = writePreset(kAria, kFileSpill);
    const fs::path upper = folder() / "X.JSON";
    // The content is no preset at all: deletion goes by place and name and does not decode the
    // file.
    base::writeFileAtomically(upper, "x");
    const fs::path text = folder() / "keep.txt";
    base::writeFileAtomically(text, "x");
    const fs::path outside = scratch.path() / "not_a_preset.json";
    base::writeFileAtomically(outside, "x");
    // Its folder begins with the same text as the preset folder, so comparing path strings by
    // prefix alone would wrongly take it as inside.
    const fs::path sibling = scratch.path() / "Orvanta" / "comp_presets_x" / "a.json";
    fs::create_directories(sibling.parent_path());
    base::writeFileAtomically(sibling, "x");
    const fs::path sub = folder() / "sub";
    fs::create_directories(sub);
    // Starts inside the preset folder but leads to the sibling: sub/.. is the folder itself, the
    // next .. is Orvanta. The directory sub has to exist for the system to follow this path.
    const fs::path viaDots = sub / ".." / ".." / "comp_presets_x" / "a.json";
    fs::create_directories(folder() / "dir.json");
    const fs::path link = folder() / "link.json";
    fs::create_symlink(outside, link);

    // Covers a file outside, the sibling reached directly and through dots, a wrong suffix, a
    // directory, a missing file, and the folder's own path with ".json" added, which lies beside
    // the folder rather than in it.
    const std::vector<std::string> refused = {outside.string(), sibling.string(), viaDots.string(), text.string(),
                                              (folder() / "dir.json").string(), (folder() / "gone.json").string(),
                                              folder().string() + ".json"};
    EXPECT_EQ(deleteCompPresetFilesWin(refused), 0);
    for (const fs::path& p : {outside, sibling, text, folder() / "dir.json"}) EXPECT_TRUE(fs::exists(p)) << p;

    // Four paths but three deletions: the preset is listed twice, and the second time its file is
    // already gone and is not counted.
    EXPECT_EQ(deleteCompPresetFilesWin({preset.string(), upper.string(), link.string(), preset.string()}), 3);
    EXPECT_FALSE(fs::exists(preset));
    EXPECT_FALSE(fs::exists(upper));
    // symlink_status looks at the link itself. Plain exists follows it, and would also say false
    // for a link left behind with its target deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(outside));  // the link went, not what it pointed at
}

TEST_F(CompPresetsTest, MatchingPresetIsAppliedOnRegistrationWhenSwitchedOn) {
    const auto& store = NativeFcsStore::shared();
    writePreset(kAria, kPresetSpill);
    (*gFileFingerprint)["a.fcs"] = kAria;
    // Registered with a forceKeep channel so that the later check can show that putting a preset
    // in force does not lose it.
    store->registerFile("a.fcs", "/data/a.fcs", kFileSpill, FCSForceKeep{"FSC-A"});

    gUseAutoComp = false;
    // With the switch off the call changes nothing and remembers nothing, although a matching
    // preset is stored.
    applyInstrumentPresetWin("a.fcs", "/data/a.fcs", kFileSpill);
    EXPECT_EQ(store->spillover("a.fcs"), kFileSpill);
    EXPECT_TRUE(gFileOrigSpill->empty());

    gUseAutoComp = true;
    // No matrix is passed, so there are no channels to match against the preset and the registered
    // matrix stays.
    applyInstrumentPresetWin("a.fcs", "/data/a.fcs", std::nullopt);
    EXPECT_EQ(store->spillover("a.fcs"), kFileSpill);

    // Registration applies the preset by itself: the registry ends with the preset's matrix while
    // gFileOrigSpill keeps the file's own, which is what switching off later restores.
    registerFCSFileWin("a.fcs", "/data/a.fcs", kFileSpill);
    EXPECT_EQ(store->spillover("a.fcs"), kPresetSpill);
    EXPECT_EQ(gFileOrigSpill->at("a.fcs"), kFileSpill);
    EXPECT_EQ(store->entry("a.fcs")->forceKeep, FCSForceKeep{"FSC-A"});

    // Applied again, the file's own matrix stays the one remembered.
    applyInstrumentPresetWin("a.fcs", "/data/a.fcs", kPresetSpill);
    // The second call was given the preset's matrix as if it were the file's. Overwriting the
    // remembered one here would lose the file's matrix for good.
    EXPECT_EQ(gFileOrigSpill->at("a.fcs"), kFileSpill);
}

// A preset needs an equal setup and the same channels in the same order, ignoring case. The cases
// do not set gUseAutoComp and so rely on it being on after the reset.
TEST_F(CompPresetsTest, PresetOfOtherChannelsOrAnotherSetupIsNotApplied) {
    const auto& store = NativeFcsStore::shared();
    writePreset(kAria, kPresetSpill);
    struct Case {
        const char* what;
        FileFingerprint fp;
        Spillover registered;
        bool applied;
    };
    const std::vector<Case> cases = {
        {"same channels in other case", kAria, {{"fitc-a", "pe-a"}, kFileSpill.mat}, true},
        {"channels in other order", kAria, {{"PE-A", "FITC-A"}, kFileSpill.mat}, false},
        {"one channel more", kAria, {{"FITC-A", "PE-A", "APC-A"}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, false},
        {"other voltages", {"Aria", "SN-1", {"300", "311"}}, kFileSpill, false},
        {"no preset stored", kFortessa, kFileSpill, false},
    };
    for (const Case& c : cases) {
        // Clears fingerprints and remembered matrices but not the FCS registry; registering a.fcs
        // again below replaces the matrix the case before left there.
        resetDocumentsForTesting();
        (*gFileFingerprint)["a.fcs"] = c.fp;
        store->registerFile("a.fcs", "/data/a.fcs", c.registered);
        applyInstrumentPresetWin("a.fcs", "/data/a.fcs", c.registered);
        // Application shows as a registered matrix that differs from the one put in, which works
        // because the preset has other coefficients than each matrix in the cases.
        EXPECT_EQ(store->spillover("a.fcs") != c.registered, c.applied) << c.what;
        EXPECT_EQ(gFileOrigSpill->contains("a.fcs"), c.applied) << c.what;
    }
    resetDocumentsForTesting();
    store->registerFile("b.fcs", "/data/b.fcs", kFileSpill);  // no fingerprint
    applyInstrumentPresetWin("b.fcs", "/data/b.fcs", kFileSpill);
    EXPECT_EQ(store->spillover("b.fcs"), kFileSpill);
}

// Goes through the conditions one at a time, each step adding what the last one lacked: sample,
// fingerprint, matrix, stored preset. Turning the switch off at the end empties the text even
// though all the rest is still there.
TEST_F(CompPresetsTest, StatusTextCases) {
    const std::string noPreset = AppLocalization::lookup("(保存データなし)");
    EXPECT_EQ(autoCompStatusTextWin(std::nullopt), "");
    EXPECT_EQ(autoCompStatusTextWin("a.fcs"), "");  // no fingerprint
    (*gFileFingerprint)["a.fcs"] = kAria;
    EXPECT_EQ(autoCompStatusTextWin("a.fcs"), "");  // no matrix registered
    NativeFcsStore::shared()->registerFile("a.fcs", "/data/a.fcs", kFileSpill);
    EXPECT_EQ(autoCompStatusTextWin("a.fcs"), noPreset);
    writePreset(kAria, kPresetSpill, "2026-09-05T00:00:00Z");
    // applyInstrumentPresetWin is not called here: the text follows from the switch, the sample
    // and the stored file. Only its start and end are compared, because the time between them
    // depends on how it is formatted.
    const std::string applied = autoCompStatusTextWin("a.fcs");
    EXPECT_TRUE(applied.starts_with(AppLocalization::lookup("適用中: "))) << applied;
    EXPECT_TRUE(applied.ends_with(AppLocalization::lookup(" 保存"))) << applied;
    gUseAutoComp = false;
    EXPECT_EQ(autoCompStatusTextWin("a.fcs"), "");
}

// ----- The automatic-compensation switch -------------------------------------------------------

// Three samples on disk: a.fcs of a setup with a preset for its channels,
// b.fcs of a setup without one and c.fcs without any matrix; a layout plot
// of a.fcs drawn before.
class AutoCompSwitchTest : public layout_tile_test::LayoutTileTest {
protected:
    const Spillover own{{"FSC-A", "SSC-A"}, {{1.0, 0.0}, {0.0, 1.0}}};
    // Has the channels of own, so it matches a.fcs; 0.3 and 0.1 tell it apart from the file's
    // identity matrix.
    const Spillover stored{{"FSC-A", "SSC-A"}, {{1.0, 0.3}, {0.1, 1.0}}};

    void SetUp() override {
        LayoutTileTest::SetUp();
        setCompPresetDirOverride(dir.path() / "presets");
        fs::create_directories(compPresetFolderWin());
        ASSERT_TRUE(base::writeFileAtomically(compPresetFilePathWin(keyOf(kAria)),
                                              presetJSON("2026-09-05T00:00:00Z", kAria, stored)));
        const auto& store = NativeFcsStore::shared();
        for (const char* name : {"a.fcs", "b.fcs", "c.fcs"}) {
            (*gFilePaths)[name] = dir.write(name, layout_tile_test::sampleBytes(10)).string();
            gSampleNames->push_back(name);
        }
        store->registerFile("a.fcs", gFilePaths->at("a.fcs"), own);
        store->registerFile("b.fcs", gFilePaths->at("b.fcs"), own);
        // Has no matrix but gets the fingerprint that does have a preset, so only the missing
        // matrix can keep the preset from being applied.
        store->registerFile("c.fcs", gFilePaths->at("c.fcs"), std::nullopt);
        (*gFileFingerprint)["a.fcs"] = kAria;
        (*gFileFingerprint)["b.fcs"] = kFortessa;
        (*gFileFingerprint)["c.fcs"] = kAria;
        gFlowWs = FlowWorkspace();
        // Each test starts with the switch off and the files' own matrices registered.
        gUseAutoComp = false;
        PlotItem plot = layout_tile_test::plotOf("own", "a.fcs", 0, 0);
        plot.fileId = "a.fcs";
        openPlots({plot});
        // Comes last so that nothing done while opening the plots can replace the marker.
        drawnBefore();
    }
    void TearDown() override {
        // Must be cleared here, or later tests would look for presets in this test's folder.
        setCompPresetDirOverride(std::nullopt);
        LayoutTileTest::TearDown();
    }
    // The file name "old" marks a picture from before the switch. A redraw replaces it with
    // "a.fcs", which is how the tests see that the plot was refreshed.
    static void drawnBefore() { (*gItemPlotCache)["own"] = ItemPlot{{}, std::nullopt, "old"}; }
    // The read-ahead of a new data version lands in the event cache. It runs
    // on a worker that a loaded machine (the whole suite at once) may start
    // seconds late: the wait ends as soon as it lands.
    static bool readAhead(const std::string& sample, int64_t keyVersion) {
        // Up to 3000 tries of 10 ms, so about 30 seconds before it gives up and returns false.
        for (int i = 0; i < 3000; ++i) {
            if (NativeFcsStore::shared()->eventStore()->lookup(sample, keyVersion, 0)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(AutoCompSwitchTest, OnAppliesPresetsOffRestoresTheFilesMatrices) {
    const auto& store = NativeFcsStore::shared();
    toggleAutoCompensationWin(true);
    EXPECT_TRUE(gUseAutoComp);
    EXPECT_EQ(store->spillover("a.fcs"), stored);
    EXPECT_EQ(gFileOrigSpill->at("a.fcs"), own);
    // The first change gives version 2, because a sample without an entry counts as version 1.
    EXPECT_EQ(gFileDataVer->at("a.fcs"), 2);
    // The cache key for compensated data is twice the version plus one: version 2 gives 5, and
    // below 3 gives 7 and 4 gives 9.
    EXPECT_TRUE(readAhead("a.fcs", 5));
    EXPECT_EQ(store->spillover("b.fcs"), own);  // no preset for its setup
    EXPECT_FALSE(gFileDataVer->contains("b.fcs"));
    EXPECT_FALSE(store->spillover("c.fcs"));
    EXPECT_FALSE(gFileDataVer->contains("c.fcs"));
    EXPECT_EQ(gItemPlotCache->at("own").fileName, "a.fcs");

    // On again: nothing changes, so no new version.
    toggleAutoCompensationWin(true);
    EXPECT_EQ(gFileDataVer->at("a.fcs"), 2);
    EXPECT_EQ(gFileOrigSpill->at("a.fcs"), own);

    drawnBefore();
    toggleAutoCompensationWin(false);
    EXPECT_FALSE(gUseAutoComp);
    EXPECT_EQ(store->spillover("a.fcs"), own);
    EXPECT_TRUE(gFileOrigSpill->empty());
    EXPECT_EQ(gFileDataVer->at("a.fcs"), 3);
    EXPECT_TRUE(readAhead("a.fcs", 7));
    EXPECT_FALSE(gFileDataVer->contains("b.fcs"));
    EXPECT_EQ(gItemPlotCache->at("own").fileName, "a.fcs");
    // The switch changes the registry and the views but does not mark the workspace as edited.
    EXPECT_FALSE(gWsDirty);

    // And on once more: the preset again, the file's matrix remembered again.
    toggleAutoCompensationWin(true);
    EXPECT_EQ(store->spillover("a.fcs"), stored);
    EXPECT_EQ(gFileOrigSpill->at("a.fcs"), own);
    EXPECT_EQ(gFileDataVer->at("a.fcs"), 4);
    EXPECT_TRUE(readAhead("a.fcs", 9));
}

// The switch is already off from SetUp, yet the call still goes through the remembered matrices. A
// sample without a file path gets no new version and no registry entry, but its remembered matrix
// is dropped with the rest.
TEST_F(AutoCompSwitchTest, OffSkipsRememberedSamplesWithoutAPathButForgetsThem) {
    (*gFileOrigSpill)["gone.fcs"] = own;
    toggleAutoCompensationWin(false);
    EXPECT_TRUE(gFileOrigSpill->empty());
    EXPECT_FALSE(gFileDataVer->contains("gone.fcs"));
    EXPECT_FALSE(NativeFcsStore::shared()->entry("gone.fcs"));
}

}  // namespace
