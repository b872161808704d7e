// Storing, removing and recomposing records; the resident layout.

#include "VeziDova/annot/AnnotStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <numbers>
#include <thread>

#include "VeziDova/text/TextLayoutCore.h"
#include "base/Dispatch.h"
#include "base/SystemFacts.h"

namespace {

std::atomic<size_t> gProcessorOverride{0};

size_t processors() {
    const size_t injected = gProcessorOverride.load(std::memory_order_relaxed);
    return injected != 0 ? injected : base::processorCount();
}

// Records a worker composes between two looks at the shared cursor: few
// enough that the workers even out, enough that they seldom meet there.
constexpr size_t kBatch = 16;

// What the threads composing one batch of records share. Helpers keep it
// alive themselves, so that one starting after the work is done claims
// nothing and leaves.
//
// Batches are handed out from a cursor, and each record of a batch is taken
// once more on its own before it is composed. A thread that finds nothing
// left to hand out takes over the records that others hold but have not
// started, from the end backwards while they work forwards: a holder that is
// descheduled or woken late then delays the batch by one record at most,
// not by the rest of its batch.
struct ComposeShare {
    enum : uint8_t { kFree, kTaken, kComposed };

    explicit ComposeShare(size_t count) : n(count), state(std::make_unique<std::atomic<uint8_t>[]>(count)) {}

    // The next batch [first, stop), or false when everything is handed out.
    // A claimed batch is given back with release() once composed.
    bool claim(size_t& first, size_t& stop) {
        busy.fetch_add(1);
        first = next.fetch_add(kBatch);
        if (first >= n) {
            busy.fetch_sub(1);
            return false;
        }
        stop = std::min(first + kBatch, n);
        return true;
    }
    // Holding a batch, or after enter(): false when another thread took the
    // record first.
    bool take(size_t i) {
        uint8_t expected = kFree;
        return state[i].compare_exchange_strong(expected, kTaken, std::memory_order_relaxed);
    }
    void composed(size_t i) { state[i].store(kComposed, std::memory_order_release); }
    bool isComposed(size_t i) const { return state[i].load(std::memory_order_acquire) == kComposed; }
    bool isFree(size_t i) const { return state[i].load(std::memory_order_relaxed) == kFree; }
    // Taking over records outside a batch holds the records and slots as a
    // batch does; false once a failure stopped the work.
    bool enter() {
        busy.fetch_add(1);
        if (!failed.load()) return true;
        busy.fetch_sub(1);
        return false;
    }
    void release() { busy.fetch_sub(1); }
    // Keeps the first failure and hands nothing more out.
    void fail() {
        {
            const std::lock_guard<std::mutex> guard(errorLock);
            if (!error) error = std::current_exception();
        }
        next.store(n);
        failed.store(true);
    }

    const size_t n;
    alignas(64) std::atomic<size_t> next{0};
    alignas(64) std::atomic<size_t> busy{0};  // threads holding a batch
    std::atomic<bool> failed{false};
    const std::unique_ptr<std::atomic<uint8_t>[]> state;  // per record
    std::mutex errorLock;
    std::exception_ptr error;
};

bool isShapeCase(const AnnotStore::Cached& c) { return std::holds_alternative<AnnotStore::CachedShape>(c); }

bool isEllipse(const AnnotStore::Record& r) {
    if (const auto* s = std::get_if<AnnotStore::Shape>(&r.body)) return s->kind == AnnotTessellate::ShapeKind::ellipse;
    if (const auto* g = std::get_if<AnnotStore::GradientBody>(&r.body))
        return g->kind == AnnotTessellate::ShapeKind::ellipse;
    return false;
}

}  // namespace

void AnnotStore::setProcessorCountForTesting(size_t n) { gProcessorOverride.store(n, std::memory_order_relaxed); }

std::optional<AnnotStore::Record> AnnotStore::record(const std::string& id) const {
    const Record* r = findRecord(id);
    if (!r) return std::nullopt;
    return *r;
}

const AnnotStore::Record* AnnotStore::findRecord(const std::string& id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second->record;
}

