// orv-convert IN OUT [--layout N|all] [--at X,Y] [--fcs DIR] [-v]
// Runs the program's own import and export commands on the headless window
// system, as the layout window's menus run them, with every save dialog
// answered with OUT. See usage() for what IN and OUT may be.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "OrvantaWinApp/emf/EmfImport.h"
#include "OrvantaWinApp/export/ClipboardSvg.h"
#include "OrvantaWinApp/export/ExportDrawing.h"
#include "OrvantaWinApp/export/LayoutExport.h"
#include "OrvantaWinApp/export/LayoutExportPptx.h"
#include "OrvantaWinApp/export/PngExport.h"
#include "OrvantaWinApp/import/LayoutImport.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutwindow/LayoutZoomScroll.h"
#include "OrvantaWinApp/layoutwindow/MenuCommands.h"
#include "OrvantaWinApp/layoutwindow/SheetTiles.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/startup/Startup.h"
#include "OrvantaWinApp/startup/WindowSets.h"
#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/workspace/Settings.h"
#include "OrvantaWinApp/workspace/WorkspaceFiles.h"
#include "OrvantaWinApp/workspace/WorkspaceOpen.h"
#include "OrvantaWinApp/workspace/WorkspaceSave.h"
#include "base/AppLocalization.h"
#include "base/CommandLine.h"
#include "base/ConsoleText.h"
#include "VeziDova/codecs/PPTXMiniZip.h"
#include "VeziDova/fcs/MetalMemoryBudget.h"
#include "VeziDova/import/pdf/OrvPDFImport.h"
#include "VeziDova/import/pdf/PDFDocument2.h"
#include "VeziDova/import/pptx/OrvPPTXImport.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "base/FileIO.h"
#include "base/Hex.h"
#include "base/PageBlock.h"
#include "base/UserFolder.h"
#include "base/Utf.h"
#include "native/QVCanvas.h"
#include "native/QVNative.h"
#include "platform/HeadlessDriver.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinGlyphAtlas.h"

namespace {

// The heap's stretch before its huge pages, held to the end (see below).
void* volatile gHeapBeforeHugePages = nullptr;

// The heap grown by `bytes` at once and that stretch advised to huge pages
// before anything is written there: a page of tens of thousands of objects
// otherwise takes one page fault per 4 KiB of them, which costs about as
// much as building them. Only address space is taken; memory comes as it is
// written. The stretch is the mapping that holds a block taken after the
// growth, from that block on, whether the heap grew its break or mapped more.
void growHeapInHugePages(size_t bytes) {
    mallopt(M_TOP_PAD, static_cast<int>(bytes));
    void* const probe = malloc(size_t{1} << 20);
    if (!probe) return;
    const auto at = reinterpret_cast<uintptr_t>(probe);
    uintptr_t end = 0;
    // A heap that grew its break ends its mapping at the break (rounded up to
    // a page): asked for directly, without the kernel writing out the map of
    // the whole process, which cost a hundredth of a small page.
    const auto brk = reinterpret_cast<uintptr_t>(::sbrk(0));
    const auto pageBytes = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (brk != ~uintptr_t{0} && at < brk && brk - at <= bytes + (size_t{4} << 20) && pageBytes > 0 &&
        (pageBytes & (pageBytes - 1)) == 0)
        end = (brk + pageBytes - 1) & ~(pageBytes - 1);
    // Read in pieces: the kernel's file has no size to go by.
    std::string maps;
    if (std::FILE* f = end > at ? nullptr : std::fopen("/proc/self/maps", "r")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) maps.append(buf, n);
        std::fclose(f);
    }
    for (std::string_view rest = maps; !rest.empty();) {
        const size_t eol = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(std::min(eol + 1, rest.size()));
        const size_t dash = line.find('-'), space = line.find(' ');
        if (dash == std::string_view::npos || space == std::string_view::npos || space < dash) continue;
        uintptr_t lo = 0, hi = 0;
        std::from_chars(line.data(), line.data() + dash, lo, 16);
        std::from_chars(line.data() + dash + 1, line.data() + space, hi, 16);
        if (lo <= at && at < hi) {
            end = hi;
            break;
        }
    }
    if (end > at) base::adviseHugePages(probe, end - at);
    free(probe);
    // Only aligned 2 MiB stretches take huge pages, so the heap before the
    // first boundary after the probe keeps small ones, and the blocks taken
    // first (most of a small page's) would fill it a fault per 4 KiB. That
    // stretch is taken here and kept: the blocks to come start at the
    // boundary. Untouched, it costs address space, not memory.
    constexpr uintptr_t kHuge = base::PageBlock::kHugePageBytes;
    const uintptr_t boundary = (at + kHuge - 1) & ~(kHuge - 1);
    if (end >= boundary + kHuge && boundary - at >= 4096) gHeapBeforeHugePages = malloc(boundary - at);
}

namespace fs = std::filesystem;

// A metafile is read whole before it is handed to the window system; larger
// files are not drawings.
constexpr uint64_t kMaxMetafileBytes = uint64_t{1} << 30;
// A placement point further out than this is a typing error, not a page.
constexpr double kMaxPlacementCoordinate = 1e6;
// Messages the window procedures handle between steps; a window that keeps
// invalidating itself must not hold the run forever.
constexpr size_t kPumpLimit = 20000;

