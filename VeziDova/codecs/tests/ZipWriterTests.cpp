// ctest-labels: writers
#include <gtest/gtest.h>

#include "VeziDova/codecs/CRC32.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/codecs/tests/WriterTestSupport.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"
#include "testsupport/ToolRunner.h"

using writertest::bytes;
using writertest::hex;

namespace {

// There is no bounds check, so both at and at + 1 must lie inside the buffer.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The upper half is widened before the shift, because a uint16_t would be promoted to a signed
    // int and 0xFFFF shifted by 16 does not fit in one. The bytes 50 4B 03 04 give 0x04034B50.
    return le16(b, at) | (uint32_t{le16(b, at + 2)} << 16);
}

}  // namespace

TEST(ZipWriter, OneEntryIsTheFixed111ByteArchive) {
    ZipWriter zip;
    zip.addFile("a.txt", bytes("abc"));
    auto archive = zip.finish();
    // The 111 bytes are 38 for the local header, name and data (30 + 5 + 3), 51 for the directory
    // record (46 + 5) and 22 for the end record. The end record repeats two of these sums: 0x33 is
    // the directory's size and 0x26 its offset. The time and date fields are constants, so the
    // result does not depend on when the test runs.
    std::vector<uint8_t> expected = {
        0x50, 0x4B, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00,
        0xC2, 0x41, 0x24, 0x35, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x00,
        0x00, 0x00, 'a', '.', 't', 'x', 't', 'a', 'b', 'c',
        0x50, 0x4B, 0x01, 0x02, 0x14, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x21, 0x00, 0xC2, 0x41, 0x24, 0x35, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
        0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 'a', '.', 't', 'x', 't',
        0x50, 0x4B, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
        0x33, 0x00, 0x00, 0x00, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ(archive.size(), 111u);
    // Comparing hex text makes a mismatch readable as bytes in the failure message.
    EXPECT_EQ(hex(archive), hex(expected));
}

TEST(ZipWriter, EmptyWriterIsOnlyTheEndRecord) {
    ZipWriter zip;
    EXPECT_EQ(hex(zip.finish()), "50 4B 05 06 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST(ZipWriter, OffsetsAndLengthsOfSeveralEntries) {
    ZipWriter zip;
    const std::string utf8Name = "ppt/\xE3\x82\xB9\xE3\x83\xA9\xE3\x82\xA4\xE3\x83\x89.xml";  // 4 characters, 12 bytes
    zip.addFile("empty", {});
    zip.addFile(utf8Name, bytes("<x/>"));
    zip.addFile("empty", bytes("z"));  // repeated names are kept as given
    auto a = zip.finish();

    // Local headers follow one another with no gap after an empty entry.
    EXPECT_EQ(le32(a, 0), 0x04034B50u);
    EXPECT_EQ(le32(a, 14), 0u) << "CRC of no data";
    EXPECT_EQ(le32(a, 18), 0u);
    // The first entry has a 30-byte header, a 5-byte name and no data, so the second header starts
    // at 35.
    const size_t second = 30 + 5;
    EXPECT_EQ(le32(a, second), 0x04034B50u);
    EXPECT_EQ(le16(a, second + 26), utf8Name.size());
    // Bit 11 is the ZIP flag for UTF-8 names. The writer leaves it clear even for this name, which
    // is not ASCII.
    EXPECT_EQ(le16(a, second + 6), 0) << "flag bit 11 stays clear";
    // The name has 20 bytes and the data 4, so this is 35 + 30 + 20 + 4 = 89.
    const size_t third = second + 30 + utf8Name.size() + 4;
    EXPECT_EQ(le32(a, third), 0x04034B50u);

    // The writer adds no archive comment, so the end record is always the last 22 bytes.
    const size_t eocd = a.size() - 22;
    EXPECT_EQ(le32(a, eocd), 0x06054B50u);
    EXPECT_EQ(le16(a, eocd + 8), 3);
    EXPECT_EQ(le16(a, eocd + 10), 3);
    const uint32_t dirStart = le32(a, eocd + 16);
    // The directory follows the third entry directly: 89 + 30 + 5 + 1 = 125.
    EXPECT_EQ(dirStart, third + 30 + 5 + 1);
    EXPECT_EQ(le32(a, eocd + 12), eocd - dirStart);

    // Each directory record points at the local header written for it.
    size_t at = dirStart;
    // The two entries named "empty" must each point at their own header, at 0 and 89, and not
    // share one.
    const size_t offsets[] = {0, second, third};
    const uint32_t crcs[] = {0, crc32(bytes("<x/>")), crc32(bytes("z"))};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(le32(a, at), 0x02014B50u);
        EXPECT_EQ(le32(a, at + 16), crcs[i]);
        EXPECT_EQ(le32(a, at + 42), offsets[i]);
        at += 46 + le16(a, at + 28);
    }
    // The loop adds only the fixed 46 bytes and the name length, so landing on the end record also
    // shows that no directory record carries an extra field or a comment.
    EXPECT_EQ(at, eocd);
}

TEST(ZipWriter, UnzipAcceptsTheArchive) {
    ORV_REQUIRE_PROGRAM("unzip");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ZipWriter zip;
    std::vector<uint8_t> big(200000);
    // The second term shifts the pattern every 512 bytes, so the data is not one 256-byte run
    // repeated. At 200000 bytes the size also needs more than the low 16 bits of its field.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    zip.addFile("[Content_Types].xml", bytes("<?xml version=\"1.0\"?><Types/>"));
    zip.addFile("ppt/media/image1.png", big);
    zip.addFile("ppt/slides/slide1.xml", {});
    zip.addFile("docs/r\xC3\xA9sum\xC3\xA9.txt", bytes("caf\xC3\xA9"));
    std::string path = dir.write("package.zip", zip.finish());
    auto r = testsupport::runShell("unzip -t " + testsupport::shellQuoted(path));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("No errors detected"), std::string::npos) << r.output;
    // unzip reads square brackets in a member name as a wildcard set, and [[] is the set that
    // matches a literal opening bracket. With -p it prints only the file's content, so the output
    // can be compared exactly.
    auto p = testsupport::runShell("unzip -p " + testsupport::shellQuoted(path) + " '[[]Content_Types].xml'");
    EXPECT_EQ(p.output, "<?xml version=\"1.0\"?><Types/>");
}

