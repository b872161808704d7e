// A scanned page through the whole page conversion (decoding, the page's
// passes, the PNG it is kept as), against the reference measured in the same
// run: the PNG data URL of the same pixels alone, the least a page of one
// picture can cost once decoded. The page is a letter sheet at 200 dpi, one
// bit a pixel (1700 × 2200), as a fax-compressed office scan decodes. The
// pixels go from pass to pass as they are, so the conversion costs the
// reference and the decoding (counter "overReference" near 1 plus the
// decoding's share), not a Base64 text of 15 MB written and read back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "base/Dispatch.h"
#include "testsupport/PDFFixtureBuilder.h"

namespace {

constexpr int kWidth = 1700, kHeight = 2200;

// Lines of text as a scan shows them: dark strokes on white, rows of words
// with gaps between them, deterministic.
bool inkAt(int x, int y) {
    const int line = y / 40, within = y % 40;
    if (within < 12 || within > 30 || x < 150 || x > 1550) return false;
    const int word = (x + line * 37) / 90;
    if ((x + line * 37) % 90 > 70) return false;
    return ((x * 7 + y * 3 + word * 11) % 9) < 4;
}

std::string scanBits() {
    const int rowBytes = (kWidth + 7) / 8;
    std::string bits(size_t(rowBytes) * kHeight, '\0');
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!inkAt(x, y)) bits[size_t(y) * rowBytes + size_t(x / 8)] |= char(0x80 >> (x % 8));
    return bits;
}

const std::string& scanFile() {
    static const std::string file = [] {
        testsupport::PDFFixtureBuilder b;
        b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.object(3,
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                 "/Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
        b.stream(4, "", "q 612 0 0 792 0 0 cm /Im0 Do Q");
        b.stream(5,
                 "/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                     std::to_string(kHeight) + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /FlateDecode",
                 testsupport::zlibCompress(scanBits()));
        b.trailerEntries("/Root 1 0 R");
        b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
        return b.bytes();
    }();
    return file;
}

// The page's pixels as the conversion decodes them: white paper, black ink.
const std::vector<uint8_t>& scanPixels() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4, 255);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (inkAt(x, y)) {
                    uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
                    p[0] = p[1] = p[2] = 0;
                }
        return rgba;
    }();
    return pixels;
}

// On one worker, so that the page's own bands of rows do not make the
// figures depend on the machine's free processors.
struct OneWorker {
    OneWorker() { base::setWorkerCount(1); }
    ~OneWorker() { base::setWorkerCount(0); }
};

void BM_Reference_ScanPixelsToPNGDataURL(benchmark::State& state) {
    const OneWorker one;
    const std::vector<uint8_t>& pixels = scanPixels();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string url = makeCompactDataURL(pixels, kWidth, kHeight);
        bytes = url.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["urlBytes"] = double(bytes);
}
BENCHMARK(BM_Reference_ScanPixelsToPNGDataURL)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ScanPageConversion(benchmark::State& state) {
    const OneWorker one;
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::create(PDFBytes::copyOf(scanFile()));
    if (!document) return state.SkipWithError("the page does not open");
    size_t bytes = 0;
    for (auto _ : state) {
        const std::optional<OrvPDFPageDictionary> page = document->convertPage(0, 0, 0, {});
        const JSONValue* annots = page ? page->entries.find("annots") : nullptr;
        const JSONValue::Array* list = annots ? annots->ifArray() : nullptr;
        const JSONValue* url = list && list->size() == 1 ? (*list)[0].member("dataUrl") : nullptr;
        if (!url || !url->ifString() || !url->ifString()->starts_with("data:image/png;base64,"))
            return state.SkipWithError("the page did not convert to one PNG picture");
        bytes = url->ifString()->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["urlBytes"] = double(bytes);
}
BENCHMARK(BM_ScanPageConversion)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
