// study-bench [--full] [--files N] [--events N] [--axes linear|log|biex|default] [--threads N] [--runs N] [--keep DIR]
// The statistics table at the scale of a study, against what the work must
// at least cost, measured in one run on the same files.
//
// It writes a study with the program's own FCS writer into a temporary
// folder: N FCS 3.1 files (float data, 12 channels, events drawn from a fixed
// seed, so every run sees the same bytes) and a workspace in which every
// sample carries the same three-gate chain: a rectangle on channels 0 and 1,
// a polygon on 2 and 3 inside it and a range on 4 inside that, every channel
// shown on the scale --axes names (linear unless told; "default" stores no
// scale, so that each channel is shown on its default one: scatter linear,
// the fluorescence channels of the polygon and the range logarithmic): on a
// log or biexponential scale the polygon is tested in display space, its
// edges straight there and curved in data space. Then, each in a child process of
// its own so that its peak memory is its own:
//
//   read floor   reads every file's bytes into one reused buffer, nothing more;
//   cat          the system's cat of the files (its output thrown away), the
//                floor the speed target is set against: it reads them through
//                a 128 KiB buffer, whose copy stays in the processor's cache, a
//                floor several times lower. The real program, not a child of
//                this bench: a child starts by binding the bench's shared
//                libraries, which took 9 ms here, longer than cat's own start
//                by eight. Without a cat on the PATH, the child reading as cat
//                does stands in, and says so;
//   reference    the plain single-threaded program a person would write: it
//                reads each file, finds DATA from the HEADER and TEXT by its
//                own few lines (not the program's reader), decodes the five
//                gated channels and counts the chain with its own tests, the
//                polygon's scale (log10, or the biexponential table built
//                and searched as its definition says) written out here too;
//   statstable   the statstable tool on the workspace (count), as a user runs it;
//   workspace    the program opening the workspace as the shell does, gate
//                tree with its counts and both window renders included
//                (orvanta --dump OUT --ridu WORKSPACE FOLDER);
//   one-worker   a gated density build of the first sample with the pool set
//                to one worker, repeated: its processor time over wall time
//                says whether waiting threads burn processors.
//
// For each it prints wall time, processor time (user + kernel), the kernel's
// share and the peak resident memory, the peak also over the raw events'
// bytes. --runs N runs the children N times, taking turns, and prints the
// median of each figure: on a machine under other load single runs scatter.
// The reference's counts are compared with the table's; a difference fails
// the run (exit 1). The study is deleted at the end unless --keep names a
// folder to leave it in; a folder that holds a study of the same size from
// an earlier --keep is used as it is.
//
// Sizes: the default is a quick study of 4 files of 200,000 events; --full
// (or ORV_STUDY=full in the environment) is 24 files of 1,000,000 events,
// 1.15 GB on disk. --files and --events set either size directly (8 files of
// 4,000,000 events are 1.6 GB). --threads N passes the thread count on to
// statstable. The last lines say whether statstable met its targets: at most
// 1.5 times the read floor's wall time and 1.5 times a warm cat's, the
// reference's counts, and a peak of at most half the raw events.
//
// The files are read back from the page cache right after writing them, so
// the read floor is the cost of copying bytes out of memory, not of a disk.
// Nothing here runs under CTest: its figures depend on the machine and its load.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/gating/GatesSnapshotSync.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/plot/MetalDensityComputeDensity.h"
#include "base/CommandLine.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/SystemFacts.h"
#include "tools/ModelSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kChannels = 12;
constexpr double kRange = 262144;

// ---------------------------------------------------------------------------
// The study

