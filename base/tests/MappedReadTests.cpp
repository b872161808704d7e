// Mapped reads of files: ranges at any offset, pages mapped ahead and
// dropped, refusals outside the file, and a file cut short under its
// mapping, which fails the read instead of killing the program, on any thread
// and as often as it happens, while a SIGBUS outside such a read still
// reaches whoever handled it before.
#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Pages of distinct bytes, so that a read from the wrong place shows.
std::string pattern(size_t bytes) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
    return s;
}

class MappedRead : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "mapped-read-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    static base::ReadOnlyFile open(const fs::path& p) {
        std::error_code error;
        std::optional<base::ReadOnlyFile> file = base::ReadOnlyFile::open(p, error);
        if (!file) throw std::runtime_error(p.string() + ": " + error.message());
        return std::move(*file);
    }

    // The sum of every byte of the mapping, read inside readMapped.
    static bool sumMapped(const base::MappedBytes& bytes, uint64_t& sum) {
        const unsigned char* p = bytes.data();
        const size_t n = bytes.size();
        uint64_t total = 0;
        const bool read = base::readMapped([&] {
            for (size_t i = 0; i < n; ++i) total += p[i];
        });
        sum = total;
        return read;
    }

    fs::path dir_;
};

TEST_F(MappedRead, MapsAnyRangeInsideTheFile) {
    const std::string whole = pattern(3 * 4096 + 123);
    const base::ReadOnlyFile file = open(write("f", whole));
    const uint64_t n = whole.size();
    struct Case {
        uint64_t offset;
        size_t count;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, n}, Case{1, 4095}, Case{4095, 2}, Case{4096, 4096},
                         Case{5000, n - 5000}, Case{n - 1, 1}, Case{n, 0}}) {
        std::error_code error;
        std::optional<base::MappedBytes> bytes = file.map(c.offset, c.count, error);
        ASSERT_TRUE(bytes) << c.offset << " " << c.count << ": " << error.message();
        ASSERT_EQ(bytes->size(), c.count);
        std::string got;
        EXPECT_TRUE(base::readMapped(
            [&] { got.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size()); }));
        EXPECT_EQ(got, whole.substr(c.offset, c.count)) << c.offset << " " << c.count;
    }
}

// Mapping pages in ahead and dropping those read change nothing of what
// reads: a dropped page maps anew when it is read again, and pages asked for
// past the end of a file cut short fail only the read that touches them.
TEST_F(MappedRead, PagesMappedAheadAndDroppedReadTheSame) {
    const std::string whole = pattern(6 * 4096 + 77);
    const fs::path p = write("f", whole);
    const base::ReadOnlyFile file = open(p);
    std::error_code error;
    std::optional<base::MappedBytes> bytes = file.map(33, whole.size() - 33, error);
    ASSERT_TRUE(bytes) << error.message();
    const auto read = [&](size_t from, size_t count) {
        std::string got;
        EXPECT_TRUE(base::readMapped(
            [&] { got.assign(reinterpret_cast<const char*>(bytes->data()) + from, count); }));
        return got;
    };
    bytes->willRead(0, 3 * 4096);
    EXPECT_EQ(read(0, 3 * 4096), whole.substr(33, 3 * 4096));
    for (size_t end : {size_t{10}, size_t{4096 - 33}, size_t{3 * 4096}, bytes->size(), bytes->size() + 100}) {
        bytes->doneBefore(end);
        EXPECT_EQ(read(0, bytes->size()), whole.substr(33)) << end;
    }
    bytes->willRead(bytes->size() - 5, 100);  // clipped to the mapping
    fs::resize_file(p, 4096);
    bytes->willRead(0, bytes->size());
    EXPECT_EQ(read(0, 4096 - 33), whole.substr(33, 4096 - 33));
    uint64_t sum = 0;
    EXPECT_FALSE(sumMapped(*bytes, sum));
}

TEST_F(MappedRead, RefusesRangesOutsideTheFile) {
    const base::ReadOnlyFile file = open(write("f", pattern(5000)));
    struct Case {
        uint64_t offset;
        size_t count;
    };
    for (const Case c : {Case{0, 5001}, Case{4999, 2}, Case{5001, 0}, Case{5001, 1}, Case{UINT64_MAX, 1},
                         Case{1, SIZE_MAX}}) {
        std::error_code error;
        EXPECT_FALSE(file.map(c.offset, c.count, error)) << c.offset << " " << c.count;
        EXPECT_TRUE(error) << c.offset << " " << c.count;
    }
}

// Cut to a page and a half: the second page still reads (zeros beyond the
// end), the third raises SIGBUS. Twice in a row, so that the signal is seen
// to be unblocked again after the first.
TEST_F(MappedRead, FileCutShortUnderTheMappingFailsTheRead) {
    const fs::path p = write("f", pattern(4 * 4096));
    const base::ReadOnlyFile file = open(p);
    std::error_code error;
    std::optional<base::MappedBytes> bytes = file.map(100, 4 * 4096 - 200, error);
    ASSERT_TRUE(bytes) << error.message();
    fs::resize_file(p, 4096 + 2048);
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint64_t sum = 0;
        EXPECT_FALSE(sumMapped(*bytes, sum)) << attempt;
    }
    // What is still there reads as before.
    const std::string first = pattern(4096 + 2048).substr(100);
    std::string got;
    EXPECT_TRUE(base::readMapped([&] { got.assign(reinterpret_cast<const char*>(bytes->data()), first.size()); }));
    EXPECT_EQ(got, first);
}

