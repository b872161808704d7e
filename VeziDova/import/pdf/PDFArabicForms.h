#pragma once
// Arabic text in a face the PDF embeds, drawn in the joined forms the PDF drew.
//
// A PDF draws each Arabic letter with the glyph of its form in its word
// (initial, medial, final, isolated), and its ToUnicode map sends each of
// those glyphs to the letter itself; a subset face often brings no `cmap`, so
// the face handed on reaches one glyph per letter. The layout joins the
// letters again and asks the face for their presentation forms, which it
// then lacks, and they would be drawn in a system face. While a page is read
// the letters each face draws are gathered word by word; each word is joined
// as the layout joins text, and every form it gives reaches the glyph the PDF
// drew for that letter, in a face of the page's own that adds those forms.

#include <span>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFVecState.h"
#include "VeziDova/model/JSONValue.h"

// A string about to be shown in the font in force: its Arabic letters join
// the word being gathered when they follow it on the text's line; anything
// else ends that word.
void notePDFArabicShow(VecState& s, std::span<const uint8_t> bytes);

// A text array about to be shown right to left in the font in force: where
// it moves back from one letter's glyph over the next, the next one's
// advance as the page sets it, which the face rebuilt with the forms takes
// where the page's uses agree on it (usePDFArabicForms).
void notePDFArabicBackwardArray(VecState& s, const PDFArray& items);

// A text array about to be shown under a character spacing in the font in
// force, which moves after its glyphs take back: a writer that spaces a
// word so and takes the spacing back after all of its glyphs but one (a
// tatweel it narrows to nothing) sets that one at its width and the
// spacing, which the face rebuilt with the forms takes where the page's
// uses agree on it (usePDFArabicForms).
void notePDFArabicSpacedArray(VecState& s, const PDFArray& items);

// Whether the strings of the text array being shown, its last word as
// gathered so far too, draw one joined form with several glyphs (a face
// that picks a form's glyph by the letters around it): a copy of the face
// for the array's object could draw that form one way only, so each of its
// words is drawn with its own.
bool pdfArabicArrayDrawsFormsTwoWays(const PDFArabicDrawing& drawing);

// Ends the word being gathered, taking the forms its letters are drawn in.
void endPDFArabicWord(PDFArabicDrawing& drawing);

// Gives the page's text the faces with the forms gathered: each face that
// gained a form is rebuilt with them, `faces` holds the rebuilt face in its
// place, and the text that named the face names the rebuilt one.
void usePDFArabicForms(PDFArabicDrawing& drawing, std::vector<JSONObject>& annots,
                       std::vector<std::shared_ptr<const EmbeddedFontImport::Extracted>>& faces);
