// vgeom OP FILE [options]
// Runs one operation of the vector geometry on the shapes or polygons of a
// JSON file and prints one JSON object with the result.
//
//   union FILE [--engine simple|rectellipse|raster]
//   decompose FILE [--engine …]
//       FILE: a JSON array of objects in workspace keys, run through the
//       document's command on a one-page layout with every object selected
//       (or through the one engine named); prints result, engine and the
//       result shapes, each with its outline (64 chords per curve) and the
//       outline's shoelace area.
//   intersect FILE      {"a": [[x, y], …], "b": […]}: polygons and the pass that answered
//   clip FILE           {"a": […], "b": […]}: a clipped by the convex polygon b
//   regions FILE        {"rings": [[[x, y], …], …], "evenOdd": bool}: each region's
//                       outer ring, holes and bridged ring
//   rectify FILE [--tolerance T]   objects: the frame rectangle of each polygon (T 0.9)
//   repair FILE [--ids a,b,…]      objects: the repaired list (all objects with an id selected)
//   bounds FILE         objects: the shape bounds of each, and of all

#include <cmath>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VeziDova/geometry/PathFillRegions.h"
#include "VeziDova/geometry/PdfShapeRepair.h"
#include "VeziDova/geometry/PolygonClip.h"
#include "VeziDova/geometry/PolygonIntersect.h"
#include "VeziDova/geometry/PolygonRectify.h"
#include "VeziDova/geometry/VectorBoolean.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/model/JSONIO.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "tools/ToolSupport.h"
#include "tools/ShapeOutlines.h"