TEST_F(MappedRead, AFailedReadInsideAnotherFailsOnlyItself) {
    const fs::path cut = write("cut", pattern(3 * 4096));
    const base::ReadOnlyFile cutFile = open(cut);
    const base::ReadOnlyFile goodFile = open(write("good", pattern(3 * 4096)));
    std::error_code error;
    std::optional<base::MappedBytes> cutBytes = cutFile.map(0, 3 * 4096, error);
    std::optional<base::MappedBytes> goodBytes = goodFile.map(0, 3 * 4096, error);
    ASSERT_TRUE(cutBytes && goodBytes);
    fs::resize_file(cut, 10);
    bool innerRead = true;
    uint64_t goodSum = 0;
    const bool outerRead = base::readMapped([&] {
        uint64_t ignored = 0;
        innerRead = sumMapped(*cutBytes, ignored);
        for (size_t i = 0; i < goodBytes->size(); ++i) goodSum += goodBytes->data()[i];
    });
    EXPECT_FALSE(innerRead);
    EXPECT_TRUE(outerRead);
    uint64_t expected = 0;
    for (const char c : pattern(3 * 4096)) expected += static_cast<unsigned char>(c);
    EXPECT_EQ(goodSum, expected);
}

TEST_F(MappedRead, ThreadsReadingFilesCutShortEachFailTheirOwnRead) {
    constexpr int kThreads = 6;
    std::vector<fs::path> paths;
    std::vector<base::ReadOnlyFile> files;
    std::vector<base::MappedBytes> maps;
    for (int t = 0; t < kThreads; ++t) {
        paths.push_back(write("f" + std::to_string(t), pattern(8 * 4096)));
        files.push_back(open(paths.back()));
        std::error_code error;
        std::optional<base::MappedBytes> bytes = files.back().map(0, 8 * 4096, error);
        ASSERT_TRUE(bytes) << error.message();
        maps.push_back(std::move(*bytes));
    }
    // Every other file is cut short; the others read to their end.
    for (int t = 0; t < kThreads; t += 2) fs::resize_file(paths[static_cast<size_t>(t)], 4096);
    std::vector<int> read(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                uint64_t sum = 0;
                const bool ok = sumMapped(maps[static_cast<size_t>(t)], sum);
                if (round == 0) read[static_cast<size_t>(t)] = ok ? 1 : 0;
                else if ((ok ? 1 : 0) != read[static_cast<size_t>(t)]) read[static_cast<size_t>(t)] = 2;
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(read[static_cast<size_t>(t)], t % 2 == 0 ? 0 : 1) << t;
}

// A file cut short, its mapping touched outside any mapped read. The death
// tests run in a fresh process, where the handler is installed after the
// one the test sets up.
[[noreturn]] void touchCutMappingUnguarded(const fs::path& dir, bool throwFirst) {
    const fs::path p = dir / "unguarded";
    std::ofstream(p, std::ios::binary) << pattern(3 * 4096);
    std::error_code error;
    std::optional<base::ReadOnlyFile> file = base::ReadOnlyFile::open(p, error);
    std::optional<base::MappedBytes> bytes = file ? file->map(0, 3 * 4096, error) : std::nullopt;
    if (!bytes) std::_Exit(3);
    // A read that leaves by an exception leaves no jump point behind.
    if (throwFirst) {
        try {
            base::readMapped([] { throw std::runtime_error("stop"); });
        } catch (const std::runtime_error&) {
        }
    } else {
        base::readMapped([] {});
    }
    fs::resize_file(p, 10);
    volatile unsigned char sink = bytes->data()[2 * 4096];
    (void)sink;
    std::_Exit(4);
}

extern "C" void exitWith42(int) { std::_Exit(42); }

[[noreturn]] void withPreviousHandler(const fs::path& dir) {
    struct sigaction theirs {};
    theirs.sa_handler = exitWith42;
    sigemptyset(&theirs.sa_mask);
    ::sigaction(SIGBUS, &theirs, nullptr);
    touchCutMappingUnguarded(dir, true);
}

[[noreturn]] void withDefaultAction(const fs::path& dir) {
    // Killed, but without leaving a core file behind.
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction none {};
    none.sa_handler = SIG_DFL;
    sigemptyset(&none.sa_mask);
    ::sigaction(SIGBUS, &none, nullptr);
    touchCutMappingUnguarded(dir, false);
}

TEST_F(MappedRead, SigbusOutsideAMappedReadReachesThePreviousHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(withPreviousHandler(dir_), ::testing::ExitedWithCode(42), "");
}

TEST_F(MappedRead, SigbusOutsideAMappedReadKillsWhereNobodyHandledIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(withDefaultAction(dir_), ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
