#pragma once
// Which general services ("plugin:<service>|<command>") the page may call, from which window and
// content, and which addresses the opener may open.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "records/json_value.h"

namespace qw::shell {

struct CommandGrant {
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> webviews;  // label patterns
  bool local = true;                  // only content the program serves itself
  std::optional<std::uint64_t> scope;
};

struct UrlScopeEntry {
  std::string url;                 // pattern for the whole address
  std::optional<std::string> app;  // the program that is to open it
};

struct UrlScope {
  std::vector<UrlScopeEntry> allow;
  std::vector<UrlScopeEntry> deny;
};

struct PagePermissions {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::uint64_t, UrlScope> scopes;
  std::map<std::string, UrlScope, std::less<>> global_scopes;
  bool check_own_commands = false;
};

qw::Expected<PagePermissions, std::string> permissions_from_json(const records::JsonValue& doc);

// Who sent a request: decided by the shell from the web view, never from what the page says.
struct RequestSource {
  std::string window_label;
  std::string webview_label;
  bool local = false;
};

inline constexpr std::string_view kServicePrefix = "plugin:";
bool is_service_request(std::string_view name);

// The scope a granted request carries to its service.
struct GrantedScope {
  std::vector<UrlScopeEntry> allow;
  std::vector<UrlScopeEntry> deny;
};

// Either the granted scope or the refusal text "Command <name> not allowed by ACL".
qw::Expected<GrantedScope, std::string> check_service_request(const PagePermissions& table, std::string_view name,
                                                              const RequestSource& source);

// Whole-text match: "*" any run (crossing "/"), "?" one character, "[...]" / "[!...]" sets.
bool glob_match(std::string_view pattern, std::string_view text);

// Deny first, then allow; refusal text "Not allowed to open url <url>[ with <app>]".
qw::Expected<qw::Ok, std::string> check_open_url(const GrantedScope& scope, std::string_view url,
                                                 const std::optional<std::string>& app);

}  // namespace qw::shell
