// ctest-labels: shell
// The print dialog as a recorded request, printer DCs drawing PDF pages of
// their device mode's paper, and documents handed to `lp` as arguments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "base/FileIO.h"
#include "native/QVCanvas.h"
#include "platform/HeadlessDriver.h"
#include "testsupport/ScratchDir.h"

using platform::HeadlessDriver;
using platform::ModalKind;

namespace {

// The MediaBox sizes (points) of the PDF's pages, in file order.
std::vector<std::pair<double, double>> mediaBoxes(const std::filesystem::path& pdf) {
    std::vector<std::pair<double, double>> out;
    const auto bytes = base::readFile(pdf);
    if (!bytes) return out;
    static const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
    for (std::sregex_iterator it(bytes->begin(), bytes->end(), box), end; it != end; ++it)
        out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
    return out;
}

DEVMODEW userPaper(short widthTenths, short lengthTenths, short orientation = DMORIENT_PORTRAIT) {
    DEVMODEW dm;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    dm.dmOrientation = orientation;
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmPaperWidth = widthTenths;
    dm.dmPaperLength = lengthTenths;
    return dm;
}

// PATH and TMPDIR pointed at a scratch folder for the test's life.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class PrinterDCTest : public ::testing::Test {
protected:
    void SetUp() override { qvGdiplusStartup(); }
    // A stand-in for CUPS' lp: writes its arguments one a line to args.txt,
    // copies the file it was given (the last argument) to got.pdf and exits
    // with `status`.
    void installFakeLp(int status) {
        const auto script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                            (dir / "args.txt").string() + "'\nfor last in \"$@\"; do :; done\n/bin/cp \"$last\" '" +
                            (dir / "got.pdf").string() + "'\nexit " + std::to_string(status) + "\n";
        const auto path = dir.write("bin/lp", script);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::vector<std::string> lpArgs() const {
        std::vector<std::string> out;
        std::ifstream in(dir / "args.txt");
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    size_t spoolFilesLeft() const {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir / "tmp"))
            if (e.path().filename().string().rfind("orvanta-print-", 0) == 0) ++n;
        return n;
    }
    // One page drawn with a filled square through the native canvas.
    static bool printOnePage(HDC hdc) {
        if (StartPage(hdc) <= 0) return false;
        if (QVCanvasTarget* t = platform::canvasTargetOfDC(hdc))
            if (QVGraphics* g = qvGdipGraphicsFromHDC(t)) {
                QVPath* p = qvGdipPathCreate();
                qvGdipPathMoveTo(p, 100, 100);
                qvGdipPathLineTo(p, 100, 100, 700, 100);
                qvGdipPathLineTo(p, 700, 100, 700, 700);
                qvGdipPathClose(p);
                qvGdipPathFill(g, p, 0xFFFF0000u, 1);
                qvGdipPathDelete(p);
                qvGdipGraphicsFree(g);
            }
        return EndPage(hdc) > 0;
    }

    HeadlessDriver driver;
    testsupport::ScratchDir dir{"print"};
};

}  // namespace

