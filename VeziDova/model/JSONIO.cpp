/*
 * Turns JSON text into a JSONValue tree and back. Reading runs a recursive-descent parser over the
 * caller's bytes, and a stack of keys and indexes beside the recursion lets an error name its
 * place. Writing walks the tree with the same kind of stack and appends to a caller's string,
 * which is cut back to its old length when a value fails. The streaming writer shares that code
 * but gathers text in a buffer and passes it to a sink; it needs a last flush(), since destruction
 * hands nothing on.
 */
#include "VeziDova/model/JSONIO.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/Hex.h"
#include "base/NumberFormat.h"
#include "base/Utf.h"

namespace {

// ---------------------------------------------------------------------------
// Reader

// Byte classes inside a string literal: 0 ordinary ASCII, 1 quote or backslash,
// 2 control character (not allowed raw), 3 start of a multi-byte sequence.
constexpr std::array<uint8_t, 256> makeStringClasses() {
    // Whatever is not set below stays 0 and is copied without a closer look. That includes 0x7F,
    // since JSON forbids raw control characters only below 0x20.
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 2;
    t['"'] = 1;
    t['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) t[c] = 3;
    return t;
}
constexpr auto kStringClass = makeStringClasses();

// Meant for one parseDocument() call, as p_ and path_ are not reset. The text is viewed, not
// copied, so it must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, const JSONParseOptions& options)
        : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()), maxDepth_(options.maxDepth) {}

    JSONValue parseDocument() {
        skipSpace();
        if (p_ == end_) fail("The data is empty or holds only white space");
        JSONValue v = parseValue(0);
        skipSpace();
        // Also catches what a value parser leaves behind: in "01" the number ends after the 0, in
        // "truex" the word ends after the e, and the rest is refused here.
        if (p_ != end_) fail("Unexpected text after the JSON value");
        return v;
    }

private:
    struct Segment {
        std::string_view key;  // raw key text as spelled in the input
        int64_t index;         // array position, or -1 for a key
    };

    // p_ must stand at the byte to be reported before the call. The path is joined from the open
    // containers: key "layouts", index 0, key "x" gives layouts[0].x. Keys appear with their
    // escapes, as spelled in the input.
    [[noreturn]] void fail(const std::string& what) {
        std::string path;
        for (const auto& s : path_) {
            if (s.index >= 0) {
                path += '[' + std::to_string(s.index) + ']';
            } else {
                if (!path.empty()) path += '.';
                path.append(s.key);
            }
        }
        size_t offset = static_cast<size_t>(p_ - begin_);
        std::string message = what + " at byte " + std::to_string(offset);
        if (!path.empty()) message += " (in " + path + ")";
        throw JSONParseError(message, offset, path);
    }

    void skipSpace() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    // Moves p_ on a full match only, so after a mismatch the error offset is that of the word's
    // first letter.
    bool consumeWord(const char* word, size_t len) {
        if (static_cast<size_t>(end_ - p_) >= len && std::memcmp(p_, word, len) == 0) {
            p_ += len;
            return true;
        }
        return false;
    }

    // Expects white space to be skipped already. depth counts the containers around the value and
    // each '{' or '[' adds one, so with maxDepth 512 the 512th nested container is read and the
    // 513th fails.
    JSONValue parseValue(size_t depth) {
        if (p_ >= end_) fail("Unexpected end of data");
        switch (*p_) {
            case '{': return parseObject(depth + 1);
            case '[': return parseArray(depth + 1);
            case '"': {
                std::string s;
                parseString(s);
                return JSONValue(std::move(s));
            }
            case 't':
                if (consumeWord("true", 4)) return JSONValue(true);
                break;
            case 'f':
                if (consumeWord("false", 5)) return JSONValue(false);
                break;
            case 'n':
                if (consumeWord("null", 4)) return JSONValue();
                break;
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return JSONValue(parseNumber());
                break;
        }
        fail("Invalid value");
    }

