#pragma once
// What a display adds to the window system. The core (WindowSystem) does
// everything the window procedures see: procedures, queues, painting, focus,
// capture, menus as data, controls. A backend shows windows, keeps the
// clock, wakes a waiting GetMessageW, feeds real input into the core's queue
// (platform::WindowSystem::inject*), answers modal requests, shows cursors,
// bridges the clipboard, reports screen metrics and places the input method.
//
// The headless backend serves tests, dumps and scenario runs; a display
// backend will implement the same interface, callers unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/WinTypes.h"

namespace platform {

struct ScreenMetrics {
    UINT dpi = 96;
    int width = 1920;
    int height = 1080;
    RECT workArea{0, 0, 1920, 1040};
    // All monitors together; empty: the primary screen alone.
    RECT virtualScreen{0, 0, 0, 0};
};

// One item of a menu as a modal request shows it.
struct MenuItemRecord {
    UINT id = 0;  // 0 for separators and submenus
    std::u16string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuItemRecord> submenu;  // non-empty for a submenu item
    bool isSubmenu = false;
    // A submenu item's menu: what a display names when it opens it
    // (platform::menuOpening).
    HMENU handle = nullptr;
};

enum class ModalKind { menu, messageBox, openFile, saveFile, chooseColor, browseFolder, print };
const char* toString(ModalKind kind);

struct ModalRequest {
    ModalKind kind = ModalKind::messageBox;
    HWND owner = nullptr;
    // menu
    std::vector<MenuItemRecord> items;
    POINT at{};
    // message box
    std::u16string text;
    std::u16string caption;
    UINT type = 0;
    // file dialogs
    std::u16string title;
    std::u16string initialDir;
    std::u16string initialName;
    std::vector<std::u16string> filters;  // description, pattern, description, pattern…
    bool multiSelect = false;
    std::u16string defaultExt;  // without the dot; added to a chosen name that has none
    DWORD flags = 0;            // the caller's OFN_ flags, as the dialog would honour them
    // colour
    COLORREF initialColor = 0;
    // print dialog (flags above are its PD_ flags)
    int minPage = 0;
    int maxPage = 0;
    int copies = 1;
};

struct ModalReply {
    // menu: the chosen command (0 none); message box: the button (IDOK …).
    int code = 0;
    // file dialogs: the chosen paths; folder browser: the chosen folder (empty: cancelled).
    std::vector<std::u16string> paths;
    // colour: the chosen colour, none when cancelled.
    std::optional<COLORREF> color;
    // print dialog (code non-zero: print): the printer, copies and the page
    // range when one was chosen.
    std::u16string printer;
    int copies = 1;
    std::optional<std::pair<int, int>> pages;
};

// The answer of a request nobody answered: no menu command, the message box's
// cancelling button (IDOK when OK is its only button, IDNO for Yes/No,
// IDABORT for Abort/Retry/Ignore), no paths, no colour.
ModalReply cancelReply(const ModalRequest& request);

// Whether a reply answers the request: a menu command that is an enabled item
// of the menu (or 0), a button the message box has, at most one path unless
// several may be chosen (all in one folder), a printer with at least one
// copy and a page range inside the dialog's. The window system replaces a
// reply that does not fit by the cancelling one.
bool replyFits(const ModalRequest& request, const ModalReply& reply);

// Clipboard contents as formats and their bytes.
struct ClipboardFormatData {
    UINT format = 0;
    std::string bytes;
};
struct ClipboardSnapshot {
    std::vector<ClipboardFormatData> formats;
    // Names of registered formats used in `formats`, so another process can map them.
    std::vector<std::pair<UINT, std::u16string>> formatNames;
};

// Pixels a display shows a window from, lent to the window system to write a
// frame into: rows of 32-bit words 0xFFRRGGBB (B, G, R and 255 bytes on a
// little-endian machine), strideBytes apart.
struct FrameTarget {
    uint32_t* pixels = nullptr;
    size_t strideBytes = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Milliseconds since the backend started.
    virtual uint64_t nowMs() = 0;
    // Sleep on the backend's clock.
    virtual void sleep(uint64_t ms) = 0;
    // Called by GetMessageW on the UI thread when nothing is ready: returns
    // once wake() has been called (or at once if it was called since the last
    // wait), or once the clock reaches untilMs when one is given.
    virtual void waitForEvents(std::optional<uint64_t> untilMs) = 0;
    // Any thread: a message was posted.
    virtual void wake() = 0;

