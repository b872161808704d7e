/*
 * Builds a PDF of one or all layouts and saves it to a file the user picks. Layout indices are
 * filtered against the document, and the package builder then calls back to prepare and draw the
 * pages. Preparing a page can switch the window's active layout, a state shared with the rest of
 * the program, so the layout active at the start is restored once the pages are finished. The
 * output is gathered in a temporary spool first, and the save dialog opens only after a successful
 * build.
 */
#include "OrvantaWinApp/export/LayoutExport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/workspace/FileDialogs.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "base/AppLocalization.h"
#include "VeziDova/export/ExportCatalog.h"
#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

std::vector<double> asDoubles(const std::vector<int>& values) { return {values.begin(), values.end()}; }

constexpr ExportFileKindWin kPdfExport{"PDF", "PDF Document", "pdf"};
// Illustrator export writes the same PDF bytes as the PDF export; only the texts and the extension
// differ.
constexpr ExportFileKindWin kIllustratorExport{"Illustrator", "Illustrator Document", "ai"};

void exportPdfBytes(HWND owner, bool allLayouts, const ExportFileKindWin& kind) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    ExportSpoolWin spool;
    // The result tells whether a document was built. Failed spool writes are not part of it; they
    // show up in spool.ok(), which the save step checks separately.
    const bool built = writePdfPackageWin(exportLayoutIndicesWin(*doc, allLayouts),
                                          [&spool](std::string_view bytes) { spool.write(bytes); });
    saveExportSpoolWin(owner, built, spool, kind);
}

// Thrown out of a spool's copy that cannot read its file back: the replacing
// write is abandoned and the target left as it was.
struct SpoolUnreadable {};

void showWriteFailedWin(HWND owner, const ExportFileKindWin& kind) {
    const std::u16string text = base::utf8ToUtf16(AppLocalization::lookup("ファイルを書き込めませんでした。"));
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::format("%@書き出し", std::string(kind.kind)));
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace

const std::vector<double>& exportPointCloudDpiChoicesWin() {
    // Converted once, on the first call, so the returned reference stays valid for later callers.
    static const std::vector<double> choices = asDoubles(ExportCatalog::pdfPointCloudDpiChoices());
    return choices;
}

const std::vector<double>& exportPngDpiChoicesWin() {
    static const std::vector<double> choices = asDoubles(ExportCatalog::pngDpiChoices());
    return choices;
}

namespace {

// The PDF of the layouts through writeDocument, the PDF package builder's
// call that suits the caller; nothing without a layout document or a valid
// index.
template <typename Write>
auto withPdfPages(const std::vector<int64_t>& indices, const Write& writeDocument)
    -> std::optional<decltype(writeDocument(std::vector<Layout>{}, PDFPackageBuilder::Host{}))> {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return std::nullopt;
    const std::vector<int64_t> valid = validLayoutIndicesWin(*doc, indices);
    if (valid.empty()) return std::nullopt;
    std::vector<Layout> layouts;
    layouts.reserve(valid.size());
    for (const int64_t index : valid) layouts.push_back(doc->layouts()[static_cast<size_t>(index)]);
    const int64_t remembered = gCurLayout.get();

    PDFPackageBuilder::Host host;
    host.preparePage = [&](const Layout& layout, int64_t pageIndex, const PDFPageGeometry&,
                           PDFPackageBuilder::ProgressRange) {
        // pageIndex counts the exported pages and is not a layout index. With five layouts, the
        // request {4, 9, 1} leaves valid as {4, 1}, so page 1 is layout 1.
        const int64_t index = valid[static_cast<size_t>(pageIndex)];
        // Switching is skipped when the layout is already active, as for an export of just the
        // current one.
        if (index != gCurLayout.get()) switchActiveLayoutWin(index, false);
        // Runs after the switch, so the plots are refreshed with the page's own layout active.
        refreshLayoutPlotsForExportWin(layout);
    };
    host.drawContent = [](VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry) {
        drawPdfPageContentWin(sink, layout, geometry, [] { return false; });
    };
    host.isCancelled = [] { return false; };
    host.finishAllPages = [&] {
        // Puts back the layout that was active before the first page, if the export moved away
        // from it.
        if (gCurLayout.get() != remembered) switchActiveLayoutWin(remembered, false);
    };
    return writeDocument(layouts, host);
}

}  // namespace

std::optional<std::vector<uint8_t>> buildPdfPackageWin(const std::vector<int64_t>& indices) {
    // The builder's own result is already optional, so value_or folds the two levels into one: no
    // valid layout and a failed build both come back as nothing.
    return withPdfPages(indices, [](const std::vector<Layout>& layouts, const PDFPackageBuilder::Host& host) {
               return PDFPackageBuilder::writeDocument(layouts, host);
           })
        .value_or(std::nullopt);
}

// Hands the document to output piece by piece instead of returning it whole. False also covers a
// missing layout document and a list without a valid index.
bool writePdfPackageWin(const std::vector<int64_t>& indices, const std::function<void(std::string_view)>& output) {
    return withPdfPages(indices, [&output](const std::vector<Layout>& layouts, const PDFPackageBuilder::Host& host) {
               return PDFPackageBuilder::writeDocument(layouts, host, output);
           })
        .value_or(false);
}

