#include "platform/gtk/GtkBackend.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <initializer_list>
#include <cmath>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Utf.h"
#include "platform/SystemTexts.h"
#include "platform/Win32.h"
#include "platform/WindowSystem.h"
#include "platform/gtk/DisplayDpi.h"
#include "platform/gtk/ImeClauses.h"

namespace platform {

namespace {

// Paths that come from a dialog or a drop are outside input: they must be
// absolute, well-formed and of a sane length before the program sees them.
std::optional<std::u16string> checkedPath(const char* path) {
    if (!path) return std::nullopt;
    const std::string_view p(path);
    if (p.empty() || p.size() > 4096 || p.front() != '/' || !base::isValidUtf8(p)) return std::nullopt;
    return base::utf8ToUtf16(p);
}

std::string utf8(const std::u16string& s) { return base::utf16ToUtf8(s); }

// A menu or button text with "&" marking its mnemonic as GTK writes it
// ("_"); an accelerator text after a tab is not part of it.
std::string mnemonicLabel(const std::u16string& text) {
    std::u16string out;
    const auto tab = text.find(u'\t');
    const std::u16string label = text.substr(0, tab);
    for (size_t i = 0; i < label.size(); ++i) {
        const char16_t c = label[i];
        if (c == u'&') {
            if (i + 1 < label.size() && label[i + 1] == u'&') {
                out += u'&';
                ++i;
            } else {
                out += u'_';
            }
        } else if (c == u'_') {
            out += u"__";
        } else {
            out += c;
        }
    }
    return utf8(out);
}

// Windows' virtual key of a GDK key value (the value without modifiers, so
// that Shift+1 is still the key '1').
int virtualKeyOf(guint kv) {
    if (kv >= GDK_KEY_a && kv <= GDK_KEY_z) return static_cast<int>('A' + (kv - GDK_KEY_a));
    if (kv >= GDK_KEY_A && kv <= GDK_KEY_Z) return static_cast<int>('A' + (kv - GDK_KEY_A));
    if (kv >= GDK_KEY_0 && kv <= GDK_KEY_9) return static_cast<int>('0' + (kv - GDK_KEY_0));
    if (kv >= GDK_KEY_F1 && kv <= GDK_KEY_F12) return static_cast<int>(VK_F1 + (kv - GDK_KEY_F1));
    if (kv >= GDK_KEY_KP_0 && kv <= GDK_KEY_KP_9) return static_cast<int>(0x60 + (kv - GDK_KEY_KP_0));
    switch (kv) {
        case GDK_KEY_space: return VK_SPACE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter: return VK_RETURN;
        case GDK_KEY_Escape: return VK_ESCAPE;
        case GDK_KEY_Tab:
        case GDK_KEY_ISO_Left_Tab: return VK_TAB;
        case GDK_KEY_BackSpace: return VK_BACK;
        case GDK_KEY_Delete:
        case GDK_KEY_KP_Delete: return VK_DELETE;
        case GDK_KEY_Insert:
        case GDK_KEY_KP_Insert: return VK_INSERT;
        case GDK_KEY_Home:
        case GDK_KEY_KP_Home: return VK_HOME;
        case GDK_KEY_End:
        case GDK_KEY_KP_End: return VK_END;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up: return VK_PRIOR;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down: return VK_NEXT;
        case GDK_KEY_Left:
        case GDK_KEY_KP_Left: return VK_LEFT;
        case GDK_KEY_Right:
        case GDK_KEY_KP_Right: return VK_RIGHT;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up: return VK_UP;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down: return VK_DOWN;
        case GDK_KEY_Shift_L: return VK_LSHIFT;
        case GDK_KEY_Shift_R: return VK_RSHIFT;
        case GDK_KEY_Control_L: return VK_LCONTROL;
        case GDK_KEY_Control_R: return VK_RCONTROL;
        case GDK_KEY_Alt_L:
        case GDK_KEY_Meta_L: return VK_LMENU;
        case GDK_KEY_Alt_R:
        case GDK_KEY_Meta_R:
        case GDK_KEY_ISO_Level3_Shift: return VK_RMENU;
        case GDK_KEY_Caps_Lock: return VK_CAPITAL;
        case GDK_KEY_Num_Lock: return VK_NUMLOCK;
        case GDK_KEY_Scroll_Lock: return VK_SCROLL;
        case GDK_KEY_KP_Multiply: return 0x6A;
        case GDK_KEY_KP_Add: return 0x6B;
        case GDK_KEY_KP_Subtract: return 0x6D;
        case GDK_KEY_KP_Decimal: return 0x6E;
        case GDK_KEY_KP_Divide: return 0x6F;
        case GDK_KEY_semicolon: return 0xBA;
        case GDK_KEY_equal: return 0xBB;
        case GDK_KEY_comma: return 0xBC;
        case GDK_KEY_minus: return 0xBD;
        case GDK_KEY_period: return 0xBE;
        case GDK_KEY_slash: return 0xBF;
        case GDK_KEY_grave: return 0xC0;
        case GDK_KEY_bracketleft: return 0xDB;
        case GDK_KEY_backslash: return 0xDC;
        case GDK_KEY_bracketright: return 0xDD;
        case GDK_KEY_apostrophe: return 0xDE;
        default: return 0;
    }
}

const char* cursorName(uintptr_t id) {
    switch (id) {
        case IDC_IBEAM: return "text";
        case IDC_WAIT: return "wait";
        case IDC_CROSS: return "crosshair";
        case IDC_SIZENWSE: return "nwse-resize";
        case IDC_SIZENESW: return "nesw-resize";
        case IDC_SIZEWE: return "ew-resize";
        case IDC_SIZENS: return "ns-resize";
        case IDC_SIZEALL: return "move";
        case IDC_NO: return "not-allowed";
        case IDC_HAND: return "pointer";
        default: return "default";
    }
}

// ----- Input method ------------------------------------------------------------------------------

// One input method context for the program, bound to the window that has
// the focus. What it commits while it filters a key of its own accord (a
// plain key, a finished dead-key sequence) is that key's text; what it
// commits after a composition is the composition's result.
struct InputMethod {
    GtkIMContext* context = nullptr;
    GdkWindow* client = nullptr;
    bool composing = false;
    int filteringKey = 0;  // the virtual key being filtered, while it is
    bool typedFilteredKey = false;  // that key went on as plain typing
};
InputMethod gIme;

// The last press of a button or key: a popup menu opened because of it needs
// it to take the pointer and the keyboard (the window procedure that opens
// the menu runs long after GTK has handled the event).
GdkEvent* gLastPress = nullptr;
void rememberPress(const GdkEvent* e) {
    if (gLastPress) gdk_event_free(gLastPress);
    gLastPress = gdk_event_copy(e);
}

// The keys the window system was told are down. A menu that opens takes the
// keyboard, so their releases go to it: the window system hears of them then.
std::bitset<256> gKeysDown;
void keyToCore(int vk, bool down) {
    if (vk > 0 && vk < 256) gKeysDown.set(static_cast<size_t>(vk), down);
    injectKey(vk, down);
}
void keyToCore(int vk, bool down, const std::u16string& text) {
    if (vk > 0 && vk < 256) gKeysDown.set(static_cast<size_t>(vk), down);
    injectKey(vk, down, text);
}
void releaseHeldKeys() {
    for (size_t vk = 1; vk < gKeysDown.size(); ++vk)
        if (gKeysDown.test(vk)) keyToCore(static_cast<int>(vk), false);
}

// The input method's text is outside input too: mended where it is not
// UTF-8, cut at a zero and at its cap (never inside a surrogate pair).
std::u16string checkedImeText(const char* text, size_t maxUnits) {
    if (!text) return {};
    std::string u8(text, strnlen(text, maxUnits * 4));
    if (!base::isValidUtf8(u8)) u8 = base::repairUtf8(u8);
    std::u16string u16 = base::utf8ToUtf16(u8);
    if (u16.size() > maxUnits) {
        size_t n = maxUnits;
        if (n > 0 && u16[n - 1] >= 0xD800 && u16[n - 1] <= 0xDBFF) --n;
        u16.resize(n);
    }
    return u16;
}

void onImeCommit(GtkIMContext*, gchar* text, gpointer) {
    const std::u16string t = checkedImeText(text, 4096);
    if (t.empty()) return;
    if (gIme.filteringKey && !gIme.composing && t.size() <= 8) {
        keyToCore(gIme.filteringKey, true, t);
        gIme.typedFilteredKey = true;
        return;
    }
    gIme.composing = false;
    injectImeResult(t);
}

void onImePreedit(GtkIMContext* context, gpointer) {
    gchar* text = nullptr;
    PangoAttrList* attributes = nullptr;
    gint cursor = -1;
    gtk_im_context_get_preedit_string(context, &text, &attributes, &cursor);
    const std::u16string t = checkedImeText(text, 256);
    const ImeClauses::Composition shape =
        ImeClauses::fromPreedit(text ? std::string_view(text) : std::string_view(), attributes, cursor);
    if (attributes) pango_attr_list_unref(attributes);
    g_free(text);
    if (t.empty() && !gIme.composing) return;
    gIme.composing = !t.empty();
    injectImeComposition(t, shape.cursor, shape.clauses);
}

void bindInputMethod(GdkWindow* window) {
    if (!gIme.context) {
        gIme.context = gtk_im_multicontext_new();
        g_signal_connect(gIme.context, "commit", G_CALLBACK(onImeCommit), nullptr);
        g_signal_connect(gIme.context, "preedit-changed", G_CALLBACK(onImePreedit), nullptr);
    }
    if (gIme.client != window) {
        gtk_im_context_set_client_window(gIme.context, window);
        gIme.client = window;
    }
    gtk_im_context_focus_in(gIme.context);
}

void unbindInputMethod(GdkWindow* window) {
    if (!gIme.context || gIme.client != window) return;
    gtk_im_context_focus_out(gIme.context);
    gtk_im_context_set_client_window(gIme.context, nullptr);
    gIme.client = nullptr;
    gIme.composing = false;
}

class GtkBackend;
// The one backend of the process, for callbacks that outlive a window.
GtkBackend* gSelf = nullptr;

// Where the choices of a menu built from the core's records go, and whose
// window is asked as one of its submenus opens.
struct MenuSource {
    HWND owner = nullptr;
    int* chosen = nullptr;  // a popup menu's answer; null: posted as WM_COMMAND (the menu bar)
};

// A window's pixels in memory the X server shares (MIT-SHM), so that a
// frame goes up without passing through the connection.
struct SharedImage {
    Display* display = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo info{};
    GC gc = nullptr;
    bool putPending = false;  // the server may still be reading the pixels
    unsigned long putSerial = 0;  // the request of the last put
    SharedImage() = default;
    SharedImage(const SharedImage&) = delete;
    SharedImage& operator=(const SharedImage&) = delete;
    ~SharedImage() {
        if (!image) return;
        if (gc) XFreeGC(display, gc);
        XShmDetach(display, &info);
        XSync(display, False);
        image->data = nullptr;  // not XDestroyImage's to free
        XDestroyImage(image);
        shmdt(info.shmaddr);
    }
    // Before the pixels change: the last put has been read. Puts ask for a
    // completion event, so that by the next frame the server has most often
    // said so already (the event, or any later answer, tells Xlib how far it
    // has got) and no round trip is needed.
    void settle() {
        if (!putPending) return;
        if (!putRead()) XEventsQueued(display, QueuedAfterReading);
        if (!putRead()) XSync(display, False);
        putPending = false;
    }
    bool putRead() const { return static_cast<long>(LastKnownRequestProcessed(display) - putSerial) >= 0; }
    void put(Drawable to, int x, int y, unsigned w, unsigned h) {
        putSerial = NextRequest(display);
        XShmPutImage(display, to, gc, image, x, y, x, y, w, h, True);
        putPending = true;
        XFlush(display);
    }
};

// A shared image of w × h in cairo's RGB24 layout; none where the display is
// not a local X server with MIT-SHM, or its visual is not that layout.
std::unique_ptr<SharedImage> makeSharedImage(GdkWindow* window, int w, int h) {
    GdkDisplay* gd = gdk_window_get_display(window);
    if (!GDK_IS_X11_DISPLAY(gd)) return nullptr;
    Display* d = gdk_x11_display_get_xdisplay(gd);
    if (!XShmQueryExtension(d)) return nullptr;
    Visual* visual = gdk_x11_visual_get_xvisual(gdk_window_get_visual(window));
    const int depth = gdk_visual_get_depth(gdk_window_get_visual(window));
    if (!visual || depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF)
        return nullptr;
    auto out = std::make_unique<SharedImage>();
    out->display = d;
    XImage* image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &out->info,
                                    static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (!image) return nullptr;
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst ||
        image->bytes_per_line != cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w)) {
        XDestroyImage(image);
        return nullptr;
    }
    out->info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(h), IPC_CREAT | 0600);
    if (out->info.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    out->info.shmaddr = static_cast<char*>(shmat(out->info.shmid, nullptr, 0));
    shmctl(out->info.shmid, IPC_RMID, nullptr);  // gone once both sides let go
    if (out->info.shmaddr == reinterpret_cast<char*>(-1)) {
        XDestroyImage(image);
        return nullptr;
    }
    image->data = out->info.shmaddr;
    out->info.readOnly = True;
    // A server that cannot reach our memory (another machine's) refuses it.
    gdk_x11_display_error_trap_push(gd);
    XShmAttach(d, &out->info);
    XSync(d, False);
    if (gdk_x11_display_error_trap_pop(gd) != 0) {
        image->data = nullptr;
        XDestroyImage(image);
        shmdt(out->info.shmaddr);
        return nullptr;
    }
    out->image = image;
    out->gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);  // any drawable of the screen's depth
    return out;
}

