#pragma once
// The backend without a display: a virtual clock that moves only when told
// (Sleep, the test driver, or an idle GetMessageW jumping to the next timer),
// screen metrics that tests set, modal requests answered from a script and
// recorded, and a clipboard that stays in the process unless a test puts
// another program's contents on it.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"

namespace platform {

struct ScriptedAnswer {
    ModalKind kind = ModalKind::messageBox;
    ModalReply reply;
};

struct ModalRecord {
    ModalRequest request;
    ModalReply reply;
    bool scripted = false;  // answered from the script (else the cancel answer)
    std::string note;       // why a scripted answer was not used, when it was not
};

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend() = default;

    uint64_t nowMs() override { return now_.load(std::memory_order_acquire); }
    void sleep(uint64_t ms) override { advance(ms); }
    // Moves the virtual clock forward.
    void advance(uint64_t ms);

    // Idle with a due time: the clock jumps to it. Idle without one: the idle
    // action runs when there is one (returning true ends the wait), else the
    // wait lasts until another thread posts.
    void waitForEvents(std::optional<uint64_t> untilMs) override;
    void wake() override;
    void setIdleAction(std::function<bool()> action);

    ScreenMetrics screen() override;
    void setScreen(const ScreenMetrics& metrics);

    // Answers are taken in order; a request whose kind differs from the next
    // answer's is left unanswered (the cancel answer) and the answer stays.
    void queueAnswer(ScriptedAnswer answer);
    size_t pendingAnswers() const;
    ModalReply runModal(const ModalRequest& request) override;
    std::vector<ModalRecord> records() const;
    void clearRecords();

    void setCursor(HCURSOR cursor) override { cursor_ = cursor; }
    HCURSOR cursor() const { return cursor_; }

    // Every MessageBeep since the backend started, by kind, in order.
    void beep(UINT type) override;
    std::vector<UINT> beeps() const;

    void clipboardChanged(const ClipboardSnapshot& contents) override;
    std::optional<ClipboardSnapshot> externalClipboard() override;
    // What the program last put on the clipboard.
    std::optional<ClipboardSnapshot> published() const;
    // Another program copies: the window system sees it at the next OpenClipboard.
    void setExternalClipboard(ClipboardSnapshot contents);

    // Where the candidate window was last asked to go: the window, the point
    // and the height of the line below which it goes.
    struct CompositionPoint {
        HWND hwnd = nullptr;
        POINT pt{};
        int lineHeight = 0;
    };
    void imeSetCompositionPoint(HWND hwnd, POINT pt, int lineHeight) override;
    std::optional<CompositionPoint> compositionPoint() const;

private:
    std::atomic<uint64_t> now_{0};
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
    std::function<bool()> idle_;
    ScreenMetrics screen_;
    std::deque<ScriptedAnswer> answers_;
    std::vector<ModalRecord> records_;
    HCURSOR cursor_ = nullptr;
    std::vector<UINT> beeps_;
    std::optional<ClipboardSnapshot> published_;
    std::optional<ClipboardSnapshot> external_;
    std::optional<CompositionPoint> compositionPoint_;
};

}  // namespace platform
