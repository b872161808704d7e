/*
 * Decodes the CCITT fax, JBIG2 and JPEG 2000 data of PDF images from memory through libtiff,
 * jbig2dec and OpenJPEG. Fax data is wrapped in a small TIFF file built here; JBIG2 data is first
 * walked segment by segment and, where needed, rewritten for the decoder; JPEG 2000 data is read
 * through stream callbacks. The decoders return nothing on failure, and their size checks work
 * against the caller's pixel limit. Bilevel results are packed rows of one bit a pixel, which
 * fitBilevel then brings to the size wanted. Library messages go to handlers that drop them.
 */
#include "VeziDova/import/pdf/PDFImageCodecs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

extern "C" {
#include <jbig2.h>
#include <openjpeg.h>
#include <tiffio.h>
}

namespace OrvPDFImageCodecs {

namespace {

// ----- CCITT fax through libtiff --------------------------------------------------------------------

// A TIFF file of one strip held in memory, read through libtiff's client
// procedures.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // May lie past the end after a seek; memoryRead then returns 0 bytes.
    uint64_t position = 0;
};

tsize_t memoryRead(thandle_t handle, tdata_t buffer, tsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->position >= file->bytes.size()) return 0;
    const uint64_t n = std::min<uint64_t>(uint64_t(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, size_t(n));
    file->position += n;
    return tsize_t(n);
}

// The file is opened for reading, so nothing is ever taken here.
tsize_t memoryWrite(thandle_t, tdata_t, tsize_t) { return 0; }

toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    if (whence == SEEK_END) base = file->bytes.size();
    // A backward step comes as a wrapped offset; unsigned sums undo it.
    file->position = base + offset;
    return file->position;
}

