#include "VeziDova/import/pdf/PDFPagePlacement.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "VeziDova/import/ImportReport.h"
#include "VeziDova/import/pdf/ImportedGeometry.h"
#include "VeziDova/import/pdf/PDFImageCover.h"
#include "VeziDova/import/pdf/PDFOutlinedText.h"
#include "VeziDova/import/pdf/PDFPageCleanup.h"
#include "VeziDova/import/pdf/PDFTextAssembly.h"

namespace {

bool isTextRecord(const ImportDict& object) {
    const std::string* type = importDictString(object, "type");
    return type && *type == "text";
}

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

JSONObject placeImportedPage(ImportDictList annots, const CGRect& pageRect, double dropX, double dropY,
                             bool cropped, const PDFTextRecogniser& recognise, const PDFLimits& limits) {
    const double width = pageRect.size.width, height = pageRect.size.height;
    ImportDictList objects = joinSplitPolylines(std::move(annots));
    size_t droppedPolygons = 0;
    objects = removePageBackgrounds(std::move(objects), std::max(width * height, 1.0), pageRect, &droppedPolygons);

    ImportDictList records, shapes;
    records.reserve(objects.size());
    shapes.reserve(objects.size());
    for (ImportDict& object : objects) (isTextRecord(object) ? records : shapes).push_back(std::move(object));
    ImportDictList texts = emitPDFTextAnnotations(assemblePDFTextRuns(std::move(records)));

    std::vector<CGRect> textRects;
    for (const ImportDict& t : texts)
        if (const std::optional<CGRect> r = importedTextBounds(t)) textRects.push_back(*r);
    if (!textRects.empty()) shapes = removeGlyphOutlinesUnderText(std::move(shapes), textRects);

    if (recognise && !shapes.empty()) {
        const std::vector<CGRect> markers = findMarkerCandidates(shapes);
        RecognizedTexts found = cleanUpImportedTexts(shapes, pageRect, markers, recognise, limits.maxRecognitionPixels);
        std::vector<CGRect> accepted;
        for (size_t k = 0; k < found.texts.size(); ++k) {
            if (overlapsPageText(found.rects[k], textRects)) continue;
            texts.push_back(std::move(found.texts[k]));
            accepted.push_back(found.rects[k]);
        }
        if (!accepted.empty()) shapes = removeGlyphOutlinesUnderText(std::move(shapes), accepted);
    }

    shapes = mergeOutlinedStrokes(std::move(shapes));
    shapes = mergeFillStrokeCopies(std::move(shapes));
    shapes = removeDuplicateShapes(std::move(shapes));
    size_t hiddenImages = 0;
    shapes = uncoverImages(std::move(shapes), &hiddenImages);
    for (ImportDict& t : texts) shapes.push_back(std::move(t));
    if (cropped) shapes = removeOffPageObjects(std::move(shapes), pageRect);

    JSONValue::Array list;
    list.reserve(shapes.size());
    for (ImportDict& object : shapes) list.emplace_back(std::move(object));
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
    if (!leftOut.empty()) page.set(std::string(kImportReportKey), leftOut.toJSON());
    return page;
}
