/*
 * Reads a Type 1 font program and writes it, or outlines given by a caller, as a CFF file. `parse`
 * separates and decrypts the private part and collects subroutines and charstrings; an Interpreter
 * turns a charstring into an Outline, which `outlineWith` maps through the font matrix to an em of
 * a thousand units. `type2CharString` encodes outlines again and `assembleCFF` lays out the file.
 * `toCFF` runs the whole chain, `glyphOutline` stops at one outline, and `outlinesToCFF` joins at
 * the encoding step. The operation budget is passed by reference, so the glyphs of one conversion
 * and their accent parts draw on the same count.
 */
#include "VeziDova/text/Type1Program.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "VeziDova/text/CFFStructures.h"
#include "VeziDova/text/PostScriptNames.h"
#include "base/Bytes.h"

namespace Type1Program {
namespace {

constexpr size_t kMaxSubrs = 65536;
// The glyph's own charstring runs at depth 0 and ten levels of calls fit below it; a subroutine
// that calls itself fails at the eleventh.
constexpr int kMaxCallDepth = 10;
constexpr size_t kMaxOpsPerGlyph = 1 << 16;
// Subroutines let a few bytes per glyph cost the per-glyph limit each; the
// whole conversion has a budget of its own.
constexpr size_t kMaxOpsPerFont = size_t{1} << 24;
constexpr size_t kMaxSegmentsPerGlyph = 1 << 15;
constexpr size_t kMaxStack = 64;
constexpr size_t kMaxNameLength = 127;

// What a byte is to the tokenizer, looked up once per byte: a font's clear
// and decrypted text is read byte by byte.
constexpr uint8_t kSpace = 1, kDelimiter = 2;
constexpr std::array<uint8_t, 256> kByteClasses = [] {
    std::array<uint8_t, 256> classes{};
    // The length is given because the last character is a NUL, at which a view made from the bare
    // literal would stop. Bytes in neither list keep class 0 and make up words.
    for (const char c : std::string_view(" \t\r\n\f\0", 6)) classes[static_cast<uint8_t>(c)] = kSpace;
    for (const char c : std::string_view("()<>[]{}/%")) classes[static_cast<uint8_t>(c)] = kDelimiter;
    return classes;
}();

bool isSpace(uint8_t c) { return kByteClasses[c] == kSpace; }
bool isDelimiter(uint8_t c) { return kByteClasses[c] == kDelimiter; }
int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// PostScript tokens of a clear or decrypted section. Binary data that
// follows an RD token is taken by the caller with `take`.
class Tokens {
public:
    // Nothing is copied: the tokens handed out are views into `data`, which has to outlive them.
    explicit Tokens(std::span<const uint8_t> data, size_t at = 0) : d_(data), at_(at) {}

    size_t position() const { return at_; }
    // The next token: a name with its slash, a delimiter, or a word.
    std::string_view next() {
        // After the skip at least one byte goes into the token, so an empty view means the end of
        // the data and nothing else.
        skipSpace();
        if (at_ >= d_.size()) return {};
        const size_t start = at_;
        // The slash is itself a delimiter and would end the name at once, so it is stepped over
        // first. `/lenIV 4` reads as `/lenIV` and `4`, while `[0.001` reads as `[` and `0.001`.
        if (d_[at_] == '/') ++at_;
        else if (isDelimiter(d_[at_])) return view(start, ++at_);
        while (at_ < d_.size() && kByteClasses[d_[at_]] == 0) ++at_;
        return view(start, at_);
    }

    std::optional<int64_t> integer() {
        const std::string_view t = next();
        // Ten characters are far from overflowing 64 bits. A token that is refused has still been
        // consumed, so the caller goes on behind it.
        if (t.empty() || t.size() > 10) return std::nullopt;
        int64_t v = 0;
        size_t i = t[0] == '-' ? 1 : 0;
        if (i == t.size()) return std::nullopt;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return t[0] == '-' ? -v : v;
    }

    // `length` bytes after the single space that ends an RD token.
    std::optional<std::span<const uint8_t>> take(int64_t length) {
        // The position must stand directly behind the RD token. Exactly one byte is skipped,
        // because the binary data may itself begin with a byte that looks like a space.
        if (length < 0 || at_ >= d_.size()) return std::nullopt;
        const size_t start = at_ + 1;
        // The length is compared with what is left rather than added to `start`, so a huge value
        // cannot wrap around.
        if (start > d_.size() || uint64_t(length) > d_.size() - start) return std::nullopt;
        at_ = start + size_t(length);
        return d_.subspan(start, size_t(length));
    }

    // Moves to just past the next occurrence of `key` as a whole token.
    bool seek(std::string_view key) {
        // A search that fails leaves the position at the end of the data, so looking for another
        // key takes a fresh Tokens.
        if (key.size() > 1 && key[0] == '/') return seekName(key.substr(1));
        while (at_ < d_.size()) {
            const std::string_view t = next();
            if (t.empty()) return false;
            if (t == key) return true;
        }
        return false;
    }

private:
    // seek for a name (`/name`) without reading every token on the way:
    // outside a comment each slash starts a token and each percent sign a
    // comment, whatever comes before them, so only those bytes need a look.
    bool seekName(std::string_view name) {
        const uint8_t* const d = d_.data();
        const size_t n = d_.size();
        size_t at = at_;
        while (at < n) {
            const auto* slash = static_cast<const uint8_t*>(std::memchr(d + at, '/', n - at));
            const size_t until = slash ? size_t(slash - d) : n;
            // A percent sign ahead of the next slash opens a comment, and the search resumes at
            // its line end. A `/Subrs` inside a comment is therefore passed over.
            if (const auto* percent = static_cast<const uint8_t*>(std::memchr(d + at, '%', until - at))) {
                at = size_t(percent - d);
                const auto* lf = static_cast<const uint8_t*>(std::memchr(d + at, '\n', n - at));
                const size_t lineEnd = lf ? size_t(lf - d) : n;
                // Looking for CR only up to the LF already found makes the nearer of the two end
                // the comment.
                const auto* cr = static_cast<const uint8_t*>(std::memchr(d + at, '\r', lineEnd - at));
                at = cr ? size_t(cr - d) : lineEnd;
                continue;
            }
            if (!slash) break;
            at = until + 1;
            // The name must be followed by a space, a delimiter or the end of the data, so a
            // search for `/Subrs` does not stop at `/SubrsX`.
            if (name.size() <= n - at && std::memcmp(d + at, name.data(), name.size()) == 0 &&
                (at + name.size() == n || kByteClasses[d[at + name.size()]] != 0)) {
                at_ = at + name.size();
                return true;
            }
        }
        at_ = n;
        return false;
    }

