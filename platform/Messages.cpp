// Messages: send, post, the queue and its retrieval order, dispatch, key
// translation, timers, real input, focus, activation, capture, key state,
// tasks for the UI thread, the trace and the default window procedure.

#include <atomic>
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include <unistd.h>

#include "platform/Win32.h"
#include "platform/detail/Core.h"

namespace platform::detail {

namespace {

// Counts a post; true when the UI thread waits and must be woken. Callers
// hold Core::postMutex. Only they write the sequence, so a plain store serves
// where a locked add would lengthen the lock. The first poster to find the UI
// thread waiting wakes it, the rest need not: the backend keeps a wake until
// the next wait.
bool notePost(Core& c) {
    c.postSequence.store(c.postSequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return std::exchange(c.waitingForEvents, false);
}

// Counts one level of procedure nesting for as long as it lives. Lowering the count in the
// destructor keeps it balanced even when the procedure throws.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

// The backend to wake after a post, taken under Core::postMutex. Once the
// lock is released the UI thread may see the post, finish, and a reset may
// free the Core: a poster touches nothing of it after unlocking.
std::shared_ptr<Backend> backendToWake(Core& c, bool waiting) { return waiting ? c.backend : nullptr; }

// A null pointer means the UI thread was not waiting. The shared pointer keeps the backend alive
// through the call even if the Core has gone by then.
void wake(const std::shared_ptr<Backend>& backend) {
    if (backend) backend->wake();
}

// With lo and hi both zero there is no range; lo 0 with hi 0x10 is still one and lets 0 to 0x10
// through. A null hwnd takes everything, -1 takes just the messages without a window, and a real
// handle takes that window and its descendants.
bool matchesFilter(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (lo != 0 || hi != 0) {
        if (m.message < lo || m.message > hi) return false;
    }
    if (!hwnd) return true;
    if (reinterpret_cast<intptr_t>(hwnd) == -1) return m.hwnd == nullptr;
    if (m.hwnd == hwnd) return true;
    return m.hwnd && IsChild(hwnd, m.hwnd);
}

// The same range rule as matchesFilter, for paint and timer messages, which are made on demand and
// so can be ruled out before looking for one.
bool inRange(UINT message, UINT lo, UINT hi) { return (lo == 0 && hi == 0) || (message >= lo && message <= hi); }

// The filter for paint messages. These always have a window, so -1, which asks for messages
// without one, matches none.
bool windowMatches(HWND target, HWND hwnd) {
    if (!hwnd) return true;
    if (reinterpret_cast<intptr_t>(hwnd) == -1) return false;
    return target == hwnd || IsChild(hwnd, target);
}

// Windows needing paint, parents before children, top-level windows in the
// order they were made.
Window* findPaintWindow(Window* w, HWND hwnd) {
    // An invisible window hides its whole subtree, so its children are not looked at even when
    // they have something to paint.
    if (!(w->style & WS_VISIBLE)) return nullptr;
    if ((w->hasUpdate || w->internalPaint) && windowMatches(w->hwnd, hwnd)) return w;
    for (Window* k : w->children)
        if (Window* p = findPaintWindow(k, hwnd)) return p;
    return nullptr;
}

Window* nextPaintWindow(HWND hwnd) {
    for (auto& w : core().windows)
        if (w && w->alive && !w->parent)
            while (Window* p = findPaintWindow(w.get(), hwnd)) {
                // When nothing is to be painted, the window is validated instead and the search
                // starts again from the same top level. The loop ends because validateWithoutPaint
                // must leave the window with neither hasUpdate nor internalPaint set.
                if (!core().paintsNothing) return p;
                validateWithoutPaint(*p);
            }
    return nullptr;
}

// Bit 0x80 of a state byte means down, bit 0x01 is the toggle that Caps Lock and its like use.
// Serves both the state that follows messages and the one that follows the hardware.
void applyKeyState(std::array<BYTE, 256>& state, int vk, bool down) {
    auto set = [&](int k) {
        if (k <= 0 || k > 255) return;
        BYTE& s = state[static_cast<size_t>(k)];
        if (down) {
            // The toggle flips on the way from up to down only, so key repeat leaves it alone.
            // From 0x00, a press gives 0x81, a repeat 0x81, the release 0x01, the next press 0x80
            // and its release 0x00.
            if (!(s & 0x80)) s ^= 0x01;
            s |= 0x80;
        } else {
            s &= static_cast<BYTE>(~0x80);
        }
    };
    set(vk);
    // Keeps the general and the sided modifier keys in step: a general key counts as the left one,
    // and either side also sets the general key, which is what most callers ask for.
    switch (vk) {
        case VK_SHIFT: set(VK_LSHIFT); break;
        case VK_CONTROL: set(VK_LCONTROL); break;
        case VK_MENU: set(VK_LMENU); break;
        case VK_LSHIFT:
        case VK_RSHIFT: set(VK_SHIFT); break;
        case VK_LCONTROL:
        case VK_RCONTROL: set(VK_CONTROL); break;
        case VK_LMENU:
        case VK_RMENU: set(VK_MENU); break;
        default: break;
    }
}

bool isMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
// A double click replaces the second press, so it has to count as a press too, or it would not
// activate its window.
bool isButtonDown(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
           m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

void activate(HWND hwnd, WORD how);

// What taking a message of real input from the queue does besides returning
// it: the key state follows it, the pointer's window changes (ending hover
// tracking), a press activates the window's top level, and the window under
// the pointer chooses the cursor.
void processInput(const QueuedInput& in) {
    Core& c = core();
    // vk is 0 for input that changes no key, such as moves, wheel turns and typed text units.
    // Mouse buttons do carry one.
    if (in.vk) applyKeyState(c.keyState, in.vk, in.down);
    const UINT m = in.msg.message;
    // The text is stored with its message so that TranslateMessage can tell whether it was handed
    // this very key press. A key that came without text makes the record invalid, which selects
    // the built-in character table.
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) c.keyText = KeyText{in.msg, in.text.value_or(u""), in.text.has_value()};
    if (!isMouseMessage(m)) return;
    // A wheel turn does not count as the pointer entering a window, so hover tracking is left as
    // it was.
    if (m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL && c.mouseWindow != in.msg.hwnd) {
        if (Window* old = windowQuiet(c.mouseWindow); old && old->trackLeave) {
            // Tracking is good for one message: the flag goes before the post, and the window has
            // to call TrackMouseEvent again for the next.
            old->trackLeave = false;
            PostMessageW(old->hwnd, WM_MOUSELEAVE, 0, 0);
        }
        c.mouseWindow = in.msg.hwnd;
    }
    // The window may have been destroyed while its input waited in the queue.
    Window* w = windowQuiet(in.msg.hwnd);
    if (!w) return;
    if (isButtonDown(m)) {
        Window* top = topLevel(w);
        // Activation sends messages whose procedures may destroy the pressed window or take the
        // capture, which is why both are tested after it and not before.
        if (c.active != top->hwnd && !(top->exStyle & WS_EX_NOACTIVATE)) activate(top->hwnd, WA_CLICKACTIVE);
    }
    if (w->alive && !c.capture && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL)
        send(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w->hwnd), MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(m)));
}

// Looks in a fixed order: posted messages, input, quit, paint, timers. Returns false when none
// fits the filter. Without remove, a message found stays where it is and input has no effect on
// the key state yet; tasks and display reports met on the way are run all the same.
bool peekInternal(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
    Core& c = core();
    // Moves what has been posted into postedTaken, which is then read without the lock. The shared
    // queue itself is guarded, so this has to be called under postMutex.
    const auto takePosted = [&c] { c.postedTaken.take(c.posted); };
    // Messages taken earlier go first and need no lock; the shared queue and
    // the tasks are looked at again once they are used up.
    if (!c.postedTaken.empty() && !hwnd && lo == 0 && hi == 0) {
        *out = c.postedTaken.front();
        // A post records no position; the message gets the cursor's position at the time it is
        // looked at.
        out->pt = c.cursorPos;
        if (remove) c.postedTaken.popFront();
        c.lastDelivery = Delivery::posted;
        return true;
    }
    bool tasksWaiting;
    {
        std::lock_guard lock(c.postMutex);
        tasksWaiting = !c.uiTasks.empty();
        if (!tasksWaiting) takePosted();
    }
    if (tasksWaiting) {
        // Called with the lock released, since runPendingUITasks takes the same lock. Posted
        // messages are taken after it so that this look already finds what the tasks posted.
        runPendingUITasks();  // what they post counts already
        std::lock_guard lock(c.postMutex);
        takePosted();
    }
    // A filtered look may take a message from the middle; those it passes over keep their order
    // for a later look.
    for (auto it = c.postedTaken.begin(); it != c.postedTaken.end(); ++it) {
        if (!matchesFilter(*it, hwnd, lo, hi)) continue;
        *out = *it;
        out->pt = c.cursorPos;
        if (remove) c.postedTaken.erase(it);
        c.lastDelivery = Delivery::posted;
        return true;
    }
    // A display's report runs when an unfiltered look reaches it in order
    // with the input around it; it may send messages, whose procedures may
    // look at the queue, and post some, so it leaves the queue before it runs
    // and the look starts over after it.
    for (auto it = c.input.begin(); it != c.input.end(); ++it) {
        if (it->action) {
            // A filtered look passes over the report and leaves it in its place, so it may return
            // input that came after it.
            if (hwnd || lo != 0 || hi != 0) continue;
            const std::function<void()> action = std::move(it->action);
            const HWND subject = it->msg.hwnd;
            c.input.erase(it);
            // The earlier values are put back afterwards because reports can nest: a procedure
            // called from one report may look at the queue and so run the next.
            const bool outer = c.backendReporting;
            const HWND outerWindow = c.reportedWindow;
            c.backendReporting = true;
            c.reportedWindow = subject;
            action();
            c.backendReporting = outer;
            c.reportedWindow = outerWindow;
            return peekInternal(out, hwnd, lo, hi, remove);
        }
        if (!matchesFilter(it->msg, hwnd, lo, hi)) continue;
        // Copied because the entry is erased before processInput runs. That order matters:
        // processInput sends messages, and a procedure that looks at the queue must not find the
        // same input again.
        const QueuedInput in = *it;
        *out = in.msg;
        c.lastDelivery = Delivery::input;
        if (remove) {
            c.input.erase(it);
            processInput(in);
        }
        return true;
    }
    // Quit is a flag and not a queue entry, so it comes after the posted messages and input that
    // fit the filter. It is itself returned whatever the filter says, and stays pending until a
    // look removes it.
    if (c.quitPosted) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(c.quitCode), 0, static_cast<DWORD>(now()), c.cursorPos};
        if (remove) c.quitPosted = false;
        c.lastDelivery = Delivery::posted;
        return true;
    }
    // Nothing is removed for a paint message: it comes back at each look until the window's update
    // state is cleared, as BeginPaint does.
    if (inRange(WM_PAINT, lo, hi))
        if (Window* w = nextPaintWindow(hwnd)) {
            *out = MSG{w->hwnd, WM_PAINT, 0, 0, static_cast<DWORD>(now()), c.cursorPos};
            c.lastDelivery = Delivery::posted;
            return true;
        }
    if (inRange(WM_TIMER, lo, hi)) {
        const uint64_t t = now();
        Timer* best = nullptr;
        // Of the timers that are due and fit the filter, the one due earliest goes first; among
        // equals, the one earlier in the list.
        for (auto& tm : c.timers)
            if (tm.due <= t && matchesFilter(MSG{tm.hwnd, WM_TIMER, tm.id, 0, 0, {}}, hwnd, lo, hi))
                if (!best || tm.due < best->due) best = &tm;
        if (best) {
            *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(t),
                       c.cursorPos};
            // The next period counts from now, so missed periods are not made up. A timer of 100
            // ms due at 1000 and fetched at 1350 is next due at 1450, with one message and not
            // four.
            if (remove) best->due = t + best->elapse;
            c.lastDelivery = Delivery::posted;
            return true;
        }
    }
    return false;
}

