// fcs-fixture SPEC.json OUT.fcs
//
// Writes an FCS file for a JSON description. Two forms:
//
// The scenario fixtures' form, an FCS 3.0 file in one fixed compact layout:
//   {"channels": [{"name": "FSC-A", "range": 262144}, …],
//    "events": [[v1, v2, …], …],
//    "spillover": [[1, 0.05], [0.03, 1]]}          (optional, channels × channels)
//
// Any other layout, as soon as one of the keys below appears (every one
// optional; defaults in brackets):
//   "version"        "FCS2.0", "FCS3.0" or "FCS3.1" [FCS3.1]
//   "datatype"       "F", "D" or "I" [F]
//   "bits"           integer width for "I": 8, 16, 24 or 32 [32]; a channel's
//                    own "bits" overrides it, so widths can be mixed
//   "byteOrder"      "1,2,3,4" (least significant byte first) or "4,3,2,1" [1,2,3,4]
//   "crc"            the 8 characters after DATA, or false for none [3.x: "00000000"]
//   "crcPadding"     zero bytes between DATA and the CRC [0]
//   "dataEndOnePast" true: $ENDDATA one byte past the events, onto the CRC [false]
//   "dataSets"       further descriptions of this form, chained after this
//                    one through $NEXTDATA
// and "channels", "events", "spillover" as above (the spillover's names are
// the channels' names).
// Values must be finite and fit the data type: a 32-bit float, or for "I" a
// whole number below 2^bits of their channel; ranges finite 64-bit numbers.
// A key neither form knows is refused. The file is written atomically. Exit 0
// on success, 1 on any error, 2 on wrong arguments.

#include <cfloat>
#include <cmath>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VeziDova/fcs/SyntheticFCSWriter.h"
#include "VeziDova/model/JSONIO.h"
#include "base/CommandLine.h"
#include "base/FileIO.h"
#include "tools/ToolSupport.h"

