#pragma once
// One request of the page over the command channel, and the responder that answers it exactly once.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/expected.h"
#include "lib/permissions.h"
#include "records/json_value.h"

namespace qw::shell {

// Raw bytes sent as the body, with a content type other than JSON.
struct RawBody {
  std::string bytes;
};

using Payload = std::variant<records::JsonValue, RawBody>;

struct IpcRequest {
  std::string name;  // "save_file", "plugin:window|set_title"
  Payload payload = records::JsonValue(records::JsonObject{});
  std::map<std::string, std::string, std::less<>> headers{};  // names in lower case
  RequestSource source{};

  const records::JsonValue* json() const { return std::get_if<records::JsonValue>(&payload); }
  const RawBody* raw() const { return std::get_if<RawBody>(&payload); }
  std::string header(std::string_view name) const;
};

// JSON text of a string, safe for any bytes (invalid UTF-8 is replaced).
std::string json_string(std::string_view text);

// The largest body the channel takes: the largest script the file commands accept (16 MiB),
// JSON-escaped at six bytes a byte at worst ("\u0001"), and room for the other arguments.
inline constexpr std::size_t kMaxBodyBytes = 6 * (std::size_t{16} << 20) + (std::size_t{1} << 20);
// The refusal of a larger body, sent before the rest of it is read.
std::string body_too_large_error();

// Whether a Content-Type names JSON: the media type compared without regard to case, parameters
// ("; charset=utf-8") and the white space around them ignored.
bool is_json_media_type(std::string_view content_type);

// What a body becomes: the parsed value for a JSON media type (an empty body reads as {}; a
// lone UTF-16 surrogate escape, which the page's strings may hold, reads as U+FFFD), raw bytes
// for any other type. Fails with the channel's sentence when a JSON body does not parse.
qw::Expected<Payload, std::string> read_payload(std::string_view content_type, std::string body);

// Answers one request once: the first answer wins, later ones are dropped. A responder that is
// dropped unanswered rejects with a sentence, so the page's call never hangs.
class Responder {
 public:
  virtual ~Responder() = default;
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void resolve(std::string json_text) { answer(true, std::move(json_text)); }
  void reject(std::string json_text) { answer(false, std::move(json_text)); }
  void reject_text(std::string_view sentence) { reject(json_string(sentence)); }
  bool answered() const { return answered_.load(); }

 protected:
  // Called at most once, on whatever thread answered.
  virtual void deliver(bool ok, std::string json_text) = 0;
  void answer_if_unanswered();

 private:
  void answer(bool ok, std::string json_text) {
    if (answered_.exchange(true)) return;
    deliver(ok, std::move(json_text));
  }
  std::atomic<bool> answered_{false};
};

using ResponderPtr = std::shared_ptr<Responder>;

}  // namespace qw::shell
