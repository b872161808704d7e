#pragma once
// Resolution choices of the export menu and the object an export job shares
// with the user interface that started it.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ExportCatalog {

// Raster resolutions of point clouds drawn into PDF output, in menu order.
const std::vector<int>& pdfPointCloudDpiChoices();
// Resolutions of PNG export, in menu order.
const std::vector<int>& pngDpiChoices();

inline constexpr int defaultPdfPointCloudDpi = 300;
inline constexpr int defaultPngDpi = 144;

}  // namespace ExportCatalog

// Progress and cancellation of one export job. The job reports from its own
// thread; the user interface cancels from another. A cancel is final.
class ExportJobControl {
public:
    using ProgressHandler = std::function<void(double fraction, const std::string& text)>;

    static std::shared_ptr<ExportJobControl> make(ProgressHandler handler = nullptr);

    void cancel();
    bool isCancelled() const;

    // Passes the progress to the handler (fraction clamped to 0…1, NaN as 0)
    // unless the job was cancelled. True while the job may go on. The handler
    // runs outside the lock, so it may cancel or ask without deadlock.
    bool report(double fraction, const std::string& text);

private:
    explicit ExportJobControl(ProgressHandler handler) : progressHandler_(std::move(handler)) {}

    mutable std::mutex lock_;
    bool cancelled_ = false;
    const ProgressHandler progressHandler_;
};
