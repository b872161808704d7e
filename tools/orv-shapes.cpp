// orv-shapes: the parametric shapes and the Bézier fitting from the command
// line, printing JSON in the workspace file's coding (objects, path commands
// and nodes exactly as a workspace stores them).
//
//   orv-shapes outline KIND X Y W H [P…]
//       The outline of a parametric shape in the frame, with its handles and
//       the parameters read back from it. P… are the outline's parameters in
//       order; missing ones take a new shape's proportions of the frame;
//       "nan" and "inf" are accepted.
//   orv-shapes params FILE
//       The kind, parameters and handles (turned with the object) of the
//       object in FILE.
//   orv-shapes refit X Y OLDW OLDH NEWW NEWH FILE
//       The object in FILE refitted to a new frame.
//   orv-shapes fit TOL FILE
//       The cubic segments fitted to a JSON list of [x, y] points.
//   orv-shapes polyfit FITTOL SIMPTOL ANGLE FILE
//       The polygon object in FILE converted into a smooth Bézier object.
//
// TOL, FITTOL and SIMPTOL are distances, 0 or more.
//
// Exit status: 0 with the result on standard output; 1 when there is no
// result or an input is unusable (the reason on standard error); 2 for a
// command line that names no command.

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/shapes/BentArrowGeometry.h"
#include "VeziDova/shapes/BezierFit.h"
#include "VeziDova/shapes/BlockArrowGeometry.h"
#include "VeziDova/shapes/BracketGeometry.h"
#include "VeziDova/shapes/DoubleArrowGeometry.h"
#include "VeziDova/shapes/ElbowArrowGeometry.h"
#include "VeziDova/shapes/ParametricShape.h"
#include "VeziDova/annot/ParametricShapeHandles.h"
#include "VeziDova/shapes/UTurnArrowGeometry.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "tools/ToolSupport.h"

namespace {

using ToolSupport::InputError;
constexpr const char* kTool = "orv-shapes";
// Point lists and objects are JSON text; anything near this size is not one.
constexpr uint64_t kMaxInputBytes = uint64_t{1} << 28;

constexpr const char* kUsage =
    "usage: orv-shapes outline KIND X Y W H [P…]\n"
                 "       orv-shapes params FILE\n"
                 "       orv-shapes refit X Y OLDW OLDH NEWW NEWH FILE\n"
                 "       orv-shapes fit TOL FILE\n"
                 "       orv-shapes polyfit FITTOL SIMPTOL ANGLE FILE\n";

void usage() { std::cerr << kUsage; }

double number(std::string_view text, std::string_view what) {
    const auto v = base::parseDouble(text);
    if (!v) throw InputError(std::string(what) + ": not a number: " + ToolSupport::inQuotes(text));
    return *v;
}

// Fitting squares its tolerance, so a negative one would quietly fit as its
// absolute value: a distance below 0 is an error.
double tolerance(std::string_view text, std::string_view what) {
    const double v = number(text, what);
    if (!(v >= 0))
        throw InputError(std::string(what) + ": a tolerance must be a number 0 or more, not " +
                         ToolSupport::inQuotes(text));
    return v;
}

JSONValue readJSONFile(const std::string& path) {
    std::string error;
    const auto bytes = base::readFile(path, kMaxInputBytes, &error);
    if (!bytes) throw InputError(path + ": " + error);
    try {
        return parseJSON(*bytes);
    } catch (const JSONParseError& e) {
        throw InputError(path + ": not JSON: " + e.what());
    }
}

Annotation readAnnotation(const std::string& path) {
    JSONValue value = readJSONFile(path);
    try {
        coding::Path keyPath;
        return Annotation::decode(value, keyPath);
    } catch (const coding::DecodingError& e) {
        throw InputError(path + ": not a layout object: " + e.what());
    }
}

std::vector<CGPoint> readPoints(const std::string& path) {
    const JSONValue value = readJSONFile(path);
    const JSONValue::Array* list = value.ifArray();
    if (!list) throw InputError(path + ": expected a list of [x, y] points");
    std::vector<CGPoint> points;
    points.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) {
        const JSONValue::Array* p = (*list)[i].ifArray();
        const double* x = p && p->size() >= 2 ? (*p)[0].ifNumber() : nullptr;
        const double* y = p && p->size() >= 2 ? (*p)[1].ifNumber() : nullptr;
        if (!x || !y) throw InputError(path + ": entry " + std::to_string(i) + " is no [x, y] point");
        points.emplace_back(*x, *y);
    }
    return points;
}

