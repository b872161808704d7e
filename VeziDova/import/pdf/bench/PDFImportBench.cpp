// Importing every page of a real manual (the asymptote manual: some hundred
// pages of text, drawings and images) on 1, 2, 4 and 8 workers, against the
// reference measured in the same run: `pdftotext` writing the same file's
// text to /dev/null, which the import on 8 workers must not be slower than.
// A second benchmark converts each page on one thread and reports the
// slowest, which must stay under 100 ms. Workers beyond the machine's free
// processors only add noise: the counters say what each run had.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "testsupport/BenchProcessors.h"

extern char** environ;

namespace {

const char* const kFile = "/usr/share/doc/asymptote/asymptote.pdf";

const std::optional<std::string>& fileBytes() {
    static const std::optional<std::string> bytes = base::readFile(kFile);
    return bytes;
}

// The pool size for one benchmark, restored afterwards.
struct Workers {
    explicit Workers(size_t n) { base::setWorkerCount(n); }
    ~Workers() { base::setWorkerCount(0); }
};

void BM_ImportAllPages(benchmark::State& state) {
    if (!fileBytes()) {
        state.SkipWithError("asymptote.pdf is missing (tools/setup.sh installs asymptote-doc)");
        return;
    }
    const Workers workers(size_t(state.range(0)));
    const PDFBytes bytes = PDFBytes::copyOf(*fileBytes());
    size_t pages = 0, objects = 0;
    for (auto _ : state) {
        const std::vector<OrvPDFPageResult> results = OrvPDFImport::importAllPages(bytes);
        pages = results.size();
        objects = 0;
        for (const OrvPDFPageResult& page : results) objects += page.annots.size();
        benchmark::DoNotOptimize(objects);
    }
    if (pages == 0) state.SkipWithError("no page imported");
    state.counters["workers"] = double(base::workerCount());
    state.counters["processors"] = double(std::thread::hardware_concurrency());
    state.counters["pages"] = double(pages);
    state.counters["objects"] = double(objects);
}

// Each page alone on one thread, the document opened once: the time of the
// slowest page and which it is.
void BM_SlowestPageOneThread(benchmark::State& state) {
    if (!fileBytes()) {
        state.SkipWithError("asymptote.pdf is missing (tools/setup.sh installs asymptote-doc)");
        return;
    }
    const Workers workers(1);
    const auto document = OrvPDFDocument::create(PDFBytes::copyOf(*fileBytes()));
    if (!document) {
        state.SkipWithError("the file does not open");
        return;
    }
    const size_t count = document->pageCount();
    // The best of the runs for each page: noise from other processes only
    // ever adds time.
    std::vector<double> best(count, std::numeric_limits<double>::infinity());
    for (auto _ : state) {
        for (size_t k = 0; k < count; ++k) {
            const auto start = std::chrono::steady_clock::now();
            const auto page = OrvPDFImport::convertPageTask(*document, k, {});
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            benchmark::DoNotOptimize(page);
            best[k] = std::min(best[k], took.count());
        }
    }
    const auto worst = std::max_element(best.begin(), best.end());
    state.counters["pages"] = double(count);
    if (worst != best.end()) {
        state.counters["slowestPageMs"] = *worst;
        state.counters["slowestPage"] = double(worst - best.begin() + 1);
    }
}

// pdftotext started directly with an argument vector, its text thrown away.
bool runPdftotext() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = "pdftotext", file = kFile, out = "-";
    char* argv[] = {program.data(), file.data(), out.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_PdftotextReference(benchmark::State& state) {
    for (auto _ : state) {
        if (!runPdftotext()) {
            state.SkipWithError("pdftotext failed or is not installed (poppler-utils)");
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_ImportAllPages)->Apply(benchsupport::processorCounts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SlowestPageOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PdftotextReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
