#pragma once
// What the tests of importing files into the layout share: a headless canvas
// window the imports report to, a page to place onto, and the Japanese texts
// the status lines and messages are compared in.
#include <memory>

#include "OrvantaWinApp/startup/ShellState.h"
#include "OrvantaWinApp/testsupport/ShellTestSupport.h"
#include "base/AppLocalization.h"
#include "platform/HeadlessDriver.h"

namespace shell_test {

class ImportCanvasTest : public WithSoftwareBackend {
protected:
    explicit ImportCanvasTest(const char16_t* windowClass) : windowClass_(windowClass) {}

    platform::HeadlessDriver driver;
    std::shared_ptr<LayoutDoc> doc;

    void SetUp() override {
        WithSoftwareBackend::SetUp();
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
        openCanvasWindow(windowClass_, canvasProc);
        gWsW = 1000;
        gWsH = 800;
        doc = openPage({}, {});
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        WithSoftwareBackend::TearDown();
    }

private:
    static LRESULT canvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    const char16_t* windowClass_;
};

}  // namespace shell_test
