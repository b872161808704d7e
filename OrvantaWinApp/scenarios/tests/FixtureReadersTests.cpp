// The ZIP entry reader on archives made here (stored, compressed, damaged,
// with long comments) and on one written by the program's own ZIP writer,
// and the number parsers of exported text lines.

#include <gtest/gtest.h>

#include "OrvantaWinApp/scenarios/FixtureReaders.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "base/Bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low two bytes, lowest first, as ZIP stores its numbers. le32 does the same with
// four.
void le16(Bytes& b, uint64_t v) { base::appendUnsigned(b, v, 2, base::ByteOrder::little); }
void le32(Bytes& b, uint64_t v) { base::appendUnsigned(b, v, 4, base::ByteOrder::little); }

// Method 0 means stored and 8 means deflate. The number only goes into the headers: the data is
// written as given, whatever the method says.
struct Entry {
    std::string name;
    std::string data;
    uint16_t method = 0;
};

// A minimal archive: local headers with their data, the central directory,
// the end record and a comment.
Bytes makeZip(const std::vector<Entry>& entries, size_t commentLength = 0) {
    Bytes out;
    // Where each local header begins, kept for the central directory, which has to point back at
    // it.
    std::vector<uint64_t> offsets;
    for (const Entry& e : entries) {
        offsets.push_back(out.size());
        // A local header takes 30 bytes before the name. The data follows the name directly, as
        // the extra field has length zero.
        le32(out, 0x04034B50);
        le16(out, 20);
        le16(out, 0);
        le16(out, e.method);
        le32(out, 0);
        le32(out, 0);  // crc (unchecked here)
        // Compressed size, then uncompressed size. They are equal because nothing is compressed
        // here.
        le32(out, e.data.size());
        le32(out, e.data.size());
        le16(out, e.name.size());
        le16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    const uint64_t cd = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // A directory record takes 46 bytes plus the name. The compressed size sits at byte 20,
        // the uncompressed size at 24 and the local header's offset at 42. The damage tests below
        // rely on these places.
        le32(out, 0x02014B50);
        le16(out, 20);
        le16(out, 20);
        le16(out, 0);
        le16(out, e.method);
        le32(out, 0);
        le32(out, 0);
        le32(out, e.data.size());
        le32(out, e.data.size());
        le16(out, e.name.size());
        le16(out, 0);
        le16(out, 0);
        le16(out, 0);
        le16(out, 0);
        le32(out, 0);
        le32(out, offsets[i]);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    const uint64_t cdSize = out.size() - cd;
    // The end record takes 22 bytes without its comment: the total entry count is at byte 10 and
    // the directory offset at 16.
    le32(out, 0x06054B50);
    le16(out, 0);
    le16(out, 0);
    le16(out, entries.size());
    le16(out, entries.size());
    le32(out, cdSize);
    le32(out, cd);
    // The length field has 16 bits, so 65535 is the longest comment for which it agrees with the
    // bytes appended.
    le16(out, commentLength);
    out.insert(out.end(), commentLength, 'c');
    return out;
}

std::string text(const std::optional<Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<none>"; }

TEST(ZipReader, FindsStoredEntries) {
    const Bytes zip = makeZip({{"ppt/theme/theme1.xml", "<theme/>"}, {"ppt/slides/slide1.xml", "<slide>1</slide>"}});
    EXPECT_EQ(text(zipEntryBytes(zip, "ppt/slides/slide1.xml")), "<slide>1</slide>");
    EXPECT_EQ(zipEntrySize(zip, "ppt/theme/theme1.xml"), std::optional<uint64_t>(8));
    EXPECT_FALSE(zipEntryBytes(zip, "ppt/slides/slide2.xml"));
    // A folder prefix is not an entry: the whole name has to match.
    EXPECT_FALSE(findZipEntry(zip, "ppt/slides"));
}

TEST(ZipReader, ReadsWhatTheProgramsZipWriterStores) {
    ZipWriter writer;
    // 7 + 5000 + 8 = 5015 bytes, so the size needs more than the lowest byte of its field.
    const std::string slide = "<p:sld>" + std::string(5000, 'x') + "</p:sld>";
    writer.addFile("[Content_Types].xml", base::byteSpan("<Types/>"));
    writer.addFile("ppt/slides/slide1.xml", base::byteSpan(slide));
    const Bytes zip = writer.finish();
    EXPECT_EQ(text(zipEntryBytes(zip, "ppt/slides/slide1.xml")), slide);
    EXPECT_EQ(text(zipEntryBytes(zip, "[Content_Types].xml")), "<Types/>");
}

TEST(ZipReader, CommentsUpToTheLongestAreCrossed) {
    EXPECT_EQ(text(zipEntryBytes(makeZip({{"a", "x"}}, 65535), "a")), "x");
    // An end record that lies further from the end than any comment can reach.
    Bytes far = makeZip({{"a", "x"}}, 0);
    far.insert(far.end(), 65536, 'c');
    EXPECT_FALSE(findZipEntry(far, "a"));
}

TEST(ZipReader, MalformationsGiveNothing) {
    Bytes onlyEnd;
    // A bare end record of 22 bytes with an entry count of zero, so even the empty name finds
    // nothing.
    le32(onlyEnd, 0x06054B50);
    onlyEnd.resize(22, 0);
    EXPECT_FALSE(findZipEntry(onlyEnd, ""));
    // Long enough to hold an end record, but without its signature.
    EXPECT_FALSE(findZipEntry(Bytes(23, 0), "a"));
    EXPECT_FALSE(findZipEntry({}, "a"));

    // The local header's signature is wrong: a size, but no bytes.
    Bytes badLocal = makeZip({{"a", "hello"}});
    badLocal[0] = 'X';
    // The size comes from the central directory, which is intact. The bytes need the local header
    // too.
    EXPECT_EQ(zipEntrySize(badLocal, "a"), std::optional<uint64_t>(5));
    EXPECT_FALSE(zipEntryBytes(badLocal, "a"));

    // A size running past the end, a directory offset past the end, a count
    // larger than the directory.
    Bytes longSize = makeZip({{"a", "hello"}});
    // Steps back over the 22-byte end record and the only directory record, 46 bytes plus a
    // one-letter name.
    const size_t cd = longSize.size() - 22 - 47;
    // Turns the uncompressed size from 5 into 65535, far more than the archive holds.
    longSize[cd + 24] = 0xFF;
    longSize[cd + 25] = 0xFF;
    EXPECT_FALSE(zipEntryBytes(longSize, "a"));
    Bytes badOffset = makeZip({{"a", "hello"}});
    // The directory begins at 30 + 1 + 5 = 36. The changed byte moves that to 240, in an archive
    // of 105 bytes.
    badOffset[badOffset.size() - 22 + 16] = 0xF0;
    EXPECT_FALSE(findZipEntry(badOffset, "a"));
    Bytes manyEntries = makeZip({{"a", "hello"}});
    // Claims 255 entries where there is one. The search for "b" must stop where the records end,
    // while "a" is found before that matters.
    manyEntries[manyEntries.size() - 22 + 10] = 0xFF;
    EXPECT_FALSE(findZipEntry(manyEntries, "b"));
    EXPECT_TRUE(findZipEntry(manyEntries, "a"));

    // A name that is not UTF-8 never matches.
    EXPECT_FALSE(findZipEntry(makeZip({{"\xff", "x"}}), "\xff"));
}

TEST(ZipReader, CompressedEntriesGiveNoBytes) {
    // The first entry is only labelled as compressed. Its 17 bytes are plain text, so the reader
    // must refuse by the method number and not by the content.
    const Bytes zip = makeZip({{"deflated", "raw-deflate-bytes", 8}, {"stored", "plain"}});
    EXPECT_EQ(zipEntrySize(zip, "deflated"), std::optional<uint64_t>(17));
    EXPECT_FALSE(zipEntryBytes(zip, "deflated"));
    EXPECT_EQ(text(zipEntryBytes(zip, "stored")), "plain");
}

TEST(ZipReader, LittleEndianReadsStayWithinTheLimit) {
    // The second argument is the limit that the four bytes must not pass: offset 1 ends exactly at
    // 5, offset 2 would end at 6 and gives 0.
    const Bytes b = {1, 2, 3, 4, 5};
    EXPECT_EQ(readUInt32LEAt(0, 5, b), 0x04030201u);
    EXPECT_EQ(readUInt32LEAt(1, 5, b), 0x05040302u);
    EXPECT_EQ(readUInt32LEAt(2, 5, b), 0u);
    EXPECT_EQ(readUInt32LEAt(0, 3, b), 0u);
    // Offset plus four wraps round to 2 here, so a plain sum compared with the limit would let
    // this read through.
    EXPECT_EQ(readUInt32LEAt(UINT64_MAX - 1, UINT64_MAX, b), 0u);
}

TEST(TextNumbers, BracketedAndPlain) {
    EXPECT_EQ(numbersInBracketedText("/MediaBox [0 0 595.5 842]"), (std::vector<double>{0, 0, 595.5, 842}));
    // Several brackets are read in turn, one left open runs to the end of the text, and words that
    // are not numbers are skipped.
    EXPECT_EQ(numbersInBracketedText("[1]  [2 x 3e2 +4"), (std::vector<double>{1, 2, 300, 4}));
    EXPECT_EQ(numbersInText("1 0 0 1 72.5 -10"), (std::vector<double>{1, 0, 0, 1, 72.5, -10}));
    // Without bracket handling, "[1" and "2]" are words that are not numbers as a whole.
    EXPECT_EQ(numbersInText("[1 2]"), (std::vector<double>{}));
    // Words that parse to something not finite are dropped as well, 1e999 by overflow.
    EXPECT_TRUE(numbersInText("nan inf 1e999 -- +").empty());
}

}  // namespace
