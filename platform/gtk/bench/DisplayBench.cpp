// The display backend under a virtual X server of the benchmark's own
// (Xvfb -displayfd), each figure beside its reference in the same run. Every
// time is taken to pixels on the screen: a second X connection polls a pixel
// of the window until it shows the new colour.
//
// BM_PresentFullFrame / BM_XShmPutFullFrame: a 1400 × 900 window repaints in
// a new colour; the time from the frame being handed to the display backend
// (framePresented) to the pixel on the screen, against a plain XShmPutImage
// of a 1400 × 900 image into a window of our own (the reference). Targets:
// the 95th percentile at most 3 ms and at most twice the reference's.
//
// BM_KeyToPixels: a synthetic key (XTest) makes the window repaint in a new
// colour; the time from the key to the pixel, less the program's own frame
// build (from its window procedure taking the key to the frame being handed
// to the display). Target: 5 ms at the 95th percentile.
//
// BM_DragTwenty/1000: build/bin/orvanta on the bundled sample with its page
// replaced by 1,000 small rectangles, 20 of them (a row, in a colour of
// their own) selected with a rubber band, then dragged: each step is a
// synthetic pointer motion, timed until the screen shows the moved row,
// everything the program does for it included. Its reference, BM_DragTwenty/20,
// is the same drag on a page of those 20 alone. Target: 33 ms at the 95th
// percentile on the page of 1,000.
//
// BM_FirstFrameOfNewWindow: a window of 320 × 236 in one colour is made and
// shown, 60 times over the window above; the time from the X server mapping
// it (a MapNotify heard on a connection of our own) to its colour on the
// screen, and (from_show_p95_ms) from ShowWindow to the colour. Target: 30 ms
// at the 95th percentile.
//
// BM_IdleProgram: build/bin/orvanta on the bundled sample, left alone for
// 10 s after it came up: its processor time over those seconds (utime and
// stime of /proc), against the benchmark process's own over the same
// seconds (the reference of a process that only sleeps). Target: under 1 %
// of one processor.
//
// BM_PresentAgainstPutInTurns: the first two in turns, round by round, with
// the median over the rounds of presenting's 95th percentile over the put's
// (present_over_put). Target: at most 1.5.
//
// Each of the others reports p50_ms and p95_ms (or cpu_percent) as counters.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Win32.h"
#include "platform/WindowSystem.h"
#include "platform/gtk/GtkBackend.h"
#include "platform/gtk/XScreen.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kW = 1400, kH = 900;
constexpr int kSamples = 200;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

