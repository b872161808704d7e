// uitest-check: runs one entry of the scenario manifest and judges it.
//
//   uitest-check --manifest FILE --entry ID --program ORVANTA --work DIR [--fixtures DIR]
//   uitest-check --check-manifest FILE
//
// The entry's program run gets a folder of its own below DIR, with HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME and TMPDIR pointing into it, and must end by
// itself within the entry's timeout with the expected exit code. Its
// standard output must hold every expected line, no "UITEST FAIL" line the
// entry does not allow, no SKIP line and no forbidden line, and every image
// a DUMP or CAPTURE line names must have the size that line gives. A run
// that printed a "UITEST FAIL" line must not end with 0. A scenario run must
// also leave the user's data folders of its environment untouched: its
// settings live inside its output folder.
//
// Exit 0 when the entry passed (its folder is deleted), 1 when it failed (the
// folder is kept and named), 2 for a usage or manifest error. The second form
// only reads the whole manifest: 0 when it is well formed, else 2.
//
// The manifest is a line format:
//   # comment
//   order NAME                     one per dispatched name, in dispatch order
//   outside NAME                   a built scenario kept out of the suite: its verdict is a
//                                  time, which a loaded test machine cannot judge
//   scenario NAME | run ID         an entry: a scenario, or a raw program run
//     labels WORD…                 CTest labels besides "uitest"
//     timeout SECONDS
//     exit CODE
//     words WORD…                  raw runs: the words after the program path
//     args WORD…                   scenario runs: the words after the output folder
//     line TEXT                    an exact output line
//     like PATTERN                 a line matching the pattern: "*" any run of characters,
//                                  "{a}" one too (a name of letters, digits and "_"), and
//                                  every later "{a}" of the entry, on any of its like and
//                                  known lines, the same run again; "\" makes the next
//                                  character plain ("\{A,B\}", "\*")
//     forbid PATTERN               no line may match
//     allow-fail PATTERN           a "UITEST FAIL" line that is the expected outcome of this
//                                  entry: the entry exits 1 and a line or like expects it
//     dump NAME WxH                "UITEST DUMP NAME: WxH" and NAME.rgba of that size
//     file NAME                    a file the run leaves in its output folder
//     known PATTERN                a line the scenario is meant to print but does not,
//                                  because the program reads its task otherwise (the comment
//                                  above says how); a line or like right before or after it,
//                                  alike up to the first "=", pins what is printed instead,
//                                  so that any other value fails; the known line itself
//                                  fails once it is printed, so that it turns back into a
//                                  "line"
//   end
// In words and args, @OUT@ stands for the output folder, @FIXTURES@ for the
// fixture folder and @WORK@ for the run's own folder.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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
#include <thread>
#include <vector>

#include "base/CommandLine.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string id;
    bool scenario = true;
    std::vector<std::string> labels;
    int timeout = 120;
    int exitCode = 0;
    std::vector<std::string> words;
    std::vector<std::string> args;
    std::vector<std::string> lines;
    std::vector<std::string> likes;
    std::vector<std::string> forbids;
    std::vector<std::string> allowFails;
    std::vector<std::pair<std::string, std::string>> dumps;
    std::vector<std::string> files;
    std::vector<std::string> known;
};

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

std::string afterKey(const std::string& line, size_t keyEnd) {
    size_t at = keyEnd;
    while (at < line.size() && line[at] == ' ') ++at;
    return line.substr(at);
}

// A pattern: "*" matches any run of characters (none included); "{name}"
// (letters, digits and "_") too, and every later "{name}" of the entry, on
// this line or another, must match the same text; a backslash makes the
// character after it plain ("\{A,B\}" is text); everything else matches
// itself. The captures of the entry are carried from line to line.
using Captures = std::map<std::string, std::string>;

bool captureNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Why the pattern cannot be read, or nothing when it can.
std::optional<std::string> patternError(const std::string& pattern) {
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '\\') {
            if (p + 1 == pattern.size()) return "a backslash at the end of a pattern";
            ++p;
        } else if (pattern[p] == '{') {
            size_t q = p + 1;
            while (q < pattern.size() && captureNameChar(pattern[q])) ++q;
            if (q == p + 1 || q == pattern.size() || pattern[q] != '}')
                return "a brace that opens no capture (write \\{ for the character) at " + std::to_string(p);
            p = q;
        } else if (pattern[p] == '}') {
            return "a closing brace outside a capture (write \\}) at " + std::to_string(p);
        }
    }
    return std::nullopt;
}

