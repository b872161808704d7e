/*
 * Works out from the current document's state which window hosts the editor control, which typing
 * style applies and which annotation is being edited. Nothing is cached, so callers get the state
 * of the moment.
 */
#include "OrvantaWinApp/layoutinput/TextEditState.h"

#include <memory>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/annot/ShapeText.h"

LayoutFieldHostWin layoutFieldHostWin() {
    if (gSingleWindowMode && gWsHwnd.get())
        return {gWsHwnd, static_cast<int>(gChrome->deskX), static_cast<int>(gChrome->menuH)};
    return {gLayoutHwnd, 0, 0};
}

AnnotTextEdit::CaretStyle textEditCaretStyle(const Annotation& annotation, bool shapeMode) {
    return shapeMode ? ShapeText::caretStyle(annotation) : AnnotTextEdit::caretStyle(annotation);
}

std::optional<Annotation> editedAnnotationWin() {
    const std::optional<std::string>& id = gTextEditingAnnotId;
    // This shared_ptr keeps the document alive through the lookup.
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!id || !doc) return std::nullopt;
    return doc->annotation(*id);
}
