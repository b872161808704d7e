#pragma once
// The FCS reader: list-mode Flow Cytometry Standard 2.0, 3.0 and 3.1 files,
// data types F, D and I (8, 16, 24 or 32 bits, in any mix), read only.
//
// Two reads share the same first steps (HEADER, TEXT, channel list,
// validation against the file size):
//   FCSParser::parseMeta / parseMetaFromData   keywords and channels only; the
//                                              header-only file read never
//                                              touches the DATA segment;
//   FCSParser::parse / parseFile               the same plus one event column
//                                              per kept channel.
// Every malformed file ends in an FCSError with a localized message; nothing
// is allocated from a header number before that number has been checked
// against the bytes actually present.
//
// Text: every byte of HEADER and TEXT is read as the ISO 8859-1 character of
// the same code and handed out as UTF-8, so keyword values, channel names and
// spillover names are always well-formed UTF-8 (bytes 0x80..0xFF become two
// UTF-8 bytes each). Keyword keys are trimmed and upper-cased.
//
// Channels and columns — read this before indexing anything:
//   * `channels` (ParsedFCS / ParsedFCSMeta) lists only the KEPT channels, in
//     parameter order (see FCSChannelPolicy for the rules).
//   * `data[k]` is the event column of `channels[k]`: a list position, always.
//   * `FCSChannel::idx` is the zero-based parameter number in the FILE ($PnN
//     has idx n-1). It is NOT renumbered when channels are dropped, so it is a
//     valid index into `data` only when nothing was dropped. Use it to talk
//     about file parameters ($PnX keywords, spillover detectors), never as a
//     position in `channels` or `data`. To find a channel's column, search
//     `channels` (by `n` or `idx`) and use the position found.
//
// All functions are stateless apart from the process-wide timing counters of
// the full read, so they may run on any thread, also concurrently.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ColumnAllocator.h"
#include "base/LocalizedError.h"

// One parameter of a file. Compared field by field.
struct FCSChannel {
    // Zero-based parameter number among all $PAR parameters of the file (not a
    // position in the kept-channel list; see the note at the top of the file).
    int64_t idx = 0;
    // Short name: $PnN trimmed of blanks, or "P" + n when $PnN is absent.
    std::string n;
    // Stain label: $PnS trimmed of blanks; empty when absent.
    std::string s;
    // $PnB; 32 when absent, unparsable or 0.
    int64_t bits = 32;
    // $PnR (262144 when absent, unparsable or 0); z·10^decades for a
    // log-amplified parameter.
    double range = 262144;
    // Display name: the stain label (or the short name), without a trailing "-A".
    std::string name;
    // Full label: "stain :: short name", or the short name.
    std::string full;

    FCSChannel() = default;
    // name and full default to n when omitted.
    FCSChannel(int64_t idx, std::string n, std::string s, int64_t bits, double range,
               std::optional<std::string> name = std::nullopt, std::optional<std::string> full = std::nullopt);

    bool operator==(const FCSChannel&) const = default;
};

// A spillover matrix: names are the detectors (normally $PnN names), mat[i][j]
// with i and j both indexing names. Usable only when mat is names.size() square
// rows of names.size() values. A measured event row is the true row
// multiplied by the matrix.
struct Spillover {
    std::vector<std::string> names;
    std::vector<std::vector<double>> mat;

    bool operator==(const Spillover&) const = default;
};

// The reader's error. description() (and what()) is the localized message.
class FCSError : public base::LocalizedError {
public:
    enum class Kind {
        badParameterCount,           // count(): the $PAR value
        badEventCount,               // count(): the $TOT value
        dataOutOfBounds,             // need(), have(): bytes needed, bytes in the file
        unsupportedDatatype,         // text(): the upper-cased $DATATYPE
        unsupportedIntegerBitWidth,  // text(): e.g. "$P1B=16 $P3B=32"
        unsupportedMode,             // text(): the upper-cased $MODE
        tooShort,
        badHeader,
        notAnInteger,          // text(): the keyword ($PAR, $TOT); value(): its value as stored
        parameterOutOfRange,   // text(): a $PnX keyword with n above $PAR; count(): the $PAR value
        unsupportedByteOrder,  // text(): $BYTEORD as stored
        dataUnplaced,          // text(): the DATA offsets of HEADER and TEXT; need(): bytes of events
        emptyKeyword,          // count(): byte offset in the file of the empty keyword name
        keywordsOutOfStep,     // count(): byte offset of a value that is a keyword name; text(): that value
        missingChannelName,    // count(): n of the $PnN missing; have(): a byte offset near it
        notANumber,            // text(): a $PnR or $PnE keyword; value(): its value as stored
    };

