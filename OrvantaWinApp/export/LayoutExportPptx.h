#pragma once
// Export of layouts to PowerPoint files. The slides are written by the core's
// PPTX writers; the shell sizes each slide, walks the page with the core's
// layout body writer and answers its questions with what only the shell has:
// the loaded samples and their gates, the cached plot renders, offscreen
// rasters of objects, and the pictures each slide collects as media files.
// Current document, UI thread; the export command blocks until the file is
// written.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/export/PPTXExport.h"
#include "VeziDova/export/PptxPackage.h"
#include "VeziDova/export/PptxPlotItem.h"
#include "VeziDova/export/PptxSlideBuilder.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "platform/Win32.h"

// Media files of a slide or a package: bare file name → bytes.
using PptxMediaWin = PptxPackage::Media;

// A finished slide with the pictures it refers to. pictureFiles names those
// of its media that are files of the document's own (placed or kept
// pictures), which later slides may show again.
struct LayoutSlideWin {
    std::shared_ptr<PptxSlideBuilder> builder;
    PptxMediaWin media;
    std::set<std::string> pictureFiles;
};

// What the writers of one slide share while it is built. Plot items and
// objects are placed relative to the page origin; media names are the prefix,
// "_image", the counter and the extension, so slides of one package never
// share a name.
struct PptxSlideContextWin {
    std::shared_ptr<PptxSlideBuilder> builder;
    double originX = 0;
    double originY = 0;
    FlowWorkspace workspace;
    int64_t mediaCounter = 0;
    std::string mediaPrefix;
    PptxMediaWin media;
    std::set<std::string> pictureFiles;  // of media, those registered as picture files
    // The media of the package's earlier slides, when given: a picture file
    // already among them is referred to by its name, not written again.
    const PptxMediaWin* packageMedia = nullptr;
};

// What the callbacks of one plot item need: the item, its sample and gates,
// and where it sits on the slide.
struct PptxPlotContextWin {
    bool histogram = false;
    std::string fileId;
    PlotItem item;
    const FlowWorkspace* workspace = nullptr;
    FileWs fileWs;
    std::shared_ptr<PptxSlideBuilder> builder;
    double dx = 0;
    double dy = 0;
    double rasterDpi = 300;
};

// The slide of the active layout, its pictures named with the prefix ("s0",
// "s1", …). Nothing without a layout document or when the layout has no plot
// items and no objects.
std::optional<LayoutSlideWin> buildLayoutSlideWin(const std::string& mediaPrefix,
                                                  const PptxMediaWin* packageMedia = nullptr);

// The PPTX file of the given layouts in the given order, one slide each:
// indices outside the document's layouts are dropped, duplicates kept, and
// empty layouts give no slide. Each slide is built while its layout is the
// active one, and the layout active before is active again afterwards.
// Nothing without a layout document, a valid index or a slide, or when the
// package would pass what a ZIP file can hold. The bytes writePPTXPackageWin
// gives.
std::optional<std::vector<uint8_t>> buildPPTXPackageWin(const std::vector<int64_t>& indices);

// The package handed to output slide by slide as it is made: each slide's
// parts and pictures go out once the slide is built (the presentation's own
// parts last), and only the picture files later slides may refer to again
// are kept. False in the cases where buildPPTXPackageWin gives nothing;
// output may then have had a part of a file.
bool writePPTXPackageWin(const std::vector<int64_t>& indices, const ZipWriter::Output& output);

// The current layout, or all layouts, as a PPTX file: built first into a
// spool, then saved where the user says. Nothing to export is told as a warning; a cancelled
// dialog writes nothing; a failed write is told. Nothing without a layout
// document.
void exportPPTXWin(HWND owner, bool allLayouts);

// ----- The slide's writers ---------------------------------------------------------------------

// One plot item: its picture from the cached render, its labels, and as the
// export settings say its tick labels and gates as native shapes. An item
// without a file is skipped.
void pptxPlotItemWin(PptxSlideContextWin& slide, const PlotItem& item);

// One object: as native shapes where it has a form for them, else as a
// picture.
void pptxAnnotationWin(PptxSlideContextWin& slide, const Annotation& annotation);

// The raster resolution of a plot's picture: 300 dpi, or the item's own
// resolution when that is finite and higher.
double pptxPlotRasterDpiWin(std::optional<double> layoutDpi);

// The plot's picture from its cached render at the item's raster resolution,
// cropped to its ink: frame lines kept, frame text dropped when the ticks are
// written as text, gates dropped when they are written as shapes, and a
// histogram's curves always dropped (the overlay writes them). Nothing
// without a render or when the picture is empty or does not encode.
std::optional<PptxPlotItem::Raster> plotRasterForPptxWin(const PptxPlotContextWin& plot, bool axesAsText,
                                                        bool gatesAsShapes);

// The series of a histogram item as native shapes over its picture. Nothing
// for other items, or when the sample's channels are unknown or the item's
// x channel is not one of them.
void pptxHistogramOverlayWin(const PptxPlotContextWin& plot);

// The object rastered over its bounds grown by its ink margin, as a PNG with
// that rectangle (design pixels); nothing for an object without bounds or
// when the raster or the PNG fails.
std::optional<PPTXExport::ObjectRaster> annotationPngForPptxWin(const Annotation& annotation);

// The object rastered over the rectangle (design pixels) as a PNG.
std::optional<std::vector<uint8_t>> annotationPngInRectWin(const Annotation& annotation, double x, double y,
                                                           double w, double h);

// The next media name of the slide: the counter grows first, so the first is
// "<prefix>_image1.<ext>".
std::string slideMediaNameWin(PptxSlideContextWin& slide, std::string_view ext);

// Stores the bytes under the slide's next media name with the extension
// (replacing an entry of that name) and returns the name. The second form is
// the one the object writer calls with the extension it chose, for the
// pictures' own files: one whose bytes and extension the slide or the
// package already hold gets that file's name, so a picture shown on many
// slides is written once.
std::string registerSlideMediaWin(PptxSlideContextWin& slide, const std::vector<uint8_t>& bytes,
                                 std::string_view ext);
std::string registerSlideMediaWithExtWin(PptxSlideContextWin& slide, const std::vector<uint8_t>& bytes,
                                         std::string_view ext);
