#pragma once
// A small synchronous notification centre: observers register for a name and
// every post of that name calls them, on the posting thread, before post
// returns. Notifications carry no sender and no payload; an observer that
// needs to know more asks the object it observes.
//
// Any thread may add, remove and post. Observers are called without the
// centre's lock held, so they may add, remove or post themselves; one removed
// while a post is under way is not called by it once the removal returned,
// and one added during a post is first called by the next post.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class NotificationCenter {
public:
    using Observer = std::function<void()>;
    using Token = uint64_t;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre, created on first use.
    static NotificationCenter& defaultCenter();

    // Observers of one name are called in the order they were added.
    Token addObserver(std::string name, Observer observer);
    // An unknown or already removed token is ignored.
    void removeObserver(Token token);
    void post(std::string_view name);

    size_t observerCount() const;

private:
    struct Registration {
        Token token;
        std::string name;
        std::shared_ptr<const Observer> observer;
    };

    bool isRegistered(Token token) const;

    mutable std::mutex mutex_;
    std::vector<Registration> registrations_;
    Token nextToken_ = 1;
};

// Holds one observation and ends it when destroyed.
class ScopedObservation {
public:
    ScopedObservation() = default;
    ScopedObservation(NotificationCenter& center, std::string name, NotificationCenter::Observer observer);
    ScopedObservation(ScopedObservation&& other) noexcept;
    ScopedObservation& operator=(ScopedObservation&& other) noexcept;
    ScopedObservation(const ScopedObservation&) = delete;
    ScopedObservation& operator=(const ScopedObservation&) = delete;
    ~ScopedObservation();

    void reset();

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace base
