#pragma once
// Text the page sends for the native log, made safe to write there.

#include <string>
#include <string_view>

namespace qw::shell {

// The target of every line the page writes.
inline constexpr std::string_view kPageLogTarget = "webview";

// `text` on one line: backslash, line breaks (line feed, carriage return, next line, the line and
// paragraph separators) and other control characters except tab are written as escapes ("\n",
// "\r", "\\", "\x1b", "\u2028"), so nothing the page writes reads as a line of its own.
std::string one_line(std::string_view text);

}  // namespace qw::shell
