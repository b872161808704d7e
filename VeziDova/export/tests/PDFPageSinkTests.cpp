// ctest-labels: export
// The PDF page sink: the exact content lines of paths, paints, alpha states,
// images, gradients and text; the objects it writes and the resources it
// names; what it refuses without leaving a trace.
#include "VeziDova/export/PDFPageSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/export/PDFStandardFonts.h"
#include "VeziDova/export/tests/PDFSinkTestSupport.h"
#include "VeziDova/text/EmbeddedFontGlyphs.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"
#include "base/Utf.h"

namespace {

using pdftest::ser;
using pdftest::str;
using pdftest::text;
using Gradient = PDFGradientBuilder::ResolvedGradient;

std::vector<int64_t> eightFonts() { return {1, 2, 3, 4, 5, 6, 7, 8}; }

std::string contentOf(const PDFPageSink& sink) { return sink.content().text(); }

std::vector<uint8_t> pixels(std::initializer_list<uint8_t> v) { return v; }

Gradient twoStopGradient(double secondOpacity) {
    Gradient g;
    g.geometry = Gradient::Linear{0, 0, 100, 0};
    g.stops = {{0, 1, 0, 0, 1}, {1, 0, 0, 1, secondOpacity}};
    return g;
}

// Opaque fills of one colour and rule whose paths follow one another and
// whose bounds do not meet are one path, as a page that fills a hatch of
// thin bars at once draws it (poppler snaps a lone rectangle's edges to
// whole pixels, and bars written one by one came out twice as dark). Fills
// that overlap, or with anything between them, stay apart.
TEST(PDFPageSink, OpaqueFillsThatFollowOneAnotherApartAreOnePath) {
    auto bar = [](PDFPageSink& sink, double x) {
        sink.moveTo(x, 0);
        sink.lineTo(x + 1, 0);
        sink.lineTo(x + 1, 10);
        sink.closePath();
    };
    const std::string one = "0 0 m\n1 0 l\n1 10 l\nh\n", two = "4 0 m\n5 0 l\n5 10 l\nh\n";
    const std::string overlapping = "0.5 0 m\n1.5 0 l\n1.5 10 l\nh\n";
    const struct {
        const char* what;
        std::function<void(PDFPageSink&)> second;
        std::string content;
    } cases[] = {
        {"apart", [&](PDFPageSink& s) { bar(s, 4), s.fillPath(1, 0, 0, 1, false); }, one + two + "1 0 0 rg\nf\n"},
        {"overlapping", [&](PDFPageSink& s) { bar(s, 0.5), s.fillPath(1, 0, 0, 1, false); },
         one + "1 0 0 rg\nf\n" + overlapping + "1 0 0 rg\nf\n"},
        {"touching", [&](PDFPageSink& s) { bar(s, 1), s.fillPath(1, 0, 0, 1, false); },
         one + "1 0 0 rg\nf\n1 0 m\n2 0 l\n2 10 l\nh\n1 0 0 rg\nf\n"},
        {"another colour", [&](PDFPageSink& s) { bar(s, 4), s.fillPath(0, 0, 1, 1, false); },
         one + "1 0 0 rg\nf\n" + two + "0 0 1 rg\nf\n"},
        {"another rule", [&](PDFPageSink& s) { bar(s, 4), s.fillPath(1, 0, 0, 1, true); },
         one + "1 0 0 rg\nf\n" + two + "1 0 0 rg\nf*\n"},
        {"translucent", [&](PDFPageSink& s) { bar(s, 4), s.fillPath(1, 0, 0, 0.5, false); },
         one + "1 0 0 rg\nf\n" + two + "q\n/GS1 gs\n1 0 0 rg\nf\nQ\n"},
        {"a stroke between",
         [&](PDFPageSink& s) {
             s.moveTo(20, 20), s.lineTo(30, 20), s.strokePath(0, 0, 0, 1, 1);
             bar(s, 4), s.fillPath(1, 0, 0, 1, false);
         },
         one + "1 0 0 rg\nf\n20 20 m\n30 20 l\n0 0 0 RG\n1 w\nS\n" + two + "1 0 0 rg\nf\n"},
        {"no number", [&](PDFPageSink& s) { s.moveTo(std::nan(""), 0), s.fillPath(1, 0, 0, 1, false); },
         one + "1 0 0 rg\nf\n0 0 m\n1 0 0 rg\nf\n"},
    };
    for (const auto& c : cases) {
        PDFWriter w;
        PDFPageSink sink(w, {}, nullptr, std::nullopt);
        bar(sink, 0);
        sink.fillPath(1, 0, 0, 1, false);
        c.second(sink);
        EXPECT_EQ(contentOf(sink), c.content) << c.what;
    }
    // A third bar apart from both joins them too.
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    for (const double x : {0.0, 4.0, 8.0}) {
        bar(sink, x);
        sink.fillPath(1, 0, 0, 1, false);
    }
    EXPECT_EQ(contentOf(sink), one + two + "8 0 m\n9 0 l\n9 10 l\nh\n1 0 0 rg\nf\n");
}

TEST(PDFPageSink, PathsAndOpaquePaintsWriteTheirOperatorsAndNoObject) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    sink.setPageScale(0.75, 0.375);
    sink.moveTo(1, 2);
    sink.lineTo(3.5, 4);
    sink.curveTo(1, 2, 3, 4, 5, 6);
    sink.closePath();
    sink.fillPath(1, 0, 0.5, 1, false);
    sink.moveTo(0, 0);
    sink.lineTo(10, 0);
    sink.strokePath(0, 0, 1, 0.999, 2.25);
    sink.moveTo(0, 0);
    sink.fillPath(0, 0, 0, std::nan(""), true);
    EXPECT_EQ(contentOf(sink),
              "0.75 0 0 0.375 0 0 cm\n1 2 m\n3.5 4 l\n1 2 3 4 5 6 c\nh\n1 0 0.5 rg\nf\n"
              "0 0 m\n10 0 l\n0 0 1 RG\n2.25 w\nS\n"
              "0 0 m\n0 0 0 rg\nf*\n");
    EXPECT_EQ(sink.pageScale().sx, 0.75);
    EXPECT_EQ(sink.pageScale().sy, 0.375);
    EXPECT_TRUE(w.objects().empty());
    EXPECT_EQ(ser(sink.resourcesDictionary()), "<< >>") << "no standard fonts, nothing used";
}