// Nothing to release: the bytes belong to the MemoryFile of decodeCCITTFax.
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Zero says that no mapping is available, so libtiff reads through memoryRead.
int memoryMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void memoryUnmap(thandle_t, tdata_t, toff_t) {}
// Returning 1 marks the message as handled, which keeps libtiff from passing it on to its global
// handlers.
int quietTIFF(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void putLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putLE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

// Whether the data begins with an end-of-line code (eleven or more zero bits
// and a one), the mark of Group 3 data that libtiff's Group 3 decoder reads;
// Group 3 data without it is read as the modified Huffman of TIFF's
// CCITT RLE scheme.
bool beginsWithEOL(std::span<const uint8_t> data) {
    int zeros = 0;
    for (size_t k = 0; k < std::min<size_t>(data.size(), 16); ++k) {
        for (int b = 7; b >= 0; --b) {
            if ((data[k] >> b) & 1) return zeros >= 11;
            ++zeros;
        }
    }
    return false;
}

// ----- JBIG2 through jbig2dec -----------------------------------------------------------------------

// jbig2dec's allocations counted against a byte bound, so that a page
// header of 2^32 × 2^32 pixels ends the decoding instead of the process.
struct BoundedAllocator {
    // Must stay the first member: jbig2dec hands back a pointer to it, which the callbacks cast to
    // the whole BoundedAllocator.
    Jbig2Allocator procs;
    uint64_t used = 0;
    uint64_t limit = 0;
};

// Room in front of each block for its size. A full maximal alignment is used so that the address
// given to jbig2dec stays aligned for any type.
constexpr size_t kHeader = alignof(std::max_align_t);

void* boundedAlloc(Jbig2Allocator* a, size_t size) {
    auto* self = reinterpret_cast<BoundedAllocator*>(a);
    // Compares with what is left rather than adding to used, so a huge size cannot wrap around.
    // The second test does the same for the header added below.
    if (size > self->limit - std::min(self->used, self->limit) || size > SIZE_MAX - kHeader) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(size + kHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    self->used += size;
    return block + kHeader;
}

// Reads the size stored before the block and gives it back to the bound, so the limit applies to
// memory in use and not to the sum of all requests.
void boundedFree(Jbig2Allocator* a, void* p) {
    if (!p) return;
    auto* self = reinterpret_cast<BoundedAllocator*>(a);
    uint8_t* block = static_cast<uint8_t*>(p) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    self->used -= std::min<uint64_t>(size, self->used);
    std::free(block);
}

void* boundedRealloc(Jbig2Allocator* a, void* p, size_t size) {
    if (!p) return boundedAlloc(a, size);
    uint8_t* block = static_cast<uint8_t*>(p) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    // Old and new block are both counted until the copy is done, so growing needs room for the two
    // together. On failure the old block stays valid, as with realloc.
    void* fresh = boundedAlloc(a, size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, std::min(old, size));
    boundedFree(a, p);
    return fresh;
}

void quietJBIG2(void*, const char*, Jbig2Severity, uint32_t) {}

// ----- JPEG 2000 through OpenJPEG -------------------------------------------------------------------

struct MemoryStream {
    std::span<const uint8_t> data;
    uint64_t position = 0;
};

OPJ_SIZE_T jpxRead(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    // OpenJPEG takes this value as the end of the stream; 0 would not tell it so.
    if (s->position >= s->data.size()) return OPJ_SIZE_T(-1);
    const uint64_t n = std::min<uint64_t>(size, s->data.size() - s->position);
    std::memcpy(buffer, s->data.data() + s->position, size_t(n));
    s->position += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T jpxSkip(OPJ_OFF_T n, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const int64_t size = int64_t(s->data.size()), at = int64_t(s->position);
    // The target is held within the data, and a step longer than the data is not added at all, so
    // the sum cannot overflow. At 90 of 100 bytes, a skip of 20 moves 10 and reports 10.
    const int64_t target = std::clamp<int64_t>(n > size ? size + 1 : at + n, 0, size);
    s->position = uint64_t(target);
    return target - at;
}

OPJ_BOOL jpxSeek(OPJ_OFF_T to, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    // The position just past the last byte is allowed; reading there reports the end.
    if (to < 0 || uint64_t(to) > s->data.size()) return OPJ_FALSE;
    s->position = uint64_t(to);
    return OPJ_TRUE;
}

void quietJPX(const char*, void*) {}

// Brings a component's value to a byte. Signed values are first shifted up by half their range, so
// -128 of 8 bits becomes 0. Then the range is stretched with rounding: 8 of 4 bits gives (8 × 255
// + 7) / 15 = 136. Raw samples keep their number and are just clamped to 0 to 255, which matters
// where they are not intensities, such as palette indices.
uint8_t scaledSample(int32_t value, const opj_image_comp_t& comp, bool raw) {
    int64_t v = value;
    const uint32_t prec = std::clamp<uint32_t>(comp.prec, 1, 31);
    if (comp.sgnd) v += int64_t{1} << (prec - 1);
    if (raw) return uint8_t(std::clamp<int64_t>(v, 0, 255));
    const int64_t top = (int64_t{1} << prec) - 1;
    v = std::clamp<int64_t>(v, 0, top);
    return uint8_t((v * 255 + top / 2) / top);
}

uint8_t clampByte(double v) { return uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

}  // namespace

std::optional<Bilevel> decodeCCITTFax(std::span<const uint8_t> data, const CCITTParams& params, int64_t heightHint,
                                      uint64_t maxPixels) {
    const int64_t columns = params.columns;
    // The row count of the parameters comes first; the hint stands in when they give none.
    const int64_t rows = params.rows > 0 ? params.rows : heightHint;
    // With both sides at most 2^24, the product below stays far within 64 bits.
    if (columns < 1 || rows < 1 || columns > (int64_t{1} << 24) || rows > (int64_t{1} << 24)) return std::nullopt;
    // TIFF offsets and lengths have 32 bits; the margin leaves room for the header and directory
    // in front of the data.
    if (uint64_t(columns) * uint64_t(rows) > maxPixels || data.empty() || data.size() > UINT32_MAX - 4096)
        return std::nullopt;

    // A negative K is Group 4, 0 is one-dimensional coding and a positive K is mixed one- and
    // two-dimensional Group 3.
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint32_t t4Options = 0;
    if (params.k == 0) {
        compression = beginsWithEOL(data) ? COMPRESSION_CCITTFAX3 : COMPRESSION_CCITTRLE;
    } else if (params.k > 0) {
        compression = COMPRESSION_CCITTFAX3;
        t4Options = GROUP3OPT_2DENCODING;
    }
    // In Group 3 data the alignment comes from fill bits before the end-of-line codes, which has
    // its own option bit.
    if (compression == COMPRESSION_CCITTFAX3 && params.encodedByteAlign) t4Options |= GROUP3OPT_FILLBITS;

    // Header, one directory, then the strip.
    MemoryFile file;
    const bool g3 = compression == COMPRESSION_CCITTFAX3, g4 = compression == COMPRESSION_CCITTFAX4;
    const uint16_t entries = uint16_t(9 + (g3 || g4 ? 1 : 0));
    // Eight bytes of header, two for the entry count, twelve for each entry and four for the next
    // directory's offset. With ten entries the strip starts at 8 + 2 + 120 + 4 = 134.
    const uint32_t dataOffset = 8 + 2 + uint32_t(entries) * 12 + 4;
    file.bytes.reserve(dataOffset + data.size());
    // Little-endian byte order and TIFF's magic number; the directory follows at offset 8.
    file.bytes.insert(file.bytes.end(), {'I', 'I', 42, 0});
    putLE32(file.bytes, 8);
    putLE16(file.bytes, entries);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        putLE16(file.bytes, tag);
        putLE16(file.bytes, type);
        putLE32(file.bytes, 1);
        // A short value sits in the first two bytes of the four-byte value field, and the rest is
        // padding.
        if (type == TIFF_SHORT) {
            putLE16(file.bytes, uint16_t(value));
            putLE16(file.bytes, 0);
        } else {
            putLE32(file.bytes, value);
        }
    };
    // TIFF wants the entries in ascending order of tag, and their number must equal the count
    // written above. A new entry has to respect both, and entries has to change with it.
    entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, uint32_t(columns));
    entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, uint32_t(rows));
    entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1);
    entry(TIFFTAG_COMPRESSION, TIFF_SHORT, compression);
    entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, PHOTOMETRIC_MINISWHITE);
    entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, dataOffset);
    entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
    entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, uint32_t(rows));
    entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, uint32_t(data.size()));
    if (g3) entry(TIFFTAG_GROUP3OPTIONS, TIFF_LONG, t4Options);
    if (g4) entry(TIFFTAG_GROUP4OPTIONS, TIFF_LONG, 0);
    // No further directory follows.
    putLE32(file.bytes, 0);
    file.bytes.insert(file.bytes.end(), data.begin(), data.end());

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return std::nullopt;
    // The handlers belong to this one open file, so libtiff's process-wide handlers are left alone
    // for other users.
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietTIFF, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietTIFF, nullptr);
    // The handle points to the local file, which must outlive tif; every path after a successful
    // open therefore closes it before returning.
    TIFF* tif = TIFFClientOpenExt("ccitt", "rm", &file, memoryRead, memoryWrite, memorySeek, memoryClose, memorySize,
                                  memoryMap, memoryUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif) return std::nullopt;
    int mode = FAXMODE_CLASSIC;
    if (compression == COMPRESSION_CCITTRLE) mode = FAXMODE_NORTC | FAXMODE_NOEOL;
    if (params.encodedByteAlign) mode |= FAXMODE_BYTEALIGN;
    // Replaces the mode libtiff chose itself. For the RLE scheme that default includes byte
    // alignment, which here applies just when the parameters ask for it.
    TIFFSetField(tif, TIFFTAG_FAXMODE, mode);

    Bilevel out;
    out.width = columns;
    out.height = rows;
    const size_t size = size_t(out.rowBytes()) * size_t(rows);
    // The decoder writes 1 for black; rows it does not reach stay 0, white.
    out.bits.assign(size, 0);
    const tmsize_t got = TIFFReadEncodedStrip(tif, 0, out.bits.data(), tmsize_t(size));
    TIFFClose(tif);
    // A failed read is still accepted when some black was decoded, so a damaged fax keeps the rows
    // before the damage. A page that is white throughout passes if the read itself succeeded.
    if (got <= 0 && std::all_of(out.bits.begin(), out.bits.end(), [](uint8_t b) { return b == 0; })) return std::nullopt;
    // BlackIs1 keeps the decoder's 1 for black; otherwise 0 is black.
    if (!params.blackIs1)
        for (uint8_t& b : out.bits) b = uint8_t(~b);
    return out;
}

