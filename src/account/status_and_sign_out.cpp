#include "account/account.h"
#include "account/account_errors.h"

namespace qw::account {

AccountResult<std::optional<records::AccountStatus>> Account::account_status() {
  auto answer = status();
  if (!answer) return answer;
  if (auto key = stored_key(); key && *key && !(*key)->confirmed) {
    spawn([this] { confirm_key(); });
  }
  return answer;
}

AccountResult<qw::Ok> Account::sign_out(const LeaveSessions& leave) {
  if (leave) leave();

  std::unique_lock lock(cached_key_mutex_);
  std::optional<std::string> key;
  if (const auto* cached = std::get_if<records::StoredKey>(&cached_key_)) {
    key = cached->api_key;
  } else {
    // Not in memory: read the entry itself. A store that cannot be read signs nothing out, and an
    // entry that no longer reads as a whole stored key still gives up its key for revocation.
    auto text = run_keychain_job<std::optional<std::string>>([](Vault& v) { return v.load_key_text(); });
    if (!text) return qw::unexpected(keychain_error(std::move(text).error()));
    if (*text) key = api_key_of_entry(**text);
  }

  bool revoked = false;
  if (key) {
    bool reached = false;
    revoked = revoke_now(*key, reached);
    if (!revoked) {
      // The key leaves the store only once it is safely in the revoke list.
      if (auto queued = queue_revoke(*key); !queued) {
        withdraw_revoke(*key);
        return qw::unexpected(keychain_error(std::move(queued).error()));
      }
    }
  }

  auto deleted = run_keychain_job<qw::Ok>([](Vault& v) { return v.delete_key(); });
  if (!deleted) {
    const bool late = KeychainJobs::timed_out(deleted.error());
    if (revoked) {
      cached_key_ = NoKey{};
    } else if (late) {
      // The delete may still land: the keyring, read again in its own order, says whether the
      // computer is still linked.
      cached_key_ = NotLoaded{};
    }
    lock.unlock();
    // The computer stays linked: the key is taken back out of the revoke list, unless the delete
    // only ran out of time and may still happen (a key the keyring keeps is never revoked).
    if (key && !revoked && !late) withdraw_revoke(*key);
    return qw::unexpected(keychain_error(std::move(deleted).error()));
  }
  cached_key_ = NoKey{};
  lock.unlock();
  if (revoked) revoke_pending();
  return qw::Ok{};
}

}  // namespace qw::account
