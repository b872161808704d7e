#include "VeziDova/fcs/FCSParser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>

#include "VeziDova/analysis/AppLocalization.h"
#include "base/Checked.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "base/Unicode.h"
#include "base/Utf.h"

// ---------------------------------------------------------------------------
// FCSChannel

FCSChannel::FCSChannel(int64_t idx_, std::string n_, std::string s_, int64_t bits_, double range_,
                       std::optional<std::string> name_, std::optional<std::string> full_)
    : idx(idx_), n(std::move(n_)), s(std::move(s_)), bits(bits_), range(range_) {
    name = name_ ? std::move(*name_) : n;
    full = full_ ? std::move(*full_) : n;
}

// ---------------------------------------------------------------------------
// FCSError

FCSError::FCSError(Kind kind, int64_t a, int64_t b, std::string text)
    : base::LocalizedError(describe(kind, a, b, text)), kind_(kind), a_(a), b_(b), text_(std::move(text)) {}

FCSError FCSError::badParameterCount(int64_t par) { return FCSError(Kind::badParameterCount, par, 0, {}); }
FCSError FCSError::badEventCount(int64_t tot) { return FCSError(Kind::badEventCount, tot, 0, {}); }
FCSError FCSError::dataOutOfBounds(int64_t need, int64_t have) {
    return FCSError(Kind::dataOutOfBounds, need, have, {});
}
FCSError FCSError::unsupportedDatatype(std::string datatype) {
    return FCSError(Kind::unsupportedDatatype, 0, 0, std::move(datatype));
}
FCSError FCSError::unsupportedIntegerBitWidth(std::string description) {
    return FCSError(Kind::unsupportedIntegerBitWidth, 0, 0, std::move(description));
}
FCSError FCSError::unsupportedMode(std::string mode) { return FCSError(Kind::unsupportedMode, 0, 0, std::move(mode)); }
FCSError FCSError::tooShort() { return FCSError(Kind::tooShort, 0, 0, {}); }
FCSError FCSError::badHeader() { return FCSError(Kind::badHeader, 0, 0, {}); }

std::string FCSError::description() const { return describe(kind_, a_, b_, text_); }

std::string FCSError::describe(Kind kind, int64_t a, int64_t b, const std::string& text) {
    switch (kind) {
        case Kind::badParameterCount: return AppLocalization::format("FCS: $PAR が不正です (%@)", a);
        case Kind::badEventCount: return AppLocalization::format("FCS: $TOT が不正です (%@)", a);
        case Kind::dataOutOfBounds:
            return AppLocalization::format("FCS: DATA 範囲がファイル外です (need %@, have %@)", a, b);
        case Kind::unsupportedDatatype: return AppLocalization::format("FCS: 未対応の $DATATYPE '%@'", text);
        case Kind::unsupportedIntegerBitWidth: return AppLocalization::format("FCS: 未対応の $PnB 構成です (%@)", text);
        case Kind::unsupportedMode:
            return AppLocalization::format("FCS: 未対応の $MODE '%@'（リストモードのみ対応）", text);
        case Kind::tooShort: return AppLocalization::lookup("FCS: ファイルが短すぎます");
        case Kind::badHeader: return AppLocalization::lookup("FCS: ヘッダが不正です");
    }
    return {};
}