bool matchFrom(const std::string& pattern, size_t p, const std::string& text, size_t t, Captures& captures) {
    if (p == pattern.size()) return t == text.size();
    if (pattern[p] == '*') {
        for (size_t end = t; end <= text.size(); ++end)
            if (matchFrom(pattern, p + 1, text, end, captures)) return true;
        return false;
    }
    if (pattern[p] == '{') {
        const size_t close = pattern.find('}', p);
        const std::string name = pattern.substr(p + 1, close - p - 1);
        if (const auto known = captures.find(name); known != captures.end()) {
            if (text.compare(t, known->second.size(), known->second) != 0) return false;
            return matchFrom(pattern, close + 1, text, t + known->second.size(), captures);
        }
        for (size_t end = t; end <= text.size(); ++end) {
            captures[name] = text.substr(t, end - t);
            if (matchFrom(pattern, close + 1, text, end, captures)) return true;
        }
        captures.erase(name);
        return false;
    }
    if (pattern[p] == '\\' && p + 1 < pattern.size()) ++p;
    return t < text.size() && pattern[p] == text[t] && matchFrom(pattern, p + 1, text, t + 1, captures);
}

// Matches with the captures given, adding the ones the pattern binds.
bool matches(const std::string& pattern, const std::string& text, Captures& captures) {
    return matchFrom(pattern, 0, text, 0, captures);
}

bool matches(const std::string& pattern, const std::string& text) {
    Captures captures;
    return matches(pattern, text, captures);
}

bool hasCapture(const std::string& pattern) {
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '\\') ++p;
        else if (pattern[p] == '{') return true;
    }
    return false;
}

// The "like" patterns that no choice of output lines satisfies together
// with one set of captures, tried in manifest order; the captures of the
// best choice are left in `captures`. Patterns without a capture are judged
// alone. The search gives up after a bounded number of steps, so a manifest
// cannot make the checker run for ever; what is left then counts as missing.
struct LikeSearch {
    const std::vector<std::string>& patterns;
    const std::vector<std::string>& lines;
    std::vector<size_t> withCaptures;  // indices into patterns
    size_t steps = 0;
    size_t bestMatched = 0;  // how many of withCaptures the best choice so far satisfied
    Captures best;

    bool search(size_t k, const Captures& captures) {
        if (k >= bestMatched) {
            bestMatched = k;
            best = captures;
        }
        if (k == withCaptures.size()) return true;
        for (const std::string& l : lines) {
            if (++steps > 200000) return false;
            Captures next = captures;
            if (matches(patterns[withCaptures[k]], l, next) && search(k + 1, next)) return true;
        }
        return false;
    }
};

// The "like" patterns that are missing, and the captures of the lines found.
std::vector<std::string> missingLikes(const std::vector<std::string>& patterns, const std::vector<std::string>& lines,
                                      Captures& captures) {
    std::vector<std::string> missing;
    LikeSearch s{patterns, lines, {}, 0, 0, {}};
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (hasCapture(patterns[i])) {
            s.withCaptures.push_back(i);
            continue;
        }
        bool found = false;
        for (const std::string& l : lines) found = found || matches(patterns[i], l);
        if (!found) missing.push_back(patterns[i]);
    }
    const bool all = s.search(0, Captures{});
    captures = s.best;
    if (all) return missing;
    // After the best partial choice, every later capture line that matches
    // nothing with the captures bound so far is missing.
    for (size_t k = s.bestMatched; k < s.withCaptures.size(); ++k) {
        const std::string& pattern = patterns[s.withCaptures[k]];
        bool found = false;
        for (const std::string& l : lines) {
            Captures next = captures;
            if (matches(pattern, l, next)) {
                captures = next;
                found = true;
                break;
            }
        }
        if (!found) missing.push_back(pattern);
    }
    return missing;
}

