// ctest-labels: gui
// The display backend in the test's own process, on a virtual X server of
// the test's own: the window system's windows shown as GTK windows, what the
// desktop changes under them reaching their window procedures, and what GTK
// makes of the window system's menus.
//
// GTK opens one display per process, so the server is the process's: each
// test gets a fresh backend on it. Nothing here skips: without Xvfb the
// tests fail.

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/SystemTexts.h"
#include "platform/WindowSystem.h"
#include "platform/gtk/GtkBackend.h"
#include "platform/gtk/XScreen.h"
#include "platform/tests/Recorder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/VirtualXServer.h"

using namespace platformtest;
using namespace std::chrono_literals;

namespace {

// The server and the folders GTK reads its settings from, for the life of
// the process; the environment points GTK at them before it first opens.
struct Desktop {
    testsupport::ScratchDir scratch{"gtk-backend"};
    std::unique_ptr<testsupport::VirtualXServer> server;
    Desktop() {
        if (!scratch.ok()) return;
        for (const char* d : {"config", "data", "cache", "runtime"}) std::filesystem::create_directories(scratch / d);
        std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        server = std::make_unique<testsupport::VirtualXServer>(scratch / "xvfb.log");
        if (!server->ok()) return;
        ::setenv("DISPLAY", server->displayName().c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("GDK_SCALE", "1", 1);
        ::unsetenv("GDK_DPI_SCALE");
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    }
    static Desktop& shared() {
        static Desktop d;
        return d;
    }
};

GtkWindow* gtkWindowTitled(const std::string& title) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* at = all; at && !found; at = at->next) {
        GtkWindow* w = GTK_WINDOW(at->data);
        const gchar* t = gtk_window_get_title(w);
        if (t && title == t) found = w;
    }
    g_list_free(all);
    return found;
}

GtkWidget* findMenuBar(GtkWidget* widget) {
    if (GTK_IS_MENU_BAR(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* at = children; at && !found; at = at->next) found = findMenuBar(GTK_WIDGET(at->data));
    g_list_free(children);
    return found;
}

std::vector<GtkWidget*> itemsOf(GtkWidget* shell) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* at = children; at; at = at->next) out.push_back(GTK_WIDGET(at->data));
    g_list_free(children);
    return out;
}

int fontDpiSetting() {
    gint dpi = -1;
    g_object_get(gtk_settings_get_default(), "gtk-xft-dpi", &dpi, nullptr);
    return dpi;
}

class BackendWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Desktop& desktop = Desktop::shared();
        ASSERT_TRUE(desktop.server) << "no scratch folder for the virtual X server";
        ASSERT_TRUE(desktop.server->ok()) << desktop.server->error();
        std::shared_ptr<platform::Backend> gtk = platform::makeGtkBackend();
        ASSERT_TRUE(gtk) << "GTK could not open " << desktop.server->displayName();
        platform::resetWindowSystem(gtk);
        savedFontDpi = fontDpiSetting();
        reset();
        registerRecorder(u"Rec", CS_DBLCLKS);
    }
    void TearDown() override {
        hook() = nullptr;
        platform::resetWindowSystem();
        if (gtk_settings_get_default()) g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", savedFontDpi, nullptr);
    }

    // Takes messages (and with them the display's events) until done() holds.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    void pumpFor(std::chrono::milliseconds time) {
        pumpUntil([] { return false; }, time);
    }

    HWND shownWindow(const char16_t* title, int x, int y, int w, int h) {
        HWND hwnd = topWindow(title, x, y, w, h, u"Rec", WS_OVERLAPPEDWINDOW);
        ShowWindow(hwnd, SW_SHOW);
        return hwnd;
    }
    static bool mapped(const std::string& title) {
        GtkWindow* w = gtkWindowTitled(title);
        return w && gtk_widget_get_mapped(GTK_WIDGET(w));
    }

    int savedFontDpi = -1;
};

}  // namespace

