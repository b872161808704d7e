// Files dropped on the workspace canvas and the layout window: which kind
// each path is, FCS files winning over the rest of a drop, folders with and
// without FCS files, workspaces opened into the empty document and then into
// new window sets, the design point of drawings and images, files that cannot
// be read, drops of nothing usable, imported pages placed into layouts, and
// Beckman Coulter .lmd files (the test data's, read in place) among FCS files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "OrvantaWinApp/workspace/DroppedFiles.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/Utf.h"
#include "platform/HeadlessDriver.h"
#include "platform/WindowSystem.h"
#include "testsupport/PDFFixtureBuilder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace fs = std::filesystem;

namespace {

using platform::ModalKind;

// Feeds dropped paths to the drop handler and reads the outcome from the document globals, the
// active layout, the status text and the message boxes the headless driver recorded. Small
// builders make the FCS, PDF, PNG and TIFF bytes, written to a scratch folder. A drop arrives in
// two ways: dropOn calls the handler directly at a chosen point, dropThroughCanvas sends it
// through the driver. The last tests drop nothing and pass ready-made pages to addImportedPagesWin
// with a layout document of their own. SetUp puts the folder, language and stores in place before
// it opens the window set.
const char* kSupported = "対応形式は .fcs / .orv / .ridu / .wsp / .jo / .pdf / .pptx / .svg / 画像 / フォルダ";

// A small valid FCS file with three channels and 200 events, the same bytes on each call.
std::string sampleBytes() {
    SyntheticFCSWriter::FCSFixture f;
    for (const char* n : {"FSC-A", "SSC-A", "FL1-A"}) f.params.push_back({.name = n});
    f.eventCount = 200;
    // Spreads the values over 0 to 999 without randomness: event 1 gives 37, 48 and 59, and event
    // 27 gives 999 in the first channel and wraps to 10 in the second.
    f.generator = [](int64_t e, size_t j) { return static_cast<double>((e * 37 + static_cast<int64_t>(j) * 11) % 1000); };
    return SyntheticFCSWriter::write(f);
}

// One letter-sized page with a filled rectangle.
std::string onePagePdf() {
    // The page dictionary names object 4 as its content and the trailer names object 1 as the
    // root, so the page tree has to be added first and the stream straight after it.
    testsupport::PDFFixtureBuilder b;
    for (const auto& [n, body] : testsupport::minimalPageTree({"/MediaBox [0 0 612 792] /Contents 4 0 R"}))
        b.object(b.next(), body);
    // Sets blue as the fill colour and fills a rectangle 50 wide and 40 high at (10, 10), which
    // gives the import something to turn into an object.
    b.stream(b.next(), "", "0 0 1 rg 10 10 50 40 re f\n");
    b.trailerEntries("/Root 1 0 R");
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

// Every byte is 90, colour and alpha alike. If encoding fails the result is an empty string, which
// then shows as an image that cannot be placed.
std::string pngOf(int64_t w, int64_t h) {
    const std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 90);
    const auto png = PNGEncoder::encodeRGBA(rgba, w, h);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// A 2 × 1 uncompressed RGB baseline TIFF, little-endian.
std::string tiffOf() {
    // The length is given because the header contains zero bytes, at which a plain C string would
    // end. The last four bytes say that the directory starts at offset 8.
    std::string t("II*\0\x08\0\0\0", 8);
    // Both helpers copy the number as it lies in memory, so the bytes match the "II" mark on a
    // little-endian machine.
    const auto u16 = [&](uint16_t v) { t.append(reinterpret_cast<const char*>(&v), 2); };
    const auto u32 = [&](uint32_t v) { t.append(reinterpret_cast<const char*>(&v), 4); };
    // One directory entry of 12 bytes. Type 3 is a 16-bit and type 4 a 32-bit number; a value too
    // large for the last four bytes is stored elsewhere and its offset is given instead.
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    // Offsets of what follows the directory: 8 header bytes, 2 for the entry count, 9 entries of
    // 12 and 4 for the next-directory link make 122. The three 16-bit sample sizes take 6 bytes,
    // so the pixels start at 128. Adding an entry means changing the 9 here and in the count
    // below.
    constexpr uint32_t kBits = 8 + 2 + 9 * 12 + 4, kData = kBits + 6;
    u16(9);
    entry(256, 3, 1, 2);      // width
    entry(257, 3, 1, 1);      // height
    // Three 16-bit numbers need 6 bytes and do not fit into the entry, so it holds their offset.
    entry(258, 3, 3, kBits);  // bits per sample
    entry(259, 3, 1, 1);      // no compression
    entry(262, 3, 1, 2);      // RGB
    entry(273, 4, 1, kData);  // strip offset
    entry(277, 3, 1, 3);      // samples per pixel
    entry(278, 3, 1, 1);      // rows per strip
    entry(279, 4, 1, 6);      // strip bytes
    // Zero ends the chain: there is no second image.
    u32(0);
    for (int i = 0; i < 3; ++i) u16(8);
    // One red and one green pixel, 6 bytes as the strip entry says; the length is given because of
    // the zeros.
    t += std::string("\xff\0\0\0\xff\0", 6);
    return t;
}

// A 10 × 10 rectangle that differs from others only by its position, enough to count and group
// objects on a page.
Annotation box(double x, double y) {
    Annotation a;
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = 10;
    a.h = 10;
    return a;
}

// Opens a full window set on a headless driver for each test, with Japanese texts and an empty FCS
// registry. The expected messages are made with the same lookup and format functions the program
// uses, so they follow the forced language.
class DroppedFilesTest : public shell_test::WithSoftwareBackend {
protected:
    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"drops"};

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        ASSERT_TRUE(dir.ok());
        ::setenv("XDG_DATA_HOME", (dir.path() / "user").c_str(), 1);
        NativeFcsStore::shared()->resetForTesting();
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        gHeadlessMode = true;
        // Comes last: opening the windows may already read per-user files and texts, so the folder
        // and language must be set by then.
        ASSERT_TRUE(shell_test::openWindowSet(driver, true));
    }
    void TearDown() override {
        // The globals are put back before the base class takes down its part, so the next test
        // starts without the forced language or this test's samples.
        gHeadlessMode = false;
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        NativeFcsStore::shared()->resetForTesting();
        ::unsetenv("XDG_DATA_HOME");
        WithSoftwareBackend::TearDown();
    }
    std::string file(const std::string& name, const std::string& bytes) { return dir.write(name, bytes).string(); }
    std::string folder(const std::string& name) {
        fs::create_directories(dir.path() / name);
        return (dir.path() / name).string();
    }
    // A path in a folder that is not created, so opening it fails while its suffix still gives it
    // a kind.
    std::string missing(const std::string& name) const { return (dir.path() / "gone" / name).string(); }

