// ctest-labels: writers
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "VeziDova/export/ExportCatalog.h"

namespace {

TEST(ExportCatalog, ChoicesAndDefaults) {
    // Whole vectors are compared, so order matters as well as content; each default checked below
    // is an entry of its own list.
    EXPECT_EQ(ExportCatalog::pdfPointCloudDpiChoices(), (std::vector<int>{72, 144, 200, 300, 600}));
    EXPECT_EQ(ExportCatalog::pngDpiChoices(), (std::vector<int>{72, 144, 300, 600}));
    // The lists are made once and shared.
    EXPECT_EQ(&ExportCatalog::pngDpiChoices(), &ExportCatalog::pngDpiChoices());
    EXPECT_EQ(ExportCatalog::defaultPdfPointCloudDpi, 300);
    EXPECT_EQ(ExportCatalog::defaultPngDpi, 144);
}

TEST(ExportJobControl, FractionsAreClampedOnTheWayToTheHandler) {
    std::vector<std::pair<double, std::string>> seen;
    auto job = ExportJobControl::make([&](double f, const std::string& t) { seen.emplace_back(f, t); });
    // NaN compares false with everything, so a plain min/max clamp may let it through; here it
    // must come out as 0, while 0.25 passes unchanged.
    struct Case {
        double in, out;
    } cases[] = {{-0.5, 0}, {1.7, 1}, {NAN, 0}, {0.25, 0.25}, {-INFINITY, 0}, {INFINITY, 1}};
    for (const auto& c : cases) EXPECT_TRUE(job->report(c.in, "ページ 1/3"));
    // Fatal on mismatch, because the loop below uses indexes of seen to read cases.
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, cases[i].out) << i;
        EXPECT_EQ(seen[i].second, "ページ 1/3");
    }
}

TEST(ExportJobControl, CancelIsFinalAndSilencesTheHandler) {
    int calls = 0;
    auto job = ExportJobControl::make([&](double, const std::string&) { ++calls; });
    job->cancel();
    job->cancel();
    EXPECT_TRUE(job->isCancelled());
    EXPECT_FALSE(job->report(0.5, "x"));
    EXPECT_EQ(calls, 0);

    // With no handler, report still tells the caller whether to go on.
    auto bare = ExportJobControl::make();
    EXPECT_TRUE(bare->report(0.5, "x"));
    bare->cancel();
    EXPECT_FALSE(bare->report(0.5, "x"));
}

TEST(ExportJobControl, HandlerMayCancelWithoutDeadlock) {
    std::shared_ptr<ExportJobControl> job;
    // The handler calls back into the job while report is running, so a non-recursive lock held
    // across the callback would hang here. Capturing job by reference lets the lambda see the
    // pointer assigned after make returns.
    job = ExportJobControl::make([&](double, const std::string&) {
        EXPECT_FALSE(job->isCancelled());
        job->cancel();
    });
    EXPECT_TRUE(job->report(0.1, "a"));  // the report found the job running
    // The handler is not run again; its isCancelled check would fail if it were.
    EXPECT_FALSE(job->report(0.2, "b"));
    job.reset();
}

TEST(ExportJobControl, CancelFromAnotherThreadStopsTheJob) {
    auto job = ExportJobControl::make([](double, const std::string&) {});
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        while (job->report(0.5, "working")) std::this_thread::yield();
    });
    while (!started) std::this_thread::yield();
    // The worker is running by now, though it may not have reported yet.
    job->cancel();
    // Returns only once report yields false, so a missed cancel shows up as a hang.
    worker.join();
    EXPECT_TRUE(job->isCancelled());
}

}  // namespace