const char* const kUsage =
    "usage: orv-convert IN OUT [--layout N|all] [--at X,Y] [--fcs DIR] [-v]\n"
    "\n"
    "Runs the program's own import and export on the headless window system.\n"
    "\n"
    "IN  a workspace (.orv, .ridu, .wsp, .jo), opened as the program opens it, or\n"
    "    a file the layout window places (.pdf, .ai, .svg, .emf, .pptx, .pptm,\n"
    "    .potx, .ppsx, .png, .jpg, .jpeg, .gif, .tif, .tiff, .webp, .bmp), placed\n"
    "    on the page of a new workspace as the place-file command places it:\n"
    "    PDF, Illustrator and\n"
    "    PowerPoint pages become layouts; drawings and images go to one point.\n"
    "    Metafiles are imported as a pasted metafile is.\n"
    "OUT by its extension:\n"
    "    .orv   the workspace, saved as the program saves it\n"
    "    .pdf   the chosen layouts, one page each (the PDF export)\n"
    "    .ai    the same bytes as the Illustrator export writes them\n"
    "    .pptx  the chosen layouts, one slide each (empty layouts give none)\n"
    "    .png   each chosen layout's sheet at the PNG export resolution\n"
    "    .svg   each chosen layout's page as an SVG document\n"
    "\n"
    "--layout N    the N-th layout (1 is the first); default: the current one\n"
    "              (the workspace's active layout, the first after a placement).\n"
    "              Of a PDF or Illustrator file only that page is converted\n"
    "              (page 1 by default), unless OUT is a workspace\n"
    "--layout all  every layout. PDF, Illustrator and PowerPoint files take\n"
    "              them all; PNG and SVG write one file per layout, named\n"
    "              OUT's name with \"-N\" before the extension (out-1.png, ...)\n"
    "--at X,Y      where a placed drawing or image goes, its top-left corner in\n"
    "              design pixels (96 per inch); default 40,40 as the menu's\n"
    "--fcs DIR     the folder of a workspace's FCS files; default: the folder the\n"
    "              workspace names, else \"wsfcs\" beside it, else its own folder\n"
    "-v, --verbose the program's own diagnostic lines on standard error\n"
    "--help, --version\n"
    "\n"
    "Prints what was imported and what was written. Exit 1 when the import or\n"
    "the export fails, with the program's own message; 2 for bad arguments.\n"
    "The program's settings (recent files, last folders) are left as they are.\n";

enum class InKind { workspace, pdf, illustrator, powerPoint, svg, metafile, image };
enum class OutKind { workspace, pdf, illustrator, powerPoint, png, svg };

struct Options {
    fs::path in;
    fs::path out;
    InKind inKind = InKind::workspace;
    OutKind outKind = OutKind::pdf;
    bool allLayouts = false;
    std::optional<int64_t> layoutNumber;  // 1-based
    std::optional<std::pair<double, double>> at;
    std::optional<fs::path> fcsFolder;
    bool verbose = false;
};

struct ArgumentError {
    std::string text;
};

std::string lowerExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

std::optional<InKind> inKindOf(const std::string& ext) {
    static const std::map<std::string, InKind> kinds = {
        {"orv", InKind::workspace},  {"ridu", InKind::workspace}, {"wsp", InKind::workspace},
        {"jo", InKind::workspace},   {"pdf", InKind::pdf},        {"ai", InKind::illustrator},
        {"svg", InKind::svg},        {"emf", InKind::metafile},
        {"png", InKind::image},      {"jpg", InKind::image},      {"jpeg", InKind::image},
        {"gif", InKind::image},      {"tif", InKind::image},      {"tiff", InKind::image},
        {"webp", InKind::image},     {"bmp", InKind::image},
    };
    if (isPresentationExtension(ext)) return InKind::powerPoint;
    const auto it = kinds.find(ext);
    return it == kinds.end() ? std::nullopt : std::optional<InKind>(it->second);
}

std::optional<OutKind> outKindOf(const std::string& ext) {
    static const std::map<std::string, OutKind> kinds = {
        {"orv", OutKind::workspace}, {"pdf", OutKind::pdf}, {"ai", OutKind::illustrator},
        {"pptx", OutKind::powerPoint}, {"png", OutKind::png}, {"svg", OutKind::svg},
    };
    const auto it = kinds.find(ext);
    return it == kinds.end() ? std::nullopt : std::optional<OutKind>(it->second);
}

