/*
 * Runs a NativeFcsStore over small synthetic FCS files and checks what it returns, what it leaves
 * in its MetalEventStore and how often it touches the disk. The fixture wraps the real read, parse
 * and header functions in counting hooks, so a cache hit shows as a counter that stays put. A file
 * is registered under an id before its events are asked for, and a version number then decides
 * between raw and compensated values. Other tests use threads held inside the parse hook to check
 * the locking, or compare the hooked store with one that reads files itself.
 */
#include "VeziDova/fcs/NativeFcsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <thread>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/FileIO.h"
#include "testsupport/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using SyntheticFCSWriter::FCSFixture;

constexpr int64_t kEvents = 40;

// Sets the name alone; width, range and the rest keep the writer's defaults.
SyntheticFCSWriter::Param param(std::string name) {
    SyntheticFCSWriter::Param p;
    p.name = std::move(name);
    return p;
}

// FL1-A, FL1-H, FL2-A: the reader drops FL1-H, so FL2-A is channel 1 (its
// column position) while its parameter number is 2.
FCSFixture twoColour(const std::string& cyt = "Synthetic") {
    FCSFixture f;
    f.params = {param("FL1-A"), param("FL1-H"), param("FL2-A")};
    f.eventCount = kEvents;
    // j counts the parameters as written, including the dropped FL1-H, so base needs one entry for
    // each of the three. Event 5 reads 110 + 5 = 115 in FL1-A and 220 + 5 = 225 in FL2-A.
    f.generator = [](int64_t e, size_t j) {
        const double base[] = {110, 7, 220};
        return base[j] + static_cast<double>(e);
    };
    f.cytometer = cyt;
    // The file's own matrix must never be used: the registry compensates with
    // the registered one.
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, {{1, 0.5}, {0.5, 1}}};
    return f;
}

// Row i tells how much of dye i shows up in each detector. The determinant is 1 - 0.1 × 0.2 =
// 0.98, so event 0 with raw (110, 220) compensates to (110 - 0.2 × 220) / 0.98 = 66 / 0.98 and
// (220 - 0.1 × 110) / 0.98 = 209 / 0.98.
const Spillover kSpill{{"FL1-A", "FL2-A"}, {{1, 0.1}, {0.2, 1}}};

// The hooks capture this, so a store from makeStore must not be used once the fixture is gone.
// Tests that need another cache size pass their own cache and still share the counters.
class NativeFcsStoreTests : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        // 1 MiB is far more than these files need (320 bytes for both kept columns), so a column
        // missing here was never stored or went with its version, not for lack of room.
        cache_ = std::make_shared<MetalEventStore>(int64_t(1) << 20);
        store_ = makeStore(cache_);
    }

    std::shared_ptr<NativeFcsStore> makeStore(std::shared_ptr<MetalEventStore> cache) {
        NativeFcsStore::Hooks hooks;
        hooks.readFile = [this](const fs::path& p, std::string* error) {
            ++reads;
            // Recorded before the read, so the parse hook that follows on this thread finds the
            // right path.
            currentPath() = p;
            return base::readFile(p, UINT64_MAX, error);
        };
        hooks.parse = [this](std::string_view bytes, const FCSForceKeep& keep) {
            ++parses;
            if (onParse) onParse(currentPath());
            return FCSParser::parse(bytes, keep);
        };
        hooks.parseMeta = [this](const fs::path& p, const FCSForceKeep& keep) {
            ++metaReads;
            return FCSParser::parseMeta(p, keep);
        };
        return std::make_shared<NativeFcsStore>(std::move(cache), std::move(hooks));
    }

    // The parse hook learns which file it parses from the read that came
    // just before it on the same thread.
    static fs::path& currentPath() {
        // One path per thread: with a single shared one, a parse on one thread could see the file
        // that another thread had just begun to read.
        thread_local fs::path p;
        return p;
    }

    fs::path write(const std::string& name, const FCSFixture& f) { return writeBytes(name, SyntheticFCSWriter::write(f)); }
    fs::path writeBytes(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes); }

    testsupport::ScratchDir dir_{"fcsstore"};
    std::shared_ptr<MetalEventStore> cache_;
    std::shared_ptr<NativeFcsStore> store_;
    // Atomic because the hooks run on whichever thread asks the store for data, several at once in
    // the threading tests.
    std::atomic<int> reads{0}, parses{0}, metaReads{0};
    // Empty unless a test sets it. It is a plain function object without a lock, so set it before
    // starting threads that use the store.
    std::function<void(const fs::path&)> onParse;
};

