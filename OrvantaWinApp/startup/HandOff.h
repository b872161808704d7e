#pragma once
// Handing background results back to the UI thread. A starter captures the
// document and window it works for; the worker stores its record in that
// document's pending field under the kind's lock and posts the kind's
// message; the receiving window procedure takes the record out under the
// same lock and applies it, dropping it when a newer request has been made.
//
// In headless mode (gHeadlessMode) there is no message loop: the worker
// publishes its apply step to the UI thread instead, and the starter waits on
// the UI thread, running what is published meanwhile. So every apply runs on
// the UI thread, inside the starter's wait or, for a build nobody waits for,
// at the next pump.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "base/Dispatch.h"

// What a starter captures: the document the work is for (the registered
// active one, else the current one, never none) and the window that receives
// the message (which may be null).
struct HandOffTarget {
    std::shared_ptr<DocumentState> document;
    HWND window = nullptr;
};

// UI thread.
HandOffTarget captureHandOffTargetWin(HWND DocumentState::*window);

// The document owning a window, else the current one. UI thread.
std::shared_ptr<DocumentState> documentOwningWindowWin(HWND hwnd);

// Worker: stores into the target document's pending field under the lock
// (store gets the field), then posts the message when a window was captured.
// False when nothing was posted (no window, or it is gone).
template <class Field, class Store>
bool handOffResultWin(const HandOffTarget& target, std::mutex& lock, Field DocumentState::*field, Store&& store,
                      UINT message, WPARAM wParam = 0) {
    {
        std::lock_guard guard(lock);
        store((*target.document).*field);
    }
    return target.window && PostMessageW(target.window, message, wParam, 0);
}

// Receiver (UI thread): takes the pending field of the window's document
// out under the lock, leaving it empty.
template <class Field>
Field takePendingResultWin(HWND hwnd, std::mutex& lock, Field DocumentState::*field) {
    const std::shared_ptr<DocumentState> document = documentOwningWindowWin(hwnd);
    std::lock_guard guard(lock);
    return std::exchange((*document).*field, Field{});
}

// ----- Headless mode -------------------------------------------------------------------------------

// Worker: runs apply on the UI thread (within a starter's wait, else at the
// next pump), then leaves the group when one is given.
void publishHeadlessWin(std::function<void()> apply, std::shared_ptr<base::DispatchGroup> group = nullptr);

// UI thread: waits until every enter of the group is matched, running the
// apply steps published meanwhile.
void waitForGroupOnUIThreadWin(const std::shared_ptr<base::DispatchGroup>& group);

// UI thread: runs work on the queue within a new group and waits for it.
// work receives the group, which it hands to publishHeadlessWin.
// The work must end in publishHeadlessWin with that group, exactly once.
void runHeadlessAndWaitWin(base::DispatchQueue& queue,
                           std::function<void(std::shared_ptr<base::DispatchGroup>)> work);
void runHeadlessAndWaitWin(base::OperationQueue& queue,
                           std::function<void(std::shared_ptr<base::DispatchGroup>)> work);
