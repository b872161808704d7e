// The object context menu: its entries for each kind of selection, the
// native popup made of them, the commands they carry, and the tab menu.

#include "OrvantaWinApp/layoutinput/ObjectMenu.h"

#include <gtest/gtest.h>

#include "OrvantaWinApp/panels/AdjustHost.h"
#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutTabs.h"
#include "OrvantaWinApp/layoutinput/ObjectOps.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/testsupport/LayoutTileTestSupport.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/text/UnderlineStyle.h"
#include "testsupport/Builders.h"

namespace {

using layoutdoc_test::page;
using layoutdoc_test::polygon;
using layoutdoc_test::rect;

Annotation ellipse(std::string id, double x) {
    // Ellipses are 30 wide, so two of them at x = 0 and x = 20 overlap between 20 and 30.
    Annotation a = rect(std::move(id), x, 0, 30, 20);
    a.type = "ellipse";
    return a;
}

Annotation textBox(std::string id) {
    Annotation a = layoutdoc_test::label(std::move(id), 10, 10);
    a.w = 80;
    a.h = 20;
    return a;
}

std::vector<std::string> labels(const std::vector<ObjMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const ObjMenuEntry& e : entries) out.push_back(e.kind == ObjMenuEntry::Kind::separator ? "-" : e.label);
    return out;
}

// Returns the first match as a pointer into the given vector, or null. The pointer is valid only
// while that vector lives and is not reassigned.
const ObjMenuEntry* entryNamed(const std::vector<ObjMenuEntry>& entries, const std::string& label) {
    for (const ObjMenuEntry& e : entries)
        if (e.label == label) return &e;
    return nullptr;
}

// The eight entries that open the menu in each case below, and the whole menu when nothing is
// selected.
const std::vector<std::string> kHead = {"↩ 取消", "↪ やり直し", "-", "コピー", "カット", "ペースト", "複製", "すべてを選択"};

std::vector<std::string> withHead(std::vector<std::string> rest) {
    std::vector<std::string> out = kHead;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The closing entries for shapes. An image ends differently, without the PNG conversion, so its
// case spells out its own ending.
const std::vector<std::string> kTail = {"-", "透明度…", "光沢…", "-", "PNG変換…", "特殊コピー", "エクスポート"};

std::vector<std::string> withTail(std::vector<std::string> middle) {
    std::vector<std::string> out = withHead(std::move(middle));
    out.insert(out.end(), kTail.begin(), kTail.end());
    return out;
}

class ObjectMenuTest : public layout_tile_test::LayoutTileTest {
protected:
    void SetUp() override {
        LayoutTileTest::SetUp();
        gHeadlessMode = true;
        gSheetW = 794;
        gSheetH = 1123;
        // Building the menu writes this global as a side effect, so a value from an earlier test
        // would hide whether the menu set it.
        gObjMenuImageDpi = std::nullopt;
    }
    void TearDown() override {
        gObjMenuImageDpi = std::nullopt;
        LayoutTileTest::TearDown();
    }
    std::shared_ptr<LayoutDoc> open(std::vector<Annotation> annots, std::vector<std::string> selected,
                                    std::vector<PlotItem> items = {}) {
        // The items are passed on as a copy because the viewport index below is rebuilt from the
        // same list. The selection comes last, once the document has its contents.
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page(std::move(annots), items)}, 0);
        gLayoutDoc = doc;
        gPlotViewportIndex->rebuild(items);
        doc->setSelection(selected, false);
        return doc;
    }
    // Counts by undoing, so afterwards the document is back at its first state. Call it last, or
    // use it on purpose to look at that state.
    static size_t undoSteps(LayoutDoc& doc) {
        size_t n = 0;
        while (doc.canUndo() && doc.undo()) ++n;
        return n;
    }
};

struct EntriesCase {
    const char* name;
    std::vector<Annotation> annots;
    std::vector<std::string> selected;
    std::vector<std::string> expected;
};

