// Copy and cut of the layout selection: the internal clipboard and its
// sequence number, the formats of a copy (the selection's metafile, the
// selection PDF, PNG at 300 dpi, then the same picture as a bottom-up BGRA
// bitmap), the metafile's frame and records, a lone image copied as its own
// picture, an empty selection that changes nothing, a clipboard held open
// elsewhere, and a cut that is one undo step.

#include "OrvantaWinApp/export/LayoutClipboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/export/SelectionEmf.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "native/QVNative.h"
#include "platform/HeadlessDriver.h"
#include "platform/tests/EmfWalker.h"

namespace {

// Copies and cuts a selection on a test sheet and reads back what reached the program's own
// clipboard and the system one. openSheet makes a document current through gLayoutDoc, the copy
// runs, and published() lists the formats held by the headless driver in the order they were put
// there; the bytes are then decoded or walked as metafile records. gInternalClipboard keeps the
// objects themselves, and gInternalClipboardSeq ties them to a state of the system clipboard. Both
// outlive a test, so the fixture clears them before and after, and it empties the system clipboard
// before each test.
LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Outline and fill share one colour, so a brush record or a pixel can be traced to one object.
Annotation filledRect(std::string id, double x, double y, double w, double h, const std::string& colour) {
    Annotation a = layoutdoc_test::rect(std::move(id), x, y, w, h);
    a.fillColor = colour;
    a.color = colour;
    return a;
}

// Copies the bytes because a string gives no alignment guarantee; the value is little-endian
// because the host is. There is no bounds check, so callers assert the length first.
uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t le16(const std::string& b, size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

class LayoutClipboardTest : public shell_test::WithSoftwareBackend {
protected:
    // As a member it exists before SetUp makes the window and is still there during TearDown.
    platform::HeadlessDriver driver;
    HWND layoutWindow = nullptr;

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = u"LayoutClipboardTestWindow";
        RegisterClassW(&wc);
        layoutWindow = CreateWindowExW(0, u"LayoutClipboardTestWindow", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                       nullptr, nullptr, nullptr, nullptr);
        // The same window that tests pass by hand to OpenClipboard and writeSelectionFormatsWin.
        gLayoutHwnd = layoutWindow;
        gInternalClipboard.reset();
        gInternalClipboardSeq = 0;
        // EmptyClipboard works only on a clipboard that is open, so a failure here ends the test
        // at once.
        ASSERT_TRUE(OpenClipboard(layoutWindow));
        EmptyClipboard();
        CloseClipboard();
    }
    void TearDown() override {
        gInternalClipboard.reset();
        gInternalClipboardSeq = 0;
        WithSoftwareBackend::TearDown();
    }

    // Builds a one-page document, selects the given ids and makes it the current one before the
    // tiles are rebuilt from it. gLayoutDoc shares ownership, so a test may ignore the returned
    // pointer and still have an open sheet.
    std::shared_ptr<LayoutDoc> openSheet(std::vector<Annotation> annots, const std::vector<std::string>& selected) {
        Layout page = layoutdoc_test::page(std::move(annots));
        page.paper = "794x1123";
        auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{page}, 0);
        doc->setSelection(selected, false);
        gLayoutDoc = doc;
        rebuildLayoutTilesFromDoc(true);
        buildPaperTile();
        return doc;
    }

