#pragma once
// The Vault on the desktop's Secret Service (libsecret): items of the schema
// "com.quorvallen.writer" with the attributes service = "com.quorvallen.writer" and account = the
// entry name, labelled "<entry>.com.quorvallen.writer", the secret being the entry's text. With no
// session bus, no Secret Service or a collection that stays locked, every operation fails with the
// store's own words; there is no other place a key is ever written.

#include "account/vault.h"

namespace qw::account {

class KeychainVault final : public Vault {
 public:
  VaultResult<std::optional<records::StoredKey>> load_key() override;
  VaultResult<std::optional<std::string>> load_key_text() override;
  VaultResult<qw::Ok> save_key(const records::StoredKey& key) override;
  VaultResult<qw::Ok> delete_key() override;
  VaultResult<qw::Ok> check_keychain() override;
  VaultResult<std::vector<std::string>> load_pending_revokes() override;
  VaultResult<qw::Ok> save_pending_revokes(const std::vector<std::string>& keys) override;
};

// One entry of the service: its text (none when absent), written whole, or deleted (an absent
// entry counts as deleted).
VaultResult<std::optional<std::string>> read_entry(const char* name);
VaultResult<qw::Ok> write_entry(const char* name, const std::string& text);
VaultResult<qw::Ok> delete_entry(const char* name);

}  // namespace qw::account