    static FCSError badParameterCount(int64_t par);
    static FCSError badEventCount(int64_t tot);
    static FCSError dataOutOfBounds(int64_t need, int64_t have);
    static FCSError unsupportedDatatype(std::string datatype);
    static FCSError unsupportedIntegerBitWidth(std::string description);
    static FCSError unsupportedMode(std::string mode);
    static FCSError tooShort();
    static FCSError badHeader();
    static FCSError notAnInteger(std::string keyword, std::string_view value);
    static FCSError parameterOutOfRange(std::string keyword, int64_t par);
    static FCSError unsupportedByteOrder(std::string_view byteord);
    static FCSError dataUnplaced(std::string offsets, int64_t need);
    static FCSError emptyKeyword(int64_t offset);
    static FCSError keywordsOutOfStep(int64_t offset, std::string_view value);
    static FCSError missingChannelName(int64_t n, int64_t offset);
    static FCSError notANumber(std::string keyword, std::string_view value);

    Kind kind() const { return kind_; }
    // The payload; zero or empty for the cases that do not carry it.
    int64_t count() const { return a_; }
    int64_t need() const { return a_; }
    int64_t have() const { return b_; }
    const std::string& text() const { return text_; }
    const std::string& value() const { return value_; }

    // The localized message, looked up now (what() keeps the one from when the
    // error was made).
    std::string description() const override;

    // Same case and payload.
    bool operator==(const FCSError& o) const {
        return kind_ == o.kind_ && a_ == o.a_ && b_ == o.b_ && text_ == o.text_ && value_ == o.value_;
    }

private:
    FCSError(Kind kind, int64_t a, int64_t b, std::string text, std::string value = {});
    static std::string describe(Kind kind, int64_t a, int64_t b, const std::string& text, const std::string& value);

    Kind kind_;
    int64_t a_ = 0;
    int64_t b_ = 0;
    std::string text_;
    std::string value_;
};

// Something a file says that contradicts the rest of it, where the reader
// could still tell the file's true events: the read goes on and hands these
// to whoever shows the sample, so that the user hears of them.
class FCSWarning {
public:
    enum class Kind {
        dataOffsetsDisagree,  // args: the offsets of HEADER and TEXT, the source read ("HEADER" or "TEXT")
        dataEndBeyondFile,    // args: the stated last byte of DATA, the file size
        infiniteValues,       // args: the channel's short name, its $PnR as stored
        unreadableDate,       // args: $DATE as stored
        byteOrderAssumed,     // no args: $BYTEORD is missing, 1,2,3,4 was taken
        linearAssumed,        // args: the channel's short name; an FCS 3.x channel without $PnE
        rangeAssumed,         // args: the channel's short name, its $PnR as stored; missing or not positive
        channelNameAssumed,   // args: the parameter's number, the name it was given; an FCS 2.0 file naming the others
        unexplainedPadding,   // args: how many bytes after the events inside DATA are not blank
        logWithoutRange,      // args: as rangeAssumed, for a channel whose $PnE is logarithmic (read linear)
        nextDataSetMissing,   // args: $NEXTDATA as stored; no HEADER begins there
        unexplainedTrailingBytes,  // args: how many bytes follow the last segment the file states
        // The spillover matrix is not used (args start with its keyword):
        spilloverCountNotANumber,  // args: the keyword, its first item as stored
        spilloverItemCount,        // args: the keyword, n stated, items found, items n needs (1 + n + n²)
        spilloverNameUnknown,      // args: the keyword, a detector name no $PnN has
        spilloverEntryNotANumber,  // args: the keyword, row and column (from 1), the entry as stored
        logOnFloatData,     // args: short name, $PnE, $DATATYPE, $PnR as stored; read linear with range $PnR
        furtherDataSets,    // args: how many data sets follow the first, their $TOT values ("1000, 2000")
        textEndAfterDelimiter,  // args: the stated last byte of TEXT, the bytes after the closing delimiter
        textEndBeforeDelimiter,  // args: the stated last byte of TEXT, where its closing delimiter lies
    };

    FCSWarning(Kind kind, std::vector<std::string> args) : kind_(kind), args_(std::move(args)) {}

    Kind kind() const { return kind_; }
    const std::vector<std::string>& args() const { return args_; }
    // The localized message, looked up now.
    std::string description() const;

    bool operator==(const FCSWarning&) const = default;

private:
    Kind kind_;
    std::vector<std::string> args_;
};

const char* toString(FCSWarning::Kind kind);

// The name of an FCSError case ("badHeader", …), for diagnostics and tests.
const char* toString(FCSError::Kind kind);

using FCSKeywords = std::map<std::string, std::string>;
// Channel short names (FCSChannel::n) kept whatever the keep policy says.
using FCSForceKeep = std::set<std::string>;
using FCSDateTime = std::chrono::system_clock::time_point;

