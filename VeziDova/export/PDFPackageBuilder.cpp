/*
 * Turns a list of layouts into a PDF with one page each, either returned as bytes or sent to an
 * output. Both forms take the same path: set up the fonts, reserve the page tree's number, draw
 * and flush the pages one by one, then write the embedded fonts, the page tree and the catalog.
 * The pages share one font registry, so its fonts can be written only after the last page is
 * drawn. A cancelled run or an empty list yields no document.
 */
#include "VeziDova/export/PDFPackageBuilder.h"

#include <algorithm>
#include <cmath>

#include "base/AppLocalization.h"
#include "VeziDova/export/PDFPageSink.h"
#include "VeziDova/export/PDFStandardFonts.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "VeziDova/text/AnnotFontResolver.h"

namespace {

// 96 design pixels to 72 points per inch.
constexpr double kPointsPerPixel = 0.75;

}  // namespace

namespace PDFDocumentSkeleton {

PDFFontSetup makeFontSetup(PDFWriter& writer) {
    PDFFontSetup setup;
    setup.standardFontIds = PDFStandardFonts::writeFontObjects(writer);
    // Embedded glyphs must come from the font layer that measured the text,
    // which the resolver brings up on first use.
    AnnotFontResolver::shared();
    setup.embedSource = AnnotFontEmbedding::embedSource();
    // The one registry of the document: every page's sink gets this same object, and the closing
    // step writes its fonts.
    setup.fontEmbedder = EmbeddedFontRegistry::make(setup.embedSource);
    return setup;
}

// Width and height are in points. The page names its parent, but the tree lists it only through
// the kids passed to the closing step, so the caller has to keep the returned number.
int64_t addPage(PDFWriter& writer, int64_t parent, double width, double height, PDFValue resources,
                int64_t contents) {
    const int64_t id = writer.allocateId();
    writer.set(id, PDFValue::dict({{"Type", PDFValue::name("Page")},
                                   {"Parent", PDFValue::ref(parent)},
                                   {"MediaBox", PDFValue::array({PDFValue::integer(0), PDFValue::integer(0),
                                                                 PDFValue::number(width), PDFValue::number(height)})},
                                   {"Resources", std::move(resources)},
                                   {"Contents", PDFValue::ref(contents)}}));
    return id;
}

namespace {

// The embedded fonts, the page tree and the catalog; the catalog's number.
int64_t writeClosingObjects(PDFWriter& writer, EmbeddedFontRegistry& fontEmbedder, int64_t pageTree,
                            const std::vector<int64_t>& kids) {
    // A font that could not be subset after all still goes out, as an
    // unembedded stand-in under its number, so every page stays valid.
    fontEmbedder.writeFonts(writer);

    PDFValue::Array refs;
    refs.reserve(kids.size());
    for (int64_t kid : kids) refs.push_back(PDFValue::ref(kid));
    // The tree's number was reserved before the first page, since pages refer to it, but its
    // content has to wait until all kids are known. The tree is flat, so Count is simply the
    // number of kids: three pages give 3.
    writer.set(pageTree, PDFValue::dict({{"Type", PDFValue::name("Pages")},
                                         {"Kids", PDFValue::array(std::move(refs))},
                                         {"Count", PDFValue::integer(static_cast<int64_t>(kids.size()))}}));
    return writer.add(PDFValue::dict({{"Type", PDFValue::name("Catalog")}, {"Pages", PDFValue::ref(pageTree)}}));
}

}  // namespace

std::optional<std::vector<uint8_t>> finishDocument(PDFWriter& writer, EmbeddedFontRegistry& fontEmbedder,
                                                   int64_t pageTree, const std::vector<int64_t>& kids) {
    // Checked before anything is written, so an empty list of pages adds no fonts, tree or
    // catalog.
    if (kids.empty()) return std::nullopt;
    return writer.fileData(writeClosingObjects(writer, fontEmbedder, pageTree, kids));
}

bool finishStreamedDocument(PDFWriter& writer, EmbeddedFontRegistry& fontEmbedder, int64_t pageTree,
                            const std::vector<int64_t>& kids) {
    // On false the writer is left unfinished.
    if (kids.empty()) return false;
    writer.finish(writeClosingObjects(writer, fontEmbedder, pageTree, kids));
    return true;
}

}  // namespace PDFDocumentSkeleton

PDFPageGeometry PDFPageGeometry::init(std::optional<std::string_view> paper, std::optional<double> printScale) {
    const CGRect area = SelectionExportGeometry::pageSizeAtPrintScale(paper, printScale);
    const CGSize sheet = LayoutSheetGeom::sheetSize(paper);
    PDFPageGeometry g;
    g.bounds = {area.origin.x, area.origin.y, area.origin.x + area.size.width, area.origin.y + area.size.height};
    g.mediaBoxPtW = sheet.width * kPointsPerPixel;
    g.mediaBoxPtH = sheet.height * kPointsPerPixel;
    // Maps the drawing's bounds, rounded up to whole pixels, onto the sheet in points. A sheet 794
    // pixels wide gives 595.5 points; bounds 2646.67 wide count as 2647, so the scale is 595.5 /
    // 2647, about 0.22497. The lower limit of 1 keeps an empty area from dividing by zero.
    g.pageScaleX = g.mediaBoxPtW / std::max(std::ceil(g.bounds.R - g.bounds.L), 1.0);
    g.pageScaleY = g.mediaBoxPtH / std::max(std::ceil(g.bounds.B - g.bounds.T), 1.0);
    return g;
}

