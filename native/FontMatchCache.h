#pragma once
// fontconfig's answers to the family requests of the store, kept between
// runs. Reading fontconfig's configuration (some fifty rule files) takes
// longer than converting a small page; the answers it gives depend only on
// those files, the font folders and their caches, a few environment
// variables and the program's name. The record names every one of those
// inputs with its state when the answers were given, and is believed only
// while each is still as recorded: a rule file edited, added or removed, a
// font installed or removed, fc-cache run, another language or another
// fontconfig, and the answers are asked of fontconfig again.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

struct ResolvedFontFile;

namespace FontSlots {

struct MatchQuery {
    std::string family;
    bool bold = false;
    bool italic = false;
    auto operator<=>(const MatchQuery&) const = default;
};

// One answer: the file fontconfig gave, or nothing when it gave none.
struct MatchAnswer {
    bool found = false;
    std::string file;
    int32_t index = 0;
    std::string family;  // the family of the file found
    bool verified = false;
    bool operator==(const MatchAnswer&) const = default;
};

class MatchCache {
public:
    // The record at `path`, believed when every input it names is as it
    // names it; empty when there is none, it cannot be read, it is damaged
    // or anything it depends on changed.
    static MatchCache read(const std::filesystem::path& path);

    // The inputs of the answers of a loaded configuration (FcConfig*), as
    // they are now; the answers are those of a record with no answers yet.
    static MatchCache describing(void* fcConfig);

    // Writes the record in one step beside itself (the file is never seen
    // half-written); false when it cannot be written.
    bool write(const std::filesystem::path& path) const;

    bool believed() const { return believed_; }
    const MatchAnswer* find(const MatchQuery& q) const;
    void remember(const MatchQuery& q, const MatchAnswer& a) { answers_[q] = a; }
    size_t size() const { return answers_.size(); }
    // Answers of another record of the same inputs join this one's.
    void takeAnswersOf(const MatchCache& other);

    // The record's default place: $XDG_CACHE_HOME/orvanta/font-matches.PROGRAM.HASH,
    // or the same under ~/.cache; nothing without either. HASH names the
    // environment and the fontconfig the record is for, so that runs in
    // different environments keep records side by side.
    static std::optional<std::filesystem::path> defaultPath();

    // Records of the same program kept beside `path` in other environments
    // (font-matches.PROGRAM.HASH, HASH another's): all but the `keep` last
    // written are removed, so that runs in ever new environments (a test
    // suite's scratch folders) do not fill the cache folder. Nothing happens
    // when `path` is not named as defaultPath names records.
    static void forgetOldRecordsBeside(const std::filesystem::path& path, size_t keep);

private:
    bool believed_ = false;
    std::string inputs_;  // the lines that name the inputs, in the record's text
    std::map<MatchQuery, MatchAnswer> answers_;
};

}  // namespace FontSlots
