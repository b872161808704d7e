#pragma once
// The gates of a sample. Gates form a forest per sample: each names its parent
// gate, and a gate without a parent is drawn on all events. GateGeom is the
// geometry of one gate, of which each gate kind uses only some fields:
//
//   "rect", "quad"   x0 x1 y0 y1 (a quadrant's open outer sides are bounds of
//                    magnitude 1e12; 1e11 or more counts as open)
//   "poly",          poly, with gateChX / gateChY where the polygon carries
//   "freehand"       channel scales
//   "ellipse"        cx cy rx ry angle space, plus gateRes, gateChX, gateChY and
//                    chCx..chAngle where it carries a channel-space definition
//   "range"          x0 x1 (x axis only)
//   "bisector"       c side (x axis only; both halves share a quadId)

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VeziDova/model/FjChanDef.h"
#include "VeziDova/model/GateKind.h"
#include "VeziDova/model/JSONValue.h"

struct GateGeom {
    std::optional<double> x0;  // bounds of rectangle, quadrant and range gates
    std::optional<double> x1;
    std::optional<double> y0;
    std::optional<double> y1;
    std::optional<double> cx;     // ellipse centre
    std::optional<double> cy;
    std::optional<double> rx;     // radius along the ellipse's own first axis
    std::optional<double> ry;     // radius along its second axis
    std::optional<double> angle;  // rotation of the ellipse, radians
    // "disp": the geometry is in display coordinates (after the axis
    // transform), as ellipses drawn on a plot are stored; anything else, or
    // unset, means data values.
    std::optional<std::string> space;
    // Vertices of polygon and freehand gates; each point's first two numbers
    // are x and y.
    std::optional<std::vector<std::vector<double>>> poly;
    std::optional<double> gateRes;     // raster size of the channel space below
    std::optional<FjChanDef> gateChX;  // channel scales the gate was defined under
    std::optional<FjChanDef> gateChY;
    std::optional<double> chCx;  // the ellipse again, in channel space
    std::optional<double> chCy;
    std::optional<double> chRx;
    std::optional<double> chRy;
    std::optional<double> chAngle;
    std::optional<double> c;            // bisector split on the x channel
    std::optional<std::string> side;    // "hi" or "lo": the half a bisector covers

    // Unsets the channel-space definition (gateRes, gateChX, gateChY and
    // chCx..chAngle); the display geometry, c and side stay.
    void clearChannelSpace();

    // The geometry object of the workspace file; tolerant, never fails. Absent
    // or not an object gives the empty geometry. Numbers are read leniently
    // (true is 1, numeric text is its number) and a value that is not a finite
    // number counts as unset.
    static GateGeom fromJSON(const JSONValue* value);
    // The geometry object: only the set fields, so the empty geometry is {}.
    JSONObject jsonObject() const;

    // Field by field; unset equals only unset, numbers by IEEE equality (a NaN
    // never equals), texts by canonical equivalence.
    bool operator==(const GateGeom& other) const;
};

struct GateObj {
    // The view in which a gate's population was last shown; opening a plot of
    // that population with nothing else to go on uses it.
    struct LastAxes {
        int64_t x = 0;             // channel index of the x axis
        std::optional<int64_t> y;  // unset for a one-channel view
        std::string type;          // plot type, e.g. "pseudo"

        LastAxes() = default;
        LastAxes(int64_t x, std::optional<int64_t> y, std::string type);
        bool operator==(const LastAxes& other) const;
    };

    std::string id;                   // unique within the sample; "g<n>" when made here
    std::optional<std::string> parentId;  // unset: the gate is on all events
    int64_t xChan = 0;
    std::optional<int64_t> yChan;     // unset for "range" and "bisector"
    std::string type;                 // kind; any text is kept, see above
    GateGeom geom;
    std::optional<std::string> color;  // #rrggbb
    std::optional<std::string> name;   // where unset, id stands in
    std::optional<std::string> linkId; // shared by the copies of one gate across samples
    // Shared by the four quarters of a quadrant or the two halves of a bisector.
    std::optional<std::string> quadId;
    // quadId was made up while reading a bisector that had none; such an id is
    // never written back.
    bool quadIdSynthesized = false;
    // Position of the sample group the gate was applied through.
    std::optional<int64_t> groupId;
    bool unique = false;
    std::optional<LastAxes> lastAxes;
    std::optional<double> annoOffsetX;  // label offset from its computed anchor
    std::optional<double> annoOffsetY;
    // Keys of the gate's object in the file that are not read, kept verbatim.
    JSONObject extra;

    GateObj() = default;
    // The gate the drawing paths create: quadIdSynthesized false, no extra keys.
    GateObj(std::string id, std::optional<std::string> parentId, int64_t xChan, std::optional<int64_t> yChan,
            std::string type, GateGeom geom, std::optional<std::string> color, std::optional<std::string> name,
            std::optional<std::string> linkId, std::optional<std::string> quadId, std::optional<int64_t> groupId,
            bool unique, std::optional<LastAxes> lastAxes, std::optional<double> annoOffsetX,
            std::optional<double> annoOffsetY);

    // Reads a gate object of the workspace file stored under key; tolerant.
    // Nothing when the value is not an object, is empty or has no text "type".
    // Every integer (channels, group, last axes) is read leniently and a value
    // that is not finite or does not fit 64 bits counts as missing.
    static std::optional<GateObj> fromJSON(std::string_view key, const JSONValue& value);

    // The kind its type text names (other for any other text).
    GateKind kind() const { return gateKindFromString(type); }

    // The keys the reader takes into fields; every other key goes to extra.
    static bool isKnownKey(std::string_view key);

    // Every field, quadIdSynthesized and extra included.
    bool operator==(const GateObj& other) const;
};
