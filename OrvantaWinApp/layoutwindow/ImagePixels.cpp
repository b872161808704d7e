/*
 * Turns image objects of the layout into textured page tiles and rewrites their stored pixels for
 * resampling, cropping and panel adjustments. On the drawing path a data URL is decoded, tiled,
 * mirrored, flattened over white and uploaded through gBackend, and the document is not changed.
 * On the editing path an object is found by id on the active page, its picture decoded and
 * reworked, and the result handed back to the document as a new data URL. Crop mode lives in
 * gCropAnnotId and gCropDraft, which are set and cleared together. Resampling and committing a
 * crop redraw; the other pixel edits leave that to their caller.
 */
#include "OrvantaWinApp/layoutwindow/ImagePixels.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

#include "OrvantaWinApp/workspace/ChromeRebuild.h"
#include "OrvantaWinApp/import/ImageDataDecode.h"
#include "OrvantaWinApp/layoutwindow/LayoutRebuild.h"
#include "OrvantaWinApp/layoutinput/SelectionOverlay.h"
#include "OrvantaWinApp/startup/ShellState.h"
#include "VeziDova/codecs/RgbaDataURL.h"
#include "VeziDova/layout/ImageAdjust.h"
#include "VeziDova/layout/ImageFillTiling.h"

namespace {

bool isImage(const Annotation& a) { return a.type == "image"; }

// True when the buffer is exactly width × height RGBA pixels, so that loops over the sides stay
// inside it.
bool holdsExactly(size_t byteCount, int64_t width, int64_t height) {
    if (width < 1 || height < 1) return false;
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // Dividing the limit first keeps w * h * 4 from wrapping around: huge sides whose product
    // wrapped to a small number could otherwise match a small buffer.
    if (h > std::numeric_limits<uint64_t>::max() / 4 / w) return false;
    return w * h * 4 == static_cast<uint64_t>(byteCount);
}

// A box value as the tile's float; a missing one is 0. A value that is not a
// finite float (a damaged or hostile file) cannot place a tile.
std::optional<float> tileCoordinate(const std::optional<double>& v) {
    // A missing value and an unusable one differ: 0.0f lets the tile go on, while nullopt makes
    // imageTile drop the picture.
    if (!v) return 0.0f;
    // The range is tested before the cast, because converting a double beyond the float range is
    // undefined in C++.
    if (!std::isfinite(*v) || std::fabs(*v) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*v);
}

// Builds the tile of one image object, or nothing when any step fails. The caller must have
// checked gBackend, which is dereferenced here without a test.
std::optional<SheetTile> imageTile(const Annotation& a) {
    if (!a.dataUrl) return std::nullopt;
    const auto x = tileCoordinate(a.x), y = tileCoordinate(a.y);
    const auto w = tileCoordinate(a.w), h = tileCoordinate(a.h);
    // The box is settled before decoding, so that a picture that cannot be placed costs no decode.
    if (!x || !y || !w || !h) return std::nullopt;
    std::optional<RgbaImageData> image = decodeAnyImageDataURL(a.dataUrl->str());
    // The later steps index the pixels by width and height, so a decoded buffer of another length
    // is turned away here.
    if (!image || !holdsExactly(image->pixels.size(), image->width, image->height)) return std::nullopt;
    if (const std::optional<ImageFillTiling::Tiling> tiling = ImageFillTiling::of(a)) {
        // The tile is repeated over the box here, for the screen only: the
        // document keeps the one copy.
        const ImageFillTiling::PixelSize size = ImageFillTiling::pixelSize(
            image->width, image->height, *tiling, *w, *h, ImageFillTiling::kMaxShownPixels);
        // From here on the picture has the size of the repeated pattern. Mirroring comes later and
        // so turns the whole pattern, not each copy by itself.
        RgbaImageData shown = ImageFillTiling::render(*image, *tiling, *w, *h, size.width, size.height);
        if (shown.pixels.empty()) return std::nullopt;
        image = std::move(shown);
    }
    // Only the pixel buffer is moved out; image->width and image->height stay valid for the
    // flattening and the texture below.
    std::vector<uint8_t> pixels =
        flipRGBAImageWin(std::move(image->pixels), image->width, image->height, a.flipH == true, a.flipV == true);
    flattenRGBAOverWhiteWin(pixels, image->width, image->height);
    auto texture = gBackend->makeTexture(pixels, image->width, image->height);
    if (!texture) return std::nullopt;
    PlotGPUData data;
    data.densityTexture = std::move(texture);
    // Whole turns fall away: 450 degrees becomes 90, and 360 becomes 0 and takes the upright path
    // below. A missing or non-finite rotation counts as 0.
    const double turn = a.rotation && std::isfinite(*a.rotation) ? std::fmod(*a.rotation, 360.0) : 0;
    if (turn == 0) {
        data.plotArea = {0, 0, *w, *h};
        data.tileSize = {*w, *h};
        return SheetTile{std::move(data), SheetRect{*x, *y, *w, *h}, std::nullopt};
    }
    // A turned picture gets the tile of its turned box, the picture upright
    // in its middle and turned there about its own centre, as the PDF page
    // draws it.
    const double theta = turn * std::numbers::pi / 180;
    // The absolute values make the turned box come out positive for every angle. A 200 × 100 box
    // turned by 90 degrees gives c = 0 and s = 1 up to rounding, hence a tile 100 wide and 200
    // high.
    const double c = std::fabs(std::cos(theta)), s = std::fabs(std::sin(theta));
    const auto bw = static_cast<float>(*w * c + *h * s), bh = static_cast<float>(*w * s + *h * c);
    // The turned box shares its centre with the upright one. With x = 0 and y = 0 the 200 × 100
    // box has its centre at (100, 50), so its 100 × 200 tile starts at (50, -50).
    const float cx = *x + *w / 2, cy = *y + *h / 2;
    // Each box value fits a float by itself, but their sums may not, so the results are tested
    // again.
    if (!std::isfinite(bw) || !std::isfinite(bh) || !std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
    // The upright picture is centred in the tile and may reach beyond it before it is turned: in
    // the 90 degree example its origin is (-50, 50) and its size still 200 × 100.
    data.plotArea = {(bw - *w) / 2, (bh - *h) / 2, *w, *h};
    data.plotAreaRotation = static_cast<float>(turn);
    data.tileSize = {bw, bh};
    return SheetTile{std::move(data), SheetRect{cx - bw / 2, cy - bh / 2, bw, bh}, std::nullopt};
}

// The first object with that id on the active page; ids are not unique in
// every file, and every operation here agrees on the first.
std::optional<Annotation> firstAnnotation(const LayoutDoc& doc, const std::string& id) {
    // The object is returned as a copy, so callers can go on reading its box and URLs as they were
    // while they change the document.
    for (const Annotation& a : doc.activePage().annotsList())
        if (a.id == id) return a;
    return std::nullopt;
}

// The picture resampling and cropping start from: the original when there is one.
const std::optional<SharedText>& sourceURL(const Annotation& a) {
    // The result refers into the annotation passed in and must not outlive it. It is empty when
    // the object has neither URL, which callers test before decoding.
    return a.originalDataUrl ? a.originalDataUrl : a.dataUrl;
}

// The pixels at the target size, resampled when the size differs; none when
// the resampler refused the size.
std::optional<std::vector<uint8_t>> atSize(RgbaImageData image, const ImageAdjust::PixelSize& size) {
    // At an equal size the pixels are passed on as they are, which avoids both the work and the
    // blur of a needless resampling.
    if (image.width == size.width && image.height == size.height) return std::move(image.pixels);
    std::vector<uint8_t> out = ImageAdjust::resampleRGBA(image.pixels, image.width, image.height, size.width,
                                                         size.height);
    // A refused size shows up as a buffer of the wrong length, so the length is what tells success
    // from failure.
    if (!holdsExactly(out.size(), size.width, size.height)) return std::nullopt;
    return out;
}

// The URL of the picture at the target size: the source's own text when the
// size is the source's (nothing was computed, and an encoded file keeps its
// bytes), else the new pixels as a compressed PNG; none when the resampler
// refused the size.
std::optional<std::string> urlAtSize(const SharedText& source, RgbaImageData image,
                                     const ImageAdjust::PixelSize& size) {
    // Raw pixel URLs are the exception to keeping the source text: even at an unchanged size they
    // go on to be stored in the compact form.
    if (image.width == size.width && image.height == size.height && !source.str().starts_with("data:image/x-qv-rgba;"))
        return source.str();
    const auto pixels = atSize(std::move(image), size);
    if (!pixels) return std::nullopt;
    return makeCompactDataURL(*pixels, size.width, size.height);
}

// The part of a picture between fractions of its width and height cut from
// each edge; at least one pixel each way. None for an empty or short buffer
// or a fraction that is not a finite number.
std::optional<RgbaImageData> cropRGBAByFractions(std::span<const uint8_t> pixels, int64_t width, int64_t height,
                                                 double left, double top, double right, double bottom) {
    if (width < 1 || height < 1) return std::nullopt;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return std::nullopt;
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    // Only a buffer that is too short is refused; surplus bytes at the end are never read. The
    // divisions avoid an overflow of w * h * 4.
    if (h > pixels.size() / 4 / w) return std::nullopt;
    // Clamped while still doubles: a fraction of a tiny box may be enormous.
    const auto span = [](double from, double to, int64_t side) {
        // Gives the first pixel kept and the number of pixels kept along one side. For 100 pixels
        // with 0.25 cut from both ends, first is 25 and count is 50. With 1.0 cut from the start,
        // first is held at 99 and count rises from 0 to 1. The upper bound n - first keeps the run
        // inside the side.
        const double n = static_cast<double>(side);
        const double first = std::clamp(std::round(from * n), 0.0, n - 1);
        const double count = std::clamp(std::round(std::max(1 - from - to, 0.001) * n), 1.0, n - first);
        return std::pair<uint64_t, uint64_t>{static_cast<uint64_t>(first), static_cast<uint64_t>(count)};
    };
    const auto [x0, cw] = span(left, right, width);
    const auto [y0, ch] = span(top, bottom, height);
    RgbaImageData out;
    out.width = static_cast<int64_t>(cw);
    out.height = static_cast<int64_t>(ch);
    out.pixels.reserve(cw * ch * 4);
    for (uint64_t y = y0; y < y0 + ch; ++y) {
        // Rows are copied whole: the start skips y full source rows and then x0 pixels, at four
        // bytes each.
        const uint8_t* row = pixels.data() + (y * w + x0) * 4;
        out.pixels.insert(out.pixels.end(), row, row + cw * 4);
    }
    return out;
}

void invalidateLayoutWindow() {
    // Only marks the window for repainting, without erasing its background; without a layout
    // window there is nothing to do.
    if (const HWND layout = gLayoutHwnd) InvalidateRect(layout, nullptr, FALSE);
}

void endCropMode() {
    // The id and the draft go together: an id without a draft would still yield a target box but
    // no insets.
    gCropAnnotId = std::nullopt;
    gCropDraft = std::nullopt;
}

}  // namespace

std::vector<uint8_t> flipRGBAImageWin(std::vector<uint8_t> pixels, int64_t width, int64_t height, bool flipH,
                                      bool flipV) {
    if (!(flipH || flipV) || !holdsExactly(pixels.size(), width, height)) return pixels;
    // A second buffer is needed because mirroring in place would overwrite pixels that are still
    // to be read from the other side.
    std::vector<uint8_t> out(pixels.size());
    const auto w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    for (size_t y = 0; y < h; ++y) {
        const size_t sy = flipV ? h - 1 - y : y;
        for (size_t x = 0; x < w; ++x) {
            const size_t sx = flipH ? w - 1 - x : x;
            const size_t to = (y * w + x) * 4, from = (sy * w + sx) * 4;
            // The alpha byte travels with its colour, so transparency is mirrored too.
            for (size_t c = 0; c < 4; ++c) out[to + c] = pixels[from + c];
        }
    }
    return out;
}

void flattenRGBAOverWhiteWin(std::span<uint8_t> pixels, int64_t width, int64_t height) {
    if (width < 1 || height < 1) return;
    const auto w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
    const uint64_t whole = pixels.size() / 4;
    // The smaller of the pixels the buffer holds and those the sides ask for. Comparing h with
    // whole / w decides this without multiplying sides that could overflow. A 10-byte buffer holds
    // 2 whole pixels, and its last 2 bytes stay untouched.
    const uint64_t count = h > whole / w ? whole : w * h;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels.data() + i * 4;
        const unsigned a = p[3];
        if (a == 255) continue;
        // Integer blend of the colour with white by its alpha: black at alpha 128 becomes (0 * 128
        // + 255 * 127) / 255 = 127, and at alpha 0 any colour becomes 255.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 255 * (255 - a)) / 255);
        p[3] = 255;
    }
}

