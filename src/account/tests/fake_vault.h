#pragma once
// A Vault in memory, holding entry texts the way the credential store does, that can be made to
// fail reading, fail writing, refuse writes of one entry, hang until released, or hold a write it
// has accepted before it lands: the failures a real Secret Service cannot be made to show on
// demand.

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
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
  // Writes and deletes of this entry fail (none: every entry is written).
  void set_refused_entry(std::optional<std::string> name) { with_lock([&] { refused_ = std::move(name); }); }
  // Runs as each write or delete that will succeed is about to land, outside the vault's lock: a
  // test holds it there to make the keyring answer late.
  void set_before_landing(std::function<void(const std::string& name)> hook) {
    with_lock([&] { before_landing_ = std::move(hook); });
  }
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
    if (auto refused = accept(lock, name); !refused) return refused;
    entries_[name] = text;
    return qw::Ok{};
  }

  VaultResult<qw::Ok> remove(const char* name) {
    std::unique_lock lock(mutex_);
    if (auto refused = accept(lock, name); !refused) return refused;
    entries_.erase(name);
    return qw::Ok{};
  }

  // A write's checks, then the hook (the lock let go meanwhile); answers with the lock held.
  VaultResult<qw::Ok> accept(std::unique_lock<std::mutex>& lock, const std::string& name) {
    wait_while_hung(lock);
    ++writes_;
    if (write_fails_ || refused_ == name) return qw::unexpected(std::string("the keyring refused the write"));
    if (auto hook = before_landing_) {
      lock.unlock();
      hook(name);
      lock.lock();
    }
    return qw::Ok{};
  }

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::string> entries_;
  bool read_fails_ = false;
  bool write_fails_ = false;
  bool hang_ = false;
  std::optional<std::string> refused_;
  std::function<void(const std::string&)> before_landing_;
  int reads_ = 0;
  int writes_ = 0;
};

// The next write or delete of one entry, held after the vault accepted it until the test lets it
// land: a keyring that answers late.
class HeldWrite {
 public:
  HeldWrite(FakeVault& vault, std::string entry) : vault_(vault), state_(std::make_shared<State>()) {
    vault.set_before_landing([state = state_, entry = std::move(entry)](const std::string& name) {
      std::unique_lock lock(state->mutex);
      if (name != entry || state->reached) return;
      state->reached = true;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->landing; });
    });
  }
  ~HeldWrite() {
    land();
    vault_.set_before_landing({});
  }
  HeldWrite(const HeldWrite&) = delete;
  HeldWrite& operator=(const HeldWrite&) = delete;

  bool reached() const {
    std::lock_guard lock(state_->mutex);
    return state_->reached;
  }
  void land() {
    std::lock_guard lock(state_->mutex);
    state_->landing = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool landing = false;
  };
  FakeVault& vault_;
  std::shared_ptr<State> state_;
};

}  // namespace qw::account::testing
