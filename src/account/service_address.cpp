/*
 * Picks the service's base address and takes the host, with any port, out of one.
 */
#include "account/service_address.h"

#include <cstdlib>
#include <string_view>

namespace qw::account {

std::string api_base() {
#ifdef QW_TEST_AUTOMATION
  if (const char* override_base = std::getenv("QW_SERVICE_BASE"); override_base != nullptr && *override_base != '\0') {
    std::string base = override_base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
  }
#endif
  return kServiceBase;
}

std::string service_site_host(const std::string& base) {
  std::string_view rest = base;
  if (auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  if (auto slash = rest.find('/'); slash != std::string_view::npos) rest = rest.substr(0, slash);
  return std::string(rest);
}

}  // namespace qw::account
