// Every Japanese key that the sources pass to AppLocalization::lookup or
// AppLocalization::format as a literal must have an English entry. The sources
// are tokenised (comments, character literals and raw strings understood), so a
// call quoted in a comment or inside a string does not count.
#include "base/AppLocalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/Utf.h"

namespace {

namespace fs = std::filesystem;

// One lexical unit of a source text. Comments, white space and numbers produce no token. For a
// string, line is where the literal starts, even if it spans several lines.
struct Token {
    enum class Kind { identifier, punct, string, other };
    Kind kind;
    std::string text;  // decoded contents for a string literal
    int line;
};

struct KeyUse {
    std::string key;  // empty for a call whose first argument is not a literal
    // File and line of the AppLocalization name, not of the key, which may stand on a later line.
    std::string where;
};

// Splits C++ source into just enough tokens to recognise calls and their literal arguments. run()
// picks a branch by the current character, and each helper moves pos_ past what it consumed and
// keeps line_ in step. The object holds only a view, so the source text must outlive it, and one
// object serves for one run. Preprocessor lines are not interpreted: code under a false #if is
// scanned as well.
class Tokenizer {
public:
    explicit Tokenizer(std::string_view s) : s_(s) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        while (pos_ < s_.size()) {
            // The order of the branches matters. Comments and "::" must be tried before the last
            // branch, which would split them into single characters, and keyUses expects "::" as
            // one token.
            const char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\\') {
                // A backslash outside a literal continues a line, as in macros. Dropping it alone
                // leaves the newline to the branch above, which counts it.
                ++pos_;
            } else if (s_.compare(pos_, 2, "//") == 0) {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (s_.compare(pos_, 2, "/*") == 0) {
                const size_t close = s_.find("*/", pos_ + 2);
                // A comment that is never closed runs to the end of the text.
                const size_t end = close == std::string_view::npos ? s_.size() : close + 2;
                countLines(pos_, end);
                pos_ = end;
            } else if (isIdentStart(c)) {
                identifierOrPrefixedLiteral(out);
            } else if (c >= '0' && c <= '9') {
                number();
            } else if (c == '"') {
                // Saved first, because quoted() moves line_ on when the literal contains a line
                // splice.
                const int line = line_;
                ++pos_;
                out.push_back({Token::Kind::string, quoted('"'), line});
            } else if (c == '\'') {
                ++pos_;
                // The contents are not kept, but must be read by the same rules: in '"' the double
                // quote would otherwise open a string and swallow the code after it.
                quoted('\'');
                out.push_back({Token::Kind::other, "'", line_});
            } else if (s_.compare(pos_, 2, "::") == 0) {
                out.push_back({Token::Kind::punct, "::", line_});
                pos_ += 2;
            } else {
                out.push_back({Token::Kind::punct, std::string(1, c), line_});
                ++pos_;
            }
        }
        return out;
    }

private:
    static bool isIdentStart(char c) {
        // Bytes from 0x80 up are parts of UTF-8 sequences, so a name outside ASCII stays in one
        // piece. The cast is needed because a signed char would be negative there.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    }
    static bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

    // Counts the newlines in [from, to), for the places where pos_ jumps ahead instead of walking
    // through the text.
    void countLines(size_t from, size_t to) { line_ += static_cast<int>(std::count(s_.begin() + from, s_.begin() + to, '\n')); }

    // Reads a whole word, then looks at the character directly after it to tell a name from a
    // literal's prefix: L"x" is one string token, L "x" is a name and a string. Raw prefixes need
    // their own path, since quoted() would decode backslashes and stop at the first inner quote.
    void identifierOrPrefixedLiteral(std::vector<Token>& out) {
        const size_t start = pos_;
        while (pos_ < s_.size() && isIdentChar(s_[pos_])) ++pos_;
        const std::string_view word = s_.substr(start, pos_ - start);
        const bool atQuote = pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'');
        static const std::string_view kPrefixes[] = {"u8", "u", "U", "L"};
        static const std::string_view kRawPrefixes[] = {"R", "u8R", "uR", "UR", "LR"};
        if (atQuote && s_[pos_] == '"' &&
            std::find(std::begin(kRawPrefixes), std::end(kRawPrefixes), word) != std::end(kRawPrefixes)) {
            const int line = line_;
            out.push_back({Token::Kind::string, rawString(), line});
            return;
        }
        if (atQuote && std::find(std::begin(kPrefixes), std::end(kPrefixes), word) != std::end(kPrefixes)) {
            const char quote = s_[pos_++];
            const int line = line_;
            std::string text = quoted(quote);
            if (quote == '"') out.push_back({Token::Kind::string, std::move(text), line});
            return;
        }
        out.push_back({Token::Kind::identifier, std::string(word), line_});
    }

