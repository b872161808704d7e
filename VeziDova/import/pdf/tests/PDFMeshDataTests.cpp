// ctest-labels: pdfcontent pdf-wild
// The data of mesh shadings read as the format lays it out (edge flags,
// shared edges and corners, lattices, byte alignment, data cut short), on
// data made here; layouts the format does not have; and a mesh the page's
// pixel budget cannot pay for.
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFMeshShading.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/tests/PDFContentFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

namespace {

PDFMeshLayout layout(int64_t type, int components, int flagBits = 8) {
    PDFMeshLayout l;
    l.type = type;
    l.bitsPerCoordinate = 8;
    l.bitsPerComponent = 8;
    l.bitsPerFlag = type == 5 ? 0 : flagBits;
    l.components = components;
    l.decode = {0, 255, 0, 255};
    for (int k = 0; k < components; ++k) l.decode.insert(l.decode.end(), {0, 255});
    return l;
}

std::span<const uint8_t> bytes(const std::vector<uint8_t>& v) { return v; }

TEST(PDFMeshData, FreeTrianglesGoOnFromTheEdgesTheirFlagsName) {
    // A B C begin a triangle; D (flag 1) goes on from B C, E (flag 2) from
    // the new triangle's A and C, that is B and D; F (flag 0) G H begin anew.
    const std::vector<uint8_t> data = {
        0, 0,   0,   10, 0, 1,   0,   20, 0, 0,   2,   30,  // A B C
        1, 10,  10,  40, 2, 20,  20,  50,                   // D E
        0, 100, 100, 60, 9, 110, 100, 70, 9, 100, 110, 80,  // F G H
        0, 1};                                              // a vertex cut short
    const auto mesh = readPDFMeshData(bytes(data), layout(4, 1), CGAffineTransform::identity);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->patches.size(), 4u);
    auto vertices = [&](size_t k) {
        const PDFMeshPatch& p = mesh->patches[k];
        EXPECT_TRUE(p.triangle);
        return std::vector<CGPoint>{p.points[0], p.points[1], p.points[2]};
    };
    EXPECT_EQ(vertices(0), (std::vector<CGPoint>{{0, 0}, {1, 0}, {0, 2}}));
    EXPECT_EQ(vertices(1), (std::vector<CGPoint>{{1, 0}, {0, 2}, {10, 10}}));
    EXPECT_EQ(vertices(2), (std::vector<CGPoint>{{1, 0}, {10, 10}, {20, 20}}));
    EXPECT_EQ(vertices(3), (std::vector<CGPoint>{{100, 100}, {110, 100}, {100, 110}}));
    EXPECT_EQ(mesh->values, (std::vector<double>{10, 20, 30, 20, 30, 40, 20, 40, 50, 60, 70, 80}));
}

TEST(PDFMeshData, ALatticeMakesTwoTrianglesOfEachCell) {
    const std::vector<uint8_t> data = {0, 0, 1, 10, 0, 2, 20, 0, 3, 0, 10, 4, 10, 10, 5, 20, 10, 6};
    PDFMeshLayout rows = layout(5, 1);
    rows.verticesPerRow = 3;
    const auto mesh = readPDFMeshData(bytes(data), rows, CGAffineTransform(2, 0, 0, 2, 5, 0));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->patches.size(), 4u);
    EXPECT_EQ(mesh->patches[0].points[0], CGPoint(5, 0));
    EXPECT_EQ(mesh->patches[1].points[1], CGPoint(25, 20));  // the matrix applies
    EXPECT_EQ(mesh->values, (std::vector<double>{1, 2, 4, 2, 5, 4, 2, 3, 5, 3, 6, 5}));
}

TEST(PDFMeshData, APatchSharingAnEdgeTakesThatEdgesPointsAndColours) {
    std::vector<uint8_t> data = {0};
    for (uint8_t k = 0; k < 12; ++k) data.insert(data.end(), {k, uint8_t(100 + k)});
    data.insert(data.end(), {1, 2, 3, 4});  // the corner colours
    for (const uint8_t flag : {1, 2, 3}) {
        data.push_back(flag);
        for (uint8_t k = 0; k < 8; ++k) data.insert(data.end(), {uint8_t(50 + k), 0});
        data.insert(data.end(), {uint8_t(10 * flag), uint8_t(10 * flag + 1)});
    }
    const auto mesh = readPDFMeshData(bytes(data), layout(6, 1), CGAffineTransform::identity);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->patches.size(), 4u);
    // The boundary in the data's order, as p(i, j).
    const int boundary[12] = {0, 1, 2, 3, 7, 11, 15, 14, 13, 12, 8, 4};
    auto point = [&](size_t patch, int k) { return mesh->patches[patch].points[size_t(boundary[k])]; };
    // Flag 1 begins with the first patch's points 4 to 7 and colours 2 and 3.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(point(1, k), CGPoint(3 + k, 103 + k)) << k;
    EXPECT_EQ(point(1, 4), CGPoint(50, 0));
    EXPECT_EQ(std::vector<double>(mesh->values.begin() + 4, mesh->values.begin() + 8), (std::vector<double>{2, 3, 10, 11}));
    // Flag 2 goes on from the second patch's points 7 to 10, flag 3 from the
    // third's 10, 11, 12 and 1.
    EXPECT_EQ(point(2, 0), point(1, 6));
    EXPECT_EQ(point(2, 3), point(1, 9));
    EXPECT_EQ(point(3, 0), point(2, 9));
    EXPECT_EQ(point(3, 3), point(2, 0));
    EXPECT_EQ(std::vector<double>(mesh->values.begin() + 8, mesh->values.end()),
              (std::vector<double>{10, 11, 20, 21, 21, 10, 30, 31}));
    // A Coons patch's inner points are those of the same tensor-product
    // patch: a flat grid keeps them on the grid.
    std::vector<uint8_t> grid = {0};
    const int xs[12] = {0, 1, 2, 3, 3, 3, 3, 2, 1, 0, 0, 0}, ys[12] = {0, 0, 0, 0, 1, 2, 3, 3, 3, 3, 2, 1};
    for (int k = 0; k < 12; ++k) grid.insert(grid.end(), {uint8_t(30 * ys[k]), uint8_t(30 * xs[k])});
    grid.insert(grid.end(), {0, 0, 0, 0});
    const auto flat = readPDFMeshData(bytes(grid), layout(6, 1), CGAffineTransform::identity);
    ASSERT_TRUE(flat && flat->patches.size() == 1u);
    EXPECT_EQ(flat->patches[0].points[5], CGPoint(30, 30));
    EXPECT_EQ(flat->patches[0].points[10], CGPoint(60, 60));
}

