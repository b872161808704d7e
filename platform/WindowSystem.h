#pragma once
// The window system as a whole: which backend serves it, which thread is the
// UI thread, the entry through which a backend feeds real input, tasks other
// threads hand to the UI thread, the message trace, and the pixels windows
// show. The Windows entry points themselves are in Win32.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "native/QVNative.h"
#include "platform/Backend.h"
#include "platform/WinTypes.h"

namespace platform {

// Makes the calling thread the UI thread and starts over with the backend
// (the headless one when null): every window, class, menu, timer, queued
// message and handle of before is forgotten without messages. Start-up calls
// it once; tests call it for a fresh window system.
void resetWindowSystem(std::shared_ptr<Backend> backend = nullptr);
Backend& backend();
bool isUIThread();

// ----- Real input, in screen coordinates, UI thread (backends and the test driver) -----

// A display names the top-level window it delivered a pointer event to
// (`top`): where windows of ours overlap, the point is that window's, however
// the window system stacks them. Without it the topmost window of ours there
// takes the event.
enum class MouseButton { left, right, middle };
void injectMouseMove(POINT screen, HWND top = nullptr);
void injectMouseButton(MouseButton button, bool down, POINT screen, HWND top = nullptr);
// The same, with the time the display stamped the press with (milliseconds,
// wrapping at 2^32): two presses make a double-click by the person's timing,
// however late a busy program gets to the second.
void injectMouseButton(MouseButton button, bool down, POINT screen, HWND top, uint32_t displayTimeMs);
void injectMouseWheel(POINT screen, int delta, bool horizontal = false, HWND top = nullptr);
void injectKey(int virtualKey, bool down);
// One UTF-16 unit of typed text (a key event that TranslateMessage turns into WM_CHAR).
void injectTextUnit(char16_t unit);
// One clause of a composition: UTF-16 units [start, end) and their ATTR_ value.
struct ImeClause {
    int start = 0;
    int end = 0;
    BYTE attribute = ATTR_INPUT;
    bool operator==(const ImeClause&) const = default;
};
// The input method's composition at the focus window: an empty text ends it.
// Without a cursor and clauses the cursor is at the end and the whole text is
// one ATTR_INPUT clause. Clauses that do not tile the text are mended: gaps
// become ATTR_INPUT clauses, overlaps and out-of-range ends are clipped.
void injectImeComposition(const std::u16string& text);
void injectImeComposition(const std::u16string& text, int cursor, const std::vector<ImeClause>& clauses);
// The input method commits text to the focus window.
void injectImeResult(const std::u16string& text);
// Files dropped at a screen point: WM_DROPFILES is posted to the window under
// it that accepts files (itself or an ancestor). False when none does.
bool injectDrop(POINT screen, const std::vector<std::u16string>& paths, HWND top = nullptr);
// Whether files dropped at the screen point would reach a window that
// accepts them, as injectDrop finds it: what a drag over the point is told.
bool acceptsDropAt(POINT screen, HWND top = nullptr);

// A key with the text the keyboard layout made of it: the WM_CHAR that
// TranslateMessage posts for the key down carries that text, unit by unit,
// instead of what the built-in US layout would give. An empty text, or one
// that is not a short, well-formed UTF-16 text without U+0000, gives no
// character.
void injectKey(int virtualKey, bool down, const std::u16string& text);

// What a display reports of its windows. Like input, each entry waits in the
// queue and takes effect when the message retrieval reaches it, in order with
// the input around it.
enum class WindowShowState { normal, minimized, maximized };
// The user moved, sized, minimised, maximised or restored a top-level window;
// the rectangle in screen coordinates with the non-client insets. The window
// gets WM_SIZE and WM_MOVE as for SetWindowPos (SIZE_MINIMIZED when minimised,
// SIZE_MAXIMIZED when maximised).
void injectWindowPlacement(HWND hwnd, const RECT& rect, WindowShowState state);
// The user asked to close a top-level window: it gets WM_CLOSE (not when it
// is disabled, as a modal dialog's owner is).
void injectClose(HWND hwnd);
// The user activated a top-level window (null: another program's).
void injectActivate(HWND hwnd);
// The window came onto a monitor of another DPI, or its monitor's DPI
// changed: from then on it and its children answer that DPI (GetDpiForWindow;
// their frames and scroll bars scale with it), and they are told as Windows
// tells a per-monitor aware window: each child gets WM_DPICHANGED_BEFOREPARENT
// (children before their parents), the top-level window WM_DPICHANGED (the
// DPI in both words of wParam, lParam pointing to the suggested rectangle in
// screen coordinates with the non-client insets, which the window may move
// itself to), then each child WM_DPICHANGED_AFTERPARENT (parents first).
// Nothing for a child window, a DPI of 0, or the DPI the window has already.
void injectDpiChange(HWND top, UINT dpi, const RECT& suggested);
// The pointer left every window of ours: WM_MOUSELEAVE for the window that
// tracks it.
void injectMouseLeave();

// A menu the display shows is opening under the person's hand: a pull-down
// of hwnd's menu bar, or a submenu of the popup menu TrackPopupMenu shows for
// hwnd. The window gets WM_INITMENUPOPUP for it (its position in the menu
// above it in lParam), as Windows sends it while its menu loop runs, and the
// menu's items as they stand afterwards are the answer (check marks, greyed
// items, items added or removed). None, and no message, when the menu is not
// one of hwnd's menus (or is gone, or the window is); UI thread only.
// TrackPopupMenu does not announce again, once the choice is made, a submenu
// announced this way.
std::optional<std::vector<MenuItemRecord>> menuOpening(HWND hwnd, HMENU menu);

// What a display backend needs of a top-level window to show it.
struct TopLevelInfo {
    std::u16string title;
    RECT rect{};    // screen, non-client insets included
    RECT client{};  // the client area on the screen
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    // WS_EX_LAYERED at opacity 0: the window takes input the window system
    // routes to it but shows nothing, so a display has nothing to put up.
    bool clear = false;
    // A window with a sizing border: the smallest outer size the person may
    // give it, as the window last answered WM_GETMINMAXINFO (0 × 0: none).
    SIZE minTrack{};
};
// UI thread: none for a handle that is not a live top-level window.
std::optional<TopLevelInfo> topLevelInfo(HWND hwnd);
// UI thread: the client area of a window in its top-level window's client
// coordinates; none when the window is not shown (it or an ancestor hidden).
std::optional<RECT> clientRectInTopLevel(HWND hwnd);

// The DROPFILES block for a list of paths (UTF-16, the names' layout that
// dropped files use), as global memory; null when it cannot be made.
HGLOBAL makeDropFilesBlock(const std::vector<std::u16string>& paths, POINT pt, bool nonClient = false);

// ----- Work handed to the UI thread ---------------------------------------------------------------

// Any thread: the task runs on the UI thread the next time it takes messages
// (GetMessageW, PeekMessageW) or waits in waitOnUIThread.
void postUITask(std::function<void()> task);
// UI thread: runs the tasks posted so far; returns how many ran.
size_t runPendingUITasks();
// UI thread: runs posted tasks as they come until done() holds. done() is
// asked after every task and whenever wakeUIThread() is called.
void waitOnUIThread(const std::function<bool()>& done);
// Any thread: makes waitOnUIThread and a waiting GetMessageW look again.
void wakeUIThread();

// ----- Message trace -------------------------------------------------------------------------------

enum class Delivery { sent, posted, input };
const char* toString(Delivery delivery);

struct TraceEvent {
    enum class Type { delivered, returned, modal };
    Type type = Type::delivered;
    uint64_t timeMs = 0;
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    Delivery delivery = Delivery::sent;
    LRESULT result = 0;               // returned
    const ModalRequest* request = nullptr;  // modal
    const ModalReply* reply = nullptr;      // modal
    int depth = 0;                    // nesting of window procedures
};
// Called on the UI thread for every message handed to a window procedure,
// its result, and every modal request with its reply. Null turns it off.
void setMessageTrace(std::function<void(const TraceEvent&)> trace);

// The message's name ("WM_PAINT", "WM_APP+3", "0x1234").
std::string messageName(UINT message);

// ----- Pixels -------------------------------------------------------------------------------------

// RGBA, rows from the top, no padding.
struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The surface a swap chain of the window presents into; valid for the life of
// the process (a destroyed window's surface refuses frames). Null for a
// handle that is not a window.
const QVSurface* windowSurface(HWND hwnd);
// What the window shows now (its last presented frame), without children.
std::optional<Frame> presentedFrame(HWND hwnd);
// What the screen shows of the window's client area: its last presented frame
// with the last frames of its visible children over it, nothing repainted.
// Parts no window has shown stay transparent.
std::optional<Frame> captureWindow(HWND hwnd);
// What captureWindow shows in a rectangle of the window's client area (cut
// to it), composed for that rectangle alone: a display redraws what changed
// without composing the whole window. None when nothing of it is left.
std::optional<Frame> captureWindowRect(HWND hwnd, const RECT& rect);
// What captureWindowRect shows there, over white (as a screen without alpha
// shows it), written straight into 32-bit pixels 0xFFRRGGBB: dst is the
// client area's top left pixel, strideBytes a row's length; only the
// rectangle (cut to the client area) is written. False when nothing of it
// is left.
bool captureWindowRectOverWhite(HWND hwnd, const RECT& rect, uint32_t* dst, size_t strideBytes);

// The 2-D canvas target behind a device context, for drawing with the
// native canvas (qvGdipGraphicsFromHDC). Drawing through it counts as drawing
// on the DC. Null for a DC without pixels.
QVCanvasTarget* canvasTargetOfDC(HDC hdc);

// Cursors and icons from RGBA pixels (32 x 32 and the like).
HCURSOR createCursorFromRGBA(const uint8_t* rgba, int32_t width, int32_t height, int32_t hotX, int32_t hotY);
HICON createIconFromRGBA(const uint8_t* rgba, int32_t width, int32_t height);
// The icon the program's executable carries (ExtractIconExW hands out copies);
// set once at start-up from the program's own resources. Empty pixels clear it.
void setExecutableIcon(const uint8_t* rgba, int32_t width, int32_t height);
struct CursorImage {
    Frame image;
    POINT hotSpot{};
    uintptr_t systemId = 0;  // IDC_… for the system's own cursors, else 0
};
std::optional<CursorImage> cursorImage(HCURSOR cursor);

// ----- Printing -----------------------------------------------------------------------------------

// The printer name that stands for writing PDF files (CreateDCW, StartDocW).
inline constexpr char16_t kPrintToPdfPrinter[] = u"Microsoft Print to PDF";
// The arguments that hand a finished PDF to a CUPS printer, program first:
// each value is one argument of its own, so no shell ever reads them.
std::vector<std::string> printJobCommand(const std::string& printer, int copies, const std::string& title,
                                         const std::string& file);

// Global memory limit of one block.
inline constexpr SIZE_T kMaxGlobalBytes = SIZE_T(1) << 30;

}  // namespace platform
