#pragma once
// Storage that copies share until one of them is written: the layout
// document's pages, their plot item and object lists, and image data.
//
// Undo snapshots, page copies handed to workers and the live document all
// hold the same lists. A write makes unique only what it touches: the list
// storage (a vector of element handles, so cloning it copies pointers) and
// the elements it changes; everything else stays shared. Whether storage is
// shared is read from its own reference count with acquire ordering, so a
// holder on another thread that let go of it is fully done with it before
// this thread writes in place.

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
// through the editing members, which copy only the list storage and the
// elements they change when those are shared.
template <class T>
class SharedList {
public:
    using Handle = CowPtr<T>;
    using Slots = std::vector<Handle>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        explicit const_iterator(typename Slots::const_iterator it) : it_(it) {}
        const T& operator*() const { return **it_; }
        const T* operator->() const { return it_->get(); }
        const T& operator[](difference_type n) const { return *it_[n]; }
        const_iterator& operator++() { ++it_; return *this; }
        const_iterator operator++(int) { return const_iterator(it_++); }
        const_iterator& operator--() { --it_; return *this; }
        const_iterator operator--(int) { return const_iterator(it_--); }
        const_iterator& operator+=(difference_type n) { it_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { it_ -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.it_ - b.it_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.it_ == b.it_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.it_ <=> b.it_; }

    private:
        typename Slots::const_iterator it_{};
    };

    SharedList() = default;
    SharedList(std::vector<T> values) {  // NOLINT: lists of values convert implicitly
        if (values.empty()) return;
        Slots& s = storage();
        s.reserve(values.size());
        for (T& v : values) s.push_back(Handle::make(std::move(v)));
    }
    SharedList(std::initializer_list<T> values) : SharedList(std::vector<T>(values)) {}
    // A list of existing elements, shared with the lists they came from.
    static SharedList fromHandles(Slots handles) {
        SharedList list;
        if (!handles.empty()) list.slots_ = CowPtr<Slots>::make(std::move(handles));
        return list;
    }

    size_t size() const { return slots_ ? slots_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](size_t i) const { return *(*slots_)[i]; }
    const T& front() const { return *slots_->front(); }
    const T& back() const { return *slots_->back(); }
    const_iterator begin() const { return slots_ ? const_iterator(slots_->cbegin()) : const_iterator(); }
    const_iterator end() const { return slots_ ? const_iterator(slots_->cend()) : const_iterator(); }

    // The element handles, for moving elements between lists without a copy.
    const Handle& handle(size_t i) const { return (*slots_)[i]; }
    // An empty list when nothing is stored.
    const Slots& slots() const {
        static const Slots none;
        return slots_ ? *slots_ : none;
    }

    // Both lists use one storage; two empty lists count as the same however
    // they were made.
    bool sameStorage(const SharedList& other) const {
        if (empty() && other.empty()) return true;
        return slots_.sameAs(other.slots_);
    }
    // How many lists share this storage (0 when nothing is stored).
    int64_t storageUseCount() const { return slots_.useCount(); }

    // --- Writes. Each leaves other holders' copies as they were.

    // The element for writing; copies the storage and the element first when
    // they are shared.
    T& mutableAt(size_t i) { return storage()[i].mutate(); }
    void set(size_t i, T value) { storage()[i] = Handle::make(std::move(value)); }
    void set(size_t i, Handle h) { storage()[i] = std::move(h); }
    void push_back(T value) { storage().push_back(Handle::make(std::move(value))); }
    void push_back(Handle h) { storage().push_back(std::move(h)); }
    void insert(size_t i, Handle h) {
        Slots& s = storage();
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(i), std::move(h));
    }
    void erase(size_t i) {
        Slots& s = storage();
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
    }
    void clear() { slots_ = CowPtr<Slots>{}; }
    void reserve(size_t n) { storage().reserve(n); }
    // The handle vector for reordering and filtering; the elements stay shared.
    Slots& mutableSlots() { return storage(); }

    std::vector<T> toVector() const {
        std::vector<T> out;
        out.reserve(size());
        for (const T& v : *this) out.push_back(v);
        return out;
    }

private:
    Slots& storage() {
        if (!slots_) slots_ = CowPtr<Slots>::make();
        return slots_.mutate();
    }

    CowPtr<Slots> slots_;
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
    static bool equal(const SharedText& a, const SharedText& b) {
        return a.sameStorage(b) || textEquals(a.str(), b.str());
    }
};

}  // namespace coding
