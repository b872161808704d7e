#include "OrvantaWinApp/WinStrings.h"

#include <algorithm>

#include "base/Utf.h"

std::optional<std::string> utf16ZeroTerminatedWin(std::span<const char16_t> buffer, bool repair) {
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    const std::u16string_view text(buffer.data(), static_cast<size_t>(end - buffer.begin()));
    if (!repair) {
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t u = text[i];
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                ++i;
            } else if (u >= 0xD800 && u <= 0xDFFF) {
                return std::nullopt;
            }
        }
    }
    return base::utf16ToUtf8(text);
}
