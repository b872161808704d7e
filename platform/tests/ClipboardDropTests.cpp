// ctest-labels: shell
// Dropped files (the DROPFILES block, read within its bounds), the clipboard
// and global memory.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/tests/Recorder.h"

using namespace platformtest;
using platform::HeadlessDriver;

namespace {

// Runs file drops, the clipboard and global memory through a headless driver against one recorded
// top window. Drop tests either build a DROPFILES block directly and read it back through
// DragQueryFileW, or send a drop through the driver and pick the posted WM_DROPFILES out of the
// record. Posted messages arrive only once the driver is pumped, so the checks before and after
// pumpUntilIdle differ on purpose. The helpers turn global handles into plain strings and back,
// which lets the tests compare whole blocks byte for byte.
class DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        registerRecorder();
        top = topWindow();
        driver.pumpUntilIdle();
        // Clears the record once the creation messages have been pumped, so a test sees only the
        // messages it causes itself.
        reset();
    }
    // A handle of size zero, such as a freed one, gives an empty string and is never locked.
    static std::string bytesOf(HGLOBAL h) {
        const SIZE_T n = GlobalSize(h);
        std::string out(n, '\0');
        if (n) {
            std::memcpy(out.data(), GlobalLock(h), n);
            GlobalUnlock(h);
        }
        return out;
    }
    // The caller owns the block: it must free it or hand it on, as SetClipboardData does by taking
    // ownership.
    static HGLOBAL blockOf(const std::string& bytes) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
        GlobalUnlock(h);
        return h;
    }
    // Index 0xFFFFFFFF asks for the number of names, and a null buffer asks for a name's length
    // without its terminator. The buffer is therefore one unit longer: "x.fcs" reports 5 and needs
    // 6.
    static std::vector<std::u16string> namesOf(HDROP drop) {
        std::vector<std::u16string> out;
        const UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            std::u16string name(DragQueryFileW(drop, i, nullptr, 0), u'\0');
            std::vector<char16_t> buf(name.size() + 1);
            DragQueryFileW(drop, i, buf.data(), static_cast<UINT>(buf.size()));
            out.emplace_back(buf.data());
        }
        return out;
    }
    HeadlessDriver driver;
    HWND top = nullptr;
};

}  // namespace

TEST_F(DropTest, TheBlockHasTheDocumentedLayout) {
    const HGLOBAL empty = platform::makeDropFilesBlock({}, POINT{0, 0});
    // The explicit length 22 keeps the zero bytes, which would otherwise end the string. It covers
    // a 20-byte header, whose first field is the offset 0x14 of the names and whose last marks
    // them as wide, then one UTF-16 null for the empty list.
    EXPECT_EQ(bytesOf(empty), std::string("\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\x01\0\0\0" "\0\0", 22));
    GlobalFree(empty);
    const std::u16string path = u"/tmp/日本/\U0001F600.fcs";  // a surrogate pair inside
    const HGLOBAL one = platform::makeDropFilesBlock({path}, POINT{3, 4});
    const std::string b = bytesOf(one);
    // The size counts UTF-16 units, not characters: this path has 14, the surrogate pair taking
    // two, so the block is 20 + 2 * 15 + 2 = 52 bytes.
    EXPECT_EQ(b.size(), 20 + 2 * (path.size() + 1) + 2);
    EXPECT_EQ(std::memcmp(b.data() + 20, path.data(), path.size() * 2), 0);
    EXPECT_EQ(namesOf(reinterpret_cast<HDROP>(one)), (std::vector<std::u16string>{path}));
    POINT pt;
    EXPECT_TRUE(DragQueryPoint(reinterpret_cast<HDROP>(one), &pt));
    EXPECT_EQ(pt, (POINT{3, 4}));
    DragFinish(reinterpret_cast<HDROP>(one));
    EXPECT_EQ(GlobalSize(one), 0u);  // freed
}

