/*
 * Keeps the account's credential state between the keyring and the service. The stored key is read
 * once through the keychain worker and then cached as NotLoaded, NoKey or a key. Keys to be
 * revoked live in a list that is read lazily and merged with keys queued while it was unreadable.
 * That list is written back after changes to it. revoke_pending sends each listed key to the
 * revoke endpoint except the one the keyring holds. The destructor clears the worker's back
 * pointer in alive_, waits for spawned jobs, tries one last write of the list, then drains the
 * keyring queue.
 */
#include "account/account.h"

#include <algorithm>
#include <thread>

#include "account/account_errors.h"
#include "log/log.h"

namespace qw::account {
namespace {

constexpr const char* kTarget = "quorvallen_writer_lib::account";

// Keeps both lists free of duplicates: queuing the same key twice leaves a single entry.
void add_once(std::vector<std::string>& list, const std::string& key) {
  if (std::find(list.begin(), list.end(), key) == list.end()) list.push_back(key);
}

}  // namespace

Account::Account(std::shared_ptr<Transport> transport, std::shared_ptr<Vault> vault, std::string base,
                 AccountOptions options)
    : transport_(std::move(transport)),
      vault_(std::move(vault)),
      base_(std::move(base)),
      device_(options.device ? *options.device : device_info()),
      clock_(std::move(options.clock)),
      spawn_(std::move(options.spawn)),
      jobs_(std::make_unique<KeychainJobs>(options.keychain_limit)),
      alive_(std::make_shared<Alive>()) {
  // The keychain worker's completion callback reaches this state only through alive_, so that
  // pointer must be set before any keyring write is started.
  alive_->account = this;
}

Account::~Account() {
  {
    // Cleared first, under the mutex the callback holds while it spawns, so a later callback
    // spawns nothing and one already inside has registered its job before background_.wait().
    std::lock_guard lock(alive_->mutex);
    alive_->account = nullptr;
  }
  background_.wait();
  {
    std::lock_guard lock(revoke_list_mutex_);
    // Keys queued in memory, or a failed last write, get one more attempt; the write is skipped
    // when the stored list still cannot be read.
    if ((!revoke_list_.unsaved.empty() || revoke_list_.dirty) && pending_revokes_locked()) set_pending_revokes_locked();
  }
  // What the keyring was asked to do is done (within the limit) before the state ends, so that a
  // state made next finds the keyring as a next start of the program would.
  (void)jobs_->run<qw::Ok>([] { return VaultResult<qw::Ok>(qw::Ok{}); });
}

void Account::spawn(std::function<void()> task) {
  // Wrapping registers the task with background_, so the destructor waits for it even on a
  // detached thread.
  auto job = background_.wrap(std::move(task));
  if (spawn_) {
    spawn_(std::move(job));
  } else {
    std::thread(std::move(job)).detach();
  }
}

AccountResult<std::optional<records::StoredKey>> Account::stored_key() {
  std::lock_guard lock(cached_key_mutex_);
  return stored_key_locked();
}

AccountResult<std::optional<records::StoredKey>> Account::stored_key_locked() {
  // Only NotLoaded reaches the keyring; a failed read leaves the slot NotLoaded, so the next call
  // tries again.
  if (std::holds_alternative<NoKey>(cached_key_)) return std::optional<records::StoredKey>{};
  if (const auto* key = std::get_if<records::StoredKey>(&cached_key_)) return std::optional(*key);
  auto loaded = run_keychain_job<std::optional<records::StoredKey>>([](Vault& v) { return v.load_key(); });
  if (!loaded) return qw::unexpected(keychain_error(std::move(loaded).error()));
  if (*loaded) {
    cached_key_ = **loaded;
  } else {
    cached_key_ = NoKey{};
  }
  return std::move(*loaded);
}

void Account::forget_key(const std::string& api_key) {
  std::lock_guard lock(cached_key_mutex_);
  const auto* key = std::get_if<records::StoredKey>(&cached_key_);
  // Only the key still cached is forgotten: a 401 for an older key that has since been replaced
  // changes nothing.
  if (key == nullptr || key->api_key != api_key) return;
  // The cache says no key even when the keyring delete below fails, so later callers stop getting
  // the rejected key.
  cached_key_ = NoKey{};
  if (!run_keychain_job<qw::Ok>([](Vault& v) { return v.delete_key(); })) {
    qw::log::warn(kTarget, "could not remove a key Quorvallen no longer accepts");
  }
}

void Account::confirm_key() {
  // The try-lock folds concurrent confirmations into one: a second caller returns at once instead
  // of waiting on the request.
  std::unique_lock guard(confirm_guard_, std::try_to_lock);
  if (!guard.owns_lock()) return;
  auto key = stored_key();
  if (!key || !*key || (*key)->confirmed) return;
  const std::string api_key = (*key)->api_key;
  auto answer = transport_->get("/me", api_key);
  if (!answer) return;
  // 401 means the service rejects the key; any other non-200 status, or no answer, leaves it
  // unconfirmed for a later try.
  if (answer->http_status == 401) {
    forget_key(api_key);
    return;
  }
  if (answer->http_status != 200) return;
  std::lock_guard lock(cached_key_mutex_);
  auto* cached = std::get_if<records::StoredKey>(&cached_key_);
  // The cache lock was free during the request; if another key was cached meanwhile, the answer
  // concerns a key no longer held and is dropped.
  if (cached == nullptr || cached->api_key != api_key) return;
  cached->confirmed = true;
  const records::StoredKey copy = *cached;
  if (!run_keychain_job<qw::Ok>([copy](Vault& v) { return v.save_key(copy); })) {
    qw::log::warn(kTarget, "could not note that the key was confirmed");
  }
}

AccountResult<std::optional<records::AccountStatus>> Account::status() {
  auto key = stored_key();
  if (!key) return qw::unexpected(std::move(key).error());
  if (!*key) return std::optional<records::AccountStatus>{};
  return std::optional(records::AccountStatus{(*key)->user.id, (*key)->user.email});
}

bool Account::pending_revokes_locked(std::string* failure) {
  // Once loaded, the in-memory list stands for the stored one and the keyring is not read again by
  // this state.
  if (revoke_list_.loaded) return true;
  auto stored = run_keychain_job<std::vector<std::string>>([](Vault& v) { return v.load_pending_revokes(); });
  if (!stored) {
    if (failure != nullptr) *failure = std::move(stored).error();
    return false;
  }
  revoke_list_.loaded = true;
  revoke_list_.keys = std::move(*stored);
  // Keys queued while the list could not be read join it now.
  for (const auto& key : revoke_list_.unsaved) add_once(revoke_list_.keys, key);
  revoke_list_.unsaved.clear();
  return true;
}

VaultResult<qw::Ok> Account::set_pending_revokes_locked() {
  const std::vector<std::string> copy = revoke_list_.keys;
  auto written = run_keychain_job<qw::Ok>([copy](Vault& v) { return v.save_pending_revokes(copy); });
  // dirty reflects only the latest write, so a later success clears it and the destructor retries
  // only while it is set.
  revoke_list_.dirty = !written;
  if (!written) qw::log::warn(kTarget, "could not update the keys waiting to be revoked");
  return written;
}

VaultResult<qw::Ok> Account::queue_revoke(const std::string& key) { return queue_revokes({key}); }

VaultResult<qw::Ok> Account::queue_revokes(const std::vector<std::string>& keys) {
  std::lock_guard lock(revoke_list_mutex_);
  std::string failure;
  if (!pending_revokes_locked(&failure)) {
    // The stored list could not be read: never overwrite it. The keys wait in memory and are
    // merged in at the next chance.
    for (const auto& key : keys) add_once(revoke_list_.unsaved, key);
    qw::log::warn(kTarget, "could not update the keys waiting to be revoked");
    return qw::unexpected(std::move(failure));
  }
  for (const auto& key : keys) add_once(revoke_list_.keys, key);
  return set_pending_revokes_locked();
}

void Account::withdraw_revoke(const std::string& key) {
  std::lock_guard lock(revoke_list_mutex_);
  std::erase(revoke_list_.unsaved, key);
  // The write happens only when a key was actually erased from the loaded list.
  if (revoke_list_.loaded && std::erase(revoke_list_.keys, key) > 0) set_pending_revokes_locked();
}

// 204 and 401 both count as done, so the key leaves the list; reached is true whenever any answer
// arrived, which separates an unreachable service from a refusal.
bool Account::revoke_now(const std::string& key, bool& reached) {
  auto answer = transport_->post_json("/link/revoke", records::JsonValue(), key);
  reached = answer.has_value();
  return answer && (answer->http_status == 204 || answer->http_status == 401);
}

void Account::revoke_pending() {
  std::lock_guard lock(revoke_list_mutex_);
  const bool loaded = pending_revokes_locked();
  // When the stored list cannot be read, the keys queued in memory are worked on instead and are
  // not written back.
  std::vector<std::string>& list = loaded ? revoke_list_.keys : revoke_list_.unsaved;
  if (list.empty()) return;
  // The key the keyring holds, read behind every write asked before: a keyring that cannot say
  // revokes nothing.
  auto held = run_keychain_job<std::optional<std::string>>([](Vault& v) -> VaultResult<std::optional<std::string>> {
    auto text = v.load_key_text();
    if (!text) return qw::unexpected(std::move(text).error());
    if (!*text) return std::optional<std::string>{};
    return api_key_of_entry(**text);
  });
  if (!held) return;
  std::vector<std::string> kept;
  bool sending = true;
  for (const auto& key : list) {
    bool reached = false;
    if (key == *held) {
      kept.push_back(key);
      continue;
    }
    // Example: list [A, B, C] with B held; A gets no answer, so sending stops and kept is [A, B,
    // C]; if instead A answers 204 and C answers 500, kept is [B, C].
    if (sending && revoke_now(key, reached)) continue;
    if (!reached) sending = false;
    kept.push_back(key);
  }
  list = std::move(kept);
  // Only the loaded list is written; the unsaved list exists in memory only.
  if (loaded) set_pending_revokes_locked();
}

std::vector<std::string> Account::unsaved_revokes() {
  std::lock_guard lock(revoke_list_mutex_);
  return revoke_list_.unsaved;
}

bool Account::has_pending_link() {
  std::lock_guard lock(pending_link_mutex_);
  return pending_link_.has_value();
}

}  // namespace qw::account
