// Metafile DCs: the header and its counts, paths, pens, brushes, fonts,
// transforms, saved states, text and images as records, the native canvas
// recorded through the same calls, closed metafiles and their bytes, and
// metafiles on the clipboard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "base/FileIO.h"
#include "base/Utf.h"
#include "native/QVNative.h"
#include "platform/EmfFormat.h"
#include "platform/HeadlessDriver.h"
#include "platform/tests/EmfWalker.h"
#include "testsupport/ScratchDir.h"

using emf_test::Record;
using platform::HeadlessDriver;

namespace {

// A test records into the DC from open(), then passes it to close(), which ends it and returns the
// records. Expectations are on bytes at record offsets, so they hold the file layout itself and
// not just the calls' results.
class EmfWriterTest : public ::testing::Test {
protected:
    void SetUp() override { qvGdiplusStartup(); }

    // A metafile of the screen with the frame (0, 0, 2540, 1270).
    HDC open() {
        // The frame is in hundredths of a millimetre: 2540 is 25.4 mm, one inch, and 1270 is half
        // an inch.
        const RECT frame{0, 0, 2540, 1270};
        HDC hdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
        EXPECT_NE(hdc, nullptr);
        return hdc;
    }
    // Asks for the size first, then copies. The handle stays the caller's to delete.
    static std::string bytesOf(HENHMETAFILE h) {
        const UINT n = GetEnhMetaFileBits(h, 0, nullptr);
        std::string out(n, '\0');
        EXPECT_EQ(GetEnhMetaFileBits(h, n, reinterpret_cast<BYTE*>(out.data())), n);
        return out;
    }
    // Closes the DC and reads the metafile back; the header and EOF are
    // checked against the file as a whole.
    std::vector<Record> close(HDC hdc, std::string* file = nullptr) {
        // Closing ends the DC, so hdc must not be used after this. The metafile itself is deleted
        // as soon as its bytes are copied.
        const HENHMETAFILE h = CloseEnhMetaFile(hdc);
        EXPECT_NE(h, nullptr);
        const std::string bytes = bytesOf(h);
        DeleteEnhMetaFile(h);
        if (file) *file = bytes;
        const auto records = emf_test::walk(bytes);
        EXPECT_TRUE(records);
        // A file that cannot be split gives an empty list. Tests therefore assert the number or
        // types of records before they index into them.
        if (!records || records->size() < 2) return {};
        const Record& head = records->front();
        EXPECT_EQ(head.type, emf::EMR_HEADER);
        EXPECT_EQ(head.u32(emf::header::kSignatureAt), emf::kSignature);
        EXPECT_EQ(head.u32(emf::header::kBytes), bytes.size());
        EXPECT_EQ(head.u32(emf::header::kRecords), records->size());
        const Record& eof = records->back();
        EXPECT_EQ(eof.type, emf::EMR_EOF);
        EXPECT_EQ(eof.bytes.size(), emf::kEofRecordSize);
        // The last field of the EOF record, at offset 16, repeats the record's size.
        EXPECT_EQ(eof.u32(16), emf::kEofRecordSize);
        return *records;
    }
    // Four 32-bit values in the order left, top, right, bottom.
    static std::vector<int32_t> rect(const Record& r, size_t at) { return r.ints(at, 4); }

    HeadlessDriver driver;
};

TEST_F(EmfWriterTest, AnEmptyMetafileHasTheHeaderOfTheScreenAndTheFrameAsGiven) {
    std::string file;
    const std::vector<Record> records = close(open(), &file);
    ASSERT_EQ(emf_test::types(records), (std::vector<uint32_t>{emf::EMR_HEADER, emf::EMR_EOF}));
    const Record& h = records[0];
    EXPECT_EQ(h.bytes.size(), emf::header::kSize);
    EXPECT_EQ(rect(h, emf::header::kFrame), (std::vector<int32_t>{0, 0, 2540, 1270}));
    // Nothing was drawn, so the bounds are empty, which is written as a right and bottom edge
    // below the left and top.
    EXPECT_EQ(rect(h, emf::header::kBounds), (std::vector<int32_t>{0, 0, -1, -1}));
    EXPECT_EQ(h.u32(emf::header::kVersionAt), emf::kVersion);
    // Slot 0 of the handle table stands for the metafile itself, so the count is 1 without any
    // object.
    EXPECT_EQ(h.u16(emf::header::kHandles), 1);
    EXPECT_EQ(h.u32(emf::header::kDescriptionChars), 0u);
    // The headless screen: 1920 x 1080 pixels at 96 dpi.
    EXPECT_EQ(h.ints(emf::header::kDevicePixels, 2), (std::vector<int32_t>{1920, 1080}));
    // 1920 / 96 * 25.4 = 508 mm and 1080 / 96 * 25.4 = 285.75 mm. The second is rounded to 286
    // here, while the micrometres below keep it exactly.
    EXPECT_EQ(h.ints(emf::header::kDeviceMillimetres, 2), (std::vector<int32_t>{508, 286}));
    EXPECT_EQ(h.ints(emf::header::kDeviceMicrometres, 2), (std::vector<int32_t>{508000, 285750}));
    EXPECT_EQ(file.size(), emf::header::kSize + emf::kEofRecordSize);
}

TEST_F(EmfWriterTest, TheDescriptionFollowsTheHeaderWithBothTerminators) {
    const RECT frame{0, 0, 100, 100};
    // The literal's own terminator follows the written one and closes the list. That makes 7 + 1 +
    // 4 + 1 + 1 = 14 characters, or 28 bytes after the header.
    HDC hdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, u"Orvanta\0Copy\0");
    const std::vector<Record> records = close(hdc);
    ASSERT_EQ(records.size(), 2u);
    const Record& h = records[0];
    EXPECT_EQ(h.u32(emf::header::kDescriptionChars), 14u);
    EXPECT_EQ(h.u32(emf::header::kDescriptionOffset), emf::header::kSize);
    ASSERT_EQ(h.bytes.size(), emf::header::kSize + 28u);
    const std::u16string text(reinterpret_cast<const char16_t*>(h.bytes.data() + emf::header::kSize), 14);
    EXPECT_EQ(text, std::u16string(u"Orvanta\0Copy\0\0", 14));
}

