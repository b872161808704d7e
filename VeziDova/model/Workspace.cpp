#include "VeziDova/model/Workspace.h"

#include <array>

#include "base/AppLocalization.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Base64.h"
#include "base/TextExcerpt.h"

namespace {

constexpr std::string_view kKnownKeys[] = {"version", "layouts", "activeLayout", "embeddedFonts"};

using FontMap = std::map<std::string, base::SharedBytes>;

void decodeFonts(JSONObject& obj, std::optional<FontMap>& out, coding::Path& path) {
    JSONValue* v = obj.find("embeddedFonts");
    if (!v || v->isNull()) return;
    path.pushKey("embeddedFonts");
    JSONObject* fonts = v->ifObject();
    if (!fonts) coding::throwTypeMismatch(path, "an object", *v);
    FontMap map;
    for (auto& [id, data] : *fonts) {
        path.pushKey(id);
        const std::string* text = data.ifString();
        if (!text) coding::throwTypeMismatch(path, "a Base64 string", data);
        auto bytes = base::base64Decode(*text);
        if (!bytes) coding::throwDataCorrupted(path, "text is not valid Base64");
        map.emplace(id, std::move(*bytes));
        path.pop();
    }
    path.pop();
    out = std::move(map);
}

}  // namespace

std::string_view Workspace::toString(KnownKeys key) { return kKnownKeys[static_cast<int>(key)]; }

bool Workspace::isKnownKey(std::string_view key) {
    for (auto k : kKnownKeys)
        if (k == key) return true;
    return false;
}

Workspace Workspace::decode(JSONValue& root, coding::Path& path) {
    JSONObject* obj = root.ifObject();
    if (!obj) coding::throwTypeMismatch(path, "an object", root);
    Workspace w;
    coding::decodeOptional(*obj, "version", w.version, path);
    coding::decodeOptional(*obj, "layouts", w.layouts, path);
    coding::decodeOptional(*obj, "activeLayout", w.activeLayout, path);
    decodeFonts(*obj, w.embeddedFonts, path);
    for (auto& [key, value] : *obj) {
        if (!isKnownKey(key)) w.extras.set(key, std::move(value));
    }
    return w;
}

JSONValue Workspace::encode() const {
    JSONObject obj;
    for (const auto& [key, value] : extras) obj.set(key, value);
    if (embeddedFonts && !embeddedFonts->empty()) {
        JSONObject fonts;
        for (const auto& [id, bytes] : *embeddedFonts) fonts.set(id, base::base64Encode(bytes));
        obj.set("embeddedFonts", JSONValue(std::move(fonts)));
    }
    coding::encodeOptional(obj, "version", version);
    coding::encodeOptional(obj, "layouts", layouts);
    coding::encodeOptional(obj, "activeLayout", activeLayout);
    return JSONValue(std::move(obj));
}

bool Workspace::equals(const Workspace& other) const {
    return coding::optionalEqual(version, other.version) && coding::optionalEqual(layouts, other.layouts) &&
           coding::optionalEqual(activeLayout, other.activeLayout) && embeddedFonts == other.embeddedFonts &&
           jsonObjectEquals(extras, other.extras);
}

