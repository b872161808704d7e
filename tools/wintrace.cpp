// wintrace SCRIPT
//
// Runs a script against the window layer with the headless backend and prints
// every message a window procedure receives ("[ms] window NAME wParam lParam
// sent|posted|input"), what it returned, and every modal request with its
// answer. One command a line; '#' starts a comment; windows are named by the
// script; messages by name ("WM_KEYDOWN") or number; keys by letter, digit or
// name (ctrl, shift, alt, enter, escape, tab, space, back, delete, left,
// right, up, down, f1 … f12) or number.
//
//   class NAME [dblclks]                    a class whose procedure records and defaults
//   window ID CLASS X Y W H [PARENT|-] [visible]
//   show ID | update ID | invalidate ID | destroy ID | focus ID | setcapture ID | releasecapture
//   send ID MSG [WPARAM [LPARAM]]           prints the result
//   post ID MSG [WPARAM [LPARAM]]
//   timer ID TIMERID MS | killtimer ID TIMERID
//   click|press|up|move|dblclick ID X Y   (client coordinates; up releases the button)
//   wheel ID X Y DELTA
//   key K | keydown K | keyup K | chord MOD… K | text TEXT
//   drop ID X Y PATH…
//   advance MS | pump | sleep MS
//   answer menu N | answer button N | answer cancel KIND | answer open PATH… |
//   answer save PATH | answer color RRGGBB
//   popup ID X Y ITEM…                      ITEM is ID:TEXT; prints TrackPopupMenu's result
//   msgbox ID TEXT                          prints MessageBoxW's result
//   dpi N | screen W H | workarea L T R B
//   capture ID OUT.rgba                     the window as the screen shows it
//
// Exit 0 when the script ran, 1 on an error (the line is named), 2 on usage.

#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "platform/Win32.h"

namespace {

// The one exception type that main's loop catches and reports with a line number. It derives from
// runtime_error and not logic_error, which lets number() throw it inside a try block whose handler
// takes logic_error.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Script names and their handles. The map is global because printTrace is a plain callback that
// receives nothing but the event. Destroying a window leaves its entry, and creating another under
// the same name overwrites it.
std::map<std::string, HWND> gWindows;
// Message names to numbers, filled by messageArg when a script first uses a symbolic name. It
// stays empty for scripts that use numbers.
std::map<std::string, UINT> gMessageNames;

// Searches by handle, the reverse of the map's key. A handle without an entry prints in hex, as
// happens for messages that arrive while CreateWindowExW is still running, since the name is
// stored after it returns.
std::string nameOf(HWND h) {
    if (!h) return "-";
    for (const auto& [name, w] : gWindows)
        if (w == h) return name;
    std::ostringstream s;
    s << "0x" << std::hex << reinterpret_cast<uintptr_t>(h);
    return s.str();
}

// A dash stands for a null handle, so "focus -" calls SetFocus with no window. The lookup uses
// find because operator[] would add a null entry for a misspelled name.
HWND windowArg(const std::string& id) {
    if (id == "-") return nullptr;
    const auto it = gWindows.find(id);
    if (it == gWindows.end()) throw ScriptError("unknown window " + id);
    return it->second;
}

// Base 0 lets the prefix choose the radix: "0x10" is 16, "010" is 8 and "-5" is negative. All the
// text must be consumed, so "12px" is refused after two characters. Text without digits and values
// out of range make stoll throw subclasses of logic_error, which become the same ScriptError.
int64_t number(const std::string& text) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used, 0);
        if (used != text.size()) throw ScriptError("not a number: " + text);
        return v;
    } catch (const std::logic_error&) {
        throw ScriptError("not a number: " + text);
    }
}

