// Printing layouts: one page per layout on its own paper, the sheet at its
// print scale filling that paper, out-of-range pages skipped, the active
// layout restored, the dialog's cancel and page range, and the job handed to
// lp (a stand-in script here) or written to a PDF file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/LayoutToolbarCommands.h"
#include "OrvantaWinApp/export/Printing.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

namespace {

Annotation redRect(std::string id, double x, double y, double w, double h) {
    Annotation a;
    a.id = std::move(id);
    a.type = "rect";
    a.x = x;
    a.y = y;
    a.w = w;
    a.h = h;
    a.fillColor = "#ff0000";
    a.color = "none";
    return a;
}

Layout page(std::string paper, std::optional<double> printScale, std::vector<Annotation> annots) {
    Layout l;
    l.paper = std::move(paper);
    l.printScale = printScale;
    l.annots = SharedList<Annotation>(std::move(annots));
    return l;
}

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};

// The printed pages as our importer reads them back: size in points and the
// boxes of the red objects on each.
struct PrintedPage {
    double width = 0;
    double height = 0;
    std::vector<Box> red;
};

std::vector<PrintedPage> readBack(const std::filesystem::path& pdf) {
    std::vector<PrintedPage> out;
    const auto bytes = base::readFile(pdf);
    if (!bytes) return out;
    for (const OrvPDFPageResult& p : OrvPDFImport::importAllPages(PDFBytes::copyOf(*bytes))) {
        PrintedPage page{p.width, p.height, {}};
        for (const Annotation& a : p.annots) {
            if (a.fillColor.value_or("") != "#ff0000" && a.fillColor.value_or("") != "#FF0000") continue;
            if (a.w) {
                page.red.push_back({a.x.value_or(0), a.y.value_or(0), *a.w, a.h.value_or(0)});
            } else if (a.points && !a.points->empty()) {
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                for (const auto& q : *a.points) {
                    if (q.size() < 2) continue;
                    x0 = std::min(x0, q[0]);
                    y0 = std::min(y0, q[1]);
                    x1 = std::max(x1, q[0]);
                    y1 = std::max(y1, q[1]);
                }
                page.red.push_back({x0, y0, x1 - x0, y1 - y0});
            }
        }
        out.push_back(std::move(page));
    }
    return out;
}

class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (old_) setenv("PATH", old_->c_str(), 1);
        else unsetenv("PATH");
    }

private:
    std::optional<std::string> old_;
};

class PrintingTest : public shell_test::WithA4Sheet {
protected:
    void SetUp() override {
        shell_test::WithA4Sheet::SetUp();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PrintingTestLayout";
        RegisterClassW(&wc);
        gLayoutHwnd = CreateWindowExW(0, u"PrintingTestLayout", u"", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
        // A4 portrait at 100 %, A4 landscape at 50 %, A4 portrait again; the
        // landscape one is active.
        doc = std::make_shared<LayoutDoc>(
            std::vector<Layout>{page("794x1123", 100, {redRect("a", 100, 100, 200, 100)}),
                                page("1123x794", 50, {redRect("b", 200, 100, 400, 200)}),
                                page("794x1123", std::nullopt, {})},
            1);
        gLayoutDoc = doc;
        gCurLayout = 1;
    }
    // Stands in for lp: keeps its arguments and a copy of the job's file.
    void installFakeLp() {
        const auto script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                            (dir / "args.txt").string() + "'\nfor last in \"$@\"; do :; done\n/bin/cp \"$last\" '" +
                            (dir / "job.pdf").string() + "'\n";
        std::filesystem::permissions(dir.write("bin/lp", script), std::filesystem::perms::owner_all);
    }
    std::vector<std::string> lpArgs() const {
        std::vector<std::string> out;
        std::ifstream in(dir / "args.txt");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    platform::HeadlessDriver driver;
    testsupport::ScratchDir dir{"printing"};
    std::shared_ptr<LayoutDoc> doc;
};

constexpr double kA4W = 2101 / 254.0 * 72;  // 794 design pixels in whole tenths of a millimetre
constexpr double kA4H = 2971 / 254.0 * 72;

}  // namespace

TEST_F(PrintingTest, EachLayoutIsOnePageOfItsPaperWithTheSheetFillingIt) {
    const auto out = dir / "test.pdf";
    // Indices past the end and below 0 are skipped.
    ASSERT_TRUE(printTestPageWin({0, 3, 1, -1, 2}, out.string()));
    EXPECT_EQ(gCurLayout.get(), 1);
    EXPECT_EQ(doc->activeLayout(), 1);
    const auto pages = readBack(out);
    ASSERT_EQ(pages.size(), 3u);
    const std::pair<double, double> sizes[] = {{kA4W, kA4H}, {kA4H, kA4W}, {kA4W, kA4H}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pages[i].width, sizes[i].first, 0.05) << i;
        EXPECT_NEAR(pages[i].height, sizes[i].second, 0.05) << i;
    }
    // 100 %: one design pixel is 1/96 inch, from the page's top-left corner.
    ASSERT_EQ(pages[0].red.size(), 1u);
    EXPECT_NEAR(pages[0].red[0].x, 75, 0.5);
    EXPECT_NEAR(pages[0].red[0].y, 75, 0.5);
    EXPECT_NEAR(pages[0].red[0].w, 150, 0.5);
    EXPECT_NEAR(pages[0].red[0].h, 75, 0.5);
    // 50 %: the sheet is twice the paper in design pixels and prints at half size.
    ASSERT_EQ(pages[1].red.size(), 1u);
    EXPECT_NEAR(pages[1].red[0].x, 75, 0.5);
    EXPECT_NEAR(pages[1].red[0].y, 37.5, 0.5);
    EXPECT_NEAR(pages[1].red[0].w, 150, 0.5);
    EXPECT_NEAR(pages[1].red[0].h, 75, 0.5);
    EXPECT_TRUE(pages[2].red.empty());
}

