// plotdump WORKSPACE FCS_FOLDER [--threads N]
// Builds the plot tiles of the workspace's first sample the way a layout does
// (plot payload, frame step, cloud step, labels) through a render backend
// that only records, and prints per plot what was built: the kind, the tile
// and plot area, each layer's vertex count or texture size with an FNV-1a
// hash of its bytes, and the plot's labels. Four plots are built over the
// sample's first gate (or every event when it has none): a dot plot and a
// density plot of channels 0 and 1, a contour plot of channels 2 and 3, and a
// histogram of channel 4 (channels past the sample's last one are skipped).
//
// The workspace is opened by the analysis model, as the program opens it: the
// samples are looked for in their recorded folders, the workspace's FCS
// folder and its own folder, and last in FCS_FOLDER; a sample found nowhere,
// or whose name is not a plain file name, stops the tool. Stored
// compensation presets are not used. Events are those of the sample's data
// version (compensated with the workspace's matrix, else the file's own).
// --threads N runs every split loop on N workers (1 … 256); the output is the
// same for any N.
//
// Exit codes: 0 done; 1 an input cannot be read (one line on standard error);
// 2 bad arguments (with the usage line).

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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
#include "VeziDova/plot/GateLabelPlacement.h"
#include "VeziDova/plot/PlotCloudBuilder.h"
#include "VeziDova/plot/PlotGPUData.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "VeziDova/plot/RecordingRenderBackend.h"
#include "base/Checked.h"
#include "base/CommandLine.h"
#include "base/Dispatch.h"
#include "base/FileIO.h"
#include "base/Hash.h"
#include "base/NumberFormat.h"
#include "VeziDova/analysis/OrvantaApp.h"
#include "tools/ModelSupport.h"
#include "tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace {

using namespace ToolSupport;

std::string usageText() {
    return "usage: plotdump WORKSPACE FCS_FOLDER [--threads N]\n"
                 "  builds a dot, density, contour and histogram plot of the workspace's first sample\n"
                 "  (looked up by file name in FCS_FOLDER) and prints a summary of each; N: 1 to "
           + std::to_string(kMaxThreads) + "\n";
}

int usage() {
    std::cerr << usageText();
    return 2;
}

std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string num(double v) { return base::formatShortest(v); }

std::string_view kindName(PlotGPUData::Kind k) {
    switch (k) {
        case PlotGPUData::Kind::density:
            return "density";
        case PlotGPUData::Kind::dot:
            return "dot";
        case PlotGPUData::Kind::hist:
            return "hist";
        case PlotGPUData::Kind::gate:
            return "gate";
        case PlotGPUData::Kind::none:
            break;
    }
    return "none";
}

