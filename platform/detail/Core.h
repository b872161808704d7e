#pragma once
// The window system's state, shared by the files that implement the entry
// points. Everything here belongs to the UI thread except what is guarded by
// Core::postMutex (the posted queue, the liveness of windows, UI tasks) and
// Core::globalMutex (global memory), which any thread may touch.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Backend.h"
#include "platform/WindowSystem.h"
#include "platform/WinTypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform::detail {

// Handle values: a running number per kind, shifted, with the kind in the low
// bits, so values of different kinds never meet and none is ever given twice.
enum class HandleKind : uintptr_t {
    window = 1,
    menu = 2,
    accel = 3,
    cursor = 4,
    icon = 5,
    dc = 6,
    bitmap = 7,
    brush = 8,
    global = 9,
    imc = 10,
    pen = 11,
    font = 12,
    enhMetaFile = 13,
    stockObject = 14,  // the number is the GetStockObject index
};
inline constexpr int kKindBits = 4;

template <typename H>
H makeHandle(HandleKind kind, uint64_t number) {
    return reinterpret_cast<H>(static_cast<uintptr_t>((number << kKindBits) | static_cast<uintptr_t>(kind)));
}
template <typename H>
std::optional<uint64_t> handleNumber(H h, HandleKind kind) {
    const auto v = reinterpret_cast<uintptr_t>(h);
    if (v == 0 || (v & ((uintptr_t(1) << kKindBits) - 1)) != static_cast<uintptr_t>(kind)) return std::nullopt;
    return static_cast<uint64_t>(v >> kKindBits);
}

struct ClassInfo {
    std::u16string name;
    std::u16string key;  // ASCII letters folded: class names compare without case
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    int wndExtra = 0;
    bool system = false;  // EDIT, BUTTON, STATIC
};

struct RichEditState;

// The model of a system control (EDIT, BUTTON) kept with its window.
struct ControlState {
    // EDIT
    size_t anchor = 0;
    size_t caret = 0;
    size_t limit = 0x7FFFFFFE;
    bool dragging = false;
    bool focused = false;
    double scrollX = 0;
    // BUTTON
    bool pressed = false;
    WPARAM check = BST_UNCHECKED;
};


// A GDI drawing surface: 32-bit premultiplied pixels (blue, green, red, alpha
// in memory).
struct Pixels {
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    Pixels() = default;
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    ~Pixels();
    static std::shared_ptr<Pixels> make(int width, int height);
};

struct Window {
    uint64_t number = 0;
    HWND hwnd = nullptr;
    std::shared_ptr<ClassInfo> cls;
    WNDPROC proc = nullptr;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;  // child windows only
    HWND owner = nullptr;      // top-level windows only
    uint64_t stacking = 0;     // top-level windows: a higher one lies above a lower one
    SIZE minTrack{};           // top-level windows with a sizing border: the last WM_GETMINMAXINFO's
    RECT rect{};               // parent's client coordinates for children, screen for top-level
    LONG_PTR controlId = 0;
    LONG_PTR userData = 0;
    HINSTANCE instance = nullptr;
    std::vector<LONG_PTR> extra;
    std::vector<Window*> children;  // bottom to top
    bool alive = true;
    bool destroying = false;
    bool sentSizeOnce = false;
    HMENU menu = nullptr;
    // The standard scroll bars' numbers, SB_HORZ then SB_VERT; none until set.
    std::optional<SCROLLINFO> scrollBars[2];

    // Painting: the update region is kept as its bounding rectangle.
    bool hasUpdate = false;
    RECT update{};
    bool eraseNeeded = false;
    bool internalPaint = false;

    std::shared_ptr<Pixels> canvas;  // what DCs of the window draw into
    std::optional<Frame> presented;  // guarded by Core::frameMutex
    bool presentedOpaque = false;    // every pixel of presented has alpha 255 (frameMutex)
    // presented holds B, G, R, A bytes, the screen's own order, rather than
    // R, G, B, A (frameMutex). Only opaque frames are held so.
    bool presentedBgra = false;
    QVSurface surface{};