    JSONValue parseObject(size_t depth) {
        if (depth > maxDepth_) fail("Nesting too deep");
        ++p_;  // '{'
        JSONObject obj;
        skipSpace();
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            return JSONValue(std::move(obj));
        }
        // Pushed once the object is known not to be empty; the return above leaves path_
        // untouched, so pushes and pops stay paired.
        path_.push_back({{}, -1});
        for (;;) {
            skipSpace();
            if (p_ >= end_ || *p_ != '"') fail("Expected a string key");
            const char* keyStart = p_ + 1;
            std::string key;
            parseString(key);
            // p_ is just past the closing quote, hence the -1: in {"ab":1} the key starts at byte
            // 2 and p_ is at 5, giving length 2. This must come before parseValue(), so that an
            // error inside the value names this key.
            path_.back().key = std::string_view(keyStart, static_cast<size_t>(p_ - 1 - keyStart));
            skipSpace();
            if (p_ >= end_ || *p_ != ':') fail("Expected ':' after a key");
            ++p_;
            skipSpace();
            JSONValue value = parseValue(depth);
            // A repeated key keeps the later value.
            obj.set(std::move(key), std::move(value));
            skipSpace();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                // The loop now demands another key, so a trailing comma as in {"a":1,} fails at
                // the brace.
                continue;
            }
            if (p_ < end_ && *p_ == '}') {
                ++p_;
                break;
            }
            fail("Expected ',' or '}' in an object");
        }
        path_.pop_back();
        return JSONValue(std::move(obj));
    }

    JSONValue parseArray(size_t depth) {
        if (depth > maxDepth_) fail("Nesting too deep");
        ++p_;  // '['
        JSONValue::Array arr;
        skipSpace();
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            return JSONValue(std::move(arr));
        }
        path_.push_back({{}, 0});
        for (;;) {
            skipSpace();
            // Set before the element is parsed, so an error in the second element reports [1].
            // back() is taken anew each round because nested containers push to path_ and may move
            // its storage.
            path_.back().index = static_cast<int64_t>(arr.size());
            arr.push_back(parseValue(depth));
            skipSpace();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            if (p_ < end_ && *p_ == ']') {
                ++p_;
                break;
            }
            fail("Expected ',' or ']' in an array");
        }
        path_.pop_back();
        return JSONValue(std::move(arr));
    }

    // Starts with p_ at the first hex digit and moves it on success only, so an error points at
    // the start of the digits.
    char32_t parseHex4() {
        if (end_ - p_ < 4) fail("Truncated \\u escape");
        const auto v = base::parseHex(std::string_view(p_, 4));
        if (!v) fail("Invalid \\u escape");
        p_ += 4;
        return static_cast<char32_t>(*v);
    }

    // Appends the decoded text to out. Starts with p_ at the opening quote and returns with it
    // past the closing one; parseObject() relies on that to measure the raw key.
    void parseString(std::string& out) {
        ++p_;  // opening quote
        for (;;) {
            const char* run = p_;
            // Long runs of plain ASCII (Base64 images) are copied in one piece.
            while (p_ < end_ && kStringClass[static_cast<uint8_t>(*p_)] == 0) ++p_;
            out.append(run, static_cast<size_t>(p_ - run));
            if (p_ >= end_) fail("Unterminated string");
            uint8_t c = static_cast<uint8_t>(*p_);
            switch (kStringClass[c]) {
                case 1:
                    if (c == '"') {
                        ++p_;
                        return;
                    }
                    parseEscape(out);
                    break;
                case 2: fail("Unescaped control character in a string");
                case 3: {
                    size_t i = static_cast<size_t>(p_ - begin_);
                    size_t len = base::utf8SequenceLength(std::string_view(begin_, static_cast<size_t>(end_ - begin_)), i);
                    // A length of 0 means the sequence is refused; otherwise its bytes are copied
                    // unchanged.
                    if (len == 0) fail("Invalid UTF-8 in a string");
                    out.append(p_, len);
                    p_ += len;
                    break;
                }
                default: break;
            }
        }
    }

    void parseEscape(std::string& out) {
        ++p_;  // backslash
        if (p_ >= end_) fail("Unterminated escape");
        char e = *p_++;
        switch (e) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                char32_t cp = parseHex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate must be followed by an escaped low one; a lone
                    // half cannot be held in UTF-8 and becomes U+FFFD.
                    if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        const char* save = p_;
                        p_ += 2;
                        char32_t lo = parseHex4();
                        if (lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            p_ = save;
                            cp = 0xFFFD;
                        }
                    } else {
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                base::appendUtf8(out, cp);
                break;
            }
            // p_ is already past the escape letter; stepping back makes the offset name the letter
            // itself.
            default: --p_; fail("Invalid escape");
        }
    }

    // Checks the JSON grammar by hand before converting, so that forms such as "-.5" or "1." are
    // refused whatever the general conversion would accept.
    double parseNumber() {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ >= end_) fail("Invalid number");
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            fail("Invalid number");
        }
        bool plainInteger = true;
        if (p_ < end_ && *p_ == '.') {
            plainInteger = false;
            ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') fail("Invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            plainInteger = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || *p_ < '0' || *p_ > '9') fail("Invalid number");
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        std::string_view text(start, static_cast<size_t>(p_ - start));
        // Short integers are exact in a double: no need for the general conversion.
        size_t digits = text.size() - (text[0] == '-' ? 1 : 0);
        // Fifteen digits reach at most 999999999999999, below 2^53 (9007199254740992), so
        // from_chars cannot overflow and the cast is exact. Sixteen digits can exceed 2^53.
        if (plainInteger && digits <= 15) {
            int64_t v = 0;
            std::from_chars(text.data(), text.data() + text.size(), v);
            // An integer has no negative zero, so the sign of "-0" is put back here.
            if (v == 0 && text[0] == '-') return -0.0;
            return static_cast<double>(v);
        }
        auto d = base::parseDouble(text);
        if (!d) fail("Invalid number");
        if (!std::isfinite(*d)) {
            // Back to the first character, so the offset names the number and not the byte after
            // it.
            p_ = start;
            fail("Number out of range");
        }
        return *d;
    }

    // begin_ <= p_ <= end_ holds throughout. The input need not end in a null byte, so a read has
    // to be covered by a comparison with end_.
    const char* p_;
    const char* begin_;
    const char* end_;
    size_t maxDepth_;
    // The non-empty containers being read, outermost first.
    std::vector<Segment> path_;
};

