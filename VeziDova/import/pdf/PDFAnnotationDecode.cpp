#include "VeziDova/import/pdf/PDFAnnotationDecode.h"

#include "VeziDova/model/JSONCoding.h"
#include "base/Dispatch.h"
#include "base/PageBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

namespace {

// A saved file can hold no infinity or NaN, so a dictionary carrying one is
// no layout record either.
bool allFinite(const JSONValue& v, int depth = 0) {
    if (depth > 64) return false;
    if (const double* d = v.ifNumber()) return std::isfinite(*d);
    if (const JSONNumberRows* rows = v.ifNumberRows()) {
        for (const std::vector<double>& row : rows->rows())
            for (double d : row)
                if (!std::isfinite(d)) return false;
        return true;
    }
    if (const auto* a = v.ifArray()) {
        for (const JSONValue& e : *a)
            if (!allFinite(e, depth + 1)) return false;
    }
    if (const auto* o = v.ifObject()) {
        for (const auto& [key, value] : *o)
            if (!allFinite(value, depth + 1)) return false;
    }
    return true;
}

// A polygon's points read straight into the record: the generic reading goes
// through a key path and a codec call per coordinate, which on a page of tens
// of thousands of polygons is much of the reading. Number rows the import
// made are taken over whole, leaving an empty list behind. Nothing when the
// value is not a list of lists of finite numbers: the generic reading then
// refuses it.
std::optional<std::vector<std::vector<double>>> pointLists(JSONValue& v) {
    if (JSONNumberRows* made = v.ifNumberRows()) {
        const JSONNumberRows::Rows& rows = made->rows();
        if (rows.size() > coding::kMaxListBytes / sizeof(std::vector<double>)) return std::nullopt;
        for (const std::vector<double>& row : rows) {
            if (row.size() > coding::kMaxListBytes / sizeof(double)) return std::nullopt;
            for (double d : row)
                if (!std::isfinite(d)) return std::nullopt;
        }
        return made->take();
    }
    const JSONValue::Array* rows = std::as_const(v).ifArray();
    if (!rows || rows->size() > coding::kMaxListBytes / sizeof(std::vector<double>)) return std::nullopt;
    std::vector<std::vector<double>> out;
    out.reserve(rows->size());
    for (const JSONValue& row : *rows) {
        const JSONValue::Array* xs = row.ifArray();
        if (!xs || xs->size() > coding::kMaxListBytes / sizeof(double)) return std::nullopt;
        std::vector<double>& p = out.emplace_back();
        p.reserve(xs->size());
        for (const JSONValue& x : *xs) {
            const double* d = x.ifNumber();
            if (!d || !std::isfinite(*d)) return std::nullopt;
            p.push_back(*d);
        }
    }
    return out;
}

// A curve's commands read straight into the record, as the generic reading
// reads them: per command a text "cmd" and finite numbers for the points,
// null read as absent. Nothing when the value is not a list of such
// commands, or a command holds a key the record does not know (the generic
// reading passes over it, but the whole object is still checked for numbers
// that are not finite): the generic reading then decides.
std::optional<std::vector<BezierCmd2>> commandLists(const JSONValue& v) {
    const JSONValue::Array* rows = v.ifArray();
    if (!rows || rows->size() > coding::kMaxListBytes / sizeof(BezierCmd2)) return std::nullopt;
    std::vector<BezierCmd2> out;
    out.reserve(rows->size());
    for (const JSONValue& row : *rows) {
        const JSONObject* members = row.ifObject();
        if (!members) return std::nullopt;
        BezierCmd2& c = out.emplace_back();
        for (const auto& [key, value] : *members) {
            if (key == "cmd") {
                if (value.isNull()) continue;
                const std::string* text = value.ifString();
                if (!text) return std::nullopt;
                c.cmd = *text;
                continue;
            }
            std::optional<double>* field = nullptr;
            if (key.size() == 1) {
                field = key[0] == 'x' ? &c.x : key[0] == 'y' ? &c.y : nullptr;
            } else if (key.size() == 2 && (key[1] == '1' || key[1] == '2')) {
                const bool first = key[1] == '1';
                field = key[0] == 'x' ? (first ? &c.x1 : &c.x2) : key[0] == 'y' ? (first ? &c.y1 : &c.y2) : nullptr;
            }
            if (!field) return std::nullopt;
            if (value.isNull()) continue;
            const double* d = value.ifNumber();
            if (!d || !std::isfinite(*d)) return std::nullopt;
            *field = *d;
        }
    }
    return out;
}

// The members of a plain shape (a polygon, rectangle or line of a drawing:
// text, number and true-false fields only) read straight into an empty
// record, as the generic reading would read them: on a page of tens of
// thousands of shapes, its walk over every field of the record is much of
// the decoding. False, with the record untouched, when any member is of
// another field or a value of another kind: the generic reading then reads
// it, and refuses what it refuses.
bool readPlainShape(JSONObject& object, Annotation& a) {
    using Member =
        std::variant<std::monostate, std::optional<std::string>*, std::optional<double>*, std::optional<bool>*>;
    const auto memberOf = [&a](std::string_view key) -> Member {
        switch (key.size()) {
            case 1:
                if (key == "x") return &a.x;
                if (key == "y") return &a.y;
                if (key == "w") return &a.w;
                if (key == "h") return &a.h;
                break;
            case 2:
                if (key == "id") return &a.id;
                if (key == "x2") return &a.x2;
                if (key == "y2") return &a.y2;
                break;
            case 4:
                if (key == "type") return &a.type;
                if (key == "size") return &a.size;
                break;
            case 5:
                if (key == "color") return &a.color;
                break;
            case 6:
                if (key == "closed") return &a.closed;
                break;
            case 7:
                if (key == "opacity") return &a.opacity;
                if (key == "groupId") return &a.groupId;
                break;
            case 8:
                if (key == "lineDash") return &a.lineDash;
                if (key == "rotation") return &a.rotation;
                break;
            case 9:
                if (key == "fillColor") return &a.fillColor;
                break;
            case 11:
                if (key == "fillOpacity") return &a.fillOpacity;
                break;
            case 13:
                if (key == "strokeOpacity") return &a.strokeOpacity;
                break;
            default: break;
        }
        return std::monostate{};
    };
    // A null member reads as an absent one.
    for (const auto& [key, value] : object) {
        if (value.isNull()) continue;
        const Member member = memberOf(key);
        bool fits = false;
        if (std::holds_alternative<std::optional<std::string>*>(member)) {
            fits = value.isString();
        } else if (std::holds_alternative<std::optional<double>*>(member)) {
            const double* d = value.ifNumber();
            fits = d && std::isfinite(*d);
        } else if (std::holds_alternative<std::optional<bool>*>(member)) {
            fits = value.isBool();
        }
        if (!fits) return false;
    }
    for (auto& [key, value] : object) {
        if (value.isNull()) continue;
        const Member member = memberOf(key);
        if (auto* text = std::get_if<std::optional<std::string>*>(&member))
            **text = std::move(*value.ifString());
        else if (auto* number = std::get_if<std::optional<double>*>(&member))
            **number = *value.ifNumber();
        else if (auto* flag = std::get_if<std::optional<bool>*>(&member))
            **flag = *value.ifBool();
    }
    return true;
}

}  // namespace

