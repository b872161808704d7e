// ctest-labels: pdf
// Text recognition through the whole PDF import, from the layout window's
// command for placing files: a page that is nothing but a picture of a few
// words, written by our own PDF writer as a Flate RGB image or a JPEG (one of
// full-size colour comes in as its own file, which the recognition reads), with
// its rows stored top or bottom first, on the first or the second page, comes
// in with the recognised words as text objects lying where the words are in
// the picture, whichever language the engine is asked for first; with
// recognition off only the picture comes in. The picture is drawn by the
// canvas at a size of its own and placed at another, so that a placement that
// ignores the picture's scale, or measures its lines from the bottom, shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/tests/ImportTestSupport.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/text/TextLayout.h"
#include "native/QVCanvas.h"
#include "native/QVOcr.h"
#include "testsupport/JpegWriter.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace {

const char16_t kWords[] = u"Gate 42 CD4";

// Where the picture lies on the written page, in design pixels: half the
// size it was drawn at.
constexpr double kPlacedX = 100, kPlacedY = 150, kPlacedW = 360, kPlacedH = 90;

struct Ink {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct Picture {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    Ink ink;  // of the words, in picture pixels
};

// Black words in the "Arial" slot on white, in the upper half of the picture
// so that lines measured from the wrong edge land in the blank lower half.
Picture wordsPicture() {
    Picture p{{}, 720, 180, {}};
    qvGdiplusStartup();
    std::unique_ptr<QVCanvasTarget, void (*)(QVCanvasTarget*)> target(qvCanvasTargetCreateRGBA(p.width, p.height),
                                                                      qvCanvasTargetFree);
    if (!target) return p;
    std::unique_ptr<QVGraphics, void (*)(QVGraphics*)> g(qvGdipGraphicsFromHDC(target.get()), qvGdipGraphicsFree);
    std::unique_ptr<QVPath, void (*)(QVPath*)> page(qvGdipPathCreate(), qvGdipPathDelete);
    qvGdipPathMoveTo(page.get(), 0, 0);
    qvGdipPathLineTo(page.get(), 0, 0, p.width, 0);
    qvGdipPathLineTo(page.get(), p.width, 0, p.width, p.height);
    qvGdipPathLineTo(page.get(), p.width, p.height, 0, p.height);
    qvGdipPathClose(page.get());
    qvGdipPathFill(g.get(), page.get(), 0xFFFFFFFF, 1);
    const int32_t length = int32_t(std::char_traits<char16_t>::length(kWords));
    double advance = 0, ascent = 0;
    qvGdipMeasureString(g.get(), kWords, length, 0, 0, 0, 64, &advance, &ascent);
    qvGdipDrawStringRotated(g.get(), kWords, length, 0, 0, 0, 64, 40, 76, ascent, 0, 0xFF000000);
    p.rgba.resize(size_t(p.width) * p.height * 4);
    if (!qvCanvasTargetReadRGBA(target.get(), p.rgba.data(), int64_t(p.rgba.size()))) p.rgba.clear();

    Ink ink{p.width, p.height, 0, 0};
    for (int y = 0; y < p.height && !p.rgba.empty(); ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.rgba[(size_t(y) * p.width + x) * 4] < 128) {
                ink.left = std::min(ink.left, x), ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1), ink.bottom = std::max(ink.bottom, y + 1);
            }
    p.ink = ink;
    return p;
}

// fullChroma: colour at full size, which the import keeps as the file.
std::vector<uint8_t> jpegOf(const Picture& p, bool fullChroma) {
    std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i) std::copy_n(&p.rgba[i * 4], 3, &rgb[i * 3]);
    return testsupport::jpegFromRgb(rgb, p.width, p.height, 90, false, fullChroma);
}

enum class Encoding { flate, jpeg, fullColourJpeg };

// How the picture stands in the file: as drawn, or with its rows stored
// bottom first under a matrix that turns them upright again, as some
// producers write pictures; on the first or the second of two pages.
struct Placement {
    bool rowsBottomFirst = false;
    size_t page = 0;
};

Picture upsideDown(const Picture& p) {
    Picture out = p;
    const size_t row = size_t(p.width) * 4;
    for (int y = 0; y < p.height; ++y)
        std::copy_n(&p.rgba[size_t(p.height - 1 - y) * row], row, &out.rgba[size_t(y) * row]);
    return out;
}