std::optional<double> finiteNumber(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    std::vector<std::string> positional;
    bool layoutGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-v" || a == "--verbose") {
            o.verbose = true;
        } else if (a == "--fcs") {
            if (i + 1 >= args.size()) throw ArgumentError{a + " needs a folder"};
            if (o.fcsFolder) throw ArgumentError{"--fcs is given twice"};
            o.fcsFolder = args[++i];
        } else if (a == "--layout" || a == "--at") {
            if (i + 1 >= args.size()) throw ArgumentError{a + " needs a value"};
            const std::string& v = args[++i];
            if (a == "--layout") {
                if (layoutGiven) throw ArgumentError{"--layout is given twice"};
                layoutGiven = true;
                if (v == "all") {
                    o.allLayouts = true;
                    continue;
                }
                int64_t n = 0;
                const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
                if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < 1)
                    throw ArgumentError{"--layout takes a layout number (1 is the first) or \"all\", not \"" + v + "\""};
                o.layoutNumber = n;
            } else {
                if (o.at) throw ArgumentError{"--at is given twice"};
                const size_t comma = v.find(',');
                const std::optional<double> x =
                    comma == std::string::npos ? std::nullopt : finiteNumber(std::string_view(v).substr(0, comma));
                const std::optional<double> y =
                    comma == std::string::npos ? std::nullopt : finiteNumber(std::string_view(v).substr(comma + 1));
                if (!x || !y || std::fabs(*x) > kMaxPlacementCoordinate || std::fabs(*y) > kMaxPlacementCoordinate)
                    throw ArgumentError{"--at takes X,Y in design pixels, not \"" + v + "\""};
                o.at = std::make_pair(*x, *y);
            }
        } else if (base::cli::looksLikeSwitch(a)) {
            throw ArgumentError{"unknown switch " + a};
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) throw ArgumentError{"expected IN and OUT"};
    o.in = positional[0];
    o.out = positional[1];
    const std::optional<InKind> in = inKindOf(lowerExtension(o.in));
    if (!in) throw ArgumentError{"IN " + o.in.string() + " is neither a workspace nor a file the layout places"};
    o.inKind = *in;
    const std::optional<OutKind> out = outKindOf(lowerExtension(o.out));
    if (!out) throw ArgumentError{"OUT " + o.out.string() + " must end in .orv, .pdf, .ai, .pptx, .png or .svg"};
    o.outKind = *out;
    if (o.outKind == OutKind::workspace && layoutGiven)
        throw ArgumentError{"--layout chooses layouts to export; a workspace holds them all"};
    if (o.fcsFolder && o.inKind != InKind::workspace)
        throw ArgumentError{"--fcs names the FCS folder of a workspace; " + o.in.string() + " is not one"};
    const bool placesAtPoint = o.inKind == InKind::svg || o.inKind == InKind::metafile || o.inKind == InKind::image;
    if (o.at && !placesAtPoint)
        throw ArgumentError{"--at places a drawing or an image; " + o.in.string() + " is not one"};
    return o;
}

// ----- The headless program ------------------------------------------------------------------------

// The program's standard output and standard error, kept for the report and
// the tool's own messages while the shell's diagnostic lines go to standard
// error (verbose) or nowhere.
FILE* gReport = stdout;
FILE* gErrors = stderr;
int gErrorsFd = STDERR_FILENO;

void reportLine(const std::string& line) {
    std::fputs(line.c_str(), gReport);
    std::fputc('\n', gReport);
}

void fail(const std::string& text) {
    std::fprintf(gErrors, "orv-convert: %s\n", text.c_str());
    std::fflush(gErrors);
}

FILE* keptStream(int fd) {
    const int kept = dup(fd);
    if (kept < 0) return nullptr;
    FILE* stream = fdopen(kept, "w");
    if (!stream) close(kept);
    return stream;
}

bool divertShellOutput(bool verbose) {
    std::fflush(stdout);
    std::fflush(stderr);
    FILE* report = keptStream(STDOUT_FILENO);
    FILE* errors = keptStream(STDERR_FILENO);
    if (!report || !errors) return false;
    if (verbose) {
        if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return false;
    } else {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere < 0) return false;
        const bool moved = dup2(nowhere, STDOUT_FILENO) >= 0 && dup2(nowhere, STDERR_FILENO) >= 0;
        close(nowhere);
        if (!moved) return false;
    }
    gReport = base::consoleStream(report);
    gErrors = base::consoleStream(errors);
    gErrorsFd = fileno(errors);
    return true;
}

