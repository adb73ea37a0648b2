#pragma once
// Reading a command's named arguments from its JSON object, with the channel's exact failure texts.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/expected.h"
#include "lib/channel.h"
#include "records/json_value.h"

namespace qw::shell {

enum class ArgKind {
  string,          // required string
  string_or_null,  // absent when missing or null
  optional_u64,    // absent when missing or null
  u64,             // required whole number
  boolean,         // required
  string_list,     // required array of strings
  record,          // required, read by the row's record reader
};

// Reads a record argument; the error is the reader's mismatch text.
using RecordReader = std::function<qw::Expected<std::any, std::string>(const records::JsonValue&)>;

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  RecordReader reader = {};
};

using ArgValue = std::variant<std::monostate, std::string, std::uint64_t, bool, std::vector<std::string>, std::any>;

class Arguments {
 public:
  void set(std::string_view key, ArgValue value) { values_[std::string(key)] = std::move(value); }
  const std::string& string(std::string_view key) const { return std::get<std::string>(at(key)); }
  std::optional<std::string> optional_string(std::string_view key) const;
  std::optional<std::uint64_t> optional_u64(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const { return std::get<std::uint64_t>(at(key)); }
  bool boolean(std::string_view key) const { return std::get<bool>(at(key)); }
  const std::vector<std::string>& strings(std::string_view key) const {
    return std::get<std::vector<std::string>>(at(key));
  }
  template <class T>
  const T& record(std::string_view key) const {
    return std::any_cast<const T&>(std::get<std::any>(at(key)));
  }

 private:
  const ArgValue& at(std::string_view key) const;
  std::map<std::string, ArgValue, std::less<>> values_;
};

// One argument of `command`; the error is the whole channel text "invalid args `key` for command ...".
qw::Expected<ArgValue, std::string> read_argument(const IpcRequest& request, const ArgSpec& spec);

}  // namespace qw::shell
