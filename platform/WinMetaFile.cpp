// Windows metafiles (the 16-bit format older programs still write as the
// preview of an embedded object) turned into enhanced metafiles, record by
// record, so that everything reading metafiles reads one format. The bytes
// come from other programs: every record is checked against the bytes and
// its own size before a field is read, and a record that does not fit ends
// the conversion with what came before it.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/EmfFormat.h"
#include "platform/WinMetaFile.h"
#include "platform/detail/Core.h"

using namespace platform::detail;

namespace {

// Record functions.
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSaveDC = 0x001E;
constexpr uint16_t kRealizePalette = 0x0035;
constexpr uint16_t kSetPalEntries = 0x0037;
constexpr uint16_t kCreatePalette = 0x00F7;
constexpr uint16_t kSetBkMode = 0x0102;
constexpr uint16_t kSetMapMode = 0x0103;
constexpr uint16_t kSetRop2 = 0x0104;
constexpr uint16_t kSetRelAbs = 0x0105;
constexpr uint16_t kSetPolyFillMode = 0x0106;
constexpr uint16_t kSetStretchBltMode = 0x0107;
constexpr uint16_t kSetTextCharExtra = 0x0108;
constexpr uint16_t kRestoreDC = 0x0127;
constexpr uint16_t kInvertRegion = 0x012A;
constexpr uint16_t kPaintRegion = 0x012B;
constexpr uint16_t kSelectClipRegion = 0x012C;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kSetTextAlign = 0x012E;
constexpr uint16_t kResizePalette = 0x0139;
constexpr uint16_t kDibCreatePatternBrush = 0x0142;
constexpr uint16_t kSetLayout = 0x0149;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kCreatePatternBrush = 0x01F9;
constexpr uint16_t kSetBkColor = 0x0201;
constexpr uint16_t kSetTextColor = 0x0209;
constexpr uint16_t kSetTextJustification = 0x020A;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kSetViewportOrg = 0x020D;
constexpr uint16_t kSetViewportExt = 0x020E;
constexpr uint16_t kOffsetWindowOrg = 0x020F;
constexpr uint16_t kOffsetViewportOrg = 0x0211;
constexpr uint16_t kLineTo = 0x0213;
constexpr uint16_t kMoveTo = 0x0214;
constexpr uint16_t kOffsetClipRgn = 0x0220;
constexpr uint16_t kFillRegion = 0x0228;
constexpr uint16_t kSetMapperFlags = 0x0231;
constexpr uint16_t kSelectPalette = 0x0234;
constexpr uint16_t kCreatePenIndirect = 0x02FA;
constexpr uint16_t kCreateFontIndirect = 0x02FB;
constexpr uint16_t kCreateBrushIndirect = 0x02FC;
constexpr uint16_t kPolygon = 0x0324;
constexpr uint16_t kPolyline = 0x0325;
constexpr uint16_t kScaleWindowExt = 0x0410;
constexpr uint16_t kScaleViewportExt = 0x0412;
constexpr uint16_t kExcludeClipRect = 0x0415;
constexpr uint16_t kIntersectClipRect = 0x0416;
constexpr uint16_t kEllipse = 0x0418;
constexpr uint16_t kFloodFill = 0x0419;
constexpr uint16_t kRectangle = 0x041B;
constexpr uint16_t kSetPixel = 0x041F;
constexpr uint16_t kFrameRegion = 0x0429;
constexpr uint16_t kAnimatePalette = 0x0436;
constexpr uint16_t kTextOut = 0x0521;
constexpr uint16_t kPolyPolygon = 0x0538;
constexpr uint16_t kExtFloodFill = 0x0548;
constexpr uint16_t kRoundRect = 0x061C;
constexpr uint16_t kPatBlt = 0x061D;
constexpr uint16_t kEscape = 0x0626;
constexpr uint16_t kCreateRegion = 0x06FF;
constexpr uint16_t kArc = 0x0817;
constexpr uint16_t kPie = 0x081A;
constexpr uint16_t kChord = 0x0830;
constexpr uint16_t kBitBlt = 0x0922;
constexpr uint16_t kDibBitBlt = 0x0940;
constexpr uint16_t kExtTextOut = 0x0A32;
constexpr uint16_t kStretchBlt = 0x0B23;
constexpr uint16_t kDibStretchBlt = 0x0B41;
constexpr uint16_t kSetDibToDev = 0x0D33;
constexpr uint16_t kStretchDib = 0x0F43;

constexpr uint16_t kTextOpaque = 0x0002;   // ETO_OPAQUE
constexpr uint16_t kTextClipped = 0x0004;  // ETO_CLIPPED

// Enhanced records written here beyond the ones the writer shares.
constexpr uint32_t kEmrPolygon16 = 86;
constexpr uint32_t kEmrPolyline16 = 87;
constexpr uint32_t kEmrPolyPolygon16 = 91;
constexpr uint32_t kEmrSetWindowExtEx = 9;
constexpr uint32_t kEmrSetWindowOrgEx = 10;
constexpr uint32_t kEmrSetViewportExtEx = 11;
constexpr uint32_t kEmrSetViewportOrgEx = 12;
constexpr uint32_t kEmrSetMapMode = 17;
constexpr uint32_t kEmrSetBkColor = 25;
constexpr uint32_t kEmrIntersectClipRect = 30;
constexpr uint32_t kEmrEllipse = 42;
constexpr uint32_t kEmrRoundRect = 44;
constexpr uint32_t kEmrArc = 45;
constexpr uint32_t kEmrChord = 46;
constexpr uint32_t kEmrPie = 47;
constexpr uint32_t kEmrCreateDibPatternBrushPt = 94;
constexpr uint32_t kMapAnisotropic = 8;

// Stock objects as enhanced metafiles select them.
constexpr uint32_t kStockWhiteBrush = 0x80000000;
constexpr uint32_t kStockBlackBrush = 0x80000004;
constexpr uint32_t kStockBlackPen = 0x80000007;
constexpr uint32_t kStockNullPen = 0x80000008;
// Raster operations of a pattern fill that paint one colour.
constexpr uint32_t kPatCopy = 0x00F00021;
constexpr uint32_t kBlackness = 0x00000042;
constexpr uint32_t kWhiteness = 0x00FF0062;

// Device units of the converted picture: a hundredth of a millimetre, the
// unit of its frame.
constexpr int32_t kDeviceUnits = 100000;
constexpr int32_t kDeviceMillimetres = 1000;

// Escape (sub)functions and the comment that carries a whole enhanced
// metafile, as programs that convert one into the other write it.
constexpr uint16_t kEscapeComment = 0x000F;
constexpr uint32_t kCommentWmfc = 0x43464D57;
constexpr uint32_t kCommentEnhancedMetafile = 0x00000001;

// The converted records may not grow past this.
constexpr size_t kMaxConvertedBytes = size_t(256) << 20;

// Pairs a record function with the name it is reported under.
struct FunctionName {
    uint16_t function;
    const char* name;
};
constexpr FunctionName kNames[] = {
    {kRealizePalette, "RealizePalette"},
    {kSetPalEntries, "SetPalEntries"},
    {kSetRop2, "SetROP2"},
    {kSetRelAbs, "SetRelAbs"},
    {kSetTextCharExtra, "SetTextCharExtra"},
    {kInvertRegion, "InvertRegion"},
    {kPaintRegion, "PaintRegion"},
    {kSelectClipRegion, "SelectClipRegion"},
    {kResizePalette, "ResizePalette"},
    {kSetLayout, "SetLayout"},
    {kSetTextJustification, "SetTextJustification"},
    {kSetViewportOrg, "SetViewportOrg"},
    {kSetViewportExt, "SetViewportExt"},
    {kOffsetViewportOrg, "OffsetViewportOrg"},
    {kOffsetClipRgn, "OffsetClipRgn"},
    {kFillRegion, "FillRegion"},
    {kSetMapperFlags, "SetMapperFlags"},
    {kSelectPalette, "SelectPalette"},
    {kScaleViewportExt, "ScaleViewportExt"},
    {kExcludeClipRect, "ExcludeClipRect"},
    {kFloodFill, "FloodFill"},
    {kSetPixel, "SetPixel"},
    {kFrameRegion, "FrameRegion"},
    {kAnimatePalette, "AnimatePalette"},
    {kExtFloodFill, "ExtFloodFill"},
    {kPatBlt, "PatBlt"},
    {kEscape, "Escape"},
    {kBitBlt, "BitBlt"},
    {kStretchBlt, "StretchBlt"},
};

// Records that change nothing this program draws: the drawing reads the same
// without them.
bool changesNothingDrawn(uint16_t function) {
    // Reached from the default case of convert(). True drops the record silently; false makes
    // run() add its name to notConverted. A function moved into or out of this list therefore
    // changes what callers are told, not what is drawn.
    switch (function) {
        case kRealizePalette:
        case kSetPalEntries:
        case kSetRop2:
        case kSetRelAbs:
        case kSetStretchBltMode:
        case kSetTextCharExtra:
        case kResizePalette:
        case kSetLayout:
        case kSetMapperFlags:
        case kSelectPalette:
        case kAnimatePalette:
        // The converter sets its own anisotropic mode before the first record, and a mode taken
        // from the source would undo the window and viewport that go with it.
        case kSetMapMode:
        // Escapes that carry a whole enhanced metafile have been looked at by embeddedEnhanced()
        // before any record gets here.
        case kEscape: return true;
        default: return false;
    }
}

// Functions outside kNames come back as hex digits. The DIB records are not in the table, so a
// bitmap header of 12 bytes in a StretchDIBits record is reported as "0x0F43 (bitmap header of 12
// bytes)".
std::string functionName(uint16_t function) {
    for (const FunctionName& n : kNames)
        if (n.function == function) return n.name;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", function);
    return buf;
}

// Little-endian fields of one record's parameters, 0 past their end.
struct Params {
    // Points into the caller's bytes or into a buffer that outlives the object; nothing is copied
    // or freed here.
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint16_t u16(size_t at) const {
        // Testing at against size first keeps size - at from wrapping round, and comparing the
        // difference avoids at + 2 overflowing. A field with one byte left counts as missing and
        // reads as 0.
        if (at > size || size - at < 2) return 0;
        return static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    }
    int16_t i16(size_t at) const { return static_cast<int16_t>(u16(at)); }
    // The halves are checked separately: with 6 bytes of parameters, u32(4) gives the low word and
    // 0 for the high one. Code that must tell a missing field from a zero one asks has() first.
    uint32_t u32(size_t at) const { return u16(at) | uint32_t(u16(at + 2)) << 16; }
    // True for n = 0 at the very end of the data, so an empty array right after the last field is
    // accepted.
    bool has(size_t at, size_t n) const { return at <= size && size - at >= n; }
};

// An enhanced metafile built record by record.
class EmfBuilder {
public:
    // Leaves room for the header, zeroed, so that records land at their final offsets. finish()
    // fills it in once the size and the record count are known; fields it does not write, such as
    // the left and top of the bounds, stay 0.
    EmfBuilder() { bytes_.resize(emf::header::kSize, 0); }

