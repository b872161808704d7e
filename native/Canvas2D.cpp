// The 2-D canvas over Cairo: targets, drawing wrappers with a world scale,
// recorded paths, RGBA images, bitmaps with their icon and cursor records,
// and text through cairo-ft on the font layer's slot files.
//
// Every drawing call saves the Cairo state, sets the wrapper's transform,
// draws and restores, so wrappers sharing one target (or the caller's own
// context) never see each other's state. Values that would put a Cairo
// context into a permanent error state (non-finite numbers, singular
// transforms, zero font sizes) are refused before they reach it.

#include "native/QVCanvas.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include "native/FontFaces.h"

// ----- Records ----------------------------------------------------------------

// A recording target (and its wrappers) has no Cairo context: its drawing
// calls go to the recorder.
struct QVCanvasTarget {
    // An owned reference, released in qvCanvasTargetFree; it stays null on a recording target.
    cairo_t* cr = nullptr;
    // The transform found on the context when the target was made. Wrappers scale on top of this
    // copy, not on whatever the context holds later.
    cairo_matrix_t base{};
    // Null on a Cairo target, so callers pick their branch by testing the result. The pointer
    // leads into this object and dies with it.
    const QVCanvasRecorder* recorder() const { return recording ? &rec : nullptr; }
    bool recording = false;
    QVCanvasRecorder rec{};
};

// One drawing wrapper. It holds its own context reference and its own copy of the recorder, so it
// stays usable after the target it came from is freed.
struct QVGraphics {
    cairo_t* cr = nullptr;
    cairo_matrix_t base{};
    // The world scale, applied to points before base. qvGdipGraphicsSetScale keeps both factors
    // finite and non-zero.
    double scaleX = 1.0;
    double scaleY = 1.0;
    const QVCanvasRecorder* recorder() const { return recording ? &rec : nullptr; }
    bool recording = false;
    QVCanvasRecorder rec{};
};

// One recorded call. A Move fills v[0..1]; a Line holds its start in v[0..1] and its end in
// v[2..3]; a Curve holds its start, two control points and its end in v[0..7]; a Close uses none.
struct QVPathOp {
    enum Kind { Move, Line, Curve, Close } kind;
    double v[8];
};

// Calls are kept in the order they were made, each line and curve with its own start point. How
// they join into figures is worked out when the path is drawn, by replay() or figures().
struct QVPath {
    std::vector<QVPathOp> ops;
};

// Pixels in blue, green, red, alpha order, not premultiplied.
struct QVBitmap {
    int32_t width = 0;
    int32_t height = 0;
    // Creating a bitmap from RGBA pixels leaves both resolutions at 96, and qvImageDecode hands
    // them on.
    double dpiX = 96.0;
    double dpiY = 96.0;
    // Rows follow each other without padding, so the size is width × height × 4 bytes.
    std::vector<uint8_t> bgra;
};

// An independent copy of a bitmap's pixels in the same byte order, so the bitmap may be freed
// first.
struct QVIcon {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgra;
};

struct QVCursor {
    QVIcon image;
    // The hotspot is stored as passed in and is not clamped to the image.
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
};

