#pragma once
// JPEG test files made at run time: synthetic pictures encoded by libjpeg-turbo
// (its cjpeg and jpegtran tools and its library), hand-assembled files for
// bit-level cases, and two independent decodes to compare ours with:
// libjpeg-turbo's own, and the textbook formula (double-precision separable
// IDCT, triangle-filter or replication upsampling, YCbCr conversion, each
// rounded half away from zero) applied to the coefficients libjpeg-turbo's
// entropy decoder reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "VeziDova/codecs/JPEGDecoder.h"
#include "testsupport/ScratchDir.h"
#include "testsupport/StrictTests.h"

namespace jpegtest {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

struct Picture {
    int width = 0;
    int height = 0;
    int components = 0;  // 1, 3 or 4
    Bytes pixels;
};

// Smooth shading, hard edges and grain: every block kind a decoder meets.
inline Picture makePicture(int width, int height, int components, uint32_t seed) {
    Picture p{width, height, components, Bytes(static_cast<size_t>(width) * height * components)};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                double v = 128 + 100 * std::sin(0.05 * (c + 1) * x + 0.03 * y + c);
                if (((x / 13) + (y / 11) + c) % 4 == 0) v = 255 - v;
                v += grain(rng);
                p.pixels[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    return p;
}

inline Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using TempDir = testsupport::ScratchDir;

// The first of libjpeg-turbo's tools the tests need that is not installed, or
// nothing when all are.
inline std::string missingJpegTool() {
    for (const char* tool : {"cjpeg", "djpeg", "jpegtran"}) {
        if (!testsupport::haveProgram(tool)) return tool;
    }
    return {};
}

// Without the tools the fixtures cannot be made.
#define REQUIRE_JPEG_TOOLS()                                          \
    ORV_REQUIRE(::jpegtest::missingJpegTool().empty(),                \
                ::jpegtest::missingJpegTool() + " (libjpeg-turbo-progs) is not installed")

inline void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Encodes the picture (written as PGM or PPM) with cjpeg and the given options.
inline Bytes cjpeg(const TempDir& dir, const Picture& picture, const std::string& options,
                   const std::string& name) {
    const fs::path in = dir.path() / (name + (picture.components == 1 ? ".pgm" : ".ppm"));
    const fs::path out = dir.path() / (name + ".jpg");
    {
        std::ofstream f(in, std::ios::binary);
        f << (picture.components == 1 ? "P5\n" : "P6\n") << picture.width << " " << picture.height << "\n255\n";
        f.write(reinterpret_cast<const char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
    }
    const std::string cmd = "cjpeg " + options + " -outfile '" + out.string() + "' '" + in.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return readFile(out);
}

// Rewrites a JPEG file with jpegtran and the given options (for example
// "-progressive", or "-scans FILE").
inline Bytes jpegtran(const TempDir& dir, const Bytes& file, const std::string& options, const std::string& name) {
    const fs::path in = dir.path() / (name + "-in.jpg");
    const fs::path out = dir.path() / (name + ".jpg");
    writeFile(in, file);
    const std::string cmd = "jpegtran " + options + " -outfile '" + out.string() + "' '" + in.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    return readFile(out);
}

// The scan headers of a file, found by walking its segments and skipping the
// entropy-coded data after each scan.
struct ScanInfo {
    std::vector<int> components;  // identifiers
    int ss = 0, se = 0, ah = 0, al = 0;
};

inline std::vector<ScanInfo> scansOf(const Bytes& f) {
    std::vector<ScanInfo> scans;
    size_t i = 2;
    while (i + 4 <= f.size()) {
        if (f[i] != 0xFF) {
            ++i;
            continue;
        }
        const uint8_t marker = f[i + 1];
        if (marker == 0xD9) break;
        if (marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        const size_t len = (size_t(f[i + 2]) << 8) | f[i + 3];
        if (i + 2 + len > f.size()) break;
        if (marker == 0xDA) {
            const uint8_t* p = &f[i + 4];
            ScanInfo s;
            for (int k = 0; k < p[0]; ++k) s.components.push_back(p[1 + 2 * k]);
            const uint8_t* band = p + 1 + 2 * p[0];
            s.ss = band[0];
            s.se = band[1];
            s.ah = band[2] >> 4;
            s.al = band[2] & 15;
            scans.push_back(s);
            i += 2 + len;
            while (i + 1 < f.size() && !(f[i] == 0xFF && f[i + 1] != 0x00 && (f[i + 1] < 0xD0 || f[i + 1] > 0xD7))) ++i;
            continue;
        }
        i += 2 + len;
    }
    return scans;
}

// The frame header's sampling byte (h << 4 | v) of each component.
inline std::vector<int> samplingOf(const Bytes& f) {
    for (size_t i = 2; i + 10 <= f.size(); ++i) {
        if (f[i] == 0xFF && f[i + 1] >= 0xC0 && f[i + 1] <= 0xC2) {
            std::vector<int> out;
            for (int k = 0; k < f[i + 9] && i + 12 + 3 * k < f.size(); ++k) out.push_back(f[i + 11 + 3 * k]);
            return out;
        }
    }
    return {};
}

// libjpeg reports errors through longjmp.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

inline void onLibjpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

struct EncodeOptions {
    J_COLOR_SPACE inputSpace = JCS_RGB;
    J_COLOR_SPACE fileSpace = JCS_YCbCr;
    bool adobeMarker = false;  // overrides what jpeg_set_colorspace chose
    int quality = 90;
    int restartInMCUs = 0;
};

// Encodes with libjpeg-turbo's library: the only way to get CMYK and YCCK files
// and files with or without the Adobe segment.
inline Bytes encodeWithLibjpeg(const Picture& p, const EncodeOptions& o) {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onLibjpegError;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(p.width);
    cinfo.image_height = static_cast<JDIMENSION>(p.height);
    cinfo.input_components = p.components;
    cinfo.in_color_space = o.inputSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, o.fileSpace);
    cinfo.write_Adobe_marker = o.adobeMarker ? TRUE : FALSE;
    cinfo.restart_interval = static_cast<unsigned>(o.restartInMCUs);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&p.pixels[static_cast<size_t>(cinfo.next_scanline) * p.width * p.components]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes file(out, out + outSize);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return file;
}

// The sample of a component's plane (bw samples a row) at output pixel (x, y).
// Chroma of half the width (with the same or half the height) or of half the
// height: the triangle filter, which takes 3/4 of the nearer coarse sample and
// 1/4 of the next one on that side, per direction, the edge samples being their
// own neighbours; the sum over 16 (or 4) is rounded up at odd output columns
// (rows for half the height only) and down at even ones. Rows of fewer than
// three samples, and every other sampling, repeat the samples.
inline int upsampledSample(const std::vector<uint8_t>& plane, int bw, int width, int height, int h, int v, int hmax,
                           int vmax, int x, int y) {
    const int sw = (width * h + hmax - 1) / hmax, sh = (height * v + vmax - 1) / vmax;
    const bool halfW = 2 * h == hmax && sw > 2, halfH = 2 * v == vmax;
    auto at = [&](int row, int col) { return int(plane[static_cast<size_t>(row) * bw + col]); };
    if (!(halfW && (halfH || v == vmax)) && !(h == hmax && halfH)) return at(y * v / vmax, x * h / hmax);
    const int row = y * v / vmax, col = x * h / hmax;
    const int rowNext = !halfH ? row : y % 2 == 0 ? std::max(row - 1, 0) : std::min(row + 1, sh - 1);
    auto columnSum = [&](int c) { return halfH ? 3 * at(row, c) + at(rowNext, c) : at(row, c); };
    if (!halfW) return (columnSum(col) + (y % 2 == 0 ? 1 : 2)) / 4;
    const int colNext = x % 2 == 0 ? std::max(col - 1, 0) : std::min(col + 1, sw - 1);
    const int sum = 3 * columnSum(col) + columnSum(colNext);
    if (halfH) return (sum + (x % 2 == 0 ? 8 : 7)) / 16;
    return (sum + (x % 2 == 0 ? 1 : 2)) / 4;
}

using JPEGDecoder::DecodedImage;

// libjpeg-turbo's decode, brought to our decoder's conventions: its default
// (triangle-filter) upsampling, three components taken as YCbCr unless an Adobe segment says
// RGB (libjpeg also takes component identifiers R, G, B for RGB), Adobe CMYK
// inverted and YCCK as (R, G, B, 255 − K) (libjpeg gives 255 − R, 255 − G,
// 255 − B, K).
inline std::optional<DecodedImage> decodeWithLibjpeg(const Bytes& file, J_DCT_METHOD method) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onLibjpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool adobe = cinfo.saw_Adobe_marker;
    if (cinfo.num_components == 3) {
        cinfo.jpeg_color_space = adobe && cinfo.Adobe_transform == 0 ? JCS_RGB : JCS_YCbCr;
        cinfo.out_color_space = JCS_RGB;
    }
    cinfo.dct_method = method;
    cinfo.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&cinfo);
    DecodedImage image;
    image.width = cinfo.output_width;
    image.height = cinfo.output_height;
    image.components = cinfo.output_components;
    const size_t stride = static_cast<size_t>(image.width * image.components);
    image.pixels.resize(stride * static_cast<size_t>(image.height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &image.pixels[cinfo.output_scanline * stride];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (image.components == 4 && adobe) {
        for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(255 - b);
    }
    return image;
}

inline uint8_t referenceRound(double v) {
    const double r = std::round(v);  // half away from zero
    return static_cast<uint8_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// The textbook inverse DCT of one block of dequantised coefficients F[v][u]
// (natural order) into samples out[y][x], written as plainly as possible.
inline void textbookIDCT(const double F[8][8], uint8_t out[8][8]) {
    const double pi = 3.141592653589793;
    auto C = [](int u) { return u == 0 ? 0.7071067811865476 : 1.0; };
    double t[8][8];
    for (int v = 0; v < 8; ++v) {
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) s += C(u) * F[v][u] * std::cos((2 * x + 1) * u * pi / 16);
            t[v][x] = s;
        }
    }
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            double f = 0;
            for (int v = 0; v < 8; ++v) f += C(v) * t[v][x] * std::cos((2 * y + 1) * v * pi / 16);
            out[y][x] = referenceRound(f * 0.25 + 128);
        }
    }
}