TEST_F(ObjectMenuTest, EntriesFollowTheKindOfSelection) {
    // Rounding corners is offered for the rectangle but not for the ellipse, and joining and
    // splitting appear once two ellipses are selected. The open polygon gets its own conversion
    // and point editing.
    const std::vector<EntriesCase> cases = {
        {"nothing selected", {}, {}, kHead},
        {"one rectangle", {rect("r")}, {"r"}, withTail({"-", "角を丸める…", "四角/円をベジェ化…"})},
        {"one ellipse", {ellipse("e1", 0)}, {"e1"}, withTail({"-", "四角/円をベジェ化…"})},
        {"two ellipses",
         {ellipse("e1", 0), ellipse("e2", 20)},
         {"e1", "e2"},
         withTail({"-", "四角/円をベジェ化…", "オブジェクト合体", "オブジェクト分解"})},
        {"one open two-point polygon",
         {polygon("p", {{0, 0}, {10, 10}}, false)},
         {"p"},
         withTail({"-", "ポリゴンをベジェ化…", "頂点を編集"})},
        {"an image",
         {shell_test::redImage("img", 0, 0)},
         {"img"},
         withHead({"-", "明るさ調整…", "白色透明化…", "画像の角を丸める…", "文字列抽出…", "-", "透明度…", "光沢…", "-",
                   "特殊コピー", "エクスポート"})},
    };
    for (const EntriesCase& c : cases) {
        const auto doc = open(c.annots, c.selected);
        const std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, false);
        EXPECT_EQ(labels(entries), c.expected) << c.name;
    }
}

TEST_F(ObjectMenuTest, AnEmptyCanvasGreysWhatNeedsASelectionOrAHistory) {
    const auto doc = open({}, {});
    const std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, false);
    ASSERT_EQ(entries.size(), 8u);
    // The number is the command code, which does not follow the order in the menu: redo stands
    // second but has code 36.
    EXPECT_EQ(entries[0], ObjMenuEntry::item("↩ 取消", 0, false));
    EXPECT_EQ(entries[1], ObjMenuEntry::item("↪ やり直し", 36, false));
    EXPECT_EQ(entries[3], ObjMenuEntry::item("コピー", 1, false));
    EXPECT_EQ(entries[4], ObjMenuEntry::item("カット", 2, false));
    // Paste stays enabled on an empty page, unlike copy, cut and duplicate, which need something
    // selected.
    EXPECT_EQ(entries[5], ObjMenuEntry::item("ペースト", 3, true));
    EXPECT_EQ(entries[6], ObjMenuEntry::item("複製", 4, false));
    EXPECT_EQ(entries[7], ObjMenuEntry::item("すべてを選択", 5, true));
    EXPECT_FALSE(gObjMenuImageDpi.has_value());
}

TEST_F(ObjectMenuTest, ExportOffersFourResolutionsOrTheImagesOwn) {
    auto doc = open({rect("r")}, {"r"});
    const std::vector<ObjMenuEntry> shape = buildObjectMenuEntriesWin(*doc, false);
    const ObjMenuEntry* exportMenu = entryNamed(shape, "エクスポート");
    ASSERT_TRUE(exportMenu);
    // PDF has code 28 but is listed ahead of the resolutions, which hold 7 to 10.
    EXPECT_EQ(exportMenu->items, (std::vector<ObjMenuEntry::SubItem>{{"PDF", 28, true},
                                                                     {"PNG 72dpi", 7, true},
                                                                     {"PNG 144dpi", 8, true},
                                                                     {"PNG 300dpi", 9, true},
                                                                     {"PNG 600dpi", 10, true}}));
    EXPECT_EQ(*entryNamed(shape, "特殊コピー"),
              ObjMenuEntry::submenu("特殊コピー", true, {{"PNGコピー", 11, true}, {"SVGコピー", 23, true}}));
    // A selected shape has no resolution of its own, so nothing is recorded for the export
    // command.
    EXPECT_FALSE(gObjMenuImageDpi.has_value());

    doc = open({shell_test::redImage("img", 0, 0)}, {"img"});
    const std::vector<ObjMenuEntry> image = buildObjectMenuEntriesWin(*doc, false);
    // For an image the four fixed resolutions give way to a single entry with code 37.
    EXPECT_EQ(entryNamed(image, "エクスポート")->items,
              (std::vector<ObjMenuEntry::SubItem>{{"PDF", 28, true}, {"PNG（元の解像度）", 37, true}}));
    // The resolution is kept in a global when the menu is built, because command 37 carries only
    // its code and reads the value later.
    EXPECT_EQ(gObjMenuImageDpi, 96.0);
}