// Tick glyphs of a fixed-pitch stand-in atlas: the frame step only needs
// sizes and texture coordinates, and these keep the output independent of the
// fonts installed.
std::map<std::string, GlyphMetrics> tickGlyphs() {
    std::map<std::string, GlyphMetrics> glyphs;
    const std::string_view all = TickGlyphAtlasSpec::glyphs;
    const float size = static_cast<float>(TickGlyphAtlasSpec::fontSize);
    const float cell = size / static_cast<float>(TickGlyphAtlasSpec::dim);
    size_t index = 0;
    for (size_t i = 0; i < all.size(); ++index) {
        size_t length = 1;
        const auto lead = static_cast<unsigned char>(all[i]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        const float u0 = static_cast<float>(index) * cell;
        glyphs.emplace(std::string(all.substr(i, length)), GlyphMetrics(u0, 0, u0 + cell, cell, size * 0.6f, size));
        i += length;
    }
    return glyphs;
}

void hashLine(std::ostream& out, std::string_view layer, const std::optional<GPUBuffer>& buffer, int64_t count) {
    out << "  " << layer << ": " << count;
    if (!buffer) {
        out << " (no buffer)\n";
        return;
    }
    const RecordingRenderBackend::Buffer* b = RecordingRenderBackend::contents(*buffer);
    out << " bytes " << buffer->byteLength << " fnv1a " << (b ? hex(base::fnv1a64(b->bytes)) : "?") << "\n";
}

void describe(std::ostream& out, const std::string& title, const PlotGPUData& d,
              const std::vector<PlotLabels::Label>& labels) {
    out << "plot " << title << ": kind " << kindName(d.kind) << ", tile " << num(d.tileSize.w) << "x"
        << num(d.tileSize.h) << ", area " << num(d.plotArea.x) << "," << num(d.plotArea.y) << " " << num(d.plotArea.w)
        << "x" << num(d.plotArea.h) << (d.opaqueBg ? ", opaque" : "") << "\n";
    hashLine(out, "frame geometry", d.frameGeomBuffer, d.frameGeomVertexCount);
    hashLine(out, "frame glyphs", d.frameGlyphBuffer, d.frameGlyphVertexCount);
    hashLine(out, "gate geometry", d.gateGeomBuffer, d.gateGeomVertexCount);
    hashLine(out, "polygons", d.polyGeomBuffer, d.polyGeomVertexCount);
    hashLine(out, "points", d.pointBuffer, d.pointCount);
    out << "  point size: " << num(d.pointSizeCSS) << "\n";
    if (d.densityTexture) {
        const RecordingRenderBackend::Texture* t = RecordingRenderBackend::contents(*d.densityTexture);
        out << "  density texture: " << d.densityTexture->pixelWidth << "x" << d.densityTexture->pixelHeight
            << " fnv1a " << (t ? hex(base::fnv1a64(t->rgba)) : "?") << "\n";
    } else {
        out << "  density texture: none\n";
    }
    out << "  estimated bytes: " << d.estimatedByteCount() << "\n";
    for (const PlotLabels::Label& l : labels) {
        std::string text = l.text;
        for (char& c : text) {
            if (c == '\n') c = '|';
        }
        out << "  label " << l.role << " " << inQuotes(text) << " at " << num(l.x) << "," << num(l.y) << " "
            << num(l.fontPt) << "pt" << (l.rotate != 0 ? " rotated " + num(l.rotate) : "") << "\n";
    }
}

int run(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("plotdump", usageText(), argc, argv, {{"--threads", 1}}))
        return *done;
    if (argc != 3 && argc != 5) return usage();
    std::optional<int64_t> threads;
    if (argc == 5) {
        if (std::string_view(argv[3]) != "--threads") return usage();
        const std::optional<int64_t> whole = parseThreads("plotdump", argv[4]);
        if (!whole) return usage();
        threads = whole;
    }
    const fs::path workspacePath = argv[1];
    const fs::path folder = argv[2];
    if (threads) useThreads(*threads);

    const std::shared_ptr<OrvantaApp> model = ModelSupport::makeModel();
    ModelSupport::openWorkspace(*model, workspacePath, folder);
    const OrvantaApp::LoadedFile& sample = *model->loadedFile(ModelSupport::sampleIds(*model, workspacePath).front());
    const ModelSupport::SamplePlotData data = ModelSupport::samplePlotData(*model, sample);
    const FlowWorkspace& flow = data.flow;
    const FileWs& file = data.file;
    NativeFcsStore& store = *model->fcsStore();
    const int64_t version = data.version;
    const std::optional<std::string> population = firstRootGate(file);

    const std::vector<FCSChannel>& channels = sample.channelList();
    const int64_t channelCount = static_cast<int64_t>(channels.size());
    struct Plan {
        const char* title;
        const char* type;
        int64_t x;
        std::optional<int64_t> y;
    };
    const Plan plans[] = {{"dot", "dot", 0, 1}, {"density", "density", 0, 1}, {"contour", "contour", 2, 3},
                          {"histogram", "hist", 4, std::nullopt}};
    const std::map<std::string, GlyphMetrics> glyphs = tickGlyphs();
    RecordingRenderBackend backend;
    std::ostringstream out;
    out << "sample " << inQuotes(sample.name) << ": " << sample.tot << " events, " << channelCount
        << " channels, data version " << version << ", population " << population.value_or("(all events)") << "\n";
    for (const Plan& plan : plans) {
        if (plan.x >= channelCount || (plan.y && *plan.y >= channelCount)) {
            out << "plot " << plan.title << ": skipped, the sample has " << channelCount << " channels\n";
            continue;
        }
        const PlotItem item = samplePlotItem(plan.title, plan.type, sample.id, population, plan.x, plan.y, 320);
        const JSONObject payload = PlotPayloadBuilder::payloadWithDefaultLineWidths(item, flow, file, channels,
                                                                                    sample.id, version, sample.tot);
        const PlotGPUData frame =
            PlotCloudBuilder::buildFrameGPUData(payload, &backend, &glyphs, TickGlyphAtlasSpec::fontSize, 1.0f);
        const PlotGPUData tile = PlotCloudBuilder::buildCloudGPUData(payload, frame, &backend, store);
        const std::vector<PlotLabels::Label> labels = ModelSupport::plotLabels(*model, data, item);
        describe(out, plan.title, tile, labels);
    }
    const std::string text = out.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return ToolSupport::runTool("plotdump", [&] { return run(argc, argv); }); }
