// libFuzzer target for the content interpreter: the input is a page's content
// stream over a fixed document whose resources exercise every path that
// reaches into the file: a form that calls itself, an image with a soft mask,
// soft-mask groups drawing vectors and an image, tiling and shading patterns, functions of types 0, 2, 3
// and 4, ICC, Indexed and Separation colour spaces, and a Type 3 font whose
// glyphs make a face, set at advances its text arrays give. Small limits make the
// bounds reachable; exceeding one is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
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
std::string fixture(const std::string& content) {
    std::string f = "%PDF-1.7\n";
    f += object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f += object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f += object(3,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
                "/XObject << /Fm 5 0 R /Im 6 0 R >> /ExtGState << /GS 8 0 R /None << /SMask /None /ca 0.5 >> "
                "/LM << /SMask << /S /Luminosity /G 20 0 R >> >> >> "
                "/Pattern << /T 10 0 R /S 11 0 R >> /Shading << /Sh 12 0 R /F 13 0 R >> "
                "/ColorSpace << /ICC [/ICCBased 14 0 R] /Idx [/Indexed /DeviceRGB 1 <FF000000FF00>] "
                "/Sep [/Separation /Spot /DeviceCMYK 15 0 R] /DN [/DeviceN [/A /B] /DeviceRGB 16 0 R] >> "
                "/Font << /T3 23 0 R >> >> >>");
    f += stream(4, "", content);
    f += stream(5, "/Subtype /Form /Group << /S /Transparency >> /Resources << /XObject << /Fm 5 0 R >> >>",
                "0 0 1 rg 0 0 10 10 re f /Fm Do /Fm Do");
    f += stream(6, "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R",
                std::string(12, '\x80'));
    f += stream(7, "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                std::string("\x00\x40\x80\xFF", 4));
    f += object(8, "<< /SMask << /S /Luminosity /G 9 0 R /BC [0.5] >> /BM [/Multiply] >>");
    f += stream(9, "/Subtype /Form /Resources << /Shading << /Sh 12 0 R >> >>", "0 0 100 100 re W n /Sh sh 0.5 g 0 0 50 50 re f");
    f += stream(10, "/PatternType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << /Pattern << /T 10 0 R >> >>",
                "/Pattern cs /T scn 0 0 5 5 re f");
    f += object(11, "<< /PatternType 2 /Shading 12 0 R >>");
    f += object(12, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] /Function 17 0 R >>");
    f += object(13, "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 18 0 R >>");
    // A grey profile header with no tags: parsed, found wanting, remembered.
    f += stream(14, "/N 1", std::string(128, '\0'));
    f += stream(15, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
                std::string("\x00\x10\x20\x30\xFF\xE0\xD0\xC0", 8));
    f += stream(16, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ dup mul exch 2 copy add }");
    f += object(17, "<< /FunctionType 3 /Bounds [0.5] /Encode [0 1 0 1] /Functions [19 0 R 17 0 R] >>");
    f += stream(18, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 2 copy mul 3 1 roll add 2 div }");
    f += object(19, "<< /FunctionType 2 /C0 [1 0 0] /C1 [0 0 1] /N 1 >>");
    f += stream(20, "/Subtype /Form /Resources << /XObject << /I 21 0 R >> /ColorSpace << /Sep 22 0 R >> >>", "/I Do");
    f += stream(21, "/Subtype /Image /Width 3 /Height 1 /ColorSpace /Sep /BitsPerComponent 8",
                std::string("\x00\x80\xFF", 3));
    f += object(22, "[/Separation /Spot /DeviceRGB 16 0 R]");
    f += object(23,
                "<< /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 -1 0 0] /FontBBox [0 -0.8 1 0.2] "
                "/CharProcs << /a 24 0 R /b 24 0 R >> /Encoding << /Differences [0 /a /b] >> /FirstChar 0 "
                "/LastChar 1 /Widths [1 1] /ToUnicode 25 0 R >>");
    f += stream(24, "", "1 0 0 -0.7 0.5 0 d1 0.05 -0.7 0.4 0.7 re f");
    f += stream(25, "", "2 beginbfchar\n<00> <0041>\n<01> <0042>\nendbfchar\n");
    f += "trailer << /Root 1 0 R >>\n%%EOF\n";
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return convertFirstPageWithinLimits(fixture(std::string(reinterpret_cast<const char*>(data), size)));
}
