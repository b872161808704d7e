#pragma once
// pdfimport's page mode: pdfimport FILE [--page N] [--threads N] [--ocr]
//
// Imports the pages of a PDF (or PDF-compatible Illustrator) file as the
// application does and prints, as JSON, each page's size, unit scale, the
// milliseconds it took, its embedded fonts (length and hash of each), its
// objects in the workspace file's keys and the bounds they cover. --ocr
// recognises text in outlines and images with the platform's recogniser.
// Apart from "ms" the output is the same at any thread count.
//
// Exit status: 0 when the file opens, 1 when it does not ("openFailure" says
// why; a file with no page does not open), 2 for wrong arguments (a page past
// the last among them).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/model/JSONIO.h"
#include "base/Checked.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/Hash.h"
#include "base/Hex.h"
#include "base/NumberFormat.h"
#include "native/QVOcr.h"
#include "tools/ToolSupport.h"

namespace PdfImportPages {

struct Options {
    std::string path;
    std::optional<std::string> page;  // as given; checked by run()
    std::optional<std::string> threads;
    bool ocr = false;
};

// The options when the arguments after FILE are all the page mode's; nothing
// when another mode is asked for (or an option is unknown).
inline std::optional<Options> parse(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Options options;
    options.path = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--ocr") {
            options.ocr = true;
        } else if (arg == "--page" && i + 1 < argc) {
            options.page = argv[++i];
        } else if (arg == "--threads" && i + 1 < argc) {
            options.threads = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// A page number from 1; nothing (with the reason on standard error) for
// anything else.
inline std::optional<int64_t> parsePage(std::string_view text) {
    const std::optional<double> n = base::parseDouble(text);
    const std::optional<int64_t> whole = n ? base::checkedToInt64(*n) : std::nullopt;
    if (!whole || double(*whole) != *n || *whole < 1) {
        std::cerr << "pdfimport: --page wants a page number from 1\n";
        return std::nullopt;
    }
    return whole;
}

// The platform's recogniser as the importer wants it: rectangles as
// fractions of the image.
inline std::vector<PDFRecognisedLine> recognise(const std::vector<uint8_t>& rgba, int64_t width, int64_t height) {
    std::vector<PDFRecognisedLine> out;
    if (width < 1 || height < 1 || width > UINT32_MAX || height > UINT32_MAX) return out;
    QVOcrLine* lines = nullptr;
    int32_t count = 0;
    if (!qvOcrRecognize(rgba.data(), uint32_t(width), uint32_t(height), &lines, &count)) return out;
    for (int32_t k = 0; k < count; ++k) {
        const QVOcrLine& l = lines[k];
        out.push_back({l.text, l.x / double(width), l.y / double(height), l.w / double(width), l.h / double(height)});
    }
    qvOcrFreeLines(lines, count);
    return out;
}

inline JSONValue fontList(const PDFEmbeddedFonts& fonts) {
    JSONObject out;
    for (const auto& [id, bytes] : fonts) {
        JSONObject font;
        font.set("length", JSONValue(int64_t(bytes.size())));
        std::string hash;
        base::appendHex(hash, base::fnv1a64(bytes), 16, base::HexCase::lower);
        font.set("fnv1a64", JSONValue(hash));
        out.set(id, JSONValue(std::move(font)));
    }
    return JSONValue(std::move(out));
}

// The rectangle the page's objects cover, from the bounds the clean-up
// passes use; null when no object has bounds.
inline JSONValue coveredBounds(const JSONValue::Array& annots) {
    std::optional<CGRect> all;
    for (const JSONValue& a : annots) {
        const JSONObject* object = a.ifObject();
        if (!object) continue;
        std::optional<CGRect> r = importedTextBounds(*object);
        if (!r) r = importedShapeBounds(*object);
        if (!r) continue;
        if (!all) {
            all = CGRect(r->minX(), r->minY(), r->width(), r->height());
            continue;
        }
        const double x0 = std::min(all->minX(), r->minX()), y0 = std::min(all->minY(), r->minY());
        const double x1 = std::max(all->maxX(), r->maxX()), y1 = std::max(all->maxY(), r->maxY());
        all = CGRect(x0, y0, x1 - x0, y1 - y0);
    }
    if (!all) return JSONValue();
    return JSONValue(JSONValue::Array{JSONValue(all->origin.x), JSONValue(all->origin.y), JSONValue(all->size.width),
                                      JSONValue(all->size.height)});
}

inline JSONValue describePage(size_t index, const OrvPDFPageResult& page, double ms) {
    JSONObject out;
    out.set("page", JSONValue(int64_t(index + 1)));
    out.set("width", JSONValue(page.width));
    out.set("height", JSONValue(page.height));
    out.set("unitScale", JSONValue(page.unitScale));
    out.set("ms", JSONValue(ms));
    out.set("embeddedFonts", fontList(page.embeddedFonts));
    JSONValue::Array annots;
    annots.reserve(page.annots.size());
    for (const Annotation& a : page.annots) annots.push_back(a.encode());
    out.set("bounds", coveredBounds(annots));
    out.set("annots", JSONValue(std::move(annots)));
    return JSONValue(std::move(out));
}

inline int run(const Options& options) {
    std::optional<int64_t> page;
    if (options.page && !(page = parsePage(*options.page))) return 2;
    if (options.threads) {
        const std::optional<int64_t> threads = ToolSupport::parseThreads("pdfimport", *options.threads);
        if (!threads) return 2;
        ToolSupport::useThreads(*threads);
    }

    std::optional<std::string> bytes = base::readFile(options.path, uint64_t{2} << 30);
    if (!bytes) throw ToolSupport::InputError("cannot read " + ToolSupport::inQuotes(options.path));
    const PDFBytes file = PDFBytes::copyOf(*bytes);
    bytes.reset();
    const std::shared_ptr<OrvPDFDocument> document = OrvPDFDocument::openImported(file);

    JSONObject out;
    // A file cut short may rebuild to a document without a page: nothing to
    // import, so it does not open.
    const size_t count = document ? document->pageCount() : 0;
    const std::optional<PDFOpenFailure> failure =
        count > 0 ? std::nullopt : std::optional(OrvPDFImport::openFailure(file).value_or(PDFOpenFailure::corrupt));
    out.set("openFailure", failure ? JSONValue(toString(*failure)) : JSONValue());
    if (failure) {
        std::cout << writeJSON(JSONValue(std::move(out))) << "\n";
        return 1;
    }
    out.set("pageCount", JSONValue(int64_t(count)));
    if (page && uint64_t(*page) > count) {
        std::cerr << "pdfimport: the file has " << count << (count == 1 ? " page\n" : " pages\n");
        return 2;
    }
    const PDFTextRecogniser recogniser = options.ocr ? PDFTextRecogniser(recognise) : PDFTextRecogniser();
    std::vector<size_t> indices;
    if (page) {
        indices.push_back(size_t(*page - 1));
    } else {
        for (size_t k = 0; k < count; ++k) indices.push_back(k);
    }
    // The pages are written as they are done, in page order, so that a long
    // document's pages are never all held at once; the bytes are those of
    // writing the whole object in one go.
    out.set("pages", JSONValue(JSONValue::Array{}));
    std::string text = writeJSON(JSONValue(std::move(out)));
    text.resize(text.size() - 2);  // the empty list's "]}"
    std::cout << text;
    bool first = true;
    // Each worker writes its page's text itself: the text is a fraction of
    // the size of the tree it is written from.
    OrvPDFImport::convertInOrder<std::optional<std::string>>(
        indices.size(),
        [&](size_t k) -> std::optional<std::string> {
            const auto start = std::chrono::steady_clock::now();
            std::optional<OrvPDFPageResult> result = OrvPDFImport::convertPageTask(*document, indices[k], recogniser);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!result) return std::nullopt;
            return writeJSON(describePage(indices[k], *result, ms));
        },
        [&](size_t, std::optional<std::string> described) {
            if (!described) return;
            if (!first) std::cout << ',';
            first = false;
            std::cout << *described;
        });
    std::cout << "]}\n";
    return 0;
}

}  // namespace PdfImportPages
