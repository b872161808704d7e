#pragma once
// Drives the window system the way a person and a display would, for tests,
// scenario runs and the wintrace tool. Creating a driver starts the window
// system afresh on the calling thread with a headless backend.
//
//   platform::HeadlessDriver d;
//   d.setDpi(144);
//   d.answerButton(IDYES);              // the next message box
//   d.click(hwnd, 10, 10);              // client coordinates of hwnd
//   d.chord({VK_CONTROL}, 'Y');
//   d.advance(500);                     // the virtual clock
//   d.pumpUntilIdle();
//   auto shot = d.capture(hwnd);        // last presented frames, nothing repainted

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HeadlessBackend.h"
#include "platform/Win32.h"

namespace platform {

class HeadlessDriver {
public:
    explicit HeadlessDriver(const ScreenMetrics& metrics = {});
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    HeadlessBackend& backend() { return *backend_; }

    // ----- Screen --------------------------------------------------------------------------------
    void setDpi(UINT dpi);
    void setScreenSize(int width, int height);
    void setWorkArea(const RECT& area);

    // ----- Answers to modal requests, in order ---------------------------------------------------
    void answerMenu(int command);
    void answerButton(int button);
    void answerOpenPaths(std::vector<std::u16string> paths);
    void answerSavePath(std::u16string path);
    void answerColor(COLORREF color);
    void answerFolder(std::u16string path);
    // The print dialog: print on the printer, with a page range when given.
    void answerPrint(std::u16string printer, int copies = 1, std::optional<std::pair<int, int>> pages = std::nullopt);
    void answerCancel(ModalKind kind);
    std::vector<ModalRecord> requests() const { return backend_->records(); }

    // ----- Input (client coordinates of the window given) ----------------------------------------
    POINT toScreen(HWND hwnd, int x, int y) const;
    void move(HWND hwnd, int x, int y);
    void press(HWND hwnd, int x, int y, MouseButton button = MouseButton::left);
    void release(HWND hwnd, int x, int y, MouseButton button = MouseButton::left);
    void click(HWND hwnd, int x, int y, MouseButton button = MouseButton::left);
    void doubleClick(HWND hwnd, int x, int y);
    void wheel(HWND hwnd, int x, int y, int delta);
    void keyDown(int virtualKey);
    void keyUp(int virtualKey);
    void key(int virtualKey);
    // Modifiers held down around one key, released in reverse order.
    void chord(std::initializer_list<int> modifiers, int virtualKey);
    void text(const std::u16string& text);
    void imeCompose(const std::u16string& text);
    void imeCompose(const std::u16string& text, int cursor, const std::vector<ImeClause>& clauses);
    void imeCommit(const std::u16string& text);
    bool drop(HWND hwnd, int x, int y, const std::vector<std::u16string>& paths);

    // ----- Painting ------------------------------------------------------------------------------
    // Whether windows paint: off, their update regions are validated as
    // they arise and no WM_PAINT is sent or taken (windows nobody looks at).
    void setPainting(bool on);

    // ----- Clock and queue -------------------------------------------------------------------------
    void advance(uint64_t ms);
    uint64_t now() const;
    // Takes and dispatches messages (through TranslateMessage, after `pre`
    // when given: returning true there skips the dispatch) until none is
    // ready; timers fire only when due. Stops at WM_QUIT, remembering its
    // code. Returns the number of messages taken; stops at `limit` (a window
    // that never validates its paint would otherwise keep it busy).
    size_t pumpUntilIdle(size_t limit = 100000, const std::function<bool(const MSG&)>& pre = {});
    std::optional<int> quitCode() const { return quitCode_; }

    // ----- Pixels -----------------------------------------------------------------------------------
    std::optional<Frame> capture(HWND hwnd) const { return captureWindow(hwnd); }

private:
    std::shared_ptr<HeadlessBackend> backend_;
    std::optional<int> quitCode_;
};

}  // namespace platform
