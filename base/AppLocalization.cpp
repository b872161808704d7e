#include "base/AppLocalization.h"

#include <charconv>
#include <mutex>
#include <system_error>

#include "base/FileIO.h"
#include "base/Hex.h"
#include "base/SystemFacts.h"
#include "base/Utf.h"

namespace {

// The English table is a few hundred lines; anything far larger is not ours.
constexpr uintmax_t kMaxStringsFileBytes = 32u << 20;

class StringsParser {
public:
    explicit StringsParser(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    LocalizedStringsTable run() {
        LocalizedStringsTable table;
        while (skipSpaceAndComments() && pos_ < s_.size()) {
            const size_t start = pos_;
            std::string key, value;
            if (entry(key, value)) {
                table.insert_or_assign(std::move(key), std::move(value));
                continue;
            }
            if (ended_) break;
            // Resume at the line after the one the broken entry starts on, so
            // one bad line never takes good ones after it with it.
            const size_t nl = s_.find('\n', start);
            if (nl == std::string_view::npos) break;
            pos_ = nl + 1;
        }
        return table;
    }

private:
    // False when an unterminated block comment swallows the rest of the text.
    bool skipSpaceAndComments() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                const size_t nl = s_.find('\n', pos_);
                pos_ = nl == std::string_view::npos ? s_.size() : nl;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                const size_t close = s_.find("*/", pos_ + 2);
                if (close == std::string_view::npos) {
                    pos_ = s_.size();
                    ended_ = true;
                    return false;
                }
                pos_ = close + 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char c) {
        if (!skipSpaceAndComments() || pos_ >= s_.size() || s_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    bool entry(std::string& key, std::string& value) {
        return quoted(key) && expect('=') && skipSpaceAndComments() && quoted(value) && expect(';');
    }

    // Reads "XXXX" after a "\u".
    bool hex4(char16_t& unit) {
        if (s_.size() - pos_ < 4) return false;
        const auto v = base::parseHex(s_.substr(pos_, 4));
        if (!v) return false;
        pos_ += 4;
        unit = static_cast<char16_t>(*v);
        return true;
    }

    bool unicodeEscape(std::string& out) {
        char16_t first = 0;
        if (!hex4(first)) return false;
        char32_t cp = first;
        if (first >= 0xDC00 && first <= 0xDFFF) return false;
        if (first >= 0xD800 && first <= 0xDBFF) {
            char16_t second = 0;
            if (s_.compare(pos_, 2, "\\u") != 0) return false;
            pos_ += 2;
            if (!hex4(second) || second < 0xDC00 || second > 0xDFFF) return false;
            cp = 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (second - 0xDC00);
        }
        if (cp == 0) return false;
        base::appendUtf8(out, cp);
        return true;
    }

    static bool endsPlainRun(char c) { return c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\0'; }

    bool quoted(std::string& out) {
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        ++pos_;
        out.clear();
        while (pos_ < s_.size()) {
            // Everything up to the next quote, backslash or line end is taken
            // as it stands, in one piece.
            size_t end = pos_;
            while (end < s_.size() && !endsPlainRun(s_[end])) ++end;
            out.append(s_.data() + pos_, end - pos_);
            pos_ = end;
            if (pos_ >= s_.size()) break;
            const char c = s_[pos_++];
            if (c == '"') return base::isValidUtf8(out);
            if (c != '\\') return false;  // a line break or NUL inside the quotes
            if (pos_ >= s_.size()) return false;
            switch (s_[pos_++]) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'u':
                    if (!unicodeEscape(out)) return false;
                    break;
                default: return false;
            }
        }
        return false;
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool ended_ = false;  // an unterminated block comment reached the end
};

std::optional<LocalizationBundle> defaultEnglishBundle() {
    const auto dir = base::executableDirectory();
    if (dir.empty()) return std::nullopt;
    return LocalizationBundle::open(dir / "VeziDova_VeziDova.resources" / "en.lproj");
}

std::shared_ptr<const AppLocalization> makeFromConfig() {
    const bool japanese =
        AppLocalization::choosesJapanese(AppLocalizationConfig::forceJapanese, base::preferredLanguages());
    // Japanese mode shows the keys themselves: the English table is not read.
    std::optional<LocalizationBundle> bundle;
    if (!japanese) {
        bundle = AppLocalizationConfig::englishBundle ? LocalizationBundle::open(*AppLocalizationConfig::englishBundle)
                                                      : defaultEnglishBundle();
    }
    return std::make_shared<const AppLocalization>(japanese, std::move(bundle));
}

// The shared instance, made on first use; concurrent first lookups make one.
// A plain lock rather than an atomic shared pointer: the library's atomic
// shared pointer releases its internal lock with relaxed ordering after a
// load, so a later store is not ordered after the load (the thread checker
// reports it, rightly).
std::shared_ptr<const AppLocalization> gShared;
std::mutex gCreateMutex;

}  // namespace

namespace LocalizedStrings {

LocalizedStringsTable parse(std::string_view text) { return StringsParser(text).run(); }

std::optional<LocalizedStringsTable> load(const std::filesystem::path& file) {
    const auto text = base::readFile(file, kMaxStringsFileBytes);
    if (!text) return std::nullopt;
    return parse(*text);
}

}  // namespace LocalizedStrings

std::optional<LocalizationBundle> LocalizationBundle::open(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
    LocalizationBundle bundle;
    bundle.path = folder;
    if (auto table = LocalizedStrings::load(folder / "Localizable.strings")) bundle.localizable = std::move(*table);
    return bundle;
}

namespace AppLocalizationDetail {

std::string describeFloat(float v) {
    // A float describes itself by its own shortest digits (0.1f is "0.1", not
    // the digits of the double it widens to).
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    double widened = v;
    std::from_chars(buf, res.ptr, widened);
    return base::formatShortestWithFraction(widened);
}

}  // namespace AppLocalizationDetail

AppLocalization::AppLocalization(bool isJapanese, std::optional<LocalizationBundle> enBundle)
    : isJapanese_(isJapanese), enBundle_(std::move(enBundle)) {}

std::shared_ptr<const AppLocalization> AppLocalization::shared() {
    std::lock_guard lock(gCreateMutex);
    if (!gShared) gShared = makeFromConfig();
    return gShared;
}

void AppLocalization::resetForTesting() {
    std::lock_guard lock(gCreateMutex);
    gShared = nullptr;
}

bool AppLocalization::choosesJapanese(const std::optional<bool>& forceJapanese,
                                      const std::vector<std::string>& preferredLanguages) {
    if (forceJapanese) return *forceJapanese;
    const std::string_view first =
        preferredLanguages.empty() ? std::string_view("en") : std::string_view(preferredLanguages.front());
    return first.substr(0, 2) == "ja";
}

std::string AppLocalization::localized(std::string_view key) const {
    if (!isJapanese_ && enBundle_) {
        const auto it = enBundle_->localizable.find(key);
        if (it != enBundle_->localizable.end()) return it->second;
    }
    return std::string(key);
}

std::string AppLocalization::lookup(std::string_view key) { return shared()->localized(key); }

std::string AppLocalization::fillPlaceholders(std::string text, std::span<const std::string> descriptions) {
    for (const auto& description : descriptions) {
        const size_t at = text.find("%@");
        if (at == std::string::npos) break;
        text.replace(at, 2, description);
    }
    return text;
}
