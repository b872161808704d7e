// 8-bit text to UTF-16: UTF-8 by hand, the system's Shift-JIS code page
// through ICU.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/ucnv.h>

#include "base/Utf.h"
#include "platform/Win32.h"
#include "platform/detail/Core.h"

using namespace platform::detail;

namespace {

// CP_ACP is mapped to this page too, so it is the one legacy encoding the decoder handles.
constexpr UINT kShiftJIS = 932;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

// Opening a converter looks it up by name each time; one per thread is kept.
UConverter* shiftJISConverter(bool stopOnInvalid) {
    // The callback for invalid bytes is a setting of the converter itself, so each thread keeps
    // two: one that stops and one that substitutes.
    auto open = [](bool stop) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open("windows-932", &status);
        if (U_FAILURE(status)) {
            if (c) ucnv_close(c);
            return std::unique_ptr<UConverter, ConverterCloser>();
        }
        // Without this, ICU's default callback replaces bad bytes with U+FFFD and reports success.
        // With it, the conversion ends in a failure status, which decode() returns as nullopt.
        if (stop) ucnv_setToUCallBack(c, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        return std::unique_ptr<UConverter, ConverterCloser>(c);
    };
    // A failed open is kept as null and is not retried on this thread.
    thread_local auto stopping = open(true);
    thread_local auto replacing = open(false);
    return stopOnInvalid ? stopping.get() : replacing.get();
}

std::optional<std::u16string> decode(UINT codePage, bool stopOnInvalid, std::string_view bytes) {
    if (codePage == CP_UTF8) {
        if (stopOnInvalid && !base::isValidUtf8(bytes)) return std::nullopt;
        return base::utf8ToUtf16(bytes);
    }
    UConverter* c = shiftJISConverter(stopOnInvalid);
    if (!c) return std::nullopt;
    ucnv_resetToUnicode(c);
    // One byte gives at most one UTF-16 unit in this encoding.
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // The extra unit of capacity holds the terminating NUL, which n does not count: for "AB" the
    // buffer has 3 units, n is 2, and the resize drops the third.
    const int32_t n = ucnv_toUChars(c, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* bytes, int count, LPWSTR wide, int wideCount) {
    if (codePage == CP_ACP) codePage = kShiftJIS;
    if ((codePage != kShiftJIS && codePage != CP_UTF8) || !bytes || count == 0 || count < -1 || wideCount < 0 ||
        (flags & ~MB_ERR_INVALID_CHARS) != 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A count of -1 takes in the terminator: "AB" gives a length of 3. An explicit count is used
    // as it stands, so no NUL is added.
    const size_t length = count == -1 ? std::char_traits<char>::length(bytes) + 1 : static_cast<size_t>(count);
    const std::optional<std::u16string> text =
        decode(codePage, (flags & MB_ERR_INVALID_CHARS) != 0, std::string_view(bytes, length));
    if (!text) {
        setLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (text->size() > static_cast<size_t>(INT32_MAX)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int needed = static_cast<int>(text->size());
    // A size query needs no output buffer, so this comes before the null check on wide.
    if (wideCount == 0) return needed;
    // A short buffer is refused before anything is copied, so no partial text is written.
    if (!wide || wideCount < needed) {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::char_traits<char16_t>::copy(wide, text->data(), text->size());
    return needed;
}
