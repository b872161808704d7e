// Raster image decoding over libpng, libjpeg-turbo, giflib, libtiff and
// libwebp (BMP has its own decoder in BmpDecode.cpp).
//
// libpng and libjpeg report errors by longjmp. Their decode functions here are
// written so that a jump crosses no C++ object with a destructor: everything
// that outlives the jump sits in a plain job record owned by the caller, which
// frees it after the decode function returns.

#include "native/QVImageDecode.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "base/FileIO.h"
#include "base/Utf.h"

namespace {

// Serves images whose format or file gives no resolution: the GIF and WebP paths pass it for both
// axes, and the PNG and JPEG jobs start with it.
constexpr double kDefaultDpi = 96.0;
// Turns pixels per metre into dots per inch: a PNG storing 3780 per metre gives 3780 × 0.0254 =
// 96.012.
constexpr double kInchesPerMetre = 0.0254;

// Resolutions outside this range are treated as missing.
double usableDpi(double dpi) {
    // The finite test also catches NaN, which would pass both comparisons after it because a
    // comparison with NaN is false.
    if (!std::isfinite(dpi) || dpi <= 0.0 || dpi > 1.0e6) return kDefaultDpi;
    return dpi;
}

// Both sides at least 1 and the pixel count within the limit, in 64-bit.
bool acceptableSize(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return false;
    // Each side is bounded on its own before the multiplication below, so two huge header values
    // can't wrap around to a small product.
    if (width > static_cast<uint64_t>(QV_IMAGE_MAX_PIXELS) || height > static_cast<uint64_t>(QV_IMAGE_MAX_PIXELS))
        return false;
    return width * height <= static_cast<uint64_t>(QV_IMAGE_MAX_PIXELS);
}

// RGBA buffer of an accepted size; null when allocation fails.
uint8_t* allocatePixels(uint64_t width, uint64_t height) {
    if (!acceptableSize(width, height)) return nullptr;
    // The block comes from malloc because it may leave the library and be released by qvFree,
    // which calls free. Its contents are undefined until a decoder fills them.
    return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width * height * 4)));
}

// The caller's result pointers, carried as one value through all the decoders. The decoders in
// this file write through them in deliver alone, so when one of them fails it leaves the caller's
// variables untouched.
struct Outputs {
    uint8_t** pixels;
    int32_t* width;
    int32_t* height;
    double* dpiX;
    double* dpiY;

    // Both entry points check this before decoding, which is why deliver writes through the
    // pointers without testing them.
    bool valid() const { return pixels && width && height && dpiX && dpiY; }

    // Hands over a finished decode (takes ownership of the pixels).
    int32_t deliver(uint8_t* px, uint64_t w, uint64_t h, double dx, double dy) const {
        *pixels = px;
        *width = static_cast<int32_t>(w);
        *height = static_cast<int32_t>(h);
        *dpiX = usableDpi(dx);
        *dpiY = usableDpi(dy);
        return 1;
    }
};

// ----- PNG ------------------------------------------------------------------

struct PngJob {
    // Borrowed from the caller; it must stay readable until decodePngJob returns.
    const uint8_t* data;
    size_t size;
    // Next unread byte. It stays at or below size, so size - pos can't wrap.
    size_t pos;
    // Stored here as soon as it is allocated, so that the caller can still find and free it when
    // an error jumps out in the middle of a row.
    uint8_t* pixels;     // malloc'd, freed by the caller on failure
    uint32_t width;
    uint32_t height;
    double dpiX;
    double dpiY;
};

void pngRead(png_structp png, png_bytep out, size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // libpng expects the full n bytes or an error, so a short read can't be reported by a count.
    // png_error ends in pngFail and does not come back to the memcpy.
    if (n > job->size - job->pos) png_error(png, "truncated");
    std::memcpy(out, job->data + job->pos, n);
    job->pos += n;
}

