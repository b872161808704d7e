/*
 * Keeps registrations in one mutex-guarded list and delivers posts synchronously from a snapshot
 * of it. post copies the matching entries under the lock, releases it, then checks each token
 * again before calling, so callbacks can re-enter the centre. ScopedObservation ties a token to an
 * object's lifetime.
 */
#include "base/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace base {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(mutex_);
    const Token token = nextToken_++;
    // Shared ownership lets post copy a pointer instead of the callable, and keeps the callable
    // alive if its registration is erased while it runs.
    registrations_.push_back({token, std::move(name), std::make_shared<const Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [token](const Registration& r) { return r.token == token; });
}

bool NotificationCenter::isRegistered(Token token) const {
    std::lock_guard lock(mutex_);
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [token](const Registration& r) { return r.token == token; });
}

void NotificationCenter::post(std::string_view name) {
    std::vector<std::pair<Token, std::shared_ptr<const Observer>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Registration& r : registrations_)
            if (r.name == name) targets.emplace_back(r.token, r.observer);
    }
    for (const auto& [token, observer] : targets) {
        // Calling an empty std::function would throw, so it is skipped; the recheck drops an
        // observer that an earlier callback of this post removed.
        if (*observer && isRegistered(token)) (*observer)();
    }
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

ScopedObservation::ScopedObservation(NotificationCenter& center, std::string name,
                                     NotificationCenter::Observer observer)
    : center_(&center), token_(center.addObserver(std::move(name), std::move(observer))) {}

ScopedObservation::ScopedObservation(ScopedObservation&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(std::exchange(other.token_, 0)) {}

ScopedObservation& ScopedObservation::operator=(ScopedObservation&& other) noexcept {
    if (this != &other) {
        // Without this, the registration held so far would stay in its centre with no token left
        // to remove it.
        reset();
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

ScopedObservation::~ScopedObservation() { reset(); }

void ScopedObservation::reset() {
    // The centre is held by plain pointer and must outlive this object unless reset or moved from
    // first.
    if (center_) center_->removeObserver(token_);
    center_ = nullptr;
    token_ = 0;
}

}  // namespace base
