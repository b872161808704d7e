#include "VeziDova/text/TextMeasure.h"

#include <functional>

namespace TextLayout::detail {

namespace {

// A thread's memo holds at most this many advances; beyond it, it is emptied
// when no measurer of the thread is using it.
constexpr size_t kMaxMemoEntries = size_t(1) << 18;

struct MemoKey {
    uint16_t style;
    int64_t pxKey;
    std::string embedded;
    bool operator==(const MemoKey&) const = default;
};

struct MemoKeyHash {
    size_t operator()(const MemoKey& k) const noexcept {
        size_t h = std::hash<std::string>()(k.embedded);
        h ^= std::hash<uint64_t>()((static_cast<uint64_t>(k.pxKey) << 4) ^ k.style) + 0x9e3779b97f4a7c15ull + (h << 6);
        return h;
    }
};

}  // namespace

struct ThreadMemo {
    uint64_t resolverId = 0;
    std::unordered_map<MemoKey, std::unique_ptr<MemoTable>, MemoKeyHash> tables;
    size_t entries = 0;
    int users = 0;
};

namespace {

ThreadMemo& threadMemo() {
    thread_local ThreadMemo memo;
    return memo;
}

}  // namespace

Measurer::Measurer(const Model& model)
    : resolver_(AnnotFontResolver::shared()), family_(model.mono ? 2 : 0), embedded_(model.embeddedFontId) {
    ThreadMemo& memo = threadMemo();
    const bool otherResolver = memo.resolverId != resolver_->instanceId();
    if (memo.users == 0 && (otherResolver || memo.entries > kMaxMemoEntries)) {
        memo.tables.clear();
        memo.entries = 0;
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
    if (memo_ != nullptr) --memo_->users;
}

MemoTable& Measurer::lookUp(uint16_t style, int64_t pxKey) {
    MemoKey key{style, pxKey, embedded_.value_or(std::string())};
    auto it = memo_->tables.find(key);
    if (it == memo_->tables.end()) {
        auto t = std::make_unique<MemoTable>();
        t->style = style;
        t->pxKey = pxKey;
        t->embedded = key.embedded;
        std::fill(std::begin(t->ascii), std::end(t->ascii), std::numeric_limits<double>::quiet_NaN());
        it = memo_->tables.emplace(std::move(key), std::move(t)).first;
        memo_->entries += 128;
    }
    return *it->second;
}

void Measurer::noteEntry() { ++memo_->entries; }

}  // namespace TextLayout::detail
