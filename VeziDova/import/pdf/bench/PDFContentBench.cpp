// The content interpreter and image decoder on large built inputs, each with
// references measured in the same run:
//
// - A 25 MB page of 1.72 million operators (100,000 coloured rectangle
//   fills, 100,000 stroked eight-point polylines each in its own q cm … Q,
//   20,000 fills of four curves) through convertPDFPageContent. Goals: within 4× of a plain strtod
//   tokenizer loop over the same bytes, and 3× faster than qpdf's
//   parseContentStream, which only tokenizes.
// - A 24-megapixel Flate RGB image with a Flate soft mask to its data URL.
//   Goal: within 2.5× of zlib's uncompress of both streams (wall time, with
//   one worker per processor; the runs with 1, 2, 4 and 8 workers show how
//   the parallel steps scale).
// - A 24-megapixel CMYK image in an ICCBased space (a table profile) to RGBA.
//   Goal: within 3× of lcms2's cmsDoTransform of the same samples.
#include <benchmark/benchmark.h>
#include <lcms2.h>
// Only the current smart-pointer interface of qpdf is used.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pdf/PDFImageXObject.h"
#include "VeziDova/import/pdf/PDFPageContent.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/codecs/tests/ICCFixtures.h"
#include "base/Dispatch.h"
#include "testsupport/BenchProcessors.h"

namespace {

// ---- a minimal PDF writer --------------------------------------------------

// One page whose resources and content are given; objects from 4 on as given
// (bodies, or stream dictionaries with data).
struct Object {
    std::string dict;
    std::optional<std::string> data;
};

std::string writePDF(const std::string& pageEntries, const std::vector<Object>& objects) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    auto add = [&](const std::string& body, const std::optional<std::string>& data) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body;
        if (data) {
            out += "\nstream\n";
            out += *data;
            out += "\nendstream";
        }
        out += "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>", std::nullopt);
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", std::nullopt);
    add("<< /Type /Page /Parent 2 0 R " + pageEntries + " >>", std::nullopt);
    for (const Object& o : objects) {
        std::string dict = o.dict;
        if (o.data) dict = "<< " + dict + " /Length " + std::to_string(o.data->size()) + " >>";
        add(dict, o.data);
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string deflate(const std::string& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), 1) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// ---- the content page ------------------------------------------------------

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

const std::string& contentPage() {
    static const std::string content = [] {
        std::string s;
        s.reserve(26u << 20);
        uint32_t seed = 12345;
        auto next = [&]() {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / double(1u << 24);
        };
        for (int k = 0; k < 100'000; ++k) {
            s += number(next()) + " " + number(next()) + " " + number(next()) + " rg " + number(next() * 600) + " " +
                 number(next() * 800) + " " + number(1 + next() * 20) + " " + number(1 + next() * 20) + " re f\n";
        }
        for (int k = 0; k < 100'000; ++k) {
            s += "q 1 0 0 1 " + number(next() * 600) + " " + number(next() * 800) + " cm " + number(next()) +
                 " 0 0 RG ";
            for (int p = 0; p < 8; ++p)
                s += number(p * 3.5) + " " + number(next() * 10) + (p == 0 ? " m " : " l ");
            s += "S Q\n";
        }
        for (int k = 0; k < 20'000; ++k) {
            const double x = next() * 600, y = next() * 800;
            s += number(x) + " " + number(y) + " m ";
            for (int c = 0; c < 4; ++c)
                s += number(x + c * 5 + 1) + " " + number(y + 7) + " " + number(x + c * 5 + 4) + " " +
                     number(y - 7) + " " + number(x + c * 5 + 5) + " " + number(y) + " c ";
            s += "f\n";
        }
        return s;
    }();
    return content;
}

const std::shared_ptr<PDFDocument2>& contentDocument() {
    static const std::shared_ptr<PDFDocument2> doc = PDFDocument2::create(
        PDFBytes::copyOf(writePDF("/MediaBox [0 0 612 792] /Contents 4 0 R", {{"", contentPage()}})));
    return doc;
}

void BM_ConvertContentPage(benchmark::State& state) {
    const auto& doc = contentDocument();
    if (!doc) return state.SkipWithError("the page did not open");
    const PDFDict page = doc->pages().at(0);
    size_t objects = 0;
    uint64_t operators = 0;
    for (auto _ : state) {
        const PDFPageContentResult r = convertPDFPageContent(*doc, page);
        objects = r.annots.size();
        operators = r.budget.operators;
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = double(objects);
    state.counters["operators"] = double(operators);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contentPage().size()));
}
BENCHMARK(BM_ConvertContentPage)->Unit(benchmark::kMillisecond)->MinTime(2);

