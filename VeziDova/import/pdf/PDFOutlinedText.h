#pragma once
// Text that a page draws only as filled outlines, read back by a text
// recogniser so that it becomes editable text. The filled shapes are drawn
// black on white, the recogniser reads the image, and each line it accepts
// becomes a text object. A lone "0" or "o" read on a small light circle with
// a dark outline is the circle (a plot marker), not text.

#include <cstdint>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFLimits.h"
#include "VeziDova/import/pdf/PDFPageOCR.h"
#include "geometry2d/CoreGraphics.h"

// Where a recognised "0" or "o" is taken for a marker shape: the bounds of
// each marker shape, grown a little, in list order.
std::vector<CGRect> findMarkerCandidates(const ImportDictList& shapes);

// Letters, marks and digits of any script and a fixed set of punctuation
// only: what recognisers read out of noise is mostly other symbols.
bool isAcceptedRecognizedText(std::string_view text);

struct RecognizedTexts {
    ImportDictList texts;
    std::vector<CGRect> rects;  // the rectangle of each text, index for index
};

// Recognises the text of the filled shapes of a page spanning (0, 0)–(width,
// height) of `pageRect` (its origin is not used: the objects are in that
// frame). Longer lines win over shorter ones they mostly overlap. The
// recogniser is called at most once, and not at all when nothing is filled;
// its image holds at most `maxPixels` pixels.
RecognizedTexts cleanUpImportedTexts(const ImportDictList& shapes, const CGRect& pageRect,
                                     const std::vector<CGRect>& markers, const PDFTextRecogniser& recognise,
                                     uint64_t maxPixels = PDFLimits{}.maxRecognitionPixels);
