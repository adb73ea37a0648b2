/*
 * Routes log records from write() through a level filter into spdlog messages. Under a shared lock
 * these go to the optional file sink, the stderr sink and any live captures. Every sink uses
 * LineFormatter, which calls format_line, so all outputs share one layout. The registry's sinks
 * change only under its exclusive lock, taken by start, stop and the Capture constructor and
 * destructor. LimitedFile does the size-limited appending for the file sink under its own mutex
 * and swaps in an empty file when a line would overflow it.
 */
#include "log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <shared_mutex>

#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace qw::log {
namespace {

// Levels compare by enum order (trace < debug < info < warn < error), so info, warn and error
// pass.
constexpr Level kThreshold = Level::info;

const char* level_name(Level level) {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
  }
  // Reached only for a value outside the enumerators.
  return "INFO";
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::trace;
    case spdlog::level::debug: return Level::debug;
    case spdlog::level::info: return Level::info;
    case spdlog::level::warn: return Level::warn;
    // spdlog's critical and off have no own level here and are shown as ERROR.
    default: return Level::error;
  }
}

// spdlog's own patterns cannot spell the level names this log uses, so the line is built here.
class LineFormatter final : public spdlog::formatter {
 public:
  // Sub-second time is dropped. The line feed is added here so file and stderr get whole lines,
  // and MemorySink strips it again.
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(msg.time.time_since_epoch()).count();
    std::string line = format_line(seconds, from_spdlog(msg.level),
                                   std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                   std::string_view(msg.payload.data(), msg.payload.size()));
    line.push_back('\n');
    dest.append(line.data(), line.data() + line.size());
  }
  std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<LineFormatter>(); }
};

class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FileSink(std::unique_ptr<LimitedFile> file) : file_(std::move(file)) {
    set_formatter_(std::make_unique<LineFormatter>());
  }

 protected:
  // base_sink holds its mutex around this call, and LimitedFile::append takes its own lock as
  // well.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    file_->append(std::string_view(buf.data(), buf.size()));
  }
  // append writes straight to the descriptor, so nothing is buffered to flush.
  void flush_() override {}

 private:
  std::unique_ptr<LimitedFile> file_;
};

class MemorySink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  MemorySink() { set_formatter_(std::make_unique<LineFormatter>()); }
  // The lines are copied under the sink's mutex, so the caller gets a snapshot while other threads
  // keep logging.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    // The size - 1 relies on LineFormatter always ending the buffer with a line feed.
    lines_.emplace_back(buf.data(), buf.size() - 1);  // without the line feed
  }
  void flush_() override {}

 private:
  std::vector<std::string> lines_;
};

// Shared by every thread: the file sink is set only between start and stop, err always exists, and
// captures holds one sink per live Capture.
struct Registry {
  std::shared_mutex mutex;
  spdlog::sink_ptr file;
  spdlog::sink_ptr err;
  std::vector<std::shared_ptr<MemorySink>> captures;
  // A counter rather than a flag, so nested or overlapping QuietStderr objects keep stderr silent
  // until the last one ends.
  std::atomic<int> quiet{0};

  Registry() {
    err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    err->set_formatter(std::make_unique<LineFormatter>());
  }
};

Registry& registry() {
  static Registry* instance = new Registry();  // never destroyed: threads may log during exit
  return *instance;
}

}  // namespace

bool enabled(Level level) { return level >= kThreshold; }

std::string format_line(std::int64_t unix_seconds, Level level, std::string_view target, std::string_view message) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // gmtime_r gives UTC whatever TZ says; 86399 becomes 23:59:59 of the epoch's first day.
  gmtime_r(&t, &tm);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string line;
  // 40 covers the 22-character stamp, the brackets and the longest level name.
  line.reserve(40 + target.size() + message.size());
  line += stamp;
  line += '[';
  line += target;
  line += "][";
  line += level_name(level);
  line += "] ";
  line += message;
  return line;
}

void write(Level level, std::string_view target, std::string_view message) {
  // Filtering happens before the message is built or any lock is taken.
  if (!enabled(level)) return;
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                               spdlog::string_view_t(message.data(), message.size()));
  Registry& r = registry();
  // A shared lock lets threads log at once; each sink serialises itself, and start/stop wait for
  // writers to leave.
  std::shared_lock lock(r.mutex);
  if (r.file) r.file->log(msg);
  if (r.quiet.load() == 0) r.err->log(msg);
  for (auto& capture : r.captures) capture->log(msg);
}