std::string droppedAnnotationsLine(size_t raw, size_t decoded) {
    if (raw == decoded) return {};
    return "OrvPDFDecode: " + std::to_string(raw - decoded) + " 件の注釈がデコード失敗により脱落 (raw=" +
           std::to_string(raw) + " decoded=" + std::to_string(decoded) + ")";
}

void logDroppedAnnotations(const std::vector<Annotation>& decoded, size_t raw) {
    const std::string line = droppedAnnotationsLine(raw, decoded.size());
    if (!line.empty()) std::printf("%s\n", line.c_str());
}

namespace {

// An image whose first picture is still its current one holds one text for
// both, as the layout's own image objects do: the second copy of a photo's
// text is as large as the photo's file.
void shareOriginalPicture(Annotation& a) {
    if (a.dataUrl && a.originalDataUrl && !a.originalDataUrl->sameStorage(*a.dataUrl) &&
        a.originalDataUrl->str() == a.dataUrl->str())
        a.originalDataUrl = a.dataUrl;
}

// Reads each dictionary into a record `make(i)` gives for dictionary i (a
// new, empty one each time) and lets `drop(i)` take back the last one given
// when that dictionary does not decode. With `letGo`, what is left of a read
// dictionary is let go at once; a reading thread other than the one that
// made the dictionaries leaves that to their owner, as freeing another
// thread's memory from several threads at once makes them wait on each other.
template <class Make, class Drop>
void decodeEach(std::span<JSONObject> dicts, Make make, Drop drop, bool letGo) {
    // Each record is read where it stays, under one key path: a record that
    // decodes leaves the path empty, one that throws is dropped with it.
    coding::Path path;
    for (size_t i = 0; i < dicts.size(); ++i) {
        JSONObject& d = dicts[i];
        // Points, commands and plain members are read here first, each
        // checked as the generic reading checks it; whatever is left, and a
        // record with anything else, goes through the generic reading.
        std::optional<std::vector<std::vector<double>>> points;
        JSONValue* p = d.find("points");
        if (p && !p->isNull()) points = pointLists(*p);
        std::optional<std::vector<BezierCmd2>> commands;
        JSONValue* c = d.find("commands");
        if (c && !c->isNull()) commands = commandLists(*c);
        // What was read is hidden from the readings below, as if absent, and
        // put back when the generic reading is to see the record as it came.
        JSONValue heldPoints, heldCommands;
        const bool plain = (!p || p->isNull() || points) && (!c || c->isNull() || commands);
        if (plain) {
            if (points) heldPoints = std::exchange(*p, JSONValue());
            if (commands) heldCommands = std::exchange(*c, JSONValue());
            Annotation& a = make(i);
            if (readPlainShape(d, a)) {
                if (points) a.points = std::move(*points);
                if (commands) a.commands = std::move(*commands);
                // Let go of what is left of the dictionary now, as the
                // generic reading does, for the records still to come.
                if (letGo) d = JSONObject();
                continue;
            }
            drop(i);
            if (points) *p = std::move(heldPoints);
            if (commands) *c = std::move(heldCommands);
        }
        JSONValue value(std::move(d));
        if (!allFinite(value)) continue;
        // Read here, they are left out of the generic reading as if absent,
        // and put in place once the rest of the record has read.
        if (JSONValue* q = value.ifObject()->find("points"); q && !q->isNull() && points) *q = JSONValue();
        if (JSONValue* q = value.ifObject()->find("commands"); q && !q->isNull() && commands) *q = JSONValue();
        Annotation& a = make(i);
        try {
            coding::Codec<Annotation>::decode(value, a, path);
            if (points) a.points = std::move(*points);
            if (commands) a.commands = std::move(*commands);
            shareOriginalPicture(a);
        } catch (const coding::DecodingError&) {
            // Dropped and counted below.
            drop(i);
            path = coding::Path();
        }
    }
}

void logDropped(size_t raw, size_t decoded) {
    const std::string line = droppedAnnotationsLine(raw, decoded);
    if (!line.empty()) std::printf("%s\n", line.c_str());
}

}  // namespace

