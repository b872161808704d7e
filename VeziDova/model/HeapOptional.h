#pragma once
// An optional value kept outside the record that holds it: one pointer
// wide while absent, the value on the heap while present. A record of many
// fields that are nearly always absent (an object's text formatting, its
// gradients) costs a pointer for each instead of the value's whole size.
//
// It reads and writes like std::optional and converts to and from it, so
// that code written against a std::optional field keeps working; a copy
// copies the value.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

template <class T>
class HeapOptional {
    template <class U>
    static constexpr bool isValue =
        !std::is_same_v<std::remove_cvref_t<U>, HeapOptional> &&
        !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
        !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U&&>;

public:
    using value_type = T;

    HeapOptional() noexcept = default;
    HeapOptional(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
    HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&& other) noexcept = default;
    HeapOptional(const std::optional<T>& other)  // NOLINT: as std::optional
        : value_(other ? std::make_unique<T>(*other) : nullptr) {}
    HeapOptional(std::optional<T>&& other)  // NOLINT: as std::optional
        : value_(other ? std::make_unique<T>(std::move(*other)) : nullptr) {}
    template <class U = T>
        requires isValue<U>
    HeapOptional(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}  // NOLINT: as std::optional

    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) assign(other.value_.get());
        return *this;
    }
    HeapOptional& operator=(HeapOptional&& other) noexcept = default;
    HeapOptional& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    HeapOptional& operator=(const std::optional<T>& other) {
        assign(other ? &*other : nullptr);
        return *this;
    }
    HeapOptional& operator=(std::optional<T>&& other) {
        if (!other) {
            value_.reset();
        } else if (value_) {
            *value_ = std::move(*other);
        } else {
            value_ = std::make_unique<T>(std::move(*other));
        }
        return *this;
    }
    template <class U = T>
        requires isValue<U> && std::is_assignable_v<T&, U&&>
    HeapOptional& operator=(U&& value) {
        if (value_) {
            *value_ = std::forward<U>(value);
        } else {
            value_ = std::make_unique<T>(std::forward<U>(value));
        }
        return *this;
    }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    T& value() & { return value_ ? *value_ : throw std::bad_optional_access(); }
    const T& value() const& { return value_ ? *value_ : throw std::bad_optional_access(); }
    template <class U>
    T value_or(U&& fallback) const& {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { value_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }

    // Also into an optional of what the value converts to (a text into an
    // optional string_view), as std::optional converts.
    template <class U>
        requires std::is_constructible_v<U, const T&>
    operator std::optional<U>() const {  // NOLINT: as std::optional
        return value_ ? std::optional<U>(*value_) : std::nullopt;
    }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || *a == *b;
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) noexcept { return !a; }
    friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || *a == *b;
    }
    template <class U>
        requires isValue<U>
    friend bool operator==(const HeapOptional& a, const U& b) {
        return a && *a == b;
    }

private:
    void assign(const T* from) {
        if (!from) {
            value_.reset();
        } else if (value_) {
            *value_ = *from;
        } else {
            value_ = std::make_unique<T>(*from);
        }
    }

    std::unique_ptr<T> value_;
};
