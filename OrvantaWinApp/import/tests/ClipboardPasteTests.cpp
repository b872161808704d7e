// Paste onto the layout: the program's own copy while nothing else was
// copied (fresh ids, the cascade of 20, the click position, another layout),
// another program's copy read in order PDF, SVG, encoded image, bitmap,
// text (a metafile is passed over), the bitmaps that are accepted, and the
// diagnostic lines of the system route.

#include "OrvantaWinApp/import/ClipboardPaste.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "OrvantaWinApp/export/LayoutClipboard.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/ImageURLPixels.h"

namespace {

// The route diagnostics go to the debug log only, which this process keeps.
const bool kDebugLogOn = (::setenv("ORVANTA_DEBUG_LOG", "", 1), true);

LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Every channel, alpha included, is 200, so the picture is one even half-clear grey. Without a dpi
// the file carries no resolution, which the paste treats differently from a stated one. A failed
// encoding gives an empty string, not a test failure here.
std::string pngOf(int64_t w, int64_t h, std::optional<double> dpi) {
    const std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 200);
    const auto png = PNGEncoder::encodeRGBA(rgba, w, h, dpi);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// The content stream has to become object 4, the number the page's /Contents names, so it is added
// after the page tree has taken its numbers. Its one filled rectangle is what the PDF test counts
// as a single object.
std::string onePagePDF() {
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 300 200] /Contents 4 0 R"}))
        b.object(b.next(), body);
    b.stream(b.next(), "", "0 0 1 rg 10 10 50 40 re f\n");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// The string ends exactly at the closing tag, with no newline: the trimming test compares its
// result with this whole constant.
const std::string kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
    "<rect x='0' y='0' width='40' height='20' fill='#ff0000'/><rect x='50' y='20' width='40' height='20'/></svg>";

// Writes the low byte first, so 24 in two bytes becomes 18 00. The caller has to keep at + bytes
// within the string, and bytes at 4 or less, as a wider shift of v is undefined.
void putLE(std::string& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// A bitmap block: the 40-byte header, then the pixel bytes as given.
std::string dibOf(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::string& pixels,
                  uint32_t colorsUsed = 0) {
    // Fields not set below stay 0, among them the image size, which an uncompressed bitmap may
    // leave at 0.
    std::string b(40, '\0');
    putLE(b, 0, 40, 4);
    putLE(b, 4, static_cast<uint32_t>(w), 4);
    // The cast keeps the bit pattern of a negative height: -2 is stored as FE FF FF FF, which
    // marks the rows as running top-down.
    putLE(b, 8, static_cast<uint32_t>(h), 4);
    putLE(b, 12, 1, 2);
    putLE(b, 14, bits, 2);
    putLE(b, 16, compression, 4);
    // Only the count goes into the header. A caller that claims colours puts the table itself, 4
    // bytes an entry, at the front of pixels.
    putLE(b, 32, colorsUsed, 4);
    return b + pixels;
}

// The bytes of a metafile recorded on a metafile DC: filled squares at
// (10, 10) and (50, 10), or nothing drawn at all.
std::string metafileBytes(bool withShapes) {
    // Without a file name the metafile is recorded in memory, so nothing is left on disk.
    HDC hdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    const HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    if (withShapes) {
        // FillPath paints with the brush selected at that moment, so the selection comes before
        // the drawing.
        SelectObject(hdc, brush);
        for (const int x : {10, 50}) {
            BeginPath(hdc);
            MoveToEx(hdc, x, 10, nullptr);
            LineTo(hdc, x + 20, 10);
            LineTo(hdc, x + 20, 30);
            LineTo(hdc, x, 30);
            CloseFigure(hdc);
            // The path has to be ended before FillPath can use it. FillPath then discards it, and
            // the next square starts from an empty path.
            EndPath(hdc);
            FillPath(hdc);
        }
    }
    // Closing ends the recording and the DC with it. The brush is deleted after that, when no live
    // DC has it selected any more.
    const HENHMETAFILE h = CloseEnhMetaFile(hdc);
    DeleteObject(brush);
    // With no buffer the call returns just the size needed; the second call fills the string. The
    // handle still belongs to this function afterwards and is deleted below.
    std::string bytes(GetEnhMetaFileBits(h, 0, nullptr), '\0');
    GetEnhMetaFileBits(h, static_cast<UINT>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data()));
    DeleteEnhMetaFile(h);
    return bytes;
}

// The two zero bytes are the terminator that CF_UNICODETEXT carries. Empty text therefore still
// gives a block of 2 bytes: a format that is present but holds nothing to paste.
std::string utf16Bytes(const std::u16string& text) {
    std::string b(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return b + std::string(2, '\0');
}

// A format of another program: a registered name, or a standard number.
struct Foreign {
    // A name that is not empty takes precedence: foreignCopy then gives the format an id of its
    // own and ignores standard.
    std::u16string name;
    UINT standard = 0;
    std::string bytes;
};

// Each test gets an empty clipboard, an empty page, no own copy and no earlier debug lines. Tests
// then build a clipboard with copySelectionWin or foreignCopy, paste, and look at the active page,
// the paste globals and the log.
class ClipboardPasteTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir scratch{"clipboardpaste"};
    HWND layoutWindow = nullptr;
    std::shared_ptr<LayoutDoc> doc;

    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        // A settings folder of this test's own: parallel test programs write
        // their debug lines to theirs.
        ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(kDebugLogOn && debugLogEnabledWin());
        // Tests search the whole log for a line, or for its absence, so lines from an earlier run
        // must not be found.
        std::filesystem::remove(settingsFilePathWin("interaction_debug.log"));
        shell_test::openCanvasWindow(u"ClipboardPasteCanvas", plainProc);
        layoutWindow = shell_test::createPlainWindow(u"ClipboardPasteLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
        gLayoutHwnd = layoutWindow;
        // These globals outlive a test. An own copy left over would be pasted whenever the
        // clipboard offers nothing usable.
        gInternalClipboard.reset();
        gInternalClipboardSeq = 0;
        // EmptyClipboard works only between opening and closing, and a clipboard left open would
        // make the paste's own opening fail.
        ASSERT_TRUE(OpenClipboard(layoutWindow));
        EmptyClipboard();
        CloseClipboard();
        doc = shell_test::openPage({}, {});
    }
    void TearDown() override {
        gInternalClipboard.reset();
        gInternalClipboardSeq = 0;
        WithSoftwareBackend::TearDown();
    }

    // Replaces the clipboard through the backend, not through the program's copy route, so the
    // paste sees it as another program's. Named formats get ids from 0xC400 up, inside the range
    // Windows uses for registered formats. PNG, CF_DIB and text, for example, become 0xC400, 8 and
    // 13, in the order given.
    void foreignCopy(const std::vector<Foreign>& formats) {
        platform::ClipboardSnapshot s;
        UINT next = 0xC400;
        for (const Foreign& f : formats) {
            UINT id = f.standard;
            if (!f.name.empty()) {
                id = next++;
                s.formatNames.emplace_back(id, f.name);
            }
            s.formats.push_back({id, f.bytes});
        }
        driver.backend().setExternalClipboard(std::move(s));
    }
    // Returns a copy, which stays valid while the document changes but does not follow it: call
    // again after each paste or undo.
    std::vector<Annotation> objects() const {
        const auto& list = doc->activePage().annotsList();
        return {list.begin(), list.end()};
    }
    // A missing log reads as empty. Searches for an expected line then fail, but a check that a
    // line is absent passes, so pair it with one that must be found.
    static std::string debugLog() {
        return base::readFile(settingsFilePathWin("interaction_debug.log")).value_or(std::string());
    }
    // Counts by really undoing, so the document is back at its starting state afterwards. Check
    // pasted objects before calling it.
    static size_t undoSteps(LayoutDoc& d) {
        size_t n = 0;
        while (d.canUndo() && d.undo()) ++n;
        return n;
    }
    // Runs a paste with standard output (the importers' summary lines) kept
    // out of the test's.
    static void quietly(const std::function<void()>& run) {
        // Google Test reports failures on standard output too, so keep checks out of run: their
        // text would be thrown away with the summary lines. Captures cannot be nested.
        testing::internal::CaptureStdout();
        run();
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ClipboardPasteTest, OwnCopiesCascadeLandOnAClickAndGetFreshIds) {
    doc = shell_test::openPage({layoutdoc_test::rect("a", 10, 10, 20, 20), layoutdoc_test::rect("b", 50, 30, 20, 20)},
                               {"a", "b"});
    copySelectionWin();
    for (int n = 1; n <= 3; ++n) {
        pasteFromClipboardWin();
        const std::vector<Annotation> all = objects();
        // New objects are appended in copied order, so the last two are this round's pair: after
        // the second paste there are 2 + 4 = 6.
        ASSERT_EQ(all.size(), 2u + 2u * static_cast<size_t>(n));
        const Annotation& a = all[all.size() - 2];
        const Annotation& b = all[all.size() - 1];
        EXPECT_NE(a.id, "a");
        EXPECT_NE(b.id, "b");
        EXPECT_NE(a.id, b.id);
        EXPECT_EQ(a.x, 10 + 20.0 * n);
        EXPECT_EQ(a.y, 10 + 20.0 * n);
        EXPECT_EQ(b.x, 50 + 20.0 * n);
        EXPECT_EQ(doc->selectedIds(), (std::vector<std::string>{*a.id, *b.id})) << "the pasted objects are selected";
    }
    EXPECT_EQ(gPasteN.get(), 3);

    // The copied group's top left corner goes to the click and the distances within it are kept.
    // From (10, 10) to (300, 200) is a shift of 290 and 190, so b moves from (50, 30) to (340,
    // 220).
    gLastSheetClickPos = Float2(300, 200);
    pasteFromClipboardWin();
    std::vector<Annotation> all = objects();
    EXPECT_EQ(all[all.size() - 2].x, 300);
    EXPECT_EQ(all[all.size() - 2].y, 200);
    EXPECT_EQ(all[all.size() - 1].x, 340);
    EXPECT_EQ(all[all.size() - 1].y, 220);
    EXPECT_FALSE(gLastSheetClickPos.get()) << "the click is used once";
    pasteFromClipboardWin();
    all = objects();
    // The click paste set the count back, so this is the first step again: 10 + 20 = 30. Counting
    // on would have given 90 or more, and starting from the click 320.
    EXPECT_EQ(all[all.size() - 2].x, 30) << "the cascade starts again from the copied objects";
    EXPECT_EQ(undoSteps(*doc), 5u) << "one step per paste";
    // undoSteps has taken all five pastes back by now, which leaves the two objects the page
    // opened with.
    EXPECT_EQ(objects().size(), 2u);
}

TEST_F(ClipboardPasteTest, OwnCopiesKeepTheirPlaceInAnotherLayout) {
    Layout first = layoutdoc_test::page({layoutdoc_test::rect("a", 10, 10, 20, 20)});
    first.id = "L1";
    Layout second = layoutdoc_test::page({});
    second.id = "L2";
    doc = std::make_shared<LayoutDoc>(std::vector<Layout>{first, second}, 0);
    // This document is built by hand for its two layouts, so the global the paste works on has to
    // be pointed at it.
    gLayoutDoc = doc;
    doc->setSelection({"a"}, false);
    copySelectionWin();
    // Switched after the copy, so source and target differ. objects() reads the active page and
    // from here on sees only the second layout.
    doc->setActiveLayout(1);
    gLastSheetClickPos = Float2(300, 200);
    pasteFromClipboardWin();
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0].x, 10);
    EXPECT_EQ(objects()[0].y, 10);
    EXPECT_TRUE(gLastSheetClickPos.get()) << "the click is not used";
}

