/*
 * Turns layouts into pages of a Windows print job. printLayoutWin gets its printer DC and device
 * mode from the print dialog, while printTestPageWin makes both itself for a PDF file. Both open
 * the document on the DC, pass a page list to printLayoutPagesWin and close the document
 * afterwards; the loop itself handles just pages. The loop makes one layout after another the
 * active one in the shared gLayoutDoc and gCurLayout, then goes back to the layout it found.
 */
#include "OrvantaWinApp/export/Printing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/GdiPrinterSink.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "base/Utf.h"

namespace {

// PD_RETURNDC makes the dialog hand over a DC, which printLayoutWin then owns. Copies and
// collation are left to the device mode, so the page loop draws a page once however many copies
// are wanted.
constexpr DWORD kPrintDialogFlags =
    PD_RETURNDC | PD_NOWARNING | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE;
static_assert(kPrintDialogFlags == 0x140184);

// The vector must already hold at least sizeof(DEVMODEW) bytes. A resize invalidates the
// reference, which is why devModeForPaper fetches it again after growing the vector.
DEVMODEW& modeOf(std::vector<uint8_t>& bytes) { return *reinterpret_cast<DEVMODEW*>(bytes.data()); }

// The dialog's device mode with the paper set as a user size.
std::vector<uint8_t> devModeForPaper(const std::vector<uint8_t>& dialogMode, CGSize paper) {
    std::vector<uint8_t> bytes = dialogMode;
    if (bytes.size() < sizeof(DEVMODEW)) bytes.resize(sizeof(DEVMODEW), 0);
    // The device reads dmSize + dmDriverExtra bytes: never let the record
    // claim more than it holds.
    const size_t claimed = size_t(modeOf(bytes).dmSize) + modeOf(bytes).dmDriverExtra;
    // With a record claiming 220 + 1000 bytes in a 220-byte vector, the vector grows to 1220 and
    // the tail is zero.
    if (claimed > bytes.size()) bytes.resize(claimed, 0);
    DEVMODEW& dm = modeOf(bytes);
    // The driver reads just the members flagged here; OR-ing keeps the flags of the dialog's other
    // choices.
    dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmPaperWidth = designPxToTenthsMmWin(paper.width);
    dm.dmPaperLength = designPxToTenthsMmWin(paper.height);
    return bytes;
}

int64_t layoutCount(const LayoutDoc& doc) { return static_cast<int64_t>(doc.layouts().size()); }

}  // namespace

// 794 px gives 794 / 96 × 254 = 2100.8, so 2101. Zero and negative lengths become 1, and lengths
// beyond the range of a short become 32767.
short designPxToTenthsMmWin(double designPx) {
    const double tenths = designPx / 96.0 * 254.0;
    // NaN would pass through clamp unchanged, and casting it to short is undefined. Infinity ends
    // here as well, as 1 and not as 32767.
    if (!std::isfinite(tenths)) return 1;
    return static_cast<short>(std::clamp(std::round(tenths), 1.0, 32767.0));
}

bool printLayoutPagesWin(HDC dc, const std::vector<uint8_t>& devMode, const std::vector<int64_t>& pages) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc || pages.empty()) return false;
    const int64_t remembered = gCurLayout.get();
    bool anyPageEnded = false;
    // Forces a ResetDCW for the first page whatever its paper; later pages need one just when
    // their paper size differs from lastPaper.
    bool needReset = true;
    CGSize lastPaper{0, 0};
    const std::shared_ptr<AnnotFontResolver> metrics = AnnotFontResolver::shared();
    for (const int64_t index : pages) {
        if (index < 0 || index >= layoutCount(*doc)) continue;
        // The layout is read through currentLayout() below, so it has to be the active one first.
        if (index != gCurLayout.get()) switchActiveLayoutWin(index, false);
        const Layout layout = doc->currentLayout();
        const CGRect page = SelectionExportGeometry::pageSizeAtPrintScale(layout.paper, layout.printScale);
        // Rounding up with a floor of 1 keeps the divisions for sx and sy away from zero.
        const double pageW = std::max(std::ceil(page.size.width), 1.0);
        const double pageH = std::max(std::ceil(page.size.height), 1.0);
        const CGSize paper = LayoutSheetGeom::sheetSize(layout.paper);
        if (needReset || paper.width != lastPaper.width || paper.height != lastPaper.height) {
            const std::vector<uint8_t> mode = devModeForPaper(devMode, paper);
            // On failure lastPaper and needReset stay as they were, so the next page compares
            // against the paper really set.
            if (!ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(mode.data()))) continue;
            lastPaper = paper;
        }
        // The paper has been set by now, so a page that fails to start does not force another
        // reset.
        if (StartPage(dc) <= 0) {
            needReset = false;
            continue;
        }
        // Read again for each page, after the reset that may have changed the DC.
        const double dpiX = GetDeviceCaps(dc, LOGPIXELSX);
        const double dpiY = GetDeviceCaps(dc, LOGPIXELSY);
        // A 794 px paper with a 1588 px page gives sx = 0.5. At 600 dpi that is 600 × 0.5 / 96 =
        // 3.125 device pixels per design pixel, and 1588 × 3.125 = 4962.5 is the paper's full
        // width.
        const double sx = paper.width / pageW;
        const double sy = paper.height / pageH;
        // The sink lives inside this block, so it is gone before EndPage. Without a sink the page
        // is still ended, blank.
        if (std::unique_ptr<GDIPrinterSink> sink = GDIPrinterSink::init(dc, pageH, metrics, false)) {
            sink->setPageScale(dpiX * sx / 96.0, dpiY * sy / 96.0);
            // Plots print from their cached renders: bring those of this
            // layout up to date first, since it may just have become active.
            refreshLayoutPlotsForExportWin(layout);
            // Plot rasters at 300 dpi of the printed size.
            renderLayoutPageForExportWin(*sink, pageH, layout,
                                         SelectionExportGeometry::Bounds{0, 0, page.size.width, page.size.height},
                                         true, 0.75 * sx, std::nullopt, [] { return false; });
        }
        if (EndPage(dc) > 0) anyPageEnded = true;
        needReset = false;
    }
    if (gCurLayout.get() != remembered) switchActiveLayoutWin(remembered, false);
    return anyPageEnded;
}

