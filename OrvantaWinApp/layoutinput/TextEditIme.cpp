/*
 * Shows input method text on the page while it is still uncommitted, by laying the composition
 * string over a copy of the runs taken when composing began. The start handler stores that copy,
 * the caret and a flag; an update then fetches the string from the input method, and recomposing
 * rebuilds the live runs from copy and string. Updating has to come before recomposing, which
 * reads the string the update stored. Ending drops the copy and has the live runs synchronised
 * again.
 */
#include "OrvantaWinApp/layoutinput/TextEditIme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditRuns.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "OrvantaWinApp/layoutinput/TextEditState.h"
#include "base/Utf.h"

namespace {

TextLayout::FlatRun styledLike(const TextLayout::FlatRun& model, std::string text) {
    TextLayout::FlatRun run = model;
    run.text = std::move(text);
    run.underline = std::nullopt;
    return run;
}

}  // namespace

void beginTextEditCompositionWin(HWND control) {
    if (!gTextEditHwnd.get()) return;
    gTextEditCompBaseRuns = gTextEditLiveRuns.get();
    // With a selection its start is taken. A negative position becomes 0, since
    // insertCompositionRunsWin finds no run for one below that.
    gTextEditCompBaseCaret = std::max<int64_t>(textEditSelectionRangeWin(control).first, 0);
    gTextEditCompStr = std::string();
    gTextEditInComposition = true;
}

void endTextEditCompositionWin() {
    // The flag goes down first: from here on recomposeTextEditLiveRunsWin returns at once and
    // cannot put the base runs back over the synchronised ones.
    gTextEditInComposition = false;
    gTextEditCompStr = std::string();
    gTextEditCompBaseRuns = std::vector<TextLayout::FlatRun>();
    syncTextEditLiveRunsWin();
}

namespace {

// The height of the caret in the edit control's pixels; 0 when there is none.
int textEditCaretHeightPxWin() {
    const std::optional<Annotation> edited = editedAnnotationWin();
    const float zoom = gLayoutFit;
    if (!edited || !(zoom > 0)) return 0;
    const std::optional<std::array<CGPoint, 4>> caret = layoutLiveEditTextWin(*edited).caret;
    if (!caret) return 0;
    // Corners 0 and 3 are the ends of one side of the caret, and taking the distance makes this
    // hold for turned text too: a side of (6, 8) at a fit of 1.5 gives 10 * 1.5 = 15 pixels.
    const double h = std::hypot((*caret)[3].x - (*caret)[0].x, (*caret)[3].y - (*caret)[0].y) * zoom;
    return std::isfinite(h) ? static_cast<int>(std::clamp(std::lround(h), 0L, 4096L)) : 0;
}

}  // namespace

void updateTextEditImeCompositionWin(HWND control) {
    const HIMC imc = control ? ImmGetContext(control) : nullptr;
    if (!imc) {
        gTextEditCompStr = std::string();
        return;
    }
    // Without a buffer the call returns the size in bytes, or a negative code on failure, so n < 1
    // covers failure and an empty string alike. 6 bytes make 3 UTF-16 units.
    const LONG n = ImmGetCompositionStringW(imc, GCS_COMPSTR, nullptr, 0);
    if (n < 1) {
        gTextEditCompStr = std::string();
    } else {
        const auto units = static_cast<size_t>(n) / 2;
        std::vector<char16_t> buffer(units + 1, 0);
        ImmGetCompositionStringW(imc, GCS_COMPSTR, buffer.data(), static_cast<DWORD>(units * 2));
        gTextEditCompStr = base::utf16ToUtf8(std::u16string_view(buffer.data(), units));
    }
    if (!gTextEditCompStr->empty()) {
        POINT p{0, 0};
        SendMessageW(control, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), textEditSelectionRangeWin(control).first);
        COMPOSITIONFORM form;
        form.dwStyle = CFS_POINT;
        form.ptCurrentPos = p;
        // The caret's line, so that the candidate window goes below all of it.
        if (const int height = textEditCaretHeightPxWin(); height > 0) {
            form.dwStyle |= CFS_RECT;
            form.rcArea = RECT{p.x, p.y, p.x + 1, p.y + height};
        }
        ImmSetCompositionWindow(imc, &form);
    }
    ImmReleaseContext(control, imc);
}

void recomposeTextEditLiveRunsWin() {
    if (!gTextEditInComposition) return;
    const std::optional<Annotation> edited = editedAnnotationWin();
    if (!edited) return;
    const AnnotTextEdit::CaretStyle style = textEditCaretStyle(*edited, gTextEditShapeMode);
    const std::string& composition = gTextEditCompStr;
    // Built from the base runs again on each update, so a longer string replaces the previous one
    // instead of adding to it; an emptied string brings the base runs back unchanged.
    std::vector<TextLayout::FlatRun> live =
        composition.empty() ? gTextEditCompBaseRuns.get()
                            : insertCompositionRunsWin(gTextEditCompBaseRuns, composition, gTextEditCompBaseCaret, style);
    gTextEditLiveRuns = live;
    growTextEditHwndForContent(live, {0, 0}, true);
}

// Walks the runs counting UTF-16 units, because the caret is given in those while the run text is
// UTF-8. With runs "ab" and "cd" and caret 3, the second run covers 2 to 4, d is 1, and the result
// is "ab", "c", the composition, "d".
std::vector<TextLayout::FlatRun> insertCompositionRunsWin(const std::vector<TextLayout::FlatRun>& runs,
                                                          const std::string& composition, int64_t caret,
                                                          const AnnotTextEdit::CaretStyle& style) {
    if (composition.empty()) return runs;
    std::vector<TextLayout::FlatRun> out;
    out.reserve(runs.size() + 2);
    bool placed = false;
    int64_t f = 0;
    for (const TextLayout::FlatRun& run : runs) {
        const std::u16string units = base::utf8ToUtf16(run.text);
        const auto length = static_cast<int64_t>(units.size());
        // Both ends count as inside, so at a border between two runs the earlier one takes the
        // composition and lends it its style; placed keeps the next run from taking it again.
        if (!placed && f <= caret && caret <= f + length) {
            const auto d = static_cast<size_t>(std::min(length, caret - f));
            const std::u16string head = units.substr(0, d), tail = units.substr(d);
            if (!head.empty()) out.push_back(styledLike(run, base::utf16ToUtf8(head)));
            out.push_back(styledLike(run, composition));
            if (!tail.empty()) out.push_back(styledLike(run, base::utf16ToUtf8(tail)));
            placed = true;
        } else {
            out.push_back(run);
        }
        f += length;
    }
    // No run holds the caret, as when the text is empty: the composition goes last, in the caret
    // style.
    if (!placed) {
        TextLayout::FlatRun run;
        run.text = composition;
        run.color = style.color;
        run.bold = style.bold;
        run.italic = style.italic;
        run.sizePt = style.sizePt;
        run.script = style.script;
        out.push_back(std::move(run));
    }
    return out;
}
