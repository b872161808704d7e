// render-demo OUTDIR [--threads N] [--samples DIR] [--plot-only]
// Renders offscreen through the software render device and writes PNG files
// into OUTDIR for review:
//   plot-density.png, plot-dots.png, plot-contours.png, plot-histogram.png
//       one plot tile of each kind of the first sample of DIR/sample.orv (its
//       FCS file looked up by name in DIR), over the sample's first gate, with
//       the gates outlined, tick labels from the UI glyph atlas, and the axis,
//       gate and statistic labels drawn with halos from the dynamic atlas;
//   icons.png    the shape-preset, drawing-tool, toolbar and gate-tool icons
//                in a grid;
//   text.png     rich text laid out by the text layout: Latin, bold and
//                italic, superscript and subscript, Japanese, underlines and
//                a halo.
// With --plot-only only plot-density.png is written. DIR defaults to the
// bundled sample folder of the source tree the tool was built from, found
// from the tool's own path, so it runs from any folder; a DIR given is read
// from the current folder.
//
// A sample name that is not a plain file name is refused, so the workspace
// cannot point the tool outside DIR. --threads N (1 … 256) runs every split
// loop and the rasteriser's bands on N workers; the files are the same bytes
// for any N and on every run. Existing files of these names are replaced.
//
// Exit codes: 0 done (one line per file on standard output); 1 an input
// cannot be read, OUTDIR is missing or cannot be written, or rendering failed
// (one line on standard error); 2 bad arguments (with the usage line).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/fcs/Compensation.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/MetalEventStore.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/gating/MetalGating.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/PlotItem.h"
#include "VeziDova/model/Workspace.h"
#include "VeziDova/model/GPUVertex.h"
#include "VeziDova/plot/GateLabelInputs.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/PlotLabels.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/text/TextLayout.h"
#include "base/Checked.h"
#include "base/CommandLine.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/TextGlyphEmission.h"
#include "renderer/TileSubmission.h"
#include "renderer/ToolbarIcons.h"
#include "renderer/VectorIcons.h"
#include "renderer/WinAnnotGlyphAtlas.h"
#include "renderer/WinGlyphAtlas.h"
#include "tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace {

using namespace ToolSupport;

// Plot items are laid out in design pixels and drawn at twice that.
constexpr int64_t kItemSide = 320;
constexpr int64_t kScale = 2;
constexpr Float4 kWhite{1, 1, 1, 1};

std::string usageText() {
    return "usage: render-demo OUTDIR [--threads N] [--samples DIR] [--plot-only]\n"
                 "  renders plot tiles of DIR/sample.orv (default DIR: the bundled samples), the icon sets and a\n"
                 "  text sample to PNG files in OUTDIR; --plot-only writes plot-density.png alone; N: 1 to "
           + std::to_string(kMaxThreads) + "\n";
}

int usage() {
    std::cerr << usageText();
    return 2;
}

struct Options {
    fs::path outDir;
    std::optional<fs::path> samples;  // the bundled ones when not given
    std::optional<int64_t> threads;
    bool plotOnly = false;
};

// Nothing for arguments the usage line does not allow (the reason, if any,
// already on standard error).
std::optional<Options> parseArguments(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    Options o;
    bool sawSamples = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--threads") {
            if (o.threads || i + 1 >= argc) return std::nullopt;
            const std::optional<int64_t> whole = parseThreads("render-demo", argv[++i]);
            if (!whole) return std::nullopt;
            o.threads = whole;
        } else if (a == "--samples") {
            if (sawSamples || i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return std::nullopt;
            o.samples = argv[++i];
            sawSamples = true;
        } else if (a == "--plot-only") {
            if (o.plotOnly) return std::nullopt;
            o.plotOnly = true;
        } else if (a.starts_with("-") || !o.outDir.empty() || a.empty()) {
            return std::nullopt;
        } else {
            o.outDir = std::string(a);
        }
    }
    if (o.outDir.empty()) return std::nullopt;
    return o;
}

// ---- the bundled sample ---------------------------------------------------------

// ---- drawing helpers -------------------------------------------------------------

// An image rendered offscreen, straight RGBA rows.
struct Image {
    std::string fileName;
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> rgba;
};

// Laid-out texts at their places turned into one tile's label layer; the
// geometry (box fills, underlines) lies under every glyph.
struct LabelLayer {
    std::vector<AnnotGlyphVertex> glyphs;
    std::vector<GeomVertexGPU> boxes;

