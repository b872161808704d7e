// Printing: the print dialog as a modal request, printer DCs whose pages are
// drawn on a Cairo PDF surface, and the hand-over of a finished document to
// CUPS (`lp`) or to the file the document names.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Utf.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

extern char** environ;

namespace platform {

std::vector<std::string> printJobCommand(const std::string& printer, int copies, const std::string& title,
                                         const std::string& file) {
    // "--" ends the options, so a file name starting with a dash stays a file.
    return {"lp", "-d", printer, "-n", std::to_string(std::max(copies, 1)), "-t", title, "--", file};
}

}  // namespace platform

namespace platform::detail {

// Device pixels per inch of every printer DC: fine enough for the rasters a
// page places, while the page itself stays vector in the PDF.
constexpr int kPrinterDpi = 600;

struct PrinterJob {
    std::u16string device;
    std::vector<uint8_t> devMode;  // public part and the driver's bytes
    bool toFile = false;           // the print-to-PDF device
    // The open document.
    cairo_surface_t* surface = nullptr;
    std::string path;
    bool spooled = false;  // path is our temporary file for `lp`
    std::string title;
    std::string lp;        // the `lp` found when the document started
    bool inPage = false;
    int pagesEnded = 0;
    int nextJob = 1;

    ~PrinterJob() { abort(); }
    void abort() {
        if (surface) {
            cairo_surface_destroy(surface);
            surface = nullptr;
            if (!path.empty()) std::remove(path.c_str());
        }
        path.clear();
        inPage = false;
        pagesEnded = 0;
    }
    const DEVMODEW& mode() const { return *reinterpret_cast<const DEVMODEW*>(devMode.data()); }
};

namespace {

PrinterJob* printerOf(HDC hdc, DC** outDC = nullptr) {
    DC* d = dc(hdc);
    if (!d || d->kind != DC::Kind::printer || !d->printer) return nullptr;
    if (outDC) *outDC = d;
    return d->printer.get();
}

bool sameNameCaseless(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::vector<uint8_t> defaultDevMode(const std::u16string& device) {
    DEVMODEW dm;
    const size_t n = std::min<size_t>(device.size(), 31);
    std::copy_n(device.begin(), n, dm.dmDeviceName);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 1;
    std::vector<uint8_t> bytes(sizeof(DEVMODEW));
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

// The record as the caller laid it out, or nothing when it is too short to be one.
std::optional<std::vector<uint8_t>> copyDevMode(const DEVMODEW* dm) {
    if (!dm || dm->dmSize < sizeof(DEVMODEW)) return std::nullopt;
    const size_t bytes = size_t(dm->dmSize) + dm->dmDriverExtra;
    const auto* p = reinterpret_cast<const uint8_t*>(dm);
    return std::vector<uint8_t>(p, p + bytes);
}

// Sheet size in tenths of a millimetre, orientation applied.
std::pair<int, int> sheetTenths(const DEVMODEW& dm) {
    int w = 0, h = 0;
    if ((dm.dmFields & DM_PAPERWIDTH) && (dm.dmFields & DM_PAPERLENGTH) && dm.dmPaperWidth > 0 &&
        dm.dmPaperLength > 0) {
        w = dm.dmPaperWidth;
        h = dm.dmPaperLength;
    } else {
        switch ((dm.dmFields & DM_PAPERSIZE) ? dm.dmPaperSize : DMPAPER_A4) {
            case DMPAPER_LETTER: w = 2159; h = 2794; break;
            case DMPAPER_LEGAL: w = 2159; h = 3556; break;
            case DMPAPER_A3: w = 2970; h = 4200; break;
            default: w = 2100; h = 2970; break;
        }
    }
    if ((dm.dmFields & DM_ORIENTATION) && dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
    return {w, h};
}

int tenthsToDevice(int tenths) { return static_cast<int>(std::lround(tenths / 254.0 * kPrinterDpi)); }
double tenthsToPoints(int tenths) { return tenths / 254.0 * 72.0; }

// The executable `name` on PATH; empty when there is none.
std::string findOnPath(const std::string& name) {
    const char* env = std::getenv("PATH");
    const std::string pathList = env ? env : "";
    size_t start = 0;
    while (start <= pathList.size()) {
        const size_t end = std::min(pathList.find(':', start), pathList.size());
        const std::string dir = pathList.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

// Runs the program with the arguments and waits; true when it exited with 0.
bool runAndWait(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string tempPdfPath() {
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/orvanta-print-XXXXXX.pdf";
    const int fd = ::mkstemps(tmpl.data(), 4);
    if (fd < 0) return {};
    ::close(fd);
    return tmpl;
}

HGLOBAL globalFromRecord(const void* data, size_t bytes) {
    return globalFromBytes(std::string_view(static_cast<const char*>(data), bytes));
}

HGLOBAL devNamesBlock(const std::u16string& device) {
    std::u16string strings = u"winspool";
    strings.push_back(0);
    const size_t deviceAt = strings.size();
    strings += device;
    strings.push_back(0);
    const size_t outputAt = strings.size();
    strings.push_back(0);
    constexpr size_t head = sizeof(DEVNAMES) / sizeof(char16_t);
    DEVNAMES dn;
    dn.wDriverOffset = static_cast<WORD>(head);
    dn.wDeviceOffset = static_cast<WORD>(head + deviceAt);
    dn.wOutputOffset = static_cast<WORD>(head + outputAt);
    std::string bytes(reinterpret_cast<const char*>(&dn), sizeof dn);
    bytes.append(reinterpret_cast<const char*>(strings.data()), strings.size() * sizeof(char16_t));
    return globalFromBytes(bytes);
}

}  // namespace

}  // namespace platform::detail

using namespace platform;
using namespace platform::detail;

BOOL PrintDlgW(PRINTDLGW* pd) {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    c.commDlgError = 0;
    if (!pd || pd->lStructSize != sizeof(PRINTDLGW)) {
        c.commDlgError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    ModalRequest req;
    req.kind = ModalKind::print;
    req.owner = pd->hwndOwner;
    req.flags = pd->Flags;
    req.minPage = pd->nMinPage;
    req.maxPage = pd->nMaxPage;
    req.copies = std::max<int>(pd->nCopies, 1);
    const ModalReply reply = ask(req);
    if (reply.code == 0) return FALSE;

    std::vector<uint8_t> mode = defaultDevMode(reply.printer);
    // A device mode handed in is where the dialog starts: keep its settings.
    if (pd->hDevMode)
        if (auto given = globalBytes(pd->hDevMode); given && given->size() >= sizeof(DEVMODEW)) {
            const auto* gm = reinterpret_cast<const DEVMODEW*>(given->data());
            if (gm->dmSize >= sizeof(DEVMODEW) && size_t(gm->dmSize) + gm->dmDriverExtra <= given->size())
                mode.assign(given->begin(), given->begin() + gm->dmSize + gm->dmDriverExtra);
        }
    auto* dm = reinterpret_cast<DEVMODEW*>(mode.data());
    std::fill(std::begin(dm->dmDeviceName), std::end(dm->dmDeviceName), 0);
    std::copy(reply.printer.begin(), reply.printer.end(), dm->dmDeviceName);
    dm->dmFields |= DM_COPIES;
    if (pd->Flags & PD_USEDEVMODECOPIESANDCOLLATE) {
        dm->dmCopies = static_cast<short>(reply.copies);
        pd->nCopies = 1;
    } else {
        dm->dmCopies = 1;
        pd->nCopies = static_cast<WORD>(reply.copies);
    }
    if (reply.pages) {
        pd->Flags = (pd->Flags & ~PD_SELECTION) | PD_PAGENUMS;
        pd->nFromPage = static_cast<WORD>(reply.pages->first);
        pd->nToPage = static_cast<WORD>(reply.pages->second);
    } else {
        pd->Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    }
    HGLOBAL hMode = globalFromRecord(mode.data(), mode.size());
    HGLOBAL hNames = devNamesBlock(reply.printer);
    HDC hdc = nullptr;
    if (hMode && hNames && (pd->Flags & PD_RETURNDC)) hdc = CreateDCW(u"WINSPOOL", reply.printer.c_str(), nullptr, dm);
    if (!hMode || !hNames || ((pd->Flags & PD_RETURNDC) && !hdc)) {
        if (hMode) GlobalFree(hMode);
        if (hNames) GlobalFree(hNames);
        c.commDlgError = PDERR_PRINTERNOTFOUND;
        return FALSE;
    }
    if (pd->hDevMode) GlobalFree(pd->hDevMode);
    if (pd->hDevNames) GlobalFree(pd->hDevNames);
    pd->hDevMode = hMode;
    pd->hDevNames = hNames;
    pd->hDC = hdc;
    return TRUE;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const DEVMODEW* devMode) {
    if (!requireUIThread()) return nullptr;
    const std::u16string name = fromWide(device);
    if (!sameNameCaseless(fromWide(driver), u"WINSPOOL") || name.empty()) {
        setLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto job = std::make_shared<PrinterJob>();
    job->device = name;
    job->toFile = name == kPrintToPdfPrinter;
    if (devMode) {
        auto copy = copyDevMode(devMode);
        if (!copy) {
            setLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        job->devMode = std::move(*copy);
    } else {
        job->devMode = defaultDevMode(name);
    }
    auto d = std::make_unique<DC>();
    d->kind = DC::Kind::printer;
    d->printer = std::move(job);
    return newDC(std::move(d));
}

HDC ResetDCW(HDC hdc, const DEVMODEW* devMode) {
    if (!requireUIThread()) return nullptr;
    PrinterJob* job = printerOf(hdc);
    if (!job || job->inPage) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!devMode) return hdc;
    auto copy = copyDevMode(devMode);
    if (!copy) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    job->devMode = std::move(*copy);
    return hdc;
}

int GetDeviceCaps(HDC hdc, int index) {
    if (!requireUIThread()) return 0;
    DC* d = dc(hdc);
    if (!d) return 0;
    if (d->kind == DC::Kind::printer && d->printer) {
        const auto [w, h] = sheetTenths(d->printer->mode());
        switch (index) {
            case LOGPIXELSX:
            case LOGPIXELSY: return kPrinterDpi;
            case HORZRES:
            case PHYSICALWIDTH: return tenthsToDevice(w);
            case VERTRES:
            case PHYSICALHEIGHT: return tenthsToDevice(h);
            case HORZSIZE: return static_cast<int>(std::lround(w / 10.0));
            case VERTSIZE: return static_cast<int>(std::lround(h / 10.0));
            default: return 0;
        }
    }
    if (d->kind == DC::Kind::metafile && d->metafile) return metafileDeviceCaps(*d, index);
    const double dpi = std::max(1u, backend().screen().dpi);
    const int width = d->pixels ? d->pixels->width : backend().screen().width;
    const int height = d->pixels ? d->pixels->height : backend().screen().height;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return static_cast<int>(backend().screen().dpi);
        case HORZRES: return width;
        case VERTRES: return height;
        case HORZSIZE: return static_cast<int>(std::lround(width * 25.4 / dpi));
        case VERTSIZE: return static_cast<int>(std::lround(height * 25.4 / dpi));
        default: return 0;
    }
}

int StartDocW(HDC hdc, const DOCINFOW* info) {
    if (!requireUIThread()) return SP_ERROR;
    PrinterJob* job = printerOf(hdc);
    if (!job || job->surface || !info || info->cbSize < static_cast<int>(sizeof(DOCINFOW))) {
        setLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    const std::u16string output = fromWide(info->lpszOutput);
    std::string path;
    std::string lp;
    if (!output.empty()) {
        path = base::utf16ToUtf8(output);
    } else if (job->toFile) {
        // Nowhere to write: the PDF device prints only into a named file.
        setLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    } else {
        lp = findOnPath("lp");
        if (lp.empty()) {
            setLastError(ERROR_FILE_NOT_FOUND);
            return SP_ERROR;
        }
        path = tempPdfPath();
        if (path.empty()) {
            setLastError(ERROR_ACCESS_DENIED);
            return SP_ERROR;
        }
    }
    const auto [w, h] = sheetTenths(job->mode());
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), tenthsToPoints(w), tenthsToPoints(h));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        if (output.empty()) std::remove(path.c_str());
        setLastError(ERROR_ACCESS_DENIED);
        return SP_ERROR;
    }
    job->title = base::utf16ToUtf8(fromWide(info->lpszDocName));
    if (!job->title.empty()) cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, job->title.c_str());
    job->surface = s;
    job->path = path;
    job->spooled = output.empty();
    job->lp = lp;
    job->pagesEnded = 0;
    return job->nextJob++;
}

int StartPage(HDC hdc) {
    if (!requireUIThread()) return SP_ERROR;
    DC* d = nullptr;
    PrinterJob* job = printerOf(hdc, &d);
    if (!job || !job->surface || job->inPage) return SP_ERROR;
    const auto [w, h] = sheetTenths(job->mode());
    cairo_pdf_surface_set_size(job->surface, tenthsToPoints(w), tenthsToPoints(h));
    cairo_t* cr = cairo_create(job->surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return SP_ERROR;
    }
    // Device pixels onto PDF points.
    cairo_scale(cr, 72.0 / kPrinterDpi, 72.0 / kPrinterDpi);
    d->dropContext();
    d->cr = cr;
    job->inPage = true;
    return 1;
}

int EndPage(HDC hdc) {
    if (!requireUIThread()) return SP_ERROR;
    DC* d = nullptr;
    PrinterJob* job = printerOf(hdc, &d);
    if (!job || !job->inPage) return SP_ERROR;
    d->dropContext();
    job->inPage = false;
    cairo_surface_show_page(job->surface);
    if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) return SP_ERROR;
    ++job->pagesEnded;
    return 1;
}

int AbortDoc(HDC hdc) {
    if (!requireUIThread()) return SP_ERROR;
    DC* d = nullptr;
    PrinterJob* job = printerOf(hdc, &d);
    if (!job || !job->surface) return SP_ERROR;
    d->dropContext();
    job->abort();
    return 1;
}

int EndDoc(HDC hdc) {
    if (!requireUIThread()) return SP_ERROR;
    DC* d = nullptr;
    PrinterJob* job = printerOf(hdc, &d);
    if (!job || !job->surface) return SP_ERROR;
    if (job->inPage) EndPage(hdc);
    cairo_surface_finish(job->surface);
    const bool written = cairo_surface_status(job->surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(job->surface);
    job->surface = nullptr;
    const std::string path = std::move(job->path);
    job->path.clear();
    const int pages = job->pagesEnded;
    job->pagesEnded = 0;
    if (!job->spooled) {
        if (written) return 1;
        std::remove(path.c_str());
        setLastError(ERROR_ACCESS_DENIED);
        return SP_ERROR;
    }
    // A document without pages is not worth a job; the spool file goes either way.
    bool sent = written && pages == 0;
    if (written && pages > 0) {
        const auto& dm = job->mode();
        const int copies = (dm.dmFields & DM_COPIES) ? dm.dmCopies : 1;
        sent = runAndWait(job->lp, printJobCommand(base::utf16ToUtf8(job->device), copies, job->title, path));
    }
    std::remove(path.c_str());
    if (!sent) {
        setLastError(ERROR_PRINTER_NOT_FOUND);
        return SP_ERROR;
    }
    return 1;
}
