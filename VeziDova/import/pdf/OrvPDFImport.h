#pragma once
// The door of the PDF importer: PDF files, and Illustrator files saved with
// PDF inside, opened and turned page by page into layout objects with the
// page's size, unit scale and the embedded font programs its text uses.
//
// Nothing here throws. A file that does not open gives no pages, and
// `OrvPDFImport::openFailure` tells why.

#include <algorithm>
#include <atomic>
#include <future>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFPageOCR.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/SharedList.h"
#include "base/Dispatch.h"
#include "base/SharedBytes.h"

// Font content id to the font program's bytes (shared by every page, and by
// the document and the text measurer that keep them, rather than copied).
using PDFEmbeddedFonts = std::map<std::string, base::SharedBytes>;

// One converted page: placeImportedPage's dictionary ("dropX", "dropY",
// "width", "height", "unitScale", "annots") and the fonts its text refers to.
struct OrvPDFPageDictionary {
    JSONObject entries;
    PDFEmbeddedFonts embeddedFonts;
};

// What an import hands back for one page: objects in page units (points from
// the displayed page's top-left corner, y downwards), to be scaled by
// `unitScale` and placed by the caller.
struct OrvPDFPageResult {
    // Each record is made where the layout keeps it: placing the page moves
    // the handles, not the records.
    SharedList<Annotation> annots;
    double width = 0;
    double height = 0;
    double unitScale = 4.0 / 3.0;
    PDFEmbeddedFonts embeddedFonts;
    // What the page left out (its dictionary's "leftOut").
    ImportReport omissions;
};

class OrvPDFDocument {
    struct Passkey {};

public:
    // Nothing when the document does not open (encrypted or unreadable). The
    // page list is not built yet.
    static std::shared_ptr<OrvPDFDocument> create(PDFBytes data, const PDFLimits& limits = {});
    // The document of the PDF inside a file, as
    // create(OrvPDFImport::extractPDFData(file).value_or(file)) gives it,
    // without opening the chosen slice a second time.
    static std::shared_ptr<OrvPDFDocument> openImported(const PDFBytes& file);
    OrvPDFDocument(Passkey, std::shared_ptr<PDFDocument2> doc);

    // The page dictionaries in document order, built on first use and kept.
    const std::vector<PDFDict>& pages() const;
    // pages().size(), counted on first use (without building the list when
    // it is not built yet) and kept.
    size_t pageCount() const;
    // Starts counting the pages on a thread of its own, so that a page
    // converted meanwhile does not wait for the walk over the whole tree;
    // pageCount() then waits for that count.
    void countPagesAhead() const;
    ~OrvPDFDocument();
    // The pages of PDF bytes; 0 when they do not open.
    static size_t pageCount(PDFBytes data);

    // The page interpreted and cleaned up; nothing for an index outside the
    // page list. Under a quarter turn the page is as wide as its box is high.
    // With a recogniser, text in outlines and in images is recognised too.
    // A page that cannot be read is an empty page of the box it inherits, or
    // of the document's usual size, whose report says why it is empty.
    std::optional<OrvPDFPageDictionary> convertPage(int64_t index, double dropX, double dropY,
                                                    const PDFTextRecogniser& recognise) const;

    const PDFDocument2& doc() const { return *doc_; }

private:
    // The box most of the pages that read have (the first of those most
    // common); the default page box when no page reads.
    PDFPageBox usualPageBox() const;

    std::shared_ptr<PDFDocument2> doc_;
    mutable std::once_flag pagesBuilt_;
    mutable std::vector<PDFDict> pages_;
    mutable std::vector<PDFPageOrigin> pageOrigins_;
    // Set once pages_ is built; until then a page is looked up on its own.
    mutable std::atomic<bool> pagesReady_{false};
    mutable std::once_flag counted_;
    mutable size_t count_ = 0;
    mutable std::future<void> countingAhead_;
    mutable std::once_flag usualBoxFound_;
    mutable PDFPageBox usualBox_;
};

