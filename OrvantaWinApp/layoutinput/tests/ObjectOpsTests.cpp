// The layout operations behind the object menu, the repair menu and the
// object finder: what each one tells the user, what it changes and what it
// leaves alone.

#include "OrvantaWinApp/layoutinput/ObjectOps.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

using layoutdoc_test::page;
using layoutdoc_test::polygon;
using layoutdoc_test::rect;

class ObjectOpsTest : public layout_tile_test::LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        gHeadlessMode = true;
        gSheetW = 794;
        gSheetH = 1123;
    }
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<std::string> selected,
                                    std::vector<PlotItem> items = {}) {
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page(std::move(annots), items)}, 0);
        gLayoutDoc = doc;
        gPlotViewportIndex->rebuild(items);
        doc->setSelection(selected, false);
        return doc;
    }
    // The last message box: caption, text and flags.
    std::tuple<std::u16string, std::u16string, UINT> lastBox() const {
        const std::vector<platform::ModalRecord> records = driver.requests();
        if (records.empty() || records.back().request.kind != platform::ModalKind::messageBox) return {};
        const platform::ModalRequest& r = records.back().request;
        return {r.caption, r.text, r.type};
    }
};

// An outlined rectangle as imported from PDF: a filled ring 4 wide.
Annotation frame(std::string id, double x) {
    Annotation a = polygon(std::move(id), {{x, 0}, {x + 100, 0}, {x + 100, 60}, {x, 60}, {x + 4, 4}, {x + 4, 56},
                                           {x + 96, 56}, {x + 96, 4}});
    a.fillColor = "#ff0000";
    return a;
}

TEST_F(ObjectOpsTest, TheRepairMenuGreysRowsWithNothingToWorkOn) {
    struct Case {
        const char* name;
        std::vector<Annotation> annots;
        std::vector<std::string> selected;
        std::vector<bool> grayed;
    };
    const std::vector<Case> cases = {
        {"nothing selected", {rect("r")}, {}, {false, true, true, false, false, false, false, true, true, true}},
        {"a rectangle", {rect("r")}, {"r"}, {false, true, true, false, false, false, false, true, false, false}},
        {"an image", {shell_test::redImage("i", 0, 0)}, {"i"},
         {false, false, false, false, false, false, false, true, true, false}},
        {"a two-point polygon", {polygon("p", {{0, 0}, {10, 10}}, false)}, {"p"},
         {false, true, true, false, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        open(c.annots, c.selected);
        driver.answerCancel(platform::ModalKind::menu);
        showRepairMenuWin(window, POINT{5, 6});
        const platform::ModalRequest menu = driver.requests().back().request;
        ASSERT_EQ(menu.items.size(), 10u) << c.name;
        for (size_t row = 0; row < 10; ++row) {
            EXPECT_EQ(menu.items[row].id, 6300u + row) << c.name;
            EXPECT_EQ(menu.items[row].grayed, c.grayed[row]) << c.name << " row " << row;
        }
    }
    EXPECT_EQ(driver.requests().back().request.items[0].text, u"PDF修正: 重なったオブジェクトの集約");
    EXPECT_EQ(driver.requests().back().request.items[7].text, u"２点ポリゴンを直線化");
}

TEST_F(ObjectOpsTest, NoOwnerOrDocumentShowsNoRepairMenu) {
    open({}, {});
    showRepairMenuWin(nullptr, POINT{});
    gLayoutDoc = nullptr;
    showRepairMenuWin(window, POINT{});
    applyRepairMenuChoiceWin(0);
    EXPECT_TRUE(driver.requests().empty());
}

TEST_F(ObjectOpsTest, UnionAndDecomposeExplainARefusalUnderTheirOwnTitle) {
    for (const std::string mode : {"union", "decompose"}) {
        auto doc = open({rect("r")}, {"r"});
        unionOrDecomposeSelectionWin(mode, doc, window);
        EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(mode == "union" ? u"オブジェクト合体" : u"オブジェクト分解"),
                                             std::u16string(u"重なったベクターオブジェクトを2つ以上選択してください"),
                                             static_cast<UINT>(MB_OK | MB_ICONWARNING)));
        EXPECT_FALSE(doc->canUndo());
    }
    const size_t shown = driver.requests().size();
    auto doc = open({rect("r")}, {"r"});
    unionOrDecomposeSelectionWin("union", doc, nullptr);
    EXPECT_EQ(driver.requests().size(), shown) << "no owner, no box";
}

