// layout-script IN.orv SCRIPT OUT.orv [--first-id N] [--fcs DIR]
//
// Loads a workspace into a layout document as the workspace loader does
// (every page's selection cleared, the active index clamped, the id counters
// reconciled), runs SCRIPT against it and saves the result to OUT with every
// other key as it was read. SCRIPT holds one document operation per line,
// named as the document names it, with its arguments as words, numbers or
// JSON values:
//
//   setSelection a3 a5
//   alignSelection left
//   copySelection
//   pasteClipboardBlob 10 10        (pastes the last copy; a JSON payload may come first)
//   addAnnotation {"type":"rect","x":1,"y":2,"w":3,"h":4} true
//   undo
//
// and the queries objectBounds, annotationBounds, drawingOrder and
// annotationChanges among others; "eval NAME ARG…" runs one of the editor's
// pure helpers (snapToGrid, sheetSize, parseNumber, rulerTicks, findGroups …,
// listed in tools/LayoutEditEval.h). Blank lines and lines starting with "#"
// are skipped. Gestures run whole, after the undo step the layout window
// records first: "groupResize GROUP HANDLE SX0 SY0 [[PX,PY],…] KEEPASPECT"
// (HANDLE a name of the handle table or "FX,FY"; prints the start frame),
// "groupRotate [IDS] CX CY [ANGLES]" and "multiRotate [IDS] [ANGLES]"; their
// begin, update and end steps run by name as well. "ungroupPlot ID" turns a
// plot item into the objects that draw it (frame, ticks, labels, gates, a
// histogram's series; no image of the data) and needs the samples: --fcs DIR
// loads the workspace's samples through the analysis model, looking in DIR
// last. For each operation one
// JSON line is printed: the line
// number, the operation, its result, the three revision counters and the
// depths of both undo stacks. Exit 1 naming the key path when IN does not
// load or a sample cannot be had, 2 naming the line for a line that cannot be
// run.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "VeziDova/layout/VectorToPngGeometry.h"
#include "VeziDova/layout/LayoutDoc.h"
#include "VeziDova/layout/LayoutPasteGeom.h"
#include "VeziDova/layout/LayoutUngroupPlot.h"
#include "VeziDova/model/GraphKind.h"
#include "VeziDova/plot/PlotPayloadBuilder.h"
#include "tools/ModelSupport.h"
#include "VeziDova/plot/AxisResolver.h"
#include "VeziDova/annot/HandleFracs.h"
#include "VeziDova/plot/PlotFormat.h"
#include "tools/LayoutEditEval.h"
#include "VeziDova/annot/LayoutRender.h"
#include "VeziDova/model/FlowWorkspace.h"
#include "VeziDova/model/JSONIO.h"
#include "VeziDova/model/Workspace.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"

namespace {

// Runs a script of layout operations against one LayoutDoc and saves the changed workspace. main
// loads the document, wraps it in a Session and hands each trimmed line to runLine, which finds
// the operation by name in the table built by operations() and calls it with its split arguments.
// An operation checks and converts its arguments through Args, calls the document and returns a
// JSON value, null where there is no result, which main prints with the counters. Edits and the
// last copy carry over from line to line. BadLine brings a line's failure up to main, which stops
// before OUT is written.
class BadLine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ----- Arguments -----

// One argument as written: a word, or a JSON value (object, array or string).
struct Arg {
    // The characters as they stand in the script, so a quoted argument keeps its quotes here. That
    // is how a bare null (no value) and a quoted "null" (the word) are told apart.
    std::string text;
    std::optional<JSONValue> json;
};

// The end of the JSON value starting at `i` (a string, or brackets matched
// outside strings).
size_t jsonEnd(std::string_view s, size_t i) {
    // The caller makes sure that i points at a quote, { or [. The result is one past the closing
    // character: for [1,"]"] x starting at 0 the bracket inside the string is passed over and the
    // result is 7. Only the extent is found here; whether the text is valid JSON is left to
    // parseJSON.
    if (s[i] == '"') {
        for (size_t k = i + 1; k < s.size(); ++k) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
            if (s[k] == '\\') {
                ++k;
            } else if (s[k] == '"') {
                return k + 1;
            }
        }
        throw BadLine("unterminated string");
    }
    // The loop starts on the opening bracket itself, which raises the depth to 1, so the depth
    // first returns to 0 at its partner. Braces and square brackets share one counter; a
    // mismatched pair such as [1} gets through and is left for the parser.
    int depth = 0;
    bool inString = false;
    for (size_t k = i; k < s.size(); ++k) {
        const char c = s[k];
        if (inString) {
            if (c == '\\')
                ++k;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            if (--depth == 0) return k + 1;
        }
    }
    throw BadLine("unbalanced JSON value");
}

// Quotes and brackets are special only at the start of an argument: a"b c" splits at the blank
// into a"b and c". After a JSON value no blank is needed, so [1]2 gives two arguments.
std::vector<Arg> splitArgs(std::string_view s) {
    std::vector<Arg> out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == ' ' || s[i] == '\t') {
            ++i;
            continue;
        }
        if (s[i] == '{' || s[i] == '[' || s[i] == '"') {
            const size_t end = jsonEnd(s, i);
            Arg a{std::string(s.substr(i, end - i)), std::nullopt};
            try {
                // Parsed while splitting, so malformed JSON is reported before the operation runs
                // or checks its argument count.
                a.json = parseJSON(a.text);
            } catch (const JSONParseError& e) {
                throw BadLine(std::string("bad JSON argument: ") + e.what());
            }
            out.push_back(std::move(a));
            i = end;
            continue;
        }
        size_t end = s.find_first_of(" \t", i);
        // The last word has no blank after it and runs to the end of the line.
        if (end == std::string_view::npos) end = s.size();
        out.push_back({std::string(s.substr(i, end - i)), std::nullopt});
        i = end;
    }
    return out;
}

