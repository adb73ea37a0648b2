#include "lib/channel.h"

#include "records/json_writer.h"

namespace qw::shell {

std::string IpcRequest::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void Responder::answer_if_unanswered() {
  answer(false, json_string("The command ended without an answer."));
}

std::string json_string(std::string_view text) {
  return records::text_to_json(text);
}

}  // namespace qw::shell
