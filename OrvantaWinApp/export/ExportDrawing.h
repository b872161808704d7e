#pragma once
// The shell's side of drawing a layout page into a vector document: the
// samples, payloads and labels of plot items as the export sees them, the
// data layer of a plot rendered offscreen at export resolution from its cached
// render, objects rasterised where a vector output cannot express them, the
// measured ink of a plot for export bounds, and bringing the cached plot
// renders of a layout up to date before any export. Current document, UI
// thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VeziDova/export/VectorDrawSink.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/SelectionExportGeometry.h"
#include "VeziDova/layout/SelectionInkBounds.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/Layout.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/plot/PlotLabels.h"
#include "geometry2d/CoreGraphics.h"

class TextMetricsProvider;

// Resolution of the point clouds of PDF pages (process-wide export setting);
// none leaves the plot raster scale to its default rule.
inline std::optional<double> exportPointCloudDpi = 300;

// Object rasters are made at 4 pixels per design pixel.
inline constexpr double kObjectRasterDpiWin = 384;

// What the page drawing reads besides the layout: the page height and
// bounds in design pixels, whether plot rasters follow the printed size
// (300 dpi of it, any point-cloud resolution ignored), the page scale (PDF
// points per design pixel) and the point-cloud resolution.
struct ExportPageContextWin {
    double pageHeight = 0;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool printSize = false;
    double pageScale = 0.75;
    std::optional<double> pointCloudDpi;
};

// RGBA bytes (rows from the top) of a plot's render with the raster's origin
// inside the item's box in design pixels. Empty (no bytes, size 0) when
// nothing could be rendered.
struct PlotTileRasterWin {
    std::vector<uint8_t> rgba;
    int64_t width = 0;
    int64_t height = 0;
    double originX = 0;
    double originY = 0;
    bool empty() const { return rgba.empty(); }
};

// The parts of a cached plot render left out of a raster, and how it is
// cropped: to the pixels whose alpha exceeds 8, or to the plot area.
struct PlotTileLayersWin {
    bool noFrameLines = false;
    bool noFrameText = false;
    bool noGates = false;
    bool noPolygons = false;
    bool cropToInk = false;
};

// An object's raster and the page rectangle (design pixels) it covers.
struct ObjectRasterWin {
    RgbaImageData image;
    CGRect rect;
};

// What the export knows of a sample: its channels and event total from the
// FCS store, the data-version key (2 × version + 1) and its analysis entry
// (an empty one when the workspace has none).
struct ExportSampleWin {
    std::vector<FCSChannel> channels;
    int64_t total = 0;
    int64_t dataVersion = 3;
    FileWs fileWs;
};

// Makes the cached renders of the layout's plot items current: items with an
// id that have no render, no built generation or one behind the content
// generation are rendered, waiting for the workers, and this returns when
// all have landed. The wait-for-workers flag and the headless render group
// are as they were afterwards.
void refreshLayoutPlotsForExportWin(const Layout& layout);
// The same for the items that name their sample file only: a render request
// for an item without one clears the render it has.
void refreshRenderablePlotsWin(const Layout& layout);

// Nothing when the FCS store knows no channels or no event total for the file.
std::optional<ExportSampleWin> exportSeriesResolverWin(const std::string& fileId);

// The item's labels as exports draw them: built from the sample, recoloured
// black in the black gate colour mode. Nothing when its sample is not loaded.
std::optional<std::vector<PlotLabels::Label>> exportPlotLabelsWin(const PlotItem& item);

// The plot payload of an item for export: gates with their line widths, the
// overlay series under "series" when it has any, and the gate colour mode
// applied. Nothing without a file id or when its sample is not loaded.
std::optional<JSONObject> plotPayloadForExportWin(const PlotItem& item);

// The ink a plot draws on the page (frame, tick and text labels) for export
// bounds; nothing when its sample is not loaded.
std::optional<SelectionInkBounds::Bounds> plotInkBoundsWin(const PlotItem& item);

// The item's cached render drawn offscreen at scale × its size without the
// layers named, cropped as asked. Empty without an id, a render backend, a
// cached render, or when the render fails or (cropping to ink) shows nothing.
PlotTileRasterWin renderPlotTileImageWin(const PlotItem& item, double scale, const PlotTileLayersWin& layers);

// The data layer of a plot for a vector page: the raster scale from the
// context and the item's layoutDpi, frame lines and text and gates left out,
// polygons kept, cropped to the plot area. Nothing when empty.
std::optional<PlotTileRasterWin> plotRasterForVectorExportWin(const PlotItem& item,
                                                              const ExportPageContextWin& context);

// The object moved by (−originX, −originY) and drawn over width × height
// design pixels at the resolution, on a transparent background. Nothing
// without a render backend or object glyph atlas, or when the render fails.
std::optional<RgbaImageData> rasterizeAnnotationWin(const Annotation& annotation, double originX, double originY,
                                                    double width, double height, double dpi);

// The object rasterised over its bounds grown by its ink margin (a side of
// at least 1) at 4 pixels per design pixel. Nothing for an object without
// bounds or when the raster fails.
std::optional<ObjectRasterWin> objectRasterInPlotWin(const Annotation& annotation);

// The picture of an image object; nothing without image data or when it
// does not decode.
std::optional<RgbaImageData> decodeAnnotationImageWin(const Annotation& annotation);

// ----- Pages ---------------------------------------------------------------------------------------

// One plot item on a vector page: frame, ticks, labels, gates and histogram
// curves as vectors, the data layer as its raster at the context's scale,
// with (context.left, context.top) as the page origin. Nothing at all, not
// even the frame, when its sample is not loaded.
void drawPlotItemForExportWin(const PlotItem& item, VectorDrawSink& sink, const ExportPageContextWin& context,
                              const FlowWorkspace& workspace);

// One object on a vector page with (originX, originY) as the page origin;
// what the sink cannot take as vectors is rasterised over its inked bounds
// and placed as pixels. A part whose raster fails is left out.
void drawAnnotationForExportWin(const Annotation& annotation, VectorDrawSink& sink, double pageHeight,
                                TextMetricsProvider& metrics, double originX = 0, double originY = 0);

// The layout's page within the bounds through the sink: the white page, then
// plot items and objects in stacking order drawn from the document's samples
// and renders. isCancelled is asked before each object.
void renderLayoutPageForExportWin(VectorDrawSink& sink, double pageHeight, const Layout& layout,
                                  const SelectionExportGeometry::Bounds& bounds, bool printSize, double pageScale,
                                  std::optional<double> pointCloudDpi, const std::function<bool()>& isCancelled);