// libpng requires its error handler not to return. The jump lands at the setjmp in decodePngJob,
// which destroys the structs and reports failure.
[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarn(png_structp, png_const_charp) {}

// No C++ objects with destructors live in this frame.
bool decodePngJob(PngJob* job) {
    // With a null error pointer the handlers get no state of their own; pngFail needs nothing but
    // the png struct, which holds the jump buffer.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // From here on a libpng error resumes inside this branch. png and info are assigned before
    // setjmp and not changed between it and a jump, so their values are still defined here; a
    // local changed after setjmp could not be relied on.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, job, pngRead);
    // Our own pixel limit decides; libpng's default caps wide strips at 1e6.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    // Caps the memory one ancillary chunk may take at 8 MiB, so that a small compressed text or
    // profile chunk can't expand without bound.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colorType, nullptr, nullptr, nullptr);
    // Checked before any pixel memory is requested, since the header's numbers come straight from
    // the file.
    if (!acceptableSize(w, h)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // With an unknown unit pHYs gives just the pixel's aspect ratio, so the default resolution
    // stays.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER) {
        job->dpiX = resX * kInchesPerMetre;
        job->dpiY = resY * kInchesPerMetre;
    }

    // The transforms from here to the filler bring each PNG kind to 8-bit RGBA: palettes and low
    // bit depths are expanded and tRNS becomes an alpha channel, 16-bit samples are scaled to 8,
    // and grey is spread over three channels.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // Opaque alpha is added just where no alpha will exist: neither in the colour type nor through
    // a tRNS chunk, which the expansion above already turns into a channel.
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Returns 1 for a plain image and 7 for an interlaced one. It has to be called before
    // png_read_update_info, which fixes the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Confirms that the transforms really gave four bytes per pixel. The row loop steps by w * 4,
    // so a wider row would write past its place in the buffer.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    job->pixels = allocatePixels(w, h);
    if (!job->pixels) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Row by row: a table of row pointers for a tall, narrow image would cost
    // more than its pixels. Interlaced passes refine the rows already read.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, job->pixels + static_cast<size_t>(y) * w * 4, nullptr);
    }
    job->width = w;
    job->height = h;
    // Reading stops at the last row, without png_read_end, so chunks after the image data are not
    // looked at and can't fail the decode.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

int32_t decodePng(const uint8_t* data, size_t size, const Outputs& out) {
    PngJob job{data, size, 0, nullptr, 0, 0, kDefaultDpi, kDefaultDpi};
    const bool ok = decodePngJob(&job);
    if (!ok) {
        // pixels is null if the failure came before the allocation, which free accepts.
        std::free(job.pixels);
        return 0;
    }
    return out.deliver(job.pixels, job.width, job.height, job.dpiX, job.dpiY);
}

// ----- JPEG -----------------------------------------------------------------

// Progressive files can ask for any number of scans over the whole image.
constexpr int kMaxJpegScans = 1000;
// 1 GiB, given to libjpeg as the limit for its own buffers; the RGBA buffer is allocated
// separately and doesn't count towards it.
constexpr long kMaxJpegWorkingMemory = 1L << 30;

// mgr must stay the first member: libjpeg holds a pointer to it, and jpegFail casts that pointer
// back to the whole record to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// libjpeg's state lives here, outside the frame that calls setjmp, so that it
// is still valid when an error jumps back.
struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegError err;
    jpeg_progress_mgr progress;
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t* pixels = nullptr;  // malloc'd, freed by the caller on failure
    uint8_t* row = nullptr;     // CMYK scanline, always freed by the caller
    uint32_t width = 0;
    uint32_t height = 0;
    double dpiX = 0;
    double dpiY = 0;
};

// Replaces libjpeg's default error exit, which would end the process. It may be called only while
// the setjmp in decodeJpegJob is armed and that frame is still running.
[[noreturn]] void jpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