    // The paths dropped at the client point of the window, handled directly
    // as its window procedure would; what was printed meanwhile.
    static std::string dropOn(HWND hwnd, const std::vector<std::string>& paths, POINT at = {5, 5}) {
        // The window system passes UTF-16 paths, so the UTF-8 test paths are converted before the
        // drop block is made. An empty list gives a valid block without files.
        std::vector<std::u16string> wide;
        for (const std::string& p : paths) wide.push_back(base::utf8ToUtf16(p));
        const HGLOBAL block = platform::makeDropFilesBlock(wide, at);
        // Capture must be ended by GetCapturedStdout before it is started again, since GoogleTest
        // allows only one at a time.
        testing::internal::CaptureStdout();
        handleDroppedFilesWin(hwnd, reinterpret_cast<HDROP>(block));
        return testing::internal::GetCapturedStdout();
    }
    // The same drop delivered by the window system to the canvas.
    void dropThroughCanvas(const std::vector<std::string>& paths) {
        std::vector<std::u16string> wide;
        for (const std::string& p : paths) wide.push_back(base::utf8ToUtf16(p));
        ShowWindow(gWsFrameHwnd, SW_SHOW);
        // An ASSERT in a helper leaves only the helper. The test then goes on, and its checks of
        // the outcome fail as well.
        ASSERT_TRUE(driver.drop(gWsHwnd, 40, 30, wide));
        testing::internal::CaptureStdout();
        driver.pumpUntilIdle(2000);
        testing::internal::GetCapturedStdout();
    }
    // Returns a copy, so a list read before a second drop does not change with it. Without a
    // layout document the list is empty.
    std::vector<Annotation> objectsOfActiveLayout() const {
        const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
        if (!doc) return {};
        const auto& list = doc->activePage().annotsList();
        return std::vector<Annotation>(list.begin(), list.end());
    }
    // Requests pile up over the whole test, so the counts checked are for all drops so far, not
    // just the last one.
    std::vector<platform::ModalRecord> messageBoxes() const {
        std::vector<platform::ModalRecord> out;
        for (const auto& r : driver.requests())
            if (r.request.kind == ModalKind::messageBox) out.push_back(r);
        return out;
    }
};