class Args {
public:
    // word, number, integer, flag and json index the list directly, so an operation has to
    // establish the count first, with expect or a test of size(). optionalWord, optionalNumber and
    // isJSON also accept an index past the end.
    Args(std::vector<Arg> args) : args_(std::move(args)) {}
    size_t size() const { return args_.size(); }
    // Both limits are inclusive. With 1 and 2 and three arguments given, the message reads
    // "expects 1…2 arguments, got 3"; equal limits print one number.
    void expect(size_t min, size_t max) const {
        if (args_.size() < min || args_.size() > max)
            throw BadLine("expects " + std::to_string(min) + (min == max ? "" : "…" + std::to_string(max)) +
                          " arguments, got " + std::to_string(args_.size()));
    }
    // A quoted string is unwrapped, which is how a script passes a word with blanks in it, such as
    // a page name. Objects and arrays are refused. A bare 12 is a valid word.
    std::string word(size_t i) const {
        if (args_[i].json) {
            if (const std::string* s = args_[i].json->ifString()) return *s;
            throw BadLine("argument " + std::to_string(i + 1) + " must be a word");
        }
        return args_[i].text;
    }
    // A missing argument and a bare null both mean no value. Where an operation demands a fixed
    // count, null is the way to leave out a value.
    std::optional<std::string> optionalWord(size_t i) const {
        if (i >= args_.size() || args_[i].text == "null") return std::nullopt;
        return word(i);
    }
    double number(size_t i) const {
        // Reads the raw text, so the quotes of a quoted number are part of what is parsed.
        // Infinities and NaN are refused here and do not reach the document through this method.
        const auto v = base::parseDouble(args_[i].text);
        if (!v || !std::isfinite(*v)) throw BadLine("argument " + std::to_string(i + 1) + " must be a finite number");
        return *v;
    }
    std::optional<double> optionalNumber(size_t i) const {
        if (i >= args_.size() || args_[i].text == "null") return std::nullopt;
        return number(i);
    }
    int64_t integer(size_t i) const {
        const double v = number(i);
        // The limit lies just below 2^53 (about 9.007e15), up to which a double holds every whole
        // number exactly, so the cast neither rounds nor overflows. 2.5 fails the first test.
        if (v != std::floor(v) || std::fabs(v) > 9.0e15) throw BadLine("argument " + std::to_string(i + 1) + " must be a whole number");
        return static_cast<int64_t>(v);
    }
    bool flag(size_t i) const {
        // Only these two spellings count; 1, 0 and True end the line as bad.
        if (args_[i].text == "true") return true;
        if (args_[i].text == "false") return false;
        throw BadLine("argument " + std::to_string(i + 1) + " must be true or false");
    }
    bool isJSON(size_t i) const { return i < args_.size() && args_[i].json.has_value(); }
    JSONValue json(size_t i) const {
        // A quoted string is a JSON value too; a bare number or true is not, since the splitter
        // parses only what starts with a quote or bracket.
        if (!args_[i].json) throw BadLine("argument " + std::to_string(i + 1) + " must be a JSON value");
        return *args_[i].json;
    }
    // Starting past the last argument gives an empty list, so an operation with a list of words at
    // its end can be called without them.
    std::vector<std::string> wordsFrom(size_t i) const {
        std::vector<std::string> out;
        for (size_t k = i; k < args_.size(); ++k) out.push_back(word(k));
        return out;
    }

private:
    std::vector<Arg> args_;
};

template <class T>
T decodeArg(JSONValue v) {
    // Turns a JSON argument into a model type. The codec's own error is rethrown as BadLine,
    // because that is the type main's loop catches to report the line number; a DecodingError
    // would pass it by.
    coding::Path path;
    try {
        T out{};
        coding::Codec<T>::decode(v, out, path);
        return out;
    } catch (const coding::DecodingError& e) {
        throw BadLine(std::string("bad argument: ") + e.what());
    }
}

// ----- Results -----

// A single-precision value in its shortest text, read back as the double
// that prints the same.
JSONValue floatValue(float v) {
    // JSON has no way to write infinities or NaN, so they become null.
    if (!std::isfinite(v)) return JSONValue();
    char buf[32];
    // Widening a float directly would bring out digits it never had: 0.1f becomes
    // 0.10000000149011612. Its shortest text is "0.1", and the double read back from that prints
    // as 0.1.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return JSONValue(*base::parseDouble(std::string_view(buf, static_cast<size_t>(r.ptr - buf))));
}

// The double counterpart of floatValue: no detour through text is needed, and values that are not
// finite become null in the same way.
JSONValue number(double v) { return std::isfinite(v) ? JSONValue(v) : JSONValue(); }
JSONValue text(const std::optional<std::string>& s) { return s ? JSONValue(*s) : JSONValue(); }

JSONValue textList(const std::vector<std::string>& list) {
    JSONValue::Array a;
    for (const std::string& s : list) a.emplace_back(s);
    return JSONValue(std::move(a));
}

// The order is left, top, right, bottom, that is corners and not a size; null when there is
// nothing to measure.
JSONValue bounds(const std::optional<LayoutRender::Bounds>& b) {
    if (!b) return JSONValue();
    return JSONValue(JSONValue::Array{floatValue(b->minX), floatValue(b->minY), floatValue(b->maxX), floatValue(b->maxY)});
}

const char* outcomeName(LayoutDoc::GroupClickOutcome o) {
    // The names are part of the printed output, so renaming one changes what scripts see. Without
    // a default branch a compiler can warn when an enumerator is added and not named here; the
    // return below covers values outside the enumeration.
    switch (o) {
        case LayoutDoc::GroupClickOutcome::selectedWholeGroup: return "selectedWholeGroup";
        case LayoutDoc::GroupClickOutcome::focusPending: return "focusPending";
        case LayoutDoc::GroupClickOutcome::additiveFocusPending: return "additiveFocusPending";
        case LayoutDoc::GroupClickOutcome::expandedSelection: return "expandedSelection";
        case LayoutDoc::GroupClickOutcome::normal: return "normal";
    }
    return "normal";
}

// ----- The operations -----

struct Session {
    // Refers to main's document and does not own it, so the document must outlive the session.
    LayoutDoc& doc;
    // Empty until the first copySelection. Pasting leaves it in place, so one copy can be pasted
    // several times.
    std::optional<ClipboardBlob> lastCopy;
    FlowWorkspace axes = {};  // the workspace's axis settings, for dropped populations
    std::shared_ptr<OrvantaApp> model = {};  // the samples, with --fcs
};

using Op = std::function<JSONValue(Session&, const Args&)>;

// An operation without arguments and without a result.
Op action(void (LayoutDoc::*f)()) {
    // Wraps a member function as a table entry. The count check refuses stray arguments, so a line
    // such as "undo a3" fails instead of dropping a3 unnoticed; query and constQuery do the same.
    return [f](Session& s, const Args& a) {
        a.expect(0, 0);
        (s.doc.*f)();
        return JSONValue();
    };
}

template <class R>
Op query(R (LayoutDoc::*f)()) {
    // For members whose result JSONValue can be built from directly. Results that are optional,
    // lists or possibly not finite get their own lambda with text, textList or number.
    return [f](Session& s, const Args& a) {
        a.expect(0, 0);
        return JSONValue((s.doc.*f)());
    };
}

template <class R>
Op constQuery(R (LayoutDoc::*f)() const) {
    // Needed beside query because a pointer to a const member function is a different type and
    // would not match query's parameter.
    return [f](Session& s, const Args& a) {
        a.expect(0, 0);
        return JSONValue((s.doc.*f)());
    };
}

// An eval argument written as a word: null, true, false, a finite number or text.
JSONValue evalWord(const std::string& word) {
    // The order of the tests decides the type: null, then booleans, then finite numbers, and what
    // remains is text. So 12 becomes a number, while a quoted "12" does not come through here and
    // stays text.
    if (word == "null") return JSONValue();
    if (word == "true" || word == "false") return JSONValue(word == "true");
    if (const auto v = base::parseDouble(word); v && std::isfinite(*v)) return JSONValue(*v);
    return JSONValue(word);
}

