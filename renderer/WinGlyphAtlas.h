#pragma once
// The fixed glyph atlas of plot tick labels: a short list of characters
// rasterised once in "Arial" into one coverage bitmap, with the cell of each
// character. Plot frames lay tick labels out from its metrics and the
// renderer draws them from its bitmap; all other text uses the dynamic atlas
// (WinAnnotGlyphAtlas.h).
//
// A cell is a character's black box with a 1-pixel border, with empty rows
// added above or below so that it is centred where the cell of "0" is: tick
// labels centre every cell on one line, and this keeps each glyph on the
// digits' baseline (exponents raised, a full stop at the bottom). Its
// GlyphMetrics give the corners as fractions of dim and the cell size in
// pixels. There is no horizontal bearing or advance: tick labels are placed
// by cell width.
//
// Immutable once made, so any thread may read it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/GPUVertex.h"

class WinGlyphAtlas {
public:
    // Larger bitmaps are refused rather than allocated.
    static constexpr int64_t maxDim = 8192;

    // Bakes the characters (grapheme clusters; each is drawn from its first
    // UTF-16 unit) into a dim x dim bitmap at fontSize pixels with `gap`
    // pixels between cells. Nothing when dim, the character count or the
    // size is not above 0, dim is above maxDim, the gap is negative, the size
    // is not finite or the rasteriser fails. Characters that do not fit are
    // absent from metrics.
    static std::shared_ptr<WinGlyphAtlas> init(std::string_view characters, int64_t dim, float fontSize, int64_t gap);

    // The tick-label atlas the program bakes at start-up.
    static std::shared_ptr<WinGlyphAtlas> makeTickLabelAtlas();

    // The process-wide atlas start-up installs; null until then (or when the
    // bake failed). Tests put their own or null back.
    static std::shared_ptr<WinGlyphAtlas> shared();
    static void setShared(std::shared_ptr<WinGlyphAtlas> atlas);

    int64_t dim() const { return dim_; }
    double fontSize() const { return fontSize_; }
    // Coverage 0...255, dim x dim, top row first.
    const std::vector<uint8_t>& r8() const { return r8_; }
    const std::map<std::string, GlyphMetrics>& metrics() const { return metrics_; }

private:
    WinGlyphAtlas() = default;
    int64_t dim_ = 0;
    double fontSize_ = 0;
    std::vector<uint8_t> r8_;
    std::map<std::string, GlyphMetrics> metrics_;
};
