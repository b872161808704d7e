#include "VeziDova/import/pdf/OrvPDFImport.h"

#include <system_error>

#include <algorithm>
#include <set>
#include <utility>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"
#include "VeziDova/import/pdf/PDFHeldPixels.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/import/pdf/PDFPagePlacement.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "base/Dispatch.h"
#include "base/EnumNames.h"

namespace {

constexpr std::pair<OrvPDFImport::AIFileKind, std::string_view> kAIFileKindNames[] = {
    {OrvPDFImport::AIFileKind::pdfCompatible, "pdfCompatible"},
    {OrvPDFImport::AIFileKind::legacyPostScript, "legacyPostScript"},
    {OrvPDFImport::AIFileKind::unknown, "unknown"},
};

// Only these first bytes of an Illustrator file say what it holds.
constexpr size_t kAIHeadBytes = 4096;

// What one imported plain path costs from its interpretation to its layout
// object, measured on pages of short strokes; objects with text or pictures
// cost more, but they are fewer.
constexpr uint64_t kImportedObjectBytes = 4096;
// Small budgets still bring over every page of an ordinary document.
constexpr uint64_t kMinDocumentObjects = 100'000;
// Pages are converted side by side; each may make this share of the
// document's objects, so that a few pages drawing one endless stream
// together stay within the budget while they are converted. The share
// depends on the page count alone, never on the workers.
constexpr uint64_t kPagesSharingTheBudget = 16;

// Distinct page boxes counted when the usual one is looked for: a document
// of pages each of its own size has no usual size to speak of.
constexpr size_t kMostPageBoxesCounted = 64;

std::optional<uint64_t>& testDocumentObjectBudget() {
    static std::optional<uint64_t> objects;
    return objects;
}

std::vector<size_t> occurrences(std::string_view data, std::string_view needle) {
    std::vector<size_t> found;
    for (size_t at = data.find(needle); at != std::string_view::npos; at = data.find(needle, at + needle.size()))
        found.push_back(at);
    return found;
}

// The objects of a list of objects, moved out of it; nothing, and the list
// untouched, when an element is no object.
std::optional<std::vector<JSONObject>> takeDictionaryList(JSONValue* value) {
    JSONValue::Array* items = value ? value->ifArray() : nullptr;
    if (!items) return std::nullopt;
    for (const JSONValue& item : *items)
        if (!item.ifObject()) return std::nullopt;
    std::vector<JSONObject> list;
    list.reserve(items->size());
    for (JSONValue& item : *items) list.push_back(std::move(*item.ifObject()));
    return list;
}

// The pixels the page's passes worked on in the raw form, stored as the
// compressed PNG of the same pixels. Kept JPEG files are compact already.
void compactImages(JSONValue* annots) {
    JSONValue::Array* items = annots ? annots->ifArray() : nullptr;
    if (!items) return;
    for (JSONValue& item : *items) {
        JSONObject* object = item.ifObject();
        JSONValue* url = object ? object->find("dataUrl") : nullptr;
        const std::string* text = url ? url->ifString() : nullptr;
        if (!text) continue;
        if (const std::shared_ptr<const RgbaImageData> held = PDFHeldPixels::held(*text))
            *url = JSONValue(makeCompactDataURL(held->pixels, held->width, held->height));
        else if (std::optional<std::string> compact = compactRawDataURL(*text))
            *url = JSONValue(std::move(*compact));
    }
}

// The page's own dictionary and its resources, read in part from damaged
// objects: each is named with what was passed over, and so is what a page
// needs that its damaged dictionary no longer holds.
// The embedded faces the page's objects are drawn in: a text's own face and
// those its markup names. The objects are one list, and an object names a
// face in those two keys alone: the rest (a drawing's points, an image's
// data, the text itself) is not read through, which on a page of many
// thousand paths was most of the work.
void collectFacesInUse(const JSONValue& annots, std::set<std::string>& faces) {
    const JSONValue::Array* list = annots.ifArray();
    if (!list) return;
    static constexpr std::string_view kFace = "data-face=\"";
    for (const JSONValue& v : *list) {
        const JSONObject* o = v.ifObject();
        if (!o) continue;
        if (const std::string* face = importDictString(o->find("embeddedFontId"))) faces.insert(*face);
        const std::string* html = importDictString(o->find("html"));
        if (!html) continue;
        for (size_t at = html->find(kFace); at != std::string::npos; at = html->find(kFace, at)) {
            at += kFace.size();
            const size_t end = html->find('"', at);
            if (end == std::string::npos) break;
            faces.insert(html->substr(at, end - at));
        }
    }
}

ImportReport pageDamage(const PDFDocument2& doc, const PDFDict& page, const PDFPageOrigin& origin) {
    ImportReport report;
    // A page found by its own header: what it inherited from the part of
    // the tree that did not read is lost.
    if (!origin.outsideTree.empty())
        report.add(ImportOmissionKind::droppedObject, "page tree (" + origin.outsideTree + ")");
    const int64_t pageNumber = origin.number;
    if (const uint32_t repairs = pageNumber >= 0 ? doc.repairsOf(pageNumber) : 0) {
        report.add(ImportOmissionKind::droppedObject, "damaged page dictionary (" + pdfRepairWords(repairs) + ")");
        if (!page.contains("Contents"))
            report.add(ImportOmissionKind::droppedObject, "page contents (damaged page dictionary)");
        if (!page.contains("Resources"))
            report.add(ImportOmissionKind::droppedObject, "page resources (damaged page dictionary)");
    }
    if (const std::optional<PDFRef> r = page.get("Resources").asRef())
        if (const uint32_t repairs = doc.repairsOf(r->num)) {
            // Lost with an object stream: which stream is named.
            const std::string why =
                repairs & kPDFRepairLostStream ? doc.damageOf(page.get("Resources")) : pdfRepairWords(repairs);
            report.add(ImportOmissionKind::droppedObject, "damaged page resources (" + why + ")");
        }
    return report;
}

}  // namespace

