// ctest-labels: pptx
#include <gtest/gtest.h>

#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/import/pptx/tests/PPTXTestPackage.h"

namespace {

using pptxtest::ZipItem;

// An archive that init refuses comes back as an empty optional, so a test must assert the result
// before it dereferences it.
std::optional<PPTXMiniZip> open(const std::string& archive, PPTXZipLimits limits = {}) {
    return PPTXMiniZip::init(pptxtest::bytes(archive), limits);
}

// A missing name and an entry that cannot be decoded both come back as nullopt, so a test that
// needs to tell them apart has to check entries() or decodedBytes() as well.
std::optional<std::string> read(PPTXMiniZip& zip, std::string_view name) {
    const PPTXMiniZip::Bytes b = zip.entryData(name);
    if (!b) return std::nullopt;
    return std::string(b->begin(), b->end());
}

TEST(PPTXMiniZip, StoredAndDeflatedEntriesReadBackByExactName) {
    auto zip = open(pptxtest::zip({{"a.xml", "stored text"}, {"B.xml", std::string(5000, 'q') + "end", true}}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(read(*zip, "a.xml"), "stored text");
    EXPECT_EQ(read(*zip, "B.xml"), std::string(5000, 'q') + "end");
    EXPECT_FALSE(read(*zip, "b.xml"));
    EXPECT_FALSE(read(*zip, "A.xml"));
    EXPECT_FALSE(read(*zip, "missing"));
    // A second read is the same bytes and decodes nothing again.
    const uint64_t decoded = zip->decodedBytes();
    EXPECT_EQ(read(*zip, "B.xml"), std::string(5000, 'q') + "end");
    EXPECT_EQ(zip->decodedBytes(), decoded);
}

// The comment length field of an end record is 16 bits wide and stops at 65535, so the first case
// is one byte beyond what the field can state and must still open. One byte more must fail.
TEST(PPTXMiniZip, TheEndRecordIsFoundBehindAComentOfAtMost65536Bytes) {
    EXPECT_TRUE(open(pptxtest::zip({{"a", "x"}}, std::string(65536, 'c'))));
    EXPECT_FALSE(open(pptxtest::zip({{"a", "x"}}, std::string(65537, 'c'))));
}

TEST(PPTXMiniZip, ShortDataEmptyArchivesAndUnreadableNamesFail) {
    EXPECT_FALSE(open(std::string(22, '\0')));
    EXPECT_FALSE(open(pptxtest::zip({})));
    // The bytes 0xFF and 0xFE never occur in UTF-8, so the archive's only name cannot be read as
    // text.
    EXPECT_FALSE(open(pptxtest::zip({{"bad\xff\xfename", "x"}})));
    EXPECT_FALSE(open("no archive at all, just some words that run on for a while"));
}

TEST(PPTXMiniZip, ADirectoryThatPromisesMoreEntriesKeepsTheOnesItHolds) {
    std::string archive = pptxtest::zip({{"one", "1"}, {"two", "2"}});
    // Raise the total entry count of the end record (offset 10 from its start).
    const size_t end = archive.size() - 22;
    // This changes the low byte of the count from 2 to 9 while the directory still holds two
    // records. The offset holds because the archive has no comment, which leaves the end record as
    // its last 22 bytes.
    archive[end + 10] = 9;
    auto zip = open(archive);
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->entries().size(), 2u);
    EXPECT_EQ(read(*zip, "two"), "2");
}

TEST(PPTXMiniZip, ALaterRecordOfTheSameNameWins) {
    // Both records are in the archive, so the lookup has to settle on one of them by their order.
    auto zip = open(pptxtest::zip({{"dup", "first"}, {"dup", "second"}}));
    ASSERT_TRUE(zip);
    EXPECT_EQ(read(*zip, "dup"), "second");
}

TEST(PPTXMiniZip, OtherMethodsAndDataPastTheEndAreUnreadable) {
    ZipItem lzma{"lzma", "data"};
    lzma.method = 14;
    ZipItem bzip{"bzip", "data"};
    bzip.method = 12;
    auto zip = open(pptxtest::zip({lzma, bzip}));
    // Opening succeeds although neither entry can be read: the method matters when an entry is
    // read, not when the directory is.
    ASSERT_TRUE(zip);
    EXPECT_FALSE(read(*zip, "lzma"));
    EXPECT_FALSE(read(*zip, "bzip"));

    // A ZIP64 entry carries 0xFFFFFFFF in its size fields.
    std::string archive = pptxtest::zip({{"big", "abc"}});
    // Only the directory record is altered and the local header stays as written, so the failed
    // read shows that the directory's sizes count. Bytes 20 to 27 of the record are the compressed
    // and the uncompressed size, four bytes each.
    const size_t dir = archive.find("PK\x01\x02");
    for (size_t i = 20; i < 28; ++i) archive[dir + i] = '\xff';
    auto z64 = open(archive);
    ASSERT_TRUE(z64);
    EXPECT_FALSE(read(*z64, "big"));
}

// The fault this guards against: a few kilobytes that inflate to gigabytes.
TEST(PPTXMiniZip, AnEntryThatInflatesPastItsDeclaredSizeIsUnreadable) {
    ZipItem bomb{"bomb.xml", std::string(4 << 20, '\0'), true};
    bomb.declaredSize = 1000;
    auto zip = open(pptxtest::zip({bomb, {"fine.xml", "ok", true}}));
    ASSERT_TRUE(zip);
    EXPECT_FALSE(read(*zip, "bomb.xml"));
    // The count shows that decoding stops at the declared 1000 bytes. Inflating all 4 MiB and
    // comparing sizes afterwards would also make the entry unreadable, but would fail here.
    EXPECT_LE(zip->decodedBytes(), 1000u);
    EXPECT_EQ(read(*zip, "fine.xml"), "ok");
}

TEST(PPTXMiniZip, EntriesLargerThanTheEntryCapAreUnreadable) {
    PPTXZipLimits limits;
    limits.maxEntryBytes = 1 << 20;
    // The cap is inclusive: 1048577 bytes are refused and exactly 1048576 are read.
    auto zip = open(pptxtest::zip({{"big", std::string((1 << 20) + 1, 'a'), true},
                                   {"small", std::string(1 << 20, 'b'), true}}),
                    limits);
    ASSERT_TRUE(zip);
    EXPECT_FALSE(read(*zip, "big"));
    EXPECT_TRUE(read(*zip, "small"));
}

// Many directory records over one small compressed body: each decoding
// counts against the import's budget.
TEST(PPTXMiniZip, EntriesSharingCompressedBytesCountEachAgainstTheTotal) {
    PPTXZipLimits limits;
    limits.maxTotalBytes = 10 << 20;
    std::vector<ZipItem> items{{"part0", std::string(4 << 20, 'z'), true}};
    for (size_t i = 1; i < 8; ++i) {
        ZipItem alias{"part" + std::to_string(i), std::string(4 << 20, 'z'), true};
        alias.sameDataAs = 0;
        items.push_back(alias);
    }
    auto zip = open(pptxtest::zip(items), limits);
    ASSERT_TRUE(zip);
    size_t readable = 0;
    for (size_t i = 0; i < 8; ++i) readable += read(*zip, "part" + std::to_string(i)) ? 1 : 0;
    // Two bodies of 4 MiB make 8 MiB; a third would make 12 MiB and pass the budget of 10 MiB, so
    // the remaining six names give nothing.
    EXPECT_EQ(readable, 2u);
    EXPECT_LE(zip->decodedBytes(), limits.maxTotalBytes);
}

TEST(PPTXMiniZip, GuardedReadsGiveZeroPastTheEnd) {
    const std::vector<uint8_t> data{1, 2, 3, 4, 5};
    EXPECT_EQ(PPTXMiniZip::readUInt32LE(data, 0), 0x04030201u);
    // Four bytes from offset 2 would need index 5, one past the end. The result is zero as a
    // whole, not a number made of the three bytes that exist.
    EXPECT_EQ(PPTXMiniZip::readUInt32LE(data, 2), 0u);
    EXPECT_EQ(PPTXMiniZip::readUInt16LE(data, 3), 0x0504u);
    EXPECT_EQ(PPTXMiniZip::readUInt16LE(data, 4), 0u);
    // Adding 4 to this offset wraps round to 2, which a bounds check written as offset + 4 <= size
    // would let through.
    EXPECT_EQ(PPTXMiniZip::readUInt32LE(data, UINT64_MAX - 1), 0u);
}

}  // namespace
