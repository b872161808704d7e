// Image decoding: round trips through files written here with the format
// libraries themselves, resolutions, the pixel limit, and damaged files.
// ctest-labels: render

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "base/Utf.h"
#include "native/QVImageDecode.h"
#include "testsupport/ScratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The -1 defaults can't come from a real image, so a failed decode stays recognisable. rgba holds
// four bytes per pixel, row after row with no padding, and stays empty when ok is 0.
struct Decoded {
    int32_t ok = 0;
    int32_t width = -1;
    int32_t height = -1;
    double dpiX = -1;
    double dpiY = -1;
    Bytes rgba;
};

// Runs the memory entry point and copies the result into a vector, so that tests can compare whole
// images and never have to release anything themselves.
Decoded decode(const Bytes& file) {
    Decoded d;
    uint8_t* px = nullptr;
    d.ok = qvImageLoadMemory(file.data(), static_cast<int64_t>(file.size()), &px, &d.width, &d.height, &d.dpiX,
                             &d.dpiY);
    // The pixel buffer is read and handed to qvFree just on success. The multiplication is widened
    // to size_t first, so the byte count of a large image does not overflow int.
    if (d.ok) {
        d.rgba.assign(px, px + static_cast<size_t>(d.width) * d.height * 4);
        qvFree(px);
    }
    return d;
}

// A small image with every channel different per pixel, alpha included.
Bytes testPixels(int w, int h, bool opaque) {
    Bytes px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // The casts wrap modulo 256 on purpose of the pattern: column 6 gives 250, while
            // column 7 gives 290, stored as 34.
            p[0] = static_cast<uint8_t>(x * 40 + 10);
            p[1] = static_cast<uint8_t>(y * 60 + 20);
            p[2] = static_cast<uint8_t>((x + y) * 17 + 5);
            // Alpha falls by 31 per column and 7 per row: (0, 0) has 255, (1, 0) has 224, and (8,
            // 1) has 255 - 255 = 0. An image must reach column 8 and row 1 to contain that fully
            // transparent pixel.
            p[3] = opaque ? 255 : static_cast<uint8_t>(255 - (x * 31 + y * 7) % 256);
        }
    }
    return px;
}

// ----- PNG writer -------------------------------------------------------------

struct PngOptions {
    // The tests fill these fields by position, as in {PNG_COLOR_TYPE_RGBA, 8, false, 3780}, so
    // reordering them or inserting one in the middle silently changes what the cases mean.
    int colorType = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    bool interlace = false;
    uint32_t ppm = 0;  // pHYs in pixels per metre when non-zero
    int physUnit = PNG_RESOLUTION_METER;
};

// libpng calls this for each piece of output. The io pointer is the Bytes vector given to
// png_set_write_fn, so the file grows in memory in the order it is written.
void pngWrite(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Rows are already in the file's sample layout.
bool writePngRows(Bytes* out, uint32_t w, uint32_t h, const PngOptions* o, const Bytes* rows, size_t rowBytes,
                  const png_color* palette, int paletteCount, const png_byte* trns, int trnsCount) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, which runs no C++ destructors on the
    // way. The function therefore works with plain values and pointers to vectors its callers own;
    // a local vector created below this line could be skipped over.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWrite, nullptr);
    // libpng's usual limits are a million pixels per side, which would stop the writer from
    // producing the 64000001 × 1 file that the limit test needs.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_IHDR(png, info, w, h, o->depth, o->colorType, o->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, palette, paletteCount);
    if (trns) png_set_tRNS(png, info, trns, trnsCount, nullptr);
    // The vertical density is written as twice the horizontal one, so a decoder that swaps the
    // axes or reads just one of them gives a visibly wrong pair.
    if (o->ppm) png_set_pHYs(png, info, o->ppm, o->ppm * 2, o->physUnit);
    png_write_info(png, info);
    // Returns 7 for Adam7 and 1 otherwise. With interlacing, libpng wants the full set of rows
    // again in each pass and picks the pixels of that pass itself.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < h; ++y)
            png_write_row(png, const_cast<png_bytep>(rows->data() + static_cast<size_t>(y) * rowBytes));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// RGBA pixels written as an RGBA, RGB, grey or 16-bit file.
Bytes encodePng(const Bytes& rgba, uint32_t w, uint32_t h, const PngOptions& o) {
    // A grey file takes one channel, the red byte of each pixel, so the caller has to make green
    // and blue equal to red before comparing the result with its input.
    const int channels = o.colorType == PNG_COLOR_TYPE_RGBA ? 4 : o.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Whole bytes per sample, so this works for depths 8 and 16. A depth of 1 would give 0 here,
    // which is why blackPng builds its packed rows itself and calls writePngRows directly.
    const int bytesPerSample = o.depth / 8;
    const size_t rowBytes = static_cast<size_t>(w) * channels * bytesPerSample;
    Bytes rows(rowBytes * h);
    for (uint32_t i = 0; i < w * h; ++i) {
        for (int c = 0; c < channels; ++c) {
            const uint8_t v = rgba[i * 4 + c];
            uint8_t* dst = &rows[(static_cast<size_t>(i) * channels + c) * bytesPerSample];
            // With both bytes equal the byte order of the sample does not matter, and reducing it
            // to 8 bits gives the input back: 0x2A becomes 0x2A2A, whose high byte is 0x2A, as is
            // 0x2A2A / 257.
            dst[0] = v;
            if (bytesPerSample == 2) dst[1] = v;  // 16-bit v × 257
        }
    }
    Bytes out;
    // EXPECT is needed here, since the ASSERT macros return without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(writePngRows(&out, w, h, &o, &rows, rowBytes, nullptr, 0, nullptr, 0));
    return out;
}

// ----- JPEG writer ------------------------------------------------------------

struct JpegOptions {
    // densityUnit follows the JFIF header: 0 means that the two densities are just an aspect
    // ratio, 1 dots per inch, 2 dots per centimetre.
    J_COLOR_SPACE input = JCS_RGB;
    int components = 3;
    int densityUnit = 0;
    int densityX = 1;
    int densityY = 1;
};

Bytes encodeJpeg(const Bytes& samples, uint32_t w, uint32_t h, const JpegOptions& o) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error handler ends the process on a library error instead of returning, so the
    // sizes and component counts passed in must be ones libjpeg accepts.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.input;
    // This reads the input colour space, so it must come after in_color_space is set, and it
    // resets the other parameters, so quality, sampling and density must come after it. For CMYK
    // input it keeps four components and turns on the Adobe marker.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // No chroma subsampling, so flat 8 × 8 blocks decode almost exactly.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    // The density goes into the JFIF header, which jpeg_start_compress writes, so setting it any
    // later would have no effect on the file.
    cinfo.density_unit = static_cast<UINT8>(o.densityUnit);
    cinfo.X_density = static_cast<UINT16>(o.densityX);
    cinfo.Y_density = static_cast<UINT16>(o.densityY);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(w) * o.components;
    // jpeg_write_scanlines advances next_scanline, which serves both as the loop counter and as
    // the index of the row to pass.
    while (cinfo.next_scanline < h) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // mem and size are final only after jpeg_finish_compress, as the library may move to a larger
    // buffer while it writes. Destroying the compressor does not release that buffer; it comes
    // from malloc and is freed here after the copy.
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

// 16 × 16 of four flat 8 × 8 blocks.
Bytes quadrantSamples(const uint8_t colors[4][4], int components) {
    Bytes s(16 * 16 * components);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Numbers the blocks left to right, then top to bottom: x = 9, y = 3 gives 1, and x =
            // 3, y = 9 gives 2. The blocks line up with JPEG's own 8 × 8 grid, so no block
            // contains an edge that compression would blur.
            const int q = (y / 8) * 2 + x / 8;
            // With one component just the first value of each colour is used, so the grey image
            // has the levels of the red column.
            for (int c = 0; c < components; ++c) s[(y * 16 + x) * components + c] = colors[q][c];
        }
    }
    return s;
}

