// The compensation matrix file: what "comp:save" writes, what "comp:load"
// takes from a file (by channel name) and refuses, and the preset save.

#include "OrvantaWinApp/compensation/CompMatrixFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompMatrixEdits.h"
#include "OrvantaWinApp/workspace/CompPresets.h"
#include "OrvantaWinApp/compensation/tests/CompEditorTestSupport.h"
#include "VeziDova/model/JSONIO.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

using comp_test::CompEditorFixture;
namespace fs = std::filesystem;

// Every test starts with a reference loaded in the editor, the same names and matrix in the
// workspace of "ref.fcs", and presets going to a scratch folder. Dialogs are played by driver_: a
// path must be queued before the save or load call, and a call with nothing queued gets a cancel.
class CompMatrixFileTest : public CompEditorFixture {
protected:
    void SetUp() override {
        CompEditorFixture::SetUp();
        // Must come before the two workspace lines below, which copy the names and matrix now in
        // the editor.
        loadReference();
        setCompPresetDirOverride(scratch_.path() / "presets");
        // The workspace holds the matrix the preset save finds.
        fileWs("ref.fcs").spilloverNames = gCompSpillNames.get();
        fileWs("ref.fcs").spilloverMat = gCompMat.get();
    }
    void TearDown() override {
        // The override is set through a free function and would outlast this fixture, so later
        // tests would still look for presets in this test's scratch folder.
        setCompPresetDirOverride(std::nullopt);
        CompEditorFixture::TearDown();
    }
    // Supplies the instrument data that a preset needs. Tests that leave this call out exercise
    // the path where the matrix exists but no preset can be stored. The four voltages are
    // distinct, so a shifted index shows up in the comparison.
    static void giveFingerprint() {
        (*gFileFingerprint)["ref.fcs"] = FileFingerprint{"Cyto X", "SN 7", {"400", "510", "620", "700"}};
    }
    // The preset folder may not exist yet. The error_code overloads then give an end iterator
    // instead of throwing, so a missing folder counts as 0. Every entry in the folder is counted,
    // whatever its name.
    static size_t presetFiles() {
        std::error_code ec;
        size_t n = 0;
        for (fs::directory_iterator it(compPresetFolderWin(), ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        return scratch_.write(name, bytes).string();
    }
    // Loads the file through the open dialog.
    void load(const std::string& path) {
        driver_.answerOpenPaths({base::utf8ToUtf16(path)});
        importCompMatrixJsonWin(gCompHwnd);
    }
    // The spillover text is pasted in unparsed, so a test can pass broken JSON. The keys around it
    // are well formed, which leaves the spillover part as the reason when such a file is refused.
    static std::string fileWith(const std::string& spillover) {
        return R"({"cyt":"","cytsn":"","pnvs":{},"savedAt":"2024-05-01T10:20:30Z","spillover":)" + spillover + "}";
    }
};

TEST_F(CompMatrixFileTest, TheRecordCarriesTheFingerprintAndTheEditedMatrix) {
    giveFingerprint();
    const CompMath::CompPreset preset = makeCompPresetFromEditorWin("2024-05-01T10:20:30Z");
    EXPECT_EQ(preset.savedAt, "2024-05-01T10:20:30Z");
    EXPECT_EQ(preset.cyt, "Cyto X");
    EXPECT_EQ(preset.cytsn, "SN 7");
    // Voltages are keyed by their position counted from 1: the third value, "620", becomes "$P3V".
    EXPECT_EQ(preset.pnvs, (std::map<std::string, std::string>{
                               {"$P1V", "400"}, {"$P2V", "510"}, {"$P3V", "620"}, {"$P4V", "700"}}));
    EXPECT_EQ(preset.spillover.names, gCompSpillNames.get());
    EXPECT_EQ(preset.spillover.mat, gCompMat.get());
}

TEST_F(CompMatrixFileTest, SavingWritesSortedPrettyJSONAndThePreset) {
    giveFingerprint();
    const std::string path = (scratch_.path() / "out.json").string();
    driver_.answerSavePath(base::utf8ToUtf16(path));
    exportCompMatrixJsonWin(gCompHwnd);
    EXPECT_EQ(gCompStatusText.get(), "マトリクスを保存しました（プリセットにも反映）");
    EXPECT_EQ(presetFiles(), 1u);
    const std::optional<std::string> text = base::readFile(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find('\n'), std::string::npos);
    // The closing quote is part of the search text, so looking for "cyt" cannot stop at "cytsn".
    const size_t cyt = text->find("\"cyt\""), pnvs = text->find("\"pnvs\""), saved = text->find("\"savedAt\""),
                 spill = text->find("\"spillover\"");
    EXPECT_TRUE(cyt < pnvs && pnvs < saved && saved < spill) << *text;
    const std::optional<CompMath::CompPreset> back = CompMath::CompPreset::decode(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->spillover.mat, gCompMat.get());
    EXPECT_EQ(back->pnvs.at("$P3V"), "620");
    // The export stamps the current time, which the test cannot know, so just the shape is
    // checked: "2024-05-01T10:20:30Z" has 10 + 1 + 8 + 1 = 20 characters.
    EXPECT_EQ(back->savedAt.size(), 20u);
    EXPECT_EQ(back->savedAt.back(), 'Z');

    const std::vector<platform::ModalRecord> requests = driver_.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().request.kind, platform::ModalKind::saveFile);
    EXPECT_EQ(requests.back().request.initialName, u"compensation_matrix.json");
}

// A matrix can be exported without instrument data. The keys are then written with empty values
// rather than left out; "nopnvs.json" further down, which lacks one of them, is refused on load.
TEST_F(CompMatrixFileTest, WithoutAFingerprintTheFileHasEmptyKeysAndNoPresetIsSaved) {
    const std::string path = (scratch_.path() / "bare.json").string();
    driver_.answerSavePath(base::utf8ToUtf16(path));
    exportCompMatrixJsonWin(gCompHwnd);
    EXPECT_EQ(presetFiles(), 0u);
    const std::optional<std::string> text = base::readFile(path);
    ASSERT_TRUE(text.has_value());
    const JSONValue json = parseJSON(*text);
    const JSONObject* top = json.objectValue();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->find("cyt")->stringValue(), std::optional<std::string>(""));
    EXPECT_EQ(top->find("cytsn")->stringValue(), std::optional<std::string>(""));
    ASSERT_NE(top->find("pnvs")->objectValue(), nullptr);
    EXPECT_TRUE(top->find("pnvs")->objectValue()->empty());
}

