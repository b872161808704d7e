#include "VeziDova/import/pdf/PDFDocument2.h"

#include <algorithm>
#include <set>

#include "VeziDova/codecs/Inflate.h"
#include "VeziDova/import/pdf/PDFFont.h"
#include "VeziDova/import/pdf/PDFFilters.h"
#include "base/Checked.h"

namespace {

// What one thread is in the middle of, per document: object streams being
// built, length objects being read and how deep look-ups are nested. Kept per
// thread so that one page's work never changes what another page sees.
struct ThreadState {
    std::vector<std::pair<const PDFDocument2*, int64_t>> buildingObjStm;
    std::vector<std::pair<const PDFDocument2*, int64_t>> lengthResolving;
    uint32_t lookupDepth = 0;
    // The deepest look-up reached by the evaluations in progress.
    uint32_t deepest = 0;
    // Counts every time a guard cut a look-up short; a result computed while
    // this moved depends on what was already in progress, so it is not cached.
    uint64_t guardEvents = 0;
};

thread_local ThreadState tls;

struct LookupScope {
    LookupScope() {
        ++tls.lookupDepth;
        tls.deepest = std::max(tls.deepest, tls.lookupDepth);
    }
    ~LookupScope() { --tls.lookupDepth; }
};

// Measures one computation that may be cached: how many look-up levels it
// went below the level it started at, and whether a guard fired inside it.
class Evaluation {
public:
    Evaluation() : base_(tls.lookupDepth), savedDeepest_(tls.deepest), guardsBefore_(tls.guardEvents) {
        tls.deepest = tls.lookupDepth;
    }
    ~Evaluation() { tls.deepest = std::max(savedDeepest_, tls.deepest); }
    uint32_t height() const { return tls.deepest - base_; }
    bool clean() const { return tls.guardEvents == guardsBefore_; }

private:
    uint32_t base_, savedDeepest_;
    uint64_t guardsBefore_;
};

// A cached value of this height stands for computing it afresh only when
// that would stay within the look-up limit; it then counts as reached.
bool usableHere(uint32_t height, uint32_t limit) {
    if (uint64_t(tls.lookupDepth) + height > limit) return false;
    tls.deepest = std::max(tls.deepest, tls.lookupDepth + height);
    return true;
}

template <class T>
struct MarkInProgress {
    std::vector<T>& list;
    explicit MarkInProgress(std::vector<T>& l, T item) : list(l) { list.push_back(item); }
    ~MarkInProgress() { list.pop_back(); }
};

template <class T>
bool contains(const std::vector<T>& list, const T& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool isWhitespaceForScan(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Every "N G obj" header of the file, as (N, position of N), in file order.
std::vector<std::pair<int64_t, size_t>> scanObjectHeaders(const PDFBytes& data) {
    std::vector<std::pair<int64_t, size_t>> found;
    const std::span<const uint8_t> d = data.span();
    const std::string_view text = data.view();
    for (size_t p = text.find("obj"); p != std::string_view::npos; p = text.find("obj", p + 3)) {
        if (p == 0) continue;
        if (p + 3 < d.size()) {
            const uint8_t after = d[p + 3];
            if (!(after == 0 || after == '\t' || after == '\n' || after == '\f' || after == '\r' || after == ' ' ||
                  after == '%' || after == '(' || after == '/' || after == '<' || after == '['))
                continue;
        }
        size_t j = p;
        while (j > 0 && isWhitespaceForScan(d[j - 1])) --j;
        const size_t genEnd = j;
        while (j > 0 && isDigit(d[j - 1])) --j;
        if (j == genEnd || j == 0) continue;
        const size_t gapEnd = j;
        while (j > 0 && isWhitespaceForScan(d[j - 1])) --j;
        if (j == gapEnd || j == 0) continue;
        const size_t numEnd = j;
        while (j > 0 && isDigit(d[j - 1])) --j;
        if (j == numEnd) continue;
        const std::optional<int64_t> number = pdfDecimalInteger(text.substr(j, numEnd - j), false);
        if (number) found.emplace_back(*number, j);
    }
    return found;
}

// The object number of an "N G obj" header at the offset (white space and
// comments before it allowed); nothing when no header stands there.
std::optional<int64_t> objectHeaderNumber(const PDFBytes& data, int64_t offset) {
    if (offset < 0 || uint64_t(offset) >= data.size()) return std::nullopt;
    PDFLexer lex(data, size_t(offset));
    const std::string_view number = lex.readTokenBytes();
    const std::string_view generation = lex.readTokenBytes();
    if (number.empty() || generation.empty() || lex.readTokenBytes() != "obj") return std::nullopt;
    if (generation.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return pdfDecimalInteger(number, false);
}

// The unsigned big-endian number in `width` bytes; nothing when it does not
// fit 64 bits.
std::optional<uint64_t> readField(std::span<const uint8_t> d, size_t at, uint64_t width) {
    uint64_t v = 0;
    for (uint64_t k = 0; k < width; ++k) {
        if (v >> 56) return std::nullopt;
        v = (v << 8) | d[at + size_t(k)];
    }
    return v;
}

constexpr std::string_view kFilterNames[] = {"FlateDecode", "Fl", "LZWDecode", "LZW", "ASCII85Decode", "A85",
                                             "ASCIIHexDecode", "AHx", "RunLengthDecode", "RL"};

bool isImagePassThrough(std::string_view name) {
    return name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "CCITTFaxDecode" || name == "CCF" ||
           name == "JBIG2Decode";
}

}  // namespace

std::string_view toString(PDFOpenFailure failure) {
    return failure == PDFOpenFailure::encrypted ? "encrypted" : "corrupt";
}

PDFDocument2::PDFDocument2(Passkey, PDFBytes data, const PDFLimits& limits)
    : data_(std::move(data)), limits_(limits), fontCache_(std::make_shared<PDFFontCache>()) {}

std::shared_ptr<PDFDocument2> PDFDocument2::create(PDFBytes data, const PDFLimits& limits) {
    auto doc = std::make_shared<PDFDocument2>(Passkey{}, std::move(data), limits);
    doc->open(false);
    if (doc->openFailure_) return nullptr;
    return doc;
}

std::shared_ptr<PDFDocument2> PDFDocument2::createDiagnosing(PDFBytes data, const PDFLimits& limits) {
    auto doc = std::make_shared<PDFDocument2>(Passkey{}, std::move(data), limits);
    doc->open(true);
    return doc;
}

void PDFDocument2::open(bool diagnosing) {
    endstreams_ = std::make_unique<PDFKeywordIndex>(data_.span(), "endstream");
    if (!readXrefChain()) rebuildXref();
    if (trailer_.contains("Encrypt")) {
        openFailure_ = PDFOpenFailure::encrypted;
        return;
    }
    if (xref_.empty()) {
        openFailure_ = PDFOpenFailure::corrupt;
        return;
    }
    {
        // Most objects end up cached; a crafted table of millions of entries
        // gets no more room than a large real file.
        std::lock_guard lock(cacheLock_);
        cache_.reserve(std::min<size_t>(xref_.size(), size_t{1} << 16));
    }
    // Whether the page tree yields any page that reads; walking it to its
    // first such page decides that as well as the whole walk would. A tree
    // of pages none of which reads may point at objects the table misplaces.
    if (diagnosing) return;
    if (!hasReadablePage()) rebuildXref();
    opened_ = true;
}

const std::vector<int64_t>& PDFDocument2::scannedPageNumbers() const {
    std::call_once(scannedPagesOnce_, [this] {
        const std::vector<std::pair<int64_t, size_t>> headers = scanned_ ? *scanned_ : scanObjectHeaders(data_);
        std::unordered_map<int64_t, size_t> latest;
        for (const auto& [number, position] : headers) latest[number] = position;
        std::set<int64_t> taken;
        const auto isPage = [&](int64_t number) {
            if (!taken.insert(number).second) return false;
            const PDFObj candidate = object(number);
            const PDFDict* dict = candidate.dictionary();
            return dict && dict->get("Type").isName("Page");
        };
        for (const auto& [number, position] : headers) {
            if (scannedPages_.size() >= limits_.maxPages) break;
            if (latest[number] != position) continue;
            if (isPage(number)) {
                scannedPages_.push_back(number);
                continue;
            }
            // Pages packed into an object stream that reads have no header
            // of their own: they stand where the stream does, in its order.
            // A member the cross-reference data places elsewhere is found
            // there.
            for (const auto& [member, index] : objectStreamMembers(number, position)) {
                if (scannedPages_.size() >= limits_.maxPages) break;
                const auto entry = xref_.find(member);
                if (entry == xref_.end() || entry->second.kind != XrefEntry::Kind::inObjStm ||
                    entry->second.stm != number)
                    continue;
                if (isPage(member)) scannedPages_.push_back(member);
            }
        }
    });
    return scannedPages_;
}

std::optional<size_t> PDFDocument2::lastIndex(std::string_view keyword) const {
    const size_t at = data_.view().rfind(keyword);
    if (at == std::string_view::npos) return std::nullopt;
    return at;
}

void PDFDocument2::addXref(int64_t number, XrefEntry entry, bool replace) {
    auto it = xref_.find(number);
    if (it != xref_.end()) {
        if (replace) it->second = entry;
        return;
    }
    if (xref_.size() >= limits_.maxXrefEntries) return;
    xref_.emplace(number, entry);
}

void PDFDocument2::mergeTrailer(const PDFDict& dict) {
    for (const auto& [key, value] : dict) trailer_.setIfAbsent(key, value);
}

PDFParserOptions PDFDocument2::parserOptions() const {
    PDFParserOptions options;
    options.maxNesting = limits_.maxNesting;
    options.endstreams = endstreams_.get();
    return options;
}

bool PDFDocument2::readXrefChain() {
    const std::optional<size_t> at = lastIndex("startxref");
    if (!at) return false;
    PDFLexer lex(data_, *at + 9);
    std::optional<int64_t> offset = pdfDecimalInteger(lex.readTokenBytes(), true);
    if (!offset) return false;
    std::set<int64_t> visited;
    while (offset && visited.insert(*offset).second) {
        if (*offset < 0 || uint64_t(*offset) >= data_.size()) break;
        offset = readClassicXref(*offset);
    }
    return !xref_.empty();
}

std::optional<int64_t> PDFDocument2::readClassicXref(int64_t offset) {
    PDFLexer lex(data_, size_t(offset));
    lex.skipWhitespaceAndComments();
    if (!lex.peekKeyword("xref")) return readXrefStream(offset);
    lex.seek(lex.position() + 4);
    for (;;) {
        lex.skipWhitespaceAndComments();
        if (lex.peekKeyword("trailer")) {
            lex.seek(lex.position() + 7);
            break;
        }
        const std::optional<int64_t> first = pdfDecimalInteger(lex.readTokenBytes(), true);
        if (!first) break;
        const std::optional<int64_t> count = pdfDecimalInteger(lex.readTokenBytes(), true);
        if (!count) break;
        // A subsection ends where its entries end, whatever its count says:
        // at three tokens that are not two integers and a one-letter type.
        for (int64_t index = 0; index < *count; ++index) {
            const size_t entryStart = lex.position();
            const std::optional<int64_t> entryOffset = pdfDecimalInteger(lex.readTokenBytes(), true);
            const std::optional<int64_t> generation = pdfDecimalInteger(lex.readTokenBytes(), true);
            const std::string_view type = lex.readTokenBytes();
            if (!entryOffset || !generation || type.size() != 1) {
                lex.seek(entryStart);
                break;
            }
            const std::optional<uint64_t> number = base::checkedAdd(uint64_t(*first), uint64_t(index));
            if (type == "n" && *first >= 0 && number && *number <= uint64_t(INT64_MAX))
                addXref(int64_t(*number), XrefEntry{XrefEntry::Kind::offset, *entryOffset, 0, 0}, false);
        }
    }
    PDFLexer dictLex(data_, lex.position());
    PDFParserOptions options = parserOptions();
    PDFObjectParser parser(dictLex, {}, options);
    const std::optional<PDFObj> dict = parser.parseObject();
    const PDFDict* trailer = dict ? dict->dictionary() : nullptr;
    if (!trailer) return std::nullopt;
    mergeTrailer(*trailer);
    if (const PDFObj* stm = trailer->find("XRefStm"); stm && stm->isNumber()) {
        if (std::optional<int64_t> at = stm->asInteger()) readXrefStream(*at);
    }
    if (const PDFObj* prev = trailer->find("Prev"); prev && prev->isNumber()) return prev->asInteger();
    return std::nullopt;
}

std::optional<int64_t> PDFDocument2::readXrefStream(int64_t offset) {
    if (offset < 0 || uint64_t(offset) >= data_.size()) return std::nullopt;
    const std::optional<PDFObj> object = parseDocumentObject(offset);
    const PDFStream* stream = object ? object->asStream() : nullptr;
    if (!stream || !stream->dict.get("Type").isName("XRef")) return std::nullopt;
    const std::optional<PDFBytes> decoded = decodeStreamData(*object);
    if (!decoded) return std::nullopt;

    const PDFArray* w = stream->dict.get("W").asArray();
    if (!w) return std::nullopt;
    std::vector<uint64_t> widths;
    for (const PDFObj& item : *w) {
        if (!item.isNumber()) continue;
        const std::optional<int64_t> width = item.asInteger();
        if (!width || *width < 0) return std::nullopt;
        widths.push_back(uint64_t(*width));
    }
    if (widths.size() < 3) return std::nullopt;
    uint64_t entrySize = 0;
    for (uint64_t width : widths) {
        const std::optional<uint64_t> sum = base::checkedAdd(entrySize, width);
        if (!sum) return std::nullopt;
        entrySize = *sum;
    }
    if (entrySize < 1) return std::nullopt;

    std::vector<std::pair<int64_t, int64_t>> subsections;
    if (const PDFArray* index = stream->dict.get("Index").asArray()) {
        for (size_t k = 0; k + 1 < index->size(); k += 2) {
            const std::optional<int64_t> first = (*index)[k].asInteger();
            const std::optional<int64_t> count = (*index)[k + 1].asInteger();
            if ((*index)[k].isNumber() && (*index)[k + 1].isNumber() && first && count)
                subsections.emplace_back(*first, *count);
        }
    } else if (const PDFObj size = stream->dict.get("Size"); size.isNumber()) {
        if (std::optional<int64_t> n = size.asInteger()) subsections.emplace_back(0, *n);
    }
    if (subsections.empty()) return std::nullopt;

    // Entries advance by the first three widths only. Were those all 0, no
    // entry would consume data; such a stream lists nothing.
    const uint64_t step = widths[0] + widths[1] + widths[2];
    const std::span<const uint8_t> d = decoded->span();
    // No more entries than the data holds, and never beyond the table's bound.
    if (step > 0) xref_.reserve(std::min<uint64_t>(xref_.size() + d.size() / step, limits_.maxXrefEntries));
    uint64_t pos = 0;
    bool exhausted = step == 0;
    for (const auto& [first, count] : subsections) {
        for (int64_t index = 0; index < count && !exhausted; ++index) {
            if (entrySize > d.size() || pos > d.size() - entrySize) {
                exhausted = true;
                break;
            }
            const std::optional<uint64_t> type = widths[0] == 0 ? std::optional<uint64_t>(1) : readField(d, pos, widths[0]);
            const std::optional<uint64_t> f2 = readField(d, pos + widths[0], widths[1]);
            const std::optional<uint64_t> f3 = readField(d, pos + widths[0] + widths[1], widths[2]);
            pos += step;
            const std::optional<uint64_t> number = base::checkedAdd(uint64_t(first), uint64_t(index));
            if (first < 0 || !number || *number > uint64_t(INT64_MAX) || !type || !f2 || *f2 > uint64_t(INT64_MAX))
                continue;
            if (*type == 1) {
                addXref(int64_t(*number), XrefEntry{XrefEntry::Kind::offset, int64_t(*f2), 0, 0}, false);
            } else if (*type == 2) {
                const int64_t idx = f3 && *f3 <= uint64_t(INT64_MAX) ? int64_t(*f3) : -1;
                addXref(int64_t(*number), XrefEntry{XrefEntry::Kind::inObjStm, 0, int64_t(*f2), idx}, false);
            }
        }
        if (exhausted) break;
    }
    mergeTrailer(stream->dict);
    if (const PDFObj* prev = stream->dict.find("Prev"); prev && prev->isNumber()) return prev->asInteger();
    return std::nullopt;
}

void PDFDocument2::rebuildXref() {
    if (!scanned_) {
        // One pass over the file finds every "N G obj" header; a second
        // rebuild reuses it. Each backward walk stops at the previous "obj",
        // so the walks together cover the file at most once.
        std::vector<std::pair<int64_t, size_t>> found = scanObjectHeaders(data_);
        scanned_ = std::move(found);
    }
    if (scanned_->empty()) return;

    // A later header for the same number replaces an earlier one.
    std::unordered_map<int64_t, size_t> latest;
    for (const auto& [number, position] : *scanned_) latest[number] = position;
    for (const auto& [number, position] : *scanned_)
        if (latest[number] == position) addXref(number, XrefEntry{XrefEntry::Kind::offset, int64_t(position), 0, 0}, true);
    {
        std::lock_guard lock(cacheLock_);
        cache_.clear();
        objStmCache_.clear();
    }
    // Objects packed into the object streams the scan found have no header
    // of their own: when the cross-reference data that listed them is lost
    // (the stream at the end of a file cut short), each stream's own list
    // gives them. Entries that remain are kept; of two streams listing a
    // number, the later in the file wins.
    std::vector<int64_t> members;
    for (auto it = scanned_->rbegin(); it != scanned_->rend(); ++it) {
        if (latest[it->first] != it->second) continue;
        for (const auto& [member, index] : objectStreamMembers(it->first, it->second)) {
            if (xref_.count(member)) continue;
            addXref(member, XrefEntry{XrefEntry::Kind::inObjStm, 0, it->first, index}, false);
            members.push_back(member);
        }
    }

    if (!trailer_.contains("Root")) {
        if (std::optional<size_t> at = lastIndex("trailer")) {
            PDFLexer lex(data_, *at + 7);
            PDFObjectParser parser(lex, {}, parserOptions());
            if (std::optional<PDFObj> dict = parser.parseObject(); dict && dict->dictionary())
                mergeTrailer(*dict->dictionary());
        }
    }
    if (!trailer_.contains("Root")) {
        // The newest catalog in the file wins: headers are visited from the
        // end, so an appended revision's catalog comes before the original's.
        for (auto it = scanned_->rbegin(); it != scanned_->rend(); ++it) {
            if (latest[it->first] != it->second) continue;
            const PDFObj candidate = object(it->first);
            const PDFDict* dict = candidate.dictionary();
            if (dict && dict->get("Type").isName("Catalog")) {
                trailer_.set("Root", PDFObj::makeRef(it->first, 0));
                break;
            }
        }
    }
    if (!trailer_.contains("Root")) {
        for (const int64_t member : members) {
            const PDFObj candidate = object(member);
            const PDFDict* dict = candidate.dictionary();
            if (dict && dict->get("Type").isName("Catalog")) {
                trailer_.set("Root", PDFObj::makeRef(member, 0));
                break;
            }
        }
    }
}

std::vector<std::pair<int64_t, int64_t>> PDFDocument2::objectStreamMembers(int64_t number, size_t position) const {
    // Only what names itself an object stream near its header is parsed.
    constexpr size_t kDictionaryReach = 512;
    if (data_.view().substr(position, kDictionaryReach).find("/ObjStm") == std::string_view::npos) return {};
    const std::optional<PDFObj> object = parseDocumentObject(int64_t(position));
    const PDFStream* stream = object ? object->asStream() : nullptr;
    if (!stream || !stream->dict.get("Type").isName("ObjStm")) return {};
    const std::optional<int64_t> count = resolve(stream->dict.get("N")).asInteger();
    if (!count || *count <= 0) return {};
    const std::optional<PDFBytes> decoded = decodeStream(*object, 0, false);
    if (!decoded) return {};
    std::vector<std::pair<int64_t, int64_t>> members;
    PDFLexer header(*decoded, 0);
    for (int64_t k = 0; k < *count; ++k) {
        const std::optional<int64_t> n = pdfDecimalInteger(header.readTokenBytes(), true);
        if (!n || !pdfDecimalInteger(header.readTokenBytes(), true)) break;
        // A stream that lists itself would lead back to itself.
        if (*n >= 0 && *n != number) members.emplace_back(*n, k);
    }
    return members;
}

// ---------------------------------------------------------------------------

std::optional<PDFObj> PDFDocument2::parseDocumentObject(int64_t offset, uint32_t* repairs) const {
    if (offset < 0 || uint64_t(offset) >= data_.size()) return std::nullopt;
    const uint64_t budget = limits_.parseWorkFactor * uint64_t(data_.size()) + limits_.parseWorkAllowance;
    if (parseWork_.load(std::memory_order_relaxed) > budget) {
        ++tls.guardEvents;
        return std::nullopt;
    }
    PDFLexer lex(data_, size_t(offset));
    PDFObjectParser parser(
        lex, [this](int64_t n) { return resolveLength(n); }, parserOptions());
    std::optional<PDFObj> result = parser.parseObject();
    parseWork_.fetch_add(parser.workSince(size_t(offset)), std::memory_order_relaxed);
    if (repairs) *repairs = parser.repairs();
    return result;
}

void PDFDocument2::noteRepairs(int64_t number, uint32_t repairs) const {
    if (repairs == 0) return;
    std::lock_guard lock(cacheLock_);
    repairs_[number] |= repairs;
}

uint32_t PDFDocument2::repairsOf(int64_t number) const {
    std::lock_guard lock(cacheLock_);
    const auto it = repairs_.find(number);
    return it == repairs_.end() ? 0 : it->second;
}

std::string PDFDocument2::damageOf(const PDFObj& value) const {
    const std::optional<PDFRef> ref = value.asRef();
    if (!ref) return {};
    object(ref->num);
    const uint32_t repairs = repairsOf(ref->num);
    if (repairs == 0) return {};
    const std::string object = "object " + std::to_string(ref->num);
    if (repairs & kPDFRepairUnreadable) return object + " unreadable";
    if (repairs & kPDFRepairLostStream) {
        const auto entry = xref_.find(ref->num);
        if (entry != xref_.end() && entry->second.kind == XrefEntry::Kind::inObjStm)
            return object + " lost with object stream " + std::to_string(entry->second.stm);
        return object + " lost with its object stream";
    }
    return object + ": " + pdfRepairWords(repairs);
}

// Where the object after a damaged header starts: the bytes at `offset`
// are the object's number and, within the few bytes a header takes, the
// keyword "obj" ("2\"0 obj", a space flipped into a quote). Nothing when
// they are not.
std::optional<int64_t> afterDamagedHeader(const PDFBytes& data, int64_t offset, int64_t number) {
    if (offset < 0 || number < 0 || uint64_t(offset) >= data.size()) return std::nullopt;
    const std::string_view d = data.view();
    const std::string digits = std::to_string(number);
    const size_t at = size_t(offset);
    if (d.compare(at, digits.size(), digits) != 0) return std::nullopt;
    const size_t from = at + digits.size();
    if (from < d.size() && d[from] >= '0' && d[from] <= '9') return std::nullopt;
    constexpr size_t kHeaderBytes = 16;
    const size_t keyword = d.substr(from, kHeaderBytes).find("obj");
    if (keyword == std::string_view::npos) return std::nullopt;
    if (keyword >= 3 && d.substr(from + keyword - 3, 3) == "end") return std::nullopt;
    const size_t end = from + keyword + 3;
    if (end < d.size() && !isPDFDelimiter(uint8_t(d[end]))) return std::nullopt;
    return int64_t(end);
}

int64_t PDFDocument2::checkedOffset(int64_t number, int64_t offset, bool* damagedHeader) const {
    const std::optional<int64_t> header = objectHeaderNumber(data_, offset);
    if (!header) {
        const std::optional<int64_t> body = afterDamagedHeader(data_, offset, number);
        if (!body) return offset;
        if (damagedHeader) *damagedHeader = true;
        return *body;
    }
    if (*header == number) return offset;
    // The table points at another object (an incremental update's section
    // numbered one off): the object is looked for by its own header, as a
    // rebuilt table would find it.
    return scannedOffset(number);
}

int64_t PDFDocument2::scannedOffset(int64_t number) const {
    // The latest header of the number wins, as in a rebuilt table.
    std::call_once(headerScanOnce_, [this] {
        for (const auto& [n, position] : scanObjectHeaders(data_)) headerPositions_[n] = position;
    });
    const auto it = headerPositions_.find(number);
    return it != headerPositions_.end() ? int64_t(it->second) : -1;
}

PDFObj PDFDocument2::resolve(const PDFObj& value) const {
    if (std::optional<PDFRef> r = value.asRef()) return object(r->num);
    return value;
}

PDFObj PDFDocument2::object(int64_t number) const {
    if (tls.lookupDepth >= limits_.maxLookupDepth) {
        ++tls.guardEvents;
        return PDFObj();
    }
    {
        std::lock_guard lock(cacheLock_);
        if (auto it = cache_.find(number); it != cache_.end() && usableHere(it->second.height, limits_.maxLookupDepth))
            return it->second.value;
    }
    auto entry = xref_.find(number);
    if (entry == xref_.end()) {
        // No section lists the object, yet it may stand in the file under a
        // section numbered off by one; a rebuilt table would find it.
        const int64_t found = scannedOffset(number);
        if (found < 0) return PDFObj();
        const Evaluation evaluation;
        PDFObj result;
        {
            LookupScope scope;
            uint32_t repairs = 0;
            if (std::optional<PDFObj> parsed = parseDocumentObject(found, &repairs))
                result = std::move(*parsed);
            else
                repairs |= kPDFRepairUnreadable;
            noteRepairs(number, repairs);
        }
        if (evaluation.clean()) {
            std::lock_guard lock(cacheLock_);
            cache_[number] = CachedObject{result, evaluation.height()};
        }
        return result;
    }
    if (entry->second.kind == XrefEntry::Kind::offset &&
        (entry->second.offset < 0 || uint64_t(entry->second.offset) >= data_.size()))
        return PDFObj();
    const Evaluation evaluation;
    PDFObj result;
    {
        LookupScope scope;
        if (entry->second.kind == XrefEntry::Kind::offset) {
            uint32_t repairs = 0;
            bool damagedHeader = false;
            const int64_t at = checkedOffset(number, entry->second.offset, &damagedHeader);
            if (std::optional<PDFObj> parsed = parseDocumentObject(at, &repairs))
                result = std::move(*parsed);
            else if (at >= 0)
                repairs |= kPDFRepairUnreadable;
            noteRepairs(number, repairs | (damagedHeader ? uint32_t(kPDFRepairHeader) : 0u));
        } else {
            bool lost = false;
            result = objectFromObjectStream(entry->second.stm, number, &lost);
            if (lost) noteRepairs(number, kPDFRepairLostStream);
        }
    }
    if (evaluation.clean()) {
        std::lock_guard lock(cacheLock_);
        cache_[number] = CachedObject{result, evaluation.height()};
    }
    return result;
}

// An object stream once decoded: its data and where each member its header
// lists starts there. Members are parsed one at a time, when asked for,
// unless parsing them all in turn could run out of the stream's work budget:
// then which members are read depends on the ones before them, so all of
// them are read at once, in that turn, as soon as the stream is.
struct PDFDocument2::ObjStmIndex {
    PDFBytes decoded;
    // (object number, start) sorted by number, a number's starts in header order.
    std::vector<std::pair<int64_t, size_t>> starts;
    std::optional<std::unordered_map<int64_t, PDFObj>> members;
    // The stream did not read: every member it holds is lost with it.
    bool unreadable = false;
};

std::shared_ptr<const PDFDocument2::ObjStmIndex> PDFDocument2::buildObjStmIndex(int64_t streamNumber) const {
    auto entry = xref_.find(streamNumber);
    if (entry == xref_.end() || entry->second.kind != XrefEntry::Kind::offset) return nullptr;
    const std::optional<PDFObj> object = parseDocumentObject(entry->second.offset);
    const PDFStream* stream = object ? object->asStream() : nullptr;
    if (!stream || !stream->dict.get("Type").isName("ObjStm")) return nullptr;
    // The index keeps the decoded data; the stream record it was read from is
    // never asked for again, so the decoded-stream cache would only hold a
    // second reference to it.
    const std::optional<PDFBytes> decoded = decodeStream(*object, 0, false);
    if (!decoded) return nullptr;
    const PDFObj countValue = resolve(stream->dict.get("N"));
    const PDFObj firstValue = resolve(stream->dict.get("First"));
    const std::optional<int64_t> count = countValue.asInteger();
    const std::optional<int64_t> first = firstValue.asInteger();
    if (!count || !first || *count < 0 || *first < 0 || uint64_t(*first) > decoded->size()) return nullptr;

    // Pairs whose member would start beyond the data are left out.
    auto index = std::make_shared<ObjStmIndex>();
    index->decoded = *decoded;
    std::vector<std::pair<int64_t, size_t>> pairs;
    PDFLexer header(*decoded, 0);
    for (int64_t k = 0; k < *count; ++k) {
        const std::optional<int64_t> n = pdfDecimalInteger(header.readTokenBytes(), true);
        if (!n) break;
        const std::optional<int64_t> rel = pdfDecimalInteger(header.readTokenBytes(), true);
        if (!rel) break;
        const std::optional<uint64_t> at = base::checkedAdd(uint64_t(*first), uint64_t(*rel));
        if (*rel < 0 || !at || *at >= decoded->size()) continue;
        pairs.emplace_back(*n, size_t(*at));
    }

    // Parsing a member passes over no more than the data from its start to
    // the end, unless it holds a stream, whose data it may look past. When
    // those spans together stay within the budget, parsing every member in
    // turn never runs out of it, and one member parsed alone is the member
    // the whole turn would give. Members are asked for only by numbers the
    // cross-reference data assigns to this stream, so the others may stay
    // listed.
    const uint64_t budget = limits_.parseWorkFactor * uint64_t(decoded->size()) + limits_.parseWorkAllowance;
    uint64_t span = 0;
    for (const auto& pair : pairs) span = base::checkedAdd(span, uint64_t(decoded->size() - pair.second)).value_or(UINT64_MAX);
    const bool oneAtATime = span <= budget && decoded->view().find("stream") == std::string_view::npos;
    if (oneAtATime) {
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        index->starts = std::move(pairs);
        return index;
    }

    // In turn, only the members the cross-reference data assigns to this
    // stream are read.
    std::erase_if(pairs, [&](const std::pair<int64_t, size_t>& pair) {
        auto owner = xref_.find(pair.first);
        return owner == xref_.end() || owner->second.kind != XrefEntry::Kind::inObjStm ||
               owner->second.stm != streamNumber;
    });

    auto& members = index->members.emplace();
    members.reserve(pairs.size());
    const PDFKeywordIndex endstreams(decoded->span(), "endstream");
    PDFParserOptions options;
    options.maxNesting = limits_.maxNesting;
    options.endstreams = &endstreams;
    uint64_t work = 0;
    // The last pair of a number that parses wins: walk from the end and
    // keep the first success.
    for (auto it = pairs.rbegin(); it != pairs.rend() && work <= budget; ++it) {
        if (members.count(it->first)) continue;
        PDFLexer lex(*decoded, it->second);
        PDFObjectParser parser(lex, {}, options);
        std::optional<PDFObj> value = parser.parseObject();
        work += parser.workSince(it->second);
        if (value) members.emplace(it->first, std::move(*value));
    }
    return index;
}

PDFObj PDFDocument2::objectFromObjectStream(int64_t streamNumber, int64_t number, bool* lost) const {
    std::shared_ptr<const ObjStmIndex> index;
    {
        std::lock_guard lock(cacheLock_);
        if (auto it = objStmCache_.find(streamNumber);
            it != objStmCache_.end() && usableHere(it->second.height, limits_.maxLookupDepth))
            index = it->second.index;
    }
    if (!index) {
        // An object stream whose N, First, Filter or parameters lead back to
        // itself would otherwise rebuild itself until the stack runs out.
        if (contains(tls.buildingObjStm, std::make_pair(this, streamNumber))) {
            ++tls.guardEvents;
            return PDFObj();
        }
        MarkInProgress building(tls.buildingObjStm, std::make_pair(this, streamNumber));
        const Evaluation evaluation;
        index = buildObjStmIndex(streamNumber);
        // A stream that does not read stands for one without members.
        if (!index) {
            auto none = std::make_shared<ObjStmIndex>();
            none->unreadable = true;
            index = std::move(none);
        }
        if (evaluation.clean()) {
            std::lock_guard lock(cacheLock_);
            objStmCache_[streamNumber] = CachedObjStm{index, evaluation.height()};
        }
    }

    if (index->unreadable) {
        if (lost) *lost = true;
        return PDFObj();
    }
    if (index->members) {
        auto member = index->members->find(number);
        return member == index->members->end() ? PDFObj() : member->second;
    }
    const auto [from, to] = std::equal_range(index->starts.begin(), index->starts.end(), std::make_pair(number, size_t{0}),
                                             [](const auto& a, const auto& b) { return a.first < b.first; });
    PDFParserOptions options;
    options.maxNesting = limits_.maxNesting;
    // The last start of a number that parses wins.
    for (auto at = std::make_reverse_iterator(to); at != std::make_reverse_iterator(from); ++at) {
        PDFLexer lex(index->decoded, at->second);
        PDFObjectParser parser(lex, {}, options);
        if (std::optional<PDFObj> value = parser.parseObject()) return std::move(*value);
    }
    return PDFObj();
}

std::optional<int64_t> PDFDocument2::resolveLength(int64_t number) const {
    // Read straight from the file, never from the object cache: what another
    // page happened to cache first must not change where this stream ends.
    if (contains(tls.lengthResolving, std::make_pair(this, number))) {
        ++tls.guardEvents;
        return std::nullopt;
    }
    MarkInProgress resolving(tls.lengthResolving, std::make_pair(this, number));
    auto entry = xref_.find(number);
    if (entry == xref_.end() || entry->second.kind != XrefEntry::Kind::offset) return std::nullopt;
    const int64_t offset = entry->second.offset;
    if (offset < 0 || uint64_t(offset) >= data_.size()) return std::nullopt;
    PDFLexer lex(data_, size_t(offset));
    lex.readTokenBytes();
    lex.readTokenBytes();
    lex.skipWhitespaceAndComments();
    if (!lex.peekKeyword("obj")) return std::nullopt;
    lex.seek(lex.position() + 3);
    return pdfDecimalInteger(lex.readTokenBytes(), true);
}

// ---------------------------------------------------------------------------

std::optional<PDFDict> PDFDocument2::decodeParms(size_t index, const PDFObj& parms) const {
    if (const PDFArray* list = parms.asArray()) {
        if (index >= list->size()) return std::nullopt;
        const PDFObj item = resolve((*list)[index]);
        if (const PDFDict* d = item.dictionary()) return *d;
        return std::nullopt;
    }
    if (const PDFDict* d = parms.dictionary(); d && index == 0) return *d;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> PDFDocument2::runFilter(std::string_view name, std::span<const uint8_t> input,
                                                            const std::optional<PDFDict>& parms, size_t expectedSize,
                                                            bool* cutShort) const {
    const uint64_t spent = decodedTotal_.load(std::memory_order_relaxed);
    const uint64_t left = spent >= limits_.maxDecodedPerDocument ? 0 : limits_.maxDecodedPerDocument - spent;
    const size_t cap = size_t(std::min<uint64_t>({limits_.maxFilterOutput, left, SIZE_MAX}));

    auto parameter = [&](std::string_view key) -> std::optional<int64_t> {
        if (!parms) return std::nullopt;
        const PDFObj v = resolve(parms->get(key));
        if (!v.isNumber()) return std::nullopt;
        // Parameters beyond 64 bits saturate: they are as absurd as the
        // largest value and fail the same way.
        return base::clampToInt64(*v.asNumber());
    };

    std::optional<std::vector<uint8_t>> out;
    const bool flate = name == "FlateDecode" || name == "Fl";
    const bool lzw = name == "LZWDecode" || name == "LZW";
    if (flate) {
        if (input.empty()) return std::vector<uint8_t>{};
        // PNG predictor rows each carry a tag byte before the predictor
        // takes it away.
        size_t inflated = expectedSize;
        if (inflated > 0 && parameter("Predictor").value_or(1) >= 10) {
            const int64_t columns = parameter("Columns").value_or(1), colors = parameter("Colors").value_or(1);
            const int64_t bits = parameter("BitsPerComponent").value_or(8);
            if (columns >= 1 && colors >= 1 && bits >= 1 && columns <= (int64_t{1} << 24) && colors <= 64 &&
                bits <= 32) {
                const uint64_t rowBytes = (uint64_t(columns) * uint64_t(colors) * uint64_t(bits) + 7) / 8;
                inflated += size_t((uint64_t(expectedSize) + rowBytes - 1) / rowBytes);
            }
        }
        std::vector<uint8_t> beforeDamage;
        out = inflateDeflateStream(input, hasZlibHeader(input) ? 2 : 0, cap, inflated,
                                   cutShort ? &beforeDamage : nullptr);
        if (!out && cutShort && !beforeDamage.empty()) {
            out = std::move(beforeDamage);
            *cutShort = true;
        }
    } else if (lzw) {
        std::vector<uint8_t> beforeDamage;
        out = OrvPDFFilters::lzwDecode(input, parameter("EarlyChange").value_or(1), cap,
                                       cutShort ? &beforeDamage : nullptr);
        if (!out && cutShort && !beforeDamage.empty()) {
            out = std::move(beforeDamage);
            *cutShort = true;
        }
    } else if (name == "ASCII85Decode" || name == "A85") {
        out = OrvPDFFilters::ascii85Decode(input, cap);
    } else if (name == "ASCIIHexDecode" || name == "AHx") {
        out = OrvPDFFilters::asciiHexDecode(input, cap);
    } else if (name == "RunLengthDecode" || name == "RL") {
        out = OrvPDFFilters::runLengthDecode(input, cap);
    }
    if (!out) return std::nullopt;
    decodedTotal_.fetch_add(out->size(), std::memory_order_relaxed);
    if (!flate && !lzw) return out;

    const std::optional<int64_t> predictor = parameter("Predictor");
    if (!predictor || *predictor < 2) return out;
    OrvPDFPredictor::Params p;
    p.predictor = *predictor;
    p.colors = parameter("Colors").value_or(1);
    p.bitsPerComponent = parameter("BitsPerComponent").value_or(8);
    p.columns = parameter("Columns").value_or(1);
    return OrvPDFPredictor::apply(std::move(*out), p);
}

bool isDecodedFilter(std::string_view name) {
    return std::find(std::begin(kFilterNames), std::end(kFilterNames), name) != std::end(kFilterNames);
}

std::vector<std::string> PDFDocument2::streamFilters(const PDFObj& object) const {
    std::vector<std::string> filters;
    const PDFStream* stream = object.asStream();
    if (!stream) return filters;
    const PDFObj filter = resolve(stream->dict.get("Filter"));
    if (const PDFArray* list = filter.asArray()) {
        for (const PDFObj& item : *list)
            if (const PDFObj name = resolve(item); name.isName()) filters.push_back(*name.asName());
    } else if (filter.isName()) {
        filters.push_back(*filter.asName());
    }
    return filters;
}

std::optional<PDFBytes> PDFDocument2::decodeStreamData(const PDFObj& object, size_t expectedSize) const {
    return decodeStream(object, expectedSize, true);
}

std::optional<PDFBytes> PDFDocument2::decodeStreamData(const PDFObj& object, size_t expectedSize,
                                                       std::string* failedFilter) const {
    return decodeStream(object, expectedSize, true, failedFilter);
}

std::optional<PDFBytes> PDFDocument2::decodeStreamData(const PDFObj& object, size_t expectedSize,
                                                       std::string* failedFilter, bool* cutShort) const {
    return decodeStream(object, expectedSize, true, failedFilter, cutShort);
}

bool PDFDocument2::isImageCompression(std::string_view name) { return isImagePassThrough(name); }

std::optional<PDFBytes> PDFDocument2::decodeStream(const PDFObj& object, size_t expectedSize, bool keep,
                                                   std::string* failedFilter, bool* cutShort) const {
    const PDFStream* stream = object.asStream();
    if (!stream) return std::nullopt;

    const std::vector<std::string> filters = streamFilters(object);
    if (filters.empty()) return stream->data;
    if (std::optional<PDFBytes> cached = cachedDecode(stream)) return cached;
    const Evaluation evaluation;

    const PDFObj parms =
        stream->dict.contains("DecodeParms") ? resolve(stream->dict.get("DecodeParms")) : resolve(stream->dict.get("DP"));
    PDFBytes current = stream->data;
    // The filter whose data broke off, when its part is what goes on.
    std::string cutBy;
    for (size_t k = 0; k < filters.size(); ++k) {
        const std::string& name = filters[k];
        if (name == "Crypt") continue;
        if (isImagePassThrough(name)) break;
        std::optional<std::vector<uint8_t>> out;
        bool cut = false;
        if (isDecodedFilter(name))
            out = runFilter(name, current.span(), decodeParms(k, parms), k + 1 == filters.size() ? expectedSize : 0,
                            cutShort ? &cut : nullptr);
        if (!out) {
            if (failedFilter) *failedFilter = name;
            return std::nullopt;
        }
        if (cut && cutBy.empty()) cutBy = name;
        current = PDFBytes(std::move(*out));
    }
    if (!cutBy.empty()) {
        *cutShort = true;
        if (failedFilter) *failedFilter = cutBy;
        return current;
    }
    if (keep && evaluation.clean()) storeDecoded(object, current, evaluation.height());
    return current;
}

std::optional<PDFBytes> PDFDocument2::cachedDecode(const PDFStream* stream) const {
    std::lock_guard lock(cacheLock_);
    auto it = decodedIndex_.find(stream);
    if (it == decodedIndex_.end() || !usableHere(it->second->height, limits_.maxLookupDepth)) return std::nullopt;
    decodedLru_.splice(decodedLru_.begin(), decodedLru_, it->second);
    return it->second->decoded;
}

void PDFDocument2::storeDecoded(const PDFObj& stream, const PDFBytes& decoded, uint32_t height) const {
    if (decoded.size() > limits_.decodedCacheEntryBytes || decoded.size() > limits_.decodedCacheBytes) return;
    std::lock_guard lock(cacheLock_);
    const PDFStream* key = stream.asStream();
    if (decodedIndex_.count(key)) return;
    while (!decodedLru_.empty() && decodedCacheBytes_ + decoded.size() > limits_.decodedCacheBytes) {
        decodedCacheBytes_ -= decodedLru_.back().decoded.size();
        decodedIndex_.erase(decodedLru_.back().stream.asStream());
        decodedLru_.pop_back();
    }
    decodedLru_.push_front(DecodedEntry{stream, decoded, height});
    decodedIndex_[key] = decodedLru_.begin();
    decodedCacheBytes_ += decoded.size();
}
