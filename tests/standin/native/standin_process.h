#pragma once
// The stand-in service run as a process of its own for native tests, and its control API.
//
//   qw::testing::Standin standin;            // starts it on a free loopback port
//   standin.control("POST", "/faults", R"({"route":"me","kind":"throttle","retryAfter":"120"})");
//   ControlJson log = standin.log();         // the service requests so far
//
// It ends with the object, and on its own should the test process die.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_value.h"

namespace qw::testing {

// A control answer, looked into the way tests do: answer["headers"]["authorization"], log[0],
// `for (const auto& entry : log)`, entry["route"] == "me". A missing member or element reads as null.
class ControlJson {
 public:
  ControlJson() : ControlJson(records::JsonValue()) {}
  explicit ControlJson(records::JsonValue value);

  ControlJson operator[](std::string_view key) const;
  ControlJson operator[](std::size_t index) const;
  bool contains(std::string_view key) const { return at_->find(key) != nullptr; }
  bool is_null() const { return at_->is_null(); }
  // Iterates the elements of an array, or the values of an object's members; nothing otherwise.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  class Iterator {
   public:
    Iterator(const ControlJson* parent, std::size_t index) : parent_(parent), index_(index) {}
    ControlJson operator*() const { return parent_->item(index_); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return index_ != other.index_; }

   private:
    const ControlJson* parent_;
    std::size_t index_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

  std::string text() const;  // a string's text; "" for anything else
  bool flag() const;         // true only for true
  std::string dump() const;  // compact JSON text

  friend bool operator==(const ControlJson& json, std::string_view text) {
    const std::string* own = json.at_->as_string();
    return own != nullptr && *own == text;
  }
  friend void PrintTo(const ControlJson& json, std::ostream* out) { *out << json.dump(); }

 private:
  ControlJson(std::shared_ptr<const records::JsonValue> root, const records::JsonValue* at)
      : root_(std::move(root)), at_(at) {}
  ControlJson item(std::size_t index) const;
  std::shared_ptr<const records::JsonValue> root_;
  const records::JsonValue* at_;
};

// PEM files of the certificate (chain) and key a TLS stand-in serves.
struct TlsFiles {
  std::string cert;
  std::string key;
};

class Standin {
 public:
  // `tls`: HTTPS with a fresh self-signed certificate.
  explicit Standin(bool tls = false);
  // HTTPS with the given certificate.
  explicit Standin(const TlsFiles& tls);
  ~Standin();
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // "http://127.0.0.1:PORT" (or https).
  const std::string& url() const { return url_; }

  // One control call with a JSON body; answers the parsed body (null for none). Fails the test on
  // an error status unless `must_succeed` is false.
  ControlJson control(const std::string& method, const std::string& path, const std::string& body = "",
                         bool must_succeed = true);

  // Shorthands.
  void reset() { control("POST", "/reset"); }
  void fault(const std::string& spec) { control("POST", "/faults", spec); }
  void clear_faults() { control("DELETE", "/faults"); }
  void release() { control("POST", "/release"); }
  ControlJson log() { return control("GET", "/log"); }
  void clear_log() { control("DELETE", "/log"); }
  ControlJson keys() { return control("GET", "/keys"); }
  ControlJson settle_link(const std::string& action) {
    return control("POST", "/link", R"({"action":")" + action + "\"}");
  }
  std::string issue_key() { return control("POST", "/keys", "{}")["key"].text(); }

 private:
  void start(std::vector<std::string> options);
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
