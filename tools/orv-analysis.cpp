// orv-analysis [--fcs DIR] [--seed N] IN SCRIPT OUT
// Drives the analysis model from a script and shows what it did. IN is a
// workspace to open ("-": start with a new model); its samples are looked
// for where the workspace says, then in DIR (default: IN's folder). SCRIPT
// holds one operation per line; each prints one line with its result, the
// ids it made and the status text the model reported. OUT is then written
// with the model's save, and the model's groups, samples, gates (in gate
// order, with their population counts) and undo ledger are listed.
//
// New gate colours draw their hues from a generator seeded with N (default
// 1), so a run repeats exactly.
//
// Script (words separated by blanks; "double quotes" keep blanks in a word;
// # starts a comment). Samples are named by file name, groups by index,
// gates by id or by their path of names ("P1/CD4"), channels by index or by
// name. Options follow the positional words as key=value.
//   add DIR [GROUP]                    the FCS files of DIR (relative to the
//                                      script's folder) in name order
//   group NAME [SAMPLE…]               rename-group I NAME   color-group I COLOR|none
//   remove-group I   move-group FROM TO   activate I
//   join I SAMPLE…   leave I SAMPLE…   (members of group I)   join-active SAMPLE…
//   rect S X Y X0 X1 Y0 Y1   range S X X0 X1   ellipse S X Y CX CY RX RY ANGLE
//   poly S X Y X1 Y1 X2 Y2 X3 Y3 …     (options parent= name= type=)
//   quad S X Y CX CY   bisector S X C  (option parent=)
//   apply S GATE TARGET [parent=G]   move S GATE [parent=G]   copy S GATE [parent=G]
//   delete S GATE   unique S GATE on|off   promote S GATE GROUP   rename S GATE NAME
//   edit S GATE FIELD=VALUE…           a geometry edit committed in the active group
//   axis CHANNEL KIND | axis CHANNEL biex POS WIDTH NEG MAX | axis CHANNEL log MIN MAX RANGE
//   remove S…   batch GROUP ARRANGEMENT COUNT   undo   redo
//
// Exit codes: 0 done; 1 an input cannot be read or OUT cannot be written;
// 2 bad arguments or a bad script line (named on standard error).

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/analysis/OrvantaApp.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "base/NumberFormat.h"
#include "tools/ModelSupport.h"
#include "tools/ToolSupport.h"

namespace fs = std::filesystem;

namespace {

using ToolSupport::InputError;
using ToolSupport::inQuotes;

// Runs a script of analysis operations against a model and collects a text log of what they did.
// The command line gives a seed, a sample folder and three paths; the model is made, filled from a
// workspace unless IN is "-", and handed by reference to a Runner, which splits a line into words,
// looks up samples, gates and channels, calls the model and returns the text to print. A line that
// cannot be run throws ScriptError, which ends the run before anything is saved. Otherwise the
// workspace is saved first and the model's final state is listed after it.
constexpr const char* kUsage =
    "usage: orv-analysis [--fcs DIR] [--seed N] IN SCRIPT OUT\n"
                 "  runs the analysis operations of SCRIPT on the workspace IN (\"-\": a new one), saves it\n"
                 "  to OUT and lists its groups, samples, gates and undo steps\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// A script line that cannot be run.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// splitmix64: fully specified, so a seed gives the same hues everywhere.
class HueSource {
public:
    explicit HueSource(uint64_t seed) : state_(seed) {}
    // Steps the state by a fixed odd constant, then mixes a copy of it, so a seed of 0 works like
    // any other. Unsigned overflow wraps by definition, which the arithmetic relies on.
    int operator()() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // The remainder is taken while the value is still unsigned, so the hue is 0 to 359 and
        // never negative.
        return static_cast<int>((z ^ (z >> 31)) % 360);
    }

private:
    uint64_t state_;
};