#include "tools/LayoutScriptSessionOps.inc"
#include "tools/LayoutScriptUngroupOps.inc"
// ----- Group gestures, selection frames and field controls -----

JSONValue boxValue(const std::optional<LayoutDoc::Box>& b) {
    // Same corner order as bounds, but the document's boxes are doubles and need no shortening
    // through text.
    if (!b) return JSONValue();
    return JSONValue(JSONValue::Array{number(b->minX), number(b->minY), number(b->maxX), number(b->maxY)});
}

std::unordered_set<std::string> idSetArg(const Args& a, size_t i) {
    // The argument must be a JSON list. Going into a set, the ids lose their order and repeated
    // ones count once.
    const auto ids = decodeArg<std::vector<std::string>>(a.json(i));
    return {ids.begin(), ids.end()};
}

std::vector<double> numbersArg(const Args& a, size_t i) {
    // An empty list is accepted; a rotation given no angles then begins and ends without an
    // update.
    const auto v = decodeArg<std::vector<double>>(a.json(i));
    for (double d : v)
        if (!std::isfinite(d)) throw BadLine("argument " + std::to_string(i + 1) + " must hold finite numbers");
    return v;
}

// A handle by its name ("nw" … "w") or as "FX,FY".
std::pair<double, double> handleArg(const Args& a, size_t i) {
    // Handle names are tried first, then a pair of fractions: "0.5,1" gives fx 0.5 and fy 1. The
    // fractions only have to be finite; no range is imposed.
    const std::string w = a.word(i);
    for (const auto& h : HandleFracs::all)
        if (h.name == w) return {h.fx, h.fy};
    // Without a comma the first part is the whole word and fy stays empty, so an unknown name ends
    // in the same error as a malformed pair.
    const size_t comma = w.find(',');
    const auto fx = base::parseDouble(w.substr(0, comma));
    const auto fy = comma == std::string::npos ? std::nullopt : base::parseDouble(w.substr(comma + 1));
    if (!fx || !fy || !std::isfinite(*fx) || !std::isfinite(*fy)) throw BadLine("no handle " + w);
    return {*fx, *fy};
}

// Builds the runs from loosely written JSON: a key that is absent leaves the run's default, and a
// bold or italic that is no boolean is ignored. The text edits use this, so scripts name only the
// properties they care about.
std::vector<TextLayout::FlatRun> runsArg(const Args& a, size_t i) {
    const JSONValue v = a.json(i);
    const JSONValue::Array* list = v.ifArray();
    if (!list) throw BadLine("argument " + std::to_string(i + 1) + " must be a list of runs");
    std::vector<TextLayout::FlatRun> runs;
    for (const JSONValue& r : *list) {
        TextLayout::FlatRun run;
        if (const JSONValue* t = r.member("text")) run.text = t->stringValue().value_or("");
        if (const JSONValue* c = r.member("color")) run.color = c->stringValue().value_or("");
        if (const JSONValue* b = r.member("bold"); b && b->ifBool()) run.bold = *b->ifBool();
        if (const JSONValue* b = r.member("italic"); b && b->ifBool()) run.italic = *b->ifBool();
        if (const JSONValue* u = r.member("underline")) run.underline = u->stringValue();
        // Stricter than its neighbours: decodeArg ends the line when the value cannot be decoded
        // as a number, while a bad flag or colour is passed over.
        if (const JSONValue* z = r.member("sizePt")) {
            const auto d = decodeArg<double>(*z);
            if (std::isfinite(d)) run.sizePt = d;
        }
        if (const JSONValue* sc = r.member("script")) run.script = sc->stringValue();
        runs.push_back(std::move(run));
    }
    return runs;
}

JSONValue rectValue(const std::optional<LayoutDoc::Rect>& r) {
    // Position and size, unlike boxValue, which gives two corners.
    if (!r) return JSONValue();
    return JSONValue(JSONValue::Array{number(r->x), number(r->y), number(r->w), number(r->h)});
}

