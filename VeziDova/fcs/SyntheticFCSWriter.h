#pragma once
// The program's own FCS writer. Orvanta never saves list-mode data for the
// user; it writes FCS files whose content it knows exactly: the sample files
// scenario runs start from, the bundled synthetic samples, fuzzing seeds,
// and in tests every reader path, deliberately broken files included.
//
// Two ways in:
//
//   scenarioFile(channels, events, spillover)
//       an FCS 3.0 file in one fixed, compact layout (below), the form the
//       scenario fixtures store;
//
//   write(FCSFixture)
//       FCS 2.0 / 3.0 / 3.1 with any data type, byte order, keyword set and
//       damage a test asks for:
//
//       FCSFixture f;
//       f.datatype = 'I'; f.bits = 16; f.littleEndian = false;
//       f.params = {{.name = "FSC-A", .range = "1024"}, {.name = "FL1-A", .stain = "CD3"}};
//       f.values = {1, 2, 3, 4};                 // row-major: event 0 = (1, 2), event 1 = (3, 4)
//       std::string bytes = SyntheticFCSWriter::write(f);
//
// Layout of what write() produces: the 58-byte HEADER, TEXT right after it
// (or after textOffsetPadding spaces), dataPadding bytes, DATA, and for 3.x an
// 8-byte CRC field of '0's (after crcPadding zero bytes, when asked). HEADER offsets are written when they fit in 8
// digits and as 0 otherwise (the reader then takes $BEGINDATA/$ENDDATA); the
// 3.x segment keywords always give the true offsets.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SyntheticFCSWriter {

// ---------------------------------------------------------------------------
// The compact scenario layout

struct Channel {
    std::string name;       // $PnN
    double range = 262144;  // $PnR, written truncated toward zero
};

// The whole file: HEADER "FCS3.0", TEXT and DATA with nothing between or
// after them. TEXT holds, in this order, $PAR, $TOT, $DATATYPE F, $BYTEORD
// 1,2,3,4, $MODE L, every $PnN, then $PnB 32 and $PnR channel by channel,
// and $SPILLOVER when a matrix is given (its count is the channel count, its
// entries row by row in the shortest form that reads back, whole numbers
// with ".0"). No other keyword: readers find DATA through the HEADER. DATA is
// every value of every event in order as a little-endian 32-bit float (the
// nearest one); an event holding more or fewer values than there are
// channels is written as it is. Without events DATA ends one byte before it
// begins.
//
// Throws std::invalid_argument for a range that is not finite or whose
// truncation lies outside the 64-bit integers, and std::length_error for a
// file of 100,000,000 bytes or more (the HEADER's offsets have 8 digits).
std::string scenarioFile(const std::vector<Channel>& channels, const std::vector<std::vector<double>>& events,
                         const std::optional<std::vector<std::vector<double>>>& spillover = std::nullopt);

// A HEADER field: n right-aligned in 8 characters, padded with spaces on the
// left ("      58"); nothing for a number that needs more than 8 characters,
// which no field can hold.
std::optional<std::string> headerField8(int64_t n);

// ---------------------------------------------------------------------------
// Files of any shape

struct Param {
    std::string name{};                  // $PnN
    std::optional<std::string> stain{};  // $PnS
    // Keyword texts exactly as written; nullopt writes the default
    // ($PnR "262144", $PnE "0,0", $PnB from the data type).
    std::optional<std::string> range{};
    std::optional<std::string> ampl{};
    std::optional<std::string> bits{};
    // Integer data: this parameter's width in bits (8, 16, 24 or 32), written as its
    // $PnB and used for its values; 0 takes the fixture's bits.
    int valueBits = 0;
    bool omitName = false;
    bool omitRange = false;
    bool omitAmpl = false;
    bool omitBits = false;
};

struct Spill {
    std::vector<std::string> names{};
    std::vector<std::vector<double>> mat{};  // names.size() rows
    std::string key = "$SPILLOVER";
};

struct FCSFixture {
    std::string version = "FCS3.1";  // "FCS2.0", "FCS3.0", "FCS3.1" (any 6 characters)
    char datatype = 'F';             // 'F', 'D' or 'I' (anything else writes F-sized values)
    int bits = 32;                   // integer width for 'I': 8, 16, 24 or 32 (64 also written)
    bool littleEndian = true;
    std::optional<std::string> byteord;  // $BYTEORD text; default "1,2,3,4" / "4,3,2,1"
    std::optional<std::string> mode;     // $MODE text; default "L"
    char delimiter = '/';
    std::vector<Param> params;

    // Event values, row-major (values[e * params.size() + j]); or, when
    // generator is set, eventCount events with values from generator(e, j).
    std::vector<double> values;
    int64_t eventCount = 0;
    std::function<double(int64_t, size_t)> generator;

    std::optional<Spill> spillover;
    std::optional<std::string> cytometer = "Orvanta Synthetic";  // $CYT
    std::optional<std::string> date;                             // $DATE
    std::optional<std::string> btim;                             // $BTIM
    std::optional<std::string> etim;                             // $ETIM

    // Extra keywords in order. A key that is also a standard keyword replaces
    // the standard value where it stands; others are appended.
    std::vector<std::pair<std::string, std::string>> extraKeywords;
    std::set<std::string> omitKeywords;  // standard keywords not written ("$PAR", "$TOT", …)
    // Doubles every delimiter inside keys and values, the standard's escape.
    bool escapeDelimiters = false;
    bool trailingDelimiter = true;  // TEXT ends with the delimiter
    int64_t textOffsetPadding = 0;  // spaces between HEADER and TEXT
    int64_t dataPadding = 0;        // bytes between TEXT and DATA
    bool crc = true;                // 3.x: the 8-byte CRC field after DATA
    std::string crcText = "00000000";  // what the CRC field holds
    // Zero bytes between DATA and the CRC field (any version: a 2.0 file
    // then gets the field too), as some instruments write 127 of them.
    int64_t crcPadding = 0;
    // $ENDDATA and the HEADER's DATA end one byte past the events, onto the
    // CRC's first digit, as some instruments state them.
    bool dataEndOnePast = false;
    int64_t nextData = 0;           // $NEXTDATA (see concatenate())

    // Broken variants: raw 8-character HEADER fields (TEXT begin, TEXT end,
    // DATA begin, DATA end), the TEXT segment verbatim (delimiter included),
    // and truncation of the finished file.
    std::optional<std::string> headerTextBegin, headerTextEnd, headerDataBegin, headerDataEnd;
    std::optional<std::string> rawText;
    std::optional<int64_t> truncateTo;
};

// The number of events f describes.
int64_t eventCountOf(const FCSFixture& f);

// The keywords written, in order, for the given segment offsets.
std::vector<std::pair<std::string, std::string>> keywords(const FCSFixture& f, int64_t dataBegin, int64_t dataEnd);

// The file's bytes.
std::string write(const FCSFixture& f);

// Data sets chained through $NEXTDATA, as some instruments write them: each
// data set's $NEXTDATA is the offset of the next one from its own start.
std::string concatenate(std::vector<FCSFixture> sets);

// Overwrites HEADER field k (0 = TEXT begin, 1 = TEXT end, 2 = DATA begin,
// 3 = DATA end) with a right-aligned value. Throws std::invalid_argument for
// a file shorter than the fields, another k or a value that needs more than
// 8 characters.
void setHeaderField(std::string& file, int k, int64_t value);

}  // namespace SyntheticFCSWriter
