#include "OrvantaWinApp/import/LayoutImport.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/import/Ocr.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/DroppedFiles.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/workspace/WindowTitles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "base/AppLocalization.h"
#include "VeziDova/codecs/ImageDataUrlBytes.h"
#include "VeziDova/import/pdf/ImportDict.h"
#include "VeziDova/import/pdf/PDFAnnotationDecode.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/import/svg/SVGImport.h"
#include "VeziDova/layout/ImportPlacement.h"
#include "VeziDova/layout/LayoutSheetGeom.h"
#include "base/FileIO.h"
#include "base/Utf.h"
#include "native/QVImageDecode.h"
#include "platform/WinMetaFile.h"

namespace fs = std::filesystem;

namespace {

// A metafile picture of a presentation larger than this is not drawn.
constexpr uint64_t kMaxPptxMetafileBytes = uint64_t{256} << 20;
// Import files larger than this are not read at all.
constexpr uint64_t kMaxImportFileBytes = uint64_t{2} << 30;
// The box a dropped SVG drawing is shrunk into, in design pixels.
constexpr double kSVGFitSide = 420;

void reportStatus(const std::string& text) {
    gStatusText = text;
    buildChrome(false);
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, FALSE);
}

// The parse that follows runs on the UI thread: the text must be on screen
// before it starts.
void reportBusy(const std::string& text) {
    reportStatus(text);
    if (const HWND canvas = gWsHwnd) UpdateWindow(canvas);
}

std::optional<std::string> readImportFile(const std::string& path) {
    return base::readFile(fs::path(path), kMaxImportFileBytes);
}

size_t objectCount(const std::vector<PdfPageAnnots>& pages) {
    size_t n = 0;
    for (const PdfPageAnnots& p : pages) n += p.annots.size();
    return n;
}

std::function<void(const std::string&)> gImportReportLineSink;

// The status text with the summary of what the pages left out after it; each
// entry goes to the diagnostic output.
std::string statusWithOmissions(std::string status, const ImportReport& leftOut, std::string_view source,
                                std::string_view unit) {
    if (leftOut.empty()) return status;
    for (const std::string& line : leftOut.lines(source, unit)) {
        if (gImportReportLineSink) {
            gImportReportLineSink(line);
        } else {
            std::cout << line << '\n';
        }
    }
    std::cout << std::flush;
    return status + "  " + leftOut.summary();
}

void finishPageImport() {
    gWsDirty = true;
    buildChrome(false);
    updateWindowTitlesWin();
    if (const HWND canvas = gWsHwnd) InvalidateRect(canvas, nullptr, TRUE);
    showLayoutWindow();
}

// The slides of a package as the importer hands them back, one result
// dictionary each; nothing when the bytes are no PowerPoint package. With the
// document's recognition switch on, the text in the slides' pictures comes
// in as text objects.
std::optional<std::vector<JSONObject>> pptxSlideDictionaries(std::vector<uint8_t> package) {
    const std::shared_ptr<OrvPPTXImport> importer = OrvPPTXImport::create(
        std::move(package),
        [](std::span<const uint8_t> media, std::string_view extension) { return pptxMediaDecodeWin(media, extension); },
        importTextRecogniserWin(), PPTXImportLimits{},
        [](std::span<const uint8_t> metafile) { return pptxMetafileImportWin(metafile); });
    if (!importer) return std::nullopt;
    return importer->importSlide(0, 0, gPdfImportOCR);
}

// The objects of an SVG document; none when it cannot be read.
std::vector<Annotation> svgDocumentAnnotations(std::string_view bytes) {
    return SVGImport::importDocument(bytes);
}

}  // namespace

PDFTextRecogniser importTextRecogniserWin() {
    if (!gPdfImportOCR) return {};
    return [](const std::vector<uint8_t>& rgba, int64_t width, int64_t height) {
        std::vector<PDFRecognisedLine> lines;
        for (OcrLine& line : performOcrWin(rgba, width, height))
            lines.push_back(PDFRecognisedLine{std::move(line.text), line.x, line.y, line.w, line.h});
        return lines;
    };
}

