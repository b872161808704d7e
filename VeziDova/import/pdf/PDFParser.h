#pragma once
// The lexer and the object parser of PDF syntax: indirect objects, trailers
// and cross-reference streams of a file, the members of object streams, and
// (in content mode) the operands of content streams.
//
// The parser never throws: a parse yields a value or nothing, and the caller
// decides what nothing means. It is tolerant where files are often wrong
// (unterminated strings keep what was read; a stream whose Length is wrong is
// ended at the next "endstream") and strict where input could make it work
// without end (nesting beyond the limit, numbers that are not finite).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/PDFObj.h"

// Where a keyword occurs in a buffer, for the "first occurrence at or after
// this position" question asked once per stream whose length is wrong. One
// pass builds it, at the first question (most files never ask one); it keeps
// one entry per 4 KiB block, so answers cost a short scan whatever the number
// of occurrences, and the index stays small however many there are. Any
// number of threads may ask at once.
class PDFKeywordIndex {
public:
    PDFKeywordIndex(std::span<const uint8_t> data, std::string_view keyword);
    // The first position at or after `from` where the keyword starts.
    std::optional<size_t> firstAtOrAfter(size_t from) const;

private:
    void build() const;

    static constexpr size_t kBlock = 4096;
    std::span<const uint8_t> data_;
    std::string keyword_;
    mutable std::once_flag built_;
    mutable std::vector<uint64_t> nextFromBlock_;  // first occurrence at or after each block's start
};

// White space: NUL, TAB, LF, FF, CR and space.
bool isPDFWhitespace(uint8_t c);
// White space and the delimiters % ( ) / < > [ ] { }.
bool isPDFDelimiter(uint8_t c);

// A whole token as a decimal integer: digits, with an optional sign when
// `allowSign`. Nothing for anything else and for values beyond 64 bits.
std::optional<int64_t> pdfDecimalInteger(std::string_view token, bool allowSign);

class PDFLexer {
public:
    PDFLexer(PDFBytes data, size_t start = 0);

    const PDFBytes& bytes() const { return bytes_; }
    std::span<const uint8_t> data() const { return bytes_.span(); }
    size_t size() const { return bytes_.size(); }
    size_t position() const { return i_; }
    bool atEnd() const { return i_ >= bytes_.size(); }
    // Moves the cursor; positions beyond the data count as its end.
    void seek(size_t position);
    // The furthest position the cursor has reached, even if it moved back since.
    size_t furthest() const { return i_ > furthest_ ? i_ : furthest_; }

    void skipWhitespaceAndComments();
    // The keyword's bytes start at the cursor (no delimiter needed after them).
    bool peekKeyword(std::string_view keyword) const;
    // Skips white space and comments, then takes the bytes up to the next
    // delimiter; empty when a delimiter or the end is at the cursor.
    std::string_view readTokenBytes();
    // The same token read as UTF-8, invalid sequences replaced by U+FFFD.
    std::string readToken();

private:
    PDFBytes bytes_;
    size_t i_ = 0;
    size_t furthest_ = 0;
};

// Operands of a content stream parsed once by a reading ahead of the stream
// (the scan of its text arrays), each with where it starts and ends, in the
// order of the stream: a parse of the same bytes at the same place gives the
// same object, so the content stream's run takes them rather than parsing
// them again.
struct PDFParsedOperands {
    struct Entry {
        size_t start = 0;
        size_t end = 0;
        PDFObj value;
    };
    std::vector<Entry> entries;  // by start, ascending
    size_t bytes = 0;            // of the stream, that the entries span
    // The most kept, in entries and in the bytes they span: what the run
    // has not taken yet stays in memory, where the run alone would hold one
    // operator's operands at a time.
    static constexpr size_t kMostEntries = size_t{1} << 16;
    static constexpr size_t kMostBytes = size_t{4} << 20;
    // Keeps the operand when there is room for it.
    void keep(size_t start, size_t end, const PDFObj& value) {
        if (entries.size() >= kMostEntries || end - start > kMostBytes - bytes) return;
        entries.push_back({start, end, value});
        bytes += end - start;
    }
};

