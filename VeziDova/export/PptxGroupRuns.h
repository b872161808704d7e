#pragma once
// Which objects of a layout can be written to a slide as one group shape.
//
// A slide is written in drawing order, so a group becomes a group shape only
// where all of its members follow one another in that order. A group that is
// interrupted by another object, or that has a single member, is written as
// single objects, so the stacking on the slide always equals the layout's.

#include <string>
#include <variant>
#include <vector>

#include "VeziDova/annot/LayoutZOrder.h"
#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/PlotItem.h"

namespace PptxGroupRuns {

struct Entry {
    struct Single {
        LayoutZOrder::Ref ref;
        bool operator==(const Single&) const = default;
    };
    struct Group {
        std::string gid;
        std::vector<LayoutZOrder::Ref> refs;  // drawing order, at least two
        bool operator==(const Group&) const = default;
    };

    std::variant<Single, Group> value;

    static Entry single(LayoutZOrder::Ref ref) { return {Single{std::move(ref)}}; }
    static Entry group(std::string gid, std::vector<LayoutZOrder::Ref> refs) {
        return {Group{std::move(gid), std::move(refs)}};
    }
    bool operator==(const Entry&) const = default;
};

// The layout's objects in drawing order (back to front), each either alone or
// inside the whole group it belongs to. Only ids and group ids are read; an
// object's group is looked up by its id alone, and for an id that a plot item
// and an object share, the object's group id decides.
std::vector<Entry> entries(const std::vector<PlotItem>& items, const std::vector<Annotation>& annots);

}  // namespace PptxGroupRuns
