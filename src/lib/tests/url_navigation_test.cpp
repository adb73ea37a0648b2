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

TEST(OwnPageRequest, OnlyTheProgramsOriginWithOneOfItsPagesAsReferer) {
  const struct {
    const char* origin;
    const char* referer;
    bool own;
  } cases[] = {
      {"quorvallen://localhost", "quorvallen://localhost/index.html", true},
      {"quorvallen://localhost", "quorvallen://localhost/", true},
      // Frames inside the page: a sandboxed one has an opaque origin; the others inherit the page's
      // origin but their documents are not the program's pages.
      {"null", "about:blank", false},
      {"null", "quorvallen://localhost/index.html", false},
      {"quorvallen://localhost", "about:blank", false},
      {"quorvallen://localhost", "about:srcdoc", false},
      {"quorvallen://localhost", "data:text/html,hi", false},
      {"quorvallen://localhost", "blob:quorvallen://localhost/0b1c", false},
      // Absent or odd.
      {"", "quorvallen://localhost/index.html", false},
      {"quorvallen://localhost", "", false},
      {"", "", false},
      {"quorvallen://localhost/", "quorvallen://localhost/index.html", false},
      {"Quorvallen://localhost", "quorvallen://localhost/index.html", false},
      {"quorvallen://localhost:1420", "quorvallen://localhost/index.html", false},
      {"quorvallen://localhost", "quorvallen://localhost:1420/index.html", false},
      {"quorvallen://localhost", "quorvallen://evil@localhost/index.html", false},
      {"quorvallen://localhost", "https://example.com/", false},
      {"https://example.com", "https://example.com/", false},
      {"quorvallen://localhost", "not an address", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_page_request(c.origin, c.referer), c.own) << "origin " << c.origin << ", referer " << c.referer;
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

}  // namespace