TEST_F(NativeFcsStoreTests, EventsReadOnceAndHandOutTheCachedBuffer) {
    store_->registerFile("S1", write("a.fcs", twoColour()), std::nullopt);
    const EventColumn fl1 = store_->events("S1", 0, 0);
    ASSERT_NE(fl1, nullptr);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(parses, 1);
    ASSERT_EQ(fl1->size(), static_cast<size_t>(kEvents));
    EXPECT_EQ((*fl1)[5], 115.0f);
    // Pointer equality: a hit returns the very buffer handed out before, not an equal copy.
    EXPECT_EQ(store_->events("S1", 0, 0), fl1);
    EXPECT_EQ(reads, 1);

    // Channel 1 is FL2-A, the second kept channel, not file parameter 1 (FL1-H).
    const EventColumn fl2 = store_->events("S1", 0, 1);
    ASSERT_NE(fl2, nullptr);
    EXPECT_EQ((*fl2)[5], 225.0f);
    // No such channel: nothing, and nothing cached for it either.
    EXPECT_EQ(store_->events("S1", 0, 2), nullptr);
    EXPECT_EQ(store_->events("S1", 0, -1), nullptr);
    // One read each for channels 0, 1, 2 and -1, and none for the repeated channel 0. Asking for
    // one channel does not cache its neighbours, and a channel that does not exist costs a read on
    // each request because nothing marks it as absent.
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(store_->totalEvents("S1"), kEvents);
    EXPECT_EQ(metaReads, 0);  // the full read filled the metadata
}

// Checks that requests for the same file, version and channel share one piece of work: one thread
// reads and parses, the others wait and receive its buffer.
TEST_F(NativeFcsStoreTests, EightThreadsAskingForOneKeyCauseOneParse) {
    store_->registerFile("S1", write("a.fcs", twoColour()), kSpill);
    // Keep the first parse busy long enough that the others arrive while it runs.
    onParse = [](const fs::path&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    constexpr int kThreads = 8;
    // Releases the threads together once all eight have arrived. Without it the first could finish
    // before the last was created, and the test would show a cache hit instead of waiting.
    std::latch start(kThreads);
    std::vector<EventColumn> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Each thread writes its own slot of a vector that is already full size, so the
            // results need no lock; they are read after the joins.
            got[t] = store_->events("S1", 3, 1);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(reads, 1);
    ASSERT_NE(got[0], nullptr);
    for (const auto& g : got) EXPECT_EQ(g, got[0]);  // one shared buffer
    EXPECT_EQ(store_->keyLockCount(), 0u);
}

// Checks that the lock covers one version of one file. The parse of A version 0 is held open until
// B version 0 and A version 2 have been served.
TEST_F(NativeFcsStoreTests, OtherFilesAndVersionsProceedWhileOneIsParsed) {
    const fs::path a = write("a.fcs", twoColour("A"));
    store_->registerFile("A", a, std::nullopt);
    store_->registerFile("B", write("b.fcs", twoColour("B")), std::nullopt);

    std::mutex m;
    std::condition_variable cv;
    bool aParsing = false, othersDone = false, timedOut = false;
    int aParses = 0;
    onParse = [&](const fs::path& p) {
        if (p != a) return;
        std::unique_lock lock(m);
        // A version 2 is parsed from the same path while version 0 still waits. If that second
        // parse waited too, the main thread could never reach othersDone.
        if (++aParses > 1) return;  // only the first read of A waits
        aParsing = true;
        cv.notify_all();
        // Waiting releases m, which lets the main thread see aParsing and later set othersDone.
        // The time limit turns a lock that is too wide into a failed check instead of a hang.
        timedOut = !cv.wait_for(lock, std::chrono::seconds(20), [&] { return othersDone; });
    };
    std::thread slow([&] { EXPECT_NE(store_->events("A", 0, 0), nullptr); });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return aParsing; }));
    }
    // Both would wait for A's parse if the lock were per file or global.
    EXPECT_NE(store_->events("B", 0, 0), nullptr);
    EXPECT_NE(store_->events("A", 2, 1), nullptr);
    {
        // Set under the mutex so that the change cannot fall between the waiter's test of the flag
        // and its going to sleep, which would lose the wake-up.
        std::lock_guard lock(m);
        othersDone = true;
    }
    cv.notify_all();
    // The slow thread's hook uses the locals above by reference, so it has to end before they do.
    // After the join timedOut can be read without the lock.
    slow.join();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(store_->keyLockCount(), 0u);
}

