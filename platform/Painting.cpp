// Painting: update regions, WM_PAINT, device contexts over cairo images,
// bitmaps and brushes, the frames windows show (from EndPaint or a swap
// chain) and captures of them, cursors and icons.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <cairo.h>

#include "base/SystemFacts.h"
#include "base/Utf.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"
#include "platform/detail/PixelRows.h"

namespace platform::detail {

namespace {

// Brush values below this that are not live brush handles are read by brushColor as a system
// colour index plus one.
constexpr uintptr_t kSystemColorLimit = 0x40;

// Where the two do not overlap the result is inverted, not zero: {0,0,10,10} with {20,0,30,10}
// gives left 20 and right 10. Callers must test it with empty() before use.
RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}
// Right and bottom are exclusive, so a zero extent counts as empty, and so does the inverted
// result intersect() gives for rectangles that miss each other.
bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// This is the bounding box, so it can take in area that belongs to neither: {0,0,10,10} with
// {20,20,30,30} gives {0,0,30,30}. A zero rectangle would pull the box to the origin, which is why
// invalidate() checks hasUpdate before calling it.
RECT unite(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// clientRect gives the client area relative to the window's own corner; here it is moved to (0,
// 0), so right and bottom can be read directly as width and height.
RECT clientSizeRect(const Window& w) {
    const RECT c = clientRect(w);
    return {0, 0, c.right - c.left, c.bottom - c.top};
}

// Straight RGBA into an ARGB32 image surface of the same size (premultiplied).
cairo_surface_t* surfaceFromFrame(const Frame& f) {
    // cairo reports failure through the status of the surface it returns, not through a null
    // pointer, and even a failed surface has to be destroyed. On success the caller owns the
    // surface and must destroy it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.width, f.height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // cairo wants a flush before its pixel memory is touched directly and a mark_dirty afterwards,
    // so that it drops whatever it cached.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < f.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        const uint8_t* in = f.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(f.width) * 4;
        for (int x = 0; x < f.width; ++x) {
            const uint32_t a = in[4 * x + 3];
            // Adding 127 rounds the division to the nearest value: 200 at alpha 128 becomes (25600
            // + 127) / 255 = 100.
            auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
            // ARGB32 is defined as a native-endian word with alpha in the top byte, so the pixel
            // is built by shifts and not byte by byte.
            row[x] = (a << 24) | (pm(in[4 * x]) << 16) | (pm(in[4 * x + 1]) << 8) | pm(in[4 * x + 2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Keeps the canvas while the client size is unchanged, so drawing adds up between paints. After a
// resize a new canvas replaces it and the old content is not carried over; a DC opened earlier
// holds its own share of the old one and goes on drawing there.
std::shared_ptr<Pixels> ensureCanvas(Window& w) {
    const RECT c = clientSizeRect(w);
    if (w.canvas && w.canvas->width == c.right && w.canvas->height == c.bottom) return w.canvas;
    w.canvas = Pixels::make(c.right, c.bottom);
    return w.canvas;
}

// Erasing the table entry destroys the DC, so a DC* obtained before this call dangles afterwards.
// EndPaint and ReleaseDC therefore read drawn first.
void removeDC(HDC h) {
    if (auto n = handleNumber(h, HandleKind::dc)) core().dcs.erase(*n);
}

// Gives null for a handle of another kind and for a bitmap already deleted. The pointer leads into
// the table and must not be kept past the erasing of that entry.
Bitmap* bitmap(HBITMAP h) {
    const auto n = handleNumber(h, HandleKind::bitmap);
    if (!n) return nullptr;
    auto& map = core().bitmaps;
    auto it = map.find(*n);
    return it == map.end() ? nullptr : &it->second;
}

// Made at first use and then shared by the memory DCs as their initial selection. SelectObject
// does not set selectedInto for it, so any number of DCs can hold it at once.
HBITMAP stockBitmap() {
    Core& c = core();
    if (c.stockBitmap && bitmap(c.stockBitmap)) return c.stockBitmap;
    const uint64_t n = c.nextBitmap++;
    c.bitmaps[n] = Bitmap{Pixels::make(1, 1), nullptr};
    c.stockBitmap = makeHandle<HBITMAP>(HandleKind::bitmap, n);
    return c.stockBitmap;
}

// Lays src over dst with its corner at (ox, oy), dropping what falls outside. There is no
// blending: a pixel with alpha 0 leaves dst alone, and one with any other alpha replaces the pixel
// below, alpha included.
void compose(Frame& dst, const Frame& src, int ox, int oy) {
    for (int y = 0; y < src.height; ++y) {
        const int ty = oy + y;
        if (ty < 0 || ty >= dst.height) continue;
        for (int x = 0; x < src.width; ++x) {
            const int tx = ox + x;
            if (tx < 0 || tx >= dst.width) continue;
            const uint8_t* s = &src.rgba[(static_cast<size_t>(y) * static_cast<size_t>(src.width) + static_cast<size_t>(x)) * 4];
            if (s[3] == 0) continue;
            uint8_t* d = &dst.rgba[(static_cast<size_t>(ty) * static_cast<size_t>(dst.width) + static_cast<size_t>(tx)) * 4];
            std::memcpy(d, s, 4);
        }
    }
}

// The window's last frame in R, G, B, A order, however it is held. Under
// frameMutex.
std::optional<Frame> presentedRgba(const Window& w) {
    // Here the frame is either absent or already in R, G, B, A order, so a plain copy will do.
    if (!w.presented || !w.presentedBgra) return w.presented;
    Frame f = *w.presented;
    for (int32_t y = 0; y < f.height; ++y) {
        uint8_t* row = f.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(f.width) * 4;
        // Source and destination are the same row: the exchange of red and blue is done in place,
        // on the copy, and the stored frame keeps its order.
        swapToOpaque(row, row, static_cast<size_t>(f.width));
    }
    return f;
}

// Calls fn(y, left, right) for the runs of rows of part (target coordinates,
// inside w's client area with its client origin at (ox, oy)) that no child of
// w hides: a visible child whose last frame is opaque and covers its client
// area shows that instead of anything below it. Under frameMutex.
template <typename Fn>
void forEachUnhiddenRun(const Window& w, int ox, int oy, const RECT& part, const Fn& fn) {
    std::vector<RECT> hiders;
    for (const Window* k : w.children) {
        // A child with transparent pixels lets its parent show through, so it cannot hide
        // anything, whatever its size.
        if (!(k->style & WS_VISIBLE) || !k->presentedOpaque || !k->presented) continue;
        const RECT kc = clientRect(*k);
        const LONG kw = kc.right - kc.left, kh = kc.bottom - kc.top;
        // After a resize the child's last frame can be smaller than its client area. The uncovered
        // strip still shows the parent, so such a child is not counted as hiding.
        if (k->presented->width < kw || k->presented->height < kh) continue;
        // A child's rect is relative to its parent's client area, and its client area is relative
        // to that rect. With ox = 10, rect.left = 30 and kc.left = 2 the child's client area
        // starts at column 42.
        const LONG left = ox + k->rect.left + kc.left, top = oy + k->rect.top + kc.top;
        const RECT h = intersect(RECT{left, top, left + kw, top + kh}, part);
        if (!empty(h)) hiders.push_back(h);
    }
    if (hiders.empty()) {
        // With nothing hidden, which includes an empty part, each row is one run over the full
        // width.
        for (LONG y = part.top; y < part.bottom; ++y) fn(y, part.left, part.right);
        return;
    }
    // Bands of rows that the same children cross, and in each the gaps between them.
    std::vector<LONG> edges{part.top, part.bottom};
    // The hiders were cut to part, so these edges stay between part.top and part.bottom, and the
    // bands cover part exactly.
    for (const RECT& h : hiders) edges.insert(edges.end(), {h.top, h.bottom});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<LONG, LONG>> spans, gaps;
    // For example, with part at columns 0 to 200 and rows 0 to 100, and one hider at columns 30 to
    // 50 and rows 20 to 60, the bands are 0-20, 20-60 and 60-100. The first and last give the run
    // 0-200, the middle one the runs 0-30 and 50-200.
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const LONG y0 = edges[e], y1 = edges[e + 1];
        spans.clear();
        // Since the top and bottom of each hider are edges, a hider either crosses a band
        // completely or does not touch it; no partial case needs handling.
        for (const RECT& h : hiders)
            if (h.top <= y0 && h.bottom >= y1) spans.emplace_back(h.left, h.right);
        // The sweep below goes from left to right and needs the spans ordered by their left side.
        std::sort(spans.begin(), spans.end());
        gaps.clear();
        LONG x = part.left;
        for (const auto& [l, r] : spans) {
            if (l > x) gaps.emplace_back(x, l);
            // The maximum matters when children overlap: after a span 0-50 a span 10-20 must not
            // pull x back to 20, or 20-50 would be reported as a gap.
            x = std::max(x, r);
        }
        if (x < part.right) gaps.emplace_back(x, part.right);
        for (LONG y = y0; y < y1; ++y)
            for (const auto& [l, r] : gaps) fn(y, l, r);
    }
}

// What a window and its visible children show, its client origin at (ox, oy)
// of the target, nothing outside clip (target coordinates): each window's
// part of a row goes to put(target x, target y, pixels, count, bgra), whose
// every pixel the window has drawn (alpha not 0) replaces what is below;
// bgra says the pixels are B, G, R, A bytes (and opaque). With skipHidden,
// the parts of a window that an opaque child hides are left out.
template <typename Put>
void composeTreeRuns(Window& w, int ox, int oy, RECT clip, const Put& put, bool skipHidden = false) {
    const RECT c = clientSizeRect(w);
    // The narrowed clip is handed on to the children, so a descendant cannot show outside the
    // client area of any window above it.
    clip.left = std::max<LONG>(clip.left, ox);
    clip.top = std::max<LONG>(clip.top, oy);
    clip.right = std::min<LONG>(clip.right, ox + c.right);
    clip.bottom = std::min<LONG>(clip.bottom, oy + c.bottom);
    if (clip.right <= clip.left || clip.bottom <= clip.top) return;
    {
        // The lock is held for this window's own frame and let go before the children, whose calls
        // take it again for theirs. put runs under the lock, so it should stay short.
        std::lock_guard lock(core().frameMutex);
        if (w.presented) {
            const Frame& src = *w.presented;
            // The last frame need not have the client area's size. A smaller one leaves the
            // remainder of the target untouched, a larger one is cut by clip.
            const RECT part{std::max<LONG>(clip.left, ox), std::max<LONG>(clip.top, oy),
                            std::min<LONG>(clip.right, ox + src.width), std::min<LONG>(clip.bottom, oy + src.height)};
            const bool bgra = w.presentedBgra;
            const auto run = [&](LONG ty, LONG left, LONG right) {
                // ty and left are target coordinates; subtracting the origin turns them back into
                // a row and column of the frame. With oy = -40, target row 0 reads frame row 40.
                const uint8_t* s = &src.rgba[(static_cast<size_t>(ty - oy) * static_cast<size_t>(src.width) +
                                              static_cast<size_t>(left - ox)) * 4];
                put(left, ty, s, static_cast<size_t>(right - left), bgra);
            };
            if (part.left < part.right) {
                if (skipHidden)
                    forEachUnhiddenRun(w, ox, oy, part, run);
                else
                    for (LONG ty = part.top; ty < part.bottom; ++ty) run(ty, part.left, part.right);
            }
        }
    }
    // Children are put after their parent and in list order, so a later sibling covers an earlier
    // one. A hidden child takes its whole subtree with it.
    for (Window* k : w.children) {
        if (!(k->style & WS_VISIBLE)) continue;
        const RECT kc = clientRect(*k);
        composeTreeRuns(*k, ox + k->rect.left + kc.left, oy + k->rect.top + kc.top, clip, put, skipHidden);
    }
}

// The callback writes into dst without checking bounds, so clip must lie inside dst.
void composeTree(Frame& dst, Window& w, int ox, int oy, RECT clip) {
    composeTreeRuns(w, ox, oy, clip, [&dst](LONG x, LONG y, const uint8_t* s, size_t n, bool bgra) {
        uint8_t* d = &dst.rgba[(static_cast<size_t>(y) * static_cast<size_t>(dst.width) + static_cast<size_t>(x)) * 4];
        // Such frames are opaque, so the run can go over whole without looking at alpha.
        if (bgra) {
            swapToOpaque(s, d, n);
            return;
        }
        // In runs of drawn pixels.
        for (size_t i = 0; i < n;) {
            while (i < n && s[i * 4 + 3] == 0) ++i;
            // With alphas 0, 0, 255, 255, 0 the first scan stops at i = 2 and the second at j = 4,
            // so two pixels are copied in one go and the last one is skipped on the next turn.
            size_t j = i;
            while (j < n && s[j * 4 + 3] != 0) ++j;
            if (j > i) std::memcpy(d + i * 4, s + i * 4, (j - i) * 4);
            i = j;
        }
    });
}

// Builds an image of the whole client area and lays a capture of each visible child over it,
// recursively. Places that no window has drawn keep alpha 0. It allocates an image per window;
// captureWindowRect goes through composeTree instead, which writes straight into one target.
std::optional<Frame> captureOf(Window& w) {
    const RECT c = clientSizeRect(w);
    // A window without client area has no image, and its children, which would be cut to it, are
    // skipped along with it.
    if (c.right <= 0 || c.bottom <= 0) return std::nullopt;
    Frame out;
    out.width = c.right;
    out.height = c.bottom;
    out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
    {
        std::lock_guard lock(core().frameMutex);
        if (const std::optional<Frame> own = presentedRgba(w)) compose(out, *own, 0, 0);
    }
    for (Window* k : w.children) {
        if (!(k->style & WS_VISIBLE)) continue;
        auto sub = captureOf(*k);
        if (!sub) continue;
        const RECT kc = clientRect(*k);
        // A child's capture is already cut to its own client area, and compose cuts it again to
        // this one, which gives the same nesting as the shrinking clip of composeTreeRuns.
        compose(out, *sub, k->rect.left + kc.left, k->rect.top + kc.top);
    }
    return out;
}

}  // namespace

// The table takes ownership; from here on the DC is reached through its handle and dc(), and it
// lives until removeDC.
HDC newDC(std::unique_ptr<DC> dc) {
    Core& c = core();
    const uint64_t n = c.nextDC++;
    c.dcs[n] = std::move(dc);
    return makeHandle<HDC>(HandleKind::dc, n);
}

DC::~DC() { dropContext(); }

// The canvas target was made from the cairo context, so it is freed first, while the context still
// exists. This must run before the DC's pixels are exchanged, since the context stays tied to the
// surface it was created for.
void DC::dropContext() {
    if (target) {
        qvCanvasTargetFree(target);
        target = nullptr;
    }
    if (cr) {
        cairo_destroy(cr);
        cr = nullptr;
    }
}

// Created at the first drawing call and kept, so a caller that changes clip, operator or transform
// has to save and restore around it. Null means there is no surface to draw on, as for the screen
// DC that GetDC(nullptr) returns.
cairo_t* DC::context() {
    if (cr) return cr;
    if (!pixels || !pixels->surface) return nullptr;
    if (!cr) cr = cairo_create(pixels->surface);
    return cr;
}

// The DC stays owned by the table; the pointer is good until removeDC erases the handle. Unknown
// handles and handles of other kinds give null.
DC* dc(HDC h) {
    const auto n = handleNumber(h, HandleKind::dc);
    if (!n) return nullptr;
    auto& map = core().dcs;
    auto it = map.find(*n);
    return it == map.end() ? nullptr : it->second.get();
}

// Black is also 0, so the returned colour alone cannot signal failure; ok tells whether the brush
// was recognised. A null brush is not.
COLORREF brushColor(HBRUSH brush, bool* ok) {
    *ok = false;
    const auto v = reinterpret_cast<uintptr_t>(brush);
    if (v == 0) return 0;
    if (const auto n = handleNumber(brush, HandleKind::brush)) {
        auto& map = core().brushes;
        auto it = map.find(*n);
        if (it != map.end()) {
            *ok = true;
            return it->second.color;
        }
    }
    if (v < kSystemColorLimit) {
        // A system colour index + 1, as window classes name their background.
        *ok = true;
        // A brush value of 6 gives index 5 and so white. Indexes without a case of their own get
        // the button face grey.
        switch (v - 1) {
            case 5: return RGB(255, 255, 255);   // COLOR_WINDOW
            case 15: return RGB(240, 240, 240);  // COLOR_BTNFACE
            case 8: return RGB(0, 0, 0);         // COLOR_WINDOWTEXT
            default: return RGB(240, 240, 240);
        }
    }
    return 0;
}

// Works through a short-lived context of its own, so the clip or transform of an open DC on the
// same pixels has no influence. The SOURCE operator replaces what was there, and the result is
// opaque.
void fillPixels(Pixels& px, const RECT& r, COLORREF color) {
    if (!px.surface) return;
    cairo_t* cr = cairo_create(px.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
    cairo_destroy(cr);
}

namespace {

// An R, G, B, A pixel over white as a word of the screen (0xFFRRGGBB); a
// transparent one is white.
uint32_t overWhiteWord(const uint8_t* px) {
    const uint32_t a = px[3];
    if (a == 255) return 0xFF000000u | (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    // Straight alpha over white, rounded: red 100 at alpha 128 gives (12800 + 32385 + 127) / 255 =
    // 177. At alpha 0 the colour drops out and the result is 255.
    const auto over = [a](uint32_t v) { return (v * a + 255 * (255 - a) + 127) / 255; };
    return 0xFF000000u | (over(px[0]) << 16) | (over(px[1]) << 8) | over(px[2]);
}

// Looking at direct children is enough: a visible grandchild below a hidden child is not shown
// either.
bool hasVisibleChild(const Window& w) {
    return std::any_of(w.children.begin(), w.children.end(),
                       [](const Window* k) { return (k->style & WS_VISIBLE) != 0; });
}

// The window's presented frame becomes width × height pixels, each row
// written by writeRow(y, row): the frame before lends its storage, so a
// window presenting frame after frame of one size allocates nothing.
// writeRow answers whether the row it wrote is opaque.
//
// A top-level window with no child window to compose over its frame goes to
// the screen without a stop in the stored frame when the display lends the
// pixels it shows the window from: writeScreenRow(y, words) writes each row
// there, the display puts them up, and the frame is stored while the display
// shows it.
template <typename WriteRow, typename WriteScreenRow>
void landFrame(Window& w, int32_t width, int32_t height, bool bgra, const WriteRow& writeRow,
               const WriteScreenRow& writeScreenRow) {
    std::optional<FrameTarget> target;
    // A child window needs composing into its parent, and a visible child has to be composed over
    // this frame, so both cases go by way of the stored frame.
    if (!w.parent && !hasVisibleChild(w)) target = core().backend->frameTarget(w.hwnd, width, height);
    if (target) {
        auto* rows = reinterpret_cast<uint8_t*>(target->pixels);
        // strideBytes is the distance between rows of the lent memory and may differ from width *
        // 4, so rows are addressed in bytes.
        for (int32_t y = 0; y < height; ++y)
            writeScreenRow(y, reinterpret_cast<uint32_t*>(rows + target->strideBytes * static_cast<size_t>(y)));
        core().backend->framePresented(w.hwnd);
    }
    {
        std::lock_guard lock(core().frameMutex);
        // Reusing the existing Frame keeps the vector's capacity; with an unchanged size the
        // resize below allocates nothing.
        Frame& f = w.presented ? *w.presented : w.presented.emplace();
        f.width = width;
        f.height = height;
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        f.rgba.resize(rowBytes * static_cast<size_t>(height));
        bool opaque = true;
        // The &= is deliberate: writeRow does the writing as well as the test, and a
        // short-circuiting && would stop writing rows after the first one that is not opaque.
        for (int32_t y = 0; y < height; ++y) opaque &= writeRow(y, f.rgba.data() + rowBytes * static_cast<size_t>(y));
        // Size, pixels, opacity and byte order change together under the lock. forEachUnhiddenRun
        // trusts presentedOpaque when it leaves out parent pixels, so a wrong value here would
        // leave holes in captures.
        w.presentedOpaque = opaque;
        w.presentedBgra = bgra;
    }
    // Without lent pixels the display has the stored frame to show, so it is told after that frame
    // is complete and after the lock is released.
    if (!target) core().backend->framePresented(w.hwnd);
}

}  // namespace

// The canvas holds premultiplied BGRA; a window's content is opaque, so the
// frame's alpha is 255 whatever the canvas holds there. The frame keeps the
// canvas's byte order, which is the screen's: the display puts it up as it is.
void presentCanvas(Window& w) {
    // A window that was never drawn through a DC has no canvas, and its last frame stays as it is.
    if (!w.canvas || !w.canvas->surface) return;
    cairo_surface_t* s = w.canvas->surface;
    // Drawing that cairo still holds back has to reach the memory before it is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const auto width = static_cast<size_t>(w.canvas->width);
    // One row writer serves both the lent screen pixels and the stored frame, since both take the
    // same byte order. The stride is cairo's, while width counts pixels.
    const auto row = [&](int32_t y, void* out) { copyOpaque(data + static_cast<ptrdiff_t>(y) * stride, out, width); };
    landFrame(
        w, w.canvas->width, w.canvas->height, true,
        [&](int32_t y, uint8_t* out) {
            row(y, out);
            // copyOpaque has set alpha to 255 across the row, so the frame counts as opaque and
            // can hide the parent below it.
            return true;
        },
        row);
}

// Drops the window's share of the canvas. A DC still open on it keeps the pixels alive until the
// DC goes.
void destroyPixels(Window& w) { w.canvas.reset(); }

// Takes a frame of tightly packed R, G, B, A rows and makes it the window's presented frame,
// bypassing the canvas. Returns 0 when the frame was taken and 1 when it was refused, in which
// case nothing has changed.
int32_t surfaceShowFrame(void* context, const uint8_t* rgba, int32_t width, int32_t height) {
    if (!onUIThread() || !rgba || width < 1 || height < 1) return 1;
    Core& c = core();
    // The context is no real pointer but a packed number: the window's index in the low 40 bits
    // and the core's generation above them. Generation 3 with window 5 is 3 * 2^40 + 5.
    const auto v = reinterpret_cast<uintptr_t>(context);
    // A context made under another generation is refused before its index is used, because that
    // index may now belong to a different window.
    if ((v >> 40) != c.generation) return 1;
    const uint64_t number = v & ((uint64_t(1) << 40) - 1);
    if (number >= c.windows.size() || !c.windows[number] || !c.windows[number]->alive) return 1;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const auto n = static_cast<size_t>(width);
    landFrame(
        *c.windows[number], width, height, false,
        [&](int32_t y, uint8_t* row) {
            std::memcpy(row, rgba + rowBytes * static_cast<size_t>(y), rowBytes);
            // Unlike a canvas, this source may carry transparency, so the row's opacity is found
            // out here and passed on to landFrame.
            return rowOpaque(row, n);
        },
        [&](int32_t y, uint32_t* words) {
            const uint8_t* px = rgba + rowBytes * static_cast<size_t>(y);
            // The quick conversion writes the whole row and reports whether it was opaque. If not,
            // the loop goes over the row again and replaces just the pixels with alpha below 255
            // by their colour over white.
            if (swapToOpaque(px, words, n)) return;
            for (size_t i = 0; i < n; ++i)
                if (px[i * 4 + 3] != 255) words[i] = overWhiteWord(px + i * 4);
        });
    return 0;
}

// Grows the window's pending update area by rect, in its client coordinates; null means the whole
// client area. Nothing is sent here: the mark waits for UpdateWindow, BeginPaint or a validation.
void invalidate(Window* w, const RECT* rect, bool erase, bool children) {
    const RECT all = clientSizeRect(*w);
    const RECT r = rect ? intersect(*rect, all) : all;
    if (empty(r)) return;
    // The update area is kept as one rectangle, so two small distant marks cause everything
    // between them to be painted too.
    w->update = w->hasUpdate ? unite(w->update, r) : r;
    w->hasUpdate = true;
    // The request to erase sticks: a later call without erase does not take it back. BeginPaint or
    // a validation clears it.
    if (erase) w->eraseNeeded = true;
    if (!children) return;
    for (Window* k : w->children) {
        const RECT kc = clientRect(*k);
        const LONG ox = k->rect.left + kc.left, oy = k->rect.top + kc.top;
        // Moves the rectangle into the child's client coordinates. For a child at (30, 10),
        // {20,0,100,50} becomes {-10,-10,70,40}, and the recursive call cuts it to the child's
        // area. A child the rectangle misses ends up empty and is left alone.
        const RECT local{r.left - ox, r.top - oy, r.right - ox, r.bottom - oy};
        // Below the first level, each child's own WS_CLIPCHILDREN style decides whether its
        // children are included.
        invalidate(k, &local, erase, !(k->style & WS_CLIPCHILDREN));
    }
}

}  // namespace platform::detail

using namespace platform::detail;

// ----- Update regions and WM_PAINT -----------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!requireUIThread()) return FALSE;
    // A null window stands for every live top-level window. rect is then ignored, since it would
    // mean a different place in each.
    if (!hwnd) {
        for (auto& w : core().windows)
            if (w && w->alive && !w->parent) invalidate(w.get(), nullptr, erase != FALSE, true);
        return TRUE;
    }
    Window* w = window(hwnd);
    if (!w) return FALSE;
    invalidate(w, rect, erase != FALSE, !(w->style & WS_CLIPCHILDREN));
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The area is cleared whole or not at all. With an update of {20,20,40,40}, validating
    // {0,0,50,50} clears it, while {0,0,30,50} leaves it as it was.
    if (!rect || (rect->left <= w->update.left && rect->top <= w->update.top && rect->right >= w->update.right &&
                  rect->bottom >= w->update.bottom)) {
        w->hasUpdate = false;
        w->eraseNeeded = false;
        w->update = {};
    }
    // A paint requested through RDW_INTERNALPAINT has no area, so a rectangle cannot cover it;
    // validating the entire window withdraws it.
    if (!rect) w->internalPaint = false;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->hasUpdate ? w->update : RECT{};
    return w->hasUpdate ? TRUE : FALSE;
}

// Clears the area, the erase request and the internal paint together. Leaving either hasUpdate or
// internalPaint set would make UpdateWindow find the window due again.
void platform::detail::validateWithoutPaint(Window& w) {
    w.hasUpdate = false;
    w.eraseNeeded = false;
    w.update = {};
    w.internalPaint = false;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // A window that is not visible succeeds without a message and keeps its marks, so the paint is
    // still due when it appears.
    if (!(w->hasUpdate || w->internalPaint) || !isVisibleOnScreen(*w)) return TRUE;
    // In this mode no WM_PAINT goes out, so the marks are dropped here as the painting would have
    // dropped them.
    if (core().paintsNothing) validateWithoutPaint(*w);
    else send(w, WM_PAINT, 0, 0);
    return TRUE;
}

namespace {

// Paints the window first and then its children. The handle is taken beforehand because the
// WM_PAINT handler may destroy the window, and looking the handle up again is how that is noticed.
void updateTree(Window* w) {
    const HWND h = w->hwnd;
    UpdateWindow(h);
    if (!windowQuiet(h)) return;
    // A copy, because a child's paint handler may add or remove children while the loop runs;
    // alive then filters out the ones destroyed meanwhile.
    const auto kids = w->children;
    for (Window* k : kids)
        if (k->alive) updateTree(k);
}

}  // namespace

BOOL RedrawWindow(HWND hwnd, const RECT* update, void*, UINT flags) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // RDW_ALLCHILDREN wins over RDW_NOCHILDREN when both are given. With neither, children are
    // included unless the window clips them out.
    const bool children = (flags & RDW_ALLCHILDREN) ? true : (flags & RDW_NOCHILDREN) ? false
                                                                                     : !(w->style & WS_CLIPCHILDREN);
    if (flags & RDW_INVALIDATE) invalidate(w, update, (flags & RDW_ERASE) != 0, children);
    if (flags & RDW_VALIDATE) ValidateRect(hwnd, update);
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
    // Painting at once comes last, so it sees the marks as the flags above have left them. Only
    // RDW_ALLCHILDREN carries it to the child windows.
    if (flags & RDW_UPDATENOW) {
        if (flags & RDW_ALLCHILDREN)
            updateTree(w);
        else
            UpdateWindow(hwnd);
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    if (!requireUIThread() || !ps) return nullptr;
    Window* w = window(hwnd);
    if (!w) return nullptr;
    auto d = std::make_unique<DC>();
    d->kind = DC::Kind::window;
    d->window = hwnd;
    d->fromPaint = true;
    // The DC draws on the window's lasting canvas, not on the presented frame, so a half-finished
    // paint does not show until EndPaint.
    d->pixels = ensureCanvas(*w);
    const HDC hdc = newDC(std::move(d));
    *ps = PAINTSTRUCT{};
    ps->hdc = hdc;
    // The area has to be read before it is cleared below. Called with nothing pending, BeginPaint
    // offers the entire client area.
    ps->rcPaint = w->hasUpdate ? w->update : clientSizeRect(*w);
    const bool erase = w->eraseNeeded;
    // The marks are cleared before WM_ERASEBKGND is sent, so whatever the handler invalidates
    // meanwhile stays marked for the next paint.
    w->hasUpdate = false;
    w->update = {};
    w->internalPaint = false;
    w->eraseNeeded = false;
    // A handler that returns 0 has not erased the background, and fErase then tells the painter to
    // do it.
    if (erase) ps->fErase = send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!requireUIThread() || !ps) return FALSE;
    DC* d = dc(ps->hdc);
    if (!d || d->window != hwnd) return FALSE;
    // removeDC destroys the DC that d points to, so the flag is saved first.
    const bool drawn = d->drawn;
    d->dropContext();
    removeDC(ps->hdc);
    // A paint that drew nothing leaves the previous frame in place. The window is looked up afresh
    // because it may have been destroyed between BeginPaint and here.
    if (drawn)
        if (Window* w = windowQuiet(hwnd)) presentCanvas(*w);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!requireUIThread()) return nullptr;
    auto d = std::make_unique<DC>();
    d->kind = DC::Kind::window;
    // Without a window the DC gets neither a window nor pixels. Drawing on it has no effect, and
    // GetPixel takes it as the screen.
    if (hwnd) {
        Window* w = window(hwnd);
        if (!w) return nullptr;
        d->window = hwnd;
        d->pixels = ensureCanvas(*w);
    }
    return newDC(std::move(d));
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    if (!requireUIThread()) return 0;
    DC* d = dc(hdc);
    // A DC from BeginPaint is refused here and has to go through EndPaint; so is a memory DC,
    // which DeleteDC handles.
    if (!d || d->kind != DC::Kind::window || d->fromPaint || d->window != hwnd) return 0;
    const bool drawn = d->drawn;
    d->dropContext();
    removeDC(hdc);
    if (drawn)
        if (Window* w = windowQuiet(hwnd)) presentCanvas(*w);
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    if (!requireUIThread()) return nullptr;
    auto d = std::make_unique<DC>();
    d->kind = DC::Kind::memory;
    d->stockBitmap = stockBitmap();
    // A fresh memory DC has the shared 1 × 1 bitmap selected, so it can be drawn on at once and
    // SelectObject has an old bitmap to return.
    d->selected = d->stockBitmap;
    d->pixels = bitmap(d->stockBitmap)->pixels;
    return newDC(std::move(d));
}

BOOL DeleteDC(HDC hdc) {
    if (!requireUIThread()) return FALSE;
    DC* d = dc(hdc);
    // Window DCs end through ReleaseDC or EndPaint, which also present what was drawn; deleting
    // one here would lose that step.
    if (!d || d->kind == DC::Kind::window) return FALSE;
    // Letting go of the bitmap makes it free to be deleted or selected into another DC. The test
    // on selectedInto passes over the stock bitmap, which is not marked.
    if (Bitmap* b = bitmap(d->selected); b && b->selectedInto == hdc) b->selectedInto = nullptr;
    d->dropContext();
    removeDC(hdc);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (!requireUIThread()) return nullptr;
    if (width < 0 || height < 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A size of 0 is allowed and becomes 1, so 0 × 20 gives a 1 × 20 bitmap. Negative sizes were
    // refused above.
    auto px = Pixels::make(std::max(width, 1), std::max(height, 1));
    if (!px) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Core& c = core();
    const uint64_t n = c.nextBitmap++;
    c.bitmaps[n] = Bitmap{std::move(px), nullptr};
    return makeHandle<HBITMAP>(HandleKind::bitmap, n);
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
    if (!requireUIThread()) return nullptr;
    DC* d = dc(hdc);
    if (!d) return nullptr;
    if (d->kind == DC::Kind::metafile && d->metafile) return metafileSelectObject(hdc, *d, object);
    const auto asBitmap = reinterpret_cast<HBITMAP>(object);
    if (Bitmap* b = bitmap(asBitmap)) {
        if (d->kind != DC::Kind::memory) return nullptr;
        // A bitmap may be selected into one DC at a time; the shared stock bitmap is the
        // exception.
        if (b->selectedInto && b->selectedInto != hdc && asBitmap != d->stockBitmap) return nullptr;
        const HBITMAP old = d->selected;
        // The old bitmap is released before the new one is marked. In this order, selecting the
        // same bitmap again also ends with the mark set.
        if (Bitmap* ob = bitmap(old); ob && ob->selectedInto == hdc) ob->selectedInto = nullptr;
        // The cached context draws on the old bitmap's surface. It has to go before pixels
        // changes, and context() then makes a new one for the new surface.
        d->dropContext();
        d->selected = asBitmap;
        d->pixels = b->pixels;
        if (asBitmap != d->stockBitmap) b->selectedInto = hdc;
        return reinterpret_cast<HGDIOBJ>(old);
    }
    // A font stays selected for the face it resolves to; the DC starts with
    // the system font.
    if (handleNumber(reinterpret_cast<HFONT>(object), HandleKind::font) || stockFontIndex(object) >= 0) {
        const HGDIOBJ previous = d->font ? d->font : GetStockObject(SYSTEM_FONT);
        d->font = object;
        return previous;
    }
    // Brushes, pens and the remaining stock objects are not stored in the DC, so there is no
    // previous one to give back. The object itself is returned as the non-null sign of success.
    if (handleNumber(reinterpret_cast<HBRUSH>(object), HandleKind::brush) ||
        handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen) ||
        handleNumber(reinterpret_cast<HPEN>(object), HandleKind::stockObject))
        return object;
    setLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!requireUIThread()) return FALSE;
    Core& c = core();
    if (auto n = handleNumber(reinterpret_cast<HBITMAP>(object), HandleKind::bitmap)) {
        auto it = c.bitmaps.find(*n);
        // A bitmap still selected into a DC cannot be deleted; the caller has to select another
        // one or delete the DC first.
        if (it == c.bitmaps.end() || it->second.selectedInto) return FALSE;
        // Deleting the stock bitmap reports success but leaves it in place, since other DCs may
        // have it selected.
        if (reinterpret_cast<HBITMAP>(object) == stockBitmap()) return TRUE;
        c.bitmaps.erase(it);
        return TRUE;
    }
    if (handleNumber(reinterpret_cast<HPEN>(object), HandleKind::stockObject)) return TRUE;  // stock objects stay
    // The metafile code is told while the object is still in its table, ahead of the erasing
    // below.
    metafileObjectDeleted(object);
    if (auto n = handleNumber(reinterpret_cast<HBRUSH>(object), HandleKind::brush)) return c.brushes.erase(*n) ? TRUE : FALSE;
    if (auto n = handleNumber(reinterpret_cast<HPEN>(object), HandleKind::pen)) return c.pens.erase(*n) ? TRUE : FALSE;
    if (auto n = handleNumber(reinterpret_cast<HFONT>(object), HandleKind::font)) return c.fonts.erase(*n) ? TRUE : FALSE;
    return FALSE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    const uint64_t n = c.nextBrush++;
    // The top byte of a COLORREF is not part of the colour, so it is cut off before the colour is
    // stored.
    c.brushes[n] = Brush{color & 0xFFFFFF};
    return makeHandle<HBRUSH>(HandleKind::brush, n);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!requireUIThread() || !rect) return 0;
    DC* d = dc(hdc);
    bool ok = false;
    const COLORREF color = brushColor(brush, &ok);
    if (!d || !ok) return 0;
    cairo_t* cr = d->context();
    // A DC without a surface accepts the call and draws nothing; drawn stays false, so nothing is
    // presented for it.
    if (!cr) return 1;
    // The context is kept between calls and shared with the canvas target, so the operator and
    // colour set here are undone afterwards.
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
    cairo_restore(cr);
    // This flag is what makes EndPaint and ReleaseDC present the canvas; a drawing call that left
    // it out would not reach the screen.
    d->drawn = true;
    return 1;
}

