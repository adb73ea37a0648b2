// The engine refuses a budget whose thresholds do not rise (with only a warning) and keeps its own,
// which releases nothing in a writer's session; and it must never kill the page for its size.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qw::shell