TEST_F(EmfWriterTest, ARectanglePathFillRecordsItsBrushPathAndBounds) {
    HDC hdc = open();
    const HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    // A brush is made without a DC, so its create record is written when it is first selected
    // here, just before the select record.
    const HGDIOBJ old = SelectObject(hdc, brush);
    EXPECT_EQ(old, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(BeginPath(hdc));
    EXPECT_TRUE(MoveToEx(hdc, 10, 20, nullptr));
    EXPECT_TRUE(LineTo(hdc, 110, 20));
    EXPECT_TRUE(LineTo(hdc, 110, 70));
    EXPECT_TRUE(LineTo(hdc, 10, 70));
    EXPECT_TRUE(CloseFigure(hdc));
    EXPECT_TRUE(EndPath(hdc));
    EXPECT_TRUE(FillPath(hdc));
    // The brush is taken out of the DC before it is deleted. The deletion still reaches this
    // metafile as the last record before EOF.
    EXPECT_EQ(SelectObject(hdc, old), brush);
    EXPECT_TRUE(DeleteObject(brush));
    const std::vector<Record> records = close(hdc);
    const std::vector<Record> body = emf_test::body(records);
    ASSERT_EQ(emf_test::types(body),
              (std::vector<uint32_t>{emf::EMR_CREATEBRUSHINDIRECT, emf::EMR_SELECTOBJECT, emf::EMR_BEGINPATH,
                                     emf::EMR_MOVETOEX, emf::EMR_LINETO, emf::EMR_LINETO, emf::EMR_LINETO,
                                     emf::EMR_CLOSEFIGURE, emf::EMR_ENDPATH, emf::EMR_FILLPATH,
                                     emf::EMR_SELECTOBJECT, emf::EMR_DELETEOBJECT}));
    EXPECT_EQ(body[0].bytes.size(), emf::kBrushRecordSize);
    EXPECT_EQ(body[0].u32(8), 1u);            // slot
    EXPECT_EQ(body[0].u32(12), BS_SOLID);
    // A COLORREF keeps red in its lowest byte.
    EXPECT_EQ(body[0].u32(16), 0x000000FFu);  // COLORREF red
    EXPECT_EQ(body[1].u32(8), 1u);
    EXPECT_EQ(body[3].ints(8, 2), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(body[4].ints(8, 2), (std::vector<int32_t>{110, 20}));
    EXPECT_EQ(body[5].ints(8, 2), (std::vector<int32_t>{110, 70}));
    EXPECT_EQ(body[6].ints(8, 2), (std::vector<int32_t>{10, 70}));
    EXPECT_EQ(body[3].bytes.size(), emf::kPointRecordSize);
    EXPECT_EQ(body[9].bytes.size(), emf::kBoundsRecordSize);
    // Bounds include their last pixel: the path runs from 10 to 110 and from 20 to 70, so the
    // edges are 109 and 69. It is the one drawing record, so the header carries the same
    // rectangle.
    EXPECT_EQ(rect(body[9], 8), (std::vector<int32_t>{10, 20, 109, 69}));
    // A stock object has no slot and no create record. It is named by its index with the stock bit
    // set.
    EXPECT_EQ(body[10].u32(8), emf::kStockObjectBit | WHITE_BRUSH);
    EXPECT_EQ(body[11].u32(8), 1u);
    EXPECT_EQ(rect(records[0], emf::header::kBounds), (std::vector<int32_t>{10, 20, 109, 69}));
    // Slot 0 and the brush's slot 1.
    EXPECT_EQ(records[0].u16(emf::header::kHandles), 2);
}

TEST_F(EmfWriterTest, APenKeepsItsWidthDashesAndColourAndSlotsAreReused) {
    HDC hdc = open();
    const DWORD dashes[] = {6, 2};
    LOGBRUSH lb;
    lb.lbColor = RGB(0, 128, 255);
    const DWORD style = PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER;
    const HPEN pen = ExtCreatePen(style, 3, &lb, 2, dashes);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(SelectObject(hdc, pen), GetStockObject(BLACK_PEN));
    MoveToEx(hdc, 0, 0, nullptr);
    LineTo(hdc, 50, 0);
    SelectObject(hdc, GetStockObject(BLACK_PEN));
    // Selecting the stock pen first frees this one, so the delete is recorded and slot 1 becomes
    // available.
    DeleteObject(pen);
    // A pen made after the first is gone takes its slot again.
    const HPEN second = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 1, &lb, 0, nullptr);
    const HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    SelectObject(hdc, second);
    SelectObject(hdc, brush);
    const std::vector<Record> records = close(hdc);
    const std::vector<Record> body = emf_test::body(records);
    ASSERT_GE(body.size(), 9u);
    const Record& p = body[0];
    ASSERT_EQ(p.type, emf::EMR_EXTCREATEPEN);
    // The fixed part is followed by the dash lengths, here two of 4 bytes each.
    EXPECT_EQ(p.bytes.size(), emf::kExtPenHeadSize + 8);
    EXPECT_EQ(p.u32(8), 1u);
    // Offsets and sizes of a brush bitmap, which a solid pen does not have.
    EXPECT_EQ(p.ints(12, 4), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(p.u32(28), style);
    EXPECT_EQ(p.u32(32), 3u);
    EXPECT_EQ(p.u32(36), BS_SOLID);
    EXPECT_EQ(p.u32(40), RGB(0, 128, 255));
    // The number of dash entries, with the entries themselves starting right after it at offset
    // 52.
    EXPECT_EQ(p.u32(48), 2u);
    EXPECT_EQ(p.ints(52, 2), (std::vector<int32_t>{6, 2}));
    EXPECT_EQ(emf_test::types(body),
              (std::vector<uint32_t>{emf::EMR_EXTCREATEPEN, emf::EMR_SELECTOBJECT, emf::EMR_MOVETOEX,
                                     emf::EMR_LINETO, emf::EMR_SELECTOBJECT, emf::EMR_DELETEOBJECT,
                                     emf::EMR_EXTCREATEPEN, emf::EMR_SELECTOBJECT, emf::EMR_CREATEBRUSHINDIRECT,
                                     emf::EMR_SELECTOBJECT}));
    // The second pen has slot 1 again and the brush takes slot 2. The header therefore counts 3
    // with slot 0, although three objects were made in all.
    EXPECT_EQ(body[6].u32(8), 1u);
    EXPECT_EQ(body[8].u32(8), 2u);
    EXPECT_EQ(records[0].u16(emf::header::kHandles), 3);
    // The line's bounds reach half the pen beyond its ends.
    const std::vector<int32_t> b = rect(records[0], emf::header::kBounds);
    // The pen is 3 wide and reaches 1.5 past each end of a line from 0 to 50. The checks are
    // inequalities, so they do not fix how that half is rounded.
    EXPECT_LT(b[0], 0);
    EXPECT_GT(b[2], 49);
    DeleteObject(second);
    DeleteObject(brush);
}

TEST_F(EmfWriterTest, PensTheSystemRefusesAreNotMade) {
    LOGBRUSH lb;
    const DWORD dashes[] = {4, 4};
    // Each case breaks one rule and keeps the others, so a null result points to the rule named in
    // its text.
    struct Case {
        const char* what;
        DWORD style;
        DWORD width;
        DWORD count;
        const DWORD* styles;
    } cases[] = {
        {"user style without entries", PS_GEOMETRIC | PS_USERSTYLE, 2, 0, nullptr},
        {"entries without user style", PS_GEOMETRIC | PS_DASH, 2, 2, dashes},
        {"cosmetic pen wider than 1", PS_COSMETIC | PS_SOLID, 2, 0, nullptr},
        {"unknown style", PS_GEOMETRIC | 9, 2, 0, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(ExtCreatePen(c.style, c.width, &lb, c.count, c.styles), nullptr) << c.what;
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 2, nullptr, 0, nullptr), nullptr);
}

TEST_F(EmfWriterTest, TransformsNeedTheAdvancedModeAndMoveTheBounds) {
    HDC hdc = open();
    // The fields are the 2 x 2 matrix and then the offset: x becomes 2x + 10 and y becomes 2y + 5.
    const XFORM scale{2, 0, 0, 2, 10, 5};
    // In the compatible mode the call is refused and must leave no record. The same call succeeds
    // once the mode is advanced.
    EXPECT_FALSE(SetWorldTransform(hdc, &scale));
    EXPECT_EQ(SetGraphicsMode(hdc, GM_ADVANCED), GM_COMPATIBLE);
    EXPECT_TRUE(SetWorldTransform(hdc, &scale));
    BeginPath(hdc);
    MoveToEx(hdc, 0, 0, nullptr);
    LineTo(hdc, 10, 0);
    LineTo(hdc, 10, 10);
    CloseFigure(hdc);
    EndPath(hdc);
    FillPath(hdc);
    const XFORM shift{1, 0, 0, 1, 3, 4};
    EXPECT_TRUE(ModifyWorldTransform(hdc, &shift, MWT_LEFTMULTIPLY));
    XFORM now;
    ASSERT_TRUE(GetWorldTransform(hdc, &now));
    // The shift comes first, then the scale: (3, 4) lands at (16, 13).
    EXPECT_EQ(now, (XFORM{2, 0, 0, 2, 16, 13}));
    EXPECT_TRUE(ModifyWorldTransform(hdc, nullptr, MWT_IDENTITY));
    EXPECT_EQ(SetGraphicsMode(hdc, GM_COMPATIBLE), GM_ADVANCED);
    const std::vector<Record> records = close(hdc);
    const std::vector<Record> body = emf_test::body(records);
    // One set, seven path records and two modifications. The refused transform, both mode changes
    // and the query add nothing.
    ASSERT_EQ(body.size(), 10u);
    ASSERT_EQ(body[0].type, emf::EMR_SETWORLDTRANSFORM);
    EXPECT_EQ(body[0].bytes.size(), emf::kTransformRecordSize);
    EXPECT_EQ(body[0].f32(8), 2.0f);
    EXPECT_EQ(body[0].f32(20), 2.0f);
    EXPECT_EQ(body[0].f32(24), 10.0f);
    EXPECT_EQ(body[0].f32(28), 5.0f);
    ASSERT_EQ(body[7].type, emf::EMR_FILLPATH);
    // The corners (0, 0) and (10, 10) map to (10, 5) and (30, 25), and the last pixel inside is
    // (29, 24).
    EXPECT_EQ(rect(body[7], 8), (std::vector<int32_t>{10, 5, 29, 24}));
    ASSERT_EQ(body[8].type, emf::EMR_MODIFYWORLDTRANSFORM);
    EXPECT_EQ(body[8].bytes.size(), emf::kModifyTransformRecordSize);
    // The record holds the shift as it was passed, not the combined matrix that GetWorldTransform
    // returned.
    EXPECT_EQ(body[8].f32(24), 3.0f);
    EXPECT_EQ(body[8].u32(32), MWT_LEFTMULTIPLY);
    EXPECT_EQ(body[9].u32(32), MWT_IDENTITY);
}

TEST_F(EmfWriterTest, SavedStatesComeBackInOrderAndUnbalancedRestoresFail) {
    HDC hdc = open();
    SetGraphicsMode(hdc, GM_ADVANCED);
    // SaveDC returns the depth of the saved state, counted from 1.
    EXPECT_EQ(SaveDC(hdc), 1);
    const XFORM a{2, 0, 0, 2, 0, 0};
    SetWorldTransform(hdc, &a);
    const HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
    SelectObject(hdc, brush);
    EXPECT_EQ(SaveDC(hdc), 2);
    const XFORM b{3, 0, 0, 3, 0, 0};
    SetWorldTransform(hdc, &b);
    // A negative argument counts back from the newest saved state, so this undoes transform b and
    // returns to a.
    EXPECT_TRUE(RestoreDC(hdc, -1));
    XFORM now;
    GetWorldTransform(hdc, &now);
    EXPECT_EQ(now, a);
    // A positive argument names a saved state by its depth. This is the state from before the
    // first transform, which was the identity.
    EXPECT_TRUE(RestoreDC(hdc, 1));
    GetWorldTransform(hdc, &now);
    EXPECT_EQ(now, XFORM{});
    // The brush selected after the first save is no longer selected.
    EXPECT_EQ(SelectObject(hdc, GetStockObject(WHITE_BRUSH)), GetStockObject(WHITE_BRUSH));
    // Both saved states are used up, so there is nothing to go back to, and 0 never names a state.
    EXPECT_FALSE(RestoreDC(hdc, -1));
    EXPECT_FALSE(RestoreDC(hdc, 0));
    DeleteObject(brush);
    const std::vector<Record> body = emf_test::body(close(hdc));
    std::vector<int32_t> restores;
    int saves = 0;
    for (const Record& r : body) {
        if (r.type == emf::EMR_SAVEDC) ++saves;
        if (r.type == emf::EMR_RESTOREDC) restores.push_back(r.i32(8));
    }
    EXPECT_EQ(saves, 2);
    // RestoreDC(hdc, 1) is recorded as -1 because one state was left at that point. The two
    // refused restores are not in the list.
    EXPECT_EQ(restores, (std::vector<int32_t>{-1, -1}));
}

TEST_F(EmfWriterTest, TextRecordsTheSelectedFontTheStringAndItsAdvances) {
    HDC hdc = open();
    LOGFONTW lf;
    // A negative height asks for the character height, without the internal leading that a
    // positive cell height includes.
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    const HFONT font = CreateFontIndirectW(&lf);
    SelectObject(hdc, font);
    // The setters return the previous value, so these three lines also check the defaults of a new
    // metafile DC.
    EXPECT_EQ(SetTextAlign(hdc, TA_BASELINE), TA_LEFT | TA_TOP);
    EXPECT_EQ(SetBkMode(hdc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetTextColor(hdc, RGB(1, 2, 3)), RGB(0, 0, 0));
    const INT dx[] = {10, 8, 7};
    EXPECT_TRUE(ExtTextOutW(hdc, 5, 30, 0, nullptr, u"Hi!", 3, dx));
    EXPECT_TRUE(ExtTextOutW(hdc, 5, 60, 0, nullptr, u"HH", 2, nullptr));
    const std::vector<Record> body = emf_test::body(close(hdc));
    ASSERT_EQ(emf_test::types(body),
              (std::vector<uint32_t>{emf::EMR_EXTCREATEFONTINDIRECTW, emf::EMR_SELECTOBJECT, emf::EMR_SETTEXTALIGN,
                                     emf::EMR_SETBKMODE, emf::EMR_SETTEXTCOLOR, emf::EMR_EXTTEXTOUTW,
                                     emf::EMR_EXTTEXTOUTW}));
    const Record& f = body[0];
    EXPECT_EQ(f.bytes.size(), emf::kFontRecordSize);
    EXPECT_EQ(f.u32(8), 1u);
    // The font description starts at offset 12, after type, size and slot. The weight is its fifth
    // 32-bit field, at 12 + 16 = 28, and the face name starts 28 bytes in, at 40.
    EXPECT_EQ(f.i32(12), -24);
    EXPECT_EQ(f.i32(28), FW_BOLD);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(f.bytes.data() + 40), 5), u"Arial");
    // The record ends with an empty design vector: its signature and an axis count of 0.
    EXPECT_EQ(f.u32(emf::kFontRecordSize - 8), emf::kDesignVectorSignature);
    EXPECT_EQ(f.u32(emf::kFontRecordSize - 4), 0u);
    EXPECT_EQ(body[2].u32(8), TA_BASELINE);
    EXPECT_EQ(body[3].u32(8), static_cast<uint32_t>(TRANSPARENT));
    EXPECT_EQ(body[4].u32(8), RGB(1, 2, 3));
    const Record& t = body[5];
    EXPECT_EQ(t.i32(24), GM_COMPATIBLE);
    EXPECT_EQ(t.ints(36, 2), (std::vector<int32_t>{5, 30}));
    EXPECT_EQ(t.u32(44), 3u);
    EXPECT_EQ(t.u32(48), emf::kTextHeadSize);
    // The field at offset 72 tells where the advances start. Three characters take 6 bytes and are
    // padded to 8, which keeps the advances on a 4-byte boundary.
    const uint32_t offDx = t.u32(72);
    EXPECT_EQ(offDx, emf::kTextHeadSize + 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.bytes.data() + 76), 3), u"Hi!");
    EXPECT_EQ(t.ints(offDx, 3), (std::vector<int32_t>{10, 8, 7}));
    EXPECT_EQ(t.bytes.size(), offDx + 12);
    // Without advances the font layer's are written.
    const Record& u = body[6];
    const double h = qvFontCharAdvance(0, 1, 0, 'H', 24);
    // Each advance is the difference of two rounded running positions, so rounding errors do not
    // add up. With a width of 17.3 the positions 17 and 35 would give advances of 17 and 18.
    EXPECT_EQ(u.ints(u.u32(72), 2),
              (std::vector<int32_t>{static_cast<int32_t>(std::llround(h)),
                                    static_cast<int32_t>(std::llround(2 * h) - std::llround(h))}));
    DeleteObject(font);
}

