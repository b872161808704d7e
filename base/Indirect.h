#pragma once
// Values kept on the heap behind a value interface: copies are deep and
// comparisons compare the values. Records that are built by the thousand and
// moved in bulk keep their large, often unused members here, so that a move
// copies a pointer instead of several hundred bytes.

#include <memory>
#include <optional>
#include <utility>

namespace base {

// Always holds a value. Only a moved-from object is empty; it may be assigned
// to or destroyed, nothing else.
template <class T>
class Indirect {
public:
    Indirect() : p_(std::make_unique<T>()) {}
    Indirect(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
    Indirect(const Indirect& other) : p_(std::make_unique<T>(*other.p_)) {}
    Indirect(Indirect&&) noexcept = default;
    Indirect& operator=(const Indirect& other) {
        if (this != &other) p_ = std::make_unique<T>(*other.p_);
        return *this;
    }
    Indirect& operator=(Indirect&&) noexcept = default;
    Indirect& operator=(T value) {
        p_ = std::make_unique<T>(std::move(value));
        return *this;
    }

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    operator const T&() const { return *p_; }  // NOLINT: reads like the value

    friend bool operator==(const Indirect& a, const Indirect& b) { return *a.p_ == *b.p_; }

private:
    std::unique_ptr<T> p_;
};

// std::optional's interface over a heap value: an absent one costs a null
// pointer.
template <class T>
class OptionalIndirect {
public:
    OptionalIndirect() = default;
    OptionalIndirect(std::nullopt_t) {}                                    // NOLINT
    OptionalIndirect(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT
    OptionalIndirect(std::optional<T> value) {                             // NOLINT
        if (value) p_ = std::make_unique<T>(std::move(*value));
    }
    OptionalIndirect(const OptionalIndirect& other) {
        if (other.p_) p_ = std::make_unique<T>(*other.p_);
    }
    OptionalIndirect(OptionalIndirect&&) noexcept = default;
    OptionalIndirect& operator=(const OptionalIndirect& other) {
        if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
        return *this;
    }
    OptionalIndirect& operator=(OptionalIndirect&&) noexcept = default;
    OptionalIndirect& operator=(std::nullopt_t) {
        p_.reset();
        return *this;
    }
    OptionalIndirect& operator=(T value) {
        p_ = std::make_unique<T>(std::move(value));
        return *this;
    }

    bool has_value() const { return p_ != nullptr; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { p_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        p_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *p_;
    }

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    std::optional<T> toOptional() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    friend bool operator==(const OptionalIndirect& a, const OptionalIndirect& b) {
        if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
        return *a.p_ == *b.p_;
    }
    friend bool operator==(const OptionalIndirect& a, std::nullopt_t) { return !a.p_; }

private:
    std::unique_ptr<T> p_;
};

}  // namespace base
