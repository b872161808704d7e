#pragma once
// What an import could not bring over. A PDF page or a PowerPoint slide that
// imports with something missing (an image in a codec we cannot decode, a
// form field without an appearance, text whose characters are unknown,
// content cut by a budget) must never look complete: each importer records
// what it left out here, per page, and the shell tells the user — a short
// summary in the status line, every entry on the diagnostic output.
//
// A report travels with its page's result dictionary under "leftOut", so it
// crosses the same boundaries the page's objects do. Entries keep the order in
// which they were first met; an equal entry met again only adds to its count,
// so a report is deterministic whatever the order of the workers that convert
// the pages, as long as pages are appended in page order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/JSONValue.h"

enum class ImportOmissionKind {
    // An image whose pixels could not be decoded; the detail names the
    // filter or codec ("JBIG2Decode", "image/x-wmf").
    undecodedImage,
    // A stream whose filter failed; the detail names the filter.
    failedFilter,
    // A PDF annotation or form field that has no appearance to draw; the
    // detail names its subtype.
    annotationWithoutAppearance,
    // Text shown in a font whose codes map to no characters; the detail names
    // the font.
    textWithoutCharacters,
    // Page content cut by the import's budgets.
    operatorBudget,
    objectBudget,
    pixelBudget,
    // Objects of the page that could not be decoded and were dropped.
    droppedObject,
    // Shapes too large for the clean-up, dropped.
    droppedPolygon,
    // A picture of a presentation that could not be drawn; the detail names
    // its type.
    pictureNotDrawn,
    // Anything else the importer met and does not draw; the detail names it
    // ("SmartArt", "OLE object", "mesh shading").
    unsupportedContent,
};

std::string_view importOmissionKindName(ImportOmissionKind kind);
std::optional<ImportOmissionKind> importOmissionKindFromName(std::string_view name);
// The kind in the user's language, for the status line.
std::string importOmissionKindLabel(ImportOmissionKind kind);

struct ImportOmission {
    // The page or slide, counted from 1; 0 while the entry is still in the
    // report of one page, before the pages are put together.
    int64_t page = 0;
    ImportOmissionKind kind = ImportOmissionKind::unsupportedContent;
    std::string detail;
    int64_t count = 1;

    bool operator==(const ImportOmission&) const = default;
};

class ImportReport {
public:
    // Distinct entries a report keeps; what comes after adds to the last
    // entry's count instead, so a hostile file cannot grow the report
    // without bound.
    static constexpr size_t kMaxEntries = 256;
    // Bytes of a detail that are kept (cut at a character boundary).
    static constexpr size_t kMaxDetailBytes = 120;

    void add(ImportOmissionKind kind, std::string_view detail = {}, int64_t count = 1, int64_t page = 0);
    // Every entry of another report; entries of page 0 there take `page`.
    void append(const ImportReport& other, int64_t page = 0);

    bool empty() const { return entries_.empty(); }
    // The sum of all counts.
    int64_t total() const;
    const std::vector<ImportOmission>& entries() const { return entries_; }
    bool contains(ImportOmissionKind kind) const;

    // One diagnostic line per entry, for example
    //   "IMPORT-REPORT: scan.pdf page 2: undecodedImage JBIG2Decode x3"
    // `unit` names what the pages are ("page", "slide").
    std::vector<std::string> lines(std::string_view source, std::string_view unit) const;
    // A short text for the status line in the user's language: the count and
    // the first two kinds. Empty for an empty report.
    std::string summary() const;

    // The "leftOut" list of a page dictionary, and back. Reading skips
    // entries it does not understand and keeps the limits above.
    JSONValue toJSON() const;
    static ImportReport fromJSON(const JSONValue* value);

    bool operator==(const ImportReport&) const = default;

private:
    std::vector<ImportOmission> entries_;
};

// The key under which a page dictionary carries its report.
inline constexpr std::string_view kImportReportKey = "leftOut";
