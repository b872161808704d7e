#pragma once
// Putting outside files onto the page layout: PDF and Illustrator files and
// PowerPoint packages become layouts (the first page on the active layout,
// every further page on a new one), SVG drawings and raster images become
// objects on the active layout at a point. The core importers do the reading;
// this is where their results meet the document, and where progress and
// failure are told in the workspace window's status line. Each import leaves
// the document unchanged when it fails and is one undo step when it does not.
// UI thread, current document.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/model/JSONValue.h"

// Imports the pages of the PDF inside the bytes (data before or after it is
// left out) and shows the layout window. With a source name a diagnostic
// line names it on standard output. False when nothing was placed.
bool importPDFIntoLayoutWin(std::span<const uint8_t> bytes, const std::optional<std::string>& sourceName = std::nullopt);

// The whole file through importPDFIntoLayoutWin.
void importPDFFileWin(const std::string& path);

// An Illustrator file saved with PDF inside imports as a PDF; the old
// PostScript form and files of no known form are refused with advice.
void importIllustratorFileWin(const std::string& path);

// The slides of a PowerPoint package, each layout's paper turned to its slide.
void importPPTXIntoLayoutWin(const std::string& path);

// A picture of a PowerPoint package decoded through a temporary file in the
// user's temporary folder, removed again whatever the outcome. Nothing when
// it cannot be written or does not decode.
std::optional<RgbaImageData> pptxMediaDecodeWin(std::span<const uint8_t> bytes, std::string_view extension);

// An enhanced metafile picture of a PowerPoint package read by the metafile
// import: its objects in design pixels and the frame they were drawn for.
// Nothing when it is no metafile the import can walk. UI thread (the metafile
// import's state is process-wide).
std::optional<OrvPPTXImport::Drawing> pptxMetafileImportWin(std::span<const uint8_t> bytes);

// The objects of an SVG document on the active layout, their top-left corner
// at (x, y) in design pixels, shrunk to fit 420 × 420 and grouped.
void importSVGIntoLayoutWin(std::string_view bytes, double x, double y);

// Already imported SVG objects placed as importSVGIntoLayoutWin places them.
void placeSVGAnnotationsWin(std::vector<Annotation> objects, double x, double y);

// A raster image file as one selected image object with its top-left corner
// at (x, y) in design pixels, at its physical size when the file gives a real
// resolution.
void importImageIntoLayoutWin(const std::string& path, double x, double y);

// The recognition hook the PDF and PowerPoint importers get: performOcrWin
// while the document's gPdfImportOCR is on, none while it is off.
PDFTextRecogniser importTextRecogniserWin();

// One page of an importer's result dictionary: its "annots" (a list of
// object dictionaries), "width", "height" and "unitScale" (numbers). Nothing
// when one of them is missing or of another type.
std::optional<OrvPDFPageResult> decodeImportPageWin(JSONObject page);

// What the pages left out, in one report: an entry of the k-th page counts
// as page k + 1.
ImportReport importPagesReportWin(const std::vector<OrvPDFPageResult>& pages, int64_t firstPage = 1);

// Where the lines naming what a page import left out go, one call a line:
// the diagnostic output when none is set. The conversion tool shows them as
// its own warnings, also when the diagnostics are kept quiet.
void setImportReportLineSinkWin(std::function<void(const std::string&)> sink);

// The one page (counted from 0) that PDF and Illustrator imports take from
// here on, or every page (none, the default). The conversion tool chooses
// the page it writes, so that a long document is not converted whole to
// write one page of it.
void setImportedPageChoiceWin(std::optional<size_t> page);
std::optional<size_t> importedPageChoiceWin();

// The pages of the PDF in a file's bytes as the PDF import sees them; 0 when
// they do not open. The document opened to count them is kept for the next
// PDF import, which takes it when that import is of the same bytes instead of
// opening them again: the conversion tool counts the pages of a file before
// it imports one of them.
size_t openPDFForImportWin(std::span<const uint8_t> bytes);
// The same without waiting for the count: the document, kept likewise for the
// next import, counts its pages on a thread of its own while that import
// converts its page; nothing when the bytes do not open.
std::shared_ptr<const OrvPDFDocument> openPDFForImportAheadWin(std::span<const uint8_t> bytes);
// How a file's bytes reach the PDF document: read into memory, or mapped,
// which brings in only what the import looks at but raises SIGBUS in the
// process if the file is cut short meanwhile: for a run that handles that.
enum class PDFFileBytes { read, mapped };
// The same for the PDF or Illustrator file at path, read once: the next
// import of that file takes the document without reading the file again,
// unless something has written the file since.
std::shared_ptr<const OrvPDFDocument> openPDFFileForImportAheadWin(const std::string& path,
                                                                   PDFFileBytes bytes = PDFFileBytes::read);

// Imported pages as the layout document takes them: each page's objects
// moved to the origin and scaled by its unit scale, its sheet in design
// pixels rounded.
std::vector<PdfPageAnnots> placedImportPagesWin(std::vector<OrvPDFPageResult> pages);

// The embedded fonts of all pages in one dictionary; a name met again keeps
// the data of its first page.
PDFEmbeddedFonts mergedPageFontsWin(const std::vector<OrvPDFPageResult>& pages);

// The pages placed into the layout document (addImportedPagesWin); with
// paperFromPages each layout's paper is first turned to its page. The pages
// then hold their objects as the layouts do, sharing their storage.
bool addLayoutWin(std::vector<PdfPageAnnots>& pages, bool paperFromPages);
