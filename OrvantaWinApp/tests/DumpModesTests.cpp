// The PDF dump's pieces: pages placed as the dump keeps them and the
// diagnostic line of one page.

#include <gtest/gtest.h>

#include "OrvantaWinApp/DumpModes.h"
#include "VeziDova/model/tests/RecordTestSupport.h"

namespace {

// Objects as a file holds them, so that absent keys stay absent.
std::vector<Annotation> objects(const std::vector<std::string>& json) {
    std::vector<Annotation> out;
    for (const std::string& text : json) out.push_back(recordtest::decode<Annotation>(text));
    return out;
}

TEST(PdfDump, DiagnosticLineBoxesKindsAndTruncation) {
    struct Case {
        const char* what;
        PdfPageAnnots page;
        std::string line;
    };
    const Case cases[] = {
        {"empty page", {{}, 816, 1056}, "  診断: sheet 816x1056, 注釈bbox (none), types []"},
        {"a line reaches its far end; absent sizes count 0",
         {objects({R"({"type":"line","x":10,"y":20,"x2":4,"y2":50})"}), 100, 100},
         "  診断: sheet 100x100, 注釈bbox (10,20)-(16,50), types [(\"line\", 1)]"},
        {"truncated towards zero, sheet too",
         {objects({R"({"type":"rect","x":-5.7,"y":3.2,"w":10,"h":5})"}), 99.9f, 50.5f},
         "  診断: sheet 99x50, 注釈bbox (-5,3)-(4,8), types [(\"rect\", 1)]"},
        {"absent position is 0, absent kind is ?, most frequent first, ties alphabetical",
         {objects({R"({"type":"text","x":5,"y":5,"w":10,"h":10})", R"({"w":2,"h":3})",
                   R"({"type":"rect","x":40,"y":1,"w":1,"h":1})", R"({"type":"text","x":7,"y":9,"w":1,"h":1})"}),
          10, 10},
         "  診断: sheet 10x10, 注釈bbox (0,0)-(41,15), types [(\"text\", 2), (\"?\", 1), (\"rect\", 1)]"},
        {"beyond 64 bits", {objects({R"({"type":"rect","x":0,"y":0,"w":1e20,"h":1})"}), 1, 1},
         "  診断: sheet 1x1, 注釈bbox (0,0)-(100000000000000000000,1), types [(\"rect\", 1)]"},
    };
    for (const Case& c : cases) EXPECT_EQ(pdfPageDiagnosticLineWin(c.page), c.line) << c.what;
}

TEST(PdfDump, PagesArePlacedAtTheOriginWithTheirScale) {
    OrvPDFPageResult letter;
    letter.width = 612;
    letter.height = 792;
    letter.unitScale = 4.0 / 3.0;
    letter.annots = objects({R"({"type":"rect","x":30,"y":60,"w":90,"h":45})"});
    OrvPDFPageResult odd;
    odd.width = 100.4;
    odd.height = 100.6;
    odd.unitScale = 1;

    const auto placed = placedPdfPagesWin({letter, odd});
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].sheetW, 816);
    EXPECT_EQ(placed[0].sheetH, 1056);
    ASSERT_EQ(placed[0].annots.size(), 1u);
    const Annotation& r = placed[0].annots[0];
    EXPECT_DOUBLE_EQ(*r.x, 0);
    EXPECT_DOUBLE_EQ(*r.y, 0);
    EXPECT_DOUBLE_EQ(*r.w, 120);
    EXPECT_DOUBLE_EQ(*r.h, 60);
    EXPECT_EQ(placed[1].sheetW, 100);  // rounded to whole pixels
    EXPECT_EQ(placed[1].sheetH, 101);
    EXPECT_TRUE(placed[1].annots.empty());
}

}  // namespace