// One shown top-level window.
struct Shown {
    GtkBackend* backend = nullptr;
    HWND hwnd = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    GtkWidget* menubar = nullptr;
    GtkWidget* area = nullptr;
    cairo_surface_t* buffer = nullptr;  // over shared->image's pixels where there is one
    std::unique_ptr<SharedImage> shared;
    bool sharedTried = false;
    bool hasMenu = false;
    MenuSource barSource;
    bool barRebuildPending = false;
    bool noActivate = false;  // WS_EX_NOACTIVATE: shown, never given the focus
    bool placementPending = false;
    // The client size asked of GTK last and when: until the allocation
    // reaches it (or a moment passes), older allocations are not the user's.
    int expectW = 0, expectH = 0;
    uint64_t expectSince = 0;
    // The smallest size of the GtkWindow last told GTK (the client area and
    // the menu bar); 0: none told.
    int minW = 0, minH = 0;
    GdkWindowState state = GdkWindowState(0);
    GdkMonitor* monitor = nullptr;  // the one under the window when last looked at; identity only
    // The part of the shared pixels to put again once GTK is done drawing
    // an exposure of the area; none while no put is scheduled.
    std::optional<RECT> exposed;
    // The window system is writing a frame straight into the shared pixels
    // (frameTarget); its framePresented puts them up as they are.
    bool landed = false;
    ~Shown() {
        if (buffer) cairo_surface_destroy(buffer);
        shared.reset();
    }
};