TEST_F(EmfWriterTest, AStretchedDIBKeepsItsHeaderAndPixels) {
    HDC hdc = open();
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint8_t pixels[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    // The result is the number of scan lines, 2 for this bitmap, and not a plain TRUE.
    EXPECT_EQ(StretchDIBits(hdc, 20, 30, 40, 50, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    BITMAPINFO bad = info;
    bad.bmiHeader.biBitCount = 2;
    // A depth of 2 bits is refused with 0 lines, and the single record expected below shows that
    // it wrote nothing.
    EXPECT_EQ(StretchDIBits(hdc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, &bad, DIB_RGB_COLORS, SRCCOPY), 0);
    const std::vector<Record> records = close(hdc);
    const std::vector<Record> body = emf_test::body(records);
    ASSERT_EQ(emf_test::types(body), (std::vector<uint32_t>{emf::EMR_STRETCHDIBITS}));
    const Record& r = body[0];
    EXPECT_EQ(r.bytes.size(), emf::kStretchDIBitsHeadSize + 40 + 16);
    // The destination starts at (20, 30) and is 40 by 50, so its last pixel is (59, 79).
    EXPECT_EQ(rect(r, 8), (std::vector<int32_t>{20, 30, 59, 79}));
    // Destination corner, source corner, then source size. The destination size is not among them;
    // it follows the raster operation at offset 72.
    EXPECT_EQ(r.ints(24, 6), (std::vector<int32_t>{20, 30, 0, 0, 2, 2}));
    // Offset and size of the bitmap header, then of the pixels: 80 + 40 = 120, where 2 * 2 * 4 =
    // 16 bytes follow.
    EXPECT_EQ(r.ints(48, 4), (std::vector<int32_t>{80, 40, 120, 16}));
    EXPECT_EQ(r.u32(64), DIB_RGB_COLORS);
    EXPECT_EQ(r.u32(68), SRCCOPY);
    EXPECT_EQ(r.ints(72, 2), (std::vector<int32_t>{40, 50}));
    EXPECT_EQ(r.u32(80), 40u);
    EXPECT_EQ(r.ints(84, 2), (std::vector<int32_t>{2, 2}));
    // The bitmap header starts at offset 80, and its bit count is 14 bytes into it.
    EXPECT_EQ(r.u16(94), 32);
    EXPECT_EQ(r.bytes.substr(120), std::string(reinterpret_cast<const char*>(pixels), 16));
    EXPECT_EQ(rect(records[0], emf::header::kBounds), (std::vector<int32_t>{20, 30, 59, 79}));
}

// Every depth a DIB can have: the header as given, then the colour table or
// the three masks, then rows padded to four bytes.
TEST_F(EmfWriterTest, StretchedDIBsOfEveryDepthCarryTheirColourTablesMasksAndPaddedRows) {
    struct Case {
        WORD bits;
        bool fields;
        DWORD clrUsed;
        // Without a colour count the table has an entry of 4 bytes for each value of the depth: 2,
        // 16 or 256 entries make 8, 64 or 1024 bytes. A count of 3 gives 12 bytes, as do the three
        // masks.
        uint32_t tableBytes;
        // The row's bits rounded up to whole 4-byte units: 5 pixels of 24 bits are 15 bytes and
        // take 16, and 5 single bits also take 4.
        uint32_t stride;  // for a width of 5
    };
    const Case cases[] = {{1, false, 0, 8, 4},  {4, false, 0, 64, 4},  {8, false, 0, 1024, 8}, {8, false, 3, 12, 8},
                          {16, false, 0, 0, 12}, {16, true, 0, 12, 12}, {24, false, 0, 0, 16},  {32, true, 0, 12, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, fields " << c.fields << ", colours " << c.clrUsed);
        // Room for the largest table after the header, filled with a pattern.
        std::vector<uint8_t> infoBytes(sizeof(BITMAPINFOHEADER) + 1024);
        for (size_t i = sizeof(BITMAPINFOHEADER); i < infoBytes.size(); ++i) infoBytes[i] = static_cast<uint8_t>(i * 7);
        BITMAPINFOHEADER header;
        header.biWidth = 5;
        header.biHeight = 3;
        header.biBitCount = c.bits;
        header.biCompression = c.fields ? BI_BITFIELDS : BI_RGB;
        header.biClrUsed = c.clrUsed;
        std::memcpy(infoBytes.data(), &header, sizeof header);
        std::vector<uint8_t> pixels(c.stride * 3);
        // At most 60 bytes are filled, so the values run from 200 down to 141 without repeating. A
        // shifted or shortened copy would not match.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(200 - i);
        HDC hdc = open();
        EXPECT_EQ(StretchDIBits(hdc, 0, 0, 50, 30, 0, 0, 5, 3, pixels.data(),
                                reinterpret_cast<const BITMAPINFO*>(infoBytes.data()), DIB_RGB_COLORS, SRCCOPY),
                  3);
        const std::vector<Record> body = emf_test::body(close(hdc));
        ASSERT_EQ(emf_test::types(body), (std::vector<uint32_t>{emf::EMR_STRETCHDIBITS}));
        const Record& r = body[0];
        // The header and its table or masks count as one block, and the pixels follow it. For 1
        // bit that is 40 + 8 = 48 bytes, with the pixels at 128.
        const uint32_t bmi = 40 + c.tableBytes;
        EXPECT_EQ(r.ints(48, 4), (std::vector<int32_t>{80, static_cast<int32_t>(bmi), static_cast<int32_t>(80 + bmi),
                                                       static_cast<int32_t>(c.stride * 3)}));
        EXPECT_EQ(r.u16(94), c.bits);
        EXPECT_EQ(r.u32(96), header.biCompression);
        // The test leaves biSizeImage unset, so this value is worked out while recording.
        EXPECT_EQ(r.u32(100), c.stride * 3);  // biSizeImage
        EXPECT_EQ(r.bytes.substr(120, c.tableBytes),
                  std::string(reinterpret_cast<const char*>(infoBytes.data()) + 40, c.tableBytes));
        EXPECT_EQ(r.bytes.substr(80 + bmi, pixels.size()),
                  std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
    }
    // Formats a DIB cannot have: 24 bits with masks, a palette larger than the
    // depth can index, and run-length compression.
    HDC hdc = open();
    const uint8_t pixels[64] = {};
    // In the second case 4 bits can index 16 colours, so 17 is one too many.
    for (const auto& [bits, compression, colours] :
         std::vector<std::tuple<WORD, DWORD, DWORD>>{{24, BI_BITFIELDS, 0}, {4, BI_RGB, 17}, {8, 1, 0}}) {
        BITMAPINFO info;
        info.bmiHeader.biWidth = 2;
        info.bmiHeader.biHeight = 2;
        info.bmiHeader.biBitCount = bits;
        info.bmiHeader.biCompression = compression;
        info.bmiHeader.biClrUsed = colours;
        EXPECT_EQ(StretchDIBits(hdc, 0, 0, 2, 2, 0, 0, 2, 2, pixels, &info, DIB_RGB_COLORS, SRCCOPY), 0) << bits;
    }
    // The refused calls share one metafile, and its empty body shows that none of them left a
    // partial record.
    EXPECT_TRUE(emf_test::body(close(hdc)).empty());
}

// The older pen call is recorded in its short form, and a rectangle as one
// record whose bounds reach half the pen beyond it.
TEST_F(EmfWriterTest, APenOfTheOlderCallAndARectangleAreRecordedInTheirShortForms) {
    HDC hdc = open();
    const HPEN pen = CreatePen(PS_DASHDOT, 6, RGB(255, 0, 0));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(CreatePen(7, 1, 0), nullptr);  // user styles need the extended call
    const HGDIOBJ oldPen = SelectObject(hdc, pen);
    // The stock null brush leaves the rectangle unfilled. It appears in the body as a select
    // record without a create record.
    const HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(Rectangle(hdc, 10, 10, 200, 120));
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    const std::vector<Record> records = close(hdc);
    const std::vector<Record> body = emf_test::body(records);
    ASSERT_EQ(emf_test::types(body),
              (std::vector<uint32_t>{emf::EMR_CREATEPEN, emf::EMR_SELECTOBJECT, emf::EMR_SELECTOBJECT,
                                     emf::EMR_RECTANGLE, emf::EMR_SELECTOBJECT, emf::EMR_SELECTOBJECT,
                                     emf::EMR_DELETEOBJECT}));
    const Record& p = body[0];
    EXPECT_EQ(p.bytes.size(), emf::kPenRecordSize);
    // Slot, style, width and colour, with a 0 between the last two because the width is stored as
    // a point whose y is unused.
    EXPECT_EQ(p.ints(8, 5), (std::vector<int32_t>{1, static_cast<int32_t>(PS_DASHDOT), 6, 0, 0x0000FF}));
    EXPECT_EQ(body[2].u32(8), emf::kStockObjectBit | NULL_BRUSH);
    EXPECT_EQ(body[3].bytes.size(), emf::kRectangleRecordSize);
    // The record keeps the box as it was passed, with 200 and 120 not reduced by one, unlike the
    // inclusive bounds of other records.
    EXPECT_EQ(rect(body[3], 8), (std::vector<int32_t>{10, 10, 200, 120}));
    const std::vector<int32_t> b = rect(records[0], emf::header::kBounds);
    // Half of the pen's width of 6 is 3, so the left edge reaches 10 - 3 = 7 and the right one 200
    // + 3 = 203.
    EXPECT_LE(b[0], 7);
    EXPECT_GE(b[2], 203);
    // Other DCs draw no rectangle.
    const HDC screen = GetDC(nullptr);
    EXPECT_FALSE(Rectangle(screen, 0, 0, 10, 10));
    ReleaseDC(nullptr, screen);
}

TEST_F(EmfWriterTest, AnAlphaBlendCarriesTheSourceRegionAndTheBlend) {
    HDC hdc = open();
    HDC memory = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(memory, 4, 3);
    SelectObject(memory, bitmap);
    const HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    const RECT all{0, 0, 4, 3};
    FillRect(memory, &all, green);
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = 128;
    blend.AlphaFormat = AC_SRC_ALPHA;
    EXPECT_TRUE(AlphaBlend(hdc, 10, 20, 8, 4, memory, 1, 1, 2, 2, blend));
    // Columns 3 and 4 are asked for from a bitmap 4 wide, and rows 2 and 3 from one 3 high, so the
    // region sticks out on both axes.
    EXPECT_FALSE(AlphaBlend(hdc, 0, 0, 8, 4, memory, 3, 2, 2, 2, blend)) << "the region leaves the bitmap";
    EXPECT_FALSE(AlphaBlend(memory, 0, 0, 8, 4, memory, 0, 0, 2, 2, blend)) << "not onto a metafile";
    // The DC goes first because the bitmap is still selected into it. The metafile is read after
    // both are gone, so the record must hold its own copy of the pixels.
    DeleteDC(memory);
    DeleteObject(bitmap);
    DeleteObject(green);
    const std::vector<Record> body = emf_test::body(close(hdc));
    ASSERT_EQ(emf_test::types(body), (std::vector<uint32_t>{emf::EMR_ALPHABLEND}));
    const Record& r = body[0];
    // Just the 2 by 2 source region is stored, 16 bytes, rather than the 48 of the whole bitmap.
    EXPECT_EQ(r.bytes.size(), emf::kAlphaBlendHeadSize + 40 + 16);
    EXPECT_EQ(rect(r, 8), (std::vector<int32_t>{10, 20, 17, 23}));
    EXPECT_EQ(r.ints(24, 4), (std::vector<int32_t>{10, 20, 8, 4}));
    // The blend's four bytes in order: operation, flags, the constant alpha of 128, and the format
    // that asks for per-pixel alpha.
    EXPECT_EQ(r.bytes.substr(40, 4), std::string("\x00\x00\x80\x01", 4));
    EXPECT_EQ(r.ints(100, 2), (std::vector<int32_t>{2, 2}));
    // This record's fixed part ends at 108, so the bitmap header is there and the pixels start at
    // 108 + 40 = 148.
    EXPECT_EQ(r.ints(84, 4), (std::vector<int32_t>{108, 40, 148, 16}));
    // Pixels are stored as blue, green, red, alpha, so the green of 200 is the second byte.
    EXPECT_EQ(r.bytes.substr(148, 4), std::string("\x00\xc8\x00\xff", 4));
}

TEST_F(EmfWriterTest, CallsOnOtherDCsAndOnAClosedMetafileRecordNothing) {
    HDC screen = GetDC(nullptr);
    EXPECT_FALSE(BeginPath(screen));
    EXPECT_EQ(CloseEnhMetaFile(screen), nullptr);
    // Saving and restoring work on a screen DC too, while the path call and the close above need a
    // metafile DC.
    EXPECT_EQ(SaveDC(screen), 1);
    EXPECT_TRUE(RestoreDC(screen, -1));
    ReleaseDC(nullptr, screen);
    HDC hdc = open();
    const HENHMETAFILE h = CloseEnhMetaFile(hdc);
    // The DC ended with the first close, so drawing on it and closing it again both fail. The
    // metafile handle is still good until it is deleted.
    EXPECT_FALSE(MoveToEx(hdc, 1, 1, nullptr));
    EXPECT_EQ(CloseEnhMetaFile(hdc), nullptr);
    EXPECT_TRUE(DeleteEnhMetaFile(h));
    EXPECT_FALSE(DeleteEnhMetaFile(h));
    EXPECT_EQ(GetEnhMetaFileBits(h, 0, nullptr), 0u);
}

TEST_F(EmfWriterTest, TheNativeCanvasIsRecordedInSixteenthsUnderItsWorldScale) {
    HDC hdc = open();
    QVCanvasTarget* target = platform::canvasTargetOfDC(hdc);
    ASSERT_NE(target, nullptr);
    QVGraphics* g = qvGdipGraphicsFromHDC(target);
    ASSERT_NE(g, nullptr);
    qvGdipGraphicsSetScale(g, 2, 2);
    QVPath* p = qvGdipPathCreate();
    qvGdipPathMoveTo(p, 1.5, 2);
    // The segment's start equals the current point, so no second move is recorded: the expected
    // list has one move and one line.
    qvGdipPathLineTo(p, 1.5, 2, 11.5, 2);
    qvGdipPathBezierTo(p, 11.5, 2, 12, 3, 12, 4, 11.5, 7);
    qvGdipPathClose(p);
    // Colours here have alpha in the top byte, then red, green and blue. The last argument of 1
    // comes out as the winding fill mode.
    qvGdipPathFill(g, p, 0xFF00FF00u, 1);
    qvGdipPathStrokeWidened(g, p, 0xFF0000FFu, 0.75);
    qvGdipPathFill(g, p, 0x0000FF00u, 1);  // fully transparent: nothing
    qvGdipPathDelete(p);
    const uint8_t opaque[4] = {255, 0, 0, 255};
    const uint8_t translucent[4] = {255, 0, 0, 128};
    // The same red pixel is drawn twice, and its alpha decides the record: the opaque one becomes
    // a stretched DIB, the translucent one an alpha blend.
    qvGdipDrawRGBA(g, opaque, 1, 1, 1, 1, 4, 4);
    qvGdipDrawRGBA(g, translucent, 1, 1, 1, 1, 4, 4);
    double advance = 0, ascent = 0;
    qvGdipMeasureString(g, u"A", 1, 0, 0, 0, 10, &advance, &ascent);
    ASSERT_GT(ascent, 0);
    // Passing the font's own ascent puts the baseline at (3, 20).
    qvGdipDrawStringRotated(g, u"A", 1, 0, 0, 0, 10, 3, 20, ascent, 0, 0xFF000000u);
    qvGdipGraphicsFree(g);
    const std::vector<Record> records = close(hdc);
    const std::vector<Record> body = emf_test::body(records);
    ASSERT_FALSE(body.empty());
    ASSERT_EQ(body[0].type, emf::EMR_SETWORLDTRANSFORM);
    // Coordinates are written as whole sixteenths, so the scale of 2 becomes 2 / 16 = 0.125 in the
    // transform.
    EXPECT_EQ(body[0].f32(8), 0.125f);
    EXPECT_EQ(body[0].f32(20), 0.125f);
    std::vector<uint32_t> fill;
    for (size_t i = 1; i < body.size() && i <= 11; ++i) fill.push_back(body[i].type);
    EXPECT_EQ(fill, (std::vector<uint32_t>{emf::EMR_CREATEBRUSHINDIRECT, emf::EMR_SELECTOBJECT,
                                           emf::EMR_SETPOLYFILLMODE, emf::EMR_BEGINPATH, emf::EMR_MOVETOEX,
                                           emf::EMR_LINETO, emf::EMR_POLYBEZIERTO, emf::EMR_CLOSEFIGURE,
                                           emf::EMR_ENDPATH, emf::EMR_FILLPATH, emf::EMR_SELECTOBJECT}));
    EXPECT_EQ(body[1].u32(16), RGB(0, 255, 0));
    EXPECT_EQ(body[3].u32(8), static_cast<uint32_t>(WINDING));
    // 1.5 * 16 = 24 and 2 * 16 = 32. The fractions survive although the record holds integers.
    EXPECT_EQ(body[5].ints(8, 2), (std::vector<int32_t>{24, 32}));
    EXPECT_EQ(body[6].ints(8, 2), (std::vector<int32_t>{184, 32}));
    // The point count follows the record's bounds. One curve needs three points, two controls and
    // the end, as its start is the current point.
    EXPECT_EQ(body[7].u32(24), 3u);
    EXPECT_EQ(body[7].ints(28, 6), (std::vector<int32_t>{192, 48, 192, 64, 184, 112}));
    // Device pixels: the page scale of 2 puts the fill at (3, 4)-(24, 14).
    EXPECT_EQ(rect(body[10], 8), (std::vector<int32_t>{3, 4, 23, 13}));

    int pens = 0, strokes = 0, fills = 0, dibs = 0, blends = 0, texts = 0;
    for (const Record& r : body) {
        if (r.type == emf::EMR_EXTCREATEPEN) {
            ++pens;
            EXPECT_EQ(r.u32(28), PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER);
            // 0.75 * 16 = 12, in the same units as the coordinates.
            EXPECT_EQ(r.u32(32), 12u);  // 0.75 world units
            EXPECT_EQ(r.u32(40), RGB(0, 0, 255));
        }
        strokes += r.type == emf::EMR_STROKEPATH;
        fills += r.type == emf::EMR_FILLPATH;
        if (r.type == emf::EMR_STRETCHDIBITS) {
            ++dibs;
            EXPECT_EQ(r.ints(24, 2), (std::vector<int32_t>{16, 16}));
            EXPECT_EQ(r.ints(72, 2), (std::vector<int32_t>{64, 64}));
            // The source is red, green, blue, alpha, and the DIB wants blue first, so red moves to
            // the third byte.
            EXPECT_EQ(r.bytes.substr(120, 4), std::string("\x00\x00\xff\xff", 4));
        }
        if (r.type == emf::EMR_ALPHABLEND) {
            // For the source (255, 0, 0, 128) the stored red is 255 * 128 / 255 = 128, equal to
            // the alpha.
            ++blends;
            EXPECT_EQ(r.ints(24, 4), (std::vector<int32_t>{16, 16, 64, 64}));
            EXPECT_EQ(r.bytes.substr(40, 4), std::string("\x00\x00\xff\x01", 4));  // over, 255, per-pixel alpha
            // Premultiplied blue, green, red, alpha.
            EXPECT_EQ(r.bytes.substr(emf::kAlphaBlendHeadSize + 40, 4), std::string("\x00\x00\x80\x80", 4));
        }
        // Text needs no background box.
        if (r.type == emf::EMR_SETBKMODE) {
            EXPECT_EQ(r.u32(8), static_cast<uint32_t>(TRANSPARENT));
        }
        if (r.type == emf::EMR_EXTTEXTOUTW) {
            ++texts;
            EXPECT_TRUE(std::any_of(body.begin(), body.end(), [](const Record& b) { return b.type == emf::EMR_SETBKMODE; }));
            EXPECT_EQ(r.i32(24), GM_ADVANCED);
            // The baseline point (3, 20) in sixteenths: 48 and 320.
            EXPECT_EQ(r.ints(36, 2), (std::vector<int32_t>{48, 320}));
            EXPECT_EQ(r.i32(r.u32(72)), static_cast<int32_t>(std::llround(advance * 16)));
        }
    }
    EXPECT_EQ(pens, 1);
    EXPECT_EQ(strokes, 1);
    // The path was filled twice, but the fully transparent fill must leave no record, so one is
    // left.
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(dibs, 1);
    EXPECT_EQ(blends, 1);
    EXPECT_EQ(texts, 1);
}

TEST_F(EmfWriterTest, ClosedMetafilesGoBackAndForthAsBytes) {
    HDC hdc = open();
    BeginPath(hdc);
    MoveToEx(hdc, 1, 1, nullptr);
    EndPath(hdc);
    const HENHMETAFILE h = CloseEnhMetaFile(hdc);
    const std::string bytes = bytesOf(h);
    std::string small(8, '\0');
    // A buffer shorter than the file returns 0 instead of a partial copy.
    EXPECT_EQ(GetEnhMetaFileBits(h, 8, reinterpret_cast<BYTE*>(small.data())), 0u);
    // Without a file name the copy stays in memory. It has a handle of its own and needs its own
    // delete.
    const HENHMETAFILE copy = CopyEnhMetaFileW(h, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(bytesOf(copy), bytes);
    const HENHMETAFILE again = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()),
                                                  reinterpret_cast<const BYTE*>(bytes.data()));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(bytesOf(again), bytes);

    // Each case overwrites four bytes at one offset in a fresh copy of the good file. The last
    // writes back the value that is already there, so its one fault is the passed length of 40.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t size;
    } cases[] = {
        {"another signature", emf::header::kSignatureAt, 0x12345678, bytes.size()},
        {"a byte count that is not the size", emf::header::kBytes, static_cast<uint32_t>(bytes.size() + 4),
         bytes.size()},
        {"not a header first", 0, emf::EMR_EOF, bytes.size()},
        {"cut short", 0, emf::EMR_HEADER, 40},
    };
    for (const Case& c : cases) {
        std::string broken = bytes;
        std::memcpy(broken.data() + c.at, &c.value, 4);
        EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(c.size), reinterpret_cast<const BYTE*>(broken.data())),
                  nullptr)
            << c.what;
    }
    DeleteEnhMetaFile(h);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(again);
}

TEST_F(EmfWriterTest, AMetafileWithAFileNameIsWrittenThereWhenClosed) {
    testsupport::ScratchDir dir("emf");
    const std::u16string path = base::utf8ToUtf16((dir / "copy.emf").string());
    const RECT frame{0, 0, 10, 10};
    HDC hdc = CreateEnhMetaFileW(nullptr, path.c_str(), &frame, nullptr);
    SetPolyFillMode(hdc, WINDING);
    const HENHMETAFILE h = CloseEnhMetaFile(hdc);
    ASSERT_NE(h, nullptr);
    // The file is read after the DC is closed, since it is complete from that point on.
    const auto written = base::readFile(dir / "copy.emf");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, bytesOf(h));
    const std::u16string copyPath = base::utf8ToUtf16((dir / "again.emf").string());
    // With a name given, the copy is both written to disk and returned as a handle that has to be
    // deleted.
    const HENHMETAFILE copy = CopyEnhMetaFileW(h, copyPath.c_str());
    EXPECT_EQ(base::readFile(dir / "again.emf"), written);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(h);
    const std::u16string nowhere = base::utf8ToUtf16((dir / "missing" / "x.emf").string());
    // The directory does not exist, so the file cannot be written, and the chain ends in a null
    // handle rather than a metafile kept in memory alone.
    EXPECT_EQ(CloseEnhMetaFile(CreateEnhMetaFileW(nullptr, nowhere.c_str(), &frame, nullptr)), nullptr);
}