std::optional<OrvPDFPageResult> decodeImportPageWin(JSONObject page) {
    JSONValue* annots = page.find("annots");
    JSONValue::Array* list = annots ? annots->ifArray() : nullptr;
    const std::optional<double> width = importDictNumber(page, "width");
    const std::optional<double> height = importDictNumber(page, "height");
    const std::optional<double> unitScale = importDictNumber(page, "unitScale");
    if (!list || !width || !height || !unitScale) return std::nullopt;
    std::vector<JSONObject> dicts;
    dicts.reserve(list->size());
    for (JSONValue& v : *list) {
        JSONObject* d = v.ifObject();
        if (!d) return std::nullopt;
        // Moved, not copied: a slide's pictures are most of its bytes.
        dicts.push_back(std::move(*d));
    }
    OrvPDFPageResult result;
    result.annots = decodeImportedAnnotations(std::move(dicts));
    result.width = *width;
    result.height = *height;
    result.unitScale = *unitScale;
    result.omissions = ImportReport::fromJSON(page.find(kImportReportKey));
    return result;
}

ImportReport importPagesReportWin(const std::vector<OrvPDFPageResult>& pages, int64_t firstPage) {
    ImportReport all;
    for (size_t k = 0; k < pages.size(); ++k) all.append(pages[k].omissions, firstPage + static_cast<int64_t>(k));
    return all;
}

std::vector<PdfPageAnnots> placedImportPagesWin(std::vector<OrvPDFPageResult> pages) {
    std::vector<PdfPageAnnots> placed;
    placed.reserve(pages.size());
    for (OrvPDFPageResult& page : pages) {
        PdfPageAnnots p;
        // A page's objects stay where the page has them, on a sheet of its size.
        p.annots = ImportPlacement::scalePageAnnotationList(std::move(page.annots), page.unitScale);
        p.sheetW = static_cast<float>(std::round(page.width * page.unitScale));
        p.sheetH = static_cast<float>(std::round(page.height * page.unitScale));
        placed.push_back(std::move(p));
    }
    return placed;
}

PDFEmbeddedFonts mergedPageFontsWin(const std::vector<OrvPDFPageResult>& pages) {
    PDFEmbeddedFonts merged;
    for (const OrvPDFPageResult& page : pages)
        for (const auto& [name, data] : page.embeddedFonts) merged.emplace(name, data);
    return merged;
}

bool addLayoutWin(std::vector<PdfPageAnnots>& pages, bool paperFromPages) {
    return addImportedPagesWin(pages, paperFromPages);
}

