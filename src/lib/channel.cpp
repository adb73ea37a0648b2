#include "lib/channel.h"

namespace qw::shell {

std::string IpcRequest::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void Responder::answer_if_unanswered() {
  answer(false, json_string("The command ended without an answer."));
}

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qw::shell
