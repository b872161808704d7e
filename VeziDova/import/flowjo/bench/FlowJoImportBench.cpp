// The FlowJo import at the sizes of large real workspaces, each beside a
// reference measured in the same run:
//
//   WspConvert       a 70 MB .wsp (384 samples × 60 populations of every gate
//                    kind, biexponential scales) on 8 threads, against an expat
//                    parse of the same bytes with empty handlers. Targets:
//                    "ratio" ≤ 4, and "heapOverInput" (the heap's peak above
//                    what it held before, in units of the input size) ≤ 4.
//   UnclosedTags     a 1 MiB layout text full of unclosed tags against a plain
//                    1 MiB text. Target: "ratio" ≤ 4.
//   JoConvert        a 32 MB .jo (384 samples, 4,000 gates, 20 pages) against a
//                    memcpy of its bytes. Target: "MBps" ≥ 150.
//   JoHostile/N      four twins of that file of the same size built to make a
//                    careless scan quadratic: N = 0 rejected "$BYTEORD" texts in
//                    one run, 1 two-entry maps whose objects reach the end,
//                    2 many objects times many sample-name lines, 3 many record
//                    tags in one object. Target: "ratio" to the benign file ≤ 4.

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

#include "VeziDova/import/flowjo/JoWorkspace.h"
#include "VeziDova/import/flowjo/WspConverter.h"
#include "VeziDova/import/flowjo/tests/FlowJoFixtures.h"
#include "base/Dispatch.h"
#include "testsupport/MemcpyReference.h"

// ---- heap meter: every allocation of the process, peak included -----------------

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};

void heapChange(int64_t delta) {
    const int64_t now = gHeapNow.fetch_add(delta, std::memory_order_relaxed) + delta;
    int64_t peak = gHeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
int64_t usable(void* p) { return p ? static_cast<int64_t>(malloc_usable_size(p)) : 0; }
}  // namespace

extern "C" {
void* malloc(size_t n) {
    void* p = __libc_malloc(n);
    heapChange(usable(p));
    return p;
}
void free(void* p) {
    heapChange(-usable(p));
    __libc_free(p);
}
void* calloc(size_t a, size_t b) {
    void* p = __libc_calloc(a, b);
    heapChange(usable(p));
    return p;
}
void* realloc(void* p, size_t n) {
    const int64_t before = usable(p);
    void* q = __libc_realloc(p, n);
    if (q || n == 0) heapChange(usable(q) - before);
    return q;
}
void* memalign(size_t a, size_t n) {
    void* p = __libc_memalign(a, n);
    heapChange(usable(p));
    return p;
}
void* aligned_alloc(size_t a, size_t n) { return memalign(a, n); }
int posix_memalign(void** out, size_t a, size_t n) {
    *out = memalign(a, n);
    return *out || n == 0 ? 0 : ENOMEM;
}
}
constexpr bool kHeapMeter = true;
#else
namespace {
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};
}  // namespace
constexpr bool kHeapMeter = false;
#endif

