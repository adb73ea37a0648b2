/*
 * Parses an absolute URL string into a Url and serialises it back. parse_url strips outer control
 * bytes and inner tabs and line breaks, then reads the scheme and removes the fragment and query.
 * It then splits the authority into credentials, host and port and keeps what is left as the path.
 * Whether the scheme is special decides if backslashes count as slashes, if a host is required and
 * lower-cased, and if an empty path becomes "/". percent_decode is separate and is not called by
 * the parser.
 */
#include "lib/url.h"

#include <algorithm>
#include <cctype>

#include "common/hex.h"

namespace qw::shell {
namespace {

// Membership here switches on backslash-as-slash, host lower-casing, a required host (except file)
// and the "/" default path.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// "file" is special but has no entry here, so any port written on a file URL is kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Bytes up to 0x20 (controls and space) are stripped only at the two ends; inner ones are left for
// the caller.
std::string_view trim_controls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<Url> parse_url(std::string_view input) {
  std::string cleaned;
  for (char c : trim_controls(input)) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned.push_back(c);
  }
  std::string_view text = cleaned;

  std::size_t colon = text.find(':');
  // The scheme must start with a letter: "1a:b", ":x" and text without any colon are not absolute
  // URLs.
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < colon; ++i) {
    unsigned char c = text[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  Url url;
  url.scheme = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  const bool special = is_special(url.scheme);

  // Fragment and query come off first; they hold no authority.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  // The fragment is cut first, so in "a?b#c?d" the query is "b" and the fragment "c?d".
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  auto is_slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  bool has_authority = rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]);
  // "file" is left out, so "file:/x" keeps "/x" as its path with no host.
  if (special && !has_authority && url.scheme != "file") {
    // "http:example.com" and "http:/example.com" still name a host.
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (has_authority) {
    rest.remove_prefix(2);
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    std::string_view authority = rest.substr(0, end);
    rest = rest.substr(end);
    // The last "@" splits, so in "a@b@h" the userinfo is "a@b" and the host "h".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto sep = userinfo.find(':');
      url.username = std::string(userinfo.substr(0, sep));
      // "u:@h" and "u@h" both give no password; only a non-empty text after ":" sets one.
      if (sep != std::string_view::npos && sep + 1 < userinfo.size()) {
        url.password = std::string(userinfo.substr(sep + 1));
      }
    }
    std::string_view host = authority;
    std::size_t port_sep = std::string_view::npos;
    // A bracketed host keeps its inner colons; after "]" only ":" may follow, so "[::1]x" is
    // rejected and "[::1]:8" has port 8.
    if (!host.empty() && host.front() == '[') {
      auto close = host.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      if (close + 1 < host.size()) {
        if (host[close + 1] != ':') return std::nullopt;
        port_sep = close + 1;
      }
    } else {
      // Unbracketed, the last colon splits: "h:8080" gives host "h"; "h:" gives host "h" and no
      // port.
      port_sep = host.rfind(':');
    }
    if (port_sep != std::string_view::npos) {
      std::string_view digits = host.substr(port_sep + 1);
      host = host.substr(0, port_sep);
      if (!digits.empty()) {
        unsigned long value = 0;
        for (char c : digits) {
          if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
          value = value * 10 + static_cast<unsigned>(c - '0');
          // Checked after every digit, so long digit runs stop at once instead of overflowing;
          // "65536" fails, "065535" passes.
          if (value > 65535) return std::nullopt;
        }
        if (default_port(url.scheme) != static_cast<std::uint16_t>(value)) url.port = static_cast<std::uint16_t>(value);
      }
    }
    if (special && host.empty() && url.scheme != "file") return std::nullopt;
    for (char c : host) {
      // These bytes reject only special URLs; other schemes keep them in the host.
      if (c == ' ' || c == '<' || c == '>' || c == '^' || c == '|' || c == '%') {
        if (special) return std::nullopt;
      }
    }
    url.host = special ? lower(host) : std::string(host);
  }

  std::string path(rest);
  if (special) {
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) path.push_back('/');
  }
  url.path = std::move(path);
  return url;
}

// The host decides the "//": a URL parsed without an authority, such as "mailto:x", serialises as
// "mailto:x".
std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // A password with an empty username still writes ":pw@"; neither one writes no "@" at all.
    if (!username.empty() || password) {
      out += username;
      if (password) {
        out += ':';
        out += *password;
      }
      out += "@";
    }
    out += *host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two more bytes: "%41" becomes "A", while a trailing "%4" or "%zz" is copied as
    // is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = qw::hex_digit_value(text[i + 1]);
      const int lo = qw::hex_digit_value(text[i + 2]);
      // A negative value from hex_digit_value is taken as "not a hex digit", which keeps the "%"
      // literal.
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace qw::shell
