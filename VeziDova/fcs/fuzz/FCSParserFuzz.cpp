// Any bytes given as an FCS file are either read or rejected with an FCSError.
// The full read and the header-only read agree on which, and on the keywords
// and channels; a read result is self-consistent (one column of `tot` values
// per kept channel, kept channels in parameter order).

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "VeziDova/fcs/FCSParser.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A forced name that the mutator can reach through $PnN.
    const FCSForceKeep forced = {"FL1-H"};

    std::optional<ParsedFCS> full;
    std::optional<FCSError> fullError;
    try {
        full = FCSParser::parse(bytes, forced);
    } catch (const FCSError& e) {
        fullError = e;
    }

    std::optional<ParsedFCSMeta> meta;
    std::optional<FCSError> metaError;
    try {
        meta = FCSParser::parseMetaFromData(bytes, forced, static_cast<int64_t>(size));
    } catch (const FCSError& e) {
        metaError = e;
    }
    check(full.has_value() == meta.has_value());
    if (fullError) {
        check(*fullError == *metaError);
        check(!fullError->description().empty());
    }

    // Without a size only HEADER and TEXT are judged.
    try {
        const ParsedFCSMeta unvalidated = FCSParser::parseMetaFromData(bytes, {});
        check(unvalidated.par >= 1 && unvalidated.tot >= 0);
    } catch (const FCSError&) {
        check(fullError.has_value());
    }

    if (full) {
        check(full->data.size() == full->channels.size());
        check(full->channels.size() <= static_cast<size_t>(full->par));
        int64_t last = -1;
        for (size_t k = 0; k < full->channels.size(); ++k) {
            check(full->data[k].size() == static_cast<size_t>(full->tot));
            check(full->channels[k].idx > last && full->channels[k].idx < full->par);
            last = full->channels[k].idx;
        }
        check(meta->channels == full->channels);
        check(meta->keywords == full->keywords);
        check(meta->spill == full->spill);
        if (full->spill) {
            check(full->spill->mat.size() == full->spill->names.size());
            for (const auto& row : full->spill->mat) check(row.size() == full->spill->names.size());
        }
    }
    return 0;
}
