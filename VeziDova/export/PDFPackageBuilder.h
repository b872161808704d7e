#pragma once
// The frame around the pages of an exported PDF: the standard fonts every
// document starts with, page dictionaries, the page tree and the catalog
// (PDFDocumentSkeleton); how a layout page's paper and print scale become the
// media box and the scale from layout pixels to points (PDFPageGeometry); and
// the driver that writes a list of layout pages into one file through caller
// callbacks, with progress and cancellation (PDFPackageBuilder).
//
// A document from writeDocument numbers its objects: 1–8 the standard fonts,
// 9 the page tree, then page by page the objects its drawing made, its
// content stream and its page; then the embedded fonts; the catalog last.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/export/PDFValue.h"
#include "VeziDova/export/PDFWriter.h"
#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/model/Layout.h"
#include "VeziDova/export/EmbeddedFontRegistry.h"
#include "VeziDova/text/FontEmbedSource.h"

// What every page sink of a document shares about fonts.
struct PDFFontSetup {
    std::vector<int64_t> standardFontIds;  // F1–F8
    FontEmbedSource embedSource;
    // Collects the glyphs drawn with embedded fonts across all pages.
    std::shared_ptr<EmbeddedFontRegistry> fontEmbedder;
};

namespace PDFDocumentSkeleton {

// The eight standard fonts (objects 1–8 in a new writer) and an empty
// registry over the system fonts.
PDFFontSetup makeFontSetup(PDFWriter& writer);

// A page dictionary under the next number, which is returned.
int64_t addPage(PDFWriter& writer, int64_t parent, double width, double height, PDFValue resources,
                int64_t contents);

// Writes the embedded fonts, the page tree under its reserved number and the
// catalog; the file. Nothing, and nothing written, without pages.
std::optional<std::vector<uint8_t>> finishDocument(PDFWriter& writer, EmbeddedFontRegistry& fontEmbedder,
                                                   int64_t pageTree, const std::vector<int64_t>& kids);

// finishDocument for a writer with an output, which receives the rest of the
// file. False, and nothing written, without pages.
bool finishStreamedDocument(PDFWriter& writer, EmbeddedFontRegistry& fontEmbedder, int64_t pageTree,
                            const std::vector<int64_t>& kids);

}  // namespace PDFDocumentSkeleton

struct PDFPageGeometry {
    // The page area in layout pixels at the page's print scale, (0, 0, W, H).
    SelectionExportGeometry::Bounds bounds;
    double mediaBoxPtW = 0;
    double mediaBoxPtH = 0;
    // Points per layout pixel: the whole page area fills the paper-sized media
    // box at any print scale.
    double pageScaleX = 0;
    double pageScaleY = 0;

    // An absent paper is A4 portrait; an absent print scale 100 %.
    static PDFPageGeometry init(std::optional<std::string_view> paper, std::optional<double> printScale);
};

namespace PDFPackageBuilder {

struct ProgressRange {
    double lower = 0;
    double upper = 0;
};

using DrawContent = std::function<void(VectorDrawSink& sink, const Layout& layout, const PDFPageGeometry& geometry)>;

// The caller's side of writeDocument, every callback called on its thread.
struct Host {
    // Before a page is drawn, with the share of the overall progress reserved
    // for the preparation.
    std::function<void(const Layout& layout, int64_t pageIndex, const PDFPageGeometry& geometry,
                       ProgressRange progress)>
        preparePage;
    DrawContent drawContent;
    // Optional; twice per page, at its start and at its end.
    std::function<void(double fraction, const std::string& text)> reportProgress;
    // Asked before and after each preparePage and once after a loop that ran
    // to the end; unset never cancels.
    std::function<bool()> isCancelled;
    // Optional; once after the page loop, also after a cancellation.
    std::function<void()> finishAllPages;
};

// One page through a fresh page sink: the drawing, its content stream and its
// page dictionary under the next numbers. Returns the page's number.
int64_t writeSinglePage(PDFWriter& writer, int64_t parent, const std::vector<int64_t>& standardFontIds,
                        std::shared_ptr<EmbeddedFontRegistry> fontEmbedder,
                        std::optional<FontEmbedSource> embedSource, const Layout& layout,
                        const PDFPageGeometry& geometry, const DrawContent& drawContent);

// The whole document; nothing when there is no page or the run was cancelled.
// Each page's objects are flushed once the page is done (the batch export
// flushes the same way, so both give the same bytes).
std::optional<std::vector<uint8_t>> writeDocument(const std::vector<Layout>& layouts, const Host& host);

// writeDocument into output as the pages are made, so that a document of
// many pictures is never whole in memory. False when there is no page or the
// run was cancelled; output has then been given a part of a file at most.
bool writeDocument(const std::vector<Layout>& layouts, const Host& host, const PDFWriter::Output& output);

}  // namespace PDFPackageBuilder
