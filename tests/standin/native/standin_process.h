#pragma once
// The stand-in service run as a process of its own for native tests, and its control API.
//
//   qw::testing::Standin standin;            // starts it on a free loopback port
//   standin.control("POST", "/faults", R"({"route":"me","kind":"throttle","retryAfter":"120"})");
//   nlohmann::json log = standin.log();      // the service requests so far
//
// It ends with the object, and on its own should the test process die.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace qw::testing {

class Standin {
 public:
  // `tls`: HTTPS with a fresh self-signed certificate.
  explicit Standin(bool tls = false);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // "http://127.0.0.1:PORT" (or https).
  const std::string& url() const { return url_; }

  // One control call; answers the parsed body (null for none). Fails the test on an error status
  // unless `must_succeed` is false.
  nlohmann::json control(const std::string& method, const std::string& path, const std::string& body = "",
                         bool must_succeed = true);

  // Shorthands.
  void reset() { control("POST", "/reset"); }
  void fault(const nlohmann::json& spec) { control("POST", "/faults", spec.dump()); }
  void clear_faults() { control("DELETE", "/faults"); }
  void release() { control("POST", "/release"); }
  nlohmann::json log() { return control("GET", "/log"); }
  void clear_log() { control("DELETE", "/log"); }
  nlohmann::json keys() { return control("GET", "/keys"); }
  nlohmann::json settle_link(const std::string& action) {
    return control("POST", "/link", nlohmann::json{{"action", action}}.dump());
  }
  std::string issue_key() { return control("POST", "/keys", "{}")["key"]; }

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  std::string url_;
};

// A test suite sharing one stand-in process, reset before each test.
class StandinSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = std::make_unique<Standin>(); }
  static void TearDownTestSuite() { standin_.reset(); }
  void SetUp() override { standin_->reset(); }
  static Standin& standin() { return *standin_; }

 private:
  static inline std::unique_ptr<Standin> standin_;
};

}  // namespace qw::testing