TEST_F(ObjectMenuTest, ARoundedRectanglePathIsReadjustedAndItsPointsEdited) {
    Annotation rr = rect("rr", 0, 0, 40, 20);
    rr.type = "bezier";
    rr.closed = true;
    // This record tells a rounded rectangle from any other closed path. With it the menu offers to
    // readjust the corners, and the plain rounding entry is gone.
    rr._roundRect = RoundRectMeta{};
    const auto doc = open({rr}, {"rr"});
    const std::vector<std::string> got = labels(buildObjectMenuEntriesWin(*doc, false));
    EXPECT_NE(std::find(got.begin(), got.end(), "角を丸める（再調整）…"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "頂点を編集"), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), "角を丸める…"), got.end());
}

TEST_F(ObjectMenuTest, TextsOfferMonoAndTheirUnderlineMarked) {
    const auto doc = open({textBox("t")}, {"t"});
    std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, false);
    ASSERT_TRUE(entryNamed(entries, "等幅フォント (Courier New)"));
    EXPECT_EQ(*entryNamed(entries, "等幅フォント (Courier New)"),
              ObjMenuEntry::checkItem("等幅フォント (Courier New)", 13, false));
    ASSERT_TRUE(entryNamed(entries, "下線"));
    // The star marks the style in use, and a text without an underline has it on the first entry.
    EXPECT_EQ(entryNamed(entries, "下線")->items.front().label, "* なし");

    doc->setUnderline("double");
    // Assigning to entries invalidates pointers into the old list, so the underline entry is
    // looked up again.
    entries = buildObjectMenuEntriesWin(*doc, false);
    const std::vector<ObjMenuEntry::SubItem>& items = entryNamed(entries, "下線")->items;
    // One entry for no underline, with code 100, and five styles after it. Style i has code 101 +
    // i, so the menu order must stay the order of UnderlineStyle::all.
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0], (ObjMenuEntry::SubItem{"なし", 100, true}));
    for (size_t i = 0; i < UnderlineStyle::all.size(); ++i) {
        const std::string label = UnderlineStyle::label(UnderlineStyle::all[i]);
        EXPECT_EQ(items[i + 1].label, UnderlineStyle::all[i] == "double" ? "* " + label : label);
        EXPECT_EQ(items[i + 1].offset, static_cast<int64_t>(101 + i));
    }
}