namespace {

std::optional<size_t>& importedPageChoice() {
    static std::optional<size_t> choice;
    return choice;
}

// A file as it was when it was read.
struct FileAsRead {
    std::string path;
    base::FileIdentity identity;
};

// A PDF file's bytes and the document of the PDF they hold.
struct OpenedPDF {
    PDFBytes input;
    std::shared_ptr<OrvPDFDocument> document;
    // The file the bytes were read from; none for bytes from elsewhere.
    std::optional<FileAsRead> file;
};

OpenedPDF openPDF(PDFBytes input) {
    OpenedPDF opened{std::move(input), nullptr, std::nullopt};
    opened.document = OrvPDFDocument::openImported(opened.input);
    return opened;
}

OpenedPDF openPDF(std::span<const uint8_t> bytes) { return openPDF(PDFBytes::copyOf(bytes)); }

// The bytes of a PDF or Illustrator file in the buffer they were read into,
// which the document keeps, with what the file was before they were read.
std::optional<std::pair<PDFBytes, FileAsRead>> readPDFFile(const std::string& path) {
    const std::optional<base::FileIdentity> identity = base::identifyFile(path);
    std::optional<std::string> bytes = readImportFile(path);
    if (!identity || !bytes) return std::nullopt;
    return std::make_pair(PDFBytes(std::move(*bytes)), FileAsRead{path, *identity});
}

// The same with the file mapped instead of read: only the pages of it that
// the import looks at are brought in, straight from the system's cache of
// the file. Touching them raises SIGBUS once the file has been cut short
// below them.
std::optional<std::pair<PDFBytes, FileAsRead>> mapPDFFile(const std::string& path) {
    const std::optional<base::FileIdentity> identity = base::identifyFile(path);
    std::error_code ec;
    const std::optional<base::ReadOnlyFile> file = base::ReadOnlyFile::openRegular(path, ec);
    if (!identity || !file) return std::nullopt;
    const std::optional<uint64_t> size = file->size(ec);
    if (!size || *size == 0 || *size > kMaxImportFileBytes) return readPDFFile(path);
    std::optional<base::MappedBytes> mapped = file->map(0, static_cast<size_t>(*size), ec);
    if (!mapped) return readPDFFile(path);
    const std::span<const uint8_t> bytes(mapped->data(), mapped->size());
    return std::make_pair(PDFBytes::keptBy(std::make_shared<const base::MappedBytes>(std::move(*mapped)), bytes),
                          FileAsRead{path, *identity});
}

OpenedPDF openPDF(std::pair<PDFBytes, FileAsRead> read) {
    OpenedPDF opened = openPDF(std::move(read.first));
    opened.file = std::move(read.second);
    return opened;
}

std::optional<OpenedPDF>& openedAhead() {
    static std::optional<OpenedPDF> opened;
    return opened;
}

// The document opened ahead when it is of these bytes, else a new one.
OpenedPDF openedPDFFor(std::span<const uint8_t> bytes) {
    std::optional<OpenedPDF> ahead = std::exchange(openedAhead(), std::nullopt);
    if (ahead && std::ranges::equal(ahead->input.span(), bytes)) return std::move(*ahead);
    return openPDF(bytes);
}

// The document opened ahead from the file at path, when nothing has written
// the file since it was read: the file is then not read again.
std::optional<OpenedPDF> openedAheadFromFile(const std::string& path) {
    std::optional<OpenedPDF> ahead = std::exchange(openedAhead(), std::nullopt);
    if (!ahead || !ahead->file || ahead->file->path != path) return std::nullopt;
    const std::optional<base::FileIdentity> now = base::identifyFile(path);
    if (!now || *now != ahead->file->identity) return std::nullopt;
    return ahead;
}

// The file's PDF, opened ahead or now; nothing when the file cannot be read.
std::optional<OpenedPDF> openPDFFile(const std::string& path) {
    if (std::optional<OpenedPDF> ahead = openedAheadFromFile(path)) return ahead;
    std::optional<std::pair<PDFBytes, FileAsRead>> read = readPDFFile(path);
    if (!read) return std::nullopt;
    return openPDF(std::move(*read));
}

// Every page of the document, or only the chosen one.
std::vector<OrvPDFPageResult> importedPagesWin(const std::shared_ptr<OrvPDFDocument>& document) {
    if (!document) return {};
    const std::optional<size_t> only = importedPageChoice();
    if (!only) return OrvPDFImport::importAllPages(*document, importTextRecogniserWin());
    // A page beyond the last converts to nothing; the page count, which may
    // still be on its way, is not waited for.
    std::vector<OrvPDFPageResult> pages;
    if (std::optional<OrvPDFPageResult> page = OrvPDFImport::convertPageTask(*document, *only, importTextRecogniserWin()))
        pages.push_back(std::move(*page));
    return pages;
}

}  // namespace

void setImportedPageChoiceWin(std::optional<size_t> page) { importedPageChoice() = page; }
void setImportReportLineSinkWin(std::function<void(const std::string&)> sink) {
    gImportReportLineSink = std::move(sink);
}

std::optional<size_t> importedPageChoiceWin() { return importedPageChoice(); }