// Result of the header-only read.
struct ParsedFCSMeta {
    std::string version;
    FCSKeywords keywords;
    int64_t par = 0;
    int64_t tot = 0;
    std::vector<FCSChannel> channels;  // kept channels, parameter order
    std::optional<Spillover> spill;
    std::string datatype;
    std::optional<FCSDateTime> dateTime;
    std::vector<FCSWarning> warnings;  // what the file contradicts, in the order found
};

// Result of the full read: the header-only fields plus one column of `tot`
// floats per kept channel (data[k] belongs to channels[k]; see the note at the
// top of the file about FCSChannel::idx).
struct ParsedFCS {
    std::string version;
    FCSKeywords keywords;
    int64_t par = 0;  // parameters in the file, dropped ones included
    int64_t tot = 0;
    std::vector<FCSChannel> channels;
    std::vector<base::FloatColumn> data;
    std::optional<Spillover> spill;
    std::string datatype;
    std::optional<FCSDateTime> dateTime;
    std::vector<FCSWarning> warnings;  // as ParsedFCSMeta::warnings
};

// Which channels the rest of the program sees. All decisions use the short
// name FCSChannel::n.
namespace FCSChannelPolicy {
// The name contains "Imaging" in any letter case.
bool isImaging(std::string_view name);
// Not imaging, and the upper-cased name begins with "FSC" or "SSC".
bool isScatter(std::string_view name);
// True when the channel is to be dropped: imaging channels, and height, width,
// time and peak channels ("-H", "-W", "-T", "-P") whose area channel ("-A")
// exists; forced names, scatter channels, area channels and names without one
// of the five suffixes are kept. areaBases = FCSParser::channelMatchKeySet of
// all short names of the file.
bool shouldDrop(std::string_view name, const std::set<std::string>& areaBases, const FCSForceKeep& forced);
}  // namespace FCSChannelPolicy

