// Any bytes that load as a workspace become a layout document as the
// workspace loader makes one; its drawing order, the render records of the
// active page and the bounds of every object of every page are then taken,
// and a copy, a paste, an alignment and an undo run on it. Nothing may crash,
// every bound that comes out is ordered or absent, and the document saves:
// no edit writes a number that is not finite.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/Workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Workspace w;
    try {
        w = RiduCodec::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const coding::DecodingError&) {
        return 0;
    }
    LayoutDoc doc({}, 0);
    doc.fontRegistrar = nullptr;
    doc.loadPages(w.layouts.value_or(std::vector<Layout>{}), w.activeLayout.value_or(0), {});

    (void)doc.drawingOrder();
    const auto records = LayoutRender::storeRecords(doc.activePage().annotsList(), 4);
    if (records.size() > doc.activePage().annotsList().size()) std::abort();
    for (const Layout& page : doc.layouts()) {
        for (const Annotation& a : page.annotsList()) {
            const auto b = LayoutRender::annotationBounds(a);
            if (b && (b->minX > b->maxX || b->minY > b->maxY)) std::abort();
            (void)LayoutRender::unrotatedFrame(a);
        }
    }

    doc.selectAll();
    const ClipboardBlob blob = doc.copySelection();
    doc.pasteClipboardBlob(blob, 10, 10);
    doc.alignSelection("hcenter");
    doc.distributeSelection("v");
    doc.bringSelectionToFront();
    doc.undo();

    Workspace saved = w;
    saved.layouts = doc.layouts().toVector();
    saved.activeLayout = doc.activeLayout();
    (void)RiduCodec::encode(saved);  // throws, and so fails the run, on a number that is not finite
    return 0;
}
