/*
 * Implements the scalar readers and the messages all readers share. A read_json asks the value for
 * its kind through an as_ accessor, which yields null for any other kind. On a mismatch it builds
 * the error text with invalid_type_message, or with invalid_value_message for an integer of the
 * right type but outside the range, and leaves `out` untouched. describe_json_value names the
 * value that was found, and quoted escapes a string shown inside such a message.
 */
#include "records/json_reader.h"

#include <limits>

#include "records/json_writer.h"

namespace qw::records {

namespace {

// A text between quotation marks with its quotation marks, backslashes and control characters
// escaped, as the reader's messages quote it.
std::string quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string invalid_value_message(std::string_view integer, std::string_view expecting) {
  return "invalid value: integer `" + std::string(integer) + "`, expected " + std::string(expecting);
}

}  // namespace

std::string describe_json_value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null:
      return "null";
    case JsonValue::Kind::boolean:
      // The kind was checked by the switch, so the accessor's pointer is not null here.
      return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::unsigned_integer:
      return "integer `" + std::to_string(*value.as_unsigned()) + "`";
    case JsonValue::Kind::negative_integer:
      return "integer `" + std::to_string(*value.as_negative()) + "`";
    case JsonValue::Kind::floating:
      return "floating point `" + float_text(*value.as_float()) + "`";
    case JsonValue::Kind::string:
      return "string " + quoted(*value.as_string());
    case JsonValue::Kind::array:
      return "sequence";
    case JsonValue::Kind::object:
      return "map";
  }
  // Reached only for a kind outside the enumerators.
  return "value";
}

std::string invalid_type_message(const JsonValue& found, std::string_view expecting) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expecting);
}

bool read_json(const JsonValue& value, std::string& out, std::string& error) {
  if (const std::string* text = value.as_string()) {
    out = *text;
    return true;
  }
  error = invalid_type_message(value, "a string");
  return false;
}

bool read_json(const JsonValue& value, bool& out, std::string& error) {
  if (const bool* flag = value.as_bool()) {
    out = *flag;
    return true;
  }
  error = invalid_type_message(value, "a boolean");
  return false;
}

bool read_json(const JsonValue& value, std::uint64_t& out, std::string& error) {
  if (const std::uint64_t* number = value.as_unsigned()) {
    out = *number;
    return true;
  }
  // A negative integer has the right type but the wrong range, so -5 gives "invalid value: integer
  // `-5`, expected u64", while a float or a string gives "invalid type".
  if (const std::int64_t* negative = value.as_negative()) {
    error = invalid_value_message(std::to_string(*negative), "u64");
  } else {
    error = invalid_type_message(value, "u64");
  }
  return false;
}

bool read_json(const JsonValue& value, std::uint32_t& out, std::string& error) {
  if (const std::uint64_t* number = value.as_unsigned()) {
    // 4294967296 fails here with "invalid value" and its digits, rather than being cut down to 32
    // bits.
    if (*number > std::numeric_limits<std::uint32_t>::max()) {
      error = invalid_value_message(std::to_string(*number), "u32");
      return false;
    }
    out = static_cast<std::uint32_t>(*number);
    return true;
  }
  if (const std::int64_t* negative = value.as_negative()) {
    error = invalid_value_message(std::to_string(*negative), "u32");
  } else {
    error = invalid_type_message(value, "u32");
  }
  return false;
}

}  // namespace qw::records
