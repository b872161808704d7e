// The faces a long document's pages rebuild: 2,400 pages, each kerning 3 of
// 1,200 faces of 16 KB, each face on six pages that kern it alike (R's
// reference manual held 5,878 kerned rebuilds of 3,608 faces at its peak,
// about 16 KB each). Each page rebuilds its faces (a copy of the bytes, as a rebuild
// makes one) and keeps them to the end of the import, as the page results
// do. Shared, a page takes the face another page still holds; the
// reference, in the same run, keeps every rebuild of its own. The counters
// give the bytes of the faces held at the end, and how many there are.

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/text/SharedFaces.h"

namespace {

constexpr int kPages = 2400;
constexpr int kFaces = 1200;
constexpr int kFacesPerPage = 3;
constexpr size_t kFaceBytes = 16 * 1024;

using Extracted = EmbeddedFontImport::Extracted;

// The face a page rebuilds: the same bytes and id for the same face.
Extracted rebuilt(int face) {
    Extracted e;
    e.data.assign(kFaceBytes, static_cast<uint8_t>(face));
    e.data[0] = static_cast<uint8_t>(face >> 8);
    e.contentId = std::to_string(1000000000000000 + face);
    return e;
}

int faceOf(int page, int k) { return (page / 2 + k * 401) % kFaces; }

template <typename Share>
void pagesKeepingFaces(benchmark::State& state, Share&& share) {
    size_t held = 0, faces = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::shared_ptr<const Extracted>>> pages(kPages);
        for (int p = 0; p < kPages; ++p)
            for (int k = 0; k < kFacesPerPage; ++k) pages[size_t(p)].push_back(share(rebuilt(faceOf(p, k))));
        benchmark::DoNotOptimize(pages);
        state.PauseTiming();
        std::set<const uint8_t*> buffers;
        held = 0;
        for (const auto& page : pages)
            for (const auto& f : page)
                if (buffers.insert(f->data.data()).second) held += f->data.size();
        faces = buffers.size();
        pages.clear();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = double(held) / 1e6;
    state.counters["faces"] = double(faces);
}

void BM_RebuiltFacesShared(benchmark::State& state) {
    pagesKeepingFaces(state, [](Extracted e) { return EmbeddedFontImport::sharedFace(std::move(e)); });
}
BENCHMARK(BM_RebuiltFacesShared)->Unit(benchmark::kMillisecond);

void BM_Reference_RebuiltFacesEachKept(benchmark::State& state) {
    pagesKeepingFaces(state, [](Extracted e) { return std::make_shared<const Extracted>(std::move(e)); });
}
BENCHMARK(BM_Reference_RebuiltFacesEachKept)->Unit(benchmark::kMillisecond);

}  // namespace
