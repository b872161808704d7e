#include "VeziDova/model/SharedList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

using List = SharedList<int>;
constexpr size_t kChunk = List::chunkSize;

std::vector<int> counting(size_t n) {
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

std::vector<int> contents(const List& list) { return std::vector<int>(list.begin(), list.end()); }

// Indexing, iteration and toVector must agree with each other.
void expectHolds(const List& list, const std::vector<int>& expected) {
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(contents(list), expected);
    EXPECT_EQ(list.toVector(), expected);
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]) << "index " << i;
    if (!expected.empty()) {
        EXPECT_EQ(list.front(), expected.front());
        EXPECT_EQ(list.back(), expected.back());
    }
}

struct EditCase {
    const char* name;
    size_t size;
    std::function<void(List&)> onList;
    std::function<void(std::vector<int>&)> onModel;
};

auto insertAt(size_t i) {
    return std::make_pair([i](List& l) { l.insert(i, List::Handle::make(-1)); },
                          [i](std::vector<int>& v) { v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), -1); });
}
auto eraseAt(size_t i) {
    return std::make_pair([i](List& l) { l.erase(i); },
                          [i](std::vector<int>& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(i)); });
}
auto writeAt(size_t i) {
    return std::make_pair([i](List& l) { l.mutableAt(i) = -7; }, [i](std::vector<int>& v) { v[i] = -7; });
}
auto pushBack() {
    return std::make_pair([](List& l) { l.push_back(-3); }, [](std::vector<int>& v) { v.push_back(-3); });
}

template <class P>
EditCase edit(const char* name, size_t size, P p) {
    return {name, size, p.first, p.second};
}

// Edits at and across chunk boundaries on a list another holder shares: the
// edited list matches a plain vector edited alike, and the other holder's
// copy still holds what it held.
TEST(SharedListTest, EditsAcrossChunksMatchAPlainVectorAndLeaveCopiesAlone) {
    const std::vector<EditCase> cases = {
        edit("insert into empty", 0, insertAt(0)),
        edit("insert front, one chunk", 5, insertAt(0)),
        edit("insert front, full chunk spills", kChunk, insertAt(0)),
        edit("insert at chunk end", kChunk, insertAt(kChunk)),
        edit("insert last of full chunk", 2 * kChunk, insertAt(kChunk - 1)),
        edit("insert first of second chunk", 2 * kChunk + 3, insertAt(kChunk)),
        edit("insert middle, carries through chunks", 3 * kChunk + 1, insertAt(kChunk / 2)),
        edit("insert end of partial chunk", 3 * kChunk + 1, insertAt(3 * kChunk + 1)),
        edit("erase only", 1, eraseAt(0)),
        edit("erase front, one past chunk", kChunk + 1, eraseAt(0)),
        edit("erase last of first chunk", 2 * kChunk, eraseAt(kChunk - 1)),
        edit("erase first of second chunk", 2 * kChunk, eraseAt(kChunk)),
        edit("erase last, partial chunk goes", 2 * kChunk + 1, eraseAt(2 * kChunk)),
        edit("erase middle of many chunks", 5 * kChunk + 7, eraseAt(2 * kChunk + 9)),
        edit("write first", 3 * kChunk, writeAt(0)),
        edit("write chunk boundary", 3 * kChunk, writeAt(kChunk)),
        edit("write last", 3 * kChunk + 2, writeAt(3 * kChunk + 1)),
        edit("push onto full chunk", 2 * kChunk, pushBack()),
        edit("push onto partial chunk", 2 * kChunk + 1, pushBack()),
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> original = counting(c.size);
        List list(original);
        const List copy = list;
        std::vector<int> model = original;
        c.onList(list);
        c.onModel(model);
        expectHolds(list, model);
        expectHolds(copy, original);
        // Later edits go on in the list's own storage and still match.
        list.push_back(42);
        model.push_back(42);
        list.mutableAt(0) = 41;
        model[0] = 41;
        expectHolds(list, model);
        expectHolds(copy, original);
    }
}

// Many edits in a row, each checked against the plain vector, so the chunk
// bookkeeping holds however the sizes drift across boundaries.
TEST(SharedListTest, LongEditSequenceKeepsOrder) {
    List list;
    std::vector<int> model;
    std::vector<List> versions;
    std::vector<std::vector<int>> versionContents;
    uint32_t state = 12345;
    auto next = [&](uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return n == 0 ? 0u : (state >> 8) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        const uint32_t op = next(10);
        const uint32_t n = static_cast<uint32_t>(model.size());
        if (op < 4 || n == 0) {
            const size_t at = next(n + 1);
            list.insert(at, List::Handle::make(step));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), step);
        } else if (op < 7) {
            const size_t at = next(n);
            list.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op < 9) {
            const size_t at = next(n);
            list.mutableAt(at) = -step;
            model[at] = -step;
        } else {
            list.push_back(step);
            model.push_back(step);
        }
        ASSERT_EQ(list.size(), model.size());
        if (step % 97 == 0) {
            versions.push_back(list);
            versionContents.push_back(model);
        }
    }
    expectHolds(list, model);
    for (size_t v = 0; v < versions.size(); ++v) expectHolds(versions[v], versionContents[v]);
}