// Negative levels are warnings about damaged data and the others are trace messages. Nothing is
// printed for either.
void jpegMessage(j_common_ptr c, int level) {
    // A file that ends early is refused rather than shown with a grey tail;
    // other recoverable damage is decoded as libjpeg repairs it.
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) jpegFail(c);
}

// libjpeg calls this during long work, so a file with an endless run of scans is stopped while it
// is being read and not after. Scan 1000 is accepted, scan 1001 jumps out.
void jpegProgress(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxJpegScans)
        jpegFail(c);
}

// Multiplies the light left by one ink with the light left by black, rounding to nearest. Inverted
// input v = 200, k = 128 gives (25600 + 127) / 255 = 100; plain input v = 55, k = 127 is flipped
// to the same pair and gives 100 too.
uint8_t cmykChannel(unsigned v, unsigned k, bool inverted) {
    // Adobe writes CMYK inverted (255 = no ink).
    if (!inverted) {
        v = 255 - v;
        k = 255 - k;
    }
    return static_cast<uint8_t>((v * k + 127) / 255);
}

// No C++ objects with destructors live in this frame.
bool decodeJpegJob(JpegJob* job) {
    jpeg_decompress_struct& cinfo = job->cinfo;
    JpegError& err = job->err;
    jpeg_progress_mgr& progress = job->progress;
    // The error manager is installed and the jump armed before jpeg_create_decompress, because
    // creation can itself report an error.
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxJpegWorkingMemory;
    progress.progress_monitor = jpegProgress;
    cinfo.progress = &progress;
    // Reads from the caller's bytes in place, so they must outlive cinfo.
    jpeg_mem_src(&cinfo, job->data, static_cast<unsigned long>(job->size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !acceptableSize(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 per centimetre becomes
        // 299.72. Unit 0 states an aspect ratio only and leaves the default.
        if (cinfo.density_unit == 1) {
            job->dpiX = cinfo.X_density;
            job->dpiY = cinfo.Y_density;
        } else if (cinfo.density_unit == 2) {
            job->dpiX = cinfo.X_density * 2.54;
            job->dpiY = cinfo.Y_density * 2.54;
        }
    }
    // libjpeg can turn YCCK into CMYK but neither into RGB, so both are read as CMYK and converted
    // in the row loop. All other colour spaces go straight to RGBA with alpha 255.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const uint32_t w = cinfo.output_width;
    const uint32_t h = cinfo.output_height;
    // The output size is known for certain only after jpeg_start_decompress, so it is tested
    // again. Four components per pixel is what both the destination rows and the CMYK row are
    // sized for.
    if (!acceptableSize(w, h) || cinfo.output_components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job->pixels = allocatePixels(w, h);
    if (cmyk) job->row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * 4));
    if (!job->pixels || (cmyk && !job->row)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < h) {
        // Must be worked out before the read, because jpeg_read_scanlines advances
        // output_scanline.
        uint8_t* dst = job->pixels + static_cast<size_t>(cinfo.output_scanline) * w * 4;
        JSAMPROW rowPtr = cmyk ? job->row : dst;
        // The memory source holds the whole file and doesn't suspend, so one call gives one row;
        // any other count is treated as failure.
        if (jpeg_read_scanlines(&cinfo, &rowPtr, 1) != 1) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        if (cmyk) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t* s = job->row + static_cast<size_t>(x) * 4;
                uint8_t* d = dst + static_cast<size_t>(x) * 4;
                d[0] = cmykChannel(s[0], s[3], inverted);
                d[1] = cmykChannel(s[1], s[3], inverted);
                d[2] = cmykChannel(s[2], s[3], inverted);
                d[3] = 255;
            }
        }
    }
    job->width = w;
    job->height = h;
    // The image is complete; whatever follows the last scan does not matter.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

