#pragma once
// Reading values out of a parsed JSON value by the record reader's rules, with its messages:
//   text         a JSON string only                      expecting "a string"
//   u64, u32     an integer without sign or fraction      expecting "u64", "u32"
//   boolean      true or false                            expecting "a boolean"
//   optional X   null (empty) or X
//   list of X    an array                                 expecting "a sequence"
//   map to X     an object; a key given twice keeps the later value; expecting "a map"
// A value of another JSON type fails with "invalid type: {found}, expected {expecting}", a
// negative integer or a u32 above 4294967295 with "invalid value: integer `{}`, expected {}".
// A number with a fraction or an exponent, or one above 18446744073709551615, is a float.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "records/json_value.h"

namespace qw::records {

// What a value is, as the reader's messages name it: "null", "boolean `true`", "integer `5`",
// "floating point `5.0`", "string \"abc\"", "sequence", "map".
std::string describe_json_value(const JsonValue& value);
// "invalid type: {describe_json_value(found)}, expected {expecting}"
std::string invalid_type_message(const JsonValue& found, std::string_view expecting);

// Each reads `value` into `out` or sets `error` and answers false (then `out` is unspecified).
bool read_json(const JsonValue& value, std::string& out, std::string& error);
bool read_json(const JsonValue& value, bool& out, std::string& error);
bool read_json(const JsonValue& value, std::uint64_t& out, std::string& error);
bool read_json(const JsonValue& value, std::uint32_t& out, std::string& error);

template <class T>
bool read_json(const JsonValue& value, std::optional<T>& out, std::string& error) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  T inner{};
  if (!read_json(value, inner, error)) return false;
  out = std::move(inner);
  return true;
}

template <class T>
bool read_json(const JsonValue& value, std::vector<T>& out, std::string& error) {
  const JsonArray* array = value.as_array();
  if (array == nullptr) {
    error = invalid_type_message(value, "a sequence");
    return false;
  }
  out.clear();
  out.reserve(array->size());
  for (const JsonValue& element : *array) {
    T item{};
    if (!read_json(element, item, error)) return false;
    out.push_back(std::move(item));
  }
  return true;
}

template <class T>
bool read_json(const JsonValue& value, std::map<std::string, T>& out, std::string& error) {
  const JsonObject* object = value.as_object();
  if (object == nullptr) {
    error = invalid_type_message(value, "a map");
    return false;
  }
  out.clear();
  for (const JsonMember& member : *object) {
    T item{};
    if (!read_json(member.value, item, error)) return false;
    out.insert_or_assign(member.key, std::move(item));
  }
  return true;
}

// Reads member `key` of the object `object` into `out`. A missing member (or an `object` that is
// not an object) fails with "missing field `{key}`" when `required`, and otherwise leaves `out` as
// it was; a member that is there is read as above, its message prefixed with "{key}: ".
template <class T>
bool read_member(const JsonValue& object, std::string_view key, T& out, std::string& error, bool required = true) {
  const JsonValue* member = object.find(key);
  if (member == nullptr) {
    if (required) error = "missing field `" + std::string(key) + "`";
    return !required;
  }
  if (read_json(*member, out, error)) return true;
  error = std::string(key) + ": " + error;
  return false;
}

// Reads a parsed value as T, for example a command argument:
// from_value<std::optional<std::uint64_t>>(*args.find("expectedModifiedMs")).
template <class T>
Expected<T, std::string> from_value(const JsonValue& value) {
  T out{};
  std::string error;
  if (!read_json(value, out, error)) return unexpected(std::move(error));
  return out;
}

}  // namespace qw::records