    // The formats the program last published, by name or number.
    std::vector<std::pair<std::string, std::string>> published() {
        std::vector<std::pair<std::string, std::string>> out;
        // Nothing published gives an empty list, which tests use as proof that no write took
        // place.
        const std::optional<platform::ClipboardSnapshot> s = driver.backend().published();
        if (!s) return out;
        for (const platform::ClipboardFormatData& f : s->formats) {
            // Predefined formats such as CF_DIB have no registered name and keep their number;
            // registered ones such as "PNG" get their text instead.
            std::string name = std::to_string(f.format);
            for (const auto& [id, text] : s->formatNames)
                if (id == f.format) name = std::string(text.begin(), text.end());
            out.emplace_back(name, f.bytes);
        }
        return out;
    }
    // The metafile's bytes; the handle is deleted.
    static std::string metafileBytes(HENHMETAFILE h) {
        // The first call, without a buffer, only returns the size; the second fills the string.
        // The handle is then deleted, so a caller must not use it again.
        const UINT n = GetEnhMetaFileBits(h, 0, nullptr);
        std::string out(n, '\0');
        GetEnhMetaFileBits(h, n, reinterpret_cast<BYTE*>(out.data()));
        DeleteEnhMetaFile(h);
        return out;
    }
    // Colours (COLORREF) of the brushes the metafile creates.
    static std::vector<uint32_t> brushColours(const std::vector<emf_test::Record>& records) {
        // Offset 16 is the colour in the record: 8 bytes of type and size, 4 of handle index, 4 of
        // brush style. Record order is kept, so the result also shows what was drawn first.
        std::vector<uint32_t> out;
        for (const emf_test::Record& r : records)
            if (r.type == emf::EMR_CREATEBRUSHINDIRECT) out.push_back(r.u32(16));
        return out;
    }
    static std::vector<std::string> names(const std::vector<std::pair<std::string, std::string>>& formats) {
        std::vector<std::string> out;
        for (const auto& f : formats) out.push_back(f.first);
        return out;
    }
};

TEST_F(LayoutClipboardTest, ACopyKeepsTheObjectsAndPutsThePNGThenTheSameBitmap) {
    // The unselected blue square overlaps the selection's region: the raster
    // shows it.
    auto doc = openSheet({filledRect("r", 10, 10, 96, 48, "#ff0000"), filledRect("b", 80, 30, 60, 60, "#0000ff")},
                         {"r"});
    // Neither value is the one expected after a copy, so the reset checked below is really seen to
    // happen.
    gLastSheetClickPos = Float2(300, 300);
    gPasteN = 4;
    copySelectionWin();

    ASSERT_TRUE(gInternalClipboard);
    ASSERT_EQ(gInternalClipboard->annots.size(), 1u);
    EXPECT_EQ(gInternalClipboard->annots[0].id, "r");
    EXPECT_EQ(gInternalClipboard->sourceLayoutId, doc->currentLayout().id);
    // Taken after the formats were written; any later write to the system clipboard makes the two
    // numbers differ.
    EXPECT_EQ(gInternalClipboardSeq, GetClipboardSequenceNumber());
    EXPECT_FALSE(gLastSheetClickPos.get());
    EXPECT_EQ(gPasteN.get(), 0);

    const auto formats = published();
    // Order matters: a program that goes through the formats takes the first it can use, so the
    // vector forms stand before the pictures.
    ASSERT_EQ(names(formats), (std::vector<std::string>{std::to_string(CF_ENHMETAFILE), "Portable Document Format",
                                                        "PDF", "PNG", std::to_string(CF_DIB)}));
    // The metafile first: the selection's own, and only it.
    EXPECT_EQ(formats[0].second, metafileBytes(buildSelectionEMFWin()));
    const auto records = emf_test::walk(formats[0].second);
    ASSERT_TRUE(records);
    EXPECT_EQ(brushColours(*records), (std::vector<uint32_t>{RGB(255, 255, 255), RGB(255, 0, 0)}))
        << "the page, then the selected square; the blue one is not selected";
    // The selection PDF under both names: one page of the selection's bounds.
    EXPECT_EQ(formats[1].second.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(formats[2].second, formats[1].second);
    // Built a second time and compared byte for byte, so the builder's output must not vary
    // between calls for the same selection, for instance by a time of creation.
    const std::optional<std::vector<uint8_t>> selectionPdf = buildSelectionPDFWin();
    ASSERT_TRUE(selectionPdf);
    EXPECT_EQ(formats[1].second, std::string(selectionPdf->begin(), selectionPdf->end()));
    const std::string& pngBytes = formats[3].second;
    const std::optional<DecodedImageWin> png =
        decodeImageBytesWin(std::span(reinterpret_cast<const uint8_t*>(pngBytes.data()), pngBytes.size()));
    ASSERT_TRUE(png);
    const std::optional<ExportRegionWin> region = selectionExportRegion(*doc);
    ASSERT_TRUE(region);
    // 3.125 is 300 / 96: a region 96 design pixels wide becomes 300 pixels.
    EXPECT_EQ(png->width, std::lround(region->w * 3.125f));
    EXPECT_EQ(png->height, std::lround(region->h * 3.125f));
    // A PNG stores whole pixels per metre. 300 dpi becomes 11811, which reads back as 299.9994,
    // hence the tolerance.
    EXPECT_NEAR(png->dpiX, 300, 0.1);

    const std::string& dib = formats[4].second;
    const uint64_t w = static_cast<uint64_t>(png->width), h = static_cast<uint64_t>(png->height);
    // A 40-byte header and then the pixels. Rows of 32-bit pixels are multiples of four bytes
    // already, so there is no padding, and no palette either.
    ASSERT_EQ(dib.size(), 40 + w * h * 4);
    EXPECT_EQ(le32(dib, 0), 40u);
    EXPECT_EQ(le32(dib, 4), w);
    // A positive height marks the rows as bottom-up; a negative one would mean top-down and turn
    // the picture over.
    EXPECT_EQ(le32(dib, 8), h);
    EXPECT_EQ(le16(dib, 12), 1);
    EXPECT_EQ(le16(dib, 14), 32);
    // Zero is BI_RGB, uncompressed and without colour masks after the header.
    EXPECT_EQ(le32(dib, 16), 0u);
    EXPECT_EQ(le32(dib, 20), w * h * 4);
    // Every pixel is the PNG's, rows bottom-up, B G R A.
    size_t mismatches = 0;
    bool sawBlue = false;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const uint8_t* p = png->pixels.data() + (y * w + x) * 4;
            // Row y of the PNG is row h - 1 - y of the bitmap: with 10 rows, row 0 is found at row
            // 9.
            const auto* d = reinterpret_cast<const uint8_t*>(dib.data()) + 40 + ((h - 1 - y) * w + x) * 4;
            // Mismatches are counted and reported once; an expectation for each pixel would flood
            // the output if the channel order were wrong.
            if (d[0] != p[2] || d[1] != p[1] || d[2] != p[0] || d[3] != p[3]) ++mismatches;
            // The squares share x 80 to 106 and y 30 to 58. The raster pictures that region of the
            // sheet, while the metafile above holds only the selected object.
            sawBlue = sawBlue || (p[2] == 255 && p[0] == 0 && p[3] == 255);
        }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_TRUE(sawBlue) << "what overlaps the region is in the picture";
}