namespace PDFPackageBuilder {

int64_t writeSinglePage(PDFWriter& writer, int64_t parent, const std::vector<int64_t>& standardFontIds,
                        std::shared_ptr<EmbeddedFontRegistry> fontEmbedder,
                        std::optional<FontEmbedSource> embedSource, const Layout& layout,
                        const PDFPageGeometry& geometry, const DrawContent& drawContent) {
    // Each page has its own sink, while the registry behind the pointer stays shared with the
    // other pages.
    PDFPageSink sink(writer, standardFontIds, std::move(fontEmbedder), std::move(embedSource));
    // The drawing works in layout pixels; the page content starts with the
    // scale to points.
    sink.setPageScale(geometry.pageScaleX, geometry.pageScaleY);
    // Without a callback the page is still written, with nothing drawn on it.
    if (drawContent) drawContent(sink, layout, geometry);
    // Comes after the drawing, which fills the sink, and before the page object, which needs the
    // stream's number.
    const int64_t contents = sink.writeContentStream();
    return PDFDocumentSkeleton::addPage(writer, parent, geometry.mediaBoxPtW, geometry.mediaBoxPtH,
                                        sink.resourcesDictionary(), contents);
}

namespace {

// The pages into writer, each flushed once done; the pages' numbers, or
// nothing when the run was cancelled.
std::optional<std::vector<int64_t>> writePages(PDFWriter& writer, const PDFFontSetup& fonts, int64_t pageTree,
                                               const std::vector<Layout>& layouts, const Host& host) {
    // A host that sets no callback can never cancel.
    auto cancelled = [&] { return host.isCancelled && host.isCancelled(); };
    const size_t n = layouts.size();
    const double steps = static_cast<double>(std::max<size_t>(n, 1));
    std::vector<int64_t> kids;
    bool stopped = false;
    for (size_t i = 0; i < n; ++i) {
        if (cancelled()) {
            stopped = true;
            break;
        }
        const double start = static_cast<double>(i) / steps;
        const double end = static_cast<double>(i + 1) / steps;
        // Preparing gets the first 72 percent of the page's share of the progress and drawing the
        // rest. For the second of four pages, start is 0.25, end is 0.5 and preparing ends at
        // 0.43.
        const double prepareEnd = start + (end - start) * 0.72;
        const std::string text = AppLocalization::format("PDFを生成中（%@ / %@ページ）", i + 1, n);
        if (host.reportProgress) host.reportProgress(start, text);

        const Layout& layout = layouts[i];
        const PDFPageGeometry geometry = PDFPageGeometry::init(layout.paper, layout.printScale);
        if (host.preparePage) host.preparePage(layout, static_cast<int64_t>(i), geometry, {start, prepareEnd});
        // Asked again because a cancel may come while the page is being prepared; it is then not
        // drawn.
        if (cancelled()) {
            stopped = true;
            break;
        }
        kids.push_back(writeSinglePage(writer, pageTree, fonts.standardFontIds, fonts.fontEmbedder,
                                       fonts.embedSource, layout, geometry, host.drawContent));
        // The page's pictures go out with it; only what later pages share stays.
        writer.flush();
        if (host.reportProgress) host.reportProgress(end, text);
    }
    // Runs after a cancel and for an empty list too, so the host can rely on it to end what
    // preparePage began.
    if (host.finishAllPages) host.finishAllPages();
    // The last question catches a cancel made during the final page or in finishAllPages. A stop
    // seen earlier counts whatever the host answers now.
    if (stopped || cancelled()) return std::nullopt;
    return kids;
}

}  // namespace

std::optional<std::vector<uint8_t>> writeDocument(const std::vector<Layout>& layouts, const Host& host) {
    PDFWriter writer;
    const PDFFontSetup fonts = PDFDocumentSkeleton::makeFontSetup(writer);
    const int64_t pageTree = writer.allocateId();
    const std::optional<std::vector<int64_t>> kids = writePages(writer, fonts, pageTree, layouts, host);
    // The caller gets the same empty result for a cancel here as for an empty list of layouts,
    // which finishDocument turns down.
    if (!kids) return std::nullopt;
    return PDFDocumentSkeleton::finishDocument(writer, *fonts.fontEmbedder, pageTree, *kids);
}

bool writeDocument(const std::vector<Layout>& layouts, const Host& host, const PDFWriter::Output& output) {
    PDFWriter writer(output);
    const PDFFontSetup fonts = PDFDocumentSkeleton::makeFontSetup(writer);
    const int64_t pageTree = writer.allocateId();
    const std::optional<std::vector<int64_t>> kids = writePages(writer, fonts, pageTree, layouts, host);
    // The kids are tested first, so a cancelled run never reaches the closing step. On false the
    // output has not received the page tree or catalog, and whatever pages it already holds do not
    // make a complete PDF.
    return kids && PDFDocumentSkeleton::finishStreamedDocument(writer, *fonts.fontEmbedder, pageTree, *kids);
}

}  // namespace PDFPackageBuilder
