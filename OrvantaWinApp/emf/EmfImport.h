#pragma once
// Enhanced metafiles (from the clipboard) turned into layout objects: the
// import entry that walks the records twice and places the result, the
// process-wide import state every record handler shares (coordinate mapping,
// graphics state with its save stack, the pen, brush and font tables, the
// path under construction), and the handlers of the drawing, text and
// bitmap records. Records come from other programs: every field is read
// inside its record, counts and offsets with 64-bit arithmetic, and a record
// that does not fit is skipped; nothing here fails abruptly. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "geometry2d/CoreGraphics.h"
#include "platform/Win32.h"

// One metafile record, type and size included.
using EmfRecordBytes = std::span<const uint8_t>;

enum class EmfObjKind { pen, brush, font };

struct EmfPenInfo {
    double widthLogical = 1.0;
    std::string colorHex = "#000000";
    int32_t style = 0;
    bool operator==(const EmfPenInfo&) const = default;
};

struct EmfBrushInfo {
    std::string colorHex = "transparent";
    int32_t style = 0;
    bool operator==(const EmfBrushInfo&) const = default;
};

struct EmfFontInfo {
    double heightLogical = -12.0;
    int32_t weight = 400;
    bool italic = false;
    int32_t escapementTenthDeg = 0;
    std::string faceName = "Arial";
    bool operator==(const EmfFontInfo&) const = default;
};

struct EmfTriVertex {
    double x = 0;
    double y = 0;
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const EmfTriVertex&) const = default;
};

// The clip rectangle, design pixels.
struct EmfClipRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool operator==(const EmfClipRect&) const = default;
};

struct EmfGdiState {
    XFORM xform{};
    int32_t windowOrgX = 0;
    int32_t windowOrgY = 0;
    int32_t windowExtX = 1;
    int32_t windowExtY = 1;
    int32_t viewportOrgX = 0;
    int32_t viewportOrgY = 0;
    int32_t viewportExtX = 1;
    int32_t viewportExtY = 1;
    std::optional<uint32_t> penObj;
    std::optional<uint32_t> brushObj;
    std::optional<uint32_t> fontObj;
    uint32_t textColor = 0;
    uint32_t textAlign = 0;
    std::optional<EmfClipRect> clipRect;
    double curX = 0;
    double curY = 0;
};

// The state of one import, shared by every record handler.
struct EmfImportContext {
    std::vector<Annotation> annots;
    std::map<uint32_t, EmfPenInfo> pens;
    std::map<uint32_t, EmfBrushInfo> brushes;
    std::map<uint32_t, EmfFontInfo> fonts;
    std::map<uint32_t, EmfObjKind> objKind;
    std::vector<EmfGdiState> stack;
    EmfGdiState state;
    std::optional<double> lastTextRight;
    std::vector<uint32_t> seenRecordTypes;
    bool pathExplicitlyClosed = false;
    double designPxPerDeviceX = 1.0;
    double designPxPerDeviceY = 1.0;
    bool buildingPath = false;
    std::vector<BezierCmd2> pathCmds;
    double zCounter = 0;

    // The process-wide context, created on first use.
    static EmfImportContext& shared();
    // Replaces it with a fresh one (each import starts so).
    static void reset();
};

// ----- Metafile comments (EMF+) -----

struct EmfPlusBrush {
    std::optional<std::string> fillColor;
    std::optional<Gradient> gradient;
    std::optional<double> alpha;  // 0 … 1, absent when opaque
};

struct EmfPlusPath {
    std::vector<BezierCmd2> commands;  // design pixels
};

struct EmfPlusPen {
    std::optional<std::string> color;
    std::optional<Gradient> gradient;
    std::optional<double> alpha;
    double width = 1.0;  // world units, as stored
    std::optional<std::string> dash;
};

struct EmfPlusImage {
    std::vector<uint8_t> data;  // a whole PNG, JPEG or GIF file
    std::string mime;
};

struct EmfPlusFont {
    double sizeEm = 12.0;
    bool bold = false;
    bool italic = false;
    std::string family;
};

using EmfPlusObjectValue = std::variant<EmfPlusBrush, EmfPlusPath, EmfPlusPen, EmfPlusImage, EmfPlusFont>;

// An object whose bytes come in several Object records.
struct EmfPlusPendingObject {
    uint8_t type = 0;
    uint32_t totalSize = 0;
    std::vector<uint8_t> bytes;
};

// m11, m12, m21, m22, dx, dy in the row-vector convention.
struct EmfPlusMatrix {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    bool operator==(const EmfPlusMatrix&) const = default;
};