    void add(const TextLayout::Model& model, double x, double y, double rotate, WinAnnotGlyphAtlas& atlas) {
        if (model.text.empty() && !model.html) return;
        emitAnnotTextGlyphs(TextLayout::layout(model), static_cast<float>(x), static_cast<float>(y),
                            static_cast<float>(rotate), std::nullopt, false, false, atlas, glyphs, boxes);
    }

    WinTileLabels upload(D3D11RenderBackend& backend, const std::shared_ptr<WinAnnotGlyphAtlas>& atlas) const {
        WinTileLabels labels;
        if (!glyphs.empty()) {
            labels.glyphBuf = backend.makeBuffer(glyphs);
            if (!labels.glyphBuf) throw InputError("the device refused the label glyphs");
            labels.glyphCount = static_cast<int64_t>(glyphs.size());
        }
        if (!boxes.empty()) {
            labels.boxBuf = backend.makeBuffer(boxes);
            if (!labels.boxBuf) throw InputError("the device refused the label boxes");
            labels.boxCount = static_cast<int64_t>(boxes.size());
        }
        labels.atlas = atlas;
        return labels;
    }
};

// A tile with no plot: the whole tile is its area and only the layers set
// by the caller are drawn.
PlotGPUData blankTile(int64_t width, int64_t height) {
    PlotGPUData d;
    d.tileSize = {static_cast<float>(width), static_cast<float>(height)};
    d.plotArea = {0, 0, static_cast<float>(width), static_cast<float>(height)};
    return d;
}

Image renderTile(D3D11RenderBackend& backend, const WinGlyphAtlas* tickAtlas, std::string fileName,
                 const PlotGPUData& data, std::optional<WinTileLabels> labels, int64_t width, int64_t height) {
    PlacedTile tile;
    tile.data = data;
    tile.w = width;
    tile.h = height;
    tile.labels = std::move(labels);
    std::optional<std::vector<uint8_t>> rgba =
        backend.renderTilesToRGBA(std::span<const PlacedTile>(&tile, 1), tickAtlas, width, height, kWhite);
    if (!rgba) throw InputError(fileName + ": the render device could not draw the image");
    return Image{std::move(fileName), width, height, std::move(*rgba)};
}

// How far labels may reach past the plot item before they are cut off
// (design pixels), so that no label position can ask for a huge image.
constexpr double kMaxLabelOverhang = 160;

// The plot item with its labels, which may stand outside it (statistic
// blocks above the plot area, moved labels): the image grows to hold them, by
// up to kMaxLabelOverhang on each side. The plot is one tile; the labels are
// a second tile over the whole image, the way a page draws them.
Image renderPlotWithLabels(D3D11RenderBackend& backend, const WinGlyphAtlas& tickAtlas,
                           const std::shared_ptr<WinAnnotGlyphAtlas>& annotAtlas, std::string fileName,
                           const PlotGPUData& plot, LabelLayer layer) {
    const double side = static_cast<double>(kItemSide);
    double minX = 0, minY = 0, maxX = side, maxY = side;
    auto extend = [&](Float2 p) {
        // Emission leaves out texts at positions that are not finite.
        minX = std::min(minX, static_cast<double>(p.x));
        minY = std::min(minY, static_cast<double>(p.y));
        maxX = std::max(maxX, static_cast<double>(p.x));
        maxY = std::max(maxY, static_cast<double>(p.y));
    };
    for (const AnnotGlyphVertex& v : layer.glyphs) extend(v.position);
    for (const GeomVertexGPU& v : layer.boxes) extend(v.position);
    // A few pixels of white around labels that reach past the item.
    auto outward = [](double edge, double itemEdge, double sign) {
        if (sign * (edge - itemEdge) <= 0) return itemEdge;
        const double padded = edge + sign * 4;
        return sign < 0 ? std::max(std::floor(padded), itemEdge - kMaxLabelOverhang)
                        : std::min(std::ceil(padded), itemEdge + kMaxLabelOverhang);
    };
    const double left = outward(minX, 0, -1), top = outward(minY, 0, -1);
    const double right = outward(maxX, side, 1), bottom = outward(maxY, side, 1);
    const auto dx = static_cast<float>(-left), dy = static_cast<float>(-top);
    for (AnnotGlyphVertex& v : layer.glyphs) v.position = Float2(v.position.x + dx, v.position.y + dy);
    for (GeomVertexGPU& v : layer.boxes) v.position = Float2(v.position.x + dx, v.position.y + dy);

    const int64_t width = static_cast<int64_t>(right - left) * kScale;
    const int64_t height = static_cast<int64_t>(bottom - top) * kScale;
    PlacedTile tiles[2];
    tiles[0].data = plot;
    tiles[0].x = static_cast<int64_t>(-left) * kScale;
    tiles[0].y = static_cast<int64_t>(-top) * kScale;
    tiles[0].w = kItemSide * kScale;
    tiles[0].h = kItemSide * kScale;
    tiles[1].data = blankTile(static_cast<int64_t>(right - left), static_cast<int64_t>(bottom - top));
    tiles[1].w = width;
    tiles[1].h = height;
    tiles[1].labels = layer.upload(backend, annotAtlas);
    std::optional<std::vector<uint8_t>> rgba =
        backend.renderTilesToRGBA(std::span<const PlacedTile>(tiles, 2), &tickAtlas, width, height, kWhite);
    if (!rgba) throw InputError(fileName + ": the render device could not draw the image");
    return Image{std::move(fileName), width, height, std::move(*rgba)};
}

