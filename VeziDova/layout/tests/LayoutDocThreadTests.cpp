// ctest-labels: layoutdoc
// A worker holding a copy of a page reads it while the UI thread edits the
// document: the copy never changes, and the worker's render records of it
// come out the same every time. Run under ThreadSanitizer (-DORV_TSAN=ON) to
// check that nothing is written through storage the worker can see.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/layout/tests/LayoutDocTestSupport.h"
#include "VeziDova/model/JSONIO.h"

using namespace layoutdoc_test;

namespace {

Layout busyPage() {
    std::vector<Annotation> annots;
    for (int i = 0; i < 600; ++i) {
        Annotation a = rect("a" + std::to_string(i + 1), i, i % 50, 10, 10);
        if (i % 3 == 0) {
            a.type = "polygon";
            a.points = std::vector<std::vector<double>>{{double(i), 0}, {double(i) + 5, 9}, {double(i), 9}};
        }
        annots.push_back(a);
    }
    Annotation image = rect("img", 5, 5, 100, 100);
    image.type = "image";
    image.dataUrl = "data:image/png;base64," + std::string(1 << 16, 'A');
    annots.push_back(image);
    return page(annots, {item("P1"), item("P2")});
}

TEST(LayoutDocThreads, AWorkersPageCopyStaysUnchangedWhileTheDocumentIsEdited) {
    LayoutDoc doc({busyPage()}, 0);
    const Layout copy = doc.currentLayout();
    const std::string before = writeJSON(copy.encode());
    const size_t recordsBefore = LayoutRender::storeRecords(copy.annotsList(), 4).size();

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<bool> changed{false};
    std::thread worker([&] {
        while (!stop.load()) {
            if (writeJSON(copy.encode()) != before) changed = true;
            if (LayoutRender::storeRecords(copy.annotsList(), 4).size() != recordsBefore) changed = true;
            reads.fetch_add(1);
        }
    });

    for (int i = 0; i < 1000; ++i) {
        doc.setSelection({"a1", "a2", "img", "P1"}, false);
        doc.pushUndo();
        doc.beginDragSnapshot();
        doc.dragSelection(i % 7, 1);
        doc.dragSelection(i % 5, 2);
        if (i % 4 == 0) doc.pasteClipboardBlob(doc.copySelection(), 10, 10);
        if (i % 2 == 0) doc.undo();
        if (i % 10 == 0) doc.redo();
        if (i % 50 == 0) doc.alignSelection("left");
    }
    // The worker reads at least once after the edits, whatever the scheduling.
    const int seen = reads.load();
    while (reads.load() < seen + 1) std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_FALSE(changed.load());
    EXPECT_EQ(writeJSON(copy.encode()), before);
    EXPECT_NE(writeJSON(doc.currentLayout().encode()), before);
}

}  // namespace