// Writes the value and a line break; a number that is not finite anywhere
// means there is no result to show.
int print(const JSONValue& value) {
    std::string text;
    try {
        text = writeJSON(value);
    } catch (const JSONEncodeError& e) {
        throw InputError(std::string("the result holds a number that is not finite (") + e.path + ")");
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

JSONValue point(double x, double y) { return JSONValue(JSONValue::Array{JSONValue(x), JSONValue(y)}); }

JSONObject fields(std::initializer_list<std::pair<const char*, double>> values) {
    JSONObject o;
    for (const auto& [key, v] : values) o.set(key, JSONValue(v));
    return o;
}

struct ShapeParams {
    std::string kind;
    JSONObject params;
};

// The parameters of the first kind that reads back, in the handles' order of kinds.
std::optional<ShapeParams> shapeParams(const Annotation& a) {
    if (const auto p = BlockArrowGeometry::params(a))
        return ShapeParams{"blockarrow", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h},
                                                 {"thicknessFraction", p->thicknessFraction},
                                                 {"headLengthFraction", p->headLengthFraction}})};
    if (const auto p = DoubleArrowGeometry::params(a))
        return ShapeParams{"doublearrow", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h},
                                                  {"thicknessFraction", p->thicknessFraction},
                                                  {"headLengthFraction", p->headLengthFraction}})};
    if (const auto p = ElbowArrowGeometry::params(a))
        return ShapeParams{"elbowarrow", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h},
                                                 {"thickness", p->thickness}, {"headWidth", p->headWidth},
                                                 {"headLength", p->headLength}})};
    if (const auto p = BentArrowGeometry::params(a))
        return ShapeParams{"bentarrow", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h},
                                                {"thickness", p->thickness}, {"radius", p->radius},
                                                {"headWidth", p->headWidth}, {"headLength", p->headLength}})};
    if (const auto p = UTurnArrowGeometry::params(a))
        return ShapeParams{"uturnarrow", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h},
                                                 {"thickness", p->thickness}, {"radius", p->radius},
                                                 {"headWidth", p->headWidth}, {"headLength", p->headLength},
                                                 {"headPosition", p->headPosition}})};
    if (const auto p = BracketGeometry::roundRectParams(a))
        return ShapeParams{"roundrect", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h}, {"radius", p->radius}})};
    if (const auto p = BracketGeometry::bracketParams(a))
        return ShapeParams{"bracket", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h}, {"radius", p->radius}})};
    if (const auto p = BracketGeometry::braceParams(a))
        return ShapeParams{"brace", fields({{"x", p->x}, {"y", p->y}, {"w", p->w}, {"h", p->h}, {"curve", p->curve},
                                            {"middle", p->middle}})};
    return std::nullopt;
}

JSONValue handlesJSON(const std::vector<ParametricShapeEdit::PlacedHandle>& handles) {
    JSONValue::Array out;
    for (const auto& h : handles) {
        JSONObject o;
        o.set("id", JSONValue(h.id));
        o.set("x", JSONValue(h.position.x));
        o.set("y", JSONValue(h.position.y));
        out.emplace_back(std::move(o));
    }
    return JSONValue(std::move(out));
}

// The parameter a new shape of the kind gets for a frame, in outline order.
std::vector<double> defaultParams(std::string_view kind, double w, double h) {
    if (kind == "blockarrow") return {0.5, 0.4};
    if (kind == "doublearrow") return {0.5, 0.25};
    if (kind == "elbowarrow")
        return {ElbowArrowGeometry::kThicknessRatio * std::min(std::max(w, 1.0), std::max(h, 1.0)),
                ElbowArrowGeometry::kHeadWidthRatio * h, ElbowArrowGeometry::kHeadLengthRatio * w};
    if (kind == "bentarrow") return {0.25 * h, 0.4 * std::min(w, h), 0.25 * h, 0.3 * w};
    if (kind == "uturnarrow") {
        const double t = UTurnArrowGeometry::kThicknessRatio * h;
        const double hw = UTurnArrowGeometry::kHeadWidthRatio * w;
        return {t, UTurnArrowGeometry::kRadiusRatio * std::max(2 * t, w - hw + t / 2), hw,
                UTurnArrowGeometry::kHeadLengthRatio * h, UTurnArrowGeometry::kHeadPositionRatio * h};
    }
    if (kind == "roundrect") return {0.15 * std::min(w, h)};
    if (kind == "bracket") return {0.4 * std::min(h / 2, w)};
    if (kind == "brace") return {0.4 * std::min(h / 4, w / 2), 0.5};
    throw InputError(ToolSupport::inQuotes(kind) + " is no parametric shape kind");
}

