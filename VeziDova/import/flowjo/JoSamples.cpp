// Samples of a .jo workspace: each sample keeps a copy of its FCS file's
// keyword segment, found by searching for the keyword "$BYTEORD" that every
// FCS file carries.

#include <array>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "base/Utf.h"

namespace JoWorkspace {

namespace {

constexpr std::string_view kByteOrd = "$BYTEORD";
constexpr int64_t kMaxOccurrences = 100000;
constexpr int64_t kMinSegment = 33;

bool isPrintable(uint8_t b) { return (b >= 32 && b <= 126) || b >= 128; }
bool isAsciiAlnum(uint8_t b) { return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

std::vector<std::string_view> splitAt(std::string_view text, std::string_view delimiter) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (true) {
        const size_t at = text.find(delimiter, from);
        if (at == std::string_view::npos) break;
        pieces.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

std::map<std::string, std::string> pairsFrom(const std::vector<std::string_view>& pieces, size_t first) {
    std::map<std::string, std::string> map;
    for (size_t k = first; k + 1 < pieces.size(); k += 2)
        map.insert_or_assign(std::string(pieces[k]), std::string(pieces[k + 1]));
    return map;
}

// 1 when the pairs from the second piece on have "$BYTEORD" as a keyword,
// else 2 when those from the third piece on have it, else none. Read without
// splitting: a rejected segment may be the whole file.
std::optional<size_t> pairingWithByteOrder(std::string_view text, std::string_view delimiter) {
    bool fromSecond = false, fromThird = false;
    size_t from = 0;
    for (size_t k = 0;; ++k) {
        const size_t at = text.find(delimiter, from);
        if (at == std::string_view::npos) break;  // the last piece is no keyword
        if (k >= 1 && text.substr(from, at - from) == kByteOrd) (k % 2 == 1 ? fromSecond : fromThird) = true;
        from = at + delimiter.size();
    }
    if (fromSecond) return 1;
    if (fromThird) return 2;
    return std::nullopt;
}

std::string keywordOr(const std::map<std::string, std::string>& keywords, const std::string& key) {
    auto it = keywords.find(key);
    return it == keywords.end() ? std::string() : it->second;
}

// A segment whose bounds were worked out before and rejected. An occurrence
// with the same delimiter inside those bounds has the same bounds, and so the
// same verdict: a run full of rejected "$BYTEORD" texts is read once, not once
// per occurrence.
struct Rejected {
    bool valid = false;
    int64_t begin = 0;
    int64_t end = 0;
};

}  // namespace

std::vector<JoSample> readSamples(std::string_view data) {
    std::vector<JoSample> samples;
    std::array<Rejected, 256> rejected{};
    const auto size = static_cast<int64_t>(data.size());
    auto at = [&](int64_t i) { return static_cast<uint8_t>(data[static_cast<size_t>(i)]); };

    int64_t searchPos = 0;
    int64_t occurrences = 0;
    while (true) {
        const size_t found = data.find(kByteOrd, static_cast<size_t>(searchPos));
        if (found == std::string_view::npos) break;
        if (++occurrences > kMaxOccurrences) break;
        const auto m = static_cast<int64_t>(found);
        searchPos = m + 8;
        if (m == 0) continue;
        const uint8_t d = at(m - 1);
        if (d == 0 || isAsciiAlnum(d)) continue;
        Rejected& known = rejected[d];
        if (known.valid && known.begin <= m - 1 && m + 8 <= known.end) continue;

        auto skips = [&](int64_t i) { return at(i) == d || isPrintable(at(i)); };
        int64_t begin = m - 2;
        while (begin >= 0 && skips(begin)) --begin;
        ++begin;
        int64_t end = m + 8;
        while (end < size && skips(end)) ++end;
        known = {true, begin, end};
        if (end - begin < kMinSegment) continue;

        const size_t first = data.find(static_cast<char>(d), static_cast<size_t>(begin));
        const int64_t start = first == std::string_view::npos || static_cast<int64_t>(first) > end
                                  ? end
                                  : static_cast<int64_t>(first);
        const std::string text = decodeText(data.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        std::string delimiter;
        base::appendUtf8(delimiter, d);
        const std::optional<size_t> pairing = pairingWithByteOrder(text, delimiter);
        if (!pairing) continue;
        std::map<std::string, std::string> keywords = pairsFrom(splitAt(text, delimiter), *pairing);

        JoSample s;
        const std::optional<int64_t> par = FlowJoText::parseInteger(keywordOr(keywords, "$PAR"));
        if (par && *par >= 1 && *par <= 4095) {
            for (int64_t i = 1; i <= *par; ++i) {
                const std::string p = "$P" + std::to_string(i);
                s.channels.push_back(keywordOr(keywords, p + "N"));
                s.channelsS.push_back(keywordOr(keywords, p + "S"));
            }
        }
        s.name = keywordOr(keywords, "$FIL");
        if (s.name.empty()) s.name = keywordOr(keywords, "$SRC");
        if (s.name.empty()) s.name = "Sample " + std::to_string(samples.size() + 1);
        s.keywords = std::move(keywords);
        s.textBegin = start;
        s.textEnd = end;
        samples.push_back(std::move(s));
        known.valid = false;
        searchPos = end;
    }
    return samples;
}

}  // namespace JoWorkspace