std::vector<Annotation> decodeImportedAnnotations(std::vector<JSONObject> dicts) {
    std::vector<Annotation> out;
    out.reserve(dicts.size());
    // A page of many thousand objects fills tens of megabytes here at once.
    base::adviseHugePages(out.data(), out.capacity() * sizeof(Annotation));
    const size_t raw = dicts.size();
    decodeEach(
        dicts, [&](size_t) -> Annotation& { return out.emplace_back(); }, [&](size_t) { out.pop_back(); }, true);
    logDropped(raw, out.size());
    return out;
}

SharedList<Annotation> decodeImportedAnnotationList(std::vector<JSONObject> dicts) {
    // Each record reads from its own dictionary alone, so a page of many
    // thousand objects is read in pieces side by side. The records are made
    // here first, one for each dictionary, on the thread whose memory the
    // page's objects already take (a reading thread's own would come page by
    // page, each page a fault); a dictionary that does not decode leaves its
    // record out.
    using Handle = SharedList<Annotation>::Handle;
    constexpr size_t kObjectsAPiece = 2048;
    const size_t raw = dicts.size();
    SharedList<Annotation>::Slots slots;
    slots.reserve(raw);
    for (size_t i = 0; i < raw; ++i) slots.push_back(Handle::make());
    std::vector<uint8_t> decoded(raw, 0);
    base::concurrentFor((raw + kObjectsAPiece - 1) / kObjectsAPiece, [&](size_t k) {
        const size_t from = k * kObjectsAPiece, count = std::min(kObjectsAPiece, raw - from);
        decodeEach(
            std::span(dicts).subspan(from, count),
            [&](size_t i) -> Annotation& {
                decoded[from + i] = 1;
                return slots[from + i].mutate();
            },
            [&](size_t i) {
                decoded[from + i] = 0;
                slots[from + i].mutate() = Annotation();
            },
            false);
    });
    size_t kept = 0;
    for (size_t i = 0; i < raw; ++i) {
        if (!decoded[i]) continue;
        if (kept != i) slots[kept] = std::move(slots[i]);
        ++kept;
    }
    slots.resize(kept);
    logDropped(raw, slots.size());
    return SharedList<Annotation>::fromHandles(std::move(slots));
}