Annotation outlineAnnotation(const std::string& kind, double x, double y, double w, double h,
                             const std::vector<double>& p) {
    Annotation a;
    a.shapeKind = kind;
    a.closed = kind != "bracket" && kind != "brace";
    const auto setPath = [&](BezierOutline o) {
        a.type = "bezier";
        a.commands = std::move(o.commands);
        a.nodes = std::move(o.nodes);
    };
    if (kind == "blockarrow") {
        a.type = "polygon";
        a.points = BlockArrowGeometry::outline(x, y, w, h, p[0], p[1]);
    } else if (kind == "doublearrow") {
        a.type = "polygon";
        a.points = DoubleArrowGeometry::outline(x, y, w, h, p[0], p[1]);
    } else if (kind == "elbowarrow") {
        a.type = "polygon";
        a.points = ElbowArrowGeometry::outline(x, y, w, h, p[0], p[1], p[2]);
    } else if (kind == "bentarrow") {
        setPath(BentArrowGeometry::outline(x, y, w, h, p[0], p[1], p[2], p[3]));
    } else if (kind == "uturnarrow") {
        setPath(UTurnArrowGeometry::outline(x, y, w, h, p[0], p[1], p[2], p[3], p[4]));
    } else if (kind == "roundrect") {
        setPath(BracketGeometry::roundRectOutline(x, y, w, h, p[0]));
    } else if (kind == "bracket") {
        setPath(BracketGeometry::bracketOutline(x, y, w, h, p[0]));
    } else {
        setPath(BracketGeometry::braceOutline(x, y, w, h, p[0], p[1]));
    }
    return a;
}

int outline(const std::vector<std::string>& args) {
    if (args.size() < 5) throw InputError("outline wants KIND X Y W H [P…]");
    const std::string& kind = args[0];
    const double x = number(args[1], "X"), y = number(args[2], "Y"), w = number(args[3], "W"), h = number(args[4], "H");
    std::vector<double> p = defaultParams(kind, w, h);
    if (args.size() - 5 > p.size())
        throw InputError(kind + " takes " + std::to_string(p.size()) + " parameters, not " +
                         std::to_string(args.size() - 5));
    for (size_t i = 5; i < args.size(); ++i) p[i - 5] = number(args[i], "parameter " + std::to_string(i - 4));

    const Annotation a = outlineAnnotation(kind, x, y, w, h, p);
    JSONObject out;
    out.set("kind", JSONValue(kind));
    out.set("annotation", a.encode());
    out.set("handles", handlesJSON(ParametricShapeEdit::handles(a)));
    const auto read = shapeParams(a);
    out.set("params", read ? JSONValue(read->params) : JSONValue::null());
    return print(JSONValue(std::move(out)));
}

int params(const std::vector<std::string>& args) {
    if (args.size() != 1) throw InputError("params wants FILE");
    const Annotation a = readAnnotation(args[0]);
    const auto read = shapeParams(a);
    if (!read) throw InputError(args[0] + ": the object is no parametric shape whose outline reads back");
    JSONObject out;
    out.set("kind", JSONValue(read->kind));
    out.set("params", JSONValue(read->params));
    out.set("handles", handlesJSON(ParametricShapeEdit::handles(a)));
    return print(JSONValue(std::move(out)));
}

int refit(const std::vector<std::string>& args) {
    if (args.size() != 7) throw InputError("refit wants X Y OLDW OLDH NEWW NEWH FILE");
    Annotation a = readAnnotation(args[6]);
    if (!ParametricShape::refit(a, number(args[0], "X"), number(args[1], "Y"), number(args[2], "OLDW"),
                                number(args[3], "OLDH"), number(args[4], "NEWW"), number(args[5], "NEWH")))
        throw InputError(args[6] + ": the object is no parametric shape whose outline reads back");
    return print(a.encode());
}

int fit(const std::vector<std::string>& args) {
    if (args.size() != 2) throw InputError("fit wants TOL FILE");
    const double tol = tolerance(args[0], "TOL");
    const std::vector<BezierFit::Cubic> segments = BezierFit::fitRun(readPoints(args[1]), tol);
    if (segments.empty()) throw InputError(args[1] + ": fewer than two points, nothing to fit");
    JSONValue::Array list;
    for (const BezierFit::Cubic& s : segments) {
        JSONObject o;
        o.set("p0", point(s.p0.x, s.p0.y));
        o.set("c1", point(s.c1.x, s.c1.y));
        o.set("c2", point(s.c2.x, s.c2.y));
        o.set("p3", point(s.p3.x, s.p3.y));
        list.emplace_back(std::move(o));
    }
    JSONObject out;
    out.set("segments", JSONValue(std::move(list)));
    return print(JSONValue(std::move(out)));
}

int polyfit(const std::vector<std::string>& args) {
    if (args.size() != 4) throw InputError("polyfit wants FITTOL SIMPTOL ANGLE FILE");
    const double fitTolerance = tolerance(args[0], "FITTOL");
    const double simplifyTolerance = tolerance(args[1], "SIMPTOL");
    const auto result = BezierFit::fitAnnotation(readAnnotation(args[3]), fitTolerance, simplifyTolerance,
                                                 number(args[2], "ANGLE"));
    if (!result) throw InputError(args[3] + ": no polygon that can be fitted");
    return print(result->encode());
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("orv-shapes", kUsage, argc, argv)) return *done;
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    int (*run)(const std::vector<std::string>&) = nullptr;
    if (command == "outline") run = outline;
    if (command == "params") run = params;
    if (command == "refit") run = refit;
    if (command == "fit") run = fit;
    if (command == "polyfit") run = polyfit;
    if (!run) {
        usage();
        return 2;
    }
    return ToolSupport::runTool(kTool, [&] { return run(args); });
}
