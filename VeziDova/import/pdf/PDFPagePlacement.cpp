#include "VeziDova/import/pdf/PDFPagePlacement.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/ImportedObjects.h"
#include "VeziDova/import/pdf/PDFImageCover.h"
#include "VeziDova/import/pdf/PDFJoinedForms.h"
#include "VeziDova/import/pdf/PDFOutlinedText.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"

namespace {

// A recognised text is dropped where the page's own text already stands.
bool overlapsPageText(const CGRect& r, const std::vector<CGRect>& textRects) {
    for (const CGRect& t : textRects) {
        const CGRect overlap = importRectIntersection(r, t);
        if (overlap.isEmpty()) continue;
        const double smaller = std::min(r.width() * r.height(), t.width() * t.height());
        const double a = overlap.width() * overlap.height();
        if ((smaller >= 1 ? a / smaller : a) > 0.3) return true;
    }
    return false;
}

// The text records a fill painted after them covers entirely, gathered by
// that fill (its place in the page's paint order): each gathering is
// assembled on its own and placed right under its fill, where the page hides
// it.
struct CoveredTexts {
    size_t fill = 0;
    ImportDictList records, mirrored;
    ImportDictList texts;
};

// The text objects of a run of records: the mirrored ones each a text object
// of its own.
ImportDictList assembleTexts(ImportDictList records, ImportDictList& mirrored) {
    ImportDictList texts = emitPDFTextAnnotations(assemblePDFTextRuns(std::move(records)));
    for (ImportDict& record : mirrored) {
        ImportDictList one;
        one.push_back(std::move(record));
        for (ImportDict& t : emitPDFTextAnnotations(assemblePDFTextRuns(std::move(one)))) texts.push_back(std::move(t));
    }
    // Words read as joined forms are stored in letters where the layout,
    // joining the letters, draws them with the same glyphs.
    spellPDFJoinedFormsAsLetters(texts);
    return texts;
}

// The shapes in order, each marked with its place in the page's paint order
// (from 1), and each gathering's text objects right before the first shape
// painted at or after its fill: the fill itself, or, where a pass dropped or
// joined it, what the page painted over the text next.
ImportDictList placeUnderCoveringFills(ImportedObjects& shapes, std::vector<CoveredTexts>& covered) {
    std::vector<size_t> byFill(covered.size());
    for (size_t k = 0; k < byFill.size(); ++k) byFill[k] = k;
    std::sort(byFill.begin(), byFill.end(), [&](size_t a, size_t b) { return covered[a].fill < covered[b].fill; });
    ImportDictList ordered;
    ordered.reserve(shapes.size());
    size_t next = 0;
    auto placeUpTo = [&](size_t paintedAt) {
        for (; next < byFill.size() && covered[byFill[next]].fill <= paintedAt; ++next)
            for (ImportDict& t : covered[byFill[next]].texts) ordered.push_back(std::move(t));
    };
    for (size_t i = 0; i < shapes.size(); ++i) {
        placeUpTo(size_t(shapes.mark(i)) - 1);
        ordered.push_back(std::move(shapes.dict(i)));
    }
    placeUpTo(SIZE_MAX);
    return ordered;
}

}  // namespace