TEST(DropImageExtensions, TheImageImportersLessWebPWithTIFF) {
    EXPECT_EQ(dropImageExtensionsWin(),
              (std::vector<std::string>{".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff"}));
    // Equal addresses show that the list is built once and handed out by reference.
    EXPECT_EQ(&dropImageExtensionsWin(), &dropImageExtensionsWin());
}

// The PDF comes first in the drop and is still imported beside the folder. b.fcs lies one level
// down, so subfolders are searched, and both samples go into one group named after the folder.
TEST_F(DroppedFilesTest, AFolderAndAPDFImportTheFolderThenThePDF) {
    const std::string run = folder("run");
    file("run/a.fcs", sampleBytes());
    file("run/sub/b.fcs", sampleBytes());
    const std::string pdf = file("fig.pdf", onePagePdf());
    const std::string out = dropOn(gWsHwnd, {pdf, run});
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.fcs", "b.fcs"}));
    ASSERT_EQ(gGroups->size(), 1u);
    EXPECT_EQ((*gGroups)[0].name, "run");
    EXPECT_EQ(gPdfPageAnnots->size(), 1u);
    EXPECT_FALSE(objectsOfActiveLayout().empty());
    EXPECT_NE(out.find("annots from fig.pdf."), std::string::npos) << out;
    EXPECT_TRUE(messageBoxes().empty());
}

TEST_F(DroppedFilesTest, FCSFilesLeaveTheRestOfTheDropAlone) {
    const std::string a = file("a.fcs", sampleBytes());
    const std::string b = file("B.FCS", sampleBytes());
    const std::string pdf = file("fig.pdf", onePagePdf());
    const std::string ws = file("page.orv", R"({"layouts": [{"name": "P"}]})");
    // The FCS files stand between the others, one with an upper-case suffix. They alone are taken,
    // in the order of the drop: no PDF page, no object and no opened workspace.
    dropOn(gWsHwnd, {pdf, a, ws, b});
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"a.fcs", "B.FCS"}));
    EXPECT_TRUE(gPdfPageAnnots->empty());
    EXPECT_TRUE(objectsOfActiveLayout().empty());
    EXPECT_TRUE(gRiduPath->empty());
    EXPECT_EQ(gDocuments.size(), 1u);
    // Both files came in one import, so one step takes both away.
    ASSERT_TRUE(gWsUndoLedger->canUndo());
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{2}));
}

TEST_F(DroppedFilesTest, AFolderNamedLikeAnFCSFileIsAFolder) {
    folder("x.fcs");
    file("x.fcs/c.fcs", sampleBytes());
    dropOn(gWsHwnd, {(dir.path() / "x.fcs").string()});
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"c.fcs"}));
    ASSERT_EQ(gGroups->size(), 1u);
    EXPECT_EQ((*gGroups)[0].name, "x.fcs");
    EXPECT_EQ((*gGroups)[0].fileNames, (std::vector<std::string>{"c.fcs"}));
}

