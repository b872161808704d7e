// make-sample-fcs [OUTDIR]            writes OUTDIR/sample1.fcs and sample2.fcs (default: the bundled
//                                     sample folder of the source tree, found from the tool's path)
// make-sample-fcs --fuzz-seeds DIR    writes small, varied FCS files as a fuzzing seed corpus
//
// The bundled samples are synthetic: 20,000 events each of a blood-like
// sample on a made-up instrument (FSC-A, SSC-A, FL1-A … FL4-A, Time), with
// debris, lymphocytes (CD3+CD4+, CD3+CD8+ and CD3− subsets), monocytes and
// granulocytes. The events are drawn from a fixed seed with our own normal
// deviates, so every run writes the same bytes.
// Fluorescence is written as measured, that is with the spillover of the
// $SPILLOVER keyword applied, the same matrix the sample workspace
// (samples/sample.orv) stores for both files, so compensating recovers the
// populations.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "tools/ToolSupport.h"

namespace {

namespace fs = std::filesystem;
using SyntheticFCSWriter::FCSFixture;
using SyntheticFCSWriter::Param;

// xorshift64*: small and fully specified, unlike the standard library's
// distributions, whose output differs between implementations.
class Random {
public:
    explicit Random(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    double uniform() {  // (0, 1)
        s_ ^= s_ >> 12;
        s_ ^= s_ << 25;
        s_ ^= s_ >> 27;
        const uint64_t v = s_ * 2685821657736338717ull;
        return (static_cast<double>(v >> 11) + 0.5) / 9007199254740992.0;
    }
    double normal() {  // Box–Muller, one deviate per call
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }
    double normal(double mean, double sd) { return mean + sd * normal(); }
    // Log-normal around a median with a spread in decades.
    double logNormal(double median, double decades) { return median * std::pow(10.0, decades * normal()); }

private:
    uint64_t s_;
};

constexpr double kRange = 262144;
constexpr size_t kChannels = 7;  // FSC-A SSC-A FL1-A FL2-A FL3-A FL4-A Time

// Proportions of the populations (they sum to 1).
struct Mix {
    double debris, lymphocytes, monocytes, granulocytes;
    double cd4, cd8;  // fractions of the lymphocytes; the rest is CD3−
};

double clampScatter(double v) { return std::min(kRange - 1, std::max(0.0, v)); }
double clampFluor(double v) { return std::min(kRange - 1, std::max(-1000.0, v)); }

std::vector<double> events(uint64_t seed, int64_t count, const Mix& mix, const std::vector<std::vector<double>>& spill) {
    Random r(seed);
    std::vector<double> rows;
    rows.reserve(static_cast<size_t>(count) * kChannels);
    double time = 0;
    for (int64_t e = 0; e < count; ++e) {
        const double pick = r.uniform();
        double fsc, ssc, cd3, cd4, cd8, cd19;
        // Unstained cells still give a little autofluorescence.
        cd3 = r.logNormal(40, 0.25);
        cd4 = r.logNormal(40, 0.25);
        cd8 = r.logNormal(35, 0.25);
        cd19 = r.logNormal(30, 0.25);
        if (pick < mix.debris) {
            fsc = r.logNormal(7000, 0.2);
            ssc = r.logNormal(2500, 0.3);
        } else if (pick < mix.debris + mix.lymphocytes) {
            fsc = r.normal(65000, 8000);
            ssc = r.normal(20000, 4000);
            const double subset = r.uniform();
            if (subset < mix.cd4) {
                cd3 = r.logNormal(4000, 0.15);
                cd4 = r.logNormal(5000, 0.15);
            } else if (subset < mix.cd4 + mix.cd8) {
                cd3 = r.logNormal(4200, 0.15);
                cd8 = r.logNormal(9000, 0.2);
            } else if (r.uniform() < 0.5) {
                cd19 = r.logNormal(3000, 0.2);  // B cells
            }
        } else if (pick < mix.debris + mix.lymphocytes + mix.monocytes) {
            fsc = r.normal(125000, 15000);
            ssc = r.normal(75000, 12000);
            cd4 = r.logNormal(1200, 0.15);  // monocytes carry a little CD4
            cd3 = r.logNormal(70, 0.2);
        } else {
            fsc = r.normal(145000, 15000);
            ssc = r.normal(170000, 20000);
            cd3 = r.logNormal(150, 0.2);
            cd4 = r.logNormal(160, 0.2);
            cd8 = r.logNormal(140, 0.2);
            cd19 = r.logNormal(120, 0.2);
        }
        // Measured = true × spillover (rows: emitting dye, columns: detector).
        const double fl1 = cd3 * spill[0][0] + cd4 * spill[1][0];
        const double fl2 = cd3 * spill[0][1] + cd4 * spill[1][1];
        time += -std::log(r.uniform()) * 0.8;  // Poisson arrivals, counted in $TIMESTEP ticks
        rows.push_back(clampScatter(fsc));
        rows.push_back(clampScatter(ssc));
        rows.push_back(clampFluor(fl1 + r.normal(0, 25)));
        rows.push_back(clampFluor(fl2 + r.normal(0, 25)));
        rows.push_back(clampFluor(cd8 + r.normal(0, 25)));
        rows.push_back(clampFluor(cd19 + r.normal(0, 25)));
        rows.push_back(std::floor(time));
    }
    return rows;
}

FCSFixture sample(const std::string& fileName, uint64_t seed, const Mix& mix, const std::string& btim,
                  const std::string& etim) {
    const std::vector<std::vector<double>> spill = {{1, 0.12}, {0.03, 1}};
    FCSFixture f;
    f.version = "FCS3.1";
    f.datatype = 'F';
    f.params = {
        Param{.name = "FSC-A"},
        Param{.name = "SSC-A"},
        Param{.name = "FL1-A", .stain = "CD3"},
        Param{.name = "FL2-A", .stain = "CD4"},
        Param{.name = "FL3-A", .stain = "CD8"},
        Param{.name = "FL4-A", .stain = "CD19"},
        Param{.name = "Time"},
    };
    f.values = events(seed, 20000, mix, spill);
    f.spillover = SyntheticFCSWriter::Spill{{"FL1-A", "FL2-A"}, spill};
    f.cytometer = "Orvanta Synthetic Cytometer";
    f.date = "12-APR-2024";
    f.btim = btim;
    f.etim = etim;
    f.extraKeywords = {
        {"$FIL", fileName},
        {"$SRC", "Synthetic blood"},
        {"$CYTSN", "ORV-0001"},
        {"$TIMESTEP", "0.01"},
        {"$P1V", "350"}, {"$P2V", "280"}, {"$P3V", "450"}, {"$P4V", "500"}, {"$P5V", "520"}, {"$P6V", "480"},
    };
    return f;
}

bool writeTo(const fs::path& path, const std::string& bytes) {
    std::string error;
    if (!base::writeFileAtomically(path, bytes, &error)) {
        std::cerr << "make-sample-fcs: " << path.string() << ": " << error << "\n";
        return false;
    }
    std::cout << path.string() << " (" << bytes.size() << " bytes)\n";
    return true;
}

int writeSamples(const fs::path& dir) {
    const Mix control{0.10, 0.60, 0.18, 0.12, 0.50, 0.25};
    const Mix treated{0.14, 0.55, 0.19, 0.12, 0.35, 0.40};
    bool ok = writeTo(dir / "sample1.fcs", SyntheticFCSWriter::write(sample("sample1.fcs", 1, control, "09:12:05", "09:14:47")));
    ok = writeTo(dir / "sample2.fcs", SyntheticFCSWriter::write(sample("sample2.fcs", 2, treated, "09:20:31", "09:23:02"))) && ok;
    return ok ? 0 : 1;
}

// Small files over the reader's branches: every data type and width, both
// byte orders, log amplification, a spillover, dropped channels, no events.
int writeFuzzSeeds(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    int n = 0;
    bool ok = true;
    for (const char* version : {"FCS2.0", "FCS3.0", "FCS3.1"}) {
        for (char type : {'F', 'D', 'I'}) {
            for (int bits : {16, 32}) {
                if (type != 'I' && bits == 16) continue;
                for (bool little : {true, false}) {
                    FCSFixture f;
                    f.version = version;
                    f.datatype = type;
                    f.bits = bits;
                    f.littleEndian = little;
                    f.params = {Param{.name = "FSC-A"}, Param{.name = "FL1-A", .stain = "CD3", .range = "1024", .ampl = "4,1"},
                                Param{.name = "FL1-H"}, Param{.name = "Time"}};
                    for (int e = 0; e < 3; ++e)
                        for (int j = 0; j < 4; ++j) f.values.push_back(e * 100 + j);
                    if (n % 2 == 0) f.spillover = SyntheticFCSWriter::Spill{{"FSC-A", "FL1-A"}, {{1, 0.1}, {0.2, 1}}};
                    f.date = "05-MAR-2021";
                    f.btim = "14:03:07";
                    f.delimiter = n % 3 == 0 ? '\\' : '/';
                    ok = writeTo(dir / ("seed" + std::to_string(n++) + ".fcs"), SyntheticFCSWriter::write(f)) && ok;
                }
            }
        }
    }
    FCSFixture empty;
    empty.params = {Param{.name = "FSC-A"}};
    ok = writeTo(dir / ("seed" + std::to_string(n++) + ".fcs"), SyntheticFCSWriter::write(empty)) && ok;
    // Integer values of every width side by side, the layouts around DATA
    // that instruments write, and data sets chained through $NEXTDATA.
    FCSFixture widths;
    widths.datatype = 'I';
    widths.params = {Param{.name = "FSC-A", .valueBits = 24}, Param{.name = "SSC-A", .valueBits = 8},
                     Param{.name = "FL1-A", .valueBits = 16}, Param{.name = "Time", .valueBits = 32}};
    for (int e = 0; e < 3; ++e)
        for (int j = 0; j < 4; ++j) widths.values.push_back(e * 100 + j);
    ok = writeTo(dir / ("seed" + std::to_string(n++) + ".fcs"), SyntheticFCSWriter::write(widths)) && ok;
    FCSFixture padded = widths;
    padded.version = "FCS2.0";
    padded.crcPadding = 127;
    ok = writeTo(dir / ("seed" + std::to_string(n++) + ".fcs"), SyntheticFCSWriter::write(padded)) && ok;
    FCSFixture onePast = widths;
    onePast.dataEndOnePast = true;
    ok = writeTo(dir / ("seed" + std::to_string(n++) + ".fcs"), SyntheticFCSWriter::write(onePast)) && ok;
    FCSFixture second = widths;
    second.version = "FCS3.0";
    ok = writeTo(dir / ("seed" + std::to_string(n++) + ".fcs"), SyntheticFCSWriter::concatenate({padded, second, widths})) &&
         ok;
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: make-sample-fcs [OUTDIR]\n"
        "       make-sample-fcs --fuzz-seeds DIR\n"
        "  writes the bundled sample FCS files to OUTDIR (default: the source tree's samples folder),\n"
        "  or the FCS reader's fuzzing seeds to DIR\n";
    if (const auto done = base::cli::answerStandardSwitches("make-sample-fcs", kUsage, argc, argv, {{"--fuzz-seeds", 1}})) return *done;
    if (argc == 3 && std::string(argv[1]) == "--fuzz-seeds") return writeFuzzSeeds(argv[2]);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::cerr << kUsage;
        return 2;
    }
    return ToolSupport::runTool("make-sample-fcs", [&] {
        return writeSamples(argc == 2 ? fs::path(argv[1]) : ToolSupport::requireBundledSamples("OUTDIR"));
    });
}