// Gives the integer value of an indirect object (the Length of a stream).
using PDFLengthResolver = std::function<std::optional<int64_t>(int64_t objectNumber)>;

struct PDFParserOptions {
    // Content streams: a dictionary is never followed by stream data there.
    bool contentMode = false;
    // Arrays, dictionaries and "N G obj" headers inside one another.
    uint32_t maxNesting = 32;
    // "endstream" positions over the lexer's whole data; without one the
    // parser searches forward itself.
    const PDFKeywordIndex* endstreams = nullptr;
};

// What a parse passed over to read a damaged dictionary, as bits: each says
// that the dictionary came back with what could be read of it.
enum PDFRepair : uint32_t {
    // A token that is no name where a key belongs, passed over.
    kPDFRepairStrayKey = 1u << 0,
    // A string opening where a key belongs that ran past the object's end
    // ("endobj"): its parenthesis was passed over, not the rest.
    kPDFRepairStrayString = 1u << 1,
    // A dictionary that never closed, ended where its object ends.
    kPDFRepairUnclosed = 1u << 2,
    // An object whose "N G obj" header damage made unreadable, read after
    // its keyword.
    kPDFRepairHeader = 1u << 3,
    // Not the parser's: an object that stands in the file and did not read
    // at all (the document gives null for it).
    kPDFRepairUnreadable = 1u << 4,
    // Not the parser's either: a member of an object stream that does not
    // read (its data does not inflate, its header is gone), lost with it.
    kPDFRepairLostStream = 1u << 5,
};

// What the repairs (PDFRepair bits) passed over, in words ("tokens where a
// key belongs, not closed"); "unreadable" for an object that did not read,
// "lost with its object stream" for a member of a stream that did not.
std::string pdfRepairWords(uint32_t repairs);

class PDFObjectParser {
public:
    explicit PDFObjectParser(PDFLexer& lexer, PDFLengthResolver lengthResolver = {}, PDFParserOptions options = {});

    // One object at the cursor; the cursor ends after it. After a keyword or
    // number that does not parse, the cursor is back where the token began.
    std::optional<PDFObj> parseObject();

    // The first index at or after `start` where `sequence` occurs.
    std::optional<size_t> indexOf(std::span<const uint8_t> sequence, size_t start) const;

    PDFLexer& lexer() { return lex_; }
    // Bytes the parses so far examined since the cursor stood at `start`:
    // its travel, less the stream data it jumped over, plus the look-ahead
    // for "endstream" after a stream's declared length.
    uint64_t workSince(size_t start) const;
    // The repairs (PDFRepair bits) the parses so far made.
    uint32_t repairs() const { return repairs_; }

private:
    std::optional<PDFObj> parseAt(uint32_t depth);
    std::optional<PDFObj> parseArray(uint32_t depth);
    // Passes over a token at `at` that is no object inside an array; a bare
    // sign counts as the number 0. False when the array cannot go on.
    bool passStrayArrayItem(size_t at, bool& keptAsZero);
    // Passes over an object or token where a dictionary key belongs.
    enum class StrayKey { passed, endsDictionary, fails };
    StrayKey skipStrayKey(uint32_t depth);
    // The number at the start of a token that is no number because a word
    // follows its digits; the cursor ends after the number.
    std::optional<PDFObj> numberGluedToWord();
    std::optional<PDFObj> parseDictOrStream(uint32_t depth);
    std::optional<PDFObj> parseNumberOrReference(uint32_t depth);
    PDFObj parseLiteralString();
    PDFObj parseHexString();
    std::string parseName();
    std::optional<PDFObj> parseKeyword();
    PDFObj streamAfterDictionary(PDFDict dict);
    std::optional<size_t> findEndstream(size_t from) const;

    PDFLexer& lex_;
    PDFLengthResolver lengthResolver_;
    PDFParserOptions options_;
    uint64_t extraWork_ = 0;
    uint64_t jumped_ = 0;
    uint32_t repairs_ = 0;
};