// The metafile comments' interpretation state, one for the process.
struct EmfPlusState {
    std::map<uint8_t, EmfPlusObjectValue> objects;
    std::map<uint8_t, EmfPlusPendingObject> pendingObjects;
    EmfPlusMatrix worldTransform;
    std::vector<EmfPlusMatrix> saveStack;
    double dpiX = 96;
    double dpiY = 96;
    double pageScale = 1.0;
    uint8_t pageUnit = 2;
    bool dual = false;
    bool lastRecordWasGetDC = false;
    bool probing = false;
    bool emfPlusVectorDrawing = false;
    bool suppressClassicRaster = false;

    static EmfPlusState& shared();
    static void reset();
};

// An object split over Object records may not grow past this many bytes,
// nor may more EMF+ states be saved than kEmfMaxSavedStates.
inline constexpr uint32_t kEmfPlusMaxObjectBytes = 64u << 20;
// Object ids run from 0 to this; records naming a higher one are ignored.
inline constexpr uint8_t kEmfPlusMaxObjectId = 63;

// The object parsers: nothing for bytes that do not make the object.
std::optional<EmfPlusBrush> parseEmfPlusBrushWin(std::span<const uint8_t> bytes);
std::optional<EmfPlusPen> parseEmfPlusPenWin(std::span<const uint8_t> bytes);
std::optional<std::vector<BezierCmd2>> parseEmfPlusPathWin(std::span<const uint8_t> bytes);
std::optional<EmfPlusImage> parseEmfPlusImageWin(std::span<const uint8_t> bytes);
std::optional<EmfPlusFont> parseEmfPlusFontWin(std::span<const uint8_t> bytes);
std::optional<std::vector<GradientStop>> parseEmfPlusBlendColorsWin(std::span<const uint8_t> bytes, uint64_t start);
std::string emfPlusArgbHexWin(uint32_t argb);
// A/255 below 255, nothing when opaque.
std::optional<double> emfPlusKeptAlphaWin(uint32_t argb);
double emfPlusPageUnitFactorWin();
CGPoint emfPlusMapPointWin(double x, double y);
double emfPlusMapWidthWin(double w);
std::optional<double> emfPlusReadRelativeIntWin(std::span<const uint8_t> bytes, uint64_t& pos);
double emfPlusCoordAtWin(uint64_t i, bool compressed, std::span<const uint8_t> bytes, uint64_t base);
double emfPlusCoordAtOrZeroWin(uint64_t i, bool compressed, std::span<const uint8_t> bytes);
double emfPlusFloatAtOrZeroWin(uint64_t offset, std::span<const uint8_t> bytes);
bool bytesHavePrefixWin(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix);

// Saved states beyond this many are not kept: a metafile could otherwise
// grow the stack without end. Their RestoreDC goes back one kept level.
inline constexpr size_t kEmfMaxSavedStates = 4096;

// ----- Import entry and dispatch -----

// Imports the metafile (borrowed) at the drop point into the active layout as
// one undoable, selected group; true when objects were inserted.
bool importEnhMetaFileWin(HENHMETAFILE metafile, double dropX, double dropY);
int enumEnhMetafileProcWin(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM data);
// Always 1: the walk goes on whatever the record holds.
int interpretEmfRecordWin(EmfRecordBytes record);
void resetEmfPlusStateWin();
bool mergeFillStrokeTwinWin(const Annotation& annotation, std::vector<Annotation>& annots);
bool sameBezierCommandsWin(const std::vector<BezierCmd2>& a, const std::vector<BezierCmd2>& b);
bool isFillOnlyBezierWin(const Annotation& annotation);
bool isStrokeOnlyBezierWin(const Annotation& annotation);
struct EmfImportFlags {
    bool dual = false;
    bool emfPlusVectorDrawing = false;
    bool suppressClassicRaster = false;
    bool operator==(const EmfImportFlags&) const = default;
};
EmfImportFlags emfImportFlagsWin();
// The records walked so far without inserting anything: the interpretation
// pass of an import up to its annotations (before placement), for callers
// that place the objects themselves. Nothing for an unreadable header or a
// walk that stopped on a broken record.
std::optional<std::vector<Annotation>> emfAnnotationsOfMetafileWin(HENHMETAFILE metafile);
// The metafile's picture frame in the design pixels of those annotations;
// nothing where they would be nothing for the header.
struct EmfDesignFrame {
    double x = 0, y = 0, w = 0, h = 0;
};
std::optional<EmfDesignFrame> emfDesignFrameWin(HENHMETAFILE metafile);
// The metafile comments' records (EMF+): while probing only the flags, then
// the EMF+ state, its objects and the drawing they describe.
void interpretEmfPlusCommentWin(EmfRecordBytes record);

