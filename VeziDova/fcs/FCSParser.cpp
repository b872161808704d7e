#include "VeziDova/fcs/FCSParser.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <tuple>

#include "base/AppLocalization.h"
#include "base/Checked.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "base/TextExcerpt.h"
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

namespace {

// A keyword value as it goes into a message.
std::string quotedPart(std::string_view text) { return base::excerpt(text); }

}  // namespace

FCSError::FCSError(Kind kind, int64_t a, int64_t b, std::string text, std::string value)
    : base::LocalizedError(describe(kind, a, b, text, value)),
      kind_(kind),
      a_(a),
      b_(b),
      text_(std::move(text)),
      value_(std::move(value)) {}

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
FCSError FCSError::notAnInteger(std::string keyword, std::string_view value) {
    return FCSError(Kind::notAnInteger, 0, 0, std::move(keyword), quotedPart(value));
}
FCSError FCSError::parameterOutOfRange(std::string keyword, int64_t par) {
    return FCSError(Kind::parameterOutOfRange, par, 0, std::move(keyword));
}
FCSError FCSError::unsupportedByteOrder(std::string_view byteord) {
    return FCSError(Kind::unsupportedByteOrder, 0, 0, quotedPart(byteord));
}
FCSError FCSError::dataUnplaced(std::string offsets, int64_t need) {
    return FCSError(Kind::dataUnplaced, need, 0, std::move(offsets));
}
FCSError FCSError::emptyKeyword(int64_t offset) { return FCSError(Kind::emptyKeyword, offset, 0, {}); }
FCSError FCSError::keywordsOutOfStep(int64_t offset, std::string_view value) {
    return FCSError(Kind::keywordsOutOfStep, offset, 0, quotedPart(value));
}
FCSError FCSError::missingChannelName(int64_t n, int64_t offset) {
    return FCSError(Kind::missingChannelName, n, offset, {});
}
FCSError FCSError::notANumber(std::string keyword, std::string_view value) {
    return FCSError(Kind::notANumber, 0, 0, std::move(keyword), quotedPart(value));
}

std::string FCSError::description() const { return describe(kind_, a_, b_, text_, value_); }