UINT messageArg(const std::string& text) {
    if (text.rfind("WM_", 0) == 0 || text.rfind("EM_", 0) == 0 || text.rfind("BM_", 0) == 0) {
        // Builds the table by asking messageName for all 65,536 numbers. Results starting with 0x
        // or holding a plus sign are left out, as they are not plain names. emplace keeps the
        // first entry, so a name shared by several numbers resolves to the lowest.
        if (gMessageNames.empty())
            for (UINT m = 0; m < 0x10000; ++m) {
                const std::string n = platform::messageName(m);
                if (n.rfind("0x", 0) != 0 && n.find('+') == std::string::npos) gMessageNames.emplace(n, m);
            }
        const auto it = gMessageNames.find(text);
        if (it != gMessageNames.end()) return it->second;
        // Reached when the table has no such name. Offsets are always worked out here, because
        // names with a plus sign were kept out of the table: "WM_APP+5" drops its first seven
        // characters and gives WM_APP + 5.
        if (text == "WM_APP") return WM_APP;
        if (text == "WM_USER") return WM_USER;
        if (text.rfind("WM_APP+", 0) == 0) return WM_APP + static_cast<UINT>(number(text.substr(7)));
        if (text.rfind("WM_USER+", 0) == 0) return WM_USER + static_cast<UINT>(number(text.substr(8)));
        throw ScriptError("unknown message " + text);
    }
    return static_cast<UINT>(number(text));
}

// Tries names, then single characters, then function keys, then plain numbers. The order decides
// what is meant: "5" is the digit key with code 53, not code 5, and "f" alone is the letter F.
int keyArg(const std::string& k) {
    static const std::map<std::string, int> names = {
        {"ctrl", VK_CONTROL}, {"shift", VK_SHIFT}, {"alt", VK_MENU},   {"enter", VK_RETURN}, {"escape", VK_ESCAPE},
        {"tab", VK_TAB},      {"space", VK_SPACE}, {"back", VK_BACK},  {"delete", VK_DELETE}, {"left", VK_LEFT},
        {"right", VK_RIGHT},  {"up", VK_UP},       {"down", VK_DOWN}};
    if (const auto it = names.find(k); it != names.end()) return it->second;
    // Windows gives letter and digit keys the codes of their uppercase ASCII characters, hence the
    // toupper. The casts to unsigned char are required because isalnum and toupper are undefined
    // for negative values.
    if (k.size() == 1 && std::isalnum(static_cast<unsigned char>(k[0])))
        return std::toupper(static_cast<unsigned char>(k[0]));
    // "f5" gives VK_F1 + 4. A number outside 1 to 24 falls through to number(), which refuses
    // "f25" as text that does not start with a digit.
    if (k.size() >= 2 && k[0] == 'f' && std::isdigit(static_cast<unsigned char>(k[1]))) {
        const int64_t n = number(k.substr(1));
        if (n >= 1 && n <= 24) return VK_F1 + static_cast<int>(n) - 1;
    }
    return static_cast<int>(number(k));
}

// Does no recording of its own. The lines come from the trace callback that main installs, so this
// procedure just has to give each message its default handling.
LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Prints an event when it happens. Delivery and return are separate lines because a procedure can
// send further messages before it returns; those appear in between, indented by their depth.
void printTrace(const platform::TraceEvent& e) {
    // Depth 1 gives no indent and depth 3 gives four spaces. The max keeps a depth of 0 from
    // becoming -1, which would turn into a huge size_t in the cast.
    const std::string indent(static_cast<size_t>(std::max(0, e.depth - 1)) * 2, ' ');
    switch (e.type) {
        case platform::TraceEvent::Type::delivered:
            std::cout << "[" << e.timeMs << "] " << indent << nameOf(e.hwnd) << " " << platform::messageName(e.message)
                      << " " << e.wParam << " " << e.lParam << " " << platform::toString(e.delivery) << "\n";
            break;
        case platform::TraceEvent::Type::returned:
            std::cout << "[" << e.timeMs << "] " << indent << "  -> " << e.result << "\n";
            break;
        // The request and reply pointers are read in this case alone, so the other event types
        // need not set them.
        case platform::TraceEvent::Type::modal: {
            std::cout << "[" << e.timeMs << "] modal " << platform::toString(e.request->kind) << " owner "
                      << nameOf(e.request->owner);
            if (!e.request->text.empty()) std::cout << " text \"" << base::utf16ToUtf8(e.request->text) << "\"";
            std::cout << " -> " << e.reply->code;
            for (const auto& p : e.reply->paths) std::cout << " " << base::utf16ToUtf8(p);
            // std::hex stays set on the stream, so std::dec must follow or later times and
            // parameters would print in hex.
            if (e.reply->color) std::cout << " color " << std::hex << *e.reply->color << std::dec;
            std::cout << "\n";
            break;
        }
    }
}

