/*
 * Turns the JSON object of a gate into a GateObj and compares gates; the geometry can also be
 * written back as JSON. GateObj::fromJSON reads the gate's own fields through small tolerant
 * helpers, leaves the nested object to GateGeom::fromJSON, and collects the keys it doesn't know
 * in extra. The geometry functions walk shared tables of key and member pointer, with the vertex
 * list handled apart from them. Type text is matched to a GateKind once during reading, which
 * decides whether a quadId is made up and whether a rectangle becomes a quadrant.
 */
#include "VeziDova/model/GateObj.h"

#include <array>
#include <utility>

#include "VeziDova/model/JSONCoding.h"
#include "base/NumberFormat.h"

namespace {

// The geometry's fields by kind, each key equal to its field's name. One table
// drives reading, writing and equality, so a field cannot be missed in one of them.
struct NumberField {
    std::string_view key;
    // A pointer to member names the field without an object; the loops below apply it with .* to
    // whichever geometry they read, write or compare.
    std::optional<double> GateGeom::*member;
};
// A new optional number needs only a row here to be read, written and compared. poly is in no
// table, so a change to its form has to be made in all three functions.
constexpr NumberField kGeomNumbers[] = {
    {"x0", &GateGeom::x0},           {"x1", &GateGeom::x1},       {"y0", &GateGeom::y0},
    {"y1", &GateGeom::y1},           {"cx", &GateGeom::cx},       {"cy", &GateGeom::cy},
    {"rx", &GateGeom::rx},           {"ry", &GateGeom::ry},       {"angle", &GateGeom::angle},
    {"gateRes", &GateGeom::gateRes}, {"chCx", &GateGeom::chCx},   {"chCy", &GateGeom::chCy},
    {"chRx", &GateGeom::chRx},       {"chRy", &GateGeom::chRy},   {"chAngle", &GateGeom::chAngle},
    {"c", &GateGeom::c},
};

struct TextField {
    std::string_view key;
    std::optional<std::string> GateGeom::*member;
};
constexpr TextField kGeomTexts[] = {{"space", &GateGeom::space}, {"side", &GateGeom::side}};

struct ScaleField {
    std::string_view key;
    std::optional<FjChanDef> GateGeom::*member;
};
constexpr ScaleField kGeomScales[] = {{"gateChX", &GateGeom::gateChX}, {"gateChY", &GateGeom::gateChY}};

// The keys GateObj::fromJSON takes into fields.
constexpr std::array<std::string_view, 15> kGateKeys = {
    "id",     "parentId", "xChan",  "yChan",    "type",     "geom",        "color",      "name",
    "linkId", "quadId",   "groupId", "unique",  "lastAxes", "annoOffsetX", "annoOffsetY",
};

// The three readings of the analysis reader. The lenient accessors already
// refuse non-finite numbers and integers outside 64 bits, so "nan", "inf",
// "1e400" and 1e300-as-an-index all read as "no value" here.
std::optional<double> numberOf(const JSONObject& obj, std::string_view key) {
    // A missing key and an unusable value end up the same: unset.
    const JSONValue* v = obj.find(key);
    return v ? v->doubleValue() : std::nullopt;
}

std::optional<int64_t> integerOf(const JSONObject& obj, std::string_view key) {
    const JSONValue* v = obj.find(key);
    return v ? v->intValue() : std::nullopt;
}

// The pointer refers to the string inside obj, so it must not outlive obj or a change to it;
// optionalText makes the copy.
const std::string* textOf(const JSONObject& obj, std::string_view key) {
    const JSONValue* v = obj.find(key);
    return v ? v->ifString() : nullptr;
}

std::optional<std::string> optionalText(const JSONObject& obj, std::string_view key) {
    if (const std::string* s = textOf(obj, key)) return *s;
    return std::nullopt;
}

bool textEq(const std::string& a, const std::string& b) { return coding::textEquals(a, b); }

bool textEq(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Once both are known to agree on being set, testing a alone is enough; without this line *b
    // could be read while unset.
    if (a.has_value() != b.has_value()) return false;
    return !a || coding::textEquals(*a, *b);
}

// A point is an array of at least two items; further items are dropped and an
// item without a number reads as 0.
std::optional<std::vector<std::vector<double>>> readPoly(const JSONObject& geom) {
    const JSONValue* v = geom.find("poly");
    const JSONValue::Array* items = v ? v->ifArray() : nullptr;
    // No array means unset, while an empty array gives a list that is set but empty; equality and
    // jsonObject keep the two apart.
    if (!items) return std::nullopt;
    std::vector<std::vector<double>> points;
    for (const JSONValue& item : *items) {
        const JSONValue::Array* p = item.ifArray();
        // Short or non-array items vanish without ending the read: [[1,2],[3],[4,"abc",9]] gives
        // the points (1,2) and (4,0).
        if (!p || p->size() < 2) continue;
        points.push_back({(*p)[0].doubleValue().value_or(0), (*p)[1].doubleValue().value_or(0)});
    }
    return points;
}

// The quadId of a bisector read without one, so that its two halves (same
// parent, channel and split) find each other again. It is never written, so
// only "equal inputs give equal texts" matters: -0 and 0 share one text.
std::string synthesizedBisectorId(const std::optional<std::string>& parentId, int64_t xChan,
                                  const std::optional<double>& c) {
    // Parent "g1", channel 3 and split 0.5 give "bisector:g1/3/0.5"; with neither parent nor split
    // it is "bisector:/3/nil".
    std::string id = "bisector:";
    if (parentId) id += *parentId;
    id += '/';
    id += std::to_string(xChan);
    id += '/';
    if (c) {
        id += base::formatShortestWithFraction(*c == 0 ? 0.0 : *c);
    } else {
        id += "nil";
    }
    return id;
}

std::optional<GateObj::LastAxes> readLastAxes(const JSONObject& gate) {
    const JSONValue* v = gate.find("lastAxes");
    const JSONObject* obj = v ? v->ifObject() : nullptr;
    if (!obj || obj->empty()) return std::nullopt;
    std::optional<int64_t> x = integerOf(*obj, "x");
    const std::string* type = textOf(*obj, "type");
    // x and the type are both required, or the whole view is dropped; a missing y is kept as unset
    // and means a one-channel view.
    if (!x || !type) return std::nullopt;
    return GateObj::LastAxes(*x, integerOf(*obj, "y"), *type);
}

bool readUnique(const JSONObject& gate) {
    const JSONValue* v = gate.find("unique");
    if (!v) return false;
    // A flag is taken as it is, a number counts as true unless it is 0, and a value that is
    // neither gives false.
    if (const bool* b = v->ifBool()) return *b;
    if (const double* d = v->ifNumber()) return *d != 0;
    return false;
}

}  // namespace