namespace {

// Gates the text calls through textArgsOK; paths, images and targets work without it.
std::atomic<bool> gStarted{false};

constexpr int32_t kMaxSurfaceSide = 32767;  // Cairo's image limit
// Text above this size is neither drawn nor measured.
constexpr double kMaxFontSize = 16384.0;

bool finite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The sides are checked before the product, which is taken in 64 bits so that the pixel limit is
// compared with the true count.
bool imageSizeOK(int32_t w, int32_t h) {
    return w >= 1 && h >= 1 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide &&
           int64_t{w} * h <= QV_IMAGE_MAX_PIXELS;
}

// Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100. The
// result never exceeds the alpha, as Cairo's premultiplied format requires.
uint8_t premultiply(unsigned c, unsigned a) { return static_cast<uint8_t>((c * a + 127) / 255); }

// Zero alpha has no colour to recover and would divide by zero, so it gives 0. The round trip can
// lose a step: 200 at alpha 128 is stored as 100 and comes back as (25500 + 64) / 128 = 199. The
// cap catches a channel larger than its alpha, which would otherwise wrap in the cast to a byte.
uint8_t unpremultiply(unsigned c, unsigned a) {
    if (a == 0) return 0;
    return static_cast<uint8_t>(std::min(255u, (c * 255 + a / 2) / a));
}

// Takes 0xAARRGGBB with plain colour, since cairo_set_source_rgba premultiplies by itself.
// 0x80FF0000 becomes red 1.0 at alpha 128/255, about 0.5.
void setSource(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
}

// Saves the context for one drawing call and puts the wrapper's world
// transform on it.
class DrawScope {
public:
    // A null wrapper, a missing context or one already in an error state leaves cr_ null. The
    // scope then tests false, and neither save nor restore runs.
    explicit DrawScope(QVGraphics* g) : cr_(g && g->cr && cairo_status(g->cr) == CAIRO_STATUS_SUCCESS ? g->cr : nullptr) {
        if (!cr_) return;
        cairo_save(cr_);
        cairo_matrix_t m = g->base;
        // The scale acts on a point first and the base after it: with a base shift of 10 and a
        // scale of 2, x = 3 lands at 23 − 7 = 16.
        cairo_matrix_scale(&m, g->scaleX, g->scaleY);
        // Replaces the current matrix instead of multiplying it, so changes the owner of the
        // context made since the target was created have no effect on the drawing.
        cairo_set_matrix(cr_, &m);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
    }
    // Runs on every way out of a drawing call, early returns and exceptions included, so each save
    // gets its restore.
    ~DrawScope() {
        if (cr_) cairo_restore(cr_);
    }
    // A copy would restore the same save twice, so copying is ruled out.
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;
    explicit operator bool() const { return cr_ != nullptr; }
    cairo_t* cr() const { return cr_; }

private:
    cairo_t* cr_;
};

// Puts the recorded path on the context. A figure is open from a move until
// it is closed; a line or curve outside an open figure starts one at its own
// start point, inside one it joins the figure's last point to its start.
void replay(cairo_t* cr, const QVPath& path) {
    // The current path is not part of what cairo_save and cairo_restore cover, so anything left on
    // the context must be dropped here or it would be drawn too.
    cairo_new_path(cr);
    bool open = false;
    double lastX = 0, lastY = 0;
    // Handles the start point that a line or curve brings along. The comparison is exact: a start
    // equal to the last point adds nothing, while any difference adds a joining line.
    auto startAt = [&](double x, double y) {
        if (!open) {
            cairo_move_to(cr, x, y);
            open = true;
        } else if (x != lastX || y != lastY) {
            cairo_line_to(cr, x, y);
        }
    };
    for (const QVPathOp& op : path.ops) {
        switch (op.kind) {
        case QVPathOp::Move:
            // A move inside an open figure leaves that figure unclosed and begins another.
            cairo_move_to(cr, op.v[0], op.v[1]);
            open = true;
            lastX = op.v[0];
            lastY = op.v[1];
            break;
        case QVPathOp::Line:
            startAt(op.v[0], op.v[1]);
            cairo_line_to(cr, op.v[2], op.v[3]);
            lastX = op.v[2];
            lastY = op.v[3];
            break;
        case QVPathOp::Curve:
            startAt(op.v[0], op.v[1]);
            cairo_curve_to(cr, op.v[2], op.v[3], op.v[4], op.v[5], op.v[6], op.v[7]);
            lastX = op.v[6];
            lastY = op.v[7];
            break;
        case QVPathOp::Close:
            if (open) cairo_close_path(cr);
            // After a close, Cairo's current point is the start of the closed figure. Marking the
            // figure as ended makes the next line or curve move to its own start instead of
            // running on from there.
            open = false;
            break;
        }
    }
}

// The wrapper's world transform as the recorder takes it.
std::array<double, 6> worldMatrix(const QVGraphics* g) {
    cairo_matrix_t m = g->base;
    cairo_matrix_scale(&m, g->scaleX, g->scaleY);
    // The order is the one in which x' = m[0]·x + m[2]·y + m[4] and y' = m[1]·x + m[3]·y + m[5]. A
    // base shift of (10, 20) with scales 2 and 3 gives {2, 0, 0, 3, 10, 20}.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// The path as figures, with the joins replay() makes.
std::vector<QVPathSegment> figures(const QVPath& path) {
    // Segment kinds are 0 for move, 1 for line, 2 for curve and 3 for close. The line
    // (0,0)–(10,0), the line (10,5)–(0,5) and a close give five segments: move to (0,0), then
    // lines to (10,0), (10,5) and (0,5), then close. The logic must stay in step with replay(), or
    // recorded output would differ from drawn output.
    std::vector<QVPathSegment> out;
    // A first guess at the size: an operation can yield two segments, its join and itself, in
    // which case the vector grows.
    out.reserve(path.ops.size() + 1);
    bool open = false;
    double lastX = 0, lastY = 0;
    auto startAt = [&](double x, double y) {
        if (!open) {
            out.push_back({0, {x, y}});
            open = true;
        } else if (x != lastX || y != lastY) {
            out.push_back({1, {x, y}});
        }
    };
    for (const QVPathOp& op : path.ops) {
        switch (op.kind) {
        case QVPathOp::Move:
            out.push_back({0, {op.v[0], op.v[1]}});
            open = true;
            lastX = op.v[0];
            lastY = op.v[1];
            break;
        case QVPathOp::Line:
            startAt(op.v[0], op.v[1]);
            out.push_back({1, {op.v[2], op.v[3]}});
            lastX = op.v[2];
            lastY = op.v[3];
            break;
        case QVPathOp::Curve:
            startAt(op.v[0], op.v[1]);
            out.push_back({2, {op.v[2], op.v[3], op.v[4], op.v[5], op.v[6], op.v[7]}});
            lastX = op.v[6];
            lastY = op.v[7];
            break;
        case QVPathOp::Close:
            // A close with no figure open is dropped, as replay() does.
            if (open) out.push_back({3, {}});
            open = false;
            break;
        }
    }
    return out;
}

// Zero, negative and non-finite widths all become 1, so a stroke call still draws a line. The unit
// is the one the caller strokes in.
double penWidth(double width) { return std::isfinite(width) && width > 0.0 ? width : 1.0; }

void stroke(QVGraphics* graphics, const QVPath* path, uint32_t argb, double width, bool pixelUnit) {
    // The recorder is tried first because a recording wrapper has no context and DrawScope would
    // refuse it.
    if (const QVCanvasRecorder* rec = graphics ? graphics->recorder() : nullptr) {
        if (!path || !rec->strokePath) return;
        // The callers are noexcept, so an exception leaving this function would end the process.
        // When building the segments runs out of memory, the drawing call is dropped instead.
        try {
            const std::vector<QVPathSegment> segments = figures(*path);
            // The recorder takes a 32-bit count, so a longer list is refused rather than cut
            // short.
            if (segments.empty() || segments.size() > static_cast<size_t>(INT32_MAX)) return;
            const std::array<double, 6> m = worldMatrix(graphics);
            // Points and pen width go out untransformed, with the matrix beside them; the last
            // argument tells the recorder which of the two spaces the width belongs to.
            rec->strokePath(rec->context, m.data(), segments.data(), static_cast<int32_t>(segments.size()), argb,
                            penWidth(width), pixelUnit ? 1 : 0);
        } catch (...) {
        }
        return;
    }
    DrawScope scope(graphics);
    if (!scope || !path) return;
    cairo_t* cr = scope.cr();
    // Cairo transforms points as they are added, so the path must be laid down while the world
    // transform is still set. Changing the matrix afterwards affects the pen and leaves the
    // outline in place.
    replay(cr, *path);
    // The line width is read in the space current at stroke time: the
    // target's own space for a pixel pen, the world for a world pen.
    if (pixelUnit) cairo_set_matrix(cr, &graphics->base);
    // With a world scale of 3, a width of 2 covers 2 units of the target's space for a pixel pen
    // and 6 for a world pen.
    cairo_set_line_width(cr, penWidth(width));
    // Cap, join and miter limit are set for each stroke because a context supplied by the caller
    // may arrive with other values.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 10.0);
    setSource(cr, argb);
    cairo_stroke(cr);
}

// RGBA pixels as a premultiplied Cairo image; null on failure.
cairo_surface_t* imageFromRGBA(const uint8_t* rgba, int32_t w, int32_t h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // Cairo returns an error surface rather than null on failure, and that object still has to be
    // destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < h; ++y) {
        // Source rows are packed at w × 4 bytes, while the Cairo rows are stepped by the stride
        // Cairo reports, which need not be the same.
        qvRGBAToCairoARGB32(rgba + static_cast<size_t>(y) * w * 4, w,
                            reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride));
    }
    // Pixels written directly must be announced, or Cairo may go on using what it had cached for
    // the surface; the flush above is the other half of that rule.
    cairo_surface_mark_dirty(s);
    return s;
}