size_t openPDFForImportWin(std::span<const uint8_t> bytes) {
    const std::shared_ptr<const OrvPDFDocument> document = openPDFForImportAheadWin(bytes);
    return document ? document->pageCount() : 0;
}

namespace {

std::shared_ptr<const OrvPDFDocument> keepOpenedAhead(OpenedPDF opened) {
    std::shared_ptr<const OrvPDFDocument> document = opened.document;
    if (document) document->countPagesAhead();
    openedAhead() = std::move(opened);
    return document;
}

bool importOpenedPDF(const OpenedPDF& opened, const std::optional<std::string>& sourceName);

}  // namespace

std::shared_ptr<const OrvPDFDocument> openPDFForImportAheadWin(std::span<const uint8_t> bytes) {
    return keepOpenedAhead(openPDF(bytes));
}

std::shared_ptr<const OrvPDFDocument> openPDFFileForImportAheadWin(const std::string& path, PDFFileBytes bytes) {
    std::optional<std::pair<PDFBytes, FileAsRead>> read =
        bytes == PDFFileBytes::mapped ? mapPDFFile(path) : readPDFFile(path);
    if (!read) return nullptr;
    return keepOpenedAhead(openPDF(std::move(*read)));
}

bool importPDFIntoLayoutWin(std::span<const uint8_t> bytes, const std::optional<std::string>& sourceName) {
    reportBusy(AppLocalization::lookup("PDF 解析中…"));
    return importOpenedPDF(openedPDFFor(bytes), sourceName);
}

namespace {

bool importOpenedPDF(const OpenedPDF& opened, const std::optional<std::string>& sourceName) {
    const PDFBytes& input = opened.input;
    std::vector<OrvPDFPageResult> pages = importedPagesWin(opened.document);

    const PDFEmbeddedFonts fonts = mergedPageFontsWin(pages);
    if (!fonts.empty())
        if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) doc->mergeEmbeddedFonts(fonts);

    if (pages.empty()) {
        switch (OrvPDFImport::openFailureReason(input)) {
            case 0: reportStatus(AppLocalization::lookup("このPDFは暗号化されているため取り込めません")); break;
            case 1: reportStatus(AppLocalization::lookup("PDFを解析できませんでした")); break;
            default: reportStatus(AppLocalization::lookup("PDFから取り込めるベクトル要素が見つかりませんでした")); break;
        }
        return false;
    }

    // One page chosen of many is named by its own number.
    const std::optional<size_t> only = importedPageChoice();
    const ImportReport leftOut = importPagesReportWin(pages, only ? static_cast<int64_t>(*only) + 1 : 1);
    gPdfPageAnnots = placedImportPagesWin(std::move(pages));
    const size_t pageCount = gPdfPageAnnots->size();
    const size_t objects = objectCount(*gPdfPageAnnots);
    reportStatus(statusWithOmissions(AppLocalization::format("PDF: %@ ページ / %@ 注釈", static_cast<int64_t>(pageCount),
                                                             static_cast<int64_t>(objects)),
                                     leftOut, sourceName.value_or("PDF"), "page"));
    // A landscape page gets landscape paper, as a slide does.
    if (!addLayoutWin(*gPdfPageAnnots, true)) {
        reportStatus(AppLocalization::lookup("PDFから取り込めるベクトル要素が見つかりませんでした"));
        return false;
    }
    finishPageImport();
    if (sourceName)
        std::cout << "PDF: imported " << pageCount << " pages, " << objects << " annots from " << *sourceName << ".\n"
                  << std::flush;
    return true;
}

}  // namespace

void importPDFFileWin(const std::string& path) {
    reportBusy(AppLocalization::lookup("PDF 解析中…"));
    const std::optional<OpenedPDF> opened = openPDFFile(path);
    if (!opened) {
        reportStatus(AppLocalization::lookup("ファイルを読み込めませんでした"));
        return;
    }
    importOpenedPDF(*opened, fileNameOfPathWin(path));
}