namespace {

using ToolSupport::InputError;
using Points = std::vector<CGPoint>;

// 256 shifted left by 20 is 268,435,456 bytes, or 256 MiB. The uint64_t operand makes the shift
// 64-bit. readInput passes the value to base::readFile as its size limit, so it covers each
// operation's input.
constexpr uint64_t kMaxInputBytes = uint64_t{256} << 20;

// JSON has no notation for NaN or infinity. Such a coordinate or area becomes a default JSONValue,
// the same value the functions below print for an absent result, and the rest of the output stays
// parseable.
JSONValue number(double v) { return std::isfinite(v) ? JSONValue(v) : JSONValue(); }

// Keeps the order of the points and adds no closing point, so a triangle prints three pairs. An
// empty list prints as an empty array.
JSONValue pointList(const Points& pts) {
    JSONValue::Array out;
    out.reserve(pts.size());
    for (CGPoint p : pts) out.push_back(JSONValue::Array{number(p.x), number(p.y)});
    return out;
}

// Returns a parsed value or throws InputError with the path in front. Nothing in this file catches
// that error, so it leaves through the lambda that main hands to ToolSupport::runTool. For a
// syntax error the byte offset is added, since the parser's text alone need not say where it
// stopped.
JSONValue readInput(const std::string& path) {
    std::string error;
    const std::optional<std::string> bytes = base::readFile(path, kMaxInputBytes, &error);
    if (!bytes) throw InputError(path + ": cannot read: " + error);
    try {
        return parseJSON(*bytes);
    } catch (const JSONParseError& e) {
        throw InputError(path + ": not JSON: " + e.what() + " at byte " + std::to_string(e.offset));
    }
}

// Accepts a null pointer, so callers can pass the result of member() straight in, and a missing
// key gives the same message as a value of the wrong type. An empty list is valid here and comes
// back empty. One malformed point rejects the whole list.
Points readPoints(const JSONValue* v, const std::string& what) {
    const JSONValue::Array* list = v ? v->ifArray() : nullptr;
    if (!list) throw InputError(what + " must be a list of [x, y] points");
    Points out;
    for (const JSONValue& p : *list) {
        const JSONValue::Array* xy = p.ifArray();
        // The size is tested before indexing, so a short entry such as [3] yields a null pointer
        // and the message below. Elements after the second are ignored: [1, 2, 9] reads as the
        // point (1, 2).
        const double* x = xy && xy->size() >= 2 ? (*xy)[0].ifNumber() : nullptr;
        const double* y = xy && xy->size() >= 2 ? (*xy)[1].ifNumber() : nullptr;
        if (!x || !y) throw InputError(what + " must be a list of [x, y] points");
        out.emplace_back(*x, *y);
    }
    return out;
}

// Reads all the objects or none: the first one that fails to decode ends the run. The result keeps
// the order of the file, which runShapes relies on when it prints one entry per object without
// naming its position.
std::vector<Annotation> readAnnotations(JSONValue& root, const std::string& path) {
    JSONValue::Array* list = root.ifArray();
    if (!list) throw InputError(path + ": expected a JSON array of objects");
    std::vector<Annotation> out;
    coding::Path keyPath;
    for (size_t i = 0; i < list->size(); ++i) {
        // The index goes on the path before decoding, so that a DecodingError can name the array
        // element as well as the key inside it. It comes off after a success, or the next element
        // would be reported as nested in this one.
        keyPath.pushIndex(static_cast<int64_t>(i));
        try {
            out.push_back(Annotation::decode((*list)[i], keyPath));
        } catch (const coding::DecodingError& e) {
            throw InputError(path + ": " + e.path + ": " + e.reason);
        }
        keyPath.pop();
    }
    return out;
}

// Starts from the object's own encoded keys and adds "outline" and "area" beside them. Both are
// computed from the same rings, so the printed area belongs to the chord outline and not to the
// exact curve.
JSONValue shapeJSON(const Annotation& a) {
    JSONValue v = a.encode();
    const std::vector<ShapeOutlines::Ring> rings = ShapeOutlines::outline(a, 64);
    JSONValue::Array outline;
    for (const ShapeOutlines::Ring& r : rings) outline.push_back(pointList(r));
    // The pointer refers into v, so the two set calls change the value that is returned. If encode
    // did not yield an object, v goes back as it is, without outline or area.
    if (JSONValue::Object* o = v.ifObject()) {
        o->set("outline", std::move(outline));
        o->set("area", number(ShapeOutlines::shoelaceArea(rings)));
    }
    return v;
}

// The switch has no default label, which lets a compiler warn when a new Kind lacks a name here.
// The return after it serves values that match no enumerator.
const char* resultName(LayoutDoc::VectorBooleanResult::Kind k) {
    using Kind = LayoutDoc::VectorBooleanResult::Kind;
    switch (k) {
        case Kind::committed: return "committed";
        case Kind::bezierPairFailed: return "bezierPairFailed";
        case Kind::ineligible: return "ineligible";
        case Kind::noContourFound: return "noContourFound";
    }
    return "";
}

// Without an engine named: the document's union or decomposition command on a
// one-page layout holding the objects, all selected; the shapes printed are
// the results it put on the page. With one: that engine alone.
JSONValue runBoolean(const std::string& op, const std::string& path, const std::string& engine) {
    JSONValue root = readInput(path);
    std::vector<Annotation> all = readAnnotations(root, path);
    JSONValue::Object out;
    JSONValue::Array list;
    if (engine.empty()) {
        // The selection needs ids; objects without one get one the command's
        // own ids ("a" and a number) cannot take.
        std::vector<std::string> ids;
        // The number is the object's position counted from 1 over the whole list, not a count of
        // missing ids. In a file whose first object has an id and whose next two have none, those
        // two become src2 and src3.
        for (size_t i = 0; i < all.size(); ++i) {
            if (!all[i].id) all[i].id = "src" + std::to_string(i + 1);
            ids.push_back(*all[i].id);
        }
        Layout page;
        // Moves the objects into the page, so the vector must not be read after this. The ids were
        // copied out beforehand for the selection, and this branch returns before the code below
        // that uses the vector.
        page.annots = SharedList<Annotation>(std::move(all));
        LayoutDoc doc({std::move(page)}, 0);
        doc.setSelection(ids, false);
        std::string used;
        // The op string goes to the document unchanged. The command reports the engine through the
        // second argument; if that stays empty, "engine" is printed as a null value instead of an
        // empty name.
        const LayoutDoc::VectorBooleanResult r = doc.applyVectorBoolean(op, &used);
        out.set("result", resultName(r.kind));
        out.set("engine", used.empty() ? JSONValue() : JSONValue(used));
        const SharedList<Annotation>& annots = doc.activePage().annotsList();
        // Takes the last r.count objects of the page as the results, so it depends on the command
        // placing them at the end of the list. With five objects and a count of 2 it prints
        // indices 3 and 4; with a count of 0 it prints none.
        for (size_t i = annots.size() - static_cast<size_t>(r.count); i < annots.size(); ++i)
            list.push_back(shapeJSON(annots[i]));
        out.set("shapes", std::move(list));
        return out;
    }
    std::vector<Annotation> shapes;
    for (const Annotation& a : all) {
        // Other types, and objects that isBooleanOperand refuses, are dropped without a message.
        // An engine may therefore work on fewer shapes than the file holds.
        const bool kind = a.type == "rect" || a.type == "ellipse" || a.type == "polygon" || a.type == "bezier";
        if (kind && VectorBoolean::isBooleanOperand(a)) shapes.push_back(a);
    }
    // The counter sits behind a shared_ptr so that copies of the callable go on counting together
    // instead of each starting again at n1. It also lets the lambda increment the number without
    // being mutable.
    auto n = std::make_shared<int>(0);
    const VectorBoolean::IdGenerator ids = [n] { return "n" + std::to_string(++*n); };
    std::optional<std::vector<Annotation>> made;
    // At most one of these three tests matches, since main admits no other engine names. If none
    // did, made would stay empty and the outcome would be "noResult". The raster engine is called
    // without the id generator.
    if (engine == "simple") made = VectorBoolean::combineSimpleShapes(op, shapes, ids);
    if (engine == "rectellipse") made = VectorBoolean::combineRectWithEllipse(op, shapes, ids);
    if (engine == "raster") made = VectorBoolean::combineByRaster(op, shapes);
    // An engine that gives no answer and one that answers with an empty list are reported alike,
    // as "noResult" with an empty "shapes" array.
    const bool ok = made && !made->empty();
    out.set("result", ok ? "committed" : "noResult");
    out.set("engine", engine);
    if (ok)
        for (const Annotation& a : *made) list.push_back(shapeJSON(a));
    out.set("shapes", std::move(list));
    return out;
}

// The numbered passes are returned as strings, because the same "pass" key also carries words such
// as "tooSmall". A reader of the output can then expect one type.
const char* sourceName(PolygonIntersect::Source s) {
    switch (s) {
        case PolygonIntersect::Source::pass1: return "1";
        case PolygonIntersect::Source::pass2: return "2";
        case PolygonIntersect::Source::pass3: return "3";
        case PolygonIntersect::Source::pass4: return "4";
        case PolygonIntersect::Source::firstInside: return "firstInside";
        case PolygonIntersect::Source::secondInside: return "secondInside";
        case PolygonIntersect::Source::exactFallback: return "exactFallback";
        case PolygonIntersect::Source::tooSmall: return "tooSmall";
    }
    return "";
}

// Serves both two-polygon operations; anything other than "intersect" is treated as a clip, which
// holds because main sends just these two. Intersect prints a list under "polygons", clip a single
// ring under "polygon".
JSONValue runPolygons(const std::string& op, const std::string& path) {
    const JSONValue root = readInput(path);
    if (!root.isObject()) throw InputError(path + ": expected an object with \"a\" and \"b\"");
    const Points a = readPoints(root.member("a"), path + ": \"a\"");
    const Points b = readPoints(root.member("b"), path + ": \"b\"");
    JSONValue::Object out;
    if (op == "intersect") {
        const PolygonIntersect::Answer answer = PolygonIntersect::intersectAnswer(a, b);
        JSONValue::Array polys;
        for (const Points& p : answer.polygons) polys.push_back(pointList(p));
        out.set("polygons", std::move(polys));
        out.set("pass", sourceName(answer.source));
    } else {
        out.set("polygon", pointList(PolygonClip::clip(a, b)));
    }
    return out;
}

JSONValue runRegions(const std::string& path) {
    const JSONValue root = readInput(path);
    const JSONValue* ringsValue = root.member("rings");
    const JSONValue::Array* list = ringsValue ? ringsValue->ifArray() : nullptr;
    if (!list) throw InputError(path + ": expected an object with \"rings\"");
    const JSONValue* rule = root.member("evenOdd");
    // ifBool returns a pointer, so the first test asks whether a boolean is there and the
    // dereference reads it. An explicit false is therefore honoured, while a missing key or a
    // value such as 0 falls back to true.
    const bool evenOdd = rule && rule->ifBool() ? *rule->ifBool() : true;
    std::vector<PathFillRegions::Ring> rings;
    for (size_t i = 0; i < list->size(); ++i) {
        const Points pts = readPoints(&(*list)[i], path + ": ring " + std::to_string(i));
        // An empty ring has no start point, and pts[0] below would read past the end. It is
        // skipped but still counted, so the ring numbers in error messages match positions in the
        // file, from 0.
        if (pts.empty()) continue;
        PathFillRegions::Ring r;
        r.start = pts[0];
        // A ring of n points becomes n line commands: n-1 here and a closing one back to the
        // start. For a triangle p0, p1, p2 the commands lead to p1, p2 and p0, while flattened
        // keeps the three points without a repeat.
        for (size_t k = 1; k < pts.size(); ++k) r.commands.push_back(PathFillRegions::Cmd::line(pts[k]));
        r.commands.push_back(PathFillRegions::Cmd::line(pts[0]));
        r.flattened = pts;
        rings.push_back(std::move(r));
    }
    JSONValue::Array regions;
    for (const PathFillRegions::Region& region : PathFillRegions::fillRegions(rings, evenOdd)) {
        JSONValue::Object o;
        o.set("outer", pointList(region.outer.flattened));
        JSONValue::Array holes;
        for (const PathFillRegions::Ring& h : region.holes) holes.push_back(pointList(h.flattened));
        o.set("holes", std::move(holes));
        o.set("bridged", pointList(PathFillRegions::bridgeHoles(region).flattened));
        regions.push_back(std::move(o));
    }
    JSONValue::Object out;
    out.set("regions", std::move(regions));
    return out;
}

// The tolerance is read by rectify alone and the id list by repair alone. The last branch is
// bounds, reached for any other op, so a new operation needs its own test before it.
JSONValue runShapes(const std::string& op, const std::string& path, double tolerance, const std::string& idList) {
    JSONValue root = readInput(path);
    const std::vector<Annotation> annots = readAnnotations(root, path);
    JSONValue::Object out;
    if (op == "rectify") {
        JSONValue::Array list;
        for (const Annotation& a : annots) {
            JSONValue::Object o;
            o.set("id", a.id ? JSONValue(*a.id) : JSONValue());
            // A polygon without a rectangle still gets an entry, with a null "rect", so the output
            // has as many entries as the file has objects and can be matched by position even
            // where ids are missing.
            const auto r = PolygonRectify::rectifyAnnotation(a, tolerance);
            if (r) {
                JSONValue::Object rect;
                rect.set("x", number(r->x));
                rect.set("y", number(r->y));
                rect.set("w", number(r->w));
                rect.set("h", number(r->h));
                rect.set("size", number(r->size));
                rect.set("color", r->color);
                rect.set("fillColor", r->fillColor);
                o.set("rect", std::move(rect));
            } else {
                o.set("rect", JSONValue());
            }
            list.push_back(std::move(o));
        }
        out.set("shapes", std::move(list));
    } else if (op == "repair") {
        std::set<std::string> ids;
        // An empty list stands for every object that has an id. Objects without one cannot be
        // selected, but they are still passed to repair as part of the full list.
        if (idList.empty()) {
            for (const Annotation& a : annots) {
                if (a.id) ids.insert(*a.id);
            }
        } else {
            std::stringstream s(idList);
            // Splits on commas and nothing else, so spaces stay part of an id. The set folds
            // duplicates: "a,b,a" selects a and b.
            for (std::string id; std::getline(s, id, ',');) ids.insert(id);
        }
        const PdfShapeRepair::RepairResult r = PdfShapeRepair::repair(annots, ids);
        JSONValue::Array list, removed;
        for (const Annotation& a : r.annots) list.push_back(a.encode());
        for (const std::string& id : r.removedIds) removed.push_back(id);
        out.set("annots", std::move(list));
        out.set("removedIds", std::move(removed));
        out.set("changed", static_cast<int64_t>(r.changed));
    } else {
        JSONValue::Array list;
        for (const Annotation& a : annots) {
            JSONValue::Object o;
            o.set("id", a.id ? JSONValue(*a.id) : JSONValue());
            const auto b = VectorBoolean::shapeBounds(a);
            // Prints four numbers in the order minX, minY, maxX, maxY. The combined entry further
            // down has the same four and then width and height, so the two arrays differ in
            // length.
            o.set("bounds", b ? JSONValue(JSONValue::Array{number(b->minX), number(b->minY), number(b->maxX), number(b->maxY)})
                              : JSONValue());
            list.push_back(std::move(o));
        }
        out.set("shapes", std::move(list));
        const auto c = VectorBoolean::combinedBounds(annots);
        out.set("combined", c ? JSONValue(JSONValue::Array{number(c->minX), number(c->minY), number(c->maxX),
                                                           number(c->maxY), number(c->width), number(c->height)})
                              : JSONValue());
    }
    return out;
}

constexpr const char* kUsage =
    "usage: vgeom union|decompose FILE [--engine simple|rectellipse|raster]\n"
                 "       vgeom intersect|clip|regions|bounds FILE\n"
                 "       vgeom rectify FILE [--tolerance T]\n"
                 "       vgeom repair FILE [--ids a,b,...]\n";

// Writes to stderr so that stdout carries nothing but the JSON result, and returns the exit code
// that main's lambda passes on.
int usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the operand count is checked, so a standard switch works without an operation or
    // a file. The 1 beside each option matches the single value that the loop below reads for it.
    if (const auto done = base::cli::answerStandardSwitches("vgeom", kUsage, argc, argv, {{"--engine", 1}, {"--tolerance", 1}, {"--ids", 1}})) return *done;
    return ToolSupport::runTool("vgeom", [&]() -> int {
        if (argc < 3) return usage();
        const std::string op = argv[1], path = argv[2];
        std::string engine, ids;
        double tolerance = 0.9;
        for (int i = 3; i < argc; ++i) {
            const std::string arg = argv[i];
            // Each option takes one value, so a last word standing alone is a usage error. The
            // value is fetched by advancing i here, and the loop header then moves on to the next
            // option.
            if (i + 1 >= argc) return usage();
            const std::string value = argv[++i];
            // An option counts only with the operation that uses it, and the engine name is
            // checked here, so runBoolean gets one of three names or an empty string. If an option
            // is repeated, the last value wins.
            if (arg == "--engine" && (op == "union" || op == "decompose") &&
                (value == "simple" || value == "rectellipse" || value == "raster")) {
                engine = value;
            } else if (arg == "--tolerance" && op == "rectify") {
                const std::optional<double> t = base::parseDouble(value);
                // The isfinite test is needed beside the comparison, because NaN < 0 is false and
                // NaN would otherwise pass. Zero is accepted.
                if (!t || !std::isfinite(*t) || *t < 0) throw InputError("--tolerance wants a number of 0 or more");
                tolerance = *t;
            } else if (arg == "--ids" && op == "repair") {
                ids = value;
            } else {
                return usage();
            }
        }
        JSONValue out;
        if (op == "union" || op == "decompose") {
            out = runBoolean(op, path, engine);
        } else if (op == "intersect" || op == "clip") {
            out = runPolygons(op, path);
        } else if (op == "regions") {
            out = runRegions(path);
        } else if (op == "rectify" || op == "repair" || op == "bounds") {
            out = runShapes(op, path, tolerance, ids);
        } else {
            return usage();
        }
        // Printing waits until the operation has returned, so an InputError on the way leaves no
        // partial JSON on stdout.
        std::cout << writeJSON(out) << "\n";
        return 0;
    });
}