std::shared_ptr<OrvPDFDocument> OrvPDFDocument::create(PDFBytes data, const PDFLimits& limits) {
    std::shared_ptr<PDFDocument2> doc = PDFDocument2::create(std::move(data), limits);
    if (!doc) return nullptr;
    return std::make_shared<OrvPDFDocument>(Passkey{}, std::move(doc));
}

OrvPDFDocument::OrvPDFDocument(Passkey, std::shared_ptr<PDFDocument2> doc) : doc_(std::move(doc)) {}

std::shared_ptr<OrvPDFDocument> OrvPDFDocument::openImported(const PDFBytes& file) {
    // extractPDFData returns the first slice its test accepts, so the
    // document the test opened last is the one for the bytes it returns.
    std::shared_ptr<PDFDocument2> accepted;
    const std::optional<PDFBytes> data = OrvPDFImport::extractPDFData(file, [&](const PDFBytes& slice) {
        std::shared_ptr<PDFDocument2> document = PDFDocument2::create(slice);
        if (!document || !document->hasPage()) return false;
        accepted = std::move(document);
        return true;
    });
    if (accepted) return std::make_shared<OrvPDFDocument>(Passkey{}, std::move(accepted));
    return create(data.value_or(file));
}

const std::vector<PDFDict>& OrvPDFDocument::pages() const {
    std::call_once(pagesBuilt_, [this] {
        pages_ = doc_->pages(&pageOrigins_);
        pagesReady_.store(true, std::memory_order_release);
    });
    return pages_;
}

PDFPageBox OrvPDFDocument::usualPageBox() const {
    std::call_once(usualBoxFound_, [this] {
        const std::vector<PDFDict>& all = pages();
        std::vector<std::pair<PDFPageBox, size_t>> counts;
        for (size_t k = 0; k < all.size(); ++k) {
            if (!pageOrigins_[k].unreadable.empty()) continue;
            const PDFPageBox box = doc_->pageBox(all[k]);
            const auto same = std::find_if(counts.begin(), counts.end(), [&](const auto& c) {
                return c.first.x == box.x && c.first.y == box.y && c.first.width == box.width &&
                       c.first.height == box.height && c.first.cropped == box.cropped;
            });
            if (same != counts.end())
                ++same->second;
            else if (counts.size() < kMostPageBoxesCounted)
                counts.emplace_back(box, 1);
        }
        size_t most = 0;
        for (const auto& [box, n] : counts)
            if (n > most) {
                most = n;
                usualBox_ = box;
            }
    });
    return usualBox_;
}

size_t OrvPDFDocument::pageCount() const {
    std::call_once(counted_, [this] {
        count_ = pagesReady_.load(std::memory_order_acquire) ? pages_.size() : doc_->pageCount();
    });
    return count_;
}

void OrvPDFDocument::countPagesAhead() const {
    if (countingAhead_.valid()) return;
    try {
        countingAhead_ = base::runAheadElsewhere([this] { pageCount(); });
    } catch (const std::system_error&) {
        // No thread to spare: the pages are counted when asked for.
    }
}

