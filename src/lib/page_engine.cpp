#include "lib/page_engine.h"

#include <array>
#include <atomic>

namespace qw::shell::page_engine {
namespace {

struct Setting {
  const char* name;
  const char* value;
};

constexpr std::array kSettings{
    // Collected by generations, the page's old objects were left uncollected while the writer kept
    // working (each parse, each laid-out page) and piled up, some MB a minute over a long session.
    // Whole collections keep the page's process level for a few ms more each.
    Setting{"JSC_useGenerationalGC", "0"},
    // The optimising compilers' code and its records were most of what the page's process still
    // grew by once the collections were whole: tens of MB within the first minutes of use. The top
    // tier is left out and the next one waits for much hotter code than the engine would by itself;
    // typing, start-up and the read view stay within their figures on the tiers below.
    Setting{"JSC_useFTLJIT", "0"},
    Setting{"JSC_thresholdForOptimizeAfterWarmUp", "10000"},
    Setting{"JSC_thresholdForOptimizeAfterLongWarmUp", "10000"},
    // The page's script heap is first collected once 32 MB have been allocated, and a full-length
    // script opens in fewer: what the start left behind (some 4 MB) stayed in the page at rest,
    // never collected. From 8 MB a collection comes during the start; a larger heap grows its own
    // limit as before.
    Setting{"JSC_largeHeapSize", "8388608"},
};

std::array<std::atomic<bool>, kSettings.size()> chosen{};

}  // namespace

void choose() {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (g_getenv(kSettings[i].name)) continue;
    g_setenv(kSettings[i].name, kSettings[i].value, TRUE);
    chosen[i] = true;
  }
}

void leave_out(GAppLaunchContext* launch) {
  for (std::size_t i = 0; i < kSettings.size(); ++i) {
    if (chosen[i]) g_app_launch_context_unsetenv(launch, kSettings[i].name);
  }
}

}  // namespace qw::shell::page_engine