// The settings the run reads and writes: a folder of its own, made empty for
// the run and removed at its end, so that the user's recent files and last
// folders stay as the window left them.
// The run's own settings folder, under a name no one can foresee. It is made
// only when something is written there: a conversion seldom writes a setting,
// and making and removing a folder took a tenth of a small page's time.
struct OwnSettings {
    fs::path folder;
    bool make() {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        if (ec || temp.empty()) return false;
        std::random_device random;
        std::string name = "orv-convert-";
        for (int i = 0; i < 4; ++i) base::appendHex(name, random(), 8, base::HexCase::lower);
        folder = temp / name;
        base::setPerUserFolderOverrideInSharedTemp(folder);
        return true;
    }
    // The folder when the run made it: a plain folder of this user's.
    void remove() {
        struct stat st {};
        if (folder.empty() || ::lstat(folder.c_str(), &st) != 0) return;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

class HeadlessProgram {
public:
    // The start-up of the program, without its icon, cursors and file
    // association, up to its first document window set. A run that never
    // paints (`paints` false) builds the windows' chrome only if it comes to
    // paint after all, and the plots' label glyphs only for an input that can
    // hold plots (`plots`); a painting run builds both as the program does,
    // in the same order, so that its pictures are the program's to the pixel.
    std::optional<std::string> start(bool plots, bool paints) {
        driver_.setPainting(false);
        defersChrome_ = !paints;
        deferChromeWin(defersChrome_);
        // The plot render queue is made by the first plot that is drawn (its
        // width asks the system for its processor cores): pages bring none.
        MetalMemoryBudget::loadPhysicalMemoryFromSystem();
        AppLocalizationConfig::forceJapanese = choosesJapaneseWin({}, userLocaleNameWin());
        (void)gCurrentDocument();
        // Text on the 2-D canvas (object rasters, printing) draws nothing before this.
        if (!qvGdiplusStartup()) return "the 2-D canvas cannot be started";
        gSystemDpi = 96;
        gInitialWindowW = 1550;
        gInitialWindowH = 1000;
        gBackend = D3D11RenderBackend::init();
        if (!gBackend) return "the render device cannot be made";
        if (plots || paints) ensureLabelGlyphs();
        // Background builds are waited for, as in the program's dump modes.
        gHeadlessMode = true;
        registerShellWindowClassesWin();
        loadDisplaySettingsWin();
        if (!createDocumentWindowSet("Orvanta") || !gWsFrameHwnd.get()) return "the window set cannot be made";
        buildChrome(false);
        syncEmbeddedLayoutChildRect();
        buildLayoutChromeTile();
        ensureDefaultLayoutDocWin();
        ShowWindow(gWsFrameHwnd, SW_SHOWDEFAULT);
        pump();
        return std::nullopt;
    }

    // Windows nobody sees are not painted (painting them was most of a
    // headless run's time); the PNG export, whose picture is what the
    // window shows, paints.
    void pump() { driver_.pumpUntilIdle(kPumpLimit); }

    // The glyphs of plots' axis labels, made once.
    static void ensureLabelGlyphs() {
        if (gUIGlyphAtlas) return;
        gUIGlyphAtlas = WinGlyphAtlas::makeTickLabelAtlas();
        WinGlyphAtlas::setShared(gUIGlyphAtlas);
    }

    // While alive, the windows paint as the program's own do, with their
    // chrome and label glyphs.
    class Painting {
    public:
        explicit Painting(HeadlessProgram& program) : program_(program), was_(program.paints_) {
            program.paints_ = true;
            ensureLabelGlyphs();
            deferChromeWin(false);
            program.driver_.setPainting(true);
        }
        ~Painting() {
            program_.paints_ = was_;
            program_.driver_.setPainting(was_);
            deferChromeWin(!was_ && program_.defersChrome_);
        }
        Painting(const Painting&) = delete;
        Painting& operator=(const Painting&) = delete;

    private:
        HeadlessProgram& program_;
        bool was_;
    };

    platform::HeadlessDriver& driver() { return driver_; }

    size_t mark() const { return driver_.requests().size(); }

    // The requests since the mark.
    std::vector<platform::ModalRecord> since(size_t mark) const {
        const std::vector<platform::ModalRecord> all = driver_.requests();
        return {all.begin() + static_cast<ptrdiff_t>(std::min(mark, all.size())), all.end()};
    }

    static std::vector<std::string> messageBoxes(const std::vector<platform::ModalRecord>& records) {
        std::vector<std::string> out;
        for (const platform::ModalRecord& r : records)
            if (r.request.kind == platform::ModalKind::messageBox) out.push_back(base::utf16ToUtf8(r.request.text));
        return out;
    }

    // The load's question about FCS files it did not find, which nobody is
    // there to answer, said as what it means here: the files and where they
    // were looked for.
    static std::optional<std::string> missingFCSFiles(const std::vector<platform::ModalRecord>& records) {
        const std::u16string caption = base::utf8ToUtf16(AppLocalization::lookup("ワークスペースの読込"));
        for (const platform::ModalRecord& r : records) {
            if (r.request.kind != platform::ModalKind::messageBox || r.request.caption != caption) continue;
            const std::string text = base::utf16ToUtf8(r.request.text);
            // The names follow the first line, up to the question after the blank line.
            const size_t first = text.find('\n'), question = text.find("\n\n");
            std::string names;
            if (first != std::string::npos && question != std::string::npos && question > first)
                for (size_t at = first + 1; at < question;) {
                    const size_t end = std::min(text.find('\n', at), question);
                    if (!names.empty()) names += ", ";
                    names += text.substr(at, end - at);
                    at = end + 1;
                }
            const std::string folder = gFcsFolder;
            return "its FCS files were not found in " + (folder.empty() ? std::string("the workspace's folder") : folder) +
                   (names.empty() ? std::string() : ": " + names) + " (give their folder with --fcs DIR)";
        }
        return std::nullopt;
    }

    static size_t saveDialogs(const std::vector<platform::ModalRecord>& records) {
        return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const platform::ModalRecord& r) {
            return r.request.kind == platform::ModalKind::saveFile;
        }));
    }

    // The documents, the device and the caches go with the process (main
    // ends it without tearing them down); only the background builds are
    // let finish.
    static void finish() {
        if (gLayoutPlotRenderQueue.get()) gLayoutPlotRenderQueue->waitUntilAllDone();
    }

private:
    platform::HeadlessDriver driver_;
    bool paints_ = false;
    bool defersChrome_ = false;
};