namespace {

// The caller makes sure that four bytes are there from at onwards.
uint32_t bigEndian32(std::span<const uint8_t> d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | uint32_t(d[at + 3]);
}

bool isRegionSegment(uint8_t type) {
    switch (type) {
        case 4: case 6: case 7:     // text regions
        case 20: case 22: case 23:  // halftone regions
        case 36: case 38: case 39:  // generic regions
        case 40: case 42: case 43:  // generic refinement regions
            return true;
        default:
            return false;
    }
}

}  // namespace

// Walks the segment headers to learn whether the data has regions and to build a copy without the
// retention bytes jbig2dec does not expect. The copy is filled just when rewritten is set;
// otherwise the caller goes on with its own data. The walk stops quietly at a header or segment
// that does not fit.
JBIG2Segments readJBIG2Segments(std::span<const uint8_t> d) {
    JBIG2Segments out;
    size_t pos = 0;
    size_t copied = 0;  // bytes of `d` up to here are in `out.forDecoder` or need no change
    auto keepUpTo = [&](size_t end) {
        if (out.rewritten) out.forDecoder.insert(out.forDecoder.end(), d.begin() + ptrdiff_t(copied), d.begin() + ptrdiff_t(end));
        copied = end;
    };
    // Six bytes cover the segment number, the flags and the byte holding the short reference
    // count. pos cannot pass the end, so the subtraction does not wrap.
    while (d.size() - pos >= 6) {
        const uint32_t number = bigEndian32(d, pos);
        const uint8_t flags = d[pos + 4];
        const uint8_t type = flags & 0x3F;
        // The top three bits hold the count; 7 marks the long form, whose count takes the low 29
        // bits of four bytes.
        uint64_t count = d[pos + 5] >> 5;
        uint64_t at = pos + 6;
        size_t dropAt = SIZE_MAX;  // a retention byte the decoder does not expect
        if (count == 7) {
            if (d.size() - pos < 9) break;
            count = bigEndian32(d, pos + 5) & 0x1FFFFFFF;
            // One bit for each referred segment and one for the segment itself. Eight references
            // need 9 bits, so two bytes, of which jbig2dec reads one; the second is then the byte
            // to drop.
            const uint64_t retention = (count + 1 + 7) / 8;
            at = pos + 9 + retention;
            // jbig2dec reads (count + 1) / 8 retention bytes, one short of
            // the standard's rounding up whenever that is not whole, and
            // then takes every later field one byte early.
            if ((count + 1) % 8 != 0) dropAt = size_t(at - 1);
        }
        // The size of each reference follows from this segment's own number: up to 256 one byte,
        // up to 65536 two, beyond that four.
        const uint64_t refSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        // The page association after the references takes four bytes if flag 0x40 is set, else
        // one.
        at += count * refSize + ((flags & 0x40) ? 4 : 1);
        // Also proves that dropAt lies within the data, as it is smaller than at; the drop below
        // depends on this.
        if (at + 4 > d.size()) break;
        const uint32_t length = bigEndian32(d, size_t(at));
        at += 4;
        if (isRegionSegment(type)) out.regions = true;
        if (dropAt != SIZE_MAX) {
            if (!out.rewritten) {
                out.rewritten = true;
                out.forDecoder.reserve(d.size());
            }
            // On the first drop this copies everything from the start of the data, later just the
            // part since the last dropped byte. The next line then steps over the byte itself.
            keepUpTo(dropAt);
            copied = dropAt + 1;
        }
        // An immediate generic region of unknown length runs to its end
        // marker; what follows is not walked.
        if (length == 0xFFFFFFFF || length > d.size() - at) break;
        pos = size_t(at + length);
    }
    // Takes over the rest, including anything after the point where the walk stopped.
    keepUpTo(d.size());
    return out;
}

