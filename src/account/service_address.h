#pragma once
// Where the service lives. Release builds know only the built-in address; builds with test
// automation also take QW_SERVICE_BASE from the environment (a loopback stand-in, say).

#include <string>

namespace qw::account {

inline constexpr const char* kServiceBase = "https://quorvallen.com";

// The base address: scheme and host, no path, no trailing slash.
std::string api_base();

// The host name of the service's web site, as the writer is told to type it.
std::string service_site_host(const std::string& base);

}  // namespace qw::account
