// The page tree, page boxes and joined page contents of PDFDocument2.
#include <algorithm>
#include <cmath>

#include "VeziDova/import/pdf/PDFDocument2.h"

namespace {

constexpr std::string_view kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Inner nodes deeper than this are not visited.
constexpr int kMaxTreeDepth = 50;

// Whether object N is the one the end of a file cut short cuts off: it
// did not read, and it starts after the file's last "endobj".
bool cutOffByTheEnd(const PDFDocument2& doc, int64_t number) {
    if (!(doc.repairsOf(number) & kPDFRepairUnreadable)) return false;
    const auto entry = doc.xref().find(number);
    if (entry == doc.xref().end() || entry->second.kind != XrefEntry::Kind::offset) return false;
    const size_t last = doc.data().view().rfind("endobj");
    return last == std::string_view::npos || uint64_t(entry->second.offset) > last;
}

bool isContentWhite(uint8_t c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool isContentDelimiter(uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}

// The operators of content streams, as their keywords stand.
bool isContentOperator(std::string_view word) {
    static constexpr std::string_view kOperators[] = {
        "b",  "B",  "b*", "B*", "BDC", "BI",  "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
        "d1", "Do", "DP", "EI", "EMC", "ET",  "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
        "ID", "j",  "J",  "K",  "k",   "l",   "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
        "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
        "TL", "Tm", "Tr", "Ts", "Tw",  "Tz",  "v",   "w",  "W",  "W*", "y",  "'",  "\""};
    return std::find(std::begin(kOperators), std::end(kOperators), word) != std::end(kOperators);
}

}  // namespace

size_t pdfWholeOperatorsLength(std::span<const uint8_t> content) {
    // Words are read from the end; the last one, which white space does not
    // follow, may be cut and is never taken.
    size_t end = content.size();
    while (end > 0 && !isContentWhite(content[end - 1])) --end;
    while (end > 0) {
        while (end > 0 && isContentWhite(content[end - 1])) --end;
        size_t start = end;
        while (start > 0 && !isContentWhite(content[start - 1]) && !isContentDelimiter(content[start - 1])) --start;
        const std::string_view word(reinterpret_cast<const char*>(content.data()) + start, end - start);
        // A word that a name's slash, a string's or a hexadecimal string's
        // opening stands before is an operand.
        const bool operand =
            start > 0 && (content[start - 1] == '/' || content[start - 1] == '(' || content[start - 1] == '<');
        if (!word.empty() && !operand && isContentOperator(word)) return end;
        end = start;
        // Past the delimiters before the word.
        while (end > 0 && isContentDelimiter(content[end - 1])) --end;
    }
    return 0;
}

std::optional<PDFBytes> pdfContentStreamData(const PDFDocument2& doc, const PDFObj& stream, std::string* failedFilter,
                                             std::string* cutShort) {
    std::string failed;
    bool cut = false;
    std::optional<PDFBytes> content = doc.decodeStreamData(stream, 0, &failed, &cut);
    if (content && cut) {
        content = content->slice(0, pdfWholeOperatorsLength(content->span()));
        if (content->empty()) {
            content.reset();
        } else {
            if (cutShort) *cutShort = failed + " (broken off after " + std::to_string(content->size()) + " bytes)";
            failed.clear();
        }
    }
    if (failedFilter) *failedFilter = std::move(failed);
    return content;
}

// What one walk over the page tree gathers, and where it stops.
struct PDFDocument2::PageWalk {
    std::vector<PDFDict>* result = nullptr;
    std::vector<PDFPageOrigin>* origins = nullptr;
    size_t maxPages = 0;
    size_t found = 0;
    size_t nodes = 0;
    // The node bound ended the walk before the tree did.
    bool cut = false;
    // A kid was cut off by the end of a file cut short.
    bool cutOff = false;
    // Whether the walk ends at the first page that reads, and whether it
    // found one.
    bool untilReadable = false;
    bool readable = false;

