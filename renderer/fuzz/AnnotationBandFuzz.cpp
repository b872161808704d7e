// libFuzzer target: a layout page decoded from workspace JSON, its objects
// turned into the geometry of an annotation band (without a glyph atlas) at
// the zoom the first byte picks. Vertex lists must come in whole triangles
// and hold finite positions only.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Layout.h"
#include "renderer/AnnotationGeometry.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <class Vertex>
void checkFinite(const std::vector<Vertex>& vertices) {
    for (const Vertex& v : vertices) check(std::isfinite(v.position.x) && std::isfinite(v.position.y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static constexpr float kZooms[] = {0.05f, 0.5f, 1.4f, 4.0f, 29.2f, 0.0f, -1.0f, 1e30f};
    const float zoom = kZooms[data[0] % 8];
    Layout layout;
    try {
        JSONValue value = parseJSON(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
        coding::Path path;
        layout = Layout::decode(value, path);
    } catch (const std::exception&) {
        return 0;  // input that is no page is the decoder's answer, not a finding
    }
    const std::vector<Annotation> objects = layout.annotsList().toVector();
    if (objects.size() > 64) return 0;
    const AnnotationGeometry g = buildAnnotationGeometry(objects, nullptr, zoom);
    check(g.shapes.size() % 3 == 0 && g.textBoxes.size() % 3 == 0);
    check(g.glyphs.empty());
    checkFinite(g.shapes);
    checkFinite(g.textBoxes);
    return 0;
}