TEST_F(ObjectMenuTest, APlotItemListsAtMostSixtyGatesAndGreysPasteUntilACopy) {
    PlotItem plot = layoutdoc_test::item("p1", 10, 10);
    plot.fileId = "a.fcs";
    plot.xChan = 0;
    plot.yChan = 1;
    // More gates than the menu can hold. Only the first gets a name here, and that name must
    // appear as its label.
    for (int i = 0; i < 75; ++i) {
        GateObj g = testsupport::gate("g" + std::to_string(i), "rect", 0, 1, testsupport::box(0, 1, 0, 1));
        if (i == 0) g.name = "Lymphocytes";
        shell_test::addGateTo("a.fcs", g);
    }
    const auto doc = open({}, {"p1"}, {plot});
    // The gate list belongs to the plot item that was right-clicked, which this global names, and
    // not to the selection.
    gCtxItemId = std::string("p1");
    ASSERT_EQ(contextPlotGatesWin().size(), 75u);

    std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, true);
    const ObjMenuEntry* gates = entryNamed(entries, "ゲートスタイル");
    ASSERT_TRUE(gates);
    EXPECT_TRUE(gates->enabled);
    // Gates take the codes from 40 on, so the sixtieth has 99. One more would reach 100, the code
    // for no underline, which is why the list is cut though the plot has 75.
    ASSERT_EQ(gates->items.size(), 60u);
    EXPECT_EQ(gates->items.front(), (ObjMenuEntry::SubItem{"Lymphocytes", 40, true}));
    EXPECT_EQ(gates->items.back(), (ObjMenuEntry::SubItem{"g59", 99, true}));
    EXPECT_TRUE(entryNamed(entries, "プロット設定"));
    EXPECT_FALSE(entryNamed(entries, "書式のペースト")->enabled);

    // Code 29 copies the plot's format, which gives the paste entry something to apply. The menu
    // has to be built again to show it, since the enabled state is fixed when the entries are
    // made.
    applyObjectMenuChoiceWin(29);
    entries = buildObjectMenuEntriesWin(*doc, true);
    EXPECT_TRUE(entryNamed(entries, "書式のペースト")->enabled);
}

TEST_F(ObjectMenuTest, OpacityIsGreyedUnlessTheSelectionHoldsAnAnnotation) {
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        bool opacity;
    };
    const std::vector<Case> cases = {
        {"plot items only", {"p1", "p2"}, false},
        {"a plot item and a rectangle", {"p1", "r"}, true},
        {"a rectangle", {"r"}, true},
        {"an image", {"img"}, true},
    };
    for (const Case& c : cases) {
        const auto doc = open({rect("r"), shell_test::redImage("img", 200, 200)}, c.selected,
                              {layoutdoc_test::item("p1", 10, 300), layoutdoc_test::item("p2", 300, 300)});
        const std::vector<ObjMenuEntry> entries = buildObjectMenuEntriesWin(*doc, false);
        const ObjMenuEntry* opacity = entryNamed(entries, "透明度…");
        ASSERT_TRUE(opacity) << c.name;
        EXPECT_EQ(opacity->enabled, c.opacity) << c.name;
        // The greying must agree with the document: the entry is enabled exactly when an opacity
        // adjustment can start on the same selection.
        EXPECT_EQ(doc->beginOpacityAdjust().has_value(), c.opacity) << c.name;
        // The check above may have started an adjustment, which is ended here before the menu's
        // other entry is looked at.
        doc->cancelOpacityAdjust();
        // Gloss reaches plot items too, so it stays offered.
        EXPECT_TRUE(entryNamed(entries, "光沢…")->enabled) << c.name;
    }
}

TEST_F(ObjectMenuTest, AGateCommandIsResolvedAgainstTheCurrentGates) {
    PlotItem plot = layoutdoc_test::item("p1", 10, 10);
    plot.fileId = "a.fcs";
    plot.xChan = 0;
    plot.yChan = 1;
    shell_test::addGateTo("a.fcs", testsupport::gate("g1", "rect", 0, 1, testsupport::box(0, 1, 0, 1)));
    open({}, {"p1"}, {plot});
    // Without a right-clicked plot item, code 40 has no gate list to count in, even though the
    // plot is selected.
    gCtxItemId = std::nullopt;
    applyObjectMenuChoiceWin(40);
    EXPECT_TRUE(gGateStylePanels->empty()) << "no plot item right-clicked";
    gCtxItemId = std::string("p1");
    // Code 41 means index 1, but the plot has one gate, at index 0. The code is looked up when the
    // command runs, so a gate removed since the menu was built is ignored in the same way.
    applyObjectMenuChoiceWin(41);
    EXPECT_TRUE(gGateStylePanels->empty()) << "beyond the plot's gates";
    applyObjectMenuChoiceWin(40);
    ASSERT_EQ(gGateStylePanels->size(), 1u);
}