class GtkBackend final : public Backend {
public:
    GtkBackend() : start_(g_get_monotonic_time()) {
        gSelf = this;
        watchScreen();
    }
    ~GtkBackend() override {
        if (gSelf == this) gSelf = nullptr;
        // The clipboard and the settings outlive the backend: a backend made
        // after this one must not find this one's handlers there.
        if (clipboardWatch_) g_signal_handler_disconnect(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), clipboardWatch_);
        if (fontDpiWatch_) g_signal_handler_disconnect(gtk_settings_get_default(), fontDpiWatch_);
        unwatchScreen();
        for (auto& [hwnd, s] : shown_)
            if (s->window) gtk_widget_destroy(s->window);
        shown_.clear();
    }

    uint64_t nowMs() override { return static_cast<uint64_t>((g_get_monotonic_time() - start_) / 1000); }
    void sleep(uint64_t ms) override { g_usleep(static_cast<gulong>(std::min<uint64_t>(ms, 60000) * 1000)); }

    void waitForEvents(std::optional<uint64_t> untilMs) override {
        if (woken_.exchange(false)) return;
        guint timer = 0;
        bool fired = false;
        if (untilMs) {
            const uint64_t now = nowMs();
            if (now >= *untilMs) return;
            const auto wait = static_cast<guint>(std::min<uint64_t>(*untilMs - now, 1u << 30));
            timer = g_timeout_add_full(
                G_PRIORITY_DEFAULT, wait,
                [](gpointer flag) -> gboolean {
                    *static_cast<bool*>(flag) = true;
                    return G_SOURCE_REMOVE;
                },
                &fired, nullptr);
        }
        // One blocking iteration: whatever it dispatched (input, a wake, the
        // timer) is for the caller to look at.
        g_main_context_iteration(nullptr, TRUE);
        if (timer && !fired) g_source_remove(timer);
    }

    void wake() override {
        woken_.store(true);
        g_main_context_wakeup(nullptr);
    }

    // Read once and kept until the screen changes (watchScreen): reading the
    // work area takes round trips to the X server, and the window system asks
    // for the DPI with every client rectangle it works out, several times a
    // frame.
    ScreenMetrics screen() override {
        if (!screen_) screen_ = readScreen();
        return *screen_;
    }
    void screenChanged() { screen_.reset(); }

    bool interactive() const override { return true; }

    void windowVisibilityChanged(HWND hwnd, bool visible) override {
        if (!visible) {
            if (Shown* s = find(hwnd)) gtk_widget_hide(s->window);
            return;
        }
        // A fully transparent window (the invisible editor laid over a text
        // on the page) gets no GTK window: an opaque one there would hide
        // what the window below draws. Its input reaches it through the
        // window below, the way the window system routes it.
        const std::optional<TopLevelInfo> info = topLevelInfo(hwnd);
        if (info && info->clear) {
            if (Shown* s = find(hwnd)) gtk_widget_hide(s->window);
            return;
        }
        Shown* s = find(hwnd);
        if (!s) s = create(hwnd);
        if (!s) return;
        fitToClient(*s);
        recompose(*s, std::nullopt);
        gtk_widget_show(s->window);
        if (!s->noActivate) gtk_window_present(GTK_WINDOW(s->window));
        followDpi(*s);
    }

    void windowDestroyed(HWND hwnd) override {
        auto it = shown_.find(hwnd);
        if (it == shown_.end()) return;
        std::unique_ptr<Shown> s = std::move(it->second);
        shown_.erase(it);
        if (s->window) {
            unbindInputMethod(gtk_widget_get_window(s->window));
            gtk_widget_destroy(s->window);
        }
    }

    void framePresented(HWND hwnd) override {
        const HWND top = GetAncestor(hwnd, GA_ROOT);
        Shown* s = find(top ? top : hwnd);
        if (!s) return;
        if (s->landed && s->hwnd == hwnd) {
            s->landed = false;
            putLanded(*s);
            return;
        }
        const std::optional<RECT> changed = clientRectInTopLevel(hwnd);
        if (!changed) return;
        recompose(*s, changed);
    }

    // A frame of the window's client size goes straight into the shared
    // pixels, sparing the copy from the window system's stored frame on the
    // way to the screen; only once the last put of them has been read.
    std::optional<FrameTarget> frameTarget(HWND hwnd, int32_t width, int32_t height) override {
        Shown* s = find(hwnd);
        if (!s || !s->shared || !s->buffer || cairo_image_surface_get_width(s->buffer) != width ||
            cairo_image_surface_get_height(s->buffer) != height)
            return std::nullopt;
        const std::optional<TopLevelInfo> info = topLevelInfo(hwnd);
        if (!info || info->client.right - info->client.left != width ||
            info->client.bottom - info->client.top != height)
            return std::nullopt;
        GdkWindow* area = gtk_widget_get_realized(s->area) ? gtk_widget_get_window(s->area) : nullptr;
        if (!area || !gtk_widget_is_drawable(s->area) || !gdk_window_has_native(area)) return std::nullopt;
        s->shared->settle();
        cairo_surface_flush(s->buffer);
        s->landed = true;
        return FrameTarget{reinterpret_cast<uint32_t*>(s->shared->image->data),
                           static_cast<size_t>(s->shared->image->bytes_per_line)};
    }

    ModalReply runModal(const ModalRequest& request) override;

    void setCursor(HCURSOR cursor) override {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return;
        GdkCursor* c = nullptr;
        if (const std::optional<CursorImage> image = cursorImage(cursor)) {
            if (image->systemId) {
                c = gdk_cursor_new_from_name(display, cursorName(image->systemId));
            } else if (image->image.width > 0) {
                const Frame& f = image->image;
                cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
                cairo_surface_flush(surface);
                unsigned char* data = cairo_image_surface_get_data(surface);
                const int stride = cairo_image_surface_get_stride(surface);
                for (int y = 0; y < f.height; ++y)
                    for (int x = 0; x < f.width; ++x) {
                        const uint8_t* p = f.rgba.data() + (static_cast<size_t>(y) * f.width + x) * 4;
                        const uint32_t a = p[3];
                        const auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
                        reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] =
                            (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
                    }
                cairo_surface_mark_dirty(surface);
                c = gdk_cursor_new_from_surface(display, surface, image->hotSpot.x, image->hotSpot.y);
                cairo_surface_destroy(surface);
            }
        }
        for (auto& [hwnd, s] : shown_)
            if (GdkWindow* w = gtk_widget_get_window(s->area)) gdk_window_set_cursor(w, c);
        if (c) g_object_unref(c);
    }

    void beep(UINT) override {
        if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
    }

    void clipboardChanged(const ClipboardSnapshot& contents) override;
    std::optional<ClipboardSnapshot> externalClipboard() override;

    // The candidate window goes below the line of that height whose top is
    // at the point (client coordinates of hwnd).
    void imeSetCompositionPoint(HWND hwnd, POINT pt, int lineHeight) override {
        const HWND top = GetAncestor(hwnd, GA_ROOT);
        Shown* s = find(top ? top : hwnd);
        const std::optional<RECT> at = clientRectInTopLevel(hwnd);
        if (!s || !at || !gIme.context || gIme.client != gtk_widget_get_window(s->window)) return;
        GtkAllocation a;
        gtk_widget_get_allocation(s->area, &a);
        GdkRectangle r{a.x + at->left + pt.x, a.y + at->top + pt.y, 1, lineHeight};
        gtk_im_context_set_cursor_location(gIme.context, &r);
    }

    void windowRectChanged(HWND hwnd, const RECT& rect) override {
        Shown* s = find(hwnd);
        if (!s) return;
        (void)rect;
        fitToClient(*s);
    }

    void windowTitleChanged(HWND hwnd, const std::u16string& title) override {
        if (Shown* s = find(hwnd)) gtk_window_set_title(GTK_WINDOW(s->window), utf8(title).c_str());
    }

    void menuBarChanged(HWND hwnd, const std::vector<MenuItemRecord>& items) override {
        menus_[hwnd] = items;
        if (Shown* s = find(hwnd)) buildMenuBar(*s);
    }

    void windowEnabledChanged(HWND hwnd, bool enabled) override {
        if (Shown* s = find(hwnd)) gtk_widget_set_sensitive(s->box, enabled);
    }

    void windowActivated(HWND hwnd) override {
        Shown* s = find(hwnd);
        if (s && !s->noActivate && gtk_widget_get_visible(s->window)) gtk_window_present(GTK_WINDOW(s->window));
    }

    void pollEvents() override {
        // Bounded, so that a flood of display events cannot hold the queue up.
        for (int i = 0; i < 256 && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    }
    void serviceWhileBlocked() override { waitForEvents(std::nullopt); }

    void menuBarSettled(HWND hwnd) {
        Shown* s = find(hwnd);
        if (s && s->barRebuildPending) buildMenuBar(*s);
    }

    // The pull-down of an item of the bar, as the item's mnemonic opens it.
    void openMenuBarItem(HWND hwnd, int index) override {
        Shown* s = find(hwnd);
        if (!s || !s->hasMenu || !gtk_widget_get_visible(s->window)) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(s->menubar));
        GList* at = index >= 0 ? g_list_nth(children, static_cast<guint>(index)) : nullptr;
        if (at && gtk_widget_is_sensitive(GTK_WIDGET(at->data))) gtk_widget_mnemonic_activate(GTK_WIDGET(at->data), FALSE);
        g_list_free(children);
    }

    // A window takes the DPI of the monitor under it: when that is another
    // than the window has, the window is told, with the rectangle it is
    // suggested to take, as Windows tells a window moved between monitors.
    void followDpi(Shown& s) {
        if (!gtk_widget_get_visible(s.window)) return;
        const std::optional<TopLevelInfo> info = topLevelInfo(s.hwnd);
        if (!info) return;
        GdkWindow* w = gtk_widget_get_window(s.window);
        GdkDisplay* display = gtk_widget_get_display(s.window);
        if (w && display) s.monitor = gdk_display_get_monitor_at_window(display, w);
        const int scale = s.monitor ? gdk_monitor_get_scale_factor(s.monitor) : gtk_widget_get_scale_factor(s.window);
        const UINT dpi = DisplayDpi::windowDpi(scale, fontDpi());
        const UINT current = GetDpiForWindow(s.hwnd);
        if (current == 0 || dpi == current) return;
        injectDpiChange(s.hwnd, dpi, DisplayDpi::suggestedRect(info->rect, current, dpi));
    }

    // The window moved: onto another monitor, perhaps.
    void monitorMaybeChanged(Shown& s) {
        GdkWindow* w = gtk_widget_get_window(s.window);
        if (!w) return;
        if (gdk_display_get_monitor_at_window(gtk_widget_get_display(s.window), w) != s.monitor) followDpi(s);
    }

    // The desktop's font resolution changed: every shown window follows it.
    void fontDpiChanged() {
        for (auto& [hwnd, s] : shown_) followDpi(*s);
    }

    // GTK draws the area when the X server exposes it (it was mapped, or
    // something over it went away) or when GTK itself wants it drawn. What
    // GTK draws into a native child window does not reliably reach the
    // screen (a new window stays white), so through shared pixels the part
    // goes up from the buffer once GTK's drawing is over.
    void areaExposed(Shown& s, const RECT& r) {
        if (!s.shared) return;
        if (s.exposed) {
            s.exposed = RECT{std::min(s.exposed->left, r.left), std::min(s.exposed->top, r.top),
                             std::max(s.exposed->right, r.right), std::max(s.exposed->bottom, r.bottom)};
            return;
        }
        s.exposed = r;
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer d) -> gboolean {
                if (gSelf) gSelf->putExposed(static_cast<HWND>(d));
                return G_SOURCE_REMOVE;
            },
            s.hwnd, nullptr);
    }

    void putExposed(HWND hwnd) {
        Shown* s = find(hwnd);
        if (!s || !s->exposed) return;
        const RECT r = *s->exposed;
        s->exposed.reset();
        if (!s->shared || !s->buffer) return;
        const RECT in{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0),
                      std::min<LONG>(r.right, cairo_image_surface_get_width(s->buffer)),
                      std::min<LONG>(r.bottom, cairo_image_surface_get_height(s->buffer))};
        if (in.right <= in.left || in.bottom <= in.top) return;
        drawNow(*s, in);
    }

    void placementSettled(HWND hwnd) {
        Shown* s = find(hwnd);
        if (!s) return;
        s->placementPending = false;
        reportPlacement(*s);
    }

private:
    Shown* find(HWND hwnd) {
        auto it = shown_.find(hwnd);
        return it == shown_.end() ? nullptr : it->second.get();
    }

    Shown* create(HWND hwnd);
    void buildMenuBar(Shown& s);
    void fitToClient(Shown& s);
    void recompose(Shown& s, std::optional<RECT> changed);
    void drawNow(Shown& s, const RECT& r);
    void putLanded(Shown& s);
    void reportPlacement(Shown& s);
    GtkWindow* parentFor(HWND owner) {
        const HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
        Shown* s = find(top ? top : owner);
        if (!s) {
            // A dialog without an owner still belongs to the active window.
            s = find(GetActiveWindow());
        }
        return s ? GTK_WINDOW(s->window) : nullptr;
    }
    ModalReply messageBox(const ModalRequest& r);
    ModalReply fileDialog(const ModalRequest& r);
    ModalReply colorDialog(const ModalRequest& r);
    ModalReply popupMenu(const ModalRequest& r);
    ModalReply printDialog(const ModalRequest& r);

    void watchClipboard();
    void watchFontDpi();
    // GtkSettings' gtk-xft-dpi: 1024ths of a dot per inch, -1 when unset.
    static int fontDpi() {
        gint dpi = -1;
        if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
        return dpi;
    }
    ScreenMetrics readScreen() {
        ScreenMetrics m;
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return m;
        GdkRectangle g, w;
        gdk_monitor_get_geometry(monitor, &g);
        gdk_monitor_get_workarea(monitor, &w);
        // The system's DPI is the primary monitor's as the program first
        // asks, and stays that for the life of the process, as on Windows:
        // a window whose DPI changes later is told so on its own.
        if (!systemDpi_) systemDpi_ = DisplayDpi::windowDpi(gdk_monitor_get_scale_factor(monitor), fontDpi());
        m.dpi = *systemDpi_;
        m.width = g.width;
        m.height = g.height;
        m.workArea = RECT{w.x, w.y, w.x + w.width, w.y + w.height};
        return m;
    }
    void watchScreen();
    void unwatchScreen();

    gint64 start_;
    std::optional<UINT> systemDpi_;
    gulong fontDpiWatch_ = 0;
    // Whether another program has put something on the clipboard since we
    // last did (at start-up whatever is there is another program's).
    bool externalClipboard_ = true;
    int ownChangesPending_ = 0;
    gulong clipboardWatch_ = 0;
    std::atomic<bool> woken_{false};
    std::map<HWND, std::unique_ptr<Shown>> shown_;
    std::map<HWND, std::vector<MenuItemRecord>> menus_;
    std::optional<ScreenMetrics> screen_;
};

// ----- Screen ------------------------------------------------------------------------------------

GdkFilterReturn onRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    // The window manager keeps the work area in properties of the root window.
    if (static_cast<XEvent*>(xevent)->type == PropertyNotify) static_cast<GtkBackend*>(self)->screenChanged();
    return GDK_FILTER_CONTINUE;
}

void onScreenChanged(GdkScreen*, gpointer self) { static_cast<GtkBackend*>(self)->screenChanged(); }

// The kept metrics are dropped when the monitors or the screen's size change,
// or a property of the root window does.
void GtkBackend::watchScreen() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onScreenChanged), this);
    g_signal_connect(screen, "size-changed", G_CALLBACK(onScreenChanged), this);
    GdkWindow* root = gdk_screen_get_root_window(screen);
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(root, onRootEvent, this);
}

