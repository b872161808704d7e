#pragma once
// Document window sets: the workspace frame with its toolbar and canvas, the
// layout window and the compensation window of one document, their creation
// and registration, and the removal of a document when its canvas goes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "platform/Win32.h"

// round(dpi / 96 × 42), the workspace toolbar's height.
int32_t wsToolbarHeightWin();

// The smallest outer size of a document's windows, 800 × 600 at 96 dpi and
// scaled with the dpi: every toolbar command stays on the window and no pane
// lies over another down to it.
SIZE minimumDocumentWindowSizeWin();

struct WindowRectWin {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRectWin&) const = default;
};
// The size clamped to the work area and centred in it; (0, 0) and the size
// as given when the work area is empty.
WindowRectWin centeredWindowRectWin(int32_t width, int32_t height);

struct WorkspaceFrameWin {
    HWND frame = nullptr, toolbar = nullptr, canvas = nullptr;
};
// Creates the frame with its toolbar and canvas; all three null on failure
// (nothing half-made is left behind).
WorkspaceFrameWin createWorkspaceFrameWin(const std::string& title, int32_t width, int32_t height);

// The five window classes of a window set.
void registerShellWindowClassesWin();

// Creates a document with its window set, registers it and makes it current;
// its id, or nothing. A failed creation is undone: its windows destroyed, the
// document unregistered and the document current before made current again.
std::optional<int64_t> createDocumentWindowSet(const std::string& title);
// The same for a window set made while others are open (new workspace or
// layout, opening a file): a failure is shown in a message box.
std::optional<int64_t> createAnotherDocumentWindowSetWin(const std::string& title);

// Removal of the document owning a canvas (its WM_DESTROY): its layout and
// compensation windows destroyed, the document unregistered; quits the loop
// when it was the last, else makes another current.
void removeDocumentOfCanvasWin(HWND canvas);

// How swap chains are made for windows; tests put a failing one in.
using SwapchainFactoryWin = std::function<std::shared_ptr<D3D11Swapchain>(HWND, int64_t, int64_t)>;
void setSwapchainFactoryWin(SwapchainFactoryWin factory);
