#pragma once
// Files dragged onto another client's window as a file manager drags them:
// an X client of its own that owns a window and the XdndSelection, sends
// XdndEnter and XdndPosition (protocol version 5) to the target, waits for
// its XdndStatus, sends XdndDrop, answers the target's SelectionRequest with
// a text/uri-list of file:// URIs and waits for XdndFinished. Every wait is
// on the target's answer, up to a time limit meant for a loaded machine.
//
//   testsupport::XdndDragSource source(":5");
//   const auto out = source.drop(window, rootX, rootY, {"/tmp/a.lmd"});
//   EXPECT_TRUE(out.succeeded) << out.describe();
//
// Windows are X window ids (Xlib's Window), so that this header needs no
// Xlib of its own.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace testsupport {

class XdndDragSource {
public:
    // Opens its own connection to the display (":N"); not ok when it cannot.
    explicit XdndDragSource(const std::string& displayName);
    ~XdndDragSource();
    XdndDragSource(const XdndDragSource&) = delete;
    XdndDragSource& operator=(const XdndDragSource&) = delete;

    bool ok() const { return display_ != nullptr; }

    // How far a drop came, each answer as the target gave it.
    struct Outcome {
        int targetVersion = 0;        // XdndAware of the target; 0 when it takes no drops
        bool proxied = false;         // the messages went to the target's XdndProxy
        bool accepted = false;        // an XdndStatus that accepts the drop
        std::string statusAction;     // the action that status named
        bool asked = false;           // the target asked for the text/uri-list
        std::string askedTarget;      // the first type it asked for
        bool finished = false;        // XdndFinished came
        bool succeeded = false;       // and said the drop was taken
        std::string finishedAction;   // the action it says it performed
        std::string error;            // why the drop stopped, empty when it went through
        std::string describe() const;
    };

    // Drops the files on `target` (a top-level client window) at the root
    // point, which the caller has moved the pointer to. Each answer is
    // waited for up to `timeout`.
    Outcome drop(unsigned long target, int rootX, int rootY, const std::vector<std::filesystem::path>& files,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // The XdndFinished messages that came after the last drop's own: a
    // target answers each drop once. The caller first waits until the
    // target's program is at rest, so that all it sent has arrived.
    int strayFinishes();

    // The files as a text/uri-list: one file:// URI a line, each ended by
    // CR LF, every byte of the path other than letters, digits, "-._~/"
    // written as %XX (so blanks and UTF-8 names travel as a file manager
    // sends them).
    static std::string uriList(const std::vector<std::filesystem::path>& files);

private:
    ::_XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace testsupport
