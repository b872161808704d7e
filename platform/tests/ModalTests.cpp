// ctest-labels: shell
// Popup menus, message boxes and dialogs as requests answered from a script;
// unanswered requests take the cancelling answer and are recorded.

#include <gtest/gtest.h>

#include "platform/SystemTexts.h"
#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;
using platform::ModalKind;

namespace {

class ModalTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder();
        owner = topWindow();
        driver.pumpUntilIdle();
        reset();
        menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, 101, u"開く");
        AppendMenuW(menu, MF_STRING | MF_GRAYED, 102, u"保存");
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        sub = CreatePopupMenu();
        AppendMenuW(sub, MF_STRING, 201, u"Inner");
        AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), u"More");
    }
    HeadlessDriver driver;
    HWND owner = nullptr;
    HMENU menu = nullptr, sub = nullptr;
};

}  // namespace

TEST_F(ModalTest, PopupMenuInitialisesThenReturnsTheCommand) {
    driver.answerMenu(101);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 10, 20, 0, owner, nullptr), 101);
    ASSERT_EQ(only(WM_INITMENUPOPUP).size(), 1u);
    EXPECT_EQ(only(WM_INITMENUPOPUP)[0].wParam, reinterpret_cast<WPARAM>(menu));
    EXPECT_TRUE(only(WM_COMMAND).empty());
    const auto req = driver.requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].request.kind, ModalKind::menu);
    EXPECT_EQ(req[0].request.items.size(), 4u);
    EXPECT_TRUE(req[0].request.items[1].grayed);
    EXPECT_EQ(req[0].request.items[3].submenu[0].text, u"Inner");
    EXPECT_EQ(req[0].request.at, (POINT{10, 20}));
}

TEST_F(ModalTest, PopupMenuWithoutReturnCmdPostsTheCommandAfterOpeningSubmenus) {
    driver.answerMenu(201);
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
    EXPECT_EQ(only(WM_INITMENUPOPUP).size(), 2u);
    EXPECT_EQ(only(WM_INITMENUPOPUP)[1].wParam, reinterpret_cast<WPARAM>(sub));
    EXPECT_TRUE(only(WM_COMMAND).empty());  // posted, not sent
    driver.pumpUntilIdle();
    ASSERT_EQ(only(WM_COMMAND).size(), 1u);
    EXPECT_EQ(only(WM_COMMAND)[0].wParam, MAKEWPARAM(201, 0));
}

TEST_F(ModalTest, TheInitMenuHandlerDecidesWhatCanBeChosen) {
    hook() = [&](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_INITMENUPOPUP) EnableMenuItem(reinterpret_cast<HMENU>(w), 101, MF_BYCOMMAND | MF_GRAYED);
        return std::nullopt;
    };
    driver.answerMenu(101);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    const auto req = driver.requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_FALSE(req[0].scripted);
    EXPECT_FALSE(req[0].note.empty());
}

TEST_F(ModalTest, UnansweredRequestsTakeTheCancellingAnswerAndAreRecorded) {
    struct Case {
        UINT type;
        int answer;
    };
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL | MB_ICONWARNING, IDCANCEL},
                          {MB_YESNO, IDNO},
                          {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL},
                          {MB_RETRYCANCEL, IDCANCEL},
                          {MB_ABORTRETRYIGNORE, IDABORT}};
    for (const Case& c : cases) EXPECT_EQ(MessageBoxW(owner, u"保存しますか?", u"Orvanta", c.type), c.answer) << c.type;
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    const auto req = driver.requests();
    ASSERT_EQ(req.size(), std::size(cases) + 1);
    for (const auto& r : req) EXPECT_FALSE(r.scripted);
    EXPECT_EQ(req[0].request.text, u"保存しますか?");
}

TEST_F(ModalTest, AnswersMustFitAndAreKeptForTheirKind) {
    driver.answerButton(IDYES);
    driver.answerButton(IDYES);
    // The next answer is for a message box: the menu request is left unanswered.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(MessageBoxW(owner, u"x", u"c", MB_OK), IDOK);       // IDYES is no button of MB_OK
    EXPECT_EQ(MessageBoxW(owner, u"x", u"c", MB_YESNO), IDYES);
    const auto req = driver.requests();
    ASSERT_EQ(req.size(), 3u);
    EXPECT_FALSE(req[0].scripted);
    EXPECT_FALSE(req[1].scripted);
    EXPECT_TRUE(req[2].scripted);
}

