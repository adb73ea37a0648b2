/*
 * Decides whether the page's process was killed for want of memory by reading the kernel's kill
 * counts from /proc/vmstat and from the page process's memory group. PageOomWatch::page_started
 * finds the page process and its group file, takes a first reading and starts a timer. The timer's
 * look shifts the newer reading to the older one. page_ended stops the timer and hands the older
 * reading and a fresh one to reading_of_end. The parsers take text and a root path, so they can be
 * run on text that does not come from /proc.
 */
#include "lib/desktop/oom_kills.h"

#include <glib.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qw::shell {
namespace {

// Gives none only when the file cannot be opened; otherwise its whole content, which may be empty.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no leading space or sign and stops at the first non-digit, so "3\n" gives 3
  // and " 3" gives none.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// Each line of `text` in turn.
template <class Each>
void lines(std::string_view text, Each each) {
  // A trailing newline adds no empty last line, because the loop stops once the text is used up.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    each(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<std::uint64_t> oom_kill_count(std::string_view text) {
  constexpr std::string_view kKey = "oom_kill ";
  std::optional<std::uint64_t> found;
  lines(text, [&](std::string_view line) {
    // The key's trailing space keeps out "oom_kill_disable 0" in memory.oom_control. When several
    // lines match, the last one wins.
    if (line.substr(0, kKey.size()) == kKey) found = number(line.substr(kKey.size()));
  });
  return found;
}

std::optional<std::filesystem::path> oom_kill_file(std::string_view proc_cgroup,
                                                   const std::filesystem::path& cgroup_root) {
  std::optional<std::filesystem::path> memory;
  std::optional<std::filesystem::path> unified;
  // Lines of "id:controllers:path"; the unified hierarchy is "0::path".
  lines(proc_cgroup, [&](std::string_view line) {
    const std::size_t first = line.find(':');
    // For "4:memory:/app.slice" the first colon is at 1 and the second at 8, giving the
    // controllers "memory" and the group "app.slice".
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) return;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string_view group = line.substr(second + 1);
    if (group.empty() || group.front() != '/') return;
    // The leading slash is dropped because appending an absolute path with / would replace
    // cgroup_root.
    group.remove_prefix(1);
    if (controllers.empty() && line.substr(0, first) == "0") {
      unified = cgroup_root / "unified" / group / "memory.events";
      // A system with the unified hierarchy alone mounts it at the root.
      if (!std::filesystem::exists(unified->parent_path())) unified = cgroup_root / group / "memory.events";
      return;
    }
    std::string_view rest = controllers;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      // Each comma-separated controller is compared whole, so "cpu,memory" matches.
      if (rest.substr(0, comma) == "memory") {
        memory = cgroup_root / "memory" / group / "memory.oom_control";
        return;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  });
  // A memory controller group wins over the unified one, whichever line came first.
  if (memory) return memory;
  return unified;
}

PageEnd reading_of_end(PageEnd engine_says, const OomKillCounts& before, const OomKillCounts& after) {
  if (engine_says != PageEnd::crashed) return engine_says;
  const auto grew = [](const std::optional<std::uint64_t>& was, const std::optional<std::uint64_t>& is) {
    // A count missing on either side, or one that stayed equal, never counts as growth.
    return was && is && *is > *was;
  };
  return grew(before.group, after.group) || grew(before.system, after.system) ? PageEnd::out_of_memory
                                                                              : PageEnd::crashed;
}

OomKillCounts read_oom_kills(const std::optional<std::filesystem::path>& group_file) {
  OomKillCounts counts;
  if (const auto vmstat = read_small_file("/proc/vmstat")) counts.system = oom_kill_count(*vmstat);
  if (group_file) {
    if (const auto group = read_small_file(*group_file)) counts.group = oom_kill_count(*group);
  }
  return counts;
}

std::optional<pid_t> running_page_process() {
  // The engine starts the page's process itself (a child of this one), or under a sandbox's own
  // helper: look two generations down.
  std::vector<pid_t> generation{::getpid()};
  for (int depth = 0; depth < 3 && !generation.empty(); ++depth) {
    std::vector<pid_t> next;
    for (pid_t parent : generation) {
      const std::filesystem::path tasks = "/proc/" + std::to_string(parent) + "/task";
      std::error_code error;
      for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const auto children = read_small_file(task.path() / "children");
        if (!children) continue;
        std::istringstream ids(*children);
        // Reading stops at the first token that is not a number.
        for (pid_t child = 0; ids >> child;) next.push_back(child);
      }
    }
    for (pid_t child : next) {
      const std::string proc = "/proc/" + std::to_string(child);
      const auto comm = read_small_file(proc + "/comm");
      const auto stat = read_small_file(proc + "/stat");
      // The kernel keeps 15 characters of a process's name.
      if (!comm || !stat || comm->rfind("WebKitWebProces", 0) != 0) continue;
      // One that has ended and is not yet reaped is not the page's now.
      const std::size_t paren = stat->rfind(')');
      // The last ')' is used because the process name may itself hold ')'. The state is two
      // characters after it, as in "12 (WebKitWebProces) Z".
      if (paren != std::string::npos && paren + 2 < stat->size() && (*stat)[paren + 2] == 'Z') continue;
      return child;
    }
    generation = std::move(next);
  }
  return std::nullopt;
}

PageOomWatch::~PageOomWatch() {
  if (look_source_) g_source_remove(look_source_);
}

void PageOomWatch::page_started() {
  // This process's own pid is used when no page process is found yet.
  const pid_t pid = running_page_process().value_or(::getpid());
  const auto groups = read_small_file("/proc/" + std::to_string(pid) + "/cgroup");
  group_file_ = groups ? oom_kill_file(*groups) : std::nullopt;
  newer_ = read_oom_kills(group_file_);
  // Both readings start equal, so an end before the first look is judged against the start.
  older_ = newer_;
  // A repeated call takes fresh readings but starts no second timer.
  if (!look_source_) look_source_ = g_timeout_add_seconds(kLookEverySeconds, look_again, this);
}

void PageOomWatch::look() {
  older_ = newer_;
  newer_ = read_oom_kills(group_file_);
}

int PageOomWatch::look_again(void* self) {
  static_cast<PageOomWatch*>(self)->look();
  // The timer keeps running until page_ended or the destructor removes it.
  return G_SOURCE_CONTINUE;
}

PageEnd PageOomWatch::page_ended(PageEnd engine_says) {
  if (look_source_) g_source_remove(look_source_);
  look_source_ = 0;
  return reading_of_end(engine_says, older_, read_oom_kills(group_file_));
}

}  // namespace qw::shell
