#pragma once
// The files the page opens with (its document and every file the document names), unpacked once
// at start on the asset thread, so that the page's first requests are answered at once instead of
// each waiting for its own decompression and a trip through the main loop. The engine fetches
// some of them twice (a preloaded file is not kept under the document cache model), so they stay
// until released; the document itself is handed out once.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/assets.h"

namespace qw::shell {

// The page-rooted addresses ("/assets/x.js") of the `src` and `href` attributes of a document.
std::vector<std::string> keys_named_by(std::string_view html);

class StartAssets {
 public:
  // Unpacks the document and the files it names; safe to call from any thread.
  void prepare(const AssetTable& table, const CspPolicy& policy, std::string_view origin);
  // The answer for `key` if it was prepared (a copy; the document is given out only once).
  std::optional<AssetResponse> take(std::string_view key);
  // Lets everything go: after the start, requests are served as usual.
  void release();

 private:
  std::mutex mutex_;
  std::map<std::string, AssetResponse, std::less<>> prepared_;
  bool released_ = false;
};

}  // namespace qw::shell
