/*
 * Turns presses, drags and double clicks on the layout window into selections in the invisible
 * edit control, and tells the edge band of the text box from its inside. A press stores the
 * character under it in gTextEditSelDragAnchor, drags select from there to the pointer, and the
 * release clears it. Selection changes made here are followed by textEditSelectionChangedWin. The
 * bool results of the mouse handlers tell the caller whether the event was used up.
 */
#include "OrvantaWinApp/layoutinput/TextEditMouse.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OrvantaWinApp/startup/DocumentState.h"
#include "OrvantaWinApp/layoutinput/TextEdit.h"
#include "OrvantaWinApp/layoutinput/TextEditCaret.h"
#include "OrvantaWinApp/layoutinput/TextEditSizing.h"
#include "VeziDova/import/flowjo/FlowJoText.h"
#include "VeziDova/text/RichTextCodec.h"
#include "base/Unicode.h"

namespace {

// The edge band, in screen pixels.
constexpr double kEdgeBandPx = 8;

// A rich edit control takes the address of the point here, where a plain edit control takes packed
// coordinates.
LONG charFromPos(HWND control, POINT p) {
    return static_cast<LONG>(SendMessageW(control, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&p)));
}

void select(HWND control, LONG a, LONG b) {
    CHARRANGE cr{a, b};
    SendMessageW(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
}

// A letter, a number or "_", judged by the first code point of the character.
bool isWordCharacter(std::string_view character) {
    return !character.empty() && FlowJoText::isWordChar(FlowJoText::codePointAt(character, 0).first);
}

}  // namespace

bool isTextEditEdgeHitWin(float px, float py) {
    if (!gTextEditHwnd.get()) return false;
    const std::optional<TextEditLocalPointWin> l = textEditLocalPointWin(px, py);
    if (!l) return false;
    const double t = l->bh - l->topInset, w = l->w;
    // Written as a negated test so that NaN is refused as well.
    if (!(w > 0 && t > 0)) return false;
    const double v = l->ly - l->topInset;
    if (!(l->lx >= 0 && l->lx <= w && v >= 0 && v <= t)) return false;
    // 8 screen pixels at any zoom, but at most a quarter of each side, so the middle half stays
    // for the text. At zoom 2 the band is 4 units; a text height of 12 caps it at 3, and v from 3
    // to 9 counts as text.
    const double b = kEdgeBandPx / l->zoom;
    const double bx = std::min(b, w / 4), by = std::min(b, t / 4);
    return l->lx < bx || l->lx > w - bx || v < by || v > t - by;
}

bool textEditMouseDownWin(HWND window, float px, float py, bool shift) {
    const HWND control = gTextEditHwnd;
    if (!control) return false;
    const std::optional<POINT> client = textEditClientPointWin(px, py);
    if (!client) return false;
    const LONG i = charFromPos(control, *client);
    const std::optional<int32_t> anchor = gTextEditSelDragAnchor;
    if (shift && anchor) {
        select(control, *anchor, i);
    } else {
        gTextEditSelDragAnchor = i;
        select(control, i, i);
    }
    // Keyboard focus goes to the control but mouse capture to the layout window, so that typing
    // edits the text while a drag that leaves the window is still followed.
    SetFocus(control);
    if (window) SetCapture(window);
    textEditSelectionChangedWin();
    return true;
}

bool textEditMouseDragWin(float px, float py) {
    const HWND control = gTextEditHwnd;
    const std::optional<int32_t> anchor = gTextEditSelDragAnchor;
    if (!control || !anchor) return false;
    // A point that cannot be mapped leaves the selection as it was, but the drag still counts as
    // handled.
    if (const std::optional<POINT> client = textEditClientPointWin(px, py)) {
        select(control, *anchor, charFromPos(control, *client));
        textEditSelectionChangedWin();
    }
    return true;
}

bool textEditMouseUpWin() {
    if (!gTextEditSelDragAnchor->has_value()) return false;
    gTextEditSelDragAnchor = std::nullopt;
    if (const HWND control = gTextEditHwnd; control) SetFocus(control);
    return true;
}

bool textEditDoubleClickWin(float px, float py) {
    const HWND control = gTextEditHwnd;
    if (!control) return false;
    const std::optional<POINT> client = textEditClientPointWin(px, py);
    if (!client) return false;
    const LONG i = charFromPos(control, *client);
    const std::string plain = RichTextCodec::plainText(gTextEditLiveRuns);
    const std::vector<size_t> bounds = base::graphemeBoundaries(plain);
    // There is one more boundary than there are characters, as the end is among them. Empty text
    // stops here with the selection untouched.
    const auto count = static_cast<LONG>(bounds.size()) - 1;
    if (count < 1) return false;
    const auto character = [&](LONG k) {
        const auto at = static_cast<size_t>(k);
        return std::string_view(plain).substr(bounds[at], bounds[at + 1] - bounds[at]);
    };
    const LONG k = std::max<LONG>(std::min<LONG>(i, count - 1), 0);
    // In "ab cd" a double click on index 4 widens to 3..5, the word "cd"; on the space at 2
    // nothing is widened and 2..3 is selected.
    LONG a = k, b = k + 1;
    if (isWordCharacter(character(k))) {
        while (a > 0 && isWordCharacter(character(a - 1))) --a;
        while (b < count && isWordCharacter(character(b))) ++b;
    }
    select(control, a, b);
    // With no anchor, textEditMouseDragWin ignores moves made before the button comes up, so the
    // word stays selected.
    gTextEditSelDragAnchor = std::nullopt;
    SetFocus(control);
    textEditSelectionChangedWin();
    return true;
}

void beginMoveDragFromTextEditWin(float px, float py) {
    const std::shared_ptr<LayoutDoc> doc = gLayoutDoc;
    if (!doc) return;
    doc->beginDragSnapshot();
    gDragActive = true;
    gDragHitWasItem = false;
    gDragStartWX = px;
    gDragStartWY = py;
    bool annots = false;
    // One selected object that is not a plot item settles the flag. The selection must already be
    // made when this runs.
    for (const std::string& id : doc->activePage().selSetList())
        if (!doc->plotItem(id)) {
            annots = true;
            break;
        }
    gDragSelectionHasAnnots = annots;
}
