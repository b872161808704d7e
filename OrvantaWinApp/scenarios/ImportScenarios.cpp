// A PowerPoint slide imported onto the layout page: a rectangle, a text of
// two runs (the first bold) and a picture.

#include <fstream>
#include <string>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioCatalog.h"
#include "OrvantaWinApp/scenarios/ScenarioDumps.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"

namespace {

// A missing number prints as nil, so it cannot be confused with a real 0.
std::string number(const std::optional<double>& v) { return v ? scenarioValue(*v) : std::string("nil"); }

}  // namespace

// Writes the generated package to the output folder, imports it from there and prints each value
// next to the expected one. It computes no verdict itself: a mismatch shows only in the printed
// lines.
void scenarioPptxImportWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT pptx_import: ";
    ensureDefaultLayoutDocWin();
    const std::string path = run.fileText("test_import.pptx");
    {
        // The inner scope closes the stream, so the file is completely written before the import
        // opens it.
        const std::vector<uint8_t> bytes = pptxFixturePackageWin();
        // Binary mode prevents newline translation, which would damage the package, and trunc
        // replaces a file left by an earlier run.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    importPPTXIntoLayoutWin(path);
    dumpLayoutRenderRGBAWin(run.outDir, "00_after_pptx_import", 1400, 900);

    std::vector<Annotation> objects;
    // Without a document the list stays empty, and the rectangle and the text are then reported as
    // not found.
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
        const Layout layout = doc->currentLayout();
        const SharedList<Annotation> annots = layout.annotsList();
        objects.assign(annots.begin(), annots.end());
    }
    const std::vector<PdfPageAnnots>& pages = gPdfPageAnnots;
    // The first page is copied only if there is one, since front() on an empty list is undefined.
    const std::vector<Annotation> firstPage = pages.empty() ? std::vector<Annotation>{} : pages.front().annots.toVector();
    // Returns a copy of the first object of the type, or nothing when the list has none.
    const auto firstOf = [](const std::vector<Annotation>& list, const char* type) -> std::optional<Annotation> {
        for (const Annotation& a : list)
            if (a.type == std::optional<std::string>(type)) return a;
        return std::nullopt;
    };
    const std::optional<Annotation> rect = firstOf(objects, "rect");
    const std::optional<Annotation> text = firstOf(objects, "text");
    // The picture is looked up in the imported page's own list, while the rectangle and the text
    // come from the layout document, so both results of the import are examined.
    const std::optional<Annotation> image = firstOf(firstPage, "image");

    // The raw count covers the first page only. Without a rectangle its fields print as nil and
    // the line still comes out whole.
    printScenarioLineWin(p + "スライド数=" + std::to_string(pages.size()) + "(expect 1) 生取込件数=" +
                         std::to_string(firstPage.size()) + "(expect 3=rect+text+image) rect検出=" +
                         scenarioValue(rect.has_value()) + "(expect true) x=" + number(rect ? rect->x : std::nullopt) +
                         ",y=" + number(rect ? rect->y : std::nullopt) + ",w=" + number(rect ? rect->w : std::nullopt) +
                         ",h=" + number(rect ? rect->h : std::nullopt) + "(expect 96,48,192,96: where the slide has it) fillColor=" +
                         (rect && rect->fillColor ? *rect->fillColor : std::string("nil")) + "(expect #FF0000)");
    // Only one of the two runs is bold, which the plain text cannot express, so html must be
    // present as well.
    printScenarioLineWin(p + "text検出=" + scenarioValue(text.has_value()) + "(expect true) text=" +
                         (text && text->text ? *text->text : std::string("nil")) +
                         "(expect \"Bold plain\") html付与=" + scenarioValue(text && text->html.has_value()) +
                         "(expect true=太字混在)");
    // The pixel size is expected to be that of the decoded picture, 20 by 16.
    printScenarioLineWin(p + "image検出=" + scenarioValue(image.has_value()) +
                         "(expect true、gPdfPageAnnots側で検証) imgPxW=" + number(image ? image->imgPxW : std::nullopt) +
                         "(expect 20) imgPxH=" + number(image ? image->imgPxH : std::nullopt) +
                         "(expect 16、pptxImageDecodeWinの実GDI+デコード経路を通過)");
}
