#pragma once
// Export of layouts to PDF and Illustrator files: the process-wide export
// settings that the export menu edits, the PDF file of a list of layouts (one
// page each), the direct export commands with their save dialog, and the
// warning when there is nothing to export. Current document, UI thread; each
// command blocks until the file is written.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32.h"

class LayoutDoc;
class VectorDrawSink;
struct Layout;
struct PDFPageGeometry;

// Tick labels of PPTX plots as native text with superscript exponents.
inline bool exportAxisTicksAsText = true;
// Gates of PPTX plots as native shapes.
inline bool exportGatesAsShapes = true;

// The resolutions the export menu offers for point clouds of PDF pages and
// for PNG files.
const std::vector<double>& exportPointCloudDpiChoicesWin();
const std::vector<double>& exportPngDpiChoicesWin();

// The PDF file of the given layouts in the given order, one page each:
// indices outside the document's layouts are dropped, duplicates kept. Each
// page is drawn while its layout is the active one, and the layout active
// before is active again afterwards. Nothing without a layout document or a
// valid index, or when the writer gives nothing.
std::optional<std::vector<uint8_t>> buildPdfPackageWin(const std::vector<int64_t>& indices);

// buildPdfPackageWin handing the file to output page by page as it is made,
// so that only the page being drawn is held. False in the cases where
// buildPdfPackageWin gives nothing.
bool writePdfPackageWin(const std::vector<int64_t>& indices, const std::function<void(std::string_view)>& output);

// One layout's PDF page drawn into the sink in design pixels: the page of
// the geometry's bounds at its horizontal page scale, point clouds at
// exportPointCloudDpi. isCancelled is asked before each object.
void drawPdfPageContentWin(VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry,
                           const std::function<bool()>& isCancelled);

// The current layout, or all layouts, as a PDF or an Illustrator file (the
// same bytes under ".ai"): built first into a spool, then saved where the
// user says.
// Nothing to export is told as a warning; a cancelled dialog writes nothing;
// a failed write is told. Nothing without a layout document.
void exportPDFWin(HWND owner, bool allLayouts);
void exportIllustratorWin(HWND owner, bool allLayouts);

// A warning box over the owner captioned "<kind>書き出し".
void showExportWarningWin(HWND owner, const std::string& message, const std::string& kind);

// The indices that name layouts of the document, in the given order.
std::vector<int64_t> validLayoutIndicesWin(const LayoutDoc& doc, const std::vector<int64_t>& indices);
// The current layout's index, or every layout's in order.
std::vector<int64_t> exportLayoutIndicesWin(const LayoutDoc& doc, bool allLayouts);

// What an export file is: the kind in its messages ("PDF", "PPTX"), the
// save dialog's description and the extension.
struct ExportFileKindWin {
    const char* kind;
    const char* description;
    const char* ext;
};

// Saves an export built before the dialog opens where the user says, as
// "layout.<ext>": nothing built is told as a warning, a cancelled dialog
// writes nothing, a failed write is told.
void saveExportBytesWin(HWND owner, const std::optional<std::vector<uint8_t>>& bytes, const ExportFileKindWin& kind);

// An export file made before the save dialog opens, held in an unnamed
// temporary file instead of memory (gone when the spool is), so that a deck
// of many pictures never needs room for the whole file.
class ExportSpoolWin {
public:
    ExportSpoolWin();
    ~ExportSpoolWin();
    ExportSpoolWin(const ExportSpoolWin&) = delete;
    ExportSpoolWin& operator=(const ExportSpoolWin&) = delete;

    // Appends; a failed write leaves the spool not ok.
    void write(std::string_view bytes);
    // Whether the temporary file could be made and every write went in.
    bool ok() const { return file_ && !failed_; }
    uint64_t size() const { return size_; }
    // The bytes from the start, handed on in pieces; false when they cannot
    // be read back.
    bool copyTo(const std::function<void(std::string_view)>& write) const;

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    uint64_t size_ = 0;
};

// saveExportBytesWin for a spooled export: built is whether the builder gave
// a file (else the warning), and a spool that is not ok is told as a failed
// write without a dialog.
void saveExportSpoolWin(HWND owner, bool built, const ExportSpoolWin& spool, const ExportFileKindWin& kind);
