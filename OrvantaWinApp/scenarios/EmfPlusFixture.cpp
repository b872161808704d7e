#include "OrvantaWinApp/scenarios/EmfPlusFixture.h"

#include <cstring>
#include <string>

#include "platform/Win32.h"

namespace {

constexpr uint32_t kPlusVersion = 0xDBC01002;
constexpr uint32_t kPlusSignature = 0x2B464D45;  // "EMF+"

// Little-endian words and floats.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    Bytes& raw(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// One EMF+ record: type, flags, sizes, and its data padded to whole words.
void plusRecord(Bytes& out, uint16_t type, uint16_t flags, std::vector<uint8_t> data) {
    while (data.size() % 4) data.push_back(0);
    out.u16(type).u16(flags).u32(static_cast<uint32_t>(12 + data.size())).u32(static_cast<uint32_t>(data.size()));
    out.raw(data);
}

}  // namespace

std::vector<uint8_t> dualGradientEmfPlusFixtureWin() {
    Bytes plus;
    plus.u32(kPlusSignature);
    // Header: dual (the classic records are a picture of the same), 96 dpi.
    plusRecord(plus, 0x4001, 1, Bytes().u32(kPlusVersion).u32(0).u32(96).u32(96).b);
    // Object 1, a linear gradient brush over the shape's box with a transform
    // and three preset colours.
    Bytes brush;
    brush.u32(kPlusVersion).u32(4).u32(0x06).u32(0);
    brush.f32(20).f32(20).f32(200).f32(100);
    brush.u32(0xFFE0E5F7).u32(0xFF95ABEA).u32(0).u32(0);
    brush.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
    brush.u32(3).f32(0).f32(0.5f).f32(1).u32(0xFFE0E5F7).u32(0xFFBFCBF0).u32(0xFF95ABEA);
    plusRecord(plus, 0x4008, static_cast<uint16_t>(1 | 1 << 8), brush.b);
    // Object 2, the shape's outline: a closed rectangle.
    Bytes path;
    path.u32(kPlusVersion).u32(4).u32(0);
    for (const auto& [x, y] : {std::pair<float, float>{20, 20}, {220, 20}, {220, 120}, {20, 120}}) path.f32(x).f32(y);
    path.b.insert(path.b.end(), {0x00, 0x01, 0x01, 0x81});
    plusRecord(plus, 0x4008, static_cast<uint16_t>(2 | 3 << 8), path.b);
    // Fill path 2 with brush 1, then the end of the EMF+ part.
    plusRecord(plus, 0x4014, 2, Bytes().u32(1).b);
    plusRecord(plus, 0x4002, 0, {});

    HDC screen = GetDC(nullptr);
    const RECT frame{0, 0, 6350, 3704};  // 240 × 140 pixels at 96 dpi, in 0.01 mm
    HDC dc = CreateEnhMetaFileW(screen, nullptr, &frame, nullptr);
    if (screen) ReleaseDC(nullptr, screen);
    if (!dc) return {};
    // The background first, as a classic rectangle: a dual file's readers take
    // rectangles from the classic records.
    const HBRUSH background = CreateSolidBrush(RGB(0xF4, 0xF6, 0xFB));
    const HGDIOBJ oldBrush = SelectObject(dc, background);
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    bool ok = Rectangle(dc, 0, 0, 240, 140) != FALSE;
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(background);
    ok = ok && GdiComment(dc, static_cast<UINT>(plus.b.size()), plus.b.data()) != FALSE;
    // The classic twin of the gradient shape: a bitmap (a flat approximation).
    BITMAPINFO info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const uint8_t pixels[8] = {0xF7, 0xE5, 0xE0, 0xFF, 0xEA, 0xAB, 0x95, 0xFF};
    ok = ok && StretchDIBits(dc, 0, 0, 240, 140, 0, 0, 2, 1, pixels, &info, DIB_RGB_COLORS, SRCCOPY) != 0;
    const HENHMETAFILE handle = CloseEnhMetaFile(dc);
    if (!handle) return {};
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(handle, 0, nullptr));
    if (!ok || bytes.empty() || GetEnhMetaFileBits(handle, static_cast<UINT>(bytes.size()), bytes.data()) != bytes.size())
        bytes.clear();
    DeleteEnhMetaFile(handle);
    return bytes;
}