int32_t decodeJpeg(const uint8_t* data, size_t size, const Outputs& out) {
    // make_unique zeroes the libjpeg structs as well as applying the member defaults, so the
    // cleanup in decodeJpegJob doesn't meet stray pointers.
    auto job = std::make_unique<JpegJob>();
    job->data = data;
    job->size = size;
    job->dpiX = kDefaultDpi;
    job->dpiY = kDefaultDpi;
    const bool ok = decodeJpegJob(job.get());
    // The CMYK row is scratch space and goes on both outcomes, while the pixels are freed on
    // failure alone and otherwise pass to the caller.
    std::free(job->row);
    if (!ok) {
        std::free(job->pixels);
        return 0;
    }
    return out.deliver(job->pixels, job->width, job->height, job->dpiX, job->dpiY);
}

// ----- GIF ------------------------------------------------------------------

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Returns fewer bytes than asked at the end of the data; giflib takes a short count as a read
// error.
int gifRead(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    if (n <= 0) return 0;
    const size_t take = std::min(static_cast<size_t>(n), r->size - r->pos);
    std::memcpy(out, r->data + r->pos, take);
    r->pos += take;
    return static_cast<int>(take);
}

// Closes the file on each of decodeGif's returns. It is declared after the reader there, so it is
// destroyed first and the reader is still valid while giflib closes.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// The first frame on its logical screen; the screen outside the frame is
// transparent.
int32_t decodeGif(const uint8_t* data, size_t size, const Outputs& out) {
    MemoryReader reader{data, size, 0};
    int err = 0;
    GifCloser file{DGifOpen(&reader, gifRead, &err)};
    GifFileType* gif = file.gif;
    if (!gif) return 0;

    // -1 means no transparent colour. Palette indices are unsigned bytes, so it can't match one.
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return 0;
        if (type == TERMINATE_RECORD_TYPE) return 0;  // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return 0;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4) {
                GraphicsControlBlock gcb{};
                // If several control blocks precede the image, the last one read wins.
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // An extension is a chain of sub-blocks; all must be consumed, up to the null that
            // ends the chain, before the next record type can be read.
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return 0;
            }
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) break;
        return 0;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR) return 0;

    const GifImageDesc& desc = gif->Image;
    // Tested while the values are still signed: a negative offset cast to unsigned would become a
    // huge one.
    if (desc.Left < 0 || desc.Top < 0 || desc.Width <= 0 || desc.Height <= 0) return 0;
    const uint64_t frameRight = static_cast<uint64_t>(desc.Left) + static_cast<uint64_t>(desc.Width);
    const uint64_t frameBottom = static_cast<uint64_t>(desc.Top) + static_cast<uint64_t>(desc.Height);
    // The canvas grows to hold a frame that sticks out of the logical screen, so that writeRow
    // stays inside the buffer. A screen 100 wide with a frame 20 wide at 90 gives a canvas of 110.
    const uint64_t w = std::max<uint64_t>(gif->SWidth > 0 ? static_cast<uint64_t>(gif->SWidth) : 0, frameRight);
    const uint64_t h = std::max<uint64_t>(gif->SHeight > 0 ? static_cast<uint64_t>(gif->SHeight) : 0, frameBottom);
    if (!acceptableSize(w, h)) return 0;
    // A frame's own palette takes precedence over the file's shared one; without either, the
    // indices have no colours and the image is refused.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount <= 0) return 0;

    // The zero fill from calloc matters: pixels outside the frame and transparent ones are not
    // written at all and stay 0, 0, 0, 0.
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels(
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w * h), 4)), &std::free);
    if (!pixels) return 0;
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));

    auto writeRow = [&](uint64_t frameRow) {
        uint8_t* dst = pixels.get() + ((static_cast<uint64_t>(desc.Top) + frameRow) * w + desc.Left) * 4;
        for (size_t x = 0; x < line.size(); ++x, dst += 4) {
            const int index = line[x];
            if (index == transparent) continue;
            if (index < map->ColorCount) {
                const GifColorType& c = map->Colors[index];
                dst[0] = c.Red;
                dst[1] = c.Green;
                dst[2] = c.Blue;
            }  // an index past the palette stays black
            dst[3] = 255;
        }
    };
    // Interlaced rows arrive in four passes, and each row is placed where it belongs. For a height
    // of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, which covers each row once.
    if (desc.Interlace) {
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return 0;
                writeRow(static_cast<uint64_t>(y));
            }
        }
    } else {
        for (int y = 0; y < desc.Height; ++y) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return 0;
            writeRow(static_cast<uint64_t>(y));
        }
    }
    return out.deliver(pixels.release(), w, h, kDefaultDpi, kDefaultDpi);
}

