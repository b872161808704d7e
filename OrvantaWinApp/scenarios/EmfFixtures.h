#pragma once
// Tiny enhanced metafiles recorded in memory through GDI and imported onto
// the active layout, with the checks the metafile scenarios make on the
// objects the import added; the names of the record types an import saw; and
// small measurements over imported objects. UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "platform/Win32.h"

// "UITEST FAIL <scenario>: no doc" (exit 1) unless there is a layout document
// (after ensureDefaultLayoutDocWin).
void requireLayoutDocForWin(std::string_view scenario);
// The bytes of a fixture file named on the command line; nothing without a
// path, for a file that cannot be read or one beyond 1 GiB.
std::optional<std::string> readScenarioFixtureWin(const std::optional<std::string>& path);

// The objects of the active layout, in order (none without a layout document).
std::vector<Annotation> currentLayoutObjectsWin();
// The objects an import appended: the last (after − before) of `after`.
std::vector<Annotation> objectsAddedSinceWin(size_t before, const std::vector<Annotation>& after);

// "TEXT" with a stock font selected, imported at (10, 10): passes when the
// first new text object's font name equals `expectedFont`. Prints its line,
// and clears `allOk` on failure.
void checkEmfStockFontWin(std::string_view label, int stockObject, std::string_view expectedFont, bool& allOk);
// A rectangle stroked by a pen of the style over the null brush: passes when
// the first new rectangle, polygon or Bézier has that dash (or none when
// `expectedDash` is absent).
void checkEmfPenDashWin(std::string_view label, int penStyle, const std::optional<std::string>& expectedDash,
                        bool& allOk);
// A mid-grey 24-bit bitmap of the size drawn from the source rectangle, imported
// at (0, 0): the first new image object, or an empty object.
Annotation importCroppedDIBFixtureWin(int srcX, int srcY, int srcW, int srcH, int bitmapW, int bitmapH);
// A bitmap of that depth (left half red, right half blue) imported at (10, 10):
// passes when exactly one image object came in.
void checkEmfDIBFormatWin(std::string_view label, int bitsPerPixel, bool bitFields, int width, int height,
                          bool& allOk);

// The record type's name without its "EMR_" prefix, "?(N)" for a type the
// table does not list. The first table is the one of whole-file imports, the
// second that of the round trip.
std::string emfRecordTypeNameWin(uint32_t type);
std::string emfRoundtripRecordTypeNameWin(uint32_t type);
// "[1, 2, 3]".
std::string recordTypeListTextWin(const std::vector<uint32_t>& types);

// The round trip's check that a stroke in `colour` came back as one Bézier
// object with two subpaths (the ring's outside and hole), or, where the
// metafile recorded it as a pen stroke, as an object stroked in that colour.
// Prints its line.
void checkEmfRoundtripRingWin(const std::vector<Annotation>& added, std::string_view colour, std::string_view label,
                              std::string_view expectedSize, double width);
// The line of a stroke that came back as a pen stroke: the first object
// stroked in `colour`, its type, line width and size; false without one.
bool printEmfRoundtripPenStrokeWin(const std::vector<Annotation>& added, std::string_view colour,
                                   std::string_view label, double width);
// Width and height of a polygon's points or of a path's end points; nothing
// when a coordinate list is empty.
std::optional<std::pair<double, double>> pointsBBoxSizeWin(const std::vector<std::vector<double>>& points);
std::optional<std::pair<double, double>> commandsBBoxSizeWin(const Annotation& object);
// Path commands that start a subpath ("M").
int subpathCountWin(const Annotation& object);
BezierCmd2 makePathCommandWin(std::string_view cmd, double x, double y);
// The y of the first object whose text contains the needle.
std::optional<double> yOfTextContainingWin(std::string_view needle, const std::vector<Annotation>& objects);
// The stops agree, side by side up to the shorter list, with (offset, colour)
// pairs: offsets within 0.01, colours exactly.
bool gradientStopsMatchWin(const std::vector<GradientStop>& stops,
                           const std::vector<std::pair<double, std::string>>& expected);

// A metafile handle over a copy of the bytes; null when they are no
// metafile or too long for the system's 32-bit size.
HENHMETAFILE enhMetaFileFromDataWin(std::string_view bytes);