// ----- GIF writer -------------------------------------------------------------

int gifWrite(GifFileType* gif, const GifByteType* data, int n) {
    // UserData is the vector passed to EGifOpen. giflib takes any return value other than n as a
    // failed write.
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// indices must hold width × height entries, because encodeGif cuts its rows out of it without
// checking the length.
struct GifFrame {
    int left, top, width, height;
    bool interlace;
    std::vector<uint8_t> indices;  // row-major, top to bottom
    int transparent;               // -1 for none
};

Bytes encodeGif(int screenW, int screenH, const std::vector<GifColorType>& colors, const std::vector<GifFrame>& frames) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, gifWrite, &err);
    EXPECT_NE(gif, nullptr);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
    // Transparency needs a GIF89 file. The version is part of the header that EGifPutScreenDesc
    // writes, so it has to be chosen before that call.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screenW, screenH, 8, 0, map);
    for (const GifFrame& f : frames) {
        // A graphics control block applies to the image that follows it, so it is written before
        // the image descriptor. A frame without transparency gets no block at all.
        if (f.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        }
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> order;
        if (f.interlace) {
            // giflib stores lines in the order it receives them, so the interlaced order is made
            // here. For a height of 10 the four passes give rows 0, 8, then 4, then 2, 6, then 1,
            // 3, 5, 7, 9.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // EGifPutLine takes a pointer to mutable pixels, so each row goes through a copy and
            // the frame stays const. In a frame 3 wide, row 2 is entries 6 to 8.
            std::vector<GifPixelType> line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the trailer byte and frees gif, so out is complete only after this. The
    // library made its own copy of the colour map, so ours is released separately.
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// ----- TIFF writer ------------------------------------------------------------

struct TiffOptions {
    // These fields are also filled by position in the tests, down to twoPages at the end, so their
    // order has to stay as it is.
    uint16_t samples = 4;
    uint16_t photometric = PHOTOMETRIC_RGB;
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;  // for a fourth sample
    uint16_t compression = COMPRESSION_NONE;
    // A zero resX leaves out all three resolution tags, which is how the case without a resolution
    // is made.
    float resX = 0, resY = 0;
    uint16_t resUnit = RESUNIT_INCH;
    bool twoPages = false;
};

Bytes readWhole(const std::string& path) {
    // Binary mode keeps line-end bytes unchanged on platforms that translate them. A file that
    // can't be opened gives an empty vector rather than an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Test programs run side by side: each keeps its files in a folder of its own.
std::string tempPath(const char* name) {
    // Being static, the folder is created on the first call and shared by later ones in the same
    // process. Callers reuse fixed names in it, so they remove their files when they are done.
    static const testsupport::ScratchDir dir("imgdecode");
    return (dir.path() / name).string();
}

// Samples interleaved, samples-per-pixel channels of the RGBA input.
Bytes encodeTiff(const Bytes& rgba, uint32_t w, uint32_t h, const TiffOptions& o) {
    // The file is written to disk and read back, since TIFFOpen works on a path. Opening with "w"
    // starts an empty file each time.
    const std::string path = tempPath("test.tif");
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    const int pages = o.twoPages ? 2 : 1;
    for (int page = 0; page < pages; ++page) {
        // The tags are set again for each page because TIFFWriteDirectory ends the current
        // directory and starts the next one without them.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, o.samples);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, o.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, o.compression);
        // Two rows per strip make even the small images span several strips: 5 rows take 3, the
        // last one holding a single row.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
        if (o.samples == 4) {
            uint16_t extra = o.extra;
            // This tag takes a count and a pointer to an array, so the value needs a variable with
            // an address. Without the tag the meaning of the fourth sample would be left
            // undefined.
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        if (o.resX > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, o.resX);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, o.resY);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, o.resUnit);
        }
        std::vector<uint8_t> row(static_cast<size_t>(w) * o.samples);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                for (int c = 0; c < o.samples; ++c) {
                    // The second page is inverted, so reading it by mistake shows.
                    const uint8_t v = rgba[(static_cast<size_t>(y) * w + x) * 4 + c];
                    row[x * o.samples + c] = page == 0 ? v : static_cast<uint8_t>(255 - v);
                }
            }
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    // Closing flushes what the library still holds, so the file must not be read back before this.
    TIFFClose(tif);
    Bytes out = readWhole(path);
    std::remove(path.c_str());
    return out;
}

// ----- BMP writer -------------------------------------------------------------

void put16(Bytes& b, size_t at, uint32_t v) {
    // BMP fields are little-endian. Bits above the low 16 are dropped, which lets put32 be built
    // from two calls: 0x11223344 is stored as 44 33 22 11.
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A header of 12 bytes is the old core layout, 40 the common one and 124 version 5. rows is copied
// as it stands, so the caller puts the bottom row first when height is positive and packs the
// samples itself.
struct BmpSpec {
    uint32_t headerSize = 40;
    int32_t width = 0;
    int32_t height = 0;  // negative: top-down
    uint16_t bpp = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;      // after a 40-byte header, or inside a larger one
    std::vector<uint32_t> palette;    // 0x00RRGGBB
    int32_t ppm = 0;
    std::vector<Bytes> rows;          // file order, unpadded
};

Bytes buildBmp(const BmpSpec& s) {
    const bool core = s.headerSize == 12;
    // Masks take extra room just after a 40-byte header. In a larger header they are part of it,
    // so counting them again would push the palette and pixels too far back.
    const size_t masksAfter = s.headerSize == 40 ? s.masks.size() * 4 : 0;
    const size_t paletteBytes = s.palette.size() * (core ? 3 : 4);
    // File header, info header, masks and palette come before the pixels. The 5-6-5 case gives 14
    // + 40 + 12 + 0 = 66, and six palette entries after a 40-byte header give 14 + 40 + 24 = 78.
    const size_t offset = 14 + s.headerSize + masksAfter + paletteBytes;
    // Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits, so (72 + 31)
    // / 32 = 3 words or 12 bytes, 9 of them data.
    const size_t stride = ((static_cast<size_t>(s.width) * s.bpp + 31) / 32) * 4;
    // The zero fill provides the row padding and the header fields that are not set below. The
    // size follows the number of rows given and not the height, so a spec without rows gives a
    // file that ends after its palette.
    Bytes b(offset + stride * s.rows.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, static_cast<uint32_t>(offset));
    put32(b, 14, s.headerSize);
    if (core) {
        put16(b, 18, static_cast<uint32_t>(s.width));
        put16(b, 20, static_cast<uint32_t>(s.height));
        put16(b, 22, 1);
        put16(b, 24, s.bpp);
    } else {
        put32(b, 18, static_cast<uint32_t>(s.width));
        // A negative height is stored in two's complement, so -2 becomes 0xFFFFFFFE.
        put32(b, 22, static_cast<uint32_t>(s.height));
        put16(b, 26, 1);
        put16(b, 28, s.bpp);
        put32(b, 30, s.compression);
        put32(b, 38, static_cast<uint32_t>(s.ppm));
        put32(b, 42, static_cast<uint32_t>(s.ppm));
        put32(b, 46, static_cast<uint32_t>(s.palette.size()));
        // The masks begin at byte 54 in both layouts: right after a 40-byte header, or at the same
        // place inside a longer one.
        for (size_t i = 0; i < s.masks.size(); ++i) put32(b, 14 + 40 + 4 * i, s.masks[i]);
    }
    size_t at = 14 + s.headerSize + masksAfter;
    for (uint32_t c : s.palette) {
        b[at] = static_cast<uint8_t>(c);
        b[at + 1] = static_cast<uint8_t>(c >> 8);
        b[at + 2] = static_cast<uint8_t>(c >> 16);
        // Core palette entries are blue, green, red with nothing after them; the others have a
        // fourth byte, left at zero.
        at += core ? 3 : 4;
    }
    for (size_t r = 0; r < s.rows.size(); ++r) std::memcpy(&b[offset + r * stride], s.rows[r].data(), s.rows[r].size());
    return b;
}

Bytes rgbaOf(std::initializer_list<uint32_t> pixels) {  // 0xRRGGBBAA each
    Bytes out;
    for (uint32_t p : pixels) {
        out.push_back(static_cast<uint8_t>(p >> 24));
        out.push_back(static_cast<uint8_t>(p >> 16));
        out.push_back(static_cast<uint8_t>(p >> 8));
        out.push_back(static_cast<uint8_t>(p));
    }
    return out;
}

// ----- Round trips --------------------------------------------------------------

TEST(ImageDecodePng, RoundTripsEveryColourTypeExactly) {
    struct Case {
        const char* name;
        PngOptions options;
        bool opaque;
        bool grey;
    } cases[] = {
        {"rgba8", {PNG_COLOR_TYPE_RGBA, 8, false}, false, false},
        {"rgb8", {PNG_COLOR_TYPE_RGB, 8, false}, true, false},
        {"grey8", {PNG_COLOR_TYPE_GRAY, 8, false}, true, true},
        {"rgba16", {PNG_COLOR_TYPE_RGBA, 16, false}, false, false},
        {"rgba8 interlaced", {PNG_COLOR_TYPE_RGBA, 8, true}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes px = testPixels(11, 9, c.opaque);
        // Just the red byte reaches a grey file, and the decoder is expected to repeat it in three
        // channels, so the input is made grey first to be comparable.
        if (c.grey) {
            for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = px[i];
        }
        const Decoded d = decode(encodePng(px, 11, 9, c.options));
        ASSERT_EQ(d.ok, 1);
        EXPECT_EQ(d.width, 11);
        EXPECT_EQ(d.height, 9);
        // The comparison covers alpha and the colour of the fully transparent pixel (8, 1), so a
        // decoder that premultiplied or cleared such pixels would fail here.
        EXPECT_EQ(d.rgba, px);
    }
}

TEST(ImageDecodePng, PaletteWithTransparencyExpandsToRGBA) {
    const png_color palette[3] = {{255, 0, 0}, {0, 128, 0}, {1, 2, 3}};
    const png_byte trns[2] = {255, 0};  // entry 1 fully transparent, entry 2 opaque (no entry)
    const Bytes indices = {0, 1, 2, 2, 1, 0};
    PngOptions o{PNG_COLOR_TYPE_PALETTE, 8};
    Bytes file;
    ASSERT_TRUE(writePngRows(&file, 3, 2, &o, &indices, 3, palette, 3, trns, 2));
    const Decoded d = decode(file);
    ASSERT_EQ(d.ok, 1);
    // The transparent entry is expected to keep its green of 0x80 under an alpha of 0, and the
    // entry beyond the end of trns to be opaque.
    EXPECT_EQ(d.rgba, rgbaOf({0xFF0000FF, 0x00800000, 0x010203FF, 0x010203FF, 0x00800000, 0xFF0000FF}));
}

TEST(ImageDecodeJpeg, RoundTripsApproximatelyInEveryColourModel) {
    const uint8_t colors[4][4] = {{200, 30, 40, 0}, {20, 180, 60, 0}, {10, 20, 220, 0}, {128, 128, 128, 0}};
    struct Case {
        const char* name;
        J_COLOR_SPACE input;
        int components;
    } cases[] = {{"rgb", JCS_RGB, 3}, {"grey", JCS_GRAYSCALE, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes samples = quadrantSamples(colors, c.components);
        const Decoded d = decode(encodeJpeg(samples, 16, 16, {c.input, c.components}));
        ASSERT_EQ(d.ok, 1);
        ASSERT_EQ(d.width, 16);
        ASSERT_EQ(d.height, 16);
        for (int i = 0; i < 256; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                // A grey sample is expected in red, green and blue alike, so the one component is
                // used for the three channels.
                const int expected = samples[i * c.components + (c.components == 1 ? 0 : ch)];
                EXPECT_NEAR(d.rgba[i * 4 + ch], expected, 4) << "pixel " << i << " channel " << ch;
            }
            EXPECT_EQ(d.rgba[i * 4 + 3], 255);
        }
    }
}

TEST(ImageDecodeJpeg, AdobeCmykIsStoredInvertedAndConvertsToRGB) {
    // Inverted ink: 255 means none. Red is full magenta and yellow; green is
    // full cyan and yellow; then no ink at all, then full black alone.
    const uint8_t inks[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 255, 255}, {255, 255, 255, 0}};
    // Multiplying a stored ink by the stored black and dividing by 255 gives the table below:
    // {255, 0, 0, 255} becomes 255, 0, 0, and {255, 255, 255, 0} becomes 0, 0, 0. Treating the
    // values as uninverted would turn the blank block black.
    const Bytes samples = quadrantSamples(inks, 4);
    const Decoded d = decode(encodeJpeg(samples, 16, 16, {JCS_CMYK, 4}));
    ASSERT_EQ(d.ok, 1);
    const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 255}, {0, 0, 0}};
    // One pixel per block, its top left corner, as indices into a 16 wide image: 0, 8, 128 and
    // 136.
    const int probe[4] = {0, 8, 8 * 16, 8 * 16 + 8};
    for (int q = 0; q < 4; ++q) {
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(d.rgba[probe[q] * 4 + ch], expected[q][ch], 6) << q << "/" << ch;
    }
}

