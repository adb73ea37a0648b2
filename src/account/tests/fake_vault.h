#pragma once
// A Vault in memory, holding entry texts the way the credential store does, that can be made to
// fail reading, fail writing, or hang until released: the failures a real Secret Service cannot
// be made to show on demand.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "account/vault.h"
#include "records/stored.h"

namespace qw::account::testing {

class FakeVault final : public Vault {
 public:
  // Switches, changeable at any time from any thread.
  void set_read_fails(bool on) { with_lock([&] { read_fails_ = on; }); }
  void set_write_fails(bool on) { with_lock([&] { write_fails_ = on; }); }
  void set_hang(bool on) {
    std::lock_guard lock(mutex_);
    hang_ = on;
    released_.notify_all();
  }

  // Direct access to the texts, as another program would see them.
  std::optional<std::string> entry(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(name);
    if (found == entries_.end()) return std::nullopt;
    return found->second;
  }
  void put(const std::string& name, const std::string& text) { with_lock([&] { entries_[name] = text; }); }
  std::map<std::string, std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  int reads() const {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }

  VaultResult<std::optional<records::StoredKey>> load_key() override {
    auto text = read(kKeyEntry);
    if (!text) return qw::unexpected(std::move(text).error());
    if (!*text) return std::optional<records::StoredKey>{};
    return stored_key_from_text(**text);
  }
  VaultResult<std::optional<std::string>> load_key_text() override { return read(kKeyEntry); }
  VaultResult<qw::Ok> save_key(const records::StoredKey& key) override {
    return write(kKeyEntry, records::stored_key_to_json(key));
  }
  VaultResult<qw::Ok> delete_key() override { return remove(kKeyEntry); }
  VaultResult<qw::Ok> check_keychain() override {
    if (auto written = write(kCheckEntry, "check"); !written) return written;
    return remove(kCheckEntry);
  }
  VaultResult<std::vector<std::string>> load_pending_revokes() override {
    auto text = read(kPendingRevokeEntry);
    if (!text) return qw::unexpected(std::move(text).error());
    if (!*text) return std::vector<std::string>{};
    return pending_revokes_from_text(**text);
  }
  VaultResult<qw::Ok> save_pending_revokes(const std::vector<std::string>& keys) override {
    if (keys.empty()) return remove(kPendingRevokeEntry);
    return write(kPendingRevokeEntry, pending_revokes_to_text(keys));
  }

 private:
  template <class F>
  void with_lock(F change) {
    std::lock_guard lock(mutex_);
    change();
  }

  void wait_while_hung(std::unique_lock<std::mutex>& lock) {
    released_.wait(lock, [&] { return !hang_; });
  }

  VaultResult<std::optional<std::string>> read(const char* name) {
    std::unique_lock lock(mutex_);
    wait_while_hung(lock);
    ++reads_;
    if (read_fails_) return qw::unexpected(std::string("the keyring cannot be read"));
    auto found = entries_.find(name);
    if (found == entries_.end()) return std::optional<std::string>{};
    return std::optional(found->second);
  }

  VaultResult<qw::Ok> write(const char* name, const std::string& text) {
    std::unique_lock lock(mutex_);
    wait_while_hung(lock);
    ++writes_;
    if (write_fails_) return qw::unexpected(std::string("the keyring refused the write"));
    entries_[name] = text;
    return qw::Ok{};
  }

  VaultResult<qw::Ok> remove(const char* name) {
    std::unique_lock lock(mutex_);
    wait_while_hung(lock);
    ++writes_;
    if (write_fails_) return qw::unexpected(std::string("the keyring refused the write"));
    entries_.erase(name);
    return qw::Ok{};
  }

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::string> entries_;
  bool read_fails_ = false;
  bool write_fails_ = false;
  bool hang_ = false;
  int reads_ = 0;
  int writes_ = 0;
};

}  // namespace qw::account::testing