TEST_F(ObjectMenuTest, TheNativeMenuCarriesTheEntriesAtTheirIdentifiers) {
    open({rect("r")}, {"r"});
    // The answer has to be queued before the call, because the menu is modal and takes its reply
    // from the driver.
    driver.answerCancel(platform::ModalKind::menu);
    showObjectContextMenu(POINT{30, 40}, false);
    ASSERT_EQ(driver.requests().size(), 1u);
    const platform::ModalRequest menu = driver.requests()[0].request;
    EXPECT_EQ(menu.owner, window);
    ASSERT_EQ(menu.items.size(), labels(buildObjectMenuEntriesWin(*gLayoutDoc.get(), false)).size());
    // Identifiers are 5400 plus the command code: undo has 0 and becomes 5400, copy 5401, PDF with
    // 28 becomes 5428 and PNG 600dpi with 10 becomes 5410.
    EXPECT_EQ(menu.items[0].id, 5400u);
    // Undo is grey because the document was just opened and has no history.
    EXPECT_TRUE(menu.items[0].grayed);
    EXPECT_TRUE(menu.items[2].separator);
    EXPECT_EQ(menu.items[3].id, 5401u);
    EXPECT_FALSE(menu.items[3].grayed);
    const platform::MenuItemRecord& exportMenu = menu.items.back();
    EXPECT_TRUE(exportMenu.isSubmenu);
    ASSERT_EQ(exportMenu.submenu.size(), 5u);
    EXPECT_EQ(exportMenu.submenu[0].id, 5428u);
    EXPECT_EQ(exportMenu.submenu[4].id, 5410u);
}

TEST_F(ObjectMenuTest, NoWindowOrDocumentShowsNothing) {
    gLayoutDoc = nullptr;
    // Both the menu and a command return early when there is no document, so the driver sees no
    // request.
    showObjectContextMenu(POINT{1, 1}, false);
    applyObjectMenuChoiceWin(5);
    EXPECT_TRUE(driver.requests().empty());
}

TEST_F(ObjectMenuTest, CommandsChangeTheDocumentInOneUndoStep) {
    {
        auto doc = open({rect("a"), rect("b", 20)}, {});
        applyObjectMenuChoiceWin(5);
        EXPECT_EQ(doc->selectedIds().size(), 2u) << "select all";
        // Selecting is not an edit and leaves nothing to undo.
        EXPECT_FALSE(doc->canUndo());
    }
    {
        auto doc = open({rect("r")}, {"r"});
        applyObjectMenuChoiceWin(15);
        EXPECT_EQ(doc->annotation("r")->type, "bezier");
        // The count undoes the conversion, which is why the next line finds the rectangle again.
        EXPECT_EQ(undoSteps(*doc), 1u);
        EXPECT_EQ(doc->annotation("r")->type, "rect");
    }
    {
        auto doc = open({textBox("t1"), textBox("t2")}, {"t1", "t2"});
        applyObjectMenuChoiceWin(13);
        EXPECT_TRUE(doc->annotation("t1")->mono.value_or(false));
        EXPECT_TRUE(doc->annotation("t2")->mono.value_or(false));
        // The new value is taken from the first text and given to the whole selection, so texts
        // with mixed flags end up alike.
        applyObjectMenuChoiceWin(13);
        EXPECT_FALSE(doc->annotation("t1")->mono.value_or(false)) << "the inverse of the first text's flag";
        EXPECT_EQ(undoSteps(*doc), 2u);
    }
    {
        auto doc = open({textBox("t")}, {"t"});
        // Code 102 is 101 + 1, the second style in the list.
        applyObjectMenuChoiceWin(102);
        EXPECT_EQ(doc->commonUnderlineStyle(), "double");
        // The styles use the codes 101 to 105, so 110 points past the list. It removes the
        // underline, and that counts as an undo step of its own.
        applyObjectMenuChoiceWin(110);
        EXPECT_EQ(doc->commonUnderlineStyle(), std::nullopt) << "beyond the last style means none";
        EXPECT_EQ(undoSteps(*doc), 2u);
    }
    {
        auto doc = open({rect("d", 10, 10)}, {"d"});
        applyObjectMenuChoiceWin(4);
        ASSERT_EQ(doc->selectedIds().size(), 1u) << "the copy is selected";
        EXPECT_NE(doc->selectedIds().front(), "d");
        EXPECT_EQ(doc->activePage().annotsList().size(), 2u);
        EXPECT_EQ(undoSteps(*doc), 1u);
    }
}