TEST(ImageDecodeGif, FirstFrameOnItsScreenWithTransparency) {
    const std::vector<GifColorType> colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace ? "interlaced" : "progressive");
        // The frame is smaller than the 5 × 12 screen and set in by one pixel, so a decoder that
        // ignores its position or returns the frame's own size is caught. Ten rows are enough for
        // each interlace pass to have at least one.
        GifFrame first{1, 1, 3, 10, interlace, {}, 3};
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 3; ++x) first.indices.push_back(static_cast<uint8_t>((x + y) % 4));
        // Covers the whole screen in opaque green, so the result would differ clearly if a later
        // frame were drawn over the first.
        GifFrame second{0, 0, 5, 12, false, std::vector<uint8_t>(60, 1), -1};
        const Decoded d = decode(encodeGif(5, 12, colors, {first, second}));
        ASSERT_EQ(d.ok, 1);
        ASSERT_EQ(d.width, 5);
        ASSERT_EQ(d.height, 12);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uint8_t* p = &d.rgba[(y * 5 + x) * 4];
                const bool inFrame = x >= 1 && x < 4 && y >= 1 && y < 11;
                // Positions outside the frame are given the transparent index, so both kinds share
                // one check. At (2, 1) the index is (1 + 0) % 4 = 1, green; at (3, 2) it is (2 +
                // 1) % 4 = 3, transparent.
                const int index = inFrame ? (x - 1 + y - 1) % 4 : 3;
                if (index == 3) {
                    // Just the alpha is checked, which leaves the colour under a transparent pixel
                    // open.
                    EXPECT_EQ(p[3], 0) << x << "," << y;  // outside the frame or the transparent index
                } else {
                    EXPECT_EQ(p[0], colors[index].Red);
                    EXPECT_EQ(p[1], colors[index].Green);
                    EXPECT_EQ(p[2], colors[index].Blue);
                    EXPECT_EQ(p[3], 255);
                }
            }
        }
    }
}

