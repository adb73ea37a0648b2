#pragma once
// The record reader and writer, driven by each record's table of fields (inside this module only).
//
// A record's Shape names it and lists its fields in table order. Reading accepts the keyed form
// (an object: unknown keys skipped, a listed key twice "duplicate field `k`", the first required
// key not seen "missing field `k`") and the positional form (an array of the fields in order;
// trailing defaulted fields may be left off). Writing writes every field, in order.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/json_reader.h"
#include "records/json_value.h"
#include "records/json_writer.h"

namespace qw::records {

enum class FieldRule {
  required,   // must be present
  optional,   // absent or null gives empty
  defaulted,  // absent gives the member's default, also at the end of the positional form
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class R, class T>
struct Field {
  std::string_view key;       // as written
  std::string_view read_key;  // as read (differs only for the service's snake_case records)
  T R::*member;
  FieldRule rule;
};

template <class R, class T>
constexpr Field<R, T> field(std::string_view key, T R::*member) {
  return {key, key, member, is_optional_v<T> ? FieldRule::optional : FieldRule::required};
}

template <class R, class T>
constexpr Field<R, T> defaulted_field(std::string_view key, T R::*member) {
  return {key, key, member, FieldRule::defaulted};
}

// A field read under the service's key and written under the page's key.
template <class R, class T>
constexpr Field<R, T> service_field(std::string_view service_key, std::string_view page_key, T R::*member) {
  return {page_key, service_key, member, is_optional_v<T> ? FieldRule::optional : FieldRule::required};
}

// Specialised for each record: `static constexpr std::string_view name` and
// `static constexpr std::tuple<Field...> fields`.
template <class R>
struct Shape {};

template <class R>
concept Shaped = requires {
  Shape<R>::name;
  Shape<R>::fields;
};

template <Shaped R>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Shape<R>::fields)>>;

// Calls visit(index, field) for each field in table order while it answers true.
template <Shaped R, class Visit>
bool visit_fields(Visit&& visit) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (visit(I, std::get<I>(Shape<R>::fields)) && ...);
  }(std::make_index_sequence<field_count<R>>{});
}

template <Shaped R>
std::string struct_expecting() {
  return "struct " + std::string(Shape<R>::name);
}

template <Shaped R>
bool read_keyed(const JsonObject& members, R& record, std::string& error) {
  std::array<bool, field_count<R>> seen{};
  for (const JsonMember& member : members) {
    const bool ok = visit_fields<R>([&](std::size_t index, const auto& f) {
      if (member.key != f.read_key) return true;
      if (seen[index]) {
        error = "duplicate field `" + member.key + "`";
        return false;
      }
      seen[index] = true;
      return read_json(member.value, record.*(f.member), error);
    });
    if (!ok) return false;
  }
  return visit_fields<R>([&](std::size_t index, const auto& f) {
    if (seen[index] || f.rule != FieldRule::required) return true;
    error = "missing field `" + std::string(f.read_key) + "`";
    return false;
  });
}

template <Shaped R>
bool read_positional(const JsonArray& elements, R& record, std::string& error) {
  constexpr std::size_t count = field_count<R>;
  const bool ok = visit_fields<R>([&](std::size_t index, const auto& f) {
    if (index < elements.size()) return read_json(elements[index], record.*(f.member), error);
    if (f.rule == FieldRule::defaulted) return true;
    error = "invalid length " + std::to_string(elements.size()) + ", expected " + struct_expecting<R>() +
            " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
    return false;
  });
  if (!ok) return false;
  if (elements.size() > count) {
    error = "invalid length " + std::to_string(elements.size()) + ", expected fewer elements in array";
    return false;
  }
  return true;
}

template <Shaped R>
bool read_json(const JsonValue& value, R& out, std::string& error) {
  R record{};
  if (const JsonObject* members = value.as_object()) {
    if (!read_keyed(*members, record, error)) return false;
  } else if (const JsonArray* elements = value.as_array()) {
    if (!read_positional(*elements, record, error)) return false;
  } else {
    error = invalid_type_message(value, struct_expecting<R>());
    return false;
  }
  out = std::move(record);
  return true;
}

// Writes the record's members, every one in table order, into the object being written.
template <Shaped R>
void write_members(JsonWriter& w, const R& record) {
  visit_fields<R>([&](std::size_t, const auto& f) {
    w.key(f.key);
    write_json(w, record.*(f.member));
    return true;
  });
}

template <Shaped R>
void write_record(JsonWriter& w, const R& record) {
  w.begin_object();
  write_members(w, record);
  w.end_object();
}

// One form of a tagged record: the tag first, then the form's own members.
template <Shaped R>
void write_tagged(JsonWriter& w, std::string_view tag_key, std::string_view tag, const R& form) {
  w.begin_object();
  w.key(tag_key);
  w.string(tag);
  write_members(w, form);
  w.end_object();
}

// Reads a whole document: exactly one JSON value, keyed records seeing every repeated key.
template <class T>
Expected<T, std::string> read_document(std::string_view bytes) {
  auto parsed = parse_json(bytes, RepeatedKeys::keep_all);
  if (!parsed) return unexpected(std::move(parsed).error());
  return from_value<T>(*parsed);
}

}  // namespace qw::records