// Adds to the table that operations() is building. Names are assigned with operator[], so one used
// twice keeps the entry registered last.
void addGestureOps(std::map<std::string, Op>& m) {
    m["selectionHandleClassification"] = [](Session& s, const Args& a) {
        a.expect(0, 0);
        const auto c = s.doc.selectionHandleClassification();
        JSONObject o;
        o.set("fullySelectedGroupIds", textList(c.fullySelectedGroupIds));
        o.set("multiFocusedSelection", JSONValue(c.multiFocusedSelection));
        o.set("bulkFrameOnly", JSONValue(c.bulkFrameOnly));
        o.set("focusedGroupId", text(c.focusedGroupId));
        o.set("individualHandleIds", textList(c.individualHandleIds));
        return JSONValue(std::move(o));
    };
    m["groupBounds"] = [](Session& s, const Args& a) { a.expect(1, 1); return boxValue(s.doc.groupBounds(a.word(0))); };
    m["selectionFrameBounds"] = [](Session& s, const Args& a) { a.expect(0, 0); return boxValue(s.doc.selectionFrameBounds()); };
    // Group resize, step by step or as one gesture: the window's undo step,
    // begin, one update per pointer position, end.
    m["beginGroupResize"] = [](Session& s, const Args& a) {
        a.expect(1, 1);
        s.doc.beginGroupResize(a.word(0));
        // The document's box is read back after the call, so the script sees the frame the gesture
        // starts from, or null when no box was set.
        const auto& b = s.doc.groupResizeBox;
        return b ? JSONValue(JSONValue::Array{number(b->bx), number(b->by), number(b->bw), number(b->bh)}) : JSONValue();
    };
    m["updateGroupResize"] = [](Session& s, const Args& a) {
        a.expect(6, 7);
        const auto [hx, hy] = handleArg(a, 0);
        s.doc.updateGroupResize(hx, hy, a.number(1), a.number(2), a.number(3), a.number(4), a.size() > 5 && a.flag(5));
        return JSONValue();
    };
    m["endGroupResize"] = [](Session& s, const Args& a) { a.expect(0, 0); return textList(s.doc.endGroupResize()); };
    m["groupResize"] = [](Session& s, const Args& a) {
        // The whole gesture on one line. Handle, numbers and pointer positions are read before the
        // undo step is pushed, so a mistake in them leaves the undo stack alone.
        a.expect(5, 6);
        const auto [hx, hy] = handleArg(a, 1);
        const double sx0 = a.number(2), sy0 = a.number(3);
        // Positions of the pointer itself, not distances moved. Every update gets the same start
        // position SX0 SY0, so a later position does not build on the one before it.
        const auto pointers = decodeArg<std::vector<std::vector<double>>>(a.json(4));
        const bool keepAspect = a.size() > 5 && a.flag(5);
        // The decoder accepts inner lists of any length, and the loop below reads p[0] and p[1],
        // so the pairs have to be checked here.
        for (const auto& p : pointers)
            if (p.size() != 2 || !std::isfinite(p[0]) || !std::isfinite(p[1]))
                throw BadLine("pointer positions are [x, y] pairs of finite numbers");
        // The step must come before the gesture begins; pushed later, it would record a layout
        // that is already changed.
        s.doc.pushUndo();
        s.doc.beginGroupResize(a.word(0));
        JSONObject o;
        // A reference to the document's own field, so the frame is copied into the result now,
        // before the updates and the end of the gesture can change it.
        const auto& b = s.doc.groupResizeBox;
        o.set("startFrame",
              b ? JSONValue(JSONValue::Array{number(b->bx), number(b->by), number(b->bw), number(b->bh)}) : JSONValue());
        for (const auto& p : pointers) s.doc.updateGroupResize(hx, hy, p[0], p[1], sx0, sy0, keepAspect);
        o.set("images", textList(s.doc.endGroupResize()));
        return JSONValue(std::move(o));
    };
    m["snappedStrokeWidth"] = [](Session&, const Args& a) { a.expect(1, 1); return number(LayoutDoc::snappedStrokeWidth(a.number(0))); };
    // Rotations: ids as a JSON list, angles since the start as a JSON list.
    m["beginGroupRotate"] = [](Session& s, const Args& a) {
        a.expect(3, 3);
        s.doc.beginGroupRotate(idSetArg(a, 0), a.number(1), a.number(2));
        // The number of members the document took into the gesture, which shows a script whether
        // its ids were found.
        return JSONValue(static_cast<int64_t>(s.doc.groupRotateMembers.size()));
    };
    m["updateGroupRotate"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.updateGroupRotate(a.number(0)); return JSONValue(); };
    m["endGroupRotate"] = action(&LayoutDoc::endGroupRotate);
    m["groupRotate"] = [](Session& s, const Args& a) {
        a.expect(4, 4);
        // Read before pushUndo, so a bad angle ends the line before an undo step exists.
        const auto angles = numbersArg(a, 3);
        s.doc.pushUndo();
        s.doc.beginGroupRotate(idSetArg(a, 0), a.number(1), a.number(2));
        JSONObject o;
        o.set("center", JSONValue(JSONValue::Array{number(a.number(1)), number(a.number(2))}));
        o.set("members", JSONValue(static_cast<int64_t>(s.doc.groupRotateMembers.size())));
        // The angles are handed over as written and are not added up here: [30, 45] calls the
        // update with 30 and then with 45, not 75.
        for (double angle : angles) s.doc.updateGroupRotate(angle);
        s.doc.endGroupRotate();
        return JSONValue(std::move(o));
    };
    m["beginMultiRotate"] = [](Session& s, const Args& a) {
        a.expect(1, 1);
        s.doc.beginMultiRotate(idSetArg(a, 0));
        return JSONValue(static_cast<int64_t>(s.doc.multiRotateMembers.size()));
    };
    m["updateMultiRotate"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.updateMultiRotate(a.number(0)); return JSONValue(); };
    m["endMultiRotate"] = action(&LayoutDoc::endMultiRotate);
    m["multiRotate"] = [](Session& s, const Args& a) {
        a.expect(2, 2);
        const auto angles = numbersArg(a, 1);
        s.doc.pushUndo();
        s.doc.beginMultiRotate(idSetArg(a, 0));
        // Counted while the gesture is open, between begin and end, and returned once it is
        // closed.
        const auto members = static_cast<int64_t>(s.doc.multiRotateMembers.size());
        for (double angle : angles) s.doc.updateMultiRotate(angle);
        s.doc.endMultiRotate();
        return JSONValue(members);
    };
    // Field controls and mirroring.
    m["selectionBounds"] = [](Session& s, const Args& a) { a.expect(0, 0); return rectValue(s.doc.selectionBounds()); };
    m["moveSelectionFromFields"] = [](Session& s, const Args& a) {
        a.expect(2, 2);
        // Stands for two input fields of which one may be empty. Both must be written, with null
        // for the empty one: "moveSelectionFromFields null 20" passes only the second value.
        return JSONValue(s.doc.moveSelectionFromFields(a.optionalNumber(0), a.optionalNumber(1)));
    };
    m["resizeSelectionFromFields"] = [](Session& s, const Args& a) {
        a.expect(2, 2);
        return JSONValue(s.doc.resizeSelectionFromFields(a.optionalNumber(0), a.optionalNumber(1)));
    };
    m["flipSelection"] = [](Session& s, const Args& a) { a.expect(1, 1); return JSONValue(s.doc.flipSelection(a.flag(0))); };
    // Primary selection, rotation field, text and plot labels.
    m["primarySelectedAnnot"] = [](Session& s, const Args& a) {
        a.expect(0, 0);
        const auto v = s.doc.primarySelectedAnnot();
        return v ? text(v->id) : JSONValue();
    };
    m["primarySelectedPlotItemId"] = [](Session& s, const Args& a) { a.expect(0, 0); return text(s.doc.primarySelectedPlotItemId()); };
    m["setSelectionRotation"] = [](Session& s, const Args& a) { a.expect(1, 1); return JSONValue(s.doc.setSelectionRotation(a.number(0))); };
    m["setShapeTextVAlign"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setShapeTextVAlign(a.word(0)); return JSONValue(); };
    m["selectionHasShapeTextTarget"] = query(&LayoutDoc::selectionHasShapeTextTarget);
    m["commitTextBoxEdit"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.commitTextBoxEdit(a.word(0), runsArg(a, 1)); return JSONValue(); };
    m["commitShapeTextEdit"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.commitShapeTextEdit(a.word(0), runsArg(a, 1)); return JSONValue(); };
    m["setAxisLabelText"] = [](Session& s, const Args& a) {
        a.expect(3, 3);
        // All three arguments are required, but the text may be null, which passes no text at all;
        // that differs from an empty string written as a pair of quotes.
        s.doc.setAxisLabelText(a.word(0), a.word(1), a.optionalWord(2));
        return JSONValue();
    };
    m["setPlotLabelPosition"] = [](Session& s, const Args& a) {
        a.expect(4, 4);
        s.doc.setPlotLabelPosition(a.word(0), a.word(1), a.number(2), a.number(3));
        return JSONValue();
    };
    m["setPlotLabelFontSize"] = [](Session& s, const Args& a) {
        a.expect(3, 3);
        s.doc.setPlotLabelFontSize(a.word(0), a.word(1), a.number(2));
        return JSONValue();
    };
    // The format of one plot item onto others: applyPlotFormat SOURCE TARGET…
    m["applyPlotFormat"] = [](Session& s, const Args& a) {
        // The number of targets is open, so there is no upper limit to check and only the source
        // is required. Without targets the document gets an empty list.
        if (a.size() < 1) throw BadLine("expects a source plot item");
        const auto source = s.doc.plotItem(a.word(0));
        // Checked here because the format is read from the item itself; an unknown source ends the
        // line instead of applying nothing.
        if (!source) throw BadLine("no plot item " + a.word(0));
        return JSONValue(s.doc.applyPlotFormat(PlotFormat::fromPlotItem(*source), a.wordsFrom(1)));
    };
    m["applyNumberToSelectedPlotItems"] = [](Session& s, const Args& a) {
        a.expect(1, 1);
        return textList(s.doc.applyNumberToSelectedPlotItems(a.number(0)));
    };
    m["applyTickFontToSelectedPlotItems"] = [](Session& s, const Args& a) {
        a.expect(1, 1);
        return textList(s.doc.applyTickFontToSelectedPlotItems(a.number(0)));
    };
    m["legendSeriesKind"] = [](Session&, const Args& a) {
        a.expect(0, 1);
        return text(LayoutDoc::legendSeriesKind(a.optionalWord(0)));
    };
}