// ---- plots ------------------------------------------------------------------------

struct PlotPlan {
    const char* fileName;
    const char* type;
    int64_t x;
    std::optional<int64_t> y;
};

constexpr PlotPlan kPlots[] = {
    {"plot-density.png", "density", 0, 1},
    {"plot-dots.png", "dot", 2, 3},
    {"plot-contours.png", "contour", 2, 3},
    {"plot-histogram.png", "hist", 4, std::nullopt},
};

// The halo every plot label is drawn with.
const TextLayout::GlossSpec kLabelHalo{"#ffffff", 2.0, 100.0};

std::vector<Image> renderPlots(D3D11RenderBackend& backend, const WinGlyphAtlas& tickAtlas,
                               const std::shared_ptr<WinAnnotGlyphAtlas>& annotAtlas, const fs::path& samples,
                               bool plotOnly) {
    const fs::path workspacePath = samples / "sample.orv";
    const LoadedWorkspace loaded = readWorkspace(workspacePath);
    const FlowWorkspace& flow = loaded.flow;
    const std::string name = firstSampleName(loaded, workspacePath);
    const FileWs& file = analysisOf(flow, name);
    NativeFcsStore store(std::make_shared<MetalEventStore>());
    const StoredSample sample = storeSample(samples, name, file, store);
    const std::optional<std::string> population = firstRootGate(file);
    const int64_t channelCount = static_cast<int64_t>(sample.channels.size());

    std::vector<Image> images;
    for (const PlotPlan& plan : kPlots) {
        if (plotOnly && images.size() == 1) break;
        if (plan.x >= channelCount || (plan.y && *plan.y >= channelCount)) {
            throw InputError(inQuotes(sample.name) + ": " + std::to_string(channelCount) +
                             " channels are too few for the " + plan.type + " plot");
        }
        const PlotItem item = samplePlotItem(plan.type, plan.type, sample.name, population, plan.x, plan.y,
                                             static_cast<double>(kItemSide));
        const JSONObject payload = PlotPayloadBuilder::payloadWithDefaultLineWidths(
            item, flow, file, sample.channels, sample.name, sample.version, sample.total);
        const PlotGPUData frame =
            PlotCloudBuilder::buildFrameGPUData(payload, &backend, &tickAtlas.metrics(), tickAtlas.fontSize(), 1.0f);
        const PlotGPUData tile = PlotCloudBuilder::buildCloudGPUData(payload, frame, &backend, store);
        const std::vector<PlotLabels::Label> labels = PlotLabels::labelsForPlot(
            item, flow, file, sample.channels, sample.name, sample.version, sample.total, store);
        LabelLayer layer;
        for (const PlotLabelGlyphInput& input : plotLabelGlyphInputs(labels, kLabelHalo))
            layer.add(input.model, input.x, input.y, input.rotate, *annotAtlas);
        images.push_back(renderPlotWithLabels(backend, tickAtlas, annotAtlas, plan.fileName, tile, layer));
    }
    return images;
}

// ---- icons ------------------------------------------------------------------------

using IconPainter = std::function<void(std::vector<GeomVertexGPU>&, float x, float y, float s)>;

