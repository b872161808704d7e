// Metafiles read back: the header record, the walk over the records and its
// stop on broken record sizes, and 8-bit text in the system code page.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/EmfFormat.h"
#include "platform/HeadlessDriver.h"
#include "platform/tests/EmfWalker.h"

namespace {

// Passed to the enumeration through its data argument. The first two members are results and the
// last two tell collect when to stop or delete.
struct Walk {
    std::vector<uint32_t> types;
    std::vector<uint32_t> sizes;
    int stopAfter = -1;  // return 0 from this call on
    // Cleared by collect once used, so the handle is deleted a single time.
    HENHMETAFILE deleteOnFirst = nullptr;
};

// Checks the arguments of each call and notes the record's type and size. Both are copied before
// the metafile may be deleted, and afterwards the record is not touched again.
int collect(HDC, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data) {
    auto* w = reinterpret_cast<Walk*>(data);
    EXPECT_NE(table, nullptr);
    EXPECT_GE(handles, 1);
    w->types.push_back(record->iType);
    w->sizes.push_back(record->nSize);
    if (w->deleteOnFirst) {
        DeleteEnhMetaFile(w->deleteOnFirst);
        w->deleteOnFirst = nullptr;
    }
    // The current record is already in the list here. With stopAfter = 2 the first two calls
    // return 1 and the third returns 0, so three types are kept. A negative value never stops the
    // walk.
    return w->stopAfter >= 0 && static_cast<int>(w->types.size()) > w->stopAfter ? 0 : 1;
}

class EmfReaderTest : public ::testing::Test {
protected:
    platform::HeadlessDriver driver;

    // A metafile with a filled path and a line: header, brush, select,
    // begin, move, line, line, close, end, fill, move, line, EOF among others.
    static std::string sampleBytes() {
        HDC hdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(hdc, nullptr);
        const HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
        SelectObject(hdc, brush);
        BeginPath(hdc);
        MoveToEx(hdc, 10, 10, nullptr);
        LineTo(hdc, 90, 10);
        LineTo(hdc, 90, 40);
        CloseFigure(hdc);
        EndPath(hdc);
        FillPath(hdc);
        MoveToEx(hdc, 0, 50, nullptr);
        LineTo(hdc, 100, 50);
        const HENHMETAFILE h = CloseEnhMetaFile(hdc);
        DeleteObject(brush);
        // The first call has no buffer and returns the size, the second copies. The handle is
        // deleted before returning, so callers hold plain bytes they can alter.
        const UINT n = GetEnhMetaFileBits(h, 0, nullptr);
        std::string bytes(n, '\0');
        GetEnhMetaFileBits(h, n, reinterpret_cast<BYTE*>(bytes.data()));
        DeleteEnhMetaFile(h);
        return bytes;
    }
    static HENHMETAFILE fromBytes(const std::string& bytes) {
        return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()));
    }
    // Overwrites four bytes in place, so the caller must keep at + 4 within the string.
    static void put32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
};

TEST_F(EmfReaderTest, TheWalkHandsOverEveryRecordInFileOrder) {
    const std::string bytes = sampleBytes();
    // The test's own reader splits the same bytes independently, and the enumeration has to agree
    // with it on types, order and sizes.
    const auto records = emf_test::walk(bytes);
    ASSERT_TRUE(records);
    const HENHMETAFILE h = fromBytes(bytes);
    ASSERT_NE(h, nullptr);
    Walk w;
    EXPECT_TRUE(EnumEnhMetaFile(nullptr, h, collect, &w, nullptr));
    EXPECT_EQ(w.types, emf_test::types(*records));
    ASSERT_FALSE(w.types.empty());
    EXPECT_EQ(w.types.front(), emf::EMR_HEADER);
    EXPECT_EQ(w.types.back(), emf::EMR_EOF);
    for (size_t i = 0; i < records->size(); ++i) EXPECT_EQ(w.sizes[i], (*records)[i].bytes.size());
    DeleteEnhMetaFile(h);
}

TEST_F(EmfReaderTest, TheHeaderIsCopiedUpToTheBufferAndItsOwnSize) {
    const std::string bytes = sampleBytes();
    const HENHMETAFILE h = fromBytes(bytes);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetEnhMetaFileHeader(h, 0, nullptr), emf::header::kSize);
    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(h, sizeof header, &header), sizeof header);
    EXPECT_EQ(header.iType, emf::EMR_HEADER);
    EXPECT_EQ(header.dSignature, emf::kSignature);
    EXPECT_EQ(header.nBytes, bytes.size());
    int32_t frameRight = 0;
    // The frame is four 32-bit values in the order left, top, right, bottom, so the right edge is
    // 8 bytes in.
    std::memcpy(&frameRight, bytes.data() + emf::header::kFrame + 8, 4);
    EXPECT_EQ(header.rclFrame.right, frameRight);
    // A short buffer takes the first bytes only; the rest stays cleared.
    ENHMETAHEADER part{};
    // Type and size take 8 bytes and the bounds 16, so 24 bytes end just before the frame. The
    // bounds arrive and the frame stays zero.
    EXPECT_EQ(GetEnhMetaFileHeader(h, 24, &part), 24u);
    EXPECT_EQ(part.rclBounds.right, header.rclBounds.right);
    EXPECT_EQ(part.rclFrame.right, 0);
    DeleteEnhMetaFile(h);
    // A deleted handle gives a size of 0, and enumerating it fails without a single callback.
    EXPECT_EQ(GetEnhMetaFileHeader(h, sizeof header, &header), 0u);
    Walk w;
    EXPECT_FALSE(EnumEnhMetaFile(nullptr, h, collect, &w, nullptr));
    EXPECT_TRUE(w.types.empty());
}

