#pragma once
// Pieces the .jo page readers share between their files.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/MultiPatternSearch.h"

namespace JoWorkspace {

inline constexpr std::string_view kObjectPrefix = "Annotation Item";
inline constexpr std::string_view kTextBoxPrefix = "LE Text Box, contents: ";

// The outcome of one voting method: a base, no votes, or more votes than
// kMaxVotes (then the map has no base at all).
struct Vote {
    std::optional<int64_t> base;
    bool overflow = false;
};

// The sample names, each followed by a carriage return, as one search: the
// same for every map of a file.
class SampleNameLines {
public:
    explicit SampleNameLines(const NameSet& names);
    bool empty() const { return count_ == 0; }
    const MultiPatternSearch& search() const { return search_; }

private:
    static std::vector<std::string> patterns(const NameSet& names);
    size_t count_ = 0;
    MultiPatternSearch search_;
};

Vote voteTextBoxes(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper, int64_t lower);
Vote voteSampleNames(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper,
                     const SampleNameLines& names, int64_t lower);

// The text lines of one object, [f, end): found once, and each compared with
// the sample names once, however many record tags of the object look back
// over them.
class ObjectLines {
public:
    ObjectLines(std::string_view data, int64_t f, int64_t end, const NameSet& names);
    // The nearest of the (up to 64) lines that end before s whose text is a
    // sample name.
    std::optional<std::string> sampleNameBefore(int64_t s) const;

private:
    int64_t f_;
    std::vector<int64_t> crs_;                 // carriage returns after f, ascending
    std::vector<const std::string*> named_;    // per line: the sample name it spells, or null
    std::vector<int64_t> lastNamed_;           // per line: the nearest named line at or before it, or -1
};

}  // namespace JoWorkspace
