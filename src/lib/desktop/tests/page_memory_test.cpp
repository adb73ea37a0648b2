// The engine refuses a budget whose thresholds do not rise (with only a warning) and keeps its own,
// which releases nothing in a writer's session; and it must never kill the page for its size.
#include <gtest/gtest.h>

#include <string>

#include "lib/desktop/page_memory.h"

namespace qw::shell {
namespace {

TEST(PageMemory, TheEngineTakesTheBudgetAndNeverKillsThePage) {
  MemorySettingsPtr chosen = page_memory_settings();
  MemorySettingsPtr defaults(webkit_memory_pressure_settings_new());
  WebKitMemoryPressureSettings* settings = chosen.get();

  EXPECT_NE(webkit_memory_pressure_settings_get_memory_limit(settings),
            webkit_memory_pressure_settings_get_memory_limit(defaults.get()));
  const double conservative = webkit_memory_pressure_settings_get_conservative_threshold(settings);
  const double strict = webkit_memory_pressure_settings_get_strict_threshold(settings);
  EXPECT_NE(conservative, webkit_memory_pressure_settings_get_conservative_threshold(defaults.get()));
  EXPECT_NE(strict, webkit_memory_pressure_settings_get_strict_threshold(defaults.get()));
  EXPECT_LT(0.0, conservative);
  EXPECT_LT(conservative, strict);
  EXPECT_LT(strict, 1.0);
  EXPECT_EQ(webkit_memory_pressure_settings_get_kill_threshold(settings), 0.0);
  EXPECT_NE(webkit_memory_pressure_settings_get_poll_interval(settings),
            webkit_memory_pressure_settings_get_poll_interval(defaults.get()));
}

// The light release must reach a full-length script's page at rest (some 35 MB of its own); the
// strict one stops the largest script's page for 80 to 250 ms at every poll, so it must not come
// before that page is at its 1.5 GB ceiling.
TEST(PageMemory, TheLightReleaseReachesAFullLengthScriptAndTheStrictOneWaitsForTheLargestScriptsCeiling) {
  MemorySettingsPtr chosen = page_memory_settings();
  const double limit_mb = webkit_memory_pressure_settings_get_memory_limit(chosen.get());

  EXPECT_LT(limit_mb * webkit_memory_pressure_settings_get_conservative_threshold(chosen.get()), 35.0);
  EXPECT_GE(limit_mb * webkit_memory_pressure_settings_get_strict_threshold(chosen.get()), 1536.0);
}

// The page's process reads the floor from the environment it starts with; one the writer set is theirs.
TEST(PageMemory, TheScriptHeapFloorGoesToThePagesProcessUnlessOneIsSet) {
  const char* variable = "JSC_largeHeapSize";
  const gchar* before = g_getenv(variable);
  const std::string kept = before ? before : "";

  for (const char* given : {static_cast<const char*>(nullptr), "1048576"}) {
    if (given) g_setenv(variable, given, TRUE);
    else g_unsetenv(variable);
    set_page_script_heap_floor();
    const gchar* now = g_getenv(variable);
    ASSERT_NE(now, nullptr);
    if (given) EXPECT_STREQ(now, given);
    else EXPECT_LE(std::stoul(now), 32ul * 1024 * 1024 / 2);
  }

  if (before) g_setenv(variable, kept.c_str(), TRUE);
  else g_unsetenv(variable);
}

}  // namespace
}  // namespace qw::shell