// A record size below 8, off the 4-byte grid or past the end stops the walk
// before that record; the records before it have been handed over.
TEST_F(EmfReaderTest, ABrokenRecordSizeStopsTheWalkCleanly) {
    const std::string good = sampleBytes();
    const auto records = emf_test::walk(good);
    ASSERT_TRUE(records);
    ASSERT_GE(records->size(), 4u);
    // The third record is damaged, so exactly the two before it are expected in the list.
    const size_t victim = 2;
    const size_t at = (*records)[victim].offset;
    // The file's own size is too large because the record does not start at offset 0. The last
    // value is a multiple of 4 and above 8, so just the bound can refuse it, and adding it to the
    // offset in 32 bits would wrap to a smaller offset.
    for (const uint32_t size : {0u, 4u, 6u, 13u, static_cast<uint32_t>(good.size()), 0xFFFFFFF8u}) {
        std::string bytes = good;
        put32(bytes, at + 4, size);
        // The header is untouched, so the bytes are still accepted as a metafile. The bad size is
        // met during the walk.
        const HENHMETAFILE h = fromBytes(bytes);
        ASSERT_NE(h, nullptr) << size;
        Walk w;
        EXPECT_FALSE(EnumEnhMetaFile(nullptr, h, collect, &w, nullptr)) << size;
        EXPECT_EQ(w.types.size(), victim) << size;
        DeleteEnhMetaFile(h);
    }
}

TEST_F(EmfReaderTest, TheCallbackEndsTheWalkAndMayDeleteTheMetafile) {
    const HENHMETAFILE h = fromBytes(sampleBytes());
    ASSERT_NE(h, nullptr);
    Walk stop;
    stop.stopAfter = 2;
    EXPECT_FALSE(EnumEnhMetaFile(nullptr, h, collect, &stop, nullptr));
    EXPECT_EQ(stop.types.size(), 3u);

    Walk deleting;
    // The handle dies in the first callback, yet the walk must still reach EOF, so it cannot
    // depend on the handle staying valid. No delete follows because the callback did it.
    deleting.deleteOnFirst = h;
    EXPECT_TRUE(EnumEnhMetaFile(nullptr, h, collect, &deleting, nullptr));
    EXPECT_EQ(deleting.types.back(), emf::EMR_EOF);
    EXPECT_EQ(GetEnhMetaFileHeader(h, 0, nullptr), 0u) << "deleted during the walk";
}

TEST_F(EmfReaderTest, RecordsAfterTheEndOfFileRecordAreNotWalked) {
    std::string bytes = sampleBytes();
    // Eight bytes of another record after EOF, counted in the header.
    bytes += std::string("\x46\x00\x00\x00\x08\x00\x00\x00", 8);
    // The header's byte count has to match the new length, or SetEnhMetaFileBits would refuse the
    // bytes and the walk would not be tested.
    put32(bytes, emf::header::kBytes, static_cast<uint32_t>(bytes.size()));
    const HENHMETAFILE h = fromBytes(bytes);
    ASSERT_NE(h, nullptr);
    Walk w;
    EXPECT_TRUE(EnumEnhMetaFile(nullptr, h, collect, &w, nullptr));
    EXPECT_EQ(w.types.back(), emf::EMR_EOF);
    DeleteEnhMetaFile(h);
}

struct CodePageCase {
    UINT codePage;
    std::string bytes;
    std::u16string text;
};

TEST(CodePagesTest, EightBitTextDecodesInItsCodePage) {
    // CP_ACP is expected to decode as Japanese text here, so six bytes give three characters. In
    // the UTF-8 case an invalid byte becomes U+FFFD, and the literal is split so that the b is not
    // read as part of the hex escape.
    const std::vector<CodePageCase> cases = {
        {CP_ACP, "Abc 123", u"Abc 123"},
        {CP_ACP, "\x93\xfa\x96\x7b\x8c\xea", u"日本語"},
        {CP_ACP, "\xb1\xb2", u"ｱｲ"},  // half-width katakana are single bytes
        {932, "\x83\x65\x83\x4c\x83\x58\x83\x67", u"テキスト"},
        {CP_UTF8, "caf\xc3\xa9", u"café"},
        {CP_UTF8, "a\xff" "b", u"a\uFFFDb"},
    };
    for (const CodePageCase& c : cases) {
        const int count = static_cast<int>(c.bytes.size());
        // A call without a buffer returns the number of UTF-16 units needed. The length is given
        // explicitly, so no terminator is counted.
        const int needed = MultiByteToWideChar(c.codePage, 0, c.bytes.data(), count, nullptr, 0);
        ASSERT_EQ(needed, static_cast<int>(c.text.size())) << c.bytes;
        std::u16string out(static_cast<size_t>(needed), u'\0');
        EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), count, out.data(), needed), needed);
        EXPECT_EQ(out, c.text) << c.bytes;
    }
}

TEST(CodePagesTest, BuffersTerminatorsAndInvalidBytesAreReported) {
    char16_t small[2];
    // Three units do not fit in two, and the call returns 0 instead of a partial count.
    // GetLastError is read straight after, before another call can change it.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // -1 counts the terminator.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    // With this flag an invalid byte fails the call, where without it the byte is replaced by
    // U+FFFD.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // A code page that is not supported is an invalid parameter, even for plain ASCII bytes.
    EXPECT_EQ(MultiByteToWideChar(1250, 0, "abc", 3, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, nullptr, 0), 0);
}

}  // namespace
