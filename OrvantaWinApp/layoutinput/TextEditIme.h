#pragma once
// Input method text in the in-place editor. While the input method composes,
// the control's uncommitted text cannot be read back, so the page shows the
// runs from the start of the composition with the composition string put in
// at the caret in the surrounding style; the composition window follows the
// caret. When the composition ends the control is read back as usual.
// Current document, UI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/text/TextLayout.h"
#include "platform/Win32.h"

// WM_IME_STARTCOMPOSITION, before the control sees it.
void beginTextEditCompositionWin(HWND control);
// After the control has processed WM_IME_ENDCOMPOSITION.
void endTextEditCompositionWin();

void updateTextEditImeCompositionWin(HWND control);
void recomposeTextEditLiveRunsWin();
// The runs with the composition inserted at a UTF-16 caret position.
std::vector<TextLayout::FlatRun> insertCompositionRunsWin(const std::vector<TextLayout::FlatRun>& runs,
                                                          const std::string& composition, int64_t caret,
                                                          const AnnotTextEdit::CaretStyle& style);