ImageTileSplitWin imageTextureFromDataURLWin(std::vector<Annotation> annotations) {
    ImageTileSplitWin out;
    // Room for all, or a page of thousands of shapes is moved again at
    // every growth.
    out.others.reserve(annotations.size());
    for (size_t i = 0; i < annotations.size(); ++i) {
        Annotation& a = annotations[i];
        if (!isImage(a)) {
            out.others.push_back(std::move(a));
            continue;
        }
        // This test guards the use of gBackend in imageTile. The image is dropped rather than put
        // among the others.
        if (!gBackend) continue;
        if (auto tile = imageTile(a)) {
            out.tiles.push_back(std::move(*tile));
            // Kept in step with tiles: for a shape, an image, an undecodable image and an image,
            // tiles has two entries and tileObjects holds 1 and 3.
            out.tileObjects.push_back(i);
        }
    }
    return out;
}

// ----- Resampling and refreshing -----

void resampleImageAnnotationWin(double dpi) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The work sits in a lambda so that each early return still reaches the end of the session
    // below.
    [&] {
        if (!(std::isfinite(dpi) && dpi > 0)) return;
        const std::optional<std::string> id = doc->singleSelectedImageId();
        if (!id) return;
        const std::optional<Annotation> a = firstAnnotation(*doc, *id);
        if (!a || !isImage(*a) || !sourceURL(*a) || !a->w || !a->h) return;
        // Comes before any change to the document, so that undo leads back to the picture and
        // resolution from before the edit.
        doc->pushImageDpiUndoOnce();
        const ImageAdjust::PixelSize size = ImageAdjust::pixelsForDisplaySize(*a->w, *a->h, dpi, dpi);
        std::optional<RgbaImageData> image = decodeAnyImageDataURL(sourceURL(*a)->str());
        if (!image) return;
        const std::optional<std::string> url = urlAtSize(*sourceURL(*a), std::move(*image), size);
        if (!url) return;
        const auto pxW = static_cast<double>(size.width), pxH = static_cast<double>(size.height);
        doc->replaceImageData(*id, *url, pxW, pxH);
        doc->setLockedDpi(*id, dpi, dpi);
        redrawLayoutAfterEdit(true);
        buildLayoutChromeTile();
    }();
    // Whatever happened, the next value typed is an edit of its own.
    doc->endImageDpiSession();
}

