// fcsdump FILE [N]
// Prints what the FCS reader makes of a file: version, $PAR, $TOT, the kept
// channels (short name, stain label, bits, range), the spillover detector
// names, then the first N events (default 10) of the kept channels as CSV
// (a header line of $PnN names, one line per event, each value in the
// shortest form that reads back as the same float). A file the reader rejects prints its error and exits with 1;
// what a file read all the same contradicts goes to standard error, one line each.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "VeziDova/fcs/FCSParser.h"
#include "base/CommandLine.h"
#include "base/NumberFormat.h"

namespace {

constexpr const char* kUsage =
    "usage: fcsdump FILE [N]\n"
                 "  prints the header, channels and spillover of an FCS file and the first N\n"
                 "  events (default 10) of its kept channels as CSV\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

std::optional<int64_t> parseCount(std::string_view text) {
    int64_t n = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 0) return std::nullopt;
    return n;
}

// CSV field: quoted only when it needs to be.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The float's own shortest digits (0.1f prints as "0.1", which reads back as
// the same float), laid out as base::formatShortest lays out numbers.
void appendFloat(std::string& out, float v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    double widened = v;
    if (std::isfinite(v)) std::from_chars(buf, r.ptr, widened);
    base::appendShortest(out, widened);
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("fcsdump", kUsage, argc, argv)) return *done;
    if (argc < 2 || argc > 3) return usage();
    int64_t count = 10;
    if (argc == 3) {
        const auto n = parseCount(argv[2]);
        if (!n) return usage();
        count = *n;
    }

    ParsedFCS p;
    try {
        p = FCSParser::parseFile(argv[1]);
        for (const FCSWarning& w : p.warnings)
            std::cerr << "warning: \"" << argv[1] << "\": " << w.description() << "\n";
    } catch (const FCSError& e) {
        std::cerr << "fcsdump: " << argv[1] << ": " << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "fcsdump: " << e.what() << "\n";
        return 1;
    }

    std::string out;
    out += "version: " + p.version + "\n";
    out += "$PAR: " + std::to_string(p.par) + "\n";
    out += "$TOT: " + std::to_string(p.tot) + "\n";
    out += "$DATATYPE: " + p.datatype + "\n";
    out += "channels: " + std::to_string(p.channels.size()) + " kept of " + std::to_string(p.par) + "\n";
    for (const FCSChannel& c : p.channels) {
        out += "  P" + std::to_string(c.idx + 1) + "\tname=" + c.n + "\tlabel=" + c.s +
               "\tbits=" + std::to_string(c.bits) + "\trange=" + base::formatShortest(c.range) + "\n";
    }
    out += "spillover: ";
    if (p.spill) {
        for (size_t i = 0; i < p.spill->names.size(); ++i) out += (i ? ", " : "") + p.spill->names[i];
    } else {
        out += "none";
    }
    out += "\n";

    for (size_t k = 0; k < p.channels.size(); ++k) out += (k ? "," : "") + csvField(p.channels[k].n);
    out += "\n";
    const int64_t rows = std::min(count, p.tot);
    for (int64_t e = 0; e < rows; ++e) {
        for (size_t k = 0; k < p.data.size(); ++k) {
            if (k) out += ',';
            appendFloat(out, p.data[k][static_cast<size_t>(e)]);
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
