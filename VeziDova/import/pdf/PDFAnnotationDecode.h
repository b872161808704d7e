#pragma once
// Imported annotation dictionaries to layout records through the model's own
// decoding, so imported objects get the defaults and rules of a saved file.

#include <string>
#include <vector>

#include "VeziDova/model/Annotation.h"
#include "VeziDova/model/JSONValue.h"
#include "VeziDova/model/SharedList.h"

// Records in paint order, without the dictionaries that cannot be decoded
// (a number that is not finite, a value the record rejects); the loss is
// reported on standard output.
std::vector<Annotation> decodeImportedAnnotations(std::vector<JSONObject> dicts);
// The same, each record made in the handle the layout's list keeps it by.
SharedList<Annotation> decodeImportedAnnotationList(std::vector<JSONObject> dicts);

// The diagnostic line for a loss, or empty when nothing was lost.
std::string droppedAnnotationsLine(size_t raw, size_t decoded);
void logDroppedAnnotations(const std::vector<Annotation>& decoded, size_t raw);