const AnnotStore::Cached* AnnotStore::cached(const std::string& id) const {
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second->cached;
}

std::optional<AnnotStore::TextBoxMetrics> AnnotStore::textBoxMetrics(const std::string& id) const {
    const Cached* c = cached(id);
    if (!c) return std::nullopt;
    const auto* t = std::get_if<CachedText>(c);
    if (!t || !t->layout) return std::nullopt;
    return TextBoxMetrics{t->layout->w, t->layout->bh, t->layout->topInset};
}

std::optional<std::pair<double, double>> AnnotStore::textBoxSize(const std::string& id) const {
    const auto m = textBoxMetrics(id);
    if (!m) return std::nullopt;
    return std::make_pair(m->w, m->bh);
}

std::unique_ptr<AnnotStore::ComposedRecord> AnnotStore::composeOne(Record record) const {
    auto out = std::make_unique<ComposedRecord>();
    out->cached = composeRecord(record);
    if (record.shapeText) {
        const ShapeText::Placement& p = *record.shapeText;
        TextLayout::Result layout = TextLayout::layoutCore(p.model);
        double px = p.innerX;
        double py = p.layoutTop(layout.bh, layout.topInset);
        float rotDeg = 0;
        if (p.rotationDeg != 0) {
            const double a = p.rotationDeg * std::numbers::pi / 180;
            const double dx = px - p.centerX;
            const double dy = py - p.centerY;
            px = p.centerX + std::cos(a) * dx - std::sin(a) * dy;
            py = p.centerY + std::sin(a) * dx + std::cos(a) * dy;
            rotDeg = static_cast<float>(p.rotationDeg);
        }
        out->shapeText = std::make_unique<ShapeTextCached>(
            ShapeTextCached{std::move(layout), static_cast<float>(px), static_cast<float>(py), rotDeg});
    }
    out->record = std::move(record);
    return out;
}

size_t AnnotStore::chunkCount(size_t n) {
    const size_t k = std::min(std::max<size_t>(processors(), 1), (n + kParallelThreshold - 1) / kParallelThreshold);
    return k < 2 ? 1 : std::min(k, kMaxWorkers);
}

// One worker per chunk, at most four, the calling thread among them. The
// records are handed out a batch at a time in input order rather than a
// chunk to each worker: a worker woken late, or a run of costly records
// (glows, text), then holds no one up, and who composes a record never
// changes what it becomes. Handed out in order, the records are composed
// roughly in order too, so the calling thread links in each composed run
// between its own batches and, once nothing is left to hand out, takes over
// what the others hold but have not started and links the rest.
//
// The calling thread starts on the records at once; each helper is a task of
// its own on the pool, so that the pool wakes them side by side. It never
// waits for them to start: once every record is composed it returns, and a
// helper that starts later finds nothing to hand out and touches nothing but
// the state it shares (see ComposeShare).
template <class Take, class Link>
void AnnotStore::composeInto(size_t n, const Take& take, ComposedChunk& slots, const Link& link) const {
    slots.resize(n);
    const size_t workers = chunkCount(n);
    if (workers < 2) {
        for (size_t first = 0; first < n; first += kBatch) {
            const size_t stop = std::min(first + kBatch, n);
            for (size_t i = first; i < stop; ++i) slots[i] = composeOne(take(i));
            link(stop);
        }
        return;
    }
    const auto share = std::make_shared<ComposeShare>(n);
    // A thread holding a batch, or taking records over, writes their slots and
    // reads their records, so the caller's records and slots live on while any
    // thread holds one.
    auto compose = [this, &take, &slots, s = share.get()](size_t i) {
        slots[i] = composeOne(take(i));
        s->composed(i);
    };
    // Composes the records that others hold but have not started, from the
    // end down to `low`; false on a failure.
    auto takeOver = [s = share.get(), compose](size_t low) {
        if (!s->enter()) return false;
        try {
            for (size_t i = s->n; i-- > low && !s->failed.load(std::memory_order_relaxed);) {
                if (s->isFree(i) && s->take(i)) compose(i);
            }
        } catch (...) {
            s->fail();
            s->release();
            return false;
        }
        s->release();
        return true;
    };
    auto runBatches = [s = share.get(), compose](const auto& afterBatch) {
        size_t first = 0;
        size_t stop = 0;
        while (s->claim(first, stop)) {
            try {
                for (size_t i = first; i < stop; ++i)
                    if (s->take(i)) compose(i);
            } catch (...) {
                s->fail();
                s->release();
                return false;
            }
            s->release();
            afterBatch();
        }
        return true;
    };
    // One task per helper, so that each wakes a thread of its own rather than
    // waiting for another helper to wake it.
    for (size_t h = 1; h < workers; ++h) {
        base::DispatchQueue::global().async([share, runBatches, takeOver] {
            if (runBatches([] {})) takeOver(0);
        });
    }

    size_t linked = 0;
    auto linkReady = [&] {
        size_t end = linked;
        while (end < n && share->isComposed(end)) ++end;
        if (end == linked) return;
        link(end);
        linked = end;
    };
    try {
        if (runBatches(linkReady) && takeOver(linked)) {
            // The others are composing their last record at most.
            for (linkReady(); linked < n && !share->failed.load(); linkReady()) std::this_thread::yield();
        }
    } catch (...) {
        share->fail();
    }
    if (!share->failed.load()) return;
    // The records linked so far stay stored. Nothing is handed out any more;
    // wait for the records still held before the records and slots go away.
    while (share->busy.load() != 0) std::this_thread::yield();
    std::rethrow_exception(share->error);
}

