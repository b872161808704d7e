#pragma once
// Driving the windows the way a user does: finding a clickable area by its
// identifier in a surface's hit list, and sending the window the mouse and
// key messages a real click or key press produces. Every sender is
// synchronous (SendMessageW): the procedure has run when it returns. UI
// thread only; coordinates are client pixels of the target window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Win32.h"
#include "renderer/ChromeHelpers.h"

// Low 16 bits of x in the low word and of y in the high word, zero-extended.
LPARAM mouseLParamWin(int32_t x, int32_t y);

std::optional<UIHit> findHitById(const std::vector<UIHit>& hits, std::string_view id);
bool hasHitWithId(const std::vector<UIHit>& hits, std::string_view id);
std::optional<size_t> indexOfHitWithId(const std::vector<UIHit>& hits, std::string_view id);
std::optional<UIHit> findHitByPrefixIndex(const std::vector<UIHit>& hits, std::string_view prefix, int64_t n);
std::optional<UIHit> findObjectFinderRowHit(const std::vector<UIHit>& hits, std::string_view name);
std::optional<UIHit> findHitAtPoint(const std::vector<UIHit>& hits, float px, float py);
// The areas under the point one pixel inside the reference area's left edge
// at height y (half-open rectangles).
// Every area under the point with its position in the list, in list order.
std::vector<std::pair<size_t, UIHit>> hitsContainingPointWin(const std::vector<UIHit>& hits, float x, float y);
std::vector<UIHit> hitsAtRowPointWin(const std::vector<UIHit>& hits, const UIHit& reference, int32_t y);

void sendLButtonDownWin(HWND hwnd, int32_t x, int32_t y);
void sendMouseDragMoveWin(HWND hwnd, int32_t x, int32_t y);
void sendLButtonUpWin(HWND hwnd, int32_t x, int32_t y);
void sendDoubleClickWin(HWND hwnd, int32_t x, int32_t y);
void sendCaptureChangedWin(HWND hwnd);
void sendMouseWheelWin(HWND hwnd, int32_t x, int32_t y, int32_t delta, bool shift);
void sendKeyDownWin(HWND hwnd, UINT vk, bool ctrl);
void sendKeyUpWin(HWND hwnd, UINT vk);
// One WM_CHAR per UTF-16 code unit of the UTF-8 text.
void sendTextCharsWin(HWND hwnd, std::string_view text);
// Sets one key of the thread's keyboard state, without a message.
void setKeyDownStateWin(UINT vk, bool down);
