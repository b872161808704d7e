/*
 * Builds the inputs of scenario runs in memory: FCS images, rows, groups, pixels, a PowerPoint
 * package and a PDF. The FCS path runs from channels and events through SyntheticFCSWriter to a
 * byte string, which two of the functions also write to disk. Only writeFixtureSampleSetWin
 * changes the program's shared document state; the other builders depend on their arguments alone.
 * Range builders check their bounds before they compute a size from them, and some leave out the
 * upper bound while others include it.
 */
#include "OrvantaWinApp/scenarios/Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>

#include "OrvantaWinApp/startup/ScenarioLines.h"
#include "VeziDova/fcs/FCSParser.h"
#include "VeziDova/fcs/NativeFcsStore.h"
#include "VeziDova/codecs/PNGEncoder.h"
#include "VeziDova/codecs/ZipWriter.h"
#include "VeziDova/fcs/SyntheticFCSWriter.h"

namespace fs = std::filesystem;

namespace {

// Equal bounds pass: they give an empty result where hi is excluded and one element where it is
// included.
void requireRange(int64_t lo, int64_t hi) {
    if (lo > hi) throw std::invalid_argument("fixture range: lo exceeds hi");
}

// Scenarios read what they need back and notice a file that is not there.
void writeIgnoringFailure(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from expanding line feeds, which would shift the offsets inside an
    // FCS file; trunc drops the content of an earlier run.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The extension is appended, not replaced, so a base name with a dot stays whole: "a.b" becomes
// "a.b.fcs".
std::string fixturePath(const std::string& folder, const std::string& baseName) {
    return (fs::path(folder) / (baseName + ".fcs")).string();
}

}  // namespace

std::string writeSyntheticFCSFileWin(const FixtureChannels& channels, const FixtureEvents& events,
                                     const std::optional<FixtureEvents>& spillover) {
    std::vector<SyntheticFCSWriter::Channel> cs;
    cs.reserve(channels.size());
    for (const auto& [name, range] : channels) cs.push_back({name, range});
    return SyntheticFCSWriter::scenarioFile(cs, events, spillover);
}

const FixtureChannels& fixtureChannelsWin() {
    static const FixtureChannels channels = {{"FSC-A", 262144}, {"CD3-A", 262144}, {"CD8-A", 262144}};
    return channels;
}

const FixtureEvents& fixtureSpilloverWin() {
    // Rows and columns follow the order of fixtureChannelsWin. The matrix is not symmetric (0.05
    // against 0.03), so a transposed reading gives different values.
    static const FixtureEvents spill = {{1.0, 0.05, 0.02}, {0.03, 1.0, 0.04}, {0.01, 0.02, 1.0}};
    return spill;
}

FixtureEvents fixtureEventsWin(int64_t count) {
    FixtureEvents events;
    // A negative count would turn into a huge size_t, so it is raised to 0; the loop then does not
    // run and the result is empty.
    events.reserve(static_cast<size_t>(std::max<int64_t>(count, 0)));
    for (int64_t i = 0; i < count; ++i) {
        const double d = static_cast<double>(i) / static_cast<double>(count);
        // The second channel jumps halfway, which makes two separate populations. With 200 events,
        // event 99 has d = 0.495 and gets 49.5, while event 100 has d = 0.5 and gets 120000. The
        // last event is {199000, 219000, 49750}, still below the channel range of 262144.
        events.push_back({d * 200000, d < 0.5 ? d * 100 : d * 200000 + 20000, d * 50000});
    }
    return events;
}

std::vector<std::string> writeFixtureSampleSetWin(const std::string& folder) {
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing; ec is not looked
    // at, and the writes below are attempted either way.
    fs::create_directories(folder, ec);
    const FixtureEvents events = fixtureEventsWin();
    const std::vector<std::string> names = {"A", "B", "C"};
    for (const std::string& name : names) {
        const std::string path = fixturePath(folder, name);
        // All three samples hold the same events, so they differ only in name and path.
        const std::string bytes = writeSyntheticFCSFileWin(fixtureChannelsWin(), events, fixtureSpilloverWin());
        writeIgnoringFailure(path, bytes);
        gFilePaths->insert_or_assign(name, path);
        try {
            // Parses the bytes in memory, not the file on disk, so this step does not depend on
            // the write.
            const ParsedFCS parsed = FCSParser::parse(bytes);
            NativeFcsStore::shared()->registerFile(name, path, parsed.spill);
        } catch (const std::exception&) {
            // Listed but unregistered: the scenario sees the sample fail to load.
        }
    }
    // All three names go in, including one whose parse threw. The workspace, groups and active
    // group are reset with them so that nothing refers to the samples of the previous document.
    gRegisteredSamples = std::set<std::string>(names.begin(), names.end());
    gSampleNames = names;
    gFlowWs = FlowWorkspace();
    gGroups->clear();
    gActiveGroup = -1;
    return names;
}

std::string spilloverValuesTextWin(const FixtureEvents& matrix) {
    std::string text;
    for (const std::vector<double>& row : matrix)
        for (const double v : row) text += (text.empty() ? "" : ",") + scenarioValue(v);
    return text;
}

// Neither creates the folder nor registers the sample; the path is returned even when nothing
// could be written there.
std::string writeFixtureFcsFileWin(const std::string& baseName, const std::string& folder,
                                   const FixtureEvents& events, const FixtureChannels& channels,
                                   const FixtureEvents& spillover) {
    const std::string path = fixturePath(folder, baseName);
    writeIgnoringFailure(path, writeSyntheticFCSFileWin(channels, events, spillover));
    return path;
}

FixtureEvents makeTwoChannelRampEventsWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    FixtureEvents events;
    // requireRange has run by now, so the difference is not negative and the cast keeps its value.
    events.reserve(static_cast<size_t>(hi - lo));
    for (int64_t i = lo; i < hi; ++i) {
        const double d = static_cast<double>(i) / 50;
        events.push_back({d * 100000, d * 50000});
    }
    return events;
}