TEST_F(PrinterDCTest, CancelledDialogGivesNothingAndIsRecorded) {
    PRINTDLGW pd;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    pd.nMinPage = 1;
    pd.nMaxPage = 3;
    pd.nCopies = 1;
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(pd.hDC, nullptr);
    EXPECT_EQ(pd.hDevMode, nullptr);
    EXPECT_EQ(pd.hDevNames, nullptr);
    const auto rec = driver.requests();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].request.kind, ModalKind::print);
    EXPECT_EQ(rec[0].request.flags, pd.Flags);
    EXPECT_EQ(rec[0].request.maxPage, 3);

    // A page range outside the dialog's is not an answer: cancelled as well.
    driver.answerPrint(u"Office", 1, std::pair{2, 5});
    EXPECT_FALSE(PrintDlgW(&pd));
    EXPECT_EQ(pd.hDC, nullptr);

    PRINTDLGW wrong;
    wrong.lStructSize = 64;
    EXPECT_FALSE(PrintDlgW(&wrong));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(PrinterDCTest, AnsweredDialogReturnsPrinterModeNamesAndDC) {
    for (const bool devModeCopies : {true, false}) {
        SCOPED_TRACE(devModeCopies);
        driver.answerPrint(u"Office Laser", 3, std::pair{2, 3});
        PRINTDLGW pd;
        pd.Flags = PD_RETURNDC | (devModeCopies ? PD_USEDEVMODECOPIESANDCOLLATE : 0);
        pd.nMinPage = 1;
        pd.nMaxPage = 4;
        ASSERT_TRUE(PrintDlgW(&pd));
        EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
        EXPECT_EQ(pd.nFromPage, 2);
        EXPECT_EQ(pd.nToPage, 3);
        EXPECT_EQ(pd.nCopies, devModeCopies ? 1 : 3);
        ASSERT_NE(pd.hDevMode, nullptr);
        ASSERT_GE(GlobalSize(pd.hDevMode), sizeof(DEVMODEW));
        const auto* dm = static_cast<const DEVMODEW*>(GlobalLock(pd.hDevMode));
        EXPECT_EQ(std::u16string(dm->dmDeviceName), u"Office Laser");
        EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
        EXPECT_EQ(dm->dmCopies, devModeCopies ? 3 : 1);
        GlobalUnlock(pd.hDevMode);
        ASSERT_NE(pd.hDevNames, nullptr);
        const auto* dn = static_cast<const DEVNAMES*>(GlobalLock(pd.hDevNames));
        const auto* chars = reinterpret_cast<const char16_t*>(dn);
        EXPECT_EQ(std::u16string(chars + dn->wDriverOffset), u"winspool");
        EXPECT_EQ(std::u16string(chars + dn->wDeviceOffset), u"Office Laser");
        GlobalUnlock(pd.hDevNames);
        ASSERT_NE(pd.hDC, nullptr);
        // A4 portrait at 600 dpi unless the device mode says otherwise.
        EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 600);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALWIDTH), 4961);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALHEIGHT), 7016);
        EXPECT_EQ(GetDeviceCaps(pd.hDC, PHYSICALOFFSETX), 0);
        EXPECT_TRUE(DeleteDC(pd.hDC));
        EXPECT_EQ(GlobalFree(pd.hDevMode), nullptr);
        EXPECT_EQ(GlobalFree(pd.hDevNames), nullptr);
    }
}

TEST_F(PrinterDCTest, PagesFollowTheDeviceModeAtEachReset) {
    const DEVMODEW a4 = userPaper(2101, 2971);
    HDC hdc = CreateDCW(u"WINSPOOL", platform::kPrintToPdfPrinter, nullptr, &a4);
    ASSERT_NE(hdc, nullptr);
    EXPECT_EQ(GetDeviceCaps(hdc, HORZRES), 4963);  // 210.1 mm at 600 dpi
    const auto out = dir / "two.pdf";
    const std::u16string outPath = out.u16string();
    DOCINFOW di;
    di.lpszDocName = u"Two pages";
    di.lpszOutput = outPath.c_str();
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_TRUE(printOnePage(hdc));
    // Landscape: a user paper whose width exceeds its length, and a portrait
    // paper turned by the orientation.
    const DEVMODEW wide = userPaper(2971, 2101);
    ASSERT_EQ(ResetDCW(hdc, &wide), hdc);
    EXPECT_TRUE(printOnePage(hdc));
    const DEVMODEW turned = userPaper(1000, 2000, DMORIENT_LANDSCAPE);
    ASSERT_EQ(ResetDCW(hdc, &turned), hdc);
    EXPECT_EQ(GetDeviceCaps(hdc, PHYSICALWIDTH), 4724);
    EXPECT_TRUE(printOnePage(hdc));
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_TRUE(DeleteDC(hdc));

    const auto boxes = mediaBoxes(out);
    ASSERT_EQ(boxes.size(), 3u);
    const std::pair<double, double> want[] = {{595.56, 842.17}, {842.17, 595.56}, {566.93, 283.46}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(boxes[i].first, want[i].first, 0.01) << i;
        EXPECT_NEAR(boxes[i].second, want[i].second, 0.01) << i;
    }
}

