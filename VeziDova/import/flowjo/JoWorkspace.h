#pragma once
// The import of old binary FlowJo workspaces (".jo", written by the classic
// Mac version). The file has no table of contents that we know; the import
// finds the few structures it needs by scanning the raw bytes for their shapes
// (embedded FCS keyword segments, gate records, record tags, the index lines of
// layout objects) and reads each with big-endian readers. Everything is a pure
// function of the bytes.
//
// Every scan is linear in the file size: a file is free to repeat any pattern
// millions of times, and a layout index may point anywhere.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VeziDova/import/flowjo/FlowJoText.h"
#include "VeziDova/import/flowjo/JoImportError.h"
#include "VeziDova/model/JSONValue.h"

namespace JoWorkspace {

// ---- container and byte readers --------------------------------------------

// A read position in the file's bytes. Every reader reads at the position and
// moves past what it read; a read past the end throws JoImportError::truncated
// and leaves the position where it was.
struct Cursor {
    std::string_view data;
    int64_t pos = 0;
};

void need(const Cursor& c, int64_t count, std::string_view label);
int64_t readU16(Cursor& c);
int64_t readU32(Cursor& c);

// A classic Mac rectangle (top, left, bottom, right as signed 16-bit numbers)
// as origin and size; sizes may come out zero or negative.
struct Rect {
    int64_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};
Rect readRect(Cursor& c);

// The text before the next carriage return, looked for up to position + maximum.
std::string readCString(Cursor& c, int64_t maximum);

// UTF-8 when the bytes are UTF-8 without U+FFFD, else Mac OS Roman (the empty
// text should that fail). Never fails.
std::string decodeText(std::string_view bytes);

bool hasMagic(std::string_view data);

// ---- samples ------------------------------------------------------------------

struct JoSample {
    std::string name;
    std::map<std::string, std::string> keywords;  // as written
    std::vector<std::string> channels;            // $PnN values, "" where missing
    std::vector<std::string> channelsS;           // $PnS values, "" where missing
    int64_t textBegin = 0;                        // the segment's bytes [textBegin, textEnd)
    int64_t textEnd = 0;

    bool operator==(const JoSample&) const = default;
};

// The samples in file order: one per embedded keyword segment.
std::vector<JoSample> readSamples(std::string_view data);

// ---- gates --------------------------------------------------------------------

struct JoGate {
    int64_t offset = 0;   // first byte of the x channel name
    std::string type;     // record tag in front of the gate ("Tpy4"), or ""
    std::string name;     // the name after that tag, or ""
    std::string xName;
    std::string yName;
    std::vector<std::pair<double, double>> pts;  // data values, as stored

    bool operator==(const JoGate&) const = default;
};

using ChannelSet = std::unordered_set<std::string>;
using NameSet = std::unordered_set<std::string>;

std::string stripAngleBrackets(std::string_view text);
ChannelSet channelNameSet(const std::vector<JoSample>& samples);
std::vector<JoGate> readGates(std::string_view data, const ChannelSet& channels);
// (tag, name) of the nearest record tag in the 512 bytes before position p.
std::pair<std::string, std::string> findRecordTag(std::string_view data, int64_t p);
std::map<std::string, std::vector<JoGate>> gatesBySample(const std::vector<JoGate>& gates,
                                                         const std::vector<JoSample>& samples);

// ---- object index and layout pages --------------------------------------------

struct MapEntry {
    int64_t rel = 0;  // the object's offset from the map's base position
    std::string label;
    bool operator==(const MapEntry&) const = default;
};

struct Map {
    int64_t position = 0;  // of its first index line
    std::vector<MapEntry> entries;
};

// Votes of one map are capped: text matches times entries, or name lines times
// objects, grow with the square of the file. Beyond the cap the map has no base.
inline constexpr int64_t kMaxVotes = int64_t{1} << 24;

std::vector<Map> readMaps(std::string_view data);
// The base position voted for most often, the smaller of equals; none for no votes.
std::optional<int64_t> bestVote(std::vector<int64_t> votes);
std::optional<int64_t> baseFromTextBoxes(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper,
                                         int64_t lower);
std::optional<int64_t> baseFromSampleNames(std::string_view data, const std::vector<MapEntry>& entries,
                                           int64_t upper, const NameSet& names, int64_t lower);
std::vector<std::pair<int64_t, std::string>> readLayoutNames(std::string_view data);

// ---- layout items ---------------------------------------------------------------

struct JoLayoutItem {
    std::string kind;  // "T2dg" graph, "Ttxt" text box
    std::string sample;
    int64_t itemId = 0;
    std::string population;
    Rect rect;
    std::string xChan;
    std::string yChan;
    bool pseudocolor = false;
    double fontSize = 0;
    std::string text;

    bool operator==(const JoLayoutItem&) const = default;
};

struct JoPage {
    std::optional<std::string> name;
    std::vector<JoLayoutItem> items;
};

std::vector<JoPage> readPages(std::string_view data, const std::vector<JoSample>& samples,
                              const ChannelSet& channels);
std::vector<JoLayoutItem> readLayoutItems(std::string_view data, const std::vector<MapEntry>& entries, int64_t base,
                                          int64_t upper, const NameSet& sampleNames, const ChannelSet& channels);
std::optional<JoLayoutItem> readLayoutItem(std::string_view data, int64_t s, std::string_view kind, int64_t q,
                                           const std::string& sample, std::optional<int64_t> textPos,
                                           const ChannelSet& channels);
std::optional<std::string> sampleNameBefore(std::string_view data, int64_t s, int64_t f, const NameSet& names);
double fontSizeNear(std::string_view data, int64_t start, int64_t limit);

// ---- conversion ---------------------------------------------------------------

// The workspace JSON text of a .jo file. Throws JoImportError (notJoFile; no
// sample found) and JSONEncodeError from the writer.
std::string convert(std::string_view data, const ImportProgress& progress = {});

// Positions in the sample's channel list of the channels the FCS reader keeps.
std::vector<size_t> keptChannels(const JoSample& sample);

struct LogScale {
    double decades = 0;
    double offset = 1;
    double range = 1024;
};
LogScale logScale(std::optional<std::string_view> e, std::optional<std::string_view> r);
bool isAxisAlignedRect(const std::vector<std::pair<double, double>>& pts);

// ---- pages to layouts -------------------------------------------------------------

struct Bounds {
    int64_t minX = 0, minY = 0, width = 1, height = 1;
    bool operator==(const Bounds&) const = default;
};
double layoutScale(const std::vector<JoPage>& pages);
std::optional<Bounds> itemBounds(const std::vector<JoLayoutItem>& items);
std::optional<size_t> channelIndex(std::string_view name, const JSONValue::Array& chans,
                                   const JSONValue::Array& chansS);
JSONValue emitPlotItems(size_t pageIndex, const std::optional<std::string>& pageName,
                        const std::vector<JoLayoutItem>& items, const JSONObject& files, double scale,
                        int64_t& itemCounter);
JSONValue::Array convertPages(const std::vector<JoPage>& pages, const JSONObject& files);

}  // namespace JoWorkspace
