#include "lib/start_assets.h"

namespace qw::shell {
namespace {

constexpr std::string_view kDocument = "/index.html";

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

std::vector<std::string> keys_named_by(std::string_view html) {
  std::vector<std::string> keys;
  for (std::string_view attribute : {std::string_view(" src=\""), std::string_view(" href=\"")}) {
    for (std::size_t at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
      const std::size_t start = at + attribute.size();
      const std::size_t end = html.find('"', start);
      if (end == std::string_view::npos) break;
      std::string_view value = html.substr(start, end - start);
      // Only the page's own files: not another origin ("//host") nor a query.
      if (value.size() < 2 || value[0] != '/' || value[1] == '/') continue;
      if (value.find_first_of("?#") != std::string_view::npos) continue;
      keys.emplace_back(value);
    }
  }
  return keys;
}

void StartAssets::prepare(const AssetTable& table, const CspPolicy& policy, std::string_view origin) {
  const std::string base(origin);
  AssetResponse document = serve_asset(table, policy, base + std::string(kDocument), origin);
  if (document.status != 200) return;
  std::map<std::string, AssetResponse, std::less<>> prepared;
  for (const std::string& key : keys_named_by(document.body)) {
    AssetResponse file = serve_asset(table, policy, base + key, origin);
    // A missing file falls back to the document: that answer is left to the usual path.
    if (file.status == 200 && file.key == key) prepared.emplace(key, std::move(file));
  }
  prepared.emplace(std::string(kDocument), std::move(document));
  std::lock_guard lock(mutex_);
  if (released_) return;
  for (auto& [key, file] : prepared) prepared_.emplace(key, std::move(file));
}

std::optional<AssetResponse> StartAssets::take(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto found = prepared_.find(key);
  if (found == prepared_.end()) return std::nullopt;
  // The document's answer carries its own policy: given once, as a fresh request would get it.
  if (ends_with(found->first, ".html")) {
    AssetResponse document = std::move(found->second);
    prepared_.erase(found);
    return document;
  }
  return found->second;
}

void StartAssets::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  prepared_.clear();
}

}  // namespace qw::shell
