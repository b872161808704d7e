// Gates of a .jo workspace: point lists on a pair of channels, recognised by
// their record shape, typed and named by the record tag in front of them and
// attached to the sample whose keyword segment follows them.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "VeziDova/import/flowjo/JoWorkspace.h"

namespace JoWorkspace {

namespace {

constexpr int64_t kMinPoints = 2;
constexpr int64_t kMaxPoints = 4096;
constexpr double kMaxCoordinate = 1e9;
constexpr int64_t kTagWindow = 512;
constexpr int64_t kMaxTagName = 256;

bool isChannelByte(uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == ' ' || b == '%' ||
           b == '-' || b == '.' || b == '/' || b == '_';
}

bool allLettersOrNumbers(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto [cp, len] = FlowJoText::codePointAt(text, i);
        if (!FlowJoText::isLetterOrNumber(cp)) return false;
        i += len;
    }
    return true;
}

// The points of a record whose count is at c; none when a value is not a
// plausible coordinate or the data ends first.
std::optional<std::vector<std::pair<double, double>>> readPoints(Cursor& c) {
    int64_t count = 0;
    try {
        count = readU32(c);
    } catch (const JoImportError&) {
        return std::nullopt;
    }
    if (count < kMinPoints || count > kMaxPoints) return std::nullopt;
    try {
        need(c, count * 8, "points");
    } catch (const JoImportError&) {
        return std::nullopt;
    }
    std::vector<std::pair<double, double>> pts;
    pts.reserve(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        double v[2];
        for (double& x : v) {
            const auto bits = static_cast<uint32_t>(readU32(c));
            x = static_cast<double>(std::bit_cast<float>(bits));
            if (!std::isfinite(x) || std::fabs(x) >= kMaxCoordinate) return std::nullopt;
        }
        pts.emplace_back(v[0], v[1]);
    }
    return pts;
}

}  // namespace

std::string stripAngleBrackets(std::string_view text) {
    if (!text.empty() && text.front() == '<') text.remove_prefix(1);
    if (!text.empty() && text.back() == '>') text.remove_suffix(1);
    return std::string(text);
}

ChannelSet channelNameSet(const std::vector<JoSample>& samples) {
    ChannelSet set;
    for (const JoSample& s : samples) {
        for (const auto* list : {&s.channels, &s.channelsS}) {
            for (const std::string& name : *list)
                if (!name.empty()) set.insert(stripAngleBrackets(name));
        }
    }
    return set;
}

std::vector<JoGate> readGates(std::string_view data, const ChannelSet& channels) {
    std::vector<JoGate> gates;
    const auto size = static_cast<int64_t>(data.size());
    auto at = [&](int64_t i) { return static_cast<uint8_t>(data[static_cast<size_t>(i)]); };
    int64_t pos = 0;
    while (pos < size) {
        const void* tab = std::memchr(data.data() + pos, '\t', static_cast<size_t>(size - pos));
        if (!tab) break;
        const int64_t i = static_cast<const char*>(tab) - data.data();
        pos = i + 1;
        int64_t a = i;
        while (a > 0 && isChannelByte(at(a - 1))) --a;
        int64_t b = i + 1;
        while (b < size && isChannelByte(at(b))) ++b;
        if (b >= size || at(b) != '\r') continue;
        // Channel-name bytes are ASCII, which decodes to itself.
        std::string xName(data.substr(static_cast<size_t>(a), static_cast<size_t>(i - a)));
        std::string yName(data.substr(static_cast<size_t>(i + 1), static_cast<size_t>(b - i - 1)));
        if (!channels.count(xName) || !channels.count(yName)) continue;
        Cursor c{data, b + 1};
        std::optional<std::vector<std::pair<double, double>>> pts = readPoints(c);
        if (!pts) continue;
        JoGate g;
        g.offset = a;
        std::tie(g.type, g.name) = findRecordTag(data, a);
        g.xName = std::move(xName);
        g.yName = std::move(yName);
        g.pts = std::move(*pts);
        gates.push_back(std::move(g));
        pos = c.pos;
    }
    return gates;
}

std::pair<std::string, std::string> findRecordTag(std::string_view data, int64_t p) {
    p = std::min<int64_t>(p, static_cast<int64_t>(data.size()));
    const int64_t lo = std::max<int64_t>(p - kTagWindow, 0);
    if (p - 6 < lo) return {};
    // nextCr[k - lo]: the first carriage return at or after k and before p.
    std::array<int64_t, kTagWindow + 1> nextCr{};
    int64_t next = -1;
    for (int64_t k = p - 1; k >= lo; --k) {
        if (data[static_cast<size_t>(k)] == '\r') next = k;
        nextCr[static_cast<size_t>(k - lo)] = next;
    }
    // The nearest candidate that counts wins, so look from p downwards.
    for (int64_t t = p - 6; t >= lo; --t) {
        if (data[static_cast<size_t>(t)] != 'T') continue;
        const int64_t cr = nextCr[static_cast<size_t>(t + 5 - lo)];
        if (cr < 0 || cr > t + kMaxTagName) continue;
        const std::string tag = decodeText(data.substr(static_cast<size_t>(t), 4));
        if (tag.empty() || !allLettersOrNumbers(tag)) continue;
        std::string name = decodeText(data.substr(static_cast<size_t>(t + 4), static_cast<size_t>(cr - t - 4)));
        if (name.empty()) continue;
        return {tag, std::move(name)};
    }
    return {};
}

std::map<std::string, std::vector<JoGate>> gatesBySample(const std::vector<JoGate>& gates,
                                                         const std::vector<JoSample>& samples) {
    std::map<std::string, std::vector<JoGate>> bySample;
    if (samples.empty()) return bySample;
    // The first sample in list order whose segment starts at or after a gate
    // is the first whose running maximum of starts reaches it; the running
    // maximum ascends, so a binary search finds it even should a hostile file
    // make segment starts go backwards.
    std::vector<int64_t> reach;
    reach.reserve(samples.size());
    for (const JoSample& s : samples) reach.push_back(reach.empty() ? s.textBegin : std::max(reach.back(), s.textBegin));

    const std::string& firstName = samples.front().name;
    std::vector<JoGate> firstList;
    for (const JoGate& g : gates) {
        const auto k = static_cast<size_t>(std::lower_bound(reach.begin(), reach.end(), g.offset) - reach.begin());
        if (k == samples.size()) continue;
        if (samples[k].name == firstName) {
            firstList.push_back(g);
        } else {
            bySample[samples[k].name].push_back(g);
        }
    }
    if (firstList.empty()) return bySample;

    size_t keep = firstList.size();
    if (samples.size() > 1) {
        std::map<size_t, size_t> frequency;  // gate count → samples with that count
        for (size_t j = 1; j < samples.size(); ++j) {
            auto it = bySample.find(samples[j].name);
            ++frequency[it == bySample.end() ? 0 : it->second.size()];
        }
        size_t best = 0, bestSamples = 0;
        for (const auto& [count, n] : frequency) {
            if (n > bestSamples) {  // ascending counts: ties keep the smaller
                best = count;
                bestSamples = n;
            }
        }
        keep = best;
    }
    if (keep >= 1 && firstList.size() >= keep)
        firstList.erase(firstList.begin(), firstList.end() - static_cast<std::ptrdiff_t>(keep));
    bySample[firstName] = std::move(firstList);
    return bySample;
}

}  // namespace JoWorkspace