    // pp-number, digit separators included, so 1'000 never opens a character literal.
    void number() {
        // A sign belongs to the number only right after an exponent letter, as in 1e-5 or 0x1p+3;
        // in 1+2 the number ends before the plus. No token is pushed, the text is only stepped
        // over.
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (isIdentChar(c) || c == '.') {
                ++pos_;
            } else if ((c == '+' || c == '-') && pos_ > 0 && std::string_view("eEpP").find(s_[pos_ - 1]) != std::string_view::npos) {
                ++pos_;
            } else if (c == '\'' && pos_ + 1 < s_.size() && isIdentChar(s_[pos_ + 1])) {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // After the opening quote; decodes the usual escapes into UTF-8.
    std::string quoted(char quote) {
        std::string out;
        while (pos_ < s_.size()) {
            // pos_ moves on as the character is read, so each return leaves it behind the last
            // character consumed, closing quote included.
            const char c = s_[pos_++];
            if (c == quote) return out;
            if (c == '\n') {  // broken literal: stop at the line's end
                // The newline is already consumed here, so run() will not see it and it has to be
                // counted now.
                ++line_;
                return out;
            }
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ >= s_.size()) break;
            const char e = s_[pos_++];
            switch (e) {
                case 'n': out.push_back('\n'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'a': out.push_back('\a'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'v': out.push_back('\v'); break;
                case '\n': ++line_; break;  // line splice
                case 'x': out.push_back(static_cast<char>(digits(16, 2))); break;
                case 'u': base::appendUtf8(out, static_cast<char32_t>(digits(16, 4))); break;
                case 'U': base::appendUtf8(out, static_cast<char32_t>(digits(16, 8))); break;
                default:
                    if (e >= '0' && e <= '7') {
                        // The digit just consumed is the first of up to three, so it is put back
                        // for digits() to read: \101 gives 1 * 64 + 0 * 8 + 1 = 65, an 'A'.
                        --pos_;
                        out.push_back(static_cast<char>(digits(8, 3)));
                    } else {
                        out.push_back(e);  // \" \' \\ \?
                    }
            }
        }
        return out;
    }

    // Reads at most maxCount digits and leaves the first character that is not one unconsumed;
    // without a digit the result is 0. Eight hex digits fill the 32 bits exactly, so the largest
    // request made here cannot overflow.
    uint32_t digits(int base, int maxCount) {
        uint32_t v = 0;
        for (int k = 0; k < maxCount && pos_ < s_.size(); ++k) {
            const char c = s_[pos_];
            int d = -1;
            if (c >= '0' && c <= '9') d = c - '0';
            if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            if (d < 0 || d >= base) break;
            v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
            ++pos_;
        }
        return v;
    }

    // At the opening quote of R"delim( ... )delim".
    std::string rawString() {
        ++pos_;
        const size_t open = s_.find('(', pos_);
        // C++ allows at most 16 characters before the parenthesis. Anything longer is not a raw
        // string, and the rest of the text is given up, as no end can be found for it.
        if (open == std::string_view::npos || open - pos_ > 16) {
            pos_ = s_.size();
            return {};
        }
        // Only the parenthesis, delimiter and quote together end the literal: R"x(a)"b)x" holds
        // a)"b, because the first )" lacks the x.
        const std::string close = ")" + std::string(s_.substr(pos_, open - pos_)) + "\"";
        const size_t end = s_.find(close, open + 1);
        const size_t stop = end == std::string_view::npos ? s_.size() : end;
        std::string text(s_.substr(open + 1, stop - open - 1));
        const size_t next = end == std::string_view::npos ? s_.size() : end + close.size();
        // Has to run before pos_ moves, since it counts from the old position.
        countLines(pos_, next);
        pos_ = next;
        return text;
    }

    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
};

// The first argument of every AppLocalization::lookup( / ::format( call.
std::vector<KeyUse> keyUses(std::string_view source, const std::string& fileName) {
    const std::vector<Token> t = Tokenizer(source).run();
    std::vector<KeyUse> uses;
    // Looks for four tokens in a row: the class name, "::", lookup or format, and an opening
    // parenthesis. Writing the bound as i + 3 keeps t[i + 3] valid and avoids the wrap of size() -
    // 3 on short inputs.
    for (size_t i = 0; i + 3 < t.size(); ++i) {
        if (t[i].kind != Token::Kind::identifier || t[i].text != "AppLocalization" || t[i + 1].text != "::" ||
            t[i + 2].kind != Token::Kind::identifier || (t[i + 2].text != "lookup" && t[i + 2].text != "format") ||
            t[i + 3].kind != Token::Kind::punct || t[i + 3].text != "(") {
            continue;
        }
        const std::string where = fileName + ":" + std::to_string(t[i].line);
        size_t j = i + 4;
        std::string key;
        bool literal = false;
        // Adjacent literals are joined as the compiler joins them: "全" "%@件" gives the key 全%@件.
        for (; j < t.size() && t[j].kind == Token::Kind::string; ++j) {
            key += t[j].text;
            literal = true;
        }
        // The literal is the full argument only if a comma or closing parenthesis follows. In "接頭"
        // + suffix a plus follows, so the use is recorded with an empty key.
        const bool ends = j < t.size() && t[j].kind == Token::Kind::punct && (t[j].text == "," || t[j].text == ")");
        uses.push_back({literal && ends ? key : std::string(), where});
    }
    return uses;
}

// Looks at the last path component only. Leaving out "tests" also keeps the sample calls in this
// file from being checked against the real table.
bool skippedDirectory(const fs::path& dir) {
    const std::string name = dir.filename().string();
    return name.rfind("build", 0) == 0 || name.rfind('.', 0) == 0 || name == "tests";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LocalizationTableTest, ScannerFindsLiteralFirstArguments) {
    // The sample contains )" itself, so the raw string around it needs a delimiter of its own.
    const std::string source = R"src(
        // AppLocalization::lookup("コメント")
        /* AppLocalization::lookup("ブロック") */
        auto s = "AppLocalization::lookup(\"文字列\")";
        auto r = R"x(AppLocalization::format("生文字列"))x";
        int n = 1'000;
        char q = '"';
        auto a = AppLocalization::lookup("保存");
        auto b = AppLocalization::format( "全" "%@件", n);
        auto c = AppLocalization::lookup("引用\"符\u3042");
        auto d = AppLocalization::lookup(key);
        auto e = AppLocalization::lookup("接頭" + suffix);
        auto f = AppLocalization::format(
            "改行後 %@",
            n);
        auto g = AppLocalization::isJapanese("違う");
    )src";
    const auto uses = keyUses(source, "f.cpp");
    std::vector<std::string> keys;
    for (const auto& u : uses) keys.push_back(u.key);
    // The two empty entries are lookup(key) and "接頭" + suffix. The calls inside comments and
    // strings, and isJapanese, must not appear at all.
    const std::vector<std::string> expected = {"保存", "全%@件", "引用\"符あ", "", "", "改行後 %@"};
    EXPECT_EQ(keys, expected);
    ASSERT_EQ(uses.size(), 6u);
    EXPECT_EQ(uses[0].where, "f.cpp:8");
    EXPECT_EQ(uses[5].where, "f.cpp:13");
}

TEST(LocalizationTableTest, EveryLiteralKeyHasAnEnglishEntry) {
    const fs::path root = ORV_SOURCE_DIR;
    const fs::path tablePath = root / "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj/Localizable.strings";
    const auto table = LocalizedStrings::load(tablePath);
    ASSERT_TRUE(table.has_value()) << "cannot read " << tablePath;

    // The map keeps the keys sorted, so the report does not depend on the order in which folders
    // are walked.
    std::map<std::string, std::vector<std::string>> missing;  // key → places
    std::vector<std::string> nonLiteral;
    size_t files = 0, literalKeys = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    ASSERT_FALSE(ec) << ec.message();
    for (; it != end; it.increment(ec)) {
        ASSERT_FALSE(ec) << ec.message();
        if (it->is_directory(ec)) {
            // Acts only on the entry the iterator stands on, so it must be called before the next
            // increment; the whole subtree is then left out.
            if (skippedDirectory(it->path())) it.disable_recursion_pending();
            continue;
        }
        const auto ext = it->path().extension();
        if (!it->is_regular_file(ec) || (ext != ".h" && ext != ".cpp")) continue;
        ++files;
        // generic_string uses forward slashes on each platform, which the prefix comparison below
        // relies on.
        const std::string rel = fs::relative(it->path(), root).generic_string();
        // The definitions of lookup and format themselves take a variable.
        if (rel.rfind("base/AppLocalization.", 0) == 0) continue;
        for (auto& use : keyUses(readFile(it->path()), rel)) {
            if (use.key.empty()) {
                nonLiteral.push_back(use.where);
            } else {
                ++literalKeys;
                if (!table->contains(use.key)) missing[use.key].push_back(use.where);
            }
        }
    }
    // With a wrong root no file would be found and the check for missing keys would pass on
    // nothing.
    EXPECT_GT(files, 0u);

    std::string report;
    for (const auto& [key, places] : missing) {
        // Each line has the form of a table entry with an empty text, so it can be copied into the
        // table and filled in.
        report += "  \"" + key + "\" = \"\";   // " + places.front();
        if (places.size() > 1) report += " and " + std::to_string(places.size() - 1) + " more";
        report += "\n";
    }
    EXPECT_TRUE(missing.empty()) << missing.size() << " key(s) without an English entry in " << tablePath.string()
                                 << ":\n"
                                 << report;

    // Keys built at run time cannot be checked; list them so a reviewer sees them.
    std::string calls;
    for (const auto& where : nonLiteral) calls += "  " + where + "\n";
    if (!nonLiteral.empty()) std::cout << "Calls whose key is not a literal (not checked):\n" << calls;
    std::cout << files << " files, " << literalKeys << " literal keys checked\n";
}

TEST(LocalizationTableTest, EnglishTextsKeepThePlaceholdersOfTheirKeys) {
    const auto table = LocalizedStrings::load(fs::path(ORV_SOURCE_DIR) /
                                              "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj/Localizable.strings");
    ASSERT_TRUE(table.has_value());
    const auto count = [](std::string_view s) {
        size_t n = 0;
        // Continues two bytes after each hit, the length of the placeholder.
        for (size_t at = s.find("%@"); at != std::string_view::npos; at = s.find("%@", at + 2)) ++n;
        return n;
    };
    for (const auto& [key, value] : *table) {
        // Only the number is compared, so the English text may place them elsewhere in the
        // sentence.
        EXPECT_EQ(count(value), count(key)) << "\"" << key << "\" = \"" << value << "\"";
    }
}

}  // namespace

namespace {

// A key entered twice keeps only its last English text, so an earlier entry
// edited later changes nothing on screen.
TEST(LocalizationTableTest, EveryKeyIsEnteredOnce) {
    // Reads the file line by line instead of loading the table, where a repeated key can no longer
    // be seen.
    std::ifstream in(fs::path(ORV_SOURCE_DIR) /
                     "VeziDova/Resources/VeziDova_VeziDova.resources/en.lproj/Localizable.strings");
    ASSERT_TRUE(in) << "the English string table";
    // Takes a quoted key at the start of a line, followed by an equals sign. A backslash and the
    // character after it are matched as a pair, so an escaped quote does not end the key: "a\"b" =
    // "c" captures a\"b, still in its escaped form.
    const std::regex entry(R"re(^"((?:[^"\\]|\\.)*)"\s*=)re");
    std::map<std::string, std::vector<int>> lines;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) lines[m[1].str()].push_back(number);
    }
    // If nothing matched, the loop below would have nothing to compare and the test would pass
    // without checking.
    ASSERT_FALSE(lines.empty());
    for (const auto& [key, at] : lines) {
        if (at.size() < 2) continue;
        std::string where;
        for (const int n : at) where += " " + std::to_string(n);
        // Records the failure and goes on, so one run lists each repeated key.
        ADD_FAILURE() << "\"" << key << "\" is entered on lines" << where;
    }
}

}  // namespace