TEST(ImageDecodeTiff, RoundTripsFirstPage) {
    struct Case {
        const char* name;
        TiffOptions options;
        bool opaque;
    } cases[] = {
        {"rgb", {3, PHOTOMETRIC_RGB}, true},
        {"rgb lzw", {3, PHOTOMETRIC_RGB, 0, COMPRESSION_LZW}, true},
        {"rgba unassociated", {4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA}, false},
        {"grey", {1, PHOTOMETRIC_MINISBLACK}, true},
        {"two pages", {3, PHOTOMETRIC_RGB, 0, COMPRESSION_NONE, 0, 0, RESUNIT_INCH, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size keeps alpha away from zero, which the tolerance below divides by: the lowest is
        // at (6, 4), 255 - (186 + 28) = 41. A larger image could reach 0.
        Bytes px = testPixels(7, 5, c.opaque);
        if (c.options.photometric == PHOTOMETRIC_MINISBLACK) {
            for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = px[i];
        }
        const Decoded d = decode(encodeTiff(px, 7, 5, c.options));
        ASSERT_EQ(d.ok, 1);
        ASSERT_EQ(d.width, 7);
        ASSERT_EQ(d.height, 5);
        for (size_t i = 0; i < px.size(); i += 4) {
            // libtiff premultiplies alpha on the way out; un-premultiplying
            // cannot recover more than about 255 / alpha levels per step.
            const int tol = px[i + 3] == 255 ? 0 : 255 / px[i + 3] + 1;
            // Opaque pixels must match exactly. An alpha of 224 allows 255 / 224 + 1 = 2 levels,
            // and the lowest, 41, allows 7.
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(d.rgba[i + ch], px[i + ch], tol) << i / 4 << "/" << ch;
            EXPECT_EQ(d.rgba[i + 3], px[i + 3]);
        }
    }
}

TEST(ImageDecodeWebP, LosslessRoundTripIsExactAndLossyIsClose) {
    // Pixel (8, 1) is fully transparent: "exact" keeps its colour too.
    const Bytes px = testPixels(9, 6, false);
    WebPConfig config;
    ASSERT_TRUE(WebPConfigInit(&config));
    config.lossless = 1;
    // Without this the encoder may change the colour of fully transparent pixels to save space,
    // and the exact comparison below would fail.
    config.exact = 1;
    WebPPicture picture;
    ASSERT_TRUE(WebPPictureInit(&picture));
    // Must be set before the import, which otherwise converts the pixels to YUV and loses
    // exactness before the encoder even starts.
    picture.use_argb = 1;
    picture.width = 9;
    picture.height = 6;
    ASSERT_TRUE(WebPPictureImportRGBA(&picture, px.data(), 9 * 4));
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    ASSERT_TRUE(WebPEncode(&config, &picture));
    WebPPictureFree(&picture);
    // Copied before the writer is cleared, since clearing frees its memory.
    Bytes lossless(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    Decoded d = decode(lossless);
    ASSERT_EQ(d.ok, 1);
    EXPECT_EQ(d.width, 9);
    EXPECT_EQ(d.height, 6);
    EXPECT_EQ(d.rgba, px);
    EXPECT_EQ(d.dpiX, 96.0);

    const Bytes flat(16 * 16 * 4, 0);
    Bytes grey = flat;
    for (size_t i = 0; i < grey.size(); i += 4) grey[i] = grey[i + 1] = grey[i + 2] = 120, grey[i + 3] = 255;
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeRGBA(grey.data(), 16, 16, 16 * 4, 90, &out);
    // The encoder returns a size of 0 on failure, in which case there would be nothing to copy.
    ASSERT_GT(n, 0u);
    Bytes lossy(out, out + n);
    WebPFree(out);
    d = decode(lossy);
    ASSERT_EQ(d.ok, 1);
    for (size_t i = 0; i < d.rgba.size(); i += 4) {
        EXPECT_NEAR(d.rgba[i], 120, 4);
        EXPECT_EQ(d.rgba[i + 3], 255);
    }
}

TEST(ImageDecodeBmp, EveryDepthAndLayout) {
    // Two rows of three pixels; expected RGBA top row first.
    const Bytes expect3 = rgbaOf({0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x102030FF, 0xFFFFFFFF, 0x000000FF});
    // Packed pixels start at the high bits: the 4-bit row 0x01, 0x20 holds indices 0, 1, 2 and a
    // spare half byte, and 0b10100000 holds 1, 0, 1. The 16-bit bytes 0x00, 0x7C are 0x7C00, five
    // full red bits, which must widen to 255 and not 248.
    struct Case {
        const char* name;
        BmpSpec spec;
        Bytes expected;
    } cases[] = {
        {"24-bit bottom-up", {40, 3, 2, 24, 0, {}, {}, 0, {{0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0},
                                                             {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}}},
         expect3},
        {"24-bit top-down", {40, 3, -2, 24, 0, {}, {}, 0, {{0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0},
                                                             {0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0}}},
         expect3},
        {"core header 24-bit", {12, 3, 2, 24, 0, {}, {}, 0, {{0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0, 0},
                                                               {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0}}},
         expect3},
        {"8-bit palette", {40, 3, -2, 8, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0},
                           0, {{0, 1, 2}, {3, 4, 5}}},
         expect3},
        {"4-bit palette", {40, 3, -2, 4, 0, {}, {0xFF0000, 0x00FF00, 0x0000FF, 0x102030, 0xFFFFFF, 0},
                           0, {{0x01, 0x20}, {0x34, 0x50}}},
         expect3},
        {"1-bit palette", {40, 3, -2, 1, 0, {}, {0x000000, 0xFFFFFF}, 0, {{0b10100000}, {0b01000000}}},
         rgbaOf({0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF, 0x000000FF})},
        {"16-bit 5-5-5", {40, 2, -1, 16, 0, {}, {}, 0, {{0x00, 0x7C, 0x1F, 0x00}}},
         rgbaOf({0xFF0000FF, 0x0000FFFF})},
        {"16-bit 5-6-5 bit fields", {40, 2, -1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, 0, {{0xE0, 0x07, 0x1F, 0x00}}},
         rgbaOf({0x00FF00FF, 0x0000FFFF})},
        {"32-bit plain ignores the top byte", {40, 2, -1, 32, 0, {}, {}, 0, {{3, 2, 1, 0, 6, 5, 4, 77}}},
         rgbaOf({0x010203FF, 0x040506FF})},
        {"32-bit bit fields with alpha (v5 header)",
         {124, 2, -1, 32, 3, {}, {}, 0, {{3, 2, 1, 0x80, 6, 5, 4, 0}}},
         rgbaOf({0x01020380, 0x04050600})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = buildBmp(c.spec);
        // With these masks the bytes 3, 2, 1, 0x80 read as 0x80010203, giving red 1, green 2, blue
        // 3 and alpha 0x80. The spec leaves masks empty, so the header is filled in here.
        if (c.spec.headerSize == 124) {
            // Masks live inside the version 5 header: red, green, blue, alpha.
            put32(file, 14 + 40, 0x00FF0000);
            put32(file, 14 + 44, 0x0000FF00);
            put32(file, 14 + 48, 0x000000FF);
            put32(file, 14 + 52, 0xFF000000);
        }
        const Decoded d = decode(file);
        ASSERT_EQ(d.ok, 1);
        EXPECT_EQ(d.width, c.spec.width);
        // The sign of the height gives the row order and is not part of the reported size.
        EXPECT_EQ(d.height, std::abs(c.spec.height));
        EXPECT_EQ(d.rgba, c.expected);
    }
}

TEST(ImageDecodeBmp, RefusesRunLengthAndMalformedHeaders) {
    const BmpSpec good{40, 2, 2, 24, 0, {}, {}, 0, {Bytes(6), Bytes(6)}};
    // Shows that the unchanged file decodes, so the refusals below come from the one field that
    // each case alters.
    ASSERT_EQ(decode(buildBmp(good)).ok, 1);
    // at is a byte position in the 70-byte file: 10 pixel offset, 14 header size, 18 width, 22
    // height, 26 planes, 28 depth, 30 compression. A 124-byte header would have to end at 138,
    // beyond the file.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int width;  // 2 or 4 bytes
    } cases[] = {
        {"RLE8", 30, 1, 4},
        {"RLE4", 30, 2, 4},
        {"embedded JPEG", 30, 4, 4},
        {"bit fields on 24-bit", 30, 3, 4},
        {"unknown header size", 14, 41, 4},
        {"header past the end", 14, 124, 4},
        {"two planes", 26, 2, 2},
        {"zero width", 18, 0, 4},
        {"zero height", 22, 0, 4},
        {"negative width", 18, 0xFFFFFFFE, 4},
        {"bad depth", 28, 7, 2},
        {"pixel data past the end", 10, 0xFFFFFF00, 4},
        {"rows longer than the file", 18, 1000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = buildBmp(good);
        // Planes and depth are neighbouring 2-byte fields, so a 4-byte write to the first would
        // overwrite the second and the case would test two changes at once.
        if (c.width == 2) put16(file, c.at, c.value);
        else put32(file, c.at, c.value);
        EXPECT_EQ(decode(file).ok, 0);
    }
}

// ----- Resolutions ------------------------------------------------------------

TEST(ImageDecodeResolution, ReadFromEachFormatDefaulting96) {
    const Bytes px = testPixels(2, 2, true);
    struct Case {
        const char* name;
        Bytes file;
        double dpiX, dpiY;
    };
    std::vector<Case> cases;
    cases.push_back({"png without pHYs", encodePng(px, 2, 2, {PNG_COLOR_TYPE_RGBA, 8}), 96, 96});
    // 3780 pixels per metre × 0.0254 = 96.012 per inch, and the doubled vertical value gives
    // 192.024.
    cases.push_back({"png pHYs metres", encodePng(px, 2, 2, {PNG_COLOR_TYPE_RGBA, 8, false, 3780}), 96.012, 192.024});
    cases.push_back({"png pHYs aspect only", encodePng(px, 2, 2, {PNG_COLOR_TYPE_RGBA, 8, false, 3780, 0}), 96, 96});
    // The picture is plain black, as the cases that use it look at nothing but the density.
    const uint8_t colors[4][4] = {};
    const Bytes samples = quadrantSamples(colors, 3);
    cases.push_back({"jpeg aspect only", encodeJpeg(samples, 16, 16, {JCS_RGB, 3, 0, 1, 1}), 96, 96});
    cases.push_back({"jpeg dots per inch", encodeJpeg(samples, 16, 16, {JCS_RGB, 3, 1, 300, 150}), 300, 150});
    // Centimetres convert by 2.54: 100 becomes 254 and 50 becomes 127.
    cases.push_back({"jpeg dots per cm", encodeJpeg(samples, 16, 16, {JCS_RGB, 3, 2, 100, 50}), 254, 127});
    cases.push_back({"tiff none", encodeTiff(px, 2, 2, {3, PHOTOMETRIC_RGB}), 96, 96});
    cases.push_back({"tiff inch", encodeTiff(px, 2, 2, {3, PHOTOMETRIC_RGB, 0, 1, 300, 72, RESUNIT_INCH}), 300, 72});
    cases.push_back(
        {"tiff cm", encodeTiff(px, 2, 2, {3, PHOTOMETRIC_RGB, 0, 1, 100, 40, RESUNIT_CENTIMETER}), 254, 101.6});
    // 300 without a unit is no usable resolution, so the default of 96 is expected in place of the
    // stored number.
    cases.push_back({"tiff no unit", encodeTiff(px, 2, 2, {3, PHOTOMETRIC_RGB, 0, 1, 300, 300, RESUNIT_NONE}), 96, 96});
    cases.push_back({"bmp zero", buildBmp({40, 1, 1, 24, 0, {}, {}, 0, {Bytes(3)}}), 96, 96});
    // 11811 × 0.0254 = 299.9994, so the value must come through without being rounded to 300.
    cases.push_back({"bmp 11811 ppm", buildBmp({40, 1, 1, 24, 0, {}, {}, 11811, {Bytes(3)}}), 299.9994, 299.9994});
    cases.push_back({"bmp negative", buildBmp({40, 1, 1, 24, 0, {}, {}, -5, {Bytes(3)}}), 96, 96});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.file);
        ASSERT_EQ(d.ok, 1);
        EXPECT_NEAR(d.dpiX, c.dpiX, 1e-3);
        EXPECT_NEAR(d.dpiY, c.dpiY, 1e-3);
    }
}

// ----- The pixel limit --------------------------------------------------------

// One-bit grey, all black: small files at any size.
Bytes blackPng(uint32_t w, uint32_t h) {
    PngOptions o{PNG_COLOR_TYPE_GRAY, 1};
    // Eight pixels per byte, rounded up: 8000 pixels take 1000 bytes and 8001 take 1001.
    const size_t rowBytes = (w + 7) / 8;
    const Bytes rows(rowBytes * h, 0);
    Bytes out;
    EXPECT_TRUE(writePngRows(&out, w, h, &o, &rows, rowBytes, nullptr, 0, nullptr, 0));
    return out;
}

TEST(ImageDecodeLimit, SixtyFourMegapixelsDecodeOneRowMoreDoesNot) {
    const Bytes file = blackPng(8000, 8000);
    uint8_t* px = nullptr;
    int32_t w = 0, h = 0;
    double dx = 0, dy = 0;
    // Called directly, because going through decode would hold a second copy of the 256,000,000
    // result bytes.
    ASSERT_EQ(qvImageLoadMemory(file.data(), static_cast<int64_t>(file.size()), &px, &w, &h, &dx, &dy), 1);
    EXPECT_EQ(w, 8000);
    EXPECT_EQ(h, 8000);
    // The last byte of the buffer is the alpha of the last pixel, so reading it shows that the
    // buffer has its full length and was filled to the end.
    EXPECT_EQ(px[size_t{8000} * 8000 * 4 - 1], 255);
    qvFree(px);
    // A complete, valid file: only the limit can refuse it.
    EXPECT_EQ(decode(blackPng(8001, 8000)).ok, 0);
    // One pixel over 64,000,000 in a single row, which shows that the limit is on the product and
    // not on the height.
    EXPECT_EQ(decode(blackPng(64000001, 1)).ok, 0);
}

// Headers claiming 8001 × 8000 with hardly any data behind them: each decoder
// must refuse them from the header, before it allocates the image.
TEST(ImageDecodeLimit, OversizedHeadersOfEveryFormatAreRefused) {
    std::vector<std::pair<const char*, Bytes>> cases;
    {
        BmpSpec s{40, 8001, 8000, 1, 0, {}, {0, 0xFFFFFF}, 0, {}};
        Bytes f = buildBmp(s);
        // The spec has no rows, so the pixel data is added here: (8001 + 31) / 32 = 251 words,
        // 1004 bytes a row. With the file complete, a refusal can't be put down to missing data.
        f.resize(f.size() + ((8001 + 31) / 32) * 4 * 8000, 0);  // all the pixel rows
        cases.emplace_back("bmp", f);
    }
    {
        // SOI, DQT, SOF0 for 8001 × 8000 × 3, SOS with two bytes of data.
        Bytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
        // Fills the 64 table entries with ones. The segment length of 67 counts its own 2 bytes,
        // the table number and these 64.
        f.resize(f.size() + 64, 1);
        // The frame header gives height before width: 0x1F40 is 8000 and 0x1F41 is 8001. Its
        // length is 8 + 3 × 3 = 17.
        const Bytes sof = {0xFF, 0xC0, 0, 17, 8, 0x1F, 0x40, 0x1F, 0x41, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
        f.insert(f.end(), sof.begin(), sof.end());
        const Bytes rest = {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9};
        f.insert(f.end(), rest.begin(), rest.end());
        cases.emplace_back("jpeg", f);
    }
    {
        const std::vector<GifColorType> colors = {{0, 0, 0}, {255, 255, 255}};
        // The frame is a single pixel, so the size of the screen alone has to trigger the refusal.
        cases.emplace_back("gif screen", encodeGif(8001, 8000, colors, {{0, 0, 1, 1, false, {1}, -1}}));
    }
    {
        // VP8L: signature 0x2F, then 14-bit width − 1 and height − 1.
        const uint32_t bits = (8001u - 1) | ((8000u - 1) << 14);
        Bytes f = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 16, 0, 0, 0, 0x2F,
                   static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                   static_cast<uint8_t>(bits >> 24)};
        // 36 bytes are the 12-byte RIFF header, the 8-byte chunk header and the 16 bytes the chunk
        // declares. The RIFF size leaves out the first 8, which gives 28.
        f.resize(36, 0);
        put32(f, 4, static_cast<uint32_t>(f.size() - 8));
        cases.emplace_back("webp", f);
    }
    {
        const std::string path = tempPath("big.tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 8001);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 8000);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        // The whole image is one strip of black rows, 1001 bytes each before packing, so the file
        // stays small although it is complete.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8000);
        const Bytes row((8001 + 7) / 8, 0);
        for (uint32_t y = 0; y < 8000; ++y) TIFFWriteScanline(tif, const_cast<uint8_t*>(row.data()), y, 0);
        TIFFClose(tif);
        cases.emplace_back("tiff", readWhole(path));
        std::remove(path.c_str());
    }
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        uint8_t* px = nullptr;
        // -7 is a value no decoder would produce, so finding it afterwards proves that the call
        // did not write there.
        int32_t w = -7, h = -7;
        double dx = -7, dy = -7;
        EXPECT_EQ(qvImageLoadMemory(file.data(), static_cast<int64_t>(file.size()), &px, &w, &h, &dx, &dy), 0);
        // Failure leaves the outputs alone.
        EXPECT_EQ(px, nullptr);
        EXPECT_EQ(w, -7);
        EXPECT_EQ(dx, -7);
    }
}

// ----- Damaged files ------------------------------------------------------------

std::vector<std::pair<const char*, Bytes>> sampleFiles() {
    // Noisy pixels, so the compressed data fills most of each file.
    Bytes px(32 * 32 * 4);
    uint32_t seed = 12345;
    for (auto& b : px) {
        // A fixed seed gives the same bytes in each run, so a failure can be repeated. The
        // unsigned arithmetic wraps by definition, and the byte is taken from bits 16 to 23
        // because the lowest bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    Bytes rgb;
    for (size_t i = 0; i < px.size(); i += 4) rgb.insert(rgb.end(), {px[i], px[i + 1], px[i + 2]});
    std::vector<std::pair<const char*, Bytes>> files;
    // The PNG must stay first in the list: a later test takes it by index 0.
    files.emplace_back("png", encodePng(px, 32, 32, {PNG_COLOR_TYPE_RGBA, 8}));
    files.emplace_back("jpeg", encodeJpeg(rgb, 32, 32, {JCS_RGB, 3}));
    std::vector<GifColorType> colors(256);
    // With 256 colours any byte is a valid index, so the noise can be used directly as the GIF's
    // pixels.
    for (int i = 0; i < 256; ++i) colors[i] = {static_cast<GifByteType>(i), 0, 0};
    GifFrame frame{0, 0, 32, 32, false, {}, -1};
    for (size_t i = 0; i < px.size(); i += 4) frame.indices.push_back(px[i]);
    files.emplace_back("gif", encodeGif(32, 32, colors, {frame}));
    files.emplace_back("tiff", encodeTiff(px, 32, 32, {4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA}));
    uint8_t* out = nullptr;
    const size_t n = WebPEncodeRGBA(px.data(), 32, 32, 32 * 4, 80, &out);
    files.emplace_back("webp", Bytes(out, out + n));
    WebPFree(out);
    BmpSpec bmp{40, 32, 32, 24, 0, {}, {}, 0, {}};
    // 32 pixels of 3 bytes make 96, already a multiple of 4. The rows go in without swapping
    // channels or order, which is harmless as the damage tests never compare colours.
    for (int y = 0; y < 32; ++y) bmp.rows.emplace_back(rgb.begin() + y * 96, rgb.begin() + (y + 1) * 96);
    files.emplace_back("bmp", buildBmp(bmp));
    return files;
}

TEST(ImageDecodeDamage, TruncatedFilesOfEveryFormatFail) {
    for (const auto& [name, file] : sampleFiles()) {
        SCOPED_TRACE(name);
        // Rules out a sample that fails before it has been cut.
        ASSERT_EQ(decode(file).ok, 1);
        for (double fraction : {0.1, 0.5, 0.9}) {
            Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() * fraction));
            EXPECT_EQ(decode(cut).ok, 0) << "kept " << fraction;
        }
        for (size_t keep : {size_t{0}, size_t{1}, size_t{2}, size_t{8}, size_t{20}}) {
            // The shortest cuts end inside or just after the file signatures, and a keep of 0
            // passes an empty vector. The minimum guards against reading past a sample shorter
            // than keep.
            Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min(keep, file.size())));
            EXPECT_EQ(decode(cut).ok, 0) << "kept " << keep << " bytes";
        }
    }
}