const std::map<std::string, Op>& operations() {
    // Built on the first call and kept for the rest of the run. The entries receive the session as
    // a parameter instead of capturing it, so the table holds no reference to a document.
    static const std::map<std::string, Op> ops = [] {
        std::map<std::string, Op> m;
        // Pages and identifiers.
        m["addLayout"] = [](Session& s, const Args& a) {
            // Prints the new page in its encoded form, so a script can read off the values the
            // document gave it.
            a.expect(0, 1);
            return s.doc.addLayout(a.optionalWord(0)).encode();
        };
        m["selectLayout"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.selectLayout(a.integer(0)); return JSONValue(); };
        m["removeLayout"] = [](Session& s, const Args& a) { a.expect(1, 1); return JSONValue(s.doc.removeLayout(a.integer(0))); };
        m["renameLayout"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.renameLayout(a.integer(0), a.word(1)); return JSONValue(); };
        m["moveLayout"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.moveLayout(a.integer(0), a.integer(1)); return JSONValue(); };
        m["nextAnnotationId"] = query(&LayoutDoc::nextAnnotationId);
        m["nextGroupId"] = query(&LayoutDoc::nextGroupId);
        m["nextPlotItemId"] = query(&LayoutDoc::nextPlotItemId);
        m["nextLayoutId"] = query(&LayoutDoc::nextLayoutId);
        m["reconcileIdCounters"] = action(&LayoutDoc::reconcileIdCounters);
        m["currentLayout"] = [](Session& s, const Args& a) { a.expect(0, 0); return s.doc.currentLayout().encode(); };
        m["annotation"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            // An unknown id gives null and the script goes on; the lookups for plot items, bounds
            // and guides follow the same rule.
            auto v = s.doc.annotation(a.word(0));
            return v ? v->encode() : JSONValue();
        };
        m["plotItem"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            auto v = s.doc.plotItem(a.word(0));
            return v ? coding::Codec<PlotItem>::encode(*v) : JSONValue();
        };
        m["addPlotItem"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            // The item is decoded from the same JSON form the plotItem query prints, so a printed
            // item can be edited and passed back.
            return JSONValue(s.doc.addPlotItem(decodeArg<PlotItem>(a.json(0))));
        };
        m["addPlotItemWithUndo"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            return JSONValue(s.doc.addPlotItemWithUndo(decodeArg<PlotItem>(a.json(0))));
        };
        m["imageCornerRadius"] = [](Session&, const Args& a) {
            a.expect(3, 3);
            // A static helper that works from its three numbers alone, which is why the session
            // parameter has no name.
            const auto r = LayoutDoc::imageCornerRadius(a.number(0), a.number(1), a.number(2));
            return JSONValue(JSONValue::Array{number(r.pct), number(r.half), number(r.radius)});
        };
        m["imageCornerRadiusLabel"] = [](Session&, const Args& a) {
            a.expect(3, 3);
            return JSONValue(LayoutDoc::imageCornerRadiusLabel(a.number(0), a.number(1), a.number(2)));
        };
        // The editor's pure helpers, by name (tools/LayoutEditEval.h).
        m["eval"] = [](Session& s, const Args& a) {
            if (a.size() < 1) throw BadLine("expects a helper name");
            std::vector<JSONValue> values;
            // The helper's name is argument 0, so values start at 1. JSON arguments are passed as
            // parsed, and bare words get their type from evalWord.
            for (size_t i = 1; i < a.size(); ++i) values.push_back(a.isJSON(i) ? a.json(i) : evalWord(a.word(i)));
            try {
                return LayoutEditEval::run(a.word(0), values, s.doc.currentLayout());
            } catch (const std::invalid_argument& e) {
                throw BadLine(std::string("eval ") + a.word(0) + ": " + e.what());
            }
        };
        // Undo.
        m["pushUndo"] = action(&LayoutDoc::pushUndo);
        m["undo"] = query(&LayoutDoc::undo);
        m["redo"] = query(&LayoutDoc::redo);
        m["revertToLastUndo"] = query(&LayoutDoc::revertToLastUndo);
        m["canUndo"] = constQuery(&LayoutDoc::canUndo);
        m["canRedo"] = constQuery(&LayoutDoc::canRedo);
        m["clearUndoHistory"] = action(&LayoutDoc::clearUndoHistory);
        m["annotationChanges"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            const auto c = s.doc.annotationChanges(a.integer(0));
            // Copied into an ordered set so that the ids print in sorted order, whatever order the
            // document keeps them in, and two runs can be compared as text.
            const std::set<std::string> sorted(c.changedIds.begin(), c.changedIds.end());
            JSONObject o;
            o.set("requiresFullScan", JSONValue(c.requiresFullScan));
            o.set("changedIds", textList({sorted.begin(), sorted.end()}));
            return JSONValue(std::move(o));
        };
        // Selection and groups.
        m["selectedIds"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            return textList(s.doc.selectedIds());
        };
        m["isSelected"] = [](Session& s, const Args& a) { a.expect(1, 1); return JSONValue(s.doc.isSelected(a.word(0))); };
        m["setSel"] = [](Session& s, const Args& a) { a.expect(1, 2); s.doc.setSel(a.word(0), a.optionalWord(1)); return JSONValue(); };
        m["setSelection"] = [](Session& s, const Args& a) {
            // Two forms: plain words, as in "setSelection a3 a5", or a JSON list with an optional
            // flag, as in "setSelection ["a3","a5"] true". The first argument decides, so a quoted
            // single id is taken for the JSON form and fails to decode as a list. With no
            // arguments the word form passes an empty selection.
            if (a.isJSON(0)) {
                a.expect(1, 2);
                s.doc.setSelection(decodeArg<std::vector<std::string>>(a.json(0)), a.size() > 1 && a.flag(1));
            } else {
                s.doc.setSelection(a.wordsFrom(0), false);
            }
            return JSONValue();
        };
        m["selectAll"] = action(&LayoutDoc::selectAll);
        m["clearSelection"] = action(&LayoutDoc::clearSelection);
        m["endPathEditing"] = action(&LayoutDoc::endPathEditing);
        m["groupAwareClick"] = [](Session& s, const Args& a) {
            a.expect(1, 2);
            return JSONValue(outcomeName(s.doc.groupAwareClick(a.word(0), a.optionalWord(1))));
        };
        m["selectWholeGroup"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.selectWholeGroup(a.word(0), a.word(1)); return JSONValue(); };
        m["extendSelectionWithGroup"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.extendSelectionWithGroup(a.word(0), a.word(1)); return JSONValue(); };
        m["selectGroup"] = [](Session& s, const Args& a) { a.expect(1, 1); return JSONValue(s.doc.selectGroup(a.word(0))); };
        m["focusGroupMember"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.focusGroupMember(a.word(0)); return JSONValue(); };
        m["addToSelection"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.addToSelection(a.word(0)); return JSONValue(); };
        m["groupSelection"] = action(&LayoutDoc::groupSelection);
        m["ungroupSelection"] = query(&LayoutDoc::ungroupSelection);
        m["memberIds"] = [](Session& s, const Args& a) { a.expect(1, 1); return textList(s.doc.memberIds(a.word(0))); };
        m["groupId"] = [](Session& s, const Args& a) { a.expect(1, 1); return text(s.doc.groupId(a.word(0))); };
        m["selectionGroupId"] = [](Session& s, const Args& a) { a.expect(0, 0); return text(s.doc.selectionGroupId()); };
        m["focusedGroup"] = [](Session& s, const Args& a) { a.expect(0, 0); return text(s.doc.focusedGroup()); };
        m["selectionSpansSeveralUnits"] = query(&LayoutDoc::selectionSpansSeveralUnits);
        m["selectionCanUngroup"] = query(&LayoutDoc::selectionCanUngroup);
        m["plotSettingsTargetIds"] = [](Session& s, const Args& a) { a.expect(1, 1); return textList(s.doc.plotSettingsTargetIds(a.word(0))); };
        m["selectInRect"] = [](Session& s, const Args& a) {
            a.expect(4, 5);
            // The size is tested before flag, which does not check its index; a missing fifth
            // argument means false.
            s.doc.selectInRect(a.number(0), a.number(1), a.number(2), a.number(3), a.size() > 4 && a.flag(4));
            return JSONValue();
        };
        // Arranging.
        m["alignSelection"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.alignSelection(a.word(0)); return JSONValue(); };
        m["distributeSelection"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.distributeSelection(a.word(0)); return JSONValue(); };
        m["bringSelectionToFront"] = action(&LayoutDoc::bringSelectionToFront);
        m["sendSelectionToBack"] = action(&LayoutDoc::sendSelectionToBack);
        m["maxZ"] = [](Session& s, const Args& a) { a.expect(0, 0); return number(s.doc.maxZ()); };
        m["minZ"] = [](Session& s, const Args& a) { a.expect(0, 0); return number(s.doc.minZ()); };
        m["maxAnnotationZ"] = [](Session& s, const Args& a) { a.expect(0, 0); return number(s.doc.maxAnnotationZ()); };
        m["objectBounds"] = [](Session& s, const Args& a) { a.expect(1, 1); return bounds(s.doc.objectBounds(a.word(0))); };
        m["annotationBounds"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            // Looks the annotation up and measures it with LayoutRender directly, while
            // objectBounds above asks the document.
            const auto annotation = s.doc.annotation(a.word(0));
            return annotation ? bounds(LayoutRender::annotationBounds(*annotation)) : JSONValue();
        };
        m["drawingOrder"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            JSONValue::Array out;
            // One pair per object in the document's order, such as ["item", ID] or ["annot", ID].
            // The kind is printed because plot items and annotations share this one list.
            for (const auto& r : s.doc.drawingOrder())
                out.emplace_back(JSONValue::Array{JSONValue(r.kind == LayoutZOrder::Kind::item ? "item" : "annot"), JSONValue(r.id)});
            return JSONValue(std::move(out));
        };
        m["isAnnotationAbovePlotItem"] = [](Session& s, const Args& a) {
            a.expect(2, 2);
            return JSONValue(s.doc.isAnnotationAbovePlotItem(a.word(0), a.word(1)));
        };
        m["activeGuidePosition"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            const auto p = s.doc.activeGuidePosition(a.flag(0));
            return p ? number(*p) : JSONValue();
        };
        m["currentGuides"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            const auto g = s.doc.currentGuides();
            return g ? coding::Codec<LayoutGuides>::encode(*g) : JSONValue();
        };
        m["setGuides"] = [](Session& s, const Args& a) { a.expect(3, 3); s.doc.setGuides(a.flag(0), a.number(1), a.number(2)); return JSONValue(); };
        m["moveGuides"] = [](Session& s, const Args& a) {
            a.expect(2, 4);
            // Arguments that are missing or null are passed on as absent, so "moveGuides null 40"
            // gives only the second value.
            s.doc.moveGuides(a.optionalNumber(0), a.optionalNumber(1), a.optionalNumber(2), a.optionalNumber(3));
            return JSONValue();
        };
        m["toggleGuide"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.toggleGuide(a.word(0)); return JSONValue(); };
        m["beginDragSnapshot"] = action(&LayoutDoc::beginDragSnapshot);
        m["dragSnapshotOrigin"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            const auto p = s.doc.dragSnapshotOrigin();
            return p ? JSONValue(JSONValue::Array{number(p->x), number(p->y)}) : JSONValue();
        };
        m["dragSelection"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.dragSelection(a.number(0), a.number(1)); return JSONValue(); };
        // Clipboard and whole objects.
        m["copySelection"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            // Kept in the session for a later pasteClipboardBlob as well as printed; the printed
            // payload can be given back to that operation as its first argument.
            s.lastCopy = s.doc.copySelection();
            return s.lastCopy->encode();
        };
        m["pasteClipboardBlob"] = [](Session& s, const Args& a) {
            // Index of the first of the two numbers that follow: 0 in the short form, 1 when a
            // payload stands in front.
            size_t first = 0;
            ClipboardBlob blob;
            // A payload in the line is used for this paste alone and does not replace the last
            // copy. It accepts exactly three arguments, the short form exactly two.
            if (a.isJSON(0)) {
                a.expect(3, 3);
                JSONValue v = a.json(0);
                try {
                    blob = ClipboardBlob::decode(v);
                } catch (const coding::DecodingError& e) {
                    throw BadLine(std::string("bad payload: ") + e.what());
                }
                first = 1;
            } else {
                a.expect(2, 2);
                // The optional is dereferenced below, so a paste before any copy has to stop here.
                if (!s.lastCopy) throw BadLine("nothing was copied");
                blob = *s.lastCopy;
            }
            return textList(s.doc.pasteClipboardBlob(blob, a.number(first), a.number(first + 1)));
        };
        m["insertAnnotations"] = [](Session& s, const Args& a) {
            a.expect(4, 4);
            // The three flags are passed in the order written and none has a default, so a script
            // must spell each of them out.
            return textList(s.doc.insertAnnotations(decodeArg<std::vector<Annotation>>(a.json(0)), a.flag(1), a.flag(2),
                                                    a.flag(3)));
        };
        m["addAnnotation"] = [](Session& s, const Args& a) {
            a.expect(2, 2);
            return JSONValue(s.doc.addAnnotation(decodeArg<Annotation>(a.json(0)), a.flag(1)));
        };
        m["deleteSelection"] = [](Session& s, const Args& a) { a.expect(0, 0); return textList(s.doc.deleteSelection()); };
        m["translateSelection"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.translateSelection(a.number(0), a.number(1)); return JSONValue(); };
        // Style and text.
        m["setLineWidth"] = [](Session& s, const Args& a) { a.expect(1, 1); return JSONValue(s.doc.setLineWidth(a.number(0))); };
        m["setStrokeColor"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setStrokeColor(a.word(0)); return JSONValue(); };
        m["setFillColor"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setFillColor(a.word(0)); return JSONValue(); };
        m["setLineKind"] = [](Session& s, const Args& a) { a.expect(3, 3); return JSONValue(s.doc.setLineKind(a.word(0), a.word(1), a.word(2))); };
        m["setArrowStyle"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.setArrowStyle(a.word(0), a.word(1)); return JSONValue(); };
        m["setLineDash"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setLineDash(a.optionalWord(0)); return JSONValue(); };
        m["setTextAlign"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setTextAlign(a.word(0)); return JSONValue(); };
        m["setFontSize"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setFontSize(a.number(0)); return JSONValue(); };
        m["toggleBold"] = action(&LayoutDoc::toggleBold);
        m["toggleItalic"] = action(&LayoutDoc::toggleItalic);
        m["toggleScript"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.toggleScript(a.word(0)); return JSONValue(); };
        m["setUnderline"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setUnderline(a.word(0)); return JSONValue(); };
        m["toggleUnderline"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.toggleUnderline(a.word(0)); return JSONValue(); };
        m["setMono"] = [](Session& s, const Args& a) { a.expect(1, 1); s.doc.setMono(a.flag(0)); return JSONValue(); };
        m["dropEmbeddedFonts"] = action(&LayoutDoc::dropEmbeddedFonts);
        m["setAnnotationGeometry"] = [](Session& s, const Args& a) {
            a.expect(4, 4);
            s.doc.setAnnotationGeometry(a.word(0), a.word(1), a.number(2), a.number(3));
            return JSONValue();
        };
        m["selectedTextAnnotationIds"] = [](Session& s, const Args& a) { a.expect(0, 0); return textList(s.doc.selectedTextAnnotationIds()); };
        m["selectedShapeAndTextIds"] = [](Session& s, const Args& a) { a.expect(0, 0); return textList(s.doc.selectedShapeAndTextIds()); };
        m["selectionHasTwoClosedShapes"] = query(&LayoutDoc::selectionHasTwoClosedShapes);
        m["selectionHasStrokeTarget"] = query(&LayoutDoc::selectionHasStrokeTarget);
        m["selectionHasFillTarget"] = query(&LayoutDoc::selectionHasFillTarget);
        m["commonUnderlineStyle"] = [](Session& s, const Args& a) { a.expect(0, 0); return text(s.doc.commonUnderlineStyle()); };
        m["selectedTextAllMono"] = query(&LayoutDoc::selectedTextAllMono);
        m["selectionUsesEmbeddedFont"] = query(&LayoutDoc::selectionUsesEmbeddedFont);
        m["textToolbarState"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            const auto t = s.doc.textToolbarState();
            JSONObject o;
            o.set("allBold", t.allBold);
            o.set("allItalic", t.allItalic);
            o.set("allSuperscript", t.allSuperscript);
            o.set("allSubscript", t.allSubscript);
            o.set("commonAlign", text(t.commonAlign));
            return JSONValue(std::move(o));
        };
        // Handle drags and line spacing.
        m["dragResize"] = [](Session& s, const Args& a) {
            a.expect(7, 7);
            s.doc.dragResize(a.word(0), a.flag(1), a.number(2), a.number(3), a.number(4), a.number(5), a.flag(6));
            return JSONValue();
        };
        m["resizeVertexShape"] = [](Session& s, const Args& a) {
            a.expect(5, 5);
            s.doc.resizeVertexShape(a.word(0), a.number(1), a.number(2), a.number(3), a.number(4));
            return JSONValue();
        };
        m["endBBoxDrag"] = action(&LayoutDoc::endBBoxDrag);
        m["dragTextWidth"] = [](Session& s, const Args& a) {
            a.expect(5, 5);
            s.doc.dragTextWidth(a.word(0), a.flag(1), a.number(2), a.number(3), a.flag(4));
            return JSONValue();
        };
        m["endTextWidthDrag"] = action(&LayoutDoc::endTextWidthDrag);
        m["dragFramePad"] = [](Session& s, const Args& a) {
            a.expect(5, 5);
            s.doc.dragFramePad(a.word(0), a.word(1), a.number(2), a.number(3), a.flag(4));
            return JSONValue();
        };
        m["endFramePadDrag"] = action(&LayoutDoc::endFramePadDrag);
        m["setFramePad"] = [](Session& s, const Args& a) {
            a.expect(5, 5);
            s.doc.setFramePad(a.word(0), {a.number(1), a.number(2), a.number(3), a.number(4)});
            return JSONValue();
        };
        m["isDrafting"] = constQuery(&LayoutDoc::isDrafting);
        m["beginLineSpacing"] = [](Session& s, const Args& a) {
            a.expect(1, 1);
            const JSONValue v = a.json(0);
            LayoutDoc::LineSpacingTarget t;
            const JSONValue* isLine = v.member("isLine");
            // True only when the key is present, is a boolean and is true; everything else counts
            // as false.
            t.isLine = isLine && isLine->ifBool() && *isLine->ifBool();
            if (const JSONValue* id = v.member("lineAnnotId")) t.lineAnnotId = id->stringValue().value_or("");
            // A key that is present without a whole number becomes 0, while a missing key keeps
            // the target's default. boxIds is stricter: a list that does not decode ends the line.
            if (const JSONValue* p = v.member("paraStart")) t.paraStart = p->intValue().value_or(0);
            if (const JSONValue* p = v.member("paraEnd")) t.paraEnd = p->intValue().value_or(0);
            if (const JSONValue* ids = v.member("boxIds")) t.boxIds = decodeArg<std::vector<std::string>>(*ids);
            s.doc.beginLineSpacing(std::move(t));
            return JSONValue();
        };
        m["lineSpacingParagraphCount"] = [](Session& s, const Args& a) { a.expect(0, 0); return JSONValue(s.doc.lineSpacingParagraphCount()); };
        m["currentLineSpacing"] = [](Session& s, const Args& a) {
            a.expect(0, 0);
            const auto v = s.doc.currentLineSpacing();
            // Mode and value as a pair, in the order applyLineSpacing takes them, or null when the
            // document reports no spacing.
            return v ? JSONValue(JSONValue::Array{JSONValue(v->mode), number(v->value)}) : JSONValue();
        };
        m["applyLineSpacing"] = [](Session& s, const Args& a) { a.expect(2, 2); s.doc.applyLineSpacing(a.word(0), a.number(1)); return JSONValue(); };
        // Registered after the entries above, in this order, so a name that appears again in a
        // later group replaces the earlier entry.
        addSessionOps(m);
        addGestureOps(m);
        addUngroupOps(m);
        return m;
    }();
    return ops;
}

