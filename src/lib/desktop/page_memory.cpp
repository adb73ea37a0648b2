#include "lib/desktop/page_memory.h"

namespace qw::shell {
namespace {

// The engine's measure of the page's own memory (not the pages shared with other processes) is
// about 45 MB with a full-length script just opened. Without a budget of its own the engine sizes
// it from the machine's memory, so its releases never came in a writer's session: freed blocks
// stayed in the C allocator (now and then some 30 MB of them) and compiled code and caches piled
// up over the first half hour. The budget is sized for the largest script the program opens,
// whose page holds 0.5 to 1.5 GB.
constexpr guint kLimitMb = 2048;
// Above 20 MB, every poll gives back what the C allocator and the caches hold free: a full-length
// script's page at rest holds some 35 MB of its own once its script heap is collected during the
// start (page_engine.cpp), 39 MB before, both under the line of 41 MB this had. On the largest
// script's page that kept every gap between frames under 100 ms at arrival, after typing and at
// autosave.
constexpr double kConservative = 0.01;
// Above 1536 MB it also throws away compiled code, which the engine compiles again as it is used,
// and collects. On the largest script's page that stops its thread for 80 to 250 ms at every
// poll, so it waits until the page is that large; a full-length script with spelling on keeps
// 6 to 12 MB more for it.
constexpr double kStrict = 0.75;
// Polled every 10 s rather than the engine's 30 s, so a pause of a few seconds in the writing is
// enough for a release to come. Each poll reads the process's own mappings (some 1,700 with a
// full-length script open): about 15 ms of the page's thread, a quarter of its work at rest. The
// rest of that work, and the window's, is the caret's blink, the same in a bare window with a
// focused text field (a poll every 30 s took the page from 2.6 to 1.9% of a core, still awake).
// The poll reads some 25 lines a mapping, and the engine's allocators split their heaps into more
// mappings as they give pages back (each piece given back is marked apart from its neighbours):
// while a 16 MiB script is exported, its worker's heap takes the process to 6,500 to 15,000
// mappings and 1.1 to 1.8 GB, and each poll holds the page's thread 60 to 180 ms on a core.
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
