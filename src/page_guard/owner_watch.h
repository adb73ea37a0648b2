#pragma once
// Watches the process that owns this one and calls back once it has ended, from a thread of its
// own: every other thread of the watching process may be busy (or stuck) when the owner goes.
//
//   auto owner = describe(pid, start_ticks);
//   watch(owner, [] { _exit(EXIT_FAILURE); });

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.h"

namespace qw::page_guard {

// A process as it was when described: its id and when it started, so that an id the system has
// handed on to a newer process is not taken for the one that ended.
struct ProcessIdentity {
  pid_t pid = 0;
  std::uint64_t start_ticks = 0;  // clock ticks after boot, as /proc/<pid>/stat gives it
};

// The state letter and start time from the text of /proc/<pid>/stat; nothing when it is not one.
struct ProcessStat {
  char state = 0;
  std::uint64_t start_ticks = 0;
};
std::optional<ProcessStat> parse_stat(std::string_view text);

// This process, as a process it starts is told of it.
qw::Expected<ProcessIdentity, std::string> this_process();

// How the owner is watched: a process handle that wakes the watch as the owner ends, or, where the
// system refuses those, a look at the owner twice a second.
enum class WatchWay { handle, polling };

// Calls `on_end` on a thread of its own once `owner` has ended (a process nobody has reaped yet
// has ended too), at once when it already has. Fails, starting nothing, when no process is seen
// as described: the id is not there, belongs to another process, or is out of this one's sight.
qw::Expected<WatchWay, std::string> watch(const ProcessIdentity& owner, std::function<void()> on_end,
                                          WatchWay way = WatchWay::handle);

}  // namespace qw::page_guard