TEST_F(LayoutClipboardTest, ALoneImageIsCopiedAsItsOwnPicture) {
    // The second object stays unselected, so "lone" refers to the selection and not to the page.
    openSheet({shell_test::redImage("img", 10, 10), filledRect("r", 100, 100, 20, 20, "#00ff00")}, {"img"});
    copySelectionWin();
    ASSERT_TRUE(gInternalClipboard);
    ASSERT_EQ(gInternalClipboard->annots.size(), 1u);
    EXPECT_EQ(gInternalClipboard->annots[0].type, "image");
    const auto formats = published();
    ASSERT_FALSE(formats.empty());
    // With an image alone, no metafile or PDF is placed before the PNG.
    EXPECT_EQ(formats[0].first, "PNG");
    const std::optional<DecodedImageWin> png = decodeImageBytesWin(
        std::span(reinterpret_cast<const uint8_t*>(formats[0].second.data()), formats[0].second.size()));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 125);  // the image's own 40 × 20 box at 300 dpi
    // 20 × 3.125 is 62.5, rounded up to 63.
    EXPECT_EQ(png->height, 63);
}

TEST_F(LayoutClipboardTest, NothingSelectedChangesNeitherClipboard) {
    auto doc = openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000"), filledRect("s", 50, 10, 20, 20, "#ff0000")},
                         {"r"});
    // A real copy first, so there is content that an empty one could wrongly replace.
    copySelectionWin();
    const DWORD sequence = GetClipboardSequenceNumber();
    ASSERT_EQ(gInternalClipboardSeq, sequence);
    doc->setSelection({}, false);
    // A copy that goes through sets this to 0, so the 3 shows that the empty one returned before
    // touching paste state.
    gPasteN = 3;
    copySelectionWin();
    cutSelectionWin();
    ASSERT_TRUE(gInternalClipboard);
    EXPECT_EQ(gInternalClipboard->annots[0].id, "r");
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
    EXPECT_EQ(gPasteN.get(), 3);
    EXPECT_FALSE(doc->canUndo()) << "an empty cut records nothing";

    // Having no document is treated like having no selection.
    gLayoutDoc = nullptr;
    copySelectionWin();
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
}