void drawPdfPageContentWin(VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry,
                           const std::function<bool()>& isCancelled) {
    // The height is rounded up to whole units and is at least 1: bounds from 10.5 to 852.1 span
    // 841.6 and give 842.
    const double pageHeight = std::max(1.0, std::ceil(geometry.bounds.B - geometry.bounds.T));
    renderLayoutPageForExportWin(sink, pageHeight, layout, geometry.bounds, false, geometry.pageScaleX,
                                 exportPointCloudDpi, isCancelled);
}

void exportPDFWin(HWND owner, bool allLayouts) { exportPdfBytes(owner, allLayouts, kPdfExport); }

void exportIllustratorWin(HWND owner, bool allLayouts) { exportPdfBytes(owner, allLayouts, kIllustratorExport); }

void showExportWarningWin(HWND owner, const std::string& message, const std::string& kind) {
    const std::u16string text = base::utf8ToUtf16(message);
    const std::u16string caption = base::utf8ToUtf16(AppLocalization::format("%@書き出し", kind));
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_ICONWARNING);
}

// Keeps the order and any duplicates of the request. With three layouts, {2, 2, 7, -1} becomes {2,
// 2}.
std::vector<int64_t> validLayoutIndicesWin(const LayoutDoc& doc, const std::vector<int64_t>& indices) {
    const int64_t n = static_cast<int64_t>(doc.layouts().size());
    std::vector<int64_t> valid;
    for (const int64_t index : indices)
        if (index >= 0 && index < n) valid.push_back(index);
    return valid;
}

std::vector<int64_t> exportLayoutIndicesWin(const LayoutDoc& doc, bool allLayouts) {
    // The current index is passed on unchecked; withPdfPages filters it through
    // validLayoutIndicesWin.
    if (!allLayouts) return {gCurLayout.get()};
    std::vector<int64_t> all(doc.layouts().size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int64_t>(i);
    return all;
}

void saveExportBytesWin(HWND owner, const std::optional<std::vector<uint8_t>>& bytes, const ExportFileKindWin& kind) {
    // Only a missing value counts as nothing to export; an empty vector would go on to the dialog.
    if (!bytes) {
        showExportWarningWin(owner, AppLocalization::lookup("エクスポートできる内容がありません"), kind.kind);
        return;
    }
    const std::string ext = kind.ext;
    const std::optional<std::string> path = saveDialogWithFilterWin(owner, "layout." + ext, kind.description, ext);
    // No path means no file was chosen, so the export ends without a message.
    if (!path) return;
    const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (base::writeFileAtomically(std::filesystem::path(*path), data)) return;
    showWriteFailedWin(owner, kind);
}

// tmpfile returns null when no temporary file can be made. Its file is removed automatically when
// closed, so the destructor needs no separate deletion.
ExportSpoolWin::ExportSpoolWin() : file_(std::tmpfile()) {}

ExportSpoolWin::~ExportSpoolWin() {
    if (file_) std::fclose(file_);
}

void ExportSpoolWin::write(std::string_view bytes) {
    if (!ok() || bytes.empty()) return;
    // A short write marks the spool as failed and leaves size_ alone, so size_ counts only the
    // pieces written in full.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        failed_ = true;
        return;
    }
    size_ += bytes.size();
}

// Feeds the spooled bytes to write in order. On a read error it returns false after earlier pieces
// may already have been delivered, so the receiver must be able to discard them.
bool ExportSpoolWin::copyTo(const std::function<void(std::string_view)>& write) const {
    // The stream was last written to, and C requires a flush or a seek before reading from it.
    if (!ok() || std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    std::vector<char> buffer(size_t{1} << 20);
    uint64_t left = size_;
    while (left > 0) {
        // Pieces are at most 1 MiB: 2500000 bytes go out as 1048576, 1048576 and 402848.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (std::fread(buffer.data(), 1, want, file_) != want) return false;
        write(std::string_view(buffer.data(), want));
        left -= want;
    }
    // Returns to the end so that a later write appends instead of overwriting the start.
    return std::fseek(file_, 0, SEEK_END) == 0;
}

void saveExportSpoolWin(HWND owner, bool built, const ExportSpoolWin& spool, const ExportFileKindWin& kind) {
    if (!built) {
        showExportWarningWin(owner, AppLocalization::lookup("エクスポートできる内容がありません"), kind.kind);
        return;
    }
    // A build can succeed while the spool has lost data, so this is checked before the user is
    // asked for a file name.
    if (!spool.ok()) {
        showWriteFailedWin(owner, kind);
        return;
    }
    const std::string ext = kind.ext;
    const std::optional<std::string> path = saveDialogWithFilterWin(owner, "layout." + ext, kind.description, ext);
    if (!path) return;
    bool wrote = false;
    try {
        wrote = base::writeFileAtomically(
            std::filesystem::path(*path),
            [&spool](const std::function<void(std::string_view)>& write) {
                // The write callback has no return value, so an exception is the way to stop the
                // replacing write from completing with partial data.
                if (!spool.copyTo(write)) throw SpoolUnreadable{};
            },
            nullptr);
    } catch (const SpoolUnreadable&) {
        // From here an unreadable spool is reported in the same way as a failed write. Other
        // exceptions are not caught.
        wrote = false;
    }
    if (!wrote) showWriteFailedWin(owner, kind);
}
