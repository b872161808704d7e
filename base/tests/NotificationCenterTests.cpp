// ctest-labels: analysis
#include "base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NotificationCenter, PostCallsTheObserversOfItsNameInOrderBeforeReturning) {
    base::NotificationCenter center;
    std::vector<std::string> calls;
    center.addObserver("A", [&] { calls.push_back("a1"); });
    center.addObserver("B", [&] { calls.push_back("b"); });
    center.addObserver("A", [&] { calls.push_back("a2"); });
    center.post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2"}));
    // A name nobody observes is accepted and leaves the two earlier calls as they were.
    center.post("C");
    EXPECT_EQ(calls.size(), 2u);
}

TEST(NotificationCenter, RemovalDuringAPostTakesEffectAtOnceAndAdditionsWaitForTheNextPost) {
    base::NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the first observer, which captures it by reference and reads it only
    // during a post, after the real token has been assigned.
    base::NotificationCenter::Token second = 0;
    center.addObserver("N", [&] {
        calls.push_back("first");
        // The second post repeats this with a token already removed, which has to be harmless.
        center.removeObserver(second);
        // Every run registers one more observer: the second post calls the one added by the first,
        // and the one it adds itself would wait for a third.
        center.addObserver("N", [&] { calls.push_back("added"); });
    });
    second = center.addObserver("N", [&] { calls.push_back("second"); });
    center.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    center.post("N");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, AScopedObservationEndsWithItsScope) {
    base::NotificationCenter center;
    int calls = 0;
    {
        base::ScopedObservation observation(center, "N", [&] { ++calls; });
        center.post("N");
        // The move carries the registration along, so this scope counts two calls, one before and
        // one after it, and the post after the scope adds none.
        base::ScopedObservation moved = std::move(observation);
        center.post("N");
    }
    center.post("N");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenter, PostsFromSeveralThreadsReachEveryObserver) {
    base::NotificationCenter center;
    // Atomic because four threads post, and overlapping increments of a plain int could be lost.
    std::atomic<int> calls{0};
    center.addObserver("N", [&] { ++calls; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) center.post("N");
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 4000);
}

}  // namespace
