// Layout pages of a .jo workspace. Each run of layout objects is followed by
// an index (a map): one text line per object with the object's offset from a
// base position the file does not state. The objects' known contents (text-box
// texts, sample names) vote for that base.

#include <algorithm>
#include <cstring>

#include "VeziDova/import/flowjo/JoPagesDetail.h"
#include "VeziDova/import/flowjo/MultiPatternSearch.h"
#include "base/Hex.h"
#include "base/Unicode.h"

namespace JoWorkspace {

namespace {

constexpr int64_t kMaxIndexNumber = 0xFFFFFF;

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Index numbers are written with capital letters only.
int upperHexValue(uint8_t b) { return b >= 'a' ? -1 : base::hexDigitValue(static_cast<char>(b)); }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool hasLetterOrNumber(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto [cp, len] = FlowJoText::codePointAt(text, i);
        if (FlowJoText::isLetterOrNumber(cp)) return true;
        i += len;
    }
    return false;
}

// The part of the data where a map's objects may lie: [max(lower, 0), min(upper, size)).
std::string_view spanOf(std::string_view data, int64_t lower, int64_t upper, int64_t& from) {
    // from is handed back even for an empty span, because callers add it to match positions in the
    // span to get positions in the data.
    from = std::max<int64_t>(lower, 0);
    const int64_t to = std::min<int64_t>(upper, static_cast<int64_t>(data.size()));
    if (from >= to) return {};
    return data.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

}  // namespace

// Finds index lines anywhere in the data: a decimal offset, a tab, the same offset as 0x and six
// hexadecimal digits, a tab, a label and a carriage return. "255", tab, "0x0000FF", tab, label is
// accepted with offset 255. Requiring both numbers to agree keeps chance digits from passing as
// entries.
std::vector<Map> readMaps(std::string_view data) {
    std::vector<Map> maps;
    const auto size = static_cast<int64_t>(data.size());
    auto at = [&](int64_t i) { return static_cast<uint8_t>(data[static_cast<size_t>(i)]); };
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    int64_t i = 0;
    while (i < size) {
        while (i < size && !isDigit(bytes[i])) ++i;
        if (i == size) break;
        const int64_t first = i;
        int64_t n = 0;
        while (i < size && isDigit(at(i))) {
            // Past six hexadecimal digits no number can match: keep reading
            // the run, but stop the value from growing.
            if (n <= kMaxIndexNumber) n = n * 10 + (at(i) - '0');
            ++i;
        }
        const int64_t j = i;  // after the run
        // The length test comes first and guards the reads up to j + 9, the tab before the label.
        bool match = n <= kMaxIndexNumber && j + 9 < size && at(j) == '\t' && at(j + 1) == '0' && at(j + 2) == 'x' &&
                     at(j + 9) == '\t';
        if (match) {
            int64_t hex = 0;
            for (int64_t k = j + 3; k < j + 9 && match; ++k) {
                const int v = upperHexValue(at(k));
                match = v >= 0;
                hex = hex * 16 + v;
            }
            match = match && hex == n;
        }
        if (!match) {
            // The byte at j ended the run and is no digit, so no later run can begin there.
            i = j + 1;
            continue;
        }
        const int64_t labelAt = j + 10;
        const void* cr = labelAt < size ? std::memchr(data.data() + labelAt, '\r', static_cast<size_t>(size - labelAt))
                                        : nullptr;
        // Without another carriage return no further line can be complete; the maps read so far
        // are kept.
        if (!cr) break;
        const int64_t end = static_cast<const char*>(cr) - data.data();
        MapEntry entry{n, decodeText(data.substr(static_cast<size_t>(labelAt), static_cast<size_t>(end - labelAt)))};
        // Offsets rise strictly within a map, so one that does not rise starts the next. Offsets
        // 0, 120, 340, 0, 90 give a map of three entries and one of two. Other bytes between the
        // lines do not split a map.
        if (maps.empty() || (!maps.back().entries.empty() && maps.back().entries.back().rel >= n)) {
            maps.push_back(Map{first, {}});
        }
        maps.back().entries.push_back(std::move(entry));
        i = end + 1;
    }
    return maps;
}

// Sorting puts equal votes side by side, so one pass over the runs finds the most frequent. Votes
// 5, 9, 9, 7, 7 give 7, the smaller of the two tied positions.
std::optional<int64_t> bestVote(std::vector<int64_t> votes) {
    if (votes.empty()) return std::nullopt;
    std::sort(votes.begin(), votes.end());
    int64_t best = votes.front();
    size_t bestCount = 0;
    for (size_t i = 0; i < votes.size();) {
        size_t j = i;
        while (j < votes.size() && votes[j] == votes[i]) ++j;
        if (j - i > bestCount) {  // ascending: equal counts keep the smaller position
            best = votes[i];
            bestCount = j - i;
        }
        i = j;
    }
    return best;
}

// Each place where an entry's text is found votes for that place minus the entry's offset. Texts
// at 1100 and 1250 with offsets 100 and 250 both vote for base 1000, while chance matches scatter.
// An overflow leaves base empty and is reported apart from finding nothing.
Vote voteTextBoxes(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper, int64_t lower) {
    // One pattern per distinct text, with the offsets of every entry showing it.
    std::vector<std::string> texts;
    std::vector<std::vector<int64_t>> rels;
    // The keys view the labels in entries, not the strings in texts, which can move when that
    // vector grows.
    std::map<std::string_view, size_t> indexOf;
    for (const MapEntry& e : entries) {
        if (!startsWith(e.label, kTextBoxPrefix)) continue;
        std::string_view text = std::string_view(e.label).substr(kTextBoxPrefix.size());
        // Texts shorter than two bytes match too often to tell anything about the base.
        if (text.size() < 2) continue;
        auto [it, added] = indexOf.try_emplace(text, texts.size());
        if (added) {
            texts.emplace_back(text);
            rels.emplace_back();
        }
        rels[it->second].push_back(e.rel);
    }
    Vote vote;
    if (texts.empty()) return vote;
    int64_t from = 0;
    const std::string_view span = spanOf(data, lower, upper, from);
    const MultiPatternSearch search(texts);
    // Counted before any is cast: a span can hold far more votes than are
    // worth sorting.
    int64_t cast = 0;
    // Returning false ends the search as soon as the cap is passed, so a crowded span is not read
    // to its end.
    search.forEachMatch(span, [&](size_t k, size_t) {
        cast += static_cast<int64_t>(rels[k].size());
        return cast <= kMaxVotes;
    });
    if (cast > kMaxVotes) {
        vote.overflow = true;
        return vote;
    }
    std::vector<int64_t> ballots;
    ballots.reserve(static_cast<size_t>(cast));
    search.forEachMatch(span, [&](size_t k, size_t start) {
        const int64_t i = from + static_cast<int64_t>(start);
        // A base before lower would lie in the stretch of an earlier map, so such votes are
        // dropped.
        for (int64_t rel : rels[k])
            if (i - rel >= lower) ballots.push_back(i - rel);
        return true;
    });
    vote.base = bestVote(std::move(ballots));
    return vote;
}

SampleNameLines::SampleNameLines(const NameSet& names) : search_(patterns(names)) {
    // Must use the same length test as patterns, so that the count agrees with the patterns
    // searched for.
    for (const std::string& n : names) count_ += base::graphemeCount(n) >= 3;
}

std::vector<std::string> SampleNameLines::patterns(const NameSet& names) {
    // Names of fewer than three characters are too common to vote. Sets of
    // names iterate in no fixed order; the votes do not depend on it.
    std::vector<std::string> out;
    // The carriage return ties a match to the end of a line but not to its start, so a longer line
    // ending in the name also matches.
    for (const std::string& name : names)
        if (base::graphemeCount(name) >= 3) out.push_back(name + "\r");
    return out;
}

// Nothing tells which object a name line belongs to, so every line found votes once for each
// object. Lines at 1000 and 1400 with offsets 0 and 400 vote 1000, 600, 1400 and 1000, and 1000
// wins.
Vote voteSampleNames(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper,
                     const SampleNameLines& names, int64_t lower) {
    std::vector<int64_t> objects;
    for (const MapEntry& e : entries)
        if (startsWith(e.label, kObjectPrefix)) objects.push_back(e.rel);
    Vote vote;
    if (objects.empty() || names.empty()) return vote;
    int64_t from = 0;
    const std::string_view span = spanOf(data, lower, upper, from);
    const int64_t perMatch = static_cast<int64_t>(objects.size());
    // There is at least one object here, so the division is valid. Limiting matches also limits
    // the ballots, which number at most matches times objects.
    const int64_t maxMatches = kMaxVotes / perMatch;
    // The name lines found, as long as their votes stay within the cap.
    std::vector<int64_t> lines;
    names.search().forEachMatch(span, [&](size_t, size_t start) {
        if (static_cast<int64_t>(lines.size()) >= maxMatches) {
            vote.overflow = true;
            return false;
        }
        lines.push_back(from + static_cast<int64_t>(start));
        return true;
    });
    if (vote.overflow) return vote;
    std::vector<int64_t> ballots;
    ballots.reserve(lines.size() * objects.size());
    for (int64_t j : lines)
        for (int64_t rel : objects)
            if (j - rel >= lower) ballots.push_back(j - rel);
    vote.base = bestVote(std::move(ballots));
    return vote;
}

// Returns only the base, so too many votes and no votes look alike here; readPages uses the Vote
// itself because it treats them differently.
std::optional<int64_t> baseFromTextBoxes(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper,
                                         int64_t lower) {
    return voteTextBoxes(data, entries, upper, lower).base;
}

std::optional<int64_t> baseFromSampleNames(std::string_view data, const std::vector<MapEntry>& entries,
                                           int64_t upper, const NameSet& names, int64_t lower) {
    return voteSampleNames(data, entries, upper, SampleNameLines(names), lower).base;
}

// A record is the mark, a byte of at most 16, 2 to 60 bytes of text without control characters,
// and a tab. Results are in rising order of position, which the binary search in readPages depends
// on.
std::vector<std::pair<int64_t, std::string>> readLayoutNames(std::string_view data) {
    std::vector<std::pair<int64_t, std::string>> names;
    const auto size = static_cast<int64_t>(data.size());
    auto at = [&](int64_t i) { return static_cast<uint8_t>(data[static_cast<size_t>(i)]); };
    // The length is given because the zero bytes would otherwise end the string, and the literal
    // is split because "\03" would be read as a single octal escape.
    constexpr std::string_view kMark("\0" "3" "\0", 3);
    size_t from = 0;
    while (true) {
        const size_t found = data.find(kMark, from);
        if (found == std::string_view::npos) break;
        // Moves on by one byte only, so that overlapping marks are each tried.
        from = found + 1;
        const auto d = static_cast<int64_t>(found);
        if (d > size - 8 || at(d + 3) > 16) continue;
        int64_t end = d + 4;
        while (end < size && end - (d + 4) <= 60 && at(end) >= 32) ++end;
        const int64_t length = end - (d + 4);
        if (end >= size || at(end) != '\t' || length < 2 || length > 60) continue;
        std::string name = decodeText(data.substr(static_cast<size_t>(d + 4), static_cast<size_t>(length)));
        if (hasLetterOrNumber(name)) names.emplace_back(d, std::move(name));
    }
    return names;
}

// Works through the maps in file order, each owning the bytes from the previous map's position up
// to its own. It finds the base, reads the items and attaches a name. Maps without objects, base
// or readable items produce no page.
std::vector<JoPage> readPages(std::string_view data, const std::vector<JoSample>& samples,
                              const ChannelSet& channels) {
    std::vector<JoPage> pages;
    const std::vector<Map> maps = readMaps(data);
    const std::vector<std::pair<int64_t, std::string>> layoutNames = readLayoutNames(data);
    NameSet sampleNames;
    for (const JoSample& s : samples) sampleNames.insert(s.name);
    const SampleNameLines nameLines(sampleNames);
    int64_t lower = 0;
    for (const Map& map : maps) {
        const int64_t upper = map.position;
        const int64_t previous = lower;
        // Set before any continue, so that a skipped map still bounds the search of the next one.
        lower = upper;
        const bool hasObjects = std::any_of(map.entries.begin(), map.entries.end(),
                                            [](const MapEntry& e) { return startsWith(e.label, kObjectPrefix); });
        if (!hasObjects) continue;
        Vote vote = voteTextBoxes(data, map.entries, upper, previous);
        // Too many text votes skip the map; only a vote that found no base falls back to the
        // sample names.
        if (vote.overflow) continue;
        if (!vote.base) {
            vote = voteSampleNames(data, map.entries, upper, nameLines, previous);
            if (vote.overflow || !vote.base) continue;
        }
        const int64_t base = *vote.base;
        std::vector<JoLayoutItem> items = readLayoutItems(data, map.entries, base, upper, sampleNames, channels);
        if (items.empty()) continue;
        JoPage page;
        // Finds the nearest layout name strictly before base: with names at 500 and 2000, base
        // 2600 takes the one at 2000 and base 1500 the one at 500. With none before it the page
        // stays unnamed, and emitPlotItems numbers it.
        auto below = std::lower_bound(layoutNames.begin(), layoutNames.end(), base,
                                      [](const auto& record, int64_t b) { return record.first < b; });
        if (below != layoutNames.begin()) page.name = std::prev(below)->second;
        page.items = std::move(items);
        pages.push_back(std::move(page));
    }
    return pages;
}

}  // namespace JoWorkspace
