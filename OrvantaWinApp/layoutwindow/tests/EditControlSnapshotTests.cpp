// What a chrome builder learns of an in-place edit field: the live text and
// selection of an active control, the default text otherwise.

#include <gtest/gtest.h>

#include "OrvantaWinApp/layoutwindow/EditControlSnapshot.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"

namespace {

class EditControlSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = shell_test::createPlainWindow(u"SnapHost", u"h", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        edit = CreateWindowExW(0, u"EDIT", u"グループ 2", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, host, nullptr,
                               nullptr, nullptr);
    }
    platform::HeadlessDriver driver;
    HWND host = nullptr;
    HWND edit = nullptr;
};

TEST_F(EditControlSnapshotTest, AnActiveControlGivesItsTextAndSelection) {
    SendMessageW(edit, EM_SETSEL, 1, 4);
    const FieldLiveState s = snapshotEditControlWin(edit, true, "unused");
    EXPECT_EQ(s.text, "グループ 2");
    EXPECT_TRUE(s.isEditing);
    EXPECT_EQ(s.selStart, 1);
    EXPECT_EQ(s.selEnd, 4);
    EXPECT_EQ(s.caretPos, 4);
}

TEST_F(EditControlSnapshotTest, WithoutAControlOrInactiveTheDefaultTextStands) {
    for (const auto& [control, active] : {std::pair{HWND{}, true}, std::pair{edit, false}}) {
        const FieldLiveState s = snapshotEditControlWin(control, active, "12.5");
        EXPECT_EQ(s, (FieldLiveState{"12.5", false, std::nullopt, std::nullopt, std::nullopt}));
    }
}

TEST_F(EditControlSnapshotTest, ALongTextIsReadThroughTheFixedBuffer) {
    SetWindowTextW(edit, std::u16string(300, u'a').c_str());
    const FieldLiveState s = snapshotEditControlWin(edit, true, "");
    EXPECT_EQ(s.text, std::string(127, 'a'));
}

}  // namespace