// A fixed stream of numbers per (file, event, channel), so that files differ
// from each other and every run writes the same bytes.
uint64_t mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double unit(uint64_t file, int64_t event, size_t channel) {
    const uint64_t h = mix((file << 40) ^ (static_cast<uint64_t>(event) << 4) ^ channel);
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Two populations per channel, so that the gates cut through dense regions
// as they do on real data: values below 2^17 more often than above.
double eventValue(uint64_t file, int64_t event, size_t channel) {
    const double u = unit(file, event, channel);
    const double v = unit(file, event, channel + 64);
    return u < 0.6 ? v * 120000 : 60000 + v * 200000;
}

std::string channelName(int j) {
    static const char* const names[kChannels] = {"FSC-A", "SSC-A", "FL1-A", "FL2-A", "FL3-A", "FL4-A",
                                                 "FL5-A", "FL6-A", "FL7-A", "FL8-A", "FL9-A", "FL10-A"};
    return names[j];
}

// byDefault: no scale stored; every channel on its default scale.
enum class Axes { linear, log, biex, byDefault };

std::optional<Axes> axesNamed(std::string_view name) {
    if (name == "linear") return Axes::linear;
    if (name == "log") return Axes::log;
    if (name == "biex") return Axes::biex;
    if (name == "default") return Axes::byDefault;
    return std::nullopt;
}

const char* axesName(Axes a) {
    return a == Axes::linear ? "linear" : a == Axes::log ? "log" : a == Axes::biex ? "biex" : "default";
}

// ---------------------------------------------------------------------------
// The scales, as the reference applies them: data value to axis fraction,
// each written from its definition (channel maximum 262144, no parameters).

// log10(max(v, 1)) over log10 of the maximum; 1 is the scale's low end.
double logFraction(double v) { return (std::log10(std::max(v, 1.0)) - std::log10(1.0)) / (std::log10(kRange) - std::log10(1.0)); }

// The biexponential table of 4096 channels over the maximum, with the
// default decades log10(maximum) - 1, no extra negative decades and the
// width basis -1000, searched by bisection and read by linear interpolation.
class BiexScale {
public:
    BiexScale() {
        constexpr double kChannels = 4096, kLn10 = 2.302585092994046;
        const double pos = std::max(std::min(std::log10(kRange) - 1, 7.0), 1.0), neg = 0, widthBasis = -1000;
        double w = std::log10(-widthBasis);
        if (w < 0.5 || w > 3) w = 0.5;
        double posD = pos - w / 2;
        const double negD = std::max(neg, 0.0) + w / 2;
        const auto zero = static_cast<int64_t>(
            std::min(std::floor(kChannels / 2), std::floor(kChannels * negD / (negD + posD))));
        if (zero > 0) posD = kChannels * negD / static_cast<double>(zero);
        const double W = w / (2 * posD);
        const double P = kLn10 * posD;
        const double minimum = kRange / std::exp(P);
        const double Q = solve(P, W);
        const auto n = static_cast<int64_t>(kChannels);
        const double count = static_cast<double>(n + 1), step = kChannels / static_cast<double>(n);
        std::vector<double> a(n + 1), b(n + 1);
        x_.resize(n + 1);
        y_.resize(n + 1);
        for (int64_t j = 0; j <= n; ++j) {
            y_[j] = static_cast<double>(j) * step;
            a[j] = std::exp(P * static_cast<double>(j) / count);
            b[j] = std::exp(-Q * static_cast<double>(j) / count);
        }
        const double sc = std::exp((P + Q) * (negD / posD + W));
        for (double& v : b) v *= sc;
        const double d = a[zero] - b[zero];
        for (int64_t j = zero; j <= n; ++j) x_[j] = (a[j] - b[j] - d) * minimum;
        for (int64_t j = 0; j < zero; ++j) x_[j] = -x_[2 * zero - j];
        cr_ = y_[n];
    }

    double operator()(double v) const {
        const size_t n = x_.size();
        if (std::isnan(v)) return v;
        double c;
        if (v <= x_[0]) {
            c = y_[0] + (y_[1] - y_[0]) * (v - x_[0]) / (x_[1] - x_[0]);
        } else if (v >= x_[n - 1]) {
            c = y_[n - 1] + (y_[n - 1] - y_[n - 2]) * (v - x_[n - 1]) / (x_[n - 1] - x_[n - 2]);
        } else {
            size_t lo = 0, hi = n - 1;
            while (hi - lo >= 2) {
                const size_t mid = (lo + hi) / 2;
                if (v >= x_[mid]) lo = mid;
                else hi = mid;
            }
            c = y_[lo] + (y_[hi] - y_[lo]) * ((v - x_[lo]) / (x_[hi] - x_[lo]));
        }
        return c / cr_;
    }

private:
    // d in (0, P) with 2 ln d + W d + (W P - 2 ln P) = 0: Newton's steps
    // kept inside a bracket, bisection where they would leave it.
    static double solve(double P, double W) {
        if (W == 0) return P;
        double lo = 0, hi = P, d = P / 2, last = P;
        auto f = [&](double at) { return W * at + 2 * std::log(at) + (W * P - 2 * std::log(P)); };
        double fd = f(d);
        for (int i = 0; i < 100; ++i) {
            const double df = 2 / d + W;
            double step, next;
            if (((d - hi) * df - fd) * ((d - lo) * df - fd) >= 0 || std::abs(2 * fd) > std::abs(last * df)) {
                step = (hi - lo) / 2;
                next = lo + step;
                if (next == lo) return next;
            } else {
                step = fd / df;
                next = d - step;
                if (next == d) return next;
            }
            if (std::abs(step) < 1e-12) return next;
            fd = f(next);
            if (fd < 0) lo = next;
            else hi = next;
            d = next;
            last = step;
        }
        return d;
    }

    std::vector<double> x_, y_;
    double cr_ = 0;
};

// The chain every sample carries, as the reference tests it.
struct Chain {
    double rx0 = 20000, rx1 = 200000, ry0 = 10000, ry1 = 220000;                                 // channels 0, 1
    std::vector<std::pair<double, double>> poly{{5000, 8000}, {170000, 30000}, {150000, 190000}, {20000, 140000}};  // 2, 3
    double gx0 = 30000, gx1 = 180000;                                                            // channel 4
};

GateObj chainGate(const Chain& c, int k) {
    GateObj g;
    g.id = "g" + std::to_string(k + 1);
    if (k > 0) g.parentId = "g" + std::to_string(k);
    if (k == 0) {
        g.type = "rect";
        g.xChan = 0;
        g.yChan = 1;
        g.geom.x0 = c.rx0;
        g.geom.x1 = c.rx1;
        g.geom.y0 = c.ry0;
        g.geom.y1 = c.ry1;
        g.name = "Cells";
    } else if (k == 1) {
        g.type = "poly";
        g.xChan = 2;
        g.yChan = 3;
        std::vector<std::vector<double>> pts;
        for (auto [x, y] : c.poly) pts.push_back({x, y});
        g.geom.poly = pts;
        g.name = "Double positive";
    } else {
        g.type = "range";
        g.xChan = 4;
        g.geom.x0 = c.gx0;
        g.geom.x1 = c.gx1;
        g.name = "FL3 mid";
    }
    g.color = "#1565c0";
    return g;
}

std::string sampleName(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "study%02d.fcs", i + 1);
    return buf;
}