void printLayoutWin(HWND owner, bool allLayouts) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    std::vector<int64_t> pages;
    if (allLayouts)
        for (int64_t i = 0; i < layoutCount(*doc); ++i) pages.push_back(i);
    else
        pages.push_back(gCurLayout.get());

    PRINTDLGW pd;
    pd.lStructSize = sizeof(PRINTDLGW);
    pd.hwndOwner = owner;
    pd.Flags = kPrintDialogFlags;
    pd.nFromPage = 0;
    pd.nToPage = 0;
    pd.nMinPage = 1;
    pd.nMaxPage = static_cast<WORD>(std::clamp<int64_t>(static_cast<int64_t>(pages.size()), 1, 65535));
    pd.nCopies = 1;
    const BOOL chosen = PrintDlgW(&pd);
    if (chosen && pd.hDC) {
        // Stays all zero when the dialog gave no device mode, the lock failed or the block is
        // shorter than the public part.
        std::vector<uint8_t> mode(sizeof(DEVMODEW), 0);
        if (pd.hDevMode) {
            const SIZE_T size = GlobalSize(pd.hDevMode);
            if (const auto* p = static_cast<const uint8_t*>(GlobalLock(pd.hDevMode))) {
                if (size >= sizeof(DEVMODEW)) {
                    const auto* dm = reinterpret_cast<const DEVMODEW*>(p);
                    // The whole record as the driver sized it, never past the block.
                    const size_t whole = std::min<size_t>(size_t(dm->dmSize) + dm->dmDriverExtra, size);
                    // The maximum cannot read past the block, since size was checked to be at
                    // least sizeof(DEVMODEW).
                    mode.assign(p, p + std::max(whole, sizeof(DEVMODEW)));
                }
                GlobalUnlock(pd.hDevMode);
            }
        }
        // A page range chosen in the dialog keeps those pages of the list.
        if ((pd.Flags & PD_PAGENUMS) && pd.nFromPage >= 1 && pd.nFromPage <= pd.nToPage) {
            // Dialog pages count from 1 and include the last: 2 to 4 of five layouts gives from =
            // 1 and to = 4, the entries 1, 2 and 3. A range past the end, such as 7 to 9, gives an
            // empty list, for which the loop returns at once.
            const size_t from = std::min<size_t>(pd.nFromPage - 1, pages.size());
            const size_t to = std::min<size_t>(pd.nToPage, pages.size());
            pages = std::vector<int64_t>(pages.begin() + static_cast<std::ptrdiff_t>(from),
                                         pages.begin() + static_cast<std::ptrdiff_t>(to));
        }
        DOCINFOW info;
        info.cbSize = sizeof(DOCINFOW);
        info.lpszDocName = u"Orvanta Layout";
        if (StartDocW(pd.hDC, &info) > 0) {
            printLayoutPagesWin(pd.hDC, mode, pages);
            EndDoc(pd.hDC);
        }
        DeleteDC(pd.hDC);
    }
    // Outside the branch above, so that the dialog's memory is freed after a cancel too.
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
}

bool printTestPageWin(const std::vector<int64_t>& pages, const std::string& outputPath) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return false;
    const auto first = std::find_if(pages.begin(), pages.end(),
                                    [&](int64_t i) { return i >= 0 && i < layoutCount(*doc); });
    if (first == pages.end()) return false;
    // Read straight from the list, so the active layout need not change before the DC exists.
    const CGSize paper = LayoutSheetGeom::sheetSize(doc->layouts()[static_cast<size_t>(*first)].paper);
    DEVMODEW dm;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_USER;
    dm.dmPaperWidth = designPxToTenthsMmWin(paper.width);
    dm.dmPaperLength = designPxToTenthsMmWin(paper.height);
    HDC dc = CreateDCW(u"WINSPOOL", u"Microsoft Print to PDF", nullptr, &dm);
    if (!dc) return false;
    const std::u16string output = base::utf8ToUtf16(outputPath);
    DOCINFOW info;
    info.cbSize = sizeof(DOCINFOW);
    info.lpszDocName = u"Orvanta Print Test";
    // Names the target file for the spooler; the string behind it must live until StartDocW has
    // returned.
    info.lpszOutput = output.c_str();
    bool result = false;
    if (StartDocW(dc, &info) > 0) {
        std::vector<uint8_t> mode(sizeof(DEVMODEW));
        std::memcpy(mode.data(), &dm, sizeof dm);
        // EndDoc stands to the left of && below, so the document is closed even when no page was
        // printed.
        result = printLayoutPagesWin(dc, mode, pages);
        // Pages that never reached the file are no success either.
        result = EndDoc(dc) > 0 && result;
    }
    DeleteDC(dc);
    return result;
}