// Returns the surface when its pixels can be read as 32-bit words, otherwise null; recording
// targets and other surface types give null. The context owns the surface, so callers must not
// destroy it.
cairo_surface_t* imageTarget(const QVCanvasTarget* t) {
    if (!t || !t->cr) return nullptr;
    cairo_surface_t* s = cairo_get_target(t->cr);
    if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    const cairo_format_t f = cairo_image_surface_get_format(s);
    if (f != CAIRO_FORMAT_ARGB32 && f != CAIRO_FORMAT_RGB24) return nullptr;
    return s;
}

// Swaps bytes 0 and 2 of each pixel and keeps green and alpha. The colours stay unpremultiplied.
std::vector<uint8_t> bgraFromRGBA(const uint8_t* rgba, int32_t w, int32_t h) {
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; i += 4) {
        out[i] = rgba[i + 2];
        out[i + 1] = rgba[i + 1];
        out[i + 2] = rgba[i];
        out[i + 3] = rgba[i + 3];
    }
    return out;
}

// ----- Text -------------------------------------------------------------------

// Cairo faces over the slot files, one per file and synthesis, for the life
// of the process (at most three slots in four styles).
class CairoFaceCache {
public:
    // The local static is built on first use, and the language makes that initialization
    // thread-safe.
    static CairoFaceCache& shared() {
        static CairoFaceCache cache;
        return cache;
    }