JSONValue runLine(Session& session, std::string_view line, std::string& name) {
    // Expects a trimmed line that is not empty, as main supplies. For "alignSelection left" the
    // blank is at 14: the name is the part before it, and splitArgs skips the blank left in front
    // of the rest.
    const size_t end = line.find_first_of(" \t");
    name = std::string(line.substr(0, end));
    const auto& ops = operations();
    const auto it = ops.find(name);
    // Tested before the arguments are split, so a misspelled operation is reported as such even
    // when its arguments are malformed too.
    if (it == ops.end()) throw BadLine("no operation " + name);
    // A line without arguments has no blank and end is npos; substr would throw out_of_range for
    // that position, hence the empty view.
    const Args args(splitArgs(end == std::string_view::npos ? std::string_view() : line.substr(end)));
    return it->second(session, args);
}

std::string trimmed(std::string_view s) {
    // The carriage return counts as blank, so scripts with Windows line ends work: in "  undo\r"
    // the text runs from 2 to 5 and four characters are kept.
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

constexpr const char* kUsage =
    "usage: layout-script IN.orv SCRIPT OUT.orv [--first-id N] [--fcs DIR]\n"
    "  runs the layout operations of SCRIPT on the workspace IN.orv and saves it to OUT.orv\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("layout-script", kUsage, argc, argv, {{"--first-id", 1}, {"--fcs", 1}})) return *done;
    // The program name and three files make 4, and each option adds two, so an odd count means
    // that a file or an option's value is missing.
    if (argc < 4 || argc % 2 != 0) return usage();
    int64_t firstId = 0;
    std::optional<std::string> fcsFolder;
    bool firstIdGiven = false;
    for (int i = 4; i < argc; i += 2) {
        const std::string_view option = argv[i];
        // An option given a second time fails this test and falls through to the usage message.
        if (option == "--first-id" && !firstIdGiven) {
            const auto v = base::parseDouble(argv[i + 1]);
            // NaN fails the comparison with its own floor and infinity fails the upper limit, so
            // what remains converts exactly to int64_t.
            if (!v || *v != std::floor(*v) || *v < 0 || *v > 9.0e15) {
                std::fprintf(stderr, "layout-script: --first-id takes a whole number from 0\n");
                return 2;
            }
            firstId = static_cast<int64_t>(*v);
            firstIdGiven = true;
        } else if (option == "--fcs" && !fcsFolder) {
            fcsFolder = argv[i + 1];
        } else {
            return usage();
        }
    }
    std::string error;
    // The workspace is read without a size limit, while the script below may have at most 64 MiB
    // (64 shifted left by 20 bits).
    const auto bytes = base::readFile(argv[1], UINT64_MAX, &error);
    if (!bytes) {
        std::fprintf(stderr, "layout-script: %s\n", error.c_str());
        return 1;
    }
    Workspace workspace;
    try {
        workspace = RiduCodec::decode(*bytes);
    } catch (const coding::DecodingError& e) {
        std::fprintf(stderr, "layout-script: %s does not load: %s\n", argv[1], e.what());
        std::fprintf(stderr, "key path: %s\n", e.path.empty() ? "(top level)" : e.path.c_str());
        return 1;
    }
    const auto script = base::readFile(argv[2], uint64_t(64) << 20, &error);
    if (!script) {
        std::fprintf(stderr, "layout-script: %s\n", error.c_str());
        return 2;
    }

    // The document starts without pages and gets its first id here; the pages follow through
    // loadPages. It receives copies, so workspace keeps the layouts as read until they are
    // replaced before saving.
    LayoutDoc doc({}, 0, firstId);
    doc.loadPages(workspace.layouts.value_or(std::vector<Layout>{}), workspace.activeLayout.value_or(0),
                  workspace.embeddedFonts.value_or(std::map<std::string, base::SharedBytes>{}));
    Session session{doc, std::nullopt};
    session.axes = FlowWorkspace(workspace);
    if (fcsFolder) {
        try {
            session.model = ModelSupport::makeModel();
            // Opens IN a second time, by path, into a model of its own that serves the operations
            // needing samples. What is saved at the end is still the workspace decoded above.
            ModelSupport::openWorkspace(*session.model, argv[1], *fcsFolder);
        } catch (const ToolSupport::InputError& e) {
            std::fprintf(stderr, "layout-script: %s\n", e.what());
            return 1;
        }
    }

    std::istringstream lines(*script);
    std::string raw;
    int64_t lineNumber = 0;
    while (std::getline(lines, raw)) {
        // Counted before blank lines and remarks are skipped, so the number matches the one a text
        // editor shows.
        ++lineNumber;
        const std::string line = trimmed(raw);
        // The line is already trimmed, so an indented # starts a remark as well; further along a
        // line it is part of an argument.
        if (line.empty() || line.front() == '#') continue;
        std::string name;
        JSONValue result;
        try {
            result = runLine(session, line, name);
        } catch (const BadLine& e) {
            std::fprintf(stderr, "layout-script: %s line %lld: %s\n", argv[2], static_cast<long long>(lineNumber), e.what());
            return 2;
        }
        JSONObject out;
        out.set("line", JSONValue(lineNumber));
        out.set("op", JSONValue(name));
        out.set("result", std::move(result));
        // The counters and stack depths are read after the operation, so comparing two printed
        // lines shows what the later one changed.
        out.set("revision", JSONValue(doc.revision()));
        out.set("annotationRevision", JSONValue(doc.annotationRevision()));
        out.set("itemRevision", JSONValue(doc.itemRevision()));
        out.set("undo", JSONValue(static_cast<int64_t>(doc.undoStack().size())));
        out.set("redo", JSONValue(static_cast<int64_t>(doc.redoStack().size())));
        try {
            std::printf("%s\n", writeJSON(JSONValue(std::move(out))).c_str());
        } catch (const JSONEncodeError& e) {
            std::fprintf(stderr, "layout-script: line %lld: %s\n", static_cast<long long>(lineNumber), e.what());
            return 2;
        }
    }

    // Only the pages, the active index and the fonts are put back; the rest of the workspace goes
    // out as it was decoded.
    workspace.layouts = doc.layouts().toVector();
    workspace.activeLayout = doc.activeLayout();
    // A workspace without this key does not gain an empty one. Where the key was present it is
    // always replaced, so a script that removes the fonts has its effect on the saved file.
    if (workspace.embeddedFonts || !doc.embeddedFonts().empty()) workspace.embeddedFonts = doc.embeddedFonts();
    std::string outBytes;
    try {
        // Encoding is finished before the file is opened, so a value that cannot be encoded leaves
        // an existing OUT alone.
        outBytes = RiduCodec::encode(workspace);
    } catch (const JSONEncodeError& e) {
        std::fprintf(stderr, "layout-script: cannot save: %s\n", e.what());
        return 1;
    }
    if (!base::writeFileAtomically(argv[3], outBytes, &error)) {
        std::fprintf(stderr, "layout-script: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