// Every damaged byte either fails or gives an image within the limit; the
// decoders never read or write outside their buffers (run under the
// sanitisers in the fuzz build).
TEST(ImageDecodeDamage, CorruptedBytesFailCleanly) {
    for (const auto& [name, file] : sampleFiles()) {
        SCOPED_TRACE(name);
        // Each third byte is set to 0x00 and then to 0xFF in a fresh copy, so damage never
        // accumulates. Where the byte already had that value, the file is intact and decodes as
        // usual.
        for (size_t at = 0; at < file.size(); at += 3) {
            for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
                Bytes bad = file;
                bad[at] = value;
                const Decoded d = decode(bad);
                if (d.ok) {
                    EXPECT_GT(d.width, 0);
                    EXPECT_GT(d.height, 0);
                    // The product is taken in 64 bits, as a damaged header could claim sides whose
                    // 32-bit product overflows and looks small.
                    EXPECT_LE(int64_t{d.width} * d.height, QV_IMAGE_MAX_PIXELS);
                }
            }
        }
    }
}

TEST(ImageDecodeDamage, DamageThatIsAlwaysDetected) {
    const auto files = sampleFiles();
    Bytes png = files[0].second;
    // The signature is 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the next chunk starts at
    // 33; no pHYs chunk comes between. Ten bytes on lies past its length and type, in the
    // compressed data.
    png[33 + 10] ^= 0x40;  // inside the first IDAT: its CRC no longer matches
    EXPECT_EQ(decode(png).ok, 0);

    const std::vector<GifColorType> colors = {{0, 0, 0}, {255, 255, 255}};
    Bytes gif = encodeGif(2, 2, colors, {{0, 0, 2, 2, false, {0, 1, 1, 0}, -1}});
    // Byte 10 follows the 6-byte signature and the two 2-byte screen sizes, and its top bit says
    // that a global colour table is present.
    gif[10] &= 0x7F;  // no global colour table, and the frame has none either
    EXPECT_EQ(decode(gif).ok, 0);
}