void refreshImagePixelsForSizeWin(const std::string& id) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    // The document decides whether this image needs new pixels and how many; no target means the
    // picture stays as it is.
    const auto target = doc->imagePixelSize(id);
    if (!target) return;
    const std::optional<Annotation> a = firstAnnotation(*doc, id);
    if (!a || !sourceURL(*a)) return;
    std::optional<RgbaImageData> image = decodeAnyImageDataURL(sourceURL(*a)->str());
    if (!image) return;
    const ImageAdjust::PixelSize size{target->pixelWidth, target->pixelHeight};
    const std::optional<std::string> url = urlAtSize(*sourceURL(*a), std::move(*image), size);
    if (!url) return;
    // Uses setImageData where resampling uses replaceImageData, because here the original must
    // survive for the next resize.
    doc->setImageData(id, *url, static_cast<double>(size.width), static_cast<double>(size.height));
}

// ----- Crop mode -----

void toggleImageCropWin() {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<std::string> id = doc->singleSelectedImageId();
    if (!id) return;
    // The id is known to be set here, so an empty gCropAnnotId cannot match and the first call
    // starts a crop.
    if (gCropAnnotId.get() == id) {
        endCropMode();
    } else {
        gCropAnnotId = id;
        // A fresh draft, so that insets left from cropping another image do not carry over.
        gCropDraft = ImageCropDraft{};
    }
    rebuildSelOverlay();
    invalidateLayoutWindow();
}