// A PDF of the default paper, one page for each layout up to the picture's,
// whose only content is the picture.
std::optional<std::vector<uint8_t>> picturePage(const Picture& p, Encoding encoding, Placement placement = {}) {
    const Picture stored = placement.rowsBottomFirst ? upsideDown(p) : p;
    std::vector<Layout> layouts(placement.page + 1);
    layouts.back().name = "picture";
    bool drawn = false;
    PDFPackageBuilder::Host host;
    host.drawContent = [&](VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry) {
        if (layout.name != "picture" || !sink.supportsImageObjects()) return;
        // The sink's y runs up from the bottom of the page; the matrix maps
        // the unit square, top row of pixels at 1, onto the page.
        const double pageTop = std::ceil(geometry.bounds.B - geometry.bounds.T);
        const double bottom = pageTop - kPlacedY - kPlacedH;
        const double d = placement.rowsBottomFirst ? -kPlacedH : kPlacedH;
        const double ty = placement.rowsBottomFirst ? bottom + kPlacedH : bottom;
        drawn = encoding == Encoding::flate
                    ? sink.drawRGBAImageTransformed(stored.rgba, stored.width, stored.height, kPlacedW, 0, 0, d,
                                                    kPlacedX, ty)
                    : sink.drawJPEGImage(jpegOf(stored, encoding == Encoding::fullColourJpeg), stored.width,
                                         stored.height, 3, kPlacedW, 0, 0, d, kPlacedX, ty);
    };
    std::optional<std::vector<uint8_t>> bytes = PDFPackageBuilder::writeDocument(layouts, host);
    if (!drawn) return std::nullopt;
    return bytes;
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Puts LANGUAGE, the first say in the user's languages, back afterwards.
class FirstLanguage {
public:
    explicit FirstLanguage(const char* language) {
        if (const char* v = std::getenv("LANGUAGE")) saved_ = v;
        ::setenv("LANGUAGE", language, 1);
    }
    ~FirstLanguage() {
        if (saved_)
            ::setenv("LANGUAGE", saved_->c_str(), 1);
        else
            ::unsetenv("LANGUAGE");
    }
    FirstLanguage(const FirstLanguage&) = delete;
    FirstLanguage& operator=(const FirstLanguage&) = delete;

private:
    std::optional<std::string> saved_;
};

class PDFImportRecognitionTest : public shell_test::ImportCanvasTest {
protected:
    PDFImportRecognitionTest() : ImportCanvasTest(u"PDFImportRecognitionCanvas") {}

    void SetUp() override {
        ImportCanvasTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(dir.ok());
        const char* prefix = std::getenv("TESSDATA_PREFIX");
        for (const char* language : {"eng", "jpn"})
            ORV_REQUIRE(!TextRecognition::dataDirectoryFor(prefix, language).empty(),
                        std::string("Tesseract's ") + language + ".traineddata is not installed (tesseract-ocr-" +
                            language + ", or a folder named by TESSDATA_PREFIX)");
        picture = wordsPicture();
        ASSERT_FALSE(picture.rgba.empty()) << "the canvas could not draw the picture";
        ASSERT_GT(picture.ink.right - picture.ink.left, 300)
            << "no font serves the canvas's \"Arial\" slot (Liberation Sans, fonts-liberation2)";
    }
    void TearDown() override {
        gPdfImportOCR = false;
        ImportCanvasTest::TearDown();
    }

    // The objects on the layout of the given page after the layout window's
    // command for placing files took the PDF, into a fresh document.
    std::vector<Annotation> imported(const std::vector<uint8_t>& pdf, bool recognise, size_t page = 0) {
        doc = shell_test::openPage({}, {});
        gPdfImportOCR = recognise;
        const std::string path = dir.write("gate.pdf", std::span<const uint8_t>(pdf)).string();
        testing::internal::CaptureStdout();
        placeFilesInLayoutWin({path}, kPlaceFileStartWin, kPlaceFileStartWin);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("PDF: imported " + std::to_string(page + 1) + " pages, "), std::string::npos) << out;
        if (doc->layouts().size() <= page) {
            ADD_FAILURE() << "no layout for page " << page + 1;
            return {};
        }
        const auto& list = doc->layouts()[page].annotsList();
        return {list.begin(), list.end()};
    }

    testsupport::ScratchDir dir{"pdfrecognition"};
    Picture picture;
};