// Decodes the optional globals into a context of their own, then the page with reference to it,
// and turns the page bitmap into PDF's polarity. Blank output from data with regions counts as a
// failure.
std::optional<Bilevel> decodeJBIG2(std::span<const uint8_t> data, std::span<const uint8_t> globals,
                                   uint64_t maxPixels) {
    if (data.empty()) return std::nullopt;
    const JBIG2Segments segments = readJBIG2Segments(data);
    // The span now views the vector inside segments, which must therefore live until decoding
    // ends. The same holds for the globals.
    if (segments.rewritten) data = segments.forDecoder;
    const JBIG2Segments globalSegments = readJBIG2Segments(globals);
    if (globalSegments.rewritten) globals = globalSegments.forDecoder;
    BoundedAllocator allocator;
    allocator.procs = {boundedAlloc, boundedFree, boundedRealloc};
    // The page bitmap and the symbol dictionaries and regions beside it.
    allocator.limit = std::min<uint64_t>(maxPixels / 8 * 4 + (uint64_t{64} << 20), uint64_t{1} << 31);
    Jbig2Allocator* procs = &allocator.procs;

    Jbig2GlobalCtx* globalCtx = nullptr;
    if (!globals.empty()) {
        Jbig2Ctx* g = jbig2_ctx_new(procs, JBIG2_OPTIONS_EMBEDDED, nullptr, quietJBIG2, nullptr);
        if (!g) return std::nullopt;
        if (jbig2_data_in(g, globals.data(), globals.size()) < 0) {
            jbig2_ctx_free(g);
            return std::nullopt;
        }
        // The global context takes over g, so from here on globalCtx is what gets freed.
        globalCtx = jbig2_make_global_ctx(g);
    }
    Jbig2Ctx* ctx = jbig2_ctx_new(procs, JBIG2_OPTIONS_EMBEDDED, globalCtx, quietJBIG2, nullptr);
    if (!ctx) {
        if (globalCtx) jbig2_global_ctx_free(globalCtx);
        return std::nullopt;
    }
    std::optional<Bilevel> out;
    if (jbig2_data_in(ctx, data.data(), data.size()) >= 0) {
        // Embedded data may lack an end-of-page segment; this declares the page finished so that
        // jbig2_page_out hands it over.
        jbig2_complete_page(ctx);
        if (Jbig2Image* page = jbig2_page_out(ctx)) {
            // A height of all one bits stands for unknown. The stride check ensures that each
            // source row has the rowBytes read from it below.
            if (page->width >= 1 && page->height >= 1 && page->height != UINT32_MAX &&
                uint64_t(page->width) * page->height <= maxPixels && page->stride >= (page->width + 7) / 8) {
                Bilevel b;
                b.width = page->width;
                b.height = page->height;
                const size_t rowBytes = size_t(b.rowBytes());
                b.bits.resize(rowBytes * size_t(b.height));
                // jbig2dec's 1 is black; PDF's one-bit grey takes 0 for black.
                bool ink = false;
                for (int64_t y = 0; y < b.height; ++y) {
                    const uint8_t* row = page->data + size_t(y) * page->stride;
                    uint8_t* dst = b.bits.data() + size_t(y) * rowBytes;
                    for (size_t k = 0; k < rowBytes; ++k) {
                        dst[k] = uint8_t(~row[k]);
                        ink = ink || row[k] != 0;
                    }
                }
                // Regions that left the page blank were not placed on it:
                // the picture is not known, and is told as not decoded.
                if (ink || !segments.regions) out = std::move(b);
            }
            // The page goes back before its context is freed, and the global context goes last
            // because ctx refers to it.
            jbig2_release_page(ctx, page);
        }
    }
    jbig2_ctx_free(ctx);
    if (globalCtx) jbig2_global_ctx_free(globalCtx);
    return out;
}

