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

bool is_own_page_request(std::string_view origin, std::string_view referer) {
  if (origin != kAppOrigin) return false;
  auto page = parse_url(referer);
  return page && is_app_origin(*page);
}

std::string url_log_text(const Url& url) {
  if (url.host) return url.scheme + "://" + *url.host;
  return url.scheme + ":";
}

namespace {
std::string log_text_of(std::string_view uri) {
  auto url = parse_url(uri);
  return url ? url_log_text(*url) : std::string("an unreadable address");
}
}  // namespace

bool guard_navigation(std::string_view uri) {
  auto url = parse_url(uri);
  if (url && is_allowed_navigation(*url)) return true;
  if (log::enabled(log::Level::warn)) log::warn(kLibTarget, "refused to navigate the window to " + log_text_of(uri));
  return false;
}

void refuse_new_window(std::string_view uri) {
  if (log::enabled(log::Level::warn)) log::warn(kLibTarget, "refused to open a new window for " + log_text_of(uri));
}

}  // namespace qw::shell
