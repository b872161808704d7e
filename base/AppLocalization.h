#pragma once
// The interface language. Every user-visible text is written in the code in
// Japanese and passed through AppLocalization::lookup or ::format, with the
// Japanese text itself as the key. In English mode the key is looked up in the
// "Localizable" table of the English bundle; a key without an entry shows as
// it is.
//
// Keys must be string literals at the call site (adjacent literals are fine):
// LocalizationTableTests finds them in the sources and checks that the English
// table has each one. A key assembled at run time escapes that check.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/NumberFormat.h"

// Process-wide settings, written by the shell on the UI thread before the first
// lookup. The shared instance reads them once; later changes have no effect
// (until AppLocalization::resetForTesting).
namespace AppLocalizationConfig {
// When present, decides the mode instead of the user's preferred languages.
inline std::optional<bool> forceJapanese;
// When present, the English bundle to use: the path of an "en.lproj" folder
// holding "Localizable.strings", instead of the one in the core's resource
// folder beside the executable.
inline std::optional<std::filesystem::path> englishBundle;
}  // namespace AppLocalizationConfig

// One strings table: Japanese key → English text.
using LocalizedStringsTable = std::map<std::string, std::string, std::less<>>;

// The ".strings" file format of the English table:
//   "key" = "value";      one entry per line; spaces and tabs around the tokens
//   /* ... */  and  // …  comments, anywhere between tokens
//   \"  \\  \n  \t  \uXXXX   the only escapes inside quotes (\uXXXX is a UTF-16
//                            unit; characters past U+FFFF take a surrogate pair)
// Text is UTF-8 (a leading byte-order mark is ignored); quoted texts may not
// hold a raw line break or U+0000. A malformed entry is skipped together with
// the rest of the line it starts on, and reading goes on at the next line; an
// unterminated block comment ends the file. A later entry for a key replaces an
// earlier one.
namespace LocalizedStrings {
LocalizedStringsTable parse(std::string_view text);
// Reads and parses a file; nothing when it cannot be read or is implausibly large.
std::optional<LocalizedStringsTable> load(const std::filesystem::path& file);
}  // namespace LocalizedStrings

// A strings table made for lookups: the texts stay where they lie in the
// table's text (texts with escapes are kept decoded beside it) and are found
// by the hash of their key. The same entries as LocalizedStrings::parse reads,
// without a node and two strings for each of them: a lookup table of some
// hundred entries is read at the start of every run of the program.
class LocalizedStringsIndex {
public:
    LocalizedStringsIndex() = default;
    explicit LocalizedStringsIndex(std::string text);

    // The text of the key's last entry; nothing when the table has none.
    std::optional<std::string_view> find(std::string_view key) const;
    // The number of distinct keys.
    size_t size() const { return keys_; }
    bool empty() const { return keys_ == 0; }

private:
    // Where one text lies: in text_, or, with kDecoded set, in decoded_.
    struct Span {
        uint32_t at = 0;
        uint32_t length = 0;
    };
    struct Entry {
        Span key;
        Span value;
    };
    static constexpr uint32_t kDecoded = uint32_t{1} << 31;

    std::string_view view(Span span) const;
    void add(std::string_view key, std::string_view value);

    std::string text_;
    std::string decoded_;
    std::vector<Entry> entries_;
    // Open addressing over entries_: entry index + 1, 0 for an empty slot.
    std::vector<uint32_t> slots_;
    size_t keys_ = 0;
};

// An opened English bundle: an en.lproj folder and its "Localizable" table.
struct LocalizationBundle {
    std::filesystem::path path;
    // Empty when the folder holds no readable Localizable.strings; every
    // lookup then returns its key.
    LocalizedStringsIndex localizable;

    // Opens the folder; nothing when it is not a readable directory.
    static std::optional<LocalizationBundle> open(const std::filesystem::path& folder);
};

namespace AppLocalizationDetail {
template <typename>
inline constexpr bool kUnsupported = false;

std::string describeFloat(float v);

// The plain text form of one format argument.
template <typename T>
std::string describe(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, char>) {
        return std::string(1, v);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(v);
    } else if constexpr (std::is_same_v<T, float>) {
        return describeFloat(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        return base::formatShortestWithFraction(static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return std::string(std::string_view(v));
    } else {
        static_assert(kUnsupported<T>, "AppLocalization::format takes texts, integers and floating-point numbers");
    }
}
}  // namespace AppLocalizationDetail

class AppLocalization {
public:
    AppLocalization(bool isJapanese, std::optional<LocalizationBundle> enBundle);

    // The process-wide instance, created from AppLocalizationConfig and the
    // user's preferred languages on the first call (once, whichever thread).
    static std::shared_ptr<const AppLocalization> shared();
    // Drops the shared instance so that the next shared() reads the settings again.
    static void resetForTesting();

    // The display text for a Japanese key.
    static std::string lookup(std::string_view key);

    // The display text for a Japanese template in which each argument, in turn,
    // replaces the first "%@" still present (searching from the start each time,
    // so a "%@" inside an argument is taken by the next one). Surplus arguments
    // are ignored; surplus placeholders stay. Texts go in unchanged, integers in
    // decimal, floating-point numbers in their shortest round-trip form with a
    // fraction ("0.5", "2.0").
    template <typename... Args>
    static std::string format(std::string_view key, const Args&... args) {
        const std::vector<std::string> descriptions{AppLocalizationDetail::describe(args)...};
        return fillPlaceholders(lookup(key), descriptions);
    }

    static std::string fillPlaceholders(std::string text, std::span<const std::string> descriptions);

    // Japanese mode (true) when the override says so, else when the first
    // preferred language begins with "ja"; no preferred language counts as English.
    static bool choosesJapanese(const std::optional<bool>& forceJapanese,
                                const std::vector<std::string>& preferredLanguages);

    bool isJapanese() const { return isJapanese_; }
    const std::optional<LocalizationBundle>& enBundle() const { return enBundle_; }

    // What lookup does, on this instance.
    std::string localized(std::string_view key) const;

private:
    const bool isJapanese_;
    const std::optional<LocalizationBundle> enBundle_;
};