TEST_F(BackendWindow, TheDesktopsFontResolutionReachesEveryShownWindowAsWmDpiChanged) {
    HWND first = shownWindow(u"dpi first", 100, 100, 400, 300);
    HWND second = shownWindow(u"dpi second", 600, 150, 301, 201);
    HWND later = topWindow(u"dpi later", 200, 500, 300, 200, u"Rec", WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(pumpUntil([] { return mapped("dpi first") && mapped("dpi second"); }));
    pumpFor(300ms);  // what GTK reports of their places settles
    const UINT before = GetDpiForWindow(first);
    ASSERT_EQ(GetDpiForWindow(second), before);
    const UINT after = before == 144 ? 192 : 144;
    RECT firstRect{}, secondRect{};
    GetWindowRect(first, &firstRect);
    GetWindowRect(second, &secondRect);

    struct Told {
        HWND hwnd;
        WPARAM wParam;
        RECT suggested;
        UINT dpiWhenTold;
    };
    std::vector<Told> told;
    // As the program's frames do: take the suggested rectangle.
    hook() = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (msg != WM_DPICHANGED) return std::nullopt;
        const RECT r = lParam ? *reinterpret_cast<const RECT*>(lParam) : RECT{};
        told.push_back({hwnd, wParam, r, GetDpiForWindow(hwnd)});
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    };
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", static_cast<gint>(after * 1024), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return told.size() >= 2; })) << "WM_DPICHANGED reached " << told.size() << " windows";
    pumpFor(100ms);
    ASSERT_EQ(told.size(), 2u);  // the hidden window is not told while it is hidden

    const auto expectedFor = [&](const RECT& r) {
        // The size scaled about the top-left corner, to the nearest pixel.
        const auto scaled = [&](LONG v) { return static_cast<LONG>((int64_t(v) * after + before / 2) / before); };
        return RECT{r.left, r.top, r.left + scaled(r.right - r.left), r.top + scaled(r.bottom - r.top)};
    };
    for (const auto& [hwnd, rect] : {std::pair{first, firstRect}, std::pair{second, secondRect}}) {
        const auto it = std::find_if(told.begin(), told.end(), [&](const Told& t) { return t.hwnd == hwnd; });
        ASSERT_NE(it, told.end());
        EXPECT_EQ(LOWORD(it->wParam), after);
        EXPECT_EQ(HIWORD(it->wParam), after);
        EXPECT_EQ(it->dpiWhenTold, after);
        const RECT want = expectedFor(rect);
        EXPECT_EQ(it->suggested.left, want.left);
        EXPECT_EQ(it->suggested.top, want.top);
        EXPECT_EQ(it->suggested.right, want.right);
        EXPECT_EQ(it->suggested.bottom, want.bottom);
        EXPECT_EQ(GetDpiForWindow(hwnd), after);
    }
    EXPECT_EQ(GetDpiForWindow(later), before);

    // The GTK window follows the window to its new size.
    RECT client{};
    GetClientRect(first, &client);
    gint w = 0, h = 0;
    EXPECT_TRUE(pumpUntil([&] {
        gtk_window_get_size(gtkWindowTitled("dpi first"), &w, &h);
        return w == client.right && h == client.bottom;
    })) << "the GTK window is " << w << " x " << h << ", not " << client.right << " x " << client.bottom;

    // A window shown after the change is told as it comes up.
    told.clear();
    ShowWindow(later, SW_SHOW);
    ASSERT_TRUE(pumpUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told[0].hwnd, later);
    EXPECT_EQ(LOWORD(told[0].wParam), after);

    // Back again: told once more, each window from where it is now.
    told.clear();
    GetWindowRect(first, &firstRect);
    g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", static_cast<gint>(before * 1024), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return told.size() >= 3; }));
    for (const Told& t : told) EXPECT_EQ(LOWORD(t.wParam), before);
    EXPECT_EQ(GetDpiForWindow(first), before);
}