// ----- What the document holds ---------------------------------------------------------------------

std::string layoutTitle(const Layout& layout, size_t index) {
    return layout.name && !layout.name->empty() ? *layout.name : "Layout " + std::to_string(index + 1);
}

// Plot items and objects by kind, over one or more layouts.
struct Contents {
    size_t plotItems = 0;
    size_t objects = 0;
    std::map<std::string, size_t, std::less<>> kinds;

    void add(const Layout& layout) {
        plotItems += layout.itemsList().size();
        // Objects of a kind mostly come one after another: the count of the
        // last kind is kept at hand instead of being looked up for each.
        size_t* count = nullptr;
        std::string_view counted;
        for (const Annotation& a : layout.annotsList()) {
            ++objects;
            const std::string_view kind = a.type ? std::string_view(*a.type) : std::string_view("(no kind)");
            if (!count || kind != counted) {
                auto it = kinds.find(kind);
                if (it == kinds.end()) it = kinds.emplace(std::string(kind), 0).first;
                count = &it->second;
                counted = it->first;
            }
            ++*count;
        }
    }

    std::string text() const {
        std::string t = std::to_string(plotItems) + " plot items, " + std::to_string(objects) + " objects";
        if (kinds.empty()) return t;
        t += " (";
        bool first = true;
        for (const auto& [kind, n] : kinds) {
            t += (first ? "" : ", ") + kind + " " + std::to_string(n);
            first = false;
        }
        return t + ")";
    }
};

size_t contentCount(const LayoutDoc& doc) {
    Contents all;
    for (const Layout& l : doc.layouts()) all.add(l);
    return all.plotItems + all.objects;
}

void reportDocument(const std::string& what, const LayoutDoc& doc) {
    Contents all;
    for (const Layout& l : doc.layouts()) all.add(l);
    reportLine(what + ": " + std::to_string(doc.layouts().size()) + " layouts, " + all.text());
    size_t i = 0;
    for (const Layout& l : doc.layouts()) {
        Contents one;
        one.add(l);
        reportLine("  layout " + std::to_string(i + 1) + " \"" + layoutTitle(l, i) + "\"" +
                   (static_cast<int64_t>(i) == doc.activeLayout() ? " (current)" : "") + ": " + one.text());
        ++i;
    }
}

// ----- Import --------------------------------------------------------------------------------------

std::string inKindName(InKind kind) {
    switch (kind) {
        case InKind::workspace: return "workspace";
        case InKind::pdf: return "PDF";
        case InKind::illustrator: return "Illustrator";
        case InKind::powerPoint: return "PowerPoint";
        case InKind::svg: return "SVG";
        case InKind::metafile: return "metafile";
        case InKind::image: return "image";
    }
    return "file";
}

// The metafile as a pasted one is imported; false when it gives no object.
bool importMetafile(const fs::path& path, double x, double y, std::string& why) {
    std::string readError;
    const std::optional<std::string> bytes = base::readFile(path, kMaxMetafileBytes, &readError);
    if (!bytes) {
        why = AppLocalization::lookup("ファイルを読み込めませんでした") + (readError.empty() ? "" : " (" + readError + ")");
        return false;
    }
    const HENHMETAFILE metafile =
        SetEnhMetaFileBits(static_cast<UINT>(bytes->size()), reinterpret_cast<const BYTE*>(bytes->data()));
    if (!metafile) {
        why = "not an enhanced metafile";
        return false;
    }
    showLayoutWindow();
    const bool placed = importEnhMetaFileWin(metafile, x, y);
    DeleteEnhMetaFile(metafile);
    if (!placed) why = "the metafile holds nothing the import can place";
    return placed;
}

void makeCurrent(HeadlessProgram& program, int64_t index);

