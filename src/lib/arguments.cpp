#include "lib/arguments.h"

namespace qw::shell {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

qw::Expected<const records::JsonValue*, std::string> argument_value(const IpcRequest& request, std::string_view key,
                                                                   bool may_be_absent) {
  const std::string k(key);
  if (request.raw()) {
    return qw::unexpected(invalid_args(key, request.name,
                                       "command " + request.name + " expected a value for key " + k +
                                           " but the IPC call used a bytes payload"));
  }
  // Arguments come as the members of one object: a payload of another kind holds none, and taking
  // it for an empty one would run a command whose arguments may all be absent (set_last_script
  // forgot the last script for a body of "5").
  const records::JsonValue& payload = *request.json();
  if (payload.as_object() == nullptr) {
    return qw::unexpected(invalid_args(key, request.name, records::invalid_type_message(payload, "a map of arguments")));
  }
  const records::JsonValue* value = payload.find(key);
  if (value == nullptr && !may_be_absent) {
    return qw::unexpected(invalid_args(key, request.name, "command " + request.name + " missing required key " + k));
  }
  return value;
}

}  // namespace qw::shell