// Reads the header, checks the size, decodes, and then gathers the components into interleaved
// colour samples and a separate alpha plane. Every sample is brought to the size of the whole
// picture.
std::optional<JPXImage> decodeJPX(std::span<const uint8_t> data, uint64_t maxPixels, bool rawSamples) {
    // A JP2 file begins with its signature box, a bare codestream with the SOC and SIZ markers;
    // other data is refused before OpenJPEG is set up.
    static constexpr uint8_t kJP2Signature[] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10};
    static constexpr uint8_t kCodestream[] = {0xFF, 0x4F, 0xFF, 0x51};
    OPJ_CODEC_FORMAT format;
    if (data.size() >= sizeof kJP2Signature && std::equal(std::begin(kJP2Signature), std::end(kJP2Signature), data.begin()))
        format = OPJ_CODEC_JP2;
    else if (data.size() >= sizeof kCodestream && std::equal(std::begin(kCodestream), std::end(kCodestream), data.begin()))
        format = OPJ_CODEC_J2K;
    else
        return std::nullopt;

    MemoryStream source{data, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream) return std::nullopt;
    // No release function is given, since source is a local that outlives the stream.
    opj_stream_set_user_data(stream, &source, nullptr);
    opj_stream_set_user_data_length(stream, data.size());
    opj_stream_set_read_function(stream, jpxRead);
    opj_stream_set_skip_function(stream, jpxSkip);
    opj_stream_set_seek_function(stream, jpxSeek);
    opj_codec_t* codec = opj_create_decompress(format);
    if (!codec) {
        opj_stream_destroy(stream);
        return std::nullopt;
    }
    opj_set_info_handler(codec, quietJPX, nullptr);
    opj_set_warning_handler(codec, quietJPX, nullptr);
    opj_set_error_handler(codec, quietJPX, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* image = nullptr;
    std::optional<JPXImage> out;
    // Bounds the pixels and also the samples over all components. The factor 5 admits four colours
    // and alpha at the full limit, while a picture of 16 components may have at most 5/16 of it.
    auto sizeFits = [&](const opj_image_t* im) {
        if (!im || im->numcomps < 1 || im->numcomps > 16 || im->x1 <= im->x0 || im->y1 <= im->y0) return false;
        const uint64_t w = im->x1 - im->x0, h = im->y1 - im->y0;
        return w * h <= maxPixels && w * h * im->numcomps <= maxPixels * 5;
    };
    // The order matters: the size is known after the header and is checked before opj_decode
    // allocates the samples.
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image) && sizeFits(image) &&
        opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
        const int64_t W = int64_t(image->x1 - image->x0), H = int64_t(image->y1 - image->y0);
        std::vector<const opj_image_comp_t*> colour;
        const opj_image_comp_t* alpha = nullptr;
        bool usable = true;
        for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
            const opj_image_comp_t& comp = image->comps[c];
            // One component without samples makes the whole picture unusable, as sampleOf would
            // read from it.
            if (!comp.data || comp.w < 1 || comp.h < 1) usable = false;
            // The first alpha component becomes the alpha plane; a further one would be counted as
            // colour.
            if (comp.alpha && !alpha) alpha = &comp;
            else colour.push_back(&comp);
        }
        if (usable && !colour.empty()) {
            JPXImage img;
            img.width = W;
            img.height = H;
            img.components = int(colour.size());
            switch (image->color_space) {
                case OPJ_CLRSPC_GRAY: img.space = JPXImage::Space::gray; break;
                // The luma and chroma spaces are reported as rgb because their first three
                // components are converted below.
                case OPJ_CLRSPC_SRGB:
                case OPJ_CLRSPC_SYCC:
                case OPJ_CLRSPC_EYCC: img.space = JPXImage::Space::rgb; break;
                case OPJ_CLRSPC_CMYK: img.space = JPXImage::Space::cmyk; break;
                default: break;
            }
            // A component coarser than the picture (subsampled chroma) is
            // read at the nearest of its own samples.
            auto sampleOf = [&](const opj_image_comp_t& comp, int64_t x, int64_t y) {
                // For a component 50 wide in a picture 100 wide, columns 0 and 1 read sample 0 and
                // column 99 reads sample 49.
                const int64_t cx = std::min<int64_t>(x * int64_t(comp.w) / W, int64_t(comp.w) - 1);
                const int64_t cy = std::min<int64_t>(y * int64_t(comp.h) / H, int64_t(comp.h) - 1);
                return scaledSample(comp.data[size_t(cy) * comp.w + size_t(cx)], comp, rawSamples);
            };
            const size_t n = size_t(W) * size_t(H);
            img.samples.resize(n * colour.size());
            for (int64_t y = 0; y < H; ++y)
                for (int64_t x = 0; x < W; ++x)
                    for (size_t c = 0; c < colour.size(); ++c)
                        img.samples[(size_t(y) * size_t(W) + size_t(x)) * colour.size() + c] = sampleOf(*colour[c], x, y);
            const bool ycc = image->color_space == OPJ_CLRSPC_SYCC || image->color_space == OPJ_CLRSPC_EYCC;
            // Chroma is centred on 128, so grey has cb = cr = 0. Y = 100, Cb = 128 and Cr = 228
            // give red 240, green 29 and blue 100. This runs on full-size samples, after
            // subsampled chroma has been spread over the pixels.
            if (ycc && colour.size() >= 3) {
                for (size_t p = 0; p < n; ++p) {
                    uint8_t* s = &img.samples[p * colour.size()];
                    const double yv = s[0], cb = s[1] - 128.0, cr = s[2] - 128.0;
                    s[0] = clampByte(yv + 1.402 * cr);
                    s[1] = clampByte(yv - 0.344136 * cb - 0.714136 * cr);
                    s[2] = clampByte(yv + 1.772 * cb);
                }
            }
            if (alpha) {
                img.alpha.resize(n);
                for (int64_t y = 0; y < H; ++y)
                    for (int64_t x = 0; x < W; ++x) img.alpha[size_t(y) * size_t(W) + size_t(x)] = sampleOf(*alpha, x, y);
            }
            out = std::move(img);
        }
    }
    // Reached on success and on failure alike; the header may have created an image even if a
    // later step failed.
    if (image) opj_image_destroy(image);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return out;
}

