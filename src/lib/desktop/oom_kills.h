#pragma once
// Tells a page's process the kernel killed for want of memory from one that crashed or was killed
// by hand: the engine reports both as a crash. The kernel counts its out-of-memory kills, for the
// whole system and for each memory group, before it sends the kill; a count that grew while the
// page ran names the end.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "lib/desktop/page_revival.h"

namespace qw::shell {

struct OomKillCounts {
  std::optional<std::uint64_t> system;  // /proc/vmstat
  std::optional<std::uint64_t> group;   // the page process's memory group, when it could be read
};

// The number on the "oom_kill N" line of /proc/vmstat, a group's memory.events (unified groups) or
// memory.oom_control (memory controller groups); none without one.
std::optional<std::uint64_t> oom_kill_count(std::string_view text);

// The file of `pid`'s memory group that counts its out-of-memory kills, from the text of
// /proc/<pid>/cgroup: the memory controller's group when there is one, else the unified group.
std::optional<std::filesystem::path> oom_kill_file(std::string_view proc_cgroup,
                                                   const std::filesystem::path& cgroup_root = "/sys/fs/cgroup");

// Why the page ended, from the engine's reason and the kernel's counts taken a short while before
// the end and after it: out of memory when either grew. The page's group alone would miss a page
// moved to a group of its own after it started (and memory controller groups count only their own
// processes); the system's count, looked at every few seconds, leaves a kill elsewhere in those
// same few seconds as the only misreading.
PageEnd reading_of_end(PageEnd engine_says, const OomKillCounts& before, const OomKillCounts& after);

// The counts now; `group_file` as `oom_kill_file` gave it for the page's process.
OomKillCounts read_oom_kills(const std::optional<std::filesystem::path>& group_file);

// The engine's page process this program runs now (not one that has ended), if it can be found.
std::optional<pid_t> running_page_process();

// The counts taken while the page runs, set against those at its end (main thread).
class PageOomWatch {
 public:
  static constexpr unsigned kLookEverySeconds = 5;

  PageOomWatch() = default;
  ~PageOomWatch();
  PageOomWatch(const PageOomWatch&) = delete;
  PageOomWatch& operator=(const PageOomWatch&) = delete;

  // A page's process has started (or is about to: then this program's own group is taken, which
  // it will share); the counts are looked at again every kLookEverySeconds while it runs.
  void page_started();
  // Why the page ended, the engine's reason read against the counts now; the looks stop.
  PageEnd page_ended(PageEnd engine_says);

 private:
  static int look_again(void* self);
  void look();

  std::optional<std::filesystem::path> group_file_;
  // The last two looks: the end is read against the older, since the newer may have come after
  // the kernel counted the kill but before the end reached this program (a large process takes a
  // while to go).
  OomKillCounts older_;
  OomKillCounts newer_;
  unsigned look_source_ = 0;
};

}  // namespace qw::shell