TEST_F(LayoutClipboardTest, AClipboardHeldOpenStillUpdatesTheInternalCopy) {
    openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {"r"});
    // Held open by the test during the copy, so the formats cannot be written.
    ASSERT_TRUE(OpenClipboard(layoutWindow));
    copySelectionWin();
    // The metafile that could not be handed over is gone.
    const HENHMETAFILE metafile = buildSelectionEMFWin();
    ASSERT_NE(metafile, nullptr);
    SelectionVectorCopyWin vector;
    // The writer takes over the handle. On success the clipboard owns it; on failure the writer
    // has to delete it, because the caller no longer does.
    vector.emf = metafile;
    writeSelectionFormatsWin(layoutWindow, vector, std::nullopt);
    // Deleting fails because the handle is already gone; success would mean the writer had leaked
    // it.
    EXPECT_FALSE(DeleteEnhMetaFile(metafile));
    CloseClipboard();
    ASSERT_TRUE(gInternalClipboard);
    EXPECT_EQ(gInternalClipboard->annots.size(), 1u);
    // The number is brought up to date even though nothing was written, so the internal copy still
    // matches the clipboard's present state.
    EXPECT_EQ(gInternalClipboardSeq, GetClipboardSequenceNumber());
    EXPECT_TRUE(published().empty());
}

TEST_F(LayoutClipboardTest, TheMetafileFrameIsTheSelectionInHundredthsOfAMillimetre) {
    openSheet({filledRect("r", 10, 10, 96, 48, "#ff0000")}, {"r"});
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    ASSERT_TRUE(page);
    const std::string bytes = metafileBytes(buildSelectionEMFWin());
    const auto records = emf_test::walk(bytes);
    ASSERT_TRUE(records);
    ASSERT_GT(records->size(), 2u);
    const emf_test::Record& head = records->front();
    ASSERT_EQ(head.type, emf::EMR_HEADER);
    // Both totals cover the whole file, the header and the closing EMR_EOF record included.
    EXPECT_EQ(head.u32(emf::header::kBytes), bytes.size());
    EXPECT_EQ(head.u32(emf::header::kRecords), records->size());
    EXPECT_EQ(records->back().type, emf::EMR_EOF);
    // An inch is 96 design pixels or 2540 hundredths of a millimetre, so a page 96 wide gives
    // 2540.
    const auto w = static_cast<int32_t>(std::round(page->width / 96.0 * 2540));
    const auto h = static_cast<int32_t>(std::round(page->height / 96.0 * 2540));
    EXPECT_EQ(head.ints(emf::header::kFrame, 4), (std::vector<int32_t>{0, 0, w, h}));
    // What was drawn lies inside the frame: the reference screen has 96
    // pixels per inch, so a pixel is 2540 / 96 hundredths of a millimetre.
    const std::vector<int32_t> b = head.ints(emf::header::kBounds, 4);
    EXPECT_GE(b[0], 0);
    EXPECT_GE(b[1], 0);
    // Bounds are inclusive: a last pixel of 95 means 96 pixels, hence the + 1. The 1 added to the
    // frame allows for its rounding.
    EXPECT_LE((b[2] + 1) * 2540.0 / 96, w + 1);
    EXPECT_LE((b[3] + 1) * 2540.0 / 96, h + 1);
    EXPECT_EQ(brushColours(*records), (std::vector<uint32_t>{RGB(255, 255, 255), RGB(255, 0, 0)}));
}

