// A one-page PDF whose page is a single 40 × 40 picture, imported twice: with
// recognition off its picture comes in and no text; with it on the picture
// comes in again and whatever lines the engine reads (none is fine).

#include "OrvantaWinApp/scenarios/PdfImportOcrScenario.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/scenarios/Fixtures.h"
#include "OrvantaWinApp/scenarios/ScenarioRunner.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"

namespace {

// The images among the first imported page's objects and the text objects
// of the current layout.
std::pair<int64_t, int64_t> importedImageAndTextCountsWin() {
    int64_t images = 0;
    int64_t texts = 0;
    const std::vector<PdfPageAnnots>& pages = gPdfPageAnnots;
    if (!pages.empty())
        for (const Annotation& a : pages.front().annots) images += a.type == std::optional<std::string>("image");
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) {
        const Layout layout = doc->currentLayout();
        for (const Annotation& a : layout.annotsList()) texts += a.type == std::optional<std::string>("text");
    }
    return {images, texts};
}

}  // namespace

void scenarioPdfImportOcrWin(const ScenarioRun& run) {
    const std::string p = "UITEST ASSERT pdf_import_ocr: ";
    ensureDefaultLayoutDocWin();
    gPdfImportOCR = false;
    const std::string path = run.fileText("scanned.pdf");
    const std::vector<uint8_t> pdf = writePDFImageFixtureWin(40, 40);
    base::writeFileAtomically(path, std::string(pdf.begin(), pdf.end()));

    gPdfImportOCR = false;
    importPDFFileWin(path);
    auto [images, texts] = importedImageAndTextCountsWin();
    printScenarioLineWin(p + "(B)OCR OFFで取込 extractedImageCount=" + scenarioValue(images) + "(expect 1) textCount=" +
                         scenarioValue(texts) + "(expect 0、OCR未実行)");

    gPdfImportOCR = true;
    importPDFFileWin(path);
    std::tie(images, texts) = importedImageAndTextCountsWin();
    printScenarioLineWin(p + "(C)OCR ONで取込 completed=true extractedImageCount=" + scenarioValue(images) +
                         "(expect 1) textCount=" + scenarioValue(texts) +
                         "(言語パック依存のため0以上であれば良い、クラッシュしないことが本質)");
    gPdfImportOCR = false;
    exitScenarioWin(0);
}
