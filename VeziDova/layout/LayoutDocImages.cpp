// Image objects: which are selected, storing new pixels, and the locked
// resolution an image keeps across resizes. The pixel work itself happens in
// the shell; these only store results and answer questions.

#include "VeziDova/layout/ImageAdjust.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutPasteGeom.h"

namespace {

bool isImage(const Annotation& a) { return a.type == "image"; }

}  // namespace

std::vector<std::string> LayoutDoc::selectedImageIds() {
    std::vector<std::string> out;
    for (const std::string& id : std::vector<std::string>(activePage().selSetList())) {
        auto r = resolveSlot(id, false);
        if (r && r->kind == ObjectKind::annotation && isImage(activePage().annotsList()[static_cast<size_t>(r->slot)]))
            out.push_back(id);
    }
    return out;
}

std::optional<std::string> LayoutDoc::singleSelectedImageId() {
    auto namesImage = [&](const std::string& id) {
        const auto a = annotation(id);
        return a && isImage(*a);
    };
    const std::vector<std::string> ids = activePage().selSetList();
    if (ids.size() == 1 && namesImage(ids.front())) return ids.front();
    const std::optional<std::string> sel = activePage().sel;
    if (sel && namesImage(*sel)) return sel;
    return std::nullopt;
}

namespace {

// Writes one image object, the check made on its current value; false when
// the id names no image (or the check fails) and nothing was written.
bool editImage(LayoutDoc& doc, const std::string& id, const std::function<bool(const Annotation&)>& accept,
               const std::function<void()>& beforeWrite, const std::function<void(Annotation&)>& mutation) {
    auto slot = doc.annotationSlot(id);
    if (!slot) return false;
    const Annotation& a = doc.activePage().annotsList()[static_cast<size_t>(*slot)];
    if (!isImage(a) || (accept && !accept(a))) return false;
    if (beforeWrite) beforeWrite();
    slot = doc.annotationSlot(id);
    if (!slot) return false;
    doc.updateAnnotation(*slot, id, std::vector<std::string>{id}, mutation);
    return true;
}

}  // namespace

void LayoutDoc::setImageData(const std::string& id, const std::string& dataUrl, double pixelWidth, double pixelHeight) {
    editImage(*this, id, nullptr, nullptr, [&](Annotation& a) {
        a.dataUrl = dataUrl;
        a.imgPxW = pixelWidth;
        a.imgPxH = pixelHeight;
    });
}

void LayoutDoc::replaceImageData(const std::string& id, const std::string& dataUrl, double pixelWidth,
                                 double pixelHeight) {
    // One text for both fields: the picture is held once.
    const SharedText url(dataUrl);
    editImage(*this, id, nullptr, nullptr, [&](Annotation& a) {
        a.dataUrl = url;
        a.imgPxW = pixelWidth;
        a.imgPxH = pixelHeight;
        a.originalDataUrl = url;
        a.originalPxW = pixelWidth;
        a.originalPxH = pixelHeight;
    });
}

void LayoutDoc::replaceImage(const std::string& id, double x, double y, double w, double h, const std::string& dataUrl,
                             double pixelWidth, double pixelHeight) {
    const SharedText url(dataUrl);
    editImage(*this, id, nullptr, [this] { pushUndo(); }, [&](Annotation& a) {
        a.x = x;
        a.y = y;
        a.w = w;
        a.h = h;
        a.dataUrl = url;
        a.originalDataUrl = url;
        a.imgPxW = pixelWidth;
        a.imgPxH = pixelHeight;
        a.originalPxW = pixelWidth;
        a.originalPxH = pixelHeight;
    });
}

void LayoutDoc::setImageDpiLocked(const std::string& id, bool locked) {
    editImage(*this, id, nullptr, [this] { pushUndo(); }, [&](Annotation& a) {
        a.dpiLocked = locked;
        a.lockedDpiX.reset();
        a.lockedDpiY.reset();
        if (!locked) return;
        if (const auto d = ImageAdjust::pixelDensity(a)) {
            a.lockedDpiX = d->x;
            a.lockedDpiY = d->y;
        }
    });
}

void LayoutDoc::setLockedDpi(const std::string& id, double dpiX, double dpiY) {
    editImage(*this, id, [](const Annotation& a) { return a.dpiLocked == true; }, nullptr, [&](Annotation& a) {
        a.lockedDpiX = dpiX;
        a.lockedDpiY = dpiY;
    });
}

std::optional<LayoutDoc::ImagePixelSize> LayoutDoc::imagePixelSize(const std::string& id, std::optional<Point> dpi) {
    const auto a = annotation(id);
    if (!a || !isImage(*a) || a->dpiLocked != true || !a->w || !a->h) return std::nullopt;
    if (!dpi) {
        const auto d = ImageAdjust::effectiveDpi(*a);
        if (!d) return std::nullopt;
        dpi = Point{d->x, d->y};
    }
    // A locked resolution read from a file may be absurdly large; the pixel
    // size is capped where the image helpers cap every picture.
    const ImageAdjust::PixelSize px = ImageAdjust::pixelsForDisplaySize(*a->w, *a->h, dpi->x, dpi->y);
    return ImagePixelSize{dpi->x, dpi->y, px.width, px.height};
}

// ----- Recognised text over an image -----

std::vector<std::string> LayoutDoc::addRecognizedTextLines(const std::vector<LayoutPasteGeom::TextPlacement>& lines) {
    if (lines.empty()) return {};
    Layout l = currentLayout();
    std::vector<std::string> ids;
    ids.reserve(lines.size());
    SharedList<Annotation>& annots = l.mutableAnnotsList();
    for (const LayoutPasteGeom::TextPlacement& line : lines) {
        Annotation a;
        a.type = "text";
        a.x = line.x;
        a.y = line.y;
        a.w = 2;  // the box grows with its text
        a.autoWidth = true;
        a.noWrap = true;
        a.text = line.text;
        a.size = line.size;
        a.color = "#000000";
        a.rotation = 0;
        a.fillColor = "transparent";
        a.textAlign = "left";
        a.id = nextAnnotationId();
        ids.push_back(*a.id);
        annots.push_back(std::move(a));
    }
    commitCurrentLayout(std::move(l));
    commitSelection(ids, true, ids.back());
    return ids;
}