std::string FCSError::describe(Kind kind, int64_t a, int64_t b, const std::string& text, const std::string& value) {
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
        case Kind::notAnInteger: return AppLocalization::format("FCS: %@ が整数ではありません ('%@')", text, value);
        case Kind::parameterOutOfRange:
            return AppLocalization::format("FCS: %@ は $PAR (%@) を超える番号のパラメータです", text, a);
        case Kind::unsupportedByteOrder: return AppLocalization::format("FCS: 未対応の $BYTEORD '%@'", text);
        case Kind::dataUnplaced:
            return AppLocalization::format("FCS: DATA の位置を決められません (%@、イベントは %@ バイト)", text, a);
        case Kind::emptyKeyword:
            return AppLocalization::format("FCS: %@ バイト目のキーワード名が空です (区切り文字の誤り)", a);
        case Kind::keywordsOutOfStep:
            return AppLocalization::format("FCS: TEXT のキーワードと値がずれています (%@ バイト目の値 '%@')", a, text);
        case Kind::missingChannelName:
            return AppLocalization::format("FCS: $P%@N がありません (%@ バイト目付近)", a, b);
        case Kind::notANumber: return AppLocalization::format("FCS: %@ が数値ではありません ('%@')", text, value);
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
        case FCSError::Kind::notAnInteger: return "notAnInteger";
        case FCSError::Kind::parameterOutOfRange: return "parameterOutOfRange";
        case FCSError::Kind::unsupportedByteOrder: return "unsupportedByteOrder";
        case FCSError::Kind::dataUnplaced: return "dataUnplaced";
        case FCSError::Kind::emptyKeyword: return "emptyKeyword";
        case FCSError::Kind::keywordsOutOfStep: return "keywordsOutOfStep";
        case FCSError::Kind::missingChannelName: return "missingChannelName";
        case FCSError::Kind::notANumber: return "notANumber";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// FCSWarning

std::string FCSWarning::description() const {
    const auto arg = [&](size_t i) { return i < args_.size() ? args_[i] : std::string(); };
    switch (kind_) {
        case Kind::dataOffsetsDisagree:
            return AppLocalization::format(
                "FCS: HEADER と TEXT の DATA 範囲が食い違います (%@)。$TOT に合う %@ の範囲で読みました", arg(0),
                arg(1));
        case Kind::dataEndBeyondFile:
            return AppLocalization::format(
                "FCS: DATA の終わり (%@ バイト目) がファイルの外です (%@ バイト)。イベントはファイル内にあるので読みました",
                arg(0), arg(1));
        case Kind::infiniteValues:
            return AppLocalization::format("FCS: %@ の値が $PnE と $PnR (%@) で無限大になります", arg(0), arg(1));
        case Kind::unreadableDate:
            return AppLocalization::format("FCS: $DATE '%@' を日付として読めません。日付なしで読みました", arg(0));
        case Kind::byteOrderAssumed:
            return AppLocalization::lookup("FCS: $BYTEORD がありません。1,2,3,4 (リトルエンディアン) として読みました");
        case Kind::linearAssumed:
            return AppLocalization::format("FCS: %@ に $PnE がありません。リニアとして読みました", arg(0));
        case Kind::channelNameAssumed:
            return AppLocalization::format("FCS: $P%@N がありません。チャネルを %@ として読みました", arg(0), arg(1));
        case Kind::unexplainedPadding:
            return AppLocalization::format(
                "FCS: DATA の最後に説明のない %@ バイトがあります。オフセットがずれているかもしれません", arg(0));
        case Kind::rangeAssumed:
            return AppLocalization::format("FCS: %@ に正の $PnR がありません ('%@')。範囲 262144 として読みました",
                                           arg(0), arg(1));
        case Kind::nextDataSetMissing:
            return AppLocalization::format(
                "FCS: $NEXTDATA (%@) の位置に次のデータセットがありません。オフセットがずれているかもしれません", arg(0));
        case Kind::unexplainedTrailingBytes:
            return AppLocalization::format(
                "FCS: 最後のセグメントの後に説明のない %@ バイトがあります。オフセットがずれているかもしれません", arg(0));
        case Kind::logWithoutRange:
            return AppLocalization::format(
                "FCS: %@ は $PnE で対数ですが、正の $PnR がありません ('%@')。リニアとして読みました", arg(0), arg(1));
        case Kind::spilloverCountNotANumber:
            return AppLocalization::format(
                "FCS: %@ のチャネル数 '%@' が整数ではありません。スピルオーバー行列を使わず、補正なしで読みました", arg(0),
                arg(1));
        case Kind::spilloverItemCount:
            return AppLocalization::format(
                "FCS: %@ は %@ チャネルで項目が %@ 個あります (%@ 個のはず)。スピルオーバー行列を使わず、補正なしで読みました",
                arg(0), arg(1), arg(2), arg(3));
        case Kind::spilloverNameUnknown:
            return AppLocalization::format(
                "FCS: %@ の検出器 '%@' はどの $PnN にもありません。スピルオーバー行列を使わず、補正なしで読みました",
                arg(0), arg(1));
        case Kind::spilloverEntryNotANumber:
            return AppLocalization::format(
                "FCS: %@ の %@ 行 %@ 列の値 '%@' が数値ではありません。スピルオーバー行列を使わず、補正なしで読みました",
                arg(0), arg(1), arg(2), arg(3));
        case Kind::logOnFloatData:
            return AppLocalization::format(
                "FCS: %@ は $DATATYPE %@ ですが $PnE '%@' が対数です。値はリニアのまま、範囲は $PnR ('%@') で読みました。このチャネルの保存済みゲートは数え方が変わります",
                arg(0), arg(2), arg(1), arg(3));
        case Kind::textEndAfterDelimiter:
            return AppLocalization::format(
                "FCS: TEXT の終わり (%@ バイト目) が最後の区切り文字の後の '%@' にあります。オフセットがずれているかもしれません",
                arg(0), arg(1));
        case Kind::textEndBeforeDelimiter:
            return AppLocalization::format(
                "FCS: TEXT の終わり (%@ バイト目) の後の %@ バイト目に区切り文字があります。オフセットがずれているかもしれません",
                arg(0), arg(1));
        case Kind::furtherDataSets:
            return AppLocalization::format(
                "FCS: ファイルには後に %@ 個のデータセットがあります ($TOT %@)。最初のデータセットだけを読みました",
                arg(0), arg(1));
    }
    return {};
}

const char* toString(FCSWarning::Kind kind) {
    switch (kind) {
        case FCSWarning::Kind::dataOffsetsDisagree: return "dataOffsetsDisagree";
        case FCSWarning::Kind::dataEndBeyondFile: return "dataEndBeyondFile";
        case FCSWarning::Kind::infiniteValues: return "infiniteValues";
        case FCSWarning::Kind::unreadableDate: return "unreadableDate";
        case FCSWarning::Kind::byteOrderAssumed: return "byteOrderAssumed";
        case FCSWarning::Kind::linearAssumed: return "linearAssumed";
        case FCSWarning::Kind::rangeAssumed: return "rangeAssumed";
        case FCSWarning::Kind::channelNameAssumed: return "channelNameAssumed";
        case FCSWarning::Kind::unexplainedPadding: return "unexplainedPadding";
        case FCSWarning::Kind::logWithoutRange: return "logWithoutRange";
        case FCSWarning::Kind::nextDataSetMissing: return "nextDataSetMissing";
        case FCSWarning::Kind::unexplainedTrailingBytes: return "unexplainedTrailingBytes";
        case FCSWarning::Kind::spilloverCountNotANumber: return "spilloverCountNotANumber";
        case FCSWarning::Kind::spilloverItemCount: return "spilloverItemCount";
        case FCSWarning::Kind::spilloverNameUnknown: return "spilloverNameUnknown";
        case FCSWarning::Kind::spilloverEntryNotANumber: return "spilloverEntryNotANumber";
        case FCSWarning::Kind::logOnFloatData: return "logOnFloatData";
        case FCSWarning::Kind::furtherDataSets: return "furtherDataSets";
        case FCSWarning::Kind::textEndAfterDelimiter: return "textEndAfterDelimiter";
        case FCSWarning::Kind::textEndBeforeDelimiter: return "textEndBeforeDelimiter";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Text helpers

namespace {

constexpr int64_t kHeaderBytes = 58;
constexpr double kDefaultRange = 262144;
// How much of what follows a file's last segment is looked at.
constexpr int64_t kCheckedTrailingBytes = 4096;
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

// The standard keywords that name the layout of a file. A value spelled like
// one of them, or like a parameter keyword, is a key that a broken delimiter
// pushed into a value's place.
bool isKeywordName(std::string_view value) {
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos || value[first] != '$') return false;
    const std::string v = upper(trimBlanks(value));
    if (v.size() < 3 || v[0] != '$') return false;
    static constexpr std::string_view kNames[] = {
        "$BEGINANALYSIS", "$BEGINDATA", "$BEGINSTEXT", "$BYTEORD", "$DATATYPE", "$ENDANALYSIS", "$ENDDATA",
        "$ENDSTEXT",      "$MODE",      "$NEXTDATA",   "$PAR",     "$TOT",      "$BTIM",        "$ETIM",
        "$CYT",           "$CYTSN",     "$DATE",       "$FIL",     "$SYS",      "$SRC",         "$INST",
        "$OP",            "$TIMESTEP",  "$SPILLOVER",  "$CELLS",   "$COM",      "$EXP",         "$PROJ",
        "$SMNO",          "$VOL",       "$LOST",       "$ABRT",    "$GATE",     "$TR",          "$COMP",
    };
    for (std::string_view name : kNames)
        if (v == name) return true;
    // $P, digits, letters: $P3N, $P12DISPLAY.
    size_t i = 2;
    if (v[1] != 'P' || i >= v.size() || v[i] < '0' || v[i] > '9') return false;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == v.size()) return false;
    for (; i < v.size(); ++i)
        if (v[i] < 'A' || v[i] > 'Z') return false;
    return true;
}

bool isBlankText(std::string_view s) { return std::all_of(s.begin(), s.end(), isBlank); }

// What reading the TEXT tokens found besides the keywords: where a parameter's
// keywords stand, for messages that point into the file.
struct TextTokens {
    FCSKeywords kv;
    std::map<std::string, int64_t> parameterKeyAt;  // "$Pn…" keys: byte offset in the file
    // A last token without a partner that is not blank: the stated end of
    // TEXT lies past its closing delimiter (offset in the file, the token).
    std::optional<std::pair<int64_t, std::string>> strayEnd;
};

// Reads the TEXT keywords of the bytes after the opening delimiter, which
// lie at file offset `at`. The tokens are paired as they are found, so even a
// segment made of nothing but delimiters costs no more than its own bytes.
// With `escapes` (FCS 3.x) a doubled delimiter stands for the delimiter
// itself, except as the segment's last two bytes, where the second is the
// closing delimiter after an empty remainder. A key that is empty although
// something follows it, and a value that is a keyword's name, mean the pairs
// are out of step: no keyword can be trusted then.
TextTokens readKeywords(std::string_view text, char delimiter, bool escapes, int64_t at) {
    TextTokens out;
    std::string pendingKey;
    int64_t pendingKeyAt = 0;
    bool havePending = false;
    std::optional<int64_t> emptyKeyAt;
    auto take = [&](std::string_view token, int64_t tokenAt) {
        if (emptyKeyAt && !isBlankText(token)) throw FCSError::emptyKeyword(*emptyKeyAt);
        if (!havePending) {
            pendingKey.assign(token);
            pendingKeyAt = tokenAt;
            havePending = true;
            return;
        }
        havePending = false;
        if (isBlankText(pendingKey)) {
            // Nothing but delimiters and blanks after it is a padded end, not a break.
            if (!isBlankText(token)) throw FCSError::emptyKeyword(pendingKeyAt);
            emptyKeyAt = pendingKeyAt;
            return;
        }
        if (isKeywordName(token)) throw FCSError::keywordsOutOfStep(tokenAt, latin1ToUtf8(token));
        std::string key = upper(latin1ToUtf8(trimBlanks(pendingKey)));
        if (key.size() > 2 && key[0] == '$' && key[1] == 'P' && key[2] >= '0' && key[2] <= '9')
            out.parameterKeyAt.try_emplace(key, pendingKeyAt);
        out.kv.insert_or_assign(std::move(key), latin1ToUtf8(token));
    };
    std::string token;  // the bytes of the token so far, escapes resolved
    size_t tokenStart = 0;
    size_t i = 0;
    while (true) {
        const size_t pos = text.find(delimiter, i);
        if (pos == std::string_view::npos) {
            // The token after the last delimiter (usually empty).
            token.append(text.substr(i));
            take(token, at + static_cast<int64_t>(tokenStart));
            if (havePending && !isBlankText(pendingKey))
                out.strayEnd.emplace(pendingKeyAt, latin1ToUtf8(pendingKey));
            break;
        }
        token.append(text.substr(i, pos - i));
        if (escapes && pos + 2 < text.size() && text[pos + 1] == delimiter) {
            token.push_back(delimiter);
            i = pos + 2;
            continue;
        }
        take(token, at + static_cast<int64_t>(tokenStart));
        token.clear();
        i = tokenStart = pos + 1;
    }
    return out;
}

// Where the first keyword of parameter n stands in the file, else fallback.
int64_t firstKeyOfParameter(const std::map<std::string, int64_t>& keyAt, int64_t n, int64_t fallback) {
    const std::string prefix = "$P" + std::to_string(n);
    std::optional<int64_t> first;
    for (auto it = keyAt.lower_bound(prefix); it != keyAt.end() && it->first.starts_with(prefix); ++it) {
        const char next = it->first.size() > prefix.size() ? it->first[prefix.size()] : '0';
        if (next >= '0' && next <= '9') continue;  // $P12… when n is 1
        first = first ? std::min(*first, it->second) : it->second;
    }
    return first.value_or(fallback);
}

// A count keyword spelled as a whole number (blanks around it and a sign
// allowed); nothing for anything else, 'x00' and an empty value included.
std::optional<int64_t> wholeNumber(std::string_view text) {
    const std::string t = trimBlanks(text);
    size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    if (i >= t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return std::nullopt;
    return leadingInt(t);
}

// The three byte orders of each width, each allowed whatever the width of the
// values (writers put 1,2,3,4 on doubles): blanks removed, "1,2,3,4", "1,2"
// and "1,2,3,4,5,6,7,8" are little-endian, their reverses big-endian.
std::optional<bool> byteOrderIsLittle(std::string_view byteord) {
    std::string v;
    for (char c : byteord)
        if (!isBlank(c)) v.push_back(c);
    if (v == "1,2,3,4" || v == "1,2" || v == "1,2,3,4,5,6,7,8") return true;
    if (v == "4,3,2,1" || v == "2,1" || v == "8,7,6,5,4,3,2,1") return false;
    return std::nullopt;
}

// A keyword value that is one decimal number and nothing else (blanks
// around it allowed); nothing otherwise. A value read by its leading digits
// alone would turn a damaged "1024" into "102".
std::optional<double> wholeDouble(std::string_view text) {
    const std::string t = trimBlanks(text);
    if (t.empty()) return std::nullopt;
    const std::optional<double> v = leadingDouble(t);
    if (!v) return std::nullopt;
    // leadingDouble stops at the first character that is not part of the
    // number: the number is the whole text when that is the end.
    size_t i = 0;
    auto digitAt = [&](size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    if (t[i] == '+' || t[i] == '-') ++i;
    while (digitAt(i)) ++i;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (digitAt(i)) ++i;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t k = i + 1;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        if (digitAt(k)) {
            while (digitAt(k)) ++k;
            i = k;
        }
    }
    if (i != t.size()) return std::nullopt;
    return v;
}

// The spillover matrix of the first of the four keywords present, and why it
// is not used where it is not: every entry one number as a whole, exactly
// 1 + n + n² items for the n stated, every detector one of the file's
// parameters (by $PnN in upper case, as compensation matches them). A value
// that names the detectors without any numbers states no matrix.
std::pair<std::optional<Spillover>, std::optional<FCSWarning>> spilloverFrom(const FCSKeywords& kv,
                                                                             const std::vector<FCSChannel>& all) {
    static const std::string kKeys[] = {"$SPILLOVER", "SPILLOVER", "$SPILL", "SPILL"};
    const std::string* value = nullptr;
    std::string key;
    for (const std::string& k : kKeys) {
        if ((value = find(kv, k))) {
            key = k;
            break;
        }
    }
    if (!value || isBlankText(*value)) return {};
    const auto refuse = [&](FCSWarning::Kind kind, std::vector<std::string> args) {
        args.insert(args.begin(), key);
        return std::pair<std::optional<Spillover>, std::optional<FCSWarning>>{std::nullopt,
                                                                              FCSWarning(kind, std::move(args))};
    };
    const std::vector<std::string_view> parts = splitKeepEmpty(*value, ',');
    const std::optional<int64_t> stated = wholeNumber(parts[0]);
    if (!stated || *stated < 0) return refuse(FCSWarning::Kind::spilloverCountNotANumber, {quotedPart(parts[0])});
    const int64_t k = *stated;
    if (k == 0) return {};
    // The names alone: a writer that lists the detectors but has no matrix.
    if (parts.size() == static_cast<size_t>(k) + 1) return {};
    // 1 + k + k², without overflow; a k beyond any part count is just wrong.
    const auto kk = base::checkedMul(static_cast<uint64_t>(k), static_cast<uint64_t>(k));
    const auto needed = kk ? base::checkedAdd(*kk, static_cast<uint64_t>(k) + 1) : std::nullopt;
    if (!needed || parts.size() != *needed)
        return refuse(FCSWarning::Kind::spilloverItemCount,
                      {std::to_string(k), std::to_string(parts.size()),
                       needed ? std::to_string(*needed) : std::string("?")});
    const auto count = static_cast<size_t>(k);
    Spillover spill;
    spill.names.reserve(count);
    std::set<std::string> parameterNames;
    for (const FCSChannel& ch : all) parameterNames.insert(upper(ch.n));
    for (size_t i = 0; i < count; ++i) {
        spill.names.push_back(trimWhitespace(parts[1 + i]));
        if (!parameterNames.count(upper(spill.names.back())))
            return refuse(FCSWarning::Kind::spilloverNameUnknown, {quotedPart(spill.names.back())});
    }
    spill.mat.assign(count, std::vector<double>(count, 0.0));
    for (size_t r = 0; r < count; ++r) {
        for (size_t c = 0; c < count; ++c) {
            const size_t at = 1 + count + r * count + c;
            const std::optional<double> v = wholeDouble(parts[at]);
            if (!v)
                return refuse(FCSWarning::Kind::spilloverEntryNotANumber,
                              {std::to_string(r + 1), std::to_string(c + 1), quotedPart(parts[at])});
            spill.mat[r][c] = *v;
        }
    }
    return {std::move(spill), std::nullopt};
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
    const bool v3 = h.version.starts_with("FCS3");
    TextTokens tokens = readKeywords(
        data.substr(static_cast<size_t>(textBegin) + 1, static_cast<size_t>(textEnd - textBegin)), delimiter, v3,
        textBegin + 1);
    h.kv = std::move(tokens.kv);
    const FCSKeywords& kv = h.kv;
    // TEXT that ends in bytes after its closing delimiter: a value made
    // shorter without moving the offsets, so that DATA begins before them.
    if (tokens.strayEnd && textEnd < available && data[static_cast<size_t>(textEnd)] != delimiter)
        h.textWarnings.emplace_back(FCSWarning::Kind::textEndAfterDelimiter,
                                    std::vector<std::string>{std::to_string(textEnd), quotedPart(tokens.strayEnd->second)});

    h.textBegin = textBegin;
    h.textEnd = textEnd;
    h.headerDataBegin = headerDataBegin;
    h.headerDataEnd = headerDataEnd;
    h.headerAnalysisEnd = leadingInt(data.substr(50, 8));
    h.textDataBegin = leadingInt(valueOr(kv, "$BEGINDATA", {}));
    h.textDataEnd = leadingInt(valueOr(kv, "$ENDDATA", {}));
    h.datStart = headerDataBegin != 0 ? headerDataBegin : h.textDataBegin;
    h.datEnd = headerDataEnd != 0 ? headerDataEnd : h.textDataEnd;

    // The counts must be whole numbers: read by their leading digits, 'x00'
    // would count no events and '12abc' twelve.
    if (const std::string* par = find(kv, "$PAR")) {
        const std::optional<int64_t> n = wholeNumber(*par);
        if (!n) throw FCSError::notAnInteger("$PAR", *par);
        h.par = *n;
    }
    if (h.par < 1) throw FCSError::badParameterCount(h.par);
    if (const std::string* tot = find(kv, "$TOT")) {
        const std::optional<int64_t> n = wholeNumber(*tot);
        if (!n) throw FCSError::notAnInteger("$TOT", *tot);
        h.tot = *n;
    }
    int64_t cells = 0;
    if (h.tot < 0 || __builtin_mul_overflow(h.par, h.tot, &cells)) throw FCSError::badEventCount(h.tot);
    const int64_t span = textEnd - textBegin;
    if ((span >= 1 ? h.par > span : h.par != 1) || h.par > kMaxParameters) throw FCSError::badParameterCount(h.par);

    if (const std::string* dt = find(kv, "$DATATYPE")) h.datatype = upper(*dt);
    if (const std::string* bo = find(kv, "$BYTEORD")) h.byteord = *bo;
    h.little = byteOrderIsLittle(h.byteord).value_or(false);

    std::vector<FCSChannel> all;
    all.reserve(static_cast<size_t>(h.par));
    h.pnR.reserve(static_cast<size_t>(h.par));
    for (int64_t n = 1; n <= h.par; ++n) {
        FCSChannel ch;
        ch.idx = n - 1;
        const std::string* pn = find(kv, paramKey(n, 'N'));
        if (pn && trimBlanks(*pn).empty()) pn = nullptr;  // a blank name names nothing
        // FCS 3.x requires every $PnN; one missing there means a broken
        // TEXT, and gates that name the channel would not find it.
        if (!pn && v3) throw FCSError::missingChannelName(n, firstKeyOfParameter(tokens.parameterKeyAt, n, textBegin));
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
            if (decades > 0 && (h.datatype == "F" || h.datatype == "D")) {
                // Floating-point values are stored as they are meant (FCS 3.1
                // asks for "0,0" there): a logarithmic $PnE is read as linear.
                h.textWarnings.emplace_back(FCSWarning::Kind::logOnFloatData,
                                            std::vector<std::string>{ch.n, quotedPart(*pe), h.datatype,
                                                                     quotedPart(valueOr(kv, paramKey(n, 'R'), {}))});
            } else if (decades > 0 && written > 0) {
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

    auto [spill, spillWarning] = spilloverFrom(kv, all);
    h.spill = std::move(spill);
    if (spillWarning) h.textWarnings.push_back(std::move(*spillWarning));

    std::vector<std::string> shortNames;
    shortNames.reserve(all.size());
    for (const FCSChannel& ch : all) shortNames.push_back(ch.n);
    const std::set<std::string> areaBases = channelMatchKeySet(shortNames);
    for (FCSChannel& ch : all) {
        if (FCSChannelPolicy::shouldDrop(ch.n, areaBases, forceKeep)) continue;
        h.keptOriginalIndices.push_back(ch.idx);
        h.filteredChannels.push_back(std::move(ch));
    }

    return h;
}

// ---------------------------------------------------------------------------
// Validation

namespace {

// How far the stated end of DATA may lie beyond the last event: writers pad
// the segment to a word, and some state its end one byte past it. Never a
// whole event, though: that would be an event $TOT leaves out.
constexpr int64_t kMaxDataPadding = 8;

// The bits an integer value of the width holds.
uint32_t widthMask(int64_t bits) {
    return bits >= 32 ? 0xFFFFFFFFu : static_cast<uint32_t>((uint64_t{1} << std::max<int64_t>(bits, 0)) - 1);
}

int64_t bytesPerValue(const std::string& datatype, int64_t b1) {
    if (datatype == "D") return 8;
    if (datatype == "I") return b1 <= 16 ? 2 : 4;
    return 4;
}

// A $PnX keyword (any letters after the number) of a parameter the file
// does not have: $PAR was lowered, or a keyword is not this data set's.
// The range and amplification of each kept parameter decide its values: a
// value that is no number (blanked, cut, overwritten) is refused rather than
// read as its leading digits or as absent. $PnE is one or two numbers.
void checkParameterNumbers(const HeaderInfo& h) {
    for (const int64_t j : h.keptOriginalIndices) {
        const std::string rKey = paramKey(j + 1, 'R');
        if (const std::string* r = find(h.kv, rKey); r && !wholeDouble(*r)) throw FCSError::notANumber(rKey, *r);
        const std::string eKey = paramKey(j + 1, 'E');
        const std::string* e = find(h.kv, eKey);
        if (!e) continue;
        const std::vector<std::string_view> parts = splitKeepEmpty(*e, ',');
        if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
                return wholeDouble(p).has_value();
            }))
            throw FCSError::notANumber(eKey, *e);
    }
}

void checkParameterKeywords(const HeaderInfo& h) {
    std::optional<std::pair<int64_t, std::string>> worst;
    for (const auto& [key, value] : h.kv) {
        if (key.size() < 4 || key[0] != '$' || key[1] != 'P' || key[2] < '0' || key[2] > '9') continue;
        size_t i = 2;
        while (i < key.size() && key[i] >= '0' && key[i] <= '9') ++i;
        if (i == key.size() || key[i] < 'A' || key[i] > 'Z') continue;
        const int64_t n = leadingInt(std::string_view(key).substr(2, i - 2));
        if (n > h.par && (!worst || n < worst->first)) worst.emplace(n, key);
    }
    if (worst) throw FCSError::parameterOutOfRange(worst->second, h.par);
}

// One place's statement of where DATA lies.
struct DataOffsets {
    const char* source;  // "HEADER" or "TEXT"
    int64_t begin = 0;
    int64_t end = 0;  // 0: not stated

    std::string text() const { return std::string(source) + " " + std::to_string(begin) + "-" + std::to_string(end); }
};

enum class Fit { no, yes, endBeyondFile };

// Whether the events, need bytes from begin, are what the offsets describe:
// inside the file, clear of HEADER and TEXT, and the segment as long as they
// are, give or take the padding. An end beyond the file with all events
// inside it still tells them.
Fit fits(const DataOffsets& d, int64_t need, int64_t maxPadding, int64_t fileSize, const HeaderInfo& h) {
    if (d.begin < 1) return Fit::no;
    int64_t last = 0;
    if (__builtin_add_overflow(d.begin, need, &last) || last > fileSize) return Fit::no;
    if (need > 0 && (d.begin < kHeaderBytes || (d.begin <= h.textEnd && last > h.textBegin))) return Fit::no;
    if (d.end == 0) return Fit::yes;  // only the start is stated
    int64_t length = 0;
    if (__builtin_sub_overflow(d.end, d.begin, &length) || __builtin_add_overflow(length, 1, &length)) return Fit::no;
    if (length >= need && length - need <= maxPadding) return Fit::yes;
    if (need == 0 && length <= 0) return Fit::yes;  // an empty segment ends before it begins
    if (need > 0 && d.end >= fileSize) return Fit::endBeyondFile;
    return Fit::no;
}

// Where the events begin, of the places HEADER and TEXT state, and the last
// byte of their segment; a warning where the two disagree or DATA is said to
// run past the file.
std::pair<int64_t, int64_t> placeData(const HeaderInfo& h, int64_t need, int64_t eventBytes, int64_t fileSize,
                                      std::vector<FCSWarning>& warnings) {
    const int64_t maxPadding = eventBytes > 0 ? std::min(kMaxDataPadding, eventBytes - 1) : kMaxDataPadding;
    std::vector<DataOffsets> stated;
    if (h.headerDataBegin != 0 || h.headerDataEnd != 0)
        stated.push_back({"HEADER", h.headerDataBegin, h.headerDataEnd});
    if (h.textDataBegin != 0 || h.textDataEnd != 0) {
        const DataOffsets text{"TEXT", h.textDataBegin, h.textDataEnd};
        if (stated.empty() || stated[0].begin != text.begin || stated[0].end != text.end) stated.push_back(text);
    }
    if (stated.empty()) {
        if (need == 0) return {0, -1};
        // No place says where DATA is: as before, a segment at offset 0 does not exist.
        int64_t want = 0;
        if (__builtin_add_overflow(std::max<int64_t>(h.datStart, 0), need, &want)) want = INT64_MAX;
        throw FCSError::dataOutOfBounds(want, fileSize);
    }
    std::vector<std::pair<const DataOffsets*, Fit>> fitting;
    for (const DataOffsets& d : stated)
        if (const Fit f = fits(d, need, maxPadding, fileSize, h); f != Fit::no) fitting.emplace_back(&d, f);

    std::string offsets;
    for (const DataOffsets& d : stated) offsets += (offsets.empty() ? "" : ", ") + d.text();
    if (fitting.empty()) {
        // Not one event: $TOT 0 beside a DATA segment that holds some.
        if (need == 0) throw FCSError::badEventCount(0);
        // Every place puts the events past the end of the file: it was cut short.
        int64_t nearest = INT64_MAX;
        bool outside = true;
        for (const DataOffsets& d : stated) {
            int64_t last = 0;
            if (__builtin_add_overflow(std::max<int64_t>(d.begin, 0), need, &last)) last = INT64_MAX;
            nearest = std::min(nearest, last);
            outside = outside && (d.begin < 1 || last > fileSize);
        }
        if (outside) throw FCSError::dataOutOfBounds(nearest, fileSize);
        throw FCSError::dataUnplaced(offsets, need);
    }
    // Two places that each fit but put the events elsewhere: either could be right.
    if (need > 0 && fitting.size() == 2 && fitting[0].first->begin != fitting[1].first->begin)
        throw FCSError::dataUnplaced(offsets, need);
    const auto& [chosen, fit] = fitting.size() == 2 && fitting[0].second != Fit::yes ? fitting[1] : fitting[0];
    // Offsets that differ otherwise than both fitting exactly (padding) are worth a word.
    const bool bothExact = fitting.size() == 2 && fitting[0].second == Fit::yes && fitting[1].second == Fit::yes;
    if (stated.size() == 2 && !bothExact)
        warnings.emplace_back(FCSWarning::Kind::dataOffsetsDisagree, std::vector<std::string>{offsets, chosen->source});
    if (fit == Fit::endBeyondFile)
        warnings.emplace_back(FCSWarning::Kind::dataEndBeyondFile,
                              std::vector<std::string>{std::to_string(chosen->end), std::to_string(fileSize)});
    const int64_t lastEvent = chosen->begin + need - 1;
    return {chosen->begin, chosen->end > lastEvent && chosen->end < fileSize ? chosen->end : lastEvent};
}

// Log-amplified kept channels whose conversion overflows for values the
// channel holds: an integer parameter up to its mask, a floating-point one
// up to its range. A $PnR of 1 on an integer channel does it to nearly every event.
void warnAboutInfiniteChannels(const HeaderInfo& h, int64_t b1, const std::vector<int64_t>& bitWidths,
                               std::vector<FCSWarning>& warnings) {
    for (size_t k = 0; k < h.keptOriginalIndices.size(); ++k) {
        const int64_t j = h.keptOriginalIndices[k];
        const auto scale = h.logScale.find(j);
        const auto range = h.logChannelRange.find(j);
        if (scale == h.logScale.end() || range == h.logChannelRange.end() || !(range->second > 0)) continue;
        double top = range->second;
        if (h.datatype == "I") {
            const int64_t bits = bitWidths.empty() ? b1 : bitWidths[static_cast<size_t>(j)];
            top = static_cast<double>(rangeMask(h.pnR, j) & widthMask(bits));
        }
        const auto [decades, zero] = scale->second;
        const auto converted = static_cast<float>(zero * std::pow(10.0, top * decades / range->second));
        if (std::isfinite(converted)) continue;
        warnings.emplace_back(FCSWarning::Kind::infiniteValues,
                              std::vector<std::string>{h.filteredChannels[k].n,
                                                       quotedPart(valueOr(h.kv, paramKey(j + 1, 'R'), {}))});
    }
}

bool anyParameterHas(const HeaderInfo& h, char kind) {
    for (int64_t n = 1; n <= h.par; ++n) {
        const std::string* value = find(h.kv, paramKey(n, kind));
        if (value && !trimBlanks(*value).empty()) return true;
    }
    return false;
}

// Names and scales the reader had to make up for a kept channel: each
// changes what gates find, the values (a log channel read as linear) or the
// integer mask (a range of 262144 keeps bits a smaller $PnR would clear).
void warnAboutAssumedScales(const HeaderInfo& h, std::vector<FCSWarning>& warnings) {
    // FCS 3.x requires every $PnE and $PnN; an FCS 2.0 file may go without
    // them, but one that gives them to its other parameters lost this one's.
    const bool v3 = h.version.starts_with("FCS3");
    const bool exponents = v3 || anyParameterHas(h, 'E');
    const bool names = anyParameterHas(h, 'N');
    for (size_t k = 0; k < h.keptOriginalIndices.size(); ++k) {
        const int64_t n = h.keptOriginalIndices[k] + 1;
        const std::string& name = h.filteredChannels[k].n;
        const std::string* pn = find(h.kv, paramKey(n, 'N'));
        if (names && (!pn || trimBlanks(*pn).empty()))
            warnings.emplace_back(FCSWarning::Kind::channelNameAssumed, std::vector<std::string>{std::to_string(n), name});
        const std::string* pe = find(h.kv, paramKey(n, 'E'));
        // Without $PnE a log-amplified channel would read as linear values.
        if (!pe && exponents) {
            warnings.emplace_back(FCSWarning::Kind::linearAssumed, std::vector<std::string>{name});
            continue;
        }
        const std::string* pr = find(h.kv, paramKey(n, 'R'));
        if (pr && leadingDouble(*pr).value_or(0.0) > 0) continue;
        // Floating-point data are read linear whatever $PnE says (and warned of on their own).
        const bool logarithmic = pe && h.datatype == "I" && leadingDouble(splitKeepEmpty(*pe, ',')[0]).value_or(0.0) > 0;
        warnings.emplace_back(logarithmic ? FCSWarning::Kind::logWithoutRange : FCSWarning::Kind::rangeAssumed,
                              std::vector<std::string>{name, pr ? quotedPart(*pr) : std::string()});
    }
}

bool isFiller(char c) { return c == '\0' || c == ' ' || c == '\r' || c == '\n'; }

// Eight characters of a checksum: ASCII hex digits, or blanks where none was computed.
bool isChecksumText(std::string_view s) {
    return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) {
               return c == ' ' || std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// Where a data set after the first lies and what it holds, as its HEADER and
// TEXT say (offsets from the start of the file).
struct LaterDataSet {
    std::string version;
    int64_t par = 0;
    int64_t tot = 0;
    std::string totText;
    int64_t lastSegmentByte = 0;  // the last byte of its TEXT, DATA or ANALYSIS
    bool dataIsLast = false;      // no segment of it ends after its DATA
    std::optional<int64_t> nextData;
    std::string nextDataText;
};

// The data set whose HEADER begins at `at`; nothing when no HEADER and
// readable TEXT are there.
std::optional<LaterDataSet> laterDataSetAt(int64_t at, int64_t fileSize, const FCSByteReader& bytesAt,
                                           int64_t& textBudget) {
    const std::optional<std::string> head = at < fileSize ? bytesAt(at, kHeaderBytes) : std::nullopt;
    if (!head || static_cast<int64_t>(head->size()) < kHeaderBytes || !head->starts_with("FCS")) return std::nullopt;
    const std::string_view hv(*head);
    const int64_t textBegin = leadingInt(hv.substr(10, 8));
    const int64_t textEnd = leadingInt(hv.substr(18, 8));
    if (!(textBegin >= 1 && textEnd >= textBegin) || textEnd >= fileSize - at) return std::nullopt;
    textBudget -= textEnd - textBegin + 1;
    if (textBudget < 0) return std::nullopt;
    const std::optional<std::string> text = bytesAt(at + textBegin, textEnd - textBegin + 1);
    if (!text || static_cast<int64_t>(text->size()) != textEnd - textBegin + 1) return std::nullopt;
    LaterDataSet set;
    set.version = latin1ToUtf8(hv.substr(0, 6));
    FCSKeywords kv;
    try {
        kv = readKeywords(std::string_view(*text).substr(1), (*text)[0], set.version.starts_with("FCS3"),
                          at + textBegin + 1)
                 .kv;
    } catch (const FCSError&) {
        return std::nullopt;
    }
    const std::string* par = find(kv, "$PAR");
    const std::string* tot = find(kv, "$TOT");
    const std::optional<int64_t> parN = par ? wholeNumber(*par) : std::nullopt;
    const std::optional<int64_t> totN = tot ? wholeNumber(*tot) : std::nullopt;
    if (!parN || !totN) return std::nullopt;
    set.par = *parN;
    set.tot = *totN;
    set.totText = trimBlanks(*tot);
    int64_t dataEnd = leadingInt(hv.substr(34, 8));
    if (dataEnd == 0) dataEnd = leadingInt(valueOr(kv, "$ENDDATA", {}));
    int64_t last = std::max(textEnd, dataEnd);
    for (const int64_t end : {leadingInt(hv.substr(50, 8)), leadingInt(valueOr(kv, "$ENDANALYSIS", {})),
                              leadingInt(valueOr(kv, "$ENDSTEXT", {}))})
        if (end < fileSize - at) last = std::max(last, end);
    if (__builtin_add_overflow(at, last, &set.lastSegmentByte)) return std::nullopt;
    set.dataIsLast = dataEnd >= last;
    if (const std::string* next = find(kv, "$NEXTDATA")) {
        set.nextData = wholeNumber(*next);
        set.nextDataText = *next;
    }
    return set;
}

// The bytes after a file's last segment: blanks, zeros or line ends, and
// among them at most one checksum (see isChecksumText). Events that slid
// out of DATA leave other bytes there.
bool trailingBytesExplained(std::string_view tail) {
    size_t i = 0;
    while (i < tail.size() && isFiller(tail[i])) ++i;
    if (i + 8 <= tail.size() && isChecksumText(tail.substr(i, 8))) i += 8;
    return std::all_of(tail.begin() + static_cast<std::ptrdiff_t>(i), tail.end(), isFiller);
}

// No file has more data sets than this, nor this many bytes of TEXT in all
// of them: a chain beyond either is not followed (TEXT segments of later data
// sets may all point at the same far bytes).
constexpr int64_t kMaxDataSets = 100000;
constexpr int64_t kMaxChainTextBytes = int64_t{64} << 20;

// TEXT padded with blanks up to its stated end, and a keyword value made a
// few bytes longer: the padding then runs on into DATA, and the events'
// last bytes lie after DATA's end, where they pass for fillers when they are
// zeros. DATA that begins with as many blanks as follow the last segment,
// right after TEXT's blanks, is that.
bool slidPastBlankText(const HeaderInfo& h, const Validation& v, int64_t need, int64_t trailing,
                       const FCSByteReader& bytesAt) {
    if (need <= 0 || trailing > kMaxDataPadding || trailing > need || v.dataStart <= h.textEnd) return false;
    const int64_t gap = v.dataStart - h.textEnd;
    if (gap > kMaxDataPadding + 1) return false;
    const std::optional<std::string> run = bytesAt(h.textEnd, gap + trailing);
    return run && static_cast<int64_t>(run->size()) == gap + trailing &&
           std::all_of(run->begin(), run->end(), [](char c) { return c == ' '; });
}

// A keyword value made longer or shorter without moving the offsets after
// it moves the events under offsets that still fit: the bytes around the
// segments tell it. Each $NEXTDATA must point forward at a HEADER, and the
// data sets after the first are named (they are not read). In a file that
// says nothing follows its last segment, what follows may be a checksum of
// eight ASCII hex digits or blanks, and blanks, zeros or line ends, but not
// events that slid out of DATA.
void warnAboutLayoutTail(const HeaderInfo& h, Validation& v, int64_t need, int64_t fileSize,
                         const FCSByteReader& bytesAt) {
    // TEXT whose closing delimiter lies a few bytes past the stated end: a
    // value made longer without moving the offsets, so that DATA begins
    // after where they say.
    if (const std::optional<std::string> delimiter = bytesAt(h.textBegin, 1); delimiter && delimiter->size() == 1) {
        const std::optional<std::string> around = bytesAt(h.textEnd, kMaxDataPadding + 1);
        if (around && !around->empty() && (*around)[0] != (*delimiter)[0]) {
            const size_t at = around->find((*delimiter)[0]);
            if (at != std::string::npos)
                v.warnings.emplace_back(FCSWarning::Kind::textEndBeforeDelimiter,
                                        std::vector<std::string>{std::to_string(h.textEnd),
                                                                 std::to_string(h.textEnd + static_cast<int64_t>(at))});
        }
    }
    const int64_t lastEvent = v.dataStart + need - 1;
    int64_t dataLast = v.dataLast;
    // A stated end one byte past the events, onto the checksum that follows
    // them, is an end that counts the checksum's first digit in.
    if (need > 0 && dataLast == lastEvent + 1) {
        const std::optional<std::string> crc = bytesAt(lastEvent + 1, 8);
        if (crc && isChecksumText(*crc)) dataLast = lastEvent;
    }
    // Padding inside DATA after the events: a start moved earlier by a
    // byte or two leaves the last events' bytes there instead.
    if (const int64_t padding = dataLast - lastEvent; need > 0 && padding > 0) {
        const std::optional<std::string> pad = bytesAt(lastEvent + 1, padding);
        if (pad && !std::all_of(pad->begin(), pad->end(), isFiller))
            v.warnings.emplace_back(FCSWarning::Kind::unexplainedPadding,
                                    std::vector<std::string>{std::to_string(padding)});
    }
    // The chain of data sets: each $NEXTDATA counts from the start of its own.
    std::vector<LaterDataSet> later;
    int64_t at = 0;
    const std::string* next = find(h.kv, "$NEXTDATA");
    std::optional<int64_t> nextAt = next ? wholeNumber(*next) : std::optional<int64_t>(0);
    std::string nextText = next ? *next : std::string();
    int64_t textBudget = kMaxChainTextBytes;
    while (nextAt && *nextAt > 0 && static_cast<int64_t>(later.size()) < kMaxDataSets) {
        int64_t target = 0;
        std::optional<LaterDataSet> set;
        if (!__builtin_add_overflow(at, *nextAt, &target)) set = laterDataSetAt(target, fileSize, bytesAt, textBudget);
        if (!set) {
            v.warnings.emplace_back(FCSWarning::Kind::nextDataSetMissing, std::vector<std::string>{quotedPart(nextText)});
            return;
        }
        at = target;
        nextAt = set->nextData.value_or(0);
        nextText = set->nextDataText;
        later.push_back(std::move(*set));
    }
    // Two data sets, FCS 2.0 then FCS 3.0, of the same events, are one
    // acquisition written in both versions; anything else is more than the
    // first data set holds.
    const bool versionPair = later.size() == 1 && h.version == "FCS2.0" && later[0].version == "FCS3.0" &&
                             later[0].tot == h.tot && later[0].par == h.par;
    if (!later.empty() && !versionPair) {
        std::string tots;
        for (const LaterDataSet& set : later) tots += (tots.empty() ? "" : ", ") + quotedPart(set.totText);
        v.warnings.emplace_back(FCSWarning::Kind::furtherDataSets,
                                std::vector<std::string>{std::to_string(later.size()), tots});
    }
    // A $NEXTDATA that is no number explains nothing that follows: the bytes
    // after the last segment are looked at as if it said 0.
    int64_t last = std::max(h.textEnd, dataLast);
    if (later.empty()) {
        for (const int64_t end : {h.headerAnalysisEnd, leadingInt(valueOr(h.kv, "$ENDANALYSIS", {})),
                                  leadingInt(valueOr(h.kv, "$ENDSTEXT", {}))})
            if (end < fileSize) last = std::max(last, end);
    } else {
        // A later data set whose TEXT follows its DATA leaves no place after
        // DATA for events to slide into; what follows its TEXT is not looked at.
        if (!later.back().dataIsLast) return;
        last = later.back().lastSegmentByte;
    }
    const int64_t trailing = fileSize - 1 - last;
    if (trailing <= 0) return;
    const std::optional<std::string> tail = bytesAt(last + 1, std::min<int64_t>(trailing, kCheckedTrailingBytes));
    if (!tail) return;
    if (!trailingBytesExplained(*tail) || (later.empty() && slidPastBlankText(h, v, need, trailing, bytesAt)))
        v.warnings.emplace_back(FCSWarning::Kind::unexplainedTrailingBytes,
                                std::vector<std::string>{std::to_string(trailing)});
}

}  // namespace

Validation validate(const HeaderInfo& header, int64_t fileSize, const FCSByteReader& bytesAt) {
    Validation v;
    checkParameterKeywords(header);
    v.warnings = header.textWarnings;
    const bool events = header.tot > 0;
    int64_t eventBytes = 0;
    int64_t b1 = 32;
    if (events) {
        const std::string& dt = header.datatype;
        if (dt != "F" && dt != "D" && dt != "I") throw FCSError::unsupportedDatatype(dt);
        const std::string mode = upper(valueOr(header.kv, "$MODE", "L"));
        if (mode != "L") throw FCSError::unsupportedMode(mode);
        if (!byteOrderIsLittle(header.byteord)) throw FCSError::unsupportedByteOrder(header.byteord);
        checkParameterNumbers(header);
        b1 = bitsOf(header.kv, 1);
        bool mixed = false;
        if (dt == "I") {
            const auto supported = [](int64_t bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; };
            if (!supported(b1)) throw FCSError::unsupportedIntegerBitWidth("$P1B=" + std::to_string(b1));
            // 8 and 24 bits are read value by value, as a mix of widths is.
            mixed = b1 == 8 || b1 == 24;
            for (int64_t n = 2; n <= header.par; ++n) {
                const int64_t bn = bitsOf(header.kv, n);
                if (!supported(bn))
                    throw FCSError::unsupportedIntegerBitWidth("$P1B=" + std::to_string(b1) + " $P" +
                                                               std::to_string(n) + "B=" + std::to_string(bn));
                mixed = mixed || bn != b1;
            }
        }
        if (mixed) {
            // Parameters of different widths side by side, as FCS 3.x allows.
            v.bitWidths.reserve(static_cast<size_t>(header.par));
            for (int64_t n = 1; n <= header.par; ++n) {
                v.bitWidths.push_back(bitsOf(header.kv, n));
                eventBytes += v.bitWidths.back() / 8;
            }
        } else if (__builtin_mul_overflow(header.par, bytesPerValue(dt, b1), &eventBytes)) {
            throw FCSError::badEventCount(header.tot);
        }
    }
    int64_t bytes = 0;
    if (__builtin_mul_overflow(header.tot, eventBytes, &bytes)) throw FCSError::badEventCount(header.tot);
    std::tie(v.dataStart, v.dataLast) = placeData(header, bytes, eventBytes, fileSize, v.warnings);
    if (events) {
        v.b1 = b1;
        // Every version requires it; the default may well be the wrong order.
        if (!find(header.kv, "$BYTEORD"))
            v.warnings.emplace_back(FCSWarning::Kind::byteOrderAssumed, std::vector<std::string>{});
        warnAboutInfiniteChannels(header, b1, v.bitWidths, v.warnings);
        warnAboutAssumedScales(header, v.warnings);
    }
    const std::string* date = find(header.kv, "$DATE");
    if (date && !date->empty() && !dateTime(header.kv))
        v.warnings.emplace_back(FCSWarning::Kind::unreadableDate, std::vector<std::string>{quotedPart(*date)});
    if (bytesAt) warnAboutLayoutTail(header, v, bytes, fileSize, bytesAt);
    return v;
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

std::optional<FCSDateTime> shownDate(const std::optional<FCSDateTime>& acquired, const FCSKeywords& keywords,
                                     const std::filesystem::path& file) {
    if (acquired) return acquired;
    const std::string* date = find(keywords, "$DATE");
    if (date && !date->empty()) return std::nullopt;
    std::error_code ec;
    const std::filesystem::file_time_type t = std::filesystem::last_write_time(file, ec);
    if (ec) return FCSDateTime{};
    return std::chrono::time_point_cast<FCSDateTime::duration>(std::chrono::file_clock::to_sys(t));
}

// ---------------------------------------------------------------------------
// Header-only read

namespace {

ParsedFCSMeta metaFrom(HeaderInfo&& h, std::vector<FCSWarning> warnings = {}) {
    ParsedFCSMeta m;
    m.warnings = std::move(warnings);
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

// The bytes validate() may look at beyond TEXT, from memory or from the file.
FCSByteReader bytesOf(std::string_view data) {
    return [data](int64_t offset, int64_t count) -> std::optional<std::string> {
        if (offset < 0 || count < 0 || offset >= static_cast<int64_t>(data.size())) return std::nullopt;
        return std::string(data.substr(static_cast<size_t>(offset), static_cast<size_t>(count)));
    };
}

FCSByteReader bytesOf(const base::ReadOnlyFile& file) {
    return [&file](int64_t offset, int64_t count) -> std::optional<std::string> {
        std::error_code ignored;
        if (offset < 0 || count < 0) return std::nullopt;
        return file.read(static_cast<uint64_t>(offset), static_cast<uint64_t>(count), ignored);
    };
}

constexpr size_t kReadAlignment = 64;

struct AlignedDelete {
    void operator()(char* p) const { ::operator delete(p, std::align_val_t{kReadAlignment}); }
};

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

    FCSByteReader reader() const { return bytesOf(file_); }

    // The whole file at an address aligned to 64 bytes: the kernel copies out
    // of the page cache several times faster there than to the address a
    // large allocation gets (16 bytes past a page). Fewer bytes only when the
    // file shrank meanwhile.
    std::pair<std::unique_ptr<char[], AlignedDelete>, size_t> readAligned() const {
        const auto size = static_cast<size_t>(this->size());
        std::unique_ptr<char[], AlignedDelete> bytes(
            static_cast<char*>(::operator new(std::max<size_t>(size, 1), std::align_val_t{kReadAlignment})));
        std::error_code error;
        const std::optional<size_t> got = file_.readInto(0, bytes.get(), size, error);
        if (!got) throwIO("FCS read", path_, error);
        return {std::move(bytes), *got};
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
        Validation v = validate(h, static_cast<int64_t>(all.size()), bytesOf(all));
        return metaFrom(std::move(h), std::move(v.warnings));
    }
    // A TEXT end past the end of the file asks for more than is there; read
    // what there is and let readText reject the offsets.
    const int64_t want = textEnd < fileSize ? textEnd + 1 : fileSize;
    const std::string text = file.readFromStart(want);
    if (text.empty()) throw FCSError::tooShort();
    HeaderInfo h = readText(text, forceKeep);
    Validation v = validate(h, fileSize, file.reader());
    return metaFrom(std::move(h), std::move(v.warnings));
}

ParsedFCSMeta parseMetaFromData(std::string_view data, const FCSForceKeep& forceKeep, std::optional<int64_t> fileSize) {
    HeaderInfo h = readText(data, forceKeep);
    std::vector<FCSWarning> warnings;
    // Bytes past what was handed in are not known: those checks need the whole file.
    if (fileSize)
        warnings = validate(h, *fileSize,
                            static_cast<int64_t>(data.size()) == *fileSize ? bytesOf(data) : FCSByteReader{})
                       .warnings;
    return metaFrom(std::move(h), std::move(warnings));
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

// A block of decoded values: appended (at < 0), or written over the
// column's values from position `at`, which the column already holds.
inline void store(base::FloatColumn& column, const float* block, int64_t n, int64_t at) {
    if (at < 0)
        column.insert(column.end(), block, block + n);
    else
        std::memcpy(column.data() + at, block, static_cast<size_t>(n) * sizeof(float));
}

template <typename Word, bool Swap, typename Convert>
void appendColumns(const unsigned char* rows, int64_t count, int64_t par, const std::vector<int64_t>& kept,
                   const std::vector<size_t>& decoded, std::vector<base::FloatColumn>& columns, Convert convert,
                   int64_t at) {
    const int64_t rowBytes = par * static_cast<int64_t>(sizeof(Word));
    float block[kBlockEvents];
    for (int64_t e0 = 0; e0 < count; e0 += kBlockEvents) {
        const int64_t n = std::min(count - e0, kBlockEvents);
        for (size_t k : decoded) {
            const unsigned char* p = rows + e0 * rowBytes + kept[k] * static_cast<int64_t>(sizeof(Word));
            for (int64_t e = 0; e < n; ++e, p += rowBytes) block[e] = convert(load<Word>(p, Swap), k);
            store(columns[k], block, n, at < 0 ? at : at + e0);
        }
    }
}

// An unsigned integer of 1 to 4 bytes, least significant byte first when
// little, else most significant first.
inline uint32_t loadBytes(const unsigned char* p, int64_t bytes, bool little) {
    uint32_t w = 0;
    if (little)
        for (int64_t i = bytes - 1; i >= 0; --i) w = (w << 8) | p[i];
    else
        for (int64_t i = 0; i < bytes; ++i) w = (w << 8) | p[i];
    return w;
}

// Integer parameters of different widths side by side (or of 8 or 24 bits):
// each column is read at its own offset in the event with its own width and
// mask.
template <bool Swap>
void appendMixedColumns(const unsigned char* rows, int64_t count, int64_t rowBytes, const std::vector<int64_t>& offsets,
                        const std::vector<int64_t>& widths, const std::vector<uint32_t>& masks,
                        const std::vector<size_t>& decoded, std::vector<base::FloatColumn>& columns, bool little,
                        int64_t at) {
    float block[kBlockEvents];
    for (int64_t e0 = 0; e0 < count; e0 += kBlockEvents) {
        const int64_t n = std::min(count - e0, kBlockEvents);
        for (size_t k : decoded) {
            const unsigned char* p = rows + e0 * rowBytes + offsets[k];
            const uint32_t mask = masks[k];
            switch (widths[k]) {
                case 4:
                    for (int64_t e = 0; e < n; ++e, p += rowBytes)
                        block[e] = static_cast<float>(load<uint32_t>(p, Swap) & mask);
                    break;
                case 2:
                    for (int64_t e = 0; e < n; ++e, p += rowBytes)
                        block[e] = static_cast<float>(static_cast<uint32_t>(load<uint16_t>(p, Swap)) & mask);
                    break;
                case 1:
                    for (int64_t e = 0; e < n; ++e, p += rowBytes) block[e] = static_cast<float>(uint32_t{*p} & mask);
                    break;
                default:
                    for (int64_t e = 0; e < n; ++e, p += rowBytes)
                        block[e] = static_cast<float>(loadBytes(p, widths[k], little) & mask);
                    break;
            }
            store(columns[k], block, n, at < 0 ? at : at + e0);
        }
    }
}

template <typename Word, typename Convert>
void appendOrdered(bool swap, const unsigned char* rows, int64_t count, int64_t par, const std::vector<int64_t>& kept,
                   const std::vector<size_t>& decoded, std::vector<base::FloatColumn>& columns, Convert convert,
                   int64_t at) {
    if (swap)
        appendColumns<Word, true>(rows, count, par, kept, decoded, columns, convert, at);
    else
        appendColumns<Word, false>(rows, count, par, kept, decoded, columns, convert, at);
}

// The decoding of one validated file's DATA, chosen once: it appends whole
// events, all at once or a run of them at a time, to the kept columns listed
// in `decoded` (positions in the kept channels).
class DataDecoder {
public:
    DataDecoder(const HeaderInfo& h, const Validation& v, std::vector<size_t> decoded)
        : par_(h.par),
          kept_(h.keptOriginalIndices),
          decoded_(std::move(decoded)),
          swap_(h.little != (std::endian::native == std::endian::little)),
          little_(h.little) {
        const int64_t b1 = v.b1.value_or(32);
        if (h.datatype == "F") {
            kind_ = Kind::f32;
        } else if (h.datatype == "D") {
            kind_ = Kind::f64;
        } else if (!v.bitWidths.empty()) {
            kind_ = Kind::mixed;
            std::vector<int64_t> offsetOf;
            offsetOf.reserve(v.bitWidths.size());
            for (int64_t bits : v.bitWidths) {
                offsetOf.push_back(mixedRowBytes_);
                mixedRowBytes_ += bits / 8;
            }
            for (int64_t j : kept_) {
                const int64_t bits = v.bitWidths[static_cast<size_t>(j)];
                offsets_.push_back(offsetOf[static_cast<size_t>(j)]);
                widths_.push_back(bits / 8);
                masks_.push_back(rangeMask(h.pnR, j) & widthMask(bits));
            }
        } else {
            kind_ = b1 <= 16 ? Kind::u16 : Kind::u32;
            masks_.reserve(kept_.size());
            for (int64_t j : kept_) masks_.push_back(rangeMask(h.pnR, j) & (kind_ == Kind::u16 ? 0xFFFFu : 0xFFFFFFFFu));
        }
    }

    int64_t rowBytes() const { return kind_ == Kind::mixed ? mixedRowBytes_ : par_ * width(); }

    void append(const unsigned char* rows, int64_t count, std::vector<base::FloatColumn>& columns) const {
        decodeAt(rows, count, columns, -1);
    }

    // The columns listed in `decoded`.
    const std::vector<size_t>& decoded() const { return decoded_; }

    // The events written over the columns' values from event `at` on (the
    // columns hold them already); at < 0 appends them.
    void decodeAt(const unsigned char* rows, int64_t count, std::vector<base::FloatColumn>& columns,
                  int64_t at) const {
        switch (kind_) {
            case Kind::f32:
                appendOrdered<uint32_t>(swap_, rows, count, par_, kept_, decoded_, columns,
                                        [](uint32_t w, size_t) { return std::bit_cast<float>(w); }, at);
                break;
            case Kind::f64:
                appendOrdered<uint64_t>(swap_, rows, count, par_, kept_, decoded_, columns, [](uint64_t w, size_t) {
                    return static_cast<float>(std::bit_cast<double>(w));
                }, at);
                break;
            case Kind::u16:
                appendOrdered<uint16_t>(swap_, rows, count, par_, kept_, decoded_, columns, [this](uint16_t w, size_t k) {
                    return static_cast<float>(static_cast<uint32_t>(w) & masks_[k]);
                }, at);
                break;
            case Kind::u32:
                appendOrdered<uint32_t>(swap_, rows, count, par_, kept_, decoded_, columns,
                                        [this](uint32_t w, size_t k) { return static_cast<float>(w & masks_[k]); }, at);
                break;
            case Kind::mixed:
                if (swap_)
                    appendMixedColumns<true>(rows, count, mixedRowBytes_, offsets_, widths_, masks_, decoded_, columns,
                                             little_, at);
                else
                    appendMixedColumns<false>(rows, count, mixedRowBytes_, offsets_, widths_, masks_, decoded_, columns,
                                              little_, at);
                break;
        }
    }

private:
    enum class Kind { f32, f64, u16, u32, mixed };
    int64_t width() const { return kind_ == Kind::f64 ? 8 : kind_ == Kind::u16 ? 2 : 4; }

    const int64_t par_;
    const std::vector<int64_t>& kept_;
    const std::vector<size_t> decoded_;
    const bool swap_;
    Kind kind_ = Kind::f32;
    std::vector<uint32_t> masks_;
    // Mixed widths: each kept column's offset in the event and its width in bytes.
    const bool little_;
    std::vector<int64_t> offsets_;
    std::vector<int64_t> widths_;
    int64_t mixedRowBytes_ = 0;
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

std::vector<base::FloatColumn> reservedColumns(const HeaderInfo& h, bool events, const std::vector<size_t>& decoded) {
    std::vector<base::FloatColumn> columns(h.keptOriginalIndices.size());
    if (events)
        for (size_t k : decoded) columns[k].reserve(static_cast<size_t>(h.tot));
    return columns;
}

// The steps after decoding, shared by both ways in: the logarithmic
// conversion, the timing totals and the result.
ParsedFCS finishParse(HeaderInfo h, std::vector<base::FloatColumn> columns, std::vector<FCSWarning> warnings,
                      int64_t t0, int64_t t1, int64_t t2) {
    const std::vector<int64_t>& kept = h.keptOriginalIndices;
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto scale = h.logScale.find(kept[k]);
        if (scale == h.logScale.end()) continue;
        const auto rangeIt = h.logChannelRange.find(kept[k]);
        const double r = rangeIt == h.logChannelRange.end() ? 0.0 : rangeIt->second;
        if (!(r > 0)) continue;
        const auto [decades, zero] = scale->second;
        bool overflowed = false;
        for (float& v : columns[k]) {
            const auto converted = static_cast<float>(zero * std::pow(10.0, static_cast<double>(v) * decades / r));
            overflowed = overflowed || (!std::isfinite(converted) && std::isfinite(v));
            v = converted;
        }
        // Values beyond what validation could foresee (floating-point data far above its range).
        const std::string& name = h.filteredChannels[k].n;
        if (overflowed && std::none_of(warnings.begin(), warnings.end(), [&](const FCSWarning& w) {
                return w.kind() == FCSWarning::Kind::infiniteValues && w.args().front() == name;
            }))
            warnings.emplace_back(FCSWarning::Kind::infiniteValues,
                                  std::vector<std::string>{name, quotedPart(valueOr(h.kv, paramKey(kept[k] + 1, 'R'), {}))});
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
    out.warnings = std::move(warnings);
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
// under us: the whole-file read then says so. A file decoded by several
// workers is read instead (decodeWindowSplitRead).
//
// One window decoded by `workers` threads, each reading and decoding runs of
// the window's events straight into the columns' places. The columns are
// grown to hold the window first, which writes nothing: the first write to a
// fresh page of a column is that of the thread decoding its events, so that
// the page faults of a long file are taken by all of them at once rather
// than by this thread while the others wait. The window is cut into several
// pieces per worker, which the workers claim in turn: on a busy machine a
// worker the system holds back then delays one small piece, not a whole
// share of the window that the others wait for. Each piece is read with a
// read of its own into its worker's buffer, which stays in the processor's
// cache while the piece is decoded; mapped, the window would cost the system
// a page-table entry per 4 KiB page and, when let go, their removal on every
// processor the workers run on, each of which must answer before any goes
// on, so that on a busy machine all the workers wait for the one the system
// holds back. False when a piece cannot be read whole (the file shrank or
// failed under us).
constexpr size_t kDecodePiecesPerWorker = 4;
constexpr int64_t kMinDecodePieceEvents = int64_t{1} << 14;

bool decodeWindowSplitRead(const base::ReadOnlyFile& file, uint64_t from, int64_t e0, int64_t count, int64_t rowBytes,
                           const DataDecoder& decoder, std::vector<base::FloatColumn>& columns, size_t workers) {
    for (size_t k : decoder.decoded()) columns[k].resize(static_cast<size_t>(e0 + count));
    const auto most = static_cast<int64_t>(workers * kDecodePiecesPerWorker);
    const int64_t pieces =
        std::clamp<int64_t>(count / kMinDecodePieceEvents, static_cast<int64_t>(workers), std::max<int64_t>(most, 1));
    const int64_t piece = (count + pieces - 1) / pieces;
    std::vector<char> ok(static_cast<size_t>(pieces), 1);
    std::atomic<int64_t> next{0};
    base::concurrentFor(workers, [&](size_t) {
        std::unique_ptr<unsigned char[]> buffer;
        for (int64_t k = next.fetch_add(1, std::memory_order_relaxed); k < pieces;
             k = next.fetch_add(1, std::memory_order_relaxed)) {
            const int64_t a = std::min(count, k * piece), b = std::min(count, a + piece);
            if (a >= b) continue;
            const auto want = static_cast<size_t>((b - a) * rowBytes);
            if (!buffer)
                buffer = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(piece * rowBytes));
            std::error_code error;
            const std::optional<size_t> got = file.readInto(from + static_cast<uint64_t>(a * rowBytes),
                                                            reinterpret_cast<char*>(buffer.get()), want, error);
            if (!got || *got != want) {
                ok[static_cast<size_t>(k)] = 0;
                continue;
            }
            decoder.decodeAt(buffer.get(), b - a, columns, e0 + a);
        }
    });
    return std::all_of(ok.begin(), ok.end(), [](char c) { return c != 0; });
}

// Below this many events a split decoding costs more than it saves.
constexpr int64_t kSplitDecodeEvents = int64_t{1} << 18;

bool decodeData(const base::ReadOnlyFile& file, const HeaderInfo& h, int64_t dataStart, const DataDecoder& decoder,
                std::vector<base::FloatColumn>& columns, const std::function<void()>& afterMapping,
                size_t workers) {
    const int64_t rowBytes = decoder.rowBytes();
    const int64_t windowEvents = std::max<int64_t>(1, kStreamingWindowBytes / rowBytes);
    const auto dataBytes = static_cast<size_t>(h.tot * rowBytes);
    std::error_code error;
    if (workers > 1 && !afterMapping && h.tot >= kSplitDecodeEvents) {
        for (int64_t e0 = 0; e0 < h.tot; e0 += windowEvents) {
            const int64_t count = std::min(windowEvents, h.tot - e0);
            const uint64_t from = static_cast<uint64_t>(dataStart) + static_cast<uint64_t>(e0 * rowBytes);
            if (!decodeWindowSplitRead(file, from, e0, count, rowBytes, decoder, columns, workers)) return false;
        }
    } else if (std::optional<base::MappedBytes> data = file.map(static_cast<uint64_t>(dataStart), dataBytes, error)) {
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
        if (!size || *size < static_cast<uint64_t>(dataStart) + dataBytes) return false;
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(
            static_cast<size_t>(std::min(windowEvents, h.tot) * rowBytes));
        for (int64_t e0 = 0; e0 < h.tot; e0 += windowEvents) {
            const int64_t count = std::min(windowEvents, h.tot - e0);
            const auto want = static_cast<size_t>(count * rowBytes);
            const std::optional<size_t> got = file.readInto(static_cast<uint64_t>(dataStart + e0 * rowBytes),
                                                           reinterpret_cast<char*>(buffer.get()), want, error);
            if (!got || *got != want) return false;
            decoder.append(buffer.get(), count, columns);
        }
    }
    // A file cut short inside the page that holds its last bytes reads as
    // zeros there instead of raising SIGBUS.
    const std::optional<uint64_t> size = file.size(error);
    return size && *size >= static_cast<uint64_t>(dataStart) + dataBytes;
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
    Validation v = validate(h, static_cast<int64_t>(data.size()), bytesOf(data));

    // Only the kept parameters are decoded: the dropped ones would be thrown
    // away unread anyway, and skipping them costs nothing in the inner loop.
    const std::vector<size_t> decoded = decodedColumns(h, nullptr);
    std::vector<base::FloatColumn> columns = reservedColumns(h, v.b1.has_value(), decoded);
    if (v.b1) {
        const auto* rows = reinterpret_cast<const unsigned char*>(data.data()) + v.dataStart;
        DataDecoder(h, v, decoded).append(rows, h.tot, columns);
    }
    const int64_t t2 = nowNanos();
    return finishParse(std::move(h), std::move(columns), std::move(v.warnings), t0, t1, t2);
}

std::optional<ParsedFCS> parseFileStreaming(const std::filesystem::path& url, const FCSForceKeep& forceKeep,
                                            const std::set<int64_t>* onlyColumns,
                                            const std::function<void()>& afterMapping, size_t decodeWorkers) {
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
    Validation v = validate(h, fileSize, bytesOf(*file));

    const std::vector<size_t> decoded = decodedColumns(h, onlyColumns);
    std::vector<base::FloatColumn> columns = reservedColumns(h, v.b1.has_value(), decoded);
    if (v.b1 && !decodeData(*file, h, v.dataStart, DataDecoder(h, v, decoded), columns, afterMapping,
                            std::max<size_t>(1, decodeWorkers)))
        return std::nullopt;
    const int64_t t2 = nowNanos();
    return finishParse(std::move(h), std::move(columns), std::move(v.warnings), t0, t1, t2);
}

ParsedFCS parseFile(const std::filesystem::path& url, const FCSForceKeep& forceKeep) {
    std::pair<std::unique_ptr<char[], AlignedDelete>, size_t> bytes;
    {
        const FCSFile file(url);
        bytes = file.readAligned();
    }
    return parse(std::string_view(bytes.first.get(), bytes.second), forceKeep);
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