namespace RiduCodec {

namespace {

// The longest text of a gate and the largest polygon a workspace may hold.
// Gates are named in a few words and drawn with at most some thousands of
// vertices; a damaged file's name of 200 MB or polygon of a million vertices
// would cost gigabytes and minutes in every copy, label and gating pass made
// of it. Embedded fonts and pictures are no such texts and keep their own limits.
constexpr size_t kMaxGateText = size_t{64} * 1024;
constexpr size_t kMaxPolygonVertices = 100000;

std::string named(std::string_view text) { return base::excerpt(text); }

// Refuses a workspace whose gates exceed the limits above, naming the gate.
void checkGateLimits(const JSONObject& extras) {
    const JSONValue* files = extras.find("files");
    if (!files || !files->ifObject()) return;
    for (const auto& [sample, entry] : *files->ifObject()) {
        const JSONObject* file = entry.ifObject();
        const JSONValue* gatesValue = file ? file->find("gates") : nullptr;
        const JSONObject* gates = gatesValue ? gatesValue->ifObject() : nullptr;
        if (!gates) continue;
        for (const auto& [gid, gateValue] : *gates) {
            const JSONObject* gate = gateValue.ifObject();
            const JSONValue* nameValue = gate ? gate->find("name") : nullptr;
            const std::string* name = nameValue ? nameValue->ifString() : nullptr;
            const std::string shown = named(name && name->size() <= kMaxGateText ? *name : gid);
            const std::string sampleName = named(sample);
            const std::string path = "files." + sampleName + ".gates." + named(gid);
            auto refuse = [&](const std::string& reason) { throw coding::DecodingError(path, reason); };
            auto checkText = [&](std::string_view field, size_t size) {
                if (size > kMaxGateText)
                    refuse(AppLocalization::format(
                        "ゲート「%@」(サンプル %@) の %@ が %@ バイトあり、上限の 65536 バイトを超えています", shown,
                        sampleName, std::string(field), static_cast<int64_t>(size)));
            };
            checkText("id", gid.size());
            if (!gate) continue;
            for (const char* field : {"id", "name", "parentId", "linkId", "quadId", "type", "color"})
                if (const JSONValue* v = gate->find(field); v && v->ifString()) checkText(field, v->ifString()->size());
            const JSONValue* geom = gate->find("geom");
            const JSONValue* poly = geom && geom->ifObject() ? geom->ifObject()->find("poly") : nullptr;
            if (poly && poly->ifArray() && poly->ifArray()->size() > kMaxPolygonVertices)
                refuse(AppLocalization::format(
                    "ゲート「%@」(サンプル %@) の多角形に %@ 個の頂点があり、上限の 100000 個を超えています", shown,
                    sampleName, static_cast<int64_t>(poly->ifArray()->size())));
        }
    }
}

Workspace decodeText(std::string_view bytes) {
    JSONValue root;
    try {
        root = parseJSON(bytes);
    } catch (const JSONParseError& e) {
        throw coding::DecodingError(e.path, std::string("The data is not valid JSON: ") + e.what());
    }
    coding::Path path;
    return Workspace::decode(root, path);
}

Workspace decodeTolerantly(std::string_view bytes) {
    try {
        return decodeText(bytes);
    } catch (const coding::DecodingError& first) {
        JSONValue tree;
        try {
            tree = parseJSON(bytes);
        } catch (const JSONParseError&) {
            throw first;
        }
        JSONValue repaired = repair(tree);
        std::string text;
        if (isValidJSONDocument(repaired)) {
            try {
                text = writeJSON(repaired);
            } catch (const JSONEncodeError&) {
                throw first;
            }
            return decodeText(text);
        }
        return decodeText(bytes);
    }
}

}  // namespace

Workspace decode(std::string_view bytes) {
    Workspace w = decodeTolerantly(bytes);
    checkGateLimits(w.extras);
    return w;
}

std::string encode(const Workspace& workspace) {
    std::string out;
    encodeTo(workspace, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void encodeTo(const Workspace& workspace, const std::function<void(std::string_view)>& sink) {
    JSONStream out(sink);
    bool first = true;
    auto begin = [&](std::string_view key) {
        out.put(first ? '{' : ',');
        first = false;
        out.putKey(key);
    };
    const bool withFonts = workspace.embeddedFonts && !workspace.embeddedFonts->empty();
    // A present field takes the place of an extras entry of its name, as in
    // the tree Workspace::encode builds.
    std::array<bool, 4> written{};
    auto writeKnown = [&](size_t which) {
        switch (which) {
            case 0:
                if (!workspace.version) return false;
                begin("version");
                coding::streamValue(out, *workspace.version);
                return true;
            case 1:
                if (!workspace.layouts) return false;
                begin("layouts");
                coding::streamValue(out, *workspace.layouts);
                return true;
            case 2:
                if (!workspace.activeLayout) return false;
                begin("activeLayout");
                coding::streamValue(out, *workspace.activeLayout);
                return true;
            default:
                if (!withFonts) return false;
                begin("embeddedFonts");
                out.put('{');
                bool firstFont = true;
                for (const auto& [id, bytes] : *workspace.embeddedFonts) {
                    if (!firstFont) out.put(',');
                    firstFont = false;
                    out.putKey(id);
                    out.putString(base::base64Encode(bytes));
                }
                out.put('}');
                return true;
        }
    };
    for (const auto& [key, value] : workspace.extras) {
        size_t which = 4;
        for (size_t i = 0; i < 4; ++i)
            if (key == kKnownKeys[i]) which = i;
        if (which < 4 && !written[which] && writeKnown(which)) {
            written[which] = true;
            continue;
        }
        begin(key);
        out.putValue(value);
    }
    for (const size_t which : {size_t{3}, size_t{0}, size_t{1}, size_t{2}})
        if (!written[which]) writeKnown(which);
    if (first) out.put('{');
    out.put('}');
    out.flush();
}

JSONValue repair(const JSONValue& value) {
    if (const JSONObject* obj = value.ifObject()) {
        JSONObject out;
        for (const auto& [key, member] : *obj) {
            if (key == "groupStack" && member.isArray()) {
                JSONValue::Array kept;
                for (const auto& e : *member.ifArray())
                    if (!e.isNull()) kept.push_back(e);
                out.set(key, JSONValue(std::move(kept)));
            } else {
                out.set(key, repair(member));
            }
        }
        return JSONValue(std::move(out));
    }
    if (const JSONValue::Array* arr = value.ifArray()) {
        JSONValue::Array out;
        out.reserve(arr->size());
        for (const auto& e : *arr) out.push_back(repair(e));
        return JSONValue(std::move(out));
    }
    return value;
}

}  // namespace RiduCodec
