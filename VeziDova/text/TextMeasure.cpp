/*
 * Keeps two stores per thread: a memo of character advances and font metrics, and the working
 * buffers of a layout. A Measurer joins the memo when built and leaves it when destroyed, and the
 * user count between the two keeps tables from being freed while a measurer still points at them.
 * A lookup tries recently used tables, then the hashed map, and a missing advance is measured
 * through the resolver and stored. Both stores are thread_local and use no lock, so measurers and
 * leases must stay on the thread that made them.
 */
#include "VeziDova/text/TextMeasure.h"

#include <array>
#include <bit>
#include <functional>

namespace TextLayout::detail {

namespace {

// A thread's memo holds at most this many advances; beyond it, it is emptied
// when no measurer of the thread is using it.
constexpr size_t kMaxMemoEntries = size_t(1) << 18;

// The face is empty for the system fonts, so they share the map with embedded ones.
struct MemoKey {
    uint16_t style;
    int64_t pxKey;
    std::string embedded;
    bool operator==(const MemoKey&) const = default;
};

// A key looked up by, its face not copied: a content id is too long to copy
// without the heap, and a layout looks up a table each time its runs change
// face.
struct MemoKeyView {
    uint16_t style;
    int64_t pxKey;
    std::string_view embedded;
};

// Both overloads hash through the view: a stored key and a view with equal fields must hash alike,
// or find() would miss existing tables.
struct MemoKeyHash {
    using is_transparent = void;
    size_t operator()(const MemoKeyView& k) const noexcept {
        size_t h = std::hash<std::string_view>()(k.embedded);
        // The shift makes room for the style in the low four bits: size key 3 with style 2 gives
        // 48 ^ 2 = 50. A larger style can only cause collisions, which the equality test settles.
        h ^= std::hash<uint64_t>()((static_cast<uint64_t>(k.pxKey) << 4) ^ k.style) + 0x9e3779b97f4a7c15ull + (h << 6);
        return h;
    }
    size_t operator()(const MemoKey& k) const noexcept { return (*this)(MemoKeyView{k.style, k.pxKey, k.embedded}); }
};

struct MemoKeyEqual {
    using is_transparent = void;
    static MemoKeyView view(const MemoKey& k) { return {k.style, k.pxKey, k.embedded}; }
    static const MemoKeyView& view(const MemoKeyView& k) { return k; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const noexcept {
        // For a MemoKey this view is a temporary, kept alive by the const reference.
        const MemoKeyView& x = view(a);
        const MemoKeyView& y = view(b);
        return x.style == y.style && x.pxKey == y.pxKey && x.embedded == y.embedded;
    }
};

}  // namespace

struct ThreadMemo {
    uint64_t resolverId = 0;
    // Tables sit behind unique_ptr so that their addresses survive a rehash; the recent lists here
    // and in each Measurer hold raw pointers to them.
    std::unordered_map<MemoKey, std::unique_ptr<MemoTable>, MemoKeyHash, MemoKeyEqual> tables;
    size_t entries = 0;
    int users = 0;
    // The system-font tables asked for last, found again without hashing a
    // key; emptied with the tables.
    struct Recent {
        uint16_t style;
        int64_t pxKey;
        MemoTable* table;
    };
    // A ring: recentNext is the slot overwritten next, and recentCount stops at 8.
    std::array<Recent, 8> recent{};
    size_t recentCount = 0;
    size_t recentNext = 0;
    // The system-font ascent and descent asked for last.
    struct Metrics {
        int family;
        bool bold;
        bool italic;
        // Compared as bits, so a NaN size matches itself and 0.0 differs from -0.0.
        uint64_t pxBits;
        AscentDescent value;
    };
    std::optional<Metrics> lastMetrics;