    void skipSpace() {
        while (at_ < d_.size()) {
            if (isSpace(d_[at_])) {
                ++at_;
            } else if (d_[at_] == '%') {
                while (at_ < d_.size() && d_[at_] != '\n' && d_[at_] != '\r') ++at_;
            } else {
                break;
            }
        }
    }
    std::string_view view(size_t a, size_t b) const {
        return {reinterpret_cast<const char*>(d_.data()) + a, b - a};
    }

    std::span<const uint8_t> d_;
    size_t at_;
};

// Undoes the Type 1 cipher. The first `skip` bytes advance the key but are not output, and data no
// longer than `skip` gives an empty vector.
std::vector<uint8_t> decrypt(std::span<const uint8_t> data, uint16_t key, size_t skip) {
    std::vector<uint8_t> out;
    if (data.size() <= skip) return out;
    out.resize(data.size() - skip);
    // Plain pointers: the byte stores could otherwise alias the vector's and
    // the span's own fields, which would be read again for every byte.
    const uint8_t* in = data.data();
    const uint8_t* const end = in + data.size();
    uint8_t* o = out.data();
    uint16_t r = key;
    for (const uint8_t* const skipped = in + skip; in < skipped; ++in)
        r = static_cast<uint16_t>((*in + r) * 52845u + 22719u);
    // Each byte's key depends on the byte before, so only the loop's own
    // bookkeeping can be shared: four bytes a round.
    const auto step = [&r](const uint8_t c) {
        // The high byte of the key masks the data: with key 55665, which is 0xD971, a first byte
        // 0xD9 decrypts to 0.
        const auto plain = static_cast<uint8_t>(c ^ (r >> 8));
        // The next key follows from the encrypted byte, not the plain one, which is why skipped
        // bytes must be run through too. The sum stays below 2^32, at most 65790 * 52845 + 22719,
        // before it is cut to 16 bits.
        r = static_cast<uint16_t>((c + r) * 52845u + 22719u);
        return plain;
    };
    for (; end - in >= 4; in += 4, o += 4) {
        o[0] = step(in[0]);
        o[1] = step(in[1]);
        o[2] = step(in[2]);
        o[3] = step(in[3]);
    }
    for (; in < end; ++in, ++o) *o = step(*in);
    return out;
}

// The clear text and the encrypted bytes of a program as a PDF embeds it
// (or as a PFB file).
std::optional<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> splitProgram(std::span<const uint8_t> program) {
    // Declared at function level because `program` is pointed at it after the PFB branch and is
    // read until the return.
    std::vector<uint8_t> joined;
    if (program.size() >= 2 && program[0] == 0x80 && program[1] != 3) {
        // PFB: segments of clear text and binary behind 6-byte headers.
        base::ByteReader r(program, base::ByteOrder::little);
        // The walk ends at the end marker, at a byte other than 0x80 or when the data runs out. A
        // segment longer than what remains refuses the whole program.
        while (r.ok() && r.remaining() >= 2 && r.u8() == 0x80) {
            const uint8_t type = r.u8();
            if (type == 3 || !r.ok()) break;
            const uint32_t len = r.u32();
            if (!r.ok() || len > r.remaining()) return std::nullopt;
            const auto bytes = r.take(len);
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        program = joined;
    }
    static constexpr std::string_view kEexec = "eexec";
    const auto it = std::search(program.begin(), program.end(), kEexec.begin(), kEexec.end());
    if (it == program.end()) return std::nullopt;
    const size_t clearEnd = size_t(it - program.begin());
    size_t at = clearEnd + kEexec.size();
    // Type 1 does not let the encrypted part begin with one of these characters, so the loop eats
    // separators and no data.
    while (at < program.size() && (program[at] == ' ' || program[at] == '\t' || program[at] == '\r' ||
                                   program[at] == '\n'))
        ++at;
    std::span<const uint8_t> rest = program.subspan(at);
    std::vector<uint8_t> encrypted;
    // Type 1 requires binary data to have a byte other than a hex digit among its first four, so
    // four digits here mean the hexadecimal form.
    const bool hex = rest.size() >= 4 && std::all_of(rest.begin(), rest.begin() + 4,
                                                     [](uint8_t c) { return hexValue(c) >= 0; });
    if (hex) {
        // `high` is the digit waiting for its partner, or -1. White space between the two does not
        // matter, so `4` and `A` on separate lines give 0x4A. A lone digit at the end is dropped.
        int high = -1;
        for (uint8_t c : rest) {
            if (isSpace(c)) continue;
            const int v = hexValue(c);
            if (v < 0) break;
            if (high < 0) {
                high = v;
            } else {
                encrypted.push_back(static_cast<uint8_t>(high << 4 | v));
                high = -1;
            }
        }
    } else {
        encrypted.assign(rest.begin(), rest.end());
    }
    return std::make_pair(std::vector<uint8_t>(program.begin(), program.begin() + std::ptrdiff_t(clearEnd)),
                          std::move(encrypted));
}

// `strtod` needs a terminator, which a view into the font lacks, hence the copy. `ok` requires the
// whole token to be used and the value to be finite, so `1.5x` and `inf` both fail.
double parseNumber(std::string_view t, bool& ok) {
    ok = false;
    if (t.empty() || t.size() > 32) return 0;
    char buf[33];
    std::memcpy(buf, t.data(), t.size());
    buf[t.size()] = 0;
    char* end = nullptr;
    const double v = std::strtod(buf, &end);
    ok = end == buf + t.size() && std::isfinite(v);
    return v;
}

// The keys may come in any order, so a new Tokens searches from the start for each. A value that
// is missing or malformed leaves its field of `out` as it was.
void readClearText(std::span<const uint8_t> clear, Parsed& out) {
    {
        Tokens t(clear);
        if (t.seek("/FontName")) {
            const std::string_view n = t.next();
            if (n.size() > 1 && n[0] == '/') out.fontName = std::string(n.substr(1, kMaxNameLength));
        }
    }
    {
        Tokens t(clear);
        if (t.seek("/FontMatrix")) {
            const std::string_view open = t.next();
            // PostScript fonts write these lists in square brackets or in braces, and both are
            // taken.
            if (open == "[" || open == "{") {
                std::array<double, 6> m{};
                bool all = true;
                for (double& v : m) {
                    bool ok = false;
                    v = parseNumber(t.next(), ok);
                    all = all && ok;
                }
                // A matrix counts as a whole: one bad number among the six drops it, so old and
                // new values cannot mix.
                if (all) out.fontMatrix = m;
            }
        }
    }
    {
        Tokens t(clear);
        if (t.seek("/FontBBox")) {
            const std::string_view open = t.next();
            if (open == "[" || open == "{") {
                std::array<double, 4> box{};
                bool all = true;
                for (double& v : box) {
                    bool ok = false;
                    v = parseNumber(t.next(), ok);
                    all = all && ok;
                }
                if (all) out.fontBBox = box;
            }
        }
    }
    Tokens t(clear);
    if (!t.seek("/Encoding")) {
        out.standardEncoding = true;
        return;
    }
    const std::string_view first = t.next();
    if (first == "StandardEncoding") {
        out.standardEncoding = true;
        return;
    }
    // Picks up entries such as `dup 65 /A put` and passes over the words between them, including
    // the loop that usually fills the array with .notdef first. An entry takes about two turns, so
    // 256 codes stay far below the guard.
    for (size_t guard = 0; guard < 8192; ++guard) {
        const std::string_view tok = t.next();
        if (tok.empty() || tok == "def" || tok == "readonly") break;
        if (tok != "dup") continue;
        const auto code = t.integer();
        const std::string_view name = t.next();
        if (!code || *code < 0 || *code > 255 || name.size() < 2 || name[0] != '/') continue;
        // A code given to .notdef is left out of the map, just like a code that is not mentioned.
        if (name != "/.notdef") out.encoding[uint32_t(*code)] = std::string(name.substr(1, kMaxNameLength));
    }
}

// The words that may stand between one binary entry and the next. Neither `dup` nor a glyph name
// is among them, so skipping them stops at the next entry or at whatever closes the list.
bool isBinaryEnd(std::string_view t) {
    return t == "NP" || t == "|" || t == "noaccess" || t == "put" || t == "readonly" || t == "def" ||
           t == "ND" || t == "|-" || t == "executeonly";
}

}  // namespace

// Gives nothing without an eexec part or without a single readable glyph. A damaged entry merely
// ends its list, and the entries read before it are kept.
std::optional<Parsed> parse(std::span<const uint8_t> program) {
    if (program.empty() || program.size() > kMaxProgramBytes) return std::nullopt;
    auto parts = splitProgram(program);
    if (!parts) return std::nullopt;
    Parsed out;
    readClearText(parts->first, out);

    const std::vector<uint8_t> priv = decrypt(parts->second, 55665, 4);
    if (priv.empty()) return std::nullopt;
    // Has to be known before the first charstring is decrypted. It is the number of leading bytes
    // to drop, 4 unless the font says otherwise, and -1 marks charstrings that are not encrypted.
    int64_t lenIV = 4;
    {
        Tokens t(priv);
        if (t.seek("/lenIV")) lenIV = t.integer().value_or(4);
        if (lenIV < -1 || lenIV > 64) return std::nullopt;
    }
    const auto charString = [&](std::span<const uint8_t> bytes) {
        if (lenIV < 0) return std::vector<uint8_t>(bytes.begin(), bytes.end());
        // Charstrings have a key of their own and are encrypted a second time inside the section
        // decrypted above.
        return decrypt(bytes, 4330, size_t(lenIV));
    };

    Tokens t(priv);
    size_t charStringsFrom = 0;
    if (t.seek("/Subrs")) {
        const auto count = t.integer();
        if (count && *count > 0 && size_t(*count) <= kMaxSubrs) {
            // Entries are stored by their index, so they may come out of order. A slot that is not
            // filled stays an empty charstring, which `exec` runs as doing nothing.
            out.subrs.resize(size_t(*count));
            std::string_view tok = t.next();
            while (tok == "array") tok = t.next();
            while (tok == "dup") {
                const auto index = t.integer();
                const auto length = t.integer();
                t.next();  // RD or -|
                if (!index || !length) break;
                // Jumps over the binary data so that its bytes are not read as tokens.
                const auto bytes = t.take(*length);
                if (!bytes) break;
                if (*index >= 0 && size_t(*index) < out.subrs.size()) out.subrs[size_t(*index)] = charString(*bytes);
                do tok = t.next();
                while (isBinaryEnd(tok));
            }
        }
        // Searching on from here spares the next search the subroutines' binary data, where a
        // slash or percent sign can stand by chance.
        charStringsFrom = t.position();
    }
    Tokens c(priv, charStringsFrom);
    if (!c.seek("/CharStrings")) {
        // Covers programs that put the glyphs before the subroutines.
        Tokens fromStart(priv);
        if (!fromStart.seek("/CharStrings")) return std::nullopt;
        c = fromStart;
    }
    // The count has to be positive but does not steer the loop; the entries themselves and
    // kMaxGlyphs do.
    const auto count = c.integer();
    if (!count || *count <= 0) return std::nullopt;
    std::string_view tok = c.next();
    while (tok == "dict" || tok == "dup" || tok == "begin") tok = c.next();
    // Ends at the first token that is not a name, normally the `end` of the dictionary.
    while (tok.size() >= 2 && tok[0] == '/' && out.glyphs.size() < kMaxGlyphs) {
        const auto length = c.integer();
        c.next();  // RD or -|
        if (!length) break;
        const auto bytes = c.take(*length);
        if (!bytes) break;
        out.glyphs.push_back({std::string(tok.substr(1, kMaxNameLength)), charString(*bytes)});
        do tok = c.next();
        while (isBinaryEnd(tok));
    }
    if (out.glyphs.empty()) return std::nullopt;
    return out;
}

namespace {

// The operands of a charstring: never more than kMaxStack (every push is
// checked against it), so they live in the interpreter itself rather than
// in an allocation per glyph.
class OperandStack {
public:
    size_t size() const { return size_; }
    double operator[](size_t k) const { return v_[k]; }
    void push_back(double x) { v_[size_++] = x; }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    void resize(size_t n) { size_ = n; }  // shrinks only
    const double* begin() const { return v_.data(); }
    const double* end() const { return v_.data() + size_; }

private:
    std::array<double, kMaxStack> v_;
    size_t size_ = 0;
};

// Interprets Type 1 charstrings into an outline in charstring space; the
// font matrix is applied when the outline is handed out.
class Interpreter {
public:
    // Serves one glyph, as `run` resets neither the stacks nor the outline. A null `byName` makes
    // `seac` fail, so the parts of an accented glyph cannot be accented glyphs in turn.
    Interpreter(const Parsed& font, const std::unordered_map<std::string_view, size_t>* byName, size_t& budget)
        : font_(font), byName_(byName), budget_(budget) {
        // Room for a letter's contours at once, rather than growing a step at
        // a time over every glyph.
        outline.segments.reserve(64);
    }

