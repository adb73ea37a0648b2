#pragma once
// The role of the key store: the computer's API key and the keys still to be revoked, kept in the
// system's credential store and nowhere else. Every operation blocks and answers its result or the
// store's own description of what went wrong; callers decide what a failure becomes.

#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "records/stored.h"

namespace qw::account {

inline constexpr const char* kVaultService = "com.quorvallen.writer";
inline constexpr const char* kKeyEntry = "quorvallen-computer-key";
inline constexpr const char* kPendingRevokeEntry = "quorvallen-pending-revoke";
inline constexpr const char* kCheckEntry = "quorvallen-keychain-check";

template <class T>
using VaultResult = qw::Expected<T, std::string>;

class Vault {
 public:
  virtual ~Vault() = default;
  // None when there is no entry, or its text is not a stored key (the entry is left as it is).
  virtual VaultResult<std::optional<records::StoredKey>> load_key() = 0;
  // The key entry's text as stored, none when there is no entry (for signing out, which must not
  // drop a key only because its entry no longer reads as a whole stored key).
  virtual VaultResult<std::optional<std::string>> load_key_text() = 0;
  virtual VaultResult<qw::Ok> save_key(const records::StoredKey& key) = 0;
  // An absent entry counts as deleted.
  virtual VaultResult<qw::Ok> delete_key() = 0;
  // Writes and removes a probe entry: whether the store can be written at all.
  virtual VaultResult<qw::Ok> check_keychain() = 0;
  // Empty when there is no entry or its text is not a list; a spoilt entry must not keep the writer
  // from signing out. The next save replaces it.
  virtual VaultResult<std::vector<std::string>> load_pending_revokes() = 0;
  // An empty list removes the entry.
  virtual VaultResult<qw::Ok> save_pending_revokes(const std::vector<std::string>& keys) = 0;
};

// The texts the entries hold, shared by every vault.
std::string pending_revokes_to_text(const std::vector<std::string>& keys);
// The texts of a JSON array, in order; whatever else it holds is passed over, and a text that is not
// an array reads as the empty list.
std::vector<std::string> pending_revokes_from_text(std::string_view text);
// The key, or none when the text is not a stored key.
std::optional<records::StoredKey> stored_key_from_text(std::string_view text);
// The `api_key` text of an entry that is JSON with that member but no whole stored key.
std::optional<std::string> api_key_from_text(std::string_view text);
// The key an entry holds: the stored key's, or the `api_key` text of an entry that no longer reads
// as a whole stored key.
std::optional<std::string> api_key_of_entry(std::string_view text);

}  // namespace qw::account