void importIllustratorFileWin(const std::string& path) {
    // The form is told from the bytes before the PDF in them is opened.
    std::optional<OpenedPDF> opened = openedAheadFromFile(path);
    std::optional<std::pair<PDFBytes, FileAsRead>> read;
    if (!opened) {
        read = readPDFFile(path);
        if (!read) {
            reportStatus(AppLocalization::lookup("ファイルを読み込めませんでした"));
            return;
        }
    }
    switch (OrvPDFImport::classifyAIFile(opened ? opened->input.view() : read->first.view())) {
        case OrvPDFImport::AIFileKind::pdfCompatible:
            reportBusy(AppLocalization::lookup("PDF 解析中…"));
            if (!opened) opened = openPDF(std::move(*read));
            importOpenedPDF(*opened, fileNameOfPathWin(path));
            return;
        case OrvPDFImport::AIFileKind::legacyPostScript:
            reportStatus(AppLocalization::lookup(
                "このIllustratorファイルは古い形式(PostScript)のため取り込めません。Illustratorで「PDF互換ファイルを作成」を有効にして保存し直してください。"));
            return;
        case OrvPDFImport::AIFileKind::unknown:
            reportStatus(AppLocalization::lookup("このIllustratorファイルの形式を判別できませんでした。"));
            return;
    }
}

void importPPTXIntoLayoutWin(const std::string& path) {
    std::optional<std::string> bytes = readImportFile(path);
    if (!bytes) {
        reportStatus(AppLocalization::lookup("PPTX を読めません"));
        return;
    }
    reportBusy(AppLocalization::lookup("PPTX 解析中…"));
    // The importer keeps the package in bytes of its own; the file's are let
    // go before the slides are read, not held beside them to the end.
    std::vector<uint8_t> package(bytes->begin(), bytes->end());
    bytes.reset();
    std::optional<std::vector<JSONObject>> slides = pptxSlideDictionaries(std::move(package));
    if (!slides) {
        reportStatus(AppLocalization::lookup("PPTX を読めません(ZIP破損またはOOXML形式ではありません)"));
        return;
    }
    std::vector<OrvPDFPageResult> pages;
    for (JSONObject& slide : *slides)
        if (std::optional<OrvPDFPageResult> page = decodeImportPageWin(std::move(slide)))
            pages.push_back(std::move(*page));
    slides.reset();
    if (pages.empty()) {
        reportStatus(AppLocalization::lookup("PPTX から取り込めるスライドがありません"));
        return;
    }
    const ImportReport leftOut = importPagesReportWin(pages);
    gPdfPageAnnots = placedImportPagesWin(std::move(pages));
    const size_t slideCount = gPdfPageAnnots->size();
    const size_t objects = objectCount(*gPdfPageAnnots);
    reportStatus(statusWithOmissions(AppLocalization::format("PPTX: %@ スライド / %@ 注釈",
                                                             static_cast<int64_t>(slideCount),
                                                             static_cast<int64_t>(objects)),
                                     leftOut, fileNameOfPathWin(path), "slide"));
    if (!addLayoutWin(*gPdfPageAnnots, true)) {
        reportStatus(AppLocalization::lookup("PPTX から取り込めるスライドがありません"));
        return;
    }
    finishPageImport();
    std::cout << "PPTX: imported " << slideCount << " slides, " << objects << " annots from "
              << fileNameOfPathWin(path) << ".\n"
              << std::flush;
}

std::optional<RgbaImageData> pptxMediaDecodeWin(std::span<const uint8_t> bytes, std::string_view) {
    // The decoder tells the formats apart by their bytes; the part's
    // extension adds nothing.
    std::optional<DecodedImageWin> decoded = decodeImageBytesWin(bytes);
    if (!decoded) return std::nullopt;
    return RgbaImageData{std::move(decoded->pixels), decoded->width, decoded->height};
}

