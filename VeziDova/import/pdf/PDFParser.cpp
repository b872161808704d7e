#include "VeziDova/import/pdf/PDFParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/Hex.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"

namespace {

constexpr std::array<bool, 256> makeClass(std::string_view members) {
    std::array<bool, 256> t{};
    for (char c : members) t[static_cast<uint8_t>(c)] = true;
    return t;
}

constexpr std::string_view kWhitespace("\0\t\n\f\r ", 6);
constexpr std::array<bool, 256> kIsWhitespace = makeClass(kWhitespace);
constexpr std::array<bool, 256> kIsDelimiter = makeClass(std::string_view("\0\t\n\f\r %()/<>[]{}", 16));

constexpr std::string_view kEndstream = "endstream";

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isDigit(uint8_t(c)); });
}

// Any byte that is not a hexadecimal digit counts as 0 in names and hex strings.
int lenientHexValue(uint8_t c) { return std::max(0, base::hexDigitValue(char(c))); }

// A token spelled as a decimal number: sign, digits with at most one point,
// an optional exponent. Only finite values count; a token whose exponent lies
// beyond the double range is no number at all.
std::optional<double> decimalNumber(std::string_view t) {
    size_t k = 0;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    size_t digits = 0;
    while (k < t.size() && isDigit(uint8_t(t[k]))) ++k, ++digits;
    if (k < t.size() && t[k] == '.') {
        ++k;
        while (k < t.size() && isDigit(uint8_t(t[k]))) ++k, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // Whole numbers short enough to be exact in a double (object numbers,
    // lengths, offsets) need no general conversion; the sign stays on zero.
    if (k == t.size() && digits <= 15 && t.find('.') == std::string_view::npos) {
        int64_t whole = 0;
        for (char c : t)
            if (isDigit(uint8_t(c))) whole = whole * 10 + (c - '0');
        const double v = double(whole);
        return t[0] == '-' ? -v : v;
    }
    if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        size_t expDigits = 0;
        while (k < t.size() && isDigit(uint8_t(t[k]))) ++k, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (k != t.size()) return std::nullopt;
    std::optional<double> v = base::parseDouble(t);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The items of the arrays and the members of the dictionaries being parsed
// on this thread, innermost last, so that each array and dictionary is made
// once at its final size instead of growing item by item.
struct ScratchStacks {
    std::vector<PDFObj> items;
    std::vector<PDFDict::Member> members;
};
thread_local ScratchStacks tlsScratch;

// A nested parse's part of a scratch stack, dropped on every way out of it.
template <class T>
class ScratchFrame {
public:
    explicit ScratchFrame(std::vector<T>& stack) : stack_(stack), base_(stack.size()) {}
    ScratchFrame(const ScratchFrame&) = delete;
    ScratchFrame& operator=(const ScratchFrame&) = delete;
    ~ScratchFrame() {
        stack_.resize(base_);
        // One huge array must not keep its room on the thread for good.
        if (base_ == 0 && stack_.capacity() > 4096) std::vector<T>().swap(stack_);
    }
    size_t base() const { return base_; }

private:
    std::vector<T>& stack_;
    const size_t base_;
};

}  // namespace

bool isPDFWhitespace(uint8_t c) { return kIsWhitespace[c]; }
bool isPDFDelimiter(uint8_t c) { return kIsDelimiter[c]; }

std::optional<int64_t> pdfDecimalInteger(std::string_view token, bool allowSign) {
    std::string_view digits = token;
    bool negative = false;
    if (allowSign && !digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (!allDigits(digits)) return std::nullopt;
    if (digits.size() <= 18) {
        // Eighteen digits cannot overflow, so no range checks are needed.
        int64_t small = 0;
        for (char c : digits) small = small * 10 + (c - '0');
        return negative ? -small : small;
    }
    uint64_t v = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    if (v > limit) return std::nullopt;
    if (negative) return v == limit ? std::numeric_limits<int64_t>::min() : -int64_t(v);
    return int64_t(v);
}

// ---------------------------------------------------------------------------

PDFKeywordIndex::PDFKeywordIndex(std::span<const uint8_t> data, std::string_view keyword)
    : data_(data), keyword_(keyword) {}

void PDFKeywordIndex::build() const {
    const std::span<const uint8_t> data = data_;
    const std::string_view keyword = keyword_;
    const size_t blocks = data.size() / kBlock + 2;
    nextFromBlock_.assign(blocks, UINT64_MAX);
    if (keyword.empty() || data.size() < keyword.size()) return;
    const uint8_t* begin = data.data();
    const uint8_t* end = begin + data.size();
    const uint8_t* p = begin;
    size_t filled = 0;  // blocks [0, filled) have their entry
    while (p + keyword.size() <= end) {
        const void* hit = memmem(p, size_t(end - p), keyword.data(), keyword.size());
        if (!hit) break;
        const size_t at = size_t(static_cast<const uint8_t*>(hit) - begin);
        const size_t lastBlock = at / kBlock;
        for (; filled <= lastBlock; ++filled) nextFromBlock_[filled] = at;
        p = static_cast<const uint8_t*>(hit) + 1;
    }
}

std::optional<size_t> PDFKeywordIndex::firstAtOrAfter(size_t from) const {
    if (from >= data_.size()) return std::nullopt;
    std::call_once(built_, [this] { build(); });
    const size_t block = from / kBlock;
    const uint64_t first = nextFromBlock_[block];
    if (first == UINT64_MAX) return std::nullopt;
    if (first >= from) return size_t(first);
    // An occurrence lies between the block's start and `from`: look at the
    // rest of this block directly, then take the next block's answer.
    const size_t blockEnd = std::min(data_.size(), (block + 1) * kBlock + keyword_.size() - 1);
    if (blockEnd > from) {
        const void* hit = memmem(data_.data() + from, blockEnd - from, keyword_.data(), keyword_.size());
        if (hit) return size_t(static_cast<const uint8_t*>(hit) - data_.data());
    }
    const uint64_t next = nextFromBlock_[block + 1];
    if (next == UINT64_MAX) return std::nullopt;
    return size_t(next);
}

// ---------------------------------------------------------------------------

PDFLexer::PDFLexer(PDFBytes data, size_t start) : bytes_(std::move(data)) { seek(start); }

void PDFLexer::seek(size_t position) {
    furthest_ = furthest();
    i_ = std::min(position, bytes_.size());
}

void PDFLexer::skipWhitespaceAndComments() {
    const uint8_t* d = bytes_.data();
    const size_t n = bytes_.size();
    while (i_ < n) {
        const uint8_t c = d[i_];
        if (kIsWhitespace[c]) {
            ++i_;
        } else if (c == '%') {
            while (i_ < n && d[i_] != '\n' && d[i_] != '\r') ++i_;
        } else {
            break;
        }
    }
}

bool PDFLexer::peekKeyword(std::string_view keyword) const {
    if (keyword.size() > bytes_.size() - i_) return false;
    return std::memcmp(bytes_.data() + i_, keyword.data(), keyword.size()) == 0;
}

std::string_view PDFLexer::readTokenBytes() {
    skipWhitespaceAndComments();
    const size_t start = i_;
    const uint8_t* d = bytes_.data();
    while (i_ < bytes_.size() && !kIsDelimiter[d[i_]]) ++i_;
    return std::string_view(reinterpret_cast<const char*>(d) + start, i_ - start);
}

std::string PDFLexer::readToken() { return base::repairUtf8(readTokenBytes()); }

// ---------------------------------------------------------------------------

PDFObjectParser::PDFObjectParser(PDFLexer& lexer, PDFLengthResolver lengthResolver, PDFParserOptions options)
    : lex_(lexer), lengthResolver_(std::move(lengthResolver)), options_(options) {}

std::optional<PDFObj> PDFObjectParser::parseObject() { return parseAt(0); }

std::optional<PDFObj> PDFObjectParser::parseAt(uint32_t depth) {
    lex_.skipWhitespaceAndComments();
    if (lex_.atEnd()) return std::nullopt;
    const std::span<const uint8_t> d = lex_.data();
    const size_t i = lex_.position();
    const uint8_t c = d[i];
    switch (c) {
        case '(': return parseLiteralString();
        case '/': return PDFObj::makeName(parseName());
        case '[': return parseArray(depth);
        case '<':
            if (i + 1 < d.size() && d[i + 1] == '<') return parseDictOrStream(depth);
            return parseHexString();
        default: break;
    }
    if (c == '+' || c == '-' || c == '.' || isDigit(c)) return parseNumberOrReference(depth);
    return parseKeyword();
}

std::optional<PDFObj> PDFObjectParser::parseKeyword() {
    const size_t start = lex_.position();
    const std::string_view token = lex_.readTokenBytes();
    if (token == "true") return PDFObj::makeBool(true);
    if (token == "false") return PDFObj::makeBool(false);
    if (token == "null") return PDFObj();
    lex_.seek(start);
    return std::nullopt;
}

std::optional<PDFObj> PDFObjectParser::parseArray(uint32_t depth) {
    if (depth >= options_.maxNesting) return std::nullopt;
    lex_.seek(lex_.position() + 1);
    // Items gather on the parser's shared stack (nested arrays above them)
    // so that the array gets one allocation of its final size.
    std::vector<PDFObj>& stack = tlsScratch.items;
    const ScratchFrame frame(stack);
    for (;;) {
        lex_.skipWhitespaceAndComments();
        if (lex_.atEnd()) return std::nullopt;
        if (lex_.data()[lex_.position()] == ']') {
            lex_.seek(lex_.position() + 1);
            PDFArray items(std::make_move_iterator(stack.begin() + ptrdiff_t(frame.base())),
                           std::make_move_iterator(stack.end()));
            return PDFObj::makeArray(std::move(items));
        }
        const size_t at = lex_.position();
        std::optional<PDFObj> item = parseAt(depth + 1);
        if (!item) {
            bool kept = false;
            if (!passStrayArrayItem(at, kept)) return std::nullopt;
            if (kept) stack.push_back(PDFObj::makeNumber(0));
            continue;
        }
        stack.push_back(std::move(*item));
    }
}

// Writers and damage leave tokens in arrays that are no objects: a sign
// without digits ("[(A) - (B)]"), a keyword, a stray delimiter. Other readers
// take a bare sign as 0 and pass over the rest, and so the array keeps its
// other items. A nested array or dictionary that fails still fails the whole.
bool PDFObjectParser::passStrayArrayItem(size_t at, bool& keptAsZero) {
    const std::span<const uint8_t> d = lex_.data();
    lex_.seek(at);
    if (at >= d.size()) return false;
    const uint8_t c = d[at];
    if (c == '[' || c == '(' || (c == '<' && at + 1 < d.size() && d[at + 1] == '<')) return false;
    const std::string_view token = lex_.readTokenBytes();
    if (token.empty()) lex_.seek(at + 1);
    keptAsZero = !token.empty() && token.find_first_not_of("+-.") == std::string_view::npos;
    return true;
}

std::string PDFObjectParser::parseName() {
    const std::span<const uint8_t> d = lex_.data();
    const size_t begin = lex_.position() + 1;
    size_t i = begin;
    uint8_t seen = 0;
    while (i < d.size() && !kIsDelimiter[d[i]] && d[i] != '#') seen |= d[i++];
    if (i >= d.size() || d[i] != '#') {
        lex_.seek(i);
        const std::string_view raw(reinterpret_cast<const char*>(d.data()) + begin, i - begin);
        // Nearly every name is ASCII, which is valid UTF-8 as it stands.
        return seen < 0x80 ? std::string(raw) : base::repairUtf8(raw);
    }
    // An escape may swallow delimiters, so a name with one is read byte by
    // byte from its start.
    i = begin;
    std::string raw;
    while (i < d.size() && !kIsDelimiter[d[i]]) {
        if (d[i] == '#' && d.size() - i > 2) {
            raw.push_back(char(lenientHexValue(d[i + 1]) * 16 + lenientHexValue(d[i + 2])));
            i += 3;
        } else {
            raw.push_back(char(d[i]));
            ++i;
        }
    }
    lex_.seek(i);
    return base::repairUtf8(raw);
}

PDFObj PDFObjectParser::parseLiteralString() {
    const std::span<const uint8_t> d = lex_.data();
    const size_t n = d.size();
    size_t i = lex_.position() + 1;
    int64_t depth = 1;
    std::string out;
    while (i < n) {
        const uint8_t c = d[i++];
        if (c == '(') {
            ++depth;
            out.push_back(char(c));
        } else if (c == ')') {
            if (--depth == 0) break;
            out.push_back(char(c));
        } else if (c == '\\') {
            if (i >= n) break;
            const uint8_t e = d[i++];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case '\n': break;
                case '\r':
                    if (i < n && d[i] == '\n') ++i;
                    break;
                default:
                    if (e >= '0' && e <= '7') {
                        unsigned v = e - '0';
                        for (int more = 0; more < 2 && i < n && d[i] >= '0' && d[i] <= '7'; ++more) v = v * 8 + (d[i++] - '0');
                        out.push_back(char(v & 0xFF));
                    } else {
                        out.push_back(char(e));  // also ( ) and the backslash itself
                    }
                    break;
            }
        } else {
            out.push_back(char(c));
        }
    }
    lex_.seek(i);
    return PDFObj::makeString(std::move(out));
}

PDFObj PDFObjectParser::parseHexString() {
    const std::span<const uint8_t> d = lex_.data();
    size_t i = lex_.position() + 1;
    // The digits are counted first, so that a long string (a page's TJ
    // strings mostly are) takes its room once rather than growing by halves.
    size_t digits = 0;
    for (size_t k = i; k < d.size() && d[k] != '>'; ++k) digits += !kIsWhitespace[d[k]];
    std::string out;
    out.reserve((digits + 1) / 2);
    int high = -1;
    while (i < d.size()) {
        const uint8_t c = d[i++];
        if (kIsWhitespace[c]) continue;
        if (c == '>') break;
        const int v = lenientHexValue(c);
        if (high < 0) {
            high = v;
        } else {
            out.push_back(char(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) out.push_back(char(high * 16));
    lex_.seek(i);
    return PDFObj::makeString(std::move(out));
}

std::optional<PDFObj> PDFObjectParser::parseNumberOrReference(uint32_t depth) {
    const size_t start = lex_.position();
    const std::string_view token = lex_.readTokenBytes();
    const std::optional<double> value = decimalNumber(token);
    if (!value) {
        lex_.seek(start);
        return std::nullopt;
    }
    if (!allDigits(token)) return PDFObj::makeNumber(*value);

    const PDFObj plain = PDFObj::makeNumber(*value);
    const size_t afterN = lex_.position();
    const std::string_view gen = lex_.readTokenBytes();
    if (!allDigits(gen)) {
        lex_.seek(afterN);
        return plain;
    }
    const std::string_view keyword = lex_.readTokenBytes();
    if (keyword == "R") {
        const std::optional<int64_t> num = pdfDecimalInteger(token, false);
        const std::optional<int64_t> g = pdfDecimalInteger(gen, false);
        if (num && g) return PDFObj::makeRef(*num, *g);
    } else if (keyword == "obj") {
        if (depth >= options_.maxNesting) return std::nullopt;
        return parseAt(depth + 1);
    }
    lex_.seek(afterN);
    return plain;
}

std::optional<PDFObj> PDFObjectParser::parseDictOrStream(uint32_t depth) {
    if (depth >= options_.maxNesting) return std::nullopt;
    lex_.seek(lex_.position() + 2);
    std::vector<PDFDict::Member>& stack = tlsScratch.members;
    const ScratchFrame frame(stack);
    bool closed = true;
    for (;;) {
        lex_.skipWhitespaceAndComments();
        // A dictionary that runs to the end of the data is lost with what
        // comes after it (a file cut short inside it), as other readers lose it.
        if (lex_.atEnd()) return std::nullopt;
        const std::span<const uint8_t> d = lex_.data();
        const size_t i = lex_.position();
        if (d[i] == '>' && i + 1 < d.size() && d[i + 1] == '>') {
            lex_.seek(i + 2);
            break;
        }
        if (d[i] != '/') {
            // A token where a key belongs ("/BaseFont /Arial,Unicode MS" as
            // some writers put a name with a space): it is passed over, and
            // the dictionary keeps its other entries, as other readers keep them.
            const StrayKey stray = skipStrayKey(depth);
            if (stray == StrayKey::fails) return std::nullopt;
            if (stray == StrayKey::endsDictionary) {
                closed = false;
                break;
            }
            continue;
        }
        std::string key = parseName();
        lex_.skipWhitespaceAndComments();
        const size_t valueAt = lex_.position();
        std::optional<PDFObj> value = parseAt(depth + 1);
        if (!value && lex_.position() == valueAt) value = numberGluedToWord();
        if (!value) return std::nullopt;
        stack.emplace_back(std::move(key), std::move(*value));
    }
    PDFDict dict;
    dict.reserve(stack.size() - frame.base());
    for (size_t k = frame.base(); k < stack.size(); ++k)
        dict.set(std::move(stack[k].first), std::move(stack[k].second));
    if (options_.contentMode || !closed) return PDFObj::makeDict(std::move(dict));
    const size_t afterDict = lex_.position();
    lex_.skipWhitespaceAndComments();
    if (!lex_.peekKeyword("stream")) {
        lex_.seek(afterDict);
        return PDFObj::makeDict(std::move(dict));
    }
    return streamAfterDictionary(std::move(dict));
}

// A value whose digits run into a word ("/Rotate 1.Resources 12 0 R", where
// damage turned a slash into a point): other readers take the number up to
// its last digit or point and read the rest as the next token, which then
// stands where a key belongs and is passed over.
std::optional<PDFObj> PDFObjectParser::numberGluedToWord() {
    const std::span<const uint8_t> d = lex_.data();
    const size_t start = lex_.position();
    size_t k = start;
    if (k < d.size() && (d[k] == '+' || d[k] == '-')) ++k;
    size_t digits = 0;
    while (k < d.size() && isDigit(d[k])) ++k, ++digits;
    if (k < d.size() && d[k] == '.') {
        ++k;
        while (k < d.size() && isDigit(d[k])) ++k, ++digits;
    }
    if (digits == 0 || k >= d.size() || kIsDelimiter[d[k]]) return std::nullopt;
    const std::optional<double> value =
        decimalNumber(std::string_view(reinterpret_cast<const char*>(d.data()) + start, k - start));
    if (!value) return std::nullopt;
    lex_.seek(k);
    return PDFObj::makeNumber(*value);
}

PDFObjectParser::StrayKey PDFObjectParser::skipStrayKey(uint32_t depth) {
    const size_t at = lex_.position();
    const std::span<const uint8_t> d = lex_.data();
    const uint8_t c = d[at];
    if (c == '(' && !options_.contentMode) {
        // A parenthesis that damage put where a key belongs opens a string
        // that runs on through the object's end and the objects after it: it
        // is passed over alone, and the dictionary reads on. Once one such
        // string was found, later ones are passed over alike without reading
        // them out, so that many cost no more than one.
        if (repairs_ & kPDFRepairStrayString) {
            lex_.seek(at + 1);
            return StrayKey::passed;
        }
        parseLiteralString();
        const std::string_view swallowed(reinterpret_cast<const char*>(d.data()) + at, lex_.position() - at);
        if (swallowed.find("endobj") != std::string_view::npos) {
            repairs_ |= kPDFRepairStrayString;
            lex_.seek(at + 1);
        } else {
            repairs_ |= kPDFRepairStrayKey;
        }
        return StrayKey::passed;
    }
    if (c == '[' || c == '(' || c == '<') {
        if (parseAt(depth + 1).has_value() && lex_.position() > at) {
            repairs_ |= kPDFRepairStrayKey;
            return StrayKey::passed;
        }
        return StrayKey::fails;
    }
    if (c == '+' || c == '-' || c == '.' || isDigit(c)) {
        if (parseAt(depth + 1) && lex_.position() > at) {
            repairs_ |= kPDFRepairStrayKey;
            return StrayKey::passed;
        }
        lex_.seek(at);
    }
    const std::string_view token = lex_.readTokenBytes();
    // A keyword that ends objects means the dictionary never closed: in a
    // file it ends there with what was read, as its object does.
    if (token == "endobj" || token == "stream" || token == "endstream" || token == "obj") {
        if (options_.contentMode) return StrayKey::fails;
        lex_.seek(at);
        repairs_ |= kPDFRepairUnclosed;
        return StrayKey::endsDictionary;
    }
    if (token.empty()) lex_.seek(at + 1);
    repairs_ |= kPDFRepairStrayKey;
    return StrayKey::passed;
}

PDFObj PDFObjectParser::streamAfterDictionary(PDFDict dict) {
    const std::span<const uint8_t> d = lex_.data();
    size_t s = lex_.position() + 6;
    if (s < d.size() && d[s] == '\r') ++s;
    if (s < d.size() && d[s] == '\n') ++s;
    lex_.seek(s);

    std::optional<int64_t> length;
    if (const PDFObj* l = dict.find("Length")) {
        if (l->isNumber()) {
            length = l->asInteger();
        } else if (std::optional<PDFRef> r = l->asRef(); r && lengthResolver_) {
            length = lengthResolver_(r->num);
        }
    }
    if (length && *length >= 0 && uint64_t(*length) <= d.size() - s) {
        PDFLexer after(lex_.bytes(), s + size_t(*length));
        after.skipWhitespaceAndComments();
        extraWork_ += after.position() - (s + size_t(*length));
        if (after.peekKeyword(kEndstream)) {
            jumped_ += size_t(*length);
            lex_.seek(after.position() + kEndstream.size());
            return PDFObj::makeStream(std::move(dict), lex_.bytes().slice(s, size_t(*length)));
        }
    }

    const std::optional<size_t> e = findEndstream(s);
    if (!e) return PDFObj::makeStream(std::move(dict), lex_.bytes().slice(s, 0));
    size_t end = *e;
    if (end > s && d[end - 1] == '\n') --end;
    if (end > s && d[end - 1] == '\r') --end;
    jumped_ += *e - s;
    lex_.seek(*e + kEndstream.size());
    return PDFObj::makeStream(std::move(dict), lex_.bytes().slice(s, end - s));
}

uint64_t PDFObjectParser::workSince(size_t start) const {
    const uint64_t travel = lex_.furthest() > start ? lex_.furthest() - start : 0;
    return (travel > jumped_ ? travel - jumped_ : 0) + extraWork_;
}

std::optional<size_t> PDFObjectParser::findEndstream(size_t from) const {
    if (options_.endstreams) return options_.endstreams->firstAtOrAfter(from);
    const std::span<const uint8_t> seq(reinterpret_cast<const uint8_t*>(kEndstream.data()), kEndstream.size());
    return indexOf(seq, from);
}

std::optional<size_t> PDFObjectParser::indexOf(std::span<const uint8_t> sequence, size_t start) const {
    const std::span<const uint8_t> d = lex_.data();
    if (sequence.empty()) return start <= d.size() ? std::optional<size_t>(start) : std::nullopt;
    if (start >= d.size() || sequence.size() > d.size() - start) return std::nullopt;
    const void* hit = memmem(d.data() + start, d.size() - start, sequence.data(), sequence.size());
    if (!hit) return std::nullopt;
    return size_t(static_cast<const uint8_t*>(hit) - d.data());
}

std::string pdfRepairWords(uint32_t repairs) {
    if (repairs & kPDFRepairUnreadable) return "unreadable";
    if (repairs & kPDFRepairLostStream) return "lost with its object stream";
    std::string words;
    const auto add = [&](uint32_t bit, std::string_view text) {
        if (!(repairs & bit)) return;
        if (!words.empty()) words += ", ";
        words += text;
    };
    add(kPDFRepairStrayKey, "tokens where a key belongs");
    add(kPDFRepairStrayString, "a string opened where a key belongs");
    add(kPDFRepairUnclosed, "not closed");
    add(kPDFRepairHeader, "object header damaged");
    return words;
}