// The textbook decode, written as plainly as possible, on the quantised
// coefficients that libjpeg-turbo's entropy decoder reads.
inline std::optional<DecodedImage> referenceDecode(const Bytes& file) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onLibjpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return std::nullopt;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&cinfo);

    const int nc = cinfo.num_components;
    const int width = static_cast<int>(cinfo.image_width), height = static_cast<int>(cinfo.image_height);
    int hmax = 1, vmax = 1;
    for (int c = 0; c < nc; ++c) {
        hmax = std::max(hmax, cinfo.comp_info[c].h_samp_factor);
        vmax = std::max(vmax, cinfo.comp_info[c].v_samp_factor);
    }
    const int mcuCols = (width + 8 * hmax - 1) / (8 * hmax);
    const int mcuRows = (height + 8 * vmax - 1) / (8 * vmax);

    std::vector<Bytes> planes(static_cast<size_t>(nc));
    std::vector<int> bw(static_cast<size_t>(nc)), hs(static_cast<size_t>(nc)), vs(static_cast<size_t>(nc));
    for (int c = 0; c < nc; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        hs[c] = comp.h_samp_factor;
        vs[c] = comp.v_samp_factor;
        bw[c] = 8 * hs[c] * mcuCols;
        const int bh = 8 * vs[c] * mcuRows;
        planes[c].assign(static_cast<size_t>(bw[c]) * bh, 0);
        for (int blockRow = 0; blockRow < vs[c] * mcuRows; ++blockRow) {
            JBLOCKARRAY rows = cinfo.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), coefficients[c],
                                                             static_cast<JDIMENSION>(blockRow), 1, FALSE);
            for (int blockCol = 0; blockCol < hs[c] * mcuCols; ++blockCol) {
                const JCOEF* block = rows[0][blockCol];
                double F[8][8];
                for (int i = 0; i < 64; ++i) {
                    F[i / 8][i % 8] = static_cast<double>(int64_t(block[i]) * comp.quant_table->quantval[i]);
                }
                uint8_t samples[8][8];
                textbookIDCT(F, samples);
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        planes[c][static_cast<size_t>(8 * blockRow + y) * bw[c] + 8 * blockCol + x] = samples[y][x];
                    }
                }
            }
        }
    }
    const bool adobe = cinfo.saw_Adobe_marker;
    const int transform = cinfo.Adobe_transform;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);

    DecodedImage image;
    image.width = width;
    image.height = height;
    image.components = nc;
    image.pixels.reserve(static_cast<size_t>(width) * height * nc);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int s[4];
            for (int c = 0; c < nc; ++c) s[c] = upsampledSample(planes[c], bw[c], width, height, hs[c], vs[c], hmax, vmax, x, y);
            auto rgb = [&](int yy, int cb, int cr) {
                image.pixels.push_back(referenceRound(yy + 1.402 * (cr - 128)));
                image.pixels.push_back(referenceRound(yy - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)));
                image.pixels.push_back(referenceRound(yy + 1.772 * (cb - 128)));
            };
            if (nc == 1) {
                image.pixels.push_back(static_cast<uint8_t>(s[0]));
            } else if (nc == 3 && adobe && transform == 0) {
                for (int c = 0; c < 3; ++c) image.pixels.push_back(static_cast<uint8_t>(s[c]));
            } else if (nc == 3) {
                rgb(s[0], s[1], s[2]);
            } else if (adobe && transform == 2) {
                rgb(s[0], s[1], s[2]);
                image.pixels.push_back(static_cast<uint8_t>(255 - s[3]));
            } else {
                for (int c = 0; c < 4; ++c) image.pixels.push_back(static_cast<uint8_t>(adobe ? 255 - s[c] : s[c]));
            }
        }
    }
    return image;
}

