#pragma once
// What one batch export of layouts needs while it runs: the dialog's
// controls, the job control that cancels it, the progress the dialog shows
// and the output being assembled. The export steps and the dialog own the
// behaviour; this record only keeps the status label in step with its text.
//
// The window handles are borrowed: the state never creates or destroys a
// window, and letting it go sends nothing and cancels nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/export/ExportCatalog.h"
#include "VeziDova/text/FontEmbedSource.h"
#include "platform/Win32.h"

class EmbeddedFontRegistry;
class PDFWriter;
class PptxSlideBuilder;

// The kinds of output of a batch export, in menu order.
enum class BatchExportFormatWin { pdf, ai, pptx, png };

class BatchExportDialogState {
public:
    explicit BatchExportDialogState(BatchExportFormatWin format);
    BatchExportDialogState(const BatchExportDialogState&) = delete;
    BatchExportDialogState& operator=(const BatchExportDialogState&) = delete;

    const BatchExportFormatWin format;
    std::optional<HWND> hwnd;
    std::vector<HWND> checkboxes;  // one per layout, in layout order
    std::optional<HWND> exportBtn;
    std::optional<HWND> cancelBtn;
    std::optional<HWND> statusLabel;
    // A cancelled control stays cancelled: each job begins with a new one.
    std::shared_ptr<ExportJobControl> control;
    double progressFraction = 0;
    bool running = false;
    std::optional<std::string> finalSavePath;
    std::shared_ptr<PDFWriter> pdfWriter;
    std::vector<int64_t> pdfFontIds;
    std::shared_ptr<EmbeddedFontRegistry> pdfFontEmbedder;
    std::optional<FontEmbedSource> pdfEmbedSource;
    int64_t pdfPagesId = 0;
    std::vector<int64_t> pdfPageIds;
    std::vector<std::shared_ptr<PptxSlideBuilder>> pptxSlides;
    std::map<std::string, std::vector<uint8_t>> pptxMedia;
    std::optional<std::string> pngFolder;
    std::optional<std::string> pngSingleSavePath;
    int64_t pngFilesWritten = 0;  // by the current PNG job
    std::vector<int64_t> pendingIndices;
    int64_t cursor = 0;
    int64_t originalActiveLayout = 0;

    const std::string& statusText() const { return statusText_; }
    // Keeps the text and, when there is a status label, shows it there at
    // once, even when the text is unchanged (the label may have been set
    // since the last assignment). Nothing else is redrawn.
    void setStatusText(std::string text);

private:
    std::string statusText_;
};

// The batch export under way: the open dialog's state, or that of a batch run
// without the dialog. UI thread only.
inline std::shared_ptr<BatchExportDialogState> gCurrentBatchExportWin;

// The status text of the batch export under way, as its setStatusText;
// nothing when there is none.
void setStatusTextWin(std::string text);
