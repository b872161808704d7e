// libFuzzer target for what a page brings beside its content: its /Annots
// (appearances, states, form fields whose values the reader lays out) and
// the fonts its text shows in (Type 3 glyph procedures, composite fonts
// read through their own tables and collections, text in the clipping
// render modes). The input is three parts split at lines "%%": the page's
// content stream, the body of the annotation object and the body of the
// font object F1; the rest of the document is fixed. Small limits make the
// bounds reachable; exceeding one is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/fuzz/FirstPageFuzz.h"

namespace {

std::string stream(int number, const std::string& entries, const std::string& data) {
    return std::to_string(number) + " 0 obj << " + entries + " /Length " + std::to_string(data.size()) +
           " >> stream\n" + data + "\nendstream endobj\n";
}

std::string object(int number, const std::string& body) { return std::to_string(number) + " 0 obj " + body + " endobj\n"; }

// Written without a cross-reference table: the document finds its objects by scanning.
std::string fixture(std::string_view content, std::string_view annotation, std::string_view font) {
    std::string f = "%PDF-1.7\n";
    f += object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /NeedAppearances true /Fields [6 0 R] "
                   "/DR << /Font << /Helv 9 0 R >> >> /DA (0 g /Helv 0 Tf) >> >>");
    f += object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f += object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                   "/Annots [5 0 R 6 0 R 5 0 R] /Resources << /Font << /F1 7 0 R /F2 8 0 R >> >> >>");
    f += stream(4, "", std::string(content));
    f += object(5, std::string(annotation));
    f += object(6, "<< /Subtype /Widget /Parent 12 0 R /Rect [0 0 50 20] /MK << /BG [1] >> >>");
    f += object(7, std::string(font));
    // A composite font with a CIDToGIDMap and a collection, no ToUnicode.
    f += object(8, "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [10 0 R] >>");
    f += object(9, "<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    f += object(10, "<< /Subtype /CIDFontType2 /CIDToGIDMap 11 0 R "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> /W [1 [500 600]] >>");
    f += stream(11, "", std::string("\x00\x00\x00\x01\x00\x02", 6));
    f += object(12, "<< /FT /Tx /V <FEFF00410042> /Ff 4096 /Q 1 /Kids [6 0 R] >>");
    // Forms and glyph procedures the fuzzed objects may name.
    f += stream(13, "/Subtype /Form /BBox [0 0 10 10] /Matrix [0 1 -1 0 0 0] /Resources << /Font << /F1 7 0 R >> >>",
                "0 0 1 rg 0 0 20 20 re f BT /F1 5 Tf 7 Tr (Ab) Tj ET 0 0 10 10 re f");
    f += stream(14, "/Subtype /Form /BBox [0 0 0 0]", "/Tx BMC EMC");
    f += stream(15, "", "100 0 0 0 100 100 d1 1 0 0 rg 0 0 100 100 re f");
    f += stream(16, "", "100 0 d0 /F1 10 Tf (A) Tj");
    f += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t a = input.find("\n%%\n");
    const size_t b = a == std::string_view::npos ? a : input.find("\n%%\n", a + 4);
    const std::string_view content = input.substr(0, a);
    const std::string_view annotation = a == std::string_view::npos ? "<< >>" : input.substr(a + 4, b - (a + 4));
    const std::string_view font = b == std::string_view::npos ? "<< >>" : input.substr(b + 4);
    return convertFirstPageWithinLimits(fixture(content, annotation, font));
}