    // A slot's file in the style, or a fallback family's file with the
    // synthesis the style needs of it.
    cairo_font_face_t* face(int family, bool bold, bool italic) {
        // Returns a face borrowed from the cache: callers must not destroy it. Null means the
        // family could not be resolved or the file gave no usable face.
        auto store = FontFaceStore::shared();
        std::optional<ResolvedFontFile> resolved;
        if (family >= FontSlots::kFallbackFamilyBase) {
            resolved = store->fallbackFile(family);
            const auto f = store->fallbackFace(family);
            if (!resolved || !f) return nullptr;
            // A fallback file comes as it is, so a style is synthesized just where the face lacks
            // it. Asking for bold of a face that is already bold adds nothing, which avoids
            // emboldening it twice.
            resolved->syntheticBold = bold && !f->isBold();
            resolved->syntheticItalic = italic && !f->isItalic();
        } else {
            resolved = store->resolveSlot(family, bold, italic);
        }
        if (!resolved) return nullptr;
        // Synthesis is set on the face object itself, so one file needs a separate face for each
        // combination of the two flags.
        const auto key = std::make_tuple(resolved->file, resolved->index, resolved->syntheticBold,
                                         resolved->syntheticItalic);
        // Held across both the lookup and the creation, so two threads asking for the same key
        // cannot both create and insert a face.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second;
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return nullptr;
        // The file the font layer chose, opened by name: no second lookup.
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(resolved->file.c_str()));
        FcPatternAddInteger(pattern, FC_INDEX, resolved->index);
        cairo_font_face_t* f = cairo_ft_font_face_create_for_pattern(pattern);
        FcPatternDestroy(pattern);
        if (cairo_font_face_status(f) != CAIRO_STATUS_SUCCESS) {
            // A failed face is not stored, so the next request for the same key tries again.
            cairo_font_face_destroy(f);
            return nullptr;
        }
        unsigned synth = 0;
        if (resolved->syntheticBold) synth |= CAIRO_FT_SYNTHESIZE_BOLD;
        if (resolved->syntheticItalic) synth |= CAIRO_FT_SYNTHESIZE_OBLIQUE;
        // Done before the face enters the map, so no caller gets it without its synthesis.
        if (synth) cairo_ft_font_face_set_synthesize(f, synth);
        faces_.emplace(key, f);
        return f;
    }

private:
    std::mutex mutex_;
    std::map<std::tuple<std::string, int32_t, bool, bool>, cairo_font_face_t*> faces_;
};

struct PlacedGlyph {
    int slot;  // a slot or a fallback family
    unsigned long glyph;
    double x;  // pen position along the baseline
};

// Positions start at 0 and are in the unit of the font size; showRun shifts them to the drawing
// position. The width is the pen position after the last glyph's advance.
struct TextRun {
    std::vector<PlacedGlyph> glyphs;
    double width = 0.0;
};

// Reads one character and moves i past it; the caller ensures i < length. The pair D83D DE00 gives
// 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner, also one cut off by
// the end of the text, uses up one unit and becomes U+FFFD.
char32_t nextCodePoint(const char16_t* text, int32_t length, int32_t& i) {
    const char16_t u = text[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        const char16_t lo = text[i++];
        return 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00);
    }
    if (u >= 0xD800 && u <= 0xDFFF) return 0xFFFD;
    return u;
}

// Glyphs and pen positions as the font layer measures them: each character
// from the face the font layer's fallback names for it; advances on the
// 2048-pixel em scaled to the size.
TextRun layoutText(const char16_t* text, int32_t length, int32_t family, bool bold, bool italic, double size) {
    TextRun run;
    auto store = FontFaceStore::shared();
    // Without a face for the slot the run stays empty, which callers see as no glyphs and zero
    // width.
    if (!store->slotFace(FontSlots::clamp(family), bold, italic)) return run;
    run.glyphs.reserve(static_cast<size_t>(length));
    double pen = 0.0;
    for (int32_t i = 0; i < length;) {
        const char32_t cp = nextCodePoint(text, length, i);
        const GlyphSource src = store->glyphSource(family, bold, italic, static_cast<uint32_t>(cp));
        // A character for which no face is named leaves no glyph and no gap.
        if (!src.face) continue;
        run.glyphs.push_back({src.family, src.glyph, pen});
        // An advance of 1024 at size 12 moves the pen by 12 × 1024 / 2048 = 6. Nothing is rounded,
        // so errors do not build up over a long line.
        pen += size * (static_cast<double>(src.face->width2048(src.glyph)) / 2048.0);
    }
    run.width = pen;
    return run;
}

// size × cell ascent ÷ em of the family in the style.
bool fontAscent(int32_t family, bool bold, bool italic, double size, double* ascent) {
    // Writes the result only on success. A cell ascent of 1536 on a 2048 em at size 16 gives 12.
    auto face = FontFaceStore::shared()->slotFace(FontSlots::clamp(family), bold, italic);
    if (!face || face->metrics().unitsPerEm == 0) return false;
    *ascent = size * static_cast<double>(face->metrics().ascent) / face->metrics().unitsPerEm;
    return true;
}

// The common gate for drawing and measuring, so both refuse the same input. A zero or non-finite
// size must stop here, since it would put the context into a lasting error state.
bool textArgsOK(const char16_t* text, int32_t length, double size) {
    return gStarted.load(std::memory_order_acquire) && text && length > 0 && std::isfinite(size) && size > 0.0 &&
           size <= kMaxFontSize;
}

