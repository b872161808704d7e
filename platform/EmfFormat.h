#pragma once
// The enhanced metafile format as files and the clipboard carry it: record
// type numbers, the layout of the header record and the fixed sizes of the
// records this program writes. Every field is little-endian; every record
// starts with its type and its size in bytes (a multiple of 4), and the
// record sizes add up to the header's byte count. Shared by the writer and
// anything that reads metafiles back.

#include <cstdint>

namespace emf {

// Record types.
inline constexpr uint32_t EMR_HEADER = 1;
inline constexpr uint32_t EMR_POLYBEZIERTO = 5;
inline constexpr uint32_t EMR_EOF = 14;
inline constexpr uint32_t EMR_SETBKMODE = 18;
inline constexpr uint32_t EMR_SETPOLYFILLMODE = 19;
inline constexpr uint32_t EMR_SETTEXTALIGN = 22;
inline constexpr uint32_t EMR_SETTEXTCOLOR = 24;
inline constexpr uint32_t EMR_MOVETOEX = 27;
inline constexpr uint32_t EMR_SAVEDC = 33;
inline constexpr uint32_t EMR_RESTOREDC = 34;
inline constexpr uint32_t EMR_SETWORLDTRANSFORM = 35;
inline constexpr uint32_t EMR_MODIFYWORLDTRANSFORM = 36;
inline constexpr uint32_t EMR_SELECTOBJECT = 37;
inline constexpr uint32_t EMR_CREATEPEN = 38;
inline constexpr uint32_t EMR_CREATEBRUSHINDIRECT = 39;
inline constexpr uint32_t EMR_DELETEOBJECT = 40;
inline constexpr uint32_t EMR_RECTANGLE = 43;
inline constexpr uint32_t EMR_LINETO = 54;
inline constexpr uint32_t EMR_BEGINPATH = 59;
inline constexpr uint32_t EMR_ENDPATH = 60;
inline constexpr uint32_t EMR_CLOSEFIGURE = 61;
inline constexpr uint32_t EMR_FILLPATH = 62;
inline constexpr uint32_t EMR_STROKEANDFILLPATH = 63;
inline constexpr uint32_t EMR_STROKEPATH = 64;
inline constexpr uint32_t EMR_SELECTCLIPPATH = 67;
inline constexpr uint32_t EMR_STRETCHDIBITS = 81;
inline constexpr uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
inline constexpr uint32_t EMR_EXTTEXTOUTW = 84;
inline constexpr uint32_t EMR_EXTCREATEPEN = 95;
inline constexpr uint32_t EMR_ALPHABLEND = 114;

// " EMF" as the header's dSignature reads it.
inline constexpr uint32_t kSignature = 0x464D4520;
inline constexpr uint32_t kVersion = 0x00010000;

// A stock object is selected by its index with this bit set, not by a slot
// of the handle table.
inline constexpr uint32_t kStockObjectBit = 0x80000000;

// The header record with both extensions (pixel format and micrometres).
namespace header {
inline constexpr uint32_t kBounds = 8;         // RECTL, device units, inclusive
inline constexpr uint32_t kFrame = 24;         // RECTL, 0.01 mm, inclusive
inline constexpr uint32_t kSignatureAt = 40;
inline constexpr uint32_t kVersionAt = 44;
inline constexpr uint32_t kBytes = 48;         // the whole metafile
inline constexpr uint32_t kRecords = 52;       // records, the header and EOF included
inline constexpr uint32_t kHandles = 56;       // uint16: handle table entries, slot 0 included
inline constexpr uint32_t kReserved = 58;      // uint16, 0
inline constexpr uint32_t kDescriptionChars = 60;
inline constexpr uint32_t kDescriptionOffset = 64;
inline constexpr uint32_t kPaletteEntries = 68;
inline constexpr uint32_t kDevicePixels = 72;  // SIZEL of the reference device
inline constexpr uint32_t kDeviceMillimetres = 80;
inline constexpr uint32_t kPixelFormatBytes = 88;
inline constexpr uint32_t kPixelFormatOffset = 92;
inline constexpr uint32_t kOpenGL = 96;
inline constexpr uint32_t kDeviceMicrometres = 100;
inline constexpr uint32_t kSize = 108;
}  // namespace header

// Fixed record sizes (variable parts follow where noted).
inline constexpr uint32_t kPointRecordSize = 16;        // MOVETOEX, LINETO
inline constexpr uint32_t kPolyBezierToHeadSize = 28;   // + 8 per point
inline constexpr uint32_t kBoundsRecordSize = 24;       // FILLPATH, STROKEPATH, STROKEANDFILLPATH
inline constexpr uint32_t kTransformRecordSize = 32;    // SETWORLDTRANSFORM
inline constexpr uint32_t kModifyTransformRecordSize = 36;
inline constexpr uint32_t kBrushRecordSize = 24;        // CREATEBRUSHINDIRECT
inline constexpr uint32_t kPenRecordSize = 28;          // CREATEPEN
inline constexpr uint32_t kRectangleRecordSize = 24;    // RECTANGLE
inline constexpr uint32_t kExtPenHeadSize = 52;         // EXTCREATEPEN, + 4 per dash entry
// EXTCREATEFONTINDIRECTW: slot, LOGFONTW (92 bytes), full name (64 UTF-16
// units), style and script (32 each), then a design vector: its signature
// and an axis count of 0.
inline constexpr uint32_t kFontRecordSize = 368;
inline constexpr uint32_t kFontNamesBytes = 256;
inline constexpr uint32_t kDesignVectorSignature = 0x08007664;
inline constexpr uint32_t kTextHeadSize = 76;           // EXTTEXTOUTW up to its string
inline constexpr uint32_t kStretchDIBitsHeadSize = 80;  // + BITMAPINFOHEADER, colour table or masks, bits
inline constexpr uint32_t kAlphaBlendHeadSize = 108;    // + BITMAPINFOHEADER + bits
inline constexpr uint32_t kEofRecordSize = 20;

}  // namespace emf