TEST_F(BackendWindow, AMenuTextWithAnAmpersandShowsItsLetterAsTheMnemonic) {
    const struct {
        const char16_t* text;
        const char* shown;
        guint keyval;
    } cases[] = {
        {u"&File", "File", GDK_KEY_f},
        {u"Save && Quit", "Save & Quit", GDK_KEY_VoidSymbol},  // a doubled ampersand is one ampersand
        {u"snake_case", "snake_case", GDK_KEY_VoidSymbol},     // an underscore is no mnemonic
        {u"レイアウト(&L)", "レイアウト(L)", GDK_KEY_l},
        {u"ファイル", "ファイル", GDK_KEY_VoidSymbol},           // no ampersand, no mnemonic
    };
    HWND hwnd = shownWindow(u"menus", 100, 100, 400, 300);
    HMENU bar = CreateMenu();
    HMENU pull = CreatePopupMenu();
    for (const auto& c : cases) AppendMenuW(pull, MF_STRING, 100, c.text);
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pull), u"&View");
    for (const auto& c : cases) AppendMenuW(bar, MF_STRING, 200, c.text);
    ASSERT_TRUE(SetMenu(hwnd, bar));
    ASSERT_TRUE(pumpUntil([] { return mapped("menus"); }));
    GtkWidget* menuBar = findMenuBar(GTK_WIDGET(gtkWindowTitled("menus")));
    ASSERT_NE(menuBar, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return itemsOf(menuBar).size() == 1 + std::size(cases); }));

    const auto labelOf = [](GtkWidget* item) { return GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))); };
    const std::vector<GtkWidget*> top = itemsOf(menuBar);
    EXPECT_STREQ(gtk_label_get_text(labelOf(top[0])), "View");
    EXPECT_EQ(gtk_label_get_mnemonic_keyval(labelOf(top[0])), static_cast<guint>(GDK_KEY_v));
    GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top[0]));
    ASSERT_NE(sub, nullptr);
    const std::vector<GtkWidget*> inner = itemsOf(sub);
    ASSERT_EQ(inner.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].shown);
        // On the bar itself, and in a menu below it (built as popup menus are).
        for (GtkWidget* item : {top[i + 1], inner[i]}) {
            EXPECT_STREQ(gtk_label_get_text(labelOf(item)), cases[i].shown);
            EXPECT_EQ(gtk_label_get_mnemonic_keyval(labelOf(item)), cases[i].keyval);
        }
    }
}

namespace {

void collectLabels(GtkWidget* widget, std::vector<GtkLabel*>& out) {
    if (GTK_IS_LABEL(widget)) out.push_back(GTK_LABEL(widget));
    if (!GTK_IS_CONTAINER(widget)) return;
    for (GtkWidget* child : itemsOf(widget)) collectLabels(child, out);
}

}  // namespace

TEST_F(BackendWindow, TheAcceleratorTextsOfAMenuLineUpAtItsRightEdge) {
    const struct {
        const char16_t* text;
        const char* label;
        const char* accelerator;
    } cases[] = {
        {u"&New Workspace\tCtrl+N", "New Workspace", "Ctrl+N"},
        {u"Save &As…\tCtrl+Shift+S", "Save As…", "Ctrl+Shift+S"},
        {u"Quit\tAlt+F4", "Quit", "Alt+F4"},
        {u"Without a shortcut", "Without a shortcut", nullptr},
    };
    HWND hwnd = shownWindow(u"accelerators", 100, 100, 400, 300);
    HMENU bar = CreateMenu();
    HMENU pull = CreatePopupMenu();
    for (const auto& c : cases) AppendMenuW(pull, MF_STRING, 100, c.text);
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(pull), u"&File");
    ASSERT_TRUE(SetMenu(hwnd, bar));
    ASSERT_TRUE(pumpUntil([] { return mapped("accelerators"); }));
    GtkWidget* menuBar = findMenuBar(GTK_WIDGET(gtkWindowTitled("accelerators")));
    ASSERT_NE(menuBar, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return itemsOf(menuBar).size() == 1; }));
    GtkWidget* file = itemsOf(menuBar)[0];
    gtk_menu_shell_select_item(GTK_MENU_SHELL(menuBar), file);
    GtkWidget* sub = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(file));
        return sub && gtk_widget_get_mapped(sub) && itemsOf(sub).size() == std::size(cases) &&
               gtk_widget_get_allocated_width(itemsOf(sub)[0]) > 1;
    }));
    pumpFor(100ms);

    std::optional<int> rightEdge;
    const std::vector<GtkWidget*> items = itemsOf(sub);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        std::vector<GtkLabel*> labels;
        collectLabels(items[i], labels);
        ASSERT_EQ(labels.size(), cases[i].accelerator ? 2u : 1u);
        EXPECT_STREQ(gtk_label_get_text(labels[0]), cases[i].label);
        if (!cases[i].accelerator) continue;
        // The text as the program wrote it, in a column of its own.
        EXPECT_STREQ(gtk_label_get_text(labels[1]), cases[i].accelerator);
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(labels[1]), &a);
        int x = 0, y = 0;
        ASSERT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(labels[1]), sub, a.width, 0, &x, &y));
        // The label hugs its text, so its right edge is where the text ends.
        int textWidth = 0;
        pango_layout_get_pixel_size(gtk_label_get_layout(labels[1]), &textWidth, nullptr);
        EXPECT_LE(std::abs(a.width - textWidth), 1);
        if (!rightEdge) rightEdge = x;
        EXPECT_EQ(x, *rightEdge);
    }
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(menuBar));
}

