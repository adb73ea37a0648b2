/*
 * Checks the configuration built into the program: its parsed identity and package fields, the
 * main window's geometry, the content security policy directives and the updater settings. It also
 * checks that the first of two windows with the same label wins and that malformed JSON is an
 * error. Finally it checks that icons are present even with an empty asset table.
 */
#include <gtest/gtest.h>

#include "lib/config.h"

using namespace qw::shell;

TEST(BuiltInConfiguration, IdentityWindowAndPolicy) {
  PackageInfo package;
  auto config = parse_app_config(builtin_app_json(), &package);
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(config->product_name, "Quorvallen Writer");
  EXPECT_EQ(config->version, "0.2.6");
  EXPECT_EQ(config->identifier, "com.quorvallen.writer");
  EXPECT_EQ(package.package_name, "quorvallen-writer");
  EXPECT_EQ(package.version, "0.2.6");

  const WindowConfig* main = find_window(*config, "main");
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(main->create);
  EXPECT_EQ(main->url, "index.html");
  EXPECT_EQ(main->title, "Quorvallen Writer");
  EXPECT_EQ(main->width, 1280);
  EXPECT_EQ(main->height, 860);
  EXPECT_EQ(main->min_width, 720);
  EXPECT_EQ(main->min_height, 480);
  // Window lookup by label is case-sensitive.
  EXPECT_EQ(find_window(*config, "Main"), nullptr);

  // The policy arrives as directive/value pairs. Copying them into a map gives lookup by directive
  // and a count of distinct directives.
  std::map<std::string, std::string> csp(config->csp.begin(), config->csp.end());
  EXPECT_EQ(csp.size(), 13u);
  EXPECT_EQ(csp["script-src"], "'self' 'wasm-unsafe-eval'");
  EXPECT_EQ(csp["connect-src"], "'self' ipc: ipc://localhost blob:");
  EXPECT_EQ(csp["worker-src"], "blob:");
  EXPECT_EQ(csp["frame-src"], "'none'");
  EXPECT_EQ(config->updater.endpoints, std::vector<std::string>{"https://releases.quorvallen.com/writer/latest.json"});
  // Only the key's length is checked, not its contents.
  EXPECT_EQ(config->updater.pubkey.size(), 152u);
}

TEST(BuiltInConfiguration, FirstMainEntryWins) {
  auto config = parse_app_config(R"({"productName":"Q","version":"1","identifier":"x",
    "package":{"name":"q"},"windows":[{"label":"main","title":"first"},{"label":"main","title":"second"}],
    "security":{"csp":[]},"updater":{"endpoints":[],"pubkey":""}})");
  ASSERT_TRUE(config) << config.error();
  EXPECT_EQ(find_window(*config, "main")->title, "first");
  // A truncated document gives an error rather than a partial configuration.
  EXPECT_FALSE(parse_app_config("{"));
}

TEST(BuiltInConfiguration, IconsAreLinkedIn) {
  // An empty asset table still yields seven icons, so the icons do not depend on the table.
  auto context = create_app_context(AssetTable());
  ASSERT_TRUE(context) << context.error();
  ASSERT_EQ(context->icons.size(), 7u);
  for (const auto& png : context->icons) {
    ASSERT_GT(png.size(), 8u);
    // Every PNG file starts with an eight-byte signature whose bytes 1 to 3 spell PNG.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(png.data()) + 1, 3), "PNG");
  }
}
