#include "lib/arguments.h"

#include "records/json_reader.h"

namespace qw::shell {

namespace {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

template <class T>
qw::Expected<ArgValue, std::string> read_as(const records::JsonValue& value) {
  auto read = records::from_value<T>(value);
  if (!read) return qw::unexpected(std::move(read).error());
  if constexpr (std::is_same_v<T, std::optional<std::string>> || std::is_same_v<T, std::optional<std::uint64_t>>) {
    if (!*read) return ArgValue(std::monostate{});
    return ArgValue(std::move(**read));
  } else {
    return ArgValue(std::move(*read));
  }
}

qw::Expected<ArgValue, std::string> read_value(const records::JsonValue& value, const ArgSpec& spec) {
  switch (spec.kind) {
    case ArgKind::string: return read_as<std::string>(value);
    case ArgKind::string_or_null: return read_as<std::optional<std::string>>(value);
    case ArgKind::u64: return read_as<std::uint64_t>(value);
    case ArgKind::optional_u64: return read_as<std::optional<std::uint64_t>>(value);
    case ArgKind::boolean: return read_as<bool>(value);
    case ArgKind::string_list: return read_as<std::vector<std::string>>(value);
    case ArgKind::record: {
      if (!spec.reader) return qw::unexpected(std::string("no reader for this record"));
      auto record = spec.reader(value);
      if (!record) return qw::unexpected(std::move(record).error());
      return ArgValue(std::move(*record));
    }
  }
  return qw::unexpected(std::string("unknown argument kind"));
}

}  // namespace

qw::Expected<ArgValue, std::string> read_argument(const IpcRequest& request, const ArgSpec& spec) {
  if (request.raw()) {
    return qw::unexpected(invalid_args(spec.key, request.name,
                                       "command " + request.name + " expected a value for key " +
                                           std::string(spec.key) + " but the IPC call used a bytes payload"));
  }
  const records::JsonValue* value = request.json()->find(spec.key);
  const bool may_be_absent = spec.kind == ArgKind::string_or_null || spec.kind == ArgKind::optional_u64;
  if (!value) {
    if (may_be_absent) return ArgValue(std::monostate{});
    return qw::unexpected(invalid_args(
        spec.key, request.name, "command " + request.name + " missing required key " + std::string(spec.key)));
  }
  auto read = read_value(*value, spec);
  if (!read) return qw::unexpected(invalid_args(spec.key, request.name, read.error()));
  return read;
}

}  // namespace qw::shell
