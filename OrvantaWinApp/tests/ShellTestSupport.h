#pragma once
// Shared by the shell's tests: the software render device as the current
// backend, and a page of objects opened as the layout document.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/DocumentState.h"
#include "OrvantaWinApp/ShellState.h"
#include "renderer/D3D11RenderBackend.h"
#include "renderer/WinAnnotGlyphAtlas.h"

namespace shell_test {

// A fresh document registry and annotation atlas over the software render
// device; false when the device cannot be made. Its start-up line is kept
// out of the test's output.
inline bool startSoftwareBackend() {
    resetDocumentsForTesting();
    resetSharedAnnotGlyphAtlasForTesting();
    testing::internal::CaptureStderr();
    gBackend = D3D11RenderBackend::init();
    testing::internal::GetCapturedStderr();
    return gBackend != nullptr;
}

inline void stopSoftwareBackend() {
    resetDocumentsForTesting();
    gBackend = nullptr;
    gAnnotGlyphAtlas = nullptr;
    resetSharedAnnotGlyphAtlasForTesting();
}

class WithSoftwareBackend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startSoftwareBackend()) << "the software render device"; }
    void TearDown() override { stopSoftwareBackend(); }
};

// A layout document of one page holding the objects, these selected; it
// becomes gLayoutDoc.
inline std::shared_ptr<LayoutDoc> openPage(std::vector<Annotation> annots, const std::vector<std::string>& selected) {
    Layout l;
    l.annots = SharedList<Annotation>(std::move(annots));
    auto doc = std::make_shared<LayoutDoc>(std::vector<Layout>{l}, 0);
    doc->setSelection(selected, false);
    gLayoutDoc = doc;
    return doc;
}

}  // namespace shell_test