void showRun(cairo_t* cr, const TextRun& run, bool bold, bool italic, double size, double x, double baseline) {
    // Hinting of shapes and of metrics is turned off so that glyphs keep to the unrounded, scaled
    // advances computed by layoutText.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(run.glyphs.size());
    size_t i = 0;
    // Cairo draws with one face at a time, so neighbouring glyphs of the same slot go out
    // together: slots A, A, B, A make three calls.
    while (i < run.glyphs.size()) {
        const int slot = run.glyphs[i].slot;
        glyphs.clear();
        // Steps i past the whole group before the face is looked up, so skipping a group without a
        // face cannot loop forever. Later glyphs keep their places because each position is
        // absolute.
        for (; i < run.glyphs.size() && run.glyphs[i].slot == slot; ++i)
            glyphs.push_back({run.glyphs[i].glyph, x + run.glyphs[i].x, baseline});
        cairo_font_face_t* face = CairoFaceCache::shared().face(slot, bold, italic);
        if (!face) continue;
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, size);
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    }
}

// Checks the values the operation uses, and one non-finite value drops the whole operation. If the
// vector cannot grow, the operation is likewise left out and the path stays as it was.
void addOp(QVPath* path, QVPathOp op, int valueCount) {
    if (!path) return;
    for (int i = 0; i < valueCount; ++i) {
        if (!std::isfinite(op.v[i])) return;
    }
    try {
        path->ops.push_back(op);
    } catch (...) {
    }
}

}  // namespace

extern "C" {

// Sets a flag and nothing else, so repeated calls change nothing and the result is always 1.
int32_t qvGdiplusStartup(void) noexcept {
    gStarted.store(true, std::memory_order_release);
    return 1;
}

// Until the next startup, text draws nothing and measures as zero.
void qvGdiplusResetForTesting(void) noexcept { gStarted.store(false, std::memory_order_release); }

// ----- Targets ----------------------------------------------------------------

QVCanvasTarget* qvCanvasTargetCreateRGBA(int32_t width, int32_t height) noexcept {
    // Cairo clears a new image surface, so a fresh target starts fully transparent.
    if (!imageSizeOK(width, height)) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);  // the context keeps it
    // A failed cairo_create gives a context in an error state, which this call turns into null.
    // The target takes its own reference, so the one held here is dropped in both cases.
    QVCanvasTarget* t = qvCanvasTargetFromCairo(cr);
    cairo_destroy(cr);
    return t;
}

QVCanvasTarget* qvCanvasTargetFromCairo(cairo_t* cr) noexcept {
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return nullptr;
    auto* t = new (std::nothrow) QVCanvasTarget;
    if (!t) return nullptr;
    t->cr = cairo_reference(cr);
    // Taken once. If the caller transforms the context later, drawing through this target still
    // uses the transform found here.
    cairo_get_matrix(cr, &t->base);
    return t;
}

QVCanvasTarget* qvCanvasTargetCreateRecording(const QVCanvasRecorder* recorder) noexcept {
    // At least one callback must be present. A kind of drawing whose callback is missing is later
    // skipped without an error.
    if (!recorder || (!recorder->fillPath && !recorder->strokePath && !recorder->drawRGBA && !recorder->drawText))
        return nullptr;
    auto* t = new (std::nothrow) QVCanvasTarget;
    if (!t) return nullptr;
    cairo_matrix_init_identity(&t->base);
    t->recording = true;
    // The record is copied, so the caller's own struct need not outlive this call.
    t->rec = *recorder;
    return t;
}

void qvCanvasTargetFree(QVCanvasTarget* target) noexcept {
    if (!target) return;
    // Drops the target's reference; wrappers still in use keep the context alive through theirs.
    if (target->cr) cairo_destroy(target->cr);
    delete target;
}

int32_t qvCanvasTargetSize(const QVCanvasTarget* target, int32_t* width, int32_t* height) noexcept {
    // Outputs are cleared first, so they read 0 when the target has no readable image. Either
    // pointer may be null.
    if (width) *width = 0;
    if (height) *height = 0;
    cairo_surface_t* s = imageTarget(target);
    if (!s) return 0;
    if (width) *width = cairo_image_surface_get_width(s);
    if (height) *height = cairo_image_surface_get_height(s);
    return 1;
}

int32_t qvCanvasTargetReadRGBA(const QVCanvasTarget* target, uint8_t* out, int64_t capacity) noexcept {
    cairo_surface_t* s = imageTarget(target);
    if (!s || !out) return 0;
    // Finishes pending drawing, so the bytes read below are up to date.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // The capacity is in bytes and must cover the whole image: 100 × 50 pixels need 20000. Nothing
    // is written if it falls short.
    if (!data || capacity < int64_t{w} * h * 4) return 0;
    const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * w * 4;
        qvCairoARGB32ToRGBA(reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride), w, row);
        if (opaque) {
            for (int x = 0; x < w; ++x) row[x * 4 + 3] = 255;
        }
    }
    return 1;
}

// ----- Conversions ------------------------------------------------------------