    bool done() const { return found >= maxPages || (untilReadable && readable); }
};

std::vector<PDFDict> PDFDocument2::pages() const { return collectPageList(limits_.maxPages); }

std::vector<PDFDict> PDFDocument2::pages(std::vector<PDFPageOrigin>* origins) const {
    if (origins) origins->clear();
    return collectPageList(limits_.maxPages, origins);
}

// The walk stops at its bound without changing what it found before, so the
// first index + 1 pages are the same as those of the whole walk.
std::optional<PDFDict> PDFDocument2::page(size_t index, PDFPageOrigin* origin) const {
    if (index >= limits_.maxPages) return std::nullopt;
    std::vector<PDFPageOrigin> origins;
    std::vector<PDFDict> first = collectPageList(index + 1, &origins);
    if (first.size() <= index) return std::nullopt;
    if (origin) *origin = std::move(origins[index]);
    return std::move(first[index]);
}

size_t PDFDocument2::pageCount() const { return walkPageTree(limits_.maxPages, nullptr); }

// As page(): the bounded walk takes the whole walk's steps up to its bound.
size_t PDFDocument2::pageCountUpTo(size_t bound) const {
    return walkPageTree(std::min(bound, limits_.maxPages), nullptr);
}

// The walk visits pages in document order and stops at the bound, so it finds
// a first page exactly when the whole walk finds any.
bool PDFDocument2::hasPage() const { return !collectPageList(std::min<size_t>(1, limits_.maxPages)).empty(); }

bool PDFDocument2::hasReadablePage() const {
    PageWalk walk;
    walk.maxPages = limits_.maxPages;
    walk.untilReadable = true;
    walkPageTree(walk);
    return walk.readable;
}

std::vector<PDFDict> PDFDocument2::collectPageList(size_t maxPages, std::vector<PDFPageOrigin>* origins) const {
    std::vector<PDFDict> result;
    walkPageTree(maxPages, &result, origins);
    return result;
}

size_t PDFDocument2::walkPageTree(size_t maxPages, std::vector<PDFDict>* result,
                                  std::vector<PDFPageOrigin>* origins) const {
    PageWalk walk;
    walk.result = result;
    walk.origins = origins;
    walk.maxPages = maxPages;
    walkPageTree(walk);
    return walk.found;
}

namespace {

// Why the catalog or the root of its page tree gives no dictionary: what
// damage did to the object `value` refers to; empty when the file holds
// nothing there to be damaged.
std::string whyNoTree(const PDFDocument2& doc, std::string_view what, const PDFObj& value, const PDFObj& resolved) {
    if (std::string why = doc.damageOf(value); !why.empty()) return what.empty() ? why : std::string(what) + " " + why;
    const std::optional<PDFRef> ref = value.asRef();
    if (!ref || !resolved.isNull()) return {};
    const std::string object = "object " + std::to_string(ref->num);
    return what.empty() ? object + " missing" : std::string(what) + " " + object + " missing";
}

}  // namespace

void PDFDocument2::walkPageTree(PageWalk& walk) const {
    const PDFObj rootRef = trailer_.get("Root");
    const PDFObj root = resolve(rootRef);
    const PDFDict* catalog = root.dictionary();
    // A root that damage lost (an object stream that does not inflate holds
    // it) leaves the pages themselves, which other readers find by their
    // headers.
    if (!catalog) {
        if (const std::string why = whyNoTree(*this, "catalog", rootRef, root); !why.empty())
            walkScannedPages(walk, why);
        return;
    }
    const PDFObj pagesRef = catalog->get("Pages");
    const PDFObj pages = resolve(pagesRef);
    const PDFDict* node = pages.dictionary();
    if (!node) {
        if (const std::string why = whyNoTree(*this, "", pagesRef, pages); !why.empty()) walkScannedPages(walk, why);
        return;
    }
    std::vector<int64_t> ancestors;
    const std::optional<PDFRef> r = pagesRef.asRef();
    if (r) ancestors.push_back(r->num);
    std::vector<PDFDict>* const result = walk.result;
    const size_t maxPages = walk.maxPages;
    collectPages(*node, r ? r->num : -1, PDFDict(), 0, ancestors, walk);
    if (walk.untilReadable) return;
    // Pages the root counts beyond those its tree gives were lost with
    // parts of the tree; they are the pages that cannot be read at the end.
    // A count beyond the objects the file holds (each page needs one) is no
    // count of pages, and a walk cut short has not seen the whole tree.
    const std::optional<int64_t> count = resolve(node->get("Count")).asInteger();
    if (count && !walk.cut && !walk.cutOff && *count > 0 && uint64_t(*count) > walk.found &&
        uint64_t(*count) <= xref_.size()) {
        PDFDict inherited;
        if (result)
            for (std::string_view key : kInheritable)
                if (const PDFObj* v = node->find(key)) inherited.set(std::string(key), *v);
        const std::string why = "the page tree counts " + std::to_string(*count) + " pages";
        while (walk.found < std::min<uint64_t>(uint64_t(*count), maxPages)) addUnreadablePage(inherited, -1, why, walk);
    }
}

void PDFDocument2::walkScannedPages(PageWalk& walk, const std::string& why) const {
    if (!opened_) return;
    for (const int64_t number : scannedPageNumbers()) {
        if (walk.done()) return;
        ++walk.found;
        walk.readable = true;
        if (!walk.result) continue;
        const PDFObj object = this->object(number);
        const PDFDict* dict = object.dictionary();
        if (!dict) continue;
        PDFDict page = *dict;
        // What the page inherits from the parents that still read, nearest
        // first.
        std::vector<int64_t> visited{number};
        PDFObj parentRef = dict->get("Parent");
        for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
            const std::optional<PDFRef> ref = parentRef.asRef();
            if (!ref || std::find(visited.begin(), visited.end(), ref->num) != visited.end()) break;
            visited.push_back(ref->num);
            const PDFObj parent = this->object(ref->num);
            const PDFDict* node = parent.dictionary();
            if (!node) break;
            for (std::string_view key : kInheritable)
                if (const PDFObj* v = node->find(key)) page.setIfAbsent(std::string(key), *v);
            parentRef = node->get("Parent");
        }
        walk.result->push_back(std::move(page));
        if (walk.origins) walk.origins->push_back(PDFPageOrigin{number, {}, why});
    }
}