// Opens or places IN into the first document; nothing on success, else the
// program's reason.
std::optional<std::string> importInput(HeadlessProgram& program, const Options& o) {
    const std::string path = o.in.string();
    const size_t mark = program.mark();
    if (o.inKind == InKind::workspace) {
        if (o.fcsFolder)
            loadWorkspaceIntoShell(path, o.fcsFolder->string(), -1);
        else
            openWorkspaceFileWin(path);
        program.pump();
        const std::optional<std::string> loaded = gRiduLoadedPath;
        if (loaded && *loaded == path) return std::nullopt;
        if (const std::optional<std::string> missing = HeadlessProgram::missingFCSFiles(program.since(mark)))
            return *missing;
        const std::vector<std::string> boxes = HeadlessProgram::messageBoxes(program.since(mark));
        if (!boxes.empty()) return boxes.back();
        const DecodedWorkspaceFile decoded = decodeWorkspaceFile(path);
        if (!decoded.workspace && !decoded.error.empty()) return decoded.error;
        const std::string status = gStatusText;
        return status.empty() ? "the workspace does not open" : status;
    }

    const std::shared_ptr<LayoutDoc> before = gLayoutDoc;
    const size_t contentBefore = before ? contentCount(*before) : 0;
    const size_t layoutsBefore = before ? before->layouts().size() : 0;
    const std::string statusBefore = gStatusText;
    const double x = o.at ? o.at->first : kPlaceFileStartWin;
    const double y = o.at ? o.at->second : kPlaceFileStartWin;
    if (o.inKind == InKind::metafile) {
        std::string why;
        const bool placed = importMetafile(o.in, x, y, why);
        program.pump();
        return placed ? std::nullopt : std::optional<std::string>(why);
    }
    const bool pages = o.inKind == InKind::pdf || o.inKind == InKind::illustrator || o.inKind == InKind::powerPoint;
    // The page import leaves its pages here once they are on the layouts:
    // a blank page places nothing and is placed all the same.
    gPdfPageAnnots = std::vector<PdfPageAnnots>{};
    placeFilesInLayoutWin({path}, x, y);
    program.pump();
    const std::shared_ptr<LayoutDoc> after = gLayoutDoc;
    const size_t contentAfter = after ? contentCount(*after) : 0;
    const size_t layoutsAfter = after ? after->layouts().size() : 0;
    const std::string status = gStatusText;
    const bool pagesPlaced = pages && after && !gPdfPageAnnots->empty();
    if (contentAfter != contentBefore || layoutsAfter != layoutsBefore || pagesPlaced) {
        if (status != statusBefore) reportLine("status: " + status);
        return std::nullopt;
    }
    const std::vector<std::string> boxes = HeadlessProgram::messageBoxes(program.since(mark));
    if (!boxes.empty()) return boxes.back();
    if (status != statusBefore && !status.empty()) return status;
    // Drawings that cannot be read are passed over by the place command
    // without a word.
    std::error_code ec;
    if (!fs::is_regular_file(o.in, ec)) return AppLocalization::lookup("ファイルを読み込めませんでした");
    return "nothing was placed";
}

// ----- Export --------------------------------------------------------------------------------------

std::string pagesOfPdf(std::string bytes) {
    const std::shared_ptr<PDFDocument2> pdf = PDFDocument2::create(PDFBytes(std::move(bytes)));
    return pdf ? std::to_string(pdf->pages().size()) + " pages" : "pages unreadable";
}

std::string slidesOfPptx(std::vector<uint8_t> bytes) {
    size_t slides = 0;
    if (const std::optional<PPTXMiniZip> zip = PPTXMiniZip::init(std::move(bytes)))
        while (zip->entries().contains("ppt/slides/slide" + std::to_string(slides + 1) + ".xml")) ++slides;
    return std::to_string(slides) + " slides";
}

std::string sizeOfPng(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 24) return "no image header";
    const auto be32 = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    return std::to_string(be32(16)) + " x " + std::to_string(be32(20)) + " pixels at " +
           std::to_string(static_cast<int64_t>(std::lround(exportPngDpi))) + " dpi";
}

// "wrote OUT: N bytes, …" for the file as it now is on disk. An SVG or a
// workspace is only measured: reading a page of many megabytes back to count
// its bytes took longer than writing it.
bool reportWritten(const fs::path& path, OutKind kind) {
    std::string what;
    uint64_t size = 0;
    if (kind == OutKind::svg || kind == OutKind::workspace) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) return false;
        size = fs::file_size(path, ec);
        if (ec) return false;
        if (kind == OutKind::svg) {
            what = "1 page";
        } else {
            const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
            what = std::to_string(doc ? doc->layouts().size() : 0) + " layouts";
        }
    } else {
        // The file is read once and handed on, not copied: an export of many
        // pictures would otherwise be held two or three times over here.
        std::optional<std::string> text = base::readFile(path);
        if (!text) return false;
        size = text->size();
        auto bytesOf = [&text] {
            std::vector<uint8_t> bytes(text->begin(), text->end());
            text.reset();
            return bytes;
        };
        switch (kind) {
            case OutKind::pdf:
            case OutKind::illustrator: what = pagesOfPdf(std::move(*text)); break;
            case OutKind::powerPoint: what = slidesOfPptx(bytesOf()); break;
            case OutKind::png: what = sizeOfPng(bytesOf()); break;
            case OutKind::svg:
            case OutKind::workspace: break;
        }
    }
    reportLine("wrote " + path.string() + ": " + std::to_string(size) + " bytes, " + what);
    return true;
}

// OUT for one layout of several: its name with "-N" before the extension.
fs::path numberedPath(const fs::path& out, int64_t index) {
    fs::path p = out;
    p.replace_filename(out.stem().string() + "-" + std::to_string(index + 1) + out.extension().string());
    return p;
}

void makeCurrent(HeadlessProgram& program, int64_t index) {
    if (index == gCurLayout.get()) return;
    switchActiveLayoutWin(index, false);
    program.pump();
}

// The outcome of a command that writes through a save dialog: the last
// message box it showed, else whether it asked for the file.
std::optional<std::string> commandOutcome(HeadlessProgram& program, size_t mark, const std::string& nothing) {
    const std::vector<platform::ModalRecord> records = program.since(mark);
    const std::vector<std::string> boxes = HeadlessProgram::messageBoxes(records);
    if (!boxes.empty()) return boxes.back();
    if (HeadlessProgram::saveDialogs(records) == 0) return nothing;
    return std::nullopt;
}