void qvRGBAToCairoARGB32(const uint8_t* rgba, int64_t pixelCount, uint32_t* argb) noexcept {
    if (!rgba || !argb) return;
    for (int64_t i = 0; i < pixelCount; ++i, rgba += 4) {
        const unsigned a = rgba[3];
        // The pixel (200, 100, 50) at alpha 128 is premultiplied to (100, 50, 25) and packed as
        // 0x80643219.
        argb[i] = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(premultiply(rgba[0], a)) << 16) |
                  (static_cast<uint32_t>(premultiply(rgba[1], a)) << 8) | premultiply(rgba[2], a);
    }
}

void qvCairoARGB32ToRGBA(const uint32_t* argb, int64_t pixelCount, uint8_t* rgba) noexcept {
    if (!rgba || !argb) return;
    for (int64_t i = 0; i < pixelCount; ++i, rgba += 4) {
        const uint32_t p = argb[i];
        const unsigned a = p >> 24;
        // 0x80643219 comes back as (199, 100, 50) at alpha 128. Pixels with zero alpha come back
        // as all zeros, whatever colour they had before.
        rgba[0] = unpremultiply((p >> 16) & 0xFF, a);
        rgba[1] = unpremultiply((p >> 8) & 0xFF, a);
        rgba[2] = unpremultiply(p & 0xFF, a);
        rgba[3] = static_cast<uint8_t>(a);
    }
}

// ----- Graphics ---------------------------------------------------------------

QVGraphics* qvGdipGraphicsFromHDC(QVCanvasTarget* target) noexcept {
    // Tested before the context check below, which would turn a recording target away for having
    // no context.
    if (target && target->recording) {
        auto* g = new (std::nothrow) QVGraphics;
        if (!g) return nullptr;
        g->base = target->base;
        g->recording = true;
        g->rec = target->rec;
        return g;
    }
    if (!target || !target->cr || cairo_status(target->cr) != CAIRO_STATUS_SUCCESS) return nullptr;
    auto* g = new (std::nothrow) QVGraphics;
    if (!g) return nullptr;
    // Each wrapper has its own reference, released in qvGdipGraphicsFree, so wrappers and target
    // may be freed in any order.
    g->cr = cairo_reference(target->cr);
    g->base = target->base;
    return g;
}

void qvGdipGraphicsFree(QVGraphics* graphics) noexcept {
    if (!graphics) return;
    if (graphics->cr) cairo_destroy(graphics->cr);
    delete graphics;
}

void qvGdipGraphicsSetScale(QVGraphics* graphics, double scaleX, double scaleY) noexcept {
    // Each call sets the scale anew and does not multiply the previous one. A refused call leaves
    // the previous scale in force.
    if (!graphics || !finite({scaleX, scaleY}) || scaleX == 0.0 || scaleY == 0.0) return;
    cairo_matrix_t m = graphics->base;
    cairo_matrix_scale(&m, scaleX, scaleY);
    // Scale and base are tested together, because it is their product that reaches the context.
    // The inversion overwrites just the local copy.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return;
    graphics->scaleX = scaleX;
    graphics->scaleY = scaleY;
}

// ----- Paths ------------------------------------------------------------------

QVPath* qvGdipPathCreate(void) noexcept { return new (std::nothrow) QVPath; }

void qvGdipPathDelete(QVPath* path) noexcept { delete path; }

void qvGdipPathMoveTo(QVPath* path, double x, double y) noexcept {
    // The second argument count tells addOp how many leading values to check; the others are zero.
    addOp(path, {QVPathOp::Move, {x, y}}, 2);
}

void qvGdipPathLineTo(QVPath* path, double x0, double y0, double x1, double y1) noexcept {
    addOp(path, {QVPathOp::Line, {x0, y0, x1, y1}}, 4);
}

void qvGdipPathBezierTo(QVPath* path, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                        double y3) noexcept {
    addOp(path, {QVPathOp::Curve, {x0, y0, x1, y1, x2, y2, x3, y3}}, 8);
}

void qvGdipPathClose(QVPath* path) noexcept { addOp(path, {QVPathOp::Close, {}}, 0); }

void qvGdipPathFill(QVGraphics* graphics, QVPath* path, uint32_t argb, int32_t winding) noexcept {
    // Follows the same pattern as stroke(): recorder first, exceptions swallowed, empty paths not
    // reported.
    if (const QVCanvasRecorder* rec = graphics ? graphics->recorder() : nullptr) {
        if (!path || !rec->fillPath) return;
        try {
            const std::vector<QVPathSegment> segments = figures(*path);
            if (segments.empty() || segments.size() > static_cast<size_t>(INT32_MAX)) return;
            const std::array<double, 6> m = worldMatrix(graphics);
            rec->fillPath(rec->context, m.data(), segments.data(), static_cast<int32_t>(segments.size()), argb,
                          winding ? 1 : 0);
        } catch (...) {
        }
        return;
    }
    DrawScope scope(graphics);
    if (!scope || !path) return;
    cairo_t* cr = scope.cr();
    replay(cr, *path);
    // With one square inside another drawn in the same direction, winding fills both, while
    // even-odd leaves the inner one as a hole.
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    setSource(cr, argb);
    cairo_fill(cr);
}

void qvGdipPathStroke(QVGraphics* graphics, QVPath* path, uint32_t argb, double width, int32_t pixelUnit) noexcept {
    stroke(graphics, path, argb, width, pixelUnit != 0);
}