void PDFDocument2::addUnreadablePage(const PDFDict& inherited, int64_t number, std::string why, PageWalk& walk) const {
    ++walk.found;
    if (!walk.result) return;
    PDFDict page;
    page.set("Type", PDFObj::makeName("Page"));
    for (std::string_view key : kInheritable)
        if (const PDFObj* v = inherited.find(key)) page.set(std::string(key), *v);
    walk.result->push_back(std::move(page));
    if (walk.origins) walk.origins->push_back(PDFPageOrigin{number, std::move(why), {}});
}

std::string PDFDocument2::whyNoPage(const PDFRef& ref, const PDFObj& kid) const {
    const auto kindWords = [](const PDFObj& value) -> std::string {
        switch (value.kind()) {
            case PDFObj::Kind::Bool: return "a boolean";
            case PDFObj::Kind::Number: return "a number";
            case PDFObj::Kind::Name: return "a name";
            case PDFObj::Kind::String: return "a string";
            case PDFObj::Kind::Array: return "an array";
            case PDFObj::Kind::Ref: return "a reference";
            case PDFObj::Kind::Null: return "null";
            case PDFObj::Kind::Dict:
            case PDFObj::Kind::Stream: break;
        }
        return "no page";
    };
    const std::string object = "object " + std::to_string(ref.num);
    if (!kid.isNull()) return object + " is " + kindWords(kid);
    // Null: an object that stands in the file and did not read, else one
    // the file does not hold.
    const uint32_t repairs = repairsOf(ref.num);
    if (repairs & kPDFRepairUnreadable) return object + " damaged";
    if (repairs & kPDFRepairLostStream) return damageOf(PDFObj::makeRef(ref.num, 0));
    return object + " missing";
}

