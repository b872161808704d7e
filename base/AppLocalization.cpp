#include "base/AppLocalization.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/FileIO.h"
#include "base/Hex.h"
#include "base/SystemFacts.h"
#include "base/Utf.h"

namespace {

// The English table is a few hundred lines; anything far larger is not ours.
constexpr uintmax_t kMaxStringsFileBytes = 32u << 20;

// Bytes that end a stretch of quoted text taken as it stands.
constexpr std::array<bool, 256> kEndsPlainRun = [] {
    std::array<bool, 256> ends{};
    for (const unsigned char c : {'"', '\\', '\n', '\r', '\0'}) ends[c] = true;
    return ends;
}();

class StringsParser {
public:
    explicit StringsParser(std::string_view text) : s_(text) {
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    // Calls add(key, value) for each entry, in the order of the text. The
    // views last until the next call: they lie in the text, or in the
    // parser's own storage when the quoted text held escapes.
    template <typename Add>
    void run(Add&& add) {
        while (skipSpaceAndComments() && pos_ < s_.size()) {
            const size_t start = pos_;
            std::string_view key, value;
            if (entry(key, value)) {
                add(key, value);
                continue;
            }
            if (ended_) break;
            // Resume at the line after the one the broken entry starts on, so
            // one bad line never takes good ones after it with it.
            const size_t nl = s_.find('\n', start);
            if (nl == std::string_view::npos) break;
            pos_ = nl + 1;
        }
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

    bool entry(std::string_view& key, std::string_view& value) {
        return quoted(keyStorage_, key) && expect('=') && skipSpaceAndComments() && quoted(valueStorage_, value) &&
               expect(';');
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

    // Where the stretch of plain text from `from` ends: at the next quote,
    // backslash, line end or NUL, or at the end of the text. Sets illFormed
    // when the stretch is not well-formed UTF-8. A stretch ends at an ASCII
    // byte and an escape adds whole characters, so a quoted text is
    // well-formed exactly when each of its stretches is.
    size_t plainRunEnd(size_t from, bool& illFormed) const {
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
        const size_t n = s_.size();
        while (from < n) {
#if defined(__SSE2__)
            // The English texts between the keys are plain ASCII: sixteen
            // bytes at a time up to the first byte that ends the stretch or
            // begins a character of several bytes.
            while (n - from >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
                const __m128i ends = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                    _mm_or_si128(
                        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                        _mm_cmpeq_epi8(v, _mm_setzero_si128())));
                // High bits: the ending bytes (all ones) and the bytes past ASCII.
                const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(ends, v)));
                if (stop == 0) {
                    from += 16;
                    continue;
                }
                from += static_cast<size_t>(__builtin_ctz(stop));
                break;
            }
#endif
            // Character by character up to the next ASCII byte.
            do {
                const unsigned c = p[from];
                if (c < 0x80) {
                    if (kEndsPlainRun[c]) return from;
                    ++from;
                    break;
                }
                if (c - 0xE1u <= 0x0Bu && from + 2 < n && (p[from + 1] & 0xC0) == 0x80 &&
                    (p[from + 2] & 0xC0) == 0x80) {
                    // Lead bytes E1-EC (most of the Japanese keys) take any two continuation bytes.
                    from += 3;
                } else if (const size_t length = base::utf8SequenceLength(s_, from)) {
                    from += length;
                } else {
                    // Never past an ASCII byte: the stretch still ends where it ends.
                    illFormed = true;
                    ++from;
                }
            } while (from < n);
        }
        return from;
    }