JSONObject placeImportedPage(ImportDictList annots, const CGRect& pageRect, double dropX, double dropY, bool cropped,
                             const PDFTextRecogniser& recognise, const PDFLimits& limits, PDFTextInk* textInk) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    // Each object's facts are read once here and carried through the passes.
    ImportedObjects objects(std::move(annots));
    joinSplitPolylines(objects);
    const size_t droppedPolygons = removePageBackgrounds(objects, std::max(width * height, 1.0), pageRect);
    const std::vector<size_t> coverOf = findTextCovers(objects);
    const size_t coveredTexts =
        size_t(std::count_if(coverOf.begin(), coverOf.end(), [](size_t fill) { return fill != kNoTextCover; }));

    // The text records go to the text assembly; the shapes stay, in order,
    // with their facts.
    // A run the page draws mirrored reads from its far end back, flipped:
    // joined to its neighbours, the line would be flipped as a whole and its
    // runs change places. Each such run is a text object of its own.
    // Text a later fill covers gathers by that fill. Every shape is marked
    // with its place in paint order, to find where the fill stood once the
    // passes below have dropped or joined shapes.
    ImportDictList records, mirrored;
    std::vector<CoveredTexts> covered;
    std::vector<uint32_t> gatheringOf(objects.size(), 0);  // by the covering fill's index, from 1
    ImportedObjects& shapes = objects;
    size_t kept = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects.facts(i).kind == ImportedObjectFacts::Kind::text) {
            ImportDict& record = objects.dict(i);
            const bool flipped = importDictBoolIs(record, "flipH", true);
            if (const size_t fill = coverOf[i]; fill != kNoTextCover) {
                if (gatheringOf[fill] == 0) {
                    covered.emplace_back().fill = fill;
                    gatheringOf[fill] = uint32_t(covered.size());
                }
                CoveredTexts& c = covered[gatheringOf[fill] - 1];
                (flipped ? c.mirrored : c.records).push_back(std::move(record));
                continue;
            }
            (flipped ? mirrored : records).push_back(std::move(record));
            continue;
        }
        if (i != kept) objects.moveTo(i, kept);
        objects.setMark(kept, uint32_t(i + 1));
        ++kept;
    }
    shapes.truncate(kept);
    ImportDictList texts = assembleTexts(std::move(records), mirrored);
    for (CoveredTexts& c : covered) c.texts = assembleTexts(std::move(c.records), c.mirrored);

    std::vector<CGRect> textRects;
    for (const ImportDict& t : texts)
        if (const std::optional<CGRect> r = importedTextBounds(t)) textRects.push_back(*r);
    for (const CoveredTexts& c : covered)
        for (const ImportDict& t : c.texts)
            if (const std::optional<CGRect> r = importedTextBounds(t)) textRects.push_back(*r);
    if (!textRects.empty()) removeGlyphOutlinesUnderText(shapes, textRects, textInk);

    if (recognise && !shapes.empty()) {
        const std::vector<CGRect> markers = findMarkerCandidates(shapes.dicts());
        RecognizedTexts found =
            cleanUpImportedTexts(shapes.dicts(), pageRect, markers, recognise, limits.maxRecognitionPixels);
        std::vector<CGRect> accepted;
        for (size_t k = 0; k < found.texts.size(); ++k) {
            if (overlapsPageText(found.rects[k], textRects)) continue;
            texts.push_back(std::move(found.texts[k]));
            accepted.push_back(found.rects[k]);
        }
        if (!accepted.empty()) removeGlyphOutlinesUnderText(shapes, accepted);
    }

    mergeOutlinedStrokes(shapes);
    mergeFillStrokeCopies(shapes);
    removeDuplicateShapes(shapes);
    size_t hiddenImages = 0;
    uncoverImages(shapes, &hiddenImages);
    size_t hugeTexts = 0;
    if (!cropped) {
        hugeTexts = removeOffPageTextLargerThanThePage(texts, pageRect);
        for (CoveredTexts& c : covered) hugeTexts += removeOffPageTextLargerThanThePage(c.texts, pageRect);
    }
    // Each gathering of covered text goes right under its fill.
    ImportDictList placed;
    if (!covered.empty()) placed = placeUnderCoveringFills(shapes, covered);
    if (cropped) {
        if (!covered.empty()) shapes = ImportedObjects(std::move(placed));
        shapes.reserve(shapes.size() + texts.size());
        for (ImportDict& t : texts) shapes.push(std::move(t));
        removeOffPageObjects(shapes, pageRect);
        texts.clear();
        placed = shapes.take();
    } else if (covered.empty()) {
        placed = shapes.take();
    }
    JSONValue::Array list;
    list.reserve(placed.size() + texts.size());
    for (ImportDict& object : placed) list.emplace_back(std::move(object));
    for (ImportDict& object : texts) list.emplace_back(std::move(object));
    JSONObject page;
    page.set("dropX", JSONValue(dropX));
    page.set("dropY", JSONValue(dropY));
    page.set("width", JSONValue(width));
    page.set("height", JSONValue(height));
    page.set("unitScale", JSONValue(kImportedPageUnitScale));
    page.set("annots", JSONValue(std::move(list)));
    ImportReport leftOut;
    if (droppedPolygons > 0) leftOut.add(ImportOmissionKind::droppedPolygon, "large polygon", int64_t(droppedPolygons));
    // The layout draws images below every object: one the page paints over
    // shapes is shown hidden under them.
    if (hiddenImages > 0) leftOut.add(ImportOmissionKind::unsupportedContent, "image over shapes", int64_t(hiddenImages));
    // The window and the PNG export draw the text of a run of objects above
    // its shapes: text kept under the fill that covers it shows there where
    // the page hides it (the PDF and SVG exports draw it hidden).
    if (coveredTexts > 0) leftOut.add(ImportOmissionKind::unsupportedContent, "text under shapes", int64_t(coveredTexts));
    if (hugeTexts > 0)
        leftOut.add(ImportOmissionKind::droppedObject, "text larger than the page outside it", int64_t(hugeTexts));
    if (!leftOut.empty()) page.set(std::string(kImportReportKey), leftOut.toJSON());
    return page;
}
