#include "OrvantaWinApp/startup/HandOff.h"


#include "platform/WindowSystem.h"

HandOffTarget captureHandOffTargetWin(HWND DocumentState::*window) {
    HandOffTarget target;
    if (gActiveDocumentId) {
        const auto it = gDocuments.find(*gActiveDocumentId);
        if (it != gDocuments.end()) target.document = it->second;
    }
    // Capturing the current document here keeps workers from ever reading
    // the current-document variable, which only the UI thread may touch.
    if (!target.document) target.document = gCurrentDocument();
    target.window = (*target.document).*window;
    return target;
}

std::shared_ptr<DocumentState> documentOwningWindowWin(HWND hwnd) {
    if (hwnd) {
        const auto owner = gWindowOwner.find(hwnd);
        if (owner != gWindowOwner.end()) {
            const auto it = gDocuments.find(owner->second);
            if (it != gDocuments.end()) return it->second;
        }
    }
    return gCurrentDocument();
}

void publishHeadlessWin(std::function<void()> apply, std::shared_ptr<base::DispatchGroup> group) {
    platform::postUITask([apply = std::move(apply), group = std::move(group)] {
        apply();
        if (group) group->leave();
    });
}

void waitForGroupOnUIThreadWin(const std::shared_ptr<base::DispatchGroup>& group) {
    // The end is marked by a task on the UI thread, not by a flag the worker
    // sets: the wait may then not end while the worker still calls into the
    // window system.
    auto done = std::make_shared<bool>(false);
    group->notify(base::DispatchQueue::global(), [done] { platform::postUITask([done] { *done = true; }); });
    platform::waitOnUIThread([&] { return *done; });
}

namespace {
template <class Enqueue>
void runInGroupAndWait(Enqueue&& enqueue, std::function<void(std::shared_ptr<base::DispatchGroup>)> work) {
    auto group = base::DispatchGroup::make();
    group->enter();
    enqueue([group, work = std::move(work)] { work(group); });
    waitForGroupOnUIThreadWin(group);
}
}  // namespace

void runHeadlessAndWaitWin(base::DispatchQueue& queue,
                           std::function<void(std::shared_ptr<base::DispatchGroup>)> work) {
    runInGroupAndWait([&](std::function<void()> task) { queue.async(std::move(task)); }, std::move(work));
}

void runHeadlessAndWaitWin(base::OperationQueue& queue,
                           std::function<void(std::shared_ptr<base::DispatchGroup>)> work) {
    runInGroupAndWait([&](std::function<void()> task) { queue.add(std::move(task)); }, std::move(work));
}