namespace FCSParser {

// The keywords and channel layout of a file, as read from HEADER and TEXT.
struct HeaderInfo {
    std::string version;  // first 6 bytes, unchecked
    FCSKeywords kv;       // keys trimmed and upper-cased, values as stored
    int64_t par = 0;      // >= 1
    int64_t tot = 0;      // >= 0
    std::vector<FCSChannel> filteredChannels;
    std::vector<int64_t> keptOriginalIndices;  // parameter number of each kept channel
    // Log-amplified parameters by zero-based number: (decades, zero).
    std::map<int64_t, std::pair<double, double>> logScale;
    std::optional<Spillover> spill;
    std::string datatype = "F";
    std::string byteord = "1,2,3,4";
    bool little = true;
    int64_t datStart = 0;
    int64_t datEnd = 0;
    std::map<int64_t, double> logChannelRange;  // $PnR of each logScale parameter
    std::vector<double> pnR;                    // one per parameter; 262144 when absent/0
    // What the keywords alone show to be wrong where the file can still be
    // read; validate() passes them on first.
    std::vector<FCSWarning> textWarnings;
    // Where the primary TEXT lies, and the DATA offsets each place states on
    // its own (0 where it states none): validate() decides which to read.
    int64_t textBegin = 0;
    int64_t textEnd = 0;
    int64_t headerDataBegin = 0;
    int64_t headerDataEnd = 0;
    int64_t headerAnalysisEnd = 0;
    int64_t textDataBegin = 0;
    int64_t textDataEnd = 0;
};

// What validate() found a file's events to be.
struct Validation {
    // The $P1B used for decoding (32 when absent or 0); nothing when the file
    // declares no events.
    std::optional<int64_t> b1;
    // Offset of the first event: that of HEADER or TEXT, whichever agrees
    // with $TOT.
    int64_t dataStart = 0;
    // For integer data whose parameters differ in width, or are 8 or 24 bits
    // wide, every parameter's width in bits (8, 16, 24 or 32), in file
    // order; empty when they are all 16 or all 32 bits.
    std::vector<int64_t> bitWidths;
    // Offset of the last byte of DATA as read (the stated end where it lies
    // inside the file, else the last event's); dataStart - 1 when empty.
    int64_t dataLast = -1;
    std::vector<FCSWarning> warnings;
};

// Bytes of the file being validated: count bytes from offset, fewer at the
// end of the file, nothing where they cannot be read.
using FCSByteReader = std::function<std::optional<std::string>(int64_t offset, int64_t count)>;

// HEADER and TEXT of data (the file from offset 0, at least up to the end of
// TEXT). Throws FCSError.
HeaderInfo readText(std::string_view data, const FCSForceKeep& forceKeep = {});

// Checks the declared layout against itself and the file size: the
// parameter keywords against $PAR, the data type, mode, byte order and
// widths, and where DATA lies and how long it is against $TOT. Throws
// FCSError where the events cannot be told; warns where they can. With
// bytesAt, also what lies around the segments: a next data set where
// $NEXTDATA points, nothing unexplained after the last segment.
Validation validate(const HeaderInfo& header, int64_t fileSize, const FCSByteReader& bytesAt = {});

// Acquisition start from $DATE and $BTIM, in local time.
std::optional<FCSDateTime> dateTime(const FCSKeywords& keywords);

// The date a sample is shown with: its acquisition date; else, when the file
// states none, the file's modification date (the epoch when that cannot be
// had); nothing when the file's $DATE cannot be read, for the file's own date
// (today's, for a fresh copy) would pass for the acquisition date.
std::optional<FCSDateTime> shownDate(const std::optional<FCSDateTime>& acquired, const FCSKeywords& keywords,
                                     const std::filesystem::path& file);

// Header-only read of a file: touches the first 58 bytes and then the bytes up
// to the end of TEXT (the whole file only when the HEADER is unusable). Throws
// FCSError, or std::filesystem::filesystem_error for I/O failures.
ParsedFCSMeta parseMeta(const std::filesystem::path& url, const FCSForceKeep& forceKeep = {});

// The same from bytes in memory; validation is skipped when fileSize is absent.
ParsedFCSMeta parseMetaFromData(std::string_view data, const FCSForceKeep& forceKeep = {},
                                std::optional<int64_t> fileSize = std::nullopt);

// Full read of all bytes of a file. Throws FCSError.
ParsedFCS parse(std::string_view data, const FCSForceKeep& forceKeep = {});
// Reads the file and parses it. Throws FCSError, or
// std::filesystem::filesystem_error when the file cannot be read.
ParsedFCS parseFile(const std::filesystem::path& url, const FCSForceKeep& forceKeep = {});
// How much of a file's DATA parseFileStreaming has mapped in at a time
// (events larger than this one at a time).
constexpr int64_t kStreamingWindowBytes = int64_t{8} << 20;
// The same result as parse() of the file's bytes, read without holding
// them: HEADER and TEXT first, then DATA a window of events at a time, mapped
// and decoded straight into the columns. Throws FCSError as parse() does.
// Nothing when the file cannot be opened or read to the end (cut short while
// it is read included), and when its HEADER does not place TEXT inside it:
// reading the whole file then tells why. With onlyColumns, only those columns
// (positions in `channels`) are decoded and the others are left empty, for a
// caller that keeps no more than those. afterMapping, where given, runs each
// time a window has been mapped, before it is decoded. With decodeWorkers
// above 1 (and no afterMapping), a long file's windows are each split over
// that many threads of the worker pool; the result is the same.
std::optional<ParsedFCS> parseFileStreaming(const std::filesystem::path& url, const FCSForceKeep& forceKeep = {},
                                            const std::set<int64_t>* onlyColumns = nullptr,
                                            const std::function<void()>& afterMapping = {},
                                            size_t decodeWorkers = 1);

// Running totals (seconds) of the stages of all successful full reads.
struct Timings {
    double textParseSeconds = 0;  // HEADER and TEXT
    double dataReadSeconds = 0;   // validation, allocation, DATA decoding
    double tailSeconds = 0;       // log conversion and column selection
};
Timings timings();  // a consistent snapshot
void resetTimings();

// Mask of integer parameter j: 2^ceil(log2 R) - 1 for the parameter's range R
// (pnR[j], 262144 when j is out of the list), all 32 bits when that is not 1..31 bits.
uint32_t rangeMask(const std::vector<double>& pnR, int64_t j);

// (base, suffix) of a name ending in "-a", "-h", "-w", "-t" or "-p" (tested in
// that order, on the lower-cased name; base is the lower-cased name without
// the suffix).
std::optional<std::pair<std::string, std::string>> channelMatchKey(std::string_view name);
// Bases of the names whose match key has the suffix "-a".
std::set<std::string> channelMatchKeySet(const std::vector<std::string>& names);

// Number rules of the keyword values. Blanks are space and tab.
// Optional sign and the longest run of digits after leading blanks; 0 when no
// digit. Digits beyond the int64_t range saturate at its limits.
int64_t leadingInt(std::string_view text);
// Longest decimal prefix after leading blanks; nothing without a digit.
std::optional<double> leadingDouble(std::string_view text);
std::string trimBlanks(std::string_view text);

}  // namespace FCSParser

namespace FCSName {
// The file name without a trailing ".fcs" or ".lmd" (any letter case).
std::string baseName(std::string_view fileName);
}  // namespace FCSName