TEST(PDFMeshData, LayoutsTheFormatDoesNotHaveAreRefused) {
    struct Bad {
        const char* what;
        PDFMeshLayout layout;
    };
    std::vector<Bad> bad;
    auto with = [&](const char* what, auto change) {
        PDFMeshLayout l = layout(4, 3);
        change(l);
        bad.push_back({what, l});
    };
    with("a coordinate width of 3 bits", [](PDFMeshLayout& l) { l.bitsPerCoordinate = 3; });
    with("a component width of 32 bits", [](PDFMeshLayout& l) { l.bitsPerComponent = 32; });
    with("a flag width of 1 bit", [](PDFMeshLayout& l) { l.bitsPerFlag = 1; });
    with("a Decode array without the colours", [](PDFMeshLayout& l) { l.decode.resize(6); });
    with("a Decode value that is not finite", [](PDFMeshLayout& l) { l.decode[1] = NAN; });
    with("a shading type of 3", [](PDFMeshLayout& l) { l.type = 3; });
    with("a lattice of rows of one vertex", [](PDFMeshLayout& l) {
        l.type = 5;
        l.verticesPerRow = 1;
    });
    const std::vector<uint8_t> data(64, 7);
    for (const Bad& b : bad) EXPECT_FALSE(readPDFMeshData(bytes(data), b.layout, CGAffineTransform::identity)) << b.what;
    // A matrix that is not finite maps no point.
    EXPECT_FALSE(readPDFMeshData(bytes(data), layout(4, 3), CGAffineTransform(INFINITY, 0, 0, 1, 0, 0)));
}

TEST(PDFRasterPaintBudget, AMeshBeyondThePixelBudgetIsNamed) {
    const std::shared_ptr<PDFDocument2> doc = pdfContentFixture(
        "/MediaBox [0 0 200 200] /Resources << /Shading << /M 5 0 R >> >> /Contents 4 0 R",
        {{"", "/M sh\n"},
         {"/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 "
          "/Decode [0 200 0 200 0 1]",
          std::string("\x00\x00\x00\x00\x00\xFF\x00\x80\x00\x00\xFF\xFF", 12)}});
    ASSERT_TRUE(doc);
    const auto pages = doc->pages();
    ASSERT_EQ(pages.size(), 1u);
    for (const uint64_t maxPixels : {uint64_t(1000), uint64_t(128'000'000)}) {
        PDFContentLimits limits;
        limits.maxPixels = maxPixels;
        const PDFPageContentResult page = convertPDFPageContent(*doc, pages[0], limits);
        const bool fits = maxPixels > 1000;
        EXPECT_EQ(page.annots.size(), fits ? 1u : 0u) << maxPixels;
        const std::vector<ImportOmission> named =
            fits ? std::vector<ImportOmission>{}
                 : std::vector<ImportOmission>{{0, ImportOmissionKind::pixelBudget, "mesh shading", 1}};
        EXPECT_EQ(page.budget.leftOut.entries(), named);
    }
}

TEST(PDFRasterPaintBudget, APatchReachingFarBeyondThePageIsLeftOutRatherThanDividedWithoutEnd) {
    // A triangle some 10^19 units across, then one on the page.
    const std::string triangle("\x00\x00\x00\x00\x00\xFF\x00\x80\x00\x00\xFF\xFF", 12);
    const std::string entries =
        "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 ";
    const std::shared_ptr<PDFDocument2> doc = pdfContentFixture(
        "/MediaBox [0 0 200 200] /Resources << /Shading << /M 5 0 R /N 6 0 R >> >> /Contents 4 0 R",
        {{"", "/M sh /N sh\n"},
         {entries + "/Decode [-1e19 1e19 -1e19 1e19 0 1]", triangle},
         {entries + "/Decode [0 200 0 200 0 1]", triangle}});
    ASSERT_TRUE(doc);
    const PDFPageContentResult page = convertPDFPageContent(*doc, doc->pages().at(0));
    // The page goes on, and the small one shows.
    EXPECT_EQ(page.annots.size(), 1u);
}

}  // namespace