TEST_F(ObjectMenuTest, ClipboardConversionAndRecognitionCommands) {
    // The clipboard is a global that outlives the test, so it is emptied here and again at the
    // end.
    gInternalClipboard.reset();
    {
        auto doc = open({rect("a", 10, 10), rect("b", 40, 10)}, {"a"});
        applyObjectMenuChoiceWin(1);
        ASSERT_TRUE(gInternalClipboard) << "copy";
        EXPECT_EQ(gInternalClipboard->annots.at(0).id, "a");
        applyObjectMenuChoiceWin(3);
        ASSERT_EQ(doc->activePage().annotsList().size(), 3u) << "paste";
        // The copy is added at the end of the list and shifted by 20, from x = 10 to 30, so it
        // does not cover the original.
        EXPECT_EQ(doc->activePage().annotsList()[2].x, 30);
        doc->setSelection({"b"}, false);
        applyObjectMenuChoiceWin(2);
        EXPECT_FALSE(doc->annotation("b")) << "cut";
        EXPECT_EQ(gInternalClipboard->annots.at(0).id, "b");
        // With nothing selected the cut must not record a step, or the count below would be 3.
        doc->setSelection({}, false);
        applyObjectMenuChoiceWin(2);
        EXPECT_EQ(undoSteps(*doc), 2u) << "paste and cut; an empty cut adds nothing";
    }
    {
        auto doc = open({}, {});
        const std::string block = doc->addBlockArrow(0, 0, 100, 50, 0.5, 0.4, "#000000", 1, std::nullopt);
        const std::string brace = doc->addBrace(120, 0, 30, 90, "#000000", 1);
        // Both shapes are selected, but each command converts only the kind it knows: 34 takes the
        // brace and leaves the block arrow, which 33 takes afterwards.
        doc->setSelection({block, brace}, false);
        applyObjectMenuChoiceWin(34);
        EXPECT_FALSE(doc->annotation(brace)->shapeKind) << "to paths";
        EXPECT_EQ(doc->annotation(block)->shapeKind, "blockarrow");
        applyObjectMenuChoiceWin(33);
        EXPECT_FALSE(doc->annotation(block)->shapeKind) << "to polygons";
        // Neither shape has a kind any more, so the command finds nothing to convert and the count
        // stays at 2.
        applyObjectMenuChoiceWin(33);
        EXPECT_EQ(undoSteps(*doc), 2u) << "nothing left converts without a step";
    }
    {
        // Recognition of the image comes back to the layout window with the
        // image's frame.
        auto doc = open({shell_test::redImage("img", 5, 6)}, {"img"});
        applyObjectMenuChoiceWin(35);
        // The result arrives as a posted message, so the test pumps the queue until it comes.
        // Other messages are dispatched as usual, but the result message is held back, which
        // leaves the pending result for the checks below. A quit message or an error also ends the
        // loop.
        MSG m{};
        while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != kMsgOcrResult) DispatchMessageW(&m);
        EXPECT_EQ(m.hwnd, window);
        // The pending result is shared under this lock, so it is read and cleared while the lock
        // is held.
        std::lock_guard guard(gOcrResultLock);
        ASSERT_TRUE(gPendingOcrResult.get());
        EXPECT_EQ((*gPendingOcrResult)->ax, 5);
        EXPECT_EQ((*gPendingOcrResult)->aw, 40);
        gPendingOcrResult = std::nullopt;
    }
    gInternalClipboard.reset();
}

