/*
 * Holds the process's one document registry and switches the current document in it. Window
 * procedures come in with a window handle, which is mapped to a document id and then to the
 * document. Unknown handles and ids leave the current document as it is.
 */
#include "OrvantaWinApp/startup/DocumentState.h"

#include "base/AppLocalization.h"

DocumentState::DocumentState() : gStatusText(AppLocalization::lookup("FCSファイルをドラッグ&ドロップ")) {}

DocumentRegistry& documentRegistry() {
    static DocumentRegistry registry;
    return registry;
}

const std::shared_ptr<DocumentState>& gCurrentDocument() {
    auto& r = documentRegistry();
    // Created on demand, so the returned pointer is non-null even after a reset.
    if (!r.current) r.current = std::make_shared<DocumentState>();
    return r.current;
}

void setCurrentDocument(std::shared_ptr<DocumentState> document) { documentRegistry().current = std::move(document); }

void resetDocumentsForTesting() {
    auto& r = documentRegistry();
    r.gDocuments.clear();
    r.gWindowOwner.clear();
    r.gActiveDocumentId.reset();
    r.current.reset();
    r.gNextDocumentId = 0;
}

void activateDocumentForHwndWin(int64_t id) {
    auto& r = documentRegistry();
    if (r.gActiveDocumentId == id) return;
    auto it = r.gDocuments.find(id);
    if (it == r.gDocuments.end()) return;
    // Document and id change together.
    r.current = it->second;
    r.gActiveDocumentId = id;
}

void activateDocumentOwningWin(HWND hwnd) {
    if (!hwnd) return;
    auto& r = documentRegistry();
    auto it = r.gWindowOwner.find(hwnd);
    if (it == r.gWindowOwner.end()) return;
    if (!r.gActiveDocumentId || *r.gActiveDocumentId != it->second) activateDocumentForHwndWin(it->second);
}

std::optional<int64_t> activeGroupNumberWin(int64_t index) {
    if (index < 0) return std::nullopt;
    return index + 1;
}

int64_t payloadDataVersionWin(const std::string& sample) {
    const auto& versions = gCurrentDocument()->gFileDataVer;
    auto it = versions.find(sample);
    const int64_t v = it == versions.end() ? 1 : it->second;
    // Without an entry the version is 1 and the result 3; version 2 gives 5. The result is odd for
    // any version.
    return 2 * v + 1;
}