void GtkBackend::unwatchScreen() {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen) return;
    g_signal_handlers_disconnect_by_data(screen, this);
    gdk_window_remove_filter(gdk_screen_get_root_window(screen), onRootEvent, this);
}

// ----- Windows ---------------------------------------------------------------------------------

POINT screenPoint(const Shown& s, double x, double y) {
    const std::optional<TopLevelInfo> info = topLevelInfo(s.hwnd);
    if (!info) return POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
    return POINT{info->client.left + static_cast<LONG>(std::floor(x)), info->client.top + static_cast<LONG>(std::floor(y))};
}

gboolean onDraw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (s->buffer) {
        cairo_set_source_surface(cr, s->buffer, 0, 0);
        cairo_paint(cr);
    }
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    s->backend->areaExposed(*s, RECT{static_cast<LONG>(std::floor(x0)), static_cast<LONG>(std::floor(y0)),
                                     static_cast<LONG>(std::ceil(x1)), static_cast<LONG>(std::ceil(y1))});
    (void)widget;
    return TRUE;
}

gboolean onButton(GtkWidget*, GdkEventButton* e, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    // The window system makes double-clicks itself from the presses.
    if (e->type != GDK_BUTTON_PRESS && e->type != GDK_BUTTON_RELEASE) return TRUE;
    MouseButton b;
    switch (e->button) {
        case 1: b = MouseButton::left; break;
        case 2: b = MouseButton::middle; break;
        case 3: b = MouseButton::right; break;
        default: return TRUE;
    }
    if (e->type == GDK_BUTTON_PRESS) rememberPress(reinterpret_cast<GdkEvent*>(e));
    injectMouseButton(b, e->type == GDK_BUTTON_PRESS, screenPoint(*s, e->x, e->y), s->hwnd, e->time);
    return TRUE;
}

gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    injectMouseMove(screenPoint(*s, e->x, e->y), s->hwnd);
    return TRUE;
}

gboolean onScroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
    const Shown& s = *static_cast<Shown*>(data);
    const POINT p = screenPoint(s, e->x, e->y);
    switch (e->direction) {
        case GDK_SCROLL_UP: injectMouseWheel(p, 120, false, s.hwnd); break;
        case GDK_SCROLL_DOWN: injectMouseWheel(p, -120, false, s.hwnd); break;
        case GDK_SCROLL_LEFT: injectMouseWheel(p, -120, true, s.hwnd); break;
        case GDK_SCROLL_RIGHT: injectMouseWheel(p, 120, true, s.hwnd); break;
        case GDK_SCROLL_SMOOTH: {
            const int dy = static_cast<int>(std::lround(-e->delta_y * 120));
            const int dx = static_cast<int>(std::lround(e->delta_x * 120));
            if (dy) injectMouseWheel(p, dy, false, s.hwnd);
            if (dx) injectMouseWheel(p, dx, true, s.hwnd);
            break;
        }
        default: break;
    }
    return TRUE;
}

gboolean onLeave(GtkWidget*, GdkEventCrossing* e, gpointer) {
    // Moving into a menu or a grab is not leaving the window.
    if (e->mode == GDK_CROSSING_NORMAL && e->detail != GDK_NOTIFY_INFERIOR) injectMouseLeave();
    return FALSE;
}

gboolean onKey(GtkWidget*, GdkEventKey* e, gpointer data) {
    const bool down = e->type == GDK_KEY_PRESS;
    if (down) rememberPress(reinterpret_cast<GdkEvent*>(e));
    // F10 opens the menu bar, as it does on Windows; the menu is GTK's.
    if (e->keyval == GDK_KEY_F10 && !(e->state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK)) &&
        static_cast<Shown*>(data)->hasMenu)
        return FALSE;
    // The key's own value, whatever the modifiers made of it.
    guint base = e->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    guint unshifted = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0), e->group, &unshifted,
                                            nullptr, nullptr, nullptr))
        base = unshifted;
    int vk = virtualKeyOf(base);
    if (!vk) vk = virtualKeyOf(e->keyval);
    // The modifiers as the event has them: a modifier let go while another
    // client had the keyboard (a dialog, another program) is up by now.
    const auto settle = [&](guint mask, std::initializer_list<int> keys) {
        if (e->state & mask) return;
        for (const int key : keys)
            if (key != vk && gKeysDown.test(static_cast<size_t>(key))) keyToCore(key, false);
    };
    settle(GDK_SHIFT_MASK, {VK_LSHIFT, VK_RSHIFT});
    settle(GDK_CONTROL_MASK, {VK_LCONTROL, VK_RCONTROL});
    settle(GDK_MOD1_MASK, {VK_LMENU});
    if (gIme.context && gIme.client) {
        gIme.filteringKey = down ? vk : 0;
        gIme.typedFilteredKey = false;
        const gboolean taken = gtk_im_context_filter_keypress(gIme.context, e);
        gIme.filteringKey = 0;
        if (taken) {
            // A press the input method keeps for its composition reaches the
            // window as VK_PROCESSKEY, so that no handler acts on the key
            // itself. A release still lets the key go (it types nothing), or
            // the window system would think a modifier held on.
            if (down && !gIme.typedFilteredKey) injectKey(VK_PROCESSKEY, true);
            if (!down) keyToCore(vk, false);
            return TRUE;
        }
    }
    const gunichar ch = gdk_keyval_to_unicode(e->keyval);
    const bool printable = ch >= 0x20 && ch != 0x7F && g_unichar_validate(ch);
    const bool chord = (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    if (!vk) {
        // A key Windows has no number for that still types: typed text.
        if (down && printable && !chord) {
            std::string u8;
            base::appendUtf8(u8, ch);
            for (char16_t unit : base::utf8ToUtf16(u8)) injectTextUnit(unit);
        }
        return TRUE;
    }
    if (down && printable && !chord) {
        std::string u8;
        base::appendUtf8(u8, ch);
        keyToCore(vk, true, base::utf8ToUtf16(u8));
    } else {
        // Control and Alt chords, and keys like Enter, take the built-in
        // characters (Ctrl+A is 0x01, Enter a carriage return).
        keyToCore(vk, down);
    }
    return TRUE;
}

gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    injectClose(static_cast<Shown*>(data)->hwnd);
    return TRUE;  // the window procedure decides
}

gboolean onFocusIn(GtkWidget* widget, GdkEventFocus*, gpointer data) {
    bindInputMethod(gtk_widget_get_window(widget));
    injectActivate(static_cast<Shown*>(data)->hwnd);
    return FALSE;
}

gboolean onFocusOut(GtkWidget* widget, GdkEventFocus*, gpointer) {
    if (gIme.context && gIme.client == gtk_widget_get_window(widget)) gtk_im_context_focus_out(gIme.context);
    return FALSE;
}

// A drag over a window is told whether a drop there would reach a window
// that accepts files (the toolbar, say, takes none), so that its pointer
// shows it before the drop, not after.
bool dropWouldBeTaken(GtkWidget* widget, GdkDragContext* context, const Shown& s, gint x, gint y) {
    return gtk_drag_dest_find_target(widget, context, nullptr) != GDK_NONE &&
           (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY) != 0 &&
           acceptsDropAt(screenPoint(s, x, y), s.hwnd);
}

gboolean onDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer user) {
    const bool taken = dropWouldBeTaken(widget, context, *static_cast<Shown*>(user), x, y);
    gdk_drag_status(context, taken ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
    return TRUE;
}

// The files are asked for only where they would be taken; each drop is
// finished once, by the handler of its data or here.
gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer user) {
    if (!dropWouldBeTaken(widget, context, *static_cast<Shown*>(user), x, y)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        return TRUE;
    }
    gtk_drag_get_data(widget, context, gtk_drag_dest_find_target(widget, context, nullptr), time);
    return TRUE;
}

// Dropped files arrive as URIs; only local files with sane paths are passed on.
void onDragData(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint, guint time,
                gpointer user) {
    auto* s = static_cast<Shown*>(user);
    std::vector<std::u16string> paths;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** u = uris; *u && paths.size() < 4096; ++u) {
            gchar* file = g_filename_from_uri(*u, nullptr, nullptr);
            if (const auto p = checkedPath(file)) paths.push_back(*p);
            g_free(file);
        }
        g_strfreev(uris);
    }
    const bool taken = !paths.empty() && injectDrop(screenPoint(*s, x, y), paths, s->hwnd);
    gtk_drag_finish(context, taken, FALSE, time);
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data);
void onAreaAllocate(GtkWidget*, GdkRectangle*, gpointer data);
gboolean onWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data);

void onScaleFactor(GObject*, GParamSpec*, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    s->backend->followDpi(*s);
}

