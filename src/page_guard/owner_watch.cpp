/*
 * Watches an owner process, named by pid and start tick count, and calls on_end on a detached
 * thread once it has gone. Where the kernel grants a pidfd, the thread blocks until that handle is
 * readable. Otherwise it rereads /proc/<pid>/stat every half second. parse_stat pulls the state
 * and start time out of a stat line, so a reused pid is told apart by its start time. The owner
 * must be seen before any thread starts.
 */
#include "page_guard/owner_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace qw::page_guard {
namespace {

// With polling, an end is noticed up to this long after it happens.
constexpr auto kPollingInterval = std::chrono::milliseconds(500);

// Fails when the pid has no /proc entry; the file is read in chunks until EOF, retrying reads cut
// short by a signal.
std::optional<ProcessStat> read_stat(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[1024];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return parse_stat(text);
}

enum class Seen { running, ended, absent };

Seen look(const ProcessIdentity& process) {
  const auto stat = read_stat(process.pid);
  // A start time that differs means the pid now belongs to another process, so the owner counts as
  // gone.
  if (!stat || stat->start_ticks != process.start_ticks) return Seen::absent;
  // Z and X are the zombie and dead states: the process has ended even though its entry is still
  // there.
  return stat->state == 'Z' || stat->state == 'X' ? Seen::ended : Seen::running;
}

// The watch thread takes no signals: they are the process's own threads' to handle.
qw::Expected<qw::Ok, std::string> start_thread(std::function<void()> body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // The new thread inherits this full mask; the caller's own mask is put back below, whether
  // creation worked or not.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::string failure;
  try {
    std::thread thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "owner-watch");
      body();
    });
    // Detached: the thread owns its body and runs until on_end, with nobody joining it.
    thread.detach();
  } catch (const std::system_error& error) {
    failure = std::string("no thread to watch on: ") + error.what();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!failure.empty()) return qw::unexpected(std::move(failure));
  return qw::Ok{};
}

void wait_readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  // Blocks with no timeout, retrying after signals; a pidfd becomes readable when its process
  // ends.
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

std::string describe(const ProcessIdentity& process) {
  return "process " + std::to_string(process.pid) + " (started at tick " + std::to_string(process.start_ticks) + ")";
}

}  // namespace

std::optional<ProcessStat> parse_stat(std::string_view text) {
  // "pid (name) state ppid ...": the name may hold spaces and parentheses, so fields are counted
  // from the last ')'. The start time is field 22, the 20th after the name.
  const std::size_t name_end = text.rfind(')');
  // name_end + 2 skips ") " to land on the state field; a text that ends there has no fields.
  if (name_end == std::string_view::npos || name_end + 2 >= text.size()) return std::nullopt;
  std::string_view rest = text.substr(name_end + 2);
  ProcessStat stat;
  // In "7 (a) b) S 1 ...", the last ")" ends the name, so "S" is field 3 and 19 more fields lead
  // to the start time.
  for (int field = 3; field <= 22; ++field) {
    const std::size_t end = std::min(rest.find(' '), rest.size());
    const std::string_view value = rest.substr(0, end);
    if (value.empty()) return std::nullopt;
    if (field == 3) {
      if (value.size() != 1) return std::nullopt;
      stat.state = value[0];
    } else if (field == 22) {
      // The start-time field must be all digits and fit the field's type, or the stat counts as
      // unreadable.
      const auto [tail, error] = std::from_chars(value.data(), value.data() + value.size(), stat.start_ticks);
      if (error != std::errc() || tail != value.data() + value.size()) return std::nullopt;
      return stat;
    }
    // Running out of text before field 22 means the line is cut short.
    if (end == rest.size()) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

qw::Expected<ProcessIdentity, std::string> this_process() {
  const pid_t pid = ::getpid();
  const auto stat = read_stat(pid);
  if (!stat) return qw::unexpected(std::string("cannot read this process's start time from /proc"));
  return ProcessIdentity{pid, stat->start_ticks};
}

qw::Expected<WatchWay, std::string> watch(const ProcessIdentity& owner, std::function<void()> on_end, WatchWay way) {
  int handle = -1;
  if (way == WatchWay::handle) {
    // On success the handle refers to that pid's current process.
    handle = static_cast<int>(::syscall(SYS_pidfd_open, owner.pid, 0));
    // Refused by an old kernel or a system call filter: look instead. A missing id is judged below.
    if (handle < 0) way = WatchWay::polling;
  }
  // Read after the handle is open, the start time tells whether the handle holds the owner.
  if (look(owner) == Seen::absent) {
    if (handle >= 0) ::close(handle);
    return qw::unexpected("no " + describe(owner) + " in sight");
  }

  qw::Expected<qw::Ok, std::string> started = qw::Ok{};
  if (way == WatchWay::handle) {
    started = start_thread([handle, on_end = std::move(on_end)] {
      wait_readable(handle);
      ::close(handle);
      on_end();
    });
    // The thread never started, so the handle is closed here rather than by it.
    if (!started) ::close(handle);
  } else {
    started = start_thread([owner, on_end = std::move(on_end)] {
      while (look(owner) == Seen::running) std::this_thread::sleep_for(kPollingInterval);
      on_end();
    });
  }
  if (!started) return qw::unexpected(std::move(started).error());
  // The way actually used is returned, which is polling when a handle was asked for but refused.
  return way;
}

}  // namespace qw::page_guard