OrvPDFDocument::~OrvPDFDocument() {
    if (countingAhead_.valid()) countingAhead_.wait();
}

size_t OrvPDFDocument::pageCount(PDFBytes data) {
    const std::shared_ptr<OrvPDFDocument> document = create(std::move(data));
    return document ? document->pageCount() : 0;
}

std::optional<OrvPDFPageDictionary> OrvPDFDocument::convertPage(int64_t index, double dropX, double dropY,
                                                                const PDFTextRecogniser& recognise) const {
    if (index < 0) return std::nullopt;
    // A page converted on its own needs only the tree up to it; the whole
    // list is used once built.
    std::optional<PDFDict> alone;
    PDFPageOrigin origin;
    if (!pagesReady_.load(std::memory_order_acquire)) {
        alone = doc_->page(size_t(index), &origin);
        if (!alone) return std::nullopt;
    } else if (uint64_t(index) >= pages_.size()) {
        return std::nullopt;
    }
    const PDFDict& page = alone ? *alone : pages_[size_t(index)];
    if (!alone) origin = pageOrigins_[size_t(index)];
    const bool unreadable = !origin.unreadable.empty();
    // A page that cannot be read takes the box it inherits, else the one
    // the document's pages mostly have.
    const PDFPageBox box =
        unreadable && !page.contains("MediaBox") && !page.contains("CropBox") ? usualPageBox() : doc_->pageBox(page);
    // The content is laid out on the displayed page, which a quarter turn
    // makes as wide as the box is high; the passes and the caller must see
    // that page, or cropping cuts away what lies beyond the box's width.
    const int rotation = doc_->pageRotation(page);
    const bool quarter = rotation == 90 || rotation == 270;
    const CGRect rect = quarter ? CGRect(box.y, box.x, box.height, box.width) : CGRect(box.x, box.y, box.width, box.height);
    if (unreadable) {
        OrvPDFPageDictionary result;
        result.entries = placeImportedPage({}, rect, dropX, dropY, box.cropped, recognise, doc_->limits());
        ImportReport leftOut;
        leftOut.add(ImportOmissionKind::droppedObject, "page (" + origin.unreadable + ")");
        result.entries.set(std::string(kImportReportKey), leftOut.toJSON());
        return result;
    }

    // The page's pictures go from pass to pass as pixels, and leave it as
    // PNGs (compactImages).
    const PDFHeldPixels heldPixels;
    PDFContentLimits limits;
    // Only up to kPagesSharingTheBudget pages are counted here: the count of
    // all of a long document's pages, which may be running ahead elsewhere,
    // is not waited for.
    const size_t counted =
        pagesReady_.load(std::memory_order_acquire) ? pages_.size() : doc_->pageCountUpTo(kPagesSharingTheBudget);
    const uint64_t sharing = std::clamp<uint64_t>(counted, 1, kPagesSharingTheBudget);
    limits.maxObjects = std::min(limits.maxObjects, std::max<uint64_t>(OrvPDFImport::documentObjectBudget() / sharing, 1));
    PDFPageContentResult content = convertPDFPageContent(*doc_, page, limits);
    // The page's text is fitted to the widths the PDF set it in as the layout
    // measures it, in the page's own faces: those are known before it is placed.
    int64_t refusedFaces = 0;
    for (const auto& [contentId, bytes] : content.embeddedFonts) {
        AnnotFontResolver::shared()->registerEmbeddedFont(contentId, bytes);
        if (!AnnotFontResolver::shared()->hasEmbeddedFont(contentId)) ++refusedFaces;
    }
    // A face the font layer did not take (past the bytes it keeps, or one
    // FreeType cannot read) is measured in a system face while the page
    // draws it in its own, so its runs may not fit: never without a word.
    if (refusedFaces > 0)
        content.report.add(ImportOmissionKind::unsupportedContent, "embedded font not taken by the font layer",
                           refusedFaces);
    OrvPDFPageDictionary result;
    result.entries = placeImportedPage(std::move(content.annots), rect, dropX, dropY, box.cropped, recognise,
                                       doc_->limits(), &content.textInk);
    result.embeddedFonts = std::move(content.embeddedFonts);
    // What damage to the page's dictionaries lost comes first, then what the
    // content left out, then what the clean-up dropped.
    ImportReport leftOut = pageDamage(*doc_, page, origin);
    if (leftOut.empty())
        leftOut = std::move(content.budget.leftOut);
    else
        leftOut.append(content.budget.leftOut);
    leftOut.append(content.report);
    if (!leftOut.empty()) {
        leftOut.append(ImportReport::fromJSON(result.entries.find(kImportReportKey)));
        result.entries.set(std::string(kImportReportKey), leftOut.toJSON());
    }
    if (recognise && !result.entries.empty()) {
        if (std::optional<std::vector<JSONObject>> annots = takeDictionaryList(result.entries.find("annots"))) {
            std::vector<JSONObject> recognised = ocrPDFPageImages(std::move(*annots), recognise);
            JSONValue::Array list(std::make_move_iterator(recognised.begin()),
                                  std::make_move_iterator(recognised.end()));
            result.entries.set("annots", JSONValue(std::move(list)));
        }
    }
    // The page's fonts go with it only when a text object is drawn in them:
    // a font the page holds for invisible text (an OCR layer) or never shows
    // would otherwise travel in every workspace the page is placed in.
    if (!result.embeddedFonts.empty()) {
        std::set<std::string> inUse;
        if (const JSONValue* annots = result.entries.find("annots")) collectFacesInUse(*annots, inUse);
        std::erase_if(result.embeddedFonts, [&](const auto& font) { return !inUse.contains(font.first); });
    }
    compactImages(result.entries.find("annots"));
    return result;
}