template <class Take>
std::vector<std::pair<size_t, AnnotStore::ComposedChunk>> AnnotStore::composeChunks(size_t n, const Take& take) const {
    ComposedChunk slots;
    composeInto(n, take, slots, [](size_t) {});
    std::vector<std::pair<size_t, ComposedChunk>> chunks;
    const size_t count = chunkCount(n);
    if (count < 2) {
        chunks.emplace_back(0, std::move(slots));
        return chunks;
    }
    const size_t length = (n + count - 1) / count;
    for (size_t start = 0; start < n; start += length) {
        const size_t end = std::min(start + length, n);
        chunks.emplace_back(start, ComposedChunk(std::make_move_iterator(slots.begin() + static_cast<ptrdiff_t>(start)),
                                                 std::make_move_iterator(slots.begin() + static_cast<ptrdiff_t>(end))));
    }
    return chunks;
}

template <class Take>
void AnnotStore::composeAndStore(size_t n, const Take& take) {
    ComposedChunk slots;
    size_t stored = 0;
    composeInto(n, take, slots, [&](size_t end) {
        // The entries were mostly built on other threads: fetch a few ahead,
        // or each one waits on memory here. Linking a new id reads only the
        // id and the shape-text pointer, at either end of the entry.
        constexpr size_t kAhead = 4;
        for (; stored < end; ++stored) {
            if (stored + kAhead < end) {
                const ComposedRecord* next = slots[stored + kAhead].get();
                __builtin_prefetch(&next->record.id);
                __builtin_prefetch(&next->shapeText);
            }
            storeComposed(std::move(slots[stored]));
        }
    });
}

std::vector<std::pair<size_t, AnnotStore::ComposedChunk>> AnnotStore::composeInParallel(
    const std::vector<Record>& records) const {
    return composeChunks(records.size(), [&](size_t i) { return records[i]; });
}

std::vector<std::pair<size_t, AnnotStore::ComposedChunk>> AnnotStore::composeInParallel(
    std::vector<Record>&& records) const {
    return composeChunks(records.size(), [&](size_t i) { return std::move(records[i]); });
}

void AnnotStore::removeAll(const std::vector<std::string>& removals, size_t upserts) {
    for (const std::string& id : removals) {
        entries_.erase(id);
        if (shapeTextCache_.erase(id) > 0) residentLayoutInvalidated_ = true;
        residentDirtyIds_.insert(id);
    }
    entries_.reserve(entries_.size() + upserts);
    residentDirtyIds_.reserve(residentDirtyIds_.size() + upserts);
}