TEST_F(DroppedFilesTest, ADropOfNothingUsableSaysWhatIsSupported) {
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{file("notes.txt", "hello")}, {file("pic.WEBP", "RIFF"), file("pic.webp", "RIFF")},
          std::vector<std::string>{}}) {
        // Set anew in each round, so the message of the round before cannot pass for this one's.
        gStatusText = "before";
        dropOn(gWsHwnd, paths);
        EXPECT_EQ(gStatusText.get(), AppLocalization::lookup(kSupported)) << ::testing::PrintToString(paths);
    }
    EXPECT_TRUE(objectsOfActiveLayout().empty());
}

TEST_F(DroppedFilesTest, AFolderWithoutFCSFilesIsToldInAMessageBox) {
    const std::string empty = folder("empty");
    file("empty/readme.txt", "no samples here");
    gStatusText = "before";
    dropOn(gWsHwnd, {empty});
    const auto boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The box belongs to the window that took the drop and names the folder by its last part, not
    // its full path.
    EXPECT_EQ(boxes[0].request.owner, gWsHwnd.get());
    EXPECT_EQ(base::utf16ToUtf8(boxes[0].request.text),
              AppLocalization::format("「%@」にFCSファイルが見つかりませんでした", std::string("empty")));
    EXPECT_EQ(boxes[0].request.caption, u"Orvanta");
    EXPECT_EQ(boxes[0].request.type, static_cast<UINT>(MB_OK));
    // This case is told in the box alone; the status line keeps what it said.
    EXPECT_EQ(gStatusText.get(), "before");
    EXPECT_TRUE(gSampleNames->empty());
}

// The client point is turned into page units by taking off the layout's offset and dividing by its
// zoom: (300 - 100) / 2 = 100 and (250 - 50) / 2 = 100. Each further file of the same drop lands
// 18 units right and down of the one before.
TEST_F(DroppedFilesTest, DrawingsAndImagesLandAtTheDropPointOfTheLayoutWindow) {
    gLayoutOffX = 100;
    gLayoutOffY = 50;
    gLayoutFit = 2;
    const std::string svg = file("d.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    const std::string png = file("p.png", pngOf(20, 10));
    const std::string second = file("q.png", pngOf(20, 10));
    dropOn(gLayoutHwnd, {svg, png}, POINT{300, 250});
    std::vector<Annotation> placed = objectsOfActiveLayout();
    // The empty SVG adds no object but still uses the first place, so the PNG lands at 100 + 18 =
    // 118.
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].x, 118);
    EXPECT_EQ(placed[0].y, 118);

    dropOn(gLayoutHwnd, {second, png}, POINT{300, 250});
    placed = objectsOfActiveLayout();
    ASSERT_EQ(placed.size(), 3u);
    // The cascade starts again with each drop: the first file is back at 100, and the new objects
    // come after the one already on the page.
    EXPECT_EQ(placed[1].x, 100);
    EXPECT_EQ(placed[1].y, 100);
    EXPECT_EQ(placed[2].x, 118);
    EXPECT_EQ(placed[2].y, 118);
}

// A point on the canvas means nothing on the layout page, so neither the point (40, 30) nor the
// offsets and zoom set here count. The same path given twice places two images, the second 18
// units on.
TEST_F(DroppedFilesTest, OnTheCanvasTheyLandAtThePageOrigin) {
    gLayoutOffX = 100;
    gLayoutOffY = 50;
    gLayoutFit = 2;
    const std::string png = file("p.png", pngOf(20, 10));
    dropThroughCanvas({png, png});
    const std::vector<Annotation> placed = objectsOfActiveLayout();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].x, 0);
    EXPECT_EQ(placed[0].y, 0);
    EXPECT_EQ(placed[1].x, 18);
    EXPECT_EQ(placed[1].y, 18);
}

TEST_F(DroppedFilesTest, TIFFInAnyCaseIsAnImageAndWebPIsNot) {
    const std::string tiff = file("scan.TIFF", tiffOf());
    // The bytes are a valid PNG under a WebP name, so it is the suffix that keeps the file out,
    // not a failure to decode it.
    const std::string webp = file("photo.WebP", pngOf(4, 4));
    dropOn(gWsHwnd, {webp, tiff});
    const std::vector<Annotation> placed = objectsOfActiveLayout();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].type, "image");
    // The width of 2 is the one tiffOf writes, which shows that the TIFF was really decoded.
    EXPECT_EQ(placed[0].imgPxW, 2);
    // The WebP file took no place in the cascade.
    EXPECT_EQ(placed[0].x, 0);
}