    // Looked at by run() after each converted record, so the bytes can pass the limit by one
    // record before the conversion stops.
    bool full() const { return bytes_.size() > kMaxConvertedBytes; }

    // For records made of 32-bit fields alone. The size comes out as 8 + 4 per word: a move with x
    // and y takes 16 bytes, a save with no words takes 8. Records with arrays or text go through
    // begin(), the put functions and end() instead.
    void record(uint32_t type, std::initializer_list<uint32_t> words) {
        begin(type);
        for (const uint32_t w : words) put32(w);
        end();
    }
    // Opens a record with its type and a size of 0 that end() overwrites. One start_ is kept, so a
    // record has to be ended before the next one begins.
    void begin(uint32_t type) {
        start_ = bytes_.size();
        put32(type);
        put32(0);
    }
    void put32(uint32_t v) {
        // Shifting bytes out from the lowest gives little-endian fields whatever the byte order of
        // the machine.
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void put16(uint16_t v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void put(const uint8_t* data, size_t n) { bytes_.insert(bytes_.end(), data, data + n); }
    void zeros(size_t n) { bytes_.resize(bytes_.size() + n, 0); }
    // Rounds the whole buffer up to four bytes, not the open record. The two are the same because
    // end() pads each record, provided the header's size is a multiple of four.
    void pad() {
        while (bytes_.size() % 4) bytes_.push_back(0);
    }
    // Distance from the start of the open record, which is how enhanced records give the places of
    // their strings, spacing and bits.
    size_t offset() const { return bytes_.size() - start_; }
    // Overwrites a field already put in the open record, for a value known later, such as the size
    // or the offset of an array. The four bytes must have been written before; nothing is extended
    // here.
    void set32(size_t recordOffset, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[start_ + recordOffset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void end() {
        // Padding has to come before the size is taken: the size leads a reader to the next
        // record, so it must include the filler bytes.
        pad();
        set32(4, static_cast<uint32_t>(bytes_.size() - start_));
        ++records_;
    }

    // Closes the metafile and hands its bytes over. Call it once, after the last record has ended:
    // the buffer is moved out, leaving nothing to build on.
    std::vector<uint8_t> finish(int32_t frameW, int32_t frameH, uint16_t handles) {
        // Goes through record() so that it is counted like the others. It has no palette entries,
        // and its last word repeats the record's size.
        record(emf::EMR_EOF, {0, 16, emf::kEofRecordSize});
        auto at = [&](size_t offset, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        // These writes are by absolute offset into the space the constructor reserved, unlike
        // set32(), which counts from the open record.
        at(0, emf::EMR_HEADER);
        at(4, emf::header::kSize);
        at(emf::header::kBounds + 8, static_cast<uint32_t>(frameW));
        at(emf::header::kBounds + 12, static_cast<uint32_t>(frameH));
        // Same numbers as the bounds: a device unit and a frame unit are both a hundredth of a
        // millimetre, so no conversion is needed.
        at(emf::header::kFrame + 8, static_cast<uint32_t>(frameW));
        at(emf::header::kFrame + 12, static_cast<uint32_t>(frameH));
        at(emf::header::kSignatureAt, emf::kSignature);
        at(emf::header::kVersionAt, emf::kVersion);
        at(emf::header::kBytes, static_cast<uint32_t>(bytes_.size()));
        // records_ counts what went through end(), the end record included; the header was never
        // opened as a record and adds the one.
        at(emf::header::kRecords, records_ + 1);
        // A 16-bit field, written as two bytes because at() would also overwrite the two that
        // follow it.
        bytes_[emf::header::kHandles] = static_cast<uint8_t>(handles);
        bytes_[emf::header::kHandles + 1] = static_cast<uint8_t>(handles >> 8);
        at(emf::header::kDevicePixels, kDeviceUnits);
        at(emf::header::kDevicePixels + 4, kDeviceUnits);
        at(emf::header::kDeviceMillimetres, kDeviceMillimetres);
        at(emf::header::kDeviceMillimetres + 4, kDeviceMillimetres);
        at(emf::header::kDeviceMicrometres, kDeviceMillimetres * 1000);
        at(emf::header::kDeviceMicrometres + 4, kDeviceMillimetres * 1000);
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    // Offset of the open record's first byte; it stays at the last record until the next begin().
    size_t start_ = 0;
    uint32_t records_ = 0;
};

// What holds an index of the source's object table. Palettes and regions are "other": they take an
// index, as in the source, but get no enhanced object. "free" marks an index the next creation may
// take.
enum class Slot { free, pen, brush, font, other };

struct Window {
    // The extent of 1 by 1 doubles as "not set yet" when run() looks for the first window, and
    // keeps a divisor from being 0 by default.
    int32_t orgX = 0, orgY = 0, extX = 1, extY = 1;
};

// Windows-1252's characters 0x80 … 0x9F; the rest is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2014, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

constexpr uint8_t kShiftJisCharset = 128;
constexpr uint8_t kDefaultCharset = 1;

// The characters of the bytes in the font's character set, with the byte
// each starts at.
std::vector<std::pair<char16_t, size_t>> decodeText(const uint8_t* bytes, size_t n, uint8_t charset) {
    std::vector<std::pair<char16_t, size_t>> out;
    // The default character set is read as Japanese too, so its bytes from 0x81 up may pair or
    // become katakana and do not go to the Windows-1252 table first.
    const bool japanese = charset == kShiftJisCharset || charset == kDefaultCharset;
    for (size_t i = 0; i < n;) {
        const uint8_t b = bytes[i];
        // Lead bytes of code page 932. The check on i + 1 keeps the pair inside the text: a lead
        // byte that is the last one drops to the single-byte branches below.
        if (japanese && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < n) {
            char16_t wide[2]{};
            // Converted pair by pair, not as a whole string, so that each character's starting
            // byte stays known.
            const int got = MultiByteToWideChar(932, 0, reinterpret_cast<const char*>(bytes + i), 2, wide, 2);
            // Anything but exactly one UTF-16 unit, a failed conversion included, becomes the
            // replacement character. The pair still yields one entry, so the spacing of both bytes
            // has a character to go to.
            out.emplace_back(got == 1 ? wide[0] : char16_t(0xFFFD), i);
            i += 2;
            continue;
        }
        if (japanese && b >= 0xA1 && b <= 0xDF) {
            // The half-width katakana lie in the same order in both sets: 0xB1 is 16 past 0xA1 and
            // becomes U+FF71.
            out.emplace_back(static_cast<char16_t>(0xFF61 + (b - 0xA1)), i);
        } else {
            out.emplace_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<char16_t>(b), i);
        }
        ++i;
    }
    return out;
}

class Converter {
public:
    // Keeps the pointer without copying, so the bytes must outlive run().
    Converter(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Meant for one call per object: the builder's bytes are moved out at the end, and the slots
    // and the selected objects carry over from record to record.
    std::optional<std::vector<uint8_t>> run(const METAFILEPICT* picture);
    // What was left out, for the caller to collect after run(). It can hold entries even when
    // run() returns nothing.
    std::vector<std::string> notConverted;

private:
    const uint8_t* bytes_;
    size_t size_;
    EmfBuilder out_;
    // Index n here is object n of the source and handle n + 1 of the output, since handle 0 of an
    // enhanced metafile stands for the metafile itself.
    std::vector<Slot> slots_;
    // Runs parallel to slots_ and must keep the same length. Its entry means something for a font;
    // other kinds have 0.
    std::vector<uint8_t> fontCharset_;
    // Character set of the selected font. Enhanced text is UTF-16, so text() has to know how to
    // read the bytes at conversion time.
    uint8_t charset_ = 0;
    Window window_;
    // The part of the drawing state that the converter itself needs later. The rest is saved and
    // restored by whoever plays the records written for it.
    struct Saved {
        Window window;
        uint32_t pen, brush;
        uint8_t charset;
    };
    std::vector<Saved> saved_;
    // The pen and brush selected (enhanced-metafile handles), the stock
    // black pen and white brush until the records select their own.
    uint32_t pen_ = kStockBlackPen, brush_ = kStockWhiteBrush;
    // Size of the picture in hundredths of a millimetre. run() sets it before converting records;
    // deviceX() depends on it.
    int32_t frameW_ = 0, frameH_ = 0;

    // Takes the lowest free index, the rule by which the source's own records number their
    // objects: with 0 and 2 in use, the next creation gets 1. The source never states the index,
    // so each creation must come through here in order, even for kinds that are not converted.
    // Returns -1 when the table is full.
    int32_t createSlot(Slot kind, uint8_t charset = 0) {
        auto it = std::find(slots_.begin(), slots_.end(), Slot::free);
        if (it == slots_.end()) {
            // Keeps the highest handle at 0xFFFE and the handle count, one more than the slots,
            // within the header's 16 bits.
            if (slots_.size() >= 0xFFFE) return -1;
            slots_.push_back(Slot::free);
            fontCharset_.push_back(0);
            it = slots_.end() - 1;
        }
        *it = kind;
        const size_t index = static_cast<size_t>(it - slots_.begin());
        // Written for each kind, so that a reused index does not keep the character set of an
        // earlier font.
        fontCharset_[index] = charset;
        return static_cast<int32_t>(index);
    }
    // From window units to device units along x. With the origin at 100, an extent of 1000 and a
    // frame 5000 wide, x = 300 gives 200 * 5000 / 1000 = 1000. The product is taken in 64 bits and
    // the result clamped, and an extent of 0 divides by 1. A negative extent mirrors the result.
    int32_t deviceX(int32_t x) const {
        return static_cast<int32_t>(std::clamp<int64_t>(
            int64_t(x - int64_t(window_.orgX)) * frameW_ / (window_.extX ? window_.extX : 1), INT32_MIN, INT32_MAX));
    }
    // Writes origin and extent together from the tracked window, so each change to window_ is
    // followed by one call and the output cannot fall behind it.
    void writeWindow() {
        out_.record(kEmrSetWindowOrgEx, {uint32_t(window_.orgX), uint32_t(window_.orgY)});
        out_.record(kEmrSetWindowExtEx, {uint32_t(window_.extX), uint32_t(window_.extY)});
    }
    // Records store the sides in the reverse of the enhanced order, hence the offsets going down.
    // The cast through int32_t extends the sign: a left of -5 must become 0xFFFFFFFB, not
    // 0x0000FFFB.
    void box(uint32_t type, const Params& p) {
        // Bottom, right, top, left.
        out_.record(type, {uint32_t(int32_t(p.i16(6))), uint32_t(int32_t(p.i16(4))), uint32_t(int32_t(p.i16(2))),
                           uint32_t(int32_t(p.i16(0)))});
    }
    void points(uint32_t type, const Params& p);
    void polyPolygon(const Params& p);
    void text(const Params& p, bool extended);
    void bitmap(uint16_t function, const Params& p);
    bool convert(uint16_t function, const Params& p);
    std::optional<std::vector<uint8_t>> embeddedEnhanced();
};

void Converter::points(uint32_t type, const Params& p) {
    const uint16_t n = p.u16(0);
    // The count comes from the file and is compared with the bytes present before anything is
    // opened, so a record that is too short leaves no half-written one in the output.
    if (!p.has(2, size_t(n) * 4)) return;
    out_.begin(type);
    for (int i = 0; i < 4; ++i) out_.put32(0);  // bounds, not read back
    out_.put32(n);
    // Copied as they are: both formats store a point as 16-bit x, then 16-bit y, and the "16"
    // kinds of enhanced record take them without widening.
    out_.put(p.data + 2, size_t(n) * 4);
    out_.end();
}

// The parameters are the number of polygons, a 16-bit point count for each, then the points of all
// of them in a row. Two checks are needed: the counts must be present before they can be added up,
// and the sum tells how many points must follow. With counts 3 and 4 the points start at byte 6
// and take 28 bytes.
void Converter::polyPolygon(const Params& p) {
    const uint16_t polygons = p.u16(0);
    if (!p.has(2, size_t(polygons) * 2)) return;
    uint64_t total = 0;
    for (size_t i = 0; i < polygons; ++i) total += p.u16(2 + 2 * i);
    const size_t pointsAt = 2 + size_t(polygons) * 2;
    if (!p.has(pointsAt, total * 4)) return;
    out_.begin(kEmrPolyPolygon16);
    for (int i = 0; i < 4; ++i) out_.put32(0);
    out_.put32(polygons);
    out_.put32(static_cast<uint32_t>(total));
    // The counts widen to 32 bits here, so they go one at a time while the points can be copied as
    // a block.
    for (size_t i = 0; i < polygons; ++i) out_.put32(p.u16(2 + 2 * i));
    out_.put(p.data + pointsAt, total * 4);
    out_.end();
}

// Both text records end up as one wide text record. The plain form has its position after the
// string, the extended form before it, followed by an optional rectangle and, after the string,
// optional spacing. Too few bytes for the string, or none in it, writes nothing.
void Converter::text(const Params& p, bool extended) {
    int32_t x = 0, y = 0;
    size_t length = 0, stringAt = 0;
    uint16_t options = 0;
    if (extended) {
        y = p.i16(0);
        x = p.i16(2);
        length = p.u16(4);
        options = p.u16(6);
        // The rectangle, four 16-bit values, is there when one of these two options is set, and
        // moves the string 8 bytes on.
        stringAt = (options & (kTextOpaque | kTextClipped)) ? 16 : 8;
    } else {
        length = p.u16(0);
        stringAt = 2;
        // Strings are padded to an even length, so 5 characters put the position at 2 + 5 + 1 = 8.
        const size_t after = stringAt + length + (length & 1);
        y = p.i16(after);
        x = p.i16(after + 2);
        if (!p.has(after, 4)) return;
    }
    if (length == 0 || !p.has(stringAt, length)) return;
    const std::vector<std::pair<char16_t, size_t>> chars = decodeText(p.data + stringAt, length, charset_);
    const size_t dxAt = stringAt + length + (length & 1);
    // The spacing is optional and has no flag of its own; it is taken as present when a 16-bit
    // value for each byte fits behind the string.
    const bool spacing = extended && p.has(dxAt, length * 2);
    std::vector<int32_t> dx;
    int64_t width = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        int32_t d = 0;
        if (spacing) {
            // A character's advance is the sum over its bytes, up to where the next one starts or
            // the string ends. A two-byte character with 12 and 0 advances 12, so the text keeps
            // its total width although it has fewer characters than bytes.
            const size_t endByte = i + 1 < chars.size() ? chars[i + 1].second : length;
            for (size_t b = chars[i].second; b < endByte; ++b) d += p.i16(dxAt + 2 * b);
        }
        dx.push_back(d);
        width += d;
    }
    // The horizontal bounds come from the start and the summed advances; the end is clamped to the
    // 16-bit range of source coordinates first. Without spacing, both edges are the same.
    const int32_t left = deviceX(x),
                  right = deviceX(static_cast<int32_t>(std::clamp<int64_t>(x + width, INT16_MIN, INT16_MAX)));
    out_.begin(emf::EMR_EXTTEXTOUTW);
    // Sorted, because a negative window extent or negative spacing puts the end to the left of the
    // start.
    out_.put32(static_cast<uint32_t>(std::min(left, right)));
    out_.put32(0);
    out_.put32(static_cast<uint32_t>(std::max(left, right)));
    out_.put32(0);
    out_.put32(1);  // compatible graphics mode
    out_.put32(0);
    out_.put32(0);
    out_.put32(static_cast<uint32_t>(x));
    out_.put32(static_cast<uint32_t>(y));
    out_.put32(static_cast<uint32_t>(chars.size()));
    out_.put32(emf::kTextHeadSize);
    // The rectangle is not carried over and is written as zeros below, so the two options that
    // refer to it have to go as well; a reader would otherwise fill or clip to an empty rectangle.
    out_.put32(options & ~uint32_t(kTextOpaque | kTextClipped));
    for (int i = 0; i < 4; ++i) out_.put32(0);
    // The offset of the spacing depends on the padded length of the string, so a 0 holds its place
    // until the string is written.
    const size_t dxOffsetAt = out_.offset();
    out_.put32(0);
    for (const auto& c : chars) out_.put16(c.first);
    out_.pad();
    // Has to follow pad(): the 32-bit advances start on a multiple of four, and an odd number of
    // characters leaves two filler bytes in between.
    out_.set32(dxOffsetAt, static_cast<uint32_t>(out_.offset()));
    // One advance per character, 0 for each when the record had no spacing.
    for (const int32_t d : dx) out_.put32(static_cast<uint32_t>(d));
    out_.end();
}

// The DIB forms of bitmap records as one StretchDIBits each.
void Converter::bitmap(uint16_t function, const Params& p) {
    int32_t xSrc = 0, ySrc = 0, wSrc = 0, hSrc = 0, xDst = 0, yDst = 0, wDst = 0, hDst = 0;
    uint32_t rop = 0, usage = 0;
    size_t dibAt = 0;
    switch (function) {
        case kStretchDib:
            rop = p.u32(0), usage = p.u16(4);
            hSrc = p.i16(6), wSrc = p.i16(8), ySrc = p.i16(10), xSrc = p.i16(12);
            hDst = p.i16(14), wDst = p.i16(16), yDst = p.i16(18), xDst = p.i16(20);
            dibAt = 22;
            break;
        case kDibStretchBlt:
            rop = p.u32(0);
            hSrc = p.i16(4), wSrc = p.i16(6), ySrc = p.i16(8), xSrc = p.i16(10);
            hDst = p.i16(12), wDst = p.i16(14), yDst = p.i16(16), xDst = p.i16(18);
            dibAt = 20;
            break;
        case kDibBitBlt:
            rop = p.u32(0);
            ySrc = p.i16(4), xSrc = p.i16(6), hDst = p.i16(8), wDst = p.i16(10), yDst = p.i16(12), xDst = p.i16(14);
            // This record has one size, used for source and destination alike: it copies without
            // stretching.
            wSrc = wDst, hSrc = hDst;
            dibAt = 16;
            break;
        case kSetDibToDev:
            usage = p.u16(0);
            ySrc = p.i16(6), xSrc = p.i16(8), hDst = p.i16(10), wDst = p.i16(12), yDst = p.i16(14), xDst = p.i16(16);
            wSrc = wDst, hSrc = hDst;
            dibAt = 18;
            break;
        default: return;
    }
    // 40 bytes is the smallest header read here, and the fields below lie within it. It also drops
    // the form of the record that has no bitmap at all.
    if (!p.has(dibAt, 40)) return;
    const uint32_t headerSize = p.u32(dibAt);
    // Older, shorter headers have their fields elsewhere, so they are refused and noted here;
    // convert() returns true for bitmaps and would not report them.
    if (headerSize < 40 || !p.has(dibAt, headerSize)) {
        notConverted.push_back(functionName(function) + " (bitmap header of " + std::to_string(headerSize) + " bytes)");
        return;
    }
    const uint16_t bitCount = p.u16(dibAt + 14);
    const uint32_t compression = p.u32(dibAt + 16);
    const uint32_t used = p.u32(dibAt + 32);
    // A count of 0 in the header means the full table for up to 8 bits a pixel: 16 entries for 4
    // bits, 256 for 8. Deeper bitmaps then have no table.
    uint64_t colours = used ? used : bitCount <= 8 ? (uint64_t(1) << bitCount) : 0;
    // Entries are 16-bit palette indices when usage is 1 and four-byte colours otherwise. A 4-bit
    // bitmap has 16 * 4 = 64 bytes of table, or 32 with indices. The count comes from the file, so
    // the product is kept in 64 bits.
    uint64_t table = colours * (usage == 1 ? 2 : 4);
    // Larger headers contain the masks, so they are already in headerSize.
    if (compression == 3 && headerSize == 40) table += 12;  // the three masks
    const uint64_t infoSize = headerSize + table;
    if (!p.has(dibAt, infoSize)) return;
    // The pixels are whatever follows the table to the end of the record; their number is not
    // checked against the bitmap's width and height.
    const uint64_t bitsSize = p.size - dibAt - infoSize;
    // The pixels start on a multiple of four. An index table of 3 entries gives 40 + 6 = 46 bytes,
    // padded to 48. This must match what pad() adds below, or the offset written for the bits
    // points beside them.
    const uint32_t infoPadded = static_cast<uint32_t>((infoSize + 3) & ~uint64_t(3));
    out_.begin(emf::EMR_STRETCHDIBITS);
    for (int i = 0; i < 4; ++i) out_.put32(0);
    for (const int32_t v : {xDst, yDst, xSrc, ySrc, wSrc, hSrc}) out_.put32(static_cast<uint32_t>(v));
    out_.put32(emf::kStretchDIBitsHeadSize);
    out_.put32(static_cast<uint32_t>(infoSize));
    out_.put32(emf::kStretchDIBitsHeadSize + infoPadded);
    out_.put32(static_cast<uint32_t>(bitsSize));
    out_.put32(usage);
    out_.put32(rop);
    out_.put32(static_cast<uint32_t>(wDst));
    out_.put32(static_cast<uint32_t>(hDst));
    // Header, masks and colour table lie together in the source and are copied in one go.
    out_.put(p.data + dibAt, infoSize);
    out_.pad();
    out_.put(p.data + dibAt + infoSize, bitsSize);
    out_.end();
}

// Writes what one record becomes and updates the state later records rely on: window, slots, pen,
// brush and character set. False means the record should be reported as not converted. True covers
// converted records and also those dropped for bad parameters or a full table. Missing parameters
// read as 0.
bool Converter::convert(uint16_t function, const Params& p) {
    switch (function) {
        case kSaveDC:
            // The cap keeps a file made of saves from growing this list without end.
            if (saved_.size() < 4096) saved_.push_back(Saved{window_, pen_, brush_, charset_});
            out_.record(emf::EMR_SAVEDC, {});
            return true;
        case kRestoreDC:
            // A restore with nothing saved leaves the tracked state alone.
            if (!saved_.empty()) {
                window_ = saved_.back().window, pen_ = saved_.back().pen, brush_ = saved_.back().brush;
                charset_ = saved_.back().charset;
                saved_.pop_back();
            }
            out_.record(emf::EMR_RESTOREDC, {uint32_t(-1)});
            return true;
        case kSetBkMode: out_.record(emf::EMR_SETBKMODE, {p.u16(0)}); return true;
        case kSetPolyFillMode: out_.record(emf::EMR_SETPOLYFILLMODE, {p.u16(0)}); return true;
        case kSetTextAlign: out_.record(emf::EMR_SETTEXTALIGN, {p.u16(0)}); return true;
        case kSetTextColor: out_.record(emf::EMR_SETTEXTCOLOR, {p.u32(0)}); return true;
        case kSetBkColor: out_.record(kEmrSetBkColor, {p.u32(0)}); return true;
        case kSetWindowOrg:
            window_.orgY = p.i16(0), window_.orgX = p.i16(2);
            writeWindow();
            return true;
        case kSetWindowExt:
            window_.extY = p.i16(0), window_.extX = p.i16(2);
            writeWindow();
            return true;
        case kOffsetWindowOrg:
            window_.orgY += p.i16(0), window_.orgX += p.i16(2);
            writeWindow();
            return true;
        case kScaleWindowExt: {
            // yDenom, yNum, xDenom, xNum.
            const int16_t yd = p.i16(0), yn = p.i16(2), xd = p.i16(4), xn = p.i16(6);
            // Both divisors come from the file, and a 0 in either leaves the whole window as it
            // was. With an extent of 1000, a numerator of 1 and a divisor of 2, the extent becomes
            // 500.
            if (xd && yd) {
                window_.extX = static_cast<int32_t>(int64_t(window_.extX) * xn / xd);
                window_.extY = static_cast<int32_t>(int64_t(window_.extY) * yn / yd);
                writeWindow();
            }
            return true;
        }
        case kMoveTo:
            // The source has y before x and the enhanced record x before y, so the two are swapped
            // here and in the line below.
            out_.record(emf::EMR_MOVETOEX, {uint32_t(int32_t(p.i16(2))), uint32_t(int32_t(p.i16(0)))});
            return true;
        case kLineTo:
            out_.record(emf::EMR_LINETO, {uint32_t(int32_t(p.i16(2))), uint32_t(int32_t(p.i16(0)))});
            return true;
        case kRectangle: box(emf::EMR_RECTANGLE, p); return true;
        case kEllipse: box(kEmrEllipse, p); return true;
        case kIntersectClipRect: box(kEmrIntersectClipRect, p); return true;
        case kRoundRect:
            // Height, width, then the box.
            out_.record(kEmrRoundRect,
                        {uint32_t(int32_t(p.i16(10))), uint32_t(int32_t(p.i16(8))), uint32_t(int32_t(p.i16(6))),
                         uint32_t(int32_t(p.i16(4))), uint32_t(int32_t(p.i16(2))), uint32_t(int32_t(p.i16(0)))});
            return true;
        case kArc:
        case kPie:
        case kChord: {
            // End point, start point, then the box, each y before x.
            const uint32_t type = function == kArc ? kEmrArc : function == kPie ? kEmrPie : kEmrChord;
            // The source order is the exact reverse of the enhanced one, so reading offsets 14
            // down to 0 gives box, start and end with x before y.
            auto v = [&](size_t at) { return uint32_t(int32_t(p.i16(at))); };
            out_.record(type, {v(14), v(12), v(10), v(8), v(6), v(4), v(2), v(0)});
            return true;
        }
        case kPolygon: points(kEmrPolygon16, p); return true;
        case kPolyline: points(kEmrPolyline16, p); return true;
        case kPolyPolygon: polyPolygon(p); return true;
        case kTextOut: text(p, false); return true;
        case kExtTextOut: text(p, true); return true;
        case kCreatePenIndirect: {
            const int32_t slot = createSlot(Slot::pen);
            if (slot < 0) return true;
            // Style, width (x, y), colour.
            out_.record(emf::EMR_CREATEPEN, {uint32_t(slot + 1), p.u16(0), uint32_t(int32_t(p.i16(2))),
                                             uint32_t(int32_t(p.i16(4))), p.u32(6)});
            return true;
        }
        case kCreateBrushIndirect: {
            const int32_t slot = createSlot(Slot::brush);
            if (slot < 0) return true;
            out_.record(emf::EMR_CREATEBRUSHINDIRECT, {uint32_t(slot + 1), p.u16(0), p.u32(2), p.u16(6)});
            return true;
        }
        case kDibCreatePatternBrush:
        case kCreatePatternBrush: {
            const int32_t slot = createSlot(Slot::brush);
            if (slot < 0) return true;
            // No bitmap goes with this brush: its offsets and sizes are 0. The handle is still
            // created, so that later records selecting or deleting this slot refer to a brush.
            out_.record(kEmrCreateDibPatternBrushPt, {uint32_t(slot + 1), 0, 0, 0, 0, 0});
            return true;
        }
        case kCreateFontIndirect: {
            // Needed before the slot is made, because text drawn with this font, and its face name
            // below, are decoded by it.
            const uint8_t charset = p.has(13, 1) ? p.data[13] : 0;
            const int32_t slot = createSlot(Slot::font, charset);
            if (slot < 0) return true;
            out_.begin(emf::EMR_EXTCREATEFONTINDIRECTW);
            out_.put32(uint32_t(slot + 1));
            // Height, width, escapement, orientation and weight widen from 16 to 32 bits; height
            // is often negative, so the sign has to be kept.
            for (size_t at = 0; at < 10; at += 2) out_.put32(uint32_t(int32_t(p.i16(at))));
            // The eight single-byte fields from italic to pitch are the same in both formats and
            // are copied as bytes.
            for (size_t at = 10; at < 18; ++at) {
                const uint8_t b = p.has(at, 1) ? p.data[at] : 0;
                out_.put(&b, 1);
            }
            // The face name, up to its end or the record's.
            size_t faceLength = 0;
            while (faceLength < 32 && p.has(18 + faceLength, 1) && p.data[18 + faceLength]) ++faceLength;
            // The min keeps the pointer inside the record when it ends before the name; faceLength
            // is 0 then and nothing is read.
            const std::vector<std::pair<char16_t, size_t>> face =
                decodeText(p.data + std::min<size_t>(18, p.size), faceLength, charset);
            // The field has 32 characters, and the last one is kept 0 so that the name is
            // terminated even when the source fills all its bytes.
            for (size_t i = 0; i < 32; ++i) out_.put16(i < face.size() && i < 31 ? face[i].first : 0);
            // The full name, style, script and design vector, left blank.
            out_.zeros(emf::kFontRecordSize - out_.offset());
            out_.end();
            return true;
        }
        case kCreatePalette:
        // Takes the index without writing a record. Otherwise a pen created after a palette would
        // get index 0 here while the source selects it as 1.
        case kCreateRegion: createSlot(Slot::other); return true;
        case kSelectObject: {
            const uint16_t slot = p.u16(0);
            // An index out of range, deleted, or held by a palette or region has no enhanced
            // object, so selecting it writes nothing.
            if (slot >= slots_.size() || slots_[slot] == Slot::free || slots_[slot] == Slot::other) return true;
            if (slots_[slot] == Slot::font) charset_ = fontCharset_[slot];
            // Remembered because kPatBlt swaps pen and brush for a moment and has to select these
            // again.
            if (slots_[slot] == Slot::pen) pen_ = uint32_t(slot) + 1;
            if (slots_[slot] == Slot::brush) brush_ = uint32_t(slot) + 1;
            out_.record(emf::EMR_SELECTOBJECT, {uint32_t(slot) + 1});
            return true;
        }
        case kPatBlt: {
            // Raster operation, height, width, top, left: a rectangle of
            // the brush (or black, or white) without an outline.
            const uint32_t rop = p.u32(0);
            if (rop != kPatCopy && rop != kBlackness && rop != kWhiteness) return false;
            const int32_t h = p.i16(4), w = p.i16(6), y = p.i16(8), x = p.i16(10);
            // The outline is taken away first, and the selected pen and brush are put back after
            // the rectangle, so records that follow see what the source selected.
            out_.record(emf::EMR_SELECTOBJECT, {kStockNullPen});
            if (rop != kPatCopy)
                out_.record(emf::EMR_SELECTOBJECT, {rop == kBlackness ? kStockBlackBrush : kStockWhiteBrush});
            out_.record(emf::EMR_RECTANGLE, {uint32_t(x), uint32_t(y), uint32_t(x + w), uint32_t(y + h)});
            out_.record(emf::EMR_SELECTOBJECT, {pen_});
            // A pattern copy paints with the selected brush and did not replace it, so there is
            // nothing to put back.
            if (rop != kPatCopy) out_.record(emf::EMR_SELECTOBJECT, {brush_});
            return true;
        }
        case kDeleteObject: {
            const uint16_t slot = p.u16(0);
            if (slot >= slots_.size() || slots_[slot] == Slot::free) return true;
            // Palettes and regions got no enhanced object, so they have none to delete; their
            // index still becomes free for the next creation.
            if (slots_[slot] != Slot::other) out_.record(emf::EMR_DELETEOBJECT, {uint32_t(slot) + 1});
            slots_[slot] = Slot::free;
            return true;
        }
        case kStretchDib:
        case kDibStretchBlt:
        case kDibBitBlt:
        case kSetDibToDev: bitmap(function, p); return true;
        default: return changesNothingDrawn(function);
    }
}

// A whole enhanced metafile some converters keep in comment escapes beside
// the records they made of it: where it is complete, it is the picture as
// it was drawn.
std::optional<std::vector<uint8_t>> Converter::embeddedEnhanced() {
    // Collects the pieces in file order; each states its own size and the size of the whole.
    std::vector<uint8_t> emfBytes;
    uint32_t expected = 0;
    // Walks the records as run() does: sizes count 16-bit words and include the six bytes of size
    // and function. A size field of 5 is 10 bytes, leaving 4 of parameters.
    for (size_t at = 18; at + 6 <= size_;) {
        const uint64_t recordBytes =
            uint64_t(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 | uint32_t(bytes_[at + 3]) << 24) * 2;
        const uint16_t function = static_cast<uint16_t>(bytes_[at + 4] | bytes_[at + 5] << 8);
        // A size below 6 would not cover the record's own start, and 0 would keep the loop on the
        // same record for ever.
        if (recordBytes < 6 || recordBytes > size_ - at) break;
        if (function == kEof) break;
        const Params p{bytes_ + at + 6, static_cast<size_t>(recordBytes - 6)};
        // Escape function, byte count, then the comment: identifier, type,
        // version, checksum, flags, record count, this piece's size, the
        // bytes left, the whole size, then the piece.
        if (function == kEscape && p.u16(0) == kEscapeComment && p.u32(4) == kCommentWmfc &&
            p.u32(8) == kCommentEnhancedMetafile) {
            const uint32_t piece = p.u32(26), whole = p.u32(34);
            // Returning nothing is not an error here: run() goes on to convert the ordinary
            // records instead.
            if (!p.has(38, piece) || whole > kMaxConvertedBytes) return std::nullopt;
            if (emfBytes.empty()) expected = whole;
            // The pieces must agree on the whole size; a different one suggests pieces of
            // different pictures.
            if (whole != expected) return std::nullopt;
            emfBytes.insert(emfBytes.end(), p.data + 38, p.data + 38 + piece);
            if (emfBytes.size() > expected) return std::nullopt;
        }
        at += static_cast<size_t>(recordBytes);
    }
    // Fewer bytes than announced means pieces are missing. Without any comment the buffer is
    // empty, which this rejects as well.
    if (emfBytes.size() < emf::header::kSize || emfBytes.size() != expected) return std::nullopt;
    const Params head{emfBytes.data(), emfBytes.size()};
    // The header's own signature and byte count must fit the joined pieces before they stand in
    // for the records.
    if (head.u32(0) != emf::EMR_HEADER || head.u32(emf::header::kSignatureAt) != emf::kSignature ||
        head.u32(emf::header::kBytes) != emfBytes.size())
        return std::nullopt;
    return emfBytes;
}

std::optional<std::vector<uint8_t>> Converter::run(const METAFILEPICT* picture) {
    // Type (memory or disk), header size in words (9), version, size in
    // words, objects, largest record, no parameters.
    if (size_ < 18) return std::nullopt;
    // The records start right behind this header, at byte 18, where the walks through the file
    // begin.
    const Params header{bytes_, 18};
    if ((header.u16(0) != 1 && header.u16(0) != 2) || header.u16(2) != 9) return std::nullopt;
    // Tried first: when it succeeds no record is converted and notConverted stays empty.
    if (std::optional<std::vector<uint8_t>> embedded = embeddedEnhanced()) return embedded;

    // The window the picture is drawn in: the first one the records set.
    std::optional<Window> first;
    // The first origin wins, and so does the first extent with both sides nonzero, whichever
    // record comes first. This pass is needed because the frame must be settled before any record
    // is converted.
    bool orgSeen = false;
    for (size_t at = 18; at + 6 <= size_;) {
        const uint64_t recordBytes =
            uint64_t(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 | uint32_t(bytes_[at + 3]) << 24) * 2;
        const uint16_t function = static_cast<uint16_t>(bytes_[at + 4] | bytes_[at + 5] << 8);
        // Stops without a note; the converting pass meets the same record and reports it there.
        if (recordBytes < 6 || recordBytes > size_ - at || function == kEof) break;
        const Params p{bytes_ + at + 6, static_cast<size_t>(recordBytes - 6)};
        if (function == kSetWindowOrg && !orgSeen) {
            if (!first) first = Window{};
            first->orgY = p.i16(0), first->orgX = p.i16(2);
            orgSeen = true;
        }
        if (function == kSetWindowExt) {
            const int16_t y = p.i16(0), x = p.i16(2);
            if (!first) first = Window{};
            if (x && y && first->extX == 1 && first->extY == 1) first->extX = x, first->extY = y;
        }
        at += static_cast<size_t>(recordBytes);
    }
    const bool pictureSize = picture && picture->xExt > 0 && picture->yExt > 0;
    // No usable extent: the window falls back to the picture's own size with its origin at 0,
    // dropping an origin the records may have set. Without a size either, nothing tells how large
    // the picture is.
    if (!first || first->extX == 0 || first->extY == 0 || (first->extX == 1 && first->extY == 1)) {
        if (!pictureSize) return std::nullopt;
        first = Window{0, 0, picture->xExt, picture->yExt};
    }
    window_ = *first;
    // Without a size of its own, a window unit is a pixel at 96 per inch.
    const int64_t w = pictureSize ? picture->xExt : std::abs(int64_t(window_.extX)) * 2540 / 96;
    const int64_t h = pictureSize ? picture->yExt : std::abs(int64_t(window_.extY)) * 2540 / 96;
    // The upper limit is 10000000 hundredths of a millimetre, 100 metres a side; it also keeps the
    // casts to 32 bits in range.
    if (w <= 0 || h <= 0 || w > kDeviceUnits * 100 || h > kDeviceUnits * 100) return std::nullopt;
    frameW_ = static_cast<int32_t>(w), frameH_ = static_cast<int32_t>(h);

    slots_.assign(std::min<size_t>(header.u16(12), 0xFFFE), Slot::free);
    fontCharset_.assign(slots_.size(), 0);
    // The mode comes before the extents because the fixed mapping modes ignore extents that are
    // set. The viewport is the whole frame, so window units map onto hundredths of a millimetre.
    out_.record(kEmrSetMapMode, {kMapAnisotropic});
    out_.record(kEmrSetViewportOrgEx, {0, 0});
    out_.record(kEmrSetViewportExtEx, {uint32_t(frameW_), uint32_t(frameH_)});
    // Gives the output a window even when the source sets none; window records met below replace
    // it.
    writeWindow();
    for (size_t at = 18; at + 6 <= size_;) {
        const uint64_t recordBytes =
            uint64_t(bytes_[at] | bytes_[at + 1] << 8 | bytes_[at + 2] << 16 | uint32_t(bytes_[at + 3]) << 24) * 2;
        const uint16_t function = static_cast<uint16_t>(bytes_[at + 4] | bytes_[at + 5] << 8);
        if (recordBytes < 6 || recordBytes > size_ - at) {
            // What was converted up to here is kept, and finish() still closes it as a whole
            // metafile.
            notConverted.push_back("a record past the end of the metafile");
            break;
        }
        if (function == kEof) break;
        const Params p{bytes_ + at + 6, static_cast<size_t>(recordBytes - 6)};
        if (!convert(function, p)) {
            // Each name is listed once, however often its record occurs.
            const std::string name = functionName(function);
            if (std::find(notConverted.begin(), notConverted.end(), name) == notConverted.end())
                notConverted.push_back(name);
        }
        // Unlike a damaged record, output that grows too large fails the whole conversion.
        if (out_.full()) return std::nullopt;
        at += static_cast<size_t>(recordBytes);
    }
    // One more than the slots, for handle 0.
    return out_.finish(frameW_, frameH_, static_cast<uint16_t>(std::min<size_t>(slots_.size() + 1, 0xFFFF)));
}

// Filled by the last conversion on this thread and kept until the next one there.
thread_local std::vector<std::string> lastNotConverted;

}  // namespace

// The device context is not used: the size comes from the picture or the records. The caller owns
// the handle returned, as with the Windows function of this name. On failure the result is null
// with the last error set.
HENHMETAFILE SetWinMetaFileBits(UINT size, const BYTE* bits, HDC, const METAFILEPICT* picture) {
    // Cleared before the checks, so that a refused call does not leave the list of an earlier one
    // behind.
    lastNotConverted.clear();
    if (!requireUIThread()) return nullptr;
    if (!bits || size < 18) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Converter converter(bits, size);
    std::optional<std::vector<uint8_t>> converted = converter.run(picture);
    // Taken before the result is looked at, so the list is there for a failed conversion too.
    lastNotConverted = std::move(converter.notConverted);
    if (!converted) {
        setLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return SetEnhMetaFileBits(static_cast<UINT>(converted->size()), converted->data());
}

namespace platform {

// Returns a copy of the calling thread's list, so it has to be asked on the thread that converted.
// It is empty when nothing was left out or when an embedded enhanced metafile was used.
std::vector<std::string> winMetaFileRecordsNotConverted() { return lastNotConverted; }

}  // namespace platform