TEST_F(ObjectOpsTest, UnionOfTwoOverlappingRectanglesCommitsSilentlyInOneStep) {
    auto doc = open({rect("a", 0, 0, 20, 20), rect("b", 10, 10, 20, 20)}, {"a", "b"});
    applyRepairMenuChoiceWin(3);
    EXPECT_TRUE(driver.requests().empty());
    EXPECT_EQ(doc->currentLayout().annotsList().size(), 1u);
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(doc->currentLayout().annotsList().size(), 2u);
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(ObjectOpsTest, PdfRepairWithNothingSelectedAsksForAGroup) {
    auto doc = open({rect("r")}, {});
    repairOverlappingPDFShapesWin();
    EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(u"PDF形状修復"), std::u16string(u"修復するPDFグループを選択してください"),
                                         static_cast<UINT>(MB_OK | MB_ICONINFORMATION)));
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(ObjectOpsTest, FramePolygonsBecomeRectanglesAndTheCountIsReported) {
    auto doc = open({frame("p1", 0), frame("p2", 120), frame("p3", 240)}, {"p1", "p2", "p3"});
    polygonsToRectanglesWin();
    EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(u"ポリゴンを四角形化"),
                                         std::u16string(u"ポリゴンを四角形へ変換しました（3件）"),
                                         static_cast<UINT>(MB_OK | MB_ICONINFORMATION)));
    EXPECT_EQ(doc->annotation("p1")->type, "rect");
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(doc->annotation("p1")->type, "polygon");
    EXPECT_FALSE(doc->canUndo());

    open({rect("r")}, {"r"});
    polygonsToRectanglesWin();
    EXPECT_EQ(std::get<1>(lastBox()), u"変換するポリゴンを選択してください");
    open({polygon("tri", {{0, 0}, {10, 0}, {5, 9}})}, {"tri"});
    polygonsToRectanglesWin();
    EXPECT_EQ(std::get<1>(lastBox()), u"変換できる枠ポリゴンがありませんでした");
}

TEST_F(ObjectOpsTest, TwoPointPolygonsBecomeLines) {
    auto doc = open({polygon("p", {{0, 0}, {10, 10}}, false)}, {"p"});
    twoPointPolygonsToLinesWin();
    EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(u"２点ポリゴンを直線化"),
                                         std::u16string(u"2点のポリゴンを直線に変換しました（1件）"),
                                         static_cast<UINT>(MB_OK | MB_ICONINFORMATION)));
    EXPECT_EQ(doc->annotation("p")->type, "line");
    open({rect("r")}, {"r"});
    twoPointPolygonsToLinesWin();
    EXPECT_EQ(std::get<1>(lastBox()), u"変換できる2点のポリゴン（線）が選択されていません");
}

TEST_F(ObjectOpsTest, TheFinderExplainsWhenThereIsNothingToGroup) {
    open({}, {});
    openObjectFinderWin();
    EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(u"オブジェクト検索"),
                                         std::u16string(u"検索対象となる図形・文字オブジェクトがありません"),
                                         static_cast<UINT>(MB_OK | MB_ICONINFORMATION)));
    EXPECT_FALSE(gObjectFinderPanel->has_value());
}

TEST_F(ObjectOpsTest, TheFinderOpensTogglesClearsAndSelects) {
    auto doc = open({rect("a"), rect("b", 20), rect("c", 40)}, {});
    openObjectFinderWin();
    ASSERT_TRUE(gObjectFinderPanel->has_value());
    ObjectFinderPanelState panel = **gObjectFinderPanel;
    EXPECT_TRUE(panel.searchedAll);
    ASSERT_FALSE(panel.groups.empty());
    const std::string key = panel.groups.front().key;

    // The select button with nothing ticked: told, panel kept.
    selectCheckedFinderGroupsWin();
    EXPECT_EQ(std::get<1>(lastBox()), u"少なくとも1つチェックしてください");
    ASSERT_TRUE(gObjectFinderPanel->has_value());

    toggleObjectFinderGroupWin(key);
    EXPECT_EQ((*gObjectFinderPanel)->checked, std::set<std::string>{key});
    toggleObjectFinderGroupWin(key);
    EXPECT_TRUE((*gObjectFinderPanel)->checked.empty());
    toggleObjectFinderGroupWin(key);
    clearObjectFinderChecksWin();
    EXPECT_TRUE((*gObjectFinderPanel)->checked.empty());
    EXPECT_EQ((*gObjectFinderPanel)->groups, panel.groups);
    EXPECT_EQ((*gObjectFinderPanel)->x, panel.x);

    toggleObjectFinderGroupWin(key);
    selectCheckedFinderGroupsWin();
    EXPECT_FALSE(gObjectFinderPanel->has_value());
    EXPECT_EQ(doc->selectedIds().size(), panel.groups.front().ids.size());
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(ObjectOpsTest, FinderHitsAreTestedTopmostFirstInsideThePanel) {
    open({rect("a"), rect("b", 20)}, {});
    EXPECT_FALSE(objectFinderHitAtWin(1, 1)) << "closed";
    openObjectFinderWin();
    ASSERT_TRUE(gObjectFinderPanel->has_value());
    ObjectFinderPanelState panel = **gObjectFinderPanel;
    panel.x = 100;
    panel.y = 50;
    setObjectFinderPanelWin(panel);
    const ObjectFinderPanel built = buildObjectFinderPanel(panel, nullptr, 96);
    const auto close =
        std::find_if(built.hits.begin(), built.hits.end(), [](const UIHit& h) { return h.id == "close"; });
    ASSERT_NE(close, built.hits.end());
    const std::optional<UIHit> hit = objectFinderHitAtWin(100 + close->x + close->w / 2, 50 + close->y + close->h / 2);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->id, "close") << "the close cross lies over the title bar";
    EXPECT_FALSE(objectFinderHitAtWin(99, 60));
    EXPECT_FALSE(objectFinderHitAtWin(100 + objectFinderPanelWidth(96), 60));
    closeObjectFinderWin();
    EXPECT_FALSE(gObjectFinderPanel->has_value());
}

