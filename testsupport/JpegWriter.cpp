/*
 * Compresses packed 8-bit RGB rows into a JPEG in memory with libjpeg. Both entry points end in
 * the same encoder, which takes explicit luma sampling factors.
 */
#include "testsupport/JpegWriter.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace testsupport {

std::vector<uint8_t> jpegFromRgb(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                                 bool progressive, bool fullChroma) {
    // Factors 2, 2 store chroma at half the width and height; 1, 1 keep it at full size.
    return fullChroma ? jpegFromRgbSampled(rgb, width, height, 1, 1, quality, progressive)
                      : jpegFromRgbSampled(rgb, width, height, 2, 2, quality, progressive);
}

std::vector<uint8_t> jpegFromRgbSampled(const std::vector<uint8_t>& rgb, int width, int height, int lumaH, int lumaV,
                                        int quality, bool progressive) {
    // Three bytes per pixel are needed, so 2 × 2 takes at least 12; surplus bytes are ignored. The
    // product is formed in size_t to avoid int overflow.
    if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 3)
        return {};
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    // Runs after jpeg_set_defaults, which would overwrite these factors, and before
    // jpeg_start_compress, which uses them.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = c == 0 ? lumaH : 1;
        cinfo.comp_info[c].v_samp_factor = c == 0 ? lumaV : 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, though the compressor only reads the row. Each write
        // advances next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(width) * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // Copied only after jpeg_finish_compress, which flushes the last bytes and sets size.
    // Destroying cinfo does not release the malloc'd buffer, hence the separate free.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

}  // namespace testsupport