    bool trackLeave = false;
    std::unique_ptr<ControlState> control;
    std::shared_ptr<RichEditState> richEdit;  // the rich edit model (RichEdit.cpp)
    UINT dpi = 0;  // top-level windows: the DPI the display reported last; 0: the system's

    // WS_EX_LAYERED: the opacity set by SetLayeredWindowAttributes.
    bool layeredSet = false;
    BYTE layeredAlpha = 255;
    COLORREF layeredKey = 0;
    DWORD layeredFlags = 0;

    Window();
    ~Window();
};

struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    HMENU submenu = nullptr;
    std::u16string text;
};
struct Menu {
    bool popup = false;
    bool alive = true;
    std::vector<MenuItem> items;
    HBRUSH background = nullptr;
};

struct Cursor {
    std::optional<Frame> image;
    POINT hotSpot{};
    uintptr_t systemId = 0;
    bool alive = true;
};

// A printer DC's device and document (Printing.cpp).
struct PrinterJob;
// A metafile DC's records and drawing state (EmfWriter.cpp).
struct MetafileRecording;

struct DC {
    enum class Kind { window, memory, printer, metafile };
    Kind kind = Kind::memory;
    HWND window = nullptr;
    bool fromPaint = false;
    std::shared_ptr<Pixels> pixels;  // the window's canvas, or the selected bitmap
    HBITMAP selected = nullptr;      // memory DCs
    HBITMAP stockBitmap = nullptr;   // what a memory DC holds before a bitmap is selected
    cairo_t* cr = nullptr;
    QVCanvasTarget* target = nullptr;
    bool drawn = false;
    HGDIOBJ font = nullptr;  // the selected font of the kinds other than metafile DCs
    int bkMode = OPAQUE;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    std::shared_ptr<PrinterJob> printer;  // printer DCs; cr is the open page's
    std::shared_ptr<MetafileRecording> metafile;  // metafile DCs; no cr, target records
    int savedStates = 0;                          // SaveDC levels of the other kinds
    ~DC();
    void dropContext();
    cairo_t* context();
};

struct Bitmap {
    std::shared_ptr<Pixels> pixels;
    HDC selectedInto = nullptr;
};

struct Brush {
    COLORREF color = 0;
};

struct Pen {
    bool logPen = false;  // made by CreatePen: recorded in its short form
    DWORD style = 0;
    DWORD width = 0;
    UINT brushStyle = 0;
    COLORREF color = 0;
    std::vector<DWORD> dashes;  // PS_USERSTYLE
};

struct GlobalBlock {
    std::vector<uint8_t> bytes;
    int locks = 0;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    uint64_t due = 0;
};

struct QueuedInput {
    MSG msg{};
    int vk = 0;  // key or mouse button whose state the message changes
    bool down = false;
    // A key down: the text the keyboard layout made of it (none: the
    // built-in layout's character).
    std::optional<std::u16string> text;
    // A display's report about the window msg.hwnd (no message): run when
    // retrieval reaches it.
    std::function<void()> action;
};

// The key down last taken from the input queue with its layout text.
struct KeyText {
    MSG msg{};
    std::u16string text;
    bool valid = false;
};

struct ClickRecord {
    UINT downMessage = 0;
    HWND hwnd = nullptr;
    uint64_t time = 0;
    POINT pt{};
    bool valid = false;
    bool displayTime = false;  // time is the display's stamp of the press, not now()
};

struct ImeContext {
    std::u16string composition;
    int cursor = 0;                   // in UTF-16 units of the composition
    std::vector<ImeClause> clauses;   // tile the composition, in order
    std::u16string result;
    COMPOSITIONFORM window{};  // where the composition window goes
};