    bool quoted(std::string& storage, std::string_view& out) {
        if (pos_ >= s_.size() || s_[pos_] != '"') return false;
        ++pos_;
        bool illFormed = false;
        // Most texts hold no escape: they are read where they lie.
        if (const size_t end = plainRunEnd(pos_, illFormed); end < s_.size() && s_[end] == '"') {
            out = s_.substr(pos_, end - pos_);
            pos_ = end + 1;
            return !illFormed;
        }
        storage.clear();
        illFormed = false;
        while (pos_ < s_.size()) {
            const size_t end = plainRunEnd(pos_, illFormed);
            storage.append(s_.data() + pos_, end - pos_);
            pos_ = end;
            if (pos_ >= s_.size()) break;
            const char c = s_[pos_++];
            if (c == '"') {
                out = storage;
                return !illFormed;
            }
            if (c != '\\') return false;  // a line break or NUL inside the quotes
            if (pos_ >= s_.size()) return false;
            switch (s_[pos_++]) {
                case '"': storage.push_back('"'); break;
                case '\\': storage.push_back('\\'); break;
                case 'n': storage.push_back('\n'); break;
                case 't': storage.push_back('\t'); break;
                case 'u':
                    if (!unicodeEscape(storage)) return false;
                    break;
                default: return false;
            }
        }
        return false;
    }

    std::string_view s_;
    size_t pos_ = 0;
    bool ended_ = false;  // an unterminated block comment reached the end
    std::string keyStorage_, valueStorage_;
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

LocalizedStringsTable parse(std::string_view text) {
    LocalizedStringsTable table;
    StringsParser(text).run([&table](std::string_view key, std::string_view value) {
        table.insert_or_assign(std::string(key), std::string(value));
    });
    return table;
}

std::optional<LocalizedStringsTable> load(const std::filesystem::path& file) {
    const auto text = base::readFile(file, kMaxStringsFileBytes);
    if (!text) return std::nullopt;
    return parse(*text);
}

}  // namespace LocalizedStrings

LocalizedStringsIndex::LocalizedStringsIndex(std::string text) : text_(std::move(text)) {
    // Offsets of 31 bits: the table file is capped far below that.
    if (text_.size() >= kDecoded) text_.clear();
    StringsParser(text_).run([this](std::string_view key, std::string_view value) { add(key, value); });
    size_t capacity = 16;
    while (capacity < 2 * entries_.size()) capacity *= 2;
    slots_.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const std::string_view key = view(entries_[i].key);
        size_t slot = std::hash<std::string_view>{}(key) & mask;
        while (slots_[slot] != 0 && view(entries_[slots_[slot] - 1].key) != key) slot = (slot + 1) & mask;
        if (slots_[slot] == 0) ++keys_;
        // A later entry for a key replaces an earlier one.
        slots_[slot] = static_cast<uint32_t>(i + 1);
    }
}

void LocalizedStringsIndex::add(std::string_view key, std::string_view value) {
    const auto span = [this](std::string_view t) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(t.data()), base = reinterpret_cast<uintptr_t>(text_.data());
        if (at >= base && at - base <= text_.size())
            return Span{static_cast<uint32_t>(at - base), static_cast<uint32_t>(t.size())};
        // A text with escapes, decoded by the parser: kept beside the table's text.
        const Span s{static_cast<uint32_t>(decoded_.size()) | kDecoded, static_cast<uint32_t>(t.size())};
        decoded_.append(t);
        return s;
    };
    entries_.push_back({span(key), span(value)});
}

std::string_view LocalizedStringsIndex::view(Span span) const {
    if (span.at & kDecoded) return std::string_view(decoded_).substr(span.at & ~kDecoded, span.length);
    return std::string_view(text_).substr(span.at, span.length);
}

std::optional<std::string_view> LocalizedStringsIndex::find(std::string_view key) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = std::hash<std::string_view>{}(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
        const Entry& e = entries_[slots_[slot] - 1];
        if (view(e.key) == key) return view(e.value);
    }
    return std::nullopt;
}

std::optional<LocalizationBundle> LocalizationBundle::open(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return std::nullopt;
    LocalizationBundle bundle;
    bundle.path = folder;
    if (auto text = base::readFile(folder / "Localizable.strings", kMaxStringsFileBytes))
        bundle.localizable = LocalizedStringsIndex(std::move(*text));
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
        if (const auto text = enBundle_->localizable.find(key)) return std::string(*text);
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
