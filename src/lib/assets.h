#pragma once
// The page's files as the program serves them: each stored as one Brotli stream, decompressed anew
// on every request, plus the script hashes the page's content security policy lists.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/embedded_assets.h"

namespace qw::shell {

class AssetTable {
 public:
  struct Entry {
    std::string key;  // "/index.html"
    std::span<const std::uint8_t> stored;
  };

  AssetTable() = default;
  AssetTable(std::vector<Entry> entries, std::vector<std::string> script_hashes,
             std::map<std::string, std::vector<std::string>, std::less<>> page_hashes);
  static AssetTable from_raw(const embedded::RawTable& raw);

  // The plain bytes of an entry; nothing when there is none or it does not decompress. The table
  // the build linked in lets go of the stored bytes' pages once they are read.
  std::optional<std::string> get(std::string_view key) const;
  // The document's own hashes, then every script hash.
  std::vector<std::string> csp_hashes(std::string_view html_key) const;
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;  // ascending key order
  std::span<const std::uint8_t> linked_in_;  // the program's own read-only blob, when entries lie in it
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes_;
};

// Brotli helpers (the tests build tables with them).
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stored);
std::string brotli_compress(std::string_view plain);

// A content security policy: directive name to its sources, in the configuration's order.
using CspPolicy = std::vector<std::pair<std::string, std::string>>;
std::string csp_text(const CspPolicy& policy);

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::optional<std::string> csp;  // only on HTML
  std::string body;
  std::string key;  // the entry served
};

// The key a request address asks for: query and fragment dropped, the origin removed, percent
// decoding, both slashes as separators, "." and empty segments dropped; "" becomes "/index.html".
std::string asset_key_for(std::string_view uri, std::string_view origin);
// By magic bytes for WebAssembly and TrueType, else by the key's extension.
std::string content_type_for(std::string_view key, std::string_view bytes);
AssetResponse serve_asset(const AssetTable& table, const CspPolicy& policy, std::string_view uri,
                          std::string_view origin);

}  // namespace qw::shell
