#pragma once
// One request of the page over the command channel, and the responder that answers it exactly once.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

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
  std::map<std::string, std::string, std::less<>> headers;  // names in lower case
  RequestSource source;

  const records::JsonValue* json() const { return std::get_if<records::JsonValue>(&payload); }
  const RawBody* raw() const { return std::get_if<RawBody>(&payload); }
  std::string header(std::string_view name) const;
};

// JSON text of a string, safe for any bytes (invalid UTF-8 is replaced).
std::string json_string(std::string_view text);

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