std::vector<IconPainter> iconPainters() {
    constexpr Float4 ink{0.15f, 0.15f, 0.15f, 1.0f};
    constexpr Float4 accent{0.0f, 0.478f, 1.0f, 1.0f};
    using Inked = void (*)(std::vector<GeomVertexGPU>&, float, float, float, Float4);
    using Plain = void (*)(std::vector<GeomVertexGPU>&, float, float, float);
    std::vector<IconPainter> painters;
    auto inked = [&](Inked f, Float4 colour) {
        painters.push_back([f, colour](auto& v, float x, float y, float s) { f(v, x, y, s, colour); });
    };
    auto plain = [&](Plain f) { painters.push_back(f); };
    // Shape presets and drawing tools.
    for (Inked f : {drawBlockArrowIcon, drawBentArrowIcon, drawUTurnArrowIcon, drawDoubleArrowIcon,
                    drawElbowArrowIcon, drawRoundRectIcon, drawBracketIcon, drawBraceIcon, drawEllipseToolIcon,
                    drawPolygonToolIcon, drawBezierToolIcon})
        inked(f, ink);
    plain(drawBringToFrontIcon);
    // Arrange, group, align and distribute.
    for (Plain f : {drawSendToBackIcon, drawFlipVerticalIcon, drawFlipHorizontalIcon, drawGroupIcon, drawUngroupIcon})
        plain(f);
    for (const char* side : {"left", "center", "right"})
        painters.push_back([side](auto& v, float x, float y, float s) { drawAlignHorizontalIcon(v, x, y, s, side); });
    for (const char* side : {"top", "center", "bottom"})
        painters.push_back([side](auto& v, float x, float y, float s) { drawAlignVerticalIcon(v, x, y, s, side); });
    plain(drawDistributeVerticalIcon);
    plain(drawDistributeHorizontalIcon);
    // Tools, colours and text.
    for (Plain f : {drawRepairIcon, drawObjectFinderIcon, drawStrokeColorIcon, drawFillColorIcon}) plain(f);
    inked(drawPointerIcon, ink);
    inked(drawUndoIcon, ink);
    for (const char* style : {"solid", "dot", "shortDash", "longDash"}) {
        painters.push_back([style, ink](auto& v, float x, float y, float s) {
            drawLineDashIcon(v, x, y + 3 * s, 18 * s, 12 * s, s, ink, std::string_view(style));
        });
    }
    for (const char* a : {"left", "center", "right"})
        painters.push_back([a, ink](auto& v, float x, float y, float s) { drawTextAlignIcon(v, x, y, s, ink, a); });
    for (const char* a : {"top", "middle", "bottom"})
        painters.push_back([a, ink](auto& v, float x, float y, float s) { drawTextVAlignIcon(v, x, y, s, ink, a); });
    inked(drawAspectLockIcon, ink);
    // Graph panel.
    for (Inked f : {drawAddToLayoutIcon, drawQuadGateIcon, drawFreehandGateIcon}) inked(f, accent);
    return painters;
}

Image renderIcons(D3D11RenderBackend& backend) {
    // Designs reach up to 20 units from their origin and one before it.
    constexpr float kUnit = 3;
    constexpr int64_t kPitch = 72;
    constexpr int64_t kColumns = 8;
    const std::vector<IconPainter> painters = iconPainters();
    const int64_t count = static_cast<int64_t>(painters.size());
    const int64_t rows = (count + kColumns - 1) / kColumns;
    const int64_t width = kColumns * kPitch;
    const int64_t height = rows * kPitch;

    std::vector<GeomVertexGPU> verts;
    for (int64_t i = 0; i < count; ++i) {
        const float x = static_cast<float>((i % kColumns) * kPitch) + 2 * kUnit;
        const float y = static_cast<float>((i / kColumns) * kPitch) + 2 * kUnit;
        painters[static_cast<size_t>(i)](verts, x, y, kUnit);
    }
    PlotGPUData data = blankTile(width, height);
    data.frameGeomBuffer = backend.makeBuffer(verts);
    if (!data.frameGeomBuffer) throw InputError("icons.png: the device refused the icon geometry");
    data.frameGeomVertexCount = static_cast<int64_t>(verts.size());
    return renderTile(backend, nullptr, "icons.png", data, std::nullopt, width, height);
}

// ---- text --------------------------------------------------------------------------