void qvGdipPathStrokeWidened(QVGraphics* graphics, QVPath* path, uint32_t argb, double width) noexcept {
    // The widened outline is the area the pen sweeps in path coordinates;
    // Cairo's stroke fills exactly that area (as one non-zero region, so
    // overlaps of the outline never leave holes).
    stroke(graphics, path, argb, width, false);
}

// ----- Images -----------------------------------------------------------------

void qvGdipDrawRGBA(QVGraphics* graphics, const uint8_t* rgba, int32_t width, int32_t height, double dx, double dy,
                    double dw, double dh) noexcept {
    // Checked ahead of the split, so a recorder gets the same guarantees as Cairo. A zero size
    // would divide by zero in the pattern matrix below.
    if (!rgba || !imageSizeOK(width, height) || !finite({dx, dy, dw, dh}) || dw == 0.0 || dh == 0.0) return;
    if (const QVCanvasRecorder* rec = graphics ? graphics->recorder() : nullptr) {
        if (!rec->drawRGBA) return;
        const std::array<double, 6> m = worldMatrix(graphics);
        // The recorder gets the caller's pixels directly, not premultiplied and not copied.
        rec->drawRGBA(rec->context, m.data(), rgba, width, height, dx, dy, dw, dh);
        return;
    }
    DrawScope scope(graphics);
    if (!scope) return;
    cairo_t* cr = scope.cr();
    cairo_surface_t* image = imageFromRGBA(rgba, width, height);
    if (!image) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    // The pattern holds its own reference to the image, so this one can go at once.
    cairo_surface_destroy(image);
    // Destination rectangle → image pixels.
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, width / dw, height / dh);
    // A pattern matrix maps user space to pixels. For an image 100 wide drawn at dx = 50 with dw =
    // 200, x = 150 reads pixel position (150 − 50) × 100 / 200 = 50. A negative dw or dh mirrors
    // the image.
    cairo_matrix_translate(&m, -dx, -dy);
    cairo_pattern_set_matrix(pattern, &m);
    // Edge pixels extend to the rectangle's edges instead of fading out.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, dx, dy, dw, dh);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

QVBitmap* qvGdipBitmapFromRGBA(const uint8_t* rgba, int32_t width, int32_t height) noexcept {
    if (!rgba || width < 1 || height < 1 || int64_t{width} * height > QV_IMAGE_MAX_PIXELS) return nullptr;
    try {
        // Owned by the smart pointer until release(), so a failed pixel allocation frees the
        // record on the way to returning null.
        auto b = std::make_unique<QVBitmap>();
        b->width = width;
        b->height = height;
        b->bgra = bgraFromRGBA(rgba, width, height);
        return b.release();
    } catch (...) {
        return nullptr;
    }
}

void qvGdipBitmapFree(QVBitmap* bitmap) noexcept { delete bitmap; }

// The pointer is borrowed from the bitmap and ends with it. The bytes are in blue, green, red,
// alpha order; a null bitmap gives null and zero sizes.
const uint8_t* qvGdipBitmapPixels(const QVBitmap* bitmap, int32_t* width, int32_t* height) noexcept {
    if (width) *width = bitmap ? bitmap->width : 0;
    if (height) *height = bitmap ? bitmap->height : 0;
    return bitmap ? bitmap->bgra.data() : nullptr;
}

int32_t qvImageDecode(const QVBitmap* image, uint8_t** pixels, int32_t* width, int32_t* height, double* dpiX,
                      double* dpiY) noexcept {
    // Every output pointer is required, and none is written unless the call succeeds.
    if (!image || !pixels || !width || !height || !dpiX || !dpiY) return 0;
    if (image->width < 1 || image->height < 1 || int64_t{image->width} * image->height > QV_IMAGE_MAX_PIXELS)
        return 0;
    const size_t n = image->bgra.size();
    // The buffer passes to the caller and comes from malloc, so it must be released with free, not
    // delete. The loop puts the bytes back into red, green, blue, alpha order.
    auto* out = static_cast<uint8_t*>(std::malloc(n));
    if (!out) return 0;
    for (size_t i = 0; i < n; i += 4) {
        out[i] = image->bgra[i + 2];
        out[i + 1] = image->bgra[i + 1];
        out[i + 2] = image->bgra[i];
        out[i + 3] = image->bgra[i + 3];
    }
    *pixels = out;
    *width = image->width;
    *height = image->height;
    *dpiX = image->dpiX;
    *dpiY = image->dpiY;
    return 1;
}

QVIcon* qvGdipIconFromBitmap(const QVBitmap* bitmap) noexcept {
    if (!bitmap) return nullptr;
    try {
        auto icon = std::make_unique<QVIcon>();
        icon->width = bitmap->width;
        icon->height = bitmap->height;
        // A deep copy: icon and bitmap have separate lifetimes afterwards.
        icon->bgra = bitmap->bgra;
        return icon.release();
    } catch (...) {
        return nullptr;
    }
}

