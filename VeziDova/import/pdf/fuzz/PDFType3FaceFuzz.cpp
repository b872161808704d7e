// libFuzzer target for the faces made of Type 3 glyphs: the input is the
// procedure of glyph A (a character, so its font may become a face) of a
// Type 3 font whose other glyph is an image mask drawn from the font's own
// resources; the page shows both as text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "VeziDova/import/pdf/fuzz/FirstPageFuzz.h"

namespace {

std::string stream(int number, const std::string& entries, const std::string& data) {
    return std::to_string(number) + " 0 obj << " + entries + " /Length " + std::to_string(data.size()) +
           " >> stream\n" + data + "\nendstream endobj\n";
}

std::string object(int number, const std::string& body) {
    return std::to_string(number) + " 0 obj " + body + " endobj\n";
}

// Written without a cross-reference table: the document finds its objects by scanning.
std::string fixture(const std::string& procedure) {
    std::string f = "%PDF-1.7\n";
    f += object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f += object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f += object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                   "/Resources << /Font << /T3 5 0 R >> >> >>");
    f += stream(4, "", "BT /T3 12 Tf 20 100 Td (ABAB BA) Tj [(A) -500 (B)] TJ ET");
    f += object(5, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.125 0 0 0.125 0 0] /FontBBox [0 0 8 8] "
                   "/CharProcs << /A 6 0 R /B 7 0 R >> /Encoding << /Differences [65 /A /B] >> /FirstChar 65 "
                   "/LastChar 66 /Widths [8 8] /Resources << /XObject << /M 8 0 R >> >> >>");
    f += stream(6, "", procedure);
    f += stream(7, "", "8 0 0 0 8 8 d1 q 8 0 0 8 0 0 cm /M Do Q");
    f += stream(8, "/Subtype /Image /ImageMask true /Width 8 /Height 2 /Decode [1 0]", std::string("\xF0\x0F", 2));
    f += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return convertFirstPageWithinLimits(fixture(std::string(reinterpret_cast<const char*>(data), size)));
}