Shown* GtkBackend::create(HWND hwnd) {
    const std::optional<TopLevelInfo> info = topLevelInfo(hwnd);
    if (!info) return nullptr;
    auto owned = std::make_unique<Shown>();
    Shown* s = owned.get();
    s->backend = this;
    s->hwnd = hwnd;
    s->barSource.owner = hwnd;
    s->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(s->window);
    gtk_window_set_title(win, utf8(info->title).c_str());
    const bool caption = (info->style & WS_CAPTION) == WS_CAPTION;
    if (!caption) {
        gtk_window_set_decorated(win, FALSE);
        gtk_window_set_skip_taskbar_hint(win, TRUE);
    }
    if (info->owner)
        if (GtkWindow* parent = parentFor(info->owner)) gtk_window_set_transient_for(win, parent);
    s->noActivate = (info->exStyle & WS_EX_NOACTIVATE) != 0;
    if (s->noActivate) {
        gtk_window_set_accept_focus(win, FALSE);
        gtk_window_set_focus_on_map(win, FALSE);
    }
    gtk_window_set_resizable(win, (info->style & WS_THICKFRAME) != 0);

    s->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    s->menubar = gtk_menu_bar_new();
    s->area = gtk_drawing_area_new();
    gtk_widget_set_size_request(s->area, 1, 1);
    gtk_widget_set_hexpand(s->area, TRUE);
    gtk_widget_set_vexpand(s->area, TRUE);
    gtk_widget_set_can_focus(s->area, TRUE);
    gtk_box_pack_start(GTK_BOX(s->box), s->menubar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(s->box), s->area, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(s->window), s->box);
    gtk_widget_add_events(s->area, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK);
    gtk_widget_add_events(s->window, GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                         GDK_STRUCTURE_MASK);
    g_signal_connect(s->area, "draw", G_CALLBACK(onDraw), s);
    g_signal_connect(s->area, "button-press-event", G_CALLBACK(onButton), s);
    g_signal_connect(s->area, "button-release-event", G_CALLBACK(onButton), s);
    g_signal_connect(s->area, "motion-notify-event", G_CALLBACK(onMotion), s);
    g_signal_connect(s->area, "scroll-event", G_CALLBACK(onScroll), s);
    g_signal_connect(s->area, "leave-notify-event", G_CALLBACK(onLeave), s);
    g_signal_connect(s->area, "size-allocate", G_CALLBACK(onAreaAllocate), s);
    g_signal_connect(s->window, "key-press-event", G_CALLBACK(onKey), s);
    g_signal_connect(s->window, "key-release-event", G_CALLBACK(onKey), s);
    g_signal_connect(s->window, "delete-event", G_CALLBACK(onDelete), s);
    g_signal_connect(s->window, "focus-in-event", G_CALLBACK(onFocusIn), s);
    g_signal_connect(s->window, "focus-out-event", G_CALLBACK(onFocusOut), s);
    g_signal_connect(s->window, "configure-event", G_CALLBACK(onConfigure), s);
    g_signal_connect(s->window, "window-state-event", G_CALLBACK(onWindowState), s);
    g_signal_connect(s->window, "notify::scale-factor", G_CALLBACK(onScaleFactor), s);
    {
        // Every window takes drops; the window system hands them to the one that accepts files.
        static GtkTargetEntry uriList{const_cast<gchar*>("text/uri-list"), 0, 0};
        gtk_drag_dest_set(s->area, GTK_DEST_DEFAULT_HIGHLIGHT, &uriList, 1, GDK_ACTION_COPY);
        g_signal_connect(s->area, "drag-motion", G_CALLBACK(onDragMotion), s);
        g_signal_connect(s->area, "drag-drop", G_CALLBACK(onDragDrop), s);
        g_signal_connect(s->area, "drag-data-received", G_CALLBACK(onDragData), s);
    }
    watchClipboard();
    watchFontDpi();
    gtk_widget_show(s->box);
    gtk_widget_show(s->area);
    shown_[hwnd] = std::move(owned);
    buildMenuBar(*s);
    gtk_widget_set_sensitive(s->box, (info->style & WS_DISABLED) == 0);
    return s;
}

// The GtkWindow's content is the client area (and the menu bar above it):
// the window manager draws the frame and the title.
void GtkBackend::fitToClient(Shown& s) {
    const std::optional<TopLevelInfo> info = topLevelInfo(s.hwnd);
    if (!info) return;
    const int cw = std::max<int>(1, info->client.right - info->client.left);
    const int ch = std::max<int>(1, info->client.bottom - info->client.top);
    int menuH = 0;
    if (s.hasMenu) gtk_widget_get_preferred_height(s.menubar, nullptr, &menuH);
    // The window's smallest size (WM_GETMINMAXINFO) holds for the person's
    // sizing too: the window manager is told it as the GtkWindow's, less our
    // own non-client insets, with the menu bar.
    if (info->minTrack.cx > 0 || info->minTrack.cy > 0) {
        const LONG insetW = (info->rect.right - info->rect.left) - (info->client.right - info->client.left);
        const LONG insetH = (info->rect.bottom - info->rect.top) - (info->client.bottom - info->client.top);
        const int minW = std::max<int>(1, info->minTrack.cx - insetW);
        const int minH = std::max<int>(1, info->minTrack.cy - insetH) + menuH;
        if (minW != s.minW || minH != s.minH) {
            GdkGeometry g{};
            g.min_width = minW;
            g.min_height = minH;
            gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &g, GDK_HINT_MIN_SIZE);
            s.minW = minW;
            s.minH = minH;
        }
    }
    gtk_window_move(GTK_WINDOW(s.window), info->client.left, info->client.top - menuH);
    // A window the user cannot size takes its content's size, so there the
    // drawing area asks for the client size itself.
    if (!gtk_window_get_resizable(GTK_WINDOW(s.window))) gtk_widget_set_size_request(s.area, cw, ch);
    gtk_window_resize(GTK_WINDOW(s.window), cw, ch + menuH);
    s.expectW = cw;
    s.expectH = ch;
    s.expectSince = nowMs();
    recompose(s, std::nullopt);
}

// Pixels a band of a large part has at most (a fifth of a 1400 × 900 window).
constexpr LONG kBandPixels = 256 * 1024;

void GtkBackend::recompose(Shown& s, std::optional<RECT> changed) {
    const std::optional<TopLevelInfo> info = topLevelInfo(s.hwnd);
    if (!info) return;
    const int cw = info->client.right - info->client.left, ch = info->client.bottom - info->client.top;
    if (cw <= 0 || ch <= 0) return;
    // The buffer follows the client size, whoever changed it (the user's
    // sizing reaches the window system without coming back here).
    // Shared with the X server once the drawing area has its window.
    GdkWindow* area = gtk_widget_get_realized(s.area) ? gtk_widget_get_window(s.area) : nullptr;
    const bool firstWithWindow = area && !s.sharedTried;
    if (!s.buffer || firstWithWindow || cairo_image_surface_get_width(s.buffer) != cw ||
        cairo_image_surface_get_height(s.buffer) != ch) {
        if (s.buffer) cairo_surface_destroy(s.buffer);
        s.buffer = nullptr;
        s.shared.reset();
        if (area) {
            s.sharedTried = true;
            // Its own X window only when the pixels can be shared: GTK draws
            // a drawing area of the toplevel's otherwise.
            s.shared = makeSharedImage(area, cw, ch);
            if (s.shared && !gdk_window_ensure_native(area)) s.shared.reset();
        }
        if (s.shared)
            s.buffer = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.shared->image->data),
                                                           CAIRO_FORMAT_RGB24, cw, ch, s.shared->image->bytes_per_line);
        else
            s.buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cw, ch);
        changed.reset();
    }
    // Only the part that changed is composed again.
    RECT r = changed.value_or(RECT{0, 0, cw, ch});
    r = RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, cw),
             std::min<LONG>(r.bottom, ch)};
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (s.shared) s.shared->settle();
    cairo_surface_flush(s.buffer);
    auto* pixels = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s.buffer));
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(s.buffer));
    // Through shared pixels a large part goes up in bands of rows, each put
    // as soon as it is composed: the server copies one band to the screen
    // while the next is composed.
    const LONG bandRows = s.shared ? std::max<LONG>(16, kBandPixels / (r.right - r.left)) : r.bottom - r.top;
    for (LONG top = r.top; top < r.bottom; top += bandRows) {
        const RECT band{r.left, top, r.right, std::min<LONG>(r.bottom, top + bandRows)};
        if (!captureWindowRectOverWhite(s.hwnd, band, pixels, stride)) return;
        cairo_surface_mark_dirty_rectangle(s.buffer, band.left, band.top, band.right - band.left, band.bottom - band.top);
        drawNow(s, band);
    }
}

// The whole frame the window system wrote into the shared pixels goes up in
// one put.
void GtkBackend::putLanded(Shown& s) {
    const int w = cairo_image_surface_get_width(s.buffer), h = cairo_image_surface_get_height(s.buffer);
    cairo_surface_mark_dirty(s.buffer);
    drawNow(s, RECT{0, 0, w, h});
}

// A frame goes to the screen at once through the shared pixels, not at the
// next tick of GTK's frame clock: the window procedure has presented it, and
// input waits for it. Without them (no MIT-SHM) GTK draws it from the buffer.
void GtkBackend::drawNow(Shown& s, const RECT& r) {
    GdkWindow* area = gtk_widget_get_window(s.area);
    if (s.shared && area && gtk_widget_is_drawable(s.area) && gdk_window_has_native(area)) {
        GtkAllocation a;
        gtk_widget_get_allocation(s.area, &a);
        const int w = std::min<int>(r.right, a.width) - r.left, h = std::min<int>(r.bottom, a.height) - r.top;
        if (w <= 0 || h <= 0) return;
        s.shared->put(gdk_x11_window_get_xid(area), r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
        return;
    }
    gtk_widget_queue_draw_area(s.area, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// What the user made of the window (its size, its place, its state) goes to
// the window system as a placement with our own non-client insets around the
// client area.
void GtkBackend::reportPlacement(Shown& s) {
    const std::optional<TopLevelInfo> info = topLevelInfo(s.hwnd);
    if (!info || !gtk_widget_get_realized(s.area)) return;
    GtkAllocation a;
    gtk_widget_get_allocation(s.area, &a);
    if (s.expectW) {
        const uint64_t since = nowMs() - s.expectSince;
        if ((a.width != s.expectW || a.height != s.expectH) && since < 500) {
            // Looked at again once the moment has passed: a size the user (or
            // the window manager) gave meanwhile is theirs, and no further
            // configure need come to report it.
            g_timeout_add_full(
                G_PRIORITY_DEFAULT_IDLE, static_cast<guint>(500 - since + 1),
                [](gpointer d) -> gboolean {
                    if (gSelf) gSelf->placementSettled(static_cast<HWND>(d));
                    return G_SOURCE_REMOVE;
                },
                s.hwnd, nullptr);
            return;
        }
        s.expectW = s.expectH = 0;
    }
    gint x = 0, y = 0;
    if (GdkWindow* w = gtk_widget_get_window(s.window)) gdk_window_get_origin(w, &x, &y);
    const LONG il = info->client.left - info->rect.left, it = info->client.top - info->rect.top;
    const LONG ir = info->rect.right - info->client.right, ib = info->rect.bottom - info->client.bottom;
    const LONG cl = x + a.x, ct = y + a.y;
    const RECT r{cl - il, ct - it, cl + a.width + ir, ct + a.height + ib};
    WindowShowState state = WindowShowState::normal;
    if (s.state & GDK_WINDOW_STATE_ICONIFIED)
        state = WindowShowState::minimized;
    else if (s.state & GDK_WINDOW_STATE_MAXIMIZED)
        state = WindowShowState::maximized;
    const bool wasMin = (info->style & WS_MINIMIZE) != 0, wasMax = (info->style & WS_MAXIMIZE) != 0;
    const bool sameState = wasMin == (state == WindowShowState::minimized) && wasMax == (state == WindowShowState::maximized);
    const RECT& o = info->rect;
    if (sameState && o.left == r.left && o.top == r.top && o.right == r.right && o.bottom == r.bottom) return;
    // While minimised the window keeps its size.
    injectWindowPlacement(s.hwnd, state == WindowShowState::minimized ? o : r, state);
}

// The placement is reported once the window's size and place settle: from
// an idle callback, which finds the window again by its handle (it may be
// gone by then).
void schedulePlacement(Shown& s) {
    if (s.placementPending) return;
    s.placementPending = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer d) -> gboolean {
            if (gSelf) gSelf->placementSettled(static_cast<HWND>(d));
            return G_SOURCE_REMOVE;
        },
        s.hwnd, nullptr);
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    schedulePlacement(*s);
    s->backend->monitorMaybeChanged(*s);
    return FALSE;
}

// The desktop's font resolution is one for every window: watched once, for
// as long as the backend lives.
void GtkBackend::watchFontDpi() {
    if (fontDpiWatch_) return;
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return;
    fontDpiWatch_ = g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer) {
                                         if (gSelf) gSelf->fontDpiChanged();
                                     }),
                                     nullptr);
}