// Posted messages the UI thread has taken from the shared queue, read from
// `head` on. The spent buffer goes back to the posters on the next take, so
// in the steady state neither side allocates, and no poster ever waits on the
// lock while the allocator grows the queue.
class PostedBatch {
public:
    using iterator = std::vector<MSG>::iterator;
    bool empty() const { return head_ == items_.size(); }
    const MSG& front() const { return items_[head_]; }
    void popFront() { ++head_; }
    iterator begin() { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
    iterator end() { return items_.end(); }
    void erase(iterator it) {
        if (it == begin())
            ++head_;  // a filter that matches the oldest costs no move
        else
            items_.erase(it);
    }
    template <typename Pred>
    void removeIf(Pred pred) {
        items_.erase(std::remove_if(begin(), end(), pred), end());
    }
    // Appends everything in `shared` (the caller holds its lock) and leaves
    // it empty.
    void take(std::vector<MSG>& shared) {
        if (empty()) {
            // A buffer grown by a burst is kept up to a quarter of a million
            // messages (12 MB), so that a busy queue stops reallocating, but
            // not beyond.
            constexpr size_t kKeep = size_t{1} << 18;
            items_.clear();
            if (items_.capacity() > kKeep) items_ = std::vector<MSG>();
            head_ = 0;
            items_.swap(shared);
        } else {
            items_.insert(items_.end(), shared.begin(), shared.end());
            shared.clear();
        }
    }

private:
    std::vector<MSG> items_;
    size_t head_ = 0;
};

struct Core {
    uint64_t generation = 0;  // one per reset: a surface of an earlier reset never reaches a window of this one
    std::thread::id uiThread;
    std::shared_ptr<Backend> backend;

    // Any thread, under postMutex. What a post touches shares a cache line
    // with the lock, and nothing the UI thread writes per message does.
    alignas(64) std::mutex postMutex;
    std::vector<MSG> posted;
    std::vector<uint8_t> windowAlive;  // by window number
    // Raised under postMutex; read without it to notice posts made while
    // looking at the queues.
    std::atomic<uint64_t> postSequence{0};
    bool waitingForEvents = false;
    std::deque<std::function<void()>> uiTasks;
    std::condition_variable uiTaskCv;
    uint64_t uiWakeCount = 0;
    // UI thread: posted messages already moved out of `posted`, oldest first.
    // Taking the whole shared queue at once keeps the UI thread from
    // contending for the lock with every poster on every message.
    alignas(64) PostedBatch postedTaken;

    std::mutex frameMutex;  // Window::presented

    std::mutex globalMutex;
    std::unordered_map<uint64_t, GlobalBlock> globals;
    uint64_t nextGlobal = 1;

    // UI thread.
    std::map<std::u16string, std::shared_ptr<ClassInfo>> classes;
    std::vector<std::unique_ptr<Window>> windows;  // index = number; [0] unused
    // Windows get no WM_PAINT: their update regions are validated as they
    // arise (a headless run whose windows nobody sees).
    bool paintsNothing = false;
    uint64_t nextStacking = 1;  // Window::stacking of the next window raised to the top
    std::deque<QueuedInput> input;
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimerId = 1;