inline int maxDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// ---- Hand-assembled files ----

class BitWriter {
public:
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
            if (++used_ == 8) flushByte();
        }
    }
    // Pads the last byte with ones, as encoders do.
    Bytes finish() {
        while (used_ != 0) put(1, 1);
        return std::move(out_);
    }
    void reserve(size_t n) { out_.reserve(n); }

private:
    void flushByte() {
        out_.push_back(current_);
        if (current_ == 0xFF) out_.push_back(0x00);
        current_ = 0;
        used_ = 0;
    }
    Bytes out_;
    uint8_t current_ = 0;
    int used_ = 0;
};

struct FrameComponent {
    int id = 1;
    int h = 1, v = 1;
    int quant = 0;
    int tables = 0x00;  // DC slot << 4 | AC slot
};

inline void appendSegment(Bytes& out, uint8_t marker, const Bytes& payload) {
    out.push_back(0xFF);
    out.push_back(marker);
    const size_t len = payload.size() + 2;
    out.push_back(static_cast<uint8_t>(len >> 8));
    out.push_back(static_cast<uint8_t>(len & 0xFF));
    out.insert(out.end(), payload.begin(), payload.end());
}

inline void appendQuant(Bytes& out, int slot, uint16_t value, bool sixteenBit = false) {
    Bytes p{static_cast<uint8_t>((sixteenBit ? 0x10 : 0x00) | slot)};
    for (int k = 0; k < 64; ++k) {
        if (sixteenBit) p.push_back(static_cast<uint8_t>(value >> 8));
        p.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    appendSegment(out, 0xDB, p);
}

// A table whose codes are assigned canonically from (length, symbol) pairs
// given in code order.
inline void appendHuffman(Bytes& out, int tableClass, int slot, const std::vector<std::pair<int, uint8_t>>& codes) {
    Bytes p{static_cast<uint8_t>((tableClass << 4) | slot)};
    uint8_t counts[16] = {};
    for (const auto& [len, sym] : codes) ++counts[len - 1];
    p.insert(p.end(), counts, counts + 16);
    for (const auto& [len, sym] : codes) p.push_back(sym);
    appendSegment(out, 0xC4, p);
}

inline void appendFrame(Bytes& out, uint8_t marker, int width, int height, const std::vector<FrameComponent>& comps) {
    Bytes p{8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height & 0xFF),
            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width & 0xFF), static_cast<uint8_t>(comps.size())};
    for (const auto& c : comps) {
        p.push_back(static_cast<uint8_t>(c.id));
        p.push_back(static_cast<uint8_t>((c.h << 4) | c.v));
        p.push_back(static_cast<uint8_t>(c.quant));
    }
    appendSegment(out, marker, p);
}

