/*
 * Collects what an import had to leave out, as entries of page, kind, detail and count, and turns
 * them into report lines, a short summary and JSON. New entries go through add(), also when
 * reports are merged or read back from JSON, so cleaning, merging of repeats, the entry limit and
 * saturating counts hold for each of these ways in. The readers then go through the entries in the
 * order they were first met. Page 0 means that no page is known.
 */
#include "VeziDova/import/ImportReport.h"

#include <array>
#include <utility>

#include "base/AppLocalization.h"
#include "base/EnumNames.h"
#include "base/Utf.h"

namespace {

// These names are written to JSON and to the report lines and looked up again on reading. Renaming
// one makes fromJSON() skip entries stored under the old name. The array size has to grow with the
// list.
constexpr std::array<std::pair<ImportOmissionKind, std::string_view>, 11> kKindNames{{
    {ImportOmissionKind::undecodedImage, "undecodedImage"},
    {ImportOmissionKind::failedFilter, "failedFilter"},
    {ImportOmissionKind::annotationWithoutAppearance, "annotationWithoutAppearance"},
    {ImportOmissionKind::textWithoutCharacters, "textWithoutCharacters"},
    {ImportOmissionKind::operatorBudget, "operatorBudget"},
    {ImportOmissionKind::objectBudget, "objectBudget"},
    {ImportOmissionKind::pixelBudget, "pixelBudget"},
    {ImportOmissionKind::droppedObject, "droppedObject"},
    {ImportOmissionKind::droppedPolygon, "droppedPolygon"},
    {ImportOmissionKind::pictureNotDrawn, "pictureNotDrawn"},
    {ImportOmissionKind::unsupportedContent, "unsupportedContent"},
}};

// Printable, well-formed and short: details come from the file and end up in
// a terminal and in the status line.
std::string cleanDetail(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const base::Utf8Step step = base::utf8Step(text, i);
        // No character can be decoded at this byte. Skipping a single byte lets decoding resume at
        // the next valid character.
        if (step.length == 0) {
            ++i;
            continue;
        }
        // Tested before appending a whole character, so the limit never cuts one in half: a
        // three-byte character with two bytes left ends the detail.
        if (out.size() + step.length > ImportReport::kMaxDetailBytes) break;
        const char32_t c = step.scalar;
        // Drops the control characters, U+0000 to U+001F and U+007F to U+009F. Line breaks are
        // among them, so a detail cannot split a report line.
        if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) out.append(text.substr(i, step.length));
        i += step.length;
    }
    return out;
}

// Counts saturate rather than wrap.
int64_t addCounts(int64_t a, int64_t b) {
    // Compares by subtraction because a + b itself could overflow, which is undefined for signed
    // integers. Two counts of 9.0e18, which fromJSON() accepts, already exceed the range.
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    return a + b;
}

}  // namespace

std::string_view importOmissionKindName(ImportOmissionKind kind) { return base::enumName(kKindNames, kind); }

std::optional<ImportOmissionKind> importOmissionKindFromName(std::string_view name) {
    return base::enumFromName(kKindNames, name);
}

// Labels are coarser than kinds: the three budget kinds share one, so summary() has to compare
// labels to avoid naming it twice.
std::string importOmissionKindLabel(ImportOmissionKind kind) {
    switch (kind) {
        case ImportOmissionKind::undecodedImage: return AppLocalization::lookup("読めない画像");
        case ImportOmissionKind::failedFilter: return AppLocalization::lookup("読めないデータ");
        case ImportOmissionKind::annotationWithoutAppearance: return AppLocalization::lookup("表示内容のないPDF注釈");
        case ImportOmissionKind::textWithoutCharacters: return AppLocalization::lookup("文字の分からないテキスト");
        case ImportOmissionKind::operatorBudget:
        case ImportOmissionKind::objectBudget:
        case ImportOmissionKind::pixelBudget: return AppLocalization::lookup("上限を超えた内容");
        case ImportOmissionKind::droppedObject: return AppLocalization::lookup("壊れた要素");
        case ImportOmissionKind::droppedPolygon: return AppLocalization::lookup("大きすぎる図形");
        case ImportOmissionKind::pictureNotDrawn: return AppLocalization::lookup("描けない画像");
        case ImportOmissionKind::unsupportedContent: return AppLocalization::lookup("未対応の内容");
    }
    // Reached for a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind lacks a case.
    return AppLocalization::lookup("未対応の内容");
}

void ImportReport::add(ImportOmissionKind kind, std::string_view detail, int64_t count, int64_t page) {
    if (count <= 0) return;
    // Cleaned before the search, so details that differ just in dropped characters, or beyond the
    // length limit, fall into one entry.
    std::string clean = cleanDetail(detail);
    for (ImportOmission& e : entries_) {
        if (e.page == page && e.kind == kind && e.detail == clean) {
            e.count = addCounts(e.count, count);
            return;
        }
    }
    // With the list full, a new kind of omission adds its count to the last entry and leaves no
    // entry of its own. total() still includes it, while contains() and lines() do not show its
    // kind. The limit must be above zero for back() to be valid.
    if (entries_.size() >= kMaxEntries) {
        entries_.back().count = addCounts(entries_.back().count, count);
        return;
    }
    entries_.push_back(ImportOmission{page, kind, std::move(clean), count});
}