namespace {

using namespace FlowJoFixtures;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// ---- the .wsp ---------------------------------------------------------------------

constexpr int kSamples = 384;
constexpr int kChannels = 24;

std::string channelName(int j) {
    if (j == 0) return "FSC-A";
    if (j == 1) return "SSC-A";
    if (j == 2) return "FSC-H";
    return "FL" + std::to_string(j - 2) + (j % 4 == 3 ? "-H" : "-A");
}

std::string biexTransforms() {
    std::string s = "<Transformations>";
    for (int j = 3; j < kChannels; ++j)
        s += "<transforms:biex transforms:pos=\"4.4\" transforms:neg=\"0.5\" transforms:width=\"-" +
             std::to_string(10 + j) + "\" transforms:length=\"256\" transforms:maxRange=\"262144\">"
             "<data-type:parameter data-type:name=\"" + channelName(j) + "\"/></transforms:biex>";
    for (int j = 0; j < 3; ++j)
        s += "<transforms:linear transforms:minRange=\"0\" transforms:maxRange=\"262144\"><data-type:parameter "
             "data-type:name=\"" + channelName(j) + "\"/></transforms:linear>";
    return s + "</Transformations>";
}

std::string sampleKeywords(int i) {
    std::vector<std::pair<std::string, std::string>> kv = {{"$FIL", "s" + std::to_string(i) + ".fcs"},
                                                           {"$TOT", "100000"}, {"$PAR", std::to_string(kChannels)}};
    for (int j = 0; j < kChannels; ++j) {
        const std::string p = "$P" + std::to_string(j + 1);
        kv.emplace_back(p + "N", channelName(j));
        kv.emplace_back(p + "S", "Marker " + std::to_string(j));
        kv.emplace_back(p + "R", "262144");
        kv.emplace_back(p + "E", "0,0");
    }
    return keywords(kv);
}

std::string gateOfKind(int kind, int i, int k, std::mt19937& rng) {
    const std::string x = channelName(3 + (k % 10) * 2), y = channelName(4 + (k % 10) * 2);
    std::uniform_real_distribution<double> u(100, 100000);
    switch (kind) {
        case 0: {
            std::vector<std::pair<double, double>> pts;
            for (int v = 0; v < 72; ++v) pts.emplace_back(u(rng), u(rng));
            return polygonGate(x, y, pts);
        }
        case 1:
            return rectangleGate(x, u(rng), u(rng), y, u(rng), u(rng));
        case 2:
            return rectangleGate(channelName(0), u(rng), u(rng));
        case 3: {
            std::string s = "<gating:EllipsoidGate>" + dims({x, y}) + "<gating:foci>" + vertex(80 + i % 7, 90) +
                            vertex(120, 140) + "</gating:foci><gating:edge>";
            for (const auto& [px, py] : {std::pair{60.0, 100.0}, {140.0, 130.0}, {90.0, 70.0}, {110.0, 160.0}})
                s += vertex(px + k % 5, py);
            return s + "</gating:edge></gating:EllipsoidGate>";
        }
        default:
            return quadrantGate(x, u(rng), y, u(rng), k % 2 == 0, k % 3 == 0);
    }
}

const std::string& bigWsp() {
    static const std::string text = [] {
        std::mt19937 rng(7);
        std::string body = biexTransforms() + "<SampleList>";
        for (int i = 0; i < kSamples; ++i) {
            std::string pops;
            int k = 0;
            for (int top = 0; top < 12; ++top) {
                std::string children;
                for (int c = 0; c < 4; ++c, ++k)
                    children += population("P" + std::to_string(top) + "_" + std::to_string(c),
                                           gateOfKind(k % 5, i, k, rng), "", attr("count", std::to_string(1000 + k)));
                pops += population("Top" + std::to_string(top), gateOfKind(top % 5, i, ++k, rng), children);
            }
            body += sample(std::to_string(i + 1), "file:/data/run%201/s" + std::to_string(i) + ".fcs",
                           sampleKeywords(i), pops);
        }
        body += "</SampleList><Groups><GroupNode name=\"All\"><Group><SampleRefs>";
        for (int i = 0; i < kSamples; i += 2) body += "<SampleRef sampleID=\"" + std::to_string(i + 1) + "\"/>";
        body += "</SampleRefs></Group></GroupNode></Groups><LayoutEditor>";
        for (int l = 0; l < 10; ++l) {
            body += "<Layout name=\"Page " + std::to_string(l) + "\"><PrintLayout width=\"595\" height=\"842\"/>";
            for (int c = 0; c < 12; ++c)
                body += "<ChartData x=\"" + std::to_string(10 + c * 40) + "\" y=\"40\"><DataLayer sampleID=\"" +
                        std::to_string(1 + (l * 12 + c) % kSamples) +
                        "\" path=\"Top1\"/><Graph type=\"Pseudocolor\"><Axis dimension=\"x\" name=\"FL1-A\"/>"
                        "<Axis dimension=\"y\" name=\"FL2-A\"/></Graph></ChartData>";
            body += "<StyledText x=\"20\" y=\"700\"><Content>&amp;lt;b&amp;gt;Page " + std::to_string(l) +
                    "&amp;lt;/b&amp;gt;</Content></StyledText></Layout>";
        }
        return workspace(body + "</LayoutEditor>");
    }();
    return text;
}

void XMLCALL noStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL noEnd(void*, const XML_Char*) {}
void XMLCALL noText(void*, const XML_Char*, int) {}

void expatEmptyParse(const std::string& text) {
    XML_Parser p = XML_ParserCreate("UTF-8");
    XML_SetElementHandler(p, noStart, noEnd);
    XML_SetCharacterDataHandler(p, noText);
    XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE);
    XML_ParserFree(p);
}

