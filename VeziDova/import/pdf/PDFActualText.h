#pragma once
// Marked-content spans that say what their glyphs read as (/ActualText in
// the properties of BDC). Writers set a cluster of a script whose glyphs do
// not stand for its letters one by one (Myanmar, whose vowel signs are drawn
// before the consonant they follow, or several glyphs to one letter) inside
// such a span and give its text there, the ToUnicode map telling only part
// of it. The strings shown inside are read as usual; when the span ends and
// their text is not the span's (ligatures aside), their text objects give
// way to the span's text, each string showing the characters its glyphs
// stand for, where it stands and as wide as its glyphs reach.

#include "VeziDova/import/pdf/PDFContentInterpreter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <vector>

// BMC and BDC; `withProperties` for BDC, whose operands (its tag, then a
// property dictionary or the name of one) are still on the stack.
void beginPDFMarkedContent(const PDFRun& run, bool withProperties);
// EMC: the span it closes shows its text.
void endPDFMarkedContent(VecState& s);
// Shows the text of a span left open at the end of the content.
void closePDFActualText(VecState& s);
// Once the page is read: the faces its spans drew learn the characters those
// spans' glyphs stand for, where the spans leave no doubt.
void learnPDFActualTextGlyphs(VecState& s);

// A string about to be shown and what it reads as: inside a span, its codes
// are what the span's text is drawn with.
void notePDFActualTextCodes(VecState& s, std::span<const uint8_t> bytes, const std::optional<std::string>& text);

// How far the moves of a TJ array set each mark of no advance back over the
// letter before it (thousandths of the size; less is further left), one for
// each code the array shows, in order; empty when it sets none back.
std::vector<double> pdfMarkSetBacks(const VecState& s, const PDFArray& items);

// Outside a span: the character a code of the font in force is drawn by in
// a copy of its face that sets its glyph back, and that glyph; nothing when
// no copy can draw it so (the code reads as no single character, or its
// face is not embedded).
std::optional<std::pair<char32_t, uint16_t>> pdfSetBackMarkReading(const VecState& s, uint32_t code);

// Around each text-showing operator: inside a span, the span learns where
// the string's glyphs stand; a glyph shown alone learns how far the page
// moves on after it.
class PDFActualTextShow {
public:
    // `items`: the array of TJ, whose moves before its first glyph place
    // the string rather than belong to it.
    // `bytes`: the string of Tj, ' and ", when shown already popped.
    explicit PDFActualTextShow(VecState& s, const PDFArray* items = nullptr, const std::string* bytes = nullptr);
    ~PDFActualTextShow();
    PDFActualTextShow(const PDFActualTextShow&) = delete;
    PDFActualTextShow& operator=(const PDFActualTextShow&) = delete;

private:
    VecState& s_;
    bool inSpan_ = false;
    size_t codesBefore_ = 0;
    bool leads_ = false;  // a move before the array's first string
    // Outside a span: the marks the array sets back over their letters.
    std::vector<double> setBacks_;
    std::vector<uint32_t> codes_;
    VecState::GraphicsState start_;
    size_t firstObject_ = 0;
    // The last code it shows, and how far its first marks are set back
    // from where the string before it ends (startSetBackOutsideSpan).
    std::optional<uint32_t> lastCode_;
    double startSetBack_ = 0;
    double leadMove_ = 0;  // that set-back on the page
    JSONObject* leadObjectToMove();
    void moveLeadObject(JSONObject& record);
};