// Quotes switch blank handling on and off inside a word and are dropped, so name="CD8 high"
// becomes the single word name=CD8 high, and "" gives an empty word. A # starts a comment just at
// the beginning of a word; A#1 keeps it, and a colour such as "#2e7d32" has to be quoted. A
// carriage return counts as a blank, so scripts with Windows line ends read the same.
std::vector<std::string> tokenize(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t' && line[i] != '\r'))) {
            if (line[i] == '"') {
                quoted = !quoted;
            } else {
                word += line[i];
            }
            ++i;
        }
        // Words are split one line at a time, so a quote cannot run on into the next line.
        if (quoted) throw ScriptError("an unterminated quote");
        words.push_back(std::move(word));
    }
    return words;
}

// Keeps a missing name, printed as a bare dash, apart from an empty one, printed in quotes.
std::string show(const std::optional<std::string>& v) { return v ? inQuotes(*v) : "-"; }

// Holds the words of the current line in members that run refills and the operation methods read,
// so those methods make sense just while run is active. The model is held by reference and must
// outlive the Runner.
class Runner {
public:
    Runner(OrvantaApp& model, fs::path scriptFolder) : model_(model), scriptFolder_(std::move(scriptFolder)) {
        // The callback captures this, so the Runner must stay alive and in place for as long as
        // the model may report a status. Texts that arrive outside run are collected but not
        // printed.
        model_.onStatus = [this](const std::string& text) { statuses_.push_back(text); };
    }

    // Runs one line; the text it prints, or nothing for an empty line.
    std::optional<std::string> run(std::string_view line) {
        std::vector<std::string> words = tokenize(line);
        if (words.empty()) return std::nullopt;
        op_ = words.front();
        positional_.clear();
        options_.clear();
        for (size_t i = 1; i < words.size(); ++i) {
            // Splits at the first =, so name=A=B sets name to A=B, and a repeated key keeps its
            // last value. The first word after the operation always stays positional, which lets
            // add take a folder with = in its name. The three operations excluded here take free
            // names, where = must survive.
            const size_t eq = words[i].find('=');
            if (eq != std::string::npos && eq > 0 && !positional_.empty() && op_ != "group" && op_ != "rename" &&
                op_ != "rename-group")
                options_[words[i].substr(0, eq)] = words[i].substr(eq + 1);
            else
                positional_.push_back(words[i]);
        }
        // Cleared before the operation, so the printed line carries just the texts reported while
        // it ran.
        statuses_.clear();
        // Gates are compared before and after because an operation can make several, also on
        // samples the script line does not name. Gates that vanish are not reported.
        const auto before = allGates();
        const std::string result = dispatch();
        std::string out = op_ + ": " + result;
        std::string made;
        for (const auto& gate : allGates())
            if (!before.contains(gate)) made += " " + gate;
        if (!made.empty()) out += " | new" + made;
        for (const std::string& s : statuses_) out += " | " + s;
        return out;
    }

private:
    // Gate ids are looked up per sample, so the sample id is put in front to keep equal ids on two
    // samples apart in the set.
    std::set<std::string> allGates() const {
        std::set<std::string> gates;
        for (const auto& [id, file] : model_.files())
            for (const auto& [gid, gate] : file.gateMap()) gates.insert(id + "/" + gid);
        return gates;
    }

    // Both bounds are inclusive and count positional words alone, not options. need(3, 3) reports
    // "3 arguments", need(1, 2) "1 to 2 arguments" and need(1) "1 or more arguments".
    void need(size_t least, size_t most = SIZE_MAX) const {
        if (positional_.size() < least || positional_.size() > most)
            throw ScriptError(op_ + " takes " + std::to_string(least) +
                              (most == least ? "" : most == SIZE_MAX ? " or more" : " to " + std::to_string(most)) +
                              " arguments");
    }
    // The bounds check of at() throws std::out_of_range, which is not a ScriptError; calling need
    // first is what gives a short line its message with a line number.
    const std::string& arg(size_t i) const { return positional_.at(i); }