namespace OrvPDFImport {

enum class AIFileKind { pdfCompatible, legacyPostScript, unknown };
std::string_view toString(AIFileKind kind);

// Pages converted together before any is handed on, per worker: enough to
// keep every worker busy, few enough that a long document's pages are never
// all held at once.
inline constexpr size_t kPagesInFlightPerWorker = 4;

// Runs produce(k) for every k in [0, count) on all workers and hands each
// result to consume(k, result) on the calling thread in order of k. Results
// are made a window at a time and released once consumed, so at most one
// window of them is alive.
template <class Result, class Produce, class Consume>
void convertInOrder(size_t count, Produce&& produce, Consume&& consume) {
    const size_t window = std::max<size_t>(16, kPagesInFlightPerWorker * base::workerCount());
    std::vector<std::optional<Result>> slots;
    for (size_t start = 0; start < count; start += window) {
        const size_t n = std::min(window, count - start);
        slots.assign(n, std::nullopt);
        base::concurrentFor(n, [&](size_t k) { slots[k].emplace(produce(start + k)); });
        for (size_t k = 0; k < n; ++k) consume(start + k, std::move(*slots[k]));
    }
}

// The objects one import brings over from all its pages together: the
// memory budget's remainder at what an imported object costs while the
// import holds it. A page makes at most its share of it: the budget over
// the page count, up to 16 pages. Tests set a small one; nothing restores it.
uint64_t documentObjectBudget();
void setDocumentObjectBudgetForTesting(std::optional<uint64_t> objects);

// Every page converted, on all workers at once; the pages that converted in
// page order. The result does not depend on the number of workers. Once the
// pages' objects reach documentObjectBudget(), the page that reaches it
// keeps only the objects that fit and the pages after it are not imported;
// that page's report names what was cut ("objectBudget": "document
// objects", and the pages not imported).
std::vector<OrvPDFPageResult> importAllPages(PDFBytes data, const PDFTextRecogniser& recognise = {});
std::vector<OrvPDFPageResult> importAllPages(const OrvPDFDocument& document, const PDFTextRecogniser& recognise = {});
// The same, each converted page handed to `take` in page order and released
// when it returns.
void forEachImportedPage(const OrvPDFDocument& document, const PDFTextRecogniser& recognise,
                         const std::function<void(size_t index, OrvPDFPageResult page)>& take);
std::optional<OrvPDFPageResult> convertPageTask(const OrvPDFDocument& document, size_t index,
                                                const PDFTextRecogniser& recognise);
// The page result of a converted page's dictionary; nothing when its
// "annots" is missing or not a list of dictionaries.
std::optional<OrvPDFPageResult> pageResult(OrvPDFPageDictionary page);

size_t pageCount(PDFBytes data);

// Only the head of the file decides: an Illustrator file that begins as
// PostScript is not imported even when PDF data follows.
AIFileKind illustratorFileKind(std::string_view bytes);
inline AIFileKind classifyAIFile(std::string_view bytes) { return illustratorFileKind(bytes); }

// Slices opened by extractPDFData before it falls back to the whole file.
inline constexpr int kMaxPDFCandidates = 32;

// The PDF inside a file: from a "%PDF" to an "%%EOF" at which the slice opens
// with at least one page, later ends first so that the newest revision of an
// incrementally updated file wins; else from the first "%PDF" to the end;
// else the whole file when it opens; else nothing.
std::optional<PDFBytes> extractPDFData(const PDFBytes& file);
// The same, with the test of a slice given, for tests that count the opens.
std::optional<PDFBytes> extractPDFData(const PDFBytes& file, const std::function<bool(const PDFBytes&)>& opensWithPages);
inline std::optional<PDFBytes> embeddedPDFData(const PDFBytes& file) { return extractPDFData(file); }

// Why the file, as given, does not open; nothing when it opens.
std::optional<PDFOpenFailure> openFailure(const PDFBytes& file);
// The same as a number: 2 when it opens, 0 encrypted, 1 corrupt.
int openFailureReason(const PDFBytes& file);

}  // namespace OrvPDFImport