void cancelImageCropWin() {
    endCropMode();
    rebuildSelOverlay();
    invalidateLayoutWindow();
}

std::optional<ImageCropDraft> clampedCropInsetsWin() {
    const std::optional<std::string>& id = gCropAnnotId;
    const std::optional<ImageCropDraft>& draft = gCropDraft;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    // The draft is needed as well as the id, since the insets are what gets clamped.
    if (!id || !draft || !doc) return std::nullopt;
    const std::optional<Annotation> a = firstAnnotation(*doc, *id);
    if (!a || !a->w || !a->h) return std::nullopt;
    return ImageCropGeometry::clamp(*draft, *a->w, *a->h);
}

// Reads the box from the document at each call, so it follows changes made while cropping. It
// needs no draft.
std::optional<CGRect> cropTargetAnnotRectWin() {
    const std::optional<std::string>& id = gCropAnnotId;
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!id || !doc) return std::nullopt;
    const std::optional<Annotation> a = firstAnnotation(*doc, *id);
    if (!a || !a->x || !a->y || !a->w || !a->h) return std::nullopt;
    return CGRect(*a->x, *a->y, *a->w, *a->h);
}

// Both parts come from the same image id, and either one missing means there is no kept rectangle.
std::optional<CGRect> cropTargetRectWin() {
    const auto insets = clampedCropInsetsWin();
    const auto box = cropTargetAnnotRectWin();
    if (!insets || !box) return std::nullopt;
    return ImageCropGeometry::remainingRect(*insets, *box);
}

