#include "lib/permissions.h"

#include <nlohmann/json.hpp>

namespace qw::shell {

bool is_service_request(std::string_view name) { return name.substr(0, kServicePrefix.size()) == kServicePrefix; }

namespace {

std::string refusal(std::string_view name) { return "Command " + std::string(name) + " not allowed by ACL"; }

bool any_match(const std::vector<std::string>& patterns, std::string_view label) {
  for (const auto& p : patterns) {
    if (glob_match(p, label)) return true;
  }
  return false;
}

bool applies(const CommandGrant& grant, const RequestSource& source) {
  if (grant.local != source.local) return false;
  return any_match(grant.windows, source.window_label) || any_match(grant.webviews, source.webview_label);
}

// Matches one bracket expression at pattern[pi] ("[" already seen); returns the index after "]".
std::optional<std::size_t> match_set(std::string_view pattern, std::size_t pi, char c, bool& matched) {
  std::size_t i = pi + 1;
  bool negate = i < pattern.size() && pattern[i] == '!';
  if (negate) ++i;
  bool found = false;
  bool first = true;
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char lo = pattern[i];
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      if (lo <= c && c <= pattern[i + 2]) found = true;
      i += 3;
    } else {
      if (lo == c) found = true;
      ++i;
    }
  }
  if (i >= pattern.size()) return std::nullopt;  // no closing bracket: "[" is literal
  matched = found != negate;
  return i + 1;
}

bool glob_from(std::string_view pattern, std::size_t pi, std::string_view text, std::size_t ti) {
  while (pi < pattern.size()) {
    char p = pattern[pi];
    if (p == '*') {
      while (pi < pattern.size() && pattern[pi] == '*') ++pi;
      if (pi == pattern.size()) return true;
      for (std::size_t k = ti; k <= text.size(); ++k) {
        if (glob_from(pattern, pi, text, k)) return true;
      }
      return false;
    }
    if (ti >= text.size()) return false;
    if (p == '?') {
      ++pi;
      ++ti;
      continue;
    }
    if (p == '[') {
      bool matched = false;
      if (auto next = match_set(pattern, pi, text[ti], matched)) {
        if (!matched) return false;
        pi = *next;
        ++ti;
        continue;
      }
    }
    if (p != text[ti]) return false;
    ++pi;
    ++ti;
  }
  return ti == text.size();
}

bool entry_matches(const UrlScopeEntry& entry, std::string_view url, const std::optional<std::string>& app) {
  if (!glob_match(entry.url, url)) return false;
  if (!entry.app) return !app.has_value();
  return app && *app == *entry.app;
}

std::vector<CommandGrant> grants_from_json(const nlohmann::json& list) {
  std::vector<CommandGrant> grants;
  for (const auto& g : list) {
    CommandGrant grant;
    grant.windows = g.value("windows", std::vector<std::string>{});
    grant.webviews = g.value("webviews", std::vector<std::string>{});
    grant.local = g.value("context", std::string("local")) == "local";
    if (g.contains("scope")) grant.scope = g.at("scope").get<std::uint64_t>();
    grants.push_back(std::move(grant));
  }
  return grants;
}

UrlScope scope_from_json(const nlohmann::json& doc) {
  UrlScope scope;
  auto entries = [](const nlohmann::json& list) {
    std::vector<UrlScopeEntry> out;
    for (const auto& e : list) {
      UrlScopeEntry entry{e.at("url").get<std::string>(), std::nullopt};
      if (e.contains("app")) entry.app = e.at("app").get<std::string>();
      out.push_back(std::move(entry));
    }
    return out;
  };
  if (doc.contains("allow")) scope.allow = entries(doc.at("allow"));
  if (doc.contains("deny")) scope.deny = entries(doc.at("deny"));
  return scope;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return glob_from(pattern, 0, text, 0); }

qw::Expected<PagePermissions, std::string> permissions_from_json(const nlohmann::json& doc) {
  try {
    PagePermissions table;
    for (const auto& [name, list] : doc.at("allowed").items()) table.allowed[name] = grants_from_json(list);
    // Each section is held in a local: a temporary would die before the loop body runs.
    const nlohmann::json denied = doc.value("denied", nlohmann::json::object());
    for (const auto& [name, list] : denied.items()) table.denied[name] = grants_from_json(list);
    const nlohmann::json scopes = doc.value("scopes", nlohmann::json::object());
    for (const auto& [number, scope] : scopes.items()) table.scopes[std::stoull(number)] = scope_from_json(scope);
    const nlohmann::json global = doc.value("globalScopes", nlohmann::json::object());
    for (const auto& [service, scope] : global.items()) table.global_scopes[service] = scope_from_json(scope);
    table.check_own_commands = doc.value("checkOwnCommands", false);
    return table;
  } catch (const std::exception& e) {
    return qw::unexpected(std::string("the page permission table is malformed: ") + e.what());
  }
}

qw::Expected<GrantedScope, std::string> check_service_request(const PagePermissions& table, std::string_view name,
                                                              const RequestSource& source) {
  if (auto denied = table.denied.find(name); denied != table.denied.end()) {
    for (const auto& grant : denied->second) {
      if (grant.local == source.local) return qw::unexpected(refusal(name));
    }
  }
  auto allowed = table.allowed.find(name);
  if (allowed == table.allowed.end()) return qw::unexpected(refusal(name));
  GrantedScope scope;
  bool any = false;
  for (const auto& grant : allowed->second) {
    if (!applies(grant, source)) continue;
    any = true;
    if (grant.scope) {
      if (auto s = table.scopes.find(*grant.scope); s != table.scopes.end()) {
        scope.allow.insert(scope.allow.end(), s->second.allow.begin(), s->second.allow.end());
        scope.deny.insert(scope.deny.end(), s->second.deny.begin(), s->second.deny.end());
      }
    }
  }
  if (!any) return qw::unexpected(refusal(name));
  // Then the service's global scope, "plugin:<service>|...".
  std::string_view rest = name.substr(kServicePrefix.size());
  std::string_view service = rest.substr(0, rest.find('|'));
  if (auto g = table.global_scopes.find(service); g != table.global_scopes.end()) {
    scope.allow.insert(scope.allow.end(), g->second.allow.begin(), g->second.allow.end());
    scope.deny.insert(scope.deny.end(), g->second.deny.begin(), g->second.deny.end());
  }
  return scope;
}

qw::Expected<qw::Ok, std::string> check_open_url(const GrantedScope& scope, std::string_view url,
                                                 const std::optional<std::string>& app) {
  auto refuse = [&] {
    std::string text = "Not allowed to open url " + std::string(url);
    if (app) text += " with " + *app;
    return qw::unexpected(std::move(text));
  };
  for (const auto& entry : scope.deny) {
    if (entry_matches(entry, url, app)) return refuse();
  }
  for (const auto& entry : scope.allow) {
    if (entry_matches(entry, url, app)) return qw::Ok{};
  }
  return refuse();
}

}  // namespace qw::shell
