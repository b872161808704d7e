/*
 * Simulates time, events, dialogs and clipboard in memory, so a run needs no user and no real
 * waiting. The clock is an atomic that is read without the mutex, while the wake flag, script,
 * records and clipboard contents are guarded by it. waitForEvents either jumps the clock to a due
 * time or blocks until wake sets the flag. runModal takes from the queue filled by queueAnswer and
 * logs each outcome for records.
 */
#include "platform/HeadlessBackend.h"

namespace platform {

void HeadlessBackend::advance(uint64_t ms) {
    now_.fetch_add(ms, std::memory_order_acq_rel);
}

void HeadlessBackend::waitForEvents(std::optional<uint64_t> untilMs) {
    std::function<bool()> idle;
    {
        std::lock_guard lock(mutex_);
        // A wake that arrived before the wait is remembered and used up here, and the clock stays
        // put.
        if (woken_) {
            woken_ = false;
            return;
        }
        if (untilMs) {
            uint64_t cur = now_.load(std::memory_order_acquire);
            // Never turns the clock back: at 100 with a due time of 250 it becomes 250, but if
            // another thread advances it to 300 first, the failed exchange reloads cur and the
            // loop ends.
            while (cur < *untilMs && !now_.compare_exchange_weak(cur, *untilMs, std::memory_order_acq_rel)) {
            }
            return;
        }
        idle = idle_;
    }
    // Runs on a copy with the mutex released, because the action may call wake or queueAnswer,
    // which lock it. A wake made inside the action stays in woken_, so the wait below returns at
    // once.
    if (idle && idle()) return;
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return woken_; });
    woken_ = false;
}

void HeadlessBackend::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

void HeadlessBackend::setIdleAction(std::function<bool()> action) {
    std::lock_guard lock(mutex_);
    idle_ = std::move(action);
}

ScreenMetrics HeadlessBackend::screen() {
    std::lock_guard lock(mutex_);
    return screen_;
}

void HeadlessBackend::setScreen(const ScreenMetrics& metrics) {
    std::lock_guard lock(mutex_);
    screen_ = metrics;
}

void HeadlessBackend::queueAnswer(ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
}

size_t HeadlessBackend::pendingAnswers() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

ModalReply HeadlessBackend::runModal(const ModalRequest& request) {
    std::lock_guard lock(mutex_);
    ModalRecord record;
    record.request = request;
    if (!answers_.empty() && answers_.front().kind == request.kind) {
        ModalReply reply = answers_.front().reply;
        // Removed before the fit check, so an unfitting answer is used up too, unlike one of
        // another kind.
        answers_.pop_front();
        if (replyFits(request, reply)) {
            record.reply = reply;
            record.scripted = true;
        } else {
            record.reply = cancelReply(request);
            record.note = "the scripted answer does not fit the request";
        }
    } else {
        record.reply = cancelReply(request);
        if (!answers_.empty())
            record.note = std::string("the next scripted answer is for a ") + toString(answers_.front().kind);
    }
    records_.push_back(record);
    return record.reply;
}

std::vector<ModalRecord> HeadlessBackend::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

void HeadlessBackend::clearRecords() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

void HeadlessBackend::beep(UINT type) {
    std::lock_guard lock(mutex_);
    beeps_.push_back(type);
}

std::vector<UINT> HeadlessBackend::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

void HeadlessBackend::clipboardChanged(const ClipboardSnapshot& contents) {
    std::lock_guard lock(mutex_);
    published_ = contents;
    // Newer contents from the program replace an external copy not yet fetched.
    external_.reset();
}

std::optional<ClipboardSnapshot> HeadlessBackend::externalClipboard() {
    std::lock_guard lock(mutex_);
    auto out = std::move(external_);
    // Moving from an optional leaves it engaged, so without the reset the next call would report
    // contents again.
    external_.reset();
    return out;
}

std::optional<ClipboardSnapshot> HeadlessBackend::published() const {
    std::lock_guard lock(mutex_);
    return published_;
}

void HeadlessBackend::setExternalClipboard(ClipboardSnapshot contents) {
    std::lock_guard lock(mutex_);
    external_ = std::move(contents);
}

void HeadlessBackend::imeSetCompositionPoint(HWND hwnd, POINT pt, int lineHeight) {
    std::lock_guard lock(mutex_);
    compositionPoint_ = CompositionPoint{hwnd, pt, lineHeight};
}

std::optional<HeadlessBackend::CompositionPoint> HeadlessBackend::compositionPoint() const {
    std::lock_guard lock(mutex_);
    return compositionPoint_;
}

}  // namespace platform
