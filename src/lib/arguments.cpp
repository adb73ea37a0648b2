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
  const records::JsonValue* value = request.json()->find(key);
  if (value == nullptr && !may_be_absent) {
    return qw::unexpected(invalid_args(key, request.name, "command " + request.name + " missing required key " + k));
  }
  return value;
}

}  // namespace qw::shell