    bool run(std::span<const uint8_t> cs, double originX, double originY, bool accent) {
        originX_ = originX;
        originY_ = originY;
        accent_ = accent;
        return exec(cs, 0);
    }

    Outline outline;

private:
    // Runs one charstring or subroutine. Bytes from 32 up begin numbers and those below are
    // operators. A subroutine shares operands, position and counters with its caller, and false
    // abandons the glyph.
    bool exec(std::span<const uint8_t> cs, int depth) {
        if (depth > kMaxCallDepth) return false;
        size_t i = 0;
        while (i < cs.size()) {
            // Numbers count as well as operators. The first limit is this interpreter's own, while
            // the budget is shared with the rest of the conversion.
            if (++ops_ > kMaxOpsPerGlyph || budget_ == 0) return false;
            --budget_;
            const uint8_t v = cs[i++];
            if (v >= 32) {
                double n;
                if (v <= 246) {
                    // One byte covers -107 to 107: 139 is 0 and 239 is 100.
                    n = int(v) - 139;
                } else if (v <= 250) {
                    if (i >= cs.size()) return false;
                    // Two bytes cover 108 to 1131: 247 0 is 108, and 250 255 is 3 * 256 + 255 +
                    // 108 = 1131.
                    n = (int(v) - 247) * 256 + cs[i++] + 108;
                } else if (v <= 254) {
                    if (i >= cs.size()) return false;
                    // The mirror image below zero: 251 0 is -108 and 254 255 is -1131.
                    n = -(int(v) - 251) * 256 - cs[i++] - 108;
                } else {
                    if (cs.size() - i < 4) return false;
                    // In Type 1 the four bytes after 255 are a plain integer. Type 2 reads the
                    // same prefix as 16.16 fixed point, which is the form `pushNumber` writes.
                    n = double(int32_t(uint32_t(cs[i]) << 24 | uint32_t(cs[i + 1]) << 16 | uint32_t(cs[i + 2]) << 8 |
                                       cs[i + 3]));
                    i += 4;
                }
                if (stack_.size() >= kMaxStack) return false;
                stack_.push_back(n);
                continue;
            }
            int op = v;
            if (v == 12) {
                if (i >= cs.size()) return false;
                // Escaped operators are numbered from 1200, so 12 7 becomes case 1207 and cannot
                // collide with the one-byte operators below 32.
                op = 1200 + cs[i++];
            }
            // 1 ends this level alone. The callsubr case turns a subroutine's return back into 0
            // but passes 1 upwards once `done_` is set, so an endchar inside a subroutine ends the
            // whole glyph.
            const int r = operate(op, depth);
            if (r < 0) return false;
            if (r == 1) return true;  // return or endchar
            if (done_) return true;
        }
        // Running off the end without return or endchar counts as success.
        return true;
    }