// The least a content reader does: numbers through strtod, other tokens
// skipped over.
void BM_Reference_StrtodTokenizer(benchmark::State& state) {
    const std::string& s = contentPage();
    for (auto _ : state) {
        double sum = 0;
        size_t tokens = 0;
        const char* p = s.c_str();
        const char* end = p + s.size();
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (std::isspace(c)) {
                ++p;
            } else if (std::isdigit(c) || c == '-' || c == '.' || c == '+') {
                char* stop = nullptr;
                sum += std::strtod(p, &stop);
                p = stop > p ? stop : p + 1;
                ++tokens;
            } else {
                while (p < end && !std::isspace(static_cast<unsigned char>(*p))) ++p;
                ++tokens;
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.size()));
}
BENCHMARK(BM_Reference_StrtodTokenizer)->Unit(benchmark::kMillisecond)->MinTime(2);

class CountingCallbacks : public QPDFObjectHandle::ParserCallbacks {
public:
    size_t objects = 0;
    void handleObject(QPDFObjectHandle, size_t, size_t) override { ++objects; }
    void handleEOF() override {}
};

void BM_Reference_QpdfParseContentStream(benchmark::State& state) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, contentPage());
    size_t objects = 0;
    for (auto _ : state) {
        CountingCallbacks callbacks;
        QPDFObjectHandle::parseContentStream(stream, &callbacks);
        objects = callbacks.objects;
        benchmark::DoNotOptimize(objects);
    }
    state.counters["tokens"] = double(objects);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(contentPage().size()));
}
BENCHMARK(BM_Reference_QpdfParseContentStream)->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- the Flate image with a soft mask --------------------------------------

constexpr int kImageW = 6000, kImageH = 4000;  // 24 megapixels

// An image decoded as a page decodes it, under a page's pixel budget.
std::optional<PDFImagePixels> decodeOnPage(const PDFDocument2& doc, const PDFObj& stream) {
    PDFContentBudget budget;
    PDFImageContext context;
    context.budget = &budget;
    return decodePDFImageXObject(doc, stream, *stream.dictionary(), context);
}

struct FlateImage {
    std::string rgb, alpha;  // compressed
    PDFBytes file;
};

const FlateImage& flateImage() {
    static const FlateImage image = [] {
        std::string rgb(size_t(kImageW) * kImageH * 3, '\0'), alpha(size_t(kImageW) * kImageH, '\0');
        uint32_t seed = 99;
        for (size_t y = 0; y < size_t(kImageH); ++y)
            for (size_t x = 0; x < size_t(kImageW); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const size_t p = y * kImageW + x;
                rgb[p * 3] = char((x / 4 + (seed >> 29)) & 255);
                rgb[p * 3 + 1] = char((y / 3) & 255);
                rgb[p * 3 + 2] = char((x + y) / 8 & 255);
                alpha[p] = char((x * 255 / kImageW) & 255);
            }
        FlateImage out;
        out.rgb = deflate(rgb);
        out.alpha = deflate(alpha);
        const std::string size = "/Width " + std::to_string(kImageW) + " /Height " + std::to_string(kImageH);
        out.file = PDFBytes::copyOf(writePDF(
            "/MediaBox [0 0 612 792]",
            {{"/Subtype /Image " + size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode "
              "/SMask 5 0 R",
              out.rgb},
             {"/Subtype /Image " + size + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
              out.alpha}}));
        return out;
    }();
    return image;
}