// The preset save does not depend on the dialog's answer: after a cancel one preset exists
// although no file was written. With no channel names the export stops earlier, and the unchanged
// request count shows that the dialog is not even opened.
TEST_F(CompMatrixFileTest, ACancelledSaveStillUpdatesThePresetAndAnEmptyEditorSavesNothing) {
    giveFingerprint();
    exportCompMatrixJsonWin(gCompHwnd);  // the dialog answers cancel
    EXPECT_EQ(presetFiles(), 1u);
    EXPECT_NE(gCompStatusText.get(), "マトリクスを保存しました（プリセットにも反映）");

    gCompSpillNames = docfield::Strings{};
    const size_t asked = driver_.requests().size();
    exportCompMatrixJsonWin(gCompHwnd);
    EXPECT_EQ(driver_.requests().size(), asked);
}

TEST_F(CompMatrixFileTest, AnUnwritablePathReportsASaveError) {
    // The parent folder is never created, so opening the file for writing fails.
    driver_.answerSavePath(base::utf8ToUtf16((scratch_.path() / "no such folder" / "m.json").string()));
    exportCompMatrixJsonWin(gCompHwnd);
    EXPECT_EQ(gCompStatusText.get(), "保存エラー");
}

TEST_F(CompMatrixFileTest, ExportedThenImportedTheMatrixComesBackAndOneUndoReturnsTheEdit) {
    const std::string path = (scratch_.path() / "round.json").string();
    driver_.answerSavePath(base::utf8ToUtf16(path));
    exportCompMatrixJsonWin(gCompHwnd);
    // A copy by value, taken before the edits below; it has to keep the exported numbers while
    // gCompMat changes. Those edits write straight into the field and record no undo step, so the
    // single undo later on can come from the import alone.
    const docfield::Matrix saved = gCompMat;
    (*gCompMat)[0][1] = 0.9;
    (*gCompMat)[2][0] = -0.3;
    load(path);
    EXPECT_EQ(gCompMat.get(), saved);
    EXPECT_EQ(gCompStatusText.get(), "マトリクスを読み込みました");
    // Loading also writes the matrix through to the workspace, not just to the editor's own field.
    EXPECT_EQ(fileWs("ref.fcs").spilloverMat, saved);
    EXPECT_DOUBLE_EQ(otherAt(2, 1), 0.1);
    undoCompMatrixWin();
    EXPECT_DOUBLE_EQ(at(0, 1), 0.9);
    EXPECT_DOUBLE_EQ(at(2, 0), -0.3);
}

