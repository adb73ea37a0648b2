#include "lib/arguments.h"

namespace qw::shell {

const ArgValue& Arguments::at(std::string_view key) const {
  static const ArgValue absent;
  auto it = values_.find(key);
  return it == values_.end() ? absent : it->second;
}

std::optional<std::string> Arguments::optional_string(std::string_view key) const {
  if (auto* s = std::get_if<std::string>(&at(key))) return *s;
  return std::nullopt;
}

std::optional<std::uint64_t> Arguments::optional_u64(std::string_view key) const {
  if (auto* n = std::get_if<std::uint64_t>(&at(key))) return *n;
  return std::nullopt;
}

namespace {

std::string unexpected_text(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_integer: return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: {
      std::string text = value.dump();
      if (auto plus = text.find("e+"); plus != std::string::npos) text.erase(plus + 1, 1);
      return "floating point `" + text + "`";
    }
    case nlohmann::json::value_t::string: return "string " + json_string(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

qw::Expected<ArgValue, std::string> read_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return ArgValue(value.get<std::uint64_t>());
  if (value.is_number_integer()) return qw::unexpected("invalid value: integer `" + value.dump() + "`, expected u64");
  return qw::unexpected(type_mismatch(value, "u64"));
}

qw::Expected<ArgValue, std::string> read_value(const nlohmann::json& value, const ArgSpec& spec) {
  const bool may_be_absent = spec.kind == ArgKind::string_or_null || spec.kind == ArgKind::optional_u64;
  if (value.is_null() && may_be_absent) return ArgValue(std::monostate{});
  switch (spec.kind) {
    case ArgKind::string:
    case ArgKind::string_or_null:
      if (value.is_string()) return ArgValue(value.get<std::string>());
      return qw::unexpected(type_mismatch(value, "a string"));
    case ArgKind::u64:
    case ArgKind::optional_u64: return read_u64(value);
    case ArgKind::boolean:
      if (value.is_boolean()) return ArgValue(value.get<bool>());
      return qw::unexpected(type_mismatch(value, "a boolean"));
    case ArgKind::string_list: {
      if (!value.is_array()) return qw::unexpected(type_mismatch(value, "a sequence"));
      std::vector<std::string> list;
      for (const auto& item : value) {
        if (!item.is_string()) return qw::unexpected(type_mismatch(item, "a string"));
        list.push_back(item.get<std::string>());
      }
      return ArgValue(std::move(list));
    }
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

std::string type_mismatch(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + unexpected_text(value) + ", expected " + std::string(expected);
}

qw::Expected<ArgValue, std::string> read_argument(const IpcRequest& request, const ArgSpec& spec) {
  if (request.raw()) {
    return qw::unexpected(invalid_args(spec.key, request.name,
                                       "command " + request.name + " expected a value for key " +
                                           std::string(spec.key) + " but the IPC call used a bytes payload"));
  }
  const nlohmann::json& body = *request.json();
  const nlohmann::json* value = nullptr;
  if (body.is_object()) {
    if (auto it = body.find(std::string(spec.key)); it != body.end()) value = &*it;
  }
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