namespace {

GtkWidget* shownMessageBox() {
    GList* all = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    for (GList* at = all; at && !box; at = at->next)
        if (GTK_IS_MESSAGE_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) box = GTK_WIDGET(at->data);
    g_list_free(all);
    return box;
}

// Answers the first message box GTK shows with the given button.
gboolean answerMessageBox(gpointer response) {
    GtkWidget* box = shownMessageBox();
    if (!box) return G_SOURCE_CONTINUE;
    gtk_dialog_response(GTK_DIALOG(box), GPOINTER_TO_INT(response));
    return G_SOURCE_REMOVE;
}

// The first message box GTK shows: its buttons' labels for the answers
// asked about, then the first of those answers.
struct ButtonsSeen {
    std::vector<int> responses;
    std::vector<std::string> labels;
};

gboolean readButtonsThenAnswer(gpointer data) {
    auto* seen = static_cast<ButtonsSeen*>(data);
    GtkWidget* box = shownMessageBox();
    if (!box) return G_SOURCE_CONTINUE;
    for (const int r : seen->responses) {
        GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), r);
        const gchar* label = button ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
        seen->labels.push_back(label ? label : "(none)");
    }
    gtk_dialog_response(GTK_DIALOG(box), seen->responses.front());
    return G_SOURCE_REMOVE;
}

Window inputFocus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &focus, &revert);
    return focus;
}

}  // namespace

// Without a window manager nobody hands the keyboard back when a dialog
// goes: the backend gives it to the window the dialog came from, so that the
// next shortcut reaches the program without a click.
TEST_F(BackendWindow, TheKeyboardGoesBackToTheOwnerWhenAMessageBoxCloses) {
    HWND hwnd = shownWindow(u"owner of a box", 100, 100, 400, 300);
    ASSERT_TRUE(pumpUntil([] { return mapped("owner of a box"); }));
    const Window owner = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(gtkWindowTitled("owner of a box"))));
    ASSERT_TRUE(pumpUntil([&] { return inputFocus() == owner; })) << "the shown window has the keyboard";
    g_timeout_add(20, answerMessageBox, GINT_TO_POINTER(IDOK));
    EXPECT_EQ(MessageBoxW(hwnd, u"text", u"caption", MB_OK), IDOK);
    EXPECT_TRUE(pumpUntil([&] { return inputFocus() == owner; }, 3s)) << "focus is " << inputFocus();
}

// The buttons name themselves in the program's language, as the message that
// refers to them does; the letter after Alt presses them in either.
TEST_F(BackendWindow, AMessageBoxsButtonsSpeakTheProgramsLanguage) {
    HWND hwnd = shownWindow(u"asking", 100, 100, 400, 300);
    ASSERT_TRUE(pumpUntil([] { return mapped("asking"); }));
    const platform::SystemLanguage saved = platform::systemLanguage();
    const struct {
        platform::SystemLanguage language;
        std::vector<std::string> labels;
    } cases[] = {
        {platform::SystemLanguage::japanese, {"はい(_Y)", "いいえ(_N)", "キャンセル"}},
        {platform::SystemLanguage::english, {"_Yes", "_No", "Cancel"}},
    };
    for (const auto& c : cases) {
        platform::setSystemLanguage(c.language);
        ButtonsSeen seen{{IDNO, IDYES, IDCANCEL}, {}};
        g_timeout_add(20, readButtonsThenAnswer, &seen);
        EXPECT_EQ(MessageBoxW(hwnd, u"[はい]=保存", u"caption", MB_YESNOCANCEL | MB_ICONWARNING), IDNO);
        EXPECT_EQ(seen.labels, (std::vector<std::string>{c.labels[1], c.labels[0], c.labels[2]}));
    }
    platform::setSystemLanguage(saved);
}

