/*
 * Checks opening, bounded reads and whole-file reads through base::ReadOnlyFile and base::readFile
 * against real files. This source file is itself the test data, and its bytes are also fetched
 * through std::ifstream, so the expected values do not come from the code being tested. A file
 * under /proc covers the case where the reported size says nothing about the content.
 */
#include "base/FileIO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Each edit to this source changes the data, so the cases take their sizes and expected bytes from
// the file at run time.
const std::filesystem::path kThisFile = std::filesystem::path(ORV_SOURCE_DIR) / "base/tests/FileIOTests.cpp";

std::string referenceBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FileIO, ReadsBoundedPiecesAtAnyOffset) {
    const std::string whole = referenceBytes(kThisFile);
    // An ifstream that cannot open its file yields an empty string. Stopping here keeps n - 3 from
    // wrapping around and substr(40) from throwing below.
    ASSERT_GT(whole.size(), 100u) << kThisFile;
    std::error_code error;
    auto file = base::ReadOnlyFile::open(kThisFile, error);
    ASSERT_TRUE(file) << error.message();
    EXPECT_EQ(file->size(error), whole.size());

    const uint64_t n = whole.size();
    struct Case {
        uint64_t offset;
        uint64_t count;
        std::string bytes;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 10, whole.substr(0, 10)},
        {5, 10, whole.substr(5, 10)},
        {n - 3, 10, whole.substr(n - 3)},  // fewer only where the file ends
        {n, 5, ""},
        {n + 100, 5, ""},
        {UINT64_MAX, 5, ""},
        {UINT64_MAX - 2, UINT64_MAX, ""},
        {0, UINT64_MAX, whole},  // "everything" costs what the file holds
        {40, UINT64_MAX, whole.substr(40)},
    };
    // A read at or past the end succeeds with no bytes. The huge offsets guard against wrapping:
    // UINT64_MAX + 5 is 4 in 64 bits, so an end found by plain addition would lie before the
    // offset.
    for (const auto& c : cases) {
        const auto got = file->read(c.offset, c.count, error);
        ASSERT_TRUE(got) << c.offset << " " << c.count;
        EXPECT_EQ(*got, c.bytes) << c.offset << " " << c.count;
    }
}

TEST(FileIO, RefusesMissingFilesAndFolders) {
    std::error_code error;
    EXPECT_FALSE(base::ReadOnlyFile::open("/nonexistent/dir/x", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(base::ReadOnlyFile::open(ORV_SOURCE_DIR, error));
    EXPECT_EQ(error, std::errc::is_a_directory);

    std::string message;
    EXPECT_FALSE(base::readFile("/nonexistent/dir/x", UINT64_MAX, &message));
    // rfind with position 0 can match only at the very start, so this tests a prefix; the system's
    // own error text after it is not compared.
    EXPECT_EQ(message.rfind("cannot open /nonexistent/dir/x: ", 0), 0u) << message;
    EXPECT_FALSE(base::readFile(ORV_SOURCE_DIR, UINT64_MAX, &message));
}

TEST(FileIO, ReadsIntoTheCallersBuffer) {
    const std::string whole = referenceBytes(kThisFile);
    const uint64_t n = whole.size();
    std::error_code error;
    auto file = base::ReadOnlyFile::open(kThisFile, error);
    ASSERT_TRUE(file) << error.message();
    struct Case {
        uint64_t offset;
        size_t size;
        std::string bytes;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 10, whole.substr(0, 10)},
        {7, 100, whole.substr(7, 100)},
        {n - 3, 10, whole.substr(n - 3)},  // fewer only where the file ends
        {n, 5, ""},
        {UINT64_MAX, 5, ""},
        {0, static_cast<size_t>(n) + 50, whole},
    };
    for (const auto& c : cases) {
        // The fill shows how far the call wrote: at offset n - 3 with size 10, three bytes are
        // read and the other seven must still be '#'.
        std::string buffer(c.size, '#');
        const std::optional<size_t> got = file->readInto(c.offset, buffer.data(), buffer.size(), error);
        ASSERT_TRUE(got) << c.offset << " " << c.size;
        EXPECT_EQ(buffer.substr(0, *got), c.bytes) << c.offset << " " << c.size;
        // Nothing past what was read is touched.
        EXPECT_EQ(buffer.substr(*got), std::string(c.size - *got, '#')) << c.offset << " " << c.size;
    }
}

TEST(FileIO, WholeReadsKeepTheirLimit) {
    const std::string whole = referenceBytes(kThisFile);
    EXPECT_EQ(base::readFile(kThisFile), whole);
    // The limit is inclusive. A file of exactly that size is read, while a limit one byte lower
    // makes the call fail instead of returning a shortened text.
    EXPECT_EQ(base::readFile(kThisFile, whole.size()), whole);
    std::string message;
    EXPECT_FALSE(base::readFile(kThisFile, whole.size() - 1, &message));
    EXPECT_NE(message.find("is too large"), std::string::npos) << message;
}

TEST(FileIO, FilesThatDoNotKnowTheirSizeAreReadToTheirEnd) {
    // The system's own files report size 0 and only show their length when read.
    const std::filesystem::path status = "/proc/self/status";
    std::error_code error;
    auto file = base::ReadOnlyFile::open(status, error);
    ASSERT_TRUE(file) << "missing " << status << ": " << error.message();
    EXPECT_EQ(file->size(error), 0u);
    const auto text = file->read(0, UINT64_MAX, error);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("Name:", 0), 0u) << *text;
    EXPECT_EQ(text->back(), '\n');

    const auto whole = base::readFile(status, 1 << 20);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->rfind("Name:", 0), 0u);
    // The reported size of 0 would pass under a limit of 10, so the limit has to be held against
    // the bytes that actually arrive.
    EXPECT_FALSE(base::readFile(status, 10)) << "a limit holds even where the size is unknown";
}

}  // namespace