std::optional<std::string> fcsHeaderNumberField(int64_t n) { return SyntheticFCSWriter::headerField8(n); }

// Takes over nothing but the id; fields not set here keep the defaults of PlotItem, whatever the
// given item holds.
PlotItem makeFixturePlotItemWin(const PlotItem& item) {
    PlotItem out;
    out.id = item.id;
    out.x = 100;
    out.y = 100;
    out.w = 220;
    out.h = 230;
    return out;
}

std::string syntheticSampleFileNameWin(int64_t i) {
    char number[24];
    // Three digits are a minimum, not a limit: 7 gives "007" and 1234 gives "1234". The buffer has
    // room for the longest 64-bit number, 20 characters with its sign, and the terminator.
    std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(i));
    return std::string("Synthetic_Sample_Perf_Tube_") + number + "-CD3xCD8xCD19.fcs";
}

GateTreeRow makeSyntheticSampleRowWin(int64_t i) {
    GateTreeRow row;
    const std::string name = syntheticSampleFileNameWin(i);
    row.kind = GateTreeRow::Sample{name};
    row.depth = 0;
    row.name = name;
    row.date = "6/10";
    row.colors = {Float4(0.5f, 0.5f, 0.5f, 1.0f)};
    // Each row gets its own count, derived from i alone: 137 for row 0, 1370 for row 9. A row is
    // therefore the same whichever range it was built in.
    row.count = (i + 1) * 137;
    return row;
}

std::vector<GateTreeRow> makeGateTreeRowsWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    std::vector<GateTreeRow> rows;
    for (int64_t i = lo; i < hi; ++i) rows.push_back(makeSyntheticSampleRowWin(i));
    return rows;
}

std::vector<GateTreeRow> makeSampleGateTreeRowsWin(const std::vector<std::string>& names) {
    std::vector<GateTreeRow> rows;
    for (size_t i = 0; i < names.size(); ++i) {
        GateTreeRow row;
        row.kind = GateTreeRow::Sample{names[i]};
        row.name = names[i];
        row.colors = {Float4(0.5f, 0.5f, 0.5f, 1.0f)};
        row.count = static_cast<int64_t>(i + 1) * 100;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> perfSampleNamesWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    std::vector<std::string> out;
    // Includes hi, unlike the row and group builders: 1 and 3 give three names. The numbers are
    // not padded, so as text "PERF10.fcs" sorts before "PERF2.fcs".
    for (int64_t i = lo; i <= hi; ++i) out.push_back("PERF" + std::to_string(i) + ".fcs");
    return out;
}

std::vector<WsGroup> syntheticGroupsWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    std::vector<WsGroup> out;
    for (int64_t i = lo; i < hi; ++i) out.push_back(WsGroup{"Group" + std::to_string(i), {}, std::nullopt});
    return out;
}