    static double number(const std::string& text) {
        const std::optional<double> v = base::parseDouble(text);
        if (!v) throw ScriptError(inQuotes(text) + " is not a number");
        return *v;
    }
    // The whole text has to be used up: -1 passes, while 12a, +3, an empty word and a value beyond
    // 64 bits are refused.
    static int64_t integer(const std::string& text) {
        int64_t v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) throw ScriptError(inQuotes(text) + " is not a whole number");
        return v;
    }

    // Takes the first match in loading order, so when two samples share a file name the later one
    // has to be named by its id. The id returned belongs to a loaded sample, which gate and
    // channel rely on when they dereference loadedFile without a check.
    std::string sample(const std::string& name) const {
        for (const OrvantaApp::LoadedFile* file : model_.loadedFilesInOrder())
            if (file->name == name || file->id == name) return file->id;
        throw ScriptError("no sample " + inQuotes(name));
    }
    // Gives an empty list when no words are left, as for a group made without samples. One unknown
    // name throws before the caller's model call, so no part of the list is applied.
    std::vector<std::string> samplesFrom(size_t first) const {
        std::vector<std::string> ids;
        for (size_t i = first; i < positional_.size(); ++i) ids.push_back(sample(arg(i)));
        return ids;
    }

    // An exact id wins over a path. Otherwise the path is walked down from the top level: for
    // P1/CD4 the first turn finds P1 among gates without a parent, the second finds CD4 among the
    // children of P1. A gate whose label itself contains a slash can be reached by id alone.
    std::string gate(const std::string& sampleId, const std::string& ref) const {
        const OrvantaApp::LoadedFile& file = *model_.loadedFile(sampleId);
        if (file.gateMap().contains(ref)) return ref;
        std::optional<std::string> parent;
        std::string_view rest = ref;
        while (true) {
            const size_t slash = rest.find('/');
            const std::string_view label = rest.substr(0, slash);
            std::optional<std::string> match;
            // Searching in gate order makes the choice between siblings with the same label
            // repeatable: the first one wins.
            for (const std::string& id : file.gateIds()) {
                auto g = file.gateMap().find(id);
                if (g != file.gateMap().end() && g->second.parentId == parent && GateModelOps::gateLabel(g->second) == label) {
                    match = id;
                    break;
                }
            }
            if (!match) throw ScriptError("no gate " + inQuotes(ref) + " in " + file.name);
            // The gate just found becomes the parent that the next part of the path must have.
            parent = match;
            if (slash == std::string_view::npos) return *match;
            rest.remove_prefix(slash + 1);
        }
    }
    std::optional<std::string> option(const std::string& key) const {
        auto it = options_.find(key);
        return it == options_.end() ? std::nullopt : std::optional(it->second);
    }
    // Without the option the result is empty, while a parent that cannot be found throws instead
    // of falling back to none. The gate is looked up in the sample passed in, which for apply is
    // the target.
    std::optional<std::string> parentOption(const std::string& sampleId) const {
        const auto p = option("parent");
        if (!p) return std::nullopt;
        return gate(sampleId, *p);
    }
    // Just 0, off and false, in lower case, switch a flag off; other text, even an empty value,
    // switches it on.
    bool flag(const std::string& key, bool fallback) const {
        const auto v = option(key);
        return v ? *v != "0" && *v != "off" && *v != "false" : fallback;
    }

    // Names are tried before numbers, so a channel named 3 wins over the channel at index 3. A
    // word that matches no name and is no number ends in the "not a whole number" error.
    int64_t channel(const std::string& sampleId, const std::string& text) const {
        const auto& channels = model_.loadedFile(sampleId)->channelList();
        for (size_t i = 0; i < channels.size(); ++i)
            if (channels[i].n == text || channels[i].name == text) return static_cast<int64_t>(i);
        return integer(text);
    }

    static std::string orRefused(const std::optional<std::string>& v) { return v ? *v : "refused"; }

    // Returns the text that follows the operation's name in the log. The branches check the word
    // count first and resolve names and numbers before they change the model, so a bad line leaves
    // it as it was.
    std::string dispatch() {
        if (op_ == "add") return add();
        if (op_ == "group") {
            need(1);
            return std::to_string(model_.addGroup(arg(0), samplesFrom(1)));
        }
        if (op_ == "rename-group") {
            need(2, 2);
            model_.renameGroup(integer(arg(0)), arg(1));
            return "done";
        }
        if (op_ == "color-group") {
            need(2, 2);
            // A colour beginning with # must be quoted in the script; bare, it is cut off as a
            // comment and the word count check fails.
            model_.setGroupColor(integer(arg(0)), arg(1) == "none" ? std::nullopt : std::optional(arg(1)));
            return "done";
        }
        if (op_ == "remove-group") {
            need(1, 1);
            model_.removeGroup(integer(arg(0)));
            return "done";
        }
        if (op_ == "move-group") {
            need(2, 2);
            model_.moveGroup(integer(arg(0)), integer(arg(1)));
            return "done";
        }
        if (op_ == "activate") {
            need(1, 1);
            model_.setActiveGroup(integer(arg(0)));
            // Reads the index back from the model, so the log shows the group that is active now
            // and not just the one asked for.
            return std::to_string(model_.activeGroup());
        }
        if (op_ == "join" || op_ == "leave") {
            need(2);
            const int64_t index = integer(arg(0));
            if (op_ == "join")
                model_.addFilesToGroup(index, samplesFrom(1));
            else
                model_.removeFilesFromGroup(index, samplesFrom(1));
            return "done";
        }
        if (op_ == "join-active") {
            need(1);
            model_.addFilesToActiveGroup(samplesFrom(0));
            return std::to_string(model_.activeGroup());
        }
        if (op_ == "rect" || op_ == "range") return rectOrRange();
        if (op_ == "ellipse") {
            need(8, 8);
            const std::string s = sample(arg(0));
            return orRefused(model_.addEllipseGate(s, channel(s, arg(1)), channel(s, arg(2)), number(arg(3)),
                                                   number(arg(4)), number(arg(5)), number(arg(6)), number(arg(7)),
                                                   parentOption(s), option("name")));
        }
        if (op_ == "poly") {
            need(3);
            // Three words name the sample and the two channels, and the rest are x and y in turn:
            // nine words give three points, ten are refused.
            if ((positional_.size() - 3) % 2 != 0) throw ScriptError("poly takes pairs of coordinates");
            const std::string s = sample(arg(0));
            std::vector<std::vector<double>> points;
            for (size_t i = 3; i + 1 < positional_.size(); i += 2) points.push_back({number(arg(i)), number(arg(i + 1))});
            return orRefused(model_.addPolygonGate(s, channel(s, arg(1)), channel(s, arg(2)), points, parentOption(s),
                                                   option("name"), option("type").value_or("poly")));
        }
        if (op_ == "quad") {
            need(5, 5);
            const std::string s = sample(arg(0));
            // The log gets no ids from this call; the gates it makes show up in the "new" part
            // that run adds.
            model_.addQuadGates(s, channel(s, arg(1)), channel(s, arg(2)), number(arg(3)), number(arg(4)),
                                parentOption(s));
            return "done";
        }
        if (op_ == "bisector") {
            need(3, 3);
            const std::string s = sample(arg(0));
            model_.addBisectorGates(s, channel(s, arg(1)), number(arg(2)), parentOption(s));
            return "done";
        }
        if (op_ == "apply") {
            need(3, 3);
            // The gate is looked up in the source sample but parent= in the target, since the copy
            // is placed in the target's tree.
            const std::string s = sample(arg(0)), target = sample(arg(2));
            model_.applyGateToSample(s, gate(s, arg(1)), target, parentOption(target));
            return "done";
        }
        if (op_ == "move") {
            need(2, 2);
            const std::string s = sample(arg(0));
            return model_.moveGate(s, gate(s, arg(1)), parentOption(s)) ? "true" : "false";
        }
        if (op_ == "copy") {
            need(2, 2);
            const std::string s = sample(arg(0));
            return orRefused(model_.copyGate(s, gate(s, arg(1)), parentOption(s)));
        }
        if (op_ == "delete") {
            need(2, 2);
            const std::string s = sample(arg(0));
            const std::string g = gate(s, arg(1));
            // The prompt is fetched while the gate still exists and is printed after "done", so a
            // script can show the question without anyone answering it.
            const std::string prompt = model_.deleteGatePrompt(s, g).value_or("");
            model_.deleteGate(s, g, true);
            return "done | " + prompt;
        }
        if (op_ == "edit") return edit();
        if (op_ == "unique") {
            need(3, 3);
            if (arg(2) != "on" && arg(2) != "off") throw ScriptError("unique takes on or off");
            const std::string s = sample(arg(0));
            model_.setGateUnique(s, gate(s, arg(1)), arg(2) == "on");
            return "done";
        }
        if (op_ == "promote") {
            need(3, 3);
            const std::string s = sample(arg(0));
            model_.promoteGate(s, gate(s, arg(1)), integer(arg(2)));
            return "done";
        }
        if (op_ == "rename") {
            need(3, 3);
            const std::string s = sample(arg(0));
            model_.setGateName(s, gate(s, arg(1)), arg(2));
            return "done";
        }
        if (op_ == "axis") return axis();
        if (op_ == "remove") {
            need(1);
            model_.removeFiles(samplesFrom(0));
            return "done";
        }
        if (op_ == "batch") {
            need(3, 3);
            return std::to_string(model_.makeBatchLayout(integer(arg(0)), arg(1), integer(arg(2)))) + " plot items";
        }
        if (op_ == "undo") {
            need(0, 0);
            return model_.undo() ? "true" : "false";
        }
        if (op_ == "redo") {
            need(0, 0);
            return model_.redo() ? "true" : "false";
        }
        throw ScriptError("unknown operation " + inQuotes(op_));
    }

    std::string add() {
        need(1, 2);
        // Joining with an absolute path replaces the script's folder, so DIR may be given either
        // way.
        const fs::path folder = scriptFolder_ / arg(0);
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) throw ScriptError(folder.string() + " is not a folder");
        std::vector<fs::path> urls;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            std::string ext = entry.path().extension().string();
            // std::tolower needs a value in the range of unsigned char; a plain char may be
            // negative for non-ASCII names.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext == ".fcs" || ext == ".lmd") urls.push_back(entry.path());
        }
        // Directory iteration has no defined order, so sorting by file name is what makes the
        // loading order, and with it the log, repeatable.
        std::sort(urls.begin(), urls.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
        std::string failed;
        // Gathers the names of files that could not be added; they are printed after the ids, or
        // after "nothing" when no file was added.
        auto onError = [&](const fs::path& url, const std::exception&) { failed += " " + url.filename().string(); };
        const std::vector<std::string> ids =
            positional_.size() == 2 ? model_.addFilesWithOptions(urls, integer(arg(1)), false, std::nullopt, onError)
                                    : model_.addFiles(urls, onError);
        std::string out;
        for (const std::string& id : ids) out += (out.empty() ? "" : " ") + id + "=" + model_.loadedFile(id)->name;
        if (out.empty()) out = "nothing";
        if (!failed.empty()) out += " | failed" + failed;
        return out;
    }

    std::string rectOrRange() {
        const bool range = op_ == "range";
        // range takes sample, channel and two bounds; rect adds a second channel and its two
        // bounds.
        need(range ? 4 : 7, range ? 4 : 7);
        const std::string s = sample(arg(0));
        OrvantaApp::RectGateOptions o;
        o.parentId = parentOption(s);
        o.name = option("name");
        o.type = option("type");
        // Both switches are on unless the script turns them off, for example with propagate=0 or
        // undo=off.
        o.propagate = flag("propagate", true);
        o.recordUndo = flag("undo", true);
        if (range)
            return orRefused(model_.addRectGate(s, channel(s, arg(1)), std::nullopt, number(arg(2)), number(arg(3)), 0, 0, o));
        return orRefused(model_.addRectGate(s, channel(s, arg(1)), channel(s, arg(2)), number(arg(3)), number(arg(4)),
                                            number(arg(5)), number(arg(6)), o));
    }

    std::string edit() {
        // Geometry changes are written as FIELD=VALUE and land in the options, so a change typed
        // without = counts as a third word and is refused.
        need(2, 2);
        const std::string s = sample(arg(0));
        const std::string g = gate(s, arg(1));
        // A copy, not a reference: the model's gate is overwritten below, and the commit still
        // needs the old geometry.
        const GateGeom prior = model_.findGate(s, g)->geom;
        GateGeom edited = prior;
        // The pointers lead into the local edited, so a field that is not named keeps its prior
        // value, and the model is untouched until the loop has accepted all the options.
        const std::map<std::string, std::optional<double>*> fields{
            {"x0", &edited.x0}, {"x1", &edited.x1}, {"y0", &edited.y0}, {"y1", &edited.y1}, {"cx", &edited.cx},
            {"cy", &edited.cy}, {"rx", &edited.rx}, {"ry", &edited.ry}, {"angle", &edited.angle}, {"c", &edited.c}};
        for (const auto& [key, value] : options_) {
            auto f = fields.find(key);
            if (f == fields.end()) throw ScriptError("no geometry field " + inQuotes(key));
            *f->second = number(value);
        }
        // The order matters: the snapshot has to hold the state before the change, and the commit
        // is given the old geometry once the new one is in place.
        model_.pushGateSnapshot();
        model_.setGateGeometry(s, g, edited);
        return model_.commitGateEdit(s, g, prior, model_.activeGroup(), false);
    }

    // The kind and the word count together pick the form: biex with four numbers makes six words,
    // log with three makes five. Anything else must be just a channel and a kind, so "axis FL1-A
    // biex" sets the kind alone and "axis FL1-A biex 4.5" is refused. The channel is passed on by
    // name, not turned into an index.
    std::string axis() {
        need(2);
        const std::string& channelName = arg(0);
        if (arg(1) == "biex" && positional_.size() == 6) {
            model_.setBiexParams(channelName, number(arg(2)), number(arg(3)), number(arg(4)), number(arg(5)));
            return "done";
        }
        if (arg(1) == "log" && positional_.size() == 5) {
            model_.setLogParams(channelName, number(arg(2)), number(arg(3)), number(arg(4)));
            return "done";
        }
        need(2, 2);
        model_.setAxisTransform(channelName, arg(1));
        return model_.axisTransform(channelName);
    }

    OrvantaApp& model_;
    const fs::path scriptFolder_;
    // The current line: run replaces these before it calls dispatch, and op_ also serves the
    // messages of need.
    std::string op_;
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
    std::vector<std::string> statuses_;
};

