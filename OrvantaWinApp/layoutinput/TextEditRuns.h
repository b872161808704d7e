#pragma once
// Between the in-place editor's rich edit control and the runs the document
// and the page speak: writing runs into the control with one character
// format each, reading the control's text and formats back into runs, the
// underline styles and the control's underline types, and the formatting
// commands the layout toolbar and object menu apply to the control's
// selection while an edit is open. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/annot/AnnotTextEdit.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayout.h"
#include "platform/Win32.h"

// Silences the control's notifications while the editor itself moves its
// selection and rewrites its text; the event mask comes back at the end.
class QuietTextEditWin {
public:
    explicit QuietTextEditWin(HWND control);
    ~QuietTextEditWin();
    QuietTextEditWin(const QuietTextEditWin&) = delete;
    QuietTextEditWin& operator=(const QuietTextEditWin&) = delete;

private:
    HWND control_;
    LRESULT mask_;
};

// The record of one run (or of the typing style, with no underline) at the
// view's zoom; the face comes from the edited annotation.
CHARFORMAT2W textEditRunFormatWin(const TextLayout::FlatRun& run, const Annotation& annotation, float zoom);
CHARFORMAT2W textEditTypingFormatWin(const AnnotTextEdit::CaretStyle& style, const Annotation& annotation, float zoom);

// Writes the runs into an empty control and leaves the caret at the end in
// the typing format. With beginning set (an edit opens), also the alignment
// and the control's default format.
void loadTextEditRunsWin(HWND control, const std::vector<TextLayout::FlatRun>& runs, const Annotation& annotation,
                         const AnnotTextEdit::CaretStyle& style, float zoom, bool beginning,
                         const std::string& alignment = "left");

// The control's content as runs at design scale. The selection, and at a
// caret the typing format, are as they were afterwards.
std::vector<TextLayout::FlatRun> readTextEditRunsWin(HWND control, float zoom);

uint8_t richEditUnderlineTypeWin(const std::optional<std::string>& style);
std::optional<std::string> underlineStyleFromRichEditWin(uint8_t type, uint32_t effects);

// ----- Commands on the control's selection ----------------------------------------------------------

// Off when the attribute is uniform and on over the selection, else on.
void toggleTextEditEffectWin(HWND control, DWORD mask, DWORD effect);
// With only a caret, these reach the whole text and the typing format.
void setTextEditUnderlineWin(HWND control, const std::optional<std::string>& style);
CHARFORMAT2W makeSizeColorCharFormatWin(const std::optional<std::string>& color, std::optional<double> sizePt,
                                        float zoom);
void setTextEditCharFormatWin(HWND control, const std::optional<std::string>& color, std::optional<double> sizePt,
                              float zoom);
void setTextEditAlignmentWin(HWND control, const std::string& alignment);

// ----- Queries ---------------------------------------------------------------------------------------

// Bold, italic, superscript and subscript of the open edit's selection; a
// mixed attribute reads false, and so does everything without an edit.
TextStyleStateWin textEditSelectionStyleWin();
std::optional<std::string> textEditSelectionUnderlineWin(HWND control);
std::pair<LONG, LONG> textEditSelectionRangeWin(HWND control);
void setTextEditSelectionRangeWin(HWND control, std::pair<LONG, LONG> range);
// max(top of the control's formatting rectangle, 0).
int textEditTopInsetWin(HWND control);