qw::Expected<qw::Ok, std::string> start(const std::filesystem::path& folder, std::uint64_t max_bytes) {
  std::error_code ec;
  // Fails when a non-folder sits at the path; the folder is then restricted to its owner whether
  // it is new or not.
  std::filesystem::create_directories(folder, ec);
  if (ec) return qw::unexpected("could not create the log folder " + folder.string() + ": " + ec.message());
  ::chmod(folder.c_str(), 0700);
  auto file = LimitedFile::open(folder / kFileName, max_bytes);
  if (!file) return qw::unexpected(std::move(file).error());
  auto sink = std::make_shared<FileSink>(std::move(*file));
  Registry& r = registry();
  // The previous file sink, if any, is released when it is replaced; records already inside a sink
  // finish first because writers hold the shared lock.
  std::unique_lock lock(r.mutex);
  r.file = std::move(sink);
  return qw::Ok{};
}

void stop() {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  // Dropping the sink closes the descriptor once LimitedFile is destroyed.
  r.file.reset();
}

// ---- LimitedFile ----

struct LimitedFile::State {
  std::filesystem::path path;
  std::uint64_t max_bytes;
  // mutable so that the const size() can lock it.
  mutable std::mutex mutex;
  int fd = -1;
  std::uint64_t size = 0;
};

// Private: open() is the only way in, and it checks the descriptor before handing the object out.
LimitedFile::LimitedFile(std::filesystem::path path, std::uint64_t max_bytes) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  state_->max_bytes = max_bytes;
}

LimitedFile::~LimitedFile() {
  // state_ is checked as well as the descriptor, since a failed reopen leaves fd at -1.
  if (state_ && state_->fd >= 0) ::close(state_->fd);
}

qw::Expected<std::unique_ptr<LimitedFile>, std::string> LimitedFile::open(const std::filesystem::path& path,
                                                                          std::uint64_t max_bytes) {
  std::unique_ptr<LimitedFile> file(new LimitedFile(path, max_bytes));
  State& s = *file->state_;
  // O_APPEND places every write at the end; a file made here is readable only by its owner.
  s.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (s.fd < 0) return qw::unexpected("could not open the log file " + path.string() + ": " + std::strerror(errno));
  struct stat st {};
  // A folder, pipe or device at the path is refused, since its size would not mean the log's
  // length.
  if (::fstat(s.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return qw::unexpected("could not open the log file " + path.string() + ": not a regular file");
  }
  s.size = static_cast<std::uint64_t>(st.st_size);
  // A file already at or past the limit is replaced before any line is written.
  if (s.size >= max_bytes && !file->reopen_empty()) {
    return qw::unexpected("could not replace the full log file " + path.string() + ": " + std::strerror(errno));
  }
  return file;
}

bool LimitedFile::reopen_empty() {
  State& s = *state_;
  if (s.fd >= 0) ::close(s.fd);
  ::unlink(s.path.c_str());
  s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  s.size = 0;
  return s.fd >= 0;
}

void LimitedFile::append(std::string_view line) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  // With a 2,000,000 limit and 1,999,000 bytes, a 1000-byte line fits exactly and a 1001-byte line
  // restarts the file. An empty file takes any line, even one longer than the limit.
  if (s.size > 0 && s.size + line.size() > s.max_bytes) reopen_empty();
  // After a failed reopen there is no descriptor, and lines are dropped silently.
  if (s.fd < 0) return;
  const char* data = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(s.fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    data += n;
    left -= static_cast<std::size_t>(n);
    // Only bytes actually written are counted, so a partial write still leaves size equal to the
    // file's length.
    s.size += static_cast<std::uint64_t>(n);
  }
}

std::uint64_t LimitedFile::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->size;
}

// ---- Capture / QuietStderr ----

struct Capture::State {
  // Shared with the registry, which logs into it until the destructor removes it.
  std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();
};

Capture::Capture() : state_(std::make_shared<State>()) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.captures.push_back(state_->sink);
}

Capture::~Capture() {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  // Removal is by pointer, so only this Capture's sink goes and the others keep collecting.
  std::erase(r.captures, state_->sink);
}

std::vector<std::string> Capture::lines() const { return state_->sink->lines(); }

bool Capture::contains(std::string_view fragment) const {
  for (const auto& line : lines()) {
    if (line.find(fragment) != std::string::npos) return true;
  }
  return false;
}

// Only the counter changes; file and capture output carry on.
QuietStderr::QuietStderr() { registry().quiet.fetch_add(1); }
QuietStderr::~QuietStderr() { registry().quiet.fetch_sub(1); }

}  // namespace qw::log
