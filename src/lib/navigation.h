#pragma once
// Which addresses the main window may show. Only the program's own scheme counts as its own
// content here: an http(s) "*.localhost" address would reach whatever listens on the loopback
// address, so it is refused like any foreign page.

#include <optional>
#include <string>
#include <string_view>

#include "lib/url.h"

namespace qw::shell {

inline constexpr std::string_view kAppScheme = "quorvallen";
inline constexpr std::string_view kAppOrigin = "quorvallen://localhost";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kIpcOrigin = "ipc://localhost";

// True for the program's own origin: scheme "quorvallen", host exactly "localhost", no credentials, no port.
bool is_app_origin(const Url& url);
bool is_allowed_navigation(const Url& url);
// The header by which the page's start script, which runs in the top-level document only, marks
// the page bridge's requests to the command channel (and no other request of the page's), with a
// secret made anew at each start.
inline constexpr std::string_view kPageTokenHeader = "x-quorvallen-page";

// Whether a command request came from the program's own top-level page: its Origin is the
// program's origin exactly (a sandboxed frame sends "null") and it carries the page's secret (a
// frame's own requests, whatever origin it inherits, do not). An empty secret matches nothing.
bool is_own_page_request(std::string_view origin, std::string_view presented_token, std::string_view page_token);

// The command a request to the command channel names: the percent-decoded path of
// "ipc://localhost/<command>". Nothing for any other host, credentials, a port or a query: only the
// bridge's own addresses carry commands.
std::optional<std::string> channel_command_name(std::string_view uri);

// "https://example.com" for a URL with a host, "mailto:" for one without.
std::string url_log_text(const Url& url);

// Once the window shows the program's page, it keeps it: a later navigation (a refresh or a link
// put into the page, a dropped address, a frame sending its parent away) would throw the writer's
// page away, and the program's own address or a blank one passes the rule above. Only a move
// within the shown page, to a fragment of it, goes on.
bool is_allowed_after_load(const Url& shown, const Url& target);

// The web view's handlers: they log refusals under the library's target.
// true lets the navigation proceed; `shown` is the page the window shows, empty before the first.
bool guard_navigation(std::string_view uri, std::string_view shown = {});
void refuse_new_window(std::string_view uri);  // always refuses

}  // namespace qw::shell
