#include "testsupport/xdnd/XdndDragSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// The protocol version this source speaks; a target of an older one is
// spoken to in its own.
constexpr long kVersion = 5;

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

std::string atomName(Display* d, Atom a) {
    if (a == None) return "None";
    char* name = XGetAtomName(d, a);
    if (!name) return "?";
    std::string out(name);
    XFree(name);
    return out;
}

// A 32-bit property of one item, when the window has one of that type.
std::optional<unsigned long> cardinalProperty(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success &&
        data && actual == type && format == 32 && count == 1)
        out = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return out;
}

bool isMessage(Display* d, const XEvent& e, const char* name) {
    return e.type == ClientMessage && e.xclient.message_type == atom(d, name);
}

// The first event `pick` accepts within the time, the others handed to it
// and passed by.
std::optional<XEvent> await(Display* d, Clock::time_point end, const std::function<bool(const XEvent&)>& pick) {
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (pick(e)) return e;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 200)));
    }
}

}  // namespace

XdndDragSource::XdndDragSource(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    XFlush(display_);
}

XdndDragSource::~XdndDragSource() {
    if (display_) XCloseDisplay(display_);
}

std::string XdndDragSource::uriList(const std::vector<std::filesystem::path>& files) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const std::filesystem::path& file : files) {
        out += "file://";
        for (const char c : file.string()) {
            const auto u = static_cast<unsigned char>(c);
            if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '/') {
                out += c;
            } else {
                out += '%';
                out += kHex[u >> 4];
                out += kHex[u & 15];
            }
        }
        out += "\r\n";
    }
    return out;
}

int XdndDragSource::strayFinishes() {
    if (!display_) return 0;
    XSync(display_, False);
    int n = 0;
    while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        n += isMessage(display_, e, "XdndFinished");
    }
    return n;
}

std::string XdndDragSource::Outcome::describe() const {
    std::string out = "XdndAware " + std::to_string(targetVersion) + (proxied ? " (through its proxy)" : "");
    out += accepted ? ", accepted (" + statusAction + ")" : ", not accepted";
    out += asked ? ", asked for " + askedTarget : ", not asked for the files";
    if (finished)
        out += succeeded ? ", finished (" + finishedAction + ")" : ", finished without taking the drop";
    else
        out += ", not finished";
    if (!error.empty()) out += ": " + error;
    return out;
}

XdndDragSource::Outcome XdndDragSource::drop(unsigned long target, int rootX, int rootY,
                                             const std::vector<std::filesystem::path>& files,
                                             std::chrono::milliseconds timeout) {
    Outcome out;
    Display* d = display_;
    if (!d) {
        out.error = "no connection to the display";
        return out;
    }
    const std::string uris = uriList(files);
    // Larger lists would need the incremental transfer, which no test needs.
    if (uris.size() > static_cast<size_t>(XMaxRequestSize(d)) * 4 - 256) {
        out.error = "the URI list is too long for one property";
        return out;
    }

    // Where the messages go: the target's proxy when it names one that
    // names itself, as the protocol asks.
    const Atom aware = atom(d, "XdndAware");
    Window to = target;
    if (const auto proxy = cardinalProperty(d, target, atom(d, "XdndProxy"), XA_WINDOW)) {
        if (cardinalProperty(d, *proxy, atom(d, "XdndProxy"), XA_WINDOW) == proxy) {
            to = *proxy;
            out.proxied = true;
        }
    }
    const std::optional<unsigned long> version = cardinalProperty(d, to, aware, XA_ATOM);
    if (!version || *version < 3) {
        out.error = "the window does not take drops (no XdndAware of version 3 or later)";
        return out;
    }
    out.targetVersion = static_cast<int>(*version);
    const long spoken = std::min<long>(kVersion, static_cast<long>(*version));

    const auto send = [&](const char* type, std::array<long, 5> data) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = atom(d, type);
        e.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i) e.xclient.data.l[i] = data[i];
        XSendEvent(d, to, False, NoEventMask, &e);
        XFlush(d);
    };
    const auto end = [&] { return Clock::now() + timeout; };

    // What an earlier drop left behind must not pass for this one's answers.
    strayFinishes();

    // A timestamp of the server's: the time of a change to a property of
    // our own window. The selection is owned from then on.
    const Atom stamp = atom(d, "ORV_DRAG_TIME");
    XChangeProperty(d, window_, stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
    XFlush(d);
    const auto stamped = await(d, end(), [&](const XEvent& e) {
        return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == stamp;
    });
    if (!stamped) {
        out.error = "the server gave no time";
        return out;
    }
    const Time now = stamped->xproperty.time;
    const Atom selection = atom(d, "XdndSelection");
    XSetSelectionOwner(d, selection, window_, now);
    if (XGetSelectionOwner(d, selection) != window_) {
        out.error = "the XdndSelection could not be owned";
        return out;
    }

    const Atom uriType = atom(d, "text/uri-list");
    const long source = static_cast<long>(window_);
    const long copy = static_cast<long>(atom(d, "XdndActionCopy"));
    send("XdndEnter", {source, spoken << 24, static_cast<long>(uriType), 0, 0});
    send("XdndPosition", {source, 0, (static_cast<long>(rootX) << 16) | (rootY & 0xFFFF), static_cast<long>(now), copy});
    const auto status = await(d, end(), [&](const XEvent& e) {
        return isMessage(d, e, "XdndStatus") && static_cast<Window>(e.xclient.data.l[0]) == target;
    });
    if (!status) {
        send("XdndLeave", {source, 0, 0, 0, 0});
        out.error = "no XdndStatus came";
        return out;
    }
    out.accepted = (status->xclient.data.l[1] & 1) != 0;
    out.statusAction = atomName(d, static_cast<Atom>(status->xclient.data.l[4]));
    if (!out.accepted) {
        send("XdndLeave", {source, 0, 0, 0, 0});
        out.error = "the target does not accept the drop there";
        return out;
    }

    send("XdndDrop", {source, 0, static_cast<long>(now), 0, 0});
    const auto finished = await(d, end(), [&](const XEvent& e) {
        if (e.type == SelectionRequest && e.xselectionrequest.selection == selection) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            if (!out.asked) out.askedTarget = atomName(d, r.target);
            XEvent n{};
            n.xselection.type = SelectionNotify;
            n.xselection.display = d;
            n.xselection.requestor = r.requestor;
            n.xselection.selection = r.selection;
            n.xselection.target = r.target;
            n.xselection.time = r.time;
            n.xselection.property = None;
            if (r.target == uriType) {
                // Old requestors name no property: the target's name is the one to use.
                const Atom property = r.property != None ? r.property : r.target;
                XChangeProperty(d, r.requestor, property, uriType, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
                n.xselection.property = property;
                out.asked = true;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &n);
            XFlush(d);
            return false;
        }
        return isMessage(d, e, "XdndFinished") && static_cast<Window>(e.xclient.data.l[0]) == target;
    });
    if (!finished) {
        out.error = "no XdndFinished came";
        return out;
    }
    out.finished = true;
    // Before version 5 a finish says nothing more than that the target is done.
    out.succeeded = spoken < 5 || (finished->xclient.data.l[1] & 1) != 0;
    if (spoken >= 5) out.finishedAction = atomName(d, static_cast<Atom>(finished->xclient.data.l[2]));
    if (!out.succeeded) out.error = "the target finished without taking the drop";
    XSetSelectionOwner(d, selection, None, now);
    XFlush(d);
    return out;
}

}  // namespace testsupport