// The entries of a manifest, by id; nothing (after a message) when it is malformed.
std::optional<std::map<std::string, Entry>> readManifest(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << "uitest-check: cannot read " << path << "\n";
        return std::nullopt;
    }
    std::map<std::string, Entry> entries;
    std::optional<Entry> open;
    std::string raw;
    int number = 0;
    std::string lastKey;         // the entry's previous key
    std::string lastText;        // and the rest of its line
    bool knownUnpinned = false;  // the previous key was a "known" with no pin before it
    std::string pendingKnown;    // that known line's pattern
    const auto bad = [&](const std::string& why) {
        std::cerr << path.string() << ":" << number << ": " << why << "\n";
        return std::nullopt;
    };
    while (std::getline(in, raw)) {
        ++number;
        size_t start = 0;
        while (start < raw.size() && (raw[start] == ' ' || raw[start] == '\t')) ++start;
        const std::string line = raw.substr(start);
        if (line.empty() || line[0] == '#') continue;
        const size_t keyEnd = line.find(' ');
        const std::string key = line.substr(0, keyEnd);
        const std::string rest = keyEnd == std::string::npos ? std::string() : afterKey(line, keyEnd);
        if (key == "order" || key == "outside") continue;
        if (key == "scenario" || key == "run") {
            if (open) return bad("entry inside an entry");
            open = Entry{};
            open->id = rest;
            open->scenario = key == "scenario";
            continue;
        }
        if (!open) return bad("line outside an entry");
        // A "known" line names what the scenario should print; the "line" or
        // "like" beside it pins what it prints today, so that another wrong
        // value fails too.
        // value fails too. A pin is the same check: the two read alike up to
        // their first "=".
        const auto subject = [](const std::string& text) { return text.substr(0, text.find('=')); };
        const bool pin = key == "line" || key == "like";
        if (knownUnpinned) {
            if (!pin || subject(rest) != subject(pendingKnown))
                return bad("a known line needs a line or like of the same check beside it that pins today's value");
            knownUnpinned = false;
        }
        if (key == "known") {
            const bool pinnedBefore = (lastKey == "line" || lastKey == "like") && subject(lastText) == subject(rest);
            knownUnpinned = !pinnedBefore;
            pendingKnown = rest;
        }
        lastKey = key;
        lastText = rest;
        if (key == "like" || key == "known" || key == "forbid" || key == "allow-fail")
            if (const std::optional<std::string> why = patternError(rest)) return bad(*why);
        if (key == "end") {
            // A failure line is allowed only where the entry expects it: the
            // run ends with 1 and a line or like of the entry is that line.
            for (const std::string& allowed : open->allowFails) {
                bool expected = false;
                for (const std::string& l : open->lines) expected = expected || matches(allowed, l);
                for (const std::string& l : open->likes) expected = expected || matches(allowed, l);
                if (!expected || open->exitCode != 1)
                    return bad("an allowed failure must be expected: exit 1 and a line or like of it: " + allowed);
            }
            lastKey.clear();
            lastText.clear();
            if (entries.count(open->id)) return bad("entry given twice: " + open->id);
            entries[open->id] = *open;
            open.reset();
        } else if (key == "labels") {
            open->labels = splitWords(rest);
        } else if (key == "timeout") {
            open->timeout = std::atoi(rest.c_str());
        } else if (key == "exit") {
            open->exitCode = std::atoi(rest.c_str());
        } else if (key == "words") {
            open->words = splitWords(rest);
        } else if (key == "args") {
            open->args = splitWords(rest);
        } else if (key == "line") {
            open->lines.push_back(rest);
        } else if (key == "like") {
            open->likes.push_back(rest);
        } else if (key == "forbid") {
            open->forbids.push_back(rest);
        } else if (key == "allow-fail") {
            open->allowFails.push_back(rest);
        } else if (key == "dump") {
            const std::vector<std::string> w = splitWords(rest);
            if (w.size() != 2) return bad("dump needs a name and a size");
            open->dumps.emplace_back(w[0], w[1]);
        } else if (key == "file") {
            open->files.push_back(rest);
        } else if (key == "known") {
            open->known.push_back(rest);
        } else {
            return bad("unknown key " + key);
        }
    }
    if (open) return bad("entry without end: " + open->id);
    return entries;
}

std::string substitute(std::string word, const std::map<std::string, std::string>& values) {
    for (const auto& [key, value] : values) {
        for (size_t at = word.find(key); at != std::string::npos; at = word.find(key, at + value.size()))
            word.replace(at, key.size(), value);
    }
    return word;
}