// Batches under the parallel threshold compose in one chunk on this thread.
void AnnotStore::apply(const std::vector<Record>& upserts, const std::vector<std::string>& removals) {
    removeAll(removals, upserts.size());
    composeAndStore(upserts.size(), [&](size_t i) { return upserts[i]; });
}

void AnnotStore::apply(std::vector<Record>&& upserts, const std::vector<std::string>& removals) {
    removeAll(removals, upserts.size());
    composeAndStore(upserts.size(), [&](size_t i) { return std::move(upserts[i]); });
}

void AnnotStore::storeComposed(std::unique_ptr<ComposedRecord> composed) {
    const auto [stored, fresh] = entries_.try_emplace(composed->record.id);
    const std::string& id = stored->first;
    // A new id, or a change between shape and other data, changes the entry
    // kinds of the resident layout; so does gaining or losing shape text.
    if (fresh || isShapeCase(stored->second->cached) != isShapeCase(composed->cached))
        residentLayoutInvalidated_ = true;
    if (composed->shapeText) {
        if (shapeTextCache_.insert_or_assign(id, std::move(*composed->shapeText)).second)
            residentLayoutInvalidated_ = true;
        composed->shapeText.reset();
    } else if (!shapeTextCache_.empty() && shapeTextCache_.erase(id) > 0) {
        residentLayoutInvalidated_ = true;
    }
    residentDirtyIds_.insert(id);
    stored->second = std::move(composed);
}

bool AnnotStore::zoomChanged(float newZoom, float oldZoom, float tolerance) {
    return std::fabs(std::max(newZoom, 0.01f) - oldZoom) > tolerance * oldZoom;
}

bool AnnotStore::setTessellationZoom(float zoom) {
    const float z = std::max(zoom, 0.01f);
    // A zoom that is not finite would stick: every later comparison with it
    // fails, so each call would recompose again.
    if (!std::isfinite(z)) return false;
    if (std::fabs(z - tessellationZoom_) <= tessellationZoom_ * 0.01f) return false;
    std::vector<std::string> ids;
    for (const auto& [id, e] : entries_)
        if (isEllipse(e->record)) ids.push_back(id);
    tessellationZoom_ = z;
    if (ids.empty() || static_cast<int64_t>(ids.size()) > zoomRetessellationLimit) return false;
    for (const std::string& id : ids) storeComposed(composeOne(entries_.at(id)->record));
    return true;
}

void AnnotStore::clear() {
    shapeTextCache_.clear();
    entries_.clear();
    residentOrder_.clear();
    residentEntries_.clear();
    residentEntryRevisions_.clear();
    residentIdToEntry_.clear();
    residentDirtyIds_.clear();
    residentLayoutInvalidated_ = true;
    ++residentLayoutGeneration_;
    ++residentExclusionGeneration_;
    residentGeomChunkSize_ = 0;
    residentGeomVertexBudget_ = 0;
}

std::string AnnotStore::residentKey(size_t index) const {
    return "r" + std::to_string(residentLayoutGeneration_) + ":" + std::to_string(index);
}

