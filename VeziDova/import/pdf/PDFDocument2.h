#pragma once
// An opened PDF file held in memory: its cross-reference data (tables,
// streams, object streams, incremental updates, or a rebuild by scanning when
// those are broken), objects by number, decoded streams and the page list.
//
// Objects are read when first asked for, through the cross-reference data:
// opening a file reads its cross-reference sections, its trailer and the
// page tree down to the first page, nothing else. An object stream is decoded
// the first time one of its members is asked for; its decoded bytes and
// where each member starts are kept, and each member is parsed on its own
// when asked for.
//
// One document is shared by the threads that convert its pages. Its object
// caches sit under one mutex that is held only for single look-ups and stores,
// never while parsing or decoding. What a look-up gives never depends on which
// thread asked first: a value computed while a guard against self-reference
// fired (an object stream that needs itself, a chain of look-ups beyond the
// limit) is handed back but not cached, and a cached value is used only where
// computing it afresh would not reach the look-up limit either.
//
// Nothing here throws or logs. A document that cannot be opened says why
// (`PDFOpenFailure`); after opening, missing or unreadable objects are null
// and streams that do not decode give nothing.

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VeziDova/import/pdf/PDFLimits.h"
#include "VeziDova/import/pdf/PDFObj.h"
#include "VeziDova/import/pdf/PDFParser.h"

enum class PDFOpenFailure { encrypted, corrupt };

std::string_view toString(PDFOpenFailure failure);

// Whether decodeStreamData undoes this filter (the general-purpose ones);
// image compressions and unknown names are not.
bool isDecodedFilter(std::string_view name);

struct XrefEntry {
    enum class Kind : uint8_t { offset, inObjStm };
    Kind kind = Kind::offset;
    int64_t offset = 0;  // kind offset: where the "N G obj" header starts
    int64_t stm = 0;     // kind inObjStm: the object stream's number
    int64_t idx = 0;     // kind inObjStm: the member's index (recorded only)
};

// A page's rectangle in PDF units and whether it comes from a crop box that
// differs from the media box.
struct PDFPageBox {
    double x = 0;
    double y = 0;
    double width = 612;
    double height = 792;
    bool cropped = false;
};

// Cross-reference entries by object number. A long document lists tens of
// thousands: they live in one arena of the document's, made and released at
// once, not one allocation each.
using PDFXrefTable = std::pmr::unordered_map<int64_t, XrefEntry>;

class PDFFontCache;

// Where an entry of the page list comes from.
struct PDFPageOrigin {
    // The page object's number; -1 for a page written inside its parent.
    int64_t number = -1;
    // Why the page tree's entry gives no page that reads ("object 4
    // missing", "object 4 is no page (Font)"); empty for a page that reads.
    // Such an entry keeps its place in the page list as a page with nothing
    // on it, holding only what it inherits, so that the pages after it keep
    // their numbers.
    std::string unreadable;
    // Why the page tree did not give the page, for a page found by its own
    // header because the tree's root did not read ("object 9 lost with
    // object stream 4"); empty for a page the tree gives.
    std::string outsideTree;

    bool operator==(const PDFPageOrigin&) const = default;
};

// What a page's joined contents left out: the filters of streams that did
// not decode, and whether streams beyond the size bound were cut.
struct PDFContentsLoss {
    std::vector<std::string> failedFilters;
    // Content streams whose data broke off, of which the operators that came
    // out whole are run: each with its filter and how far it reads
    // ("FlateDecode (object 5 broken off after 812 bytes)").
    std::vector<std::string> cutShort;
    bool truncated = false;
    // Content streams lost to damage, each with why ("object 5 unreadable",
    // "object 5 is no stream").
    std::vector<std::string> damaged;
};

// Of a content stream whose data broke off, the length of the part whose
// operators came out whole: up to the end of its last operator that white
// space follows. What stands after it (an operator the damage cut, operands
// without their operator) is not run, and leaves nothing for the operators
// of the next stream.
size_t pdfWholeOperatorsLength(std::span<const uint8_t> content);