QVCursor* qvGdipCursorFromBitmap(const QVBitmap* bitmap, int32_t hotspotX, int32_t hotspotY) noexcept {
    if (!bitmap) return nullptr;
    try {
        auto cursor = std::make_unique<QVCursor>();
        cursor->image.width = bitmap->width;
        cursor->image.height = bitmap->height;
        // The cursor owns its pixels through the embedded icon record, which lets qvCursorPixels
        // reuse qvIconPixels.
        cursor->image.bgra = bitmap->bgra;
        cursor->hotspotX = hotspotX;
        cursor->hotspotY = hotspotY;
        return cursor.release();
    } catch (...) {
        return nullptr;
    }
}

void qvIconDestroy(QVIcon* icon) noexcept { delete icon; }

void qvCursorDestroy(QVCursor* cursor) noexcept { delete cursor; }

const uint8_t* qvIconPixels(const QVIcon* icon, int32_t* width, int32_t* height) noexcept {
    if (width) *width = icon ? icon->width : 0;
    if (height) *height = icon ? icon->height : 0;
    return icon ? icon->bgra.data() : nullptr;
}

const uint8_t* qvCursorPixels(const QVCursor* cursor, int32_t* width, int32_t* height, int32_t* hotspotX,
                              int32_t* hotspotY) noexcept {
    if (hotspotX) *hotspotX = cursor ? cursor->hotspotX : 0;
    if (hotspotY) *hotspotY = cursor ? cursor->hotspotY : 0;
    // A null cursor is passed on as a null icon, which clears the sizes and returns null.
    return qvIconPixels(cursor ? &cursor->image : nullptr, width, height);
}

// ----- Text -------------------------------------------------------------------

void qvGdipDrawStringRotated(QVGraphics* graphics, const char16_t* text, int32_t length, int32_t family,
                             int32_t bold, int32_t italic, double size, double x, double y, double ascent,
                             double angle, uint32_t argb) noexcept {
    if (!textArgsOK(text, length, size) || !finite({x, y, ascent, angle})) return;
    try {
        const TextRun run = layoutText(text, length, family, bold != 0, italic != 0, size);
        double cellAscent = 0.0;
        // Checked before the recorder is called, so text without any glyphs is not recorded
        // either.
        if (run.glyphs.empty() || !fontAscent(family, bold != 0, italic != 0, size, &cellAscent)) return;
        if (const QVCanvasRecorder* rec = graphics ? graphics->recorder() : nullptr) {
            if (!rec->drawText) return;
            // The baseline origin after the turn about (x, y) that the drawing
            // below makes.
            const double drop = cellAscent - ascent;
            // Without rotation the baseline lies the difference of the two ascents below y: y =
            // 100, ascent 12 and a cell ascent of 10 give 98.
            double bx = x, by = y + drop;
            if (std::fabs(angle) > 0.0001) {
                const double t = -angle * std::numbers::pi / 180.0;
                // Turns the offset (0, drop) by t. At 90 degrees t is −π/2 and its sine is −1, so
                // the origin becomes (x + drop, y).
                bx = x - std::sin(t) * drop;
                by = y + std::cos(t) * drop;
            }
            const std::array<double, 6> m = worldMatrix(graphics);
            // The recorder gets the text itself rather than the laid-out glyphs, along with the
            // untransformed baseline origin and the angle in degrees.
            rec->drawText(rec->context, m.data(), text, length, family, bold, italic, size, bx, by, angle, argb);
            return;
        }
        DrawScope scope(graphics);
        if (!scope) return;
        cairo_t* cr = scope.cr();
        setSource(cr, argb);
        // The line box's top sits ascent above y; the baseline is the font's
        // ascent below that top.
        if (std::fabs(angle) <= 0.0001) {
            showRun(cr, run, bold != 0, italic != 0, size, x, y - ascent + cellAscent);
        } else {
            // Moving the origin first makes (x, y) the centre of the turn. With y pointing down,
            // the negated angle makes positive angles turn counterclockwise.
            cairo_translate(cr, x, y);
            cairo_rotate(cr, -angle * std::numbers::pi / 180.0);
            showRun(cr, run, bold != 0, italic != 0, size, 0.0, -ascent + cellAscent);
        }
        // The scope restores the wrapper's own world transform.
    } catch (...) {
    }
}

void qvGdipMeasureString(QVGraphics* graphics, const char16_t* text, int32_t length, int32_t family, int32_t bold,
                         int32_t italic, double size, double* width, double* ascent) noexcept {
    if (width) *width = 0.0;
    if (ascent) *ascent = 0.0;
    // The wrapper has to be present, but its scale plays no part: both results are in world units,
    // the unit of size.
    if (!graphics || !width || !ascent || !textArgsOK(text, length, size)) return;
    try {
        *width = layoutText(text, length, family, bold != 0, italic != 0, size).width;
        double a = 0.0;
        // If the ascent cannot be found it stays 0 while the width already measured is kept.
        if (fontAscent(family, bold != 0, italic != 0, size, &a)) *ascent = a;
    } catch (...) {
        *width = 0.0;
    }
}

}  // extern "C"
