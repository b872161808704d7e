#pragma once
// A JSON value of any shape, held as a tree. It carries whatever passes through
// a load and a save unchanged (unrecognised keys of the document records) and
// the analysis part of the workspace file, which is read and built as trees.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

class JSONValue;

// A JSON object: members keep the order in which they were inserted (so files
// are written back in the order they were read, and writing is deterministic),
// and a key occurs once. Setting a key that exists replaces its value in place.
class JSONObject {
public:
    using Member = std::pair<std::string, JSONValue>;

    JSONObject();
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other) noexcept;
    JSONObject& operator=(const JSONObject& other);
    JSONObject& operator=(JSONObject&& other) noexcept;
    ~JSONObject();

    size_t size() const;
    bool empty() const;

    const JSONValue* find(std::string_view key) const;
    JSONValue* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Inserts or replaces; returns the stored value.
    JSONValue& set(std::string key, JSONValue value);
    // Appends a member under a key the object does not hold, without looking
    // for it first: for a record built of distinct keys, many times over. The
    // caller answers for the key being new.
    JSONValue& add(std::string key, JSONValue value);
    // add() with the member built where it is stored, from the key's text
    // and whatever makes the value: no key or value is made first and moved
    // in, which for the tens of thousands of objects of an imported page
    // is much of their making.
    template <class V>
    JSONValue& emplace(std::string_view key, V&& value);
    JSONValue& operator[](std::string_view key);  // inserts null when missing
    bool erase(std::string_view key);
    void clear();
    // Room for n members, for an object built key by key.
    void reserve(size_t n);

    // Defined below JSONValue: the member type must be complete first.
    std::vector<Member>::const_iterator begin() const;
    std::vector<Member>::const_iterator end() const;
    std::vector<Member>::iterator begin();
    std::vector<Member>::iterator end();
    const std::vector<Member>& members() const { return members_; }

private:
    // The last member entered in the index, when there is one.
    void indexLast();
    void rebuildIndex() const;
    size_t indexOf(std::string_view key) const;  // npos when missing

    std::vector<Member> members_;
    // Large objects (hundreds of gates or samples) get a hash index so that
    // parsing and lookup stay linear; small ones are scanned.
    mutable std::unique_ptr<struct JSONObjectIndex> index_;
};

// Same members with equal values, in any order.
bool jsonObjectEquals(const JSONObject& a, const JSONObject& b);

// A whole number made in code (payload integers). It reads as a number like
// any other; readers that care can tell it from a float.
struct JSONInteger {
    double asDouble = 0;
    int64_t value = 0;
};

// A list of number lists made in code, held as plain numbers: an imported
// drawing's point lists, a hundred thousand points on a dense page, would
// otherwise cost a value and an allocation per point, made once for the
// list and once more for each record read from it. It is the list it stands
// for to every reader: a value holding it is an array, and the list of
// values that array is made of is built the first time a reader asks for it
// (readers that know the rows walk them instead).
class JSONNumberRows {
public:
    using Rows = std::vector<std::vector<double>>;

    JSONNumberRows() = default;
    explicit JSONNumberRows(Rows rows) : rows_(std::move(rows)) {}
    JSONNumberRows(const JSONNumberRows& other) : rows_(other.rows_) {}
    JSONNumberRows(JSONNumberRows&& other) noexcept
        : rows_(std::move(other.rows_)), list_(other.list_.exchange(nullptr, std::memory_order_acq_rel)) {}
    JSONNumberRows& operator=(const JSONNumberRows& other);
    JSONNumberRows& operator=(JSONNumberRows&& other) noexcept;
    ~JSONNumberRows();

    const Rows& rows() const { return rows_; }
    // The rows to change in place; a list built from them is let go.
    Rows& rowsToChange();
    // The rows moved out; what is left reads as an empty list.
    Rows take();
    // The rows as a list of lists of values, each number a float.
    const std::vector<JSONValue>& list() const;
    // That list moved out; the rows stay.
    std::vector<JSONValue> takeList();

private:
    Rows rows_;
    // Built at most once, also when readers on several threads ask at once.
    mutable std::atomic<std::vector<JSONValue>*> list_{nullptr};
};

class JSONValue {
public:
    enum class Kind : uint8_t { Bool, Number, String, Array, Object, Null };
    using Array = std::vector<JSONValue>;
    using Object = JSONObject;