// The page's content is scaled from design pixels to the sheet's points by
// the first operator of its stream. Read back, that scale must carry the far
// corner of the design page to the sheet's corner: a scale written at four
// decimals (0.225 for 595.5 pt over 2647 px) lays the page out a part in
// eight thousand too large, and a reader puts the bottom of an A4 sheet's
// content a tenth of a point off its edge.
TEST(PDFPageSink, ThePageScaleCarriesTheDesignPageOntoTheSheet) {
    struct Case {
        double sheetW, sheetH, designW, designH;
    };
    for (const Case& c : std::vector<Case>{{595.5, 842.25, 2647, 3744},
                                           {612, 792, 816, 1056},
                                           {841.89, 595.28, 1123, 794},
                                           {1000, 700, 3, 7}}) {
        PDFWriter w;
        PDFPageSink sink(w, {}, nullptr, std::nullopt);
        sink.setPageScale(c.sheetW / c.designW, c.sheetH / c.designH);
        std::istringstream in(contentOf(sink));
        double a = 0, b = 1, cc = 1, d = 0, e = 1, f = 1;
        std::string op;
        in >> a >> b >> cc >> d >> e >> f >> op;
        ASSERT_EQ(op, "cm") << contentOf(sink);
        EXPECT_EQ(b, 0);
        EXPECT_EQ(cc, 0);
        EXPECT_EQ(e, 0);
        EXPECT_EQ(f, 0);
        EXPECT_NEAR(a * c.designW, c.sheetW, 0.01) << c.designW;
        EXPECT_NEAR(d * c.designH, c.sheetH, 0.01) << c.designH;
        // Never narrower nor taller than the sheet.
        EXPECT_GE(a * c.designW, c.sheetW - 1e-9) << c.designW;
        EXPECT_LE(d * c.designH, c.sheetH + 1e-9) << c.designH;
    }
}

// Text the layout puts at a whole or short-decimal point (the units of an
// A4 sheet are three quarters of a point, so 124 pt is 165.333… units) must
// come back from the written scale and text matrix at that point or a hair
// right of it, and at it or a hair below it: a reader puts a large glyph in
// the pixel column its origin falls in, so 123.99999975 pt is drawn a whole
// pixel left of 124 at any resolution that puts 124 pt on a pixel's edge.
TEST(PDFPageSink, TextAtAPointOfTheSheetIsWrittenAtItNotShortOfIt) {
    const struct {
        double x, y;  // points from the sheet's lower left corner
    } cases[] = {{124, 700}, {98, 749.25}, {26, 81.25}, {99.4, 93.1}, {603.5, 0.5}, {0.25, 1000.75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        for (const double unitsPerPoint : {4.0 / 3.0, 1 / 0.75}) {
            PDFWriter w;
            PDFPageSink sink(w, eightFonts(), nullptr, std::nullopt);
            sink.setPageScale(595.5 / 794, 842.25 / 1123);
            sink.drawStandardFontText("A", false, false, false, 24, c.x * unitsPerPoint, c.y * unitsPerPoint, 0, 0,
                                      0, 0);
            const std::string content = contentOf(sink);
            std::istringstream in(content);
            double sx = 0, b = 0, cc = 0, sy = 0, e = 0, f = 0;
            std::string op;
            in >> sx >> b >> cc >> sy >> e >> f >> op;
            ASSERT_EQ(op, "cm") << content;
            const size_t tm = content.find(" Tm\n");
            ASSERT_NE(tm, std::string::npos) << content;
            const size_t start = content.rfind('\n', tm);
            std::istringstream matrix(content.substr(start + 1, tm - start - 1));
            double ta = 0, tb = 0, tc = 0, td = 0, te = 0, tf = 0;
            matrix >> ta >> tb >> tc >> td >> te >> tf;
            EXPECT_GE(te * sx, c.x) << content;
            EXPECT_LT(te * sx, c.x + 1e-5) << content;
            EXPECT_LE(tf * sy, c.y) << content;
            EXPECT_GT(tf * sy, c.y - 1e-5) << content;
        }
    }
}

TEST(PDFPageSink, AlphaStatesAreSharedByKindAndPercentage) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    sink.fillPath(0, 0, 0, 0.5, false);
    sink.fillPath(0, 0, 0, 0.504, true);  // 50 % as well: the same state
    sink.strokePath(1, 1, 1, 0.5, 1);     // same alpha, other kind: a new state
    EXPECT_EQ(contentOf(sink),
              "q\n/GS1 gs\n0 0 0 rg\nf\nQ\n"
              "q\n/GS1 gs\n0 0 0 rg\nf*\nQ\n"
              "q\n/GS2 gs\n1 1 1 RG\n1 w\nS\nQ\n");
    ASSERT_EQ(w.objects().size(), 2u);
    EXPECT_EQ(text(w, 1), "<< /Type /ExtGState /ca 0.5 >>") << "the first alpha, not the percentage";
    EXPECT_EQ(text(w, 2), "<< /Type /ExtGState /CA 0.5 >>");
    EXPECT_EQ(ser(sink.resourcesDictionary()), "<< /ExtGState << /GS1 1 0 R /GS2 2 0 R >> >>");
}

