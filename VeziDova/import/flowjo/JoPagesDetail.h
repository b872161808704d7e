#pragma once
// Pieces the .jo page readers share between their files.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VeziDova/import/flowjo/JoWorkspace.h"

namespace JoWorkspace {

inline constexpr std::string_view kObjectPrefix = "Annotation Item";
inline constexpr std::string_view kTextBoxPrefix = "LE Text Box, contents: ";

// The outcome of one voting method: a base, no votes, or more votes than
// kMaxVotes (then the map has no base at all).
struct Vote {
    std::optional<int64_t> base;
    bool overflow = false;
};

Vote voteTextBoxes(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper, int64_t lower);
Vote voteSampleNames(std::string_view data, const std::vector<MapEntry>& entries, int64_t upper,
                     const NameSet& names, int64_t lower);

// The text lines of one object, [f, end): the carriage returns found once, and
// each line compared with the sample names at most once, however many record
// tags of the object look back over it.
class ObjectLines {
public:
    ObjectLines(std::string_view data, int64_t f, int64_t end, const NameSet& names);
    // The nearest of the (up to 64) lines that end before s whose text is a
    // sample name.
    std::optional<std::string> sampleNameBefore(int64_t s);

private:
    const std::string* nameOfLine(int64_t begin, int64_t cr);

    std::string_view data_;
    int64_t f_;
    const NameSet& names_;
    size_t longestName_ = 0;
    std::vector<int64_t> crs_;  // carriage returns after f, ascending
    std::unordered_map<int64_t, const std::string*> known_;  // line start → its name, or null
};

}  // namespace JoWorkspace