namespace {

// A pixel of a cairo image surface (premultiplied, native-endian ARGB) as
// straight red, green and blue.
COLORREF surfacePixel(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= w || y >= h) return CLR_INVALID;
    const unsigned char* row = cairo_image_surface_get_data(surface) + static_cast<size_t>(y) *
                                                                          cairo_image_surface_get_stride(surface);
    uint32_t argb = 0;
    // memcpy reads the word in native byte order, as cairo defines it, without a pointer cast.
    std::memcpy(&argb, row + static_cast<size_t>(x) * 4, 4);
    const uint32_t a = argb >> 24;
    // Undoes the premultiplying with rounding: 100 at alpha 128 becomes (25500 + 64) / 128 = 199.
    // Alpha 0 has no colour to recover and gives 0, which also avoids dividing by zero.
    const auto straight = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, (c * 255 + a / 2) / a); };
    return RGB(static_cast<BYTE>(straight((argb >> 16) & 0xFF)), static_cast<BYTE>(straight((argb >> 8) & 0xFF)),
               static_cast<BYTE>(straight(argb & 0xFF)));
}

// What the screen shows at a point: the topmost visible window there that is
// not layered, its client area as last presented with its children, its frame
// in the frame colour; the desktop elsewhere.
COLORREF screenPixel(POINT p) {
    const std::vector<Window*> tops = stackedTopLevelWindows();
    // The list runs from bottom to top, so it is walked backwards and the first window containing
    // the point decides.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window& w = **it;
        if (!(w.style & WS_VISIBLE) || (w.exStyle & WS_EX_LAYERED)) continue;
        if (p.x < w.rect.left || p.x >= w.rect.right || p.y < w.rect.top || p.y >= w.rect.bottom) continue;
        const POINT o = clientOriginOnScreen(w);
        const std::optional<platform::Frame> shot = captureOf(w);
        const LONG lx = p.x - o.x, ly = p.y - o.y;
        // Inside the window but outside its client area, or with no client image at all, the point
        // counts as frame.
        if (!shot || lx < 0 || ly < 0 || lx >= shot->width || ly >= shot->height) return RGB(240, 240, 240);
        const uint8_t* px = shot->rgba.data() + (static_cast<size_t>(ly) * static_cast<size_t>(shot->width) +
                                                 static_cast<size_t>(lx)) * 4;
        return RGB(px[0], px[1], px[2]);
    }
    return RGB(58, 110, 165);
}

}  // namespace

