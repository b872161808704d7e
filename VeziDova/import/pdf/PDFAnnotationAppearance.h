#pragma once
// The page's own annotations (its /Annots: form fields, notes, stamps, ink)
// drawn over its content as a reader shows them: each visible one from its
// normal appearance stream, in /Annots order. An annotation a reader would
// show that has no appearance to draw is named in the page's report.

#include <optional>
#include <string>
#include <string_view>

#include "VeziDova/import/pdf/PDFContentInterpreter.h"
#include "geometry2d/CoreGraphics.h"

class PDFDocument2;

// Readers display an annotation unless it is a popup window or flagged
// Hidden (2) or NoView (32); the Print flag matters only on paper.
bool pdfAnnotationIsDisplayed(const PDFDocument2& doc, const PDFDict& annotation);

// The normal appearance: /AP /N itself when it is a stream, else its entry for
// the annotation's /AS state (check boxes, radio buttons). A state dictionary
// without /AS shows its only state, or "Off". None when there is nothing to draw.
struct PDFAppearanceStream {
    PDFObj stream;
    std::optional<int64_t> objectNumber;
};
std::optional<PDFAppearanceStream> pdfNormalAppearance(const PDFDocument2& doc, const PDFDict& annotation);
// True when the annotation has an appearance dictionary with a normal
// appearance at all, whatever state it is in.
bool pdfHasNormalAppearance(const PDFDocument2& doc, const PDFDict& annotation);

// The matrix that places an appearance on the page: the form's BBox, mapped
// through its Matrix, is fitted onto the annotation's Rect. The result maps
// the form's Matrix space onto the page (the form's Matrix still applies).
CGAffineTransform pdfAppearancePlacement(const CGRect& rect, const CGRect& bbox, const CGAffineTransform& matrix);

// A PDF text string (UTF-16 with its byte order mark, UTF-8 with its mark,
// else PDFDocEncoding) as UTF-8.
std::string pdfTextStringToUtf8(std::string_view bytes);

// Runs after the page's content, on the page's state and resources.
void paintPDFAnnotationAppearances(const PDFRun& pageRun, const PDFDict& page);