    bool need(size_t n) const { return stack_.size() >= n; }
    double at(size_t k) const { return stack_[stack_.size() - k]; }  // 1 is the top

    // During a flex a move just records a point, from which `callOtherSubr` later makes curves.
    // Otherwise the move is held back until something is drawn: several moves in a row leave one
    // segment, and a move at the end leaves none.
    bool moveTo(double dx, double dy) {
        x_ += dx;
        y_ += dy;
        if (flex_) {
            if (flexPoints_.size() >= 16) return false;
            flexPoints_.push_back({x_, y_});
            return true;
        }
        pendingMove_ = true;
        return true;
    }
    bool emit(Outline::Verb verb, std::array<double, 6> p) {
        // Two, because a held-back move may go in ahead of the segment itself.
        if (outline.segments.size() + 2 > kMaxSegmentsPerGlyph) return false;
        if (pendingMove_ || !open_) {
            outline.segments.push_back({Outline::Verb::move, {lastX_, lastY_, 0, 0, 0, 0}});
            pendingMove_ = false;
            open_ = true;
        }
        outline.segments.push_back({verb, p});
        return true;
    }
    bool lineTo(double dx, double dy) {
        // Must come before the position changes: it keeps the start of the contour for the move
        // that `emit` may have to insert.
        anchor();
        x_ += dx;
        y_ += dy;
        return emit(Outline::Verb::line, {x_, y_, 0, 0, 0, 0});
    }
    bool curveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) {
        anchor();
        // Each pair counts from the point before it. From (100, 100) the steps 10 0, 10 10 and 0
        // 10 give the points (110, 100), (120, 110) and (120, 120).
        const double x1 = x_ + dx1, y1 = y_ + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
        x_ = x2 + dx3;
        y_ = y2 + dy3;
        return emit(Outline::Verb::curve, {x1, y1, x2, y2, x_, y_});
    }
    // Where the contour a drawing operator opens starts.
    void anchor() {
        if (pendingMove_ || !open_) {
            lastX_ = x_;
            lastY_ = y_;
        }
    }

    // 0 goes on, 1 ends this charstring, −1 fails.
    int operate(int op, int depth) {
        // Cases that leave by `break` clear the operand stack. Calls, div and pop return directly
        // instead, because what they leave there is input for the operators that follow. Operands
        // are counted from the top, so the first one written has the highest number.
        switch (op) {
        case 13:  // hsbw
            if (!need(2)) return -1;
            setWidth(at(2), 0, at(1));
            break;
        case 1207:  // sbw
            if (!need(4)) return -1;
            // The fourth operand, the vertical advance, is not kept.
            setWidth(at(4), at(3), at(2));
            break;
        case 21:
            if (!need(2) || !moveTo(at(2), at(1))) return -1;
            break;
        case 22:
            if (!need(1) || !moveTo(at(1), 0)) return -1;
            break;
        case 4:
            if (!need(1) || !moveTo(0, at(1))) return -1;
            break;
        case 5:
            if (!need(2) || !lineTo(at(2), at(1))) return -1;
            break;
        case 6:
            if (!need(1) || !lineTo(at(1), 0)) return -1;
            break;
        case 7:
            if (!need(1) || !lineTo(0, at(1))) return -1;
            break;
        case 8:
            if (!need(6) || !curveTo(at(6), at(5), at(4), at(3), at(2), at(1))) return -1;
            break;
        case 30:  // vhcurveto
            if (!need(4) || !curveTo(0, at(4), at(3), at(2), at(1), 0)) return -1;
            break;
        case 31:  // hvcurveto
            if (!need(4) || !curveTo(at(4), 0, at(3), at(2), 0, at(1))) return -1;
            break;
        case 9:  // closepath: the next drawing opens a new contour here
            // The position stays at the last point drawn instead of going back to the contour's
            // start, so a following relative move counts from there.
            open_ = false;
            pendingMove_ = false;
            break;
        case 1:  // hints and dot sections
        case 3:
        case 1200:
        case 1201:
        case 1202:
            break;
        case 10: {  // callsubr
            if (!need(1)) return -1;
            const double n = at(1);
            stack_.pop_back();
            // Written as a negation so that a NaN fails as well.
            if (!(n >= 0) || n >= double(font_.subrs.size())) return -1;
            if (!exec(font_.subrs[size_t(n)], depth + 1)) return -1;
            return done_ ? 1 : 0;
        }
        case 11:
            return 1;
        case 14:
            done_ = true;
            return 1;
        case 1206:  // seac
            if (!need(5)) return -1;
            return seac(at(5), at(4), at(3), at(2), at(1)) ? 1 : -1;
        case 1212: {  // div
            // `7 2 div` leaves the single operand 3.5. Charstring numbers are integers, so this is
            // how fractions come about.
            if (!need(2) || at(1) == 0) return -1;
            const double q = at(2) / at(1);
            stack_.resize(stack_.size() - 2);
            stack_.push_back(q);
            return 0;
        }
        case 1216:
            return callOtherSubr() ? 0 : -1;
        case 1217:  // pop
            if (stack_.size() >= kMaxStack) return -1;
            // Brings back what `callOtherSubr` left. An empty stack gives 0 instead of failing, so
            // the operator that follows still finds its operand.
            if (!psStack_.empty()) {
                stack_.push_back(psStack_.back());
                psStack_.pop_back();
            } else {
                stack_.push_back(0);
            }
            return 0;
        case 1233:  // setcurrentpoint: flex has placed the point already
            if (!need(2)) return -1;
            // Outside a flex the operands are absolute in the glyph's own space, so the origin is
            // added to place an accent correctly.
            if (!afterFlex_) {
                x_ = at(2) + originX_;
                y_ = at(1) + originY_;
            }
            afterFlex_ = false;
            break;
        default:
            break;  // unknown operators clear their operands
        }
        stack_.clear();
        return 0;
    }