// ----- TIFF -----------------------------------------------------------------

tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t n) {
    auto* r = static_cast<MemoryReader*>(h);
    if (n <= 0 || r->pos >= r->size) return 0;
    const size_t take = std::min(static_cast<size_t>(n), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, take);
    r->pos += take;
    return static_cast<tmsize_t>(take);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

// TIFF directories are reached by offset, so this moves the position that tiffRead uses. A failed
// seek leaves it unchanged.
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
    auto* r = static_cast<MemoryReader*>(h);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = r->pos;
    else if (whence == SEEK_END) base = r->size;
    else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
    // Offsets come from the file; anything past the end is refused.
    if (off > r->size || base + off > r->size) return static_cast<toff_t>(-1);
    // Equal to size is allowed; the next tiffRead then returns 0.
    r->pos = static_cast<size_t>(base + off);
    return r->pos;
}

// Nothing to release: the bytes belong to whoever called the decoder.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<MemoryReader*>(h)->size; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}
// Returning 1 marks the message as handled, so libtiff doesn't pass it on to its global handlers,
// which print.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    TIFF* tif;
    ~TiffCloser() {
        if (tif) TIFFClose(tif);
    }
};

// Resolution tags count pixels per unit, so 118.11 per centimetre gives about 300. A missing tag
// or a file without an absolute unit gets the default; zero or absurd values are caught later by
// usableDpi.
double tiffDpi(TIFF* tif, ttag_t tag, uint16_t unit) {
    float res = 0.0f;
    if (!TIFFGetField(tif, tag, &res)) return kDefaultDpi;
    if (unit == RESUNIT_INCH) return res;
    if (unit == RESUNIT_CENTIMETER) return res * 2.54;
    return kDefaultDpi;
}

// A premultiplied channel back to straight alpha, rounded and clamped.
uint8_t unpremultiply(unsigned c, unsigned a) {
    if (a == 0) return 0;
    // Example: c = 64 at a = 128 gives (16320 + 64) / 128 = 128. A channel larger than its alpha
    // would exceed 255 and is clamped.
    return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
}