std::optional<std::string> exportPackage(HeadlessProgram& program, const Options& o, int64_t index) {
    if (!o.allLayouts) makeCurrent(program, index);
    const size_t mark = program.mark();
    program.driver().answerSavePath(base::utf8ToUtf16(o.out.string()));
    const HWND owner = gLayoutHwnd;
    switch (o.outKind) {
        case OutKind::pdf: exportPDFWin(owner, o.allLayouts); break;
        case OutKind::illustrator: exportIllustratorWin(owner, o.allLayouts); break;
        default: exportPPTXWin(owner, o.allLayouts); break;
    }
    program.pump();
    if (std::optional<std::string> why = commandOutcome(program, mark, "the export wrote nothing")) return why;
    if (!reportWritten(o.out, o.outKind)) return "the export wrote nothing";
    return std::nullopt;
}

std::optional<std::string> exportPng(HeadlessProgram& program, const fs::path& out, int64_t index) {
    const HeadlessProgram::Painting painting(program);
    makeCurrent(program, index);
    // The picture is made of the tiles the window shows: a person exporting
    // it would have seen every plot of the page rendered first.
    if (const std::shared_ptr<LayoutDoc> doc = gLayoutDoc) refreshLayoutPlotsForExportWin(doc->currentLayout());
    rebuildLayoutTilesFromDoc(false);
    program.pump();
    const size_t mark = program.mark();
    program.driver().answerSavePath(base::utf8ToUtf16(out.string()));
    exportLayoutPNGWin(gLayoutHwnd);
    program.pump();
    if (std::optional<std::string> why = commandOutcome(program, mark, "the layout gives no picture")) return why;
    if (!reportWritten(out, OutKind::png)) return "the export wrote nothing";
    return std::nullopt;
}

std::optional<std::string> exportSvg(HeadlessProgram& program, const fs::path& out, int64_t index) {
    makeCurrent(program, index);
    const std::optional<std::string> svg = buildLayoutSVGWin();
    program.pump();
    if (!svg) return AppLocalization::lookup("エクスポートできる内容がありません");
    // The page can always be converted again: the file is never seen torn,
    // but the run does not wait for the disk.
    if (!base::writeFileAtomically(out, *svg, nullptr, nullptr, base::Flush::none)) return AppLocalization::lookup("ファイルを書き込めませんでした。");
    if (!reportWritten(out, OutKind::svg)) return "the export wrote nothing";
    return std::nullopt;
}

std::optional<std::string> saveWorkspace(HeadlessProgram& program, const fs::path& out) {
    const size_t mark = program.mark();
    program.driver().answerSavePath(base::utf8ToUtf16(out.string()));
    saveWorkspaceAsWin(gLayoutHwnd);
    program.pump();
    const std::string saved = gRiduPath;
    if (saved != out.string()) {
        const std::vector<std::string> boxes = HeadlessProgram::messageBoxes(program.since(mark));
        if (!boxes.empty()) return boxes.back();
        const std::string status = gStatusText;
        return status.empty() ? AppLocalization::lookup("保存に失敗しました") : status;
    }
    if (!reportWritten(out, OutKind::workspace)) return AppLocalization::lookup("保存に失敗しました");
    return std::nullopt;
}

std::optional<std::string> exportOutput(HeadlessProgram& program, const Options& o) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return "the document has no layouts";
    if (o.outKind == OutKind::workspace) return saveWorkspace(program, o.out);

    const auto layouts = static_cast<int64_t>(doc->layouts().size());
    std::vector<int64_t> chosen;
    if (o.allLayouts) {
        for (int64_t i = 0; i < layouts; ++i) chosen.push_back(i);
    } else {
        chosen.push_back(o.layoutNumber ? *o.layoutNumber - 1 : gCurLayout.get());
    }
    const int64_t remembered = gCurLayout;
    std::optional<std::string> failure;
    if (o.outKind == OutKind::pdf || o.outKind == OutKind::illustrator || o.outKind == OutKind::powerPoint) {
        failure = exportPackage(program, o, chosen.front());
    } else {
        for (const int64_t index : chosen) {
            const fs::path out = o.allLayouts ? numberedPath(o.out, index) : o.out;
            failure = o.outKind == OutKind::png ? exportPng(program, out, index) : exportSvg(program, out, index);
            if (failure) break;
        }
    }
    // As the export commands do: the layout current before is current again.
    if (gLayoutDoc.get() && gCurLayout.get() != remembered) makeCurrent(program, remembered);
    return failure;
}

// The one page of a PDF or Illustrator file the run writes, counted from 0:
// the page import then converts only that page, which becomes the layout the
// export writes. None when every page is written or the workspace is kept.
std::optional<size_t> writtenPage(const Options& o) {
    const bool pages = o.inKind == InKind::pdf || o.inKind == InKind::illustrator;
    if (!pages || o.allLayouts || o.outKind == OutKind::workspace) return std::nullopt;
    return o.layoutNumber ? size_t(*o.layoutNumber - 1) : size_t{0};
}

// The message of a run whose input was cut short under it, made before it
// can be needed: the signal handler may only write it out.
std::string gInputCutShort;

[[noreturn]] void inputCutShort(int) {
    (void)!write(gErrorsFd, gInputCutShort.data(), gInputCutShort.size());
    _exit(1);
}

