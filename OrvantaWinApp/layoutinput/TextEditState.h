#pragma once
// What every part of the in-place text editor shares besides the document
// fields: the window that hosts the editor control with the origin of the
// layout area inside it, the style typing starts with in the edited object,
// and the switch for the editor's measurement lines on standard output.
// Current document, UI thread.

#include <optional>
#include <string>

#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/model/Annotation.h"
#include "platform/Win32.h"

// Extra lines on standard output at every resize of the editor; set by
// scenarios that measure text.
inline bool gTextDiagnostics = false;

// The id of the rich edit caret blink timer on the layout window and its period.
inline constexpr UINT_PTR kTextEditCaretTimerId = 602;
inline constexpr UINT kTextEditCaretPeriodMs = 530;

struct LayoutFieldHostWin {
    HWND hwnd = nullptr;
    int originX = 0;  // where the layout area starts in the host's client area
    int originY = 0;
};

// In single-window mode the workspace window with the layout area at
// (deskX, menuH); otherwise, or without a workspace window, the layout
// window at (0, 0).
LayoutFieldHostWin layoutFieldHostWin();

// The typing style of an edited object: shape text takes the shape's text
// colour and size, a text annotation its colour and size.
AnnotTextEdit::CaretStyle textEditCaretStyle(const Annotation& annotation, bool shapeMode);

// The annotation being edited on the active page, when an edit is open.
std::optional<Annotation> editedAnnotationWin();