// ----- State, mapping, object tables -----

CGPoint emfMapPointWin(double x, double y);
double emfMapWidthWin(double w);
// An object's stroke width is in points, where mapped widths are design
// pixels (96 to the inch).
constexpr double kEmfPointsPerDesignPx = 0.75;
// The current pen's width as an object's stroke width: a pen of width 0 (or
// less) counts as 1 logical unit; never below 0.1 pt.
double emfPenSizeWin(const EmfPenInfo& pen);
EmfPenInfo emfCurrentPenWin();
EmfBrushInfo emfCurrentBrushWin();
EmfFontInfo emfCurrentFontWin();
void emfApplyPenBrushWin(Annotation& annotation, bool filled);
std::optional<Annotation> emfPolygonAnnotationWin(const std::vector<CGPoint>& points, bool closed);
std::optional<std::string> emfDashNameForPenStyleWin(uint32_t penStyle);
std::optional<size_t> emfLastMoveToIndexWin(const std::vector<BezierCmd2>& commands);
// The items that lie inside the record from the offset on, at most count.
std::vector<CGPoint> emfReadPointLArrayWin(EmfRecordBytes record, uint64_t offset, uint64_t count);
std::vector<CGPoint> emfReadPointSArrayWin(EmfRecordBytes record, uint64_t offset, uint64_t count);
std::vector<uint32_t> emfReadUInt32ArrayWin(EmfRecordBytes record, uint64_t offset, uint64_t count);
std::vector<EmfTriVertex> emfReadTriVertexArrayWin(EmfRecordBytes record, uint64_t offset, uint64_t count);
std::vector<std::pair<uint32_t, uint32_t>> emfReadGradientRectArrayWin(EmfRecordBytes record, uint64_t offset,
                                                                       uint64_t count);
std::vector<double> emfVertexXsWin(const std::vector<uint32_t>& indices, const std::vector<EmfTriVertex>& vertices);
std::vector<double> emfVertexYsWin(const std::vector<uint32_t>& indices, const std::vector<EmfTriVertex>& vertices);
std::vector<double> emfVertexAxisValuesWin(const std::vector<uint32_t>& indices, bool horizontal,
                                           const std::vector<EmfTriVertex>& vertices);
// The state records: window and viewport, map mode, text colour and
// alignment, current position, SaveDC/RestoreDC, transforms, objects. False
// for a record of another type.
bool applyEmfStateRecordWin(EmfRecordBytes record);

// Little-endian fields of a record; 0 outside it.
uint32_t emfU32(EmfRecordBytes record, uint64_t at);
int32_t emfI32(EmfRecordBytes record, uint64_t at);
uint16_t emfU16(EmfRecordBytes record, uint64_t at);
float emfF32(EmfRecordBytes record, uint64_t at);

// ----- Drawing records -----

// Hands a finished object over: appended, cut or dropped by the clip
// rectangle. Objects with a coordinate that is not a finite number, or lies
// more than 1e9 design pixels out, are dropped.
void emfAppendAnnotationWin(Annotation annotation);
// The drawing, path, clip and gradient records; false for another type.
bool applyEmfDrawingRecordWin(EmfRecordBytes record);
void emfPolylineToWin(const std::vector<CGPoint>& points);
void emfPolyBezierWin(const std::vector<CGPoint>& points, bool continuesFromCurrent);
void emfPolyPolyWin(EmfRecordBytes record, bool points16, bool closed);
std::vector<BezierCmd2> emfArcCommandsWin(double cx, double cy, double rx, double ry, double a0, double a1);
std::optional<BezierCmd2> emfLastMoveToCommandWin(const std::vector<BezierCmd2>& commands);
bool gradientVertexOrderWin(uint32_t first, uint32_t second, bool horizontal,
                            const std::vector<EmfTriVertex>& vertices);
// The radius limited to 0 … min(max(w, 1), max(h, 1)) / 2.
double clampRoundCornerRadius(double radius, double width, double height);

// ----- Text and bitmap records -----

void importEmfTextWin(EmfRecordBytes record, bool wide);
// The bitmap records; false for another type.
bool applyEmfBitmapRecordWin(EmfRecordBytes record);
struct EmfSourceRect {
    int64_t x = 0;
    int64_t y = 0;
    int64_t cx = 0;
    int64_t cy = 0;
};
void importEmfBitmapWin(std::span<const uint8_t> bitmapInfo, std::span<const uint8_t> bits, double x, double y,
                        double width, double height, std::optional<EmfSourceRect> source,
                        std::optional<double> opacity, bool premultiplied, std::optional<uint32_t> transparentColor);
uint8_t emfBitfieldChannelWin(uint32_t value, uint32_t mask);
