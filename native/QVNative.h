#pragma once
// The native helper layer: the one flat header through which the core and the
// shell reach the operating system's font, graphics, image and recognition
// services. Plain functions, opaque pointers, C-style out parameters, signed
// 32-bit sizes, no exceptions across the boundary; names start with qv, records
// with QV. Memory handed out here is freed by this layer's own free functions.
//
// Declared here: fonts, the glyph rasteriser and UI glyph atlas (QVGlyphMet),
// and the render device with tile drawing (QVPlotTile). The 2-D canvas with
// image decoding (QVCanvas.h, QVImageDecode.h) and text recognition (QVOcr.h)
// have headers of their own, included at the end.

#include <cstdint>

// ---------------------------------------------------------------------------
// Fonts
//
// Family index (as `fam` of a laid-out run): 0 "Arial", 1 "Yu Gothic UI",
// 2 "Courier New". Indices below 0 act as 0, above 2 as 2. On this platform
// the slots are served by metric-compatible substitutes (Liberation Sans,
// IPAPGothic, Liberation Mono) found through fontconfig.
//
// bold and italic are booleans passed as 0 / non-zero.
//
// Two sizes are used:
//  - advances, glyph indices and font data come from a 2048-pixel em and are
//    scaled by size / 2048 where a length is returned;
//  - ascent, descent, underline metrics and named-face advances are taken at
//    max(trunc(size + 0.5), 1) whole pixels.
// A size that is not finite, or whose rounded size does not fit a signed
// 32-bit integer, measures nothing (0 advances, failed metric calls).
//
// Named faces are fonts registered from memory with qvFontAddMemory and
// addressed by their family name (embedded fonts are named "QV" + content id).
//
// A character the family's face lacks is drawn, measured and embedded from
// one fallback, the same for every function here and for the glyph
// rasteriser, whatever plane the character is in: the CJK slot (family 1)
// unless the family as passed is 1, then the installed faces fontconfig finds
// covering the character. Those fallback faces have family indices from
// QV_FONT_FALLBACK_FAMILY_BASE on, which qvFontGlyphIndex reports and
// qvFontGetData reads; every other function clamps indices to 0...2.
//
// Every function is safe to call from any thread at any time.
// ---------------------------------------------------------------------------