class PDFDocument2;
// The decoded content of a form, a soft mask's group or a pattern's cell.
// When its data broke off: the operators that came out whole, `cutShort`
// saying which filter and how far the content reads ("FlateDecode (broken
// off after 248 bytes)"). None when it does not decode, or breaks off before
// its first whole operator; `failedFilter` then names the filter.
std::optional<PDFBytes> pdfContentStreamData(const PDFDocument2& doc, const PDFObj& stream, std::string* failedFilter,
                                             std::string* cutShort);

class PDFDocument2 {
    struct Passkey {};

public:
    // Opens the file; nothing when it is encrypted or holds no object at all.
    static std::shared_ptr<PDFDocument2> create(PDFBytes data, const PDFLimits& limits = {});
    // Never nothing: openFailure() says why create() would refuse the file.
    // The page list is not consulted (no second scan).
    static std::shared_ptr<PDFDocument2> createDiagnosing(PDFBytes data, const PDFLimits& limits = {});

    PDFDocument2(Passkey, PDFBytes data, const PDFLimits& limits);
    PDFDocument2(const PDFDocument2&) = delete;
    PDFDocument2& operator=(const PDFDocument2&) = delete;

    // The indirect object N, resolved one level; null when missing or
    // unreadable. Callable from any thread.
    PDFObj object(int64_t number) const;
    // A reference resolved through object(); any other value as it is.
    PDFObj resolve(const PDFObj& value) const;

    // The stream's data with its filters undone (image compressions are left
    // for the image decoder); nothing when the value is no stream or a filter
    // or predictor fails. Data without filters is a view of the file. A
    // caller that knows how many bytes to expect (an image) may say so: it
    // only sizes the buffers, never changes the result.
    std::optional<PDFBytes> decodeStreamData(const PDFObj& stream, size_t expectedSize = 0) const;
    // The same, naming in `failedFilter` the filter that gave nothing when
    // the decoding fails (an unknown name is named as it stands), so that a
    // page can say what it could not read.
    std::optional<PDFBytes> decodeStreamData(const PDFObj& stream, size_t expectedSize,
                                             std::string* failedFilter) const;
    // The same, keeping what a stream whose FlateDecode or LZWDecode data breaks off
    // gave before the damage, as other readers draw it: `cutShort` then
    // says so and `failedFilter` names the filter. Such a part is never kept
    // for reuse, and a filter that gives nothing at all still fails.
    std::optional<PDFBytes> decodeStreamData(const PDFObj& stream, size_t expectedSize, std::string* failedFilter,
                                             bool* cutShort) const;
    // Whether decodeStreamData leaves this filter for the image decoder.
    static bool isImageCompression(std::string_view name);
    // The names in the stream's Filter entry, in order (references resolved).
    std::vector<std::string> streamFilters(const PDFObj& stream) const;
    // The parameters dictionary of filter `index`, from a DecodeParms array
    // (element `index`) or dictionary (first filter only).
    std::optional<PDFDict> decodeParms(size_t index, const PDFObj& parms) const;

    // Page dictionaries in document order with inherited Resources, MediaBox,
    // CropBox and Rotate filled in. An entry of the tree that gives no page
    // (a missing or damaged object, an object of another kind) and the pages
    // a root /Count claims beyond those found (when the file has objects
    // enough for them) are pages that cannot be read: each keeps its place,
    // and its origin says why.
    std::vector<PDFDict> pages() const;
    // The same, with where each page comes from in `origins`.
    std::vector<PDFDict> pages(std::vector<PDFPageOrigin>* origins) const;
    // pages()[index], walking the tree only as far as that page; nothing
    // past the last page.
    std::optional<PDFDict> page(size_t index, PDFPageOrigin* origin = nullptr) const;
    // pages().size(), without building the page dictionaries.
    size_t pageCount() const;
    // min(pageCount(), bound), walking the tree only as far as the bound-th
    // page.
    size_t pageCountUpTo(size_t bound) const;
    // Whether pages() would give any page; only the first is looked for.
    bool hasPage() const;
    // Whether pages() would give a page that reads; the walk ends at the
    // first.
    bool hasReadablePage() const;
    PDFPageBox pageBox(const PDFDict& page) const;
    // The page's Rotate as 0, 90, 180 or 270; a value that is no whole
    // number of quarter turns counts as 0.
    int pageRotation(const PDFDict& page) const;
    // The page's content streams decoded and joined, each followed by a LF.
    // The joined copy is what a page reads, so the streams' decoded data is
    // not kept for reuse (a stream already kept is taken from there).
    PDFBytes pageContents(const PDFDict& page, PDFContentsLoss* loss = nullptr) const;

