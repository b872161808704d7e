#pragma once
// Measuring text the way the layout page lays it out and draws it, for the
// text scenarios: the lines a separator makes, the glyphs of a test word at
// a pixel size, and where a character of the in-place editor shows in the
// layout window. UI thread; only the buffers handed in are written.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/text/TextLayout.h"
#include "native/QVNative.h"
#include "platform/Win32.h"

// Line feed and carriage return only: the editor's own line breaks.
bool isLineBreakCharWin(char32_t c);

struct TextLinesProbe {
    int64_t lines = -1;
    double bh = -1;
};

// A 24 pt text "AAA" + separator + "BBB" at (300, 300), laid out as the page
// lays out a fresh text box.
TextLinesProbe textLinesForSeparatorWin(const std::string& separator);

struct TestWordProbe {
    int32_t tallest = 0;   // the highest glyph bitmap
    float totalAdvance = 0;
};

// Draws "test" at the pixel size into an RGBA canvas (width × height, rows
// top down) with its glyph boxes' tops on row `top`, starting 6 pixels in.
// Each glyph box overwrites the canvas in grey levels of its coverage,
// clipped to the canvas; the pen moves by the rounded advance, at least 1.
TestWordProbe drawTestWordWin(int32_t px, QVGlyphBaker* baker, int32_t top, int32_t canvasHeight,
                              int32_t canvasWidth, std::vector<uint8_t>& canvas);

// The layout window's client point of a character of the open editor: the
// control's position of the character mapped through the zoom and the text's
// anchor, vertically at half the text's line box below the position.
std::pair<int32_t, int32_t> editCharClientPointWin(int64_t index, HWND edit, double zoom,
                                                   const TextLayout::Result& layout, double editorTop,
                                                   const Annotation& annotation);