    // Puts the current point on the side bearing point, shifted by the origin. A component of an
    // accented glyph leaves width and side bearing alone, since the composite's own values apply.
    void setWidth(double sbx, double sby, double wx) {
        x_ = originX_ + sbx;
        y_ = originY_ + sby;
        if (!accent_) {
            outline.advance = wx;
            sideBearing_ = sbx;
        }
    }

    bool callOtherSubr() {
        if (!need(2)) return false;
        // The stack holds the arguments, then their count, then the routine's number on top.
        const double which = at(1), n = at(2);
        stack_.resize(stack_.size() - 2);
        if (!(n >= 0) || n > double(stack_.size())) return false;
        const size_t count = size_t(n);
        // At most the whole operand stack; hint replacement calls here once
        // per stem change, so the arguments are not worth an allocation.
        std::array<double, kMaxStack> argsRoom;
        std::copy(stack_.end() - std::ptrdiff_t(count), stack_.end(), argsRoom.begin());
        const std::span<const double> args(argsRoom.data(), count);
        stack_.resize(stack_.size() - count);
        afterFlex_ = false;
        if (which == 1) {
            flex_ = true;
            flexPoints_.clear();
            // The moves that follow change the current point while they are recorded, so the start
            // of the flex has to be remembered here.
            flexOriginX_ = x_;
            flexOriginY_ = y_;
        } else if (which == 0) {
            // Seven points are needed: the reference point and three for each of the two curves.
            if (!flex_ || flexPoints_.size() < 7) return false;
            flex_ = false;
            const auto& p = flexPoints_;
            // The curves start where the flex did. The reference point (p[0])
            // only steers a device's choice between a flat line and the two
            // curves; outlines keep the curves.
            x_ = flexOriginX_, y_ = flexOriginY_;
            // The position was just put back to the start of the flex, so a contour that opens
            // here begins there and not at the last recorded point.
            anchor();
            if (!emit(Outline::Verb::curve, {p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]}) ||
                !emit(Outline::Verb::curve, {p[4][0], p[4][1], p[5][0], p[5][1], p[6][0], p[6][1]}))
                return false;
            x_ = p[6][0], y_ = p[6][1];
            if (args.size() >= 3) {
                // y goes in first so that the two pops that follow give x and then y, the order
                // setcurrentpoint takes.
                psStack_.push_back(args[2]);
                psStack_.push_back(args[1]);
            }
            afterFlex_ = true;
        } else if (which == 2) {
            // the flex points come from the moves between the calls
        } else {
            // Pushed from the last to the first, so pops return the arguments in their original
            // order. Hint replacement `5 1 3 callothersubr pop callsubr` thus gets its 5 back and
            // runs subroutine 5.
            for (auto it = args.rbegin(); it != args.rend(); ++it) psStack_.push_back(*it);
            // Charstrings that call again and again without popping would otherwise let this stack
            // grow.
            if (psStack_.size() > kMaxStack) return false;
        }
        return true;
    }

    bool seac(double asb, double adx, double ady, double bchar, double achar);