TEST_F(ClipboardPasteTest, AnotherProgramsTextWinsOverTheOwnCopy) {
    doc = shell_test::openPage({layoutdoc_test::rect("a", 10, 10, 20, 20)}, {"a"});
    copySelectionWin();
    foreignCopy({{u"", CF_UNICODETEXT, utf16Bytes(u"こんにちは world")}});
    // A count other than 0 beforehand shows that the foreign paste resets it.
    gPasteN = 2;
    pasteFromClipboardWin();
    const std::vector<Annotation> all = objects();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].type, "text");
    EXPECT_EQ(all[1].text, "こんにちは world");
    // No click is set, so the text goes to the default position.
    EXPECT_EQ(all[1].x, kDefaultPasteX);
    EXPECT_EQ(all[1].y, kDefaultPasteY);
    EXPECT_EQ(gPasteN.get(), 0);

    // Nothing usable on the clipboard: the own copy is pasted after all.
    foreignCopy({{u"", CF_UNICODETEXT, utf16Bytes(u"")}});
    pasteFromClipboardWin();
    ASSERT_EQ(objects().size(), 3u);
    EXPECT_EQ(objects()[2].type, "rect");
}

TEST_F(ClipboardPasteTest, TheRichestForeignFormatWins) {
    // At 300 dpi, 600 × 300 pixels are 2 × 1 inches, which at 96 units an inch gives the 192 × 96
    // expected below.
    const std::string png300 = pngOf(600, 300, 300);
    const std::string png96 = pngOf(600, 300, std::nullopt);
    // The length is given because the string would otherwise stop at the zero byte. One 24-bit
    // pixel takes 3 bytes, and the fourth pads the row to a multiple of 4.
    const std::string dib = dibOf(1, 1, 24, 0, std::string("\x10\x20\x30\x00", 4));
    struct Case {
        const char* what;
        std::vector<Foreign> formats;
        std::string kind;  // what the last new object is
        // Sizes are compared for images only; the text case leaves them at 0.
        double w;
        double h;
    };
    // Without a resolution 600 × 300 is scaled by 0.7 to 420 × 210, and the one-pixel bitmap is
    // shown at 8 × 8. The JFIF block holds PNG bytes here, so the decoder must go by the content
    // and not by the format's name.
    const std::vector<Case> cases = {
        {"PNG at 300 dpi beats the bitmap and the text",
         {{u"PNG", 0, png300}, {u"", CF_DIB, dib}, {u"", CF_UNICODETEXT, utf16Bytes(u"t")}}, "image", 192, 96},
        {"PNG without a resolution is fitted", {{u"PNG", 0, png96}}, "image", 420, 210},
        {"a JFIF block is read when there is no PNG", {{u"JFIF", 0, png300}}, "image", 192, 96},
        {"an undecodable PNG falls through to the bitmap",
         {{u"PNG", 0, "not a png"}, {u"", CF_DIB, dib}}, "image", 8, 8},
        {"the bitmap beats the text", {{u"", CF_DIB, dib}, {u"", CF_UNICODETEXT, utf16Bytes(u"t")}}, "image", 8, 8},
        {"text alone", {{u"", CF_UNICODETEXT, utf16Bytes(u"plain")}}, "text", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new document for each case, so that the last object and the single undo step can come
        // only from this paste.
        doc = shell_test::openPage({}, {});
        foreignCopy(c.formats);
        quietly([] { pasteFromClipboardWin(); });
        const std::vector<Annotation> all = objects();
        ASSERT_FALSE(all.empty());
        const Annotation& last = all.back();
        EXPECT_EQ(last.type, c.kind);
        if (c.kind == "image") {
            EXPECT_EQ(last.x, kDefaultPasteX);
            EXPECT_EQ(last.w, c.w);
            EXPECT_EQ(last.h, c.h);
            EXPECT_EQ(last.dataUrl, last.originalDataUrl);
            EXPECT_EQ(doc->selectedIds(), std::vector<std::string>{*last.id});
        }
        EXPECT_EQ(undoSteps(*doc), 1u);
    }

    // The bitmap's pixel arrives as RGBA.
    doc = shell_test::openPage({}, {});
    foreignCopy({{u"", CF_DIB, dib}});
    pasteFromClipboardWin();
    const std::optional<RgbaImageData> pixels = testsupport::pixelsOfDataURL(objects().at(0).dataUrl->str());
    ASSERT_TRUE(pixels);
    // Bitmaps store blue, green, red: 10 20 30 turns into 30 20 10. A 24-bit pixel has no alpha
    // and becomes opaque.
    EXPECT_EQ(pixels->pixels, (std::vector<uint8_t>{0x30, 0x20, 0x10, 255}));
    EXPECT_EQ(objects()[0].imgPxW, 1);
}

TEST_F(ClipboardPasteTest, APDFIsImportedAndNothingElseIsRead) {
    foreignCopy({{u"PDF", 0, onePagePDF()}, {u"image/svg+xml", 0, kSvg}, {u"", CF_ENHMETAFILE, metafileBytes(true)}});
    bool taken = false;
    quietly([&] { taken = pasteSystemClipboardWin(40, 40); });
    EXPECT_TRUE(taken);
    // The SVG or the metafile would have added two objects each, so a single one shows that the
    // PDF alone was used.
    ASSERT_EQ(objects().size(), 1u) << "the page's one rectangle";
    const std::string log = debugLog();
    EXPECT_NE(log.find("PASTEDIAG-EMF: skipped (pdfData!=nil=true emfAvail=true)"), std::string::npos) << log;
    // A size of -1 means the format was not read, even though the SVG is on the clipboard. The PDF
    // is built a second time for its length, which relies on the builder giving the same bytes
    // each time.
    EXPECT_NE(log.find("PASTEDIAG: 読取完了 pdf=" + std::to_string(onePagePDF().size()) +
                       " emf=false svg=-1 png=-1 dib=false close=true"),
              std::string::npos)
        << log;
}

TEST(ClipboardSVGTest, TheDocumentEndsAtItsLastClosingTag) {
    const auto cut = [](const std::string& bytes) {
        return std::string(svgDocumentBytesWin(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    };
    EXPECT_EQ(cut(kSvg + std::string(16, '\0') + "<junk"), kSvg);
    // With two documents in a row the cut comes after the second, so stopping at the first closing
    // tag would lose content. Only the newline goes.
    EXPECT_EQ(cut("<svg><g></g></svg><svg></svg>\n"), "<svg><g></g></svg><svg></svg>");
    const std::string unclosed("<svg/>\0\0", 8);
    EXPECT_EQ(cut(unclosed), unclosed) << "without a closing tag: whole";
}

// A metafile that gives no object is deleted and passed over, and the SVG
// beats the encoded image.
TEST_F(ClipboardPasteTest, TheSVGIsTakenBeforeTheImageWhenTheMetafileGivesNothing) {
    const std::string png = pngOf(60, 30, 300);
    const std::string padded = kSvg + std::string(16, '\0') + "<junk";
    // The empty metafile comes first and the PNG last, so the SVG can win only if the metafile is
    // tried and given up and the image is ranked below it.
    foreignCopy({{u"", CF_ENHMETAFILE, metafileBytes(false)}, {u"image/svg+xml", 0, padded}, {u"PNG", 0, png}});
    gLastSheetClickPos = Float2(100, 120);
    gPasteN = 2;
    quietly([] { pasteFromClipboardWin(); });
    ASSERT_FALSE(objects().empty()) << "the SVG's objects";
    for (const Annotation& a : objects()) EXPECT_NE(a.type, "image");
    EXPECT_FALSE(gLastSheetClickPos.get()) << "the system route took the paste";
    EXPECT_EQ(gPasteN.get(), 0);
    const std::string log = debugLog();
    EXPECT_NE(log.find("PASTEDIAG-EMF: handle="), std::string::npos) << log;
    EXPECT_NE(log.find(" copyResult=true lastError="), std::string::npos) << log;
    EXPECT_EQ(log.find("PASTEDIAG-EMF: skipped"), std::string::npos) << log;
    // The sizes are those of the raw blocks, padding and junk included. The PNG's is logged
    // although the SVG is used: the data is read before the choice among them is made.
    EXPECT_NE(log.find("PASTEDIAG: 読取完了 pdf=-1 emf=true svg=" + std::to_string(padded.size()) +
                       " png=" + std::to_string(png.size()) + " dib=false close=true"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("PASTEDIAG-EMF: importEnhMetaFileWin ok=false annots 0→0"), std::string::npos) << log;
    EXPECT_NE(log.find("PASTEDIAG: EMF解釈失敗、SVG/画像へフォールバック"), std::string::npos) << log;

    // Without an own copy the SVG fallback reads the clipboard once more,
    // at the click, which it uses up.
    gLastSheetClickPos = Float2(100, 120);
    gPasteN = 2;
    quietly([] { pasteInternalClipboardWin(); });
    EXPECT_FALSE(gLastSheetClickPos.get());
    EXPECT_EQ(gPasteN.get(), 0);
}

// Another program's metafile beats its SVG and PNG: its objects land at the
// click as one group, one undo step; the clipboard keeps its metafile.
TEST_F(ClipboardPasteTest, AMetafileIsPastedAtTheClickBeforeTheSVGAndTheImage) {
    foreignCopy({{u"", CF_ENHMETAFILE, metafileBytes(true)}, {u"image/svg+xml", 0, kSvg},
                 {u"PNG", 0, pngOf(60, 30, 300)}});
    gLastSheetClickPos = Float2(100, 120);
    quietly([] { pasteFromClipboardWin(); });
    const std::vector<Annotation> all = objects();
    ASSERT_EQ(all.size(), 2u);
    for (const Annotation& a : all) {
        EXPECT_EQ(a.type, "bezier");
        EXPECT_EQ(a.fillColor, "#0000ff");
        ASSERT_TRUE(a.groupId);
        EXPECT_EQ(a.groupId, all[0].groupId);
    }
    // The first square was recorded at (10, 10) and starts exactly at the click. The second keeps
    // its distance of 50 - 10 = 40, give or take half a unit.
    EXPECT_NEAR(*(*all[0].commands)[0].x, 100, 1e-6);
    EXPECT_NEAR(*(*all[0].commands)[0].y, 120, 1e-6);
    EXPECT_NEAR(*(*all[1].commands)[0].x - *(*all[0].commands)[0].x, 40, 0.5);
    EXPECT_EQ(doc->selectedIds().size(), 2u);
    EXPECT_EQ(undoSteps(*doc), 1u);
    EXPECT_FALSE(gLastSheetClickPos.get());
    EXPECT_NE(debugLog().find("PASTEDIAG-EMF: importEnhMetaFileWin ok=true annots 0→2"), std::string::npos)
        << debugLog();
    ASSERT_TRUE(OpenClipboard(layoutWindow));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_ENHMETAFILE));
    // The handle belongs to the clipboard, so the test does not delete it. Getting one at all
    // shows that the paste did not free the clipboard's own metafile.
    EXPECT_NE(GetClipboardData(CF_ENHMETAFILE), nullptr);
    CloseClipboard();
}

TEST_F(ClipboardPasteTest, AClipboardThatCannotBeOpenedIsLogged) {
    // Held open here so that the paste's own attempt fails. It has to return false, add nothing
    // and leave a log line.
    ASSERT_TRUE(OpenClipboard(layoutWindow));
    EXPECT_FALSE(pasteSystemClipboardWin(40, 40));
    CloseClipboard();
    EXPECT_NE(debugLog().find("PASTEDIAG: OpenClipboard失敗 err="), std::string::npos);
    EXPECT_TRUE(objects().empty());
}

TEST(ClipboardDIBTest, OnlyUncompressed24And32BitBitmapsWithinTheirBlock) {
    // Four pixels in blue, green, red, alpha order, each with alpha 0. The explicit length keeps
    // the zero bytes.
    const std::string bgra2x2 = std::string("\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00\x0a\x0b\x0c\x00", 16);
    struct Case {
        const char* what;
        std::string block;
        // No value means the block must be refused.
        std::optional<std::vector<uint8_t>> rgba;
    };
    // Stored rows run bottom-up, so output starts with the second stored row: 7 8 9 becomes 9 8 7.
    // Alpha that is 0 throughout counts as unset and turns opaque; a single other value, such as
    // 0x40, makes the zeros real. Two colour table entries skip 8 bytes. Three rows of 8 bytes
    // need 24 and only 16 are there. 0x40000000 entries of 4 bytes make 2^32, which wraps to 0 in
    // 32 bits and would pass a careless range check. INT32_MIN has no positive counterpart in 32
    // bits.
    const std::vector<Case> cases = {
        {"32 bits, alpha all 0: opaque, rows bottom-up",
         dibOf(2, 2, 32, 0, bgra2x2),
         std::vector<uint8_t>{9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        {"32 bits with alpha: kept, negative height top-down",
         dibOf(1, -2, 32, 0, std::string("\x01\x02\x03\x40\x04\x05\x06\x00", 8)),
         std::vector<uint8_t>{3, 2, 1, 0x40, 6, 5, 4, 0}},
        {"24 bits, rows padded to 4 bytes, after a colour table",
         dibOf(1, 2, 24, 0, std::string(8, '\x77') + std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8), 2),
         std::vector<uint8_t>{6, 5, 4, 255, 3, 2, 1, 255}},
        {"bit fields", dibOf(2, 2, 32, 3, bgra2x2), std::nullopt},
        {"16 bits", dibOf(2, 2, 16, 0, bgra2x2), std::nullopt},
        {"rows past the end", dibOf(2, 3, 32, 0, bgra2x2), std::nullopt},
        {"a colour table past the end", dibOf(1, 1, 32, 0, "abcd", 0x40000000), std::nullopt},
        {"no width", dibOf(0, 2, 32, 0, bgra2x2), std::nullopt},
        {"no height", dibOf(2, 0, 32, 0, bgra2x2), std::nullopt},
        {"the smallest height", dibOf(1, INT32_MIN, 32, 0, bgra2x2), std::nullopt},
        {"shorter than a header and a byte", std::string(40, '\0'), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<RgbaImageData> image =
            rgbaFromDIBWin(std::span(reinterpret_cast<const uint8_t*>(c.block.data()), c.block.size()));
        // Stops at the first mismatch, so the comparison below never reads an expected value that
        // is not there.
        ASSERT_EQ(image.has_value(), c.rgba.has_value()) << c.what;
        if (image) {
            EXPECT_EQ(image->pixels, *c.rgba) << c.what;
        }
    }
}

}  // namespace