// The first page through libtiff's RGBA reader, which handles every
// photometric interpretation and bit depth it knows.
int32_t decodeTiff(const uint8_t* data, size_t size, const Outputs& out) {
    MemoryReader reader{data, size, 0};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    if (!opts) return 0;
    // Bounds any single allocation libtiff makes for values found in the file, at eight bytes per
    // permitted pixel.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(QV_IMAGE_MAX_PIXELS) * 8);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffQuiet, nullptr);
    // "m": never memory-map; the bytes are ours and already in memory.
    TiffCloser file{TIFFClientOpenExt("image", "rm", &reader, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                      tiffMap, tiffUnmap, opts)};
    // The options can go right after opening, whether or not it succeeded, since libtiff copies
    // what it needs from them.
    TIFFOpenOptionsFree(opts);
    TIFF* tif = file.tif;
    if (!tif) return 0;

    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h)) return 0;
    if (!acceptableSize(w, h)) return 0;
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) return 0;

    TIFFRGBAImage img;
    // The argument 1 makes reading stop at the first error, so a damaged file is refused and not
    // returned partly filled.
    if (!TIFFRGBAImageBegin(&img, tif, 1, message)) return 0;
    // Declared after the file's closer and after Begin has succeeded, so the image state is
    // released exactly once and before TIFFClose.
    struct ImageEnder {
        TIFFRGBAImage* img;
        ~ImageEnder() { TIFFRGBAImageEnd(img); }
    } ender{&img};
    if (img.width != w || img.height != h) return 0;
    // Set after TIFFRGBAImageBegin, which fills in bottom-left as its default; rows would
    // otherwise come out bottom to top.
    img.req_orientation = ORIENTATION_TOPLEFT;
    // libtiff hands out alpha premultiplied, whichever kind the file holds.
    const bool premultiplied = img.alpha != 0;

    std::unique_ptr<uint8_t, decltype(&std::free)> pixels(allocatePixels(w, h), &std::free);
    if (!pixels) return 0;
    // libtiff's packed words and the final RGBA bytes share one buffer. The loop below reads each
    // word whole before overwriting its four bytes, so no second buffer is needed.
    auto* raster = reinterpret_cast<uint32_t*>(pixels.get());
    if (!TIFFRGBAImageGet(&img, raster, w, h)) return 0;
    const uint64_t count = static_cast<uint64_t>(w) * h;
    uint8_t* p = pixels.get();
    for (uint64_t i = 0; i < count; ++i, p += 4) {
        const uint32_t v = raster[i];
        const unsigned a = TIFFGetA(v);
        unsigned r = TIFFGetR(v), g = TIFFGetG(v), b = TIFFGetB(v);
        // Alpha 255 is skipped because the division would return each channel unchanged.
        if (premultiplied && a != 255) {
            r = unpremultiply(r, a);
            g = unpremultiply(g, a);
            b = unpremultiply(b, a);
        }
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
        p[3] = static_cast<uint8_t>(a);
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double dpiX = tiffDpi(tif, TIFFTAG_XRESOLUTION, unit);
    const double dpiY = tiffDpi(tif, TIFFTAG_YRESOLUTION, unit);
    return out.deliver(pixels.release(), w, h, dpiX, dpiY);
}

// ----- WebP -----------------------------------------------------------------

int32_t decodeWebP(const uint8_t* data, size_t size, const Outputs& out) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) return 0;
    // For an animation these are the canvas's size, checked before the
    // demuxer allocates its canvas.
    if (features.width <= 0 || features.height <= 0 || !acceptableSize(features.width, features.height)) return 0;
    const uint64_t w = static_cast<uint64_t>(features.width);
    const uint64_t h = static_cast<uint64_t>(features.height);
    std::unique_ptr<uint8_t, decltype(&std::free)> pixels(allocatePixels(w, h), &std::free);
    if (!pixels) return 0;
    const size_t bytes = static_cast<size_t>(w * h * 4);

    if (!features.has_animation) {
        // Decodes straight into the buffer, given its byte size and a row stride of w * 4 so that
        // libwebp can check the fit.
        if (!WebPDecodeRGBAInto(data, size, pixels.get(), bytes, static_cast<int>(w * 4))) return 0;
        return out.deliver(pixels.release(), w, h, kDefaultDpi, kDefaultDpi);
    }

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return 0;
    // Straight, not premultiplied, RGBA, matching the still-image path.
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    WebPData webpData{data, size};
    std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> dec(WebPAnimDecoderNew(&webpData, &options),
                                                                         &WebPAnimDecoderDelete);
    if (!dec) return 0;
    WebPAnimInfo info;
    // The copy below uses a length computed from the features, so the decoder's canvas must have
    // exactly that size.
    if (!WebPAnimDecoderGetInfo(dec.get(), &info) || info.canvas_width != w || info.canvas_height != h) return 0;
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) return 0;
    // The frame belongs to the decoder and dies with it, hence the copy. It is the first frame
    // already composed on the full canvas.
    std::memcpy(pixels.get(), frame, bytes);
    return out.deliver(pixels.release(), w, h, kDefaultDpi, kDefaultDpi);
}