    std::unordered_map<uint64_t, Menu> menus;
    uint64_t nextMenu = 1;
    std::unordered_map<uint64_t, std::vector<ACCEL>> accels;
    uint64_t nextAccel = 1;
    std::unordered_map<uint64_t, Cursor> cursors;
    uint64_t nextCursor = 1;
    std::map<uintptr_t, HCURSOR> systemCursors;
    std::unordered_map<uint64_t, Cursor> icons;
    uint64_t nextIcon = 1;
    std::unordered_map<uint64_t, std::unique_ptr<DC>> dcs;
    uint64_t nextDC = 1;
    std::unordered_map<uint64_t, Bitmap> bitmaps;
    HBITMAP stockBitmap = nullptr;  // what a memory DC holds before a bitmap is selected
    uint64_t nextBitmap = 1;
    std::unordered_map<uint64_t, Brush> brushes;
    uint64_t nextBrush = 4;  // above the system colour indices a class background may name
    std::unordered_map<uint64_t, ImeContext> imcs;  // by window number
    std::unordered_map<uint64_t, Pen> pens;
    uint64_t nextPen = 1;
    std::unordered_map<uint64_t, LOGFONTW> fonts;
    uint64_t nextFont = 1;
    std::optional<Frame> executableIcon;  // what ExtractIconExW finds in the program's own file
    // Closed metafiles: their bytes, header first.
    std::unordered_map<uint64_t, std::shared_ptr<const std::vector<uint8_t>>> enhMetaFiles;
    uint64_t nextEnhMetaFile = 1;

    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    POINT cursorPos{};
    HWND mouseWindow = nullptr;  // window under the pointer at the last mouse input
    std::array<BYTE, 256> keyState{};       // as of processed input
    std::array<BYTE, 256> asyncKeyState{};  // as of injected input
    ClickRecord lastClick;
    KeyText keyText;
    // While a display's report about a window is applied, the change it
    // reports (the window's placement, or which window is active) the backend
    // knows already.
    bool backendReporting = false;
    HWND reportedWindow = nullptr;

    MSG lastMessage{};
    Delivery lastDelivery = Delivery::posted;
    int depth = 0;
    std::function<void(const TraceEvent&)> trace;

    // Clipboard.
    HWND clipboardOwner = nullptr;
    bool clipboardOpen = false;
    bool clipboardChanged = false;
    std::vector<std::pair<UINT, HGLOBAL>> clipboard;
    std::map<std::u16string, UINT> registeredFormats;  // folded name → id
    std::map<UINT, std::u16string> formatNames;
    UINT nextFormat = 0xC000;
    DWORD clipboardSequence = 1;

    DWORD commDlgError = 0;
    bool dpiAware = false;