void PDFDocument2::collectPages(const PDFDict& node, int64_t number, const PDFDict& inheritedFromParent, int depth,
                                std::vector<int64_t>& ancestors, PageWalk& walk) const {
    if (depth >= kMaxTreeDepth) return;
    // A tree whose kids repeat (each node listing the same child twice)
    // doubles the walk at every level; these counts end it.
    if (walk.done()) return;
    if (walk.nodes >= limits_.maxPageTreeNodes) {
        walk.cut = true;
        return;
    }
    ++walk.nodes;

    // Only a walk that keeps the pages needs what they inherit.
    PDFDict inherited;
    if (walk.result) {
        inherited = inheritedFromParent;
        for (std::string_view key : kInheritable)
            if (const PDFObj* v = node.find(key)) inherited.set(std::string(key), *v);
    }

    const PDFObj type = node.get("Type");
    const PDFObj* kids = node.find("Kids");
    const bool isPage = type.isName("Page") || (!type.isName() && !kids);
    if (isPage) {
        ++walk.found;
        walk.readable = true;
        if (!walk.result) return;
        PDFDict page = node;
        for (std::string_view key : kInheritable)
            if (const PDFObj* v = inherited.find(key)) page.setIfAbsent(std::string(key), *v);
        walk.result->push_back(std::move(page));
        if (walk.origins) walk.origins->push_back(PDFPageOrigin{number, {}, {}});
        return;
    }
    if (!kids) {
        // An object of another kind where a page belongs (a font, an
        // image): the page that stood there is lost. A node of pages
        // without kids holds none.
        if (depth > 0 && !type.isName("Pages")) {
            const std::string object = number >= 0 ? "object " + std::to_string(number) : "an entry";
            addUnreadablePage(inheritedFromParent, number, object + " is no page (" + *type.asName() + ")", walk);
        }
        return;
    }
    const PDFObj list = resolve(*kids);
    const PDFArray* items = list.asArray();
    if (!items) return;
    for (const PDFObj& item : *items) {
        if (walk.done()) return;
        if (walk.nodes >= limits_.maxPageTreeNodes) {
            walk.cut = true;
            return;
        }
        const std::optional<PDFRef> ref = item.asRef();
        // A kid that is its own ancestor would walk the same branch again
        // and again down to the depth limit.
        if (ref && std::find(ancestors.begin(), ancestors.end(), ref->num) != ancestors.end()) continue;
        const PDFObj kid = resolve(item);
        const PDFDict* dict = kid.dictionary();
        if (!dict) {
            // The end of a file cut short cuts off its last objects: a page
            // there was never whole, and the file is no file of the pages
            // its tree counts (other readers do not open it either).
            if (ref && kid.isNull() && cutOffByTheEnd(*this, ref->num)) {
                walk.cutOff = true;
                continue;
            }
            // An entry that is no reference is damage to the list itself (a
            // reference whose "R" was lost reads as two numbers, a broken
            // array runs on into the keys after it): it stood for no page,
            // and pages lost with it are those the count gives at the end.
            if (!ref) continue;
            // A kid that is missing, damaged or no dictionary stood for a
            // page (or more) that cannot be read.
            addUnreadablePage(inherited, ref->num, whyNoPage(*ref, kid), walk);
            continue;
        }
        if (ref) ancestors.push_back(ref->num);
        collectPages(*dict, ref ? ref->num : -1, inherited, depth + 1, ancestors, walk);
        if (ref) ancestors.pop_back();
    }
}

std::optional<PDFPageBox> PDFDocument2::boxRect(const PDFDict& page, std::string_view key) const {
    const PDFObj value = resolve(page.get(key));
    const PDFArray* items = value.asArray();
    if (!items || items->size() != 4) return std::nullopt;
    double v[4];
    for (size_t k = 0; k < 4; ++k) v[k] = resolve((*items)[k]).asNumber().value_or(0);
    // Writers give the corners in either order ([0 792 612 0] as well);
    // readers take the rectangle they span.
    PDFPageBox box;
    box.x = std::min(v[0], v[2]);
    box.y = std::min(v[1], v[3]);
    box.width = std::abs(v[2] - v[0]);
    box.height = std::abs(v[3] - v[1]);
    return box;
}

