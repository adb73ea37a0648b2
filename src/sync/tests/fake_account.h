#pragma once
// An account whose key and answers a test sets, remembering every request it was asked to send.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/json_writer.h"
#include "sync/service_account.h"

namespace qw::sync::testing {

struct SentRequest {
  Method method;
  std::string path;
  std::optional<std::string> body;  // compact JSON
  std::string key;
};

inline TransportResponse answer(std::uint16_t status, std::string_view body_json = "",
                                std::optional<std::string> min_client = std::nullopt,
                                std::optional<std::uint64_t> retry_after = std::nullopt) {
  TransportResponse response;
  response.http_status = status;
  response.min_client = std::move(min_client);
  response.retry_after = retry_after;
  if (auto parsed = records::parse_json(body_json)) response.body = std::move(*parsed);
  return response;
}

class FakeAccount final : public ServiceAccount {
 public:
  std::optional<std::string> key = std::string("key-1");
  bool keychain_fails = false;
  // Answers in order; an empty optional is a request that got no answer. When none are left,
  // every request is answered 200 with an empty object.
  std::deque<std::optional<TransportResponse>> answers;

  qw::Expected<std::optional<std::string>, std::string> stored_key() override {
    std::lock_guard guard(mutex_);
    if (keychain_fails) return qw::unexpected(std::string("locked"));
    return key;
  }
  void forget_key(const std::string& api_key) override {
    std::lock_guard guard(mutex_);
    forgotten.push_back(api_key);
    if (key == api_key) key.reset();
  }
  qw::Expected<TransportResponse, std::string> send(Method method, const std::string& path,
                                                    const records::JsonValue* body,
                                                    const std::string& api_key) override {
    std::lock_guard guard(mutex_);
    sent.push_back(SentRequest{method, path, body ? std::optional(records::to_json(*body)) : std::nullopt, api_key});
    if (answers.empty()) return answer(200, "{}");
    auto next = std::move(answers.front());
    answers.pop_front();
    if (!next) return qw::unexpected(std::string("connection refused"));
    return std::move(*next);
  }

  std::vector<SentRequest> sent;
  std::vector<std::string> forgotten;

 private:
  std::mutex mutex_;
};

}  // namespace qw::sync::testing