    // While TrackPopupMenu waits for the display's choice (innermost last):
    // the menu shown, its owner, and the submenus announced as they opened.
    struct TrackedMenu {
        HMENU menu = nullptr;
        HWND owner = nullptr;
        std::vector<HMENU> announced;
    };
    std::vector<TrackedMenu> trackedMenus;
};

Core& core();
// Replaces the window system by a fresh one on the calling thread; the caller
// holds the window system's creation lock.
void installCoreLocked(std::shared_ptr<Backend> backend);
bool onUIThread();
// Sets ERROR_WINDOW_OF_OTHER_THREAD and returns false off the UI thread.
bool requireUIThread();
void setLastError(DWORD error);

Window* window(HWND hwnd);  // live windows only; sets ERROR_INVALID_WINDOW_HANDLE otherwise
Window* windowQuiet(HWND hwnd);
Menu* menu(HMENU h);
DC* dc(HDC h);
HDC newDC(std::unique_ptr<DC> dc);

uint64_t now();
std::u16string foldClassName(std::u16string_view name);
std::u16string fromWide(LPCWSTR text);  // null gives the empty text

// Non-client insets of a style: left, top, right, bottom.
RECT nonClientInsets(DWORD style, DWORD exStyle, bool menu);
// Client area in the window's own coordinates.
RECT clientRect(const Window& w);
// Client origin in screen coordinates.
POINT clientOriginOnScreen(const Window& w);
bool isVisibleOnScreen(const Window& w);  // it and all its ancestors are visible
// Empties the window's update region as a paint would, without painting.
void validateWithoutPaint(Window& w);
Window* topLevel(Window* w);
// The DPI a window answers: its top-level window's, the system's until the
// display has reported another.
UINT windowDpi(const Window& w);
// The deepest visible, enabled window at a screen point (its client area only
// when clientOnly). Within `within` (a top-level window) when given and the
// point lies on it: the display said the point is that window's.
Window* windowAtPoint(POINT screen, bool clientOnly, Window* within = nullptr);
// Top-level windows from the bottom of the stack to the top.
std::vector<Window*> stackedTopLevelWindows();
// A top-level window goes to the top of the stack, the windows it owns above it.
void raiseTopLevel(Window& w);
int copyWindowText(const std::u16string& text, LPWSTR buffer, int maxCount);

LRESULT callProc(Window* w, WNDPROC proc, UINT msg, WPARAM wParam, LPARAM lParam, Delivery delivery);
LRESULT send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
void traceModal(const ModalRequest& request, const ModalReply& reply);
// Asks the backend; a reply that does not fit the request becomes the cancelling one.
ModalReply ask(ModalRequest& request);

void invalidate(Window* w, const RECT* rect, bool erase, bool children);
void destroyPixels(Window& w);
void purgeWindowState(Window& w);  // timers, queued messages, focus, capture (no messages)

// Menus as records for a modal request.
std::vector<MenuItemRecord> menuRecords(HMENU h, int depth = 0);
// What the default window procedure makes of Alt with a letter: whether the
// character is the "&" letter of an item of the menu bar of w's top level
// (WM_SYSCHAR then asks for the menu by WM_SYSCOMMAND, SC_KEYMENU), and
// opening that item's menu through the backend.
bool menuKeyOpens(Window* w, WPARAM ch);
void openMenuByKey(Window* w, LPARAM ch);

// Controls.
void registerSystemClasses();
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT richEditProc(HWND, UINT, WPARAM, LPARAM);

// Painting helpers shared with the controls.
COLORREF brushColor(HBRUSH brush, bool* ok);
void fillPixels(Pixels& px, const RECT& r, COLORREF color);
void presentCanvas(Window& w);
// The swap chain surface's frame receiver (QVSurface::showFrame).
int32_t surfaceShowFrame(void* context, const uint8_t* rgba, int32_t width, int32_t height);

// Global memory blocks as bytes (for the clipboard and drops).
std::optional<std::string> globalBytes(HGLOBAL mem);
HGLOBAL globalFromBytes(std::string_view bytes);

// The text controls' side of the clipboard: puts text as CF_UNICODETEXT
// (owned by hwnd), and reads it back up to its terminator; a control that
// takes one line only keeps what comes before the first line break.
void putClipboardText(HWND hwnd, const std::u16string& text);
std::u16string clipboardTextForControl(HWND hwnd, bool multiline);

// Metafile DCs (EmfWriter.cpp): selecting an object records it, deleting
// one drops it from every metafile that recorded it; the DC's canvas target
// hands the native canvas's calls to the recording; the reference device's
// numbers answer GetDeviceCaps.
HGDIOBJ metafileSelectObject(HDC hdc, DC& d, HGDIOBJ object);
void metafileObjectDeleted(HGDIOBJ object);
// The index of a stock font GetStockObject handed out (10 to 17), or −1.
int stockFontIndex(HGDIOBJ object);
QVCanvasTarget* metafileCanvasTarget(HDC hdc, DC& d);
void metafileSetBkMode(DC& d, int mode);
void metafileSetTextColor(DC& d, COLORREF color);
int metafileDeviceCaps(const DC& d, int index);
// A metafile's bytes; null for a handle that names none.
std::shared_ptr<const std::vector<uint8_t>> enhMetaFileData(HENHMETAFILE metafile);
// A metafile handle for bytes as they came, unchecked: what another program
// put on the clipboard is handed on as it is, and whoever reads it checks it.
HENHMETAFILE enhMetaFileFromBytes(std::string_view bytes);

// Whether the backend is to hear of a change of a window's placement or of
// the active window (null: none): not when it reported that change itself.
inline bool tellBackend(HWND hwnd) {
    const Core& c = core();
    return !c.backendReporting || c.reportedWindow != hwnd;
}

// Input state.
WPARAM mouseKeyFlags();
void resetInputState();

}  // namespace platform::detail