struct RunResult {
    bool timedOut = false;
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string output;
};

// Runs the program with its output into a file; the child is ended (only
// it, by its id) when its time is up.
std::optional<RunResult> runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    const fs::path& workDir, const fs::path& stdoutFile, const fs::path& stderrFile,
                                    int timeoutSeconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> cargv, cenv;
    for (const std::string& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const std::string& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    const fs::path previous = fs::current_path();
    fs::current_path(workDir);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::cerr << "uitest-check: cannot start " << argv[0] << ": " << std::strerror(rc) << "\n";
        return std::nullopt;
    }
    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) {
        result.exited = !result.timedOut;
        result.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    std::ifstream out(stdoutFile, std::ios::binary);
    std::ostringstream text;
    text << out.rdbuf();
    result.output = text.str();
    return result;
}

std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(output);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "UITEST DUMP name: WxH" or "UITEST CAPTURE name: WxH printed=…": the name and size.
std::optional<std::tuple<std::string, uint64_t, uint64_t>> imageLine(const std::string& line) {
    std::string rest;
    if (line.rfind("UITEST DUMP ", 0) == 0)
        rest = line.substr(12);
    else if (line.rfind("UITEST CAPTURE ", 0) == 0)
        rest = line.substr(15);
    else
        return std::nullopt;
    const size_t colon = rest.rfind(": ");
    if (colon == std::string::npos) return std::nullopt;
    const std::string name = rest.substr(0, colon);
    std::string size = rest.substr(colon + 2);
    if (const size_t blank = size.find(' '); blank != std::string::npos) size = size.substr(0, blank);
    const size_t x = size.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= size.size()) return std::nullopt;
    for (size_t i = 0; i < size.size(); ++i)
        if (i != x && (size[i] < '0' || size[i] > '9')) return std::nullopt;
    return std::make_tuple(name, std::stoull(size.substr(0, x)), std::stoull(size.substr(x + 1)));
}

bool folderHasEntries(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder, ec) && !fs::is_empty(folder, ec);
}