    const Parsed& font_;
    const std::unordered_map<std::string_view, size_t>* byName_;
    size_t& budget_;
    OperandStack stack_;
    std::vector<double> psStack_;
    std::vector<std::array<double, 2>> flexPoints_;
    // x_ and y_ are the current point; lastX_ and lastY_ are where the contour about to open
    // starts.
    double x_ = 0, y_ = 0, lastX_ = 0, lastY_ = 0;
    double flexOriginX_ = 0, flexOriginY_ = 0;
    double originX_ = 0, originY_ = 0, sideBearing_ = 0;
    // `pendingMove_` is a move not yet written, and `open_` says that the current contour has its
    // move segment. `accent_` marks either part of an accented glyph, the base included.
    bool flex_ = false, afterFlex_ = false, pendingMove_ = false, open_ = false, done_ = false, accent_ = false;
    size_t ops_ = 0;
};

// Builds an accented glyph from two others. It relies on the composite's hsbw or sbw having run
// already, which set the width and the side bearing used here.
bool Interpreter::seac(double asb, double adx, double ady, double bchar, double achar) {
    if (accent_ || !byName_) return false;
    const auto component = [&](double code) -> const Glyph* {
        if (!(code >= 0) || code > 255) return nullptr;
        // Both codes belong to the standard encoding, whatever encoding the font itself declares.
        const auto name = PostScriptNames::standardEncodingName(uint32_t(code));
        if (!name) return nullptr;
        const auto it = byName_->find(*name);
        return it == byName_->end() ? nullptr : &font_.glyphs[it->second];
    };
    const Glyph* base = component(bchar);
    const Glyph* accent = component(achar);
    if (!base || !accent) return false;
    const double width = outline.advance;
    Interpreter b(font_, nullptr, budget_);
    b.accent_ = true;
    // The parts start at depth 1 with fresh stacks and a per-glyph count of their own, but they
    // spend the same budget.
    if (!b.exec(base->charString, 1)) return false;
    Interpreter a(font_, nullptr, budget_);
    // The accent's displacement counts from the composite's side bearing
    // point, less the accent's own side bearing.
    a.originX_ = adx + sideBearing_ - asb;
    a.originY_ = ady;
    a.accent_ = true;
    if (!a.exec(accent->charString, 1)) return false;
    outline.segments = std::move(b.outline.segments);
    outline.segments.insert(outline.segments.end(), a.outline.segments.begin(), a.outline.segments.end());
    outline.advance = width;
    // An accented glyph needs no endchar, so the charstring ends here.
    done_ = true;
    return true;
}

// The keys are views into the glyph names, so `font` must outlive the map and stay unchanged.
// Where names repeat, the first glyph keeps the name.
std::unordered_map<std::string_view, size_t> glyphsByName(const Parsed& font) {
    std::unordered_map<std::string_view, size_t> m;
    for (size_t k = 0; k < font.glyphs.size(); ++k) m.try_emplace(font.glyphs[k].name, k);
    return m;
}

std::optional<Outline> outlineWith(const Parsed& font, size_t index,
                                   const std::unordered_map<std::string_view, size_t>& byName, size_t& budget) {
    if (index >= font.glyphs.size()) return std::nullopt;
    Interpreter in(font, &byName, budget);
    if (!in.run(font.glyphs[index].charString, 0, 0, false)) return std::nullopt;
    Outline o = std::move(in.outline);
    const auto& m = font.fontMatrix;
    // With the usual matrix of 0.001 the factor 1000 cancels and coordinates stay as they are;
    // with 1/2048 a height of 2048 becomes 1000.
    const auto tx = [&](double x, double y) { return 1000 * (m[0] * x + m[2] * y + m[4]); };
    const auto ty = [&](double x, double y) { return 1000 * (m[1] * x + m[3] * y + m[5]); };
    for (auto& s : o.segments)
        for (size_t k = 0; k < 6; k += 2) {
            // The three point slots are mapped whether used or not. For moves and lines just the
            // first has a meaning, and the encoder reads no other.
            const double x = s.p[k], y = s.p[k + 1];
            s.p[k] = tx(x, y);
            s.p[k + 1] = ty(x, y);
        }
    // The advance is a distance, so the matrix's shift does not apply to it.
    o.advance = 1000 * m[0] * o.advance;
    const auto sane = [](double v) { return std::isfinite(v) && std::fabs(v) < 30000; };
    if (!sane(o.advance)) return std::nullopt;
    for (const auto& s : o.segments)
        for (double v : s.p)
            if (!sane(v)) return std::nullopt;
    return o;
}

// std::round (half away from zero), without the library call: x − trunc(x)
// is exact, and so is the step to the next integer below 2^52.
inline double roundHalfAway(double v) {
    // The negated comparison lets NaN and infinity through here too, before the conversion to an
    // integer, which could not represent them.
    if (!(std::fabs(v) < 4503599627370496.0)) return v;  // integral already, or not finite
    const double t = std::copysign(static_cast<double>(static_cast<int64_t>(v)), v);
    // 2.5 becomes 3 and -2.5 becomes -3. The copied signs keep a zero negative when v was.
    return std::fabs(v - t) >= 0.5 ? t + std::copysign(1.0, v) : t;
}

// A Type 2 operand: an integer where the value is one, else 16.16 fixed;
// at most five bytes at p, which moves past them.
inline void pushNumber(uint8_t*& p, double v) {
    const double r = roundHalfAway(v);
    // The tolerance absorbs the rounding left by the subtraction of coordinates; it is far smaller
    // than a step of the 1/64 grid.
    if (std::fabs(v - r) < 1e-9 && std::fabs(r) <= 32767) {
        const int n = int(r);
        // The shortest form that fits: 100 is the byte 239, 500 is 248 136, -500 is 252 136, and
        // 2000 is 28 7 208.
        if (n >= -107 && n <= 107) {
            *p++ = uint8_t(n + 139);
        } else if (n >= 108 && n <= 1131) {
            *p++ = uint8_t((n - 108) / 256 + 247);
            *p++ = uint8_t((n - 108) % 256);
        } else if (n >= -1131 && n <= -108) {
            *p++ = uint8_t((-n - 108) / 256 + 251);
            *p++ = uint8_t((-n - 108) % 256);
        } else {
            *p++ = 28;
            *p++ = uint8_t((n >> 8) & 0xFF);
            *p++ = uint8_t(n & 0xFF);
        }
        return;
    }
    // 0.5 becomes 32768 and is written as 255 0 0 128 0.
    const auto fixed = static_cast<int32_t>(std::lround(v * 65536.0));
    *p++ = 255;
    for (int shift = 24; shift >= 0; shift -= 8) *p++ = uint8_t((uint32_t(fixed) >> shift) & 0xFF);
}

// Coordinates on a 1/64-unit grid, so that the deltas add up exactly.
double grid(double v) { return roundHalfAway(v * 64) / 64; }

// A Type 2 integer operand, n within ±32767.
inline void pushInteger(uint8_t*& p, int n) {
    // These forms must stay the same as those of `pushNumber`, so that a glyph gets equal bytes
    // whichever of the two paths in `type2CharString` writes it.
    if (n >= -107 && n <= 107) {
        *p++ = uint8_t(n + 139);
    } else if (n >= 108 && n <= 1131) {
        *p++ = uint8_t((n - 108) / 256 + 247);
        *p++ = uint8_t((n - 108) % 256);
    } else if (n >= -1131 && n <= -108) {
        *p++ = uint8_t((-n - 108) / 256 + 251);
        *p++ = uint8_t((-n - 108) % 256);
    } else {
        *p++ = 28;
        *p++ = uint8_t((n >> 8) & 0xFF);
        *p++ = uint8_t(n & 0xFF);
    }
}

// Grid coordinates counted in 64ths. Within ±2^31 64ths every grid point
// and every step between two of them is exact, so a step's bytes follow
// from integers alone and are those pushNumber writes for it.
constexpr double kMaxSixtyFourths = 2147483648.0;

// roundHalfAway (v * 64) as a count; false when out of that range.
inline bool gridCount(double v, int64_t& count) {
    const double w = v * 64;
    // NaN and infinity fail this test as well, before the conversion to an integer.
    if (!(std::fabs(w) < kMaxSixtyFourths)) return false;
    const auto t = static_cast<int64_t>(w);
    const double rest = w - static_cast<double>(t);
    // The conversion cuts towards zero, so the rest has the sign of w and halves go away from
    // zero: 83.2 gives 83, 0.5 gives 1 and -0.5 gives -1.
    count = rest >= 0.5 ? t + 1 : rest <= -0.5 ? t - 1 : t;
    return true;
}

// pushNumber of a step of d 64ths.
inline void pushStep(uint8_t*& p, int64_t d) {
    // Whole units (the low six bits clear, in two's complement for steps
    // back too) within ±32767.
    if ((d & 63) == 0 && uint64_t(d + 32767 * 64) <= uint64_t(2 * 32767 * 64)) return pushInteger(p, int(d >> 6));
    // 16.16 of d 64ths: d times 1024, wrapped to 32 bits as lround's
    // result is when it is narrowed.
    const auto fixed = static_cast<uint32_t>(static_cast<uint64_t>(d) * 1024u);
    *p++ = 255;
    *p++ = uint8_t(fixed >> 24);
    *p++ = uint8_t(fixed >> 16);
    *p++ = uint8_t(fixed >> 8);
    *p++ = uint8_t(fixed);
}

// The segments' operators and steps after the width, in counts of 64ths;
// false, with p undefined, when a coordinate leaves their range.
bool pushSegmentsOnGrid(uint8_t*& p, const Outline& o) {
    // A Type 2 charstring starts at the origin. The side bearing is already contained in the
    // coordinates of the first move.
    int64_t x = 0, y = 0;
    for (const auto& s : o.segments) {
        const size_t points = s.verb == Outline::Verb::curve ? 3 : 1;
        for (size_t k = 0; k < 2 * points; k += 2) {
            int64_t px, py;
            if (!gridCount(s.p[k], px) || !gridCount(s.p[k + 1], py)) return false;
            // Steps are taken between rounded positions, so rounding errors do not add up along a
            // contour. From 640 to 704 is 64, one unit, written as the byte 140; from 640 to 736
            // is 96, one and a half units, written as 255 0 1 128 0.
            pushStep(p, px - x);
            pushStep(p, py - y);
            x = px, y = py;
        }
        *p++ = s.verb == Outline::Verb::curve ? 8 : s.verb == Outline::Verb::move ? 21 : 5;
    }
    return true;
}

// The charstring is written into `scratch` (room for the longest form of
// every number: five bytes) and handed out at its own size.
std::vector<uint8_t> type2CharString(const Outline& o, std::vector<uint8_t>& scratch) {
    // Nothing below checks for room, so this has to cover the worst case: five bytes for the
    // width, six numbers of five bytes and an operator for each segment, and the final endchar.
    scratch.resize(5 + 31 * o.segments.size() + 1);
    uint8_t* p = scratch.data();
    // Type 2 takes the width as an extra operand in front of the first move or endchar, so it has
    // to be written first.
    pushNumber(p, grid(o.advance));  // nominalWidthX is 0
    uint8_t* const segmentsAt = p;
    if (pushSegmentsOnGrid(p, o)) {
        *p++ = 14;
        return std::vector<uint8_t>(scratch.data(), p);
    }
    // Goes back to just behind the width, which drops what the failed attempt wrote.
    p = segmentsAt;
    double x = 0, y = 0;
    for (const auto& s : o.segments) {
        if (s.verb == Outline::Verb::curve) {
            for (size_t k = 0; k < 6; k += 2) {
                const double px = grid(s.p[k]), py = grid(s.p[k + 1]);
                pushNumber(p, px - x);
                pushNumber(p, py - y);
                x = px, y = py;
            }
            *p++ = 8;
            continue;
        }
        const double px = grid(s.p[0]), py = grid(s.p[1]);
        pushNumber(p, px - x);
        pushNumber(p, py - y);
        x = px, y = py;
        *p++ = s.verb == Outline::Verb::move ? 21 : 5;
    }
    *p++ = 14;
    return std::vector<uint8_t>(scratch.data(), p);
}

using CFFSubsetter::DictEntry;
using CFFSubsetter::DictOperand;

// Drops control characters, spaces, PostScript delimiters and everything beyond ASCII: `My
// Font(1)` becomes `MyFont1`. If nothing is left, a fixed name takes its place.
std::string cffFontName(std::string_view name) {
    std::string s;
    for (char c : name.substr(0, kMaxNameLength)) {
        const bool bad = c <= 32 || c >= 127 || std::string_view("[](){}<>/%").find(c) != std::string_view::npos;
        if (!bad) s.push_back(c);
    }
    return s.empty() ? std::string("Type1") : s;
}

// The CFF file of a name-keyed font: its charstrings (glyph 0 .notdef), the
// names of the other glyphs as strings with the charset naming them, and the
// codes a format-0 encoding gives glyphs 1, 2, ... in order.
std::optional<std::vector<uint8_t>> assembleCFF(std::string_view name,
                                                const std::vector<std::vector<uint8_t>>& charStrings,
                                                const std::vector<std::vector<uint8_t>>& strings,
                                                const std::vector<uint8_t>& charset, const std::vector<uint8_t>& codes,
                                                const std::optional<std::array<int32_t, 4>>& box = std::nullopt) {
    std::vector<uint8_t> encoding;
    // Without codes no encoding is written, and the standard encoding applies as the default of
    // the top DICT.
    if (!codes.empty()) {
        // The count is a single byte, so callers must not pass more than 255 codes.
        encoding = {0, uint8_t(codes.size())};
        encoding.insert(encoding.end(), codes.begin(), codes.end());
    }
    // Operators 20 and 21 are the default and the nominal width. With both at zero, the width in a
    // charstring is the advance itself.
    auto priv = CFFSubsetter::writeDict({{20, {DictOperand::integer(0)}}, {21, {DictOperand::integer(0)}}});
    const std::string fontName = cffFontName(name);
    auto names = CFFSubsetter::writeIndex({std::vector<uint8_t>(fontName.begin(), fontName.end())});
    auto stringIndex = CFFSubsetter::writeIndex(strings);
    auto globalSubrs = CFFSubsetter::writeIndex({});
    auto charStringIndex = CFFSubsetter::writeIndex(charStrings);
    if (!priv || !names || !stringIndex || !globalSubrs || !charStringIndex) return std::nullopt;

    const auto topDict = [&](int32_t charsetAt, int32_t encodingAt, int32_t charStringsAt, int32_t privateAt) {
        std::vector<DictEntry> d = {{CFFSubsetter::Op::charset, {DictOperand::integer(charsetAt)}}};
        if (box)
            d.push_back({5, {DictOperand::integer((*box)[0]), DictOperand::integer((*box)[1]),
                             DictOperand::integer((*box)[2]), DictOperand::integer((*box)[3])}});
        if (!codes.empty()) d.push_back({CFFSubsetter::Op::encoding, {DictOperand::integer(encodingAt)}});
        d.push_back({CFFSubsetter::Op::charStrings, {DictOperand::integer(charStringsAt)}});
        d.push_back({CFFSubsetter::Op::privateDict,
                     {DictOperand::integer(int32_t(priv->size())), DictOperand::integer(privateAt)}});
        auto dict = CFFSubsetter::writeDict(d);
        return dict ? CFFSubsetter::writeIndex({*dict}) : std::nullopt;
    };
    // The offsets depend on the size of the dictionary that contains them. It is written once with
    // zeros to learn its size, then again with the real offsets; the comparison below refuses a
    // result whose size has changed.
    const auto probe = topDict(0, 0, 0, 0);
    if (!probe) return std::nullopt;
    // The 4 is the CFF header. These sums follow the order in which the parts are joined at the
    // end, and both must change together.
    const uint64_t charsetAt = 4 + names->size() + probe->size() + stringIndex->size() + globalSubrs->size();
    const uint64_t encodingAt = charsetAt + charset.size();
    const uint64_t charStringsAt = encodingAt + encoding.size();
    const uint64_t privateAt = charStringsAt + charStringIndex->size();
    if (privateAt + priv->size() > uint64_t(INT32_MAX)) return std::nullopt;
    const auto top = topDict(int32_t(charsetAt), int32_t(encodingAt), int32_t(charStringsAt), int32_t(privateAt));
    if (!top || top->size() != probe->size()) return std::nullopt;

    // Version 1.0, a header of four bytes, and offsets of four bytes.
    std::vector<uint8_t> cff = {1, 0, 4, 4};
    for (const std::vector<uint8_t>* part : std::initializer_list<const std::vector<uint8_t>*>{&*names, &*top, &*stringIndex, &*globalSubrs, &charset, &encoding, &*charStringIndex,
                             &*priv})
        cff.insert(cff.end(), part->begin(), part->end());
    return cff;
}

}  // namespace

