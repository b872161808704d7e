#pragma once
// The numbered-object store of one PDF document and its serialiser, plus the
// formatting every piece of PDF output shares. Files are never compressed and
// end lines with LF only, so the same document always gives the same bytes.
//
// A document of many pages need not be held whole: flush() writes every
// object stored so far and lets it go, so that only the page being drawn
// stays in memory. Flushed objects come in number order within each flush;
// numbers reserved and not yet given a value wait for a later flush or the
// end. A writer made with an output hands the bytes to it as they are made;
// one without keeps them and gives them back in fileData.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/PDFValue.h"

class PDFWriter {
public:
    // Takes the file's bytes in the order they are written.
    using Output = std::function<void(std::string_view bytes)>;

    PDFWriter() = default;
    explicit PDFWriter(Output output) : output_(std::move(output)) {}

    // Reserves the next object number without a value (for objects that must be
    // referred to before they can be built, like the page tree node).
    int64_t allocateId();
    int64_t add(PDFValue value);
    // add for a stream that may come again (a picture shown on several
    // pages): an equal stream (dictionary, bytes and filter) added this way
    // before is not added again, and its number is returned.
    int64_t addShared(PDFValue stream);
    // Stores or replaces the value under id. A number that was never handed out
    // by allocateId/add is not written. An object already flushed cannot be
    // replaced (std::logic_error).
    void set(int64_t id, PDFValue value);

    // Writes the header if it is not out yet, then every object stored so far
    // in number order, and drops them. Shared streams stay known, so that a
    // picture on a later page still refers to the object written before.
    void flush();

    // The complete file: header, objects in number order (after those flushed
    // before, as they were written), one classic cross-reference table,
    // trailer. Reserved numbers without a value become free entries. Does not
    // change the writer. Only for a writer without an output.
    std::vector<uint8_t> fileData(int64_t root, std::optional<int64_t> info = std::nullopt) const;

    // For a writer with an output: flushes what is left and writes the
    // cross-reference table and trailer, the same bytes fileData would give.
    // The writer takes nothing afterwards.
    void finish(int64_t root, std::optional<int64_t> info = std::nullopt);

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
    void writeTail(std::vector<uint8_t>& out, uint64_t xrefOffset, int64_t root, std::optional<int64_t> info,
                   const std::vector<std::optional<uint64_t>>& offsets) const;
    void emit(std::vector<uint8_t>& chunk);

    std::map<int64_t, PDFValue> objects_;
    std::multimap<size_t, int64_t> shared_;  // hash of a shared stream's bytes → its object
    // Shared streams already flushed, kept to recognise the same picture again.
    std::map<int64_t, PDFValue> flushedShared_;
    int64_t nextId_ = 1;

    Output output_;
    std::vector<uint8_t> flushed_;  // a writer without output: the bytes flushed so far
    uint64_t written_ = 0;          // bytes flushed so far, header included
    std::vector<std::optional<uint64_t>> offsets_;  // by number − 1, of the objects flushed
    bool finished_ = false;
};

// The bytes of a UTF-8 string.
std::vector<uint8_t> utf8Bytes(std::string_view s);