constexpr const char* kUsage =
    "usage: uitest-check --manifest FILE --entry ID --program ORVANTA --work DIR [--fixtures DIR]\n"
    "       uitest-check --check-manifest FILE\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches(
            "uitest-check", kUsage, argc, argv,
            {{"--manifest", 1}, {"--entry", 1}, {"--program", 1}, {"--work", 1}, {"--fixtures", 1},
             {"--check-manifest", 1}}))
        return *done;
    if (argc == 3 && std::string(argv[1]) == "--check-manifest") {
        const std::optional<std::map<std::string, Entry>> entries = readManifest(argv[2]);
        if (!entries) return 2;
        std::cout << "manifest readable: " << entries->size() << " entries\n";
        return 0;
    }
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
    if (argc % 2 != 1 || !options.count("--manifest") || !options.count("--entry") || !options.count("--program") ||
        !options.count("--work"))
        return usage();
    const std::optional<std::map<std::string, Entry>> entries = readManifest(options["--manifest"]);
    if (!entries) return 2;
    const auto found = entries->find(options["--entry"]);
    if (found == entries->end()) {
        std::cerr << "uitest-check: no entry " << options["--entry"] << " in the manifest\n";
        return 2;
    }
    const Entry& entry = found->second;

    std::error_code ec;
    const fs::path base = fs::absolute(options["--work"]);
    fs::create_directories(base, ec);
    std::string templ = (base / (entry.id + ".XXXXXX")).string();
    if (!mkdtemp(templ.data())) {
        std::cerr << "uitest-check: cannot make a folder in " << base << "\n";
        return 1;
    }
    const fs::path work = templ;
    const fs::path out = work / "out";
    for (const char* sub : {"home", "data", "cache", "tmp"}) fs::create_directories(work / sub, ec);

    const std::map<std::string, std::string> values = {
        {"@OUT@", out.string()},
        {"@WORK@", work.string()},
        {"@FIXTURES@", options.count("--fixtures") ? fs::absolute(options["--fixtures"]).string() : std::string()}};
    std::vector<std::string> command = {fs::absolute(options["--program"]).string()};
    if (entry.scenario) {
        command.insert(command.end(), {"--uitest", entry.id, out.string()});
        for (const std::string& a : entry.args) command.push_back(substitute(a, values));
    } else {
        for (const std::string& w : entry.words) command.push_back(substitute(w, values));
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        for (const char* name : {"HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "TMPDIR=", "XDG_CONFIG_HOME="})
            if (var.rfind(name, 0) == 0) goto skip;
        env.push_back(var);
    skip:;
    }
    env.push_back("HOME=" + (work / "home").string());
    env.push_back("XDG_DATA_HOME=" + (work / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (work / "cache").string());
    env.push_back("XDG_CONFIG_HOME=" + (work / "home" / ".config").string());
    env.push_back("TMPDIR=" + (work / "tmp").string());

    std::cout << "command:";
    for (const std::string& c : command) std::cout << " " << c;
    std::cout << "\n";
    const std::optional<RunResult> result =
        runProgram(command, env, work, work / "stdout.txt", work / "stderr.txt", entry.timeout);
    if (!result) {
        std::cout << "kept: " << work.string() << "\n";
        return 1;
    }

    std::vector<std::string> problems;
    if (result->timedOut)
        problems.push_back("did not end within " + std::to_string(entry.timeout) + " s");
    else if (!result->exited)
        problems.push_back("ended by signal " + std::to_string(result->signal));
    else if (result->code != entry.exitCode)
        problems.push_back("exit code " + std::to_string(result->code) + ", expected " +
                           std::to_string(entry.exitCode));

    const std::vector<std::string> lines = outputLines(result->output);
    const auto anyLine = [&](const auto& test) {
        for (const std::string& l : lines)
            if (test(l)) return true;
        return false;
    };
    for (const std::string& want : entry.lines)
        if (!anyLine([&](const std::string& l) { return l == want; })) problems.push_back("missing line: " + want);
    Captures captures;
    for (const std::string& want : missingLikes(entry.likes, lines, captures))
        problems.push_back("no line like: " + want);
    bool failLine = false;
    for (const std::string& l : lines) {
        for (const std::string& f : entry.forbids)
            if (matches(f, l)) problems.push_back("forbidden line: " + l);
        if (l.rfind("UITEST SKIP", 0) == 0) problems.push_back("skipped: " + l);
        if (l.rfind("UITEST FAIL", 0) == 0) {
            failLine = true;
            bool allowed = false;
            for (const std::string& a : entry.allowFails) allowed = allowed || matches(a, l);
            if (!allowed) problems.push_back("failure line: " + l);
        }
        if (const auto image = imageLine(l)) {
            const auto& [name, w, h] = *image;
            const fs::path file = out / (name + ".rgba");
            const uint64_t want = 8 + w * h * 4;
            const uint64_t have = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
            if (have != want)
                problems.push_back("image " + file.filename().string() + " has " + std::to_string(have) +
                                   " bytes, its line says " + std::to_string(want));
        }
    }
    for (const auto& [name, size] : entry.dumps) {
        const std::string want = "UITEST DUMP " + name + ": " + size;
        if (!anyLine([&](const std::string& l) { return l == want; })) problems.push_back("missing dump: " + want);
    }
    // A failure line is a negative verdict, and the run must say so.
    if (failLine && result->exited && result->code == 0)
        problems.push_back("exit code 0 after a failure line");
    std::vector<std::string> notes;
    for (const std::string& want : entry.known) {
        if (anyLine([&](const std::string& l) {
                Captures these = captures;
                return matches(want, l, these);
            }))
            problems.push_back("a known deviation is gone, expect the line again: " + want);
        else
            notes.push_back("known deviation, not printed: " + want);
    }
    for (const std::string& f : entry.files)
        if (!fs::exists(out / f, ec)) problems.push_back("missing file in the output folder: " + f);
    if (entry.scenario) {
        if (folderHasEntries(work / "data")) problems.push_back("the run wrote into XDG_DATA_HOME");
        if (folderHasEntries(work / "home")) problems.push_back("the run wrote into HOME");
    }

    for (const std::string& n : notes) std::cout << n << "\n";
    if (problems.empty()) {
        fs::remove_all(work, ec);
        std::cout << "passed: " << entry.id << "\n";
        return 0;
    }
    std::cout << "---- output ----\n" << result->output << "---- problems ----\n";
    for (const std::string& p : problems) std::cout << "  " << p << "\n";
    std::cout << "kept: " << work.string() << "\n";
    return 1;
}