TEST(PDFPageSink, TenthAlphaStateIsListedBeforeTheSecond) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    for (int i = 1; i <= 10; ++i) sink.fillPath(0, 0, 0, i * 0.05, false);
    EXPECT_NE(contentOf(sink).find("/GS10 gs\n"), std::string::npos);
    EXPECT_EQ(ser(sink.resourcesDictionary()),
              "<< /ExtGState << /GS1 1 0 R /GS10 10 0 R /GS2 2 0 R /GS3 3 0 R /GS4 4 0 R /GS5 5 0 R /GS6 6 0 R "
              "/GS7 7 0 R /GS8 8 0 R /GS9 9 0 R >> >>");
}

TEST(PDFPageSink, NegativeAlphaPaintsInvisibleWithAValidState) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    sink.fillPath(0, 0, 0, -0.3, false);
    sink.fillPath(0, 0, 0, -std::numeric_limits<double>::infinity(), false);
    EXPECT_EQ(contentOf(sink), "q\n/GS1 gs\n0 0 0 rg\nf\nQ\nq\n/GS1 gs\n0 0 0 rg\nf\nQ\n");
    EXPECT_EQ(text(w, 1), "<< /Type /ExtGState /ca 0 >>");
}

TEST(PDFPageSink, OpaqueImageHasNoMask) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    // Two pixels and two extra bytes past the end, which are ignored.
    const auto rgba = pixels({10, 20, 30, 255, 40, 50, 60, 255, 7, 7});
    sink.drawRGBAImage(rgba, 2, 1, 5, 6, 100, 50);
    EXPECT_EQ(contentOf(sink), "q 100 0 0 50 5 6 cm /Im1 Do Q\n");
    ASSERT_EQ(w.objects().size(), 1u);
    EXPECT_EQ(text(w, 1),
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    EXPECT_EQ(pdftest::stream(w, 1)->bytes, pixels({10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(pdftest::stream(w, 1)->filter, "RunLengthDecode");
    EXPECT_EQ(ser(sink.resourcesDictionary()), "<< /XObject << /Im1 1 0 R >> >>");
}

TEST(PDFPageSink, TranslucentImageWritesItsMaskFirst) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    const auto rgba = pixels({1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 255});
    EXPECT_TRUE(sink.drawRGBAImageTransformed(rgba, 2, 2, 1, 0, 0, 1, 5, 6));
    EXPECT_EQ(contentOf(sink), "q\n1 0 0 1 5 6 cm\n/Im1 Do\nQ\n");
    ASSERT_EQ(w.objects().size(), 2u);
    EXPECT_EQ(text(w, 1),
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
    EXPECT_EQ(pdftest::stream(w, 1)->bytes, pixels({255, 128, 0, 255}));
    EXPECT_EQ(pdftest::stream(w, 1)->filter, "RunLengthDecode");
    EXPECT_EQ(text(w, 2),
              "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
              "/SMask 1 0 R >>");
    EXPECT_EQ(pdftest::stream(w, 2)->bytes, pixels({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(sink.xObjects(), (std::vector<PDFPageSink::Resource>{{"Im1", 2}}));
}

TEST(PDFPageSink, ImagesThatCannotBeMadeLeaveNoTrace) {
    struct Case {
        const char* what;
        int64_t width;
        int64_t height;
        size_t bytes;
    };
    const Case cases[] = {
        {"width 0", 0, 2, 16},
        {"height 0", 2, 0, 16},
        {"negative width", -1, 2, 16},
        {"one byte short", 2, 2, 15},
        {"size beyond any buffer", std::numeric_limits<int64_t>::max() / 2, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFWriter w;
        PDFPageSink sink(w, {}, nullptr, std::nullopt);
        const std::vector<uint8_t> rgba(c.bytes, 0x80);
        sink.drawRGBAImage(rgba, c.width, c.height, 0, 0, 10, 10);
        EXPECT_FALSE(sink.drawRGBAImageTransformed(rgba, c.width, c.height, 1, 0, 0, 1, 0, 0));
        if (c.width < 1 || c.height < 1) {
            EXPECT_FALSE(sink.drawJPEGImage(rgba, c.width, c.height, 3, 1, 0, 0, 1, 0, 0));
        }
        EXPECT_EQ(contentOf(sink), "");
        EXPECT_EQ(w.nextId(), 1);
        EXPECT_TRUE(sink.xObjects().empty());
    }
    // A later image still gets the first name.
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    sink.drawRGBAImage(pixels({1, 2, 3}), 1, 1, 0, 0, 1, 1);
    sink.drawRGBAImage(pixels({1, 2, 3, 255}), 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(sink.xObjects(), (std::vector<PDFPageSink::Resource>{{"Im1", 1}}));
}

TEST(PDFPageSink, JpegPassesThroughUnderDCTDecode) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    const auto jpeg = pixels({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x28, 0xFF, 0xD9});
    EXPECT_FALSE(sink.drawJPEGImage(jpeg, 4, 3, 4, 1, 0, 0, 1, 0, 0)) << "CMYK is refused";
    EXPECT_FALSE(sink.drawJPEGImage({}, 4, 3, 3, 1, 0, 0, 1, 0, 0)) << "no data";
    EXPECT_EQ(w.nextId(), 1);
    EXPECT_TRUE(sink.drawJPEGImage(jpeg, 4, 3, 1, 40, 0, 0, 30, 2, 3));
    EXPECT_TRUE(sink.drawJPEGImage(jpeg, 4, 3, 3, 40, 0, 0, 30, 2, 3));
    EXPECT_EQ(contentOf(sink), "q\n40 0 0 30 2 3 cm\n/Im1 Do\nQ\nq\n40 0 0 30 2 3 cm\n/Im2 Do\nQ\n");
    EXPECT_EQ(text(w, 1),
              "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
    EXPECT_EQ(text(w, 2),
              "<< /Type /XObject /Subtype /Image /Width 4 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
    EXPECT_EQ(pdftest::stream(w, 1)->bytes, jpeg);
    EXPECT_EQ(pdftest::stream(w, 1)->filter, "DCTDecode");
    // Written as they are: the file holds the JPEG bytes unchanged.
    const std::string file = str(w.fileData(1));
    EXPECT_NE(file.find("/Filter /DCTDecode /Length 8 >>\nstream\n" + str(jpeg) + "\nendstream"), std::string::npos);
}

TEST(PDFPageSink, SameImageTwiceIsTwoObjectsAndNamesRestartOnEveryPage) {
    PDFWriter w;
    const auto rgba = pixels({1, 2, 3, 255});
    PDFPageSink page1(w, {}, nullptr, std::nullopt);
    page1.drawRGBAImage(rgba, 1, 1, 0, 0, 1, 1);
    page1.drawRGBAImage(rgba, 1, 1, 0, 0, 1, 1);
    PDFPageSink page2(w, {}, nullptr, std::nullopt);
    page2.drawRGBAImage(rgba, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(page1.xObjects(), (std::vector<PDFPageSink::Resource>{{"Im1", 1}, {"Im2", 2}}));
    EXPECT_EQ(page2.xObjects(), (std::vector<PDFPageSink::Resource>{{"Im1", 3}}));
}

// One JPEG file on every page of a document, twice on the first: one image
// object, named on each page; another file, or the same bytes as grey, is an
// object of its own. A reader lists each page's uses of the one stream.
TEST(PDFPageSink, AJpegOnManyPagesIsWrittenOnce) {
    ORV_REQUIRE_PROGRAM("pdfimages");
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 32 * 16; ++i) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i / 2), uint8_t(255 - i % 200)});
    const std::vector<uint8_t> photo = testsupport::jpegFromRgb(rgb, 32, 16);
    const std::vector<uint8_t> other = testsupport::jpegFromRgb(rgb, 32, 16, 60);
    ASSERT_FALSE(photo.empty() || other.empty());

    PDFWriter w;
    PDFFontSetup fonts = PDFDocumentSkeleton::makeFontSetup(w);
    const int64_t pageTree = w.allocateId();
    std::vector<int64_t> kids;
    std::vector<std::vector<PDFPageSink::Resource>> names;
    for (int page = 0; page < 3; ++page) {
        PDFPageSink sink(w, fonts.standardFontIds, fonts.fontEmbedder, fonts.embedSource);
        EXPECT_TRUE(sink.drawJPEGImage(photo, 32, 16, 3, 320, 0, 0, 160, 10, 10));
        if (page == 0) {
            EXPECT_TRUE(sink.drawJPEGImage(photo, 32, 16, 3, 32, 0, 0, 16, 400, 10));
        } else if (page == 2) {
            EXPECT_TRUE(sink.drawJPEGImage(other, 32, 16, 3, 32, 0, 0, 16, 400, 10));
            EXPECT_TRUE(sink.drawJPEGImage(photo, 32, 16, 1, 32, 0, 0, 16, 400, 200));
        }
        names.push_back(sink.xObjects());
        const int64_t contents = sink.writeContentStream();
        kids.push_back(PDFDocumentSkeleton::addPage(w, pageTree, 612, 792, sink.resourcesDictionary(), contents));
    }
    ASSERT_EQ(names[0].size(), 2u);
    const int64_t shared = names[0][0].id;
    EXPECT_EQ(names[0][1].id, shared);
    EXPECT_EQ(names[1], (std::vector<PDFPageSink::Resource>{{"Im1", shared}}));
    ASSERT_EQ(names[2].size(), 3u);
    EXPECT_EQ(names[2][0].id, shared);
    EXPECT_NE(names[2][1].id, shared);
    EXPECT_NE(names[2][2].id, shared);
    EXPECT_NE(names[2][2].id, names[2][1].id);
    EXPECT_EQ(pdftest::stream(w, shared)->bytes, photo);

    const std::optional<std::vector<uint8_t>> file = PDFDocumentSkeleton::finishDocument(w, *fonts.fontEmbedder, pageTree, kids);
    ASSERT_TRUE(file);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.write("pages.pdf", *file).string();
    const auto run = testsupport::runShell("pdfimages -list " + testsupport::shellQuoted(path));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // page num type width height color comp bpc enc interp object ID …
    std::map<std::string, int> usesOfObject;
    std::istringstream lines(run.output);
    std::string line;
    int listed = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string pageNo, num, type, width, height, color, comp, bpc, enc, interp, object;
        if (!(fields >> pageNo >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object)) continue;
        if (type != "image") continue;
        ++listed;
        EXPECT_EQ(enc, "jpeg") << line;
        ++usesOfObject[object];
    }
    EXPECT_EQ(listed, 2 + 1 + 3) << run.output;
    EXPECT_EQ(usesOfObject.size(), 3u) << run.output;
    EXPECT_EQ(usesOfObject[std::to_string(shared)], 2 + 1 + 1) << run.output;
}

TEST(PDFPageSink, TranslucentGradientFillIsPaintedUnderItsSoftMask) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    sink.setPageScale(0.75, 0.75);
    sink.moveTo(0, 0);
    EXPECT_TRUE(sink.fillPathWithGradient(twoStopGradient(0.25), true));
    // Objects: function, shading, pattern; opacity function, grey shading,
    // mask form, soft-mask state.
    ASSERT_EQ(w.objects().size(), 7u);
    EXPECT_EQ(contentOf(sink), "0.75 0 0 0.75 0 0 cm\n0 0 m\nq\n/SM1 gs\n/Pattern cs\n/P1 scn\nf*\nQ\n");
    EXPECT_EQ(text(w, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [0.75 0 0 0.75 0 0] >>")
        << "the pattern repeats the page scale";
    EXPECT_EQ(sink.patterns(), (std::vector<PDFPageSink::Resource>{{"P1", 3}}));
    EXPECT_EQ(sink.smaskGStates(), (std::vector<PDFPageSink::Resource>{{"SM1", 7}}));

    // An alpha fill afterwards: alpha states come before the soft masks.
    sink.fillPath(0, 0, 0, 0.5, false);
    EXPECT_EQ(ser(sink.resourcesDictionary()),
              "<< /ExtGState << /GS1 8 0 R /SM1 7 0 R >> /Pattern << /P1 3 0 R >> >>");
}

TEST(PDFPageSink, OpaqueGradientStrokeHasNoSoftMask) {
    PDFWriter w;
    PDFPageSink sink(w, {}, nullptr, std::nullopt);
    sink.moveTo(0, 0);
    sink.lineTo(5, 5);
    EXPECT_TRUE(sink.strokePathWithGradient(twoStopGradient(1), 3));
    sink.moveTo(0, 0);
    sink.fillPath(0.5, 0.5, 0.5, 1, false);
    EXPECT_EQ(contentOf(sink), "0 0 m\n5 5 l\n/Pattern CS\n/P1 SCN\n3 w\nS\n0 0 m\n0.5 0.5 0.5 rg\nf\n");
    EXPECT_EQ(w.objects().size(), 3u);
    EXPECT_TRUE(sink.smaskGStates().empty());
    EXPECT_EQ(text(w, 3), "<< /Type /Pattern /PatternType 2 /Shading 2 0 R /Matrix [1 0 0 1 0 0] >>");
}

TEST(PDFPageSink, ContentStreamIsAnUnfilteredStreamOfTheText) {
    PDFWriter w;
    PDFPageSink sink(w, eightFonts(), nullptr, std::nullopt);
    sink.moveTo(1, 1);
    sink.fillPath(0, 0, 0, 1, false);
    sink.drawStandardFontText("caf\xC3\xA9", false, false, false, 10, 0, 0, 0, 0, 0, 0);
    const int64_t id = sink.writeContentStream();
    const PDFValue::Stream* s = pdftest::stream(w, id);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->dict.empty());
    EXPECT_FALSE(s->filter);
    EXPECT_EQ(str(s->bytes), contentOf(sink));
    EXPECT_NE(str(s->bytes).find("(caf\xE9) Tj"), std::string::npos) << "WinAnsi bytes, one byte each";
}

TEST(PDFStandardFonts, EightFontObjectsInTableOrder) {
    PDFWriter w;
    EXPECT_EQ(PDFStandardFonts::writeFontObjects(w), eightFonts());
    EXPECT_EQ(text(w, 1), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(text(w, 4),
              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(text(w, 8),
              "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-BoldOblique /Encoding /WinAnsiEncoding >>");
    EXPECT_EQ(PDFStandardFonts::writeFontObject("Courier", w), 9);
}

TEST(PDFStandardFonts, StyleFlagsPickTheFont) {
    struct Case {
        bool monospace, bold, italic;
        const char* resource;
        const char* baseFont;
    };
    const Case cases[] = {
        {false, false, false, "F1", "Helvetica"},          {false, true, false, "F2", "Helvetica-Bold"},
        {false, false, true, "F3", "Helvetica-Oblique"},   {false, true, true, "F4", "Helvetica-BoldOblique"},
        {true, false, false, "F5", "Courier"},             {true, true, false, "F6", "Courier-Bold"},
        {true, false, true, "F7", "Courier-Oblique"},      {true, true, true, "F8", "Courier-BoldOblique"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        const int index = PDFStandardFonts::fontIndex(c.monospace, c.bold, c.italic);
        EXPECT_EQ(PDFStandardFonts::resourceName(index), c.resource);
        EXPECT_EQ(PDFStandardFonts::baseFontNames[static_cast<size_t>(index)], c.baseFont);

        PDFWriter w;
        PDFPageSink sink(w, eightFonts(), nullptr, std::nullopt);
        sink.drawStandardFontText("x", c.monospace, c.bold, c.italic, 9, 0, 0, 0, 0, 0, 0);
        EXPECT_NE(contentOf(sink).find(std::string("/") + c.resource + " 9 Tf\n"), std::string::npos);
    }
}

TEST(PDFPageSink, StandardFontTextLines) {
    PDFWriter w;
    PDFPageSink sink(w, eightFonts(), nullptr, std::nullopt);
    sink.drawStandardFontText("Stra\xC3\x9F" "e", false, false, false, 12, 10, 20, 0, 0.2, 0.4, 0.6);
    EXPECT_EQ(contentOf(sink), "BT\n0.2 0.4 0.6 rg\n/F1 12 Tf\n1 0 0 1 10 20 Tm\n(Stra\xDF" "e) Tj\nET\n");

    PDFPageSink escaped(w, eightFonts(), nullptr, std::nullopt);
    escaped.drawStandardFontText("a(b)c\\", false, true, false, 8, 0, 0, 90, 0, 0, 0);
    // Turned clockwise by 90°: the text matrix (cos θ, −sin θ, sin θ, cos θ).
    EXPECT_EQ(contentOf(escaped), "BT\n0 0 0 rg\n/F2 8 Tf\n0 -1 1 0 0 0 Tm\n(a\\(b\\)c\\\\) Tj\nET\n");
    EXPECT_TRUE(w.objects().empty());
}

TEST(PDFPageSink, StandardFontTextThatCannotBeDrawnWritesNothing) {
    PDFWriter w;
    PDFPageSink sink(w, eightFonts(), nullptr, std::nullopt);
    sink.drawStandardFontText("\xE6\x97\xA5" "本", false, false, false, 12, 0, 0, 0, 0, 0, 0);
    sink.drawStandardFontText("", false, false, false, 12, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(contentOf(sink), "");

    PDFPageSink noFonts(w, {1, 2, 3}, nullptr, std::nullopt);
    noFonts.drawStandardFontText("Hello", false, false, false, 12, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(contentOf(noFonts), "");
    EXPECT_EQ(ser(noFonts.resourcesDictionary()), "<< >>") << "no F fonts without all eight";
}

TEST(PDFPageSink, APageListsOnlyTheStandardFontsItsTextUses) {
    // A reader lists every font a page names, and the standard fonts are
    // never embedded: a page without text names none of them.
    PDFWriter w;
    PDFPageSink sink(w, {11, 12, 13, 14, 15, 16, 17, 18}, nullptr, std::nullopt);
    sink.moveTo(0, 0);
    sink.fillPath(0, 0, 0, 1, false);
    EXPECT_EQ(ser(sink.resourcesDictionary()), "<< >>");
    sink.drawStandardFontText("Bold", false, true, false, 12, 0, 0, 0, 0, 0, 0);
    sink.drawStandardFontText("\xE6\x97\xA5", true, true, true, 12, 0, 0, 0, 0, 0, 0);  // nothing drawn
    sink.drawStandardFontText("Mono", true, false, false, 12, 0, 0, 0, 0, 0, 0);
    sink.drawStandardFontText("Bold again", false, true, false, 12, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(ser(sink.resourcesDictionary()), "<< /Font << /F2 12 0 R /F5 15 0 R >> >>");
}

class EmbeddedGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        fonts.glyphs = {{U'A', {4, 3}}, {U'B', {4, 42}}, {U'C', {4, 1000}}, {U'\u65E5', {4, 7}}, {U'Z', {8, 5}},
                        {U'R', {12, 9}}};
        fonts.refused = {12};
        registry = EmbeddedFontRegistry::make(fonts.source());
    }
    PDFPageSink sink(PDFWriter& w) { return PDFPageSink(w, eightFonts(), registry, fonts.source()); }

    pdftest::ScriptedFonts fonts;
    std::shared_ptr<EmbeddedFontRegistry> registry;
};

TEST_F(EmbeddedGlyphs, RunIsWrittenAsHexGlyphIdsOfOneFont) {
    PDFWriter w;
    w.allocateId();  // stands for the eight fonts and more
    PDFPageSink page = sink(w);
    EXPECT_TRUE(page.drawEmbeddedFontGlyphs("ABC\xE6\x97\xA5", 1, false, false, 14, 5, 6, 0, 1, 0, 0));
    EXPECT_EQ(contentOf(page), "BT\n1 0 0 rg\n/CF1 14 Tf\n1 0 0 1 5 6 Tm\n<0003002A03E80007> Tj\nET\n");
    EXPECT_EQ(page.cidFonts(), (std::vector<PDFPageSink::Resource>{{"CF1", 2}}));
    ASSERT_EQ(registry->states().count(4), 1u);
    EXPECT_EQ(registry->states().at(4).usedGlyphs, (std::set<uint16_t>{3, 7, 42, 1000}));
    EXPECT_EQ(registry->states().at(4).glyphToUnicode.at(7), (std::vector<uint16_t>{0x65E5}));
    EXPECT_EQ(ser(page.resourcesDictionary()), "<< /Font << /CF1 2 0 R >> >>");
}

TEST_F(EmbeddedGlyphs, RunsThatCannotBeDrawnAnswerFalseAndLeaveNoTrace) {
    struct Case {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        {"two fonts", "AZ"},
        {"a character without glyph", "A?"},
        {"a font that cannot be embedded", "R"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDFWriter w;
        PDFPageSink page = sink(w);
        EXPECT_FALSE(page.drawEmbeddedFontGlyphs(c.text, 0, false, false, 10, 0, 0, 0, 0, 0, 0));
        EXPECT_EQ(contentOf(page), "");
        EXPECT_TRUE(page.cidFonts().empty());
        EXPECT_EQ(w.nextId(), 1);
    }
    EXPECT_TRUE(registry->order().empty());

    PDFWriter w;
    PDFPageSink withoutRegistry(w, eightFonts(), nullptr, fonts.source());
    EXPECT_FALSE(withoutRegistry.drawEmbeddedFontGlyphs("A", 0, false, false, 10, 0, 0, 0, 0, 0, 0));
    PDFPageSink withoutSource(w, eightFonts(), registry, std::nullopt);
    EXPECT_FALSE(withoutSource.drawEmbeddedFontGlyphs("A", 0, false, false, 10, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(contentOf(withoutRegistry) + contentOf(withoutSource), "");
}

TEST_F(EmbeddedGlyphs, FontIsListedOncePerPageUnderOneNameForTheDocument) {
    PDFWriter w;
    PDFPageSink page1 = sink(w);
    EXPECT_TRUE(page1.drawEmbeddedFontGlyphs("AB", 0, false, false, 10, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(page1.drawEmbeddedFontGlyphs("Z", 0, false, false, 10, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(page1.drawEmbeddedFontGlyphs("C", 0, false, false, 10, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(page1.cidFonts(), (std::vector<PDFPageSink::Resource>{{"CF1", 1}, {"CF2", 2}}));
    PDFPageSink page2 = sink(w);
    EXPECT_TRUE(page2.drawEmbeddedFontGlyphs("Z", 0, false, false, 10, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(page2.cidFonts(), (std::vector<PDFPageSink::Resource>{{"CF2", 2}}));
}

}  // namespace

namespace {

// A face that draws one glyph for two characters, as faces do for a letter
// and a symbol alike (micro sign and mu, ohm sign and omega, hyphen and
// hyphen-minus): the installed sans face, with the second character of each
// pair drawn by the first one's glyph.
FontEmbedSource faceDrawingOneGlyphForTwoCharacters(const FontEmbedSource& system) {
    static const std::map<char32_t, char32_t> drawnAs = {
        {U'\u2010', U'-'}, {U'\u03BC', U'\u00B5'}, {U'\u2126', U'\u03A9'}};
    FontEmbedSource face = system;
    face.resolveGlyph = [system](int64_t family, bool bold, bool italic, char32_t scalar) {
        const auto as = drawnAs.find(scalar);
        return system.resolveGlyph(family, bold, italic, as == drawnAs.end() ? scalar : as->second);
    };
    return face;
}

std::string withoutTrailingSpace(std::string line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\f')) line.pop_back();
    return line;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!withoutTrailingSpace(line).empty()) lines.push_back(withoutTrailingSpace(line));
    return lines;
}

// The page the sink drew, as a finished document that qpdf finds sound.
std::optional<std::string> finishedPage(PDFWriter& w, PDFFontSetup& fonts, PDFPageSink& sink, int64_t pageTree,
                                        const testsupport::ScratchDir& dir, const std::string& name) {
    const int64_t contents = sink.writeContentStream();
    const std::vector<int64_t> kids{
        PDFDocumentSkeleton::addPage(w, pageTree, 612, 792, sink.resourcesDictionary(), contents)};
    const std::optional<std::vector<uint8_t>> file =
        PDFDocumentSkeleton::finishDocument(w, *fonts.fontEmbedder, pageTree, kids);
    if (!file) return std::nullopt;
    std::string path = dir.write(name, *file).string();
    const auto check = testsupport::runShell("qpdf --check " + testsupport::shellQuoted(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    return path;
}

// The commands by which pdftotext and MuPDF read a file's text.
std::vector<std::string> textReaders(const std::string& path) {
    return {"pdftotext -q -enc UTF-8 " + testsupport::shellQuoted(path) + " -",
            "mutool draw -q -F txt -o - " + testsupport::shellQuoted(path)};
}

}  // namespace

// Each line is one run drawn through the same embedded font. Where a run
// draws a glyph for another character than the font's text for it (a later
// run, or the same run further on), both readers must still read what was
// drawn, and every run's ink must come from the one font program.
TEST(PDFPageSink, AGlyphDrawnForTwoCharactersReadsAsEachOfThem) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("qpdf");
    const std::vector<std::string> lines = {
        "x-y",                        // the hyphen glyph as hyphen-minus first,
        "x\u2010y",                   // then for the hyphen in a later run
        "5 \u00B5m or 5 \u03BCm",     // one glyph for two characters in one run
        "\u03A9\u2126 \u2126\u03A9",  // the same, next to each other and both ways round
        "x-y \u03A9 \u2126 \u00B5",   // the font's first texts again, and copies' texts
    };
    PDFWriter w;
    PDFFontSetup fonts = PDFDocumentSkeleton::makeFontSetup(w);
    ASSERT_TRUE(fonts.embedSource.resolveGlyph);
    const FontEmbedSource face = faceDrawingOneGlyphForTwoCharacters(fonts.embedSource);
    const int64_t pageTree = w.allocateId();
    PDFPageSink sink(w, fonts.standardFontIds, fonts.fontEmbedder, face);
    std::set<uint16_t> glyphsOfTheRuns;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_TRUE(sink.drawEmbeddedFontGlyphs(lines[i], 0, false, false, 20, 72, 700 - 40.0 * i, 0, 0, 0, 0))
            << "the installed sans face draws every character of the line";
        for (size_t at = 0; at < lines[i].size();)
            glyphsOfTheRuns.insert(face.resolveGlyph(0, false, false, base::decodeUtf8(lines[i], at))->glyphId);
    }
    ASSERT_EQ(fonts.fontEmbedder->order().size(), 1u) << "all lines in one font";
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::optional<std::string> path = finishedPage(w, fonts, sink, pageTree, dir, "one-glyph-two-texts.pdf");
    ASSERT_TRUE(path);

    // Every font the page names is a Type0 font over the one CID font, so
    // the glyphs drawn are those of the one program.
    std::set<std::string> descendants;
    for (const PDFPageSink::Resource& font : sink.cidFonts()) {
        const std::string type0 = pdftest::text(w, font.id);
        EXPECT_NE(type0.find("/Subtype /Type0"), std::string::npos) << type0;
        const size_t at = type0.find("/DescendantFonts [");
        ASSERT_NE(at, std::string::npos) << type0;
        descendants.insert(type0.substr(at, type0.find(']', at) - at));
    }
    EXPECT_EQ(descendants.size(), 1u);
    const std::string content = contentOf(sink);
    EXPECT_EQ(content.find("ActualText"), std::string::npos) << content;
    std::set<uint16_t> glyphsShown;
    for (size_t at = content.find('<'); at != std::string::npos; at = content.find('<', at + 1)) {
        const size_t end = content.find("> Tj", at);
        if (end == std::string::npos || content.find_first_not_of("0123456789ABCDEF", at + 1) != end) continue;
        for (size_t g = at + 1; g + 4 <= end; g += 4)
            glyphsShown.insert(uint16_t(std::stoul(content.substr(g, 4), nullptr, 16)));
    }
    EXPECT_EQ(glyphsShown, glyphsOfTheRuns);

    for (const std::string& reader : textReaders(*path)) {
        SCOPED_TRACE(reader);
        const auto read = testsupport::runShell(reader + " 2>/dev/null");
        ASSERT_EQ(read.exitCode, 0) << read.output;
        EXPECT_EQ(linesOf(read.output), lines) << read.output;
    }
}

// An imported face draws a glyph its file gives no text through a stand-in
// character. Where the face also draws that glyph for a character, in a
// run before or after or in the same run, the glyph drawn for the stand-in
// must still read as nothing, and the other as its character: each line
// reads as its characters without the stand-ins, in both readers. Readers
// read a glyph without text as any file's: pdftotext as a gap, MuPDF as
// U+FFFD; both are taken out before comparing.
TEST(PDFPageSink, AGlyphDrawnWithoutTextReadsAsNothingWhereItIsAlsoDrawnForACharacter) {
    ORV_REQUIRE_PROGRAM("pdftotext");
    ORV_REQUIRE_PROGRAM("mutool");
    ORV_REQUIRE_PROGRAM("qpdf");
    const std::u32string hyphenWithoutText{EmbeddedFontImport::kGlyphWithoutTextBase + 1};
    const std::u32string oWithoutText{EmbeddedFontImport::kGlyphWithoutTextBase + 2};
    std::vector<std::u32string> lines = {
        U"Ax-y",                                    // the hyphen's glyph with its text first,
        U"Bx" + hyphenWithoutText + U"y",           // then without text in a later run
        U"Cx" + oWithoutText + U"y",                // the o's glyph without text first,
        U"Dxoy",                                    // then with its text
        U"E-" + hyphenWithoutText + U"-z",          // both in one run
        U"F" + oWithoutText + U"o" + oWithoutText,  // and the other way round
    };
    PDFWriter w;
    PDFFontSetup fonts = PDFDocumentSkeleton::makeFontSetup(w);
    ASSERT_TRUE(fonts.embedSource.resolveGlyph);
    FontEmbedSource face = fonts.embedSource;
    const FontEmbedSource system = fonts.embedSource;
    face.resolveImportedGlyph = [system](std::string_view, char32_t scalar) {
        if (scalar == EmbeddedFontImport::kGlyphWithoutTextBase + 1) scalar = U'-';
        if (scalar == EmbeddedFontImport::kGlyphWithoutTextBase + 2) scalar = U'o';
        return system.resolveGlyph(0, false, false, scalar);
    };
    const int64_t pageTree = w.allocateId();
    PDFPageSink sink(w, fonts.standardFontIds, fonts.fontEmbedder, face);
    std::vector<std::string> expected;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string run, readable;
        for (const char32_t c : lines[i]) {
            base::appendUtf8(run, c);
            if (!EmbeddedFontImport::isGlyphWithoutText(c)) base::appendUtf8(readable, c);
        }
        SCOPED_TRACE(readable);
        ASSERT_TRUE(sink.drawImportedFaceGlyphs(run, "face", 20, 72, 700 - 40.0 * i, 0, 0, 0, 0))
            << "the installed sans face draws every character of the line";
        expected.push_back(readable);
    }
    ASSERT_EQ(fonts.fontEmbedder->order().size(), 1u) << "all lines in one font";
    EXPECT_EQ(contentOf(sink).find("ActualText"), std::string::npos) << contentOf(sink);
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::optional<std::string> path = finishedPage(w, fonts, sink, pageTree, dir, "glyphs-without-text.pdf");
    ASSERT_TRUE(path);
    for (const std::string& reader : textReaders(*path)) {
        SCOPED_TRACE(reader);
        const auto read = testsupport::runShell(reader + " 2>/dev/null");
        ASSERT_EQ(read.exitCode, 0) << read.output;
        std::vector<std::string> readLines;
        for (std::string line : linesOf(read.output)) {
            for (const std::string gap : {" ", "\xEF\xBF\xBD"})
                for (size_t at = line.find(gap); at != std::string::npos; at = line.find(gap))
                    line.erase(at, gap.size());
            readLines.push_back(line);
        }
        EXPECT_EQ(readLines, expected) << read.output;
    }
}