void BM_WspConvert(benchmark::State& state) {
    const std::string& wsp = bigWsp();
    base::setWorkerCountForTesting(8);
    double expat = 0, convert = 0;
    int64_t extra = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        expatEmptyParse(wsp);
        const auto t1 = Clock::now();
        const int64_t before = gHeapNow.load();
        gHeapPeak.store(before);
        {
            std::string json = WspConverter::convert(wsp);
            benchmark::DoNotOptimize(json.data());
        }
        extra = std::max(extra, gHeapPeak.load() - before);
        const auto t2 = Clock::now();
        expat += seconds(t0, t1);
        convert += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    base::setWorkerCountForTesting(0);
    const auto n = static_cast<double>(state.iterations());
    state.counters["inputMB"] = static_cast<double>(wsp.size()) / 1e6;
    state.counters["expatSeconds"] = expat / n;
    state.counters["convertSeconds"] = convert / n;
    state.counters["ratio"] = convert / expat;
    if (kHeapMeter) state.counters["heapOverInput"] = static_cast<double>(extra) / static_cast<double>(wsp.size());
}
BENCHMARK(BM_WspConvert)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- layout texts -------------------------------------------------------------------

std::unique_ptr<WXDocument> styledText(const std::string& content) {
    std::string escaped;
    for (char c : content) escaped += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return WXDocument::parse("<StyledText x=\"1\" y=\"1\"><Content>" + escaped + "</Content></StyledText>");
}

void BM_UnclosedTags(benchmark::State& state) {
    constexpr size_t kSize = size_t{1} << 20;
    std::string unclosed, plain;
    while (unclosed.size() < kSize) unclosed += "<input value=\"%3Cx <font size=2 <b <i ";
    while (plain.size() < kSize) plain += "Lymphocytes of the second tube, gated on CD3 and CD4. ";
    const auto hostile = styledText(unclosed);
    const auto reference = styledText(plain);
    double tPlain = 0, tHostile = 0;
    for (auto _ : state) {
        WspConverter::LayoutTextState a, b;
        int64_t counter = 0;
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(WspConverter::convertStyledText(*reference->root(), a, counter));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(WspConverter::convertStyledText(*hostile->root(), b, counter));
        const auto t2 = Clock::now();
        tPlain += seconds(t0, t1);
        tHostile += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    state.counters["plainSeconds"] = tPlain / static_cast<double>(state.iterations());
    state.counters["ratio"] = tHostile / tPlain;
}
BENCHMARK(BM_UnclosedTags)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- the .jo ------------------------------------------------------------------------

constexpr size_t kJoSize = size_t{32} << 20;

// Binary filler such as a file is mostly made of.
void filler(JoBuilder& b, size_t n, uint64_t& state) {
    for (size_t k = 0; k < n; ++k) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b.u8(static_cast<uint8_t>(state));
    }
}

std::vector<std::pair<std::string, std::string>> joKeywords(int i) {
    std::vector<std::pair<std::string, std::string>> kv = {
        {"$BYTEORD", "4,3,2,1"}, {"$DATATYPE", "I"}, {"$PAR", "16"}, {"$TOT", "50000"}, {"$FIL", "tube" + std::to_string(i) + ".fcs"}};
    for (int j = 0; j < 16; ++j) {
        const std::string p = "$P" + std::to_string(j + 1);
        kv.emplace_back(p + "N", j == 0 ? "FSC-A" : j == 1 ? "SSC-A" : "FL" + std::to_string(j - 1) + "-A");
        kv.emplace_back(p + "S", "Stain " + std::to_string(j));
        kv.emplace_back(p + "E", j < 2 ? "0,0" : "4,1");
        kv.emplace_back(p + "R", "1024");
        kv.emplace_back(p + "B", "16");
    }
    return kv;
}

