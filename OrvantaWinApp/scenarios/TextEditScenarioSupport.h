#pragma once
// What the text editing scenarios share: starting a text with a double
// click, typing into and selecting in the open editor, the text objects they
// add, the text box of an object, and the names of the layout cursors.
// Current document, UI thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/SharedList.h"
#include "VeziDova/text/TextLayout.h"
#include "platform/Win32.h"

namespace text_scenario {

// The layout window's paint tiles at the window's size.
void dumpLayout(const ScenarioRun& run, const std::string& name);

// A double click on the layout window at design (100, 100); returns the
// client point it went to.
std::pair<int32_t, int32_t> startNewTextAt100();

// One WM_CHAR per UTF-16 unit to the open editor; nothing without one.
void typeText(std::string_view text);
void selectChars(LONG first, LONG last);
std::pair<LONG, LONG> selectedRange(HWND edit);
std::u16string editControlText(HWND edit);

// A 'text' object at (x, y): black, left-aligned, auto width, unrotated.
Annotation textObject(const std::string& text, double x, double y, double size);

// ensureDefaultLayoutDocWin, then the layout document or the failure line.
std::shared_ptr<LayoutDoc> layoutDocOrFail(std::string_view failLine);

std::optional<Annotation> findAnnotationByIdWin(const SharedList<Annotation>& annots, const std::string& id);
// The first run whose text contains the word.
std::optional<TextLayout::FlatRun> runContaining(const std::vector<TextLayout::FlatRun>& runs, std::string_view word);

int64_t caretPointCount(const LiveEditTextWin& live);
std::string pointText(std::pair<int32_t, int32_t> point);

// The object alone selected (sel and selSet), or nothing selected; committed.
void selectOnly(const std::string& id);
void clearSelection();

// The box an object's styled runs lay out in: their plain text (a blank when
// empty), their markup, the object's typing style, left-aligned, opaque.
TextLayout::Result textBox(const Annotation& annotation);

// "ARROW", "IBEAM", "CROSS", "SIZEALL", a resize arrow ("SIZENWSE", "SIZENESW",
// "SIZEWE", "SIZENS"), "NIL" for none or "OTHER".
std::string cursorNameWin(uintptr_t cursor);

}  // namespace text_scenario