TEST_F(PrinterDCTest, CallsOutOfOrderFailWithoutDamage) {
    HDC hdc = CreateDCW(u"WINSPOOL", platform::kPrintToPdfPrinter, nullptr, nullptr);
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di;
    di.lpszDocName = u"x";
    EXPECT_LE(StartPage(hdc), 0);
    EXPECT_LE(EndPage(hdc), 0);
    EXPECT_LE(EndDoc(hdc), 0);
    EXPECT_LE(StartDocW(hdc, &di), 0);  // the PDF device needs an output file
    const std::u16string missing = (dir / "no" / "such" / "a.pdf").u16string();
    di.lpszOutput = missing.c_str();
    EXPECT_LE(StartDocW(hdc, &di), 0);
    const std::u16string ok = (dir / "a.pdf").u16string();
    di.lpszOutput = ok.c_str();
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_LE(StartDocW(hdc, &di), 0);  // one document at a time
    ASSERT_GT(StartPage(hdc), 0);
    EXPECT_LE(StartPage(hdc), 0);
    const DEVMODEW a5 = userPaper(1480, 2100);
    EXPECT_EQ(ResetDCW(hdc, &a5), nullptr);  // not inside a page
    EXPECT_GT(EndPage(hdc), 0);
    const DEVMODEW zero{};
    EXPECT_EQ(ResetDCW(hdc, &zero), nullptr);
    EXPECT_GT(EndDoc(hdc), 0);
    EXPECT_EQ(mediaBoxes(dir / "a.pdf").size(), 1u);
    EXPECT_TRUE(DeleteDC(hdc));
    EXPECT_FALSE(DeleteDC(hdc));

    EXPECT_EQ(CreateDCW(u"DISPLAY", u"x", nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCW(u"WINSPOOL", u"", nullptr, nullptr), nullptr);
    HDC screen = GetDC(nullptr);
    EXPECT_LE(StartDocW(screen, &di), 0);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
    ReleaseDC(nullptr, screen);
}

TEST_F(PrinterDCTest, JobCommandKeepsEveryValueOneArgument) {
    EXPECT_EQ(platform::printJobCommand("Office; rm -rf ~", 2, "My $(doc)", "-f.pdf"),
              (std::vector<std::string>{"lp", "-d", "Office; rm -rf ~", "-n", "2", "-t", "My $(doc)", "--", "-f.pdf"}));
    EXPECT_EQ(platform::printJobCommand("p", 0, "", "/x.pdf")[4], "1");
}

TEST_F(PrinterDCTest, PrinterJobGoesToLpAndTheSpoolFileIsRemoved) {
    installFakeLp(0);
    std::filesystem::create_directories(dir / "tmp");
    ScopedEnv path("PATH", (dir / "bin").string());
    ScopedEnv tmp("TMPDIR", (dir / "tmp").string());
    DEVMODEW dm = userPaper(2100, 2970);
    dm.dmFields |= DM_COPIES;
    dm.dmCopies = 2;
    HDC hdc = CreateDCW(u"WINSPOOL", u"Office \"Laser\"; echo", nullptr, &dm);
    ASSERT_NE(hdc, nullptr);
    DOCINFOW di;
    di.lpszDocName = u"Orvanta Layout";
    ASSERT_GT(StartDocW(hdc, &di), 0);
    EXPECT_EQ(spoolFilesLeft(), 1u);
    EXPECT_TRUE(printOnePage(hdc));
    EXPECT_GT(EndDoc(hdc), 0);
    DeleteDC(hdc);
    const auto args = lpArgs();
    ASSERT_EQ(args.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.end() - 1),
              (std::vector<std::string>{"-d", "Office \"Laser\"; echo", "-n", "2", "-t", "Orvanta Layout", "--"}));
    EXPECT_EQ(mediaBoxes(dir / "got.pdf").size(), 1u);
    EXPECT_EQ(spoolFilesLeft(), 0u);
}

TEST_F(PrinterDCTest, RefusedOrMissingLpFailsCleanly) {
    std::filesystem::create_directories(dir / "tmp");
    ScopedEnv tmp("TMPDIR", (dir / "tmp").string());
    DOCINFOW di;
    di.lpszDocName = u"Orvanta Layout";
    {
        // No lp at all: the document does not start.
        ScopedEnv path("PATH", (dir / "tmp").string());
        HDC hdc = CreateDCW(u"WINSPOOL", u"Office", nullptr, nullptr);
        EXPECT_EQ(StartDocW(hdc, &di), SP_ERROR);
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        EXPECT_LE(StartPage(hdc), 0);
        DeleteDC(hdc);
    }
    {
        // lp refuses the job (an unknown printer): EndDoc fails, nothing stays behind.
        installFakeLp(1);
        ScopedEnv path("PATH", (dir / "bin").string());
        HDC hdc = CreateDCW(u"WINSPOOL", u"Nowhere", nullptr, nullptr);
        ASSERT_GT(StartDocW(hdc, &di), 0);
        EXPECT_TRUE(printOnePage(hdc));
        EXPECT_EQ(EndDoc(hdc), SP_ERROR);
        EXPECT_EQ(spoolFilesLeft(), 0u);
        // Deleting a DC with a document still open drops the spool file too.
        ASSERT_GT(StartDocW(hdc, &di), 0);
        EXPECT_EQ(spoolFilesLeft(), 1u);
        EXPECT_TRUE(DeleteDC(hdc));
        EXPECT_EQ(spoolFilesLeft(), 0u);
    }
}