// Each call builds the name map anew and starts with a full budget.
std::optional<Outline> glyphOutline(const Parsed& font, size_t index) {
    size_t budget = kMaxOpsPerFont;
    return outlineWith(font, index, glyphsByName(font), budget);
}

// Gives nothing if the program cannot be parsed, no glyph draws anything or the budget runs out. A
// single glyph that fails is written as an empty one.
std::optional<std::vector<uint8_t>> toCFF(std::span<const uint8_t> program) {
    auto font = parse(program);
    if (!font) return std::nullopt;
    const auto byName = glyphsByName(*font);

    // Glyph order: .notdef, then the encoded glyphs by their first code (a
    // format-0 encoding gives codes to the first glyphs in order), then the rest.
    std::vector<size_t> order;
    std::vector<bool> placed(font->glyphs.size(), false);
    const auto notdef = byName.find(".notdef");
    if (notdef != byName.end()) {
        order.push_back(notdef->second);
        placed[notdef->second] = true;
    }
    std::vector<uint8_t> codes;
    if (!font->standardEncoding) {
        for (const auto& [code, name] : font->encoding) {
            const auto it = byName.find(name);
            // The encoding has one code per glyph, so a glyph named a second time is skipped: with
            // 65 /A, 66 /B and 67 /A, glyph 1 gets 65, glyph 2 gets 66, and 67 is left out.
            if (it == byName.end() || placed[it->second] || codes.size() >= 255) continue;
            placed[it->second] = true;
            order.push_back(it->second);
            codes.push_back(uint8_t(code));
        }
    }
    for (size_t k = 0; k < font->glyphs.size(); ++k)
        if (!placed[k]) order.push_back(k);
    if (order.size() + (notdef == byName.end() ? 1 : 0) > kMaxGlyphs) return std::nullopt;

    std::vector<std::vector<uint8_t>> charStrings, strings;
    // The leading 0 is the charset's format. Glyph 0 is not listed in a charset, so the names
    // begin with glyph 1.
    std::vector<uint8_t> charset{0};
    if (notdef == byName.end()) charStrings.push_back({139, 14});  // 0 endchar
    size_t drawn = 0, budget = kMaxOpsPerFont;
    std::vector<uint8_t> scratch;
    charStrings.reserve(order.size() + 1);
    strings.reserve(order.size());
    for (size_t k : order) {
        auto outline = outlineWith(*font, k, byName, budget);
        // Once the budget is spent, the remaining glyphs would fail as well and come out empty, so
        // the conversion is given up instead.
        if (budget == 0) return std::nullopt;
        if (outline && !outline->segments.empty()) ++drawn;
        charStrings.push_back(type2CharString(outline.value_or(Outline{}), scratch));
        // .notdef gets neither a string nor a charset entry. Without one in the program, SIZE_MAX
        // matches no index.
        if (k == (notdef != byName.end() ? notdef->second : SIZE_MAX)) continue;
        // Ids below kStandardStringCount belong to the built-in strings, and the font's own count
        // on from there. Names are added even where a built-in string exists, which keeps ids and
        // glyphs in step.
        const uint32_t sid = PostScriptNames::kStandardStringCount + uint32_t(strings.size());
        strings.emplace_back(font->glyphs[k].name.begin(), font->glyphs[k].name.end());
        base::append<uint16_t>(charset, uint16_t(sid));
    }
    if (drawn == 0) return std::nullopt;
    // The program's box, in the em of a thousand units the outlines are
    // written in: a reader that places glyphs by their font's box draws
    // them as it draws the program itself.
    std::optional<std::array<int32_t, 4>> box;
    if (const auto& b = font->fontBBox) {
        const auto& m = font->fontMatrix;
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        // All four corners are mapped, since a slanting or mirroring matrix can make any of them
        // the outermost.
        for (const double x : {(*b)[0], (*b)[2]})
            for (const double y : {(*b)[1], (*b)[3]}) {
                const double u = (m[0] * x + m[2] * y + m[4]) * 1000, v = (m[1] * x + m[3] * y + m[5]) * 1000;
                x0 = std::min(x0, u), y0 = std::min(y0, v), x1 = std::max(x1, u), y1 = std::max(y1, v);
            }
        const auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) < 32767; };
        // An empty box such as 0 0 0 0 is left out. The others are rounded outwards, so -12.5
        // becomes -13 and 700.2 becomes 701, and the outlines stay inside.
        if (fits(x0) && fits(y0) && fits(x1) && fits(y1) && x0 < x1 && y0 < y1)
            box = std::array<int32_t, 4>{int32_t(std::floor(x0)), int32_t(std::floor(y0)), int32_t(std::ceil(x1)),
                                         int32_t(std::ceil(y1))};
    }
    return assembleCFF(font->fontName, charStrings, strings, charset, codes, box);
}

