#include "account/device_link.h"

#include <algorithm>
#include <string_view>

#include "account/account.h"
#include "account/account_errors.h"
#include "account/service_address.h"
#include "log/log.h"

namespace qw::account {
namespace {

constexpr const char* kTarget = "quorvallen_writer_lib::account";
constexpr std::string_view kCodeLetters = "BCDFGHJKLMNPQRSTVWXZ";

using records::JsonValue;

const std::string* text_member(const JsonValue& body, std::string_view name) {
  const JsonValue* value = body.find(name);
  return value ? value->as_string() : nullptr;
}

const std::uint64_t* count_member(const JsonValue& body, std::string_view name) {
  const JsonValue* value = body.find(name);
  return value ? value->as_unsigned() : nullptr;
}

// A new key neither saved nor revoked must not stay valid unnoticed: when it cannot be listed for
// later either, it waits in memory for the next chance, and the log says so.
void warn_if_not_listed(const VaultResult<qw::Ok>& queued) {
  if (!queued) qw::log::warn(kTarget, "the new key was not saved and could not be listed for revocation: " + queued.error());
}

}  // namespace

std::optional<std::string> link_page_url(const std::string& base, std::string_view code) {
  if (code.size() == 9) {
    if (code[4] != '-') return std::nullopt;
  } else if (code.size() != 8) {
    return std::nullopt;
  }
  std::size_t letters = 0;
  for (char c : code) {
    if (c == '-') continue;
    if (kCodeLetters.find(c) == std::string_view::npos) return std::nullopt;
    ++letters;
  }
  if (letters != 8) return std::nullopt;
  return base + "/link?code=" + std::string(code);
}

AccountResult<records::ConnectStart> Account::connect_start(const LeaveSessions& leave, const OpenInBrowser& open) {
  if (leave) leave();
  const std::uint64_t generation = ++link_generation_;
  if (auto probe = run_keychain_job<qw::Ok>([](Vault& v) { return v.check_keychain(); }); !probe) {
    return qw::unexpected(keychain_error(std::move(probe).error()));
  }
  auto started = start_link(generation);
  if (!started) return started;
  revoke_pending();
  auto opened = open_link_page(open);  // a browser that will not open is no failure here
  started->opened = opened && *opened;
  return started;
}

AccountResult<records::ConnectStart> Account::start_link(std::uint64_t generation) {
  records::JsonObject request;
  request.push_back({"app_version", JsonValue(device_.app_version)});
  request.push_back({"device_name", device_.device_name ? JsonValue(*device_.device_name) : JsonValue()});
  request.push_back({"platform", JsonValue(device_.platform)});
  auto answer = transport_->post_json("/link/start", JsonValue(std::move(request)), std::nullopt);
  if (!answer) return qw::unexpected(std::move(answer).error());
  if (answer->http_status != 200) return qw::unexpected(account_error_from_response(*answer));

  const JsonValue& body = answer->body;
  const std::string* user_code = text_member(body, "user_code");
  std::optional<std::string> page_url = user_code ? link_page_url(base_, *user_code) : std::nullopt;
  const std::uint64_t* expires_in = count_member(body, "expires_in");
  const std::uint64_t* interval = count_member(body, "interval");
  const std::string* device_code = text_member(body, "device_code");
  if (!page_url || !expires_in || !interval || !device_code) return qw::unexpected(unreadable_answer_error());

  records::ConnectStart start;
  start.user_code = *user_code;
  start.verification_uri = base_ + "/link";
  start.verification_uri_complete = *page_url;
  start.expires_in = *expires_in;
  // At least a second between polls, and never longer than the code lives.
  start.interval = std::max<std::uint64_t>(1, std::min(*interval, *expires_in));

  std::lock_guard lock(pending_link_mutex_);
  if (link_generation_.load() != generation) return qw::unexpected(cancelled_error());
  pending_link_ = PendingLink{*device_code, *page_url, saturating_add(clock_(), *expires_in)};
  return start;
}

AccountResult<bool> Account::open_link_page(const OpenInBrowser& open) {
  std::lock_guard lock(pending_link_mutex_);
  if (!pending_link_) return false;
  auto opened = open ? open(pending_link_->page_url)
                     : qw::Expected<qw::Ok, std::string>(qw::unexpected(std::string("no browser to open")));
  if (opened) return true;
  qw::log::warn(kTarget, "could not open the browser for the link page: " + opened.error());
  return qw::unexpected(browser_error(service_site_host(base_)));
}

AccountResult<qw::Ok> Account::open_link(const OpenInBrowser& open) {
  auto opened = open_link_page(open);
  if (!opened) return qw::unexpected(std::move(opened).error());
  return qw::Ok{};
}

AccountResult<records::ConnectPoll> Account::connect_poll() {
  std::lock_guard link_lock(pending_link_mutex_);
  if (!pending_link_) return records::ConnectPoll(records::PollExpired{});
  if (clock_() >= pending_link_->deadline) {
    pending_link_.reset();
    return records::ConnectPoll(records::PollExpired{});
  }

  records::JsonObject request;
  request.push_back({"device_code", JsonValue(pending_link_->device_code)});
  auto answer = transport_->post_json("/link/poll", JsonValue(std::move(request)), std::nullopt);
  if (!answer) return qw::unexpected(std::move(answer).error());

  if (answer->http_status == 400) {
    const std::optional<std::string> state = json_error_text(answer->body);
    if (state == "authorization_pending") return records::ConnectPoll(records::PollPending{});
    if (state == "slow_down") return records::ConnectPoll(records::PollSlowDown{});
    if (state == "access_denied") {
      pending_link_.reset();
      return records::ConnectPoll(records::PollDenied{});
    }
    if (state == "expired_token") {
      pending_link_.reset();
      return records::ConnectPoll(records::PollExpired{});
    }
    return qw::unexpected(account_error_from_response(*answer));
  }
  if (answer->http_status != 200) return qw::unexpected(account_error_from_response(*answer));

  const std::string* api_key = text_member(answer->body, "api_key");
  const JsonValue* user_value = answer->body.find("user");
  auto user = user_value ? records::account_user_from_json(*user_value)
                         : qw::Expected<records::AccountUser, std::string>(qw::unexpected(std::string("no user")));
  if (api_key == nullptr || !api_key->starts_with(kKeyPrefix) || !user) {
    return qw::unexpected(unreadable_answer_error());
  }
  const records::StoredKey fresh{*api_key, *user, false};
  pending_link_.reset();

  if (auto saved = save_new_key(fresh); !saved) return qw::unexpected(keychain_error(std::move(saved).error()));
  confirm_key();
  auto now_stored = stored_key();
  if (!now_stored) return qw::unexpected(std::move(now_stored).error());
  if (!*now_stored) return records::ConnectPoll(records::PollExpired{});
  return records::ConnectPoll(records::PollConnected{records::AccountStatus{fresh.user.id, fresh.user.email}});
}

// The new key and the one it replaces are listed for revocation before the write, so neither stays
// valid on the service unnoticed, whatever the keyring does or when the program ends; the one the
// keyring keeps is taken off the list again, and revoke_pending never revokes it meanwhile. The
// cached key is held throughout, so no other write of the entry comes between.
VaultResult<qw::Ok> Account::save_new_key(const records::StoredKey& fresh) {
  std::unique_lock lock(cached_key_mutex_);
  auto previous = stored_key_locked();
  if (!previous) {
    // A stored key that cannot be read is never overwritten.
    lock.unlock();
    revoke_unsaved(fresh.api_key);
    return qw::unexpected(std::move(previous).error().message);
  }
  const std::optional<records::StoredKey> before = *previous;
  std::vector<std::string> listed{fresh.api_key};
  if (before && before->api_key != fresh.api_key) listed.insert(listed.begin(), before->api_key);
  if (auto queued = queue_revokes(listed); !queued) {
    // Nothing is written: the stored key stays what it was.
    if (before && before->api_key != fresh.api_key) withdraw_revoke(before->api_key);
    lock.unlock();
    revoke_unsaved(fresh.api_key);
    return queued;
  }
  // Past the time limit the keyring puts back what it held (or drops the write not yet begun).
  auto written = jobs_->run_or_undo(
      [vault = vault_, fresh] { return vault->save_key(fresh); },
      [vault = vault_, before] { return before ? vault->save_key(*before) : vault->delete_key(); },
      // Once the keyring has settled, the key it does not keep is revoked.
      [alive = alive_] {
        std::lock_guard lock(alive->mutex);
        if (Account* account = alive->account) account->spawn([account] { account->revoke_pending(); });
      });
  if (written) {
    cached_key_ = fresh;
    lock.unlock();
    withdraw_revoke(fresh.api_key);
    return written;
  }
  if (KeychainJobs::timed_out(written.error())) {
    // The keyring has not answered yet. It ends with the key it held, or, when it cannot take the
    // write back, with the new one; both stay listed until then, and the key is read again in the
    // keyring's order.
    cached_key_ = NotLoaded{};
    return written;
  }
  // The keyring refused the write: it still holds the key it had.
  if (before && before->api_key != fresh.api_key) withdraw_revoke(before->api_key);
  lock.unlock();
  revoke_unsaved(fresh.api_key);
  return written;
}

void Account::revoke_unsaved(const std::string& key) {
  bool reached = false;
  if (revoke_now(key, reached)) {
    withdraw_revoke(key);
    return;
  }
  warn_if_not_listed(queue_revoke(key));
}

AccountResult<std::optional<records::AccountStatus>> Account::connect_cancel() {
  ++link_generation_;
  {
    std::lock_guard lock(pending_link_mutex_);
    pending_link_.reset();
  }
  return status();
}

}  // namespace qw::account
