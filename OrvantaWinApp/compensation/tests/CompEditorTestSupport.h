#pragma once
// Shared by the compensation editor's input tests: a 200-event reference
// sample with three editable channels read as the editor reads it, the
// compensation window with its number fields, and a second registered
// sample whose matrix names the same channels in another case and order.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "OrvantaWinApp/compensation/CompEditorState.h"
#include "OrvantaWinApp/compensation/CompReference.h"
#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutwindow/LayoutFieldsWin.h"
#include "OrvantaWinApp/testsupport/GraphPanelTestSupport.h"
#include "base/AppLocalization.h"
#include "VeziDova/fcs/FCSParser.h"

namespace comp_test {

inline LRESULT plainCompProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class CompEditorFixture : public panel_test::GraphPanelFixture {
protected:
    void SetUp() override {
        GraphPanelFixture::SetUp();
        AppLocalizationConfig::forceJapanese = true;
        AppLocalization::resetForTesting();
    }
    void TearDown() override {
        AppLocalizationConfig::forceJapanese.reset();
        AppLocalization::resetForTesting();
        GraphPanelFixture::TearDown();
    }

    // The window under test; the class procedure is the plain one unless given.
    HWND openCompWindow(WNDPROC proc = plainCompProc, const char16_t* className = u"CompEditorFixture") {
        WNDCLASSW wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        RegisterClassW(&wc);
        const HWND hwnd = CreateWindowExW(0, className, u"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900, 640,
                                          nullptr, nullptr, nullptr, nullptr);
        gCompHwnd = hwnd;
        return hwnd;
    }

    // The reference "ref.fcs" (matrix over CD3, CD4, CD8, cell CD3 × CD4
    // selected), "other.fcs" sharing its channels, the window 900 × 640 with
    // its fields.
    void loadReference(WNDPROC proc = plainCompProc, const char16_t* className = u"CompEditorFixture") {
        addSample("ref.fcs", {"FSC-A", "CD3", "CD4", "CD8"});
        addSample("other.fcs", {"FSC-A", "CD3", "CD4", "CD8"});
        FileWs& other = fileWs("other.fcs");
        other.spilloverNames = std::vector<std::string>{"cd8", "Cd4", "cd3"};
        other.spilloverMat = docfield::Matrix{{1, 0.01, 0.02}, {0.03, 1, 0.04}, {0.05, 0.06, 1}};

        const ParsedFCS parsed = FCSParser::parseFile(scratch_.path() / "ref.fcs");
        gCompFileId = std::string("ref.fcs");
        gCompChans = parsed.channels;
        gCompRawData = parsed.data;
        gCompTot = parsed.tot;
        gCompSpillNames = docfield::Strings{"CD3", "CD4", "CD8"};
        gCompMat = docfield::Matrix{{1, 0.1, 0}, {0.05, 1, 0.2}, {0, 0, 1}};
        gCompOrigMat = gCompMat.get();
        gCompFluor = CompMath::compensatableChannels(gCompChans, gCompSpillNames);
        std::vector<int64_t> pop(static_cast<size_t>(parsed.tot));
        std::iota(pop.begin(), pop.end(), 0);
        gCompPop = pop;
        gCompDataLoaded = true;
        gCompSelectedCell = kCd3ByCd4;
        gCompW = 900;
        gCompH = 640;
        gCompVisible = true;
        openCompWindow(proc, className);
        createCompFieldControlsWin();
        computeCompValuesWin();
        rebuildCompEditorChromeWin();
    }

    // Row CD3 (mi 0, channel 1), column CD4 (mi 1, channel 2).
    static constexpr CompCellRef kCd3ByCd4{0, 1, 1, 2};

    static double at(int64_t i, int64_t j) { return gCompMat->at(static_cast<size_t>(i)).at(static_cast<size_t>(j)); }
    static size_t undoSteps() { return gCompSnapshots->undoStack.size(); }
    static void type(int64_t controlId, const std::string& text) { setLayoutFieldTextWin(controlId, text); }
    static std::string fieldText(int64_t controlId) { return layoutFieldTextWin(controlId).value_or(""); }
    // The other sample's coefficient between two of its channels.
    static double otherAt(size_t row, size_t col) { return fileWs("other.fcs").spilloverMat->at(row).at(col); }
    static const CompCellRect& cellAt(int64_t rowMi, int64_t colMi) {
        for (const CompCellRect& c : gCompLayout->cells)
            if (c.rowMi == rowMi && c.colMi == colMi) return c;
        static const CompCellRect none;
        ADD_FAILURE() << "no cell " << rowMi << "_" << colMi;
        return none;
    }
};

}  // namespace comp_test