void AnnotStore::rebuildResidentLayout(const std::vector<std::string>& order, int64_t chunk, int64_t budget) {
    ++residentLayoutGeneration_;
    residentGeomChunkSize_ = chunk;
    residentGeomVertexBudget_ = budget;
    residentOrder_ = order;
    residentEntries_.clear();
    residentIdToEntry_.clear();

    std::vector<std::string> run;
    run.reserve(static_cast<size_t>(std::min<int64_t>(chunk, 4096)));
    int64_t runVertices = 0;
    auto flush = [&] {
        if (run.empty()) return;
        const int64_t index = static_cast<int64_t>(residentEntries_.size());
        for (const std::string& id : run) residentIdToEntry_[id] = index;
        residentEntries_.push_back({true, run});
        run.clear();
        runVertices = 0;
    };
    for (const std::string& id : order) {
        const Cached* c = cached(id);
        if (!c) continue;
        const auto* shape = std::get_if<CachedShape>(c);
        if (!shape || shapeTextCache_.count(id) > 0) {
            flush();
            residentIdToEntry_[id] = static_cast<int64_t>(residentEntries_.size());
            residentEntries_.push_back({false, {id}});
            continue;
        }
        const int64_t v = static_cast<int64_t>(shape->gloss.size() + shape->body.size());
        const int64_t length = static_cast<int64_t>(run.size());
        if (!run.empty() && (length >= chunk || budget - runVertices < v)) flush();
        run.push_back(id);
        runVertices += v;
        if (static_cast<int64_t>(run.size()) >= chunk || runVertices >= budget) flush();
    }
    flush();
    residentEntryRevisions_.assign(residentEntries_.size(), 1);
    residentDirtyIds_.clear();
    residentLayoutInvalidated_ = false;
}

std::vector<AnnotStore::ResidentComposedItem> AnnotStore::residentItems(const std::vector<std::string>& order,
                                                                        int64_t chunkSize, int64_t vertexBudget) {
    const int64_t chunk = chunkSize < 2 ? 1 : chunkSize;
    const int64_t budget = vertexBudget < 2 ? 1 : vertexBudget;
    if (!residentLayoutInvalidated_ && residentOrder_ == order && residentGeomChunkSize_ == chunk &&
        residentGeomVertexBudget_ == budget) {
        std::unordered_set<int64_t> touched;
        for (const std::string& id : residentDirtyIds_) {
            const auto it = residentIdToEntry_.find(id);
            if (it != residentIdToEntry_.end()) touched.insert(it->second);
        }
        for (int64_t i : touched)
            if (i >= 0 && static_cast<size_t>(i) < residentEntryRevisions_.size()) ++residentEntryRevisions_[i];
    } else {
        rebuildResidentLayout(order, chunk, budget);
    }
    residentDirtyIds_.clear();

    std::vector<ResidentComposedItem> out;
    out.reserve(residentEntries_.size());
    for (size_t i = 0; i < residentEntries_.size(); ++i) {
        const ResidentLayoutEntry& e = residentEntries_[i];
        if (e.isGeom) {
            out.push_back(ResidentGeom{residentKey(i), residentEntryRevisions_[i], e.ids});
            continue;
        }
        std::vector<ComposedItem> values = itemsForId(e.ids.front());
        if (!values.empty()) out.push_back(ResidentItem{residentKey(i), residentEntryRevisions_[i], std::move(values)});
    }
    return out;
}

std::vector<AnnotStore::ResidentComposedItem> AnnotStore::residentItemsExcluding(
    const std::vector<std::string>& order, const std::unordered_set<std::string>& excluded, int64_t chunkSize,
    int64_t vertexBudget) {
    std::vector<ResidentComposedItem> base = residentItems(order, chunkSize, vertexBudget);
    if (excluded.empty()) return base;
    base.clear();
    ++residentExclusionGeneration_;
    std::vector<ResidentComposedItem> out;
    for (size_t i = 0; i < residentEntries_.size(); ++i) {
        const ResidentLayoutEntry& e = residentEntries_[i];
        const uint64_t revision = residentEntryRevisions_[i];
        if (!e.isGeom) {
            if (excluded.count(e.ids.front())) continue;
            std::vector<ComposedItem> values = itemsForId(e.ids.front());
            if (!values.empty()) out.push_back(ResidentItem{residentKey(i), revision, std::move(values)});
            continue;
        }
        std::vector<std::string> kept;
        for (const std::string& id : e.ids)
            if (!excluded.count(id)) kept.push_back(id);
        if (kept.empty()) continue;
        if (kept.size() < e.ids.size()) {
            out.push_back(ResidentGeom{"x" + std::to_string(residentExclusionGeneration_) + ":" + std::to_string(i),
                                       revision, std::move(kept)});
        } else {
            out.push_back(ResidentGeom{residentKey(i), revision, e.ids});
        }
    }
    return out;
}
