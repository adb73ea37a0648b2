#pragma once
// The program's log: one line per record, "[date][time][target][LEVEL] message", time in UTC,
// written to the log file (size-limited, one file kept) and to standard error.
//
//   qw::log::info("quorvallen_writer_lib::files", "opened " + name);
//
// Records below Info are dropped. Safe to call from any thread, before or after start().

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"

namespace qw::log {

enum class Level { trace, debug, info, warn, error };

void write(Level level, std::string_view target, std::string_view message);
inline void error(std::string_view target, std::string_view message) { write(Level::error, target, message); }
inline void warn(std::string_view target, std::string_view message) { write(Level::warn, target, message); }
inline void info(std::string_view target, std::string_view message) { write(Level::info, target, message); }
inline void debug(std::string_view target, std::string_view message) { write(Level::debug, target, message); }

// True when a record of this level would be written (format expensive messages only then).
bool enabled(Level level);

constexpr std::uint64_t kMaxFileBytes = 2'000'000;
constexpr const char* kFileName = "quorvallen-writer.log";

// Opens (creating the folder when missing) `folder`/quorvallen-writer.log for appending and sends every
// later record there as well as to standard error. A file already at the limit is replaced by an
// empty one. Fails with a sentence when the folder cannot be created or the file cannot be opened.
qw::Expected<qw::Ok, std::string> start(const std::filesystem::path& folder,
                                        std::uint64_t max_bytes = kMaxFileBytes);
// Closes the file; later records go to standard error only.
void stop();

// The line a record becomes, without the line feed (exposed for tests and the page's log service).
std::string format_line(std::int64_t unix_seconds, Level level, std::string_view target, std::string_view message);

// A size-limited file that keeps one generation: before a line would take a non-empty file past the
// limit the file is deleted and opened anew. Whole lines are written under one lock.
class LimitedFile {
 public:
  static qw::Expected<std::unique_ptr<LimitedFile>, std::string> open(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes);
  ~LimitedFile();
  LimitedFile(const LimitedFile&) = delete;
  LimitedFile& operator=(const LimitedFile&) = delete;

  // `line` includes its line feed.
  void append(std::string_view line);
  std::uint64_t size() const;

 private:
  LimitedFile(std::filesystem::path path, std::uint64_t max_bytes);
  bool reopen_empty();
  struct State;
  std::unique_ptr<State> state_;
};

// Collects the lines written while it lives (for tests); several may live at once.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::vector<std::string> lines() const;
  bool contains(std::string_view fragment) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Silences standard error while it lives (for tests that log a lot on purpose).
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace qw::log