    virtual ScreenMetrics screen() = 0;

    // Whether a person can see and use the windows (a display backend); the
    // headless backend answers from scripts only.
    virtual bool interactive() const { return false; }

    // A top-level window became visible or hidden, or was destroyed.
    virtual void windowVisibilityChanged(HWND /*hwnd*/, bool /*visible*/) {}
    virtual void windowDestroyed(HWND /*hwnd*/) {}
    // A window's shown frame changed (after EndPaint or a swap chain's present).
    virtual void framePresented(HWND /*hwnd*/) {}
    // Where the next frame of width × height pixels of a top-level window
    // without visible child windows may be written straight into what the
    // display shows: the window system then writes every pixel of it, over
    // white, and calls framePresented, which puts the target up as written;
    // only after that does it store the frame. None: the frame is stored
    // first and framePresented composes the window from it.
    virtual std::optional<FrameTarget> frameTarget(HWND /*hwnd*/, int32_t /*width*/, int32_t /*height*/) {
        return std::nullopt;
    }

    // Menus, message boxes and dialogs: the request, answered before return.
    virtual ModalReply runModal(const ModalRequest& request) = 0;

    virtual void setCursor(HCURSOR /*cursor*/) {}

    // MessageBeep of the given kind.
    virtual void beep(UINT /*type*/) {}

    // The clipboard was closed after a change.
    virtual void clipboardChanged(const ClipboardSnapshot& /*contents*/) {}
    // Contents another program put on the clipboard since our last change,
    // read when the clipboard is opened; nothing when ours are current.
    virtual std::optional<ClipboardSnapshot> externalClipboard() { return std::nullopt; }

    // Where the input method's candidate window should appear: below the
    // line of lineHeight pixels whose top is at pt (client point of hwnd).
    virtual void imeSetCompositionPoint(HWND /*hwnd*/, POINT /*pt*/, int /*lineHeight*/) {}

    // The program changed a top-level window: its rectangle (screen
    // coordinates, non-client insets included: SetWindowPos, MoveWindow,
    // maximising), its title, its menu bar (SetMenu, DrawMenuBar; the items
    // as they stand, empty for none), whether it takes input, or which of
    // them is active (null: none). What the backend itself reported through
    // the inject entries is not told back.
    virtual void windowRectChanged(HWND /*hwnd*/, const RECT& /*rect*/) {}
    virtual void windowTitleChanged(HWND /*hwnd*/, const std::u16string& /*title*/) {}
    virtual void menuBarChanged(HWND /*hwnd*/, const std::vector<MenuItemRecord>& /*items*/) {}
    virtual void windowEnabledChanged(HWND /*hwnd*/, bool /*enabled*/) {}
    virtual void windowActivated(HWND /*hwnd*/) {}

    // UI thread, without blocking: takes what the display has for us (input,
    // exposes) so that a PeekMessageW loop or a busy queue still sees it.
    virtual void pollEvents() {}
    // UI thread, while it waits for workers (waitOnUIThread) with an
    // interactive backend: waits like waitForEvents without a due time,
    // answering exposes meanwhile; input it takes waits in the queue.
    virtual void serviceWhileBlocked() {}

    // The window procedure asked for a pull-down menu of hwnd's menu bar to
    // open, as Alt with its mnemonic does (WM_SYSCOMMAND, SC_KEYMENU): the
    // item at that position of the bar the backend was last told of.
    virtual void openMenuBarItem(HWND /*hwnd*/, int /*index*/) {}
};

}  // namespace platform