TEST_F(LayoutClipboardTest, TextAndImagesOfTheSelectionAreRecordedAsTextAndPictures) {
    qvGdiplusStartup();  // text drawing, as the program's start-up prepares it
    openSheet({layoutdoc_test::label("t", 20, 20, 16), shell_test::redImage("img", 60, 10)}, {"t", "img"});
    const std::string bytes = metafileBytes(buildSelectionEMFWin());
    const auto records = emf_test::walk(bytes);
    ASSERT_TRUE(records);
    std::vector<std::u16string> texts;
    std::vector<std::u16string> faces;
    size_t pictures = 0;
    for (const emf_test::Record& r : *records) {
        // The record has its character count at 44 and, at 48, the text's offset from the record's
        // start. The count is needed because the text need not end in a zero.
        if (r.type == emf::EMR_EXTTEXTOUTW)
            texts.emplace_back(reinterpret_cast<const char16_t*>(r.bytes.data() + r.u32(48)), r.u32(44));
        // The face name lies 28 bytes into the LOGFONTW that starts at 12, so at 40. It ends in a
        // zero, so no length is given.
        if (r.type == emf::EMR_EXTCREATEFONTINDIRECTW)
            faces.emplace_back(reinterpret_cast<const char16_t*>(r.bytes.data() + 40));
        // Either record type counts as a picture, since an image may be stored with or without
        // alpha blending.
        pictures += r.type == emf::EMR_STRETCHDIBITS || r.type == emf::EMR_ALPHABLEND;
    }
    // The label must arrive as one run of characters, not as outlines or split into several
    // records.
    EXPECT_EQ(texts, std::vector<std::u16string>{u"Label"});
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].substr(0, 5), u"Arial");
    EXPECT_EQ(pictures, 1u);
}

TEST_F(LayoutClipboardTest, NoSelectionOrDocumentGivesNoMetafile) {
    // An open sheet with objects but nothing selected, then no sheet at all: both give a null
    // handle and not an empty metafile.
    auto doc = openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000")}, {});
    EXPECT_EQ(buildSelectionEMFWin(), nullptr);
    gLayoutDoc = nullptr;
    EXPECT_EQ(buildSelectionEMFWin(), nullptr);
}

