#pragma once
// Printing layouts: the print command with its dialog, the page loop both
// print paths share, and a dialog-free print into a PDF file. Each layout is
// one page; its sheet (paper at print scale) fills a physical sheet of the
// layout's own paper, drawn from the printable area's corner. Current
// document, UI thread; the calls block until the job has been spooled.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Win32.h"

// The print dialog, then every layout (allLayouts) or the current one; a page
// range chosen in the dialog keeps only those pages. Cancel prints nothing.
// Failures are not reported to the user.
void printLayoutWin(HWND owner, bool allLayouts);

// Prints the layouts of the page list (indices into the document's layouts,
// in list order; out-of-range ones skipped) on a printer DC with an open
// document. devMode is the dialog's whole device mode (public part and
// driver bytes; all zero when there was none): each page sets its layout's
// paper as a user size in a copy of it. The active layout is switched per
// page and restored. True when at least one page was ended.
bool printLayoutPagesWin(HDC dc, const std::vector<uint8_t>& devMode, const std::vector<int64_t>& pages);

// The page loop into a PDF file (UTF-8 path) through the print-to-PDF
// printer, the first valid layout's paper in portrait. False without a layout
// document, without a valid index, or when no page could be printed.
bool printTestPageWin(const std::vector<int64_t>& pages, const std::string& outputPath);

// A design-pixel length (96 per inch) in tenths of a millimetre, rounded, as
// the device mode's paper fields hold it (1 … 32767).
short designPxToTenthsMmWin(double designPx);