void report(benchmark::State& state, const std::vector<double>& samples) {
    state.counters["p50_ms"] = percentile(samples, 0.50);
    state.counters["p95_ms"] = percentile(samples, 0.95);
    state.counters["samples"] = static_cast<double>(samples.size());
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const fs::path& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(30ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// The display backend, noting when each frame is handed to it. The pixels
// it lends for a frame are lent through, as to the program: the window
// system copies the frame out of the window's canvas once before
// framePresented, where the clock starts, into those pixels where they are
// lent and into its stored frame where not.
class TimedBackend final : public platform::Backend {
public:
    explicit TimedBackend(std::shared_ptr<platform::Backend> inner) : inner_(std::move(inner)) {}
    static std::atomic<int64_t> presentedAt;  // steady clock, ns

    uint64_t nowMs() override { return inner_->nowMs(); }
    void sleep(uint64_t ms) override { inner_->sleep(ms); }
    void waitForEvents(std::optional<uint64_t> untilMs) override { inner_->waitForEvents(untilMs); }
    void wake() override { inner_->wake(); }
    platform::ScreenMetrics screen() override { return inner_->screen(); }
    bool interactive() const override { return inner_->interactive(); }
    void windowVisibilityChanged(HWND h, bool v) override { inner_->windowVisibilityChanged(h, v); }
    void windowDestroyed(HWND h) override { inner_->windowDestroyed(h); }
    void framePresented(HWND h) override {
        presentedAt.store(Clock::now().time_since_epoch().count());
        inner_->framePresented(h);
    }
    std::optional<platform::FrameTarget> frameTarget(HWND h, int32_t width, int32_t height) override {
        return inner_->frameTarget(h, width, height);
    }
    platform::ModalReply runModal(const platform::ModalRequest& r) override { return inner_->runModal(r); }
    void setCursor(HCURSOR c) override { inner_->setCursor(c); }
    void windowRectChanged(HWND h, const RECT& r) override { inner_->windowRectChanged(h, r); }
    void windowTitleChanged(HWND h, const std::u16string& t) override { inner_->windowTitleChanged(h, t); }
    void menuBarChanged(HWND h, const std::vector<platform::MenuItemRecord>& i) override { inner_->menuBarChanged(h, i); }
    void windowEnabledChanged(HWND h, bool e) override { inner_->windowEnabledChanged(h, e); }
    void windowActivated(HWND h) override { inner_->windowActivated(h); }
    void pollEvents() override { inner_->pollEvents(); }
    void serviceWhileBlocked() override { inner_->serviceWhileBlocked(); }

private:
    std::shared_ptr<platform::Backend> inner_;
};
std::atomic<int64_t> TimedBackend::presentedAt{0};

Clock::time_point presentedTime() { return Clock::time_point(Clock::duration(TimedBackend::presentedAt.load())); }

// The virtual X server, the UI thread with the display backend, and a
// window of the window system shown on it.
class Session {
public:
    static Session& get() {
        static Session s;
        return s;
    }
    bool ok() const { return display_ != nullptr && hwnd_ != nullptr; }
    Display* x() const { return display_; }
    const std::string& displayName() const { return name_; }

    // Runs on the UI thread and waits for it.
    template <typename F>
    auto onUI(F f) -> decltype(f()) {
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto result = task->get_future();
        platform::postUITask([task] { (*task)(); });
        return result.get();
    }

    HWND hwnd() const { return hwnd_; }
    // The window's content on the screen.
    std::optional<POINT> origin();

    // The colour the window paints next.
    static std::atomic<uint32_t> colour;
    static std::atomic<bool> repaintOnKey;
    static std::atomic<int64_t> keyAt;  // when the window procedure took the key (steady clock, ns)

    ~Session() {
        if (ui_.joinable()) {
            platform::postUITask([] { PostQuitMessage(0); });
            ui_.join();
        }
        if (display_) XCloseDisplay(display_);
        stop(xvfb_);
    }

private:
    Session();
    static LRESULT proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    pid_t xvfb_ = -1;
    std::string name_;
    Display* display_ = nullptr;
    std::thread ui_;
    HWND hwnd_ = nullptr;
};

std::atomic<uint32_t> Session::colour{0x336699};
std::atomic<bool> Session::repaintOnKey{false};
std::atomic<int64_t> Session::keyAt{0};

LRESULT Session::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            const uint32_t c = colour.load();
            HBRUSH b = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
            RECT r{0, 0, kW, kH};
            FillRect(dc, &r, b);
            DeleteObject(b);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_KEYDOWN:
            if (repaintOnKey.load()) {
                keyAt.store(Clock::now().time_since_epoch().count());
                colour.store(colour.load() ^ 0x00FFFF);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_ERASEBKGND: return 1;
        default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

Session::Session() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1600x1200x24", "-nolisten", "tcp"},
                  {}, fs::temp_directory_path() / "orv-display-bench-xvfb.log");
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + 15s;
    while (number.find('\n') == std::string::npos && Clock::now() < end)
        if (::poll(&p, 1, 200) > 0) {
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
        }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) return;
    name_ = ":" + number.substr(0, number.find('\n'));
    ::setenv("DISPLAY", name_.c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    XInitThreads();
    display_ = XOpenDisplay(name_.c_str());
    if (!display_) return;
    std::promise<HWND> made;
    ui_ = std::thread([&made] {
        std::shared_ptr<platform::Backend> gtk = platform::makeGtkBackend();
        if (!gtk) {
            made.set_value(nullptr);
            return;
        }
        platform::resetWindowSystem(std::make_shared<TimedBackend>(gtk));
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = u"DisplayBench";
        RegisterClassW(&wc);
        RECT r{0, 0, kW, kH};
        AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
        HWND hwnd = CreateWindowExW(0, u"DisplayBench", u"display bench", WS_OVERLAPPEDWINDOW, 0, 0, r.right - r.left,
                                    r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        UpdateWindow(hwnd);
        made.set_value(hwnd);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    });
    hwnd_ = made.get_future().get();
    if (!hwnd_) return;
    // Until the window is up on the screen.
    for (int i = 0; i < 200 && !origin(); ++i) std::this_thread::sleep_for(50ms);
}

// A shown top-level window whose title holds the text.
std::optional<Window> windowTitled(Display* d, const std::string& part) {
    for (Window w : xscreen::shownTopLevels(d))
        if (xscreen::title(d, w).find(part) != std::string::npos) return w;
    return std::nullopt;
}

std::optional<POINT> Session::origin() {
    const std::optional<Window> w = windowTitled(display_, "display bench");
    if (!w) return std::nullopt;
    const xscreen::Box b = xscreen::boxOnScreen(display_, *w);
    if (b.width != kW) return std::nullopt;
    return POINT{b.x, b.y};
}

uint32_t pixelAt(Display* d, int x, int y) {
    XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xFFFFFFFF;
    const uint32_t v = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return v;
}

// Polls until the pixel shows the colour; false after a second.
bool waitForPixel(Display* d, int x, int y, uint32_t colour) {
    const auto end = Clock::now() + 1s;
    while (Clock::now() < end)
        if (pixelAt(d, x, y) == colour) return true;
    return false;
}

// A frame of the colour painted and presented on the UI thread while this
// one watches the pixel: the time from the frame being handed to the display
// backend to the pixel on the screen; none when it never showed. The watch
// starts with the request, as the put's starts with the put: waiting for the
// UI thread first would add this thread's wake-up, which is no part of
// presenting and on a loaded machine can outlast the frame.
std::optional<double> presentedIn(Session& s, const POINT& at, uint32_t colour) {
    Session::colour.store(colour);
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    platform::postUITask([hwnd = s.hwnd(), done] {
        InvalidateRect(hwnd, nullptr, FALSE);
        UpdateWindow(hwnd);
        done->set_value();
    });
    const bool shown = waitForPixel(s.x(), at.x + kW - 5, at.y + kH - 5, colour);
    const auto seen = Clock::now();
    finished.wait();
    if (!shown) return std::nullopt;
    return ms(seen - presentedTime());
}

void BM_PresentFullFrame(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok()) {
        state.SkipWithError("no virtual X server or no display backend (Xvfb, tools/setup.sh)");
        return;
    }
    const std::optional<POINT> at = s.origin();
    if (!at) {
        state.SkipWithError("the window did not come up");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const std::optional<double> t = presentedIn(s, *at, (i & 1) ? 0x204080 : 0xC06020);
            if (!t) {
                state.SkipWithError("the frame never reached the screen");
                return;
            }
            samples.push_back(*t);
        }
    }
    report(state, samples);
}
BENCHMARK(BM_PresentFullFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XShmPutFullFrame(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok()) {
        state.SkipWithError("no virtual X server");
        return;
    }
    Display* d = s.x();
    if (!XShmQueryExtension(d)) {
        state.SkipWithError("the X server has no MIT-SHM");
        return;
    }
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, kW, kH, 0, 0, 0);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &attrs);
    XMapRaised(d, w);
    XSync(d, False);
    std::this_thread::sleep_for(200ms);
    XShmSegmentInfo info{};
    XImage* img = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                  nullptr, &info, kW, kH);
    info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * kH, IPC_CREAT | 0600);
    info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = False;
    XShmAttach(d, &info);
    XSync(d, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
    GC gc = XCreateGC(d, w, 0, nullptr);
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const uint32_t c = (i & 1) ? 0x204080 : 0xC06020;
            // The pixels are made before the clock starts, as the window
            // procedure's drawing is left out of the other figure.
            auto* px = reinterpret_cast<uint32_t*>(img->data);
            std::fill(px, px + static_cast<size_t>(img->bytes_per_line / 4) * kH, c);
            const auto t0 = Clock::now();
            XShmPutImage(d, w, gc, img, 0, 0, 0, 0, kW, kH, False);
            if (!waitForPixel(d, 100 + kW - 5, 100 + kH - 5, c)) {
                state.SkipWithError("the put never reached the screen");
                break;
            }
            samples.push_back(ms(Clock::now() - t0));
        }
    }
    XFreeGC(d, gc);
    XShmDetach(d, &info);
    XDestroyImage(img);
    shmdt(info.shmaddr);
    XDestroyWindow(d, w);
    XSync(d, False);
    report(state, samples);
}
BENCHMARK(BM_XShmPutFullFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two figures above taken in turns, so that both see the same load: a
// round of presented frames, then a round of puts (the put's window shown
// only for its round), seven times over. Each round gives its 95th
// percentile of each; the counters are the medians over the rounds, and
// present_over_put the median of the rounds' ratios. Target: at most 1.5.
void BM_PresentAgainstPutInTurns(benchmark::State& state) {
    constexpr int kRounds = 7, kPerRound = 60;
    Session& s = Session::get();
    if (!s.ok()) {
        state.SkipWithError("no virtual X server or no display backend (Xvfb, tools/setup.sh)");
        return;
    }
    const std::optional<POINT> at = s.origin();
    Display* d = s.x();
    if (!at || !XShmQueryExtension(d)) {
        state.SkipWithError("the window did not come up, or the X server has no MIT-SHM");
        return;
    }
    const int screen = DefaultScreen(d);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, kW, kH, 0, 0, 0);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    XChangeWindowAttributes(d, w, CWOverrideRedirect, &attrs);
    XShmSegmentInfo info{};
    XImage* img = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                                  nullptr, &info, kW, kH);
    info.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * kH, IPC_CREAT | 0600);
    info.shmaddr = img->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    info.readOnly = False;
    XShmAttach(d, &info);
    XSync(d, False);
    shmctl(info.shmid, IPC_RMID, nullptr);
    GC gc = XCreateGC(d, w, 0, nullptr);
    std::vector<double> presentP95, putP95, ratios;
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < kRounds && !failed; ++round) {
            std::vector<double> present, put;
            for (int i = 0; i < kPerRound; ++i) {
                const std::optional<double> t = presentedIn(s, *at, (i & 1) ? 0x204080 : 0xC06020);
                if (!t) {
                    failed = true;
                    break;
                }
                present.push_back(*t);
            }
            XMapRaised(d, w);
            XSync(d, False);
            std::this_thread::sleep_for(100ms);
            for (int i = 0; i < kPerRound && !failed; ++i) {
                const uint32_t c = (i & 1) ? 0x204080 : 0xC06020;
                auto* px = reinterpret_cast<uint32_t*>(img->data);
                std::fill(px, px + static_cast<size_t>(img->bytes_per_line / 4) * kH, c);
                const auto t0 = Clock::now();
                XShmPutImage(d, w, gc, img, 0, 0, 0, 0, kW, kH, False);
                if (!waitForPixel(d, 100 + kW - 5, 100 + kH - 5, c)) {
                    failed = true;
                    break;
                }
                put.push_back(ms(Clock::now() - t0));
            }
            XUnmapWindow(d, w);
            XSync(d, False);
            std::this_thread::sleep_for(100ms);
            if (failed) break;
            presentP95.push_back(percentile(present, 0.95));
            putP95.push_back(percentile(put, 0.95));
            ratios.push_back(putP95.back() > 0 ? presentP95.back() / putP95.back() : 0);
        }
    }
    XFreeGC(d, gc);
    XShmDetach(d, &info);
    XDestroyImage(img);
    shmdt(info.shmaddr);
    XDestroyWindow(d, w);
    XSync(d, False);
    if (failed) {
        state.SkipWithError("a frame or a put never reached the screen");
        return;
    }
    state.counters["present_p95_ms"] = percentile(presentP95, 0.5);
    state.counters["put_p95_ms"] = percentile(putP95, 0.5);
    state.counters["present_over_put"] = percentile(ratios, 0.5);
    state.counters["rounds"] = static_cast<double>(ratios.size());
}
BENCHMARK(BM_PresentAgainstPutInTurns)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyToPixels(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok()) {
        state.SkipWithError("no virtual X server or no display backend");
        return;
    }
    const std::optional<POINT> at = s.origin();
    if (!at) {
        state.SkipWithError("the window did not come up");
        return;
    }
    Display* d = s.x();
    // No window manager gives the focus: we do, with the pointer over it.
    XTestFakeMotionEvent(d, DefaultScreen(d), at->x + kW / 2, at->y + kH / 2, CurrentTime);
    if (const std::optional<Window> w = windowTitled(d, "display bench")) XSetInputFocus(d, *w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::this_thread::sleep_for(300ms);
    Session::repaintOnKey.store(true);
    const KeyCode code = XKeysymToKeycode(d, XK_F5);
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const uint32_t next = Session::colour.load() ^ 0x00FFFF;
            const auto t0 = Clock::now();
            XTestFakeKeyEvent(d, code, True, CurrentTime);
            XTestFakeKeyEvent(d, code, False, CurrentTime);
            XFlush(d);
            if (!waitForPixel(d, at->x + kW - 5, at->y + kH - 5, next)) {
                state.SkipWithError("the key's frame never reached the screen");
                break;
            }
            // Less the program's own frame build: from taking the key to
            // handing the frame to the display.
            const Clock::time_point took(Clock::duration(Session::keyAt.load()));
            samples.push_back(ms(Clock::now() - t0) - ms(presentedTime() - took));
            std::this_thread::sleep_for(2ms);
        }
    }
    Session::repaintOnKey.store(false);
    report(state, samples);
}
BENCHMARK(BM_KeyToPixels)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A window of 320 × 236 in one colour, made, shown and destroyed again.
std::atomic<uint32_t> gNewWindowColour{0x10A040};