// Changes nothing in the model. Optional fields print as a dash when unset, so the columns of a
// gate line stay the same and two runs can be compared as text.
void list(std::ostream& out, const OrvantaApp& model) {
    for (size_t i = 0; i < model.groups().size(); ++i) {
        const OrvantaApp::Group& g = model.groups()[i];
        out << "group " << i << " " << inQuotes(g.name) << (g.all ? " all" : "") << " colour "
            << model.groupColor(static_cast<int64_t>(i)) << " members";
        for (const std::string& id : g.fileIds) out << " " << id;
        out << (i == static_cast<size_t>(model.activeGroup()) ? " (active)" : "") << "\n";
    }
    for (const OrvantaApp::LoadedFile* file : model.loadedFilesInOrder()) {
        out << "sample " << file->id << " " << inQuotes(file->name) << " events " << file->tot << " version "
            << file->dataVer << "\n";
        for (const std::string& id : file->gateIds()) {
            auto it = file->gateMap().find(id);
            // An id in the gate order without an entry in the map is passed over.
            if (it == file->gateMap().end()) continue;
            const GateObj& g = it->second;
            out << "  gate " << id << " parent=" << g.parentId.value_or("-") << " type=" << g.type
                << " name=" << show(g.name) << " link=" << g.linkId.value_or("-") << " quad=" << g.quadId.value_or("-")
                << " group=" << (g.groupId ? std::to_string(*g.groupId) : "-") << " unique=" << (g.unique ? 1 : 0)
                << " color=" << g.color.value_or("-") << " count=" << model.populationCount(file->id, id) << "\n";
        }
    }
    const auto& ledger = model.undoLedger();
    out << "ledger gate undo " << ledger.gateUndoCount() << ", file undo " << ledger.fileUndoCount()
        << ", gate redo " << ledger.gateRedoCount() << ", file redo " << ledger.fileRedoCount() << "\n";
}