// A scan header; the band fields default to those of a sequential scan.
inline void appendScan(Bytes& out, const std::vector<FrameComponent>& comps, int ss = 0, int se = 63, int ah = 0, int al = 0) {
    Bytes p{static_cast<uint8_t>(comps.size())};
    for (const auto& c : comps) {
        p.push_back(static_cast<uint8_t>(c.id));
        p.push_back(static_cast<uint8_t>(c.tables));
    }
    p.push_back(static_cast<uint8_t>(ss));
    p.push_back(static_cast<uint8_t>(se));
    p.push_back(static_cast<uint8_t>(ah << 4 | al));
    appendSegment(out, 0xDA, p);
}

using HuffCodes = std::vector<std::pair<int, uint8_t>>;

// A complete file with quantisation values of 1 in slot 0, the given DC and AC
// tables in slot 0 (by default: "0" is DC category 0, and "0" is end of block)
// and the given entropy-coded bytes.
inline Bytes handFile(int width, int height, const std::vector<FrameComponent>& comps, const Bytes& entropy,
                      const HuffCodes& dc = {{1, 0}}, const HuffCodes& ac = {{1, 0x00}}, int restartInterval = 0) {
    Bytes f{0xFF, 0xD8};
    appendQuant(f, 0, 1);
    appendFrame(f, 0xC0, width, height, comps);
    appendHuffman(f, 0, 0, dc);
    appendHuffman(f, 1, 0, ac);
    if (restartInterval > 0) {
        appendSegment(f, 0xDD, {static_cast<uint8_t>(restartInterval >> 8), static_cast<uint8_t>(restartInterval & 0xFF)});
    }
    appendScan(f, comps);
    f.insert(f.end(), entropy.begin(), entropy.end());
    f.push_back(0xFF);
    f.push_back(0xD9);
    return f;
}