const std::string& benignJo() {
    static const std::string bytes = [] {
        JoBuilder b;
        uint64_t rng = 88172645463325252ull;
        std::mt19937 mt(3);
        std::uniform_real_distribution<float> u(1, 1000);
        const size_t chunk = kJoSize / (kSamples + 1);
        int gates = 0, pages = 0;
        for (int i = 0; i < kSamples; ++i) {
            filler(b, chunk - 2500, rng);
            const int count = i < 4000 % kSamples ? 11 : 10;
            for (int g = 0; g < count && gates < 4000; ++g, ++gates) {
                std::vector<std::pair<float, float>> pts;
                for (int v = 0; v < 24; ++v) pts.emplace_back(u(mt), u(mt));
                b.gate(g % 3 == 0 ? "Tpy4" : "Tply", "Gate " + std::to_string(g), "FL1-A", "FL2-A", pts);
            }
            b.segment(joKeywords(i));
            if (i % 19 == 18 && pages < 20) {
                std::vector<JoObject> objects;
                for (int o = 0; o < 12; ++o)
                    objects.push_back({.sample = "tube" + std::to_string(i - o % 5) + ".fcs", .population = "Gate 0/Gate 1",
                                       .x = static_cast<int16_t>(20 + (o % 4) * 130), .y = static_cast<int16_t>(20 + (o / 4) * 130),
                                       .w = 120, .h = 120, .xChan = "FL1-A", .yChan = "FL2-A", .pseudo = o % 2 == 0});
                objects.push_back({.text = true, .x = 20, .y = 500, .w = 200, .h = 20, .body = "Page " + std::to_string(pages)});
                joPage(b, objects, "Layout " + std::to_string(pages++));
            }
        }
        filler(b, kJoSize - std::min(kJoSize, b.bytes.size()), rng);
        return b.bytes;
    }();
    return bytes;
}

void BM_JoConvert(benchmark::State& state) {
    const std::string& jo = benignJo();
    double copy = 0, convert = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        copyIntoFreshMemory(jo);
        const auto t1 = Clock::now();
        std::string json = JoWorkspace::convert(jo);
        benchmark::DoNotOptimize(json.data());
        const auto t2 = Clock::now();
        copy += seconds(t0, t1);
        convert += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    const double bytes = static_cast<double>(jo.size()) * static_cast<double>(state.iterations());
    state.counters["MBps"] = bytes / convert / 1e6;
    state.counters["memcpyMBps"] = bytes / copy / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JoConvert)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

std::string hostileJo(int kind) {
    JoBuilder b;
    uint64_t rng = 2463534242ull;
    b.segment(joKeywords(0));  // one sample, so that the conversion runs every scan
    switch (kind) {
        case 0:  // rejected "$BYTEORD" texts in one printable run
            b.u8(0);
            while (b.bytes.size() < kJoSize) b.raw("/$BYTEORDx");
            break;
        case 1:  // two-entry maps whose second object lies far beyond the map
            while (b.bytes.size() < kJoSize) {
                b.zeros(4);
                b.raw("tube0.fcs\r");
                filler(b, 3000, rng);
                b.zeros(2).raw("0\t0x000000\tAnnotation Item 1\r").raw("16000000\t0xF42400\tAnnotation Item 2\r");
            }
            break;
        case 2: {  // name lines times object entries
            const size_t lines = (kJoSize / 2) / 10;
            for (size_t k = 0; k < lines; ++k) b.raw("tube0.fcs\r");
            b.zeros(2);
            for (int e = 0; b.bytes.size() < kJoSize; e += 7) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%06X", e);
                b.raw(std::to_string(e)).u8('\t').raw("0x").raw(hex).raw("\tAnnotation Item\r");
            }
            break;
        }
        default: {  // record tags in one object, each behind a line (frames empty, so no item is written)
            b.zeros(4);
            const int64_t base = b.pos();
            b.raw("tube0.fcs\r");
            while (b.bytes.size() < kJoSize - 100) {
                b.raw("T2dgPop\r").rect(0, 0, 0, 10).pascal("FL1-A");
                filler(b, 40, rng);
                b.u8('\r');
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "%06X", 0);
            b.zeros(2).raw("0\t0x").raw(hex).raw("\tAnnotation Item 1\r");
            benchmark::DoNotOptimize(base);
            break;
        }
    }
    return b.bytes;
}

void BM_JoHostile(benchmark::State& state) {
    const std::string& benign = benignJo();
    const std::string hostile = hostileJo(static_cast<int>(state.range(0)));
    double tBenign = 0, tHostile = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(JoWorkspace::convert(benign).size());
        const auto t1 = Clock::now();
        try {
            benchmark::DoNotOptimize(JoWorkspace::convert(hostile).size());
        } catch (const JoImportError&) {
        }
        const auto t2 = Clock::now();
        tBenign += seconds(t0, t1);
        tHostile += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
    }
    state.counters["hostileMB"] = static_cast<double>(hostile.size()) / 1e6;
    state.counters["ratio"] = tHostile / tBenign;
}
BENCHMARK(BM_JoHostile)->DenseRange(0, 3)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