// ----- Dispatch -------------------------------------------------------------

enum class Format { Unknown, Png, Jpeg, Gif, Bmp, Tiff, WebP };

Format sniff(const uint8_t* d, size_t n) {
    // Lengths are passed explicitly because some signatures contain zero bytes, at which a string
    // function would stop. The size test comes first, so short input is never read past its end.
    auto starts = [&](const char* magic, size_t len, size_t at = 0) {
        return n >= at + len && std::memcmp(d + at, magic, len) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return Format::Png;
    if (starts("\xFF\xD8\xFF", 3)) return Format::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return Format::Gif;
    if (starts("BM", 2)) return Format::Bmp;
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) return Format::Tiff;
    // Other formats use the RIFF container too, so the form name at byte 8, after the four-byte
    // length, decides.
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return Format::WebP;
    return Format::Unknown;
}

int32_t decodeBytes(const uint8_t* bytes, size_t size, const Outputs& out) {
    switch (sniff(bytes, size)) {
    case Format::Png: return decodePng(bytes, size, out);
    case Format::Jpeg: return decodeJpeg(bytes, size, out);
    case Format::Gif: return decodeGif(bytes, size, out);
    case Format::Bmp:
        return qvBmpDecode(bytes, static_cast<int64_t>(size), out.pixels, out.width, out.height, out.dpiX, out.dpiY);
    case Format::Tiff: return decodeTiff(bytes, size, out);
    case Format::WebP: return decodeWebP(bytes, size, out);
    case Format::Unknown: return 0;
    }
    return 0;
}

// A path reaching this many units without a terminator is refused, so the longest accepted has
// 32766.
constexpr size_t kMaxPathUnits = 32767;

}  // namespace

extern "C" {

int32_t qvImageLoadMemory(const uint8_t* bytes, int64_t count, uint8_t** pixels, int32_t* width, int32_t* height,
                          double* dpiX, double* dpiY) noexcept {
    const Outputs out{pixels, width, height, dpiX, dpiY};
    // A negative count is refused here, before the cast to size_t could make it enormous.
    if (!bytes || count < 1 || !out.valid()) return 0;
    if (count > QV_IMAGE_MAX_FILE_BYTES) return 0;
    try {
        return decodeBytes(bytes, static_cast<size_t>(count), out);
    } catch (...) {
        // Allocation failures in the C++ parts of the decoders arrive as exceptions; one leaving a
        // noexcept function would end the process, so it becomes the ordinary 0.
        return 0;
    }
}

int32_t qvImageLoadFile(const char16_t* path, uint8_t** pixels, int32_t* width, int32_t* height, double* dpiX,
                        double* dpiY) noexcept {
    const Outputs out{pixels, width, height, dpiX, dpiY};
    if (!path || !out.valid()) return 0;
    size_t n = 0;
    while (n < kMaxPathUnits && path[n] != u'\0') ++n;
    // An empty path and one whose end was not found within the limit are both refused; the scan
    // above stops at the limit and doesn't read beyond it.
    if (n == 0 || n == kMaxPathUnits) return 0;
    try {
        const std::string utf8 = base::utf16ToUtf8(std::u16string_view(path, n));
        // The file's bytes live until this block ends. The decoders in this file deliver a
        // separate buffer, so the result doesn't depend on them.
        const auto bytes = base::readFile(std::filesystem::path(utf8),
                                          static_cast<uint64_t>(QV_IMAGE_MAX_FILE_BYTES));
        if (!bytes || bytes->empty()) return 0;
        return decodeBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), out);
    } catch (...) {
        return 0;
    }
}

// Releases pixels delivered by the load functions, through the same runtime that allocated them.
// Null is accepted.
void qvFree(void* memory) noexcept { std::free(memory); }

}  // extern "C"
