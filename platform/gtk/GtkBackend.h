#pragma once
// The display backend over GTK 3: one GtkWindow per shown top-level window,
// showing what the window system composes of it and its children; real mouse
// and keyboard input, the window manager's buttons and activation fed back
// through the inject entries; message boxes and file, folder and colour
// dialogs as GTK dialogs; the menu bar as a GtkMenuBar.
//
// Every GTK call happens on the UI thread; other threads only wake it.

#include <memory>

#include "platform/Backend.h"

namespace platform {

// Opens the display; null when there is none to open. Call it on the thread
// that becomes the UI thread (resetWindowSystem).
std::shared_ptr<Backend> makeGtkBackend();

}  // namespace platform
