/*
 * Parses the page permission table from JSON and uses it to decide two things: whether a "plugin:"
 * request from a given source may run, and whether an address may be opened under the scope that
 * request was granted. check_service_request refuses on any deny grant in the request's context.
 * Otherwise it needs at least one allow grant whose context and window or webview label patterns
 * match. It merges the numbered scopes of those grants with the service's global scope.
 * check_open_url then applies that merged scope, deny entries before allow, using the glob matcher
 * defined here.
 */
#include "lib/permissions.h"

#include <charconv>

#include "lib/json_fields.h"

namespace qw::shell {

// substr clamps, so a name shorter than the prefix compares all of itself and fails.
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
  // A local grant never applies to remote content, nor the reverse; after that, a match in either
  // label list is enough, and empty lists match nothing.
  if (grant.local != source.local) return false;
  return any_match(grant.windows, source.window_label) || any_match(grant.webviews, source.webview_label);
}

// Matches one bracket expression at pattern[pi] ("[" already seen); returns the index after "]".
std::optional<std::size_t> match_set(std::string_view pattern, std::size_t pi, char c, bool& matched) {
  // Example: "[!a-c]x" against 'd': '!' sets negate, i moves to 2, range a-c misses 'd', i stops
  // at 5 on "]", matched becomes true, and 6 is returned.
  std::size_t i = pi + 1;
  bool negate = i < pattern.size() && pattern[i] == '!';
  if (negate) ++i;
  bool found = false;
  bool first = true;
  // The first member is taken even if it is "]", so "[]a]" matches "]" or "a".
  while (i < pattern.size() && (first || pattern[i] != ']')) {
    first = false;
    char lo = pattern[i];
    // A "-" just before "]" or at the pattern's end is a literal member, not a range.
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
    // Runs of stars act as one; a trailing star accepts all remaining text.
    if (p == '*') {
      while (pi < pattern.size() && pattern[pi] == '*') ++pi;
      if (pi == pattern.size()) return true;
      // Tries every split point, including the empty rest at k == text.size(); each further star
      // nests another loop of retries.
      for (std::size_t k = ti; k <= text.size(); ++k) {
        if (glob_from(pattern, pi, text, k)) return true;
      }
      return false;
    }
    // Every token except a star consumes one character, so running out of text fails here.
    if (ti >= text.size()) return false;
    if (p == '?') {
      ++pi;
      ++ti;
      continue;
    }
    if (p == '[') {
      bool matched = false;
      // An unterminated set falls through to the literal comparison of "[".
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
  // The pattern is used up; it matches only if the text is too, so matching is always whole-text.
  return ti == text.size();
}

bool entry_matches(const UrlScopeEntry& entry, std::string_view url, const std::optional<std::string>& app) {
  if (!glob_match(entry.url, url)) return false;
  // An entry without an app matches only requests that name none; with an app, the names must be
  // equal.
  if (!entry.app) return !app.has_value();
  return app && *app == *entry.app;
}

using records::JsonValue;

const records::JsonObject& members_of(const JsonValue* object, std::string_view name, JsonFields& fields) {
  // An absent section yields this empty map, so optional sections add nothing; a static is
  // returned because the result is a reference.
  static const records::JsonObject none;
  if (object == nullptr) return none;
  if (object->as_object() == nullptr) {
    fields.fail(std::string(name) + ": not a map");
    return none;
  }
  return *object->as_object();
}

// Omitted fields keep defaults: no label patterns, so the grant applies to no source; context
// "local"; no scope. Any other context text marks the grant remote.
std::vector<CommandGrant> grants_from_json(const JsonValue& list, JsonFields& fields) {
  std::vector<CommandGrant> grants;
  if (list.as_array() == nullptr) {
    fields.fail("a grant list is not a list");
    return grants;
  }
  for (const auto& g : *list.as_array()) {
    CommandGrant grant;
    std::string context = "local";
    fields.may(g, "windows", grant.windows);
    fields.may(g, "webviews", grant.webviews);
    fields.may(g, "context", context);
    fields.may(g, "scope", grant.scope);
    grant.local = context == "local";
    grants.push_back(std::move(grant));
  }
  return grants;
}

UrlScope scope_from_json(const JsonValue& doc, JsonFields& fields) {
  UrlScope scope;
  // An absent list gives no entries; each entry must carry "url", while "app" is optional.
  auto entries = [&fields](const JsonValue* list) {
    std::vector<UrlScopeEntry> out;
    if (list == nullptr) return out;
    if (list->as_array() == nullptr) {
      fields.fail("a scope list is not a list");
      return out;
    }
    for (const auto& e : *list->as_array()) {
      UrlScopeEntry entry;
      fields.need(e, "url", entry.url);
      fields.may(e, "app", entry.app);
      out.push_back(std::move(entry));
    }
    return out;
  };
  scope.allow = entries(doc.find("allow"));
  scope.deny = entries(doc.find("deny"));
  return scope;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) { return glob_from(pattern, 0, text, 0); }

qw::Expected<PagePermissions, std::string> permissions_from_json(const records::JsonValue& doc) {
  PagePermissions table;
  JsonFields fields;
  const JsonValue* allowed = doc.find("allowed");
  // Parsing continues after a failure; the table is rejected at the end once fields reports one.
  if (allowed == nullptr) fields.fail("missing field `allowed`");
  for (const auto& [name, list] : members_of(allowed, "allowed", fields)) {
    table.allowed[name] = grants_from_json(list, fields);
  }
  for (const auto& [name, list] : members_of(doc.find("denied"), "denied", fields)) {
    table.denied[name] = grants_from_json(list, fields);
  }
  for (const auto& [number, scope] : members_of(doc.find("scopes"), "scopes", fields)) {
    std::uint64_t key = 0;
    // Scope keys must be whole unsigned decimal text: "12" parses, "12a" and "-1" fail.
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), key);
    if (failure != std::errc() || end != number.data() + number.size()) fields.fail("scopes: " + number + " is not a number");
    table.scopes[key] = scope_from_json(scope, fields);
  }
  for (const auto& [service, scope] : members_of(doc.find("globalScopes"), "globalScopes", fields)) {
    table.global_scopes[service] = scope_from_json(scope, fields);
  }
  fields.may(doc, "checkOwnCommands", table.check_own_commands);
  // Any failure recorded along the way rejects the whole table; no partial table is returned.
  if (fields.failed()) return qw::unexpected("the page permission table is malformed: " + fields.error());
  return table;
}