// The time at which a wait must end for the earliest timer, or nothing when there are no timers
// and just a post or input can end it.
std::optional<uint64_t> nextTimerDue() {
    std::optional<uint64_t> due;
    for (const auto& t : core().timers)
        if (!due || t.due < *due) due = t.due;
    return due;
}

// Makes the window's top level the active one. Does nothing when that is active already, so
// procedures that activate the same window again do not cause endless messages.
void activate(HWND hwnd, WORD how) {
    Core& c = core();
    Window* w = windowQuiet(hwnd);
    if (!w) return;
    w = topLevel(w);
    const HWND old = c.active;
    if (old == w->hwnd) return;
    // The window losing the activation hears of it first, while c.active still names it. Its
    // procedure may destroy the new window, hence the test that follows.
    if (Window* o = windowQuiet(old)) send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(w->hwnd));
    if (!w->alive) return;
    // Set before WM_ACTIVATE is sent: the default handling calls SetFocus, which would activate
    // the window once more if it did not find it active here.
    c.active = w->hwnd;
    raiseTopLevel(*w);
    if (tellBackend(w->hwnd)) c.backend->windowActivated(w->hwnd);
    // The low word says how the window was activated, the high word whether it is minimised.
    send(w, WM_ACTIVATE, MAKEWPARAM(how, (w->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

// The characters of a US keyboard, for keys that came without text of their own. Returns 0 for a
// key that types nothing.
WCHAR charForKey(int vk, bool shift, bool caps, bool ctrl) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its control code whatever Shift says: Ctrl+A is 1, Ctrl+Z is
        // 26.
        if (ctrl) return static_cast<WCHAR>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other: with both on the letter is small.
        const bool upper = shift != caps;
        return static_cast<WCHAR>(upper ? vk : vk - 'A' + 'a');
    }
    if (ctrl) {
        if (vk == VK_RETURN) return 10;
        if (vk == VK_BACK) return 127;
        return 0;
    }
    if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        // The string is indexed by the digit, starting at 0: Shift+2 takes index 2, which is the
        // at sign.
        return static_cast<WCHAR>(shift ? shifted[vk - '0'] : vk);
    }
    switch (vk) {
        case VK_SPACE: return u' ';
        case VK_RETURN: return 13;
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        case VK_ESCAPE: return 27;
        case 0xBA: return shift ? u':' : u';';
        case 0xBB: return shift ? u'+' : u'=';
        case 0xBC: return shift ? u'<' : u',';
        case 0xBD: return shift ? u'_' : u'-';
        case 0xBE: return shift ? u'>' : u'.';
        case 0xBF: return shift ? u'?' : u'/';
        case 0xC0: return shift ? u'~' : u'`';
        case 0xDB: return shift ? u'{' : u'[';
        case 0xDC: return shift ? u'|' : u'\\';
        case 0xDD: return shift ? u'}' : u']';
        case 0xDE: return shift ? u'"' : u'\'';
        default: return 0;
    }
}

void queueInput(MSG m, int vk, bool down) {
    Core& c = core();
    m.time = static_cast<DWORD>(now());
    m.pt = c.cursorPos;
    // Only the newest entry is considered, so a move never passes a button press: move, press,
    // move stay three messages. A merged move carries the latest position, time and button flags.
    if (m.message == WM_MOUSEMOVE && !c.input.empty() && c.input.back().msg.message == WM_MOUSEMOVE &&
        c.input.back().msg.hwnd == m.hwnd) {
        c.input.back().msg = m;  // moves not yet taken are merged, as the system does
        return;
    }
    QueuedInput in;
    in.msg = m;
    in.vk = vk;
    in.down = down;
    c.input.push_back(std::move(in));
}

// While a window has the capture it gets the mouse wherever the pointer is, even outside of all
// windows.
Window* mouseTarget(POINT screen, HWND top) {
    Core& c = core();
    if (Window* cap = windowQuiet(c.capture)) return cap;
    return windowAtPoint(screen, true, windowQuiet(top));
}

// Client coordinates can be negative when a window holding the capture gets the mouse from outside
// itself. They are packed as signed 16-bit values: screen x 90 with the origin at 100 gives -10,
// stored as 0xFFF6, which GET_X_LPARAM turns back into -10.
LPARAM clientPointParam(Window* w, POINT screen) {
    const POINT o = clientOriginOnScreen(*w);
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(screen.x - o.x)),
                      static_cast<WORD>(static_cast<int16_t>(screen.y - o.y)));
}

// Keys go to the window with the focus, else to the active one. Null when neither is alive, and
// callers then drop the key.
HWND keyboardTarget() {
    Core& c = core();
    if (windowQuiet(c.focus)) return c.focus;
    if (windowQuiet(c.active)) return c.active;
    return nullptr;
}

}  // namespace