int run(int argc, char** argv) {
    if (const auto done = base::cli::answerStandardSwitches("orv-analysis", kUsage, argc, argv, {{"--fcs", 1}, {"--seed", 1}})) return *done;
    std::optional<fs::path> fcsFolder;
    uint64_t seed = 1;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // A switch given as the last word has no value, fails this test and falls through to the
        // -- branch, which prints the usage. A single dash passes as a positional word, as IN
        // needs.
        if ((a == "--fcs" || a == "--seed") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (a == "--fcs") {
                fcsFolder = value;
            } else {
                // The number must fill the whole word; a minus sign is refused because the target
                // is unsigned.
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
                if (ec != std::errc() || end != value.data() + value.size()) return usage();
            }
        } else if (a.starts_with("--")) {
            return usage();
        } else {
            rest.emplace_back(a);
        }
    }
    if (rest.size() != 3) return usage();
    const fs::path in = rest[0], scriptPath = rest[1], outPath = rest[2];

    std::string readError;
    const std::optional<std::string> script = base::readFile(scriptPath, uint64_t{64} << 20, &readError);
    if (!script) throw InputError(scriptPath.string() + ": cannot read the script: " + readError);

    // Declared before the model because the model's hue callback refers to it, so it is destroyed
    // after the model.
    HueSource hues(seed);
    const std::shared_ptr<OrvantaApp> model = ModelSupport::makeModel([&hues] { return hues(); });
    // A bare file name has an empty parent path, so samples of "a.orv" are looked for in "."
    // unless --fcs names a folder. With "-" nothing is opened and the folder is not used.
    if (in != "-") ModelSupport::openWorkspace(*model, in, fcsFolder.value_or(in.parent_path().empty() ? "." : in.parent_path()));

    Runner runner(*model, scriptPath.parent_path());
    std::istringstream lines(*script);
    std::string line;
    // The log is held back until the end, so a run that stops with an InputError prints none of
    // it.
    std::ostringstream out;
    // Blank and comment lines print nothing but are counted, so the numbers match the lines of the
    // script.
    for (int number = 1; std::getline(lines, line); ++number) {
        try {
            if (const auto printed = runner.run(line)) out << number << " " << *printed << "\n";
        } catch (const ScriptError& e) {
            // The results of the lines before the bad one are still printed. Returning here skips
            // the save, so OUT is not written. Other exceptions are not caught in this loop and
            // leave run.
            std::fwrite(out.str().data(), 1, out.str().size(), stdout);
            std::cerr << "orv-analysis: " << scriptPath.string() << ":" << number << ": " << e.what() << "\n";
            return 2;
        }
    }
    // Waits for work still running in the background, so that the save and the listing start from
    // a settled model.
    model->waitForBackgroundWork();
    if (!model->saveWorkspace(outPath)) throw InputError(outPath.string() + ": cannot write the workspace");
    out << "saved " << outPath.filename().string() << "\n";
    list(out, *model);
    const std::string text = out.str();
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Buffered output may fail only when it is flushed, so the flush has to come before ferror; a
    // full disk then gives exit code 1.
    std::fflush(stdout);
    return std::ferror(stdout) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return ToolSupport::runTool("orv-analysis", [&] { return run(argc, argv); }); }
