#pragma once
// Readers of graph panel chrome shared by its tests: well-formed vertex
// lists, hit comparison with a tolerance, and finding a drawn rectangle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "renderer/ChromeHelpers.h"
#include "renderer/UIPrimitives.h"

namespace GraphPanelTestSupport {

// Whole triangles (or glyph quads) with finite positions only.
inline void expectWellFormed(const std::vector<GeomVertexGPU>& geom, const std::string& what) {
    EXPECT_EQ(geom.size() % 3, 0u) << what;
    for (const GeomVertexGPU& v : geom)
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y)) << what;
}

inline void expectWellFormed(const std::vector<AnnotGlyphVertex>& glyphs, const std::string& what) {
    EXPECT_EQ(glyphs.size() % 6, 0u) << what;
    for (const AnnotGlyphVertex& v : glyphs)
        ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y)) << what;
}

inline void expectHitNear(const UIHit& got, const UIHit& want, const std::string& what, float tol = 1e-3f) {
    EXPECT_EQ(got.id, want.id) << what;
    EXPECT_NEAR(got.x, want.x, tol) << what << " " << want.id;
    EXPECT_NEAR(got.y, want.y, tol) << what << " " << want.id;
    EXPECT_NEAR(got.w, want.w, tol) << what << " " << want.id;
    EXPECT_NEAR(got.h, want.h, tol) << what << " " << want.id;
    EXPECT_EQ(got.tooltip, want.tooltip) << what << " " << want.id;
}

// The two triangles of a plain rectangle in the colour.
inline std::vector<GeomVertexGPU> plainRect(float x, float y, float w, float h, Float4 colour) {
    std::vector<GeomVertexGPU> out;
    appendUIRect(out, x, y, w, h, colour);
    return out;
}

// Whether `run` appears as consecutive vertices of `geom`.
inline bool containsRun(const std::vector<GeomVertexGPU>& geom, const std::vector<GeomVertexGPU>& run) {
    if (run.empty()) return true;
    return std::search(geom.begin(), geom.end(), run.begin(), run.end()) != geom.end();
}

inline bool hasFace(const std::vector<GeomVertexGPU>& geom, const UIHit& area, Float4 colour) {
    return containsRun(geom, plainRect(area.x, area.y, area.w, area.h, colour));
}

inline const UIHit* hitById(const std::vector<UIHit>& hits, const std::string& id) {
    for (const UIHit& h : hits)
        if (h.id == id) return &h;
    return nullptr;
}

}  // namespace GraphPanelTestSupport