TEST_F(ObjectMenuTest, EditPointsStartsThePolygonOrPathEditor) {
    auto doc = open({polygon("p", {{0, 0}, {10, 0}, {10, 10}})}, {"p"});
    applyObjectMenuChoiceWin(31);
    EXPECT_EQ(doc->polyEditId, "p");
    EXPECT_FALSE(doc->bezierEditId.has_value());
    // A plain rectangle is neither a polygon nor a path, so the command starts no editor.
    doc = open({rect("r")}, {"r"});
    applyObjectMenuChoiceWin(31);
    EXPECT_FALSE(doc->polyEditId.has_value());
    EXPECT_FALSE(doc->bezierEditId.has_value());
}

TEST_F(ObjectMenuTest, UnionOfOneShapeWarnsAndLeavesThePage) {
    auto doc = open({ellipse("e", 0)}, {"e"});
    // The warning is a modal box, so its answer is queued before the command runs.
    driver.answerButton(IDOK);
    applyObjectMenuChoiceWin(17);
    ASSERT_EQ(driver.requests().size(), 1u);
    const platform::ModalRequest box = driver.requests()[0].request;
    EXPECT_EQ(box.caption, u"オブジェクト合体");
    EXPECT_EQ(box.text, u"重なったベクターオブジェクトを2つ以上選択してください");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    // The command stops after the warning: the shape keeps its type and no undo step is recorded.
    EXPECT_EQ(doc->annotation("e")->type, "ellipse");
    EXPECT_FALSE(doc->canUndo());
}

TEST_F(ObjectMenuTest, OriginalResolutionExportUsesTheResolutionRecordedWithTheMenu) {
    open({shell_test::redImage("img", 0, 0), rect("r", 100)}, {"img"});
    rebuildLayoutTilesFromDoc(true);
    buildPaperTile();
    // The entries are thrown away. The call is made for its side effect, which records the image's
    // resolution.
    buildObjectMenuEntriesWin(*gLayoutDoc.get(), false);
    ASSERT_EQ(gObjMenuImageDpi, 96.0);
    // Two objects are selected now, so the resolution can no longer come from a single selected
    // image and only the recorded value is left.
    gLayoutDoc.get()->setSelection({"img", "r"}, false);
    // Cancelling the save dialog keeps the test from writing a file. The request alone shows that
    // the export got that far.
    driver.answerCancel(platform::ModalKind::saveFile);
    applyObjectMenuChoiceWin(37);
    ASSERT_EQ(driver.requests().size(), 1u) << "exported although the selection changed";
    EXPECT_EQ(driver.requests()[0].request.kind, platform::ModalKind::saveFile);

    gObjMenuImageDpi = std::nullopt;
    // The count stays at 1 because without a recorded value the command ends before the dialog.
    applyObjectMenuChoiceWin(37);
    EXPECT_EQ(driver.requests().size(), 1u) << "no single image and none recorded";
}

TEST_F(ObjectMenuTest, TheHiddenSwitchesFlipTheirState) {
    auto doc = open({}, {});
    applyObjectMenuChoiceWin(22);
    EXPECT_TRUE(gShowMoveDist.get());
    applyObjectMenuChoiceWin(22);
    EXPECT_FALSE(gShowMoveDist.get());
    // The page starts without guides, so the first call creates them switched on. The second keeps
    // them and only turns the switch off.
    applyObjectMenuChoiceWin(6);
    ASSERT_TRUE(doc->currentGuides());
    EXPECT_TRUE(doc->currentGuides()->on.value_or(false));
    applyObjectMenuChoiceWin(6);
    EXPECT_FALSE(doc->currentGuides()->on.value_or(false));
}

// ----- Tab menu -----