    JSONValue() : v_(std::monostate{}) {}  // null
    JSONValue(std::nullptr_t) : v_(std::monostate{}) {}
    JSONValue(bool b) : v_(b) {}
    JSONValue(double d) : v_(d) {}
    JSONValue(int i) : v_(JSONInteger{static_cast<double>(i), i}) {}
    JSONValue(int64_t i) : v_(JSONInteger{static_cast<double>(i), i}) {}
    JSONValue(std::string s) : v_(std::move(s)) {}
    JSONValue(std::string_view s) : v_(std::string(s)) {}
    JSONValue(const char* s) : v_(std::string(s)) {}
    JSONValue(Array a) : v_(std::move(a)) {}
    JSONValue(Object o) : v_(std::move(o)) {}
    JSONValue(JSONNumberRows rows) : v_(std::move(rows)) {}

    static JSONValue null() { return JSONValue(); }

    Kind kind() const;
    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    // Floats and integers alike.
    bool isNumber() const { return std::holds_alternative<double>(v_) || std::holds_alternative<JSONInteger>(v_); }
    // Integers made in code; everything the JSON reader produces is a float.
    bool isInteger() const { return std::holds_alternative<JSONInteger>(v_); }
    bool isFloat() const { return std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    // Also a list of number rows.
    bool isArray() const { return std::holds_alternative<Array>(v_) || std::holds_alternative<JSONNumberRows>(v_); }
    bool isObject() const { return std::holds_alternative<Object>(v_); }

    // Direct access to the payload; nullptr when the value is of another kind.
    const bool* ifBool() const { return std::get_if<bool>(&v_); }
    const double* ifNumber() const {
        if (auto* d = std::get_if<double>(&v_)) return d;
        if (auto* i = std::get_if<JSONInteger>(&v_)) return &i->asDouble;
        return nullptr;
    }
    const int64_t* ifInteger() const {
        auto* i = std::get_if<JSONInteger>(&v_);
        return i ? &i->value : nullptr;
    }
    const std::string* ifString() const { return std::get_if<std::string>(&v_); }
    std::string* ifString() { return std::get_if<std::string>(&v_); }
    // A list of number rows gives the list of values it stands for; asked
    // for one that may be changed, the value becomes that list for good.
    const Array* ifArray() const {
        if (auto* rows = std::get_if<JSONNumberRows>(&v_)) return &rows->list();
        return std::get_if<Array>(&v_);
    }
    Array* ifArray();
    // The rows of a list held as number rows; nullptr for any other value,
    // also for a list of values that happen to be number lists.
    const JSONNumberRows* ifNumberRows() const { return std::get_if<JSONNumberRows>(&v_); }
    JSONNumberRows* ifNumberRows() { return std::get_if<JSONNumberRows>(&v_); }
    const Object* ifObject() const { return std::get_if<Object>(&v_); }
    Object* ifObject() { return std::get_if<Object>(&v_); }

    // Lenient accessors. Strings are read as numbers over their whole text
    // (sign, decimal or hexadecimal forms); booleans read as 1 and 0. A number
    // that is not finite, or a truncation outside the signed 64-bit range,
    // gives nothing: such values never enter the model.
    std::optional<bool> boolValue() const;
    std::optional<int64_t> intValue() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> stringValue() const;
    const Array* arrayValue() const { return ifArray(); }
    const Object* objectValue() const { return ifObject(); }

    // The member under key when this is an object that holds it.
    const JSONValue* member(std::string_view key) const;

    // Structural equality: numbers numerically (NaN equals nothing), strings by
    // Unicode canonical equivalence, objects regardless of member order.
    bool equals(const JSONValue& other) const;
    friend bool operator==(const JSONValue& a, const JSONValue& b) { return a.equals(b); }

private:
    std::variant<bool, double, std::string, Array, Object, std::monostate, JSONInteger, JSONNumberRows> v_;
};

inline size_t JSONObject::size() const { return members_.size(); }
inline bool JSONObject::empty() const { return members_.empty(); }
inline void JSONObject::reserve(size_t n) { members_.reserve(n); }
inline std::vector<JSONObject::Member>::const_iterator JSONObject::begin() const { return members_.begin(); }
inline std::vector<JSONObject::Member>::const_iterator JSONObject::end() const { return members_.end(); }
inline std::vector<JSONObject::Member>::iterator JSONObject::begin() { return members_.begin(); }
inline std::vector<JSONObject::Member>::iterator JSONObject::end() { return members_.end(); }

template <class V>
JSONValue& JSONObject::emplace(std::string_view key, V&& value) {
    members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple(std::forward<V>(value)));
    if (index_) indexLast();
    return members_.back().second;
}
