#pragma once
// The 2-D canvas of the native layer: anti-aliased paths, images and text
// drawn onto a Cairo target, plus the bitmap, icon and cursor records the
// shell builds from RGBA pixels.
//
// Units and conventions:
//  - A canvas target stands where a device context would: an RGBA image made
//    here, or a Cairo context the caller owns (a PDF page, a window surface).
//    Its own coordinate space is the "pixel" space; the world transform of a
//    QVGraphics is a scale on top of it (1, 1 at creation).
//  - Colours are 32-bit ARGB values, alpha in the top byte, not premultiplied.
//  - Program-side pixels are RGBA, 4 bytes per pixel, not premultiplied, rows
//    top to bottom without padding. Bitmap, icon and cursor records keep
//    32-bit ARGB pixels in memory order blue, green, red, alpha.
//  - Coordinates, sizes and angles are doubles. Path segments with a value
//    that is not finite are dropped, and other calls with one draw nothing: a
//    Cairo context never sees such a value.
//  - Text: family index 0 "Arial", 1 "Yu Gothic UI", 2 "Courier New" (below 0
//    counts as 0, above 2 as 2), served by the font layer's slot faces; a
//    character the family lacks comes from family 1, as in the font layer.
//    Sizes are pixels of the em; advances are the font layer's
//    (qvFontCharAdvance), with no kerning and no padding.
//
// Objects are used by one thread at a time; different objects may be used on
// different threads. Creation functions return null on failure.

#include <cstdint>

#include "native/QVImageDecode.h"

// Cairo's own opaque types, so that callers need not include cairo.h.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