// The fields are listed by hand because the tables don't mark which belong to the channel space; a
// new field of that kind must be added here too.
void GateGeom::clearChannelSpace() {
    gateRes.reset();
    gateChX.reset();
    gateChY.reset();
    chCx.reset();
    chCy.reset();
    chRx.reset();
    chRy.reset();
    chAngle.reset();
}

GateGeom GateGeom::fromJSON(const JSONValue* value) {
    GateGeom geom;
    const JSONObject* obj = value ? value->ifObject() : nullptr;
    if (!obj) return geom;
    for (const auto& f : kGeomNumbers) geom.*f.member = numberOf(*obj, f.key);
    for (const auto& f : kGeomTexts) geom.*f.member = optionalText(*obj, f.key);
    for (const auto& f : kGeomScales) {
        if (const JSONValue* v = obj->find(f.key)) geom.*f.member = FjChanDef::fromJSONValue(*v);
    }
    geom.poly = readPoly(*obj);
    return geom;
}

JSONObject GateGeom::jsonObject() const {
    JSONObject obj;
    for (const auto& f : kGeomNumbers) {
        // The test is whether the field is set, not its value, so a stored 0 is still written.
        if (const auto& v = this->*f.member) obj.set(std::string(f.key), JSONValue(*v));
    }
    for (const auto& f : kGeomTexts) {
        if (const auto& v = this->*f.member) obj.set(std::string(f.key), JSONValue(*v));
    }
    if (poly) {
        JSONValue::Array points;
        points.reserve(poly->size());
        for (const auto& point : *poly) {
            JSONValue::Array numbers;
            numbers.reserve(point.size());
            // Writes as many numbers as the point holds, although readPoly keeps just two per
            // point.
            for (double d : point) numbers.emplace_back(d);
            points.emplace_back(std::move(numbers));
        }
        obj.set("poly", JSONValue(std::move(points)));
    }
    for (const auto& f : kGeomScales) {
        if (const auto& v = this->*f.member) obj.set(std::string(f.key), JSONValue(v->jsonObject()));
    }
    return obj;
}

bool GateGeom::operator==(const GateGeom& other) const {
    for (const auto& f : kGeomNumbers)
        if (this->*f.member != other.*f.member) return false;
    for (const auto& f : kGeomTexts)
        if (!textEq(this->*f.member, other.*f.member)) return false;
    for (const auto& f : kGeomScales)
        if (this->*f.member != other.*f.member) return false;
    // Vertices are compared in order, so the same outline started from another vertex counts as
    // different.
    return poly == other.poly;
}