TEST_F(ModalTest, OpenDialogWritesOneOrSeveralPathsIntoTheCallersBuffer) {
    char16_t buf[64] = u"start.orv";
    OPENFILENAMEW ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = 64;
    ofn.lpstrFilter = u"Workspace\0*.orv;*.ridu\0All\0*.*\0";
    ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    driver.answerOpenPaths({u"/data/a.fcs", u"/data/b.fcs"});
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buf, 22), std::u16string(u"/data\0a.fcs\0b.fcs\0\0", 19) + std::u16string(3, u'\0'));
    EXPECT_EQ(ofn.nFileOffset, 6);
    const auto req = driver.requests();
    EXPECT_EQ(req[0].request.initialName, u"start.orv");
    EXPECT_EQ(req[0].request.filters, (std::vector<std::u16string>{u"Workspace", u"*.orv;*.ridu", u"All", u"*.*"}));

    char16_t small[8] = {};
    ofn.lpstrFile = small;
    ofn.nMaxFile = 8;
    ofn.Flags = 0;
    driver.answerOpenPaths({u"/data/long-name.fcs"});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(small[0], 20);  // the size needed, terminator included

    driver.answerOpenPaths({u"/a/x.fcs", u"/b/y.fcs"});  // several paths need one folder
    ofn.lpstrFile = buf;
    ofn.nMaxFile = 64;
    ofn.Flags = OFN_ALLOWMULTISELECT;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(ModalTest, SaveDialogGivesTheDefaultExtensionToANameWithoutOne) {
    struct Case {
        const char16_t* answer;
        const char16_t* path;
    };
    const Case cases[] = {{u"/data/stats", u"/data/stats.csv"},
                          {u"/data/run.1/stats", u"/data/run.1/stats.csv"},
                          {u"C:\\run.1\\stats", u"C:\\run.1\\stats.csv"},
                          {u"/data/stats.txt", u"/data/stats.txt"},
                          {u"/data/stats.csv", u"/data/stats.csv"}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        char16_t buf[64] = {};
        OPENFILENAMEW ofn;
        ofn.hwndOwner = owner;
        ofn.lpstrFile = buf;
        ofn.nMaxFile = 64;
        ofn.lpstrDefExt = u"csv";
        ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        driver.answerSavePath(c.answer);
        ASSERT_TRUE(GetSaveFileNameW(&ofn)) << i;
        EXPECT_EQ(std::u16string(buf), c.path) << i;
    }
    const auto req = driver.requests();
    ASSERT_EQ(req.size(), std::size(cases));
    EXPECT_EQ(req[0].request.defaultExt, u"csv");
    EXPECT_EQ(req[0].request.flags, OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);

    // Without a default extension the name is kept as chosen.
    char16_t buf[64] = {};
    OPENFILENAMEW ofn;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = 64;
    driver.answerSavePath(u"/data/stats");
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buf), u"/data/stats");
}

TEST_F(ModalTest, ColourDialogReturnsTheChosenColour) {
    CHOOSECOLORW cc;
    COLORREF custom[16] = {};
    cc.hwndOwner = owner;
    cc.lpCustColors = custom;
    cc.rgbResult = RGB(1, 2, 3);
    cc.Flags = CC_RGBINIT;
    driver.answerColor(RGB(200, 100, 50));
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(200, 100, 50));
    EXPECT_EQ(driver.requests()[0].request.initialColor, RGB(1, 2, 3));
    EXPECT_FALSE(ChooseColorW(&cc));  // nothing scripted: cancelled
}

TEST_F(ModalTest, FolderBrowserHandsOutTheChosenFolderThroughItsItemList) {
    char16_t name[MAX_PATH] = {};
    BROWSEINFOW bi;
    bi.hwndOwner = owner;
    bi.pszDisplayName = name;
    bi.lpszTitle = u"FCSファイルのフォルダを選択";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    driver.answerFolder(u"/data/run 1/フォルダ");
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
    ASSERT_NE(list, nullptr);
    char16_t path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(std::u16string(path), u"/data/run 1/フォルダ");
    EXPECT_EQ(std::u16string(name), u"フォルダ");
    CoTaskMemFree(list);

    const auto req = driver.requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].request.kind, ModalKind::browseFolder);
    EXPECT_EQ(req[0].request.title, u"FCSファイルのフォルダを選択");
    EXPECT_EQ(req[0].request.owner, owner);
    EXPECT_TRUE(req[0].scripted);

    // Cancelled, unanswered, and answered with two folders: no item list.
    driver.answerCancel(ModalKind::browseFolder);
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
    EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
    EXPECT_EQ(SHGetPathFromIDListW(nullptr, path), FALSE);
}

TEST_F(ModalTest, FolderPathLongerThanTheSystemBufferIsRefused) {
    BROWSEINFOW bi;
    const std::u16string fits = u"/" + std::u16string(MAX_PATH - 2, u'a');  // 259 units and the 0
    const std::u16string tooLong = fits + u"b";
    char16_t path[MAX_PATH];
    driver.answerFolder(fits);
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(std::u16string(path), fits);
    CoTaskMemFree(list);

    driver.answerFolder(tooLong);
    list = SHBrowseForFolderW(&bi);
    ASSERT_NE(list, nullptr);
    path[0] = u'x';
    EXPECT_FALSE(SHGetPathFromIDListW(list, path));
    EXPECT_EQ(path[0], 0);
    CoTaskMemFree(list);
}