TEST_F(PDFImportRecognitionTest, TheWordsOfAPictureBecomeTextObjectsOverTheirPlaceInIt) {
    const struct {
        const char* what;
        Encoding encoding;
        const char* language;
        Placement placement;
    } cases[] = {
        {"Flate, English first", Encoding::flate, "en_US", {}},
        {"Flate, Japanese first", Encoding::flate, "ja_JP", {}},
        {"JPEG, English first", Encoding::jpeg, "en_US", {}},
        {"JPEG, Japanese first", Encoding::jpeg, "ja_JP", {}},
        {"JPEG of full-size colour, kept as its file", Encoding::fullColourJpeg, "en_US", {}},
        {"Flate, rows stored bottom first", Encoding::flate, "en_US", {true, 0}},
        {"JPEG, rows stored bottom first", Encoding::jpeg, "ja_JP", {true, 0}},
        {"Flate, on the second page", Encoding::flate, "ja_JP", {false, 1}},
    };
    // Design pixels per picture pixel.
    const double scale = kPlacedW / picture.width;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FirstLanguage language(c.language);
        const std::optional<std::vector<uint8_t>> pdf = picturePage(picture, c.encoding, c.placement);
        ASSERT_TRUE(pdf) << "the writer did not place the picture";
        const std::vector<Annotation> objects = imported(*pdf, true, c.placement.page);

        const Annotation* image = nullptr;
        std::vector<const Annotation*> texts;
        for (const Annotation& a : objects) {
            if (a.type == "image") {
                EXPECT_FALSE(image) << "one picture only";
                image = &a;
            } else {
                EXPECT_EQ(a.type, "text");
                texts.push_back(&a);
            }
        }
        ASSERT_TRUE(image);
        // The picture the recognition read is stored compact: a JPEG, of
        // full-size or subsampled colour, shown as stored keeps its file;
        // the pixels of the others are a PNG.
        const bool keptFile = c.encoding != Encoding::flate && !c.placement.rowsBottomFirst;
        ASSERT_TRUE(image->dataUrl);
        EXPECT_TRUE(image->dataUrl->str().starts_with(keptFile ? "data:image/jpeg;base64," : "data:image/png;base64,"))
            << image->dataUrl->str().substr(0, 40);
        ASSERT_TRUE(image->x && image->y && image->w && image->h);
        const double ix = *image->x, iy = *image->y, iw = *image->w, ih = *image->h;
        EXPECT_NEAR(iw, kPlacedW, 0.01);
        EXPECT_NEAR(ih, kPlacedH, 0.01);
        ASSERT_FALSE(texts.empty()) << "nothing was recognised";

        std::string read;
        for (const Annotation* t : texts) read += (read.empty() ? "" : " ") + t->text.value_or("");
        EXPECT_EQ(wordsOf(lowered(read)), (std::vector<std::string>{"gate", "42", "cd4"})) << read;

        // One line, where the words' ink is, sized by the ink's height.
        ASSERT_EQ(texts.size(), 1u) << read;
        const Annotation& t = *texts.front();
        ASSERT_TRUE(t.x && t.y && t.size);
        constexpr double kSlack = 4;  // the engine's boxes stray a few picture pixels from the ink
        EXPECT_NEAR(*t.x, ix + picture.ink.left * scale, kSlack);
        EXPECT_NEAR(*t.y, iy + picture.ink.top * scale, kSlack);
        // The importer sizes a line from its height in the page's own units,
        // points, before the page is scaled to design pixels: 0.75 of it.
        const double inkHeightPt = (picture.ink.bottom - picture.ink.top) * scale / TextLayout::pxPerPt;
        EXPECT_NEAR(*t.size, std::round(inkHeightPt * 0.75), 1.5);
        EXPECT_EQ(t.color, "#000000");
        EXPECT_EQ(t.fillColor, "transparent");
        EXPECT_EQ(t.textAlign, "left");
        EXPECT_EQ(t.autoWidth, true);
        EXPECT_EQ(t.noWrap, true);
        EXPECT_EQ(t.rotation, 0.0);

        const std::optional<LayoutRender::AnchorBox> box = LayoutRender::unrotatedFrame(t);
        ASSERT_TRUE(box);
        EXPECT_GE(box->minX, ix);
        EXPECT_GE(box->minY, iy);
        EXPECT_LE(box->maxX, ix + iw);
        EXPECT_LE(box->maxY, iy + ih);
        EXPECT_LT(box->maxY, iy + ih / 2) << "the words are in the upper half of the picture";

        // The recognised text came with the pages: one undo takes it all away.
        ASSERT_TRUE(doc->undo());
        EXPECT_EQ(doc->layouts().size(), 1u);
        EXPECT_TRUE(doc->activePage().annotsList().empty());
    }
}

TEST_F(PDFImportRecognitionTest, WithRecognitionOffOnlyThePictureComesIn) {
    for (const Encoding encoding : {Encoding::flate, Encoding::jpeg}) {
        SCOPED_TRACE(encoding == Encoding::flate ? "Flate" : "JPEG");
        const std::optional<std::vector<uint8_t>> pdf = picturePage(picture, encoding);
        ASSERT_TRUE(pdf);
        const std::vector<Annotation> objects = imported(*pdf, false);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0].type, "image");
    }
}

}  // namespace