const char* toString(FCSError::Kind kind) {
    switch (kind) {
        case FCSError::Kind::badParameterCount: return "badParameterCount";
        case FCSError::Kind::badEventCount: return "badEventCount";
        case FCSError::Kind::dataOutOfBounds: return "dataOutOfBounds";
        case FCSError::Kind::unsupportedDatatype: return "unsupportedDatatype";
        case FCSError::Kind::unsupportedIntegerBitWidth: return "unsupportedIntegerBitWidth";
        case FCSError::Kind::unsupportedMode: return "unsupportedMode";
        case FCSError::Kind::tooShort: return "tooShort";
        case FCSError::Kind::badHeader: return "badHeader";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Text helpers

namespace {

constexpr int64_t kHeaderBytes = 58;
constexpr double kDefaultRange = 262144;
// No instrument comes near this many parameters (spectral and mass cytometers
// write a few hundred). A channel record costs far more than the TEXT bytes
// that declare it, so without a cap a TEXT segment full of nothing could ask
// for gigabytes of channel records.
constexpr int64_t kMaxParameters = 100000;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string upper(std::string_view s) {
    if (!isAscii(s)) return base::toUpper(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string lower(std::string_view s) {
    if (!isAscii(s)) return base::toLower(s);
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// HEADER and TEXT bytes are ISO 8859-1: each byte is the code point of the same value.
using base::latin1ToUtf8;

// Length of a Unicode space separator (or tab) at s[i..], 0 when none. Line
// breaks are not spaces here.
size_t spaceAt(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned c0 = b(0);
    if (c0 == 0x20 || c0 == 0x09) return 1;
    if (c0 == 0xC2 && b(1) == 0xA0) return 2;                                       // U+00A0
    if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                       // U+1680
    if (c0 == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A && b(2) >= 0x80)) return 3;     // U+2000..U+200A
    if (c0 == 0xE2 && b(1) == 0x80 && b(2) == 0xAF) return 3;                       // U+202F
    if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                       // U+205F
    if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                       // U+3000
    return 0;
}

// Trims Unicode space separators and tabs from both ends of UTF-8 text.
std::string trimWhitespace(std::string_view s) {
    size_t start = 0;
    while (start < s.size()) {
        const size_t n = spaceAt(s, start);
        if (n == 0) break;
        start += n;
    }
    s.remove_prefix(start);
    // Scan forward so that multi-byte spaces at the end are recognised.
    size_t end = 0;
    size_t i = 0;
    while (i < s.size()) {
        const size_t n = spaceAt(s, i);
        if (n > 0) {
            i += n;
        } else {
            ++i;
            end = i;
        }
    }
    return std::string(s.substr(0, end));
}

std::vector<std::string_view> splitKeepEmpty(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
}

const std::string* find(const FCSKeywords& kv, const std::string& key) {
    const auto it = kv.find(key);
    return it == kv.end() ? nullptr : &it->second;
}

std::string_view valueOr(const FCSKeywords& kv, const std::string& key, std::string_view fallback) {
    const std::string* v = find(kv, key);
    return v ? std::string_view(*v) : fallback;
}

std::string paramKey(int64_t n, char letter) {
    std::string key = "$P";
    key += std::to_string(n);
    key.push_back(letter);
    return key;
}

int64_t bitsOf(const FCSKeywords& kv, int64_t n) {
    const int64_t b = FCSParser::leadingInt(valueOr(kv, paramKey(n, 'B'), {}));
    return b == 0 ? 32 : b;
}

}  // namespace

// ---------------------------------------------------------------------------
// Number rules

namespace FCSParser {

std::string trimBlanks(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

int64_t leadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t v = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (saturated) continue;
        const int digit = text[i] - '0';
        // Accumulate on the sign's side so that INT64_MIN itself is reachable.
        if (__builtin_mul_overflow(v, 10, &v) ||
            (negative ? __builtin_sub_overflow(v, digit, &v) : __builtin_add_overflow(v, digit, &v))) {
            v = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
            saturated = true;
        }
    }
    return v;
}

std::optional<double> leadingDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const size_t start = i;
    auto isDigit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (isDigit(i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        size_t k = i + 1;
        size_t frac = 0;
        while (isDigit(k)) ++k, ++frac;
        if (digits + frac > 0) {
            i = k;
            digits += frac;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (isDigit(k)) {
            while (isDigit(k)) ++k;
            i = k;
        }
    }
    const std::optional<double> v = base::parseDouble(text.substr(start, i - start));
    // A spelled number beyond the double range is as useless as none at all,
    // and an infinity would leak into ranges, masks and the matrix.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------------------
// Channel keep policy

std::optional<std::pair<std::string, std::string>> channelMatchKey(std::string_view name) {
    std::string lowered = lower(name);
    static constexpr std::string_view kSuffixes[] = {"-a", "-h", "-w", "-t", "-p"};
    for (std::string_view suffix : kSuffixes) {
        if (lowered.size() >= 2 && std::string_view(lowered).substr(lowered.size() - 2) == suffix) {
            lowered.resize(lowered.size() - 2);
            return std::make_pair(std::move(lowered), std::string(suffix));
        }
    }
    return std::nullopt;
}

std::set<std::string> channelMatchKeySet(const std::vector<std::string>& names) {
    std::set<std::string> bases;
    for (const std::string& name : names) {
        auto key = channelMatchKey(name);
        if (key && key->second == "-a") bases.insert(std::move(key->first));
    }
    return bases;
}

}  // namespace FCSParser

namespace FCSChannelPolicy {

bool isImaging(std::string_view name) {
    static constexpr std::string_view kWord = "imaging";
    if (name.size() < kWord.size()) return false;
    for (size_t i = 0; i + kWord.size() <= name.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < kWord.size() && match; ++k) {
            char c = name[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            match = c == kWord[k];
        }
        if (match) return true;
    }
    return false;
}

namespace {
bool beginsWithScatterPrefix(std::string_view name) {
    const std::string up = upper(name);
    return up.starts_with("FSC") || up.starts_with("SSC");
}
}  // namespace

bool isScatter(std::string_view name) { return !isImaging(name) && beginsWithScatterPrefix(name); }

bool shouldDrop(std::string_view name, const std::set<std::string>& areaBases, const FCSForceKeep& forced) {
    if (forced.count(std::string(name)) > 0) return false;
    if (isImaging(name)) return true;
    if (beginsWithScatterPrefix(name)) return false;
    const auto key = FCSParser::channelMatchKey(name);
    if (!key) return false;
    if (key->second == "-a") return false;
    return areaBases.count(key->first) > 0;
}

}  // namespace FCSChannelPolicy

// ---------------------------------------------------------------------------
// HEADER and TEXT

namespace FCSParser {

namespace {

std::optional<Spillover> spilloverFrom(const FCSKeywords& kv) {
    static const std::string kKeys[] = {"$SPILLOVER", "SPILLOVER", "$SPILL", "SPILL"};
    const std::string* value = nullptr;
    for (const std::string& key : kKeys) {
        if ((value = find(kv, key))) break;
    }
    if (!value) return std::nullopt;
    const std::vector<std::string_view> parts = splitKeepEmpty(*value, ',');
    const int64_t k = leadingInt(parts[0]);
    if (k < 1) return std::nullopt;
    // 1 + k + k², without overflow; the part count bounds k long before this.
    const auto kk = base::checkedMul(static_cast<uint64_t>(k), static_cast<uint64_t>(k));
    if (!kk) return std::nullopt;
    const auto needed = base::checkedAdd(*kk, static_cast<uint64_t>(k) + 1);
    if (!needed || parts.size() < *needed) return std::nullopt;
    const auto count = static_cast<size_t>(k);
    Spillover spill;
    spill.names.reserve(count);
    for (size_t i = 0; i < count; ++i) spill.names.push_back(trimWhitespace(parts[1 + i]));
    spill.mat.assign(count, std::vector<double>(count, 0.0));
    for (size_t r = 0; r < count; ++r)
        for (size_t c = 0; c < count; ++c) spill.mat[r][c] = leadingDouble(parts[1 + count + r * count + c]).value_or(0.0);
    return spill;
}

// Reads the TEXT keywords. The tokens are paired as they are found, so even a
// segment made of nothing but delimiters costs no more than its own bytes.
FCSKeywords readKeywords(std::string_view text, char delimiter) {
    FCSKeywords kv;
    std::optional<std::string_view> pendingKey;
    auto take = [&](std::string_view token) {
        if (!pendingKey) {
            pendingKey = token;
            return;
        }
        std::string key = upper(latin1ToUtf8(trimBlanks(*pendingKey)));
        kv.insert_or_assign(std::move(key), latin1ToUtf8(token));
        pendingKey.reset();
    };
    size_t start = 0;
    while (true) {
        const size_t pos = text.find(delimiter, start);
        if (pos == std::string_view::npos) {
            take(text.substr(start));
            break;
        }
        take(text.substr(start, pos - start));
        start = pos + 1;
    }
    return kv;
}

}  // namespace

HeaderInfo readText(std::string_view data, const FCSForceKeep& forceKeep) {
    const auto available = static_cast<int64_t>(data.size());
    if (available < kHeaderBytes) throw FCSError::tooShort();

    HeaderInfo h;
    h.version = latin1ToUtf8(data.substr(0, 6));
    const int64_t textBegin = leadingInt(data.substr(10, 8));
    const int64_t textEnd = leadingInt(data.substr(18, 8));
    const int64_t headerDataBegin = leadingInt(data.substr(26, 8));
    const int64_t headerDataEnd = leadingInt(data.substr(34, 8));
    if (!(textBegin >= 1 && textEnd >= textBegin && textEnd < available)) throw FCSError::badHeader();

    const char delimiter = data[static_cast<size_t>(textBegin)];
    h.kv = readKeywords(data.substr(static_cast<size_t>(textBegin) + 1, static_cast<size_t>(textEnd - textBegin)),
                        delimiter);
    const FCSKeywords& kv = h.kv;

    h.datStart = headerDataBegin != 0 ? headerDataBegin : leadingInt(valueOr(kv, "$BEGINDATA", {}));
    h.datEnd = headerDataEnd != 0 ? headerDataEnd : leadingInt(valueOr(kv, "$ENDDATA", {}));

    h.par = leadingInt(valueOr(kv, "$PAR", {}));
    if (h.par < 1) throw FCSError::badParameterCount(h.par);
    h.tot = leadingInt(valueOr(kv, "$TOT", {}));
    int64_t cells = 0;
    if (h.tot < 0 || __builtin_mul_overflow(h.par, h.tot, &cells)) throw FCSError::badEventCount(h.tot);
    const int64_t span = textEnd - textBegin;
    if ((span >= 1 ? h.par > span : h.par != 1) || h.par > kMaxParameters) throw FCSError::badParameterCount(h.par);

    if (const std::string* dt = find(kv, "$DATATYPE")) h.datatype = upper(*dt);
    if (const std::string* bo = find(kv, "$BYTEORD")) h.byteord = *bo;
    h.little = h.byteord.starts_with("1,2");

    std::vector<FCSChannel> all;
    all.reserve(static_cast<size_t>(h.par));
    h.pnR.reserve(static_cast<size_t>(h.par));
    for (int64_t n = 1; n <= h.par; ++n) {
        FCSChannel ch;
        ch.idx = n - 1;
        const std::string* pn = find(kv, paramKey(n, 'N'));
        ch.n = pn ? trimBlanks(*pn) : "P" + std::to_string(n);
        if (const std::string* ps = find(kv, paramKey(n, 'S'))) ch.s = trimBlanks(*ps);
        ch.bits = bitsOf(kv, n);

        const double written = leadingDouble(valueOr(kv, paramKey(n, 'R'), {})).value_or(0.0);
        h.pnR.push_back(written == 0 ? kDefaultRange : written);
        ch.range = h.pnR.back();

        if (const std::string* pe = find(kv, paramKey(n, 'E'))) {
            const std::vector<std::string_view> parts = splitKeepEmpty(*pe, ',');
            const double decades = leadingDouble(parts[0]).value_or(0.0);
            const double zero = parts.size() > 1 ? leadingDouble(parts[1]).value_or(0.0) : 0.0;
            if (decades > 0 && written > 0) {
                const double z = zero > 0 ? zero : 1.0;
                const double logRange = z * std::pow(10.0, decades);
                // Absurd decades would give an infinite range; such a
                // parameter is read as linear rather than poisoning the axes.
                if (std::isfinite(logRange)) {
                    h.logScale[n - 1] = {decades, z};
                    h.logChannelRange[n - 1] = written;
                    ch.range = logRange;
                }
            }
        }

        const bool unlabeled = ch.s.empty() || ch.s == "NA";
        std::string display = unlabeled ? ch.n : ch.s;
        ch.full = unlabeled ? ch.n : ch.s + " :: " + ch.n;
        if (display.size() >= 2 && display[display.size() - 2] == '-' &&
            (display.back() == 'a' || display.back() == 'A'))
            display.resize(display.size() - 2);
        ch.name = std::move(display);
        all.push_back(std::move(ch));
    }

    std::vector<std::string> shortNames;
    shortNames.reserve(all.size());
    for (const FCSChannel& ch : all) shortNames.push_back(ch.n);
    const std::set<std::string> areaBases = channelMatchKeySet(shortNames);
    for (FCSChannel& ch : all) {
        if (FCSChannelPolicy::shouldDrop(ch.n, areaBases, forceKeep)) continue;
        h.keptOriginalIndices.push_back(ch.idx);
        h.filteredChannels.push_back(std::move(ch));
    }

    h.spill = spilloverFrom(kv);
    return h;
}

// ---------------------------------------------------------------------------
// Validation

namespace {
int64_t bytesPerValue(const std::string& datatype, int64_t b1) {
    if (datatype == "D") return 8;
    if (datatype == "I") return b1 <= 16 ? 2 : 4;
    return 4;
}
}  // namespace

std::optional<int64_t> validate(const HeaderInfo& header, int64_t fileSize) {
    if (header.tot == 0) return std::nullopt;
    const std::string& dt = header.datatype;
    if (dt != "F" && dt != "D" && dt != "I") throw FCSError::unsupportedDatatype(dt);
    const std::string mode = upper(valueOr(header.kv, "$MODE", "L"));
    if (mode != "L") throw FCSError::unsupportedMode(mode);
    const int64_t b1 = bitsOf(header.kv, 1);
    if (dt == "I") {
        if (b1 != 16 && b1 != 32) throw FCSError::unsupportedIntegerBitWidth("$P1B=" + std::to_string(b1));
        for (int64_t n = 2; n <= header.par; ++n) {
            const int64_t bn = bitsOf(header.kv, n);
            if (bn != b1)
                throw FCSError::unsupportedIntegerBitWidth("$P1B=" + std::to_string(b1) + " $P" + std::to_string(n) +
                                                           "B=" + std::to_string(bn));
        }
    }
    const int64_t width = bytesPerValue(dt, b1);
    int64_t bytes = 0;
    if (__builtin_mul_overflow(header.par, header.tot, &bytes) || __builtin_mul_overflow(bytes, width, &bytes))
        throw FCSError::badEventCount(header.tot);
    int64_t need = 0;
    if (__builtin_add_overflow(header.datStart, bytes, &need)) need = std::numeric_limits<int64_t>::max();
    if (header.datStart < 1 || fileSize < need) throw FCSError::dataOutOfBounds(need, fileSize);
    return b1;
}

// ---------------------------------------------------------------------------
// Date and time

namespace {

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int toInt(std::string_view digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');  // at most 4 digits here
    return v;
}

// "$" of the date patterns also matches before one line terminator that ends
// the text, as the regular expression engine the patterns come from does.
std::string_view withoutFinalTerminator(std::string_view s) {
    if (s.ends_with("\r\n")) return s.substr(0, s.size() - 2);
    if (s.ends_with("\xC2\x85")) return s.substr(0, s.size() - 2);             // U+0085
    if (s.ends_with("\xE2\x80\xA8") || s.ends_with("\xE2\x80\xA9")) return s.substr(0, s.size() - 3);
    if (!s.empty() && std::string_view("\n\r\v\f").find(s.back()) != std::string_view::npos)
        return s.substr(0, s.size() - 1);
    return s;
}

// Consumes min..max digits greedily; nothing when fewer than min are there.
std::optional<std::string_view> digitsAt(std::string_view s, size_t& i, size_t min, size_t max) {
    size_t k = i;
    while (k < s.size() && k - i < max && isDigitChar(s[k])) ++k;
    if (k - i < min) return std::nullopt;
    const std::string_view d = s.substr(i, k - i);
    i = k;
    return d;
}

struct YMD {
    int year, month, day;
};

std::optional<YMD> parseDate(std::string_view raw) {
    const std::string_view s = withoutFinalTerminator(raw);
    auto isSep = [](char c) { return c == '/' || c == '-'; };
    // dd-MMM-yyyy
    {
        size_t i = 0;
        const auto day = digitsAt(s, i, 1, 2);
        if (day && i < s.size() && isSep(s[i]) && i + 4 < s.size() && isAsciiLetter(s[i + 1]) &&
            isAsciiLetter(s[i + 2]) && isAsciiLetter(s[i + 3]) && isSep(s[i + 4])) {
            const std::string month = upper(s.substr(i + 1, 3));
            i += 5;
            const size_t yearStart = i;
            const auto year = digitsAt(s, i, 2, 4);
            if (year && i == s.size() && yearStart < s.size()) {
                static constexpr std::string_view kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
                int m = 0;
                for (int k = 0; k < 12; ++k)
                    if (month == kMonths[k]) m = k + 1;
                int y = toInt(*year);
                if (y < 100) y += 2000;
                return YMD{y, m, toInt(*day)};
            }
        }
    }
    // yyyy-mm-dd
    {
        size_t i = 0;
        const auto year = digitsAt(s, i, 4, 4);
        if (!year || i >= s.size() || !isSep(s[i])) return std::nullopt;
        ++i;
        const auto month = digitsAt(s, i, 1, 2);
        if (!month || i >= s.size() || !isSep(s[i])) return std::nullopt;
        ++i;
        const auto day = digitsAt(s, i, 1, 2);
        if (!day || i != s.size()) return std::nullopt;
        return YMD{toInt(*year), toInt(*month), toInt(*day)};
    }
}

struct HMS {
    int hour = 0, minute = 0, second = 0;
};

// The first "h:mm" or "h:mm:ss" anywhere in the text (one or two hour digits).
HMS parseTime(std::string_view s) {
    auto digit = [&](size_t k) { return k < s.size() && isDigitChar(s[k]); };
    for (size_t i = 0; i < s.size(); ++i) {
        for (size_t hourDigits = 2; hourDigits >= 1; --hourDigits) {
            if (!digit(i) || (hourDigits == 2 && !digit(i + 1))) continue;
            const size_t colon = i + hourDigits;
            if (colon >= s.size() || s[colon] != ':' || !digit(colon + 1) || !digit(colon + 2)) continue;
            HMS t;
            t.hour = toInt(s.substr(i, hourDigits));
            t.minute = toInt(s.substr(colon + 1, 2));
            const size_t secColon = colon + 3;
            if (secColon < s.size() && s[secColon] == ':' && digit(secColon + 1) && digit(secColon + 2))
                t.second = toInt(s.substr(secColon + 1, 2));
            return t;
        }
    }
    return {};
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<FCSDateTime> dateTime(const FCSKeywords& keywords) {
    const std::string* date = find(keywords, "$DATE");
    if (!date || date->empty()) return std::nullopt;
    const std::optional<YMD> ymd = parseDate(*date);
    if (!ymd) return std::nullopt;
    const std::string* btim = find(keywords, "$BTIM");
    const HMS t = btim ? parseTime(*btim) : HMS{};
    // Components the calendar cannot place (month 0 from an unknown month
    // name, 31 April, 25:00) give no date rather than a silently shifted one.
    if (ymd->month < 1 || ymd->month > 12 || ymd->day < 1 || ymd->day > daysInMonth(ymd->year, ymd->month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = ymd->year - 1900;
    tm.tm_mon = ymd->month - 1;
    tm.tm_mday = ymd->day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;
    // Four-digit years always fit time_t, so mktime cannot fail here (and -1
    // is a genuine second in zones west of UTC).
    std::time_t when;
    {
        // mktime reads the process's time zone, which the C library keeps
        // behind a lock of its own; taking ours around it as well costs
        // nothing more and lets the thread checker see the order.
        static std::mutex timeZoneMutex;
        std::lock_guard lock(timeZoneMutex);
        when = std::mktime(&tm);
    }
    // The clock counts nanoseconds in 64 bits (years 1678 to 2261); a year
    // outside that span gives no date rather than an overflowed one.
    using namespace std::chrono;
    constexpr auto lo = duration_cast<seconds>(system_clock::time_point::min().time_since_epoch()).count() + 1;
    constexpr auto hi = duration_cast<seconds>(system_clock::time_point::max().time_since_epoch()).count() - 1;
    if (when < lo || when > hi) return std::nullopt;
    return system_clock::from_time_t(when);
}

// ---------------------------------------------------------------------------
// Header-only read

namespace {

ParsedFCSMeta metaFrom(HeaderInfo&& h) {
    ParsedFCSMeta m;
    m.dateTime = dateTime(h.kv);
    m.version = std::move(h.version);
    m.keywords = std::move(h.kv);
    m.par = h.par;
    m.tot = h.tot;
    m.channels = std::move(h.filteredChannels);
    m.spill = std::move(h.spill);
    m.datatype = std::move(h.datatype);
    return m;
}

[[noreturn]] void throwIO(const char* what, const std::filesystem::path& path, std::error_code error) {
    throw std::filesystem::filesystem_error(what, path, error);
}

// The reader's view of a file: I/O failures leave as filesystem errors.
class FCSFile {
public:
    explicit FCSFile(const std::filesystem::path& path) : path_(path), file_(open(path)) {}

    int64_t size() const {
        std::error_code error;
        const auto bytes = file_.size(error);
        if (!bytes) throwIO("FCS size", path_, error);
        return static_cast<int64_t>(std::min<uint64_t>(*bytes, INT64_MAX));
    }

    // Up to count bytes from offset 0; fewer only at the end of the file.
    std::string readFromStart(int64_t count) const {
        std::error_code error;
        auto bytes = file_.read(0, static_cast<uint64_t>(std::max<int64_t>(count, 0)), error);
        if (!bytes) throwIO("FCS read", path_, error);
        return std::move(*bytes);
    }

private:
    static base::ReadOnlyFile open(const std::filesystem::path& path) {
        std::error_code error;
        // A sample path may come from a workspace: a pipe or device there
        // fails instead of waiting forever.
        auto file = base::ReadOnlyFile::openRegular(path, error);
        if (!file) throwIO("FCS open", path, error);
        return std::move(*file);
    }

    std::filesystem::path path_;
    base::ReadOnlyFile file_;
};

}  // namespace

ParsedFCSMeta parseMeta(const std::filesystem::path& url, const FCSForceKeep& forceKeep) {
    const FCSFile file(url);
    const int64_t fileSize = file.size();
    const std::string head = file.readFromStart(std::min<int64_t>(kHeaderBytes, fileSize));
    int64_t textBegin = 0, textEnd = -1;
    if (static_cast<int64_t>(head.size()) >= kHeaderBytes) {
        textBegin = leadingInt(std::string_view(head).substr(10, 8));
        textEnd = leadingInt(std::string_view(head).substr(18, 8));
    }
    if (static_cast<int64_t>(head.size()) < kHeaderBytes || !(textBegin >= 1 && textEnd >= textBegin)) {
        const std::string all = file.readFromStart(fileSize);
        HeaderInfo h = readText(all, forceKeep);
        validate(h, static_cast<int64_t>(all.size()));
        return metaFrom(std::move(h));
    }
    // A TEXT end past the end of the file asks for more than is there; read
    // what there is and let readText reject the offsets.
    const int64_t want = textEnd < fileSize ? textEnd + 1 : fileSize;
    const std::string text = file.readFromStart(want);
    if (text.empty()) throw FCSError::tooShort();
    HeaderInfo h = readText(text, forceKeep);
    validate(h, fileSize);
    return metaFrom(std::move(h));
}

ParsedFCSMeta parseMetaFromData(std::string_view data, const FCSForceKeep& forceKeep, std::optional<int64_t> fileSize) {
    HeaderInfo h = readText(data, forceKeep);
    if (fileSize) validate(h, *fileSize);
    return metaFrom(std::move(h));
}

// ---------------------------------------------------------------------------
// Full read

namespace {

std::mutex& timingLock() {
    static std::mutex m;
    return m;
}
Timings& timingTotals() {
    static Timings t;
    return t;
}

int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename Word>
Word load(const unsigned char* p, bool swap) {
    Word w;
    std::memcpy(&w, p, sizeof(Word));
    if (swap) {
        if constexpr (sizeof(Word) == 2) w = __builtin_bswap16(w);
        if constexpr (sizeof(Word) == 4) w = __builtin_bswap32(w);
        if constexpr (sizeof(Word) == 8) w = __builtin_bswap64(w);
    }
    return w;
}

// Events are taken in blocks small enough that the block's rows stay in the
// first-level cache while each kept column is filled from them in turn. A
// column's values of a block go into a small array first, a loop without a
// capacity test in it, and are then appended at once: the columns are
// reserved at their final size, and clearing them first would only be
// overwritten, costing a pass over every page. The type, width and byte
// order are decided once per file.
constexpr int64_t kBlockEvents = 256;

template <typename Word, bool Swap, typename Convert>
void appendColumns(const unsigned char* rows, int64_t count, int64_t par, const std::vector<int64_t>& kept,
                   const std::vector<size_t>& decoded, std::vector<std::vector<float>>& columns, Convert convert) {
    const int64_t rowBytes = par * static_cast<int64_t>(sizeof(Word));
    float block[kBlockEvents];
    for (int64_t e0 = 0; e0 < count; e0 += kBlockEvents) {
        const int64_t n = std::min(count - e0, kBlockEvents);
        for (size_t k : decoded) {
            const unsigned char* p = rows + e0 * rowBytes + kept[k] * static_cast<int64_t>(sizeof(Word));
            for (int64_t e = 0; e < n; ++e, p += rowBytes) block[e] = convert(load<Word>(p, Swap), k);
            columns[k].insert(columns[k].end(), block, block + n);
        }
    }
}

template <typename Word, typename Convert>
void appendOrdered(bool swap, const unsigned char* rows, int64_t count, int64_t par, const std::vector<int64_t>& kept,
                   const std::vector<size_t>& decoded, std::vector<std::vector<float>>& columns, Convert convert) {
    if (swap)
        appendColumns<Word, true>(rows, count, par, kept, decoded, columns, convert);
    else
        appendColumns<Word, false>(rows, count, par, kept, decoded, columns, convert);
}

// The decoding of one validated file's DATA, chosen once: it appends whole
// events, all at once or a run of them at a time, to the kept columns listed
// in `decoded` (positions in the kept channels).
class DataDecoder {
public:
    DataDecoder(const HeaderInfo& h, int64_t b1, std::vector<size_t> decoded)
        : par_(h.par),
          kept_(h.keptOriginalIndices),
          decoded_(std::move(decoded)),
          swap_(h.little != (std::endian::native == std::endian::little)) {
        if (h.datatype == "F") {
            kind_ = Kind::f32;
        } else if (h.datatype == "D") {
            kind_ = Kind::f64;
        } else {
            kind_ = b1 <= 16 ? Kind::u16 : Kind::u32;
            masks_.reserve(kept_.size());
            for (int64_t j : kept_) masks_.push_back(rangeMask(h.pnR, j) & (kind_ == Kind::u16 ? 0xFFFFu : 0xFFFFFFFFu));
        }
    }

    int64_t rowBytes() const { return par_ * width(); }

    void append(const unsigned char* rows, int64_t count, std::vector<std::vector<float>>& columns) const {
        switch (kind_) {
            case Kind::f32:
                appendOrdered<uint32_t>(swap_, rows, count, par_, kept_, decoded_, columns,
                                        [](uint32_t w, size_t) { return std::bit_cast<float>(w); });
                break;
            case Kind::f64:
                appendOrdered<uint64_t>(swap_, rows, count, par_, kept_, decoded_, columns, [](uint64_t w, size_t) {
                    return static_cast<float>(std::bit_cast<double>(w));
                });
                break;
            case Kind::u16:
                appendOrdered<uint16_t>(swap_, rows, count, par_, kept_, decoded_, columns, [this](uint16_t w, size_t k) {
                    return static_cast<float>(static_cast<uint32_t>(w) & masks_[k]);
                });
                break;
            case Kind::u32:
                appendOrdered<uint32_t>(swap_, rows, count, par_, kept_, decoded_, columns,
                                        [this](uint32_t w, size_t k) { return static_cast<float>(w & masks_[k]); });
                break;
        }
    }

private:
    enum class Kind { f32, f64, u16, u32 };
    int64_t width() const { return kind_ == Kind::f64 ? 8 : kind_ == Kind::u16 ? 2 : 4; }

    const int64_t par_;
    const std::vector<int64_t>& kept_;
    const std::vector<size_t> decoded_;
    const bool swap_;
    Kind kind_ = Kind::f32;
    std::vector<uint32_t> masks_;
};

// Every kept column, or those of `only` (positions in the kept channels)
// that exist.
std::vector<size_t> decodedColumns(const HeaderInfo& h, const std::set<int64_t>* only) {
    std::vector<size_t> decoded;
    const size_t kept = h.keptOriginalIndices.size();
    for (size_t k = 0; k < kept; ++k)
        if (!only || only->count(static_cast<int64_t>(k))) decoded.push_back(k);
    return decoded;
}

std::vector<std::vector<float>> reservedColumns(const HeaderInfo& h, bool events, const std::vector<size_t>& decoded) {
    std::vector<std::vector<float>> columns(h.keptOriginalIndices.size());
    if (events)
        for (size_t k : decoded) columns[k].reserve(static_cast<size_t>(h.tot));
    return columns;
}

// The steps after decoding, shared by both ways in: the logarithmic
// conversion, the timing totals and the result.
ParsedFCS finishParse(HeaderInfo h, std::vector<std::vector<float>> columns, int64_t t0, int64_t t1, int64_t t2) {
    const std::vector<int64_t>& kept = h.keptOriginalIndices;
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto scale = h.logScale.find(kept[k]);
        if (scale == h.logScale.end()) continue;
        const auto rangeIt = h.logChannelRange.find(kept[k]);
        const double r = rangeIt == h.logChannelRange.end() ? 0.0 : rangeIt->second;
        if (!(r > 0)) continue;
        const auto [decades, zero] = scale->second;
        for (float& v : columns[k]) v = static_cast<float>(zero * std::pow(10.0, static_cast<double>(v) * decades / r));
    }
    const int64_t t3 = nowNanos();

    {
        std::lock_guard lock(timingLock());
        Timings& t = timingTotals();
        t.textParseSeconds += static_cast<double>(t1 - t0) / 1e9;
        t.dataReadSeconds += static_cast<double>(t2 - t1) / 1e9;
        t.tailSeconds += static_cast<double>(t3 - t2) / 1e9;
    }

    ParsedFCS out;
    out.dateTime = dateTime(h.kv);
    out.version = std::move(h.version);
    out.keywords = std::move(h.kv);
    out.par = h.par;
    out.tot = h.tot;
    out.channels = std::move(h.filteredChannels);
    out.data = std::move(columns);
    out.spill = std::move(h.spill);
    out.datatype = std::move(h.datatype);
    return out;
}

// DATA a window of whole events at a time, decoded into the columns straight
// from the page cache through a mapping of the file. Read into a buffer
// instead, every byte would first be copied by the kernel, which for a file
// already in memory is most of what reading it costs the kernel. DATA is
// mapped once; each window's pages are mapped in just before it is decoded
// and dropped right after, so that little is mapped beside the columns. A
// file cut short under the mapping raises SIGBUS while it is decoded, which
// readMapped turns into a failed read. False when the file shrank or failed
// under us: the whole-file read then says so.
bool decodeData(const base::ReadOnlyFile& file, const HeaderInfo& h, const DataDecoder& decoder,
                std::vector<std::vector<float>>& columns, const std::function<void()>& afterMapping) {
    const int64_t rowBytes = decoder.rowBytes();
    const int64_t windowEvents = std::max<int64_t>(1, kStreamingWindowBytes / rowBytes);
    const auto dataBytes = static_cast<size_t>(h.tot * rowBytes);
    std::error_code error;
    if (std::optional<base::MappedBytes> data = file.map(static_cast<uint64_t>(h.datStart), dataBytes, error)) {
        for (int64_t e0 = 0; e0 < h.tot; e0 += windowEvents) {
            const int64_t count = std::min(windowEvents, h.tot - e0);
            const auto from = static_cast<size_t>(e0 * rowBytes);
            const auto want = static_cast<size_t>(count * rowBytes);
            data->willRead(from, want);
            if (afterMapping) afterMapping();
            const unsigned char* rows = data->data() + from;
            if (!base::readMapped([&] { decoder.append(rows, count, columns); })) return false;
            data->doneBefore(from + want);
        }
    } else {
        // A file that cannot be mapped is read through a buffer.
        const std::optional<uint64_t> size = file.size(error);
        if (!size || *size < static_cast<uint64_t>(h.datStart) + dataBytes) return false;
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<size_t>(std::min(windowEvents, h.tot) * rowBytes));
        for (int64_t e0 = 0; e0 < h.tot; e0 += windowEvents) {
            const int64_t count = std::min(windowEvents, h.tot - e0);
            const auto want = static_cast<size_t>(count * rowBytes);
            const std::optional<size_t> got = file.readInto(static_cast<uint64_t>(h.datStart + e0 * rowBytes),
                                                           reinterpret_cast<char*>(buffer.get()), want, error);
            if (!got || *got != want) return false;
            decoder.append(buffer.get(), count, columns);
        }
    }
    // A file cut short inside the page that holds its last bytes reads as
    // zeros there instead of raising SIGBUS.
    const std::optional<uint64_t> size = file.size(error);
    return size && *size >= static_cast<uint64_t>(h.datStart) + dataBytes;
}

}  // namespace

uint32_t rangeMask(const std::vector<double>& pnR, int64_t j) {
    const double r = j >= 0 && j < static_cast<int64_t>(pnR.size()) ? pnR[static_cast<size_t>(j)] : kDefaultRange;
    if (!std::isfinite(r) || r <= 0) return 0xFFFFFFFFu;
    const double bits = std::ceil(std::log2(r));
    if (bits < 1 || bits > 31) return 0xFFFFFFFFu;
    return (1u << static_cast<int>(bits)) - 1u;
}

ParsedFCS parse(std::string_view data, const FCSForceKeep& forceKeep) {
    const int64_t t0 = nowNanos();
    HeaderInfo h = readText(data, forceKeep);
    const int64_t t1 = nowNanos();
    const std::optional<int64_t> b1 = validate(h, static_cast<int64_t>(data.size()));

    // Only the kept parameters are decoded: the dropped ones would be thrown
    // away unread anyway, and skipping them costs nothing in the inner loop.
    const std::vector<size_t> decoded = decodedColumns(h, nullptr);
    std::vector<std::vector<float>> columns = reservedColumns(h, b1.has_value(), decoded);
    if (b1) {
        const auto* rows = reinterpret_cast<const unsigned char*>(data.data()) + h.datStart;
        DataDecoder(h, *b1, decoded).append(rows, h.tot, columns);
    }
    const int64_t t2 = nowNanos();
    return finishParse(std::move(h), std::move(columns), t0, t1, t2);
}

std::optional<ParsedFCS> parseFileStreaming(const std::filesystem::path& url, const FCSForceKeep& forceKeep,
                                            const std::set<int64_t>* onlyColumns,
                                            const std::function<void()>& afterMapping) {
    std::error_code error;
    std::optional<base::ReadOnlyFile> file = base::ReadOnlyFile::openRegular(url, error);
    if (!file) return std::nullopt;
    const std::optional<uint64_t> size = file->size(error);
    if (!size || *size > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    const auto fileSize = static_cast<int64_t>(*size);

    const int64_t t0 = nowNanos();
    // HEADER, then the file up to the end of TEXT, which is all readText
    // looks at. A HEADER that does not say where TEXT ends within the file is
    // left to the whole-file read, which rejects it with the usual error.
    const std::optional<std::string> head = file->read(0, static_cast<uint64_t>(kHeaderBytes), error);
    if (!head || static_cast<int64_t>(head->size()) < kHeaderBytes) return std::nullopt;
    const int64_t textBegin = leadingInt(std::string_view(*head).substr(10, 8));
    const int64_t textEnd = leadingInt(std::string_view(*head).substr(18, 8));
    if (!(textBegin >= 1 && textEnd >= textBegin && textEnd < fileSize)) return std::nullopt;
    const std::optional<std::string> text = file->read(0, static_cast<uint64_t>(textEnd) + 1, error);
    if (!text || static_cast<int64_t>(text->size()) != textEnd + 1) return std::nullopt;
    HeaderInfo h = readText(*text, forceKeep);
    const int64_t t1 = nowNanos();
    const std::optional<int64_t> b1 = validate(h, fileSize);

    const std::vector<size_t> decoded = decodedColumns(h, onlyColumns);
    std::vector<std::vector<float>> columns = reservedColumns(h, b1.has_value(), decoded);
    if (b1 && !decodeData(*file, h, DataDecoder(h, *b1, decoded), columns, afterMapping)) return std::nullopt;
    const int64_t t2 = nowNanos();
    return finishParse(std::move(h), std::move(columns), t0, t1, t2);
}

ParsedFCS parseFile(const std::filesystem::path& url, const FCSForceKeep& forceKeep) {
    std::string bytes;
    {
        const FCSFile file(url);
        bytes = file.readFromStart(file.size());
    }
    return parse(bytes, forceKeep);
}

Timings timings() {
    std::lock_guard lock(timingLock());
    return timingTotals();
}

void resetTimings() {
    std::lock_guard lock(timingLock());
    timingTotals() = Timings{};
}

}  // namespace FCSParser

// ---------------------------------------------------------------------------

namespace FCSName {
std::string baseName(std::string_view fileName) {
    const std::string lowered = lower(fileName);
    if (lowered.ends_with(".fcs") || lowered.ends_with(".lmd")) {
        // The suffix is ASCII, so its four characters are the last four bytes.
        return std::string(fileName.substr(0, fileName.size() - 4));
    }
    return std::string(fileName);
}
}  // namespace FCSName