    const PDFBytes& data() const { return data_; }
    const PDFXrefTable& xref() const { return xref_; }
    const PDFDict& trailer() const { return trailer_; }
    std::optional<PDFOpenFailure> openFailure() const { return openFailure_; }
    const PDFLimits& limits() const { return limits_; }
    // Filter output counted against the document's decode budget so far.
    uint64_t decodedBytes() const { return decodedTotal_.load(std::memory_order_relaxed); }

    // The fonts read so far, shared by every page of the document.
    PDFFontCache& fontCache() const { return *fontCache_; }

    // What reading object N passed over to keep what could be read of a
    // damaged dictionary (PDFRepair bits); 0 for an object read whole or
    // not read yet.
    uint32_t repairsOf(int64_t number) const;
    // What damage did to the object a value refers to, in words ("object 7
    // unreadable", "object 7: tokens where a key belongs", "object 7 lost
    // with object stream 3"); empty for a
    // value that is no reference and for an object read whole. Asks for
    // the object first, so that what reading it met is known.
    std::string damageOf(const PDFObj& value) const;

private:
    void open(bool diagnosing);
    bool readXrefChain();
    std::optional<int64_t> readClassicXref(int64_t offset);
    std::optional<int64_t> readXrefStream(int64_t offset);
    void rebuildXref();
    // The (object number, index) pairs that the object stream `number`,
    // whose header stands at `position`, lists; none for another object or
    // a stream that does not read.
    std::vector<std::pair<int64_t, int64_t>> objectStreamMembers(int64_t number, size_t position) const;
    void addXref(int64_t number, XrefEntry entry, bool replace);
    void mergeTrailer(const PDFDict& dict);
    std::optional<size_t> lastIndex(std::string_view keyword) const;

    // The object at `offset`; `repairs`, when given, gets what the parse
    // passed over (PDFRepair bits).
    std::optional<PDFObj> parseDocumentObject(int64_t offset, uint32_t* repairs = nullptr) const;
    void noteRepairs(int64_t number, uint32_t repairs) const;
    // The offset of object `number`: the table's, unless another object's
    // header stands there; then where the object's own header is, or -1.
    // A header that does not read but still starts with the object's number
    // (damage flipped a byte of it) gives the position after its keyword,
    // and `damagedHeader` is set.
    int64_t checkedOffset(int64_t number, int64_t offset, bool* damagedHeader = nullptr) const;
    // Where the file's last "number G obj" header stands, or -1.
    int64_t scannedOffset(int64_t number) const;
    struct ObjStmIndex;
    // Member `number` of object stream `stream`; `lost`, when given, is set
    // when the stream itself does not read.
    PDFObj objectFromObjectStream(int64_t stream, int64_t number, bool* lost = nullptr) const;
    std::shared_ptr<const ObjStmIndex> buildObjStmIndex(int64_t stream) const;
    std::optional<int64_t> resolveLength(int64_t number) const;
    PDFParserOptions parserOptions() const;