extern "C" {

typedef struct QVCanvasTarget QVCanvasTarget;
typedef struct QVGraphics QVGraphics;
typedef struct QVPath QVPath;
typedef struct QVIcon QVIcon;
typedef struct QVCursor QVCursor;

// Prepares text drawing (the shared no-wrap string format). Returns 1. Text
// drawing and measuring do nothing until this has run.
int32_t qvGdiplusStartup(void) noexcept;

// Undoes qvGdiplusStartup, so tests can see the state before start-up.
void qvGdiplusResetForTesting(void) noexcept;

// ----- Canvas targets -------------------------------------------------------

// A width × height RGBA image, cleared to transparent. Null for sizes below 1
// or above 32767, or more than QV_IMAGE_MAX_PIXELS pixels.
QVCanvasTarget* qvCanvasTargetCreateRGBA(int32_t width, int32_t height) noexcept;

// A target drawing through the caller's Cairo context (a reference is taken;
// the context's transform at this moment is the target's pixel space). Null
// for a null context or one in an error state.
QVCanvasTarget* qvCanvasTargetFromCairo(cairo_t* cr) noexcept;

// A target that draws nothing itself: every drawing call of a wrapper on it
// goes to the recorder's functions instead (a metafile records them). Each
// call gets the wrapper's transform from world coordinates to the target's
// pixel space as (xx, yx, xy, yy, x0, y0): x' = xx x + xy y + x0,
// y' = yx x + yy y + y0. The recorder is copied; its context must stay valid
// while wrappers on the target draw. Null for a recorder without functions.
struct QVPathSegment {
    // 0 starts a figure at (v0, v1); 1 a line to (v0, v1); 2 a cubic curve
    // through (v0, v1) and (v2, v3) to (v4, v5); 3 closes the figure.
    int32_t kind;
    double v[6];
};
struct QVCanvasRecorder {
    void* context;
    // Paths come as figures: a segment list always starts each figure with a
    // move, and lines or curves that the path began away from the figure's
    // last point arrive joined to it, as the canvas fills and strokes them.
    void (*fillPath)(void* context, const double* matrix, const QVPathSegment* segments, int32_t count,
                     uint32_t argb, int32_t winding);
    // The pen is `width` (already positive) in world units, or in target
    // pixels when pixelUnit is non-zero; flat caps, mitred joins.
    void (*strokePath)(void* context, const double* matrix, const QVPathSegment* segments, int32_t count,
                       uint32_t argb, double width, int32_t pixelUnit);
    void (*drawRGBA)(void* context, const double* matrix, const uint8_t* rgba, int32_t width, int32_t height,
                     double dx, double dy, double dw, double dh);
    // Text with its baseline origin already placed (world coordinates) and
    // the angle as qvGdipDrawStringRotated takes it.
    void (*drawText)(void* context, const double* matrix, const char16_t* text, int32_t length, int32_t family,
                     int32_t bold, int32_t italic, double size, double baselineX, double baselineY, double angle,
                     uint32_t argb);
};
QVCanvasTarget* qvCanvasTargetCreateRecording(const QVCanvasRecorder* recorder) noexcept;

void qvCanvasTargetFree(QVCanvasTarget* target) noexcept;

// Size of the target's image; 0 when it does not draw into an image.
int32_t qvCanvasTargetSize(const QVCanvasTarget* target, int32_t* width, int32_t* height) noexcept;

// Copies the target's image as RGBA (un-premultiplied) into out, which holds
// capacity bytes. 1 on success; 0 when the target has no image or out is
// smaller than width × height × 4.
int32_t qvCanvasTargetReadRGBA(const QVCanvasTarget* target, uint8_t* out, int64_t capacity) noexcept;

// ----- Pixel conversions ----------------------------------------------------

// RGBA bytes to Cairo's ARGB32 (premultiplied, native-endian 32-bit words) and
// back. Premultiplying rounds to nearest; un-premultiplying gives 0, 0, 0, 0
// for alpha 0 and rounds to nearest, clamped to 255, otherwise.
void qvRGBAToCairoARGB32(const uint8_t* rgba, int64_t pixelCount, uint32_t* argb) noexcept;
void qvCairoARGB32ToRGBA(const uint32_t* argb, int64_t pixelCount, uint8_t* rgba) noexcept;

// ----- Graphics -------------------------------------------------------------

// A drawing wrapper on a target: anti-aliased geometry and text, scale 1, 1.
// The target may be freed before the wrapper.
QVGraphics* qvGdipGraphicsFromHDC(QVCanvasTarget* target) noexcept;
void qvGdipGraphicsFree(QVGraphics* graphics) noexcept;

// Sets the world transform to a scale of the pixel space. Scales that are not
// finite or are 0 are ignored (the transform could not be inverted).
void qvGdipGraphicsSetScale(QVGraphics* graphics, double scaleX, double scaleY) noexcept;

// ----- Paths (world coordinates) --------------------------------------------

QVPath* qvGdipPathCreate(void) noexcept;
void qvGdipPathDelete(QVPath* path) noexcept;
// Starts a new figure at (x, y).
void qvGdipPathMoveTo(QVPath* path, double x, double y) noexcept;
// Adds the line (x0, y0)–(x1, y1); a start away from the figure's last point
// is joined to it by a straight line.
void qvGdipPathLineTo(QVPath* path, double x0, double y0, double x1, double y1) noexcept;
void qvGdipPathBezierTo(QVPath* path, double x0, double y0, double x1, double y1, double x2, double y2,
                        double x3, double y3) noexcept;
void qvGdipPathClose(QVPath* path) noexcept;

// Fills with the non-zero winding rule when winding is non-zero, else
// even-odd.
void qvGdipPathFill(QVGraphics* graphics, QVPath* path, uint32_t argb, int32_t winding) noexcept;

// Strokes the path (flat caps, mitred joins) with a pen of `width` (1 when not
// positive): pixels of the target when pixelUnit is non-zero, else world units
// (the world scale widens it).
void qvGdipPathStroke(QVGraphics* graphics, QVPath* path, uint32_t argb, double width,
                      int32_t pixelUnit) noexcept;

// Outline stroke: the area a pen of `width` (1 when not positive) sweeps along
// the path in the path's own coordinates, filled with the colour. The path is
// left as it was.
void qvGdipPathStrokeWidened(QVGraphics* graphics, QVPath* path, uint32_t argb, double width) noexcept;

// ----- Images ---------------------------------------------------------------

// Draws a width × height RGBA image scaled into the destination rectangle
// (world coordinates). Nothing for a size below 1.
void qvGdipDrawRGBA(QVGraphics* graphics, const uint8_t* rgba, int32_t width, int32_t height, double dx,
                    double dy, double dw, double dh) noexcept;

// A 32-bit ARGB bitmap copied from RGBA pixels (96 dpi). Null for null pixels,
// a size below 1 or more than QV_IMAGE_MAX_PIXELS pixels.
QVBitmap* qvGdipBitmapFromRGBA(const uint8_t* rgba, int32_t width, int32_t height) noexcept;
void qvGdipBitmapFree(QVBitmap* bitmap) noexcept;
// The bitmap's pixels (blue, green, red, alpha per pixel, no padding) and size;
// null for a null bitmap.
const uint8_t* qvGdipBitmapPixels(const QVBitmap* bitmap, int32_t* width, int32_t* height) noexcept;

// Icon and cursor records: there is no window system here, so these hold the
// bitmap's pixels (and the cursor's hotspot) for the window layer to turn into
// its own icons and cursors. Free them with the matching destroy function.
QVIcon* qvGdipIconFromBitmap(const QVBitmap* bitmap) noexcept;
QVCursor* qvGdipCursorFromBitmap(const QVBitmap* bitmap, int32_t hotspotX, int32_t hotspotY) noexcept;
void qvIconDestroy(QVIcon* icon) noexcept;
void qvCursorDestroy(QVCursor* cursor) noexcept;
// Pixels as qvGdipBitmapPixels; null for a null record. Outputs may be null.
const uint8_t* qvIconPixels(const QVIcon* icon, int32_t* width, int32_t* height) noexcept;
const uint8_t* qvCursorPixels(const QVCursor* cursor, int32_t* width, int32_t* height, int32_t* hotspotX,
                              int32_t* hotspotY) noexcept;

// ----- Text -----------------------------------------------------------------

// Draws UTF-16 text (length code units) so that its baseline starts at
// (x, y − ascent + the font's ascent): passing the font's ascent makes (x, y)
// the baseline origin. A non-zero angle (degrees; |angle| > 0.0001) turns the
// text about (x, y), counter-clockwise on the page for a positive angle. bold
// and italic are booleans.
void qvGdipDrawStringRotated(QVGraphics* graphics, const char16_t* text, int32_t length, int32_t family,
                             int32_t bold, int32_t italic, double size, double x, double y, double ascent,
                             double angle, uint32_t argb) noexcept;

// Width of the text (the sum of its advances) and the font's ascent
// (size × cell ascent ÷ em), both set to 0 first.
void qvGdipMeasureString(QVGraphics* graphics, const char16_t* text, int32_t length, int32_t family,
                         int32_t bold, int32_t italic, double size, double* width, double* ascent) noexcept;

}  // extern "C"
