/*
 * Runs the command line's developer modes and reports through standard output. runDeveloperModeWin
 * looks for a switch with enough operands and passes them to the matching run function, whose
 * return value becomes the exit code. The cursor mode writes its images through writeRgbaDumpFile;
 * the workspace check only reads and prints.
 */
#include "OrvantaWinApp/DumpModes.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>

#include "OrvantaWinApp/Startup.h"
#include "OrvantaWinApp/WorkspaceFiles.h"
#include "base/FileIO.h"

namespace fs = std::filesystem;

namespace {

// Flushed per line, so what was reported before an abrupt end is not lost in a buffer.
void say(const std::string& line) { std::cout << line << '\n' << std::flush; }

std::string stringArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + items[i] + "\"";
    }
    return out + "]";
}

// The operands of the first occurrence of a switch, when count of them follow.
std::optional<std::vector<std::string>> operands(const std::vector<std::string>& args, std::string_view name,
                                                 size_t count) {
    // Only a whole argument equal to the name matches, and later occurrences are not tried when
    // the first has too few operands.
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || static_cast<size_t>(args.end() - it - 1) < count) return std::nullopt;
    return std::vector<std::string>(it + 1, it + 1 + static_cast<std::ptrdiff_t>(count));
}

// Shifting the unsigned value makes the byte order independent of the machine: 32 is written as 20
// 00 00 00 in hex.
void putInt32(std::string& out, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

}  // namespace

// A 32 × 32 image must bring 4096 bytes and gives a file of 4104. A zero width or height passes
// with empty pixels and gives the 8-byte header alone.
bool writeRgbaDumpFile(const std::string& path, const std::vector<uint8_t>& pixels, int64_t width, int64_t height) {
    // Negative sizes must be refused before the unsigned casts below, which would turn them into
    // huge values.
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
    // Both below 2^31, so the product of the three fits 64 bits.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 != pixels.size()) return false;
    std::string bytes;
    bytes.reserve(8 + pixels.size());
    putInt32(bytes, static_cast<int32_t>(width));
    putInt32(bytes, static_cast<int32_t>(height));
    bytes.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return base::writeFileAtomically(path, bytes);
}

// Returns 1 only when the workspace cannot be decoded. Missing samples still give 0, so a caller
// has to read the matched/missing line.
int runCheckFawsWin(const std::string& workspacePath, const std::string& folder) {
    const DecodedWorkspaceFile decoded = decodeWorkspaceFile(workspacePath);
    if (!decoded.workspace) {
        say("CHECKFAWS: decodeWorkspaceFile failed for " + workspacePath);
        return 1;
    }
    const auto samples = layoutAndSampleNamesWin(decoded.workspace->layouts, decoded.workspace->extras).second;
    say("CHECKFAWS: samples(" + std::to_string(samples.size()) + ")=" + stringArray(samples));

    std::set<std::string> disk;  // ascending, as listed below
    std::error_code ec;
    // The error_code forms report a missing or unreadable folder through ec instead of throwing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        disk.insert(it->path().filename().string());
    // A listing that broke off part way is dropped whole, so every sample then counts as missing.
    if (ec) disk.clear();
    say("CHECKFAWS: diskFiles(" + std::to_string(disk.size()) + " in " + folder + ")");

    std::vector<std::string> missing;
    size_t matched = 0;
    // Names are compared exactly, letter case included. A sample listed twice is counted twice, so
    // matched plus missing equals the sample count.
    for (const auto& s : samples) {
        if (disk.count(s)) ++matched;
        else missing.push_back(s);
    }
    say("CHECKFAWS: matched=" + std::to_string(matched) + " missing=" + std::to_string(missing.size()));
    if (!missing.empty()) {
        // Cut only after the full count was printed: 25 missing samples print missing=25 and ten
        // names.
        missing.resize(std::min<size_t>(missing.size(), 10));
        say("CHECKFAWS: missing names(先頭10件)=" + stringArray(missing));
    }
    if (!disk.empty()) {
        std::vector<std::string> first(disk.begin(), disk.end());
        first.resize(std::min<size_t>(first.size(), 5));
        say("CHECKFAWS: disk names(先頭5件)=" + stringArray(first));
    }
    return 0;
}

// Stops at the first failed write; if the second fails, the open-hand file already written stays.
int runDumpCursorWin(const std::string& outDir) {
    for (const bool open : {true, false}) {
        const std::string name = open ? "cursor_open.rgba" : "cursor_closed.rgba";
        const std::string path = (fs::path(outDir) / name).string();
        if (!writeRgbaDumpFile(path, handCursorImageWin(open), 32, 32)) {
            say("DUMPCURSOR: FAILED to write " + path);
            return 1;
        }
        say("DUMPCURSOR: wrote " + name);
    }
    return 0;
}

// With both switches usable, the workspace check wins. A switch with too few operands counts as
// absent.
std::optional<int> runDeveloperModeWin(const std::vector<std::string>& arguments) {
    if (const auto o = operands(arguments, "--checkfaws", 2)) return runCheckFawsWin((*o)[0], (*o)[1]);
    if (const auto o = operands(arguments, "--dumpcursor", 1)) return runDumpCursorWin((*o)[0]);
    return std::nullopt;
}
