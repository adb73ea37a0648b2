#pragma once
// Writing JSON with exact bytes: the compact form (no white space) and the pretty form (two-space
// indentation, ": " after keys, nothing after the closing bracket), with one fixed escaping of
// strings: \" \\ \b \t \n \f \r, \u00xx (lower-case hex) for the other characters below U+0020,
// everything else, "/" and non-ASCII included, as its UTF-8 bytes. Text that is not valid UTF-8
// is written with U+FFFD in place of each bad byte, so the output is always valid JSON.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_value.h"

namespace qw::records {

enum class Layout { compact, pretty };

class JsonWriter {
 public:
  explicit JsonWriter(Layout layout = Layout::compact) : layout_(layout) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);  // the next value written is this member's
  void string(std::string_view text);
  void number(std::uint64_t value);
  void boolean(bool value);
  void null();
  void value(const JsonValue& value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void end_container(char close);

  Layout layout_;
  std::string out_;
  std::vector<std::size_t> counts_;  // members written so far, one entry per open container
  bool after_key_ = false;
};

// Appends text as a JSON string with the escaping above.
void append_json_string(std::string& out, std::string_view text);

// A text as a JSON string: the plain-text command error, or a lone text answer.
std::string text_to_json(std::string_view text);

// The building blocks for writing any answer: every record type of this module has its own
// write_json overload next to its declaration; these cover the values and containers around them.
inline void write_json(JsonWriter& w, const std::string& text) { w.string(text); }
inline void write_json(JsonWriter& w, std::string_view text) { w.string(text); }
inline void write_json(JsonWriter& w, const char* text) { w.string(text); }
inline void write_json(JsonWriter& w, std::uint64_t value) { w.number(value); }
inline void write_json(JsonWriter& w, std::uint32_t value) { w.number(value); }
inline void write_json(JsonWriter& w, bool value) { w.boolean(value); }
inline void write_json(JsonWriter& w, std::nullopt_t) { w.null(); }
inline void write_json(JsonWriter& w, const JsonValue& value) { w.value(value); }

template <class T>
void write_json(JsonWriter& w, const std::optional<T>& value) {
  if (value) {
    write_json(w, *value);
  } else {
    w.null();
  }
}

template <class T>
void write_json(JsonWriter& w, const std::vector<T>& list) {
  w.begin_array();
  for (const T& element : list) write_json(w, element);
  w.end_array();
}

// A map is written in bytewise ascending key order, which is std::map's own order.
template <class T>
void write_json(JsonWriter& w, const std::map<std::string, T>& map) {
  w.begin_object();
  for (const auto& [key, element] : map) {
    w.key(key);
    write_json(w, element);
  }
  w.end_object();
}

// Any value with a write_json overload as one JSON document, for example a command's answer:
// to_json(std::vector<RecentFile>{...}), to_json(std::optional<std::uint64_t>{}) == "null".
template <class T>
std::string to_json(const T& value, Layout layout = Layout::compact) {
  JsonWriter writer(layout);
  write_json(writer, value);
  return writer.take();
}

// A float as the shortest text that reads back as the same value, always with a fraction or an
// exponent ("5.0", "1e300", "1.8446744073709552e19", "-0.0").
std::string float_text(double value);

}  // namespace qw::records