void commitImageCropWin() {
    // Taken as a copy, because endCropMode clears the shared value further down.
    const std::optional<std::string> id = gCropAnnotId;
    if (!id) return;
    const auto insets = clampedCropInsetsWin();
    if (!insets) return;
    // Must run before endCropMode. The crop ends even when nothing is cut there, for example when
    // the insets are all below half a pixel.
    applyImageCropWin(*id, insets->l, insets->t, insets->r, insets->b);
    endCropMode();
    rebuildSelOverlay();
    redrawLayoutAfterEdit(true);
    buildLayoutChromeTile();
}

void applyImageCropWin(const std::string& id, double l, double t, double r, double b) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    const std::optional<Annotation> a = firstAnnotation(*doc, id);
    if (!a || !isImage(*a) || !a->x || !a->y || !a->w || !a->h) return;
    if (l < 0.5 && t < 0.5 && r < 0.5 && b < 0.5) return;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    const double x = *a->x, y = *a->y, w = *a->w, h = *a->h;
    // The density is read from the object before the cut; an image without one is taken as 96 ×
    // 96.
    const ImageAdjust::DpiPair dpi = ImageAdjust::pixelDensity(*a).value_or(ImageAdjust::DpiPair{96, 96});
    if (!sourceURL(*a)) return;
    const std::optional<RgbaImageData> source = decodeAnyImageDataURL(sourceURL(*a)->str());
    if (!source) return;
    // Insets become fractions of the box, so they apply to a source of any size. In a box 200
    // wide, l = 50 and r = 30 give 0.25 and 0.15; a source 400 pixels wide then keeps 240 pixels
    // from pixel 100 on. A box side of 0 gives a non-finite fraction, which the cropping refuses.
    std::optional<RgbaImageData> cut =
        cropRGBAByFractions(source->pixels, source->width, source->height, l / w, t / h, r / w, b / h);
    if (!cut) return;
    // The kept box is never smaller than 1 design pixel each way. In the example it is 120 wide
    // and its left edge moves from x to x + 50.
    const double keptW = std::max(w - l - r, 1.0), keptH = std::max(h - t - b, 1.0);
    const ImageAdjust::PixelSize size = ImageAdjust::pixelsForDisplaySize(keptW, keptH, dpi.x, dpi.y);
    const auto pixels = atSize(std::move(*cut), size);
    if (!pixels) return;
    doc->replaceImage(id, x + l, y + t, keptW, keptH, makeCompactDataURL(*pixels, size.width, size.height),
                      static_cast<double>(size.width), static_cast<double>(size.height));
}