namespace OrvPDFImport {

std::string_view toString(AIFileKind kind) { return base::enumName(kAIFileKindNames, kind); }

std::optional<OrvPDFPageResult> pageResult(OrvPDFPageDictionary page) {
    std::optional<std::vector<JSONObject>> annots = takeDictionaryList(page.entries.find("annots"));
    if (!annots) return std::nullopt;
    OrvPDFPageResult result;
    const size_t raw = annots->size();
    result.annots = decodeImportedAnnotationList(std::move(*annots));
    result.omissions = ImportReport::fromJSON(page.entries.find(kImportReportKey));
    if (result.annots.size() < raw)
        result.omissions.add(ImportOmissionKind::droppedObject, "undecodable object", int64_t(raw - result.annots.size()));
    result.width = importDictNumber(page.entries, "width").value_or(0);
    result.height = importDictNumber(page.entries, "height").value_or(0);
    result.unitScale = importDictNumber(page.entries, "unitScale").value_or(4.0 / 3.0);
    result.embeddedFonts = std::move(page.embeddedFonts);
    return result;
}

std::optional<OrvPDFPageResult> convertPageTask(const OrvPDFDocument& document, size_t index,
                                                const PDFTextRecogniser& recognise) {
    std::optional<OrvPDFPageDictionary> page = document.convertPage(int64_t(index), 0, 0, recognise);
    if (!page) return std::nullopt;
    return pageResult(std::move(*page));
}

uint64_t documentObjectBudget() {
    if (const std::optional<uint64_t>& objects = testDocumentObjectBudget()) return *objects;
    const uint64_t remainder = uint64_t(std::max<int64_t>(MetalMemoryBudget::remainderBytes(), 0));
    return std::max(kMinDocumentObjects, remainder / kImportedObjectBytes);
}

void setDocumentObjectBudgetForTesting(std::optional<uint64_t> objects) { testDocumentObjectBudget() = objects; }

void forEachImportedPage(const OrvPDFDocument& document, const PDFTextRecogniser& recognise,
                         const std::function<void(size_t index, OrvPDFPageResult page)>& take) {
    // Built here, before the workers start, so that they only read it.
    const size_t n = document.pages().size();
    // Charged in page order as the pages are handed on, so that where the
    // import stops does not depend on which worker finished first.
    uint64_t left = documentObjectBudget();
    std::atomic<bool> stopped{false};
    convertInOrder<std::optional<OrvPDFPageResult>>(
        n,
        [&](size_t k) -> std::optional<OrvPDFPageResult> {
            if (stopped.load(std::memory_order_relaxed)) return std::nullopt;
            return convertPageTask(document, k, recognise);
        },
        [&](size_t k, std::optional<OrvPDFPageResult> page) {
            if (!page || stopped.load(std::memory_order_relaxed)) return;
            if (page->annots.size() > left) {
                page->omissions.add(ImportOmissionKind::objectBudget, "document objects",
                                    int64_t(page->annots.size() - left));
                SharedList<Annotation>::Slots kept;
                kept.reserve(size_t(left));
                for (size_t i = 0; i < size_t(left); ++i) kept.push_back(page->annots.handle(i));
                page->annots = SharedList<Annotation>::fromHandles(std::move(kept));
                if (k + 1 < n) {
                    const std::string rest = k + 2 == n ? "page " + std::to_string(n)
                                                        : "pages " + std::to_string(k + 2) + "-" + std::to_string(n);
                    page->omissions.add(ImportOmissionKind::objectBudget, rest + " not imported", int64_t(n - k - 1));
                }
                stopped.store(true, std::memory_order_relaxed);
            }
            left -= page->annots.size();
            take(k, std::move(*page));
        });
}

std::vector<OrvPDFPageResult> importAllPages(const OrvPDFDocument& document, const PDFTextRecogniser& recognise) {
    std::vector<OrvPDFPageResult> results;
    forEachImportedPage(document, recognise, [&](size_t, OrvPDFPageResult page) { results.push_back(std::move(page)); });
    return results;
}

std::vector<OrvPDFPageResult> importAllPages(PDFBytes data, const PDFTextRecogniser& recognise) {
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::create(std::move(data));
    if (!document) return {};
    return importAllPages(*document, recognise);
}

size_t pageCount(PDFBytes data) { return OrvPDFDocument::pageCount(std::move(data)); }

AIFileKind illustratorFileKind(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, kAIHeadBytes);
    if (head.find("%PDF") != std::string_view::npos) return AIFileKind::pdfCompatible;
    if (head.find("%!PS") != std::string_view::npos) return AIFileKind::legacyPostScript;
    return AIFileKind::unknown;
}

