// Pattern matching of the .wsp import over PCRE2: caseless, UTF, Unicode
// properties, with match and depth limits so that no text can keep a match
// running; a match that hits a limit counts as no match.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <unordered_map>

#include "VeziDova/import/flowjo/WspConverter.h"
#include "base/Utf.h"

struct WspConverter::RegexPattern {
    pcre2_code* code = nullptr;
    ~RegexPattern() { pcre2_code_free(code); }
};

namespace WspConverter {

namespace {

constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kDepthLimit = 10'000;

struct MatchContext {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    MatchContext() {
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
    }
    ~MatchContext() { pcre2_match_context_free(context); }
};

// Read-only once made, so all threads share it.
pcre2_match_context* matchContext() {
    static const MatchContext shared;
    return shared.context;
}

struct MatchData {
    pcre2_match_data* data;
    explicit MatchData(const pcre2_code* code) : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
};

bool hasRegexMetacharacter(std::string_view pattern) {
    return pattern.find_first_of("^$.*+?{}[]|()\\") != std::string_view::npos;
}

MatchGroups groupsOf(std::string_view subject, pcre2_match_data* md, int rc) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    const uint32_t pairs = pcre2_get_ovector_count(md);
    MatchGroups groups;
    groups.reserve(pairs);
    for (uint32_t g = 0; g < pairs; ++g) {
        if (static_cast<int>(g) >= rc || ov[2 * g] == PCRE2_UNSET) {
            groups.emplace_back();
        } else {
            groups.emplace_back(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        }
    }
    return groups;
}

// Calls onMatch(groups, start, end) for every match, left to right; false
// when the pattern does not compile.
template <class OnMatch>
bool walkMatches(std::string_view text, std::string_view pattern, OnMatch&& onMatch, bool firstOnly = false) {
    const std::shared_ptr<const RegexPattern> re = cachedRegex(pattern);
    if (!re) return false;
    // The whole subject is checked once here; every later call would check it
    // again from its start, which over many matches costs the square.
    std::string repaired;
    if (!base::isValidUtf8(text)) {
        repaired = base::repairUtf8(text);
        text = repaired;
    }
    MatchData md(re->code);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_NO_UTF_CHECK;
    while (offset <= text.size()) {
        const int rc = pcre2_match(re->code, subject, text.size(), offset, options, md.data, matchContext());
        if (rc < 0) {
            if (rc == PCRE2_ERROR_NOMATCH && (options & PCRE2_NOTEMPTY_ATSTART)) {
                // No non-empty match where an empty one was: step one character on.
                if (offset >= text.size()) break;
                offset += std::max<size_t>(base::utf8SequenceLength(text, offset), 1);
                options = PCRE2_NO_UTF_CHECK;
                continue;
            }
            break;  // no match, or a limit reached
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.data);
        const size_t start = ov[0], end = ov[1];
        onMatch(groupsOf(text, md.data, rc), start, end);
        if (firstOnly) break;
        offset = end;
        options = PCRE2_NO_UTF_CHECK | (start == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0);
    }
    return true;
}

}  // namespace

std::shared_ptr<const RegexPattern> cachedRegex(std::string_view pattern) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::shared_ptr<const RegexPattern>> cache;
    {
        std::lock_guard lock(mutex);
        auto it = cache.find(std::string(pattern));
        if (it != cache.end()) return it->second;
    }
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_CASELESS | PCRE2_UTF | PCRE2_UCP, &error, &errorOffset, nullptr);
    if (!code) return nullptr;
    auto compiled = std::make_shared<RegexPattern>();
    compiled->code = code;
    std::lock_guard lock(mutex);
    // Two threads may compile the same pattern; the first stored is kept.
    return cache.try_emplace(std::string(pattern), std::move(compiled)).first->second;
}

std::optional<MatchGroups> firstMatchGroups(std::string_view text, std::string_view pattern) {
    std::optional<MatchGroups> found;
    walkMatches(
        text, pattern, [&](MatchGroups groups, size_t, size_t) { found = std::move(groups); }, true);
    return found;
}

bool textMatches(std::string_view text, std::string_view pattern) {
    if (hasRegexMetacharacter(pattern)) return firstMatchGroups(text, pattern).has_value();
    return FlowJoText::containsCaseless(text, pattern);
}

void forEachMatch(std::string_view text, std::string_view pattern,
                  const std::function<void(const MatchGroups&)>& onMatch) {
    walkMatches(text, pattern, [&](const MatchGroups& groups, size_t, size_t) { onMatch(groups); });
}

std::string replaceMatches(std::string_view text, std::string_view pattern,
                           const std::function<std::string(const MatchGroups&)>& transform) {
    std::string out;
    size_t copied = 0;
    std::string repaired;
    std::string_view subject = text;
    if (!base::isValidUtf8(text)) {
        repaired = base::repairUtf8(text);
        subject = repaired;
    }
    const bool compiled = walkMatches(subject, pattern, [&](const MatchGroups& groups, size_t start, size_t end) {
        out.append(subject.substr(copied, start - copied));
        out += transform(groups);
        copied = end;
    });
    if (!compiled) return std::string(text);
    out.append(subject.substr(copied));
    return out;
}

std::pair<std::string, double> tintFromStyle(std::string_view style, std::string colour) {
    double tint = 0;
    if (const std::optional<MatchGroups> g = firstMatchGroups(style, "tinted\\.(\\d+)"))
        tint = FlowJoText::parseFiniteNumber((*g)[1]).value_or(0) / 100.0;
    return {std::move(colour), tint};
}

}  // namespace WspConverter
