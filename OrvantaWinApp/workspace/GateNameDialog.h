#pragma once
// The one-line text prompt of the workspace shell: a small modal popup with a
// label, an edit field and OK / cancel buttons, used to name a gate after it
// was drawn, to rename one and to name a new sample group. Also the proposed
// name of a new gate. Current document, UI thread; one prompt at a time.

#include <optional>
#include <string>
#include <string_view>

#include "platform/Win32.h"

inline constexpr int kGateNameEditId = 9001;
inline constexpr int kGateNameOkId = 9002;
inline constexpr int kGateNameCancelId = 9003;

// The prompt's window styles and sizes at one DPI: the client area and the
// outer window that holds it.
struct GateNameDialogSizeWin {
    DWORD style = 0;
    DWORD exStyle = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    bool operator==(const GateNameDialogSizeWin&) const = default;
};
GateNameDialogSizeWin gateNameDialogSizeWin(int dpi);

// Opens the prompt centred over the owner, which stays disabled while it is
// open, with the initial text selected in the field. The text as typed when
// accepted (OK or Enter); nothing when cancelled (the cancel button, Escape,
// the close box), when the message loop ends or when the window cannot be made.
std::optional<std::string> promptGateNameWin(HWND owner, const std::string& initial, const std::string& title,
                                             const std::string& label, const std::string& okText);

// The name proposed for a new gate of that kind in the sample ("R3", "O1",
// "P2", "Q1", "Gate"), counted over the sample's gates.
std::string nextGateNameWin(const std::string& sample, std::string_view kind);

// The text of the open prompt's field, at most 255 UTF-16 units; nothing when
// no prompt is open.
std::optional<std::string> gateNameEditTextWin();

LRESULT gateNameDialogProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The field's procedure: Enter accepts, Escape cancels.
LRESULT gateNameEditProcWin(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// One push button child of the prompt.
HWND createDialogButtonWin(HWND parent, const std::string& text, DWORD style, int x, int y, int width, int height,
                           int id);

// Where a window of the outer size goes to lie centred over the owner's
// window rectangle (each half truncated toward zero; it may reach past the
// screen's edge).
POINT centredOverWindowWin(HWND owner, int width, int height);

// Forgets the class registration (tests that start the window system afresh).
void resetGateNameDialogForTestingWin();
