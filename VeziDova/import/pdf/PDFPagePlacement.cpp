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

}  // namespace

JSONObject placeImportedPage(ImportDictList annots, const CGRect& pageRect, double dropX, double dropY, bool cropped,
                             const PDFTextRecogniser& recognise, const PDFLimits& limits, PDFTextInk* textInk) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    // Each object's facts are read once here and carried through the passes.
    ImportedObjects objects(std::move(annots));
    joinSplitPolylines(objects);
    const size_t droppedPolygons = removePageBackgrounds(objects, std::max(width * height, 1.0), pageRect);
    const size_t coveredTexts = countTextUnderFills(objects);

    // The text records go to the text assembly; the shapes stay, in order,
    // with their facts.
    // A run the page draws mirrored reads from its far end back, flipped:
    // joined to its neighbours, the line would be flipped as a whole and its
    // runs change places. Each such run is a text object of its own.
    ImportDictList records, mirrored;
    ImportedObjects& shapes = objects;
    size_t kept = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects.facts(i).kind == ImportedObjectFacts::Kind::text) {
            ImportDict& record = objects.dict(i);
            (importDictBoolIs(record, "flipH", true) ? mirrored : records).push_back(std::move(record));
            continue;
        }
        if (i != kept) objects.moveTo(i, kept);
        ++kept;
    }
    shapes.truncate(kept);
    ImportDictList texts = emitPDFTextAnnotations(assemblePDFTextRuns(std::move(records)));
    for (ImportDict& record : mirrored) {
        ImportDictList one;
        one.push_back(std::move(record));
        for (ImportDict& t : emitPDFTextAnnotations(assemblePDFTextRuns(std::move(one)))) texts.push_back(std::move(t));
    }
    // Words read as joined forms are stored in letters where the layout,
    // joining the letters, draws them with the same glyphs.
    spellPDFJoinedFormsAsLetters(texts);

    std::vector<CGRect> textRects;
    for (const ImportDict& t : texts)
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
    const size_t hugeTexts = cropped ? 0 : removeOffPageTextLargerThanThePage(texts, pageRect);
    JSONValue::Array list;
    if (cropped) {
        shapes.reserve(shapes.size() + texts.size());
        for (ImportDict& t : texts) shapes.push(std::move(t));
        removeOffPageObjects(shapes, pageRect);
        texts.clear();
    }
    ImportDictList placed = shapes.take();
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
    // Text is drawn above every shape: text the page paints over is shown.
    if (coveredTexts > 0) leftOut.add(ImportOmissionKind::unsupportedContent, "text under shapes", int64_t(coveredTexts));
    if (hugeTexts > 0)
        leftOut.add(ImportOmissionKind::droppedObject, "text larger than the page outside it", int64_t(hugeTexts));
    if (!leftOut.empty()) page.set(std::string(kImportReportKey), leftOut.toJSON());
    return page;
}