TEST_F(ObjectOpsTest, PastingSettingsThatChangeNothingLeavesNoUndoStep) {
    PlotItem a = layoutdoc_test::item("p1", 0, 0);
    a.fileId = "a.fcs";
    a.axisFont = 14;
    PlotItem b = layoutdoc_test::item("p2", 200, 0);
    b.fileId = "a.fcs";
    auto doc = open({}, {}, {a, b});
    pastePlotFormatWin("p1");
    EXPECT_FALSE(doc->canUndo()) << "nothing copied yet";

    copyPlotFormatWin("p1");
    ASSERT_TRUE(gPlotFormatClipboard->has_value());
    pastePlotFormatWin("p1");
    EXPECT_FALSE(doc->canUndo()) << "the same settings again";

    pastePlotFormatWin("p2");
    EXPECT_EQ(doc->plotItem("p2")->axisFont, 14.0);
    ASSERT_TRUE(doc->undo());
    EXPECT_FALSE(doc->canUndo()) << "one step";
    EXPECT_NE(doc->plotItem("p2")->axisFont, 14.0);
}

TEST_F(ObjectOpsTest, SavingTheSelectionAsPdf) {
    open({rect("r")}, {"r"});
    // Nothing exportable: the user hears so, and no file is asked for.
    for (const std::optional<std::vector<uint8_t>>& nothing :
         {std::optional<std::vector<uint8_t>>(), std::optional(std::vector<uint8_t>{})}) {
        driver.backend().clearRecords();
        saveSelectedObjectsPDFWin(nothing);
        ASSERT_EQ(driver.requests().size(), 1u);
        EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(u"PDF書き出し"),
                                             std::u16string(u"選択範囲には書き出す内容がありません。"),
                                             static_cast<UINT>(MB_OK | MB_ICONWARNING)));
    }
    driver.backend().clearRecords();

    const std::vector<uint8_t> bytes = {'%', 'P', 'D', 'F'};
    const std::filesystem::path target = dir.path() / "out.pdf";
    driver.answerSavePath(base::utf8ToUtf16(target.string()));
    saveSelectedObjectsPDFWin(bytes);
    ASSERT_EQ(driver.requests().size(), 1u);
    const platform::ModalRequest dialog = driver.requests()[0].request;
    EXPECT_EQ(dialog.initialName, u"selected_objects.pdf");
    EXPECT_EQ(dialog.filters,
              (std::vector<std::u16string>{u"PDF Document (*.pdf)", u"*.pdf", u"All Files (*.*)", u"*.*"}));
    EXPECT_EQ(base::readFile(target), std::string("%PDF"));

    // A folder of that name stands where the file should go.
    const std::filesystem::path taken = dir.path() / "taken.pdf";
    std::filesystem::create_directory(taken);
    driver.answerSavePath(base::utf8ToUtf16(taken.string()));
    saveSelectedObjectsPDFWin(bytes);
    EXPECT_EQ(lastBox(), std::make_tuple(std::u16string(u"Orvanta"), std::u16string(u"ファイルを書き込めませんでした。"),
                                         static_cast<UINT>(MB_OK | MB_ICONERROR)));
}

}  // namespace