PDFPageBox PDFDocument2::pageBox(const PDFDict& page) const {
    const PDFPageBox media = boxRect(page, "MediaBox").value_or(PDFPageBox{});
    const std::optional<PDFPageBox> crop = boxRect(page, "CropBox");
    if (crop && crop->width > 1 && crop->height > 1) {
        PDFPageBox box = *crop;
        box.cropped = box.x != media.x || box.y != media.y || box.width != media.width || box.height != media.height;
        return box;
    }
    return media;
}

int PDFDocument2::pageRotation(const PDFDict& page) const {
    const std::optional<int64_t> r = resolve(page.get("Rotate")).asInteger();
    if (!r || *r % 90 != 0) return 0;
    return int((*r % 360 + 360) % 360);
}

void PDFDocument2::noteDamagedContents(const PDFObj& ref, const PDFObj& resolved, PDFContentsLoss* loss) const {
    if (!loss || !ref.isRef()) return;
    std::string why = damageOf(ref);
    // A stream whose keyword damage took reads as its dictionary alone; one
    // the file does not hold (cut off with its end) leaves the page blank.
    if (why.empty() && resolved.isDict()) why = "object " + std::to_string(ref.asRef()->num) + " is no stream";
    if (why.empty() && resolved.isNull()) why = "object " + std::to_string(ref.asRef()->num) + " missing";
    if (!why.empty()) loss->damaged.push_back(std::move(why));
}

bool PDFDocument2::appendContentStream(const PDFObj& value, std::vector<uint8_t>& out, PDFContentsLoss* loss) const {
    const PDFObj stream = resolve(value);
    if (!stream.isStream()) {
        noteDamagedContents(value, stream, loss);
        return true;
    }
    std::string failed;
    bool cut = false;
    std::optional<PDFBytes> decoded = decodeStream(stream, 0, false, &failed, &cut);
    // Data that breaks off before its first whole operator gives nothing.
    if (decoded && cut) decoded = decoded->slice(0, pdfWholeOperatorsLength(decoded->span()));
    if (!decoded || (cut && decoded->empty())) {
        if (loss) loss->failedFilters.push_back(failed);
        return true;
    }
    if (cut) {
        if (loss) {
            const std::optional<PDFRef> ref = value.asRef();
            loss->cutShort.push_back(failed + " (" + (ref ? "object " + std::to_string(ref->num) + " " : "") +
                                     "broken off after " + std::to_string(decoded->size()) + " bytes)");
        }
    }
    // The page keeps the streams that fit; the rest of a page beyond the
    // bound is left out.
    if (decoded->size() + 1 > limits_.maxPageContents - std::min<uint64_t>(out.size(), limits_.maxPageContents)) {
        if (loss) loss->truncated = true;
        return false;
    }
    out.insert(out.end(), decoded->data(), decoded->data() + decoded->size());
    out.push_back('\n');
    return true;
}

PDFBytes PDFDocument2::pageContents(const PDFDict& page, PDFContentsLoss* loss) const {
    std::vector<uint8_t> out;
    const PDFObj* contents = page.find("Contents");
    if (!contents) return PDFBytes(std::move(out));
    const PDFObj value = resolve(*contents);
    if (const PDFArray* items = value.asArray()) {
        for (const PDFObj& item : *items)
            if (!appendContentStream(item, out, loss)) break;
    } else if (value.isStream() || value.isRef()) {
        // A stream is named by its reference.
        appendContentStream(value.isStream() && contents->isRef() ? *contents : value, out, loss);
    } else {
        noteDamagedContents(*contents, value, loss);
    }
    return PDFBytes(std::move(out));
}