// ----- The image adjust panel -----

ImageSnapshotWin imageSnapshotForIdsWin(const std::vector<std::string>& ids, const LayoutDoc& doc) {
    ImageSnapshotWin out;
    for (const std::string& id : ids) {
        const std::optional<Annotation> a = firstAnnotation(doc, id);
        // Only objects with a current picture and both pixel sizes can be restored later, so the
        // others get no entry. An id listed twice just writes the same entry again.
        if (!a || !a->dataUrl || !a->imgPxW || !a->imgPxH) continue;
        out[id] = ImageSnapshotEntryWin{a->dataUrl->str(), *a->imgPxW, *a->imgPxH};
    }
    return out;
}

namespace {

// Every picture decoded, changed in place and stored back at its decoded
// size, after one undo step for the whole panel change.
void adjustEachImage(const std::map<std::string, std::string>& urls,
                     const std::function<void(RgbaImageData&)>& change) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (urls.empty() || !doc) return;
    // Pushed once before the loop, so that a single undo takes back the change for the whole
    // selection.
    doc->pushUndo();
    for (const auto& [id, url] : urls) {
        // Starts from the URL handed in, not from the document's present picture, which may
        // already carry an earlier setting of the same slider.
        std::optional<RgbaImageData> image = decodeAnyImageDataURL(url);
        if (!image) continue;
        change(*image);
        // The sides are written with the pixels as they are after the change, so a change must
        // leave the buffer matching them.
        doc->replaceImageData(id, makeCompactDataURL(image->pixels, image->width, image->height),
                              static_cast<double>(image->width), static_cast<double>(image->height));
    }
}

}  // namespace

void applyImageToneWin(const std::map<std::string, std::string>& urls, double lowPerMille, double highPerMille) {
    // The settings are captured by reference, which holds because adjustEachImage calls the change
    // before it returns and does not keep it.
    adjustEachImage(urls, [&](RgbaImageData& image) {
        ImageAdjust::applyToneRange(image.pixels, lowPerMille, highPerMille);
    });
}

void applyImageWhiteModeWin(const std::map<std::string, std::string>& urls, const std::string& mode,
                            double valuePerMille) {
    adjustEachImage(urls, [&](RgbaImageData& image) {
        if (mode == "solidify")
            ImageAdjust::fillTransparentPixels(image.pixels, valuePerMille);
        else
            ImageAdjust::knockOutWhite(image.pixels, valuePerMille);
    });
}

void applyImageRoundCornersWin(const std::map<std::string, std::string>& urls, double percent) {
    adjustEachImage(urls, [&](RgbaImageData& image) {
        // The percentage is applied to the decoded picture's sides; the object's box on the page
        // plays no part.
        ImageAdjust::applyRoundCorners(image.pixels, image.width, image.height, percent);
    });
}