// Splits on runs of whitespace and knows no quoting, so a path with a space becomes two words.
// Commands that need their text intact use the rest string from main instead.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// n counts the command word too, so need(w, 7) asks for six operands, and the message says so. It
// must run before a branch reads w[1] or beyond. w[0] exists because main skips blank lines.
void need(const std::vector<std::string>& w, size_t n) {
    if (w.size() < n) throw ScriptError("'" + w[0] + "' needs " + std::to_string(n - 1) + " operands");
}

// The file starts with eight bytes, width then height, each as 32 bits with the low byte first,
// followed by the pixel bytes as the frame holds them. A width of 640, 0x280, is written as 80 02
// 00 00. The bytes are pushed one by one, so the layout does not depend on the machine's byte
// order.
void writeCapture(const platform::Frame& f, const std::string& path) {
    std::string bytes;
    for (const int32_t v : {f.width, f.height})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
    bytes.append(reinterpret_cast<const char*>(f.rgba.data()), f.rgba.size());
    if (!base::writeFileAtomically(path, bytes)) throw ScriptError("cannot write " + path);
}

// Carries out one script line. Window operations go through the Win32 calls, while input, time and
// modal answers go through the driver. Lines starting with "=" give a command's result and follow
// the trace lines that the command caused.
void run(platform::HeadlessDriver& d, const std::vector<std::string>& w, const std::string& rest) {
    const std::string& c = w[0];
    // Reads word k as a number without checking that it exists, so a branch has to call need
    // first.
    const auto i = [&](size_t k) { return static_cast<int>(number(w[k])); };
    if (c == "class") {
        need(w, 2);
        WNDCLASSW wc{};
        wc.lpfnWndProc = recordingProc;
        // The class structure holds a bare pointer to the characters, so the string must be a
        // named local that lives until RegisterClassW has returned.
        const std::u16string name = base::utf8ToUtf16(w[1]);
        wc.lpszClassName = name.c_str();
        // Windows delivers double-click messages just to classes with CS_DBLCLKS; for others the
        // second press arrives as an ordinary button-down.
        wc.style = w.size() > 2 && w[2] == "dblclks" ? CS_DBLCLKS : 0;
        if (!RegisterClassW(&wc)) throw ScriptError("RegisterClassW failed");
    } else if (c == "window") {
        need(w, 7);
        // A parent makes the window a child; a missing word or a dash makes it a top-level
        // overlapped window. "visible" is looked for in the ninth word, so a visible top-level
        // window needs the dash to hold the parent's place.
        HWND parent = w.size() > 7 ? windowArg(w[7]) : nullptr;
        DWORD style = parent ? WS_CHILD : WS_OVERLAPPEDWINDOW;
        if (w.size() > 8 && w[8] == "visible") style |= WS_VISIBLE;
        const std::u16string cls = base::utf8ToUtf16(w[2]);
        const std::u16string title = base::utf8ToUtf16(w[1]);
        HWND h = CreateWindowExW(0, cls.c_str(), title.c_str(), style, i(3), i(4), i(5), i(6), parent, nullptr,
                                 nullptr, nullptr);
        if (!h) throw ScriptError("CreateWindowExW failed");
        // Printed before the name is stored, so a new window shows its hex handle here. That lets
        // a reader link the hex lines traced during creation to the name used afterwards.
        std::cout << "= " << w[1] << " is " << nameOf(h) << "\n";
        gWindows[w[1]] = h;
    } else if (c == "show") { need(w, 2); ShowWindow(windowArg(w[1]), SW_SHOW);
    } else if (c == "update") { need(w, 2); UpdateWindow(windowArg(w[1]));
    } else if (c == "invalidate") { need(w, 2); InvalidateRect(windowArg(w[1]), nullptr, TRUE);
    } else if (c == "destroy") {
        need(w, 2);
        const BOOL r = DestroyWindow(windowArg(w[1]));
        std::cout << "= " << r << "\n";
    } else if (c == "focus") {
        need(w, 2);
        const HWND old = SetFocus(windowArg(w[1]));
        std::cout << "= " << nameOf(old) << "\n";
    } else if (c == "setcapture") { need(w, 2); SetCapture(windowArg(w[1]));
    } else if (c == "releasecapture") { ReleaseCapture();
    } else if (c == "send" || c == "post") {
        need(w, 3);
        const WPARAM wp = w.size() > 3 ? static_cast<WPARAM>(number(w[3])) : 0;
        const LPARAM lp = w.size() > 4 ? static_cast<LPARAM>(number(w[4])) : 0;
        // For send the printed value is what the window procedure returned; for post it is whether
        // the message was queued, since the procedure runs later, when messages are pumped.
        const LRESULT r = c == "send" ? SendMessageW(windowArg(w[1]), messageArg(w[2]), wp, lp)
                                      : PostMessageW(windowArg(w[1]), messageArg(w[2]), wp, lp);
        std::cout << "= " << r << "\n";
    } else if (c == "timer") { need(w, 4); SetTimer(windowArg(w[1]), static_cast<UINT_PTR>(i(2)), static_cast<UINT>(i(3)), nullptr);
    } else if (c == "killtimer") { need(w, 3); KillTimer(windowArg(w[1]), static_cast<UINT_PTR>(i(2)));
    } else if (c == "click") { need(w, 4); d.click(windowArg(w[1]), i(2), i(3));
    } else if (c == "press") { need(w, 4); d.press(windowArg(w[1]), i(2), i(3));
    } else if (c == "up") { need(w, 4); d.release(windowArg(w[1]), i(2), i(3));
    } else if (c == "move") { need(w, 4); d.move(windowArg(w[1]), i(2), i(3));
    } else if (c == "dblclick") { need(w, 4); d.doubleClick(windowArg(w[1]), i(2), i(3));
    } else if (c == "wheel") { need(w, 5); d.wheel(windowArg(w[1]), i(2), i(3), i(4));
    } else if (c == "key") { need(w, 2); d.key(keyArg(w[1]));
    } else if (c == "keydown") { need(w, 2); d.keyDown(keyArg(w[1]));
    } else if (c == "keyup") { need(w, 2); d.keyUp(keyArg(w[1]));
    } else if (c == "chord") {
        need(w, 3);
        for (size_t k = 1; k + 1 < w.size(); ++k) d.keyDown(keyArg(w[k]));
        d.key(keyArg(w.back()));
        // Releases the held keys in reverse order. For "chord ctrl shift s", k starts at 3, so
        // shift (2) goes up, then ctrl (1). Comparing before the decrement stops the loop at 1,
        // ahead of the command word and without wrapping the unsigned index.
        for (size_t k = w.size() - 1; k-- > 1;) d.keyUp(keyArg(w[k]));
    } else if (c == "text") { d.text(base::utf8ToUtf16(rest));
    } else if (c == "drop") {
        // Five words means at least one path after the window and the two coordinates.
        need(w, 5);
        std::vector<std::u16string> paths;
        for (size_t k = 4; k < w.size(); ++k) paths.push_back(base::utf8ToUtf16(w[k]));
        const bool r = d.drop(windowArg(w[1]), i(2), i(3), paths);
        std::cout << "= " << r << "\n";
    } else if (c == "advance") { need(w, 2); d.advance(static_cast<uint64_t>(std::max<int64_t>(0, number(w[1]))));
    } else if (c == "sleep") { need(w, 2); Sleep(static_cast<DWORD>(std::max<int64_t>(0, number(w[1]))));
    } else if (c == "pump") {
        const size_t n = d.pumpUntilIdle();
        std::cout << "= " << n << " messages\n";
    } else if (c == "answer") {
        // An answer has to come before the command that opens the menu or dialog. Script lines run
        // one at a time, and popup or msgbox does not return until its request is settled.
        need(w, 3);
        const std::string& k = w[1];
        if (k == "menu") d.answerMenu(i(2));
        else if (k == "button") d.answerButton(i(2));
        else if (k == "save") d.answerSavePath(base::utf8ToUtf16(w[2]));
        else if (k == "color") d.answerColor(static_cast<COLORREF>(std::stoul(w[2], nullptr, 16)));
        else if (k == "open") {
            std::vector<std::u16string> paths;
            for (size_t n = 2; n < w.size(); ++n) paths.push_back(base::utf8ToUtf16(w[n]));
            d.answerOpenPaths(paths);
        } else if (k == "cancel") {
            // The keys are matched exactly, including case, so "messageBox" is accepted and
            // "messagebox" is an error.
            static const std::map<std::string, platform::ModalKind> kinds = {
                {"menu", platform::ModalKind::menu}, {"messageBox", platform::ModalKind::messageBox},
                {"openFile", platform::ModalKind::openFile}, {"saveFile", platform::ModalKind::saveFile},
                {"chooseColor", platform::ModalKind::chooseColor}};
            const auto it = kinds.find(w[2]);
            if (it == kinds.end()) throw ScriptError("unknown request kind " + w[2]);
            d.answerCancel(it->second);
        } else {
            throw ScriptError("unknown answer " + k);
        }
    } else if (c == "popup") {
        need(w, 5);
        HMENU menu = CreatePopupMenu();
        for (size_t k = 4; k < w.size(); ++k) {
            // Splits at the first colon, so later ones belong to the text: "12:Save: all" has the
            // id 12 and the text "Save: all".
            const size_t colon = w[k].find(':');
            if (colon == std::string::npos) throw ScriptError("menu item is ID:TEXT");
            const std::u16string text = base::utf8ToUtf16(w[k].substr(colon + 1));
            AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(number(w[k].substr(0, colon))), text.c_str());
        }
        // TPM_RETURNCMD makes the call return the chosen item's id instead of a success flag, with
        // 0 when nothing was chosen. An item with the id 0 could not be told from a cancelled
        // menu.
        const BOOL r = TrackPopupMenu(menu, TPM_RETURNCMD, i(2), i(3), 0, windowArg(w[1]), nullptr);
        std::cout << "= " << r << "\n";
        // The menu is not attached to a window, so no window's destruction would free it.
        DestroyMenu(menu);
    } else if (c == "msgbox") {
        need(w, 2);
        // Cuts the window name and one space from the front. With "main Hello there" the offset is
        // 5 and "Hello there" remains, inner spaces intact. Without any text the offset would be
        // one past the end, where substr throws; the min turns that into an empty message.
        const std::string text = rest.substr(std::min(rest.size(), w[1].size() + 1));
        const std::u16string t = base::utf8ToUtf16(text);
        const int r = MessageBoxW(windowArg(w[1]), t.c_str(), u"wintrace", MB_OKCANCEL);
        std::cout << "= " << r << "\n";
    } else if (c == "dpi") { need(w, 2); d.setDpi(static_cast<UINT>(i(1)));
    } else if (c == "screen") { need(w, 3); d.setScreenSize(i(1), i(2));
    } else if (c == "workarea") { need(w, 5); d.setWorkArea(RECT{i(1), i(2), i(3), i(4)});
    } else if (c == "capture") {
        need(w, 3);
        const auto frame = d.capture(windowArg(w[1]));
        // The check comes before writing, so a failed capture leaves the output file untouched and
        // ends the script at this line.
        if (!frame) throw ScriptError("nothing to capture");
        writeCapture(*frame, w[2]);
        std::cout << "= " << frame->width << "x" << frame->height << "\n";
    } else {
        throw ScriptError("unknown command " + c);
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: wintrace SCRIPT\n"
        "  runs the window-system commands of SCRIPT headless and prints the messages they send\n";
    if (const auto done = base::cli::answerStandardSwitches("wintrace", kUsage, argc, argv)) return *done;
    if (argc != 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "wintrace: cannot read " << argv[1] << "\n";
        return 1;
    }
    platform::HeadlessDriver driver;
    platform::setMessageTrace(printTrace);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        // Cuts at the first # wherever it stands, even inside an operand: "text a#b" types just
        // "a".
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const auto w = words(line);
        if (w.empty()) continue;
        // The offset just past the command word. For "  text  hi" the word is found at 2 and ends
        // at 6; the spaces left in front are then stripped, giving "hi". Spaces inside and at the
        // end of the text are kept.
        const size_t start = line.find(w[0]) + w[0].size();
        std::string rest = line.substr(std::min(line.size(), start));
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
        // Echoes the command before running it, so the trace lines that follow can be read as its
        // effects.
        std::cout << "> " << line.substr(line.find(w[0])) << "\n";
        try {
            run(driver, w, rest);
        } catch (const ScriptError& e) {
            // The first failing command ends the run. n starts at 1 and also counts blank and
            // comment lines, because continue still passes through the loop's increment, so it
            // matches the line shown in an editor.
            std::cerr << "wintrace: " << argv[1] << ":" << n << ": " << e.what() << "\n";
            return 1;
        }
    }
    // Removes the callback while the driver still exists, so nothing that happens during its
    // destruction is printed after the script's last command.
    platform::setMessageTrace(nullptr);
    return 0;
}