std::optional<PDFBytes> extractPDFData(const PDFBytes& file) {
    return extractPDFData(file, [](const PDFBytes& slice) {
        const std::shared_ptr<PDFDocument2> document = PDFDocument2::create(slice);
        return document && document->hasPage();
    });
}

std::optional<PDFBytes> extractPDFData(const PDFBytes& file,
                                       const std::function<bool(const PDFBytes&)>& opensWithPages) {
    const std::string_view data = file.view();
    const std::vector<size_t> starts = occurrences(data, "%PDF");
    if (starts.empty()) {
        if (PDFDocument2::create(file)) return file;
        return std::nullopt;
    }
    // An incrementally updated file ends in one "%%EOF" per revision; the
    // last one that opens is the file as last saved. A file strewn with
    // "%%EOF" would otherwise cost one open each, so only a few are tried.
    const std::vector<size_t> eofs = occurrences(data, "%%EOF");
    int opens = 0;
    for (const size_t start : starts) {
        const auto first = std::lower_bound(eofs.begin(), eofs.end(), start + 4);
        for (auto it = eofs.end(); it != first && opens < kMaxPDFCandidates;) {
            --it;
            ++opens;
            const size_t end = *it + 5;
            PDFBytes slice = file.slice(start, end - start);
            if (opensWithPages(slice)) return slice;
        }
        if (opens >= kMaxPDFCandidates) break;
    }
    PDFBytes rest = file.slice(starts.front(), file.size() - starts.front());
    if (opensWithPages(rest)) return rest;
    if (PDFDocument2::create(file)) return file;
    return std::nullopt;
}

std::optional<PDFOpenFailure> openFailure(const PDFBytes& file) {
    const PDFBytes data = extractPDFData(file).value_or(file);
    if (const std::shared_ptr<PDFDocument2> doc = PDFDocument2::create(data)) {
        // Without a page, only a page tree that reads and counts none is an
        // empty file; a catalog or tree that does not read, or one that
        // counts pages none of which can be reached, is a damaged one.
        if (doc->hasPage()) return std::nullopt;
        const PDFObj root = doc->resolve(doc->trailer().get("Root"));
        const PDFObj pages = root.dictionary() ? doc->resolve(root.dictionary()->get("Pages")) : PDFObj();
        if (!pages.dictionary()) return PDFOpenFailure::corrupt;
        const std::optional<double> n = doc->resolve(pages.dictionary()->get("Count")).asNumber();
        return n && *n >= 1 ? std::optional(PDFOpenFailure::corrupt) : std::nullopt;
    }
    return PDFDocument2::createDiagnosing(data)->openFailure().value_or(PDFOpenFailure::corrupt);
}

int openFailureReason(const PDFBytes& file) {
    const std::optional<PDFOpenFailure> failure = openFailure(file);
    if (!failure) return 2;
    return *failure == PDFOpenFailure::encrypted ? 0 : 1;
}

}  // namespace OrvPDFImport