// The argument is the number of worker threads; 0 means one per processor.
void BM_FlateImageWithSoftMaskToDataURL(benchmark::State& state) {
    const FlateImage& image = flateImage();
    size_t length = 0;
    base::setWorkerCountForTesting(size_t(state.range(0)));
    state.counters["workers"] = double(base::workerCount());
    std::shared_ptr<PDFDocument2> doc;
    for (auto _ : state) {
        // A document opened afresh each time, untimed, as a page opens its
        // own: one document's budget for decoded bytes would run out after
        // some forty images.
        state.PauseTiming();
        doc.reset();
        doc = PDFDocument2::create(image.file);
        state.ResumeTiming();
        const auto pixels = doc ? decodeOnPage(*doc, doc->object(4)) : std::nullopt;
        if (!pixels) {
            base::setWorkerCountForTesting(0);
            return state.SkipWithError("the image did not decode");
        }
        const std::string url = makeRgbaDataURL(pixels->rgba, pixels->width, pixels->height);
        length = url.size();
        benchmark::DoNotOptimize(length);
    }
    base::setWorkerCountForTesting(0);
    state.counters["urlBytes"] = double(length);
    state.counters["rgbDeflated"] = double(image.rgb.size());
    state.counters["alphaDeflated"] = double(image.alpha.size());
}
BENCHMARK(BM_FlateImageWithSoftMaskToDataURL)
    ->ArgName("workers")
    ->Apply(benchsupport::machineAndProcessorCounts)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();

void BM_Reference_ZlibUncompressBoth(benchmark::State& state) {
    const FlateImage& image = flateImage();
    std::vector<uint8_t> rgb(size_t(kImageW) * kImageH * 3), alpha(size_t(kImageW) * kImageH);
    for (auto _ : state) {
        uLongf a = uLongf(rgb.size()), b = uLongf(alpha.size());
        uncompress(rgb.data(), &a, reinterpret_cast<const Bytef*>(image.rgb.data()), uLong(image.rgb.size()));
        uncompress(alpha.data(), &b, reinterpret_cast<const Bytef*>(image.alpha.data()), uLong(image.alpha.size()));
        benchmark::DoNotOptimize(rgb.data());
        benchmark::DoNotOptimize(alpha.data());
    }
}
BENCHMARK(BM_Reference_ZlibUncompressBoth)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// ---- the CMYK ICC image ----------------------------------------------------

struct CMYKImage {
    std::string samples;
    icctest::Bytes profile;
    std::shared_ptr<PDFDocument2> doc;
};

const CMYKImage& cmykImage() {
    static const CMYKImage image = [] {
        CMYKImage out;
        out.profile = icctest::lcmsTableProfile(cmsSigCmykData, true, icctest::TableKind::lut16, 17);
        out.samples.resize(size_t(kImageW) * kImageH * 4);
        uint32_t seed = 7;
        for (size_t p = 0; p < size_t(kImageW) * kImageH; ++p) {
            seed = seed * 1664525u + 1013904223u;
            const size_t x = p % kImageW, y = p / kImageW;
            out.samples[p * 4] = char(x * 255 / kImageW);
            out.samples[p * 4 + 1] = char(y * 255 / kImageH);
            out.samples[p * 4 + 2] = char((x + y) & 255);
            out.samples[p * 4 + 3] = char((seed >> 28) * 8);
        }
        const std::string size = "/Width " + std::to_string(kImageW) + " /Height " + std::to_string(kImageH);
        out.doc = PDFDocument2::create(PDFBytes::copyOf(writePDF(
            "/MediaBox [0 0 612 792]",
            {{"/Subtype /Image " + size + " /ColorSpace [/ICCBased 5 0 R] /BitsPerComponent 8", out.samples},
             {"/N 4", std::string(out.profile.begin(), out.profile.end())}})));
        return out;
    }();
    return image;
}

void BM_CMYKICCImageToRGBA(benchmark::State& state) {
    const CMYKImage& image = cmykImage();
    if (!image.doc) return state.SkipWithError("the image did not open");
    const PDFObj stream = image.doc->object(4);
    for (auto _ : state) {
        const auto pixels = decodeOnPage(*image.doc, stream);
        if (!pixels) return state.SkipWithError("the image did not decode");
        benchmark::DoNotOptimize(pixels->rgba.data());
    }
}
BENCHMARK(BM_CMYKICCImageToRGBA)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Reference_LcmsCMYKToRGBA(benchmark::State& state) {
    const CMYKImage& image = cmykImage();
    cmsHPROFILE in = cmsOpenProfileFromMem(image.profile.data(), cmsUInt32Number(image.profile.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM xform = cmsCreateTransform(in, TYPE_CMYK_8, out, TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    std::vector<uint8_t> rgba(size_t(kImageW) * kImageH * 4, 255);
    for (auto _ : state) {
        cmsDoTransform(xform, image.samples.data(), rgba.data(), cmsUInt32Number(kImageW) * kImageH);
        benchmark::DoNotOptimize(rgba.data());
    }
    cmsDeleteTransform(xform);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}
BENCHMARK(BM_Reference_LcmsCMYKToRGBA)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
