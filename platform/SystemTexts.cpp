#include "platform/SystemTexts.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<SystemLanguage> gLanguage{SystemLanguage::english};

struct Entry {
    const char16_t* english;
    const char16_t* japanese;
};

Entry entry(SystemText text) {
    switch (text) {
        case SystemText::ok: return {u"OK", u"OK"};
        case SystemText::cancel: return {u"Cancel", u"キャンセル"};
        case SystemText::yes: return {u"&Yes", u"はい(&Y)"};
        case SystemText::no: return {u"&No", u"いいえ(&N)"};
        case SystemText::abort: return {u"&Abort", u"中止(&A)"};
        case SystemText::retry: return {u"&Retry", u"再試行(&R)"};
        case SystemText::ignore: return {u"&Ignore", u"無視(&I)"};
        case SystemText::open: return {u"Open", u"開く"};
        case SystemText::saveAs: return {u"Save As", u"名前を付けて保存"};
        case SystemText::save: return {u"&Save", u"保存(&S)"};
        case SystemText::select: return {u"&Select", u"選択(&S)"};
        case SystemText::selectFolder: return {u"Select Folder", u"フォルダーの選択"};
        case SystemText::print: return {u"Print", u"印刷"};
    }
    return {u"", u""};
}

}  // namespace

void setSystemLanguage(SystemLanguage language) { gLanguage = language; }
SystemLanguage systemLanguage() { return gLanguage; }

std::u16string systemText(SystemText text) {
    const Entry e = entry(text);
    return gLanguage == SystemLanguage::japanese ? e.japanese : e.english;
}

}  // namespace platform