// Written last, so that a study cut short is written again on the next run.
constexpr const char* kStamp = "study-bench.txt";

std::string studyStamp(int files, int64_t events) {
    return "study-bench 1: " + std::to_string(files) + " files x " + std::to_string(events) + " events\n";
}

bool studyIsThere(const fs::path& dir, int files, int64_t events) {
    return base::readFile(dir / kStamp).value_or("") == studyStamp(files, events);
}

void writeStudyFiles(const fs::path& dir, int files, int64_t events) {
    for (int i = 0; i < files; ++i) {
        SyntheticFCSWriter::FCSFixture f;
        f.version = "FCS3.1";
        for (int j = 0; j < kChannels; ++j) f.params.push_back({.name = channelName(j)});
        f.eventCount = events;
        const auto file = static_cast<uint64_t>(i + 1);
        f.generator = [file](int64_t e, size_t j) { return eventValue(file, e, j); };
        std::string error;
        if (!base::writeFileAtomically(dir / sampleName(i), SyntheticFCSWriter::write(f), &error))
            throw std::runtime_error("cannot write " + sampleName(i) + ": " + error);
    }
    std::string error;
    if (!base::writeFileAtomically(dir / kStamp, studyStamp(files, events), &error))
        throw std::runtime_error("cannot write the study's stamp: " + error);
}

// Written on every run: the files serve every scale.
void writeStudyWorkspace(const fs::path& dir, int files, const Chain& chain, Axes scale) {
    Workspace w;
    w.version = 7;
    JSONObject entries;
    JSONValue::Array names;
    FileWs analysis;
    for (int k = 0; k < 3; ++k) {
        GateObj g = chainGate(chain, k);
        analysis.gateOrder.push_back(g.id);
        analysis.gates.emplace(g.id, std::move(g));
    }
    for (int i = 0; i < files; ++i) {
        entries.set(sampleName(i), RiduWrite::fileEntry(analysis));
        names.emplace_back(sampleName(i));
    }
    w.extras.set("files", JSONValue(std::move(entries)));
    w.extras.set("fileNames", JSONValue(std::move(names)));
    w.extras.set("fcsFolder", JSONValue(dir.string()));
    // On linear axes the polygon's edges are straight in data space too.
    std::map<std::string, std::string> axes;
    if (scale != Axes::byDefault)
        for (int j = 0; j < kChannels; ++j) axes[channelName(j)] = axesName(scale);
    for (const auto& [key, value] : RiduWrite::settingsEntries(axes, {}, {}, 1.0, false, false, std::nullopt))
        w.extras.set(key, value);
    std::string error;
    if (!base::writeFileAtomically(dir / "study.orv", RiduCodec::encode(w), &error))
        throw std::runtime_error("cannot write the workspace: " + error);
}