TEST_F(PrintingTest, NothingValidToPrintIsFalse) {
    const auto out = dir / "none.pdf";
    EXPECT_FALSE(printTestPageWin({-1, 3}, out.string()));
    EXPECT_FALSE(printTestPageWin({}, out.string()));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(printTestPageWin({0}, (dir / "no" / "such" / "x.pdf").string()));
    // A DC without an open document starts no page: false, active layout back.
    HDC dc = CreateDCW(u"WINSPOOL", u"Microsoft Print to PDF", nullptr, nullptr);
    std::vector<uint8_t> mode(sizeof(DEVMODEW), 0);
    reinterpret_cast<DEVMODEW*>(mode.data())->dmSize = sizeof(DEVMODEW);
    EXPECT_FALSE(printLayoutPagesWin(dc, mode, {0, 2}));
    EXPECT_EQ(gCurLayout.get(), 1);
    DeleteDC(dc);
    gLayoutDoc = nullptr;
    EXPECT_FALSE(printTestPageWin({0}, out.string()));
}

TEST_F(PrintingTest, PaperFieldsAreTenthsOfAMillimetre) {
    EXPECT_EQ(designPxToTenthsMmWin(794), 2101);
    EXPECT_EQ(designPxToTenthsMmWin(1123), 2971);
    EXPECT_EQ(designPxToTenthsMmWin(1e9), 32767);
    EXPECT_EQ(designPxToTenthsMmWin(0), 1);
}

TEST_F(PrintingTest, CancelledDialogPrintsNothing) {
    installFakeLp();
    ScopedPath path((dir / "bin").string());
    printLayoutWin(gLayoutHwnd, true);
    const auto rec = driver.requests();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].request.kind, platform::ModalKind::print);
    EXPECT_EQ(rec[0].request.owner, gLayoutHwnd.get());
    EXPECT_EQ(rec[0].request.flags, 0x140184u);
    EXPECT_EQ(rec[0].request.minPage, 1);
    EXPECT_EQ(rec[0].request.maxPage, 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "args.txt"));
    EXPECT_EQ(gCurLayout.get(), 1);
}

TEST_F(PrintingTest, DialogPrintGoesToThePrinterWithinTheChosenRange) {
    installFakeLp();
    ScopedPath path((dir / "bin").string());
    driver.answerPrint(u"Office", 2, std::pair{2, 3});
    printLayoutWin(gLayoutHwnd, true);
    const auto args = lpArgs();
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(args[1], "Office");
    EXPECT_EQ(args[3], "2");
    EXPECT_EQ(args[5], "Orvanta Layout");
    auto pages = readBack(dir / "job.pdf");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NEAR(pages[0].width, kA4H, 0.05);  // the second layout, landscape
    EXPECT_NEAR(pages[1].width, kA4W, 0.05);
    EXPECT_EQ(gCurLayout.get(), 1);

    // The toolbar's "print current" prints the active layout only.
    driver.answerPrint(u"Office");
    ASSERT_TRUE(layoutToolbarCommandWin("ltb:printcurrent"));
    pages = readBack(dir / "job.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].width, kA4H, 0.05);
    ASSERT_EQ(pages[0].red.size(), 1u);
    EXPECT_NEAR(pages[0].red[0].y, 37.5, 0.5);
}
