/*
 * Turns values into JSON text with fixed bytes. append_json_string escapes strings and float_text
 * lays out doubles; both are also called directly elsewhere. JsonWriter is driven by calls in
 * document order: begin or end a container, key, then one value. It keeps one member count per
 * open container plus a flag set by key(), and before_value uses them to decide on a comma, a
 * newline and indentation. A value written right after key() gets neither. value() walks a parsed
 * JsonValue recursively through the same calls.
 */
#include "records/json_writer.h"

#include <charconv>
#include <cmath>

#include "records/utf8.h"

namespace qw::records {

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  // Copies runs of ASCII bytes that need no escaping in one append, and stops only at a control
  // byte, a quote, a backslash or a byte of 0x80 or above.
  while (i < text.size()) {
    const std::size_t run_start = i;
    while (i < text.size()) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
      ++i;
    }
    out.append(text.substr(run_start, i - run_start));
    if (i == text.size()) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A length of zero marks a byte that starts no valid UTF-8 sequence. Otherwise the whole
      // sequence is copied unchanged.
      const std::size_t length = utf8::sequence_length(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for a byte that starts no valid sequence
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out += '"';
}

std::string text_to_json(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::string float_text(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
  // The shortest digits that read back as the value, then laid out: plain decimals for
  // moderate magnitudes, d.ddde±x otherwise.
  char buffer[64];
  // to_chars in scientific form without a precision gives the shortest round-tripping digits. The
  // sign, the digits without the point, and the exponent are then taken apart. For example,
  // 0.00012 becomes "1.2e-04", with digits "12", exponent -4 and point -3.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  std::string_view exponent_text = scientific.substr(e + 1);
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Zero, including -0.0, which keeps the sign added above.
  if (digits == "0") {
    out += "0.0";
  } else if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

// The value after a key takes no separator, because key() already counted the member. A top-level
// value takes none either. In pretty layout, {"a":1} gets "\n" plus two spaces before the key.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back() > 0) out_ += ',';
  if (layout_ == Layout::pretty) {
    out_ += '\n';
    out_.append(2 * counts_.size(), ' ');
  }
  ++counts_.back();
}

void JsonWriter::end_container(char close) {
  const std::size_t count = counts_.back();
  counts_.pop_back();
  // An empty container closes on the same line, giving "{}" or "[]". A non-empty one puts the
  // closing bracket on its own line, indented to the parent's depth.
  if (layout_ == Layout::pretty && count > 0) {
    out_ += '\n';
    out_.append(2 * counts_.size(), ' ');
  }
  out_ += close;
}

void JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  counts_.push_back(0);
}

void JsonWriter::end_object() { end_container('}'); }

void JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  counts_.push_back(0);
}

void JsonWriter::end_array() { end_container(']'); }

void JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += layout_ == Layout::pretty ? ": " : ":";
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
}

void JsonWriter::number(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null:
      null();
      break;
    case JsonValue::Kind::boolean:
      boolean(*value.as_bool());
      break;
    case JsonValue::Kind::unsigned_integer:
      number(*value.as_unsigned());
      break;
    // Negative integers and floats have no writer method of their own, so they call before_value
    // here and then append their text.
    case JsonValue::Kind::negative_integer:
      before_value();
      out_ += std::to_string(*value.as_negative());
      break;
    case JsonValue::Kind::floating:
      before_value();
      // JSON has no infinities or NaN; a parsed value never holds them.
      out_ += std::isfinite(*value.as_float()) ? float_text(*value.as_float()) : "null";
      break;
    case JsonValue::Kind::string:
      string(*value.as_string());
      break;
    case JsonValue::Kind::array:
      begin_array();
      for (const JsonValue& element : *value.as_array()) this->value(element);
      end_array();
      break;
    case JsonValue::Kind::object:
      begin_object();
      for (const JsonMember& member : *value.as_object()) {
        key(member.key);
        this->value(member.value);
      }
      end_object();
      break;
  }
}

}  // namespace qw::records
