#include "OrvantaWinApp/layoutwindow/EditControlSnapshot.h"

#include "base/Utf.h"

FieldLiveState snapshotEditControlWin(HWND control, bool isActive, const std::string& defaultText) {
    FieldLiveState state;
    if (!control || !isActive) {
        state.text = defaultText;
        return state;
    }
    char16_t buffer[128] = {};
    const int n = GetWindowTextW(control, buffer, 128);
    state.text = base::utf16ToUtf8(std::u16string_view(buffer, n > 0 ? static_cast<size_t>(n) : 0));
    state.isEditing = true;
    const auto sel = static_cast<uint32_t>(SendMessageW(control, EM_GETSEL, 0, 0));
    state.selStart = sel & 0xFFFF;
    state.selEnd = (sel >> 16) & 0xFFFF;
    state.caretPos = state.selEnd;
    return state;
}
