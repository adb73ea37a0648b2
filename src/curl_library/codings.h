#pragma once
// Codings an answer may arrive in. The program never asks for a compressed answer, yet libcurl
// undoes a transfer coding such as gzip whatever was asked, so a small body can unfold into far
// more than was sent (a few hundred KB into gigabytes). An answer in any transfer coding but
// chunked, which HTTP/1.1 lets a server use unasked, is refused before a byte of it is unfolded.

#include <string_view>

namespace qw::curl {

// Whether every coding a header's value lists (comma-separated, any letter case) is `name`.
inline bool codings_are(std::string_view value, std::string_view name) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view coding = value.substr(0, comma);
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t' || coding.back() == '\r' ||
                               coding.back() == '\n')) {
      coding.remove_suffix(1);
    }
    if (!coding.empty()) {
      if (coding.size() != name.size()) return false;
      for (std::size_t i = 0; i < coding.size(); ++i) {
        char c = coding[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i]) return false;
      }
    }
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return true;
}

// A Transfer-Encoding value that names only chunked.
inline bool only_chunked(std::string_view value) { return codings_are(value, "chunked"); }

}  // namespace qw::curl