TEST_F(EmfWriterTest, TheClipboardOwnsAMetafileAndPublishesItsBytes) {
    const HENHMETAFILE h = CloseEnhMetaFile(open());
    const std::string bytes = bytesOf(h);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // A global block is no metafile.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    // The refused block still belongs to the caller, so it is freed here.
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, block), nullptr);
    GlobalFree(block);
    // From here on the clipboard owns the metafile, and the test must not delete it.
    EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, reinterpret_cast<HGLOBAL>(h)), reinterpret_cast<HGLOBAL>(h));
    EXPECT_EQ(GetClipboardData(CF_ENHMETAFILE), reinterpret_cast<HGLOBAL>(h));
    CloseClipboard();
    // The published bytes are looked at after CloseClipboard, when the clipboard's contents have
    // been handed to the backend.
    const auto published = driver.backend().published();
    ASSERT_TRUE(published);
    ASSERT_EQ(published->formats.size(), 1u);
    EXPECT_EQ(published->formats[0].format, CF_ENHMETAFILE);
    EXPECT_EQ(published->formats[0].bytes, bytes);

    // Emptying deletes what the clipboard owned.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    // The delete fails because emptying the clipboard has already destroyed the handle.
    EXPECT_FALSE(DeleteEnhMetaFile(h));

    // Another program's metafile arrives as a handle of its bytes, checked
    // or not: whoever reads it checks it.
    for (const std::string& theirBytes : {bytes, std::string("EMF")}) {
        platform::ClipboardSnapshot external;
        external.formats.push_back({CF_ENHMETAFILE, theirBytes});
        driver.backend().setExternalClipboard(external);
        ASSERT_TRUE(OpenClipboard(nullptr));
        const auto theirs = reinterpret_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(bytesOf(theirs), theirBytes);
        // The handle belongs to the clipboard, so it is read while the clipboard is open and not
        // deleted here.
        CloseClipboard();
    }
}

}  // namespace
