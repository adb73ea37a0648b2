#pragma once
// Reading the built-in tables (configuration, page permissions) with the record reader: members
// that must be there and members with a default, keeping the first failure.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "records/json_reader.h"
#include "records/json_value.h"

namespace qw::shell {

class JsonFields {
 public:
  template <class T>
  void need(const records::JsonValue& object, std::string_view key, T& out) {
    read(object, key, out, true);
  }
  // Leaves `out` as it is when the member is missing.
  template <class T>
  void may(const records::JsonValue& object, std::string_view key, T& out) {
    read(object, key, out, false);
  }
  void fail(std::string error) {
    if (error_.empty()) error_ = std::move(error);
  }

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  template <class T>
  void read(const records::JsonValue& object, std::string_view key, T& out, bool required) {
    if (failed()) return;
    records::read_member(object, key, out, error_, required);
  }
  void read(const records::JsonValue& object, std::string_view key, int& out, bool required) {
    std::uint32_t value = static_cast<std::uint32_t>(out);
    if (failed() || !records::read_member(object, key, value, error_, required)) return;
    if (value > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
      fail(std::string(key) + ": too large");
      return;
    }
    out = static_cast<int>(value);
  }

  std::string error_;
};

}  // namespace qw::shell