Image renderText(D3D11RenderBackend& backend, const std::shared_ptr<WinAnnotGlyphAtlas>& atlas) {
    constexpr int64_t kWidth = 480;
    constexpr int64_t kHeight = 230;
    struct Sample {
        std::string html;
        double sizePt;
        std::optional<TextLayout::GlossSpec> halo;
        std::optional<std::string> fill;
    };
    const Sample samples[] = {
        {"Plain Latin: the quick brown fox jumps over the lazy dog.", 12, std::nullopt, std::nullopt},
        {"<b>Bold</b>, <i>italic</i> and <b><i>both</i></b>; "
         "<span style=\"color:#c62828\">colour</span>",
         12, std::nullopt, std::nullopt},
        {"E = mc<sup>2</sup>, 10<sup>-3</sup>, H<sub>2</sub>O", 14, std::nullopt, std::nullopt},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88 "
         "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\x88 CD4<sup>+</sup>",
         14, std::nullopt, std::nullopt},
        {"<u>Underlined</u> and <span style=\"text-decoration:underline\">styled underline</span>", 12,
         std::nullopt, std::nullopt},
        {"<b>Halo</b> around the glyphs", 16, TextLayout::GlossSpec{"#ffb300", 4.0, 100.0}, std::nullopt},
        {"On a box fill", 11, std::nullopt, std::string("rgba(21,101,192,0.2)")},
    };
    LabelLayer layer;
    double y = 10;
    for (const Sample& s : samples) {
        TextLayout::Model model;
        model.text = s.html;
        model.html = s.html;
        model.sizePt = s.sizePt;
        model.color = "#111111";
        model.noWrap = true;
        model.gloss = s.halo;
        model.fillColor = s.fill;
        const TextLayout::Result laid = TextLayout::layout(model);
        emitAnnotTextGlyphs(laid, 12, static_cast<float>(y), 0, std::nullopt, false, false, *atlas, layer.glyphs,
                            layer.boxes);
        y += laid.bh + 10;
    }
    // A rotated line shows glyphs placed off the pixel grid.
    TextLayout::Model rotated;
    rotated.text = "Rotated 30\xC2\xB0";
    rotated.sizePt = 12;
    rotated.color = "#6a1b9a";
    rotated.noWrap = true;
    layer.add(rotated, 360, 190, -30, *atlas);

    return renderTile(backend, nullptr, "text.png", blankTile(kWidth, kHeight), layer.upload(backend, atlas),
                      kWidth * kScale, kHeight * kScale);
}

// ---- output --------------------------------------------------------------------------

void writePNG(const fs::path& outDir, const Image& image) {
    const std::optional<std::vector<uint8_t>> png = PNGEncoder::encodeRGBA(image.rgba, image.width, image.height);
    if (!png) throw InputError(image.fileName + ": the image cannot be encoded as PNG");
    const fs::path path = outDir / image.fileName;
    std::string error;
    if (!base::writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()), &error))
        throw InputError(path.string() + ": cannot write the file: " + error);
    std::cout << path.string() << ": " << image.width << "x" << image.height << "\n";
}

int run(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches(
            "render-demo", usageText(), argc, argv, {{"--threads", 1}, {"--samples", 1}, {"--plot-only", 0}}))
        return *done;
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) return usage();
    std::error_code ec;
    if (!fs::is_directory(options->outDir, ec))
        throw InputError(options->outDir.string() + ": no such folder (create it first)");
    const fs::path samples = options->samples ? *options->samples : requireBundledSamples("--samples DIR");
    if (!fs::is_directory(samples, ec)) throw InputError(samples.string() + ": no such sample folder");
    if (options->threads) useThreads(*options->threads);

    const std::shared_ptr<D3D11RenderBackend> backend = D3D11RenderBackend::init();
    if (!backend) throw InputError("no render device");
    const std::shared_ptr<WinGlyphAtlas> tickAtlas = WinGlyphAtlas::makeTickLabelAtlas();
    if (!tickAtlas) throw InputError("the tick-label glyphs cannot be rasterised (are the fonts installed?)");
    // An atlas of this run's own, filled in drawing order, so every run packs
    // the same cells.
    const std::shared_ptr<WinAnnotGlyphAtlas> annotAtlas =
        WinAnnotGlyphAtlas::init(backend, WinAnnotGlyphAtlas::sharedDim);
    if (!annotAtlas) throw InputError("the text glyph atlas cannot be made");

    std::vector<Image> images = renderPlots(*backend, *tickAtlas, annotAtlas, samples, options->plotOnly);
    if (!options->plotOnly) {
        images.push_back(renderIcons(*backend));
        images.push_back(renderText(*backend, annotAtlas));
    }
    for (const Image& image : images) writePNG(options->outDir, image);
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return ToolSupport::runTool("render-demo", [&] { return run(argc, argv); }); }
