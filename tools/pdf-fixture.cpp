// pdf-fixture DIR
//
// Writes the two small PDF files the PDF import regression scenarios read,
// through the program's own PDF document writer, into DIR:
//   jpeg-image.pdf      one page with one JPEG picture (DCTDecode, 48 × 32,
//                       RGB) placed at (120, 140) in design pixels;
//   diagonal-arrow.pdf  one page with one arrow drawn the way presentation
//                       programs write them: a single filled path of a thin
//                       shaft quadrilateral and a triangular head, #4472C4,
//                       from (100, 100) down and to the right.
// Each file is written atomically. Exit 0 on success, 1 when a file cannot be
// made or written, 2 on wrong arguments.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

#include "VeziDova/export/PDFPackageBuilder.h"
#include "VeziDova/model/Layout.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"

namespace {

constexpr int kJpegW = 48;
constexpr int kJpegH = 32;

// A baseline JPEG of a colour ramp.
std::vector<uint8_t> rampJpeg() {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kJpegW;
    cinfo.image_height = kJpegH;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(kJpegW * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned y = cinfo.next_scanline;
        for (int x = 0; x < kJpegW; ++x) {
            row[x * 3] = static_cast<uint8_t>(x * 255 / (kJpegW - 1));
            row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / (kJpegH - 1));
            row[x * 3 + 2] = 160;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// One page of the default paper; draw works in design pixels, y down.
std::optional<std::vector<uint8_t>> onePage(const std::function<void(VectorDrawSink&, double)>& draw) {
    PDFPackageBuilder::Host host;
    host.drawContent = [&](VectorDrawSink& sink, const Layout&, const PDFPageGeometry& geometry) {
        draw(sink, std::ceil(geometry.bounds.B - geometry.bounds.T));
    };
    return PDFPackageBuilder::writeDocument({Layout{}}, host);
}

std::optional<std::vector<uint8_t>> jpegImagePdf() {
    const std::vector<uint8_t> jpeg = rampJpeg();
    if (jpeg.empty()) return std::nullopt;
    bool placed = false;
    auto bytes = onePage([&](VectorDrawSink& sink, double pageTop) {
        const double x = 120, y = 140, w = 96, h = 64;
        placed = sink.supportsImageObjects() &&
                 sink.drawJPEGImage(jpeg, kJpegW, kJpegH, 3, w, 0, 0, h, x, pageTop - y - h);
    });
    if (!placed) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> diagonalArrowPdf() {
    return onePage([](VectorDrawSink& sink, double pageTop) {
        // Shaft from (100, 100) to (300, 250), 3 wide; the head's tip 14 further on.
        const double sx = 100, sy = 100, ex = 300, ey = 250, half = 1.5;
        const double len = std::hypot(ex - sx, ey - sy);
        const double dx = (ex - sx) / len, dy = (ey - sy) / len;
        const double nx = -dy, ny = dx;
        const auto to = [&](double x, double y, bool first) {
            if (first)
                sink.moveTo(x, pageTop - y);
            else
                sink.lineTo(x, pageTop - y);
        };
        to(sx + nx * half, sy + ny * half, true);
        to(ex + nx * half, ey + ny * half, false);
        to(ex - nx * half, ey - ny * half, false);
        to(sx - nx * half, sy - ny * half, false);
        sink.closePath();
        to(ex + nx * 6, ey + ny * 6, true);
        to(ex + dx * 14, ey + dy * 14, false);
        to(ex - nx * 6, ey - ny * 6, false);
        sink.closePath();
        sink.fillPath(0x44 / 255.0, 0x72 / 255.0, 0xC4 / 255.0, 1, false);
    });
}

bool write(const std::filesystem::path& path, const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes || bytes->empty()) {
        std::fprintf(stderr, "pdf-fixture: %s could not be made\n", path.string().c_str());
        return false;
    }
    std::string error;
    if (!base::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                   &error)) {
        std::fprintf(stderr, "pdf-fixture: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: pdf-fixture DIR\n"
        "  writes the scenarios' PDF files jpeg-image.pdf and diagonal-arrow.pdf into DIR\n";
    if (const auto done = base::cli::answerStandardSwitches("pdf-fixture", kUsage, argc, argv)) return *done;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const bool ok = write(dir / "jpeg-image.pdf", jpegImagePdf()) && write(dir / "diagonal-arrow.pdf", diagonalArrowPdf());
    return ok ? 0 : 1;
}
