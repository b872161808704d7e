#pragma once
// An annotation dictionary with its "points" in the form the import makes
// them: number rows instead of a list of number lists. Tests hold every
// reader of the rows to what it reads from the same list of values.

#include <utility>
#include <vector>

#include "VeziDova/import/pdf/ImportDict.h"

// The dictionary with "points" held as number rows when it is a list of
// lists of numbers; unchanged otherwise.
inline ImportDict withNumberRows(ImportDict object) {
    JSONValue* points = object.find("points");
    const JSONValue::Array* list = points ? std::as_const(*points).ifArray() : nullptr;
    if (!list || points->ifNumberRows()) return object;
    JSONNumberRows::Rows rows;
    for (const JSONValue& entry : *list) {
        const JSONValue::Array* values = entry.ifArray();
        if (!values) return object;
        std::vector<double>& row = rows.emplace_back();
        for (const JSONValue& v : *values) {
            const double* d = v.ifNumber();
            if (!d) return object;
            row.push_back(*d);
        }
    }
    *points = JSONNumberRows(std::move(rows));
    return object;
}

inline ImportDictList withNumberRows(ImportDictList objects) {
    for (ImportDict& o : objects) o = withNumberRows(std::move(o));
    return objects;
}

// Whether "points" is held as number rows.
inline bool holdsNumberRows(const ImportDict& object) {
    const JSONValue* points = object.find("points");
    return points && points->ifNumberRows();
}
