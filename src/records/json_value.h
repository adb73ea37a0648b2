#pragma once
// A parsed JSON value and the strict parser that makes one.
//
// Strings are UTF-8 byte strings that may hold NUL; numbers keep the kind they were written as:
// an integer without sign that fits 64 bits, a negative integer that fits 64 bits, or a float
// (everything else, including integers too large for 64 bits and "-0").

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/expected.h"

namespace qw::records {

class JsonValue;
struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;  // members in the order written

class JsonValue {
 public:
  enum class Kind { null, boolean, unsigned_integer, negative_integer, floating, string, array, object };

  // (Defined below JsonMember, which they need complete.)
  JsonValue();  // null
  explicit JsonValue(bool value);
  explicit JsonValue(std::uint64_t value);
  explicit JsonValue(std::int64_t value);  // a non-negative value is kept as unsigned
  explicit JsonValue(int value);
  explicit JsonValue(double value);
  explicit JsonValue(std::string value);
  explicit JsonValue(std::string_view value);
  explicit JsonValue(const char* value);
  explicit JsonValue(JsonArray value);
  explicit JsonValue(JsonObject value);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }

  // The value as the given kind, or null when it is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const std::uint64_t* as_unsigned() const { return std::get_if<std::uint64_t>(&data_); }
  const std::int64_t* as_negative() const { return std::get_if<std::int64_t>(&data_); }
  const double* as_float() const { return std::get_if<double>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&data_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&data_); }
  JsonObject* as_object() { return std::get_if<JsonObject>(&data_); }

  // The member with this key of an object (the first, should it hold the key twice); null when
  // this is not an object or has no such member.
  const JsonValue* find(std::string_view key) const;

  bool operator==(const JsonValue& other) const;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, JsonArray, JsonObject>
      data_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  bool operator==(const JsonMember& other) const = default;
};

inline JsonValue::JsonValue() = default;
inline JsonValue::JsonValue(bool value) : data_(value) {}
inline JsonValue::JsonValue(std::uint64_t value) : data_(value) {}
inline JsonValue::JsonValue(int value) : JsonValue(static_cast<std::int64_t>(value)) {}
inline JsonValue::JsonValue(double value) : data_(value) {}
inline JsonValue::JsonValue(std::string value) : data_(std::move(value)) {}
inline JsonValue::JsonValue(std::string_view value) : data_(std::string(value)) {}
inline JsonValue::JsonValue(const char* value) : data_(std::string(value)) {}

// Parses one JSON document: exactly one value with nothing but white space (blank, tab, line
// feed, carriage return) around it; no byte-order mark, no comments, strings of valid UTF-8,
// arrays and objects nested at most 128 deep. Within one object a key given twice keeps its
// later value (at the place of the first). Failures read like "expected `,` or `}` at line 1
// column 9".
Expected<JsonValue, std::string> parse_json(std::string_view text);

enum class RepeatedKeys { later_wins, keep_all };
// As parse_json, choosing what becomes of a key given twice within one object. keep_all keeps
// every member in document order (the record reader needs to see repeats).
Expected<JsonValue, std::string> parse_json(std::string_view text, RepeatedKeys repeated);

enum class LoneSurrogates { refuse, replace };
// As above; `replace` reads an escaped UTF-16 surrogate that is not half of a pair ("\ud800") as
// U+FFFD, as a browser's UTF-8 encoder does, where `refuse` fails the whole document. For text
// that comes from the page, whose strings may hold such halves.
Expected<JsonValue, std::string> parse_json(std::string_view text, RepeatedKeys repeated,
                                            LoneSurrogates surrogates);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace qw::records