COLORREF GetPixel(HDC hdc, int x, int y) {
    if (!requireUIThread()) return CLR_INVALID;
    DC* d = dc(hdc);
    if (!d) return CLR_INVALID;
    // A window DC with no window is the one GetDC(nullptr) gives: it has no pixels of its own, and
    // the answer is put together from the windows on the screen.
    if (d->kind == DC::Kind::window && !d->window) return screenPixel(POINT{x, y});
    if (!d->pixels || !d->pixels->surface) return CLR_INVALID;
    return surfacePixel(d->pixels->surface, x, y);
}

int SetBkMode(HDC hdc, int mode) {
    if (!requireUIThread() || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    DC* d = dc(hdc);
    if (!d) return 0;
    if (d->kind == DC::Kind::metafile && d->metafile) metafileSetBkMode(*d, mode);
    // Returns the previous mode, which the caller can use to restore it; 0 is neither of the two
    // modes and so marks failure.
    return std::exchange(d->bkMode, mode);
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    if (!requireUIThread()) return CLR_INVALID;
    DC* d = dc(hdc);
    if (!d) return CLR_INVALID;
    // A metafile gets the change recorded as well; the DC's own field is updated either way, so
    // the previous colour is right for both kinds.
    if (d->kind == DC::Kind::metafile && d->metafile) metafileSetTextColor(*d, color & 0xFFFFFF);
    return std::exchange(d->textColor, color & 0xFFFFFF);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    if (!requireUIThread() || !text || count < 0) return FALSE;
    DC* d = dc(hdc);
    if (!d) return FALSE;
    // A metafile records the text as the extended call does.
    if (d->kind == DC::Kind::metafile) return ExtTextOutW(hdc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
    cairo_t* cr = d->context();
    if (!cr) return TRUE;
    // count is the length that matters: the text need not end in a zero, and the view takes
    // exactly count UTF-16 units.
    const std::string utf8 = base::utf16ToUtf8(std::u16string_view(text, static_cast<size_t>(count)));
    cairo_save(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_font_extents_t font{};
    cairo_font_extents(cr, &font);
    cairo_text_extents_t extents{};
    cairo_text_extents(cr, utf8.c_str(), &extents);
    // The background box is as wide as the text's advance and as high as the font, not just the
    // inked part, so it also covers spaces.
    if (d->bkMode == OPAQUE) {
        const COLORREF b = d->bkColor;
        cairo_set_source_rgb(cr, GetRValue(b) / 255.0, GetGValue(b) / 255.0, GetBValue(b) / 255.0);
        cairo_rectangle(cr, x, y, extents.x_advance, font.height);
        cairo_fill(cr);
    }
    const COLORREF t = d->textColor;
    cairo_set_source_rgb(cr, GetRValue(t) / 255.0, GetGValue(t) / 255.0, GetBValue(t) / 255.0);
    // y names the top of the text while cairo places text by its baseline. With y = 10 and an
    // ascent of 11 the baseline is at 21.
    cairo_move_to(cr, x, y + font.ascent);
    cairo_show_text(cr, utf8.c_str());
    cairo_restore(cr);
    d->drawn = true;
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    if (!requireUIThread()) return FALSE;
    DC* dd = dc(dest);
    DC* sd = dc(src);
    if (!dd || !sd || rop != SRCCOPY) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty area or a source without pixels is success with nothing done, and the destination
    // is not marked as drawn.
    if (!sd->pixels || !sd->pixels->surface || width <= 0 || height <= 0) return TRUE;
    cairo_t* cr = dd->context();
    if (!cr) return TRUE;
    if (sd->cr) cairo_surface_flush(sd->pixels->surface);
    cairo_surface_t* source = sd->pixels->surface;
    cairo_surface_t* copy = nullptr;
    // Comparing the pixels and not the handles also catches two DCs open on the same window, which
    // share one canvas.
    if (sd->pixels == dd->pixels) {
        // Copying within one image goes through a copy of it.
        copy = cairo_surface_create_similar_image(source, CAIRO_FORMAT_ARGB32, sd->pixels->width, sd->pixels->height);
        cairo_t* c2 = cairo_create(copy);
        cairo_set_source_surface(c2, source, 0, 0);
        cairo_set_operator(c2, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c2);
        cairo_destroy(c2);
        source = copy;
    }
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The source is shifted so that (srcX, srcY) lands on (x, y): with x = 50 and srcX = 10 it
    // moves 40 to the right, and source column 10 falls on column 50. The rectangle then limits
    // the copy to the asked area.
    cairo_set_source_surface(cr, source, static_cast<double>(x) - srcX, static_cast<double>(y) - srcY);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    if (copy) cairo_surface_destroy(copy);
    dd->drawn = true;
    return TRUE;
}

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
    if (!requireUIThread() || !info || usage != DIB_RGB_COLORS) return 0;
    Bitmap* b = bitmap(hbm);
    if (!b || !b->pixels || !b->pixels->surface) {
        setLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const Pixels& px = *b->pixels;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // Without a buffer the call is a query: it fills in the header that a second call can use to
    // fetch the pixels. A positive height announces rows from the bottom up.
    if (!bits) {
        h.biWidth = px.width;
        h.biHeight = px.height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(px.width) * static_cast<DWORD>(px.height) * 4;
        return 1;
    }
    // There is no conversion or scaling: the header must ask for 32 bits, uncompressed, in the
    // bitmap's exact size. A negative height of the same size asks for rows from the top down.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth != px.width || (h.biHeight != px.height && h.biHeight != -px.height)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool topDown = h.biHeight < 0;
    cairo_surface_flush(px.surface);
    const unsigned char* data = cairo_image_surface_get_data(px.surface);
    const int stride = cairo_image_surface_get_stride(px.surface);
    const auto rowBytes = static_cast<size_t>(px.width) * 4;
    UINT copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        // The 64-bit sum cannot wrap, so a huge start ends the loop below instead of coming round
        // to the first rows.
        const uint64_t line = uint64_t(start) + i;  // counted from the bottom unless top-down
        if (line >= static_cast<uint64_t>(px.height)) break;
        const int srcRow = topDown ? static_cast<int>(line) : px.height - 1 - static_cast<int>(line);
        // The buffer is filled from its beginning whatever start is. Rows of 4-byte pixels need no
        // padding, so they follow one another directly.
        std::memcpy(static_cast<uint8_t*>(bits) + static_cast<size_t>(i) * rowBytes,
                    data + static_cast<ptrdiff_t>(srcRow) * stride, rowBytes);
        ++copied;
    }
    return static_cast<int>(copied);
}

// Draws the window's last presented frames with those of its children; the window is not asked to
// paint, so changes not yet presented are missing.
BOOL PrintWindow(HWND hwnd, HDC hdc, UINT) {
    if (!requireUIThread()) return FALSE;
    Window* w = window(hwnd);
    DC* d = dc(hdc);
    if (!w || !d) return FALSE;
    auto shot = captureOf(*w);
    if (!shot) return FALSE;
    cairo_t* cr = d->context();
    if (!cr) return FALSE;
    cairo_surface_t* s = surfaceFromFrame(*shot);
    if (!s) return FALSE;
    cairo_save(cr);
    // SOURCE takes the capture over as it is, so places no window has drawn become transparent in
    // the DC and do not keep the old content.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_rectangle(cr, 0, 0, shot->width, shot->height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(s);
    d->drawn = true;
    return TRUE;
}

// ----- Cursors and icons ------------------------------------------------------------------------------

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    if (!requireUIThread()) return nullptr;
    const auto id = reinterpret_cast<uintptr_t>(name);
    static const uintptr_t known[] = {IDC_ARROW,  IDC_IBEAM,  IDC_WAIT,    IDC_CROSS, IDC_SIZENWSE, IDC_SIZENESW,
                                      IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,    IDC_HAND};
    // What can be loaded are the system cursors listed above, asked for by number and with a null
    // instance.
    if (instance || !IS_INTRESOURCE(name) || std::find(std::begin(known), std::end(known), id) == std::end(known)) {
        setLastError(1813);  // the resource is not there
        return nullptr;
    }
    Core& c = core();
    // Repeated loads of one system cursor give the same handle, so handles can be compared and no
    // new entry is made.
    auto it = c.systemCursors.find(id);
    if (it != c.systemCursors.end()) return it->second;
    const uint64_t n = c.nextCursor++;
    Cursor cur;
    // A systemId other than 0 marks the cursor as shared, and DestroyCursor then leaves it in the
    // table.
    cur.systemId = id;
    c.cursors[n] = cur;
    const auto h = makeHandle<HCURSOR>(HandleKind::cursor, n);
    c.systemCursors[id] = h;
    return h;
}

HCURSOR SetCursor(HCURSOR cursor) {
    if (!requireUIThread()) return nullptr;
    Core& c = core();
    const HCURSOR old = c.cursor;
    c.cursor = cursor;
    // The display is told of real changes only, since programs tend to set the same cursor again
    // on each mouse move.
    if (old != cursor) c.backend->setCursor(cursor);
    return old;
}

HCURSOR GetCursor() {
    if (!requireUIThread()) return nullptr;
    return core().cursor;
}

BOOL DestroyCursor(HCURSOR cursor) {
    if (!requireUIThread()) return FALSE;
    auto n = handleNumber(cursor, HandleKind::cursor);
    if (!n) return FALSE;
    Core& c = core();
    auto it = c.cursors.find(*n);
    if (it == c.cursors.end()) return FALSE;
    if (it->second.systemId) return TRUE;  // shared cursors stay
    c.cursors.erase(it);
    return TRUE;
}

BOOL DestroyIcon(HICON icon) {
    if (!requireUIThread()) return FALSE;
    auto n = handleNumber(icon, HandleKind::icon);
    return n && core().icons.erase(*n) ? TRUE : FALSE;
}

namespace {

// The pixels of an icon, scaled to size × size with the transparency kept.
std::optional<platform::Frame> scaledIcon(const platform::Frame& image, int size) {
    if (size < 1 || size > 1024) return std::nullopt;
    // At the right size the image is handed back untouched, without the rounding of a trip through
    // premultiplied pixels.
    if (image.width == size && image.height == size) return image;
    cairo_surface_t* source = surfaceFromFrame(image);
    if (!source) return std::nullopt;
    auto pixels = Pixels::make(size, size);
    std::optional<platform::Frame> out;
    if (pixels && pixels->surface) {
        cairo_t* cr = cairo_create(pixels->surface);
        // Width and height are scaled separately, so an image that is not square gets stretched:
        // 64 × 32 to size 32 uses 0.5 across and 1 down.
        cairo_scale(cr, double(size) / image.width, double(size) / image.height);
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(pixels->surface);
        platform::Frame f;
        f.width = f.height = size;
        f.rgba.resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
        const unsigned char* data = cairo_image_surface_get_data(pixels->surface);
        const int stride = cairo_image_surface_get_stride(pixels->surface);
        for (int yy = 0; yy < size; ++yy) {
            const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(yy) * stride);
            uint8_t* o = f.rgba.data() + static_cast<size_t>(yy) * static_cast<size_t>(size) * 4;
            for (int xx = 0; xx < size; ++xx) {
                const uint32_t p = row[xx], a = p >> 24;
                // cairo's result is premultiplied while a Frame holds straight colour, so the
                // scaling by alpha is undone here; the cap at 255 catches values that rounding
                // lifts above it.
                const auto straight = [a](uint32_t v) { return a == 0 ? 0u : std::min(255u, (v * 255 + a / 2) / a); };
                o[4 * xx + 0] = static_cast<uint8_t>(straight((p >> 16) & 0xFF));
                o[4 * xx + 1] = static_cast<uint8_t>(straight((p >> 8) & 0xFF));
                o[4 * xx + 2] = static_cast<uint8_t>(straight(p & 0xFF));
                o[4 * xx + 3] = static_cast<uint8_t>(a);
            }
        }
        out = std::move(f);
    }
    cairo_surface_destroy(source);
    return out;
}

bool isExecutableFile(LPCWSTR file) {
    if (!file) return false;
    std::error_code ec;
    const std::filesystem::path asked(base::utf16ToUtf8(std::u16string_view(file)));
    const std::filesystem::path own = base::executablePath();
    // Compares the files and not the spelling of their paths, so a relative path or a link to the
    // executable matches too. With the error code, a missing file gives false and does not throw.
    return !own.empty() && std::filesystem::equivalent(asked, own, ec) && !ec;
}

}  // namespace

UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT icons) {
    if (!requireUIThread()) return 0;
    Core& c = core();
    if (!isExecutableFile(file) || !c.executableIcon) return 0;
    // Index -1 with no output arrays asks how many icons the file holds; the executable has one.
    if (index == -1 && !large && !small) return 1;
    if (index != 0 || icons == 0 || (!large && !small)) return 0;
    // Each size becomes an icon with pixels and a handle of its own, which stays in the table
    // until DestroyIcon.
    const auto make = [&](int size) -> HICON {
        std::optional<platform::Frame> f = scaledIcon(*c.executableIcon, size);
        if (!f) return nullptr;
        const uint64_t n = c.nextIcon++;
        Cursor icon;
        icon.image = std::move(f);
        c.icons[n] = std::move(icon);
        return makeHandle<HICON>(HandleKind::icon, n);
    };
    if (large) large[0] = make(GetSystemMetrics(SM_CXICON));
    if (small) small[0] = make(GetSystemMetrics(SM_CXSMICON));
    // One success is enough for a result of 1, so the caller still has to check each handle it
    // asked for.
    return (large && large[0]) || (small && small[0]) ? 1 : 0;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags) {
    if (!requireUIThread()) return FALSE;
    DC* d = dc(hdc);
    auto n = handleNumber(icon, HandleKind::icon);
    if (!d || !n || step != 0 || flickerFree || (flags & DI_NORMAL) == 0 || cx < 0 || cy < 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto it = core().icons.find(*n);
    if (it == core().icons.end() || !it->second.image) return FALSE;
    const platform::Frame& image = *it->second.image;
    cairo_t* cr = d->context();
    if (!cr) return FALSE;
    cairo_surface_t* source = surfaceFromFrame(image);
    if (!source) return FALSE;
    // A size of 0 means the image's own size in that direction.
    const double w = cx ? cx : image.width, h = cy ? cy : image.height;
    cairo_save(cr);
    // The clip is set before the translation and scaling, in DC coordinates. It confines
    // cairo_paint to the icon's box; with the SOURCE operator an unclipped paint would also clear
    // everything around it.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // The drawing is scaled from image pixels to the asked size: a 32 pixel wide image drawn 48
    // wide uses 1.5. The restore below undoes clip and transform together.
    cairo_scale(cr, w / image.width, h / image.height);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // DI_IMAGE alone paints the pixels without their mask.
    cairo_set_operator(cr, (flags & DI_MASK) ? CAIRO_OPERATOR_OVER : CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(source);
    d->drawn = true;
    return TRUE;
}

namespace platform {

// Copies the window's own last frame, without its children; captureWindow adds those. The copy is
// made under the lock, so the caller can use it freely afterwards.
std::optional<Frame> presentedFrame(HWND hwnd) {
    if (!onUIThread()) return std::nullopt;
    Window* w = windowQuiet(hwnd);
    if (!w) return std::nullopt;
    std::lock_guard lock(core().frameMutex);
    return presentedRgba(*w);
}

std::optional<Frame> captureWindow(HWND hwnd) {
    if (!onUIThread()) return std::nullopt;
    Window* w = windowQuiet(hwnd);
    if (!w) return std::nullopt;
    return captureOf(*w);
}

std::optional<Frame> captureWindowRect(HWND hwnd, const RECT& rect) {
    if (!onUIThread()) return std::nullopt;
    Window* w = windowQuiet(hwnd);
    if (!w) return std::nullopt;
    const RECT c = clientSizeRect(*w);
    // The asked rectangle is cut to the client area, so the image can be smaller than requested
    // and its corner is then the cut rectangle's corner.
    const RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, c.right),
                 std::min<LONG>(rect.bottom, c.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
    Frame out;
    out.width = r.right - r.left;
    out.height = r.bottom - r.top;
    out.rgba.assign(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4, 0);
    // Shifting the window's origin to the negative corner brings that corner to (0, 0) of the
    // image: for a rectangle starting at (30, 40), client point (30, 40) becomes pixel (0, 0).
    composeTree(out, *w, -r.left, -r.top, RECT{0, 0, out.width, out.height});
    return out;
}

// Writes the part straight into the caller's words. dst stands for client point (0, 0), not for
// the corner of rect: each pixel goes to its client row and column, so the buffer must reach to
// the cut rectangle's right and bottom. On false nothing has been written.
bool captureWindowRectOverWhite(HWND hwnd, const RECT& rect, uint32_t* dst, size_t strideBytes) {
    if (!onUIThread() || !dst) return false;
    Window* w = windowQuiet(hwnd);
    if (!w) return false;
    const RECT c = clientSizeRect(*w);
    const RECT r{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, c.right),
                 std::min<LONG>(rect.bottom, c.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) return false;
    const auto row = [&](LONG y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<size_t>(y) * strideBytes);
    };
    // Painted windows' frames are opaque: their rows go over as they are,
    // their red and blue exchanged; only a row with a pixel of less is
    // looked at pixel by pixel.
    const auto put = [&](LONG x, LONG y, const uint8_t* px, size_t n, bool bgra) {
        uint32_t* d = row(y) + x;
        if (bgra) {
            std::memcpy(d, px, n * 4);
            return;
        }
        if (rowOpaque(px, n)) {
            swapToOpaque(px, d, n);
            return;
        }
        // Pixels with alpha 0 are left out so that the window below stays visible. The others are
        // mixed with white and then replace what is there.
        for (size_t i = 0; i < n; ++i, px += 4)
            if (px[3] != 0) d[i] = overWhiteWord(px);
    };
    // The window's own frame is the bottom layer: where it covers the part,
    // its pixels go straight in, transparent ones as white, except where an
    // opaque child hides them (the child writes every pixel there).
    bool covered = false;
    {
        std::lock_guard lock(core().frameMutex);
        // The frame has to reach the part's far corner; a smaller one would leave words unwritten,
        // and the slower way below takes over.
        if (w->presented && w->presented->width >= r.right && w->presented->height >= r.bottom) {
            const Frame& f = *w->presented;
            const bool bgra = w->presentedBgra;
            // The origin is (0, 0) because dst is addressed in client coordinates, so y and left
            // index the frame and the target alike.
            forEachUnhiddenRun(*w, 0, 0, r, [&](LONG y, LONG left, LONG right) {
                const auto n = static_cast<size_t>(right - left);
                const uint8_t* px = &f.rgba[(static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(left)) * 4];
                uint32_t* d = row(y) + left;
                if (bgra) {
                    std::memcpy(d, px, n * 4);
                    return;
                }
                if (swapToOpaque(px, d, n)) return;
                for (size_t i = 0; i < n; ++i)
                    if (px[i * 4 + 3] != 255) d[i] = overWhiteWord(px + i * 4);
            });
            covered = true;
        }
    }
    if (!covered) {
        // The part is laid out in white first, because put skips undrawn pixels and the frame may
        // be absent or too small.
        for (LONG y = r.top; y < r.bottom; ++y) std::fill(row(y) + r.left, row(y) + r.right, 0xFFFFFFFFu);
        composeTreeRuns(*w, 0, 0, r, put);
        return true;
    }
    for (Window* k : w->children) {
        if (!(k->style & WS_VISIBLE)) continue;
        const RECT kc = clientRect(*k);
        // The window's own frame is already in place, so the walk starts at its children. They
        // must come after it, as their opaque ones fill the areas left out above.
        composeTreeRuns(*k, k->rect.left + kc.left, k->rect.top + kc.top, r, put, true);
    }
    return true;
}

QVCanvasTarget* canvasTargetOfDC(HDC hdc) {
    if (!onUIThread()) return nullptr;
    DC* d = dc(hdc);
    if (!d) return nullptr;
    if (d->kind == DC::Kind::metafile && d->metafile) return metafileCanvasTarget(hdc, *d);
    cairo_t* cr = d->context();
    if (!cr) return nullptr;
    // The target is made once and stays with the DC until dropContext; the caller gets it on loan
    // and must not free it.
    if (!d->target) d->target = qvCanvasTargetFromCairo(cr);
    // Drawing through the target does not pass through this code, so handing it out already counts
    // as drawing, and the canvas will be presented at the end.
    d->drawn = true;
    return d->target;
}

namespace {

std::optional<Frame> copyPixels(const uint8_t* rgba, int32_t width, int32_t height) {
    // The limit of 1024 a side applies to cursors and icons alike; anything else gives no image,
    // and the callers that make handles return null. rgba must hold width * height * 4 bytes,
    // tightly packed.
    if (!rgba || width < 1 || height < 1 || width > 1024 || height > 1024) return std::nullopt;
    Frame f;
    f.width = width;
    f.height = height;
    f.rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return f;
}

}  // namespace

HCURSOR createCursorFromRGBA(const uint8_t* rgba, int32_t width, int32_t height, int32_t hotX, int32_t hotY) {
    if (!onUIThread()) return nullptr;
    auto f = copyPixels(rgba, width, height);
    if (!f) return nullptr;
    Core& c = core();
    const uint64_t n = c.nextCursor++;
    Cursor cur;
    cur.image = std::move(f);
    // The hot spot is kept inside the image: with a width of 32, a hotX of 40 becomes 31.
    cur.hotSpot = {std::clamp(hotX, 0, width - 1), std::clamp(hotY, 0, height - 1)};
    c.cursors[n] = std::move(cur);
    return makeHandle<HCURSOR>(HandleKind::cursor, n);
}

void setExecutableIcon(const uint8_t* rgba, int32_t width, int32_t height) {
    if (!onUIThread()) return;
    // An image that copyPixels refuses, such as a null one, clears the icon, and ExtractIconExW
    // then finds none. Icons extracted before keep their own pixels.
    detail::core().executableIcon = copyPixels(rgba, width, height);
}

HICON createIconFromRGBA(const uint8_t* rgba, int32_t width, int32_t height) {
    if (!onUIThread()) return nullptr;
    auto f = copyPixels(rgba, width, height);
    if (!f) return nullptr;
    Core& c = core();
    const uint64_t n = c.nextIcon++;
    // Icons use the same record as cursors but live in their own table under their own handle
    // kind, so the two kinds of handle cannot be mixed up.
    Cursor icon;
    icon.image = std::move(f);
    c.icons[n] = std::move(icon);
    return makeHandle<HICON>(HandleKind::icon, n);
}

std::optional<CursorImage> cursorImage(HCURSOR cursor) {
    if (!onUIThread()) return std::nullopt;
    auto n = handleNumber(cursor, HandleKind::cursor);
    if (!n) return std::nullopt;
    auto& map = core().cursors;
    auto it = map.find(*n);
    if (it == map.end()) return std::nullopt;
    CursorImage out;
    // A system cursor has no pixels here; the image then stays unset and systemId tells the caller
    // which shape is meant.
    if (it->second.image) out.image = *it->second.image;
    out.hotSpot = it->second.hotSpot;
    out.systemId = it->second.systemId;
    return out;
}

}  // namespace platform
