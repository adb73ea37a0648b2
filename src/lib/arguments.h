#pragma once
// Reading one named argument of a request from its JSON object, with the channel's exact failure
// texts. Command rows read whole argument records with it (lib/command.h).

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

// One argument of `command`; the error is the whole channel text "invalid args `key` for command ...".
qw::Expected<ArgValue, std::string> read_argument(const IpcRequest& request, const ArgSpec& spec);

}  // namespace qw::shell