// The table tag qvFontGetData takes: the four tag characters in file order
// packed little-endian, so 'h','e','a','d' is 0x64616568.
inline constexpr uint32_t qvFontTableTag(char a, char b, char c, char d) noexcept {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// What qvFontGetData answers when the font or the table is missing.
inline constexpr uint32_t QV_FONT_DATA_ERROR = 0xFFFFFFFFu;

// The family index of the first fallback face.
inline constexpr int32_t QV_FONT_FALLBACK_FAMILY_BASE = 0x10000;

extern "C" {

// Advance width in pixels of `size` (fractional): the 2048-pixel width scaled
// by size / 2048, from the face that draws the character (the fallback
// above). A character no face has measures as the missing-glyph box it is
// drawn with.
double qvFontCharAdvance(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                         double size) noexcept;

// Advance width at a 2048-pixel em, in whole pixels of that em. `present`
// (may be null) is set to 1 when the family's face has the glyph, else 0; a
// missing glyph still reports the width of the face's missing-glyph box.
int32_t qvFontCharWidth2048(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                            int32_t* present) noexcept;

// The same in an installed family named by its own name (NUL-terminated
// UTF-8, as fontconfig lists it) rather than a slot: 0 with `present` 0 when
// that family is not installed or lacks the character (no fallback, no
// missing-glyph box).
int32_t qvInstalledFamilyCharWidth2048(const char* family, int32_t bold, int32_t italic, uint32_t codePoint,
                                       int32_t* present) noexcept;

// The same for `count` characters at once, the family looked up once:
// widths[i] and present[i] as qvInstalledFamilyCharWidth2048 gives them for
// codePoints[i].
void qvInstalledFamilyCharWidths2048(const char* family, int32_t bold, int32_t italic, const uint32_t* codePoints,
                                     int32_t count, int32_t* widths, int32_t* present) noexcept;

// Ascent and descent (positive distances from the baseline) in whole pixels
// of the rounded size. Outputs may be null; they are 0 when the font cannot
// be had. Returns non-zero when the metrics were read, 0 otherwise.
int32_t qvFontTextMetrics(int32_t family, int32_t bold, int32_t italic, double size,
                          double* ascent, double* descent) noexcept;

// Underline distance below the baseline and underline thickness, in whole
// pixels of the rounded size, each at least 0. Outputs may be null; both are
// 0 when the font or its underline data cannot be had. Returns non-zero when
// the font was had, else 0.
int32_t qvFontOutlineMetrics(int32_t family, int32_t bold, int32_t italic, double size,
                             double* underlineOffset, double* underlineThickness) noexcept;

// Glyph of a character in the family (index clamped to 0...2), through the
// fallback above. Returns 1 when found, with the family used (a slot or a
// fallback family) and the glyph id in the outputs (each may be null); 0 when
// no face has it.
int32_t qvFontGlyphIndex(int32_t family, int32_t bold, int32_t italic, uint32_t codePoint,
                         int32_t* familyUsed, uint16_t* glyphIndex) noexcept;

// Bytes of one table of the family's font (tag from qvFontTableTag), or of the
// whole font file for tag 0. A fallback family names its face whatever the
// style. With a buffer of at least the data's size,
// copies the data and returns the number of bytes copied; otherwise copies
// nothing and returns the size. QV_FONT_DATA_ERROR when the font or table is
// missing.
uint32_t qvFontGetData(int32_t family, int32_t bold, int32_t italic, uint32_t table,
                       void* buffer, int32_t capacity) noexcept;

// The same for the whole font file of an installed family named by its own
// name (as qvInstalledFamilyCharWidth2048 names it), in the style:
// QV_FONT_DATA_ERROR when that family is not installed.
uint32_t qvInstalledFamilyGetData(const char* family, int32_t bold, int32_t italic, void* buffer,
                                  int32_t capacity) noexcept;

// The face fontconfig gives for a font asked for by a name of its own
// (NUL-terminated UTF-8, as a document names it: "Helvetica", "Times") in
// the style, whatever family that face is of: its family, as
// qvInstalledFamilyCharWidth2048 and qvInstalledFamilyGetData name it, and
// the path of its file, each written NUL-terminated into its buffer (either
// buffer may be null, with its capacity 0). Returns 1 when fontconfig
// answered with a file and both answers fit their buffers, else 0 with the
// buffers holding empty strings.
int32_t qvFontMatchName(const char* name, int32_t bold, int32_t italic, char* family, int32_t familyCapacity,
                        char* file, int32_t fileCapacity) noexcept;

// Starts reading the font configuration on a thread of its own, so that the
// first text measured finds it read or nearly so; a program that will
// measure text calls it as early as it can. Nothing else changes: without
// the call the configuration is read on first use.
void qvFontPrepare() noexcept;

// Registers font file bytes (a font or a collection) in this process only; the
// bytes are copied and kept for the life of the process. Returns 1 when at
// least one face was added, else 0 (also for null bytes or a count <= 0).
int32_t qvFontAddMemory(const void* bytes, int32_t count) noexcept;

// The same for bytes that stay where they are: the layer reads them in place
// instead of copying them (a font the caller keeps anyway is then held once).
// It holds `owner` for as long as it needs the bytes (registered faces live
// as long as the layer does) and calls release(owner) once when it no longer
// does: at once when nothing was added or the same bytes were registered
// before. The bytes must not change until then. Without `release` the bytes
// are copied, as qvFontAddMemory does.
int32_t qvFontAddMemoryInPlace(const void* bytes, int32_t count, void* owner, void (*release)(void* owner)) noexcept;

// Advance of a character in a registered face (NUL-terminated UTF-16 name,
// compared ignoring case), in whole pixels of the rounded size; -1 when no
// such face is registered or the face lacks the glyph.
double qvFaceCharAdvance(const char16_t* faceName, uint32_t codePoint, double size) noexcept;

// Ascent and descent of a registered face in whole pixels of the rounded
// size. Returns 1 when the face is present, else 0 (outputs then 0). Outputs
// may be null.
int32_t qvFaceTextMetrics(const char16_t* faceName, double size, double* ascent,
                          double* descent) noexcept;

// Outline commands of qvFaceGlyphOutline: each command value is followed by
// its points (x, y), in ems, y up from the baseline.
inline constexpr double QV_OUTLINE_MOVE = 0;   // 1 point
inline constexpr double QV_OUTLINE_LINE = 1;   // 1 point
inline constexpr double QV_OUTLINE_QUAD = 2;   // control point, end point
inline constexpr double QV_OUTLINE_CUBIC = 3;  // two control points, end point

// The outline of a character's glyph in a registered face, as commands and
// points (see above) written to out when capacity holds them all. Returns
// the number of values of the whole outline (0 for an empty glyph such as a
// space), -1 when the face is not registered, lacks the glyph or has no
// outline for it. advanceEm (may be null) gets the advance in ems.
int32_t qvFaceGlyphOutline(const char16_t* faceName, uint32_t codePoint, double* out, int32_t capacity,
                           double* advanceEm) noexcept;

// The advance in ems of a character's glyph in a registered face, without
// reading its outline (measuring text asks this of every glyph it sets).
// Returns 0, or -1 when the face is not registered or lacks the glyph.
int32_t qvFaceGlyphAdvance(const char16_t* faceName, uint32_t codePoint, double* advanceEm) noexcept;

// The family that draws text in the face `requested` (NUL-terminated UTF-16,
// under 1024 units): the face itself when it is registered, one of the
// slots' own names or installed under that name, else the installed family
// that stands in for it. Writes at most outUnits − 1 units and a zero;
// returns the units of the whole name (without the zero), 0 on failure.
int32_t qvFontServingFamily(const char16_t* requested, int32_t fixedPitch, char16_t* out,
                            int32_t outUnits) noexcept;

}  // extern "C"

// ===========================================================================
// Glyph rasteriser and UI glyph atlas
//
// Coverage bitmaps of single characters at a pixel size (the em), with GDI's
// 65 grey levels 0...64, and the soft halo ("gloss") around such a glyph.
// Glyph bitmaps come top row first with rows padded to a multiple of 4 bytes
// (pitch = (width + 3) & ~3); gloss bitmaps top row first without padding.
//
// Faces: style bits 1 bold, 2 italic, 4 monospace pick "Arial" or
// "Courier New" in the requested weight and slant; a character that face
// lacks, in any plane, is drawn through the font functions' fallback in the
// same style ("Yu Gothic UI", then the faces fontconfig finds). Named faces are the fonts registered with qvFontAddMemory, found by
// family name ignoring letter case; they are drawn upright and regular.
//
// Rasteriser results: 0 a bitmap was written, 1 the glyph is empty (a space;
// the advance is still set), -1 failure (null argument, unknown face, a pixel
// size outside 1...4096, a bitmap larger than the buffer). Every output is set
// to 0 on entry.
// ===========================================================================

extern "C" {

// Where one rasterised glyph or gloss sits in an atlas. u/v are texture
// coordinates 0...1; the rest are bitmap pixels: bearingX from the pen to the
// cell's left edge, top from the baseline up to the cell's top edge, the cell
// size, and the pen advance (0 for a gloss).
struct QVGlyphMet {
    float u0;
    float v0;
    float u1;
    float v1;
    float bearingX;
    float top;
    float w;
    float h;
    float advance;
};

// The rasteriser context: a cache of sized fonts. One thread at a time.
typedef struct QVGlyphBaker QVGlyphBaker;

QVGlyphBaker* qvGlyphBakerCreate(void) noexcept;
void qvGlyphBakerDestroy(QVGlyphBaker* baker) noexcept;

// Glyph of a code point in a system face. originX: pen to the left of the
// black box; originY: baseline up to its top; advance in whole pixels.
int32_t qvGlyphBakerRasterize(QVGlyphBaker* baker, uint32_t codePoint, int32_t px, int32_t style,
                              uint8_t* buffer, int32_t capacity, int32_t* width, int32_t* height,
                              float* originX, float* originY, float* advance) noexcept;

// Halo of a glyph: blurred with radius clamped to 1...160, levels bent by a
// spread clamped to 0...1 (0 thin, 1 as blurred). The bitmap is the black box
// with a margin of radius + 2 on every side; bearingX and top place it as
// originX and originY place the glyph.
int32_t qvGlyphBakerRasterizeGloss(QVGlyphBaker* baker, uint32_t codePoint, int32_t px, int32_t style,
                                   int32_t radius, float spread, uint8_t* buffer, int32_t capacity,
                                   uint32_t* width, uint32_t* height, float* bearingX, float* top) noexcept;

// The same in a named face (NUL-terminated UTF-16); -1 when no face of that
// name is registered or the face lacks the character.
int32_t qvGlyphBakerRasterizeFace(QVGlyphBaker* baker, uint32_t codePoint, int32_t px,
                                  const char16_t* faceName, uint8_t* buffer, int32_t capacity,
                                  int32_t* width, int32_t* height, float* originX, float* originY,
                                  float* advance) noexcept;
int32_t qvGlyphBakerRasterizeFaceGloss(QVGlyphBaker* baker, uint32_t codePoint, int32_t px,
                                       const char16_t* faceName, int32_t radius, float spread,
                                       uint8_t* buffer, int32_t capacity, uint32_t* width,
                                       uint32_t* height, float* bearingX, float* top) noexcept;

// Bakes UTF-16 code units into one dim x dim coverage bitmap (0...255) in
// "Arial" at trunc(fontSize + 0.5) pixels, packed in rows from (gap, gap)
// with `gap` pixels between cells. Each cell is the black box with a 1-pixel
// border, widened by empty rows so that it is centred where the black box of
// "0" is: a cell centred on a line then shows its glyph on the digits'
// baseline (a raised exponent stays raised). metrics receives 6 floats per unit (u0, v0, u1, v1, cell width,
// cell height; u/v as fractions of dim), all 0 for a unit that got no cell.
// Returns 0 (also when the bitmap filled up early), 1 for null pointers, a
// count, dim or font size not above 0, a negative gap, a pixel size above
// 4096 or a failed font.
int32_t qvBuildUIGlyphAtlas(const char16_t* characters, int32_t count, int32_t dim, float fontSize,
                            int32_t gap, uint8_t* bitmap, float* metrics) noexcept;

}  // extern "C"

// ===========================================================================
// Render device
//
// The drawing device of the renderer: immutable vertex buffers and RGBA
// textures, 8-bit glyph atlases filled by rectangles, tile drawing with the
// five programs (flat geometry, instanced dots, density texture, glyphs in
// one colour, glyphs with their own colour), swap chains that hand finished
// frames to a window surface, and offscreen rendering with read-back.
//
// On this platform the device is a software rasteriser: Direct3D's
// rasterisation rules (8-bit sub-pixel snapping, top-left fill rule, pixel
// centres at .5, standard 4- and 2-sample positions), blending and UNORM
// rounding, run in bands of the target over the worker pool. The pixels do
// not depend on the number of workers or on the run.
//
// Results: 0 success, 1 failure; creation functions return null on failure.
// Sizes are signed 32-bit; a side above QV_MAX_TEXTURE_DIM, or a render target
// above QV_MAX_TARGET_BYTES, is refused.
//
// Threads: creating and releasing buffers and textures is safe from any
// thread at any time. Everything else that names a device (region uploads,
// drawing, presenting, read-back, swap-chain resizing) runs one call at a time
// under the device's own lock, so worker threads may upload glyph regions
// while the UI thread draws.
// ===========================================================================

inline constexpr int32_t QV_MAX_TEXTURE_DIM = 16384;
inline constexpr int64_t QV_MAX_TARGET_BYTES = int64_t(1) << 30;

extern "C" {

typedef struct QVDevice QVDevice;
typedef struct QVBuffer QVBuffer;
typedef struct QVTexture QVTexture;
typedef struct QVRenderTarget QVRenderTarget;
typedef struct QVSwapchain QVSwapchain;

// What the window layer hands a swap chain in place of a window: it owns the
// surface and keeps it alive for as long as any swap chain presents into it.
// showFrame receives each finished frame (width x height RGBA, rows top to
// bottom without padding; the bytes are valid during the call only) and
// returns 0 when the frame is now shown, non-zero when it is not, in which
// case the previous frame must stay on screen.
struct QVSurface {
    void* context;
    int32_t (*showFrame)(void* context, const uint8_t* rgba, int32_t width, int32_t height);
};

// One corner of the density quad: tile pixels and texture coordinates.
struct QVDensityVertex {
    float x;
    float y;
    float u;
    float v;
};

// The plot area as two triangles, texel row 0 along its top edge, turned by
// rotationDeg clockwise about its centre. A turn that is not a finite number
// leaves the area upright.
void qvDensityQuad(float x, float y, float w, float h, float rotationDeg, QVDensityVertex out[6]) noexcept;

// One tile of a tile list. A layer is drawn only when its pointer is non-null
// and its count positive. Scissor sides below 1 mean "the viewport". With
// labelsPastViewport non-zero the label layer (boxes and glyphs) is cut only
// by the scissor and the target, not by the viewport: labels may stand
// outside their tile, as a plot's statistics stand above its frame.
struct QVPlotTile {
    QVTexture* densityTex;
    QVBuffer* pointBuf;
    int32_t pointCount;
    float pointSizeCSS;
    QVBuffer* polyBuf;
    int32_t polyCount;
    QVBuffer* gateBuf;
    int32_t gateCount;
    QVBuffer* frameBuf;
    int32_t frameCount;
    QVBuffer* glyphBuf;
    int32_t glyphCount;
    float plotAreaX;
    float plotAreaY;
    float plotAreaW;
    float plotAreaH;
    float tileW;
    float tileH;
    int32_t vpX;
    int32_t vpY;
    int32_t vpW;
    int32_t vpH;
    QVBuffer* labelBoxBuf;
    int32_t labelBoxCount;
    QVBuffer* labelGlyphBuf;
    int32_t labelGlyphCount;
    QVTexture* labelAtlas;
    int32_t labelAtlasW;
    int32_t labelAtlasH;
    int32_t scissorX;
    int32_t scissorY;
    int32_t scissorW;
    int32_t scissorH;
    int32_t labelsPastViewport;
    // Degrees the density layer turns about the plot area's centre,
    // clockwise on the target; 0 keeps it upright.
    float plotAreaRotation;
};

// --- Device, buffers and textures ------------------------------------------

// Writes the driver line to standard error; null (with the failure line)
// when no device can be had.
QVDevice* qvD3D11CreateDevice(void) noexcept;
void qvD3D11DestroyDevice(QVDevice* device) noexcept;

// Multisample count the device settled on: 0 until the first present or
// tile-list render chooses it, then 4, 2 or 1 for the life of the device.
int32_t qvD3D11DeviceSampleCount(const QVDevice* device) noexcept;
// Makes the device offer at most this many samples per pixel (1, 2 or 4), as
// a device without 4x support would. Only before the count is chosen.
void qvD3D11LimitSampleCountForTesting(QVDevice* device, int32_t maxSamples) noexcept;

// An immutable copy of `byteLength` bytes holding whole records of `stride`
// bytes (a length that is not a multiple of the stride is refused).
QVBuffer* qvD3D11CreateStructuredBuffer(QVDevice* device, const void* bytes, int32_t byteLength,
                                        int32_t stride) noexcept;
// The same buffer without the copy: the device draws from `bytes` where they
// are. Ownership passes with the call: release(context) runs exactly once,
// when the buffer is released, or before this returns null for the
// refusals of qvD3D11CreateStructuredBuffer. The bytes must stay unchanged
// until then. release may be null when the bytes need no release.
QVBuffer* qvD3D11AdoptStructuredBuffer(QVDevice* device, const void* bytes, int32_t byteLength, int32_t stride,
                                       void (*release)(void* context), void* context) noexcept;
void qvD3D11ReleaseBuffer(QVBuffer* buffer) noexcept;
// 1 when the first `count` records of two buffers are the same bytes: both
// null, one buffer, or two of one stride that both hold that many records
// and agree on them; 0 otherwise (a negative count included).
int32_t qvD3D11SameBufferRecords(const QVBuffer* a, const QVBuffer* b, int32_t count) noexcept;

// An immutable RGBA8 texture from width x height x 4 bytes, top row first.
QVTexture* qvD3D11CreateRGBATexture(QVDevice* device, const uint8_t* rgba, int32_t width,
                                    int32_t height) noexcept;
void qvD3D11ReleaseTexture(QVTexture* texture) noexcept;

// A dim x dim 8-bit coverage texture, zero everywhere.
QVTexture* qvD3D11CreateGlyphAtlasTexture(QVDevice* device, int32_t dim) noexcept;

// Copies w x h bytes (rows rowPitch bytes apart) to (x, y) of an atlas made
// by qvD3D11CreateGlyphAtlasTexture. A rectangle that is empty, reaches
// outside the atlas, or has a row pitch below w changes nothing.
void qvD3D11UpdateGlyphAtlasRegion(QVDevice* device, QVTexture* atlas, int32_t x, int32_t y, int32_t w,
                                   int32_t h, const uint8_t* bytes, int32_t rowPitch) noexcept;

// Copies a texture's texels (4 bytes per texel for RGBA, 1 for an atlas;
// tight rows, top row first) into `out` when `capacity` holds them all.
int32_t qvD3D11ReadTexture(QVDevice* device, const QVTexture* texture, uint8_t* out, int64_t capacity) noexcept;

// --- Render targets and tile drawing ----------------------------------------

// A width x height RGBA8 target with 1, 2 or 4 samples per pixel, all zero.
QVRenderTarget* qvD3D11CreateRenderTarget(QVDevice* device, int32_t width, int32_t height,
                                          int32_t samples) noexcept;
void qvD3D11ReleaseRenderTarget(QVRenderTarget* target) noexcept;
// Resolves the target (mean of its samples) into width x height x 4 tight
// RGBA bytes, top row first.
int32_t qvD3D11ReadRenderTarget(QVDevice* device, const QVRenderTarget* target, uint8_t* out) noexcept;

// Draws one tile: clear (when clearColor is given), then density or points,
// polygons, gates, frame and frame text. densityVerts are host memory; the
// frame atlas is atlasW x atlasH coverage bytes drawn trilinearly in
// textColor. The viewport always clips; a scissor with a side below 1 means
// the viewport. pointSize is used as given (tile pixels).
int32_t qvD3D11DrawPlotTile(QVDevice* device, QVRenderTarget* target, int32_t vpX, int32_t vpY, int32_t vpW,
                            int32_t vpH, QVTexture* densityTex, const QVDensityVertex* densityVerts,
                            int32_t densityCount, QVBuffer* pointBuf, int32_t pointCount, float pointSize,
                            QVBuffer* polyBuf, int32_t polyCount, QVBuffer* gateBuf, int32_t gateCount,
                            QVBuffer* frameBuf, int32_t frameCount, QVBuffer* glyphBuf, int32_t glyphCount,
                            const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                            float tileW, float tileH, const float* clearColor, int32_t scissorX,
                            int32_t scissorY, int32_t scissorW, int32_t scissorH) noexcept;

// Clears the target once, then draws the tiles in order, each with its label
// boxes and label text over it. A tile that cannot be drawn ends the call
// with 1; what was drawn before it stays.
int32_t qvD3D11DrawTiles(QVDevice* device, QVRenderTarget* target, const QVPlotTile* tiles, int32_t count,
                         const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                         const float* clearColor) noexcept;

// --- Offscreen rendering ------------------------------------------------------

// The tile list into a width x height image at the device's sample count,
// read back as tight RGBA into `out` (width x height x 4 bytes).
int32_t qvD3D11RenderTilesToRGBA(QVDevice* device, const QVPlotTile* tiles, int32_t count,
                                 const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH,
                                 const float* textColor, int32_t width, int32_t height, const float* clearColor,
                                 uint8_t* out) noexcept;

// One tile's layers into a single-sample width x height image cleared to
// clearColor, viewport the whole image, dots of max(1, pointSizeCSS x width /
// tileW) tile pixels.
int32_t qvD3D11RenderTileImage(QVDevice* device, QVTexture* densityTex, const QVDensityVertex* densityVerts,
                               int32_t densityCount, QVBuffer* pointBuf, int32_t pointCount, float pointSizeCSS,
                               QVBuffer* polyBuf, int32_t polyCount, QVBuffer* gateBuf, int32_t gateCount,
                               QVBuffer* frameBuf, int32_t frameCount, QVBuffer* glyphBuf, int32_t glyphCount,
                               const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                               float tileW, float tileH, int32_t width, int32_t height, const float* clearColor,
                               uint8_t* out) noexcept;

// --- Swap chains --------------------------------------------------------------

// A swap chain of width x height presenting into `surface`.
QVSwapchain* qvD3D11CreateSwapchain(QVDevice* device, const QVSurface* surface, int32_t width,
                                    int32_t height) noexcept;
// New buffer size; a side below 1 (a minimised window) is refused with 1 and
// keeps the old buffers.
int32_t qvD3D11ResizeSwapchain(QVDevice* device, QVSwapchain* swapchain, int32_t width, int32_t height) noexcept;
void qvD3D11DestroySwapchain(QVSwapchain* swapchain) noexcept;
int32_t qvD3D11SwapchainWidth(const QVSwapchain* swapchain) noexcept;
int32_t qvD3D11SwapchainHeight(const QVSwapchain* swapchain) noexcept;

// Draws the tile list into the swap chain's multisampled target, resolves it
// and hands the frame to the surface. 1 when drawing fails (nothing is shown)
// or the surface refuses the frame (logged; the previous frame stays).
int32_t qvD3D11PresentTiles(QVDevice* device, QVSwapchain* swapchain, const QVPlotTile* tiles, int32_t count,
                            const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                            const float* clearColor) noexcept;

// As qvD3D11PresentTiles, but only the pixels of the rectCount rectangles
// (x, y, w, h each) in rects, widened to the rasteriser's cells, are cleared
// and drawn again; the others keep the frame shown before. A swap chain that
// holds no whole frame at its size (none drawn yet, resized, or a failed
// draw) draws every pixel. No rectangle, or only empty ones, shows the last
// frame again. The caller answers for the pixels outside the rectangles being
// those the tiles would draw there.
int32_t qvD3D11PresentTilesInRects(QVDevice* device, QVSwapchain* swapchain, const QVPlotTile* tiles, int32_t count,
                                   const uint8_t* atlasBytes, int32_t atlasW, int32_t atlasH, const float* textColor,
                                   const float* clearColor, const int32_t* rects, int32_t rectCount) noexcept;

// The pixels each tile may write on a width x height target, its label
// overlay included, as qvD3D11PresentTiles would draw it with this atlas and
// text colour: out receives x, y, w, h per tile (w and h 0 when it draws
// nothing). 1, with out undefined, for a tile that cannot be drawn or bad
// arguments.
int32_t qvD3D11TileFootprints(const QVPlotTile* tiles, int32_t count, const uint8_t* atlasBytes, int32_t atlasW,
                              int32_t atlasH, const float* textColor, int32_t width, int32_t height,
                              int32_t* out) noexcept;

}  // extern "C"

#include "native/QVCanvas.h"
#include "native/QVOcr.h"
