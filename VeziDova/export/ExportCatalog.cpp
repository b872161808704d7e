/*
 * Holds the fixed resolution menus and the progress and cancel state of an export job. The lock
 * guards only the cancel flag, which cancel sets and report reads before it calls the handler.
 */
#include "VeziDova/export/ExportCatalog.h"

#include <cmath>

namespace ExportCatalog {

const std::vector<int>& pdfPointCloudDpiChoices() {
    static const std::vector<int> choices = {72, 144, 200, 300, 600};
    return choices;
}

const std::vector<int>& pngDpiChoices() {
    static const std::vector<int> choices = {72, 144, 300, 600};
    return choices;
}

}  // namespace ExportCatalog

std::shared_ptr<ExportJobControl> ExportJobControl::make(ProgressHandler handler) {
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<ExportJobControl>(new ExportJobControl(std::move(handler)));
}

void ExportJobControl::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool ExportJobControl::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool ExportJobControl::report(double fraction, const std::string& text) {
    bool cancelled;
    {
        std::lock_guard guard(lock_);
        // Copied under the lock for use after it. A cancel that lands after this copy still lets
        // this one report through and return true; the next call returns false.
        cancelled = cancelled_;
    }
    if (cancelled) return false;
    if (progressHandler_) {
        // NaN fails both comparisons and would reach the handler unchanged without its own test.
        // 1.2 becomes 1 and -0.1 becomes 0.
        double clamped = std::isnan(fraction) || fraction < 0 ? 0.0 : (fraction > 1 ? 1.0 : fraction);
        progressHandler_(clamped, text);
    }
    return true;
}