LRESULT newWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const uint32_t c = gNewWindowColour.load();
        HBRUSH b = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
        RECT r{0, 0, 320, 236};
        FillRect(dc, &r, b);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void BM_FirstFrameOfNewWindow(benchmark::State& state) {
    Session& s = Session::get();
    if (!s.ok()) {
        state.SkipWithError("no virtual X server or no display backend");
        return;
    }
    // The mappings are heard on a connection of their own, so that the
    // pixels are polled on the other without events in between.
    Display* events = XOpenDisplay(s.displayName().c_str());
    if (!events) {
        state.SkipWithError("no second connection to the X server");
        return;
    }
    XSelectInput(events, DefaultRootWindow(events), SubstructureNotifyMask);
    XSync(events, False);
    s.onUI([] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = newWindowProc;
        wc.lpszClassName = u"DisplayBenchNew";
        RegisterClassW(&wc);
        return 0;
    });
    constexpr int kWindows = 60;
    std::vector<double> samples, fromShow;
    bool failed = false;
    for (auto _ : state) {
        for (int i = 0; i < kWindows && !failed; ++i) {
            const uint32_t c = (i & 1) ? 0x10A040 : 0xA01040;
            gNewWindowColour.store(c);
            while (XPending(events)) {
                XEvent e;
                XNextEvent(events, &e);
            }
            const auto shown = Clock::now();
            const auto made = s.onUI([] {
                RECT r{0, 0, 320, 236};
                AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION, FALSE, 0);
                HWND h = CreateWindowExW(0, u"DisplayBenchNew", u"first frame", WS_POPUP | WS_CAPTION, 300, 300,
                                         r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
                POINT centre{160, 118};
                if (h) {
                    ShowWindow(h, SW_SHOW);
                    ClientToScreen(h, &centre);
                }
                return std::make_pair(h, centre);
            });
            if (!made.first) {
                state.SkipWithError("the window was not made");
                failed = true;
                break;
            }
            std::optional<Clock::time_point> mapped;
            const auto end = Clock::now() + 2s;
            bool drawn = false;
            while (Clock::now() < end) {
                while (!mapped && XPending(events)) {
                    XEvent e;
                    XNextEvent(events, &e);
                    if (e.type == MapNotify) mapped = Clock::now();
                }
                if (mapped && pixelAt(s.x(), made.second.x, made.second.y) == c) {
                    drawn = true;
                    break;
                }
            }
            const auto done = Clock::now();
            s.onUI([h = made.first] { return DestroyWindow(h); });
            if (!drawn) {
                state.SkipWithError("the new window's frame never reached the screen");
                failed = true;
                break;
            }
            samples.push_back(ms(done - *mapped));
            fromShow.push_back(ms(done - shown));
            // The window below is drawn again where it was before the next.
            waitForPixel(s.x(), made.second.x, made.second.y, Session::colour.load());
            std::this_thread::sleep_for(20ms);
        }
    }
    XCloseDisplay(events);
    report(state, samples);
    state.counters["from_show_p95_ms"] = percentile(fromShow, 0.95);
}
BENCHMARK(BM_FirstFrameOfNewWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// utime + stime of a process, in clock ticks.
std::optional<long long> cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    const auto close = all.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

void BM_IdleProgram(benchmark::State& state) {
    Session& s = Session::get();
    if (s.displayName().empty()) {
        state.SkipWithError("no virtual X server");
        return;
    }
    const fs::path program = fs::path(ORV_BUILD_DIR) / "bin" / "orvanta";
    const fs::path sample = fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv";
    if (!fs::exists(program)) {
        state.SkipWithError("build/bin/orvanta is not built");
        return;
    }
    const fs::path home = fs::temp_directory_path() / ("orv-display-bench-" + std::to_string(::getpid()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const pid_t pid = spawn({program.string(), sample.string()},
                            {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                             "XDG_CACHE_HOME=" + (home / "cache").string(),
                             "XDG_RUNTIME_DIR=" + (home / "runtime").string()},
                            home / "orvanta.log");
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        // Up and done with its start-up work first.
        std::this_thread::sleep_for(5s);
        const auto program0 = cpuTicks(pid), self0 = cpuTicks(::getpid());
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(10s);
        const auto program1 = cpuTicks(pid), self1 = cpuTicks(::getpid());
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!program0 || !program1) {
            state.SkipWithError("the program did not stay up");
            break;
        }
        state.counters["cpu_percent"] = 100.0 * static_cast<double>(*program1 - *program0) / tick / seconds;
        state.counters["reference_cpu_percent"] = 100.0 * static_cast<double>(*self1 - *self0) / tick / seconds;
    }
    stop(pid);
    std::error_code ec;
    fs::remove_all(home, ec);
}
BENCHMARK(BM_IdleProgram)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The bundled workspace with its page holding only `count` rectangles: 20
// in magenta in a row, the others on a grid below.
std::optional<std::string> rectWorkspace(int count) {
    std::ifstream in(fs::path(ORV_SOURCE_DIR) / "samples" / "sample.orv", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto items = text.find("\"items\":[");
    const auto annots = text.find("\"annots\":[");
    const auto paper = text.find("],\"paper\"", annots);
    if (items == std::string::npos || annots == std::string::npos || paper == std::string::npos || items > annots)
        return std::nullopt;
    std::string rects;
    for (int i = 0; i < count; ++i) {
        // The 20 in a row of their own, large enough to take hold of between
        // their handles; the others 14 × 14 on a grid below.
        const bool row = i < 20;
        const int x = row ? 20 + i * 38 : 20 + ((i - 20) % 40) * 19;
        const int y = row ? 20 : 70 + ((i - 20) / 40) * 19;
        const int side = row ? 30 : 14;
        if (i) rects += ',';
        rects += "{\"id\":\"b" + std::to_string(i) + "\",\"type\":\"rect\",\"color\":\"" +
                 (row ? "#ff00ff" : "#00aaff") + "\",\"size\":" + (row ? "3" : "1") + ",\"x\":" + std::to_string(x) +
                 ",\"y\":" + std::to_string(y) + ",\"w\":" + std::to_string(side) + ",\"h\":" + std::to_string(side) +
                 "}";
    }
    return text.substr(0, items) + "\"items\":[]," + "\"annots\":[" + rects + text.substr(paper);
}

void BM_DragTwenty(benchmark::State& state) {
    Session& s = Session::get();
    if (s.displayName().empty()) {
        state.SkipWithError("no virtual X server");
        return;
    }
    const fs::path program = fs::path(ORV_BUILD_DIR) / "bin" / "orvanta";
    const std::optional<std::string> workspace = rectWorkspace(static_cast<int>(state.range(0)));
    if (!fs::exists(program) || !workspace) {
        state.SkipWithError("build/bin/orvanta is not built or samples/sample.orv is not as expected");
        return;
    }
    const fs::path home = fs::temp_directory_path() / ("orv-display-bench-drag-" + std::to_string(::getpid()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const fs::path file = home / "rects.orv";
    std::ofstream(file, std::ios::binary) << *workspace;
    // Its samples from the bundled folder.
    const pid_t pid = spawn({program.string(), "--ridu", file.string(), (fs::path(ORV_SOURCE_DIR) / "samples").string(),
                             "--canvas-size", "1400x900"},
                            {"XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                             "XDG_CACHE_HOME=" + (home / "cache").string(),
                             "XDG_RUNTIME_DIR=" + (home / "runtime").string()},
                            home / "orvanta.log");
    Display* d = s.x();
    const int screen = DefaultScreen(d);
    const auto finish = [&](const char* error) {
        if (error) state.SkipWithError(error);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        stop(pid);
        std::error_code ec;
        fs::remove_all(home, ec);
    };
    // The window, and the toolbar's layout button 21 pixels above the canvas.
    std::optional<Window> window;
    for (int i = 0; i < 600 && !window; ++i) {
        window = windowTitled(d, "rects.orv");
        if (!window) std::this_thread::sleep_for(50ms);
    }
    if (!window) return finish("the program's window did not come up");
    const xscreen::Box box = xscreen::boxOnScreen(d, *window);
    const int wx = box.x, canvasTop = box.y + box.height - 900;
    std::this_thread::sleep_for(1500ms);
    XTestFakeMotionEvent(d, screen, wx + box.width / 2, box.y + box.height / 2, CurrentTime);
    XSetInputFocus(d, *window, RevertToParent, CurrentTime);
    XSync(d, False);
    xscreen::click(d, wx + 420, canvasTop - 21);
    // The magenta row once the page is up: the rows of the screen with many
    // magenta pixels (a toolbar icon has a few).
    // It is taken once two looks half a second apart agree (the page is
    // fitted to the window as the layout comes up).
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    std::array<int, 4> last{-1, -1, -1, -1};
    for (int tries = 0; tries < 100; ++tries) {
        if (x1 >= 0 && last == std::array<int, 4>{x0, y0, x1, y1}) break;
        if (x1 >= 0) last = {x0, y0, x1, y1};
        x1 = -1;
        std::this_thread::sleep_for(500ms);
        const std::vector<uint8_t> rgb = xscreen::screenPixels(d, wx, canvasTop, 1400, 900);
        x0 = y0 = 1 << 20;
        for (int y = 0; y < 900; ++y) {
            int count = 0, first = 1400, last = -1;
            for (int x = 0; x < 1400; ++x) {
                const uint8_t* p = &rgb[(static_cast<size_t>(y) * 1400 + x) * 3];
                if (p[0] > 200 && p[1] < 60 && p[2] > 200) {
                    ++count;
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
            if (count < 100) continue;
            x0 = std::min(x0, first), y0 = std::min(y0, y), x1 = std::max(x1, last), y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return finish("the page with the rectangles did not show");
    x0 += wx, x1 += wx, y0 += canvasTop, y1 += canvasTop;
    // A rubber band round the row, from the empty page above its left end.
    const auto drag = [&](int fx, int fy, int tx, int ty) {
        XTestFakeMotionEvent(d, screen, fx, fy, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        for (int k = 1; k <= 10; ++k) {
            XTestFakeMotionEvent(d, screen, fx + (tx - fx) * k / 10, fy + (ty - fy) * k / 10, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(30ms);
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    };
    drag(x0 - 6, y0 - 6, x1 + 6, y1 + 3);
    std::this_thread::sleep_for(1s);

    // One step: the pointer moves; timed until the strip through the row
    // differs from what it showed before.
    const int stripX = x0 - 20, stripW = std::min(1400 - (stripX - wx), x1 - x0 + 400), stripY = (y0 + y1) / 2;
    const auto step = [&](int x, int y) -> std::optional<double> {
        const std::vector<uint8_t> before = xscreen::screenPixels(d, stripX, stripY, stripW, 1);
        const auto t0 = Clock::now();
        XTestFakeMotionEvent(d, screen, x, y, CurrentTime);
        XFlush(d);
        const auto end = t0 + 2s;
        while (Clock::now() < end)
            if (xscreen::screenPixels(d, stripX, stripY, stripW, 1) != before) return ms(Clock::now() - t0);
        return std::nullopt;
    };
    std::vector<double> samples;
    for (auto _ : state) {
        // On the first rectangle's top edge, between its handles.
        const int grabX = x0 + (x1 - x0) / 80, grabY = y0 + 2;
        XTestFakeMotionEvent(d, screen, grabX, grabY, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(100ms);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XSync(d, False);
        std::this_thread::sleep_for(100ms);
        // Past the distance at which a press becomes a drag, untimed.
        for (int k = 1; k <= 4; ++k) {
            XTestFakeMotionEvent(d, screen, grabX + 3 * k, grabY, CurrentTime);
            XSync(d, False);
            std::this_thread::sleep_for(150ms);
        }
        for (int i = 5; i <= 64; ++i) {
            const std::optional<double> t = step(grabX + 3 * i, grabY);
            if (!t) return finish("a drag step never showed on the screen");
            samples.push_back(*t);
            std::this_thread::sleep_for(20ms);
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
    }
    report(state, samples);
    finish(nullptr);
}
BENCHMARK(BM_DragTwenty)->Arg(1000)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