void onAreaAllocate(GtkWidget*, GdkRectangle*, gpointer data) { schedulePlacement(*static_cast<Shown*>(data)); }

gboolean onWindowState(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* s = static_cast<Shown*>(data);
    s->state = e->new_window_state;
    schedulePlacement(*s);
    return FALSE;
}

// ----- Clipboard ---------------------------------------------------------------------------------
//
// Ours go out under the X names other programs ask for: the text under GTK's
// text targets, the registered "PNG", "Portable Document Format" (or "PDF"),
// "image/svg+xml", "TIFF" and "JFIF" as image/png, application/pdf,
// image/svg+xml, image/tiff and image/jpeg, and CF_DIB as a BMP file.
// Another program's come in the same way back, each read within what is left
// of one deadline and cut at a size cap; a TIFF or JPEG only when its bytes
// begin as one.

constexpr size_t kMaxClipboardText = size_t(16) << 20;    // UTF-8 bytes taken from another program
constexpr size_t kMaxClipboardBytes = size_t(256) << 20;  // bytes of one picture or document
constexpr gint64 kClipboardDeadlineUs = 2 * G_USEC_PER_SEC;
constexpr size_t kBmpFileHeader = 14;

// A registered format and the X target that carries it.
struct NamedTarget {
    const char16_t* format;
    const char* target;
};
constexpr NamedTarget kNamedTargets[] = {{u"PNG", "image/png"},
                                         {u"Portable Document Format", "application/pdf"},
                                         {u"PDF", "application/pdf"},
                                         {u"image/svg+xml", "image/svg+xml"},
                                         {u"TIFF", "image/tiff"},
                                         {u"JFIF", "image/jpeg"}};

// Whether the bytes offered under a target begin as that kind of file: a TIFF
// its byte-order mark and 42, a JPEG its start-of-image marker followed by a
// marker. The other targets' readers check their own.
bool plausibleOffer(std::string_view target, const std::string& b) {
    if (target == "image/tiff")
        return b.size() >= 8 && (b.compare(0, 4, std::string_view("II*\0", 4)) == 0 ||
                                 b.compare(0, 4, std::string_view("MM\0*", 4)) == 0);
    if (target == "image/jpeg")
        return b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8 &&
               static_cast<uint8_t>(b[2]) == 0xFF;
    return true;
}

uint32_t le32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

void putLe32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A BMP file of a packed bitmap (header, colour table, pixels); none when
// its header is not one.
std::optional<std::string> bmpFromDib(const std::string& dib) {
    if (dib.size() < 40 || dib.size() > kMaxClipboardBytes) return std::nullopt;
    const uint32_t header = le32At(dib, 0);
    if (header < 40 || header > dib.size()) return std::nullopt;
    const uint16_t bits = static_cast<uint16_t>(static_cast<uint8_t>(dib[14]) | static_cast<uint8_t>(dib[15]) << 8);
    const uint32_t compression = le32At(dib, 16);
    uint64_t colours = le32At(dib, 32);
    if (colours == 0 && bits <= 8) colours = uint64_t(1) << bits;
    const uint64_t masks = header == 40 && compression == 3 ? 12 : 0;  // BI_BITFIELDS
    const uint64_t offset = kBmpFileHeader + header + masks + colours * 4;
    if (offset > kBmpFileHeader + dib.size()) return std::nullopt;
    std::string bmp = "BM";
    putLe32(bmp, static_cast<uint32_t>(kBmpFileHeader + dib.size()));
    putLe32(bmp, 0);
    putLe32(bmp, static_cast<uint32_t>(offset));
    bmp += dib;
    return bmp;
}

// The packed bitmap of a BMP file; none when it is not one.
std::optional<std::string> dibFromBmp(const std::string& bmp) {
    if (bmp.size() < kBmpFileHeader + 40 || bmp[0] != 'B' || bmp[1] != 'M') return std::nullopt;
    std::string dib = bmp.substr(kBmpFileHeader);
    const uint32_t header = le32At(dib, 0);
    if (header < 40 || header > dib.size()) return std::nullopt;
    return dib;
}

struct OfferedData {
    std::string text;                                   // UTF-8, when text is offered
    std::vector<std::pair<std::string, std::string>> byTarget;  // X target, bytes
};

void offerData(GtkClipboard*, GtkSelectionData* data, guint info, gpointer user) {
    const auto* offered = static_cast<const OfferedData*>(user);
    if (info == 0) {
        gtk_selection_data_set_text(data, offered->text.data(), static_cast<gint>(offered->text.size()));
        return;
    }
    if (info > offered->byTarget.size()) return;
    const auto& [target, bytes] = offered->byTarget[info - 1];
    gtk_selection_data_set(data, gdk_atom_intern(target.c_str(), FALSE), 8,
                           reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
}

void forgetOffered(GtkClipboard*, gpointer user) { delete static_cast<OfferedData*>(user); }

// A selection asked of another program: the answer, or none when it did not
// come within the deadline. A late answer finds the request abandoned and
// only frees it.
struct PendingSelection {
    GMainLoop* loop = nullptr;
    GtkSelectionData* answer = nullptr;
    bool done = false;
    bool abandoned = false;
};

GtkSelectionData* requestSelection(GtkClipboard* clip, GdkAtom target, gint64 deadline) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) return nullptr;
    auto* request = new PendingSelection;
    request->loop = g_main_loop_new(nullptr, FALSE);
    gtk_clipboard_request_contents(
        clip, target,
        +[](GtkClipboard*, GtkSelectionData* data, gpointer user) {
            auto* r = static_cast<PendingSelection*>(user);
            if (r->abandoned) {
                g_main_loop_unref(r->loop);
                delete r;
                return;
            }
            if (data && gtk_selection_data_get_length(data) >= 0) r->answer = gtk_selection_data_copy(data);
            r->done = true;
            g_main_loop_quit(r->loop);
        },
        request);
    if (!request->done) {
        const guint timer = g_timeout_add(static_cast<guint>(std::max<gint64>(1, left / 1000)),
                                          +[](gpointer loop) {
                                              g_main_loop_quit(static_cast<GMainLoop*>(loop));
                                              return G_SOURCE_REMOVE;
                                          },
                                          request->loop);
        g_main_loop_run(request->loop);
        if (!request->done) {
            request->abandoned = true;
            return nullptr;
        }
        g_source_remove(timer);
    }
    GtkSelectionData* answer = request->answer;
    g_main_loop_unref(request->loop);
    delete request;
    return answer;
}

std::optional<std::string> selectionBytes(GtkSelectionData* data) {
    if (!data) return std::nullopt;
    gint length = 0;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    std::optional<std::string> out;
    if (bytes && length > 0 && static_cast<size_t>(length) <= kMaxClipboardBytes)
        out.emplace(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    gtk_selection_data_free(data);
    return out;
}

void GtkBackend::watchClipboard() {
    if (clipboardWatch_) return;
    GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    clipboardWatch_ = g_signal_connect(clip, "owner-change", G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer d) {
                         auto* self = static_cast<GtkBackend*>(d);
                         if (self->ownChangesPending_ > 0)
                             --self->ownChangesPending_;
                         else
                             self->externalClipboard_ = true;
                     }),
                     this);
}

void GtkBackend::clipboardChanged(const ClipboardSnapshot& contents) {
    watchClipboard();
    externalClipboard_ = false;
    const auto nameOf = [&](UINT format) -> std::u16string {
        for (const auto& [id, name] : contents.formatNames)
            if (id == format) return name;
        return {};
    };
    auto offered = std::make_unique<OfferedData>();
    bool text = false;
    const auto offer = [&](const char* target, std::string bytes) {
        for (const auto& [t, b] : offered->byTarget)
            if (t == target) return;  // the first of two names for one target
        offered->byTarget.emplace_back(target, std::move(bytes));
    };
    for (const ClipboardFormatData& f : contents.formats) {
        if (f.format == CF_UNICODETEXT && !text) {
            std::u16string units;
            for (size_t i = 0; i + 1 < f.bytes.size(); i += 2) {
                const auto u = static_cast<char16_t>(static_cast<uint8_t>(f.bytes[i]) |
                                                     (static_cast<uint8_t>(f.bytes[i + 1]) << 8));
                if (u == 0) break;
                units += u;
            }
            offered->text = base::utf16ToUtf8(units);
            text = true;
        } else if (f.format == CF_DIB) {
            if (std::optional<std::string> bmp = bmpFromDib(f.bytes)) offer("image/bmp", std::move(*bmp));
        } else if (const std::u16string name = nameOf(f.format); !name.empty()) {
            for (const NamedTarget& n : kNamedTargets)
                if (name == n.format && !f.bytes.empty()) offer(n.target, f.bytes);
        }
    }
    if (!text && offered->byTarget.empty()) return;

    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    if (text) gtk_target_list_add_text_targets(list, 0);
    for (size_t i = 0; i < offered->byTarget.size(); ++i)
        gtk_target_list_add(list, gdk_atom_intern(offered->byTarget[i].first.c_str(), FALSE), 0,
                            static_cast<guint>(i + 1));
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    ++ownChangesPending_;
    OfferedData* data = offered.release();
    if (!gtk_clipboard_set_with_data(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), targets, static_cast<guint>(count),
                                     offerData, forgetOffered, data)) {
        --ownChangesPending_;
        delete data;
    }
    gtk_target_table_free(targets, count);
}

