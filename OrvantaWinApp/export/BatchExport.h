#pragma once
// The batch export of layouts: a small modal dialog with one check box per
// layout that writes the checked ones in one run as one multi-page PDF, one
// Illustrator file (the PDF's bytes under ".ai"), one PowerPoint file or one
// PNG per layout. A run exports one layout per step; each step is a one-shot
// timer of the dialog, so painting, the cancel button and the close box are
// handled between layouts. A successful run closes the dialog; a cancelled
// or failed one leaves it open with a message. The same job runs without a
// window for scripted runs, which call the steps themselves. Current
// document, UI thread; at most one batch exists at a time
// (gCurrentBatchExportWin).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvantaWinApp/export/BatchExportDialogState.h"
#include "platform/Win32.h"

class VectorDrawSink;
struct Layout;
struct PDFPageGeometry;

// Control ids: the close / cancel button, the export button, and the check
// box of layout i at kBatchExportCheckboxBaseWin + i.
inline constexpr int kBatchExportCloseIdWin = 9310;
inline constexpr int kBatchExportStartIdWin = 9311;
inline constexpr int kBatchExportCheckboxBaseWin = 9400;
// One step of the job, when posted to the dialog (both parameters 0).
inline constexpr UINT kMsgBatchExportStepWin = WM_APP + 7;
// The dialog's one-shot timer that runs the next step.
inline constexpr UINT_PTR kBatchExportStepTimerWin = 1;

// Where the dialog's controls sit (client coordinates) and how large its
// window is, for a document of `layouts` layouts at the given UI DPI (below
// 1 counts as 96). Every length is (k × dpi) / 96, truncated.
struct BatchExportDialogMetricsWin {
    int windowWidth = 0;
    int windowHeight = 0;  // counts at most 14 rows of check boxes
    RECT prompt{};
    RECT firstCheckbox{};
    int checkboxStep = 0;  // rows of check boxes lie this far apart
    RECT exportButton{};
    RECT closeButton{};
    RECT statusLine{};
};
BatchExportDialogMetricsWin batchExportDialogMetricsWin(int dpi, int64_t layouts);

// The progress bar's track and its filled part in a client rectangle at the
// given UI DPI; the fill is empty below a visible width.
struct BatchExportProgressRectsWin {
    RECT track{};
    std::optional<RECT> fill;
};
BatchExportProgressRectsWin batchExportProgressRectsWin(const RECT& client, int dpi, double fraction);

// The file name of layout `index` in a PNG folder at the DPI: its name (or
// "Layout" and index + 1 when it has none or an empty one) with every run of
// characters other than ASCII letters, digits, '_' and '-' made one '_',
// then "_<dpi>dpi.png".
std::string batchPngFileNameWin(const std::optional<std::string>& layoutName, int64_t index, double dpi);

// Opens the dialog over the owner and returns when it has ended. Nothing
// without a layout document or a layout.
void showBatchExportDialogWin(HWND owner, BatchExportFormatWin format);

// The two halves of showBatchExportDialogWin: the dialog made, shown with the
// owner disabled and made the current batch (null when it cannot be);
// then its message loop until the batch ends, the owner enabled again.
HWND openBatchExportDialogWin(HWND owner, BatchExportFormatWin format);
void runBatchExportDialogLoopWin(HWND owner, HWND dialog);

LRESULT batchExportDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The export button: asks for the destination of the checked layouts and
// starts the job.
void startBatchExportWin();
// The close / cancel button and the close box: cancels a running job,
// otherwise closes the dialog.
void cancelOrCloseBatchExportWin();

// Prepares the job of the state over the layout indices (ascending).
void beginBatchExportJobWin(BatchExportDialogState& state, const std::vector<int64_t>& indices);
// Exports the next layout of the current job, or ends the job.
void runBatchExportStepWin();
// Ends the current job: the layout active before is active again; then the
// output is written and the dialog closed, or the dialog shows why not.
void finishBatchExportWin(bool cancelled);

void paintBatchExportProgressWin(HWND hwnd);

// One page of a batch PDF: the layout's page as the PDF export draws it,
// the drawing stopping when the job is cancelled.
void drawBatchPdfPageWin(VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry,
                         const ExportJobControl& control);

// A job without a window: a state of the format with the PNG destinations,
// its job begun over the indices and made the current batch. Nothing is
// scheduled: the caller runs runBatchExportStepWin once per index and once
// more to finish (setting finalSavePath first for a PDF, Illustrator or
// PowerPoint file).
std::shared_ptr<BatchExportDialogState> makeHeadlessBatchExportWin(BatchExportFormatWin format,
                                                                   const std::vector<int64_t>& indices,
                                                                   const std::optional<std::string>& pngFolder,
                                                                   const std::optional<std::string>& pngSingleSavePath);

// Lets the dialog's window class be registered again (tests start fresh
// window systems).
void resetBatchExportDialogForTestingWin();
