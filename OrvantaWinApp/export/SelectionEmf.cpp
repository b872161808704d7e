/*
 * Records the selection into an in-memory enhanced metafile. The page comes from
 * selectionPdfPageWin, its size gives the frame, and the drawing goes through the printer sink at
 * one unit per design pixel.
 */
#include "OrvantaWinApp/export/SelectionEmf.h"

#include <cmath>
#include <limits>
#include <memory>

#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/GdiPrinterSink.h"
#include "OrvantaWinApp/export/SelectionPdf.h"
#include "VeziDova/text/AnnotFontResolver.h"

// 96 px is one inch and gives 2540; 1 px gives 26.46, rounded to 26.
std::optional<RECT> selectionEmfFrameWin(int64_t width, int64_t height) {
    const double w = std::round(static_cast<double>(width) / 96.0 * 2540.0);
    const double h = std::round(static_cast<double>(height) / 96.0 * 2540.0);
    constexpr double kMax = std::numeric_limits<LONG>::max();
    if (!(w >= 1) || !(h >= 1) || w > kMax || h > kMax) return std::nullopt;
    return RECT{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
}

HENHMETAFILE buildSelectionEMFWin() {
    // The same page as the selection PDF: its renders refreshed, its bounds
    // widened by the plots' measured ink.
    const std::optional<SelectionPdfPageWin> page = selectionPdfPageWin();
    if (!page) return nullptr;
    const std::optional<RECT> frame = selectionEmfFrameWin(page->width, page->height);
    if (!frame) return nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateEnhMetaFileW(screen, nullptr, &*frame, nullptr);
    if (!dc) {
        ReleaseDC(nullptr, screen);
        return nullptr;
    }
    const double pageHeight = static_cast<double>(page->height);
    // The sink is destroyed at the end of this block, before the metafile DC is closed.
    if (std::unique_ptr<GDIPrinterSink> sink = GDIPrinterSink::init(dc, pageHeight, AnnotFontResolver::shared(), true)) {
        sink->setPageScale(1, 1);
        renderLayoutPageForExportWin(*sink, pageHeight, page->layout, page->bounds, false, 1.0, std::nullopt,
                                     [] { return false; });
    }
    // Also reached without a sink, because closing is what ends the metafile DC; the caller frees
    // the handle it returns.
    const HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    ReleaseDC(nullptr, screen);
    return metafile;
}
