// Layout objects of a .jo workspace: graphs ("T2dg") and text boxes ("Ttxt"),
// read by scanning between where an object begins and where the next begins.

#include <algorithm>
#include <cstring>

#include "VeziDova/import/flowjo/JoPagesDetail.h"
#include "base/Bytes.h"

namespace JoWorkspace {

namespace {

constexpr int64_t kMaxRectSide = 19999;
constexpr int64_t kMaxLinesBack = 64;
constexpr int64_t kChannelLookAhead = 16;
constexpr std::string_view kPseudocolorMark = "<PolyChromaticPlot";

uint8_t byteAt(std::string_view data, int64_t i) { return static_cast<uint8_t>(data[static_cast<size_t>(i)]); }

std::string_view bytesAt(std::string_view data, int64_t from, int64_t count) {
    return data.substr(static_cast<size_t>(from), static_cast<size_t>(count));
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool isFontNameByte(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == ' '; }

// A Pascal string of 2 to 32 bytes at j naming a channel, ending before end.
std::optional<std::string> channelStringAt(std::string_view data, int64_t j, int64_t end, bool endInclusive,
                                           const ChannelSet& channels) {
    // The length byte sits at j and the text fills j + 1 to j + length. With end 100 and length 5,
    // j may be 94 when endInclusive is set, but at most 93 otherwise, which leaves a byte free
    // before end.
    const int64_t length = byteAt(data, j);
    if (length < 2 || length > 32) return std::nullopt;
    if (endInclusive ? j + 1 + length > end : j + 1 + length >= end) return std::nullopt;
    std::string name = stripAngleBrackets(decodeText(bytesAt(data, j + 1, length)));
    if (!channels.count(name)) return std::nullopt;
    return name;
}

}  // namespace

// Indexes the lines from f to end once, so that each later query needs a binary search instead of
// a scan backwards. named_ keeps pointers to elements of names, so that set must outlive this
// object and keep its elements.
ObjectLines::ObjectLines(std::string_view data, int64_t f, int64_t end, const NameSet& names) : f_(f) {
    size_t longestName = 0;
    for (const std::string& n : names) longestName = std::max(longestName, n.size());
    end = std::min<int64_t>(end, static_cast<int64_t>(data.size()));
    // The search starts at f + 1, so a carriage return at f itself is not recorded; the first line
    // then begins just after it.
    for (int64_t i = f + 1; i < end;) {
        const void* cr = std::memchr(data.data() + i, '\r', static_cast<size_t>(end - i));
        if (!cr) break;
        const int64_t at = static_cast<const char*>(cr) - data.data();
        crs_.push_back(at);
        i = at + 1;
    }
    named_.assign(crs_.size(), nullptr);
    lastNamed_.assign(crs_.size(), -1);
    for (size_t k = 0; k < crs_.size(); ++k) {
        const int64_t begin = k > 0 ? crs_[k - 1] + 1 : (byteAt(data, f) == '\r' ? f + 1 : f);
        // Decoding never shortens a line, so a line longer than every name is
        // none of them and need not be decoded.
        if (static_cast<size_t>(crs_[k] - begin) <= longestName) {
            auto hit = names.find(decodeText(bytesAt(data, begin, crs_[k] - begin)));
            if (hit != names.end()) named_[k] = &*hit;
        }
        lastNamed_[k] = named_[k] ? static_cast<int64_t>(k) : (k > 0 ? lastNamed_[k - 1] : -1);
    }
}

std::optional<std::string> ObjectLines::sampleNameBefore(int64_t s) const {
    if (f_ >= s - 1) return std::nullopt;
    // Lines whose carriage return lies before s: the nearest 64 of them.
    const auto last = static_cast<int64_t>(std::lower_bound(crs_.begin(), crs_.end(), s) - crs_.begin()) - 1;
    if (last < 0) return std::nullopt;
    const int64_t k = lastNamed_[static_cast<size_t>(last)];
    if (k < 0 || k <= last - kMaxLinesBack) return std::nullopt;
    return *named_[static_cast<size_t>(k)];
}

// Serves a single query and builds a whole index for it; readLayoutItems shares one ObjectLines
// among the tags of an object instead.
std::optional<std::string> sampleNameBefore(std::string_view data, int64_t s, int64_t f, const NameSet& names) {
    const int64_t limit = std::min<int64_t>(s, static_cast<int64_t>(data.size()));
    if (f < 0 || f >= limit) return std::nullopt;
    return ObjectLines(data, f, limit, names).sampleNameBefore(limit);
}

// Looks for a length byte followed by 3 to 31 letters or spaces, taken as a font name, and reads
// the size 16 bytes before that length byte. A size outside 1 to 500 means a chance match, and the
// scan goes on. The result 0 means none was found, and emitPlotItems then uses its default size.
double fontSizeNear(std::string_view data, int64_t start, int64_t limit) {
    limit = std::min<int64_t>(limit, static_cast<int64_t>(data.size()));
    for (int64_t q = std::max<int64_t>(start, 0); q < limit - 1; ++q) {
        const int64_t length = byteAt(data, q);
        // Below q = 16 the size field would begin before the data.
        if (length < 3 || length > 31 || q + 1 + length > limit || q < 16) continue;
        bool fontName = true;
        for (int64_t k = q + 1; k <= q + length && fontName; ++k) fontName = isFontNameByte(byteAt(data, k));
        if (!fontName) continue;
        const int64_t size = base::read<uint16_t>(base::byteSpan(data), static_cast<uint64_t>(q - 16)).value_or(0);
        if (size >= 1 && size <= 500) return static_cast<double>(size);
    }
    return 0;
}

// Reads the item whose tag is at s and whose bytes end before q. Unreadable fields, an implausible
// rectangle or a text box without text give no item, so one bad object does not end the import.
std::optional<JoLayoutItem> readLayoutItem(std::string_view data, int64_t s, std::string_view kind, int64_t q,
                                           const std::string& sample, std::optional<int64_t> textPos,
                                           const ChannelSet& channels) {
    JoLayoutItem item;
    item.kind = std::string(kind);
    item.sample = sample;
    try {
        // The four tag bytes are skipped. The population must be read before the rectangle, since
        // both advance the same cursor.
        Cursor c{data, s + 4};
        item.population = readCString(c, 512);
        item.rect = readRect(c);
    } catch (const JoImportError&) {
        return std::nullopt;
    }
    if (item.rect.w < 1 || item.rect.w > kMaxRectSide || item.rect.h < 1 || item.rect.h > kMaxRectSide)
        return std::nullopt;
    const auto size = static_cast<int64_t>(data.size());
    const int64_t limit = std::min(size, q);

    if (kind == "Ttxt") {
        // The text's length byte stands just before textPos, so position 0 cannot be used. A zero
        // length, or one running past the data, leaves the text empty and the item is dropped
        // below.
        if (textPos && *textPos >= 1 && *textPos <= size) {
            const int64_t t = *textPos;
            const int64_t length = byteAt(data, t - 1);
            if (length != 0 && t + length <= size) {
                item.text = decodeText(bytesAt(data, t, length));
                std::replace(item.text.begin(), item.text.end(), '\r', '\n');
            }
        }
        item.fontSize = fontSizeNear(data, s, limit);
        if (item.text.empty()) return std::nullopt;
        return item;
    }

    // Looks for two channel names close together, which become x and y. A lone name is kept as x
    // only provisionally, and the scan continues because a later pair replaces it. If no pair
    // turns up, y stays empty and the plot becomes a histogram.
    for (int64_t j = s; j + 2 < limit; ++j) {
        const std::optional<std::string> first = channelStringAt(data, j, limit, false, channels);
        if (!first) continue;
        const int64_t e = j + 1 + byteAt(data, j);
        std::optional<std::string> second;
        // The second name's length byte may lie from directly after the first name up to 16 bytes
        // further on.
        for (int64_t t = e; t <= e + kChannelLookAhead && t < limit && !second; ++t)
            second = channelStringAt(data, t, limit, true, channels);
        if (second) {
            item.xChan = *first;
            item.yChan = std::move(*second);
            break;
        }
        if (item.xChan.empty()) item.xChan = *first;
    }
    item.pseudocolor = limit > s && bytesAt(data, s, limit - s).find(kPseudocolorMark) != std::string_view::npos;
    return item;
}

// Turns a map's offsets into positions by adding base, then searches each object for tags. An
// object ends where the next one starts, which relies on the rising offsets that readMaps gives
// within a map.
std::vector<JoLayoutItem> readLayoutItems(std::string_view data, const std::vector<MapEntry>& entries, int64_t base,
                                          int64_t upper, const NameSet& sampleNames, const ChannelSet& channels) {
    std::vector<int64_t> objects;
    std::vector<int64_t> textPositions;
    for (const MapEntry& e : entries) {
        if (startsWith(e.label, kObjectPrefix)) objects.push_back(base + e.rel);
        if (startsWith(e.label, kTextBoxPrefix)) textPositions.push_back(base + e.rel);
    }
    std::sort(textPositions.begin(), textPositions.end());
    const auto size = static_cast<int64_t>(data.size());

    std::vector<JoLayoutItem> items;
    for (size_t k = 0; k < objects.size(); ++k) {
        const int64_t f = objects[k];
        // Objects lie between the previous map and this one; an offset reaching
        // further would make every map scan the rest of the file.
        int64_t g = k + 1 < objects.size() ? objects[k + 1] : upper;
        g = std::min({g, upper, size});
        // Objects before the data, or starting at or beyond their end, are skipped, so the code
        // below can index from f.
        if (f < 0 || f >= g) continue;

        // The object's leading string stands in for the sample when no sample name line precedes a
        // tag; it stays empty if it cannot be read.
        std::string ownName;
        try {
            Cursor c{data, f};
            ownName = readCString(c, 256);
        } catch (const JoImportError&) {
        }

        std::vector<std::pair<int64_t, std::string_view>> tags;
        for (int64_t j = f; j + 4 <= g;) {
            // The search stops three bytes short of g, so that all four tag bytes lie inside the
            // object. With g = 100 the last position tried is 96.
            const void* t = std::memchr(data.data() + j, 'T', static_cast<size_t>(g - 3 - j));
            if (!t) break;
            j = static_cast<const char*>(t) - data.data();
            const std::string_view four = bytesAt(data, j, 4);
            if (four == "T2dg" || four == "Ttxt") tags.emplace_back(j, four);
            ++j;
        }
        if (tags.empty()) continue;

        const ObjectLines lines(data, f, g, sampleNames);
        for (size_t t = 0; t < tags.size(); ++t) {
            const auto [s, kind] = tags[t];
            const int64_t q = t + 1 < tags.size() ? tags[t + 1].first : g;
            const std::string sample = lines.sampleNameBefore(s).value_or(ownName);
            std::optional<int64_t> textPos;
            // Takes the first text position in [s, q), so a text box never receives the text of a
            // following tag.
            auto p = std::lower_bound(textPositions.begin(), textPositions.end(), s);
            if (p != textPositions.end() && *p < q) textPos = *p;
            if (std::optional<JoLayoutItem> item = readLayoutItem(data, s, kind, q, sample, textPos, channels))
                items.push_back(std::move(*item));
        }
    }
    return items;
}

}  // namespace JoWorkspace