// Another program's clipboard, checked as any outside input: each format
// within the deadline and its size cap, text cut at a zero and mended where
// it is not UTF-8, a BMP only when its header is one, a TIFF or JPEG only
// when it begins as one.
std::optional<ClipboardSnapshot> GtkBackend::externalClipboard() {
    watchClipboard();
    if (!externalClipboard_) return std::nullopt;
    externalClipboard_ = false;
    GtkClipboard* clip = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    const gint64 deadline = g_get_monotonic_time() + kClipboardDeadlineUs;

    std::vector<std::string> offered;
    if (GtkSelectionData* t = requestSelection(clip, gdk_atom_intern_static_string("TARGETS"), deadline)) {
        GdkAtom* atoms = nullptr;
        gint n = 0;
        if (gtk_selection_data_get_targets(t, &atoms, &n)) {
            for (gint i = 0; i < n && i < 512; ++i) {  // each name is a round trip
                gchar* name = gdk_atom_name(atoms[i]);
                if (name) offered.emplace_back(name);
                g_free(name);
            }
            g_free(atoms);
        }
        gtk_selection_data_free(t);
    }
    const auto has = [&](const char* target) {
        return std::find(offered.begin(), offered.end(), target) != offered.end();
    };

    ClipboardSnapshot snap;
    // The ids only pair formats with their names on the way in; they stay
    // clear of those registered, which the names are mapped to.
    UINT nextId = 0xFFF0;
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT", "text/plain"}) {
        if (!has(target)) continue;
        GtkSelectionData* data = requestSelection(clip, gdk_atom_intern(target, FALSE), deadline);
        if (!data) break;
        guchar* text = gtk_selection_data_get_text(data);
        gtk_selection_data_free(data);
        if (!text) continue;
        const auto* chars = reinterpret_cast<const char*>(text);
        std::string u8(chars, strnlen(chars, kMaxClipboardText));
        g_free(text);
        if (!base::isValidUtf8(u8)) u8 = base::repairUtf8(u8);
        const std::u16string u16 = base::utf8ToUtf16(u8);
        std::string bytes;
        bytes.reserve(u16.size() * 2 + 2);
        for (char16_t u : u16) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
        bytes.append(2, '\0');
        snap.formats.push_back({CF_UNICODETEXT, std::move(bytes)});
        break;
    }
    for (const char* target : {"image/png", "application/pdf", "image/svg+xml", "image/tiff", "image/jpeg"}) {
        if (!has(target)) continue;
        const std::optional<std::string> bytes =
            selectionBytes(requestSelection(clip, gdk_atom_intern(target, FALSE), deadline));
        if (!bytes || !plausibleOffer(target, *bytes)) continue;
        for (const NamedTarget& n : kNamedTargets) {
            if (std::strcmp(n.target, target) != 0) continue;
            snap.formats.push_back({nextId, *bytes});
            snap.formatNames.emplace_back(nextId, n.format);
            ++nextId;
        }
    }
    if (has("image/bmp"))
        if (const std::optional<std::string> bmp =
                selectionBytes(requestSelection(clip, gdk_atom_intern_static_string("image/bmp"), deadline)))
            if (std::optional<std::string> dib = dibFromBmp(*bmp)) snap.formats.push_back({CF_DIB, std::move(*dib)});
    // Nothing readable is still another program's clipboard: ours, which it
    // replaced, must not be pasted in its place.
    return snap;
}

// ----- Menu bar ----------------------------------------------------------------------------------

// Menus from the core's records. A submenu asks the core as it opens, so
// that its window brings it up to date (WM_INITMENUPOPUP), and is built again
// from the items as they then stand.
int gMenusOpening = 0;  // submenus being brought up to date, innermost last

void fillMenu(GtkMenuShell* shell, const std::vector<MenuItemRecord>& items, MenuSource* source, int depth);

void onMenuCommand(GtkMenuItem* item, gpointer data) {
    auto* source = static_cast<MenuSource*>(data);
    const auto id = static_cast<UINT>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), "orv-command")));
    if (source->chosen) {
        *source->chosen = static_cast<int>(id);
        return;
    }
    // As a menu choice reaches a window: a command with no control.
    PostMessageW(source->owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
}

void onSubmenuShow(GtkWidget* menu, gpointer data) {
    auto* source = static_cast<MenuSource*>(data);
    // The menu takes the keyboard: the keys held to open it go up in it.
    releaseHeldKeys();
    const auto handle = static_cast<HMENU>(g_object_get_data(G_OBJECT(menu), "orv-menu"));
    if (!handle) return;
    ++gMenusOpening;
    const std::optional<std::vector<MenuItemRecord>> items = menuOpening(source->owner, handle);
    --gMenusOpening;
    if (!items) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
    fillMenu(GTK_MENU_SHELL(menu), *items, source, GPOINTER_TO_INT(g_object_get_data(G_OBJECT(menu), "orv-depth")));
}

// A menu item for a text; the accelerator text after a tab goes into a label
// of its own at the item's right edge, so that a menu's accelerators line up
// in one column whatever the labels' widths.
GtkWidget* newMenuItem(const std::u16string& text, bool check) {
    const auto tab = text.find(u'\t');
    const std::string label = mnemonicLabel(text);
    if (tab == std::u16string::npos)
        return check ? gtk_check_menu_item_new_with_mnemonic(label.c_str()) : gtk_menu_item_new_with_mnemonic(label.c_str());
    GtkWidget* item = check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* name = gtk_label_new_with_mnemonic(label.c_str());
    gtk_widget_set_halign(name, GTK_ALIGN_START);
    gtk_label_set_mnemonic_widget(GTK_LABEL(name), item);
    GtkWidget* accel = gtk_label_new(utf8(text.substr(tab + 1)).c_str());
    gtk_widget_set_halign(accel, GTK_ALIGN_END);
    gtk_widget_set_margin_start(accel, 24);
    gtk_style_context_add_class(gtk_widget_get_style_context(accel), GTK_STYLE_CLASS_ACCELERATOR);
    gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(box), accel, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    gtk_widget_show_all(box);
    return item;
}

void fillMenu(GtkMenuShell* shell, const std::vector<MenuItemRecord>& items, MenuSource* source, int depth) {
    for (const MenuItemRecord& it : items) {
        GtkWidget* item = nullptr;
        if (it.separator) {
            item = gtk_separator_menu_item_new();
        } else if (it.isSubmenu) {
            item = gtk_menu_item_new_with_mnemonic(mnemonicLabel(it.text).c_str());
            if (depth < 16) {
                GtkWidget* sub = gtk_menu_new();
                fillMenu(GTK_MENU_SHELL(sub), it.submenu, source, depth + 1);
                g_object_set_data(G_OBJECT(sub), "orv-menu", it.handle);
                g_object_set_data(G_OBJECT(sub), "orv-depth", GINT_TO_POINTER(depth + 1));
                g_signal_connect(sub, "show", G_CALLBACK(onSubmenuShow), source);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
            }
        } else {
            item = newMenuItem(it.text, it.checked);
            if (it.checked) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
            g_object_set_data(G_OBJECT(item), "orv-command", GUINT_TO_POINTER(it.id));
            g_signal_connect(item, "activate", G_CALLBACK(onMenuCommand), source);
        }
        gtk_widget_set_sensitive(item, !it.grayed);
        gtk_widget_show(item);
        gtk_menu_shell_append(shell, item);
    }
}

void GtkBackend::buildMenuBar(Shown& s) {
    // Not under the feet of a pull-down that is opening: once it is open.
    if (gMenusOpening > 0) {
        if (!s.barRebuildPending)
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                [](gpointer d) -> gboolean {
                    if (gSelf) gSelf->menuBarSettled(static_cast<HWND>(d));
                    return G_SOURCE_REMOVE;
                },
                s.hwnd, nullptr);
        s.barRebuildPending = true;
        return;
    }
    s.barRebuildPending = false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(s.menubar));
    for (GList* l = children; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(children);
    auto it = menus_.find(s.hwnd);
    const bool has = it != menus_.end() && !it->second.empty();
    if (has) fillMenu(GTK_MENU_SHELL(s.menubar), it->second, &s.barSource, 0);
    const bool changed = has != s.hasMenu;
    s.hasMenu = has;
    gtk_widget_set_visible(s.menubar, has);
    if (changed) fitToClient(s);
}

// ----- Modal requests ----------------------------------------------------------------------------

ModalReply GtkBackend::runModal(const ModalRequest& request) {
    // The dialog takes the keyboard: the keys held to open it (Ctrl+Shift+S)
    // go up in it, as they do in a menu.
    releaseHeldKeys();
    ModalReply reply = cancelReply(request);
    switch (request.kind) {
        case ModalKind::messageBox: reply = messageBox(request); break;
        case ModalKind::openFile:
        case ModalKind::saveFile:
        case ModalKind::browseFolder: reply = fileDialog(request); break;
        case ModalKind::chooseColor: reply = colorDialog(request); break;
        case ModalKind::menu: return popupMenu(request);
        case ModalKind::print: reply = printDialog(request); break;
    }
    // The keyboard goes back to the window the dialog came from: without a
    // window manager X gives it to the root window, and nothing would reach us.
    if (request.owner) windowActivated(GetAncestor(request.owner, GA_ROOT));
    return reply;
}

// The printer, the copies and the pages; GTK's own file printer stands for
// the program's PDF printer, which asks for its file itself.
ModalReply GtkBackend::printDialog(const ModalRequest& r) {
    GtkWidget* dialog = gtk_print_unix_dialog_new(utf8(dialogTitle(r)).c_str(), parentFor(r.owner));
    GtkPrintUnixDialog* pd = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_n_copies(settings, std::max(1, r.copies));
    gtk_print_unix_dialog_set_settings(pd, settings);
    g_object_unref(settings);
    gtk_print_unix_dialog_set_manual_capabilities(
        pd, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_PAGE_SET));
    ModalReply reply = cancelReply(r);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(pd);
        GtkPrintSettings* chosen = gtk_print_unix_dialog_get_settings(pd);
        if (printer) {
            const char* name = gtk_printer_get_name(printer);
            reply.printer = gtk_printer_is_virtual(printer) || !name || !base::isValidUtf8(name)
                                ? std::u16string(kPrintToPdfPrinter)
                                : base::utf8ToUtf16(name);
            reply.copies = std::clamp(gtk_print_settings_get_n_copies(chosen), 1, 9999);
            if (gtk_print_settings_get_print_pages(chosen) == GTK_PRINT_PAGES_RANGES) {
                gint count = 0;
                GtkPageRange* ranges = gtk_print_settings_get_page_ranges(chosen, &count);
                // GTK counts pages from 0.
                if (count > 0) reply.pages = std::make_pair(ranges[0].start + 1, ranges[0].end + 1);
                g_free(ranges);
            }
            reply.code = 1;
        }
        if (chosen) g_object_unref(chosen);
    }
    gtk_widget_destroy(dialog);
    return reply;
}

