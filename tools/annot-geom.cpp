// annot-geom triangulate RINGS.json
// Inspects the annotation geometry. `triangulate` reads a JSON array of rings,
// each an array of [x, y] points, and prints one JSON line per ring: its
// index, the fill triangles as indices into the ring's points, and whether
// the fan fallback ran. Numbers are written in their shortest round-trip form.
//
// Bad arguments print the usage and exit with 2; a file that cannot be read
// or is not such an array exits with 1 and names the fault.

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/annot/AnnotGeometryBuilder.h"
#include "VeziDova/model/JSONIO.h"
#include "tools/ToolSupport.h"

namespace {

using ToolSupport::InputError;

constexpr uint64_t kMaxRingFileBytes = uint64_t{256} << 20;

int usage() {
    std::cerr << "usage: annot-geom triangulate RINGS.json\n"
                 "  RINGS.json  an array of rings, each an array of [x, y] points\n"
                 "prints per ring its fill triangles (point indices) and whether the fan fallback ran\n";
    return 2;
}

std::vector<std::vector<Float2>> readRings(const std::string& path) {
    std::string readError;
    const std::optional<std::string> bytes = base::readFile(path, kMaxRingFileBytes, &readError);
    if (!bytes) throw InputError(path + ": cannot read the rings: " + readError);
    JSONValue doc;
    try {
        doc = parseJSON(*bytes);
    } catch (const JSONParseError& e) {
        throw InputError(path + ": not JSON at byte " + std::to_string(e.offset) + ": " + e.what());
    }
    const JSONValue::Array* rings = doc.ifArray();
    if (!rings) throw InputError(path + ": the top level is not an array of rings");
    std::vector<std::vector<Float2>> out;
    out.reserve(rings->size());
    for (size_t r = 0; r < rings->size(); ++r) {
        const JSONValue::Array* points = (*rings)[r].ifArray();
        if (!points) throw InputError(path + ": ring " + std::to_string(r) + " is not an array of points");
        std::vector<Float2> ring;
        ring.reserve(points->size());
        for (size_t i = 0; i < points->size(); ++i) {
            const JSONValue::Array* p = (*points)[i].ifArray();
            const std::optional<double> x = p && p->size() >= 2 ? (*p)[0].doubleValue() : std::nullopt;
            const std::optional<double> y = p && p->size() >= 2 ? (*p)[1].doubleValue() : std::nullopt;
            if (!x || !y)
                throw InputError(path + ": point " + std::to_string(i) + " of ring " + std::to_string(r) +
                                 " is not [x, y]");
            ring.push_back({static_cast<float>(*x), static_cast<float>(*y)});
        }
        out.push_back(std::move(ring));
    }
    return out;
}

int triangulate(const std::string& path) {
    const std::vector<std::vector<Float2>> rings = readRings(path);
    for (size_t r = 0; r < rings.size(); ++r) {
        bool fan = false;
        const std::vector<AnnotGeometryBuilder::Triangle> tris = AnnotGeometryBuilder::triangulateFill(rings[r], &fan);
        JSONValue::Array list;
        list.reserve(tris.size());
        for (const AnnotGeometryBuilder::Triangle& t : tris)
            list.emplace_back(JSONValue::Array{JSONValue(t[0]), JSONValue(t[1]), JSONValue(t[2])});
        JSONObject line;
        line.set("ring", JSONValue(static_cast<int64_t>(r)));
        line.set("triangles", JSONValue(std::move(list)));
        line.set("fan", JSONValue(fan));
        std::cout << writeJSON(JSONValue(std::move(line))) << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "triangulate")
        return ToolSupport::runTool("annot-geom", [&] { return triangulate(std::string(args[1])); });
    return usage();
}
