/*
 * Looks up clickable areas in a hit list passed in by the caller, and replays mouse and keyboard
 * input by sending messages straight to a window's procedure. A lookup returns a copy of the area
 * or its index, so the caller can work out a point from it and hand that to a sender. The senders
 * share one packing of coordinates. Those that simulate a modifier change the thread's keyboard
 * state around the send, because no real key is pressed.
 */
#include "OrvantaWinApp/startup/SyntheticInput.h"

#include <array>

#include "base/Utf.h"

// Masking keeps a negative coordinate inside its own word: x = -1, y = 5 gives 0x0005FFFF, from
// which a receiver reading signed words gets -1 and 5 back.
LPARAM mouseLParamWin(int32_t x, int32_t y) {
    const uint32_t packed = (static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF);
    return static_cast<LPARAM>(packed);
}

// The first match wins when an identifier occurs twice, and the index lookup below follows the
// same order.
std::optional<UIHit> findHitById(const std::vector<UIHit>& hits, std::string_view id) {
    for (const UIHit& h : hits)
        if (h.id == id) return h;
    return std::nullopt;
}

bool hasHitWithId(const std::vector<UIHit>& hits, std::string_view id) { return findHitById(hits, id).has_value(); }

std::optional<size_t> indexOfHitWithId(const std::vector<UIHit>& hits, std::string_view id) {
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].id == id) return i;
    return std::nullopt;
}

std::optional<UIHit> findHitByPrefixIndex(const std::vector<UIHit>& hits, std::string_view prefix, int64_t n) {
    return findHitById(hits, std::string(prefix) + std::to_string(n));
}

std::optional<UIHit> findObjectFinderRowHit(const std::vector<UIHit>& hits, std::string_view name) {
    return findHitById(hits, "row:" + std::string(name));
}

// The right and bottom edges are excluded: x = 10 with w = 20 covers 10 up to but not including
// 30, so adjoining areas never both match. Where areas overlap, the earliest in the list is
// returned.
std::optional<UIHit> findHitAtPoint(const std::vector<UIHit>& hits, float px, float py) {
    for (const UIHit& h : hits)
        if (h.x <= px && px < h.x + h.w && h.y <= py && py < h.y + h.h) return h;
    return std::nullopt;
}

std::vector<std::pair<size_t, UIHit>> hitsContainingPointWin(const std::vector<UIHit>& hits, float x, float y) {
    std::vector<std::pair<size_t, UIHit>> found;
    for (size_t i = 0; i < hits.size(); ++i)
        if (hits[i].contains(x, y)) found.emplace_back(i, hits[i]);
    return found;
}

std::vector<UIHit> hitsAtRowPointWin(const std::vector<UIHit>& hits, const UIHit& reference, int32_t y) {
    const float x = reference.x + 1;
    std::vector<UIHit> found;
    for (const UIHit& h : hits)
        if (h.contains(x, static_cast<float>(y))) found.push_back(h);
    return found;
}

void sendLButtonDownWin(HWND hwnd, int32_t x, int32_t y) { SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, mouseLParamWin(x, y)); }

void sendMouseDragMoveWin(HWND hwnd, int32_t x, int32_t y) { SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, mouseLParamWin(x, y)); }

void sendLButtonUpWin(HWND hwnd, int32_t x, int32_t y) { SendMessageW(hwnd, WM_LBUTTONUP, 0, mouseLParamWin(x, y)); }

void sendDoubleClickWin(HWND hwnd, int32_t x, int32_t y) {
    const LPARAM p = mouseLParamWin(x, y);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, p);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, p);
    // The second press arrives as WM_LBUTTONDBLCLK in place of another WM_LBUTTONDOWN, the
    // sequence Windows itself produces.
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, p);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, p);
}

void sendCaptureChangedWin(HWND hwnd) { SendMessageW(hwnd, WM_CAPTURECHANGED, 0, 0); }

void sendMouseWheelWin(HWND hwnd, int32_t x, int32_t y, int32_t delta, bool shift) {
    POINT p{x, y};
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, which carry
    // client ones.
    ClientToScreen(hwnd, &p);
    if (shift) setKeyDownStateWin(VK_SHIFT, true);
    // The delta goes in the high word; -120 becomes 0xFF880000, which reads back as a signed -120.
    const WPARAM wParam = static_cast<WPARAM>(static_cast<uint32_t>(delta) << 16);
    SendMessageW(hwnd, WM_MOUSEWHEEL, wParam, mouseLParamWin(p.x, p.y));
    if (shift) setKeyDownStateWin(VK_SHIFT, false);
}

void sendKeyDownWin(HWND hwnd, UINT vk, bool ctrl) {
    if (ctrl) setKeyDownStateWin(VK_CONTROL, true);
    SendMessageW(hwnd, WM_KEYDOWN, vk, 0);
    // Releasing the key here works because SendMessageW has already returned; a posted message
    // would be handled with Ctrl up.
    if (ctrl) setKeyDownStateWin(VK_CONTROL, false);
}

void sendKeyUpWin(HWND hwnd, UINT vk) { SendMessageW(hwnd, WM_KEYUP, vk, 0); }

void sendTextCharsWin(HWND hwnd, std::string_view text) {
    for (const char16_t unit : base::utf8ToUtf16(text)) SendMessageW(hwnd, WM_CHAR, unit, 0);
}

void setKeyDownStateWin(UINT vk, bool down) {
    if (vk > 255) return;
    // The whole table is read and written back so that the other keys keep their state. Bit 0x80
    // is the one that marks a key as down.
    std::array<BYTE, 256> state{};
    GetKeyboardState(state.data());
    state[vk] = down ? 0x80 : 0;
    SetKeyboardState(state.data());
}