TEST_F(CompMatrixFileTest, CoefficientsAreTakenByNameCaselessFirstOccurrenceOnly) {
    // cd8 and cd3 swapped, CD4 missing, a second "cd3" that must be ignored.
    load(writeFile("names.json", fileWith(R"({"names":["cd8","cd3","CD3"],"mat":[[1,0.7],[0.4,1,0.9],[5,5,5]]})")));
    // CD3 is found at file index 1 and CD8 at index 0. Cell (CD3, CD8) therefore takes mat[1][0] =
    // 0.4 and cell (CD8, CD3) takes mat[0][1] = 0.7. CD4 is not in the file, so its row and column
    // keep 0.1, 0.05, 0.2 and 0. The 0.9 and the row of fives belong to the second "CD3" and
    // appear nowhere. The first row is one value short, which does not get the file refused.
    EXPECT_EQ(gCompMat.get(), (docfield::Matrix{{1, 0.1, 0.4}, {0.05, 1, 0.2}, {0.7, 0, 1}}));
    EXPECT_EQ(undoSteps(), 1u);
}

TEST_F(CompMatrixFileTest, HostileOrMalformedFilesAreRefusedAndChangeNothing) {
    const docfield::Matrix before = gCompMat;
    // Thousands of unclosed brackets would drive a parser that recurses without a limit deep into
    // the stack.
    std::string deep(5000, '[');
    // Besides bad syntax the list holds values that parse or nearly parse but are no usable
    // coefficients: a number in quotes, NaN, which JSON does not have, and 1e999, which lies
    // beyond the range of a double (about 1.8e308). The last two paths are a file that does not
    // exist and a folder.
    const std::vector<std::string> files = {
        writeFile("empty.json", ""),
        writeFile("text.json", "not json"),
        writeFile("array.json", "[1,2,3]"),
        writeFile("nopnvs.json", R"({"cyt":"","cytsn":"","savedAt":"x","spillover":{"names":["CD3"],"mat":[[1]]}})"),
        writeFile("nonames.json", fileWith(R"({"names":[],"mat":[[1]]})")),
        writeFile("nomat.json", fileWith(R"({"names":["CD3"],"mat":[]})")),
        writeFile("strings.json", fileWith(R"({"names":["CD3"],"mat":[["1"]]})")),
        writeFile("nan.json", fileWith(R"({"names":["CD3","CD4"],"mat":[[1,NaN],[0,1]]})")),
        writeFile("huge.json", fileWith(R"({"names":["CD3","CD4"],"mat":[[1,1e999],[0,1]]})")),
        writeFile("deep.json", deep),
        writeFile("truncated.json", fileWith(R"({"names":["CD3","CD4"],"mat":[[1,0.5],[0,)")),
        (scratch_.path() / "missing.json").string(),
        scratch_.path().string(),
    };
    for (const std::string& path : files) {
        // Each refusal gives the same message, so without this reset the text left by one file
        // would let the next one pass.
        gCompStatusText = std::string();
        load(path);
        EXPECT_EQ(gCompStatusText.get(), "無効なマトリクスファイルです") << path;
        EXPECT_EQ(gCompMat.get(), before) << path;
        EXPECT_EQ(undoSteps(), 0u) << path;
    }
}

TEST_F(CompMatrixFileTest, AFileLargerThanTheCapIsNotRead) {
    std::string padded = fileWith(R"({"names":["CD3","CD4"],"mat":[[1,0.5],[0,1]]})");
    // The blanks go in front of the closing brace, where JSON allows them. The text stays valid
    // and its size alone can cause the refusal; had it been read, cell (0, 1) would be 0.5 instead
    // of 0.1.
    padded.insert(padded.size() - 1, std::string(kCompMatrixFileMaxBytes, ' '));
    load(writeFile("big.json", padded));
    EXPECT_EQ(gCompStatusText.get(), "無効なマトリクスファイルです");
    EXPECT_DOUBLE_EQ(at(0, 1), 0.1);
}

TEST_F(CompMatrixFileTest, ACancelledLoadDoesNothing) {
    // A marker text: a cancel must leave even the status line as it was.
    gCompStatusText = std::string("before");
    importCompMatrixJsonWin(gCompHwnd);
    EXPECT_EQ(gCompStatusText.get(), "before");
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(CompMatrixFileTest, ThePresetCommandReportsItsOutcome) {
    // The message names two possible causes. SetUp has put a matrix in the workspace, so here it
    // is the missing fingerprint, and adding that is enough for the second call to succeed.
    saveCompPresetFromEditorWin();
    EXPECT_EQ(gCompStatusText.get(),
              "プリセットを保存できませんでした（このファイルには補正マトリクスまたは装置情報がありません）");
    giveFingerprint();
    saveCompPresetFromEditorWin();
    EXPECT_EQ(gCompStatusText.get(), "プリセットとして保存しました（次回同じ装置のFCS読込時に自動適用）");
    EXPECT_EQ(presetFiles(), 1u);
}

}  // namespace