// The PDF a file holds, opened for the import of its page, which takes it;
// it counts its pages meanwhile. Nothing when it cannot be read or opened.
// The input is mapped rather than read, so that only what the page needs of
// it is brought in. Should something cut the file short while the run reads
// it, the run ends with that said, as a read error would end it.
std::shared_ptr<const OrvPDFDocument> openInputAhead(const fs::path& path) {
    gInputCutShort = "orv-convert: cannot import " + path.string() + ": the file was cut short while it was read\n";
    struct sigaction action {};
    action.sa_handler = inputCutShort;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, nullptr) != 0) return openPDFFileForImportAheadWin(path.string());
    return openPDFFileForImportAheadWin(path.string(), PDFFileBytes::mapped);
}

void tooFewLayouts(const Options& o, int64_t layouts) {
    std::fprintf(gErrors, "orv-convert: --layout %lld: %s has %lld layouts\n", static_cast<long long>(*o.layoutNumber),
                 o.in.string().c_str(), static_cast<long long>(layouts));
}

// What a run leaves to the end of the process, which main ends without
// tearing anything down: freeing a large input document object by object
// and closing the windows took as long as converting a small page.
struct KeptToTheEnd {
    std::shared_ptr<const OrvPDFDocument> input;
    std::optional<HeadlessProgram> program;
};

int run(const Options& given, KeptToTheEnd& kept) {
    // Fonts are read while the input is: pages and workspaces measure their text.
    qvFontPrepare();
    Options o = given;
    const std::optional<size_t> page = writtenPage(o);
    // The chosen page's document counts its pages while the page converts;
    // a page beyond the last is told once the count is known.
    std::shared_ptr<const OrvPDFDocument>& input = kept.input;
    if (page) {
        input = openInputAhead(o.in);
        // The chosen page is the first layout after the placement.
        o.layoutNumber.reset();
        setImportedPageChoiceWin(page);
    }
    if (!divertShellOutput(o.verbose)) {
        fail("standard output cannot be kept apart from the program's diagnostics");
        return 1;
    }
    // What an import left out is a warning of the run, not a diagnostic.
    setImportReportLineSinkWin([](const std::string& line) {
        std::fprintf(gErrors, "%s\n", line.c_str());
        std::fflush(gErrors);
    });
    HeadlessProgram& program = kept.program.emplace();
    // Pages and pictures bring no plots.
    if (const std::optional<std::string> why =
            program.start(o.inKind == InKind::workspace, o.outKind == OutKind::png)) {
        fail(*why);
        return 1;
    }
    const std::optional<std::string> importFailure = importInput(program, o);
    const size_t inputPages = input ? input->pageCount() : 0;
    if (page && given.layoutNumber && inputPages > 0 && *page >= inputPages) {
        tooFewLayouts(given, static_cast<int64_t>(inputPages));
        return 2;
    }
    if (importFailure) {
        fail("cannot import " + o.in.string() + ": " + *importFailure);
        return 1;
    }
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) {
        fail("cannot import " + o.in.string() + ": the document has no layouts");
        return 1;
    }
    const auto layouts = static_cast<int64_t>(doc->layouts().size());
    if (o.layoutNumber && *o.layoutNumber > layouts) {
        tooFewLayouts(o, layouts);
        return 2;
    }
    reportDocument("imported " + o.in.string() + " (" + inKindName(o.inKind) + ")", *doc);
    if (page) reportLine("  converted page " + std::to_string(*page + 1) + " of " + std::to_string(inputPages));
    if (const std::optional<std::string> why = exportOutput(program, o)) {
        fail("cannot write " + o.out.string() + ": " + *why);
        return 1;
    }
    std::fflush(gReport);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // One conversion and out: large buffers (the file, inflated streams,
    // pictures) come from the heap and go back to it, to be taken again,
    // instead of being mapped afresh and unmapped each time, which costs more
    // in page faults than the work they hold. The heap is not given back
    // before the end.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    growHeapInHugePages(size_t{256} << 20);
    if (const auto done = base::cli::answerStandardSwitches(
            "orv-convert", kUsage, argc, argv,
            {{"--layout", 1}, {"--at", 1}, {"--fcs", 1}, {"-v", 0}, {"--verbose", 0}}))
        return *done;
    // The console's streams as fitted to its charset by now.
    gReport = stdout;
    gErrors = stderr;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // The usage's first line; --help gives the rest.
        const std::string_view usage = kUsage;
        std::fprintf(stderr, "%.*stry --help\n", static_cast<int>(usage.find('\n') + 1), usage.data());
        return 2;
    }
    Options options;
    try {
        options = parseArguments(args);
    } catch (const ArgumentError& e) {
        return base::cli::refuseArguments("orv-convert", e.text);
    }
    setProcessArgumentsWin({argv[0]});
    OwnSettings settings;
    if (!settings.make()) {
        fail("cannot make a temporary folder for the run's settings");
        return 1;
    }
    static KeptToTheEnd kept;
    const int code = run(options, kept);
    HeadlessProgram::finish();
    settings.remove();
    // Everything is written: freeing the imported pages object by object and
    // running the libraries' exit handlers took longer than converting a
    // small page.
    std::fflush(nullptr);
    std::_Exit(code);
}