TEST_F(ObjectMenuTest, TheTabMenuOffersDeleteOnlyWithSeveralLayouts) {
    for (const size_t layouts : {size_t{1}, size_t{2}}) {
        gLayoutDoc = LayoutDoc::make(std::vector<Layout>(layouts), 0);
        driver.answerCancel(platform::ModalKind::menu);
        // The index is that of the last tab, 0 in the first round and 1 in the second, so the
        // pending index checked below differs between them.
        showTabContextMenuWin(static_cast<int64_t>(layouts - 1), POINT{5, 5});
        // Requests pile up over both rounds, so the menu just shown is the last one.
        const std::vector<platform::MenuItemRecord> items = driver.requests().back().request.items;
        ASSERT_EQ(items.size(), layouts);
        EXPECT_EQ(items[0].text, u"名前を変更");
        EXPECT_EQ(items[0].id, 5200u);
        if (layouts == 2) {
            EXPECT_EQ(items[1].text, u"レイアウトを削除");
            EXPECT_EQ(items[1].id, 5201u);
        }
        // Cancelling the menu leaves the index pending, because the choice is applied by a
        // separate call that still has to know the tab.
        EXPECT_EQ(pendingTabMenuIndexWin(), static_cast<int64_t>(layouts - 1));
    }
}

TEST_F(ObjectMenuTest, ATabChoiceRunsOnceForThePendingTab) {
    Layout second;
    second.name = "Fig 2";
    gLayoutDoc = LayoutDoc::make({Layout(), second}, 0);
    // Without a pending index there is no tab to delete, so not even the question is asked.
    applyTabMenuChoice(1);
    EXPECT_TRUE(driver.requests().empty()) << "no tab menu pending";

    setPendingTabMenuIndexWin(1);
    driver.answerButton(IDYES);
    applyTabMenuChoice(1);
    ASSERT_EQ(driver.requests().size(), 1u);
    EXPECT_EQ(driver.requests()[0].request.text, u"「Fig 2」を削除？");
    EXPECT_EQ(gLayoutDoc.get()->layouts().size(), 1u);
    // The index is used up by the choice, so the same command sent again neither asks nor deletes
    // a second time.
    EXPECT_EQ(pendingTabMenuIndexWin(), -1);
    applyTabMenuChoice(1);
    EXPECT_EQ(driver.requests().size(), 1u);
}

TEST_F(ObjectMenuTest, AdjustCommandsOpenThePanelOfTheirKind) {
    const std::vector<std::pair<int64_t, AdjustKind>> cases = {
        {14, AdjustKind::roundCorners}, {19, AdjustKind::opacity}, {20, AdjustKind::gloss}};
    for (const auto& [code, kind] : cases) {
        open({rect("r")}, {"r"});
        applyObjectMenuChoiceWin(code);
        ASSERT_FALSE(gAdjustPanels->empty()) << code;
        EXPECT_EQ(gAdjustPanels->back().kind, kind) << code;
        // Panels stay open until they are closed, so each is removed by its id before the next
        // case looks at the list.
        closeAdjustPanelWin(gAdjustPanels->back().id, false);
    }
}

TEST_F(ObjectMenuTest, TheRenameChoiceOpensTheFieldOverThePendingTab) {
    Layout second;
    second.name = "Fig 2";
    gLayoutDoc = LayoutDoc::make({Layout(), second}, 0);
    UIHit tab;
    // The id holds the tab's index. The hit is set by hand because the name field is opened over
    // the tab's rectangle and no tab bar has been drawn in this test.
    tab.id = "ltab:1";
    tab.x = 100;
    tab.y = 4;
    tab.w = 80;
    tab.h = 22;
    gLayoutChrome->hits = {tab};
    setPendingTabMenuIndexWin(1);
    applyTabMenuChoice(0);
    ASSERT_TRUE(tabRenameHwndWin());
    EXPECT_EQ(tabRenameIndexWin(), 1);
    // Cancelling removes the field without taking over its text, so the layout keeps its name.
    cancelTabRenameWin();
    EXPECT_FALSE(tabRenameHwndWin());
    EXPECT_EQ(gLayoutDoc.get()->layouts()[1].name, "Fig 2");
}

}  // namespace
