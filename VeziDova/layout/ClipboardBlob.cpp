/*
 * Converts a copied selection to and from JSON, field by field through the coding codecs. One
 * coding::Path accompanies decode so that an error can name where it arose. The blob is returned
 * only after the last field has been read, so a failure yields no half-filled result.
 */
#include "VeziDova/layout/ClipboardBlob.h"

#include "VeziDova/model/JSONCoding.h"

namespace {

template <class T>
void required(JSONObject& obj, std::string_view key, T& out, coding::Path& path) {
    JSONValue* v = obj.find(key);
    // Pushed before the null check so that the missing-key error names this key. A throw skips the
    // pop, which leaves nothing stale because the path belongs to the decode call being left.
    path.pushKey(key);
    if (!v) coding::throwDataCorrupted(path, "missing required key");
    coding::Codec<T>::decode(*v, out, path);
    path.pop();
}

}  // namespace

ClipboardBlob ClipboardBlob::decode(JSONValue& value) {
    coding::Path path;
    JSONObject* obj = value.ifObject();
    if (!obj) coding::throwTypeMismatch(path, "an object", value);
    ClipboardBlob blob;
    required(*obj, "kind", blob.kind, path);
    required(*obj, "items", blob.items, path);
    required(*obj, "annots", blob.annots, path);
    required(*obj, "selSet", blob.selSet, path);
    coding::decodeOptional(*obj, "sel", blob.sel, path);
    coding::decodeOptional(*obj, "sourceLayoutId", blob.sourceLayoutId, path);
    return blob;
}

JSONValue ClipboardBlob::encode() const {
    JSONObject obj;
    obj.set("kind", JSONValue(kind));
    obj.set("items", coding::Codec<std::vector<PlotItem>>::encode(items));
    obj.set("annots", coding::Codec<std::vector<Annotation>>::encode(annots));
    coding::encodeOptional(obj, "sel", sel);
    obj.set("selSet", coding::Codec<std::vector<std::string>>::encode(selSet));
    coding::encodeOptional(obj, "sourceLayoutId", sourceLayoutId);
    return JSONValue(std::move(obj));
}

bool ClipboardBlob::operator==(const ClipboardBlob& o) const {
    // selSet compares as a sequence: the same ids in another order make two blobs unequal.
    return kind == o.kind && coding::Codec<std::vector<PlotItem>>::equal(items, o.items) &&
           coding::Codec<std::vector<Annotation>>::equal(annots, o.annots) && sel == o.sel && selSet == o.selSet &&
           sourceLayoutId == o.sourceLayoutId;
}