TEST_F(DropTest, HostileBlocksAreReadWithinTheirBounds) {
    struct Case {
        const char* what;
        std::string block;
        std::vector<std::u16string> names;
    };
    // Only the name offset at byte 0 and the wide flag at byte 16 are set; the point between them
    // stays zero.
    auto header = [](uint32_t pFiles, uint32_t wide) {
        std::string h(20, '\0');
        std::memcpy(h.data(), &pFiles, 4);
        std::memcpy(h.data() + 16, &wide, 4);
        return h;
    };
    const std::string a("a\0/\0b\0\0\0", 8);  // "a/b" then the terminator
    // A name counts only if its own terminator lies inside the block. With the odd trailing byte,
    // "a/b" is terminated and kept, though the single byte left over cannot form another unit. An
    // offset below 20 would read the header as names, so it yields none.
    const Case cases[] = {
        {"offset past the end", header(4000, 1) + a, {}},
        {"offset inside the header", header(4, 1) + a, {}},
        {"name without its terminator", header(20, 1) + std::string("a\0b\0", 4), {}},
        {"odd trailing byte", header(20, 1) + a.substr(0, 6) + std::string("\0\0x", 3), {u"a/b"}},
        {"narrow names", header(20, 0) + std::string("x.fcs\0y.fcs\0\0", 13), {u"x.fcs", u"y.fcs"}},
        {"short header", std::string(10, '\0'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HGLOBAL h = blockOf(c.block);
        EXPECT_EQ(namesOf(reinterpret_cast<HDROP>(h)), c.names);
        char16_t buf[4];
        // No case holds more than two names, so index 7 is always out of range and must copy
        // nothing.
        EXPECT_EQ(DragQueryFileW(reinterpret_cast<HDROP>(h), 7, buf, 4), 0u);
        GlobalFree(h);
    }
}

TEST_F(DropTest, DropsArePostedToTheNearestWindowThatAcceptsFiles) {
    const HWND child = childWindow(top, 10, 10, 50, 50, 1);
    // Neither the child nor its parent accepts files yet, so the drop is refused.
    EXPECT_FALSE(driver.drop(child, 5, 5, {u"/x.fcs"}));
    DragAcceptFiles(top, TRUE);
    EXPECT_TRUE(driver.drop(child, 5, 5, {u"/x.fcs", u"/y.orv"}));
    EXPECT_TRUE(only(WM_DROPFILES).empty());  // posted
    driver.pumpUntilIdle();
    const auto drops = only(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].hwnd, top);
    const auto drop = reinterpret_cast<HDROP>(drops[0].wParam);
    EXPECT_EQ(namesOf(drop), (std::vector<std::u16string>{u"/x.fcs", u"/y.orv"}));
    POINT pt;
    DragQueryPoint(drop, &pt);
    // The point is relative to the window that receives the message, not the one dropped on: the
    // child's origin (10, 10) plus (5, 5) gives (15, 15).
    EXPECT_EQ(pt, (POINT{15, 15}));
    DragFinish(drop);
}

// What a drag over a point is told: whether a drop there reaches a window
// that accepts files, the one under the point or an ancestor, and nothing
// is posted for asking.
TEST_F(DropTest, ADragIsToldWhereADropWouldReachAWindowThatAcceptsFiles) {
    const HWND taking = childWindow(top, 10, 10, 50, 50, 1);
    const HWND inner = childWindow(taking, 5, 5, 20, 20, 2);
    const HWND other = childWindow(top, 100, 10, 50, 50, 3);
    // The point (3, 3) lies in front of the nested windows, which start at 5 or 10, so it hits the
    // window asked about and not one of its children.
    const auto at = [](HWND hwnd) {
        POINT p{3, 3};
        ClientToScreen(hwnd, &p);
        return p;
    };
    DragAcceptFiles(taking, TRUE);
    EXPECT_TRUE(platform::acceptsDropAt(at(taking), top));
    EXPECT_TRUE(platform::acceptsDropAt(at(inner), top));
    EXPECT_FALSE(platform::acceptsDropAt(at(other), top));
    // Acceptance is looked up from child to ancestor only; an accepting child does not make its
    // parent accept.
    EXPECT_FALSE(platform::acceptsDropAt(at(top), top));
    DragAcceptFiles(top, TRUE);
    EXPECT_TRUE(platform::acceptsDropAt(at(other), top));
    DragAcceptFiles(top, FALSE);
    DragAcceptFiles(taking, FALSE);
    EXPECT_FALSE(platform::acceptsDropAt(at(inner), top));
    driver.pumpUntilIdle();
    EXPECT_TRUE(only(WM_DROPFILES).empty());
}

TEST_F(DropTest, ClipboardKeepsFormatsAndBridgesToOtherPrograms) {
    const UINT pdf = RegisterClipboardFormatW(u"Portable Document Format");
    // Format names compare without regard to case, so both spellings share one id, in the
    // registered range from 0xC000 up.
    EXPECT_EQ(RegisterClipboardFormatW(u"portable document format"), pdf);
    EXPECT_GE(pdf, 0xC000u);
    ASSERT_TRUE(OpenClipboard(top));
    EXPECT_FALSE(OpenClipboard(top));
    EmptyClipboard();
    SetClipboardData(pdf, blockOf("%PDF-1.4"));
    SetClipboardData(CF_DIB, blockOf("DIB"));
    CloseClipboard();
    // Read after CloseClipboard, when both formats of this session have been set.
    const auto published = driver.backend().published();
    ASSERT_TRUE(published);
    ASSERT_EQ(published->formats.size(), 2u);
    EXPECT_EQ(published->formats[0].bytes, "%PDF-1.4");
    EXPECT_EQ(published->formatNames[0].second, u"Portable Document Format");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);  // not open

    platform::ClipboardSnapshot other;
    // The id 0xC123 belongs to the other program; the name paired with it is what links the data
    // to the id registered here, which may differ.
    other.formats.push_back({0xC123, "<svg/>"});
    other.formatNames.push_back({0xC123, u"image/svg+xml"});
    const DWORD seq = GetClipboardSequenceNumber();
    driver.backend().setExternalClipboard(other);
    // The other program's copy counts at once, before anyone opens the
    // clipboard.
    const DWORD afterCopy = GetClipboardSequenceNumber();
    EXPECT_NE(afterCopy, seq);
    ASSERT_TRUE(OpenClipboard(top));
    const UINT svg = RegisterClipboardFormatW(u"image/svg+xml");
    EXPECT_EQ(EnumClipboardFormats(0), svg);
    EXPECT_EQ(bytesOf(GetClipboardData(svg)), "<svg/>");
    // The other program's copy replaces the whole clipboard, so the PDF set earlier is gone.
    EXPECT_EQ(GetClipboardData(pdf), nullptr);
    CloseClipboard();
    EXPECT_EQ(GetClipboardSequenceNumber(), afterCopy) << "reading changes nothing";
}

TEST_F(DropTest, GlobalMemoryIsCappedAndZeroed) {
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, platform::kMaxGlobalBytes + 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 16);
    // The block reads as zeros even though GMEM_ZEROINIT was not passed.
    EXPECT_EQ(bytesOf(h), std::string(16, '\0'));
    EXPECT_EQ(GlobalFree(h), nullptr);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(h), h);  // twice: refused
    EXPECT_EQ(GlobalLock(h), nullptr);
}