// The plain format's limits are checked on sizes alone, so 4 GiB never has to
// be allocated to show the refusal.
TEST(ZipWriter, CheckAddTable) {
    using P = ZipLimitProblem;
    const ZipLimits format;
    const uint64_t gib4 = uint64_t{1} << 32;
    struct Case {
        // The first three numbers describe what the archive already holds; the last two are the
        // lengths of the name and the data about to be added.
        uint64_t entries, local, directory, name, data;
        P problem;
    };
    // A new entry with a one-byte name costs 100 bytes besides its data, counting the end record.
    // After 4 GiB - 200 local and 60 directory bytes the total is 4 GiB - 40, which fits; starting
    // from 4 GiB - 100 it is 4 GiB + 60, which does not. In the last row the sum would wrap to 89
    // and look tiny, so the check must not rely on plain addition.
    const Case cases[] = {
        {0, 0, 0, 5, 3, P::none},
        {65534, 1000, 1000, 1, 0, P::none},
        {65535, 1000, 1000, 1, 0, P::tooManyEntries},
        {0, 0, 0, 65535, 0, P::none},
        {0, 0, 0, 65536, 0, P::nameTooLong},
        // The whole archive may reach 0xFFFFFFFF bytes but not 4 GiB.
        {0, 0, 0, 1, gib4 - 1 - (30 + 1 + 46 + 1 + 22), P::none},
        {0, 0, 0, 1, gib4 - (30 + 1 + 46 + 1 + 22), P::archiveTooLarge},
        {1, gib4 - 100, 60, 1, 0, P::archiveTooLarge},
        {1, gib4 - 200, 60, 1, 0, P::none},
        {1, 3'000'000'000, 60, 1, 1'500'000'000, P::archiveTooLarge},
        {0, 0, 0, 1, UINT64_MAX - 10, P::archiveTooLarge},  // sums wrap in 64 bits
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZipWriter::checkAdd(format, c.entries, c.local, c.directory, c.name, c.data), c.problem)
            << c.entries << " " << c.local << " " << c.directory << " " << c.name << " " << c.data;
    }
}

TEST(ZipWriter, EntryBeyond65535IsRefusedAndTheArchiveStaysValid) {
    ZipWriter zip;
    for (int i = 0; i < 65535; ++i) zip.addFile("f", {});
    try {
        zip.addFile("f", {});
        FAIL() << "the 65536th entry was accepted";
    } catch (const ZipWriterError& e) {
        EXPECT_EQ(e.problem, ZipLimitProblem::tooManyEntries);
    }
    // The refusal must leave the writer usable: finish still works, and the count and the size are
    // those of 65535 entries of 78 bytes each plus the end record.
    auto a = zip.finish();
    const size_t eocd = a.size() - 22;
    EXPECT_EQ(le16(a, eocd + 8), 65535);
    EXPECT_EQ(a.size(), 65535u * (30 + 1 + 46 + 1) + 22);
}