std::vector<uint8_t> greyTestPixelsWin(size_t byteCount, uint8_t level) {
    std::vector<uint8_t> out(byteCount, level);
    // Every fourth byte, from index 3, is alpha. Eight bytes at level 128 become 128 128 128 255
    // twice; a partial pixel at the end gets no alpha.
    for (size_t k = 3; k < byteCount; k += 4) out[k] = 255;
    return out;
}

std::vector<std::string> repeatedTextLinesWin(int64_t lo, int64_t hi) {
    requireRange(lo, hi);
    return std::vector<std::string>(static_cast<size_t>(hi - lo + 1), "Rot");
}

// The list is taken by value, so the caller's items change only if the result is assigned back.
// Every item with a matching id is changed, and without a match the list returns as it came.
std::vector<PlotItem> plotItemMadeHistogramWin(std::vector<PlotItem> items, const std::optional<std::string>& id) {
    for (PlotItem& item : items) {
        if (item.id == id) item.graphType = "hist";
    }
    return items;
}

namespace {

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kPresentationNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr const char* kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kOfficeRelsNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kSlideRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr const char* kImageRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// The id is fixed at rId1 because each part made here has a single relationship. The presentation
// and the slide both refer to rId1, each resolved in its own .rels part.
std::string relationshipsXml(const std::string& type, const std::string& target) {
    return std::string(kXmlDeclaration) + "<Relationships xmlns=\"" + kPackageRelsNs + "\">\n" +
           "  <Relationship Id=\"rId1\" Type=\"" + type + "\" Target=\"" + target + "\"/>\n" + "</Relationships>\n";
}

// The span borrows the string's memory and must not outlive it; for a temporary that means the end
// of the calling statement.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<uint8_t> pptxFixturePackageWin() {
    const std::string presentation = std::string(kXmlDeclaration) + "<p:presentation xmlns:p=\"" + kPresentationNs +
                                     "\" xmlns:r=\"" + kOfficeRelsNs + "\">\n" +
                                     "  <p:sldIdLst>\n"
                                     "    <p:sldId id=\"256\" r:id=\"rId1\"/>\n"
                                     "  </p:sldIdLst>\n"
                                     "  <p:sldSz cx=\"9144000\" cy=\"6858000\"/>\n"
                                     "</p:presentation>\n";
    const std::string opening = std::string(kXmlDeclaration) + "<p:sld ";
    const std::string namespaces = std::string("xmlns:p=\"") + kPresentationNs + "\" xmlns:a=\"" + kDrawingNs +
                                   "\" xmlns:r=\"" + kOfficeRelsNs + "\">\n";
    // Positions and sizes are in EMU, 914400 to the inch: the rectangle lies at 1 by 0.5 inch and
    // measures 2 by 1. The picture's 914400 × 731520 has the 5:4 ratio of its 20 × 16 pixels. The
    // second run begins with a blank, so the text joins to "Bold plain".
    const std::string body =
        "  <p:cSld>\n"
        "    <p:spTree>\n"
        "      <p:sp>\n"
        "        <p:nvSpPr>\n"
        "          <p:cNvPr id=\"2\" name=\"Rect1\"/>\n"
        "        </p:nvSpPr>\n"
        "        <p:spPr>\n"
        "          <a:xfrm>\n"
        "            <a:off x=\"914400\" y=\"457200\"/>\n"
        "            <a:ext cx=\"1828800\" cy=\"914400\"/>\n"
        "          </a:xfrm>\n"
        "          <a:prstGeom prst=\"rect\">\n"
        "            <a:avLst/>\n"
        "          </a:prstGeom>\n"
        "          <a:solidFill>\n"
        "            <a:srgbClr val=\"FF0000\"/>\n"
        "          </a:solidFill>\n"
        "        </p:spPr>\n"
        "      </p:sp>\n"
        "      <p:sp>\n"
        "        <p:nvSpPr>\n"
        "          <p:cNvPr id=\"3\" name=\"Text1\"/>\n"
        "        </p:nvSpPr>\n"
        "        <p:spPr>\n"
        "          <a:xfrm>\n"
        "            <a:off x=\"0\" y=\"0\"/>\n"
        "            <a:ext cx=\"1828800\" cy=\"914400\"/>\n"
        "          </a:xfrm>\n"
        "        </p:spPr>\n"
        "        <p:txBody>\n"
        "          <a:bodyPr/>\n"
        "          <a:p>\n"
        "            <a:r>\n"
        "              <a:rPr sz=\"1800\" b=\"1\"/>\n"
        "              <a:t>Bold</a:t>\n"
        "            </a:r>\n"
        "            <a:r>\n"
        "              <a:rPr sz=\"1800\"/>\n"
        "              <a:t> plain</a:t>\n"
        "            </a:r>\n"
        "          </a:p>\n"
        "        </p:txBody>\n"
        "      </p:sp>\n"
        "      <p:pic>\n"
        "        <p:nvPicPr>\n"
        "          <p:cNvPr id=\"4\" name=\"Pic1\"/>\n"
        "        </p:nvPicPr>\n"
        "        <p:blipFill>\n"
        "          <a:blip r:embed=\"rId1\"/>\n"
        "        </p:blipFill>\n"
        "        <p:spPr>\n"
        "          <a:xfrm>\n"
        "            <a:off x=\"2743200\" y=\"0\"/>\n"
        "            <a:ext cx=\"914400\" cy=\"731520\"/>\n"
        "          </a:xfrm>\n"
        "        </p:spPr>\n"
        "      </p:pic>\n"
        "    </p:spTree>\n"
        "  </p:cSld>\n"
        "</p:sld>\n";
    const std::string slide = opening + namespaces + body;