// ---------------------------------------------------------------------------
// Child work

// Bytes read from a file, kept from file to file, at an address aligned to
// 64 bytes. The kernel copies out of the page cache several times faster to
// an aligned address than to the one a large allocation gets (16 bytes past
// a page), which would make a floor several times too high.
class ReadBuffer {
public:
    char* data() { return aligned_; }
    const char* data() const { return aligned_; }
    size_t size() const { return size_; }
    void reserve(size_t size) {
        if (size + kAlign > storage_.size()) {
            storage_.resize(size + kAlign);
            const auto at = reinterpret_cast<uintptr_t>(storage_.data());
            aligned_ = storage_.data() + ((kAlign - at % kAlign) % kAlign);
        }
        size_ = size;
    }

private:
    static constexpr size_t kAlign = 64;
    std::vector<char> storage_;
    char* aligned_ = nullptr;
    size_t size_ = 0;
};

// Reads a whole file into buf; false on failure.
bool readInto(const fs::path& path, ReadBuffer& buf) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<size_t>(st.st_size);
    buf.reserve(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf.data() + got, size - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == size;
}

// Reads a file through a small buffer, as cat does: the copy's target stays
// in the processor's cache, which makes this floor several times lower than
// reading each file whole into memory. False on failure.
bool readThrough(const fs::path& path, ReadBuffer& buf, uint64_t& sum) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    ssize_t n = 0;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0) sum += static_cast<unsigned char>(buf.data()[static_cast<size_t>(n) / 2]);
    ::close(fd);
    return n == 0;
}

std::vector<fs::path> studyFiles(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".fcs") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

int childReadThrough(const fs::path& dir) {
    ReadBuffer buf;
    buf.reserve(size_t{128} << 10);
    uint64_t sum = 0;
    for (const fs::path& p : studyFiles(dir))
        if (!readThrough(p, buf, sum)) return 1;
    std::printf("%llu\n", static_cast<unsigned long long>(sum));
    return 0;
}

int childRead(const fs::path& dir) {
    ReadBuffer buf;
    uint64_t sum = 0;
    for (const fs::path& p : studyFiles(dir)) {
        if (!readInto(p, buf)) return 1;
        sum += static_cast<unsigned char>(buf.data()[buf.size() / 2]);
    }
    std::printf("%llu\n", static_cast<unsigned long long>(sum));
    return 0;
}

// The program of that name in the first folder of PATH that holds one.
std::optional<fs::path> onPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

