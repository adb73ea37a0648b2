#pragma once
// Reading a command's argument record from its request, field by field in order, with the
// channel's exact failure texts. A field's JSON kind follows its C++ type through the record
// reader's `read_json` overloads (records/json_reader.h, and each record's own beside it): a type
// with no overload does not compile. A std::optional field may be missing or null (then empty);
// every other field is required. Fields are read in order; the first failure is the answer.

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "common/expected.h"
#include "lib/channel.h"
#include "records/json_reader.h"
#include "records/json_value.h"

namespace qw::shell {

namespace detail {
using records::read_json;

template <class T>
concept ReadableArgument = requires(const records::JsonValue& value, T& out, std::string& error) {
  { read_json(value, out, error) } -> std::same_as<bool>;
};

template <class T>
inline constexpr bool may_be_absent = false;
template <class T>
inline constexpr bool may_be_absent<std::optional<T>> = true;
}  // namespace detail

template <class Record, class T>
struct Field {
  std::string_view key;
  T Record::*member;
};

template <class Record, class T>
constexpr Field<Record, T> field(std::string_view key, T Record::*member) {
  static_assert(detail::ReadableArgument<T>,
                "no read_json overload reads this argument type: add one beside the type (records/)");
  return Field<Record, T>{key, member};
}

// A command without arguments: whatever the request carries is ignored.
struct NoArgs {
  static std::tuple<> fields() { return {}; }
};

// The request's value for `key`: null when it may be absent and is; the error is the whole channel
// text "invalid args `key` for command ...".
qw::Expected<const records::JsonValue*, std::string> argument_value(const IpcRequest& request, std::string_view key,
                                                                   bool may_be_absent);
// "invalid args `key` for command `name`: reason"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

namespace detail {

template <class Record, class T>
bool read_field(const IpcRequest& request, Record& record, const Field<Record, T>& f, std::string& error) {
  auto value = argument_value(request, f.key, may_be_absent<T>);
  if (!value) {
    error = std::move(value).error();
    return false;
  }
  T& out = record.*(f.member);
  if (*value == nullptr) {
    out = T{};
    return true;
  }
  std::string reason;
  if (read_json(**value, out, reason)) return true;
  error = invalid_args(f.key, request.name, reason);
  return false;
}

}  // namespace detail

// Reads the record's fields from the request in order. A record that is not JSON (raw bytes and
// headers) reads itself instead, with `static Args from_request(const IpcRequest&)`.
template <class Args>
qw::Expected<Args, std::string> read_args(const IpcRequest& request) {
  if constexpr (requires { Args::from_request(request); }) {
    return Args::from_request(request);
  } else {
    Args args{};
    std::string error;
    const bool read = std::apply(
        [&](const auto&... fields) { return (detail::read_field(request, args, fields, error) && ...); },
        Args::fields());
    if (!read) return qw::unexpected(std::move(error));
    return args;
  }
}

}  // namespace qw::shell
