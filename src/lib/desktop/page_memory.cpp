#include "lib/desktop/page_memory.h"

namespace qw::shell {
namespace {

// The engine's measure of the page's own memory (not the pages shared with other processes) is
// about 45 MB with a full-length script just opened. Without a budget of its own the engine sizes
// it from the machine's memory, so its releases never came in a writer's session: freed blocks
// stayed in the C allocator (now and then some 30 MB of them) and compiled code and caches piled
// up over the first half hour.
constexpr guint kLimitMb = 100;
// Above 40 MB, every poll gives back what the C allocator and the caches hold free.
constexpr double kConservative = 0.4;
// Above 75 MB it also throws away compiled code, which the engine compiles again as it is used.
constexpr double kStrict = 0.75;
// Polled every 10 s rather than the engine's 30 s, so a pause of a few seconds in the writing is
// enough for a release to come.
constexpr double kPollSeconds = 10;

}  // namespace

MemorySettingsPtr page_memory_settings() {
  MemorySettingsPtr settings(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), kLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), kConservative);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrict);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), kPollSeconds);
  return settings;
}

}  // namespace qw::shell
