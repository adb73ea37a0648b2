/*
 * Turns the text of vault entries into the pending revoke list, the stored key or a bare API key,
 * and lists back into text. Reading never fails: text that does not parse gives an empty list or
 * none. api_key_of_entry tries a whole stored key first and falls back to the entry's `api_key`
 * member alone.
 */
#include "account/vault.h"

#include "records/json_reader.h"
#include "records/json_writer.h"

namespace qw::account {

std::string pending_revokes_to_text(const std::vector<std::string>& keys) { return records::to_json(keys); }

std::vector<std::string> pending_revokes_from_text(std::string_view text) {
  auto parsed = records::parse_json(text);
  if (!parsed) return {};
  const records::JsonArray* items = parsed->as_array();
  if (items == nullptr) return {};
  std::vector<std::string> keys;
  for (const auto& item : *items) {
    // Items that are not strings are skipped, so `["a",1]` reads as the list holding only "a".
    if (const std::string* key = item.as_string()) keys.push_back(*key);
  }
  return keys;
}

std::optional<records::StoredKey> stored_key_from_text(std::string_view text) {
  auto key = records::stored_key_from_json(text);
  if (!key) return std::nullopt;
  return std::move(*key);
}

std::optional<std::string> api_key_from_text(std::string_view text) {
  auto parsed = records::parse_json(text);
  if (!parsed) return std::nullopt;
  const records::JsonValue* key = parsed->find("api_key");
  if (key == nullptr || key->as_string() == nullptr) return std::nullopt;
  return *key->as_string();
}

std::optional<std::string> api_key_of_entry(std::string_view text) {
  if (auto stored = stored_key_from_text(text)) return stored->api_key;
  return api_key_from_text(text);
}

}  // namespace qw::account