TEST(ZipWriter, RefusalsShareTheCommonErrorBase) {
    ZipWriter zip(ZipLimits{.maxEntries = 1});
    zip.addFile("a", {});
    try {
        zip.addFile("b", {});
        FAIL() << "the second entry was accepted";
    } catch (const base::LocalizedError& e) {
        EXPECT_NE(std::string(e.what()).find("entries"), std::string::npos) << e.what();
        EXPECT_EQ(e.description(), e.what());
    }
}

TEST(ZipWriter, OversizeFileIsRefusedWithoutChangingTheArchive) {
    ZipLimits small;
    small.maxArchiveBytes = 300;
    ZipWriter zip(small);
    zip.addFile("a", std::vector<uint8_t>(100, 1));  // 30 + 1 + 100 local, 47 directory, 22 end: 200
    // This entry would bring the archive to 200 + 131 + 47 = 378 bytes, past the limit of 300.
    EXPECT_THROW(zip.addFile("b", std::vector<uint8_t>(100, 2)), ZipWriterError);
    EXPECT_THROW(zip.addFile(std::string(65536, 'n'), {}), ZipWriterError);
    // Had either refused file been counted, this one would be refused too. It brings the total to
    // 278 bytes.
    zip.addFile("c", {});  // still fits: 200 + 31 + 47
    auto a = zip.finish();
    EXPECT_EQ(a.size(), 200u + 31 + 47);
    EXPECT_EQ(le16(a, a.size() - 22 + 8), 2);

    ORV_REQUIRE_PROGRAM("unzip");
    testsupport::ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    auto r = testsupport::runShell("unzip -t " + testsupport::shellQuoted(dir.write("after-refusal.zip", a)));
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(ZipWriter, LooserLimitsAreClampedToTheFormat) {
    ZipLimits loose;
    loose.maxNameBytes = 1'000'000;
    ZipWriter zip(loose);
    // The name is well within the loose limit of 1000000, but the format stores name lengths in 16
    // bits, so 65535 stays the most that is accepted.
    EXPECT_THROW(zip.addFile(std::string(65536, 'n'), {}), ZipWriterError);
}

TEST(ZipWriter, NothingIsAcceptedAfterFinish) {
    ZipWriter zip;
    zip.addFile("a", bytes("x"));
    zip.finish();
    // Use after finish is reported as std::logic_error, apart from the ZipWriterError that a size
    // or count limit raises.
    EXPECT_THROW(zip.finish(), std::logic_error);
    EXPECT_THROW(zip.addFile("b", {}), std::logic_error);
}

// A writer with an output hands each file on as it is added and gives the
// same archive as one built in memory; its limits count what went out.
TEST(ZipWriter, AnOutputGetsTheSameArchiveFileByFile) {
    ZipWriter kept;
    std::vector<uint8_t> streamed;
    std::vector<size_t> afterEach;
    // The lambda keeps a reference to streamed, which therefore has to outlive the writer.
    ZipWriter zip([&](std::span<const uint8_t> piece) { streamed.insert(streamed.end(), piece.begin(), piece.end()); });
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"[Content_Types].xml", bytes("<Types/>")}, {"empty", {}}, {"ppt/media/a.jpeg", std::vector<uint8_t>(5000, 7)}};
    for (const auto& [name, data] : files) {
        kept.addFile(name, data);
        zip.addFile(name, data);
        afterEach.push_back(streamed.size());
    }
    // The running sizes are 57, 92 and 5138 and contain local headers, names and data only. The
    // directory and the end record go out in finish.
    EXPECT_EQ(afterEach, (std::vector<size_t>{30 + 19 + 8, 30 + 19 + 8 + 30 + 5, 30 + 19 + 8 + 30 + 5 + 30 + 16 + 5000}));
    EXPECT_TRUE(zip.finish().empty()) << "the output has had all of it";
    EXPECT_EQ(streamed, kept.finish());

    ZipLimits small;
    small.maxArchiveBytes = 300;
    std::vector<uint8_t> out;
    ZipWriter limited([&](std::span<const uint8_t> piece) { out.insert(out.end(), piece.begin(), piece.end()); }, small);
    limited.addFile("a", std::vector<uint8_t>(100, 1));
    EXPECT_THROW(limited.addFile("b", std::vector<uint8_t>(100, 2)), ZipWriterError);
    // The 131 bytes are the first file alone, 30 + 1 + 100. The limit has to be checked before
    // anything is handed on, because bytes given to the output cannot be taken back.
    EXPECT_EQ(out.size(), 131u) << "a refused file writes nothing";
}