// Cuts or pads a picture at its right and bottom edges to the size asked for, without scaling. The
// polarity is 1 for white, so padding consists of one bits.
std::vector<uint8_t> fitBilevel(const Bilevel& image, int64_t width, int64_t height) {
    const size_t rowBytes = size_t((width + 7) / 8), srcRow = size_t(image.rowBytes());
    // Starting from white means that rows below a shorter picture and bytes right of a narrower
    // one need no further work.
    std::vector<uint8_t> out(rowBytes * size_t(height), 0xFF);
    const int64_t rows = std::min(height, image.height);
    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t* src = image.bits.data() + size_t(y) * srcRow;
        uint8_t* dst = out.data() + size_t(y) * rowBytes;
        // The wanted row is no longer than the source row here; any bits past the width in its
        // last byte are copied as they are.
        if (image.width >= width) {
            std::memcpy(dst, src, rowBytes);
            continue;
        }
        // A narrower picture: its columns, then white.
        std::memcpy(dst, src, srcRow);
        // The last source byte may be partly used. A width of 10 fills two bytes, of which the
        // second holds 2 pixels; 0xFF >> 2 turns its other six bits white.
        const int64_t tail = image.width % 8;
        if (tail) dst[srcRow - 1] |= uint8_t(0xFF >> tail);
    }
    return out;
}

}  // namespace OrvPDFImageCodecs