    // Frees the tables, so it may run only while users is 0. The resolver id is left for the
    // caller to set.
    void clear() {
        tables.clear();
        entries = 0;
        recentCount = 0;
        recentNext = 0;
        lastMetrics.reset();
    }
};

namespace {

ThreadMemo& threadMemo() {
    thread_local ThreadMemo memo;
    return memo;
}

}  // namespace

// The table has 128 entries, so a byte of 0x80 or above would read past its end.
bool sumAsciiAdvances(const double* advances, std::string_view text, double& sum) {
    double total = 0;
    for (const char c : text) {
        const double v = advances[static_cast<unsigned char>(c)];
        if (std::isnan(v)) return false;
        total += v;
    }
    sum = total;
    return true;
}

Measurer::Measurer(const Model& model)
    : resolver_(AnnotFontResolver::shared()), family_(model.mono ? 2 : 0), modelFace_(model.embeddedFontId),
      embedded_(model.embeddedFontId),
      kerning_(embedded_ ? resolver_->embeddedPairKerning(*embedded_) : nullptr) {
    kerns_ = kerning_ != nullptr;
    ThreadMemo& memo = threadMemo();
    const bool otherResolver = memo.resolverId != resolver_->instanceId();
    // Clearing waits for the thread's last measurer to go. Until then a memo over the limit goes
    // on being used and growing, as the limit is tested only here.
    if (memo.users == 0 && (otherResolver || memo.entries > kMaxMemoEntries)) {
        memo.clear();
        memo.resolverId = resolver_->instanceId();
    } else if (otherResolver) {
        // Another measurer of this thread works against a different resolver
        // (only when tests swap it mid-way): measure without the memo.
        return;
    }
    ++memo.users;
    memo_ = &memo;
}

Measurer::~Measurer() {
    // A measurer that took no memo was never counted, so it must not lower the count.
    if (memo_ != nullptr) --memo_->users;
}

MemoTable& Measurer::lookUp(uint16_t style, int64_t pxKey) {
    // Recent entries record no face, so an embedded face must bypass them or it would get a system
    // font's table.
    if (!embedded_) {
        for (size_t k = 0; k < memo_->recentCount; ++k) {
            const ThreadMemo::Recent& r = memo_->recent[k];
            if (r.style == style && r.pxKey == pxKey) return *r.table;
        }
    }
    MemoTable& t = lookUpHashed(style, pxKey);
    if (!embedded_) {
        memo_->recent[memo_->recentNext] = {style, pxKey, &t};
        memo_->recentNext = (memo_->recentNext + 1) % memo_->recent.size();
        if (memo_->recentCount < memo_->recent.size()) ++memo_->recentCount;
    }
    return t;
}

MemoTable& Measurer::lookUpHashed(uint16_t style, int64_t pxKey) {
    const MemoKeyView view{style, pxKey, embedded_ ? std::string_view(*embedded_) : std::string_view()};
    auto it = memo_->tables.find(view);
    if (it == memo_->tables.end()) {
        MemoKey key{style, pxKey, embedded_.value_or(std::string())};
        auto t = std::make_unique<MemoTable>();
        t->style = style;
        t->pxKey = pxKey;
        t->embedded = key.embedded;
        // Zero is a real advance, as for a soft hyphen, so NaN marks the bytes not measured yet.
        std::fill(std::begin(t->ascii), std::end(t->ascii), std::numeric_limits<double>::quiet_NaN());
        it = memo_->tables.emplace(std::move(key), std::move(t)).first;
        // The ASCII slots are counted up front, filled or not: 2,048 tables alone make 262,144,
        // exactly the limit.
        memo_->entries += 128;
    }
    return *it->second;
}

void Measurer::noteEntry() { ++memo_->entries; }

// Remembers one answer only, so alternating between two sizes asks the resolver each time. The
// system family is used even while an embedded face is selected.
AscentDescent Measurer::ascentDescent(bool bold, bool italic, double px) {
    if (memo_ == nullptr) return resolver_->ascentDescent(family_, bold, italic, px);
    const uint64_t pxBits = std::bit_cast<uint64_t>(px);
    const std::optional<ThreadMemo::Metrics>& last = memo_->lastMetrics;
    if (last && last->family == family_ && last->bold == bold && last->italic == italic && last->pxBits == pxBits) {
        return last->value;
    }
    const AscentDescent value = resolver_->ascentDescent(family_, bold, italic, px);
    memo_->lastMetrics = ThreadMemo::Metrics{family_, bold, italic, pxBits, value};
    return value;
}

// Stores the character's own advance, without kerning, under the character asked for: a tab keeps
// its own slot though it is measured as a space. ASCII slots are already in the count, so only
// other characters add to it.
double Measurer::memoMiss(MemoTable& t, char32_t c, bool bold, bool italic, double px) {
    const double v = measure(c, bold, italic, px);
    if (c < 0x80) {
        t.ascii[c] = v;
    } else {
        t.other.store(c, v);
        noteEntry();
    }
    return v;
}

namespace {

// Scratch buffers above these sizes are let go rather than kept for the
// thread's next layout.
constexpr size_t kMaxKeptTextBytes = size_t(1) << 16;
constexpr size_t kMaxKeptSpans = size_t(1) << 12;

struct ThreadScratch {
    LayoutScratch scratch;
    bool busy = false;
};

ThreadScratch& threadScratch() {
    thread_local ThreadScratch s;
    return s;
}

// Tests capacity rather than size, because a cleared buffer still holds its memory. One buffer
// over its limit is enough to have the whole set replaced.
bool oversized(const LayoutScratch& s) {
    return s.text.text.capacity() > kMaxKeptTextBytes || s.normalized.capacity() > kMaxKeptTextBytes ||
           s.lineText.capacity() > kMaxKeptTextBytes || s.text.styles.capacity() > kMaxKeptSpans ||
           s.parsed.spans.capacity() > kMaxKeptSpans || s.lines.spans.capacity() > kMaxKeptSpans ||
           s.parsed.lineEnds.capacity() > kMaxKeptSpans || s.lines.lineEnds.capacity() > kMaxKeptSpans ||
           s.lines.paraOf.capacity() > kMaxKeptSpans || s.joined.capacity() > kMaxKeptSpans ||
           s.widths.capacity() > kMaxKeptSpans || s.styleColors.capacity() > kMaxKeptSpans ||
           s.pieceTexts.capacity() > kMaxKeptSpans || s.bidi.oversized(kMaxKeptTextBytes, kMaxKeptSpans);
}

}  // namespace

// Nothing is cleared here, so a borrower may find what the previous layout left in the buffers. A
// nested lease gets its own set, which keeps the outer layout's data intact.
ScratchLease::ScratchLease() {
    ThreadScratch& t = threadScratch();
    if (t.busy) {
        own_ = std::make_unique<LayoutScratch>();
        scratch_ = own_.get();
    } else {
        t.busy = true;
        scratch_ = &t.scratch;
    }
}

ScratchLease::~ScratchLease() {
    // With a set of its own, this lease never held the thread's buffers; resetting busy here would
    // hand them out while the outer layout still uses them.
    if (own_) return;
    ThreadScratch& t = threadScratch();
    if (oversized(t.scratch)) t.scratch = LayoutScratch();
    t.busy = false;
}

}  // namespace TextLayout::detail
