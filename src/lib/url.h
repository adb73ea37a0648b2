#pragma once
// A small URL reader following the URL Standard where the shell needs it: the scheme is lower-cased,
// special schemes (http, https, ws, wss, ftp, file) get a lower-cased host and lose a default port,
// empty credentials count as none. Other schemes keep their host as written.

#include <optional>
#include <string>
#include <string_view>

namespace qw::shell {

struct Url {
  std::string scheme;                  // lower case, without ":"
  std::string username;                // empty when none
  std::optional<std::string> password;  // none when absent or empty
  std::optional<std::string> host;     // none for "about:blank", "mailto:x"
  std::optional<std::uint16_t> port;   // none when absent or the scheme's default
  std::string path;                    // "/" for a special URL without one
  std::optional<std::string> query;    // without "?"
  std::optional<std::string> fragment;  // without "#"

  std::string href() const;  // the serialised form
};

// Nothing when the text is not an absolute URL.
std::optional<Url> parse_url(std::string_view text);

// "%XX" (either letter case) as its byte; a "%" not followed by two hex digits stays as it is.
// The bytes are not checked for UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace qw::shell
