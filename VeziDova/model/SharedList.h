#pragma once
// Storage that copies share until one of them is written: the layout
// document's pages, their plot item and object lists, and image data.
//
// Undo snapshots, page copies handed to workers and the live document all
// hold the same lists. A write makes unique only what it touches: the list's
// chunk index, the chunks of element handles it writes (cloning them copies
// pointers) and the elements it changes; everything else stays shared.
// Whether storage is shared is read from its own reference count with
// acquire ordering, so a holder on another thread that let go of it is fully
// done with it before this thread writes in place.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/model/JSONCoding.h"
#include "VeziDova/model/JSONValue.h"

// One reference-counted value that is copied before it is written while
// another holder shares it. A default-constructed handle holds nothing.
template <class T>
class CowPtr {
public:
    CowPtr() = default;
    template <class... Args>
    static CowPtr make(Args&&... args) {
        CowPtr p;
        p.node_ = new Node(std::forward<Args>(args)...);
        return p;
    }

    CowPtr(const CowPtr& other) : node_(other.node_) {
        if (node_) node_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    CowPtr(CowPtr&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    CowPtr& operator=(const CowPtr& other) {
        CowPtr copy(other);
        swap(copy);
        return *this;
    }
    CowPtr& operator=(CowPtr&& other) noexcept {
        CowPtr moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~CowPtr() { release(); }
    void swap(CowPtr& other) noexcept { std::swap(node_, other.node_); }

    explicit operator bool() const { return node_ != nullptr; }
    const T& operator*() const { return node_->value; }
    const T* operator->() const { return &node_->value; }
    const T* get() const { return node_ ? &node_->value : nullptr; }

    // No other handle refers to the value.
    bool unique() const { return node_ && node_->refs.load(std::memory_order_acquire) == 1; }
    int64_t useCount() const { return node_ ? node_->refs.load(std::memory_order_acquire) : 0; }

    // The value for writing: a private copy first when it is shared. Requires
    // a value.
    T& mutate() {
        if (!unique()) *this = make(std::as_const(node_->value));
        return node_->value;
    }

    bool sameAs(const CowPtr& other) const { return node_ == other.node_; }

private:
    struct Node {
        template <class... Args>
        explicit Node(Args&&... args) : value(std::forward<Args>(args)...) {}
        std::atomic<int64_t> refs{1};
        T value;
    };

    void release() {
        if (node_ && node_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
        node_ = nullptr;
    }

    Node* node_ = nullptr;
};

// An ordered list of shared elements. Reading gives const elements; writes go
// through the editing members, which copy only the storage and the elements
// they change when those are shared.
//
// The element handles sit in fixed-size chunks, themselves shared: a page of
// tens of thousands of objects is copied by every undo step, and the first
// write after one clones the chunk index and the chunks it touches instead of
// every handle (each clone costs an atomic increment per handle, and as many
// decrements when the old version dies). Every chunk but the last is full, so
// an index finds its chunk by a shift.
template <class T>
class SharedList {
public:
    using Handle = CowPtr<T>;
    using Slots = std::vector<Handle>;

    static constexpr size_t chunkShift = 6;
    static constexpr size_t chunkSize = size_t(1) << chunkShift;

private:
    using Chunk = std::vector<Handle>;
    using Chunks = std::vector<CowPtr<Chunk>>;
    static constexpr size_t chunkMask = chunkSize - 1;

public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const_iterator(const Chunks* chunks, size_t index) : chunks_(chunks), i_(index) {}
        const T& operator*() const { return *at(i_); }
        const T* operator->() const { return at(i_).get(); }
        const T& operator[](difference_type n) const { return *at(i_ + static_cast<size_t>(n)); }
        const_iterator& operator++() { ++i_; return *this; }
        const_iterator operator++(int) { return const_iterator(chunks_, i_++); }
        const_iterator& operator--() { --i_; return *this; }
        const_iterator operator--(int) { return const_iterator(chunks_, i_--); }
        const_iterator& operator+=(difference_type n) { i_ += static_cast<size_t>(n); return *this; }
        const_iterator& operator-=(difference_type n) { i_ -= static_cast<size_t>(n); return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

    private:
        const Handle& at(size_t i) const { return (*(*chunks_)[i >> chunkShift])[i & chunkMask]; }

        const Chunks* chunks_ = nullptr;
        size_t i_ = 0;
    };

    SharedList() = default;
    SharedList(std::vector<T> values) {  // NOLINT: lists of values convert implicitly
        if (values.empty()) return;
        Chunks& cs = storage();
        cs.reserve(chunkCount(values.size()));
        for (T& v : values) appendHandle(cs, Handle::make(std::move(v)));
        size_ = values.size();
    }
    SharedList(std::initializer_list<T> values) : SharedList(std::vector<T>(values)) {}
    // A list of existing elements, shared with the lists they came from.
    static SharedList fromHandles(Slots handles) {
        SharedList list;
        if (handles.empty()) return list;
        Chunks& cs = list.storage();
        cs.reserve(chunkCount(handles.size()));
        for (Handle& h : handles) appendHandle(cs, std::move(h));
        list.size_ = handles.size();
        return list;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](size_t i) const { return *handle(i); }
    const T& front() const { return *handle(0); }
    const T& back() const { return *handle(size_ - 1); }
    const_iterator begin() const { return const_iterator(chunks_.get(), 0); }
    const_iterator end() const { return const_iterator(chunks_.get(), size_); }

    // The element handles, for moving elements between lists without a copy.
    const Handle& handle(size_t i) const { return (*(*chunks_)[i >> chunkShift])[i & chunkMask]; }

    // Both lists use one storage; two empty lists count as the same however
    // they were made.
    bool sameStorage(const SharedList& other) const {
        if (empty() && other.empty()) return true;
        return chunks_.sameAs(other.chunks_);
    }
    // How many lists share this storage (0 when nothing is stored).
    int64_t storageUseCount() const { return chunks_.useCount(); }

    // --- Writes. Each leaves other holders' copies as they were.

    // The element for writing; copies the storage and the element first when
    // they are shared.
    T& mutableAt(size_t i) { return slot(i).mutate(); }
    void set(size_t i, T value) { slot(i) = Handle::make(std::move(value)); }
    void set(size_t i, Handle h) { slot(i) = std::move(h); }
    void push_back(T value) { push_back(Handle::make(std::move(value))); }
    void push_back(Handle h) {
        appendHandle(storage(), std::move(h));
        ++size_;
    }
    // Later elements move up one place, carried from chunk to chunk.
    void insert(size_t i, Handle h) {
        if (i >= size_) {
            push_back(std::move(h));
            return;
        }
        Chunks& cs = storage();
        Handle carry = std::move(h);
        size_t pos = i & chunkMask;
        for (size_t c = i >> chunkShift;; ++c, pos = 0) {
            if (c == cs.size()) {
                appendHandle(cs, std::move(carry));
                break;
            }
            Chunk& chunk = cs[c].mutate();
            chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(pos), std::move(carry));
            if (chunk.size() <= chunkSize) break;
            carry = std::move(chunk.back());
            chunk.pop_back();
        }
        ++size_;
    }
    // Later elements move down one place; the first of each later chunk goes
    // to the end of the one before.
    void erase(size_t i) {
        Chunks& cs = storage();
        size_t c = i >> chunkShift;
        {
            Chunk& chunk = cs[c].mutate();
            chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(i & chunkMask));
        }
        for (; c + 1 < cs.size(); ++c) {
            Chunk& next = cs[c + 1].mutate();
            cs[c].mutate().push_back(std::move(next.front()));
            next.erase(next.begin());
        }
        if (cs.back()->empty()) cs.pop_back();
        --size_;
    }
    void clear() {
        chunks_ = CowPtr<Chunks>{};
        size_ = 0;
    }
    void reserve(size_t n) { storage().reserve(chunkCount(n)); }

    std::vector<T> toVector() const {
        std::vector<T> out;
        out.reserve(size());
        for (const T& v : *this) out.push_back(v);
        return out;
    }

private:
    static size_t chunkCount(size_t n) { return (n >> chunkShift) + ((n & chunkMask) != 0); }

    static void appendHandle(Chunks& cs, Handle h) {
        if (cs.empty() || cs.back()->size() == chunkSize) {
            cs.push_back(CowPtr<Chunk>::make());
            cs.back().mutate().reserve(chunkSize);
        }
        cs.back().mutate().push_back(std::move(h));
    }

    Chunks& storage() {
        if (!chunks_) chunks_ = CowPtr<Chunks>::make();
        return chunks_.mutate();
    }
    Handle& slot(size_t i) { return storage()[i >> chunkShift].mutate()[i & chunkMask]; }

    CowPtr<Chunks> chunks_;
    size_t size_ = 0;
};

// Immutable shared text (image data): copies share the characters.
class SharedText {
public:
    SharedText() : text_(noText()) {}
    SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}  // NOLINT
    SharedText(std::string_view text) : SharedText(std::string(text)) {}                            // NOLINT
    SharedText(const char* text) : SharedText(std::string(text)) {}                                  // NOLINT

    const std::string& str() const { return *text_; }
    operator const std::string&() const { return *text_; }  // NOLINT
    operator std::string_view() const { return *text_; }    // NOLINT
    const char* data() const { return text_->data(); }
    size_t size() const { return text_->size(); }
    bool empty() const { return text_->empty(); }
    bool sameStorage(const SharedText& other) const { return text_ == other.text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.text_ == b.text_ || *a.text_ == *b.text_;
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return std::string_view(*a.text_) == b; }

private:
    static const std::shared_ptr<const std::string>& noText() {
        static const auto none = std::make_shared<const std::string>();
        return none;
    }
    std::shared_ptr<const std::string> text_;
};

namespace coding {

template <class T>
struct Codec<SharedList<T>> {
    static void decode(JSONValue& v, SharedList<T>& out, Path& path) {
        std::vector<T> values;
        Codec<std::vector<T>>::decode(v, values, path);
        out = SharedList<T>(std::move(values));
    }
    static JSONValue encode(const SharedList<T>& list) {
        JSONValue::Array a;
        a.reserve(list.size());
        for (const T& e : list) a.push_back(Codec<T>::encode(e));
        return JSONValue(std::move(a));
    }
    static void stream(JSONStream& out, const SharedList<T>& list) {
        out.put('[');
        bool first = true;
        for (const T& e : list) {
            if (!first) out.put(',');
            first = false;
            streamValue(out, e);
        }
        out.put(']');
    }
    static bool equal(const SharedList<T>& a, const SharedList<T>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!Codec<T>::equal(a[i], b[i])) return false;
        return true;
    }
};

template <>
struct Codec<SharedText> {
    static void decode(JSONValue& v, SharedText& out, Path& path) {
        std::string text;
        Codec<std::string>::decode(v, text, path);
        out = SharedText(std::move(text));
    }
    static JSONValue encode(const SharedText& v) { return JSONValue(v.str()); }
    static void stream(JSONStream& out, const SharedText& v) { out.putString(v.str()); }
    static bool equal(const SharedText& a, const SharedText& b) {
        return a.sameStorage(b) || textEquals(a.str(), b.str());
    }
};

}  // namespace coding