// ----- Entry points -------------------------------------------------------------

TEST(ImageDecodeEntry, RefusesNullsEmptyInputAndUnknownFormats) {
    // A valid file, so that the refusals below are due to the bad argument alone.
    const Bytes png = encodePng(testPixels(2, 2, true), 2, 2, {PNG_COLOR_TYPE_RGBA, 8});
    uint8_t* px = nullptr;
    int32_t w = 0, h = 0;
    double dx = 0, dy = 0;
    EXPECT_EQ(qvImageLoadMemory(nullptr, 10, &px, &w, &h, &dx, &dy), 0);
    EXPECT_EQ(qvImageLoadMemory(png.data(), 0, &px, &w, &h, &dx, &dy), 0);
    EXPECT_EQ(qvImageLoadMemory(png.data(), -1, &px, &w, &h, &dx, &dy), 0);
    EXPECT_EQ(qvImageLoadMemory(png.data(), static_cast<int64_t>(png.size()), nullptr, &w, &h, &dx, &dy), 0);
    EXPECT_EQ(qvImageLoadMemory(png.data(), static_cast<int64_t>(png.size()), &px, &w, &h, &dx, nullptr), 0);
    const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    EXPECT_EQ(decode(text).ok, 0);
    EXPECT_EQ(qvImageLoadFile(nullptr, &px, &w, &h, &dx, &dy), 0);
    EXPECT_EQ(qvImageLoadFile(u"", &px, &w, &h, &dx, &dy), 0);
    // Passes if it simply returns: releasing a null pointer has to do nothing.
    qvFree(nullptr);
}

TEST(ImageDecodeEntry, LoadsFilesByUtf16PathIncludingJapaneseNames) {
    const Bytes px = testPixels(3, 2, false);
    const Bytes png = encodePng(px, 3, 2, {PNG_COLOR_TYPE_RGBA, 8});
    const std::string path = tempPath("画像.png");
    {
        // The inner block closes the stream, so the bytes are on disk before the loader opens the
        // file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    const std::u16string path16 = base::utf8ToUtf16(path);
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    double dx = 0, dy = 0;
    ASSERT_EQ(qvImageLoadFile(path16.c_str(), &pixels, &w, &h, &dx, &dy), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // 24 is 3 × 2 pixels of 4 bytes.
    EXPECT_EQ(Bytes(pixels, pixels + 24), px);
    qvFree(pixels);
    std::remove(path.c_str());
    // The path that just worked must now fail, which also shows that the first load read this very
    // file.
    EXPECT_EQ(qvImageLoadFile(path16.c_str(), &pixels, &w, &h, &dx, &dy), 0);  // gone
}

}  // namespace
