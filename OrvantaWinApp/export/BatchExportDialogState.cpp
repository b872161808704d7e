#include "OrvantaWinApp/export/BatchExportDialogState.h"

#include "base/Utf.h"

BatchExportDialogState::BatchExportDialogState(BatchExportFormatWin format)
    : format(format), control(ExportJobControl::make()) {}

void BatchExportDialogState::setStatusText(std::string text) {
    statusText_ = std::move(text);
    if (!statusLabel) return;
    const std::u16string wide = base::utf8ToUtf16(statusText_);
    SetWindowTextW(*statusLabel, wide.c_str());
}

void setStatusTextWin(std::string text) {
    if (const std::shared_ptr<BatchExportDialogState> state = gCurrentBatchExportWin)
        state->setStatusText(std::move(text));
}