// Read from asyncKeyState because mouse messages are made when the input arrives; keyState lags
// behind by whatever still waits in the queue.
WPARAM mouseKeyFlags() {
    const auto& s = core().asyncKeyState;
    WPARAM f = 0;
    if (s[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (s[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (s[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (s[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (s[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Emptying the queue belongs to the reset: a key press left in it would set keyState again when
// taken. Display reports still waiting are dropped without being run.
void resetInputState() {
    Core& c = core();
    c.keyState.fill(0);
    c.asyncKeyState.fill(0);
    c.lastClick = {};
    c.input.clear();
}

// The common way into a window procedure, for sent and dispatched messages alike. It reports the
// message to the trace before the call and its result after, and expects w to be checked by the
// caller.
LRESULT callProc(Window* w, WNDPROC proc, UINT msg, WPARAM wParam, LPARAM lParam, Delivery delivery) {
    Core& c = core();
    // Reads w when the event is made, so also after the procedure has returned, when the window
    // may have been destroyed: the Window object has to outlast the call.
    const auto trace = [&](TraceEvent::Type type, LRESULT result) {
        TraceEvent e;
        e.type = type;
        e.timeMs = now();
        e.hwnd = w->hwnd;
        e.message = msg;
        e.wParam = wParam;
        e.lParam = lParam;
        e.delivery = delivery;
        e.result = result;
        e.depth = c.depth;
        c.trace(e);
    };
    if (c.trace) trace(TraceEvent::Type::delivered, 0);
    LRESULT r;
    {
        // The guard covers just the call, so both events of one message carry the same depth, and
        // a message sent from inside the procedure shows one more.
        DepthGuard guard(c.depth);
        r = proc(w->hwnd, msg, wParam, lParam);
    }
    // Tested anew because the procedure may have set or removed the trace. A listener can
    // therefore see one event of the pair without the other.
    if (c.trace) trace(TraceEvent::Type::returned, r);
    return r;
}

// For callers on the UI thread that already hold a live window; it checks neither. It reads the
// procedure at the time of the call, so a subclassed window gets its present one.
LRESULT send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    return callProc(w, w->proc, msg, wParam, lParam, Delivery::sent);
}

void traceModal(const ModalRequest& request, const ModalReply& reply) {
    Core& c = core();
    if (!c.trace) return;
    TraceEvent e;
    e.type = TraceEvent::Type::modal;
    e.timeMs = now();
    e.hwnd = request.owner;
    // The event points at the caller's request and reply, so a listener that keeps events must
    // copy what it needs during the call.
    e.request = &request;
    e.reply = &reply;
    e.depth = c.depth;
    c.trace(e);
}

}  // namespace platform::detail

using namespace platform::detail;

// ----- Send and post -----------------------------------------------------------------------------

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Sending works on the UI thread alone: a call from another thread is not passed across but
    // returns 0.
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    return callProc(w, w->proc, msg, wParam, lParam, platform::Delivery::sent);
}

// May be called from any thread, so it reads the handle's number and the windowAlive table instead
// of looking up the Window. A null hwnd posts a message that belongs to no window.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = core();
    uint64_t number = 0;
    if (hwnd) {
        const auto n = handleNumber(hwnd, HandleKind::window);
        if (!n) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        number = *n;
    }
    const auto time = static_cast<DWORD>(c.backend->nowMs());
    std::shared_ptr<platform::Backend> toWake;
    {
        std::lock_guard lock(c.postMutex);
        // Tested under the lock that also guards the push, so no other holder of the lock can come
        // between the check and the queueing. The size test comes first because it guards the
        // index.
        if (hwnd && (number >= c.windowAlive.size() || !c.windowAlive[number])) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        c.posted.push_back(MSG{hwnd, msg, wParam, lParam, time, {}});
        toWake = backendToWake(c, notePost(c));
    }
    wake(toWake);
    return TRUE;
}

DWORD GetCurrentThreadId() {
    // The hash is cut to 31 bits. GetWindowThreadProcessId and PostThreadMessageW work out the UI
    // thread's id by the same formula; the three must stay alike or their ids no longer compare
    // equal.
    return static_cast<DWORD>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7FFFFFFF);
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    if (!IsWindow(hwnd)) return 0;
    if (processId) *processId = GetCurrentProcessId();
    return static_cast<DWORD>(std::hash<std::thread::id>{}(core().uiThread) & 0x7FFFFFFF);
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    Core& c = core();
    const auto ui = static_cast<DWORD>(std::hash<std::thread::id>{}(c.uiThread) & 0x7FFFFFFF);
    // Only the UI thread has a queue, so any other thread's id is refused. An id of 0 is taken to
    // mean the UI thread.
    if (threadId != 0 && threadId != ui) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return PostMessageW(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    if (!requireUIThread()) return;
    Core& c = core();
    // Sets a flag that peekInternal turns into WM_QUIT once the queue holds nothing else that
    // fits. A second call before then just replaces the exit code.
    c.quitPosted = true;
    c.quitCode = exitCode;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
    if (!requireUIThread() || !msg) return FALSE;
    // Lets the backend report new input first, so that this look can already find it.
    core().backend->pollEvents();
    MSG m;
    if (!peekInternal(&m, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0)) return FALSE;
    *msg = m;
    // Remembered for GetMessageTime, GetMessagePos and DispatchMessageW, also when the message was
    // left in the queue.
    core().lastMessage = m;
    return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // Failure is -1, which is neither TRUE nor FALSE: a loop that tests merely for nonzero would
    // take it for a message.
    if (!requireUIThread() || !msg) return -1;
    Core& c = core();
    // A queue that never runs dry would otherwise keep the display waiting.
    c.backend->pollEvents();
    for (;;) {
        // Read before the look. If it is 7 here and a post arrives while peekInternal runs, it is
        // 8 at the test below, and the loop looks again instead of sleeping on a waiting message.
        const uint64_t seen = c.postSequence.load();
        MSG m;
        if (peekInternal(&m, hwnd, filterMin, filterMax, true)) {
            *msg = m;
            c.lastMessage = m;
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        const auto due = nextTimerDue();
        {
            std::lock_guard lock(c.postMutex);
            // Compares the count and not whether the queue is empty: messages that do not fit the
            // filter stay queued, and the thread must still be able to sleep until something new
            // comes.
            if (c.postSequence != seen || !c.uiTasks.empty()) continue;
            // Set under the same lock as the test. A post that comes later finds the flag and
            // wakes the backend, even if the wait has not begun yet.
            c.waitingForEvents = true;
        }
        c.backend->waitForEvents(due);
        std::lock_guard lock(c.postMutex);
        // A timer or input may have ended the wait with no poster to clear the flag, and a flag
        // left set would cause a needless wake.
        c.waitingForEvents = false;
    }
}

BOOL WaitMessage() {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    MSG m;
    uint64_t seen;
    {
        std::lock_guard lock(c.postMutex);
        // Noted before the look for the same reason as in GetMessageW: a post that arrives during
        // the look must keep the thread from sleeping.
        seen = c.postSequence;
    }
    if (peekInternal(&m, nullptr, 0, 0, false)) return TRUE;
    {
        std::lock_guard lock(c.postMutex);
        if (c.postSequence != seen || !c.uiTasks.empty()) return TRUE;
        c.waitingForEvents = true;
    }
    c.backend->waitForEvents(nextTimerDue());
    std::lock_guard lock(c.postMutex);
    c.waitingForEvents = false;
    // Returns after one wait without looking at what ended it, so the caller has to look at the
    // queue and be ready to find nothing.
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!requireUIThread() || !msg) return FALSE;
    // Characters come from presses alone. From here on the answer is TRUE even when the key types
    // nothing.
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    const int vk = static_cast<int>(msg->wParam);
    WCHAR ch;
    const KeyText& typed = core().keyText;
    // The whole message is compared, time included, so that a message the program made up or kept
    // from earlier does not get the text of the latest key.
    const bool layoutText = typed.valid && typed.msg.hwnd == msg->hwnd && typed.msg.message == msg->message &&
                            typed.msg.wParam == msg->wParam && typed.msg.lParam == msg->lParam &&
                            typed.msg.time == msg->time;
    if (vk == VK_PACKET) {
        // The UTF-16 unit travels in the high word, where injectTextUnit puts it: an lParam of
        // 0x00E90001 gives 0x00E9.
        ch = static_cast<WCHAR>((static_cast<uintptr_t>(msg->lParam) >> 16) & 0xFFFF);
    } else if (layoutText) {
        if (!msg->hwnd) return TRUE;
        const std::u16string text = typed.text;
        // One message for each UTF-16 unit, so a character beyond U+FFFF arrives as two. Empty
        // text posts none, and the built-in table is not asked either.
        for (char16_t u : text)
            PostMessageW(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, u, msg->lParam);
        return TRUE;
    } else {
        const auto& s = core().keyState;
        // Uses keyState, which has followed the messages up to this one, so Shift counts as it was
        // when the key was pressed even if it has been released since.
        ch = charForKey(vk, (s[VK_SHIFT] & 0x80) != 0, (s[VK_CAPITAL] & 0x01) != 0, (s[VK_CONTROL] & 0x80) != 0);
    }
    if (ch == 0 || !msg->hwnd) return TRUE;
    PostMessageW(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!requireUIThread() || !msg || !msg->hwnd) return 0;
    Core& c = core();
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a timer that exists with this procedure is run: an lParam alone
        // never makes the system call an address.
        for (const auto& t : c.timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                // Returns straight after the call: the procedure may set or kill timers, after
                // which neither t nor the loop can be used.
                t.proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(now()));
                return 0;
            }
        // The timer was killed or given another procedure after its message was fetched. The
        // message is dropped and does not go to the window's procedure.
        return 0;
    }
    Window* w = window(msg->hwnd);
    if (!w) return 0;
    const MSG& last = c.lastMessage;
    // Finds out for the trace how the message reached the program. One that is not the last
    // retrieved, such as one built by hand, is reported as posted.
    const bool same = last.hwnd == msg->hwnd && last.message == msg->message && last.wParam == msg->wParam &&
                      last.lParam == msg->lParam && last.time == msg->time;
    return callProc(w, w->proc, msg->message, msg->wParam, msg->lParam,
                    same ? c.lastDelivery : platform::Delivery::posted);
}

// ----- Dialog keys -------------------------------------------------------------------------------

namespace {

// True for outer itself as well as for its descendants; a null or dead hwnd is inside nothing.
bool isInside(HWND outer, HWND hwnd) {
    for (Window* w = windowQuiet(hwnd); w; w = w->parent)
        if (w->hwnd == outer) return true;
    return false;
}

bool takesTabStop(const Window& w) {
    return w.alive && (w.style & WS_TABSTOP) && (w.style & WS_VISIBLE) && !(w.style & WS_DISABLED);
}

// The child of the dialog after (or before) the one holding the focus that
// Tab stops at, wrapping round; children in the order they were made.
HWND nextTabStop(HWND dialog, bool backwards) {
    Window* dlg = windowQuiet(dialog);
    if (!dlg || dlg->children.empty()) return nullptr;
    const std::vector<Window*>& kids = dlg->children;
    const size_t n = kids.size();
    // The focus may be deeper than a direct child, for instance in the edit field of a combined
    // control, so the search climbs to the ancestor that is among the dialog's children.
    Window* current = windowQuiet(core().focus);
    while (current && current->parent != dlg) current = current->parent;
    const auto at = std::find(kids.begin(), kids.end(), current);
    // Without a current child the start is chosen so that the first step lands on an end. With 4
    // children, forwards starts at 3 and steps to 0, backwards starts at 0 and steps to 3.
    const size_t pos = at == kids.end() ? (backwards ? 0 : n - 1) : static_cast<size_t>(at - kids.begin());
    for (size_t step = 1; step <= n; ++step) {
        // n is added before subtracting because size_t cannot go below zero: with n 3 and pos 0,
        // one step back is (0 + 3 - 1) % 3 = 2. The last step, n, comes back to pos, so a sole tab
        // stop finds itself.
        const size_t i = backwards ? (pos + n - step % n) % n : (pos + step) % n;
        if (takesTabStop(*kids[i])) return kids[i]->hwnd;
    }
    return nullptr;
}

// Asks a control which keys it wants for itself. With a message it is asked about that key,
// without one about its kind in general.
LRESULT dialogCode(HWND hwnd, const MSG* msg) {
    return SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

// The push button Enter presses: the focused one, else the dialog's default.
HWND enterButton(HWND dialog) {
    const HWND focus = core().focus;
    if (focus && focus != dialog && isInside(dialog, focus) &&
        (dialogCode(focus, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        return focus;
    // The handles are copied first because each question runs a window procedure, which may
    // destroy or add children. Each is looked up again before it is asked.
    std::vector<HWND> kids;
    if (Window* dlg = windowQuiet(dialog))
        for (Window* k : dlg->children)
            if (k->alive) kids.push_back(k->hwnd);
    for (const HWND k : kids)
        if (windowQuiet(k) && (dialogCode(k, nullptr) & DLGC_DEFPUSHBUTTON)) return k;
    return nullptr;
}

void pressDialogButton(HWND dialog, int id, HWND button) {
    // A disabled button swallows the key: no command is sent. Where the dialog has no such button
    // the command is still sent, with an lParam of 0, so Escape works in a dialog without a Cancel
    // button.
    if (button && !IsWindowEnabled(button)) return;
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// TRUE means the message has been dealt with, dispatching included, and the caller must not
// dispatch it again. The dialog's own messages count as well as those of its descendants.
BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
    if (!requireUIThread() || !msg || !windowQuiet(dialog) || !isInside(dialog, msg->hwnd)) return FALSE;
    const int vk = static_cast<int>(msg->wParam);
    if (msg->message == WM_KEYDOWN && (vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)) {
        // The control is asked before the dialog uses the key. One that wants it, such as a
        // multi-line edit field wanting Enter, gets it through the ordinary path below.
        const LRESULT code = dialogCode(msg->hwnd, msg);
        const bool kept = (code & DLGC_WANTALLKEYS) || (vk == VK_TAB && (code & DLGC_WANTTAB));
        if (!kept) {
            if (vk == VK_TAB) {
                // GetKeyState has its top bit set for a key that is down, which makes the short
                // negative: Shift+Tab goes backwards.
                if (const HWND next = nextTabStop(dialog, GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
            } else if (vk == VK_RETURN) {
                const HWND button = enterButton(dialog);
                if (button) pressDialogButton(dialog, GetDlgCtrlID(button), button);
                else pressDialogButton(dialog, IDOK, GetDlgItem(dialog, IDOK));
            } else {
                pressDialogButton(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
            }
            return TRUE;
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

DWORD GetMessageTime() { return core().lastMessage.time; }

DWORD GetMessagePos() {
    const POINT p = core().lastMessage.pt;
    // Each coordinate keeps its low 16 bits, so positions left of or above the origin have to be
    // read back as signed values.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// ----- Timers --------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (!requireUIThread()) return 0;
    if (hwnd && !window(hwnd)) return 0;
    Core& c = core();
    // A period of 0 becomes the shortest allowed, so a timer cannot be due again at the very
    // moment it is fetched.
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    // Setting a timer that exists replaces its period and procedure and starts the period afresh.
    // Without a window, an id of 0 does not name an existing timer.
    for (auto& t : c.timers)
        if (t.hwnd == hwnd && t.id == id && (hwnd || id != 0)) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = now() + elapse;
            // The caller takes 0 for failure, so a window's timer with id 0 returns 1. It is still
            // stored under 0, and its messages and KillTimer use 0.
            return hwnd ? (id ? id : 1) : id;
        }
    // A new timer without a window gets an id of its own and the one passed in is ignored, so the
    // caller needs the return value to kill it.
    if (!hwnd) id = c.nextThreadTimerId++;
    c.timers.push_back(Timer{hwnd, id, elapse, proc, now() + elapse});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    const auto before = c.timers.size();
    // Timer messages are made when the queue is looked at, so taking the timer off the list is
    // enough and no waiting message has to be searched for.
    c.timers.erase(std::remove_if(c.timers.begin(), c.timers.end(),
                                  [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                   c.timers.end());
    return c.timers.size() != before ? TRUE : FALSE;
}

// ----- Focus, activation, capture, keys, cursor ------------------------------------------------------

HWND SetFocus(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    const HWND old = c.focus;
    if (!hwnd) {
        if (Window* o = windowQuiet(old)) {
            // Cleared before the message, so that GetFocus called from the procedure already says
            // that no window has the focus.
            c.focus = nullptr;
            send(o, WM_KILLFOCUS, 0, 0);
        } else {
            c.focus = nullptr;
        }
        return old;
    }
    Window* w = window(hwnd);
    if (!w) return nullptr;
    if (hwnd == old) return old;
    Window* top = topLevel(w);
    if (c.active != top->hwnd) {
        // Activation runs procedures that may destroy w or give it the focus, as the default
        // handling of WM_ACTIVATE does for a top-level window. Both cases end the call here,
        // without a second WM_SETFOCUS.
        activate(top->hwnd, WA_ACTIVE);
        if (!w->alive) return old;
        if (c.focus == hwnd) return old;
    }
    // Read again, since activation may have moved the focus from old to another window.
    const HWND previous = c.focus;
    if (Window* o = windowQuiet(previous)) {
        // c.focus still names the losing window during this message; that is how the next line
        // notices a focus moved by its procedure.
        send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        if (c.focus != previous) return previous;  // the losing window moved the focus itself
    }
    // The losing window's procedure may also have destroyed the window that was to get the focus.
    if (!windowQuiet(hwnd)) return previous;
    c.focus = hwnd;
    send(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() {
    if (!requireUIThread()) return nullptr;
    return core().focus;
}

HWND SetActiveWindow(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    const HWND old = c.active;
    if (!hwnd) {
        // Null leaves no window active. The old window is told after c.active is cleared, with an
        // lParam of 0 as there is no successor.
        if (Window* o = windowQuiet(old)) {
            c.active = nullptr;
            if (tellBackend(nullptr)) c.backend->windowActivated(nullptr);
            send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        }
        return old;
    }
    Window* w = window(hwnd);
    // Only a top-level window is accepted; SetForegroundWindow, in contrast, goes from a child to
    // its top level.
    if (!w || w->parent) return nullptr;
    activate(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    if (!requireUIThread()) return nullptr;
    return core().active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    activate(topLevel(w)->hwnd, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() {
    if (!requireUIThread()) return nullptr;
    // The active window stands for the foreground one, as other programs' windows are not known
    // here.
    return core().active;
}

HWND SetCapture(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    Window* w = window(hwnd);
    if (!w) return nullptr;
    const HWND old = c.capture;
    if (old == hwnd) return old;
    // Changed before the loser is told, so that its procedure sees the new owner and does not
    // release a capture it no longer has.
    c.capture = hwnd;
    if (Window* o = windowQuiet(old)) send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    const HWND old = c.capture;
    if (!old) return TRUE;
    // Cleared first: a procedure that answers WM_CAPTURECHANGED by calling ReleaseCapture finds
    // none, and no second message is sent.
    c.capture = nullptr;
    if (Window* o = windowQuiet(old)) send(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    if (!requireUIThread()) return nullptr;
    return core().capture;
}

short GetKeyState(int virtualKey) {
    if (!requireUIThread() || virtualKey <= 0 || virtualKey > 255) return 0;
    const BYTE s = core().keyState[static_cast<size_t>(virtualKey)];
    // A state byte of 0x81 becomes 0x8001: negative for down, low bit set for toggled on.
    return static_cast<short>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

short GetAsyncKeyState(int virtualKey) {
    if (!requireUIThread() || virtualKey <= 0 || virtualKey > 255) return 0;
    // The state as of the latest injected input, which may be ahead of the messages taken so far.
    // The toggle bit is not passed on.
    const BYTE s = core().asyncKeyState[static_cast<size_t>(virtualKey)];
    return static_cast<short>((s & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (!requireUIThread() || !state) return FALSE;
    // The caller's buffer must hold 256 bytes, one for each virtual key.
    std::memcpy(state, core().keyState.data(), 256);
    return TRUE;
}

BOOL SetKeyboardState(const BYTE* state) {
    if (!requireUIThread() || !state) return FALSE;
    // Changes just the state that follows the messages; GetAsyncKeyState goes on reporting the
    // keys as they came in.
    std::memcpy(core().keyState.data(), state, 256);
    return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!requireUIThread() || !track || track->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    Window* w = window(track->hwndTrack);
    if (!w) return FALSE;
    // Requests without TME_LEAVE, such as hover, are accepted but do nothing.
    if (!(track->dwFlags & TME_LEAVE)) return TRUE;
    if (track->dwFlags & TME_CANCEL) {
        w->trackLeave = false;
        return TRUE;
    }
    // If the pointer is already over another window, no later move could report the leaving, so
    // the message is posted at once.
    if (core().mouseWindow == w->hwnd) {
        w->trackLeave = true;
    } else {
        w->trackLeave = false;
        PostMessageW(w->hwnd, WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
    if (!requireUIThread() || !pt) return FALSE;
    *pt = core().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    if (!requireUIThread()) return FALSE;
    // Goes the way of real input, so the window under the new position gets its WM_MOUSEMOVE.
    platform::injectMouseMove(POINT{x, y});
    return TRUE;
}

// ----- The default window procedure ----------------------------------------------------------------------

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!requireUIThread() || !proc) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    // Runs the procedure passed in and not the window's own. A subclassing procedure that calls
    // its predecessor this way shows up in the trace one level deeper.
    return callProc(w, proc, msg, wParam, lParam, platform::Delivery::sent);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!requireUIThread()) return 0;
    Window* w = window(hwnd);
    if (!w) return 0;
    Core& c = core();
    switch (msg) {
        case WM_NCCREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            // The name may be a resource number in the place of a pointer; reading that as text
            // would follow an invalid address.
            if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
            return TRUE;
        }
        case WM_SETTEXT:
            w->text = fromWide(reinterpret_cast<LPCWSTR>(lParam));
            if (!w->parent) c.backend->windowTitleChanged(hwnd, w->text);
            return TRUE;
        case WM_GETTEXT:
            // wParam is wider than int, so it is limited first; a huge buffer size would otherwise
            // turn into a negative or small one.
            return copyWindowText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SYSCHAR:
            // Sent as a system command to the window's own procedure and not handled here, so that
            // a program can catch SC_KEYMENU before the menu opens.
            if (menuKeyOpens(w, wParam)) send(w, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are for internal use and have to be masked off
            // before comparing.
            if ((wParam & 0xFFF0) == SC_KEYMENU) openMenuByKey(w, lParam);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Draws nothing, but the pair clears the window's update state. Without it
            // nextPaintWindow would find the same window for ever.
            if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            bool ok = false;
            const COLORREF color = brushColor(w->cls->background, &ok);
            // Without a background brush nothing is erased, and 0 tells the caller so.
            if (!ok) return 0;
            RECT r;
            GetClientRect(hwnd, &r);
            const HBRUSH b = CreateSolidBrush(color);
            FillRect(reinterpret_cast<HDC>(wParam), &r, b);
            DeleteObject(b);
            return 1;
        }
        case WM_SETCURSOR: {
            // The parent is asked first and its TRUE is final. As its default handling asks its
            // own parent in turn, the outermost window has the first say.
            if (w->parent && send(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT && w->cls->cursor) {
                SetCursor(w->cls->cursor);
                return TRUE;
            }
            return FALSE;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) {
                bool focusInside = false;
                // The focus moves to the activated window unless it is already inside it, so a
                // child that was given the focus during activation keeps it.
                for (Window* f = windowQuiet(c.focus); f; f = f->parent)
                    if (f == w) focusInside = true;
                if (!focusInside) SetFocus(hwnd);
            }
            return 0;
        case WM_MOUSEACTIVATE:
            if (w->parent) {
                // A nonzero answer from the parent decides; 0 means it has none.
                const LRESULT r = send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
                if (r) return r;
            }
            return 1;  // activate
        case WM_NCHITTEST: {
            const POINT o = clientOriginOnScreen(*w);
            const RECT cr = clientRect(*w);
            const LONG x = GET_X_LPARAM(lParam) - o.x, y = GET_Y_LPARAM(lParam) - o.y;
            if (x >= 0 && y >= 0 && x < cr.right - cr.left && y < cr.bottom - cr.top) return HTCLIENT;
            // WS_CAPTION is made of two bits, so a plain nonzero test would also accept a window
            // with just a border. The area above the client area counts as the caption; whatever
            // else lies outside is nowhere.
            return (w->style & WS_CAPTION) == WS_CAPTION && y < 0 ? HTCAPTION : HTNOWHERE;
        }
        case WM_IME_COMPOSITION: {
            // Only finished text becomes characters; changes to a composition in progress end
            // here.
            if (!(lParam & GCS_RESULTSTR)) return 0;
            const HIMC imc = ImmGetContext(hwnd);
            const LONG bytes = ImmGetCompositionStringW(imc, GCS_RESULTSTR, nullptr, 0);
            if (bytes > 0) {
                // The length is given in bytes, two for each UTF-16 unit.
                std::u16string text(static_cast<size_t>(bytes) / 2, u'\0');
                ImmGetCompositionStringW(imc, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
                ImmReleaseContext(hwnd, imc);
                for (WCHAR ch : text) {
                    // Each character runs a procedure that may destroy the window, and the rest of
                    // the text then has nowhere to go.
                    if (!windowQuiet(hwnd)) break;
                    SendMessageW(hwnd, WM_IME_CHAR, ch, 1);
                }
            } else {
                ImmReleaseContext(hwnd, imc);
            }
            return 0;
        }
        // This turns input method text into ordinary characters, so a window that knows only
        // WM_CHAR can still take it.
        case WM_IME_CHAR: return SendMessageW(hwnd, WM_CHAR, wParam, lParam);
        case WM_PRINTCLIENT:
        case WM_PRINT: return 0;
        default: return 0;
    }
}

// ----- Real input ------------------------------------------------------------------------------------------

namespace platform {

void injectMouseMove(POINT screen, HWND top) {
    if (!requireUIThread()) return;
    Core& c = core();
    // The position changes at once, while the message waits in the queue; GetCursorPos may be
    // ahead of the moves a program has seen.
    c.cursorPos = screen;
    Window* w = mouseTarget(screen, top);
    if (!w) {
        // With no window under the pointer there will be no move for processInput to notice the
        // leaving by, so it is reported here.
        if (Window* old = windowQuiet(c.mouseWindow); old && old->trackLeave) {
            old->trackLeave = false;
            PostMessageW(old->hwnd, WM_MOUSELEAVE, 0, 0);
        }
        c.mouseWindow = nullptr;
        return;
    }
    queueInput(MSG{w->hwnd, WM_MOUSEMOVE, mouseKeyFlags(), clientPointParam(w, screen), 0, {}}, 0, false);
}

namespace {

void injectButton(MouseButton button, bool down, POINT screen, HWND top, std::optional<uint32_t> displayTimeMs) {
    if (!requireUIThread()) return;
    Core& c = core();
    // A button at a new place is preceded by a move there, so that the window sees the pointer
    // arrive before the press.
    if (screen != c.cursorPos) injectMouseMove(screen, top);
    const int vk = button == MouseButton::left ? VK_LBUTTON : button == MouseButton::right ? VK_RBUTTON : VK_MBUTTON;
    // Comes before mouseKeyFlags is read below: a press must include its own button in the flags
    // and a release must not. It also happens when no window is hit, or the button would seem
    // stuck.
    applyKeyState(c.asyncKeyState, vk, down);
    Window* w = mouseTarget(screen, top);
    if (!w) return;
    UINT msg;
    switch (button) {
        case MouseButton::left: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case MouseButton::right: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        default: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    }
    if (down) {
        const bool stamped = displayTimeMs.has_value();
        // Display stamps have 32 bits. Across a wrap, from 0xFFFFFFF0 to 0x10, the difference cut
        // to 32 bits is 0x20, or 32 ms, and the click still counts as quick.
        const uint64_t t = stamped ? *displayTimeMs : now();
        // The system gives the whole width of the double-click area, centred on the first press: a
        // width of 4 allows 2 pixels to either side.
        const int half = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
        const int halfY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        ClickRecord& last = c.lastClick;
        // The display's stamps wrap at 2^32 milliseconds; times of two clocks
        // are not compared.
        const uint64_t between = stamped ? static_cast<uint32_t>(t - last.time) : t - last.time;
        // A double click needs the same button, window and clock, closeness in time and place, and
        // a window class that asked for it. Otherwise the press is an ordinary one and becomes the
        // first of a possible pair.
        const bool dbl = last.valid && last.displayTime == stamped && last.downMessage == msg &&
                         last.hwnd == w->hwnd && between <= GetDoubleClickTime() &&
                         std::abs(screen.x - last.pt.x) <= half && std::abs(screen.y - last.pt.y) <= halfY &&
                         (w->cls->style & CS_DBLCLKS);
        if (dbl) {
            // One addition serves all three buttons, since each has its down, up and double-click
            // messages in the same order.
            msg += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
            // The record is used up, so a third quick press counts as a single one.
            last.valid = false;
        } else {
            last = ClickRecord{msg, w->hwnd, t, screen, true, stamped};
        }
    }
    queueInput(MSG{w->hwnd, msg, mouseKeyFlags(), clientPointParam(w, screen), 0, {}}, vk, down);
}

}  // namespace

void injectMouseButton(MouseButton button, bool down, POINT screen, HWND top) {
    injectButton(button, down, screen, top, std::nullopt);
}

void injectMouseButton(MouseButton button, bool down, POINT screen, HWND top, uint32_t displayTimeMs) {
    injectButton(button, down, screen, top, displayTimeMs);
}

void injectMouseWheel(POINT screen, int delta, bool horizontal, HWND top) {
    if (!requireUIThread()) return;
    Core& c = core();
    c.cursorPos = screen;
    Window* w = windowQuiet(c.capture);
    if (!w) w = windowAtPoint(screen, false, windowQuiet(top));
    if (!w) return;
    // The turn is a signed 16-bit value in the high word: -120 becomes 0xFF88. Larger turns are
    // limited, as cutting them off could reverse the direction.
    const auto d = static_cast<WORD>(static_cast<int16_t>(std::clamp(delta, -32768, 32767)));
    // Unlike the other mouse messages, the wheel ones carry the position in screen coordinates, so
    // it is not converted for the window.
    queueInput(MSG{w->hwnd, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                   MAKEWPARAM(static_cast<WORD>(mouseKeyFlags()), d),
                   MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)), 0, {}},
               0, false);
}

void injectKey(int virtualKey, bool down) {
    if (!requireUIThread() || virtualKey <= 0 || virtualKey > 255) return;
    Core& c = core();
    // Has to be read before the new state is applied: it tells a first press from a repeat.
    const bool wasDown = (c.asyncKeyState[static_cast<size_t>(virtualKey)] & 0x80) != 0;
    // The input method's stand-in for a key it holds is never itself down.
    if (virtualKey != VK_PROCESSKEY) applyKeyState(c.asyncKeyState, virtualKey, down);
    const HWND target = keyboardTarget();
    if (!target) return;
    const bool alt = (c.asyncKeyState[VK_MENU] & 0x80) != 0;
    const bool ctrl = (c.asyncKeyState[VK_CONTROL] & 0x80) != 0;
    // Alt makes a key a system key, but not together with Ctrl, the pair that AltGr stands for on
    // many keyboards. F10 and Alt itself are system keys on their own.
    const bool sys = virtualKey == VK_F10 || virtualKey == VK_MENU || (alt && !ctrl);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is the repeat count; bit 29 says Alt is down, bit 30 that the key was down
    // before, bit 31 that it is released. A first press with Alt held gives 0x20000001, the
    // release of a plain key 0xC0000001.
    uint32_t lp = 1;
    if (alt) lp |= 1u << 29;
    if (wasDown) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    queueInput(MSG{target, msg, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(lp), 0, {}},
               virtualKey == VK_PROCESSKEY ? 0 : virtualKey, down);
}

namespace {

// Short, well-formed UTF-16 without U+0000: what one key can type.
bool acceptableKeyText(const std::u16string& text) {
    // The text is UTF-16, so the limit of 8 counts units and a surrogate pair takes two of them.
    if (text.empty() || text.size() > 8) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u == 0) return false;
        // A leading surrogate must be followed by a trailing one, and the pair is passed over
        // together. A trailing one met on its own is refused below.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Puts a piece of work between the input messages; peekInternal runs it when it gets there. The
// subject is what reportedWindow names while it runs, null for reports that concern no window's
// placement.
void queueAction(HWND subject, std::function<void()> action) {
    QueuedInput in;
    in.msg.hwnd = subject;
    in.action = std::move(action);
    core().input.push_back(std::move(in));
}

}  // namespace

void injectKey(int virtualKey, bool down, const std::u16string& text) {
    if (!requireUIThread() || virtualKey <= 0 || virtualKey > 255) return;
    Core& c = core();
    // With no window to take keys nothing is queued, and the newest entry then belongs to some
    // earlier input that must not get this text.
    const size_t before = c.input.size();
    injectKey(virtualKey, down);
    // Text that is not acceptable is replaced by empty text, not left out. The key then types
    // nothing, where a missing text would make TranslateMessage use its own table.
    if (c.input.size() > before && down) c.input.back().text = acceptableKeyText(text) ? text : std::u16string();
}

void injectWindowPlacement(HWND hwnd, const RECT& rect, WindowShowState state) {
    if (!requireUIThread()) return;
    queueAction(hwnd, [hwnd, rect, state] {
        // Looked up when the report runs, not when it is queued: the window may be gone by then.
        Window* w = windowQuiet(hwnd);
        if (!w || w->parent || w->destroying) return;
        const DWORD before = w->style & (WS_MINIMIZE | WS_MAXIMIZE);
        const DWORD after = state == WindowShowState::minimized   ? WS_MINIMIZE
                            : state == WindowShowState::maximized ? WS_MAXIMIZE
                                                                  : 0;
        // The state bits are replaced before any message goes out, so procedures see the new state
        // in the style.
        w->style = (w->style & ~(WS_MINIMIZE | WS_MAXIMIZE)) | after;
        if (state == WindowShowState::minimized) {
            // Sent just on the change to minimised. The window's rectangle is left as it was,
            // because the one reported is not taken over in this state.
            if (!(before & WS_MINIMIZE)) send(w, WM_SIZE, SIZE_MINIMIZED, 0);
            return;
        }
        const RECT old = w->rect;
        const bool sized = old.right - old.left != rect.right - rect.left || old.bottom - old.top != rect.bottom - rect.top;
        SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Coming back from a minimised or maximised state at the same size
        // still tells the window its new state.
        w = windowQuiet(hwnd);
        if (w && !sized && before != after) {
            const RECT cr = clientRect(*w);
            send(w, WM_SIZE, after == WS_MAXIMIZE ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(cr.right - cr.left), static_cast<WORD>(cr.bottom - cr.top)));
        }
    });
}

void injectClose(HWND hwnd) {
    if (!requireUIThread()) return;
    Window* w = windowQuiet(hwnd);
    // A disabled window, such as the owner of an open modal dialog, cannot be closed by the user.
    if (!w || w->parent || (w->style & WS_DISABLED)) return;
    // Queued as input, so clicks and keys that came before the close are handled first.
    queueInput(MSG{hwnd, WM_CLOSE, 0, 0, 0, {}}, 0, false);
}

void injectActivate(HWND hwnd) {
    if (!requireUIThread()) return;
    queueAction(hwnd, [hwnd] {
        Core& c = core();
        // A null window means that the display has taken the activation away from the program.
        if (!hwnd) {
            SetActiveWindow(nullptr);
            return;
        }
        Window* w = windowQuiet(hwnd);
        if (!w || w->parent || c.active == hwnd || (w->style & WS_DISABLED) || (w->exStyle & WS_EX_NOACTIVATE)) return;
        activate(hwnd, WA_ACTIVE);
    });
}

namespace {

// A window's children and theirs, parents before their children.
void collectDescendants(const Window& w, std::vector<HWND>& out) {
    for (const Window* c : w.children) {
        out.push_back(c->hwnd);
        collectDescendants(*c, out);
    }
}

}  // namespace

void injectDpiChange(HWND top, UINT dpi, const RECT& suggested) {
    if (!requireUIThread() || dpi == 0) return;
    // Not a report of the window's placement: where the window goes about
    // it is news for the display, which has only suggested it.
    queueAction(nullptr, [top, dpi, suggested] {
        Window* w = windowQuiet(top);
        if (!w || w->parent || w->destroying || windowDpi(*w) == dpi) return;
        // Set before the messages, so that a procedure asking for the window's dpi gets the new
        // one.
        w->dpi = dpi;
        // What a child does about it may take other children away: each is
        // looked up again before it is told.
        std::vector<HWND> tree;
        collectDescendants(*w, tree);
        // Walking the list backwards reaches children before their parents; the later round over
        // it goes the other way.
        for (auto it = tree.rbegin(); it != tree.rend(); ++it)
            if (Window* c = windowQuiet(*it)) send(c, WM_DPICHANGED_BEFOREPARENT, 0, 0);
        // A copy on the stack, whose address goes out with the message: the receiver can read it
        // during the call but must not keep the pointer.
        RECT rect = suggested;
        if (Window* again = windowQuiet(top))
            send(again, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpi), static_cast<WORD>(dpi)),
                 reinterpret_cast<LPARAM>(&rect));
        for (HWND h : tree)
            if (Window* c = windowQuiet(h)) send(c, WM_DPICHANGED_AFTERPARENT, 0, 0);
    });
}

void injectMouseLeave() {
    if (!requireUIThread()) return;
    // Queued and not done at once: a move still waiting would otherwise make its window the
    // pointer's again after the leaving.
    queueAction(nullptr, [] {
        Core& c = core();
        if (Window* old = windowQuiet(c.mouseWindow); old && old->trackLeave) {
            old->trackLeave = false;
            PostMessageW(old->hwnd, WM_MOUSELEAVE, 0, 0);
        }
        c.mouseWindow = nullptr;
    });
}

void injectTextUnit(char16_t unit) {
    if (!requireUIThread()) return;
    const HWND target = keyboardTarget();
    if (!target) return;
    // The low word is a repeat count of 1 and the high word holds the unit, where TranslateMessage
    // picks it up for VK_PACKET. A character beyond U+FFFF takes two calls.
    const auto down = static_cast<LPARAM>(1u | (static_cast<uint32_t>(unit) << 16));
    queueInput(MSG{target, WM_KEYDOWN, VK_PACKET, down, 0, {}}, 0, false);
    queueInput(MSG{target, WM_KEYUP, VK_PACKET, static_cast<LPARAM>(0xC0000001u), 0, {}}, 0, false);
}

namespace {

// Clauses that tile [0, length) in order: gaps become ATTR_INPUT clauses,
// overlaps and ends beyond the text are clipped, empty clauses dropped.
std::vector<ImeClause> tiledImeClauses(int length, std::vector<ImeClause> clauses) {
    std::sort(clauses.begin(), clauses.end(),
              [](const ImeClause& x, const ImeClause& y) { return x.start < y.start; });
    std::vector<ImeClause> tiled;
    int at = 0;
    for (const ImeClause& c : clauses) {
        // at never passes length, so both limits are valid. With length 10, the clauses 2 to 5 and
        // 4 to 12 give 0 to 2 as a filled gap, 2 to 5, and 5 to 10.
        const int start = std::clamp(c.start, at, length);
        const int end = std::clamp(c.end, start, length);
        if (end == start) continue;
        if (start > at) tiled.push_back(ImeClause{at, start, ATTR_INPUT});
        tiled.push_back(ImeClause{start, end, c.attribute});
        at = end;
    }
    // Covers the rest of the text, and all of it when no clause was given.
    if (at < length) tiled.push_back(ImeClause{at, length, ATTR_INPUT});
    return tiled;
}

}  // namespace

// The cursor goes to the end, and the empty list makes the whole text one ATTR_INPUT clause.
void injectImeComposition(const std::u16string& text) {
    injectImeComposition(text, static_cast<int>(text.size()), {});
}

void injectImeComposition(const std::u16string& text, int cursor, const std::vector<ImeClause>& clauses) {
    if (!requireUIThread()) return;
    Core& c = core();
    const HWND target = keyboardTarget();
    Window* w = windowQuiet(target);
    if (!w) return;
    ImeContext& ime = c.imcs[w->number];
    // An empty composition serves as the sign that none is in progress, so no separate flag has to
    // be kept in step.
    const bool starting = ime.composition.empty();
    // Empty text cancels a composition: a WM_IME_COMPOSITION without flags, then the end message.
    // If none was running, no message is sent.
    if (text.empty()) {
        if (starting) return;
        ime.composition.clear();
        ime.clauses.clear();
        ime.cursor = 0;
        queueInput(MSG{target, WM_IME_COMPOSITION, 0, 0, 0, {}}, 0, false);
        queueInput(MSG{target, WM_IME_ENDCOMPOSITION, 0, 0, 0, {}}, 0, false);
        return;
    }
    const int length = static_cast<int>(std::min<size_t>(text.size(), 0x3FFFFFFF));
    ime.composition = text;
    ime.cursor = std::clamp(cursor, 0, length);
    ime.clauses = tiledImeClauses(length, clauses);
    if (starting) queueInput(MSG{target, WM_IME_STARTCOMPOSITION, 0, 0, 0, {}}, 0, false);
    const auto flags = static_cast<LPARAM>(GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS);
    queueInput(MSG{target, WM_IME_COMPOSITION, text.back(), flags, 0, {}}, 0, false);
}

void injectImeResult(const std::u16string& text) {
    if (!requireUIThread()) return;
    Core& c = core();
    const HWND target = keyboardTarget();
    Window* w = windowQuiet(target);
    if (!w) return;
    ImeContext& ime = c.imcs[w->number];
    // A result may come without a composition before it. The start message is then made up, so
    // each end message has a start to match.
    if (ime.composition.empty()) queueInput(MSG{target, WM_IME_STARTCOMPOSITION, 0, 0, 0, {}}, 0, false);
    // Emptied here so that the next composition counts as a new one and gets its start message.
    ime.composition.clear();
    ime.clauses.clear();
    ime.cursor = 0;
    ime.result = text;
    queueInput(MSG{target, WM_IME_COMPOSITION, static_cast<WPARAM>(text.empty() ? 0 : text.back()), static_cast<LPARAM>(GCS_RESULTSTR), 0, {}},
               0, false);
    queueInput(MSG{target, WM_IME_ENDCOMPOSITION, 0, 0, 0, {}}, 0, false);
}

namespace {

// The window a drop at the screen point goes to: the one under it that
// accepts files, itself or an ancestor.
Window* dropTargetAt(POINT screen, HWND top) {
    Window* w = windowAtPoint(screen, false, windowQuiet(top));
    while (w && !(w->exStyle & WS_EX_ACCEPTFILES)) w = w->parent;
    return w;
}

}  // namespace

bool acceptsDropAt(POINT screen, HWND top) {
    if (!requireUIThread()) return false;
    // Uses the same search as injectDrop, so what the display is told while dragging agrees with
    // where the drop goes.
    return dropTargetAt(screen, top) != nullptr;
}

bool injectDrop(POINT screen, const std::vector<std::u16string>& paths, HWND top) {
    if (!requireUIThread()) return false;
    Window* w = dropTargetAt(screen, top);
    if (!w) return false;
    const POINT o = clientOriginOnScreen(*w);
    // The drop point is stored in the target's client coordinates.
    const HGLOBAL block = makeDropFilesBlock(paths, POINT{screen.x - o.x, screen.y - o.y});
    if (!block) return false;
    // Once the post succeeds the block belongs to whoever handles WM_DROPFILES; when it fails
    // nobody else knows of it, so it is freed here.
    if (!PostMessageW(w->hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) {
        GlobalFree(block);
        return false;
    }
    return true;
}

// ----- Tasks for the UI thread ----------------------------------------------------------------------------

void postUITask(std::function<void()> task) {
    Core& c = core();
    std::shared_ptr<platform::Backend> toWake;
    {
        std::lock_guard lock(c.postMutex);
        c.uiTasks.push_back(std::move(task));
        // A task counts as a post although it is no message: the changed sequence keeps
        // GetMessageW and WaitMessage from going to sleep over it.
        toWake = backendToWake(c, notePost(c));
        c.uiTaskCv.notify_all();  // under the lock, like everything else of the Core
    }
    wake(toWake);
}

size_t runPendingUITasks() {
    if (!onUIThread()) return 0;
    Core& c = core();
    size_t ran = 0;
    // Tasks run in the order they were posted, and those posted by a running task run in the same
    // call.
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(c.postMutex);
            if (c.uiTasks.empty()) return ran;
            // The task leaves the queue before it runs and the lock is released, so it may post,
            // or run the pending tasks itself, without meeting itself again.
            task = std::move(c.uiTasks.front());
            c.uiTasks.pop_front();
        }
        task();
        ++ran;
    }
}

void wakeUIThread() {
    Core& c = core();
    std::shared_ptr<platform::Backend> toWake;
    {
        std::lock_guard lock(c.postMutex);
        // The count tells waitOnUIThread that something has changed although there is no task.
        // Whatever done() looks at has to be changed before this call.
        ++c.uiWakeCount;
        toWake = backendToWake(c, notePost(c));
        c.uiTaskCv.notify_all();  // under the lock, like everything else of the Core
    }
    wake(toWake);
}

void waitOnUIThread(const std::function<bool()>& done) {
    if (!onUIThread()) return;
    Core& c = core();
    for (;;) {
        uint64_t seen;
        {
            std::lock_guard lock(c.postMutex);
            // Read before done() is asked: a wake that comes after the question then differs from
            // seen, and the condition is asked again instead of being missed.
            seen = c.uiWakeCount;
        }
        runPendingUITasks();
        if (done()) return;
        // Reads shared state, so it has to be called with postMutex held, as both uses below do.
        const auto ready = [&] { return !c.uiTasks.empty() || c.uiWakeCount != seen; };
        if (c.backend->interactive()) {
            // A display's windows still need drawing while we wait: the
            // backend waits, and a post or a wake ends its wait as it ends
            // GetMessageW's.
            {
                std::lock_guard lock(c.postMutex);
                if (ready()) continue;
                // Set under the lock that ready() was tested under, so a task or wake that comes
                // from now on ends the backend's wait.
                c.waitingForEvents = true;
            }
            c.backend->serviceWhileBlocked();
            std::lock_guard lock(c.postMutex);
            c.waitingForEvents = false;
            continue;
        }
        std::unique_lock lock(c.postMutex);
        // The wait gives up the lock while asleep and tests ready() after each awakening, so an
        // accidental one does not end it.
        c.uiTaskCv.wait(lock, ready);
    }
}

void setMessageTrace(std::function<void(const TraceEvent&)> trace) {
    if (!requireUIThread()) return;
    // An empty function turns tracing off; callProc and traceModal test for that before they build
    // an event.
    core().trace = std::move(trace);
}

const char* toString(Delivery delivery) {
    switch (delivery) {
        case Delivery::sent: return "sent";
        case Delivery::posted: return "posted";
        case Delivery::input: return "input";
    }
    // Reached just by a value outside the enumeration.
    return "?";
}

std::string messageName(UINT message) {
    struct Name {
        UINT id;
        const char* name;
    };
    static const Name names[] = {
        {WM_NULL, "WM_NULL"}, {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"}, {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"}, {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"}, {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"}, {WM_QUIT, "WM_QUIT"}, {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_SETCURSOR, "WM_SETCURSOR"}, {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"},
        {WM_SETFONT, "WM_SETFONT"}, {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_GETDLGCODE, "WM_GETDLGCODE"}, {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_SYSKEYUP, "WM_SYSKEYUP"}, {WM_SYSCHAR, "WM_SYSCHAR"},
        {WM_IME_STARTCOMPOSITION, "WM_IME_STARTCOMPOSITION"}, {WM_IME_ENDCOMPOSITION, "WM_IME_ENDCOMPOSITION"},
        {WM_IME_COMPOSITION, "WM_IME_COMPOSITION"}, {WM_COMMAND, "WM_COMMAND"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"}, {WM_HSCROLL, "WM_HSCROLL"}, {WM_VSCROLL, "WM_VSCROLL"},
        {WM_INITMENU, "WM_INITMENU"}, {WM_INITMENUPOPUP, "WM_INITMENUPOPUP"},
        {WM_UNINITMENUPOPUP, "WM_UNINITMENUPOPUP"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
        {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"}, {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_MOUSEHWHEEL, "WM_MOUSEHWHEEL"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_DROPFILES, "WM_DROPFILES"}, {WM_IME_CHAR, "WM_IME_CHAR"},
        {WM_MOUSELEAVE, "WM_MOUSELEAVE"}, {WM_DPICHANGED, "WM_DPICHANGED"},
        {WM_DPICHANGED_BEFOREPARENT, "WM_DPICHANGED_BEFOREPARENT"},
        {WM_DPICHANGED_AFTERPARENT, "WM_DPICHANGED_AFTERPARENT"}, {WM_CUT, "WM_CUT"},
        {WM_COPY, "WM_COPY"}, {WM_PASTE, "WM_PASTE"}, {WM_CLEAR, "WM_CLEAR"}, {WM_UNDO, "WM_UNDO"},
        {WM_PRINT, "WM_PRINT"}, {WM_PRINTCLIENT, "WM_PRINTCLIENT"}, {EM_GETSEL, "EM_GETSEL"},
        {EM_SETSEL, "EM_SETSEL"}, {EM_REPLACESEL, "EM_REPLACESEL"}, {EM_LIMITTEXT, "EM_LIMITTEXT"},
        {BM_GETCHECK, "BM_GETCHECK"}, {BM_SETCHECK, "BM_SETCHECK"}, {BM_CLICK, "BM_CLICK"},
    };
    // The first entry with the number wins. Messages not in the table are named below by their
    // distance from the start of their range, or by their plain number.
    for (const auto& n : names)
        if (n.id == message) return n.name;
    char buf[32];
    // Message WM_APP plus 5 becomes WM_APP+5. Numbers from 0xC000 up are those the system hands
    // out for registered names, so they are shown in hexadecimal instead.
    if (message >= WM_APP && message < 0xC000) {
        std::snprintf(buf, sizeof buf, "WM_APP+%u", message - WM_APP);
        return buf;
    }
    if (message >= WM_USER && message < WM_APP) {
        std::snprintf(buf, sizeof buf, "WM_USER+%u", message - WM_USER);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "0x%04X", message);
    return buf;
}

}  // namespace platform