int64_t headerNumber(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    int64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The even-odd rule, as any textbook writes it.
bool inPolygon(double px, double py, const std::vector<std::pair<double, double>>& pts) {
    bool inside = false;
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto [xi, yi] = pts[i];
        const auto [xj, yj] = pts[j];
        if ((yi > py) != (yj > py) && px < (py - yi) * (xj - xi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

// One line per file: name, events, then the counts of the three gates.
// Knows just enough FCS for these files: little-endian floats, DATA found
// through $BEGINDATA (or the HEADER).
int childReference(const fs::path& dir, const fs::path& out, Axes scale) {
    const Chain c;
    const BiexScale biex;
    // The polygon in the space it is tested in: data space on linear axes
    // (an affine map changes nothing of the even-odd rule), else the axis
    // fractions of its channels. Their default scale (FL1-A, FL2-A: not
    // scatter, not time) is the logarithmic one.
    const auto toAxis = [&](double v) {
        return scale == Axes::log || scale == Axes::byDefault ? logFraction(v) : scale == Axes::biex ? biex(v) : v;
    };
    std::vector<std::pair<double, double>> shape;
    for (const auto& [x, y] : c.poly) shape.emplace_back(toAxis(x), toAxis(y));
    ReadBuffer buf;
    std::ofstream o(out);
    for (const fs::path& p : studyFiles(dir)) {
        if (!readInto(p, buf) || buf.size() < 58) return 1;
        const std::string_view file(buf.data(), buf.size());
        const int64_t textBegin = headerNumber(file.substr(10, 8));
        const int64_t textEnd = headerNumber(file.substr(18, 8));
        int64_t dataBegin = headerNumber(file.substr(26, 8));
        const std::string_view text = file.substr(static_cast<size_t>(textBegin),
                                                  static_cast<size_t>(textEnd - textBegin + 1));
        const char delim = text[0];
        std::map<std::string, std::string, std::less<>> kv;
        size_t at = 1;
        while (at < text.size()) {
            const size_t k = text.find(delim, at);
            if (k == std::string_view::npos) break;
            const size_t v = text.find(delim, k + 1);
            if (v == std::string_view::npos) break;
            kv[std::string(text.substr(at, k - at))] = std::string(text.substr(k + 1, v - k - 1));
            at = v + 1;
        }
        const int64_t par = std::stoll(kv.at("$PAR"));
        const int64_t tot = std::stoll(kv.at("$TOT"));
        if (kv.count("$BEGINDATA")) dataBegin = std::stoll(kv.at("$BEGINDATA"));
        if (kv.at("$DATATYPE") != "F" || kv.at("$BYTEORD") != "1,2,3,4") return 1;
        if (dataBegin + tot * par * 4 > static_cast<int64_t>(buf.size())) return 1;
        const char* data = buf.data() + dataBegin;
        int64_t n1 = 0, n2 = 0, n3 = 0;
        for (int64_t e = 0; e < tot; ++e) {
            float v[5];
            std::memcpy(v, data + e * par * 4, sizeof v);
            const double x0 = v[0], y0 = v[1];
            if (!(c.rx0 <= x0 && x0 <= c.rx1 && c.ry0 <= y0 && y0 <= c.ry1)) continue;
            ++n1;
            if (!inPolygon(toAxis(v[2]), toAxis(v[3]), shape)) continue;
            ++n2;
            const double x4 = v[4];
            if (c.gx0 <= x4 && x4 <= c.gx1) ++n3;
        }
        o << p.filename().string() << ' ' << tot << ' ' << n1 << ' ' << n2 << ' ' << n3 << '\n';
    }
    return o ? 0 : 1;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// A gated density plot of the first sample, built again and again on one
// worker: the columns are read once before the timing.
int childOneWorker(const fs::path& dir, const fs::path& out) {
    const fs::path workspace = dir / "study.orv";
    const std::shared_ptr<OrvantaApp> model = ModelSupport::makeModel();
    ModelSupport::openWorkspace(*model, workspace, dir);
    const std::string id = ModelSupport::sampleIds(*model, workspace).front();
    const OrvantaApp::LoadedFile& sample = *model->loadedFile(id);
    NativeFcsStore& store = *model->fcsStore();
    store.populateAll(id, sample.cacheVersion());
    const int64_t version = sample.cacheVersion();
    const ColumnSource source = [&store, id, version](int64_t ch) { return store.events(id, version, ch); };
    const GateDescTable descs = model->gateDescs(id);
    const std::vector<GateDesc> chain = {descs.at("g1"), descs.at("g2"), descs.at("g3")};
    const EventColumn xs = source(0), ys = source(1);
    if (!xs || !ys) return 1;

    base::setWorkerCount(1);
    MetalGating::setActiveProcessorCountForTesting(1);
    namespace MDC = MetalDensityCompute;
    const PlotTransform::Params params = {{"fjMax", kRange}, {"fjPos", 4.42}, {"fjWidth", -100.0}};
    MDC::CountGrid grid;
    std::vector<double> smoothed, scratch;
    std::vector<uint8_t> rgba;
    std::vector<float> gx, gy;
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds();
    int builds = 0;
    while (builds < 200 && std::chrono::steady_clock::now() - wall0 < std::chrono::seconds(3)) {
        const std::optional<EventIndexList> population = MetalGating::selectChain(sample.tot, chain, source);
        if (!population) return 1;
        gx.resize(population->size());
        gy.resize(population->size());
        for (size_t k = 0; k < population->size(); ++k) {
            const auto i = static_cast<size_t>((*population)[k]);
            gx[k] = (*xs)[i];
            gy[k] = (*ys)[i];
        }
        const MDC::AxisMap fx = MDC::AxisMap::forTransform("biex", params, kRange);
        const MDC::AxisMap fy = MDC::AxisMap::forTransform("biex", params, kRange);
        MDC::binCountsInto(gx, gy, fx, fy, 512, false, grid);
        MDC::smoothCountsInto(grid.counts, grid.n, MDC::smoothingSigma(grid.n), smoothed, scratch);
        const double scale = MDC::densityScaleMax(smoothed, static_cast<int64_t>(gx.size()), true);
        MDC::densityRGBAInto(smoothed, grid.n, scale, 0.42, false, rgba);
        ++builds;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = cpuSeconds() - cpu0;
    std::ofstream(out) << builds << ' ' << wall << ' ' << cpu << '\n';
    return 0;
}

// ---------------------------------------------------------------------------
// Measuring children

struct Measure {
    int status = -1;
    double wall = 0, user = 0, sys = 0;
    double peakMiB = 0;
};

// Runs a program with the environment given (the bench's own when empty).
Measure runChild(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    Measure m;
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return m;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (env.empty())
            ::execv(argv[0], argv.data());
        else
            ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    rusage u{};
    if (::wait4(pid, &status, 0, &u) != pid) return m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    m.user = s(u.ru_utime);
    m.sys = s(u.ru_stime);
    m.peakMiB = static_cast<double>(u.ru_maxrss) / 1024.0;  // kibibytes on Linux
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

void printRow(const char* label, const Measure& m, double rawMiB) {
    const double cpu = m.user + m.sys;
    std::printf("%-22s %8.2f %8.2f %8.2f %8.2f %7.0f%% %8.2f %9.0f %8.2f\n", label, m.wall, cpu, m.user, m.sys,
                cpu > 0 ? 100 * m.sys / cpu : 0.0, m.wall > 0 ? cpu / m.wall : 0.0, m.peakMiB,
                rawMiB > 0 ? m.peakMiB / rawMiB : 0.0);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// Each figure's median over the runs; the worst exit status.
Measure medianOf(const std::vector<Measure>& runs) {
    Measure m;
    auto pick = [&](double Measure::*field) {
        std::vector<double> v;
        for (const Measure& r : runs) v.push_back(r.*field);
        return median(v);
    };
    m.wall = pick(&Measure::wall);
    m.user = pick(&Measure::user);
    m.sys = pick(&Measure::sys);
    m.peakMiB = pick(&Measure::peakMiB);
    m.status = 0;
    for (const Measure& r : runs)
        if (r.status != 0) m.status = r.status;
    return m;
}

// name → (events, the three gate counts).
using Counts = std::map<std::string, std::vector<int64_t>>;

Counts readReference(const fs::path& p) {
    Counts c;
    std::ifstream in(p);
    std::string name;
    int64_t a, b, d, e;
    while (in >> name >> a >> b >> d >> e) c[name] = {a, b, d, e};
    return c;
}

// statstable's CSV: a byte-order mark, a quoted header row, then one row per sample.
Counts readTable(const fs::path& p) {
    Counts c;
    std::string text = base::readFile(p).value_or("");
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string cur;
        for (char ch : line) {
            if (ch == '"') continue;
            if (ch == ',') {
                fields.push_back(cur);
                cur.clear();
            } else {
                cur += ch;
            }
        }
        fields.push_back(cur);
        if (fields.size() != 5) continue;
        std::vector<int64_t> v;
        for (size_t k = 1; k < 5; ++k) v.push_back(std::atoll(fields[k].c_str()));
        c[fields[0]] = v;
    }
    return c;
}

std::optional<int64_t> number(const char* s) {
    int64_t v = 0;
    const char* end = s + std::strlen(s);
    auto [ptr, ec] = std::from_chars(s, end, v);
    if (ec != std::errc() || ptr != end || v <= 0) return std::nullopt;
    return v;
}

constexpr const char* kUsage =
    "usage: study-bench [--full] [--files N] [--events N] [--axes linear|log|biex|default] [--threads N] [--runs N]\n"
    "                   [--keep DIR]\n"
    "  quick study: 8 files x 1000000 events; --full or ORV_STUDY=full: 24 x 1000000\n"
    "  exits with 1 when a run fails or a target it prints is missed\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

int run(int argc, char** argv) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    if (argc == 5 && std::string_view(argv[1]) == "--child") {
        const std::string_view mode = argv[2];
        if (mode == "read") return childRead(argv[3]);
        if (mode == "read-through") return childReadThrough(argv[3]);
        if (mode == "reference") return childReference(argv[3], argv[4], Axes::linear);
        if (mode == "reference-log") return childReference(argv[3], argv[4], Axes::log);
        if (mode == "reference-biex") return childReference(argv[3], argv[4], Axes::biex);
        if (mode == "reference-default") return childReference(argv[3], argv[4], Axes::byDefault);
        if (mode == "one-worker") return childOneWorker(argv[3], argv[4]);
        return 2;
    }
    if (const auto done = base::cli::answerStandardSwitches("study-bench", kUsage, argc, argv, {{"--files", 1}, {"--events", 1}, {"--axes", 1}, {"--threads", 1}, {"--runs", 1}, {"--keep", 1}})) return *done;
    // Smaller studies than this are ruled by the fixed costs, which the
    // memory target does not allow for.
    int64_t files = 8, events = 1000000;
    if (const char* env = std::getenv("ORV_STUDY"); env && std::string_view(env) == "full") files = 24, events = 1000000;
    std::optional<std::string> threads;
    std::optional<fs::path> keep;
    int64_t runs = 1;
    Axes scale = Axes::linear;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--full") {
            files = 24;
            events = 1000000;
        } else if (a == "--files" && hasValue) {
            const auto v = number(argv[++i]);
            if (!v || *v > 1000) return usage();
            files = *v;
        } else if (a == "--events" && hasValue) {
            const auto v = number(argv[++i]);
            if (!v || *v > 5000000) return usage();
            events = *v;
        } else if (a == "--axes" && hasValue) {
            const auto v = axesNamed(argv[++i]);
            if (!v) return usage();
            scale = *v;
        } else if (a == "--threads" && hasValue) {
            threads = argv[++i];
        } else if (a == "--runs" && hasValue) {
            const auto v = number(argv[++i]);
            if (!v || *v > 100) return usage();
            runs = *v;
        } else if (a == "--keep" && hasValue) {
            keep = argv[++i];
        } else {
            return usage();
        }
    }

    fs::path dir;
    if (keep) {
        dir = *keep;
        fs::create_directories(dir);
    } else {
        std::string tmpl = (fs::temp_directory_path() / "study-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
        dir = tmpl;
    }
    struct Cleanup {
        fs::path dir;
        bool on;
        ~Cleanup() {
            std::error_code ec;
            if (on) fs::remove_all(dir, ec);
        }
    } cleanup{dir, !keep};

    const Chain chain;
    const auto w0 = std::chrono::steady_clock::now();
    const bool reused = keep && studyIsThere(dir, static_cast<int>(files), events);
    if (!reused) writeStudyFiles(dir, static_cast<int>(files), events);
    writeStudyWorkspace(dir, static_cast<int>(files), chain, scale);
    const double writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    uintmax_t bytes = 0;
    for (const fs::path& p : studyFiles(dir)) bytes += fs::file_size(p);
    // The events as the program holds them: 32-bit floats, every channel.
    const double rawMiB = static_cast<double>(files) * static_cast<double>(events) * kChannels * 4 / (1 << 20);
    const fs::path home = dir / "home";
    fs::create_directories(home);

    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) < 0) load[0] = -1;
    std::printf("study: %lld files x %lld events x %d float channels, %.2f GB (%.0f MiB of events), %s %.1f s\n",
                static_cast<long long>(files), static_cast<long long>(events), kChannels,
                static_cast<double>(bytes) / 1e9, rawMiB, reused ? "kept from an earlier run, checked in" : "written in",
                writeSeconds);
    const double memoryGiB = static_cast<double>(base::physicalMemoryBytes()) / (1 << 30);
    std::printf("gates: rectangle (0, 1) > polygon (2, 3) > range (4), %s axes; machine: %u processors, %.1f GiB, "
                "load %.1f %.1f %.1f\n",
                axesName(scale), std::thread::hardware_concurrency(), memoryGiB, load[0], load[1], load[2]);
    if (runs > 1) std::printf("medians of %lld runs, the children taking turns\n", static_cast<long long>(runs));
    std::printf("%-22s %8s %8s %8s %8s %8s %8s %9s %8s\n", "", "wall s", "cpu s", "user s", "kernel s", "kernel",
                "cpu/wall", "peak MiB", "peak/raw");

    std::vector<std::string> st = {(self.parent_path() / "statstable").string(), (dir / "study.orv").string(),
                                   dir.string(), (dir / "table.csv").string(), "count"};
    if (threads) st.insert(st.begin() + 1, {"--threads", *threads});
    // The program as a user starts it, with settings of its own in the study.
    const fs::path dumpDir = dir / "dump";
    fs::create_directories(dumpDir);
    const std::vector<std::string> shell = {(self.parent_path() / "orvanta").string(), "--dump", dumpDir.string(),
                                            "--ridu", (dir / "study.orv").string(), dir.string()};
    std::vector<std::string> shellEnv = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                         "XDG_DATA_HOME=" + (home / "data").string(),
                                         "XDG_CACHE_HOME=" + (home / "cache").string(), "LANG=C.UTF-8"};
    if (const char* path = std::getenv("PATH")) shellEnv.push_back(std::string("PATH=") + path);

    std::vector<std::string> cat;
    if (const std::optional<fs::path> program = onPath("cat")) {
        cat.push_back(program->string());
        for (const fs::path& p : studyFiles(dir)) cat.push_back(p.string());
    } else {
        cat = {self.string(), "--child", "read-through", dir.string(), "-"};
    }
    const char* const catLabel = cat.size() > 1 && cat[1] == "--child" ? "read as cat (no cat)" : "cat";

    std::vector<Measure> reads, throughs, refs, tables, shells;
    for (int64_t r = 0; r < runs; ++r) {
        reads.push_back(runChild({self.string(), "--child", "read", dir.string(), "-"}));
        throughs.push_back(runChild(cat));
        const std::string mode = scale == Axes::linear ? "reference" : std::string("reference-") + axesName(scale);
        refs.push_back(runChild({self.string(), "--child", mode, dir.string(), (dir / "ref.txt").string()}));
        tables.push_back(runChild(st));
        shells.push_back(runChild(shell, shellEnv));
    }
    const Measure read = medianOf(reads), through = medianOf(throughs), ref = medianOf(refs), table = medianOf(tables),
                  ws = medianOf(shells);
    printRow("read floor", read, rawMiB);
    printRow(catLabel, through, rawMiB);
    printRow("reference (1 thread)", ref, rawMiB);
    printRow(threads ? ("statstable --threads " + *threads).c_str() : "statstable", table, rawMiB);
    printRow("workspace + renders", ws, rawMiB);
    const Measure one = runChild({self.string(), "--child", "one-worker", dir.string(), (dir / "one.txt").string()});

    int failures = 0;
    for (auto [label, m] : {std::pair{"read floor", &read}, {catLabel, &through}, {"reference", &ref}, {"statstable", &table},
                            {"workspace load", &ws}, {"one-worker build", &one}}) {
        if (m->status != 0) {
            std::printf("%s: exit status %d\n", label, m->status);
            ++failures;
        }
    }
    if (one.status == 0) {
        std::ifstream in(dir / "one.txt");
        int builds = 0;
        double wall = 0, cpu = 0;
        in >> builds >> wall >> cpu;
        std::printf("one-worker gated density build of the first sample: %d builds, %.1f ms wall and %.1f ms cpu each, "
                    "cpu/wall %.2f\n",
                    builds, builds ? 1000 * wall / builds : 0.0, builds ? 1000 * cpu / builds : 0.0,
                    wall > 0 ? cpu / wall : 0.0);
    }
    if (read.wall > 0 && ref.wall > 0)
        std::printf("statstable / read floor: %.1fx wall;  statstable / reference: %.2fx wall, %.2fx cpu\n",
                    table.wall / read.wall, table.wall / ref.wall,
                    (table.user + table.sys) / std::max(1e-9, ref.user + ref.sys));
    if (through.wall > 0)
        std::printf("statstable / %s: %.2fx wall, %.2fx cpu\n", catLabel, table.wall / through.wall,
                    (table.user + table.sys) / std::max(1e-9, through.user + through.sys));
    const Counts expected = readReference(dir / "ref.txt");
    const Counts got = readTable(dir / "table.csv");
    const bool countsAgree = !expected.empty() && expected == got;
    if (!countsAgree) {
        std::printf("counts: the table and the reference DISAGREE (%zu and %zu samples)\n", got.size(),
                    expected.size());
        for (const auto& [name, v] : expected) {
            auto it = got.find(name);
            if (it == got.end() || it->second != v)
                std::printf("  %s: reference %lld %lld %lld %lld\n", name.c_str(), static_cast<long long>(v[0]),
                            static_cast<long long>(v[1]), static_cast<long long>(v[2]), static_cast<long long>(v[3]));
        }
        ++failures;
    } else {
        const auto& first = expected.begin()->second;
        std::printf("counts: the table and the reference agree on all %zu samples (first: %lld > %lld > %lld > %lld)\n",
                    expected.size(), static_cast<long long>(first[0]), static_cast<long long>(first[1]),
                    static_cast<long long>(first[2]), static_cast<long long>(first[3]));
    }
    if (read.wall > 0 && rawMiB > 0) {
        const double overRead = table.wall / read.wall, overRaw = table.peakMiB / rawMiB;
        const double overCat = through.wall > 0 ? table.wall / through.wall : 0;
        std::printf("targets: statstable %.2fx the read floor (at most 1.5: %s), %.2fx a warm %s (at most 1.5: %s), "
                    "counts %s, peak %.2fx the raw events (at most 0.5: %s)\n",
                    overRead, overRead <= 1.5 ? "met" : "MISSED", overCat, catLabel, overCat <= 1.5 ? "met" : "MISSED",
                    countsAgree ? "equal" : "DIFFERENT", overRaw, overRaw <= 0.5 ? "met" : "MISSED");
        if (overRead > 1.5) ++failures;
        if (overCat > 1.5) ++failures;
        if (overRaw > 0.5) ++failures;
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "study-bench: " << e.what() << "\n";
        return 1;
    }
}