TEST_F(LayoutClipboardTest, MetafileFramesRoundHalfAwayAndRefuseWhatDoesNotFit) {
    // Each side is pixels × 2540 / 96, rounded: 1 pixel is 26.46 and becomes 26. Empty or negative
    // sides have no frame. 2^30 pixels would be about 28 thousand million units, beyond the 32-bit
    // fields of a RECT, so this is refused and not wrapped.
    struct Case {
        int64_t width, height;
        std::optional<RECT> frame;
    } cases[] = {
        {96, 48, RECT{0, 0, 2540, 1270}},
        {1, 1, RECT{0, 0, 26, 26}},
        {12, 3, RECT{0, 0, 318, 79}},  // 317.5 and 79.375
        {0, 5, std::nullopt},
        {5, -1, std::nullopt},
        {int64_t(1) << 30, 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(selectionEmfFrameWin(c.width, c.height), c.frame) << c.width << " x " << c.height;
}

TEST_F(LayoutClipboardTest, ACutDeletesInOneUndoStepAndKeepsTheObjects) {
    auto doc = openSheet({filledRect("r", 10, 10, 20, 20, "#ff0000"), filledRect("s", 50, 10, 20, 20, "#ff0000")},
                         {"r", "s"});
    cutSelectionWin();
    EXPECT_TRUE(doc->activePage().annotsList().empty());
    ASSERT_TRUE(gInternalClipboard);
    EXPECT_EQ(gInternalClipboard->annots.size(), 2u);
    EXPECT_FALSE(published().empty());
    // One undo brings back both objects, and nothing is left to undo after it. A cut that deleted
    // them one at a time would need two.
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(doc->activePage().annotsList().size(), 2u);
    EXPECT_FALSE(doc->canUndo());
    // The clipboard holds its own objects, so undoing the cut does not empty it.
    EXPECT_EQ(gInternalClipboard->annots.size(), 2u);
}

TEST_F(LayoutClipboardTest, ThePDFGoesUnderBothNamesBeforeTheRaster) {
    // Only a header, not a complete PDF: the writer passes the bytes on without parsing them.
    const std::vector<uint8_t> pdf = {'%', 'P', 'D', 'F', '-', '1', '.', '4'};
    LayoutRasterWin raster{std::vector<uint8_t>(2 * 1 * 4, 255), 2, 1};
    writeSelectionFormatsWin(layoutWindow, SelectionVectorCopyWin{pdf}, raster);
    const auto formats = published();
    ASSERT_EQ(names(formats),
              (std::vector<std::string>{"Portable Document Format", "PDF", "PNG", std::to_string(CF_DIB)}));
    EXPECT_EQ(formats[0].second, "%PDF-1.4");
    EXPECT_EQ(formats[1].second, "%PDF-1.4");

    // Without a raster the PDF is still written; with nothing at all the
    // clipboard is not opened.
    writeSelectionFormatsWin(layoutWindow, SelectionVectorCopyWin{pdf}, std::nullopt);
    // PNG and bitmap from the write before are gone: a write replaces the clipboard's contents and
    // does not add to them.
    EXPECT_EQ(names(published()), (std::vector<std::string>{"Portable Document Format", "PDF"}));
    const DWORD sequence = GetClipboardSequenceNumber();
    writeSelectionFormatsWin(layoutWindow, {}, std::nullopt);
    // Emptying the clipboard would already have changed the number, so the call must return before
    // that.
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);

    // A metafile goes first, and alone is reason enough to write.
    const RECT frame{0, 0, 100, 100};
    SelectionVectorCopyWin vector{pdf};
    // Closed without any drawing, which still gives a valid handle. The writer keeps it, so the
    // next case has to make another.
    vector.emf = CloseEnhMetaFile(CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr));
    writeSelectionFormatsWin(layoutWindow, vector, raster);
    EXPECT_EQ(names(published()), (std::vector<std::string>{std::to_string(CF_ENHMETAFILE),
                                                            "Portable Document Format", "PDF", "PNG",
                                                            std::to_string(CF_DIB)}));
    SelectionVectorCopyWin alone;
    alone.emf = CloseEnhMetaFile(CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr));
    writeSelectionFormatsWin(layoutWindow, alone, std::nullopt);
    EXPECT_EQ(names(published()), (std::vector<std::string>{std::to_string(CF_ENHMETAFILE)}));
}

TEST_F(LayoutClipboardTest, TheBitmapIsBottomUpBGRAOrNothing) {
    // Two rows: red, green / blue, half-transparent white.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    // setClipboardDIBWin is called on a clipboard already open; opening, emptying and closing are
    // left to the caller.
    ASSERT_TRUE(OpenClipboard(layoutWindow));
    EmptyClipboard();
    // 2 × 3 pixels need 24 bytes and there are 16. Accepting the size would read past the end of
    // the buffer.
    EXPECT_FALSE(setClipboardDIBWin(rgba, 2, 3)) << "size and pixels disagree";
    EXPECT_FALSE(setClipboardDIBWin({}, 0, 0));
    // The refused calls must not leave a partial bitmap behind.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(setClipboardDIBWin(rgba, 2, 2));
    CloseClipboard();
    const auto formats = published();
    ASSERT_EQ(formats.size(), 1u);
    const std::string& dib = formats[0].second;
    // 40 bytes of header and 2 × 2 × 4 of pixels.
    ASSERT_EQ(dib.size(), 56u);
    const std::vector<uint8_t> pixels(dib.begin() + 40, dib.end());
    // The lower row comes first: blue 0, 0, 255 is stored as 255, 0, 0, followed by the white
    // pixel with alpha 128. Its colour stays 255, so the values are not multiplied by alpha. Red
    // and green follow as the upper row.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 255, 255, 0, 255, 0, 255}));
}

}  // namespace