namespace {

uint16_t le16At(std::span<const uint8_t> bytes, size_t at) {
    return at + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
}

// A Windows-format metafile as an enhanced one. The placeable header most
// files begin with (key, handle, bounding box in logical units, logical
// units per inch, reserved, checksum) gives the picture's size; the records
// follow it.
HENHMETAFILE enhancedOfWindowsMetafileWin(std::span<const uint8_t> bytes) {
    constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
    constexpr size_t kPlaceableSize = 22;
    const uint32_t key = le16At(bytes, 0) | uint32_t(le16At(bytes, 2)) << 16;
    if (key != kPlaceableKey)
        return SetWinMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data(), nullptr, nullptr);
    if (bytes.size() <= kPlaceableSize) return nullptr;
    const auto left = static_cast<int16_t>(le16At(bytes, 6)), top = static_cast<int16_t>(le16At(bytes, 8));
    const auto right = static_cast<int16_t>(le16At(bytes, 10)), bottom = static_cast<int16_t>(le16At(bytes, 12));
    const uint16_t inch = le16At(bytes, 14);
    METAFILEPICT picture;
    if (inch > 0) {
        picture.xExt = static_cast<LONG>(std::abs(int64_t(right) - left) * 2540 / inch);
        picture.yExt = static_cast<LONG>(std::abs(int64_t(bottom) - top) * 2540 / inch);
    }
    // The box is the window the records are drawn through until they set
    // one of their own: its origin and extent go before them, after the
    // standard header.
    constexpr size_t kHeaderSize = 18;
    if (bytes.size() < kPlaceableSize + kHeaderSize) return nullptr;
    std::vector<uint8_t> records(bytes.begin() + kPlaceableSize, bytes.begin() + kPlaceableSize + kHeaderSize);
    auto put16 = [&](int64_t v) {
        records.push_back(static_cast<uint8_t>(v));
        records.push_back(static_cast<uint8_t>(uint16_t(v) >> 8));
    };
    for (const auto& [function, y, x] : {std::tuple<int64_t, int64_t, int64_t>{0x020B, top, left},
                                         {0x020C, int64_t(bottom) - top, int64_t(right) - left}}) {
        put16(5), put16(0), put16(function), put16(y), put16(x);
    }
    records.insert(records.end(), bytes.begin() + kPlaceableSize + kHeaderSize, bytes.end());
    return SetWinMetaFileBits(static_cast<UINT>(records.size()), records.data(), nullptr,
                              picture.xExt > 0 && picture.yExt > 0 ? &picture : nullptr);
}

// The header of a Windows-format metafile: memory or disk, nine words, or
// the placeable header before it.
bool isWindowsMetafile(std::span<const uint8_t> bytes) {
    if (le16At(bytes, 0) == 0xCDD7 && le16At(bytes, 2) == 0x9AC6) return true;
    return (le16At(bytes, 0) == 1 || le16At(bytes, 0) == 2) && le16At(bytes, 2) == 9;
}

}  // namespace

std::optional<OrvPPTXImport::Drawing> pptxMetafileImportWin(std::span<const uint8_t> bytes) {
    if (bytes.size() > kMaxPptxMetafileBytes) return std::nullopt;
    HENHMETAFILE metafile = nullptr;
    std::vector<std::string> notDrawn;
    if (isWindowsMetafile(bytes)) {
        metafile = enhancedOfWindowsMetafileWin(bytes);
        for (const std::string& record : platform::winMetaFileRecordsNotConverted())
            notDrawn.push_back("WMF record " + record);
    } else if (bytes.size() >= sizeof(ENHMETAHEADER)) {
        metafile = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    }
    if (!metafile) return std::nullopt;
    const std::optional<EmfDesignFrame> frame = emfDesignFrameWin(metafile);
    std::optional<std::vector<Annotation>> annots = frame ? emfAnnotationsOfMetafileWin(metafile) : std::nullopt;
    DeleteEnhMetaFile(metafile);
    if (!annots) return std::nullopt;
    // The objects are in design pixels of the picture's physical size; the
    // picture shows its frame.
    if (!(frame->w > 0) || !(frame->h > 0)) return std::nullopt;
    OrvPPTXImport::Drawing drawing;
    drawing.x = frame->x;
    drawing.y = frame->y;
    drawing.w = frame->w;
    drawing.h = frame->h;
    drawing.notDrawn = std::move(notDrawn);
    // Text sizes and line widths are points, the drawing's coordinates
    // design pixels: handed over in the drawing's own unit, they scale with
    // the picture's frame as its shapes do (in points, a placed picture's
    // text came out three quarters of its height).
    for (Annotation a : *annots) {
        if (a.size) a.size = *a.size / kEmfPointsPerDesignPx;
        if (const JSONValue encoded = a.encode(); encoded.ifObject()) drawing.objects.push_back(*encoded.ifObject());
    }
    return drawing;
}

