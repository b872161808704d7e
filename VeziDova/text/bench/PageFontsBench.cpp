// The fonts a long document's pages bring: 2,400 pages, each set in 5 of
// 40 faces of 16 KB (about the median face of R's reference manual), each
// page's map of content id → font file made from the faces the import
// extracted, then every page's map merged into the document's. The bytes
// stay in the faces' own buffers; the reference, in the same run, copies
// each page's font files into vectors of their own, as every page and the
// merged map once held them. The counters give the font bytes the pages and
// the document hold at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/text/EmbeddedFontExtraction.h"

namespace {

constexpr int kPages = 2400;
constexpr int kFaces = 40;
constexpr int kFacesPerPage = 5;
constexpr size_t kFaceBytes = 16 * 1024;

using Extracted = EmbeddedFontImport::Extracted;

std::vector<std::shared_ptr<const Extracted>> extractedFaces() {
    std::vector<std::shared_ptr<const Extracted>> faces;
    for (int k = 0; k < kFaces; ++k) {
        Extracted e;
        e.data.assign(kFaceBytes, static_cast<uint8_t>(k));
        e.contentId = std::to_string(1000000000000000 + k);
        faces.push_back(std::make_shared<const Extracted>(std::move(e)));
    }
    return faces;
}

std::vector<std::shared_ptr<const Extracted>> pageFaces(const std::vector<std::shared_ptr<const Extracted>>& faces,
                                                        int page) {
    std::vector<std::shared_ptr<const Extracted>> out;
    for (int k = 0; k < kFacesPerPage; ++k) out.push_back(faces[size_t((page * 7 + k * 3) % kFaces)]);
    return out;
}

void BM_PageFontsShared(benchmark::State& state) {
    const auto faces = extractedFaces();
    size_t held = 0;
    for (auto _ : state) {
        std::vector<std::map<std::string, base::SharedBytes>> pages;
        for (int p = 0; p < kPages; ++p)
            pages.push_back(EmbeddedFontImport::sharedFontDataByContentId(pageFaces(faces, p)));
        std::map<std::string, base::SharedBytes> merged;
        for (const auto& page : pages)
            for (const auto& [id, bytes] : page) merged.emplace(id, bytes);
        benchmark::DoNotOptimize(merged);
        // Bytes held in buffers other than the faces' own (not timed).
        state.PauseTiming();
        std::set<const uint8_t*> own;
        for (const auto& f : faces) own.insert(f->data.data());
        held = 0;
        for (const auto& page : pages)
            for (const auto& [id, bytes] : page)
                if (!own.contains(bytes.data())) held += bytes.size();
        for (const auto& [id, bytes] : merged)
            if (!own.contains(bytes.data())) held += bytes.size();
        state.ResumeTiming();
    }
    state.counters["heldMB"] = double(held) / 1e6;
}
BENCHMARK(BM_PageFontsShared)->Unit(benchmark::kMillisecond);

void BM_Reference_PageFontsCopied(benchmark::State& state) {
    const auto faces = extractedFaces();
    size_t held = 0;
    for (auto _ : state) {
        std::vector<std::map<std::string, std::vector<uint8_t>>> pages;
        held = 0;
        for (int p = 0; p < kPages; ++p) {
            std::map<std::string, std::vector<uint8_t>> page;
            for (const auto& f : pageFaces(faces, p)) page.try_emplace(f->contentId, f->data);
            for (const auto& [id, bytes] : page) held += bytes.size();
            pages.push_back(std::move(page));
        }
        std::map<std::string, std::vector<uint8_t>> merged;
        for (const auto& page : pages)
            for (const auto& [id, bytes] : page)
                if (merged.emplace(id, bytes).second) held += bytes.size();
        benchmark::DoNotOptimize(merged);
    }
    state.counters["heldMB"] = double(held) / 1e6;
}
BENCHMARK(BM_Reference_PageFontsCopied)->Unit(benchmark::kMillisecond);

}  // namespace
