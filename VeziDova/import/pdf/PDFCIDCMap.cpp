#include "VeziDova/import/pdf/PDFCIDCMap.h"

#include "VeziDova/import/pdf/PDFCharacterCollection.h"
#include "base/FileIO.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <string>

namespace {

// Predefined CMap files are a few hundred kilobytes; a larger file is not one.
constexpr uint64_t kMaxCMapFileBytes = 16 << 20;
// A usecmap chain longer than this is a loop.
constexpr int kMaxUseDepth = 4;
// Entries one CMap may hold; Adobe's largest hold a few thousand.
constexpr size_t kMaxRanges = 1 << 20;

constexpr std::string_view kCollectionFolders[] = {"Adobe-Japan1", "Adobe-GB1", "Adobe-CNS1", "Adobe-Korea1",
                                                   "Adobe-KR",     "Adobe-Japan2"};

struct Token {
    enum class Kind { hex, number, name, word } kind;
    std::string_view text;
};

// The tokens of a CMap's text: <hex>, numbers, /names and other words;
// comments, strings, dictionaries and arrays are passed over as words.
class Tokens {
public:
    explicit Tokens(std::string_view text) : t_(text) {}
    std::optional<Token> next() {
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '%') {
                while (i_ < t_.size() && t_[i_] != '\n' && t_[i_] != '\r') ++i_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') {
                ++i_;
            } else {
                break;
            }
        }
        if (i_ >= t_.size()) return std::nullopt;
        const size_t start = i_;
        const char c = t_[i_];
        if (c == '<' && i_ + 1 < t_.size() && t_[i_ + 1] != '<') {
            const size_t end = t_.find('>', i_);
            i_ = end == std::string_view::npos ? t_.size() : end + 1;
            return Token{Token::Kind::hex, t_.substr(start + 1, (end == std::string_view::npos ? t_.size() : end) - start - 1)};
        }
        if (c == '/') ++i_;
        while (i_ < t_.size() && !isDelimiter(t_[i_])) ++i_;
        if (i_ == start + (c == '/' ? 1 : 0)) ++i_;  // a lone delimiter is a word of its own
        const std::string_view word = t_.substr(start, i_ - start);
        if (c == '/') return Token{Token::Kind::name, word.substr(1)};
        if (std::all_of(word.begin(), word.end(), [](char d) { return d >= '0' && d <= '9'; }))
            return Token{Token::Kind::number, word};
        return Token{Token::Kind::word, word};
    }

private:
    static bool isDelimiter(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == '<' || c == '>' ||
               c == '[' || c == ']' || c == '(' || c == ')' || c == '/' || c == '%' || c == '{' || c == '}';
    }
    std::string_view t_;
    size_t i_ = 0;
};

// A code of one or two bytes and its byte length; none for anything else.
std::optional<std::pair<uint32_t, int>> codeOf(const Token& t) {
    if (t.kind != Token::Kind::hex) return std::nullopt;
    std::string digits;
    for (const char c : t.text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits.push_back(c);
    if (digits.empty() || digits.size() > 4 || digits.size() % 2 != 0) return std::nullopt;
    uint32_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return std::nullopt;
    return std::pair{v, int(digits.size() / 2)};
}

std::optional<uint32_t> cidOf(const Token& t) {
    if (t.kind != Token::Kind::number || t.text.size() > 9) return std::nullopt;
    uint32_t v = 0;
    std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
    return v;
}

thread_local int useDepth = 0;

// A predefined CMap's name is a file name in the collections' folders: only
// letters, digits and -._, never a path.
bool safeName(std::string_view name) {
    return !name.empty() && name.size() < 128 && name[0] != '.' &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
           });
}

}  // namespace

PDFCIDCMap parsePDFCIDCMap(std::string_view text, PDFCMapLoader loader) {
    PDFCIDCMap out;
    Tokens tokens(text);
    std::optional<Token> previous;
    enum class Section { none, codespace, cidrange, cidchar } section = Section::none;
    std::vector<Token> pending;
    while (auto t = tokens.next()) {
        if (t->kind == Token::Kind::word) {
            const std::string_view w = t->text;
            if (w == "begincodespacerange") section = Section::codespace;
            else if (w == "begincidrange") section = Section::cidrange;
            else if (w == "begincidchar") section = Section::cidchar;
            else if (w.starts_with("end")) section = Section::none;
            else if (w == "usecmap" && previous && previous->kind == Token::Kind::name && loader &&
                     useDepth < kMaxUseDepth) {
                ++useDepth;
                const auto parent = loader(previous->text);
                --useDepth;
                if (parent) {
                    // The parent's entries come first, so this CMap's own win.
                    out.ranges.insert(out.ranges.begin(), parent->ranges.begin(), parent->ranges.end());
                    out.oneByteCodes = out.oneByteCodes || parent->oneByteCodes;
                    out.twoByteCodes = out.twoByteCodes || parent->twoByteCodes;
                }
            }
            pending.clear();
            previous = t;
            continue;
        }
        if (previous && previous->kind == Token::Kind::name && previous->text == "WMode" &&
            t->kind == Token::Kind::number)
            out.vertical = t->text == "1";
        previous = t;
        if (section == Section::none) continue;
        pending.push_back(*t);
        const size_t need = section == Section::cidrange ? 3 : 2;
        if (pending.size() < need) continue;
        if (out.ranges.size() < kMaxRanges) {
            if (section == Section::codespace) {
                const auto lo = codeOf(pending[0]), hi = codeOf(pending[1]);
                if (lo && hi && lo->second == hi->second) (lo->second == 1 ? out.oneByteCodes : out.twoByteCodes) = true;
            } else if (section == Section::cidrange) {
                const auto lo = codeOf(pending[0]), hi = codeOf(pending[1]);
                const auto cid = cidOf(pending[2]);
                if (lo && hi && cid && lo->second == hi->second && lo->first <= hi->first)
                    out.ranges.push_back({lo->first, hi->first, *cid, lo->second});
            } else {
                const auto code = codeOf(pending[0]);
                const auto cid = cidOf(pending[1]);
                if (code && cid) out.ranges.push_back({code->first, code->first, *cid, code->second});
            }
        }
        pending.clear();
    }
    return out;
}

std::shared_ptr<const PDFCIDCMap> pdfPredefinedCIDCMap(std::string_view name) {
    if (!safeName(name)) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const PDFCIDCMap>, std::less<>> cmaps;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (const auto it = cmaps.find(name); it != cmaps.end()) return it->second;
    }
    std::shared_ptr<const PDFCIDCMap> cmap;
    for (const std::string_view folder : kCollectionFolders) {
        const auto text = base::readFile(kPDFCMapFolder / folder / std::string(name), kMaxCMapFileBytes);
        if (!text) continue;
        PDFCIDCMap parsed = parsePDFCIDCMap(*text, &pdfPredefinedCIDCMap);
        if (!parsed.ranges.empty()) cmap = std::make_shared<const PDFCIDCMap>(std::move(parsed));
        break;
    }
    std::lock_guard<std::mutex> guard(lock);
    return cmaps.try_emplace(std::string(name), std::move(cmap)).first->second;
}