qw::Expected<GrantedScope, std::string> check_service_request(const PagePermissions& table, std::string_view name,
                                                              const RequestSource& source) {
  // Deny grants ignore labels: any deny grant in the request's context refuses, whichever window
  // or webview sent it.
  if (auto denied = table.denied.find(name); denied != table.denied.end()) {
    for (const auto& grant : denied->second) {
      if (grant.local == source.local) return qw::unexpected(refusal(name));
    }
  }
  auto allowed = table.allowed.find(name);
  // Names missing from "allowed" are refused.
  if (allowed == table.allowed.end()) return qw::unexpected(refusal(name));
  GrantedScope scope;
  bool any = false;
  for (const auto& grant : allowed->second) {
    if (!applies(grant, source)) continue;
    any = true;
    // A scope number with no entry in scopes adds nothing and is not an error.
    if (grant.scope) {
      if (auto s = table.scopes.find(*grant.scope); s != table.scopes.end()) {
        scope.allow.insert(scope.allow.end(), s->second.allow.begin(), s->second.allow.end());
        scope.deny.insert(scope.deny.end(), s->second.deny.begin(), s->second.deny.end());
      }
    }
  }
  // The scopes of every applicable grant are concatenated, duplicates included.
  if (!any) return qw::unexpected(refusal(name));
  // Then the service's global scope, "plugin:<service>|...".
  std::string_view rest = name.substr(kServicePrefix.size());
  // "plugin:opener|open_url" gives service "opener"; with no "|", find returns npos and the whole
  // rest is the service.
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
  // A deny match refuses even if an allow entry would also match; matching neither list refuses as
  // well.
  for (const auto& entry : scope.deny) {
    if (entry_matches(entry, url, app)) return refuse();
  }
  for (const auto& entry : scope.allow) {
    if (entry_matches(entry, url, app)) return qw::Ok{};
  }
  return refuse();
}

}  // namespace qw::shell