// ---------------------------------------------------------------------------
// Writer

// Bytes that need an escape: control characters, quote, backslash and slash.
constexpr std::array<uint8_t, 256> makeEscapeTable() {
    // Bytes from 0x80 up stay 0, so UTF-8 is written as it is. plainRun() tests the same set with
    // vector instructions and appendEscaped() picks the escapes, so the three must change
    // together.
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 1;
    t['"'] = 1;
    t['\\'] = 1;
    t['/'] = 1;
    return t;
}
constexpr auto kNeedsEscape = makeEscapeTable();

// Holds references to the output string and the options, so both must outlive the writer. The tree
// must not change during a write, as path_ points at its keys.
class Writer {
public:
    Writer(std::string& out, const JSONWriteOptions& options) : out_(out), options_(options) {}

    // level is the indentation depth of the value's closing bracket and matters for pretty output
    // only; elements and members are written with level + 1.
    void write(const JSONValue& v, int level) {
        switch (v.kind()) {
            case JSONValue::Kind::Bool: out_ += *v.ifBool() ? "true" : "false"; break;
            case JSONValue::Kind::Null: out_ += "null"; break;
            case JSONValue::Kind::Number: {
                // Integers beyond 2^53 keep every digit; below, they are written
                // exactly as the float of the same value would be.
                if (const int64_t* i = v.ifInteger(); i && (*i > (int64_t(1) << 53) || *i < -(int64_t(1) << 53))) {
                    // As a double, 9007199254740993 (2^53 + 1) would become 9007199254740992.
                    out_ += std::to_string(*i);
                    break;
                }
                double d = *v.ifNumber();
                if (!std::isfinite(d)) failNonFinite(d);
                base::appendShortest(out_, d);
                break;
            }
            case JSONValue::Kind::String: appendJSONString(out_, *v.ifString()); break;
            case JSONValue::Kind::Array: writeArray(*v.ifArray(), level); break;
            case JSONValue::Kind::Object: writeObject(*v.ifObject(), level); break;
        }
    }

private:
    struct Segment {
        // Null for an array element, whose position is then in index.
        const std::string* key;
        size_t index;
    };

    [[noreturn]] void failNonFinite(double d) {
        std::string path;
        for (const auto& s : path_) {
            if (s.key) {
                if (!path.empty()) path += '.';
                path += *s.key;
            } else {
                path += '[' + std::to_string(s.index) + ']';
            }
        }
        std::string what = std::string("Invalid number value (") + (std::isnan(d) ? "NaN" : "infinite") + ") in JSON write";
        if (!path.empty()) what += " at " + path;
        throw JSONEncodeError(what, path);
    }

    void newline(int level) {
        out_.push_back('\n');
        out_.append(static_cast<size_t>(level) * 2, ' ');
    }

    void writeArray(const JSONValue::Array& a, int level) {
        out_.push_back('[');
        path_.push_back({nullptr, 0});
        for (size_t i = 0; i < a.size(); ++i) {
            if (i) out_.push_back(',');
            if (options_.pretty) newline(level + 1);
            path_.back().index = i;
            write(a[i], level + 1);
        }
        path_.pop_back();
        // Skipped for an empty array, which stays "[]" in pretty form too.
        if (options_.pretty && !a.empty()) newline(level);
        out_.push_back(']');
    }