// A write to a shared list clones only the chunk it lands in: elements of the
// other chunks are held by one chunk shared by both lists, those of the
// written chunk by one chunk in each.
TEST(SharedListTest, WriteClonesOnlyItsChunk) {
    List list(counting(4 * kChunk + 5));
    const List copy = list;
    EXPECT_EQ(list.storageUseCount(), 2);
    const size_t written = 2 * kChunk + 3;
    list.mutableAt(written) = 99;
    EXPECT_EQ(list.storageUseCount(), 1);
    EXPECT_EQ(copy.storageUseCount(), 1);
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(i);
        const bool sameChunk = i / kChunk == written / kChunk;
        if (i == written) {
            EXPECT_FALSE(list.handle(i).sameAs(copy.handle(i)));
            EXPECT_EQ(list.handle(i).useCount(), 1);
        } else {
            EXPECT_TRUE(list.handle(i).sameAs(copy.handle(i)));
            EXPECT_EQ(list.handle(i).useCount(), sameChunk ? 2 : 1);
        }
    }
    EXPECT_EQ(copy[written], static_cast<int>(written));
    EXPECT_EQ(list[written], 99);
}

// A list nobody else holds is written in place: its storage and untouched
// elements stay what they were.
TEST(SharedListTest, UniqueListIsWrittenInPlace) {
    List list(counting(3 * kChunk));
    const int* element = &list[kChunk + 1];
    List probe = list;
    ASSERT_TRUE(probe.sameStorage(list));
    probe = List{};
    list.mutableAt(kChunk) = 5;
    list.push_back(7);
    EXPECT_EQ(&list[kChunk + 1], element);
    EXPECT_EQ(list.storageUseCount(), 1);
}

// Same storage is pointer identity: copies share it, a write or a rebuilt
// list with equal content does not; empty lists count as the same however
// they came about.
TEST(SharedListTest, SameStorageIsIdentity) {
    const List a(counting(2 * kChunk + 1));
    List b = a;
    EXPECT_TRUE(a.sameStorage(b));
    b.mutableAt(0) = 0;  // same value, new storage
    EXPECT_FALSE(a.sameStorage(b));
    EXPECT_EQ(contents(a), contents(b));

    List::Slots handles;
    for (size_t i = 0; i < a.size(); ++i) handles.push_back(a.handle(i));
    const List rebuilt = List::fromHandles(handles);
    EXPECT_FALSE(a.sameStorage(rebuilt));
    expectHolds(rebuilt, counting(2 * kChunk + 1));
    EXPECT_TRUE(rebuilt.handle(kChunk).sameAs(a.handle(kChunk)));

    List erased{1};
    erased.erase(0);
    List cleared(counting(3));
    cleared.clear();
    const List fromEmpty(std::vector<int>{});
    const List fromNoHandles = List::fromHandles({});
    for (const List* e : std::initializer_list<const List*>{&erased, &cleared, &fromEmpty, &fromNoHandles}) {
        EXPECT_TRUE(e->empty());
        EXPECT_TRUE(e->sameStorage(List{}));
        EXPECT_EQ(e->begin(), e->end());
    }
    EXPECT_EQ(fromEmpty.storageUseCount(), 0);
}

// The iterator is random access over the chunks, as sorting copies and
// binary searches use it.
TEST(SharedListTest, IteratorIsRandomAccessAcrossChunks) {
    const size_t n = 3 * kChunk + 10;
    const List list(counting(n));
    EXPECT_EQ(static_cast<size_t>(list.end() - list.begin()), n);
    EXPECT_EQ(list.begin()[kChunk], static_cast<int>(kChunk));
    EXPECT_EQ(*(list.end() - 1), static_cast<int>(n - 1));
    auto it = list.begin() + static_cast<std::ptrdiff_t>(2 * kChunk + 1);
    EXPECT_EQ(*it--, static_cast<int>(2 * kChunk + 1));
    EXPECT_EQ(*it, static_cast<int>(2 * kChunk));
    EXPECT_LT(list.begin(), it);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(*std::lower_bound(list.begin(), list.end(), static_cast<int>(kChunk + 3)), static_cast<int>(kChunk + 3));
    const std::vector<int> reversed(std::make_reverse_iterator(list.end()), std::make_reverse_iterator(list.begin()));
    EXPECT_EQ(reversed.front(), static_cast<int>(n - 1));
    EXPECT_EQ(reversed.back(), 0);
    EXPECT_EQ(std::accumulate(list.begin(), list.end(), 0L), static_cast<long>(n * (n - 1) / 2));
}

}  // namespace