namespace {

// The window's drawing area, where its client area shows.
GtkWidget* drawingAreaOf(GtkWidget* widget) {
    if (GTK_IS_DRAWING_AREA(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* at = children; at && !found; at = at->next) found = drawingAreaOf(GTK_WIDGET(at->data));
    g_list_free(children);
    return found;
}

}  // namespace

// Each frame reaches the screen whole: a window with no child shown, whose
// frame goes straight into the pixels the X server shows it from, one with a
// child composed over it, the same once the child is hidden again, and after
// the window is sized (the pixels made again at the new size). The screen is
// read on a connection of the test's own, as another program would see it.
TEST_F(BackendWindow, EachFrameReachesTheScreenWholeWithOrWithoutAChildShownAndAfterSizing) {
    std::map<HWND, COLORREF> colours;
    hook() = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_ERASEBKGND) return 1;
        if (msg != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH b = CreateSolidBrush(colours[hwnd]);
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    };
    HWND top = shownWindow(u"frames", 40, 40, 360, 260);
    colours[top] = RGB(200, 30, 30);
    ASSERT_TRUE(pumpUntil([] { return mapped("frames"); }));
    Display* viewer = XOpenDisplay(Desktop::shared().server->displayName().c_str());
    ASSERT_TRUE(viewer) << "no second connection to " << Desktop::shared().server->displayName();
    GtkWidget* window = GTK_WIDGET(gtkWindowTitled("frames"));
    GtkWidget* area = drawingAreaOf(window);
    ASSERT_TRUE(area);
    // The colour of a client point of the window on the screen.
    const auto onScreen = [&](int x, int y) -> COLORREF {
        gint ox = 0, oy = 0, ax = 0, ay = 0;
        gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
        gtk_widget_translate_coordinates(area, window, 0, 0, &ax, &ay);
        const std::vector<uint8_t> px = xscreen::screenPixels(viewer, ox + ax + x, oy + ay + y, 1, 1);
        return px.size() == 3 ? RGB(px[0], px[1], px[2]) : 0xFFFFFFFF;
    };
    const auto expectShown = [&](const char* what, std::vector<std::pair<POINT, COLORREF>> points) {
        COLORREF last = 0;
        POINT where{};
        const bool shown = pumpUntil([&] {
            for (const auto& [p, c] : points)
                if ((last = onScreen(p.x, p.y)) != c) {
                    where = p;
                    return false;
                }
            return true;
        });
        EXPECT_TRUE(shown) << what << ": the screen shows " << std::hex << last << " at " << std::dec << where.x << ","
                           << where.y;
    };
    const auto repaint = [&](HWND hwnd, COLORREF c) {
        colours[hwnd] = c;
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
    };
    RECT client{};
    GetClientRect(top, &client);
    const auto corners = [&](COLORREF c) {
        return std::vector<std::pair<POINT, COLORREF>>{{POINT{0, 0}, c},
                                                       {POINT{client.right - 1, 0}, c},
                                                       {POINT{client.right - 1, client.bottom - 1}, c},
                                                       {POINT{0, client.bottom - 1}, c},
                                                       {POINT{client.right / 2, client.bottom / 2}, c}};
    };
    for (const COLORREF c : {RGB(20, 180, 60), RGB(10, 40, 220), RGB(250, 200, 0)}) {
        repaint(top, c);
        expectShown("a window of its own", corners(c));
    }

    HWND child = childWindow(top, 30, 20, 90, 70, 1);
    repaint(child, RGB(0, 0, 120));
    repaint(top, RGB(120, 0, 120));
    auto withChild = corners(RGB(120, 0, 120));
    withChild.push_back({POINT{31, 21}, RGB(0, 0, 120)});
    withChild.push_back({POINT{119, 89}, RGB(0, 0, 120)});
    withChild.push_back({POINT{121, 91}, RGB(120, 0, 120)});
    expectShown("a child over the window", withChild);

    ShowWindow(child, SW_HIDE);
    repaint(top, RGB(0, 130, 130));
    auto hidden = corners(RGB(0, 130, 130));
    hidden.push_back({POINT{60, 50}, RGB(0, 130, 130)});
    expectShown("the child hidden", hidden);

    ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, 460, 330, SWP_NOMOVE | SWP_NOZORDER));
    GetClientRect(top, &client);
    repaint(top, RGB(90, 60, 30));
    expectShown("the window sized", corners(RGB(90, 60, 30)));
    repaint(top, RGB(30, 60, 90));
    expectShown("the next frame at the new size", corners(RGB(30, 60, 90)));
    XCloseDisplay(viewer);
}