    void writeObject(const JSONObject& o, int level) {
        out_.push_back('{');
        path_.push_back({nullptr, 0});
        auto member = [&](const std::string& key, const JSONValue& value, bool first) {
            if (!first) out_.push_back(',');
            if (options_.pretty) newline(level + 1);
            // Set before the value is written, so failNonFinite() names this member. key refers
            // into the object, not to a copy, so the pointer lasts as long as the member.
            path_.back().key = &key;
            appendJSONString(out_, key);
            out_ += options_.pretty ? " : " : ":";
            write(value, level + 1);
        };
        if (options_.sortedKeys) {
            // Sorting pointers leaves the object's own order alone and copies no members.
            // std::string compares bytes as unsigned, so a key starting with byte 0xC3 comes after
            // one starting with "z".
            std::vector<const JSONObject::Member*> sorted;
            sorted.reserve(o.size());
            for (const auto& m : o) sorted.push_back(&m);
            std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
            for (size_t i = 0; i < sorted.size(); ++i) member(sorted[i]->first, sorted[i]->second, i == 0);
        } else {
            bool first = true;
            for (const auto& [key, value] : o) {
                member(key, value, first);
                first = false;
            }
        }
        path_.pop_back();
        if (options_.pretty && !o.empty()) newline(level);
        out_.push_back('}');
    }

    std::string& out_;
    const JSONWriteOptions& options_;
    std::vector<Segment> path_;
};

}  // namespace

// Throws JSONParseError at the first fault; no partial tree is returned.
JSONValue parseJSON(std::string_view text, const JSONParseOptions& options) {
    Parser parser(text, options);
    return parser.parseDocument();
}

namespace {
// Grows the buffer geometrically ahead of a long append, so that a document made
// of a few huge strings (image data) is not copied once per doubling step.
void reserveFor(std::string& out, size_t extra) {
    size_t need = out.size() + extra;
    // With 900 bytes held, a capacity of 1000 and 300 to come, 1200 are needed and 2000 reserved.
    // Reserving just the need could mean a copy for each of many long appends.
    if (need > out.capacity()) out.reserve(std::max(need, out.capacity() * 2));
}
}  // namespace

namespace {
// The bytes from `p` that need no escape, up to `end`. A picture's Base64
// text, most of a saved workspace, runs some sixty characters between
// slashes; with SSE2 (every x86-64 processor) sixteen bytes are looked at
// at once, the rest one at a time.
size_t plainRun(const char* p, const char* end) {
    const char* const start = p;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), slash = _mm_set1_epi8('/');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    // Full blocks only, so nothing past end is read; up to 15 last bytes go through the table
    // below.
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                           _mm_cmpeq_epi8(v, slash));
        // SSE2 has no unsigned "less or equal" for bytes, so the larger of the byte and 0x1F is
        // compared with 0x1F. 0x0A gives 0x1F and matches; 0x41 and 0xC3 stay larger and do not.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl);
        // One bit for each byte, the lowest for the first, so the count of trailing zeros is the
        // distance to the first hit: binary 11000 means three plain bytes.
        if (const int hits = _mm_movemask_epi8(_mm_or_si128(marks, control)))
            return size_t(p - start) + size_t(__builtin_ctz(unsigned(hits)));
    }
#endif
    while (p < end && !kNeedsEscape[static_cast<uint8_t>(*p)]) ++p;
    return size_t(p - start);
}

// The text of a string literal without its quotes. Every byte that needs an
// escape is ASCII, so a string may be escaped in pieces cut anywhere.
void appendEscaped(std::string& out, std::string_view s) {
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* run = p;
        p += plainRun(p, end);
        out.append(run, static_cast<size_t>(p - run));
        if (p >= end) break;
        char c = *p++;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                base::appendHex(out, static_cast<uint8_t>(c), 2, base::HexCase::lower);
                break;
        }
    }
}
}  // namespace

// s must not view out itself, since growing out can move its storage. For 64000 characters, 2000
// extra bytes are reserved, while one slash in 64 adds about 1000.
void appendJSONString(std::string& out, std::string_view s) {
    // Escapes add a little: "/" is common in Base64 (one in 64 characters).
    if (s.size() > 4096) reserveFor(out, s.size() + s.size() / 32 + 2);
    out.push_back('"');
    appendEscaped(out, s);
    out.push_back('"');
}