TEST_F(NativeFcsStoreTests, OddPositiveVersionsAreCompensatedWithTheRegisteredMatrix) {
    const fs::path p = write("a.fcs", twoColour());
    store_->registerFile("S1", p, kSpill);
    const EventColumn c0 = store_->events("S1", 3, 0);
    const EventColumn c1 = store_->events("S1", 3, 1);
    ASSERT_TRUE(c0 && c1);
    // Event 0 is (110, 220): the worked example of the matrix.
    EXPECT_EQ((*c0)[0], static_cast<float>(66.0 / 0.98));
    EXPECT_EQ((*c1)[0], static_cast<float>(209.0 / 0.98));

    // Even versions are raw, and so are negative ones even when odd: -1 and -3 return the written
    // 110 although a matrix is registered.
    for (int64_t raw : {0, 2, -1, -3}) {
        const EventColumn r = store_->events("S1", raw, 0);
        ASSERT_NE(r, nullptr) << raw;
        EXPECT_EQ((*r)[0], 110.0f) << raw;
    }
    // Without a registered matrix an odd version is raw too; the file's own
    // $SPILLOVER is not used.
    store_->registerFile("S2", p, std::nullopt);
    const EventColumn r = store_->events("S2", 5, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((*r)[0], 220.0f);
}

TEST_F(NativeFcsStoreTests, PopulateSkipsWhatIsCachedAndCountsEveryCall) {
    store_->registerFile("S1", write("a.fcs", twoColour()), std::nullopt);
    // The timings belong to the class, not to one store, so they are cleared before counting.
    NativeFcsStore::resetTimings();
    store_->populateChannels("S1", 0, {0});
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(cache_->contains("S1", 0, 0));
    EXPECT_FALSE(cache_->contains("S1", 0, 1));
    // Channel 0 stands for the whole version.
    store_->populateAll("S1", 0);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(cache_->contains("S1", 0, 1));
    store_->populateChannels("S1", 0, {});
    // Two of the three calls so far have been counted. The populate call with an empty set below
    // does count, although it reads nothing.
    EXPECT_EQ(NativeFcsStore::timings().populateCount, 2);
    store_->populate("S1", 0, std::set<int64_t>{});
    EXPECT_EQ(NativeFcsStore::timings().populateCount, 3);
    EXPECT_EQ(reads, 1);
    store_->populateAll("S1", 4);
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(cache_->contains("S1", 4, 1));
    EXPECT_FALSE(cache_->contains("S1", 0, 0));  // the other version went
    const auto t = NativeFcsStore::timings();
    EXPECT_EQ(t.populateCount, 4);
    EXPECT_GT(t.populateSeconds, 0.0);
    NativeFcsStore::resetTimings();
    EXPECT_EQ(NativeFcsStore::timings().populateCount, 0);
    EXPECT_EQ(NativeFcsStore::timings().populateSeconds, 0.0);
}

TEST_F(NativeFcsStoreTests, FileWithoutKeptChannelsIsReadAgainEachTime) {
    FCSFixture f;
    f.params = {param("Imaging A"), param("Imaging B")};
    f.eventCount = 3;
    f.generator = [](int64_t, size_t) { return 1.0; };
    store_->registerFile("S1", write("img.fcs", f), std::nullopt);
    // Plants a total of 3 so that its removal can be seen: had it survived the populate calls,
    // totalEvents would answer from it and metaReads would stay 0.
    store_->cacheMeta("S1", {}, 3);
    store_->populateAll("S1", 0);
    store_->populateAll("S1", 0);
    // Neither Imaging parameter is kept, so there is never a cached channel 0 to mark the version
    // as loaded, and the second call reads the file again.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(cache_->columnCount(), 0u);
    // An empty list means the file is known to have no kept channels; nullopt would mean that its
    // channels are not known yet.
    EXPECT_EQ(store_->cachedChannels("S1"), std::vector<FCSChannel>{});
    // The total was removed, so asking for it reads the header.
    EXPECT_EQ(store_->totalEvents("S1"), 3);
    EXPECT_EQ(metaReads, 1);
}

// Leaving out the last argument of registerFile keeps the earlier force-keep set, while an empty
// set clears it. The spillover has no such middle way: what is passed replaces what was there.
TEST_F(NativeFcsStoreTests, RegistrationKeepsOrReplacesForceKeep) {
    const fs::path p = write("a.fcs", twoColour());
    store_->registerFile("S1", p, kSpill, FCSForceKeep{"FL1-H"});
    store_->registerFile("S1", p, std::nullopt);
    ASSERT_TRUE(store_->entry("S1"));
    EXPECT_EQ(store_->entry("S1")->forceKeep, FCSForceKeep{"FL1-H"});
    EXPECT_EQ(store_->spillover("S1"), std::nullopt);  // a spillover of none replaces
    const auto chans = store_->channels("S1");
    ASSERT_TRUE(chans);
    // Three instead of two, because the retained set makes the header read keep FL1-H as well.
    EXPECT_EQ(chans->size(), 3u);

    store_->registerFile("S1", p, kSpill, FCSForceKeep{});
    EXPECT_TRUE(store_->entry("S1")->forceKeep.empty());
    EXPECT_EQ(store_->spillover("S1"), kSpill);
}

// Unknown ids are answered without touching the disk. For a registered file the first question
// about channels or total reads the header, and that one read answers both.
TEST_F(NativeFcsStoreTests, ChannelsAndTotalsComeFromOneHeaderRead) {
    EXPECT_EQ(store_->channels("nope"), std::nullopt);
    EXPECT_EQ(store_->totalEvents("nope"), std::nullopt);
    EXPECT_EQ(store_->events("nope", 0, 0), nullptr);
    EXPECT_EQ(store_->spillover("nope"), std::nullopt);
    EXPECT_EQ(reads + metaReads, 0);

    store_->registerFile("S1", write("a.fcs", twoColour()), std::nullopt);
    // cachedChannels reports what is known and reads nothing, unlike channels on the next line.
    EXPECT_EQ(store_->cachedChannels("S1"), std::nullopt);
    const auto chans = store_->channels("S1");
    ASSERT_TRUE(chans);
    ASSERT_EQ(chans->size(), 2u);
    EXPECT_EQ((*chans)[1].n, "FL2-A");
    // idx is the parameter number in the file, counted from 0 with the dropped FL1-H included; the
    // position in this list is the channel number that events takes.
    EXPECT_EQ((*chans)[1].idx, 2);
    EXPECT_EQ(store_->totalEvents("S1"), kEvents);
    EXPECT_EQ(store_->cachedChannels("S1"), chans);
    EXPECT_EQ(metaReads, 1);
    EXPECT_EQ(reads, 0);

    // cacheMeta without a total leaves the total alone.
    store_->cacheMeta("S1", {}, std::nullopt);
    EXPECT_EQ(store_->channels("S1"), std::vector<FCSChannel>{});
    EXPECT_EQ(store_->totalEvents("S1"), kEvents);

    // A header that cannot be read is not remembered: each call tries again.
    store_->registerFile("BAD", writeBytes("bad.fcs", "FCS3.1 garbage"), std::nullopt);
    EXPECT_EQ(store_->channels("BAD"), std::nullopt);
    EXPECT_EQ(store_->totalEvents("BAD"), std::nullopt);
    // One header read for S1 and two for BAD, one for each failed question.
    EXPECT_EQ(metaReads, 3);
}

// A failure returns null and is not remembered, so the second request for the missing file tries
// again and prints again.
TEST_F(NativeFcsStoreTests, ReadAndParseFailuresPrintOneLineEachTime) {
    const fs::path missing = dir_ / "missing.fcs";
    const fs::path bad = writeBytes("bad.fcs", "FCS3.1 too short");
    store_->registerFile("M", missing, std::nullopt);
    store_->registerFile("B", bad, std::nullopt);
    testing::internal::CaptureStdout();
    EXPECT_EQ(store_->events("M", 0, 0), nullptr);
    EXPECT_EQ(store_->events("M", 0, 0), nullptr);
    EXPECT_EQ(store_->events("B", 1, 0), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();

    // Stops before the reason, which depends on the system's wording. The parse line below is
    // compared up to its newline because its text comes from FCSError.
    const std::string readLine = "NativeFcsStore.populate: failed to read " + missing.string() + ": ";
    size_t count = 0;
    for (size_t at = out.find(readLine); at != std::string::npos; at = out.find(readLine, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << out;
    const std::string parseLine =
        "NativeFcsStore.populate: failed to parse " + bad.string() + ": " + FCSError::tooShort().description() + "\n";
    EXPECT_NE(out.find(parseLine), std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(cache_->columnCount(), 0u);
    EXPECT_EQ(store_->cachedChannels("B"), std::nullopt);  // metadata untouched
}

// The store as the program makes it, reading files itself: the same columns,
// totals and failure lines as through the whole-file read, also when only
// some raw columns are asked for.
TEST_F(NativeFcsStoreTests, OwnReadsGiveWhatTheWholeFileReadGives) {
    auto ownCache = std::make_shared<MetalEventStore>(int64_t(1) << 20);
    // Built without hooks, so it takes its own reading path and leaves the fixture's counters
    // alone.
    const auto own = std::make_shared<NativeFcsStore>(ownCache);
    const fs::path p = write("a.fcs", twoColour());
    for (NativeFcsStore* s : {store_.get(), own.get()}) {
        s->registerFile("S1", p, kSpill);
        s->registerFile("S2", p, kSpill);
    }
    // Raw channel 1 alone (the first column skipped), then a compensated version.
    for (NativeFcsStore* s : {store_.get(), own.get()}) s->populateChannels("S2", 2, {1});
    EXPECT_EQ(own->totalEvents("S2"), kEvents);
    EXPECT_FALSE(ownCache->contains("S2", 2, 0));
    ASSERT_TRUE(ownCache->contains("S2", 2, 1));
    // Compares contents: the two stores have separate caches, so the buffers themselves differ.
    EXPECT_EQ(*ownCache->lookup("S2", 2, 1), *cache_->lookup("S2", 2, 1));
    for (int64_t version : {0, 3}) {
        for (int64_t c : {0, 1}) {
            const EventColumn a = store_->events("S1", version, c);
            const EventColumn b = own->events("S1", version, c);
            ASSERT_TRUE(a && b) << version << " " << c;
            EXPECT_EQ(*a, *b) << version << " " << c;
        }
    }
    EXPECT_EQ(own->totalEvents("S1"), kEvents);

    const fs::path missing = dir_ / "missing.fcs";
    const fs::path bad = writeBytes("bad.fcs", "FCS3.1 too short");
    FCSFixture cut = twoColour();
    // The size is taken while truncateTo is still unset, which gives the full length. Cutting 20
    // bytes removes more than the 8 checksum characters at the end, so the events themselves come
    // up short.
    cut.truncateTo = static_cast<int64_t>(SyntheticFCSWriter::write(cut).size()) - 20;
    const fs::path shortData = write("cut.fcs", cut);
    std::string lines[2];
    int k = 0;
    for (NativeFcsStore* s : {store_.get(), own.get()}) {
        s->registerFile("M", missing, std::nullopt);
        s->registerFile("B", bad, std::nullopt);
        s->registerFile("C", shortData, std::nullopt);
        testing::internal::CaptureStdout();
        EXPECT_EQ(s->events("M", 0, 0), nullptr);
        EXPECT_EQ(s->events("B", 0, 0), nullptr);
        EXPECT_EQ(s->events("C", 0, 1), nullptr);
        lines[k++] = testing::internal::GetCapturedStdout();
    }
    // Whole outputs are compared, so both stores have to meet the same failures in the same order.
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_NE(lines[1].find("failed to read " + missing.string()), std::string::npos) << lines[1];
}

// A compensated version of a sample without a spillover holds the raw
// values, so a requested set decodes only its own columns there too; with a
// spillover every channel of the matrix is read and the values compensated.
TEST_F(NativeFcsStoreTests, CompensatedVersionWithoutSpilloverDecodesOnlyTheRequestedColumns) {
    auto ownCache = std::make_shared<MetalEventStore>(int64_t(1) << 20);
    const auto own = std::make_shared<NativeFcsStore>(ownCache);
    const fs::path p = write("a.fcs", twoColour());
    for (NativeFcsStore* s : {store_.get(), own.get()}) {
        s->registerFile("plain", p, std::nullopt);
        s->registerFile("spilled", p, kSpill);
    }
    own->populateChannels("plain", 3, {1});
    EXPECT_FALSE(ownCache->contains("plain", 3, 0));
    ASSERT_TRUE(ownCache->contains("plain", 3, 1));
    EXPECT_EQ(own->totalEvents("plain"), kEvents);
    const EventColumn whole = store_->events("plain", 3, 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(*ownCache->lookup("plain", 3, 1), *whole);
    // Fetching version 0 drops version 3 from the cache; whole stays valid because it shares
    // ownership of its buffer.
    EXPECT_EQ(*whole, *store_->events("plain", 0, 1));

    own->populateChannels("spilled", 3, {1});
    ASSERT_TRUE(ownCache->contains("spilled", 3, 1));
    const EventColumn compensated = store_->events("spilled", 3, 1);
    ASSERT_TRUE(compensated);
    // With a matrix, channel 1 depends on channel 0 too: event 0 is 209 / 0.98 here against 220
    // raw. Decoding column 1 alone could not give this value.
    EXPECT_EQ(*ownCache->lookup("spilled", 3, 1), *compensated);
    EXPECT_NE(*compensated, *whole);
}

// An entry in the lock table lives as long as someone holds a handle to its name, so two handles
// to one name count once and the table empties with the scope.
TEST_F(NativeFcsStoreTests, KeyLockTableHoldsOnlyNamesInUse) {
    {
        auto a = store_->keyLock("S1|3");
        auto b = store_->keyLock("S1|3");
        auto c = store_->keyLock("S1|4");
        EXPECT_EQ(store_->keyLockCount(), 2u);
        // Declared after the handles and so destroyed before them: the lock is released while its
        // entry still exists.
        std::unique_lock held(a);
        // b names the same lock as a.
        EXPECT_FALSE(std::unique_lock(b, std::try_to_lock).owns_lock());
        EXPECT_TRUE(std::unique_lock(c, std::try_to_lock).owns_lock());
    }
    EXPECT_EQ(store_->keyLockCount(), 0u);

    // Many versions of many files come and go without the table growing.
    store_->registerFile("S1", write("a.fcs", twoColour()), std::nullopt);
    for (int64_t v = 0; v < 50; ++v) store_->populateAll("S1", v);
    store_->storeParsed("S2", 1, {{1.0f}}, {"FL1-A"}, std::nullopt);
    EXPECT_EQ(store_->keyLockCount(), 0u);
}

// storeParsed takes columns that are already decoded, for an id that was never registered. The
// version decides as it does for files: 1 is compensated, 2 stays raw.
TEST_F(NativeFcsStoreTests, StoreParsedCompensatesAndNeverReplaces) {
    store_->storeParsed("P", 1, {{110.0f}, {220.0f}}, {"FL1-A", "FL2-A"}, kSpill);
    ASSERT_NE(cache_->lookup("P", 1, 0), nullptr);
    EXPECT_EQ((*cache_->lookup("P", 1, 0))[0], static_cast<float>(66.0 / 0.98));
    EXPECT_EQ((*cache_->lookup("P", 1, 1))[0], static_cast<float>(209.0 / 0.98));
    // Version 1 is already cached, so these columns are ignored. Had they replaced it, the value
    // below would be (1 - 0.2 × 2) / 0.98, about 0.61.
    store_->storeParsed("P", 1, {{1.0f}, {2.0f}}, {"FL1-A", "FL2-A"}, kSpill);
    EXPECT_EQ((*cache_->lookup("P", 1, 0))[0], static_cast<float>(66.0 / 0.98));
    store_->storeParsed("P", 2, {{110.0f}, {220.0f}}, {"FL1-A", "FL2-A"}, kSpill);
    EXPECT_EQ((*cache_->lookup("P", 2, 1))[0], 220.0f);
    EXPECT_EQ(store_->cachedChannels("P"), std::nullopt);  // no metadata from hand-overs

    store_->resetForTesting();
    EXPECT_EQ(cache_->columnCount(), 0u);
}

TEST_F(NativeFcsStoreTests, SmallCacheEvictsTheOlderSample) {
    // Two columns of 40 events are 320 bytes per file; 400 bytes hold one file.
    auto cache = std::make_shared<MetalEventStore>(400);
    auto store = makeStore(cache);
    store->registerFile("A", write("a.fcs", twoColour()), std::nullopt);
    store->registerFile("B", write("b.fcs", twoColour()), std::nullopt);
    const EventColumn held = store->events("A", 0, 0);
    // Channel 0 is already cached, so this adds nothing and A stays at 40 × 4 = 160 bytes. B's 320
    // then bring the total to 480, past 400, and A as the older file goes.
    store->populateAll("A", 0);
    store->populateAll("B", 0);
    EXPECT_EQ(cache->fileLru(), std::vector<std::string>{"B"});
    EXPECT_EQ(held->size(), static_cast<size_t>(kEvents));  // still valid for its holder
    const int before = reads;
    EXPECT_NE(store->events("A", 0, 0), nullptr);
    // Eviction costs one new read on the next request; the buffer in held does not bring the
    // column back into the cache.
    EXPECT_EQ(reads, before + 1);
    EXPECT_EQ(NativeFcsStore::shared()->eventStore(), MetalEventStore::shared());
}

}  // namespace
