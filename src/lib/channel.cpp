/*
 * Helpers for the command channel: reading a body as a JSON value or as raw bytes, chosen by its
 * content type; JSON text for strings; and the responder's fallback rejection.
 */
#include "lib/channel.h"

#include <cctype>

#include "records/json_writer.h"

namespace qw::shell {

std::string IpcRequest::header(std::string_view name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void Responder::answer_if_unanswered() {
  // answer() ignores every call after the first, so this rejects only when nothing answered
  // before.
  answer(false, json_string("The command ended without an answer."));
}

std::string json_string(std::string_view text) {
  return records::text_to_json(text);
}

std::string body_too_large_error() {
  // 6 × 16 MiB + 1 MiB shifted right by 20 gives 97, so the sentence names 97 MiB.
  return "The request's body is larger than the " + std::to_string(kMaxBodyBytes >> 20) +
         " MiB the command channel takes.";
}

bool is_json_media_type(std::string_view content_type) {
  // Example: " Application/JSON ; charset=utf-8" is cut at the semicolon, trimmed to
  // "Application/JSON", then matched without regard to case.
  std::string_view media = content_type.substr(0, content_type.find(';'));
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!media.empty() && blank(media.front())) media.remove_prefix(1);
  while (!media.empty() && blank(media.back())) media.remove_suffix(1);
  constexpr std::string_view json = "application/json";
  if (media.size() != json.size()) return false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(media[i])) != json[i]) return false;
  }
  return true;
}

qw::Expected<Payload, std::string> read_payload(std::string_view content_type, std::string body) {
  if (!is_json_media_type(content_type)) return Payload(RawBody{std::move(body)});
  if (body.empty()) return Payload(records::JsonValue(records::JsonObject{}));
  auto parsed = records::parse_json(body, records::RepeatedKeys::later_wins, records::LoneSurrogates::replace);
  if (!parsed) return qw::unexpected(std::string("The request's body is not JSON."));
  return Payload(std::move(*parsed));
}

}  // namespace qw::shell