ModalReply GtkBackend::messageBox(const ModalRequest& r) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (r.type & 0xF0) {
        case MB_ICONERROR: type = GTK_MESSAGE_ERROR; break;
        case MB_ICONQUESTION: type = GTK_MESSAGE_QUESTION; break;
        case MB_ICONWARNING: type = GTK_MESSAGE_WARNING; break;
        case MB_ICONINFORMATION: type = GTK_MESSAGE_INFO; break;
        default: break;
    }
    // In the program's language, as the message names them.
    const std::vector<std::pair<int, std::u16string>> buttons = messageBoxButtons(r.type);
    GtkWidget* dialog = gtk_message_dialog_new(parentFor(r.owner), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, GTK_BUTTONS_NONE, "%s", utf8(r.text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), utf8(r.caption).c_str());
    for (const auto& [id, text] : buttons) gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonicLabel(text).c_str(), id);
    const size_t def = std::min<size_t>((r.type >> 8) & 0xF, buttons.size() - 1);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), buttons[def].first);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    ModalReply reply = cancelReply(r);
    for (const auto& b : buttons)
        if (b.first == response) reply.code = response;
    return reply;
}

// A Windows pattern list ("*.orv;*.ridu") as GTK patterns matching in any case.
void addPatterns(GtkFileFilter* filter, const std::u16string& patterns) {
    std::string all = utf8(patterns);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string one = all.substr(start, end - start);
        std::string folded;
        for (char c : one) {
            if (std::isalpha(static_cast<unsigned char>(c))) {
                folded += '[';
                folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                folded += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                folded += ']';
            } else if (c != ' ') {
                folded += c;
            }
        }
        if (!folded.empty()) gtk_file_filter_add_pattern(filter, folded.c_str());
        start = end + 1;
    }
}

// The name a save dialog proposes ("Run 3.pdf"), split for the two ways
// GTK's dialog loses it: a folder's path typed and entered goes into that
// folder and empties the name; typed over the base, which the dialog shows
// selected, it leaves the extension alone as the name ("out/.pdf").
struct ProposedName {
    std::string name;
    std::string base;       // before the last dot; empty when there is none to give
    std::string extension;  // after it, or the default extension
};

ProposedName proposedName(const ModalRequest& r) {
    ProposedName p;
    const std::string initial = utf8(r.initialName);
    const size_t slash = initial.find_last_of('/');
    p.name = slash == std::string::npos ? initial : initial.substr(slash + 1);
    const size_t dot = p.name.rfind('.');
    p.base = dot == std::string::npos ? p.name : p.name.substr(0, dot);
    p.extension = dot == std::string::npos || dot == 0 ? utf8(r.defaultExt) : p.name.substr(dot + 1);
    return p;
}

// Going into a folder by its typed path empties the name; the proposed one
// comes back.
void restoreEmptiedName(GtkFileChooser* chooser, gpointer data) {
    const auto* proposed = static_cast<const ProposedName*>(data);
    gchar* now = gtk_file_chooser_get_current_name(chooser);
    const bool emptied = !now || !*now;
    g_free(now);
    if (emptied) gtk_file_chooser_set_current_name(chooser, proposed->name.c_str());
}

// The chosen path with the proposed base given to a name that is nothing
// but the extension (".pdf", ".PDF"; the extension as typed stays); none
// when the name is another or there is no base to give.
std::optional<std::string> withProposedBase(const std::string& path, const ProposedName& proposed) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || proposed.base.empty() || proposed.extension.empty()) return std::nullopt;
    const std::string_view name = std::string_view(path).substr(slash + 1);
    const std::string_view ext = name.empty() ? name : name.substr(1);
    if (name.empty() || name.front() != '.' || ext.size() != proposed.extension.size() ||
        !std::equal(ext.begin(), ext.end(), proposed.extension.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
        return std::nullopt;
    return path.substr(0, slash + 1) + proposed.base + std::string(name);
}

ModalReply GtkBackend::fileDialog(const ModalRequest& r) {
    const bool save = r.kind == ModalKind::saveFile;
    const bool folder = r.kind == ModalKind::browseFolder;
    const GtkFileChooserAction action = folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                        : save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                               : GTK_FILE_CHOOSER_ACTION_OPEN;
    const std::string title = utf8(dialogTitle(r));
    const std::string cancelText = mnemonicLabel(systemText(SystemText::cancel));
    const std::string acceptText = mnemonicLabel(systemText(save     ? SystemText::save
                                                             : folder ? SystemText::select
                                                                      : SystemText::open));
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parentFor(r.owner), action, cancelText.c_str(),
                                                    GTK_RESPONSE_CANCEL, acceptText.c_str(), GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_select_multiple(chooser, r.multiSelect && !save && !folder);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, (r.flags & OFN_OVERWRITEPROMPT) != 0);
    if (!r.initialDir.empty()) gtk_file_chooser_set_current_folder(chooser, utf8(r.initialDir).c_str());
    if (!r.initialName.empty()) {
        const std::string name = utf8(r.initialName);
        if (save) {
            const auto slash = name.find_last_of('/');
            if (slash != std::string::npos) {
                gtk_file_chooser_set_current_folder(chooser, name.substr(0, slash).c_str());
                gtk_file_chooser_set_current_name(chooser, name.substr(slash + 1).c_str());
            } else {
                gtk_file_chooser_set_current_name(chooser, name.c_str());
            }
        } else if (name.front() == '/') {
            gtk_file_chooser_set_filename(chooser, name.c_str());
        }
    }
    for (size_t i = 0; i + 1 < r.filters.size(); i += 2) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, utf8(r.filters[i]).c_str());
        addPatterns(filter, r.filters[i + 1]);
        gtk_file_chooser_add_filter(chooser, filter);
    }
    ProposedName proposed = proposedName(r);
    const gulong keeper =
        save && !proposed.name.empty()
            ? g_signal_connect(chooser, "current-folder-changed", G_CALLBACK(restoreEmptiedName), &proposed)
            : 0;
    ModalReply reply = cancelReply(r);
    while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (save) {
            gchar* chosen = gtk_file_chooser_get_filename(chooser);
            const std::optional<std::string> named = chosen ? withProposedBase(chosen, proposed) : std::nullopt;
            g_free(chosen);
            if (named) {
                // A file of that name is the user's to replace: the dialog
                // shows the name again, and GTK asks when it is saved.
                if ((r.flags & OFN_OVERWRITEPROMPT) && g_file_test(named->c_str(), G_FILE_TEST_EXISTS)) {
                    const size_t slash = named->find_last_of('/');
                    gtk_file_chooser_set_current_folder(chooser, named->substr(0, std::max<size_t>(slash, 1)).c_str());
                    gtk_file_chooser_set_current_name(chooser, named->substr(slash + 1).c_str());
                    continue;
                }
                if (const auto p = checkedPath(named->c_str())) reply.paths.push_back(*p);
                break;
            }
        }
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* l = names; l; l = l->next) {
            if (const auto p = checkedPath(static_cast<const char*>(l->data))) reply.paths.push_back(*p);
            g_free(l->data);
        }
        g_slist_free(names);
        break;
    }
    if (keeper) g_signal_handler_disconnect(chooser, keeper);
    gtk_widget_destroy(dialog);
    return reply;
}

ModalReply GtkBackend::colorDialog(const ModalRequest& r) {
    GtkWidget* dialog = gtk_color_chooser_dialog_new(utf8(r.title).c_str(), parentFor(r.owner));
    GdkRGBA initial{GetRValue(r.initialColor) / 255.0, GetGValue(r.initialColor) / 255.0,
                    GetBValue(r.initialColor) / 255.0, 1.0};
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &initial);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
    ModalReply reply = cancelReply(r);
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
        GdkRGBA c;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &c);
        const auto byte = [](double v) { return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        reply.color = RGB(byte(c.red), byte(c.green), byte(c.blue));
    }
    gtk_widget_destroy(dialog);
    return reply;
}

// A popup menu runs in a loop of its own until it closes; the chosen item's
// command is the answer.
ModalReply GtkBackend::popupMenu(const ModalRequest& r) {
    struct State {
        int chosen = 0;
        bool done = false;
        GMainLoop* loop = nullptr;
    } state;
    state.loop = g_main_loop_new(nullptr, FALSE);
    GtkWidget* menu = gtk_menu_new();
    MenuSource source;
    source.owner = r.owner;
    source.chosen = &state.chosen;
    fillMenu(GTK_MENU_SHELL(menu), r.items, &source, 0);
    releaseHeldKeys();
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer d) {
                         auto* st = static_cast<State*>(d);
                         st->done = true;
                         // The item's own activation comes after the menu closes.
                         g_idle_add(
                             [](gpointer l) -> gboolean {
                                 g_main_loop_quit(static_cast<GMainLoop*>(l));
                                 return G_SOURCE_REMOVE;
                             },
                             st->loop);
                     }),
                     &state);
    GtkWindow* parent = parentFor(r.owner);
    if (parent) gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(parent), nullptr);
    GdkWindow* at = parent ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
    const std::optional<TopLevelInfo> info = parent ? topLevelInfo(GetAncestor(r.owner, GA_ROOT)) : std::nullopt;
    if (at && info) {
        int menuH = 0;
        if (Shown* s = find(GetAncestor(r.owner, GA_ROOT)); s && s->hasMenu)
            gtk_widget_get_preferred_height(s->menubar, nullptr, &menuH);
        GdkRectangle rect{r.at.x - info->client.left, r.at.y - info->client.top + menuH, 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(menu), at, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, gLastPress);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(menu), gLastPress);
    }
    if (gtk_widget_get_visible(menu)) g_main_loop_run(state.loop);
    g_main_loop_unref(state.loop);
    gtk_widget_destroy(menu);
    ModalReply reply = cancelReply(r);
    reply.code = state.chosen;
    return reply;
}

}  // namespace

std::shared_ptr<Backend> makeGtkBackend() {
    if (!gtk_init_check(nullptr, nullptr)) return nullptr;
    return std::make_shared<GtkBackend>();
}

}  // namespace platform
