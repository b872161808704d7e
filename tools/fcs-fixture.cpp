// fcs-fixture SPEC.json OUT.fcs
//
// Writes the FCS 3.0 file of the scenario fixtures for a JSON description:
//   {"channels": [{"name": "FSC-A", "range": 262144}, …],
//    "events": [[v1, v2, …], …],
//    "spillover": [[1, 0.05], [0.03, 1]]}          (optional, channels × channels)
// Values must be finite and fit a 32-bit float; ranges finite 64-bit numbers.
// The file is written atomically. Exit 0 on success, 1 on any error, 2 on
// wrong arguments.

#include <cfloat>
#include <cmath>
#include <iostream>
#include <optional>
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

std::string build(const JSONValue& spec) {
    const auto* obj = spec.objectValue();
    if (!obj) throw InputError("the description is not a JSON object");
    const JSONValue* channelsValue = obj->find("channels");
    const auto* channelList = channelsValue ? channelsValue->arrayValue() : nullptr;
    if (!channelList) throw InputError("\"channels\" is missing or not a list");
    std::vector<SyntheticFCSWriter::Channel> channels;
    for (size_t i = 0; i < channelList->size(); ++i) {
        const std::string at = "channels[" + std::to_string(i) + "]";
        const auto* c = (*channelList)[i].objectValue();
        const JSONValue* name = c ? c->find("name") : nullptr;
        if (!name || !name->ifString()) throw InputError(at + " has no \"name\" text");
        if (name->ifString()->find('/') != std::string::npos)
            throw InputError(at + ": a name cannot hold the delimiter /");
        SyntheticFCSWriter::Channel channel{*name->ifString(), 262144};
        if (const JSONValue* range = c->find("range")) channel.range = finiteNumber(*range, at + ".range");
        channels.push_back(std::move(channel));
    }
    const JSONValue* eventsValue = obj->find("events");
    const Rows events = eventsValue ? numberRows(*eventsValue, "events", true) : Rows{};
    std::optional<Rows> spillover;
    if (const JSONValue* s = obj->find("spillover"); s && !s->isNull()) {
        spillover = numberRows(*s, "spillover", false);
        for (const auto& row : *spillover)
            if (spillover->size() != channels.size() || row.size() != channels.size())
                throw InputError("\"spillover\" is not channels × channels");
    }
    try {
        return SyntheticFCSWriter::scenarioFile(channels, events, spillover);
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