    struct PageWalk;
    // The first pages, up to maxPages; the walk stops there.
    std::vector<PDFDict> collectPageList(size_t maxPages, std::vector<PDFPageOrigin>* origins = nullptr) const;
    // The number of pages the walk finds, up to maxPages; their dictionaries
    // are appended to `result` unless it is null.
    size_t walkPageTree(size_t maxPages, std::vector<PDFDict>* result,
                        std::vector<PDFPageOrigin>* origins = nullptr) const;
    void walkPageTree(PageWalk& walk) const;
    // A tree whose root did not read gives the pages that stand in the file
    // by their own headers, in file order; `why` says what the tree lost.
    void walkScannedPages(PageWalk& walk, const std::string& why) const;
    // The numbers of the page objects that stand in the file by their own
    // headers (the last header of each number), in file order; found once.
    const std::vector<int64_t>& scannedPageNumbers() const;
    void collectPages(const PDFDict& node, int64_t number, const PDFDict& inherited, int depth,
                      std::vector<int64_t>& ancestors, PageWalk& walk) const;
    // A page of the list that cannot be read, in the walk's order.
    void addUnreadablePage(const PDFDict& inherited, int64_t number, std::string why, PageWalk& walk) const;
    // Why a kid of the page tree that is no dictionary gives no page.
    std::string whyNoPage(const PDFRef& ref, const PDFObj& kid) const;
    std::optional<PDFPageBox> boxRect(const PDFDict& page, std::string_view key) const;
    bool appendContentStream(const PDFObj& value, std::vector<uint8_t>& out, PDFContentsLoss* loss) const;
    // Notes in `loss` a content stream that `ref` names and damage lost.
    void noteDamagedContents(const PDFObj& ref, const PDFObj& resolved, PDFContentsLoss* loss) const;

    // One filter step: the output, charged against the document's budget.
    // expectedSize: what the step should give after its predictor, 0 unknown.
    // cutShort: keep what damaged FlateDecode or LZWDecode data gives before the damage,
    // saying so there.
    std::optional<std::vector<uint8_t>> runFilter(std::string_view name, std::span<const uint8_t> input,
                                                  const std::optional<PDFDict>& parms, size_t expectedSize = 0,
                                                  bool* cutShort = nullptr) const;
    // decodeStreamData, keeping what it decodes for reuse only when `keep`.
    std::optional<PDFBytes> decodeStream(const PDFObj& stream, size_t expectedSize, bool keep,
                                         std::string* failedFilter = nullptr, bool* cutShort = nullptr) const;
    std::optional<PDFBytes> cachedDecode(const PDFStream* stream) const;
    void storeDecoded(const PDFObj& stream, const PDFBytes& decoded, uint32_t height) const;

    const PDFBytes data_;
    const PDFLimits limits_;
    // Declared before the table that allocates from it.
    std::pmr::monotonic_buffer_resource xrefArena_;
    PDFXrefTable xref_{&xrefArena_};
    PDFDict trailer_;
    std::optional<PDFOpenFailure> openFailure_;
    std::unique_ptr<PDFKeywordIndex> endstreams_;
    // The rebuild scan's finds (object number, header position), made once.
    std::optional<std::vector<std::pair<int64_t, size_t>>> scanned_;
    // The same finds for looking objects up, made when a table entry proves wrong.
    mutable std::once_flag headerScanOnce_;
    mutable std::unordered_map<int64_t, size_t> headerPositions_;
    // Set once opening is over: only then may a tree that does not read give
    // way to the pages found by their headers (opening decides by the tree
    // alone whether to scan the file again). A diagnosing document, which
    // leaves out that second scan, keeps to the tree.
    bool opened_ = false;
    mutable std::once_flag scannedPagesOnce_;
    mutable std::vector<int64_t> scannedPages_;

    // Each cached value keeps how many nested look-ups computing it took.
    struct CachedObject {
        PDFObj value;
        uint32_t height = 0;
    };
    struct CachedObjStm {
        std::shared_ptr<const ObjStmIndex> index;
        uint32_t height = 0;
    };
    struct DecodedEntry {
        PDFObj stream;  // keeps the key's record alive
        PDFBytes decoded;
        uint32_t height = 0;
    };
    mutable std::mutex cacheLock_;
    mutable std::unordered_map<int64_t, CachedObject> cache_;
    mutable std::unordered_map<int64_t, CachedObjStm> objStmCache_;
    mutable std::unordered_map<int64_t, uint32_t> repairs_;  // object number → PDFRepair bits
    mutable std::list<DecodedEntry> decodedLru_;
    mutable std::unordered_map<const PDFStream*, std::list<DecodedEntry>::iterator> decodedIndex_;
    mutable uint64_t decodedCacheBytes_ = 0;

    const std::shared_ptr<PDFFontCache> fontCache_;
    mutable std::atomic<uint64_t> decodedTotal_{0};
    mutable std::atomic<uint64_t> parseWork_{0};
};