// A piece size of 0 is raised to 1, with which put() hands on every character at once.
JSONStream::JSONStream(Sink sink, size_t pieceBytes) : sink_(std::move(sink)), pieceBytes_(std::max<size_t>(pieceBytes, 1)) {}

// The key goes into the buffer whole, and put() then checks the size, so a long key can push the
// buffer past pieceBytes_.
void JSONStream::putKey(std::string_view key) {
    appendJSONString(buffer_, key);
    put(':');
}

void JSONStream::putString(std::string_view text) {
    buffer_.push_back('"');
    while (!text.empty()) {
        // Each piece fills the buffer up to its size, no further.
        const size_t room = pieceBytes_ > buffer_.size() ? pieceBytes_ - buffer_.size() : 1;
        // With pieceBytes_ 1000 and 990 bytes buffered, ten bytes are taken. The 1 above keeps the
        // loop moving when the opening quote has just filled the buffer. Escapes can still carry
        // the buffer past its size, and a cut may fall inside a UTF-8 sequence, so the sink must
        // not expect whole characters.
        const size_t piece = std::min(text.size(), room);
        appendEscaped(buffer_, text.substr(0, piece));
        text.remove_prefix(piece);
        if (buffer_.size() >= pieceBytes_) flush();
    }
    put('"');
}

void JSONStream::putValue(const JSONValue& value) {
    if (const std::string* text = value.ifString()) return putString(*text);
    // Anything but a string is written out in full before the size is checked, so a large array is
    // held whole. If it throws, appendJSON() takes back its own part and the text buffered earlier
    // remains.
    appendJSON(buffer_, value);
    if (buffer_.size() >= pieceBytes_) flush();
}

void JSONStream::flush() {
    if (buffer_.empty()) return;
    // The view is good for the duration of the call only, as the buffer is cleared next. If the
    // sink throws, the buffer keeps its text and another flush() would pass it again.
    sink_(buffer_);
    buffer_.clear();
}

namespace {
// An upper bound of the compact text's length (escapes aside, which the string
// writer reserves for itself), so a large document is written into one buffer
// instead of being copied at every doubling: fresh memory is costly to touch.
size_t estimateSize(const JSONValue& v) {
    switch (v.kind()) {
        case JSONValue::Kind::String: return v.ifString()->size() + v.ifString()->size() / 32 + 2;
        case JSONValue::Kind::Array: {
            size_t n = 2;
            for (const auto& e : *v.ifArray()) n += estimateSize(e) + 1;
            return n;
        }
        case JSONValue::Kind::Object: {
            size_t n = 2;
            // The 4 covers two quotes, a colon and a comma: {"ab":1} counts as 2 + 2 + 4 + 24 =
            // 32.
            for (const auto& [k, e] : *v.ifObject()) n += k.size() + 4 + estimateSize(e);
            return n;
        }
        // Room for a long double such as -1.2345678901234567e-308, which has 24 characters.
        default: return 24;
    }
}
}  // namespace

void appendJSON(std::string& out, const JSONValue& value, const JSONWriteOptions& options) {
    size_t start = out.size();
    if (!options.pretty) {
        size_t estimate = estimateSize(value);
        // Up to 1 MiB the string grows by itself. Pretty output is left out because the estimate
        // does not count indentation.
        if (estimate > (1u << 20)) out.reserve(start + estimate);
    }
    try {
        Writer(out, options).write(value, 0);
    } catch (...) {
        out.resize(start);  // a failed write leaves nothing behind
        throw;
    }
}

std::string writeJSON(const JSONValue& value, const JSONWriteOptions& options) {
    std::string out;
    appendJSON(out, value, options);
    return out;
}

namespace {
bool allNumbersFinite(const JSONValue& v, size_t depth) {
    // Stops the recursion on extremely deep trees, which then count as not valid.
    if (depth > 100000) return false;
    switch (v.kind()) {
        case JSONValue::Kind::Number: return std::isfinite(*v.ifNumber());
        case JSONValue::Kind::Array:
            for (const auto& e : *v.ifArray())
                if (!allNumbersFinite(e, depth + 1)) return false;
            return true;
        case JSONValue::Kind::Object:
            for (const auto& [k, e] : *v.ifObject())
                if (!allNumbersFinite(e, depth + 1)) return false;
            return true;
        default: return true;
    }
}
}  // namespace

bool isValidJSONDocument(const JSONValue& value) {
    // A bare string or number is refused here, although writeJSON() would write it.
    if (!value.isObject() && !value.isArray()) return false;
    return allNumbersFinite(value, 0);
}