void placeSVGAnnotationsWin(std::vector<Annotation> objects, double x, double y) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    if (objects.empty()) {
        reportStatus(AppLocalization::lookup("SVGから取り込めるベクトル要素が見つかりませんでした"));
        return;
    }
    std::vector<Annotation> placed = ImportPlacement::placeAnnotations(
        std::move(objects), x, y, ImportPlacement::FitWithin{kSVGFitSide, kSVGFitSide}, 1);
    const size_t count = placed.size();
    doc->insertAnnotations(std::move(placed), true, false, true);
    gWsDirty = true;
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    std::cout << "SVG: imported " << count << " annots.\n" << std::flush;
}

void importSVGIntoLayoutWin(std::string_view bytes, double x, double y) {
    showLayoutWindow();
    if (!gLayoutDoc.get()) return;
    placeSVGAnnotationsWin(svgDocumentAnnotations(bytes), x, y);
}

void importImageIntoLayoutWin(const std::string& path, double x, double y) {
    // The file is read once: its pixels come from the same bytes that a PNG,
    // JPEG or GIF file is then kept as.
    const std::optional<std::string> file =
        base::readFile(std::filesystem::path(path), static_cast<uint64_t>(QV_IMAGE_MAX_FILE_BYTES));
    const std::span<const uint8_t> bytes =
        file ? std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file->data()), file->size())
             : std::span<const uint8_t>();
    const std::optional<DecodedImageWin> decoded = decodeImageBytesWin(bytes);
    if (!decoded) {
        reportStatus(AppLocalization::lookup("画像を読み込めませんでした"));
        return;
    }
    const int64_t width = decoded->width, height = decoded->height;
    const double dpiX = decoded->dpiX, dpiY = decoded->dpiY;

    // Files without a resolution of their own report the 96 dpi they were
    // given, give or take rounding.
    const bool realDpi = (std::abs(dpiX - 96) > 1 || std::abs(dpiY - 96) > 1) && dpiX > 1 && dpiY > 1;
    const std::optional<double> knownX = realDpi ? std::optional<double>(dpiX) : std::nullopt;
    const std::optional<double> knownY = realDpi ? std::optional<double>(dpiY) : std::nullopt;
    const CGSize size = LayoutSheetGeom::defaultImageSize(width, height, knownX, knownY);
    const std::optional<std::string> kept = ImageDataUrlBytes::encode(bytes);
    const std::string url = kept ? *kept : makeCompactDataURL(decoded->pixels, width, height);

    showLayoutWindow();
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    Annotation image;
    image.type = "image";
    image.x = x;
    image.y = y;
    image.w = size.width;
    image.h = size.height;
    image.dataUrl = url;
    image.originalDataUrl = url;
    image.imgPxW = width;
    image.imgPxH = height;
    image.originalPxW = width;
    image.originalPxH = height;
    doc->pushUndo();
    doc->addAnnotation(std::move(image), true);
    gWsDirty = true;
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
    std::cout << "Image: imported " << width << "x" << height << " px as " << size.width << "x" << size.height
              << " at dpi " << dpiX << "x" << dpiY << (realDpi ? " (real)" : " (none)") << ".\n"
              << std::flush;
}