namespace {

using ToolSupport::InputError;
using Rows = std::vector<std::vector<double>>;

// A description larger than this is not a fixture.
constexpr uint64_t kMaxSpecBytes = uint64_t{256} << 20;

double finiteNumber(const JSONValue& v, const std::string& where) {
    const double* d = v.ifNumber();
    if (!d || !std::isfinite(*d)) throw InputError(where + " is not a finite number");
    return *d;
}

Rows numberRows(const JSONValue& v, const std::string& what, bool asFloat) {
    const auto* rows = v.arrayValue();
    if (!rows) throw InputError("\"" + what + "\" is not a list of lists");
    Rows out;
    out.reserve(rows->size());
    for (size_t r = 0; r < rows->size(); ++r) {
        const auto* row = (*rows)[r].arrayValue();
        const std::string at = what + "[" + std::to_string(r) + "]";
        if (!row) throw InputError(at + " is not a list");
        std::vector<double> values;
        values.reserve(row->size());
        for (size_t c = 0; c < row->size(); ++c) {
            const double d = finiteNumber((*row)[c], at + "[" + std::to_string(c) + "]");
            if (asFloat && std::fabs(d) > FLT_MAX)
                throw InputError(at + "[" + std::to_string(c) + "] does not fit a 32-bit float");
            values.push_back(d);
        }
        out.push_back(std::move(values));
    }
    return out;
}

const std::set<std::string_view> kCompactKeys = {"channels", "events", "spillover"};
const std::set<std::string_view> kLayoutKeys = {"version", "datatype",   "bits",           "byteOrder",
                                                "crc",     "crcPadding", "dataEndOnePast", "dataSets"};

// Whether the description asks for more than the compact layout; refuses a
// key neither form knows, which would otherwise be dropped without a word.
bool wantsLayout(const JSONObject& obj, const std::string& where) {
    bool layout = false;
    for (const auto& member : obj) {
        const std::string_view key = member.first;
        if (kLayoutKeys.count(key)) layout = true;
        else if (!kCompactKeys.count(key))
            throw InputError(where + "unknown key \"" + std::string(key) + "\"");
    }
    return layout;
}

struct ChannelSpec {
    std::string name;
    double range = 262144;
    int bits = 0;  // 0: the description's own
};

int64_t wholeNumber(const JSONValue& v, const std::string& where, int64_t lo, int64_t hi) {
    const double d = finiteNumber(v, where);
    if (d != std::floor(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
        throw InputError(where + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int64_t>(d);
}

int integerWidth(const JSONValue& v, const std::string& where) {
    const int64_t bits = wholeNumber(v, where, 8, 32);
    if (bits % 8) throw InputError(where + " is not 8, 16, 24 or 32");
    return static_cast<int>(bits);
}

std::vector<ChannelSpec> channelSpecs(const JSONObject& obj, const std::string& where, bool layout) {
    const JSONValue* channelsValue = obj.find("channels");
    const auto* channelList = channelsValue ? channelsValue->arrayValue() : nullptr;
    if (!channelList) throw InputError(where + "\"channels\" is missing or not a list");
    std::vector<ChannelSpec> channels;
    for (size_t i = 0; i < channelList->size(); ++i) {
        const std::string at = where + "channels[" + std::to_string(i) + "]";
        const auto* c = (*channelList)[i].objectValue();
        const JSONValue* name = c ? c->find("name") : nullptr;
        if (!name || !name->ifString()) throw InputError(at + " has no \"name\" text");
        if (name->ifString()->find('/') != std::string::npos)
            throw InputError(at + ": a name cannot hold the delimiter /");
        ChannelSpec channel{*name->ifString()};
        if (const JSONValue* range = c->find("range")) channel.range = finiteNumber(*range, at + ".range");
        if (const JSONValue* bits = c->find("bits")) {
            if (!layout) throw InputError(at + ": \"bits\" belongs to the layout form (give \"datatype\": \"I\")");
            channel.bits = integerWidth(*bits, at + ".bits");
        }
        channels.push_back(std::move(channel));
    }
    return channels;
}

std::optional<Rows> spilloverRows(const JSONObject& obj, const std::string& where, size_t channelCount) {
    const JSONValue* s = obj.find("spillover");
    if (!s || s->isNull()) return std::nullopt;
    Rows spillover = numberRows(*s, where + "spillover", false);
    for (const auto& row : spillover)
        if (spillover.size() != channelCount || row.size() != channelCount)
            throw InputError(where + "\"spillover\" is not channels × channels");
    return spillover;
}

std::string compactFile(const JSONObject& obj) {
    std::vector<SyntheticFCSWriter::Channel> channels;
    for (ChannelSpec& c : channelSpecs(obj, "", false)) channels.push_back({std::move(c.name), c.range});
    const JSONValue* eventsValue = obj.find("events");
    const Rows events = eventsValue ? numberRows(*eventsValue, "events", true) : Rows{};
    const std::optional<Rows> spillover = spilloverRows(obj, "", channels.size());
    return SyntheticFCSWriter::scenarioFile(channels, events, spillover);
}

const std::string* textOf(const JSONObject& obj, std::string_view key, const std::string& where) {
    const JSONValue* v = obj.find(key);
    if (!v) return nullptr;
    if (!v->ifString()) throw InputError(where + "\"" + std::string(key) + "\" is not a text");
    return v->ifString();
}

// The range written as $PnR: the range truncated toward zero, as the compact
// layout writes it.
std::string rangeText(double range, const std::string& at) {
    const double t = std::trunc(range);
    if (!(t >= -9.2e18 && t <= 9.2e18)) throw InputError(at + ".range is not a finite 64-bit number");
    return std::to_string(static_cast<int64_t>(t));
}

SyntheticFCSWriter::FCSFixture layoutFixture(const JSONObject& obj, const std::string& where) {
    SyntheticFCSWriter::FCSFixture f;
    if (const std::string* v = textOf(obj, "version", where)) {
        if (*v != "FCS2.0" && *v != "FCS3.0" && *v != "FCS3.1")
            throw InputError(where + "\"version\" is not FCS2.0, FCS3.0 or FCS3.1");
        f.version = *v;
    }
    if (const std::string* v = textOf(obj, "datatype", where)) {
        if (*v != "F" && *v != "D" && *v != "I") throw InputError(where + "\"datatype\" is not F, D or I");
        f.datatype = v->front();
    }
    if (const JSONValue* v = obj.find("bits")) f.bits = integerWidth(*v, where + "bits");
    if (const std::string* v = textOf(obj, "byteOrder", where)) {
        if (*v != "1,2,3,4" && *v != "4,3,2,1") throw InputError(where + "\"byteOrder\" is not 1,2,3,4 or 4,3,2,1");
        f.littleEndian = *v == "1,2,3,4";
    }
    if (const JSONValue* v = obj.find("crc")) {
        if (const bool* b = v->ifBool(); b && !*b) {
            f.crc = false;
        } else if (const std::string* t = v->ifString(); t && t->size() == 8) {
            f.crcText = *t;
        } else {
            throw InputError(where + "\"crc\" is neither 8 characters nor false");
        }
    }
    if (const JSONValue* v = obj.find("crcPadding")) f.crcPadding = wholeNumber(*v, where + "crcPadding", 0, 1 << 20);
    if (const JSONValue* v = obj.find("dataEndOnePast")) {
        const bool* b = v->ifBool();
        if (!b) throw InputError(where + "\"dataEndOnePast\" is not true or false");
        f.dataEndOnePast = *b;
    }
    if (f.datatype != 'I' && (obj.find("bits") != nullptr))
        throw InputError(where + "\"bits\" is for integer data (\"datatype\": \"I\")");

    const std::vector<ChannelSpec> channels = channelSpecs(obj, where, true);
    std::vector<int> widths;
    for (size_t j = 0; j < channels.size(); ++j) {
        const ChannelSpec& c = channels[j];
        const std::string at = where + "channels[" + std::to_string(j) + "]";
        if (c.bits && f.datatype != 'I') throw InputError(at + ": \"bits\" is for integer data (\"datatype\": \"I\")");
        f.params.push_back({.name = c.name, .range = rangeText(c.range, at), .valueBits = c.bits});
        widths.push_back(c.bits ? c.bits : f.bits);
    }

    const JSONValue* eventsValue = obj.find("events");
    const Rows events = eventsValue ? numberRows(*eventsValue, where + "events", f.datatype == 'F') : Rows{};
    for (size_t e = 0; e < events.size(); ++e) {
        const std::string at = where + "events[" + std::to_string(e) + "]";
        // Every event holds one value per channel: the layout has no room
        // for the compact layout's ragged rows.
        if (events[e].size() != channels.size())
            throw InputError(at + " does not hold one value per channel");
        for (size_t j = 0; j < channels.size(); ++j) {
            const double v = events[e][j];
            if (f.datatype == 'I' && (v != std::floor(v) || v < 0 || v >= std::ldexp(1.0, widths[j])))
                throw InputError(at + "[" + std::to_string(j) + "] is not a whole number that " +
                                 std::to_string(widths[j]) + " bits hold");
            f.values.push_back(v);
        }
    }
    if (const std::optional<Rows> spill = spilloverRows(obj, where, channels.size())) {
        SyntheticFCSWriter::Spill s;
        for (const ChannelSpec& c : channels) s.names.push_back(c.name);
        s.mat = *spill;
        f.spillover = std::move(s);
    }
    return f;
}

// This description's data set and those its "dataSets" chain after it, in order.
void collectDataSets(const JSONValue& spec, const std::string& where,
                     std::vector<SyntheticFCSWriter::FCSFixture>& sets) {
    const auto* obj = spec.objectValue();
    if (!obj)
        throw InputError((where.empty() ? std::string("the description") : where.substr(0, where.size() - 1)) +
                         " is not a JSON object");
    wantsLayout(*obj, where);
    sets.push_back(layoutFixture(*obj, where));
    if (const JSONValue* more = obj->find("dataSets")) {
        const auto* list = more->arrayValue();
        if (!list) throw InputError(where + "\"dataSets\" is not a list");
        // Each data set's offset lives in an 8-digit HEADER; few are needed.
        if (sets.size() + list->size() > 64) throw InputError(where + "\"dataSets\" holds more than 64 data sets");
        for (size_t i = 0; i < list->size(); ++i)
            collectDataSets((*list)[i], where + "dataSets[" + std::to_string(i) + "].", sets);
    }
}

std::string build(const JSONValue& spec) {
    const auto* obj = spec.objectValue();
    if (!obj) throw InputError("the description is not a JSON object");
    try {
        if (!wantsLayout(*obj, "")) return compactFile(*obj);
        std::vector<SyntheticFCSWriter::FCSFixture> sets;
        collectDataSets(spec, "", sets);
        const std::string bytes = sets.size() == 1 ? SyntheticFCSWriter::write(sets.front())
                                                   : SyntheticFCSWriter::concatenate(std::move(sets));
        // The HEADER's offsets have 8 digits; past them a 2.0 file cannot say
        // where its DATA is.
        if (bytes.size() >= 100000000) throw InputError("the file would need offsets past 8 digits");
        return bytes;
    } catch (const std::invalid_argument& e) {
        throw InputError(e.what());
    } catch (const std::length_error& e) {
        throw InputError(e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage =
        "usage: fcs-fixture SPEC.json OUT.fcs\n"
        "  writes the FCS file SPEC.json describes to OUT.fcs\n";
    if (const auto done = base::cli::answerStandardSwitches("fcs-fixture", kUsage, argc, argv)) return *done;
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        std::string readError;
        const auto text = base::readFile(argv[1], kMaxSpecBytes, &readError);
        if (!text) throw InputError(std::string(argv[1]) + ": " + readError);
        JSONValue spec;
        try {
            spec = parseJSON(*text);
        } catch (const std::exception& e) {
            throw InputError(std::string(argv[1]) + ": " + e.what());
        }
        const std::string bytes = build(spec);
        std::string writeError;
        if (!base::writeFileAtomically(argv[2], bytes, &writeError))
            throw InputError(std::string(argv[2]) + ": " + writeError);
        std::cout << "wrote " << argv[2] << " (" << bytes.size() << " bytes)\n";
        return 0;
    } catch (const InputError& e) {
        std::cerr << "fcs-fixture: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        std::cerr << "fcs-fixture: out of memory\n";
    } catch (const std::exception& e) {
        std::cerr << "fcs-fixture: " << e.what() << "\n";
    }
    return 1;
}