TEST_F(DroppedFilesTest, FilesThatCannotBeReadAreToldAndTheDropGoesOn) {
    const std::string png = file("p.png", pngOf(20, 10));
    dropOn(gWsHwnd, {missing("a.pdf")});
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("ファイルを読み込めませんでした"));
    // The PNG after the missing SVG is still placed, and its success does not overwrite the
    // message about the failed file.
    dropOn(gWsHwnd, {missing("a.svg"), png});
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("SVGを読めません"));
    const std::vector<Annotation> placed = objectsOfActiveLayout();
    ASSERT_EQ(placed.size(), 1u);
    // The unreadable SVG used up the first place of the cascade, unlike a file of an unsupported
    // kind, which uses none.
    EXPECT_EQ(placed[0].x, 18);
    dropOn(gWsHwnd, {missing("a.png")});
    EXPECT_EQ(gStatusText.get(), AppLocalization::lookup("画像を読み込めませんでした"));
}

// An .lmd file, in any case of its suffix, is a sample like an FCS file and
// reads without a word; the one box after the drop names only the file that
// has something to say.
TEST_F(DroppedFilesTest, LmdFilesDroppedWithAnFCSFileAreSamplesWithoutAWord) {
    const fs::path lmd = testsupport::testDataDir() / "fcs" / "coulter.lmd";
    ORV_REQUIRE(fs::exists(lmd), "test data " + lmd.string() + " is missing");
    const std::string upper = (dir.path() / "RUN2.LMD").string();
    // Copied under another name because two samples are wanted from one test file, and the
    // upper-case suffix is tried at the same time.
    fs::copy_file(lmd, upper);
    SyntheticFCSWriter::FCSFixture dated;
    for (const char* name : {"FSC-A", "SSC-A"}) dated.params.push_back({.name = name});
    // Four values over two channels make two events.
    dated.values = {1, 2, 3, 4};
    // The FCS standard writes the day first, as in 19-Jul-2013; this other form is what gives the
    // reader something to report.
    dated.date = "2013-Jul-19";
    const std::string fcs = file("dated.fcs", SyntheticFCSWriter::write(dated));
    dropThroughCanvas({lmd.string(), fcs, upper});
    EXPECT_EQ(*gSampleNames, (std::vector<std::string>{"coulter.lmd", "dated.fcs", "RUN2.LMD"}));
    EXPECT_EQ(gStatusText.get(), AppLocalization::format("%@ サンプル追加 (FCS 直接読込)", int64_t{3}));
    const std::vector<platform::ModalRecord> boxes = messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = base::utf16ToUtf8(boxes[0].request.text);
    EXPECT_NE(text.find("dated.fcs: "), std::string::npos) << text;
    EXPECT_NE(text.find("2013-Jul-19"), std::string::npos) << text;
    EXPECT_EQ(text.find("coulter"), std::string::npos) << text;
    EXPECT_EQ(text.find("RUN2"), std::string::npos) << text;
}

TEST_F(DroppedFilesTest, TwoWorkspacesIntoAnEmptyDocumentOpenTheSecondInANewWindowSet) {
    const std::string one = file("one.orv", R"({"layouts": [{"name": "One"}]})");
    const std::string two = file("two.orv", R"({"layouts": [{"name": "Two"}]})");
    // Held from before the drop, because afterwards gRiduPath and the other globals refer to the
    // newest document and the first can only be reached through its own pointer.
    const std::shared_ptr<DocumentState> first = gCurrentDocument();
    dropOn(gWsHwnd, {one, two});
    ASSERT_EQ(gDocuments.size(), 2u);
    EXPECT_EQ(first->gRiduPath, one);
    EXPECT_NE(gCurrentDocument(), first);
    EXPECT_EQ(gRiduPath.get(), two);
}

