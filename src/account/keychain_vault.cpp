/*
 * Reads, writes and clears Secret Service items through libsecret's synchronous calls, each item
 * found by a fixed schema with two string attributes: the service and the entry name. Each of the
 * three entry functions first checks that a session bus is already known, then turns any GError
 * into its message text. KeychainVault's methods map the key, the check entry and the
 * pending-revoke list onto those functions, converting between text and records.
 */
#include "account/keychain_vault.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>

namespace qw::account {
namespace {

// The session bus as GLib finds it, without starting one: a bus started on demand would outlive
// the program and may bring up a keyring asking to be set up.
bool session_bus_known() {
  // A set bus address counts as known without checking that anything answers at it.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
    return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat info {};
  // Otherwise the socket "$XDG_RUNTIME_DIR/bus" must exist and be a socket; a plain file at that
  // path reads as no bus.
  return ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

constexpr const char* kNoSessionBus = "No session bus is running, so the system keychain cannot be reached.";

const SecretSchema* schema() {
  // Built once on first use; the attribute list ends with a null-named entry, which libsecret
  // takes as its end.
  static const SecretSchema value = {
      "com.quorvallen.writer",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

std::string take_message(GError* error) {
  std::string text = error->message != nullptr ? error->message : "the keychain failed";
  // Frees the error, so a caller must not touch it afterwards.
  g_error_free(error);
  return text;
}

}  // namespace

VaultResult<std::optional<std::string>> read_entry(const char* name) {
  if (!session_bus_known()) return qw::unexpected(std::string(kNoSessionBus));
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", kVaultService, "account", name,
                                              nullptr);
  if (error != nullptr) return qw::unexpected(take_message(error));
  // No error and no secret means the entry is absent, which is an empty answer, not a failure.
  if (secret == nullptr) return std::optional<std::string>{};
  std::string text = secret;
  // The text is copied first, then the secret is freed with libsecret's own routine.
  secret_password_free(secret);
  return std::optional<std::string>(std::move(text));
}

VaultResult<qw::Ok> write_entry(const char* name, const std::string& text) {
  if (!session_bus_known()) return qw::unexpected(std::string(kNoSessionBus));
  GError* error = nullptr;
  // The label is the entry name, a dot, then kVaultService.
  const std::string label = std::string(name) + "." + kVaultService;
  const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                     nullptr, &error, "service", kVaultService, "account", name,
                                                     nullptr);
  // The error is checked before the returned flag, so a store failure reports its own words.
  if (error != nullptr) return qw::unexpected(take_message(error));
  if (!stored) return qw::unexpected(std::string("the keychain did not store the entry"));
  return qw::Ok{};
}

VaultResult<qw::Ok> delete_entry(const char* name) {
  if (!session_bus_known()) return qw::unexpected(std::string(kNoSessionBus));
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "service", kVaultService, "account", name, nullptr);
  if (error != nullptr) return qw::unexpected(take_message(error));
  return qw::Ok{};  // removed, or there was nothing to remove
}

VaultResult<std::optional<records::StoredKey>> KeychainVault::load_key() {
  auto text = read_entry(kKeyEntry);
  if (!text) return qw::unexpected(std::move(text).error());
  // An absent entry is no key; present text is left to stored_key_from_text to accept or reject.
  if (!*text) return std::optional<records::StoredKey>{};
  return stored_key_from_text(**text);
}

VaultResult<std::optional<std::string>> KeychainVault::load_key_text() { return read_entry(kKeyEntry); }

VaultResult<qw::Ok> KeychainVault::save_key(const records::StoredKey& key) {
  return write_entry(kKeyEntry, records::stored_key_to_json(key));
}

VaultResult<qw::Ok> KeychainVault::delete_key() { return delete_entry(kKeyEntry); }

VaultResult<qw::Ok> KeychainVault::check_keychain() {
  // A write then a delete proves the store both takes and drops entries; a failed write returns at
  // once and nothing is deleted.
  if (auto written = write_entry(kCheckEntry, "check"); !written) return written;
  return delete_entry(kCheckEntry);
}

VaultResult<std::vector<std::string>> KeychainVault::load_pending_revokes() {
  auto text = read_entry(kPendingRevokeEntry);
  if (!text) return qw::unexpected(std::move(text).error());
  if (!*text) return std::vector<std::string>{};
  return pending_revokes_from_text(**text);
}

VaultResult<qw::Ok> KeychainVault::save_pending_revokes(const std::vector<std::string>& keys) {
  // An empty list removes the entry instead of writing empty text; load_pending_revokes reads the
  // absent entry back as an empty list.
  if (keys.empty()) return delete_entry(kPendingRevokeEntry);
  return write_entry(kPendingRevokeEntry, pending_revokes_to_text(keys));
}

}  // namespace qw::account
