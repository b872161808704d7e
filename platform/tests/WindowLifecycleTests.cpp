// ctest-labels: shell
// Creation and destruction order, subclassing, geometry with non-client
// frames at several densities, classes.

#include <gtest/gtest.h>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

// Gives each test a driver, an empty log and the registered recording class "Rec", but no window:
// a test creates its own, so creation messages can be checked too. A test may also set hook(),
// which sees a message and its window first; a value it returns is the answer, and nullopt leaves
// the message to the usual handling.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder();
    }
    HeadlessDriver driver;
};

}  // namespace

TEST_F(LifecycleTest, CreationSendsCreateMessagesAndRefusalUndoesIt) {
    const HWND w = topWindow(u"hello");
    ASSERT_TRUE(w);
    EXPECT_EQ(messagesTo(w, {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    char16_t title[16];
    EXPECT_EQ(GetWindowTextW(w, title, 16), 5);
    EXPECT_EQ(std::u16string(title), u"hello");

    reset();
    hook() = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Answering WM_CREATE with -1 refuses the window, and CreateWindowExW then returns null.
        if (msg == WM_CREATE) return -1;
        return std::nullopt;
    };
    EXPECT_EQ(topWindow(u"refused"), nullptr);
    // The refused window had already been through WM_NCCREATE, so it must still be taken down
    // once. Its handle never reaches the caller, so the check goes by message and not by window.
    EXPECT_EQ(only(WM_NCDESTROY).size(), 1u);
    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(LifecycleTest, OwnedWindowsDieFirstAndDestroyReachesParentsBeforeChildren) {
    const HWND owner = topWindow(u"owner");
    const HWND child = childWindow(owner, 0, 0, 10, 10, 1);
    const HWND grandchild = childWindow(child, 0, 0, 5, 5, 2);
    const HWND owned = topWindow(u"owned", 0, 0, 50, 50, u"Rec", WS_POPUP | WS_VISIBLE, child);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);  // the owner is the top-level window of the given parent
    reset();
    ASSERT_TRUE(DestroyWindow(owner));
    std::vector<std::pair<HWND, UINT>> order;
    for (const auto& s : seen())
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.emplace_back(s.hwnd, s.msg);
    // The owned popup goes completely, both messages, before its owner hears anything. WM_DESTROY
    // then runs down the tree, owner, child, grandchild, and WM_NCDESTROY comes back up in
    // reverse, so a parent's last message follows those of all its children.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {owned, WM_DESTROY},       {owned, WM_NCDESTROY},      {owner, WM_DESTROY},   {child, WM_DESTROY},
        {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {owner, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    for (HWND h : {owner, child, grandchild, owned}) EXPECT_FALSE(IsWindow(h));
}

TEST_F(LifecycleTest, DestroyingAChildFromItsParentsDestroyHandlerHappensOnce) {
    const HWND parent = topWindow(u"p");
    const HWND child = childWindow(parent, 0, 0, 10, 10, 1);
    reset();
    hook() = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // The parent's own destruction would go on to the child next. It has to notice that the
        // child is already gone, or the child would get both messages twice.
        if (h == parent && msg == WM_DESTROY) DestroyWindow(child);
        return std::nullopt;
    };
    DestroyWindow(parent);
    EXPECT_EQ(messagesTo(child, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(messagesTo(parent, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(LifecycleTest, SubclassingChainsThroughCallWindowProc) {
    // Both are static because a lambda must capture nothing to become a WNDPROC. They outlive the
    // test body, so the list is cleared before use.
    static WNDPROC original = nullptr;
    static std::vector<UINT> inSubclass;
    inSubclass.clear();
    const HWND w = topWindow();
    // The returned procedure is what the lambda forwards to, so it must be stored before any
    // message reaches the window.
    original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            inSubclass.push_back(m);
            if (m == WM_USER + 5) return 55;
            return CallWindowProcW(original, h, m, wp, lp);
        })));
    EXPECT_EQ(original, &recordingProc);
    reset();
    EXPECT_EQ(SendMessageW(w, WM_USER + 5, 0, 0), 55);
    EXPECT_EQ(SendMessageW(w, WM_USER + 6, 0, 0), 0);
    EXPECT_EQ(inSubclass, (std::vector<UINT>{WM_USER + 5, WM_USER + 6}));
    // The subclass answers WM_USER + 5 itself, so the recorder sees only WM_USER + 6, which was
    // passed on.
    EXPECT_EQ(messagesTo(w, {WM_USER + 5, WM_USER + 6}), (std::vector<UINT>{WM_USER + 6}));
}

TEST_F(LifecycleTest, AdjustedOuterSizesGiveTheRequestedClientArea) {
    struct Case {
        DWORD style;
        DWORD exStyle;
        UINT dpi;
    };
    const Case cases[] = {
        {WS_OVERLAPPEDWINDOW, 0, 96},
        {WS_OVERLAPPEDWINDOW, 0, 144},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, 144},
        {WS_POPUP, 0, 96},
        {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, 120},
    };
    for (const Case& c : cases) {
        // AdjustWindowRectEx takes no density, so it has to be set before the call, and the window
        // must be created at the same one for the two frames to agree.
        driver.setDpi(c.dpi);
        RECT r{0, 0, 480, 354};
        AdjustWindowRectEx(&r, c.style, FALSE, c.exStyle);
        // Adjusting moves the left and top edges outwards as well, so the outer size is the
        // difference of the edges and not right and bottom alone.
        const HWND w = CreateWindowExW(c.exStyle, u"Rec", u"x", c.style, 10, 10, r.right - r.left, r.bottom - r.top,
                                       nullptr, nullptr, nullptr, nullptr);
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 480) << c.style << " at " << c.dpi;
        EXPECT_EQ(client.bottom, 354) << c.style << " at " << c.dpi;
        DestroyWindow(w);
    }
}

TEST_F(LifecycleTest, ChildGeometryAndPointMapping) {
    const HWND top = topWindow(u"t", 100, 50, 400, 300);
    const HWND child = childWindow(top, 20, 30, 100, 80, 7);
    RECT wr;
    GetWindowRect(child, &wr);
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    EXPECT_EQ(wr.left, origin.x + 20);
    EXPECT_EQ(wr.top, origin.y + 30);
    POINT p{5, 6};
    // The child sits at 20, 30 in its parent, so its point 5, 6 becomes 25, 36.
    MapWindowPoints(child, top, &p, 1);
    EXPECT_EQ(p.x, 25);
    EXPECT_EQ(p.y, 36);
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_EQ(GetDlgCtrlID(child), 7);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
    EXPECT_EQ(GetParent(child), top);
    reset();
    // SWP_NOMOVE makes the call ignore the 0, 0 position. Without it the child would leave 20, 30
    // and a WM_MOVE would be recorded.
    SetWindowPos(child, nullptr, 0, 0, 50, 40, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(only(WM_SIZE).size(), 1u);
    EXPECT_EQ(only(WM_SIZE)[0].lParam, MAKELPARAM(50, 40));
    EXPECT_TRUE(only(WM_MOVE).empty());
}

TEST_F(LifecycleTest, ClassesRegisterOnceAndCompareWithoutCase) {
    WNDCLASSW wc;
    wc.lpfnWndProc = &recordingProc;
    wc.lpszClassName = u"rec";  // "Rec" is registered already
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    const HWND w = CreateWindowExW(0, u"REC", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    char16_t name[8];
    GetClassNameW(w, name, 8);
    // Any spelling finds the class, but the name given back is the one it was registered with.
    EXPECT_EQ(std::u16string(name), u"Rec");
    EXPECT_FALSE(UnregisterClassW(u"Rec", nullptr));  // a window of it exists
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassW(u"Rec", nullptr));
}

TEST_F(LifecycleTest, ExtraBytesAndIndicesAreBoundsChecked) {
    WNDCLASSW wc;
    wc.lpfnWndProc = &recordingProc;
    wc.lpszClassName = u"Extra";
    // Sixteen bytes hold two LONG_PTR values of 8 bytes, at offsets 0 and 8. Offset 16 is the
    // first past the end.
    wc.cbWndExtra = 16;
    RegisterClassW(&wc);
    const HWND w = CreateWindowExW(0, u"Extra", nullptr, 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(w, 8, 1234);
    EXPECT_EQ(GetWindowLongPtrW(w, 8), 1234);
    // 0 is also a valid stored value, so the error code is what tells a refused index from a slot
    // holding 0.
    EXPECT_EQ(GetWindowLongPtrW(w, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    // Bytes 4 to 11 would fit within the 16, so it is the alignment that is refused here and not
    // the range.
    EXPECT_EQ(SetWindowLongPtrW(w, 4, 1), 0);  // not on a boundary
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(LifecycleTest, MinimisingAndRestoringShowInIsIconic) {
    const HWND w = topWindow(u"frame");
    EXPECT_FALSE(IsIconic(w));
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_FALSE(IsIconic(nullptr));
}

TEST_F(LifecycleTest, ScrollBarNumbersAreKeptPerBarWithThePositionInRange) {
    const HWND w = topWindow(u"scrolled");
    SCROLLINFO read;
    read.fMask = SIF_ALL;
    EXPECT_FALSE(GetScrollInfo(w, SB_VERT, &read)) << "never given any";

    SCROLLINFO set;
    set.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    set.nMin = 10;
    set.nMax = 200;
    set.nPage = 50;
    set.nPos = 190;
    // The highest position is 200 - 50 + 1 = 151, where a page of 50 ends exactly at 200. The call
    // returns the position it settled on, not the 190 asked for.
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &set, TRUE), 151) << "held at max - page + 1";
    ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &read));
    EXPECT_EQ(read.nMin, 10);
    EXPECT_EQ(read.nMax, 200);
    EXPECT_EQ(read.nPage, 50u);
    EXPECT_EQ(read.nPos, 151);
    EXPECT_FALSE(GetScrollInfo(w, SB_HORZ, &read)) << "the other bar is separate";

    SCROLLINFO pos;
    // With SIF_POS alone the other fields are not taken over, so -5 is checked against the stored
    // minimum and raised to 10.
    pos.fMask = SIF_POS;
    pos.nPos = -5;
    EXPECT_EQ(SetScrollInfo(w, SB_VERT, &pos, TRUE), 10) << "only the position changes, held at min";
    // 7 names no scroll bar, so nothing is set and the result is 0.
    EXPECT_FALSE(SetScrollInfo(w, 7, &pos, TRUE));
}