TEST_F(ModalTest, MenuBackgroundReachesSubmenusOnlyWhenAsked) {
    const HBRUSH grey = CreateSolidBrush(RGB(242, 242, 242));
    const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = white;
    ASSERT_TRUE(SetMenuInfo(menu, &info));
    info.hbrBack = nullptr;
    ASSERT_TRUE(GetMenuInfo(sub, &info));
    EXPECT_EQ(info.hbrBack, nullptr);

    info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
    info.hbrBack = grey;
    ASSERT_TRUE(SetMenuInfo(menu, &info));
    for (const HMENU m : {menu, sub}) {
        MENUINFO read{};
        read.cbSize = sizeof read;
        read.fMask = MIM_BACKGROUND;
        ASSERT_TRUE(GetMenuInfo(m, &read));
        EXPECT_EQ(read.hbrBack, grey);
    }
    info.cbSize = 0;
    EXPECT_FALSE(SetMenuInfo(menu, &info));
    info.cbSize = sizeof info;
    EXPECT_FALSE(SetMenuInfo(nullptr, &info));
    EXPECT_FALSE(SetMenuInfo(menu, nullptr));
    DeleteObject(grey);
    DeleteObject(white);
}

TEST_F(ModalTest, MenuDataEditsInPlace) {
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 3), 0xFFFFFFFFu);
    EXPECT_EQ(GetSubMenu(menu, 3), sub);
    EXPECT_EQ(CheckMenuItem(menu, 201, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(menu, 201, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    char16_t text[16];
    EXPECT_EQ(GetMenuStringW(menu, 0, text, 16, MF_BYPOSITION), 2);
    EXPECT_EQ(std::u16string(text), u"開く");
    EXPECT_FALSE(AppendMenuW(sub, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), u"loop"));  // no cycles
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(GetMenuItemCount(sub), -1);  // submenus go with it
}

TEST_F(ModalTest, BeepsReachTheBackendInOrderWithoutARequest) {
    EXPECT_TRUE(MessageBeep(0));
    EXPECT_TRUE(MessageBeep(MB_ICONWARNING));
    EXPECT_EQ(driver.backend().beeps(), (std::vector<UINT>{0, MB_ICONWARNING}));
    EXPECT_TRUE(driver.requests().empty());
}

// What the system writes into a message box and a file dialog follows the
// program's language, so that a message naming [はい] shows a button はい.
TEST(SystemTexts, MessageBoxButtonsAndDialogTitlesSpeakTheProgramsLanguage) {
    using platform::SystemLanguage;
    using Buttons = std::vector<std::pair<int, std::u16string>>;
    struct Case {
        SystemLanguage language;
        UINT type;
        Buttons buttons;
    };
    const Case cases[] = {
        {SystemLanguage::japanese, MB_YESNOCANCEL | MB_ICONWARNING,
         {{IDYES, u"はい(&Y)"}, {IDNO, u"いいえ(&N)"}, {IDCANCEL, u"キャンセル"}}},
        {SystemLanguage::japanese, MB_OK, {{IDOK, u"OK"}}},
        {SystemLanguage::japanese, MB_ABORTRETRYIGNORE, {{IDABORT, u"中止(&A)"}, {IDRETRY, u"再試行(&R)"}, {IDIGNORE, u"無視(&I)"}}},
        {SystemLanguage::english, MB_YESNOCANCEL, {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}}},
        {SystemLanguage::english, MB_OKCANCEL, {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}},
        {SystemLanguage::english, MB_RETRYCANCEL, {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}}},
    };
    const SystemLanguage saved = platform::systemLanguage();
    for (const Case& c : cases) {
        platform::setSystemLanguage(c.language);
        EXPECT_EQ(platform::messageBoxButtons(c.type), c.buttons) << c.type;
    }

    platform::ModalRequest open, save, folder, print, titled;
    open.kind = ModalKind::openFile;
    save.kind = ModalKind::saveFile;
    folder.kind = ModalKind::browseFolder;
    print.kind = ModalKind::print;
    titled.kind = ModalKind::saveFile;
    titled.title = u"書き出し";
    platform::setSystemLanguage(SystemLanguage::japanese);
    EXPECT_EQ(platform::dialogTitle(open), u"開く");
    EXPECT_EQ(platform::dialogTitle(save), u"名前を付けて保存");
    EXPECT_EQ(platform::dialogTitle(folder), u"フォルダーの選択");
    EXPECT_EQ(platform::dialogTitle(print), u"印刷");
    EXPECT_EQ(platform::dialogTitle(titled), u"書き出し");
    platform::setSystemLanguage(SystemLanguage::english);
    EXPECT_EQ(platform::dialogTitle(open), u"Open");
    EXPECT_EQ(platform::dialogTitle(save), u"Save As");
    EXPECT_EQ(platform::dialogTitle(folder), u"Select Folder");
    EXPECT_EQ(platform::dialogTitle(print), u"Print");
    EXPECT_EQ(platform::dialogTitle(titled), u"書き出し");
    platform::setSystemLanguage(saved);
}
