#pragma once
// Shared by the layout toolbar tests: a glyph atlas over a recording device,
// and small readers of a built LayoutChrome.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "renderer/GlyphAtlasDevice.h"
#include "renderer/LayoutToolbarModel.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/ChromeTestSupport.h"

class LayoutToolbarAtlas : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 2048);
        ASSERT_TRUE(atlas);
    }
    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

// Whether the glyph quads of `run` appear, in order and unbroken, in `glyphs`.
inline bool containsRun(const std::vector<AnnotGlyphVertex>& glyphs, const std::vector<AnnotGlyphVertex>& run) {
    if (run.empty()) return false;
    return std::search(glyphs.begin(), glyphs.end(), run.begin(), run.end()) != glyphs.end();
}

// Whether a vertex of exactly this colour lies inside the rectangle.
inline bool colourInside(const std::vector<GeomVertexGPU>& geometry, float x, float y, float w, float h,
                         Float4 colour) {
    const uint32_t packed = GeomVertexGPU::packColor(colour);
    return std::any_of(geometry.begin(), geometry.end(), [&](const GeomVertexGPU& v) {
        return v.packedColor == packed && v.position.x >= x - 0.01f && v.position.x <= x + w + 0.01f &&
               v.position.y >= y - 0.01f && v.position.y <= y + h + 0.01f;
    });
}

inline bool colourInside(const LayoutChrome& c, const std::string& id, Float4 colour) {
    const UIHit* h = findHit(c, id);
    EXPECT_NE(h, nullptr) << id;
    return h != nullptr && colourInside(c.geom, h->x, h->y, h->w, h->h, colour);
}
