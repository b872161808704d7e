/*
 * Puts ICU's two character properties into the one byte that the header's cache stores.
 */
#include "VeziDova/text/TextScalars.h"

#include <unicode/uchar.h>

namespace TextScalars::properties {

bool icuWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

bool icuMayCluster(char32_t c) {
    const int gcb = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb != U_GCB_OTHER && gcb != U_GCB_CONTROL && gcb != U_GCB_LF && gcb != U_GCB_CR;
}

uint8_t compute(char32_t c) {
    // Starting from `known` keeps the byte nonzero when neither property holds.
    uint8_t v = known;
    if (icuWhiteSpace(c)) v |= whiteSpace;
    if (c >= 0x300 && icuMayCluster(c)) v |= mayCluster;
    return v;
}

}  // namespace TextScalars::properties