// One scan of a hand-assembled progressive file.
struct HandScan {
    std::vector<FrameComponent> comps;
    int ss = 0, se = 0, ah = 0, al = 0;
    Bytes entropy;
    Bytes before = {};  // segments placed before the scan header (tables, DRI)
};

struct ProgressiveOptions {
    HuffCodes dc = {{1, 0}};
    HuffCodes ac = {{1, 0x00}};
    uint16_t quant = 1;
    bool eoi = true;
};

// A progressive file: quantisation values of o.quant in slot 0, the given DC
// and AC tables in slot 0, then the scans.
inline Bytes progressiveFile(int width, int height, const std::vector<FrameComponent>& comps,
                             const std::vector<HandScan>& scans, const ProgressiveOptions& o = {}) {
    Bytes f{0xFF, 0xD8};
    appendQuant(f, 0, o.quant);
    appendFrame(f, 0xC2, width, height, comps);
    appendHuffman(f, 0, 0, o.dc);
    appendHuffman(f, 1, 0, o.ac);
    for (const HandScan& s : scans) {
        f.insert(f.end(), s.before.begin(), s.before.end());
        appendScan(f, s.comps, s.ss, s.se, s.ah, s.al);
        f.insert(f.end(), s.entropy.begin(), s.entropy.end());
    }
    if (o.eoi) f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

// Entropy-coded bytes from (value, bit count) pairs, padded with ones.
inline Bytes bits(std::initializer_list<std::pair<uint32_t, int>> fields) {
    BitWriter w;
    for (const auto& [value, count] : fields) w.put(value, count);
    return w.finish();
}

// The sample a block with only a DC coefficient of the given value decodes to.
inline uint8_t flatSample(double dc) {
    const double c0 = 0.7071067811865476;
    return referenceRound((dc * c0) * c0 * 0.25 + 128);
}

}  // namespace jpegtest
