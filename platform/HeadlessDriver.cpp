#include "platform/HeadlessDriver.h"

#include "platform/detail/Core.h"

#include <algorithm>

namespace platform {

HeadlessDriver::HeadlessDriver(const ScreenMetrics& metrics) : backend_(std::make_shared<HeadlessBackend>()) {
    backend_->setScreen(metrics);
    resetWindowSystem(backend_);
}

void HeadlessDriver::setPainting(bool on) { detail::core().paintsNothing = !on; }

void HeadlessDriver::setDpi(UINT dpi) {
    ScreenMetrics m = backend_->screen();
    m.dpi = dpi;
    backend_->setScreen(m);
}

void HeadlessDriver::setScreenSize(int width, int height) {
    ScreenMetrics m = backend_->screen();
    m.width = width;
    m.height = height;
    backend_->setScreen(m);
}

void HeadlessDriver::setWorkArea(const RECT& area) {
    ScreenMetrics m = backend_->screen();
    m.workArea = area;
    backend_->setScreen(m);
}

void HeadlessDriver::answerMenu(int command) {
    ScriptedAnswer a;
    a.kind = ModalKind::menu;
    a.reply.code = command;
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerButton(int button) {
    ScriptedAnswer a;
    a.kind = ModalKind::messageBox;
    a.reply.code = button;
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerOpenPaths(std::vector<std::u16string> paths) {
    ScriptedAnswer a;
    a.kind = ModalKind::openFile;
    a.reply.paths = std::move(paths);
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerSavePath(std::u16string path) {
    ScriptedAnswer a;
    a.kind = ModalKind::saveFile;
    a.reply.paths = {std::move(path)};
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerColor(COLORREF color) {
    ScriptedAnswer a;
    a.kind = ModalKind::chooseColor;
    a.reply.color = color;
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerFolder(std::u16string path) {
    ScriptedAnswer a;
    a.kind = ModalKind::browseFolder;
    a.reply.paths = {std::move(path)};
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerPrint(std::u16string printer, int copies, std::optional<std::pair<int, int>> pages) {
    ScriptedAnswer a;
    a.kind = ModalKind::print;
    a.reply.code = 1;
    a.reply.printer = std::move(printer);
    a.reply.copies = copies;
    a.reply.pages = pages;
    backend_->queueAnswer(a);
}

void HeadlessDriver::answerCancel(ModalKind kind) {
    ScriptedAnswer a;
    a.kind = kind;
    ModalRequest r;
    r.kind = kind;
    a.reply = cancelReply(r);
    backend_->queueAnswer(a);
}

POINT HeadlessDriver::toScreen(HWND hwnd, int x, int y) const {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

void HeadlessDriver::move(HWND hwnd, int x, int y) { injectMouseMove(toScreen(hwnd, x, y)); }

void HeadlessDriver::press(HWND hwnd, int x, int y, MouseButton button) {
    injectMouseButton(button, true, toScreen(hwnd, x, y));
}

void HeadlessDriver::release(HWND hwnd, int x, int y, MouseButton button) {
    injectMouseButton(button, false, toScreen(hwnd, x, y));
}

void HeadlessDriver::click(HWND hwnd, int x, int y, MouseButton button) {
    const POINT p = toScreen(hwnd, x, y);
    injectMouseButton(button, true, p);
    injectMouseButton(button, false, p);
}

void HeadlessDriver::doubleClick(HWND hwnd, int x, int y) {
    click(hwnd, x, y);
    click(hwnd, x, y);
}

void HeadlessDriver::wheel(HWND hwnd, int x, int y, int delta) { injectMouseWheel(toScreen(hwnd, x, y), delta); }

void HeadlessDriver::keyDown(int virtualKey) { injectKey(virtualKey, true); }
void HeadlessDriver::keyUp(int virtualKey) { injectKey(virtualKey, false); }

void HeadlessDriver::key(int virtualKey) {
    injectKey(virtualKey, true);
    injectKey(virtualKey, false);
}

void HeadlessDriver::chord(std::initializer_list<int> modifiers, int virtualKey) {
    for (int m : modifiers) injectKey(m, true);
    key(virtualKey);
    std::vector<int> up(modifiers);
    std::reverse(up.begin(), up.end());
    for (int m : up) injectKey(m, false);
}

void HeadlessDriver::text(const std::u16string& text) {
    for (char16_t u : text) injectTextUnit(u);
}

void HeadlessDriver::imeCompose(const std::u16string& text) { injectImeComposition(text); }
void HeadlessDriver::imeCompose(const std::u16string& text, int cursor, const std::vector<ImeClause>& clauses) {
    injectImeComposition(text, cursor, clauses);
}
void HeadlessDriver::imeCommit(const std::u16string& text) { injectImeResult(text); }

bool HeadlessDriver::drop(HWND hwnd, int x, int y, const std::vector<std::u16string>& paths) {
    return injectDrop(toScreen(hwnd, x, y), paths);
}

void HeadlessDriver::advance(uint64_t ms) { backend_->advance(ms); }
uint64_t HeadlessDriver::now() const { return backend_->nowMs(); }

size_t HeadlessDriver::pumpUntilIdle(size_t limit, const std::function<bool(const MSG&)>& pre) {
    size_t taken = 0;
    MSG msg;
    while (taken < limit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ++taken;
        if (msg.message == WM_QUIT) {
            quitCode_ = static_cast<int>(msg.wParam);
            break;
        }
        if (pre && pre(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return taken;
}

}  // namespace platform
