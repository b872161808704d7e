// A long real manual, the R reference manual (fullrefman.pdf: 2,415 pages
// of pdfTeX output, its objects in object streams behind a cross-reference
// stream; from the cache tools/testdata-pdf.sh fills), opened and imported
// the way the layout import and the pdfimport tool do it: the PDF found in
// the file, the document opened, its page list built, then pages converted.
//
//   BM_OpenAndImportOnePage/N   one open and page N converted, on one
//                               worker; the goal is 50 ms for any page
//   BM_OpenOnly                 the open and the page list alone
//   BM_ImportWholeFile/W        every page on W workers (0: the machine's
//                               count), each page's objects counted and let
//                               go once it is done, as pdfimport does, in a
//                               child process of its own so that its peak
//                               resident memory (peakMiB) is the import's;
//                               the goal is 145 MiB
//   BM_ImportWholeFileKept/W    the same, every page's objects kept to the
//                               end, as the layout import must: the objects
//                               themselves are most of that peak
//   BM_PdftotextOnePage         the reference a user would reach for:
//   BM_PdftotextWholeFile       `pdftotext` writing one page's or the whole
//                               file's text to /dev/null, with its peak
//                               memory measured the same way
//
// The child is this program started again with
// --import-child FILE WORKERS stream|keep.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "testsupport/TestdataCache.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path manualPath() {
    return testsupport::testdataCache("ORV_PDF_TESTDATA_CACHE", "pdf-testdata") /
           "usr/share/R/doc/manual/fullrefman.pdf";
}

const std::optional<std::string>& manualBytes() {
    static const std::optional<std::string> bytes = base::readFile(manualPath());
    return bytes;
}

constexpr const char* kMissing = "fullrefman.pdf is missing (run tools/testdata-pdf.sh)";

// The pool size for one benchmark, restored afterwards.
struct Workers {
    explicit Workers(size_t n) { base::setWorkerCount(n); }
    ~Workers() { base::setWorkerCount(0); }
};

// What the import does with a file before its first page: find the PDF in
// it, open that and build the page list.
std::shared_ptr<OrvPDFDocument> openAsImported(const PDFBytes& file) {
    std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::openImported(file);
    if (document) benchmark::DoNotOptimize(document->pageCount());
    return document;
}

void BM_OpenAndImportOnePage(benchmark::State& state) {
    if (!manualBytes()) {
        state.SkipWithError(kMissing);
        return;
    }
    const Workers workers(1);
    const PDFBytes file = PDFBytes::copyOf(*manualBytes());
    const size_t index = size_t(state.range(0)) - 1;
    size_t objects = 0;
    for (auto _ : state) {
        const std::shared_ptr<OrvPDFDocument> document = openAsImported(file);
        const std::optional<OrvPDFPageResult> page =
            document ? OrvPDFImport::convertPageTask(*document, index, {}) : std::nullopt;
        if (!page) {
            state.SkipWithError("the page does not import");
            return;
        }
        objects = page->annots.size();
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = double(objects);
}

void BM_OpenOnly(benchmark::State& state) {
    if (!manualBytes()) {
        state.SkipWithError(kMissing);
        return;
    }
    const PDFBytes file = PDFBytes::copyOf(*manualBytes());
    size_t pages = 0;
    for (auto _ : state) {
        const std::shared_ptr<OrvPDFDocument> document = openAsImported(file);
        pages = document ? document->pageCount() : 0;
    }
    if (pages == 0) state.SkipWithError("the file does not open");
    state.counters["pages"] = double(pages);
}

// A child process's wall time and peak resident memory.
struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Starts the program with its standard output thrown away and waits for it.
// The kernel's peak for a child includes the memory of the process it was
// forked from, so the benchmark never waits for the measured program itself:
// it starts this program afresh (--measure), small as it is then, to do so.
ChildRun spawnAndWait(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The measured program run through a fresh copy of this one, which prints
// what spawnAndWait saw on a pipe.
ChildRun runMeasured(const std::vector<std::string>& args) {
    std::vector<std::string> measure = {fs::read_symlink("/proc/self/exe").string(), "--measure"};
    measure.insert(measure.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : measure) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(fds[0]);
    if (spawned != 0) return run;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    int ok = 0;
    if (std::sscanf(text.c_str(), "%d %lf %lf", &ok, &run.seconds, &run.peakMiB) != 3) return run;
    run.ok = ok == 1;
    return run;
}

int measureChild(int argc, char** argv) {
    const ChildRun run = spawnAndWait(std::vector<std::string>(argv, argv + argc));
    std::printf("%d %.6f %.3f\n", run.ok ? 1 : 0, run.seconds, run.peakMiB);
    return 0;
}

void reportChild(benchmark::State& state, const std::vector<std::string>& args, const char* failure) {
    double peak = 0;
    for (auto _ : state) {
        const ChildRun run = runMeasured(args);
        if (!run.ok) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = std::max(peak, run.peakMiB);
    }
    state.counters["peakMiB"] = peak;
}

void importWholeFile(benchmark::State& state, const char* mode) {
    if (!manualBytes()) {
        state.SkipWithError(kMissing);
        return;
    }
    reportChild(state,
                {fs::read_symlink("/proc/self/exe").string(), "--import-child", manualPath().string(),
                 std::to_string(state.range(0)), mode},
                "the whole-file import failed");
}

void BM_ImportWholeFile(benchmark::State& state) { importWholeFile(state, "stream"); }
void BM_ImportWholeFileKept(benchmark::State& state) { importWholeFile(state, "keep"); }

void BM_PdftotextOnePage(benchmark::State& state) {
    if (!manualBytes()) {
        state.SkipWithError(kMissing);
        return;
    }
    const std::string page = std::to_string(state.range(0));
    reportChild(state, {"pdftotext", "-f", page, "-l", page, manualPath().string(), "-"},
                "pdftotext failed or is not installed (poppler-utils)");
}

void BM_PdftotextWholeFile(benchmark::State& state) {
    if (!manualBytes()) {
        state.SkipWithError(kMissing);
        return;
    }
    reportChild(state, {"pdftotext", manualPath().string(), "-"},
                "pdftotext failed or is not installed (poppler-utils)");
}

// The child's whole job: read the file and import every page, keeping the
// pages or letting each go once counted; the page and object counts go to
// standard output.
int importChild(const char* path, const char* workers, std::string_view mode) {
    base::setWorkerCount(size_t(std::strtoull(workers, nullptr, 10)));
    std::optional<std::string> bytes = base::readFile(path);
    if (!bytes) return 1;
    const PDFBytes input = PDFBytes::copyOf(*bytes);
    bytes.reset();
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::openImported(input);
    if (!document) return 1;
    size_t pages = 0, objects = 0;
    if (mode == "keep") {
        const std::vector<OrvPDFPageResult> kept = OrvPDFImport::importAllPages(*document);
        pages = kept.size();
        for (const OrvPDFPageResult& page : kept) objects += page.annots.size();
    } else {
        OrvPDFImport::forEachImportedPage(*document, {}, [&](size_t, OrvPDFPageResult page) {
            ++pages;
            objects += page.annots.size();
        });
    }
    std::printf("%zu pages, %zu objects\n", pages, objects);
    return pages == 0 ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_OpenAndImportOnePage)->Arg(1)->Arg(1208)->Arg(2415)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportWholeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImportWholeFileKept)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_PdftotextOnePage)->Arg(1208)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PdftotextWholeFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--import-child") == 0) return importChild(argv[2], argv[3], argv[4]);
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) return measureChild(argc - 2, argv + 2);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
