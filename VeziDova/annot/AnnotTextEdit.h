#pragma once
// Between a text annotation as stored (plain text with one set of style
// fields, or rich markup) and the in-place editor that edits it as styled
// runs: the runs of an annotation, writing edited runs back, the style typing
// starts with, and the text model drawn while the editor is open. The layout
// document's text-style commands (underline, superscript, subscript) go
// through styledRuns and applyRuns too. Shape text is previewed through the
// functions with a shape-text flag. UI thread; no shared state.

#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/annot/ShapeText.h"
#include "VeziDova/text/TextLayout.h"

namespace AnnotTextEdit {

using CaretStyle = ShapeText::CaretStyle;

// The runs of the annotation's markup, or of its plain text in its style
// fields ("\n" runs between lines); no runs for an empty text.
std::vector<TextLayout::FlatRun> styledRuns(const Annotation& annotation);

// Writes the runs back: plain text always; the style fields when the runs
// share one style, markup otherwise. The box width follows the text unless
// autoWidth is false, and the anchor moves along the text's rotated vertical
// so that the first baseline stays where it was on the page.
void applyRuns(Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs);

CaretStyle caretStyle(const Annotation& annotation);

// A copy with the runs written in: as shape text (blank runs clear the
// shape's text) or as a text annotation.
Annotation editedAnnotation(const Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs,
                            bool shapeText);

// The model drawn while editing, scaled to the view's zoom.
TextLayout::Model previewModel(const Annotation& annotation, const std::vector<TextLayout::FlatRun>& runs,
                               bool shapeText, double zoom);
TextLayout::Model layoutModel(const Annotation& annotation, bool shapeText, double zoom);

// Nothing but white space and line breaks.
bool isBlank(const std::vector<TextLayout::FlatRun>& runs);

}  // namespace AnnotTextEdit
