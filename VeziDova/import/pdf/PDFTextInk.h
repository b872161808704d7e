#pragma once
// Where the glyphs of a page's text put their ink, from what the page showed
// as it was read: the clean-up that drops outlines of glyphs drawn as shapes under
// text keeps a shape that lies within a text's em box but not within the ink
// of the glyphs over it (a circle's arc passing above a word's lower-case
// letters).

#include <functional>
#include <utility>
#include <vector>

#include "geometry2d/CoreGraphics.h"

struct PDFTextInk {
    // The box of each glyph drawn, in layout coordinates, grown by a little:
    // an outline the page draws of it may stand a hair off.
    std::vector<CGRect> glyphs;
    // The em boxes of text objects whose glyphs' ink is not known (a font
    // the PDF does not embed, a Type 3 font, a program whose boxes do not
    // read): shapes there are judged by the text's own rectangle.
    std::vector<CGRect> untold;
    // Set while the two lists are yet to be worked out from what the page
    // showed (most pages have no shape under their text that asks).
    std::function<void(PDFTextInk&)> pending;

    // Works the lists out, once.
    void resolve() {
        if (!pending) return;
        const std::function<void(PDFTextInk&)> work = std::move(pending);
        pending = nullptr;
        work(*this);
    }
};
