#pragma once
// Shared by the colour picker tests: an atlas fixture, readers of the built
// lists and the panel's fixed colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/ChromeHelpers.h"
#include "renderer/GlyphAtlasDevice.h"
#include "renderer/MacColor.h"
#include "renderer/UIPrimitives.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/tests/GraphPanelTestSupport.h"

namespace ColorPickerTestSupport {

inline constexpr Float4 kWhite{1, 1, 1, 1};
inline constexpr Float4 kBlack{0, 0, 0, 1};
inline constexpr Float4 kInk = MacColor::textPrimary;       // #1d2733
inline constexpr Float4 kMuted = MacColor::textSecondary;   // #6b7888
inline constexpr Float4 kAccent = MacColor::accent;         // #2f6fed
inline constexpr Float4 kRim = MacColor::border;            // #c5ccd6
inline constexpr Float4 kKnobRim{0.78f, 0.78f, 0.78f, 1};

class AtlasTest : public testing::Test {
protected:
    void SetUp() override {
        atlas = WinAnnotGlyphAtlas::init(device, 1024);
        ASSERT_TRUE(atlas);
    }

    // The glyphs a panel label gives: one line at size x s, top-left at (x, y).
    std::vector<AnnotGlyphVertex> label(std::string_view text, float x, float y, float size, Float4 colour,
                                        float s = 1) {
        std::vector<AnnotGlyphVertex> out;
        appendLabel(text, x, y, size, colour, false, CGRect(), true, atlas.get(), s, out);
        return out;
    }

    std::shared_ptr<RecordingGlyphAtlasDevice> device = std::make_shared<RecordingGlyphAtlasDevice>();
    std::shared_ptr<WinAnnotGlyphAtlas> atlas;
};

inline bool containsGlyphRun(const std::vector<AnnotGlyphVertex>& glyphs, const std::vector<AnnotGlyphVertex>& run) {
    if (run.empty()) return false;
    return std::search(glyphs.begin(), glyphs.end(), run.begin(), run.end(), [](const auto& a, const auto& b) {
               return a.position == b.position && a.uv == b.uv && a.color == b.color;
           }) != glyphs.end();
}

inline std::vector<GeomVertexGPU> outline(float x, float y, float w, float h, float width, Float4 colour) {
    std::vector<GeomVertexGPU> out;
    appendRectOutline(out, x, y, w, h, width, colour);
    return out;
}

// A slider knob's white block centred on kx over a track whose top is t (14 x s high).
inline bool hasKnobAt(const std::vector<GeomVertexGPU>& geom, float kx, float t, float s = 1) {
    return GraphPanelTestSupport::containsRun(geom,
                                              GraphPanelTestSupport::plainRect(kx - 5 * s, t - 4 * s, 10 * s, 22 * s,
                                                                               kWhite));
}

inline std::vector<std::string> idsOf(const std::vector<UIHit>& hits) {
    std::vector<std::string> ids;
    for (const UIHit& h : hits) ids.push_back(h.id);
    return ids;
}

inline const UIHit* hit(const std::vector<UIHit>& hits, const std::string& id) {
    return GraphPanelTestSupport::hitById(hits, id);
}

}  // namespace ColorPickerTestSupport
