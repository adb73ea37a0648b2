#include <gtest/gtest.h>

#include "lib/navigation.h"
#include "log/log.h"

using namespace qw::shell;

namespace {

struct NavCase {
  const char* url;
  bool allowed;
};

void PrintTo(const NavCase& c, std::ostream* os) { *os << c.url; }

class NavigationRule : public ::testing::TestWithParam<NavCase> {};

TEST_P(NavigationRule, AllowsOnlyTheProgramsOwnPagesAndBlank) {
  auto url = parse_url(GetParam().url);
  ASSERT_TRUE(url) << GetParam().url;
  EXPECT_EQ(is_allowed_navigation(*url), GetParam().allowed) << GetParam().url << " read as " << url->href();
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationRule,
    ::testing::Values(
        NavCase{"quorvallen://localhost/index.html", true},
        NavCase{"quorvallen://localhost/", true},
        NavCase{"quorvallen://localhost/assets/x.js?q=1#frag", true},
        NavCase{"QUORVALLEN://localhost/index.html", true},       // the scheme is lower-cased
        NavCase{"quorvallen://LOCALHOST/index.html", false},      // this scheme's host keeps its case
        NavCase{"quorvallen://localhost:80/index.html", false},   // no default port for this scheme
        NavCase{"quorvallen://localhost:1420/", false},
        NavCase{"quorvallen://user@localhost/", false},
        NavCase{"quorvallen://user:pw@localhost/", false},
        NavCase{"quorvallen://:@localhost/", true},               // empty credentials count as none
        NavCase{"quorvallen://example.com/", false},
        // On this platform the http(s) "*.localhost" form reaches the loopback address: refused.
        NavCase{"http://quorvallen.localhost/index.html", false},
        NavCase{"https://quorvallen.localhost/", false},
        NavCase{"http://localhost/", false},
        NavCase{"https://example.com/", false},
        NavCase{"ipc://localhost/quit", false},
        NavCase{"file:///etc/passwd", false},
        NavCase{"about:blank", true},
        NavCase{"ABOUT:blank", true},
        NavCase{"about:blank?x", false},
        NavCase{"about:blank#top", false},
        NavCase{"about:srcdoc", false},
        NavCase{"data:text/html,hi", false},
        NavCase{"blob:quorvallen://localhost/abc", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NavigationAfterLoad, OnlyAFragmentOfTheShownPage) {
  const auto shown = parse_url("quorvallen://localhost/index.html");
  ASSERT_TRUE(shown);
  const struct {
    const char* target;
    bool allowed;
  } cases[] = {
      {"quorvallen://localhost/index.html#scene-3", true},
      {"quorvallen://localhost/index.html#", true},
      // A reload, a refresh to another of the program's addresses, a blank page: each throws the page away.
      {"quorvallen://localhost/index.html", false},
      {"quorvallen://localhost/", false},
      {"quorvallen://localhost/other#x", false},
      {"quorvallen://localhost/index.html?x#y", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"quorvallen://LOCALHOST/index.html#x", false},
      {"https://example.com/index.html#x", false},
      {"data:text/html,x#y", false},
  };
  for (const auto& c : cases) {
    auto target = parse_url(c.target);
    ASSERT_TRUE(target) << c.target;
    EXPECT_EQ(is_allowed_after_load(*shown, *target), c.allowed) << c.target;
  }
  // Before the first page, the rule for the window's start holds.
  EXPECT_TRUE(guard_navigation("about:blank"));
  EXPECT_TRUE(guard_navigation("quorvallen://localhost/index.html"));
  qw::log::QuietStderr quiet;
  EXPECT_FALSE(guard_navigation("about:blank", "quorvallen://localhost/index.html"));
  EXPECT_FALSE(guard_navigation("quorvallen://localhost/index.html", "quorvallen://localhost/index.html"));
  EXPECT_TRUE(guard_navigation("quorvallen://localhost/index.html#top", "quorvallen://localhost/index.html"));
}

TEST(OwnPageRequest, OnlyTheProgramsOriginCarryingThePagesSecret) {
  const std::string secret = "5f0c2a9e41d7b3866e0f9a1c2b3d4e5f";
  const struct {
    const char* name;
    std::string origin;
    std::string presented;
    std::string page_token;
    bool own;
  } cases[] = {
      {"the page", "quorvallen://localhost", secret, secret, true},
      // A sandboxed frame has an opaque origin; a frame that inherits the page's has no secret.
      {"opaque origin", "null", secret, secret, false},
      {"no secret", "quorvallen://localhost", "", secret, false},
      {"another secret", "quorvallen://localhost", "5f0c2a9e41d7b3866e0f9a1c2b3d4e50", secret, false},
      {"the secret cut short", "quorvallen://localhost", secret.substr(0, 31), secret, false},
      {"the secret and more", "quorvallen://localhost", secret + "0", secret, false},
      {"no secret made", "quorvallen://localhost", "", "", false},
      {"no origin", "", secret, secret, false},
      {"origin with a slash", "quorvallen://localhost/", secret, secret, false},
      {"origin in other case", "Quorvallen://localhost", secret, secret, false},
      {"origin with a port", "quorvallen://localhost:1420", secret, secret, false},
      {"another origin", "https://example.com", secret, secret, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_page_request(c.origin, c.presented, c.page_token), c.own) << c.name;
  }
}

TEST(UrlReading, NormalisesSpecialSchemes) {
  auto url = parse_url("HTTPS://Example.COM:443/a?b#c");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://example.com/a?b#c");
  EXPECT_FALSE(url->port);
  auto with_port = parse_url("http://example.com:8080");
  ASSERT_TRUE(with_port);
  EXPECT_EQ(with_port->href(), "http://example.com:8080/");
  EXPECT_FALSE(parse_url("not a url"));
  EXPECT_FALSE(parse_url("http://"));
}

struct LogTextCase {
  const char* url;
  const char* text;
};

void PrintTo(const LogTextCase& c, std::ostream* os) { *os << c.url; }

class UrlLogText : public ::testing::TestWithParam<LogTextCase> {};

TEST_P(UrlLogText, ShowsSchemeAndHostOnly) {
  auto url = parse_url(GetParam().url);
  ASSERT_TRUE(url);
  EXPECT_EQ(url_log_text(*url), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlLogText,
                         ::testing::Values(LogTextCase{"https://user:secret@example.com:8443/p?q=1#f", "https://example.com"},
                                           LogTextCase{"mailto:someone@example.com", "mailto:"},
                                           LogTextCase{"about:blank?x", "about:"},
                                           LogTextCase{"HTTP://EXAMPLE.com/", "http://example.com"}));

TEST(NavigationGuard, RefusalsAreLoggedAsWarnings) {
  qw::log::Capture capture;
  qw::log::QuietStderr quiet;
  EXPECT_TRUE(guard_navigation("quorvallen://localhost/index.html"));
  EXPECT_FALSE(guard_navigation("https://user:pw@example.com/secret?token=1"));
  refuse_new_window("quorvallen://localhost/index.html");
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("[quorvallen_writer_lib][WARN] refused to navigate the window to https://example.com"),
            std::string::npos);
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
  EXPECT_NE(lines[1].find("[WARN] refused to open a new window for quorvallen://localhost"), std::string::npos);
}

// Only the bridge's own addresses carry a command: another host, credentials, a port or a query is
// refused before the request is read, whatever secret it carries.
TEST(ChannelAddresses, OnlyIpcLocalhostNamesACommand) {
  const struct {
    const char* uri;
    std::optional<std::string> name;
  } cases[] = {
      {"ipc://localhost/save_file", "save_file"},
      {"ipc://localhost/plugin%3Awindow%7Cset_title", "plugin:window|set_title"},
      {"ipc://localhost/%73ave_file", "save_file"},
      // Decoded once: what it decodes to names no command.
      {"ipc://localhost/%252e%252e%252fsave_file", "%2e%2e%2fsave_file"},
      {"ipc://localhost/%2e%2e%2fsave_file", "../save_file"},
      {"ipc://localhost/save_file%00", std::string("save_file\0", 10)},
      {"ipc://localhost/save_file/x", "save_file/x"},
      {"ipc://localhost/", ""},
      {"ipc://elsewhere/save_file", std::nullopt},
      {"ipc://LOCALHOST/save_file", std::nullopt},
      {"ipc://localhost.evil/save_file", std::nullopt},
      {"ipc://user@localhost/save_file", std::nullopt},
      {"ipc://localhost:1420/save_file", std::nullopt},
      {"ipc://localhost/save_file?path=/etc/passwd", std::nullopt},
      {"ipc:save_file", std::nullopt},
      {"ipc:///save_file", std::nullopt},
      {"quorvallen://localhost/save_file", std::nullopt},
      {"http://localhost/save_file", std::nullopt},
      {"file:///save_file", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(channel_command_name(c.uri), c.name) << c.uri;
}

}  // namespace
