#include "lib/page_engine.h"

#include <atomic>

namespace qw::shell::page_engine {
namespace {

// Collected by generations, the page's old objects were left uncollected while the writer kept
// working (each parse, each laid-out page) and piled up, some MB a minute over a long session.
// Whole collections keep the page's process level for a few ms more each.
constexpr const char* kCollectByGenerations = "JSC_useGenerationalGC";

std::atomic<bool> chose_collection{false};

}  // namespace

void choose() {
  if (g_getenv(kCollectByGenerations)) return;
  g_setenv(kCollectByGenerations, "0", TRUE);
  chose_collection = true;
}

void leave_out(GAppLaunchContext* launch) {
  if (chose_collection) g_app_launch_context_unsetenv(launch, kCollectByGenerations);
}

}  // namespace qw::shell::page_engine
