#include <gtest/gtest.h>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/AppLocalization.h"

namespace {

class DocumentStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetDocumentsForTesting(); }
    void TearDown() override { resetDocumentsForTesting(); }
};

TEST_F(DocumentStateTest, FirstAccessCreatesTheCurrentDocumentWithItsDefaults) {
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("FCSファイルをドラッグ&ドロップ"));
    EXPECT_EQ(gSortOrder.get(), "date");
    EXPECT_EQ(gActiveGroup.get(), -1);
    EXPECT_FLOAT_EQ(gLayoutFit.get(), 1.4f);
    EXPECT_FLOAT_EQ(gLayoutScrollX.get(), -37.795277f);
    EXPECT_EQ(gDupOffset.get(), docfield::Point(20, 20));
    EXPECT_EQ(gBatchCount.get(), 6);
    EXPECT_EQ(gWsFrameHwnd.get(), nullptr);
    EXPECT_TRUE(gUseAutoComp.get());
}

TEST_F(DocumentStateTest, FieldVariablesFollowTheCurrentDocument) {
    auto a = std::make_shared<DocumentState>();
    auto b = std::make_shared<DocumentState>();
    gDocuments[1] = a;
    gDocuments[2] = b;
    activateDocumentForHwndWin(1);
    gStatusText = "a";
    gGroups->push_back(WsGroup{"g", {"x.fcs"}, std::nullopt});
    activateDocumentForHwndWin(2);
    gStatusText = "b";
    EXPECT_EQ(a->gStatusText, "a");
    EXPECT_EQ(b->gStatusText, "b");
    EXPECT_EQ(a->gGroups.size(), 1u);
    EXPECT_TRUE(b->gGroups.empty());
    EXPECT_EQ(gActiveDocumentId, std::optional<int64_t>(2));
}

TEST_F(DocumentStateTest, UnknownIdsAndWindowsLeaveTheCurrentDocument) {
    auto a = std::make_shared<DocumentState>();
    gDocuments[1] = a;
    activateDocumentForHwndWin(1);
    activateDocumentForHwndWin(7);
    EXPECT_EQ(gCurrentDocument(), a);
    activateDocumentOwningWin(nullptr);
    activateDocumentOwningWin(reinterpret_cast<HWND>(uintptr_t{0x1234}));
    EXPECT_EQ(gCurrentDocument(), a);

    auto b = std::make_shared<DocumentState>();
    gDocuments[2] = b;
    const HWND w = reinterpret_cast<HWND>(uintptr_t{0x42});
    gWindowOwner[w] = 2;
    activateDocumentOwningWin(w);
    EXPECT_EQ(gCurrentDocument(), b);
}

TEST_F(DocumentStateTest, GroupNumbersAndPayloadVersions) {
    EXPECT_EQ(activeGroupNumberWin(-1), std::nullopt);
    EXPECT_EQ(activeGroupNumberWin(0), std::optional<int64_t>(1));
    EXPECT_EQ(activeGroupNumberWin(4), std::optional<int64_t>(5));
    EXPECT_EQ(payloadDataVersionWin("a.fcs"), 3);
    gFileDataVer->emplace("a.fcs", 4);
    EXPECT_EQ(payloadDataVersionWin("a.fcs"), 9);
}

TEST(ShellStateTest, ResultMessagesAndFieldIds) {
    EXPECT_EQ(kMsgPanelPlotResult, 0x8001u);
    EXPECT_EQ(kMsgOcrResult, 0x8006u);
    ASSERT_EQ(gLayoutFieldIds.size(), 12u);
    EXPECT_EQ(gLayoutFieldIds.front(), (std::pair<std::string, int>{"lt:linewidth", 4001}));
    EXPECT_EQ(gLayoutFieldIds.back(), (std::pair<std::string, int>{"lt:imgdpi", 4012}));
    EXPECT_EQ(gGroupPalette.size(), 8u);
    EXPECT_DOUBLE_EQ(kPxPerCm, 37.795275590551185);
}

}  // namespace