// The outlines are written as given, with no matrix applied, so they must already be in an em of a
// thousand units. `codes` belong to the first glyphs in order.
std::optional<std::vector<uint8_t>> outlinesToCFF(std::string_view fontName, const std::vector<NamedOutline>& glyphs,
                                                  const std::vector<uint8_t>& codes) {
    if (glyphs.empty() || glyphs.size() >= kMaxGlyphs || codes.size() > 255 || codes.size() > glyphs.size())
        return std::nullopt;
    // Glyph 0 is an empty .notdef put in front, so glyphs[0] becomes glyph 1; this is also why the
    // size above must stay below kMaxGlyphs.
    std::vector<std::vector<uint8_t>> charStrings{{139, 14}}, strings;
    std::vector<uint8_t> charset{0}, scratch;
    charStrings.reserve(glyphs.size() + 1);
    strings.reserve(glyphs.size());
    for (const NamedOutline& g : glyphs) {
        // One unusable name refuses the whole font, whereas `parse` shortens names that are too
        // long.
        if (g.name.empty() || g.name == ".notdef" || g.name.size() > kMaxNameLength) return std::nullopt;
        charStrings.push_back(type2CharString(g.outline, scratch));
        base::append<uint16_t>(charset, uint16_t(PostScriptNames::kStandardStringCount + strings.size()));
        strings.emplace_back(g.name.begin(), g.name.end());
    }
    return assembleCFF(fontName, charStrings, strings, charset, codes);
}

}  // namespace Type1Program
