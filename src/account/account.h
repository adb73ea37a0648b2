#pragma once
// The account state: the transport to the service, the credential vault, this computer's
// description and the in-memory state of the link (the cached key, the pending device link, the
// keys waiting to be revoked, a guard for key confirmation). Every method blocks; the commands
// run them on the service pool, never on the main thread or the file commands' pool.
//
// Locks, when held together, are taken in this order: pending link, confirmation guard, cached
// key, revoke list. No path takes them the other way round.
//
// What the keyring holds and what the service has revoked agree, in the keyring's own order: a
// key waiting in the revoke list is never revoked while the keyring still holds it (a write or a
// delete meant to replace it may not have landed, or was taken back), and a new key is revoked
// only once the keyring is known not to keep it.
//
// What the sync side relies on: stored_key() for the bearer key (served from memory after the
// first read), transport() to send, and forget_key(key) when the service answers 401.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "account/device_info.h"
#include "account/keychain_jobs.h"
#include "account/transport.h"
#include "account/vault.h"
#include "common/expected.h"
#include "lib/runtime.h"
#include "records/errors.h"
#include "records/results.h"
#include "records/stored.h"

namespace qw::account {

// The device link waiting for the writer's approval.
struct PendingLink {
  std::string device_code;
  std::string page_url;       // the link page with the user code
  std::uint64_t deadline = 0;  // clock seconds; from this second on the code is spent
};

// Opens an address in the default browser; nothing, or the opener's error text.
using OpenInBrowser = std::function<qw::Expected<qw::Ok, std::string>(const std::string& url)>;
// Leaves every editing session this program holds, within its own time limit.
using LeaveSessions = std::function<void()>;
// Runs a task later, on the service pool; nobody waits for it.
using SpawnTask = std::function<void(std::function<void()>)>;

struct AccountOptions {
  std::function<std::uint64_t()> clock = now_unix_seconds;
  std::optional<DeviceInfo> device{};  // device_info() when not given
  std::chrono::milliseconds keychain_limit = kKeychainLimit;
  SpawnTask spawn{};  // a detached thread when not given
};

template <class T>
using AccountResult = qw::Expected<T, records::AccountError>;

class Account {
 public:
  Account(std::shared_ptr<Transport> transport, std::shared_ptr<Vault> vault, std::string base,
          AccountOptions options = {});
  // Waits for the jobs started through spawn(), which may use the state. Then a revoke list that
  // could not be written (or read) when it changed gets one last chance to be written, and the
  // keyring's work asked so far is waited for (within the keychain limit).
  ~Account();
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  // Leaves one editing session on the service; installed by the sync side at setup, empty until
  // then (the exit handler and the account commands leave sessions through it).
  std::function<void(const std::string& draft_id, const std::string& version)> leave_session;

  Transport& transport() const { return *transport_; }
  const std::shared_ptr<Transport>& shared_transport() const { return transport_; }
  const std::string& base() const { return base_; }
  const DeviceInfo& device() const { return device_; }
  // Runs `task` on the service pool; the state outlives it.
  void spawn(std::function<void()> task);

  // Key lifecycle.
  AccountResult<std::optional<records::StoredKey>> stored_key();
  void forget_key(const std::string& api_key);
  void confirm_key();
  AccountResult<std::optional<records::AccountStatus>> status();
  // Ok once the key is in the stored list; otherwise the store's words, and the key waits in
  // memory until the list can be read again.
  VaultResult<qw::Ok> queue_revoke(const std::string& key);
  // Revokes the keys in the list, but for the one the keyring holds, which stays listed.
  void revoke_pending();

  // The device link (device_link.cpp).
  AccountResult<records::ConnectStart> connect_start(const LeaveSessions& leave, const OpenInBrowser& open);
  AccountResult<records::ConnectPoll> connect_poll();
  AccountResult<std::optional<records::AccountStatus>> connect_cancel();
  AccountResult<qw::Ok> open_link(const OpenInBrowser& open);

  // The status command: the status, and a confirmation started (not awaited) for a key not yet
  // confirmed. Then sign-out (status_and_sign_out.cpp).
  AccountResult<std::optional<records::AccountStatus>> account_status();
  AccountResult<qw::Ok> sign_out(const LeaveSessions& leave);

  // The vault, through the keychain worker with its time limit.
  template <class T>
  VaultResult<T> run_keychain_job(std::function<VaultResult<T>(Vault&)> job) {
    return jobs_->run<T>([vault = vault_, job = std::move(job)] { return job(*vault); });
  }

  // For tests: the keys queued but not yet written, and whether a link is pending.
  std::vector<std::string> unsaved_revokes();
  bool has_pending_link();

 private:
  struct NotLoaded {};
  struct NoKey {};
  using KeySlot = std::variant<NotLoaded, NoKey, records::StoredKey>;

  struct RevokeList {
    bool loaded = false;
    std::vector<std::string> keys;     // the list as stored (or to be stored)
    std::vector<std::string> unsaved;  // queued while the stored list could not be read
    bool dirty = false;                // the last write of `keys` failed
  };

  AccountResult<std::optional<records::StoredKey>> stored_key_locked();
  bool pending_revokes_locked(std::string* failure = nullptr);
  VaultResult<qw::Ok> set_pending_revokes_locked();
  bool revoke_now(const std::string& key, bool& reached);
  VaultResult<qw::Ok> queue_revokes(const std::vector<std::string>& keys);
  // Stores a key the service has just issued in place of the stored one (device_link.cpp).
  VaultResult<qw::Ok> save_new_key(const records::StoredKey& fresh);
  // A new key the keyring does not hold: revoked now, or left in the list for later.
  void revoke_unsaved(const std::string& key);
  // Takes a key back out of the revoke list (a sign-out that could not finish).
  void withdraw_revoke(const std::string& key);
  // Starts a link: the service's codes, stored as the pending link unless overtaken.
  AccountResult<records::ConnectStart> start_link(std::uint64_t generation);
  // Opens the pending link's page: whether there was one to open, or the browser error.
  AccountResult<bool> open_link_page(const OpenInBrowser& open);

  std::shared_ptr<Transport> transport_;
  std::shared_ptr<Vault> vault_;
  std::string base_;
  DeviceInfo device_;
  std::function<std::uint64_t()> clock_;
  SpawnTask spawn_;
  std::unique_ptr<KeychainJobs> jobs_;

  std::mutex cached_key_mutex_;
  KeySlot cached_key_ = NotLoaded{};
  std::mutex pending_link_mutex_;
  std::optional<PendingLink> pending_link_;
  std::atomic<std::uint64_t> link_generation_{0};
  std::mutex revoke_list_mutex_;
  RevokeList revoke_list_;
  std::mutex confirm_guard_;
  shell::TaskGroup background_;  // the jobs started through spawn()
  // Whether this state still exists, for the keychain worker, which may outlive it.
  struct Alive {
    std::mutex mutex;
    Account* account = nullptr;
  };
  std::shared_ptr<Alive> alive_;
};

// The key prefix every API key of the service begins with.
inline constexpr const char* kKeyPrefix = "qwk_";

}  // namespace qw::account
