#include <gtest/gtest.h>

#include "lib/config.h"
#include "lib/permissions.h"
#include "records/json_value.h"

using namespace qw::shell;

namespace {

PagePermissions builtin() {
  auto table = permissions_from_json(*qw::records::parse_json(builtin_permissions_json()));
  EXPECT_TRUE(table);
  return *table;
}

const RequestSource kMainLocal{"main", "main", true};

struct ServiceCase {
  const char* name;
  RequestSource source;
  bool allowed;
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

class ServiceChecks : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceChecks, OnlyTheGrantedServicesFromTheMainWindowsOwnContent) {
  auto table = builtin();
  const auto& c = GetParam();
  auto result = check_service_request(table, c.name, c.source);
  EXPECT_EQ(result.has_value(), c.allowed) << c.name;
  if (!c.allowed) {
    EXPECT_EQ(result.error(), std::string("Command ") + c.name + " not allowed by ACL");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceChecks,
    ::testing::Values(
        // The eleven services the page calls.
        ServiceCase{"plugin:app|version", kMainLocal, true},
        ServiceCase{"plugin:dialog|message", kMainLocal, true},
        ServiceCase{"plugin:event|listen", kMainLocal, true},
        ServiceCase{"plugin:event|unlisten", kMainLocal, true},
        ServiceCase{"plugin:log|log", kMainLocal, true},
        ServiceCase{"plugin:opener|open_url", kMainLocal, true},
        ServiceCase{"plugin:process|restart", kMainLocal, true},
        ServiceCase{"plugin:updater|check", kMainLocal, true},
        ServiceCase{"plugin:updater|download_and_install", kMainLocal, true},
        ServiceCase{"plugin:window|destroy", kMainLocal, true},
        ServiceCase{"plugin:window|set_title", kMainLocal, true},
        // Another window, or content the program does not serve.
        ServiceCase{"plugin:window|set_title", RequestSource{"other", "other", true}, false},
        ServiceCase{"plugin:window|set_title", RequestSource{"", "", true}, false},
        ServiceCase{"plugin:window|set_title", RequestSource{"main", "main", false}, false},
        // Services nobody calls, and the ones the page must never have.
        ServiceCase{"plugin:window|close", kMainLocal, false},
        ServiceCase{"plugin:window|set_size", kMainLocal, false},
        ServiceCase{"plugin:dialog|open", kMainLocal, false},
        ServiceCase{"plugin:dialog|save", kMainLocal, false},
        ServiceCase{"plugin:opener|open_path", kMainLocal, false},
        ServiceCase{"plugin:opener|reveal_item_in_dir", kMainLocal, false},
        ServiceCase{"plugin:process|exit", kMainLocal, false},
        ServiceCase{"plugin:event|emit", kMainLocal, false},
        ServiceCase{"plugin:Window|set_title", kMainLocal, false},
        ServiceCase{"plugin:window|set_title ", kMainLocal, false},
        ServiceCase{"save_file", kMainLocal, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct UrlCase {
  const char* url;
  bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.url; }

class OpenerScope : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenerScope, DenyFirstThenAllow) {
  auto table = builtin();
  auto scope = check_service_request(table, "plugin:opener|open_url", kMainLocal);
  ASSERT_TRUE(scope);
  auto result = check_open_url(*scope, GetParam().url, std::nullopt);
  EXPECT_EQ(result.has_value(), GetParam().allowed) << GetParam().url;
  if (!GetParam().allowed) {
    EXPECT_EQ(result.error(), std::string("Not allowed to open url ") + GetParam().url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenerScope,
    ::testing::Values(UrlCase{"https://quorvallen.com/signup", true},
                      UrlCase{"https://quorvallen.com/signup?from=desktop", true},
                      UrlCase{"https://quorvallen.com/signup/", false},
                      UrlCase{"https://quorvallen.com/signupx", false},
                      UrlCase{"https://quorvallen.com/for/writer", true},
                      UrlCase{"https://quorvallen.com/for/writer?utm_source=quorvallen-writer", true},
                      UrlCase{"https://quorvallen.com/home", true},
                      UrlCase{"https://quorvallen.com/home?from=desktop", true},
                      UrlCase{"https://quorvallen.com/homes", false},
                      UrlCase{"https://fountain.io/syntax/", true},
                      UrlCase{"https://fountain.io/syntax", false},
                      UrlCase{"https://fountain.io/syntax/?x", false},
                      UrlCase{"https://quorvallen.studio/", true},
                      UrlCase{"https://quorvallen.studio/?utm_source=quorvallen-writer", true},
                      UrlCase{"https://quorvallen.studio/about", false},
                      UrlCase{"https://quorvallen.com/link", false},
                      UrlCase{"https://quorvallen.com/link?code=ABCD", false},
                      UrlCase{"https://quorvallen.com/linked/anything", false},
                      UrlCase{"https://quorvallen.com/", false},
                      UrlCase{"http://quorvallen.com/signup", false},
                      UrlCase{"mailto:help@quorvallen.com", false},
                      UrlCase{"tel:+15555550100", false},
                      UrlCase{"file:///etc/passwd", false},
                      UrlCase{"https://QUORVALLEN.com/signup", false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(OpenerScopeRules, AProgramNameIsRefusedEvenForAListedAddress) {
  auto table = builtin();
  auto scope = check_service_request(table, "plugin:opener|open_url", kMainLocal);
  ASSERT_TRUE(scope);
  auto result = check_open_url(*scope, "https://quorvallen.com/signup", std::string("firefox"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Not allowed to open url https://quorvallen.com/signup with firefox");
}

struct GlobCase {
  const char* pattern;
  const char* text;
  bool match;
};

void PrintTo(const GlobCase& c, std::ostream* os) { *os << c.pattern << " ~ " << c.text; }

class Globs : public ::testing::TestWithParam<GlobCase> {};

TEST_P(Globs, WholeTextMatch) {
  EXPECT_EQ(glob_match(GetParam().pattern, GetParam().text), GetParam().match)
      << GetParam().pattern << " vs " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Table, Globs,
                         ::testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                                           GlobCase{"main", "mainx", false}, GlobCase{"*", "", true},
                                           GlobCase{"/link*", "/link", true}, GlobCase{"/link*", "/link/a/b?c", true},
                                           GlobCase{"/link*", "/lin", false}, GlobCase{"a?c", "abc", true},
                                           GlobCase{"a?c", "ac", false}, GlobCase{"/x[?]*", "/x?y", true},
                                           GlobCase{"/x[?]*", "/xy", false}, GlobCase{"[!a]b", "cb", true},
                                           GlobCase{"[!a]b", "ab", false}, GlobCase{"[a-c]", "b", true},
                                           GlobCase{"[a-c]", "d", false}, GlobCase{"a[b", "a[b", true},
                                           GlobCase{"*/*", "a/b/c", true}, GlobCase{"a*b*c", "aXbYbZc", true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PermissionTable, GrantsExactlyElevenServicesOneGrantEach) {
  auto table = builtin();
  EXPECT_EQ(table.allowed.size(), 11u);
  for (const auto& [name, grants] : table.allowed) {
    EXPECT_EQ(grants.size(), 1u) << name;
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(grants[0].local) << name;
    EXPECT_EQ(grants[0].scope.has_value(), name == "plugin:opener|open_url") << name;
  }
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.check_own_commands);
}

}  // namespace