    std::vector<uint8_t> rgba(static_cast<size_t>(20 * 16 * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 0;
        rgba[i + 1] = 200;
        rgba[i + 2] = 0;
        rgba[i + 3] = 255;
    }
    // If encoding fails, the package is still built, with an empty picture part.
    const std::vector<uint8_t> png = PNGEncoder::encodeRGBA(rgba, 20, 16).value_or(std::vector<uint8_t>{});

    ZipWriter zip;
    zip.addFile("ppt/presentation.xml", bytesOf(presentation));
    // Targets are relative to the folder of the part that owns the relationships:
    // "slides/slide1.xml" starts from ppt/, and "../media/image1.png" below starts from
    // ppt/slides/. Renaming a part means changing its target too.
    zip.addFile("ppt/_rels/presentation.xml.rels", bytesOf(relationshipsXml(kSlideRelType, "slides/slide1.xml")));
    zip.addFile("ppt/slides/slide1.xml", bytesOf(slide));
    zip.addFile("ppt/slides/_rels/slide1.xml.rels", bytesOf(relationshipsXml(kImageRelType, "../media/image1.png")));
    zip.addFile("ppt/media/image1.png", png);
    return zip.finish();
}

std::vector<uint8_t> writePDFImageFixtureWin(int64_t width, int64_t height) {
    const std::string content = "q\n100 0 0 100 0 0 cm\n/Im0 Do\nQ";
    // Three samples a pixel, so a 2 × 2 image has 12 bytes. A negative side counts as 0 here,
    // before the cast to an unsigned type.
    const size_t sampleCount = static_cast<size_t>(std::max<int64_t>(width, 0)) *
                               static_cast<size_t>(std::max<int64_t>(height, 0)) * 3;
    // The position in this list decides the object number, index + 1, and references such as "5 0
    // R" are written out by hand, so reordering the bodies breaks them.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
            " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(sampleCount) + " >>\nstream\n" +
            std::string(sampleCount, static_cast<char>(200)) + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // The offset must be taken before the object is appended, since it has to point at the
        // object's number. The first is 9, the length of the "%PDF-1.4" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Counts one entry more than there are objects, because entry 0 is the head of the free list:
    // five bodies make "0 6".
    pdf += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[24];
        // A classic cross-reference entry is exactly 20 bytes, so the blank before the line feed
        // counts. Offset 9 gives "0000000009 00000 n ".
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF";
    // Where char is signed, the sample value 200 is held as -56; the conversion to uint8_t turns
    // it back into 200.
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}
