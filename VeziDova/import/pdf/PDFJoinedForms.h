#pragma once
// Joined Arabic forms in the text of imported objects, stored as letters.
//
// A page read by the characters its embedded faces map to their glyphs (a
// ToUnicode map that gives runs of text rather than glyphs, or none) reads a
// joined Arabic letter as its presentation form: ﻣﻔﺘﺎح for مفتاح. The text a
// user copies, searches and exports should hold the letters, and the layout
// joins letters itself, asking the face for their forms. A word is stored
// in letters where joining them asks the face for the very characters its
// forms are, so that it draws the glyphs the page drew. A private stand-in
// for a glyph no character stands for (most often the marks over a letter)
// is passed over by joining, as a mark is. A word whose joining would go
// otherwise keeps its forms: a form stands where its context asks for
// another (the stand-in drew a glyph that parts the letters, say).

#include <string>
#include <string_view>

#include "VeziDova/import/pdf/ImportDict.h"

// The text with every word that holds presentation forms spelt in letters
// where the layout draws the letters with the same characters of the face.
// The layout joins each line as one and leaves a line whose forms are not
// what joining their letters gives as it is stored, forms and letters
// alike: a line holding such a word keeps its forms throughout.
std::string pdfLettersOfJoinedForms(std::string_view text);

// The same for rich-text markup: tags are kept as they are, and a line
// break ends a line; a line is joined across its other tags.
std::string pdfHtmlLettersOfJoinedForms(std::string_view html);

// The "text" and "html" of each text object.
void spellPDFJoinedFormsAsLetters(ImportDictList& records);