// Three pages go into two layouts with the second one current: page 1 is added to layout 1, pages
// 2 and 3 become layouts 2 and 3. Layout 0 keeps its single object.
TEST_F(DroppedFilesTest, ImportedPagesGoIntoTheCurrentLayoutAndNewOnesAfterTheLast) {
    Layout a, b;
    a.annots = SharedList<Annotation>(std::vector<Annotation>{box(0, 0)});
    b.paper = "794x1123";
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{a, b}, 1);
    gLayoutDoc = doc;
    const std::vector<PdfPageAnnots> pages = {
        {{box(1, 1), box(30, 30)}, 600, 400}, {{box(2, 2)}, 300, 500}, {{box(3, 3)}, 1600, 800}};
    ASSERT_TRUE(addImportedPagesWin(pages, false));
    ASSERT_EQ(doc->layouts().size(), 4u);
    // The first page's layout stays current, showing its sheet.
    EXPECT_EQ(doc->activeLayout(), 1);
    EXPECT_EQ(gCurLayout.get(), 1);
    const auto& second = doc->layouts()[1].annotsList();
    ASSERT_EQ(second.size(), 2u);
    // Page 1 brings two objects, which get one common group so that they move together; the single
    // object of page 2 gets none.
    ASSERT_TRUE(second[0].groupId);
    EXPECT_EQ(second[0].groupId, second[1].groupId);
    EXPECT_EQ(doc->layouts()[0].annotsList().size(), 1u);
    EXPECT_EQ(doc->layouts()[2].annotsList().size(), 1u);
    EXPECT_FALSE(doc->layouts()[2].annotsList()[0].groupId);
    EXPECT_TRUE(doc->activePage().selSetList().empty());
    // Without orienting, the wide page is fitted into the portrait paper.
    EXPECT_EQ(doc->layouts()[3].paper, "794x1123");
    // The width decides: 794 / 1600 is 49.6 percent, rounded down to 49 so that the page does not
    // run over the paper.
    EXPECT_EQ(doc->layouts()[3].printScale, 49);
    EXPECT_EQ(gSheetW.get(), layoutSheetPixelSize(doc->layouts()[1].paper, doc->layouts()[1].printScale).first);

    // The whole import is one undo step: the two added layouts and the objects in layout 1 go
    // together, and nothing is left to undo.
    ASSERT_TRUE(doc->undo());
    EXPECT_EQ(doc->layouts().size(), 2u);
    EXPECT_EQ(doc->activeLayout(), 1);
    EXPECT_TRUE(doc->layouts()[1].annotsList().empty());
    EXPECT_FALSE(doc->canUndo());
}

// A wide page turns the paper to landscape and a tall one to portrait, replacing the size and
// scale the layout had before.
TEST_F(DroppedFilesTest, OrientedPagesTurnEachPaperToTheirPage) {
    Layout a;
    a.paper = "794x1123";
    a.printScale = 50;
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{a}, 0);
    gLayoutDoc = doc;
    ASSERT_TRUE(addImportedPagesWin({{{box(1, 1)}, 960, 540}, {{box(2, 2)}, 1500, 2000}}, true));
    ASSERT_EQ(doc->layouts().size(), 2u);
    EXPECT_EQ(doc->layouts()[0].paper, "1123x794");
    // 1123 / 960 and 794 / 540 are both above 1, but the scale stops at 100: a small page is not
    // enlarged.
    EXPECT_EQ(doc->layouts()[0].printScale, 100);
    EXPECT_EQ(doc->layouts()[1].paper, "794x1123");
    // The smaller ratio counts: 794 / 1500 is 52.9 percent against 56.1 for the height, rounded
    // down to 52.
    EXPECT_EQ(doc->layouts()[1].printScale, 52);
}

TEST_F(DroppedFilesTest, NoPagesOrNoLayoutDocumentPlaceNothing) {
    auto doc = shell_test::openPage({}, {});
    EXPECT_FALSE(addImportedPagesWin({}, true));
    // An import without pages must not leave an empty undo step behind.
    EXPECT_FALSE(doc->canUndo());
    gLayoutDoc = nullptr;
    EXPECT_FALSE(addImportedPagesWin({{{box(1, 1)}, 10, 10}}, false));
}

}  // namespace