void ImportReport::append(const ImportReport& other, int64_t page) {
    // The given page fills in for entries that have none; an entry with a page of its own keeps
    // it. The other report must not be this one, since add() may grow the list being walked.
    for (const ImportOmission& e : other.entries_) add(e.kind, e.detail, e.count, e.page == 0 ? page : e.page);
}

int64_t ImportReport::total() const {
    int64_t sum = 0;
    for (const ImportOmission& e : entries_) sum = addCounts(sum, e.count);
    return sum;
}

bool ImportReport::contains(ImportOmissionKind kind) const {
    for (const ImportOmission& e : entries_)
        if (e.kind == kind) return true;
    return false;
}

std::vector<std::string> ImportReport::lines(std::string_view source, std::string_view unit) const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const ImportOmission& e : entries_) {
        // With source "a.pdf", unit "page", page 3 and count 2 a line reads "IMPORT-REPORT: a.pdf
        // page 3: failedFilter x2"; a detail would stand before the count.
        std::string line = "IMPORT-REPORT: ";
        line += source;
        if (e.page > 0) {
            line += ' ';
            line += unit;
            line += ' ';
            line += std::to_string(e.page);
        }
        line += ": ";
        line += importOmissionKindName(e.kind);
        if (!e.detail.empty()) {
            line += ' ';
            line += e.detail;
        }
        line += " x";
        line += std::to_string(e.count);
        out.push_back(std::move(line));
    }
    return out;
}

std::string ImportReport::summary() const {
    // An empty report gives an empty text, and from here on labels[0] exists.
    if (entries_.empty()) return {};
    // The first two kinds met, each named once.
    std::vector<std::string> labels;
    bool more = false;
    for (const ImportOmission& e : entries_) {
        std::string label = importOmissionKindLabel(e.kind);
        bool seen = false;
        for (const std::string& l : labels) seen = seen || l == label;
        if (seen) continue;
        // A third different label just sets the mark for "…" and ends the search. The total
        // printed below still covers all entries.
        if (labels.size() == 2) {
            more = true;
            break;
        }
        labels.push_back(std::move(label));
    }
    std::string kinds = labels[0];
    if (labels.size() > 1) kinds += AppLocalization::lookup("、") + labels[1];
    if (more) kinds += AppLocalization::lookup("、") + "…";
    return AppLocalization::format("取り込めなかった要素 %@: %@", total(), kinds);
}

JSONValue ImportReport::toJSON() const {
    JSONValue::Array list;
    list.reserve(entries_.size());
    for (const ImportOmission& e : entries_) {
        JSONObject o;
        o.set("kind", JSONValue(importOmissionKindName(e.kind)));
        // An empty detail and page 0 are left out; fromJSON() puts the same values back when the
        // keys are missing.
        if (!e.detail.empty()) o.set("detail", JSONValue(e.detail));
        o.set("count", JSONValue(e.count));
        if (e.page > 0) o.set("page", JSONValue(e.page));
        list.push_back(JSONValue(std::move(o)));
    }
    return JSONValue(std::move(list));
}

ImportReport ImportReport::fromJSON(const JSONValue* value) {
    ImportReport report;
    const JSONValue::Array* list = value ? value->ifArray() : nullptr;
    if (!list) return report;
    for (const JSONValue& item : *list) {
        const JSONObject* o = item.ifObject();
        if (!o) continue;
        const JSONValue* kindValue = o->find("kind");
        const std::string* kindName = kindValue ? kindValue->ifString() : nullptr;
        const std::optional<ImportOmissionKind> kind =
            kindName ? importOmissionKindFromName(*kindName) : std::nullopt;
        if (!kind) continue;
        const JSONValue* detailValue = o->find("detail");
        const std::string* detail = detailValue ? detailValue->ifString() : nullptr;
        auto wholeNumber = [o](std::string_view key, int64_t fallback) -> int64_t {
            const JSONValue* v = o->find(key);
            const double* d = v ? v->ifNumber() : nullptr;
            // Written as a negated comparison so that NaN takes the fallback too. The upper bound
            // lies below the int64_t maximum of about 9.22e18, which keeps the cast defined.
            // Fractions are cut off: 2.7 becomes 2.
            if (!d || !(*d >= 0) || *d > 9.0e18) return fallback;
            return static_cast<int64_t>(*d);
        };
        // A missing, negative or non-numeric count becomes 1, but a stored 0 passes through and
        // add() drops the entry.
        report.add(*kind, detail ? std::string_view(*detail) : std::string_view(), wholeNumber("count", 1),
                   wholeNumber("page", 0));
    }
    return report;
}