GateObj::LastAxes::LastAxes(int64_t x, std::optional<int64_t> y, std::string type)
    : x(x), y(y), type(std::move(type)) {}

bool GateObj::LastAxes::operator==(const LastAxes& other) const {
    return x == other.x && y == other.y && textEq(type, other.type);
}

// The parameters hide the members of the same name, and most are moved from in the initialisers;
// code added to the body would see the emptied parameters unless it uses this->.
GateObj::GateObj(std::string id, std::optional<std::string> parentId, int64_t xChan, std::optional<int64_t> yChan,
                 std::string type, GateGeom geom, std::optional<std::string> color, std::optional<std::string> name,
                 std::optional<std::string> linkId, std::optional<std::string> quadId,
                 std::optional<int64_t> groupId, bool unique, std::optional<LastAxes> lastAxes,
                 std::optional<double> annoOffsetX, std::optional<double> annoOffsetY)
    : id(std::move(id)),
      parentId(std::move(parentId)),
      xChan(xChan),
      yChan(yChan),
      type(std::move(type)),
      geom(std::move(geom)),
      color(std::move(color)),
      name(std::move(name)),
      linkId(std::move(linkId)),
      quadId(std::move(quadId)),
      groupId(groupId),
      unique(unique),
      lastAxes(std::move(lastAxes)),
      annoOffsetX(annoOffsetX),
      annoOffsetY(annoOffsetY) {}

// The key list must match what fromJSON reads: a key read but not listed would also land in extra,
// and one listed but not read would be lost on loading.
bool GateObj::isKnownKey(std::string_view key) {
    for (std::string_view k : kGateKeys)
        if (k == key) return true;
    return false;
}

std::optional<GateObj> GateObj::fromJSON(std::string_view key, const JSONValue& value) {
    const JSONObject* obj = value.ifObject();
    if (!obj || obj->empty()) return std::nullopt;
    const std::string* type = textOf(*obj, "type");
    if (!type) return std::nullopt;

    GateObj gate;
    const std::string* id = textOf(*obj, "id");
    // The key the gate is stored under stands in only when "id" is missing or not text; an empty
    // "id" is kept.
    gate.id = id ? *id : std::string(key);
    gate.parentId = optionalText(*obj, "parentId");
    // A missing x channel becomes index 0, whereas a missing y channel stays unset.
    gate.xChan = integerOf(*obj, "xChan").value_or(0);
    gate.yChan = integerOf(*obj, "yChan");
    gate.geom = GateGeom::fromJSON(obj->find("geom"));
    gate.color = optionalText(*obj, "color");
    gate.name = optionalText(*obj, "name");
    gate.linkId = optionalText(*obj, "linkId");

    // Uses the file's text because gate.type is still empty here, so gate.kind() would give other.
    const GateKind kind = gateKindFromString(*type);
    const std::string* quadId = textOf(*obj, "quadId");
    if (quadId) {
        gate.quadId = *quadId;
    } else if (kind == GateKind::bisector) {
        // Needs parentId, xChan and geom.c, so those must be read before this point.
        gate.quadId = synthesizedBisectorId(gate.parentId, gate.xChan, gate.geom.c);
        gate.quadIdSynthesized = true;
    }
    // A rectangle carrying a quadId is one quarter of a quadrant gate.
    gate.type = (kind == GateKind::rect && quadId) ? std::string(toString(GateKind::quad)) : *type;

    gate.groupId = integerOf(*obj, "groupId");
    gate.unique = readUnique(*obj);
    gate.lastAxes = readLastAxes(*obj);
    gate.annoOffsetX = numberOf(*obj, "annoOffsetX");
    gate.annoOffsetY = numberOf(*obj, "annoOffsetY");

    // A known key whose value was unusable is not copied to extra either, so extra never holds a
    // key that also has a field.
    for (const auto& [k, v] : *obj) {
        if (!isKnownKey(k)) gate.extra.set(k, v);
    }
    return gate;
}

// Because quadIdSynthesized counts, a bisector with a made-up quadId differs from one whose file
// gave that very text.
bool GateObj::operator==(const GateObj& other) const {
    return textEq(id, other.id) && textEq(parentId, other.parentId) && xChan == other.xChan &&
           yChan == other.yChan && textEq(type, other.type) && geom == other.geom && textEq(color, other.color) &&
           textEq(name, other.name) && textEq(linkId, other.linkId) && textEq(quadId, other.quadId) &&
           quadIdSynthesized == other.quadIdSynthesized && groupId == other.groupId && unique == other.unique &&
           lastAxes == other.lastAxes && annoOffsetX == other.annoOffsetX && annoOffsetY == other.annoOffsetY &&
           jsonObjectEquals(extra, other.extra);
}
