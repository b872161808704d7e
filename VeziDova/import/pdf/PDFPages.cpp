// The page tree, page boxes and joined page contents of PDFDocument2.
#include <algorithm>
#include <cmath>

#include "VeziDova/import/pdf/PDFDocument2.h"

namespace {

constexpr std::string_view kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Inner nodes deeper than this are not visited.
constexpr int kMaxTreeDepth = 50;

}  // namespace

std::vector<PDFDict> PDFDocument2::pages() const { return collectPageList(limits_.maxPages); }

std::vector<PDFDict> PDFDocument2::pages(std::vector<int64_t>* objectNumbers) const {
    if (objectNumbers) objectNumbers->clear();
    return collectPageList(limits_.maxPages, objectNumbers);
}

// The walk stops at its bound without changing what it found before, so the
// first index + 1 pages are the same as those of the whole walk.
std::optional<PDFDict> PDFDocument2::page(size_t index, int64_t* objectNumber) const {
    if (index >= limits_.maxPages) return std::nullopt;
    std::vector<int64_t> numbers;
    std::vector<PDFDict> first = collectPageList(index + 1, &numbers);
    if (first.size() <= index) return std::nullopt;
    if (objectNumber) *objectNumber = numbers[index];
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

std::vector<PDFDict> PDFDocument2::collectPageList(size_t maxPages, std::vector<int64_t>* numbers) const {
    std::vector<PDFDict> result;
    walkPageTree(maxPages, &result, numbers);
    return result;
}

size_t PDFDocument2::walkPageTree(size_t maxPages, std::vector<PDFDict>* result, std::vector<int64_t>* numbers) const {
    size_t found = 0;
    const PDFObj root = resolve(trailer_.get("Root"));
    const PDFDict* catalog = root.dictionary();
    if (!catalog) return found;
    const PDFObj pagesRef = catalog->get("Pages");
    const PDFObj pages = resolve(pagesRef);
    const PDFDict* node = pages.dictionary();
    if (!node) return found;
    std::vector<int64_t> ancestors;
    const std::optional<PDFRef> r = pagesRef.asRef();
    if (r) ancestors.push_back(r->num);
    size_t nodes = 0;
    collectPages(*node, r ? r->num : -1, PDFDict(), 0, ancestors, result, numbers, found, nodes, maxPages);
    return found;
}

void PDFDocument2::collectPages(const PDFDict& node, int64_t number, const PDFDict& inheritedFromParent, int depth,
                                std::vector<int64_t>& ancestors, std::vector<PDFDict>* result,
                                std::vector<int64_t>* numbers, size_t& found, size_t& nodes, size_t maxPages) const {
    if (depth >= kMaxTreeDepth) return;
    // A tree whose kids repeat (each node listing the same child twice)
    // doubles the walk at every level; these counts end it.
    if (nodes >= limits_.maxPageTreeNodes || found >= maxPages) return;
    ++nodes;

    // Only a walk that keeps the pages needs what they inherit.
    PDFDict inherited;
    if (result) {
        inherited = inheritedFromParent;
        for (std::string_view key : kInheritable)
            if (const PDFObj* v = node.find(key)) inherited.set(std::string(key), *v);
    }

    const PDFObj type = node.get("Type");
    const PDFObj* kids = node.find("Kids");
    const bool isPage = type.isName("Page") || (!type.isName() && !kids);
    if (isPage) {
        ++found;
        if (!result) return;
        PDFDict page = node;
        for (std::string_view key : kInheritable)
            if (const PDFObj* v = inherited.find(key)) page.setIfAbsent(std::string(key), *v);
        result->push_back(std::move(page));
        if (numbers) numbers->push_back(number);
        return;
    }
    if (!kids) return;
    const PDFObj list = resolve(*kids);
    const PDFArray* items = list.asArray();
    if (!items) return;
    for (const PDFObj& item : *items) {
        if (nodes >= limits_.maxPageTreeNodes || found >= maxPages) return;
        const std::optional<PDFRef> ref = item.asRef();
        // A kid that is its own ancestor would walk the same branch again
        // and again down to the depth limit.
        if (ref && std::find(ancestors.begin(), ancestors.end(), ref->num) != ancestors.end()) continue;
        const PDFObj kid = resolve(item);
        const PDFDict* dict = kid.dictionary();
        if (!dict) continue;
        if (ref) ancestors.push_back(ref->num);
        collectPages(*dict, ref ? ref->num : -1, inherited, depth + 1, ancestors, result, numbers, found, nodes,
                     maxPages);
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

bool PDFDocument2::appendContentStream(const PDFObj& value, std::vector<uint8_t>& out, PDFContentsLoss* loss) const {
    const PDFObj stream = resolve(value);
    if (!stream.isStream()) return true;
    std::string failed;
    const std::optional<PDFBytes> decoded = decodeStream(stream, 0, false, &failed);
    if (!decoded) {
        if (loss) loss->failedFilters.push_back(failed);
        return true;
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
    } else {
        appendContentStream(value, out, loss);
    }
    return PDFBytes(std::move(out));
}
