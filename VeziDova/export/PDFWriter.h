#pragma once
// The numbered-object store of one PDF document and its serialiser, plus the
// formatting every piece of PDF output shares. Files are never compressed and
// end lines with LF only, so the same document always gives the same bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/PDFValue.h"

class PDFWriter {
public:
    PDFWriter() = default;

    // Reserves the next object number without a value (for objects that must be
    // referred to before they can be built, like the page tree node).
    int64_t allocateId();
    int64_t add(PDFValue value);
    // add for a stream that may come again (a picture shown on several
    // pages): an equal stream (dictionary, bytes and filter) added this way
    // before is not added again, and its number is returned.
    int64_t addShared(PDFValue stream);
    // Stores or replaces the value under id. A number that was never handed out
    // by allocateId/add is not written.
    void set(int64_t id, PDFValue value);

    // The complete file: header, objects in number order, one classic
    // cross-reference table, trailer. Reserved numbers without a value become
    // free entries. Does not change the writer.
    std::vector<uint8_t> fileData(int64_t root, std::optional<int64_t> info = std::nullopt) const;

    int64_t nextId() const { return nextId_; }
    const std::map<int64_t, PDFValue>& objects() const { return objects_; }

    // Whole values below 1e15 as integers, everything else with at most four
    // decimals and no trailing zeros; NaN and infinities as "0".
    static std::string formatNumber(double v);
    static void appendNumber(std::string& out, double v);

    // Backslash before "(", ")" and "\"; nothing else changes.
    static std::string escapeString(std::string_view text);

    // A name's bytes as PDF name syntax wants them after the solidus:
    // delimiters, whitespace, "#" and bytes outside 0x21–0x7E as #XX. NUL cannot
    // appear in a PDF name in any form and is left out.
    static std::string escapeName(std::string_view name);
    static void appendName(std::string& out, std::string_view name);

private:
    std::map<int64_t, PDFValue> objects_;
    std::multimap<size_t, int64_t> shared_;  // hash of a shared stream's bytes → its object
    int64_t nextId_ = 1;
};

// The bytes of a UTF-8 string.
std::vector<uint8_t> utf8Bytes(std::string_view s);
