/*
 * Decides which addresses the window may load and which channel requests count as the page's own,
 * parsing each address with `parse_url`. `guard_navigation` picks its rule by whether a page is
 * shown yet: before, only the program's origin or about:blank; after, only a fragment move within
 * the shown page. Refusals log only scheme and host.
 */
#include "lib/navigation.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

bool is_app_origin(const Url& url) {
  return url.username.empty() && !url.password && !url.port && url.scheme == kAppScheme && url.host &&
         *url.host == "localhost";
}

bool is_allowed_navigation(const Url& url) {
  if (is_app_origin(url)) return true;
  return url.href() == "about:blank";
}

bool is_allowed_after_load(const Url& shown, const Url& target) {
  // A target without a fragment is refused even when it equals the shown address, so a reload
  // fails. With index.html shown, index.html#notes passes but index.html does not.
  if (!target.fragment || !is_app_origin(shown) || !is_app_origin(target)) return false;
  return target.path == shown.path && target.query == shown.query;
}

bool is_own_page_request(std::string_view origin, std::string_view presented_token, std::string_view page_token) {
  // Only a length mismatch returns early; for equal lengths every byte is compared.
  if (origin != kAppOrigin || page_token.empty() || presented_token.size() != page_token.size()) return false;
  // Compared in full whatever differs, so the time taken tells nothing of the secret.
  unsigned char differs = 0;
  for (std::size_t i = 0; i < page_token.size(); ++i) {
    differs |= static_cast<unsigned char>(presented_token[i] ^ page_token[i]);
  }
  return differs == 0;
}

std::optional<std::string> channel_command_name(std::string_view uri) {
  auto url = parse_url(uri);
  if (!url || url->scheme != kIpcScheme || url->host != "localhost" || !url->username.empty() || url->password ||
      url->port || url->query || url->path.empty() || url->path.front() != '/') {
    return std::nullopt;
  }
  return percent_decode(std::string_view(url->path).substr(1));
}

std::string url_log_text(const Url& url) {
  // The path and query stay out of the log.
  if (url.host) return url.scheme + "://" + *url.host;
  return url.scheme + ":";
}

namespace {
std::string log_text_of(std::string_view uri) {
  auto url = parse_url(uri);
  return url ? url_log_text(*url) : std::string("an unreadable address");
}
}  // namespace

bool guard_navigation(std::string_view uri, std::string_view shown) {
  auto url = parse_url(uri);
  // An empty `shown` means no page is loaded yet, so the first-load rule applies.
  auto page = shown.empty() ? std::nullopt : parse_url(shown);
  const bool allowed = url && (page ? is_allowed_after_load(*page, *url) : is_allowed_navigation(*url));
  if (allowed) return true;
  if (log::enabled(log::Level::warn)) log::warn(kLibTarget, "refused to navigate the window to " + log_text_of(uri));
  return false;
}

void refuse_new_window(std::string_view uri) {
  if (log::enabled(log::Level::warn)) log::warn(kLibTarget, "refused to open a new window for " + log_text_of(uri));
}

}  // namespace qw::shell
