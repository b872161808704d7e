// Creation, identifiers, pages, lookup through the index caches, plot item
// and font append.

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutDocSlots.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "base/AppLocalization.h"
#include "VeziDova/text/AnnotFontResolver.h"
#include "base/NumberFormat.h"

namespace {

// The ceiling for id counters. Once one reaches it, drawId stops counting up and searches for a
// free number instead.
constexpr int64_t kMaxCounter = std::numeric_limits<int64_t>::max();

// The number of an id of the form prefix + optional sign + digits. Digits
// beyond 64 bits read as the largest (or smallest) value, so a loaded id can
// raise a counter to its limit but never past it.
std::optional<int64_t> idNumber(std::string_view id, std::string_view prefix) {
    // An id equal to its prefix carries no number. Ruling it out here also makes sure rest is not
    // empty when front() is read.
    if (id.size() <= prefix.size() || id.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = id.substr(prefix.size());
    bool negative = false;
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    // One foreign character disqualifies the id, so "a12b" does not count as 12.
    for (char c : rest)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t value = 0;
    bool saturated = false;
    for (char c : rest) {
        const int64_t digit = c - '0';
        // The test runs before the multiplication, so the sum cannot overflow. At
        // 922337203685477580 a next digit of 7 still fits exactly, while an 8 saturates.
        if (value > (kMaxCounter - digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 + digit;
    }
    if (saturated) return negative ? std::numeric_limits<int64_t>::min() : kMaxCounter;
    return negative ? -value : value;
}

// A printf-style template with "%.Nf" placeholders and "%%", filled in order.
std::string fillFixed(std::string_view text, std::initializer_list<double> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the very end of the text has nothing to introduce and is copied as it
        // is.
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%.<digit>f"
        if (i + 3 < text.size() && text[i + 1] == '.' && text[i + 2] >= '0' && text[i + 2] <= '9' &&
            text[i + 3] == 'f' && next != values.end()) {
            // "%.1f" with 12.5 writes "12.5". The values are used up from left to right, and a
            // placeholder left over once they run out is copied literally.
            out += base::formatFixed(*next++, text[i + 2] - '0');
            i += 3;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

LayoutDoc::LayoutDoc(std::vector<Layout> pages, int64_t requested, int64_t firstIdNumber) {
    // By default embedded fonts go to the shared resolver. The hook is set before any font can be
    // added, because embeddedFontsDidChange skips registration when it is empty.
    fontRegistrar = [](const std::string& fontId, const base::SharedBytes& bytes) {
        AnnotFontResolver::shared()->registerEmbeddedFont(fontId, bytes);
    };
    if (pages.empty()) pages.emplace_back();
    for (size_t i = 0; i < pages.size(); ++i) {
        // The number is the page's position counted from 1, and names already given are kept.
        if (!pages[i].name || pages[i].name->empty()) pages[i].name = "Layout " + std::to_string(i + 1);
    }
    const int64_t count = static_cast<int64_t>(pages.size());
    layouts_ = SharedList<Layout>(std::move(pages));
    // Out-of-range requests are clamped: with 3 pages, 7 becomes 2 and -1 becomes 0.
    activeLayout_ = std::max<int64_t>(0, std::min(count - 1, requested));
    // drawId counts up before it writes, so the first fresh number is at least firstIdNumber + 1.
    aid = lid = gid = firstIdNumber;
    // This needs the pages and the active index in place, because it walks the pages and fills the
    // index caches for the active one.
    reconcileIdCounters();
}

std::shared_ptr<LayoutDoc> LayoutDoc::make(std::vector<Layout> layouts, int64_t activeLayout, int64_t firstIdNumber) {
    return std::make_shared<LayoutDoc>(std::move(layouts), activeLayout, firstIdNumber);
}

void LayoutDoc::loadPages(std::vector<Layout> pages, int64_t active, std::map<std::string, base::SharedBytes> fonts) {
    // The fonts are registered before the pages that may use them are installed.
    setEmbeddedFonts(std::move(fonts));
    if (pages.empty()) pages.emplace_back();
    for (Layout& page : pages) page.clearSavedSelection();
    const int64_t count = static_cast<int64_t>(pages.size());
    setLayouts(SharedList<Layout>(std::move(pages)));
    setActiveLayout(std::max<int64_t>(0, std::min(count - 1, active)));
    // Earlier undo steps belong to the pages just replaced, so they are dropped.
    clearUndoHistory();
    // Counters are only raised here, never lowered, so numbers drawn before the load are not
    // handed out again.
    reconcileIdCounters();
}

void LayoutDoc::markDirty() {
    if (onDirty) onDirty();
}

// ----- Observed fields -----

void LayoutDoc::setLayouts(SharedList<Layout> layouts) {
    // The document always has a page to edit.
    if (layouts.empty()) layouts.push_back(Layout{});
    layouts_ = std::move(layouts);
    layoutsDidChange();
    const int64_t count = static_cast<int64_t>(layouts_.size());
    // A shorter list can leave the active index past its end; it then moves to the last page.
    if (activeLayout_ >= count) setActiveLayout(count - 1);
}

void LayoutDoc::setActiveLayout(int64_t index) {
    const int64_t count = static_cast<int64_t>(layouts_.size());
    // The old index is kept for the observer, which is called even when the index does not change.
    const int64_t previous = activeLayout_;
    activeLayout_ = std::max<int64_t>(0, std::min(count - 1, index));
    activeLayoutDidChange(previous);
}

namespace {

std::set<std::string> fontIds(const std::map<std::string, base::SharedBytes>& fonts) {
    std::set<std::string> ids;
    for (const auto& entry : fonts) ids.insert(entry.first);
    return ids;
}

}  // namespace

void LayoutDoc::setEmbeddedFonts(std::map<std::string, base::SharedBytes> fonts) {
    // The ids have to be collected before the assignment below replaces the map.
    const std::set<std::string> previous = fontIds(embeddedFonts_);
    embeddedFonts_ = std::move(fonts);
    embeddedFontsDidChange(previous);
}

// The observer needs only which fonts were there before, so font bytes are
// never copied for it.
void LayoutDoc::embeddedFontsDidChange(const std::set<std::string>& previous) {
    for (const auto& [fontId, bytes] : embeddedFonts_) {
        // Only ids that are new get registered. A font arriving under an id that was already
        // present is not passed on again.
        if (!previous.contains(fontId) && fontRegistrar) fontRegistrar(fontId, bytes);
    }
}

void LayoutDoc::mergeEmbeddedFonts(const std::map<std::string, base::SharedBytes>& fonts) {
    for (const auto& [fontId, bytes] : fonts) {
        // The document's own font wins over an incoming one with the same id.
        if (embeddedFonts_.contains(fontId)) continue;
        // The set is taken anew for each added font, so the registrar gets just that one font per
        // round. A set taken once before the loop would register the first added font again with
        // the second.
        const std::set<std::string> previous = fontIds(embeddedFonts_);
        embeddedFonts_.emplace(fontId, bytes);
        embeddedFontsDidChange(previous);
    }
}

// ----- Identifiers -----

bool LayoutDoc::pageHasId(const Layout& page, const std::string& id) const {
    // An object without an id never matches, since an empty optional does not equal a string.
    for (const Annotation& a : page.annotsList())
        if (a.id == id) return true;
    for (const PlotItem& p : page.itemsList())
        if (p.id == id) return true;
    return false;
}

bool LayoutDoc::documentHasId(const std::string& id) const {
    for (const Layout& page : layouts_) {
        if (page.id == id || pageHasId(page, id)) return true;
    }
    return false;
}

std::string LayoutDoc::drawId(int64_t& counter, const std::string& prefix) {
    if (counter < kMaxCounter) {
        ++counter;
        // Written side by side in one go: an import draws an id for each of
        // tens of thousands of objects, and most ids fit inside the string.
        char text[48];
        // The 20 spare characters hold the longest 64-bit number including its sign, so to_chars
        // cannot run out of room. Longer prefixes take the slower route below.
        if (prefix.size() + 20 <= sizeof(text)) {
            std::memcpy(text, prefix.data(), prefix.size());
            const char* end = std::to_chars(text + prefix.size(), text + sizeof(text), counter).ptr;
            return std::string(text, size_t(end - text));
        }
        return prefix + std::to_string(counter);
    }
    // A loaded id left no number above it. Take the smallest number no id of
    // this form in the document (or drawn this way before) has; the counter
    // stays where it is.
    std::unordered_set<std::string> used = drawnAtLimit_;
    for (const Layout& page : layouts_) {
        if (page.id) used.insert(*page.id);
        for (const Annotation& a : page.annotsList())
            if (a.id) used.insert(*a.id);
        for (const PlotItem& p : page.itemsList())
            if (p.id) used.insert(*p.id);
        for (const Annotation& a : page.annotsList()) {
            // Group ids come from this same function, so they have to count as used as well.
            if (a.groupId) used.insert(*a.groupId);
            if (a.groupStack) used.insert(a.groupStack->begin(), a.groupStack->end());
        }
        for (const PlotItem& p : page.itemsList()) {
            if (p.groupId) used.insert(*p.groupId);
            if (p.groupStack) used.insert(p.groupStack->begin(), p.groupStack->end());
        }
    }
    // The set is finite, so the search ends. With a1, a2 and an id at the limit in use, the result
    // is a3.
    for (int64_t n = 1;; ++n) {
        std::string id = prefix + std::to_string(n);
        if (!used.contains(id)) {
            drawnAtLimit_.insert(id);
            return id;
        }
    }
}

std::string LayoutDoc::nextAnnotationId() { return drawId(aid, "a"); }
std::string LayoutDoc::nextGroupId() { return drawId(gid, "G"); }
// All prefixes passed here share one counter, so two ids drawn through it differ in number and not
// only in prefix.
std::string LayoutDoc::nextLidId(const std::string& prefix) { return drawId(lid, prefix); }

void LayoutDoc::raiseCounterFor(const std::string& id) {
    // The match is case-sensitive and the three prefixes start with different letters, so at most
    // one line applies. "lay7" raises lid to 7, and the next number drawn from it is 8.
    if (auto n = idNumber(id, "a")) aid = std::max(aid, *n);
    if (auto n = idNumber(id, "L")) lid = std::max(lid, *n);
    if (auto n = idNumber(id, "lay")) lid = std::max(lid, *n);
}

void LayoutDoc::reconcileIdCounters() {
    // An object names its groups both in groupId and in its stack, and a group may appear only in
    // the stack, so both raise the counter.
    auto raiseGroups = [this](const std::optional<std::string>& groupId,
                              const std::optional<std::vector<std::string>>& stack) {
        if (groupId)
            if (auto n = idNumber(*groupId, "G")) gid = std::max(gid, *n);
        if (stack)
            for (const std::string& g : *stack)
                if (auto n = idNumber(g, "G")) gid = std::max(gid, *n);
    };
    // Ids of either object kind raise the counter of their form: an object
    // id "L5" on an annotation must keep a fresh plot item from repeating it.
    for (const Layout& page : layouts_) {
        for (const Annotation& a : page.annotsList()) {
            if (a.id) raiseCounterFor(*a.id);
            raiseGroups(a.groupId, a.groupStack);
        }
        for (const PlotItem& p : page.itemsList()) {
            if (p.id) raiseCounterFor(*p.id);
            raiseGroups(p.groupId, p.groupStack);
        }
        if (page.id) raiseCounterFor(*page.id);
    }

    // Renaming starts only after every page has raised the counters. A fresh id could otherwise
    // equal one on a page not yet read.
    for (size_t b = 0; b < layouts_.size(); ++b) {
        const bool active = static_cast<int64_t>(b) == activeLayout_;
        if (active) {
            // The walk below visits every object anyway, so it also fills the lookup caches, but
            // only for the active page, whose slots they hold.
            annotIndexCache_.clear();
            itemIndexCache_.clear();
            annotIndexCache_.reserve(layouts_[b].annotsList().size());
            itemIndexCache_.reserve(layouts_[b].itemsList().size());
        }
        // The set starts empty for each page, so the same id may occur on different pages.
        std::unordered_set<std::string> seen;
        // Both kinds share the page's seen ids, so a plot item whose id an
        // object of the page already has gets a fresh one too.
        auto dedupe = [&](const auto& list, std::unordered_map<std::string, int64_t>& cache, auto fresh,
                          auto mutableList) {
            // Renamed ids are found before the write, so an untouched page is
            // written without copying any object.
            std::vector<std::pair<size_t, std::string>> renamed;
            for (size_t i = 0; i < list.size(); ++i) {
                if (!list[i].id) continue;
                std::string id = *list[i].id;
                // The first holder keeps its id and later ones are renamed: with aid at 4, the ids
                // a1, a4, a4 become a1, a4, a5.
                if (seen.contains(id)) {
                    id = fresh();
                    renamed.emplace_back(i, id);
                } else {
                    seen.insert(id);
                }
                // The cache takes the id the object will carry after the write below.
                if (active) cache.emplace(id, static_cast<int64_t>(i));
            }
            writePageAt(b, std::nullopt, [&](Layout& page) {
                if (renamed.empty()) return;
                auto& edited = mutableList(page);
                for (auto& [slot, id] : renamed) edited.mutableAt(slot).id = id;
            });
        };
        dedupe(layouts_[b].annotsList(), annotIndexCache_, [this] { return nextAnnotationId(); },
               [](Layout& page) -> SharedList<Annotation>& { return page.mutableAnnotsList(); });
        // Plot items go second, so where both kinds share an id the annotation keeps it.
        dedupe(layouts_[b].itemsList(), itemIndexCache_, [this] { return nextPlotItemId(); },
               [](Layout& page) -> SharedList<PlotItem>& { return page.mutableItemsList(); });
        if (active) indexCacheLayout_ = activeLayout_;
    }
}

// ----- Index caches and lookup -----

namespace {

// The cached slot of an id, trusted only while the object there carries it.
template <class T>
std::optional<int64_t> verifiedSlot(const std::unordered_map<std::string, int64_t>& cache, const std::string& id,
                                    const SharedList<T>& list) {
    // A stale entry counts as a miss, which prompts the callers to rebuild the cache and look
    // again.
    auto it = cache.find(id);
    if (it == cache.end() || !LayoutDocSlots::holds(list, it->second, id)) return std::nullopt;
    return it->second;
}

// The first slot of a repeated id wins; objects without an id are left out.
template <class T>
void refill(std::unordered_map<std::string, int64_t>& cache, const SharedList<T>& list) {
    cache.clear();
    cache.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id) cache.emplace(*list[i].id, static_cast<int64_t>(i));
}

}  // namespace

std::optional<int64_t> LayoutDoc::cachedAnnotSlot(const std::string& id, const SharedList<Annotation>& annots) const {
    return verifiedSlot(annotIndexCache_, id, annots);
}

std::optional<int64_t> LayoutDoc::cachedItemSlot(const std::string& id, const SharedList<PlotItem>& items) const {
    return verifiedSlot(itemIndexCache_, id, items);
}

void LayoutDoc::rebuildAnnotIndexCache(const SharedList<Annotation>& annots) {
    refill(annotIndexCache_, annots);
    indexCacheLayout_ = activeLayout_;
}

void LayoutDoc::rebuildItemIndexCache(const SharedList<PlotItem>& items) {
    refill(itemIndexCache_, items);
    indexCacheLayout_ = activeLayout_;
}

// Slots are positions within one page, so they mean nothing once another page is active. Each
// lookup calls this first.
void LayoutDoc::dropCachesIfPageChanged() {
    if (indexCacheLayout_ == activeLayout_) return;
    annotIndexCache_.clear();
    itemIndexCache_.clear();
    indexCacheLayout_ = activeLayout_;
}

std::optional<LayoutDoc::ResolvedSlot> LayoutDoc::resolveSlot(const std::string& id, bool preferItems) {
    dropCachesIfPageChanged();
    const Layout& page = activePage();
    auto lookup = [&]() -> std::optional<ResolvedSlot> {
        auto asAnnot = [&]() -> std::optional<ResolvedSlot> {
            if (auto s = cachedAnnotSlot(id, page.annotsList())) return ResolvedSlot{*s, ObjectKind::annotation};
            return std::nullopt;
        };
        auto asItem = [&]() -> std::optional<ResolvedSlot> {
            if (auto s = cachedItemSlot(id, page.itemsList())) return ResolvedSlot{*s, ObjectKind::plotItem};
            return std::nullopt;
        };
        // The order decides which kind answers when an annotation and a plot item carry the same
        // id.
        if (preferItems) {
            if (auto r = asItem()) return r;
            return asAnnot();
        }
        if (auto r = asAnnot()) return r;
        return asItem();
    };
    if (auto r = lookup()) return r;
    // Both caches are rebuilt after a miss, since the id may belong to either kind. An id the page
    // does not have therefore costs a full walk each time.
    rebuildAnnotIndexCache(page.annotsList());
    rebuildItemIndexCache(page.itemsList());
    return lookup();
}

std::optional<int64_t> LayoutDoc::annotationSlot(const std::string& id) {
    dropCachesIfPageChanged();
    const Layout& page = activePage();
    if (auto s = cachedAnnotSlot(id, page.annotsList())) return s;
    // Only the annotation list is searched, so a plot item's id gives nothing here.
    rebuildAnnotIndexCache(page.annotsList());
    return cachedAnnotSlot(id, page.annotsList());
}

std::optional<int64_t> LayoutDoc::plotItemSlot(const std::string& id) {
    dropCachesIfPageChanged();
    const Layout& page = activePage();
    if (auto s = cachedItemSlot(id, page.itemsList())) return s;
    rebuildItemIndexCache(page.itemsList());
    return cachedItemSlot(id, page.itemsList());
}

std::optional<Annotation> LayoutDoc::annotation(const std::string& id) {
    auto r = resolveSlot(id, false);
    if (!r || r->kind != ObjectKind::annotation) return std::nullopt;
    // The slot was checked against this list a moment ago, so the index is valid. The caller
    // receives a copy, and changing it does not change the page.
    return activePage().annotsList()[static_cast<size_t>(r->slot)];
}

std::optional<PlotItem> LayoutDoc::plotItem(const std::string& id) {
    auto r = resolveSlot(id, true);
    if (!r || r->kind != ObjectKind::plotItem) return std::nullopt;
    return activePage().itemsList()[static_cast<size_t>(r->slot)];
}

// ----- Pages -----

std::string LayoutDoc::defaultNewLayoutName() const {
    std::unordered_set<std::string> names;
    for (const Layout& page : layouts_)
        if (page.name) names.insert(*page.name);
    // The smallest free number is taken: with "Layout 1" and "Layout 3" present, the result is
    // "Layout 2".
    for (int64_t n = 1;; ++n) {
        std::string name = "Layout " + std::to_string(n);
        if (!names.contains(name)) return name;
    }
}

Layout LayoutDoc::addLayout(std::optional<std::string> name) {
    Layout page;
    page.id = nextLayoutId();
    page.name = name ? std::move(*name) : defaultNewLayoutName();
    // The paper is read from the page that is still active, so this has to happen before the new
    // page is selected.
    page.paper = activePage().paper.value_or("794x1123");
    page.items.emplace();
    page.annots.emplace();
    page.selSet.emplace();
    writePageList([&](SharedList<Layout>& pages) { pages.push_back(page); });
    setActiveLayout(static_cast<int64_t>(layouts_.size()) - 1);
    markDirty();
    return page;
}

void LayoutDoc::selectLayout(int64_t index) {
    // An index out of range is ignored here, whereas setActiveLayout would clamp it.
    if (index < 0 || index >= static_cast<int64_t>(layouts_.size())) return;
    setActiveLayout(index);
    writeActivePage({AnnotationWriteEffect::nothing(), false}, [](Layout& page) { page.clearSavedSelection(); });
}

bool LayoutDoc::removeLayout(int64_t index) {
    const int64_t count = static_cast<int64_t>(layouts_.size());
    // The last remaining page cannot be removed, as the document always needs one.
    if (count < 2 || index < 0 || index >= count) return false;
    writePageList([&](SharedList<Layout>& pages) { pages.erase(static_cast<size_t>(index)); });
    // Pages behind the removed one move down a place. With 3 pages and page 1 active, removing
    // page 0 leaves the same page active at index 0.
    if (index < activeLayout_) setActiveLayout(activeLayout_ - 1);
    // When the active page was the last and is removed, the new last page takes over: of 3 pages,
    // index 2 becomes 1.
    if (activeLayout_ >= count - 1) setActiveLayout(count - 2);
    selectLayout(activeLayout_);
    return true;
}

void LayoutDoc::renameLayout(int64_t index, std::string name) {
    if (index < 0 || index >= static_cast<int64_t>(layouts_.size())) return;
    writePageAt(static_cast<size_t>(index), std::nullopt, [&](Layout& page) { page.name = std::move(name); });
}

void LayoutDoc::moveLayout(int64_t from, int64_t to) {
    const int64_t count = static_cast<int64_t>(layouts_.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
    const int64_t a = activeLayout_;
    // The handle is taken before the erase, because afterwards this slot belongs to another page
    // or lies past the end.
    SharedList<Layout>::Handle moved = layouts_.handle(static_cast<size_t>(from));
    writePageList([&](SharedList<Layout>& pages) { pages.erase(static_cast<size_t>(from)); });
    // The page goes back in after the erase, so "to" is its position in the finished list.
    writePageList([&](SharedList<Layout>& pages) { pages.insert(static_cast<size_t>(to), moved); });
    // The same page stays active. Moving page 0 to 2 turns active index 1 into 0, and moving page
    // 3 to 1 turns active index 1 into 2.
    if (a == from)
        setActiveLayout(to);
    else if (from < to && from < a && a <= to)
        setActiveLayout(a - 1);
    else if (to < from && to <= a && a < from)
        setActiveLayout(a + 1);
    markDirty();
}

// ----- Plot items -----

std::string LayoutDoc::addPlotItem(PlotItem item) {
    // A carried id is kept unless the page already has it; a kept id of a
    // counter's form raises that counter so a fresh id cannot repeat it.
    if (!item.id || pageHasId(activePage(), *item.id))
        item.id = nextPlotItemId();
    else
        raiseCounterFor(*item.id);
    // The id is copied out first, because the item is moved away on the next line.
    std::string id = *item.id;
    appendItemToActiveLayout(std::move(item));
    return id;
}

std::string LayoutDoc::addPlotItemWithUndo(PlotItem item) {
    // The undo step is taken before the page changes, so that it holds the state without the new
    // item.
    pushUndo();
    return addPlotItem(std::move(item));
}

// ----- Image corner radius -----

LayoutDoc::CornerRadius LayoutDoc::imageCornerRadius(double w, double h, double pct) {
    double p = std::min(pct, 100.0);
    p = std::max(p, 0.0);
    // A percentage of 100 means half the shorter side, the largest radius at which opposite
    // corners still meet. A 200 × 100 image at 50 percent gets 50 / 100 × 50 = 25.
    const double half = std::min(w, h) * 0.5;
    return {p, half, p / 100.0 * half};
}

std::string LayoutDoc::imageCornerRadiusLabel(double w, double h, double pct) {
    const double half = std::min(w, h) * 0.5;
    const double f = pct < 100 ? std::max(pct, 0.0) / 100.0 : 1.0;
    // The values must follow the order of the placeholders, actual radius first and then the full
    // one. For 200 × 100 at 50 percent these are 25.0 and 50.0.
    return fillFixed(AppLocalization::lookup("半径: %.1fpx（100%% = 短辺の1/2 = %.1fpx）"), {half * f, half});
}
