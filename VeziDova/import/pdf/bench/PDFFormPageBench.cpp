// Converting one page like a filled-in form, as a page import does: 20,000
// small filled outlines (lettering drawn as shapes) below field labels in a
// font the PDF lists by name and widths alone, at five sizes, which is drawn
// in a copy of a slot's system face at those widths. The page's run, the
// copies of the face and the search for the faces the page's objects are
// drawn in are measured together. Reference measured in the same run: the
// same outlines without the labels, which make no copy and draw in no face.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "testsupport/PDFFixtureBuilder.h"

namespace {

constexpr int kOutlines = 20000;

std::string formPage(bool labels) {
    testsupport::PDFFixtureBuilder b;
    const int64_t catalog = b.next(), pages = b.next(), page = b.next(), stream = b.next(), font = b.next(),
                  descriptor = b.next();
    const auto ref = [](int64_t n) { return std::to_string(n) + " 0 R"; };
    std::string contents;
    // Each a letter's outline, flattened to six corners, a little under 2
    // points high.
    for (int k = 0; k < kOutlines; ++k) {
        const double x = 30 + (k % 250) * 2, y = 60 + (k / 250) * 5;
        char path[256];
        std::snprintf(path, sizeof path, "%.2f %.2f m %.2f %.2f l %.2f %.2f l %.2f %.2f l %.2f %.2f l %.2f %.2f l h f\n",
                      x, y, x + 0.4, y, x + 0.9, y + 1.1, x + 1.6, y + 0.3, x + 1.1, y + 1.8, x + 0.1, y + 1.2);
        contents += path;
    }
    if (labels) {
        contents += "BT\n";
        for (int line = 0; line < 40; ++line)
            contents += "/F1 " + std::to_string(8 + line % 5) + " Tf 1 0 0 1 " + std::to_string(line < 20 ? 40 : 300) +
                        " " + std::to_string(800 - 16 * (line % 20)) + " Tm (Field " + std::to_string(line) +
                        ": name_of_the_holder) Tj\n";
        contents += "ET\n";
    }
    std::string widths = "[";
    for (int c = 32; c <= 126; ++c) widths += " 525";
    widths += " ]";
    b.object(descriptor,
             "<< /Type /FontDescriptor /FontName /Cmtt10 /Flags 32 /FontBBox [-6 -233 625 698] /ItalicAngle 0 "
             "/Ascent 623 /Descent -238 /CapHeight 609 /StemV 74 >>");
    b.object(font, "<< /Type /Font /Subtype /TrueType /BaseFont /Cmtt10 /Encoding /WinAnsiEncoding /FirstChar 32 "
                   "/LastChar 126 /Widths " +
                       widths + " /FontDescriptor " + ref(descriptor) + " >>");
    b.object(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    b.object(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.object(page, "<< /Type /Page /Parent " + ref(pages) +
                       " /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + ref(font) + " >> >> /Contents " +
                       ref(stream) + " >>");
    b.stream(stream, "", contents);
    b.trailerEntries("/Root " + ref(catalog));
    b.finishRevision(testsupport::PDFFixtureBuilder::Xref::table);
    return b.bytes();
}

void convert(benchmark::State& state, bool labels) {
    const std::shared_ptr<OrvPDFDocument> doc = OrvPDFDocument::openImported(PDFBytes::copyOf(formPage(labels)));
    if (!doc || doc->pageCount() != 1) {
        state.SkipWithError("the form page does not open");
        return;
    }
    size_t objects = 0, faces = 0;
    for (auto _ : state) {
        const std::optional<OrvPDFPageResult> page = OrvPDFImport::convertPageTask(*doc, 0, {});
        objects = page ? page->annots.size() : 0;
        faces = page ? page->embeddedFonts.size() : 0;
        benchmark::DoNotOptimize(objects);
    }
    if (objects < size_t(kOutlines) / 2) state.SkipWithError("the outlines did not come through");
    state.counters["objects"] = double(objects);
    state.counters["faces"] = double(faces);
}

void BM_ConvertAFormPageLabelledInASlotFace(benchmark::State& state) { convert(state, true); }
BENCHMARK(BM_ConvertAFormPageLabelledInASlotFace)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Reference_TheSameOutlinesWithoutLabels(benchmark::State& state) { convert(state, false); }
BENCHMARK(BM_Reference_TheSameOutlinesWithoutLabels)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
