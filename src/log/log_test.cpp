/*
 * Tests the log's line layout, its level threshold, LimitedFile's size limit and the start()
 * function. LimitedFile is tested both through a table of starting sizes and line sizes and
 * through single scenarios. Each file test works inside its own temporary folder, removed
 * afterwards, and prefills the log file where a case needs old content. The final test starts the
 * real log and has several threads write at once to show that lines never mix.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using qw::log::Level;
using qw::log::LimitedFile;

namespace {

// mkdtemp replaces the X's with a unique name, so parallel tests do not share files.
struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/qw-log-test-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Fills the file with one repeated byte, so old content can later be told apart from new lines by
// that byte.
void write_file(const fs::path& path, std::size_t bytes, char fill) {
  std::ofstream out(path, std::ios::binary);
  std::string block(bytes, fill);
  out << block;
}

}  // namespace

// An empty message still keeps the space after the level bracket.
TEST(LogLine, FormatMatchesTheExample) {
  EXPECT_EQ(qw::log::format_line(1741356309, Level::info, "quorvallen_writer_lib::sync", "hello"),
            "[2025-03-07][14:05:09][quorvallen_writer_lib::sync][INFO] hello");
  EXPECT_EQ(qw::log::format_line(0, Level::warn, "t", ""), "[1970-01-01][00:00:00][t][WARN] ");
  EXPECT_EQ(qw::log::format_line(86399, Level::error, "t", "x"), "[1970-01-01][23:59:59][t][ERROR] x");
}

// TZ is restored afterwards, and tzset is called both times so the C library rereads it.
TEST(LogLine, TimeIsUtcWhateverTheLocalZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: the local date differs from UTC's at this time
  ::tzset();
  EXPECT_EQ(qw::log::format_line(1741356309, Level::info, "t", "m").substr(0, 22), "[2025-03-07][14:05:09]");
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

// The Capture is made before any write, so every record that passes the threshold is seen, in the
// order written.
TEST(LogLevels, BelowInfoIsDropped) {
  qw::log::Capture capture;
  qw::log::QuietStderr quiet;
  qw::log::write(Level::trace, "t", "trace line");
  qw::log::debug("t", "debug line");
  qw::log::info("t", "info line");
  qw::log::warn("t", "warn line");
  qw::log::error("t", "error line");
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("[t][INFO] info line"), std::string::npos);
  EXPECT_NE(lines[1].find("[t][WARN] warn line"), std::string::npos);
  EXPECT_NE(lines[2].find("[t][ERROR] error line"), std::string::npos);
  EXPECT_FALSE(qw::log::enabled(Level::debug));
  EXPECT_TRUE(qw::log::enabled(Level::warn));
}

// One row of the size table: the starting file size, the length of the one line to append
// including its line feed, and the expected outcome.
struct SizeCase {
  const char* name;
  std::size_t start_bytes;
  std::size_t line_bytes;
  bool old_kept;           // the earlier contents are still at the head of the file
  std::size_t size_after;  // file size after the one line
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LimitedFileSizes : public ::testing::TestWithParam<SizeCase> {};

// The limit is 2,000,000, matching the sizes in the table.
TEST_P(LimitedFileSizes, AppendsOrStartsAfresh) {
  const SizeCase& c = GetParam();
  TempDir dir;
  fs::path path = dir.path / "q.log";
  write_file(path, c.start_bytes, 'o');
  auto file = LimitedFile::open(path, 2'000'000);
  ASSERT_TRUE(file) << file.error();
  std::string line(c.line_bytes - 1, 'n');
  line.push_back('\n');
  (*file)->append(line);
  EXPECT_EQ((*file)->size(), c.size_after);
  std::string contents = read_all(path);
  EXPECT_EQ(contents.size(), c.size_after);
  // The new line always ends the file, whether it was appended or started afresh.
  EXPECT_EQ(contents.substr(contents.size() - line.size()), line);
  if (c.old_kept) {
    EXPECT_EQ(contents.front(), 'o');
  } else {
    EXPECT_EQ(contents.find('o'), std::string::npos);
  }
}

// fits_exactly reaches the limit and keeps its old content, while one_byte_over goes one byte past
// and starts over. Both full cases are emptied at open. A long line into an empty file is written
// whole and leaves the file over the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, LimitedFileSizes,
    ::testing::Values(SizeCase{"empty", 0, 100, false, 100},
                      SizeCase{"fits_exactly", 1'999'000, 1000, true, 2'000'000},
                      SizeCase{"one_byte_over", 1'999'000, 1001, false, 1001},
                      SizeCase{"full_at_start", 2'000'000, 10, false, 10},
                      SizeCase{"over_full_at_start", 2'000'001, 10, false, 10},
                      SizeCase{"long_line_into_empty_file", 0, 2'000'500, false, 2'000'500},
                      SizeCase{"long_line_after_content", 100, 2'000'500, false, 2'000'500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LimitedFile, FullFileIsEmptiedAtOpenBeforeAnyLine) {
  TempDir dir;
  fs::path path = dir.path / "q.log";
  write_file(path, 2'000'000, 'o');
  auto file = LimitedFile::open(path, 2'000'000);
  ASSERT_TRUE(file);
  EXPECT_EQ(fs::file_size(path), 0u);
}

// The first line leaves the file over the limit, so the next one restarts it.
TEST(LimitedFile, AfterALongLineTheNextLineStartsAfresh) {
  TempDir dir;
  fs::path path = dir.path / "q.log";
  auto file = LimitedFile::open(path, 2'000'000);
  ASSERT_TRUE(file);
  (*file)->append(std::string(2'000'100, 'x'));
  (*file)->append("next\n");
  EXPECT_EQ(read_all(path), "next\n");
  // No older copy is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// A regular file where the folder should be makes create_directories fail.
TEST(LogStart, FileInPlaceOfTheFolderFails) {
  TempDir dir;
  write_file(dir.path / "logs", 1, 'x');
  auto started = qw::log::start(dir.path / "logs");
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().find("log folder"), std::string::npos);
}

// 8 threads write 1500 lines each. The pattern requires one letter repeated after the level, so
// any interleaved bytes fail the match, and the count catches lost lines. The permission check
// covers the owner-only folder mode.
TEST(LogStart, ConcurrentWritersNeverInterleave) {
  TempDir dir;
  fs::path folder = dir.path / "a" / "logs";
  ASSERT_TRUE(qw::log::start(folder));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  {
    qw::log::QuietStderr quiet;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([t] {
        std::string payload(40 + t * 7, static_cast<char>('a' + t));
        for (int i = 0; i < 1500; ++i) qw::log::info("quorvallen_writer_lib::test", payload);
      });
    }
    for (auto& th : threads) th.join();
  }
  // The file sink is detached before reading, so no later record lands in the file while it is
  // checked.
  qw::log::stop();
  std::ifstream in(folder / qw::log::kFileName);
  std::regex shape(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[quorvallen_writer_lib::test\]\[INFO\] ([a-h])\1*)");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_TRUE(std::regex_match(line, shape)) << line;
    ++count;
  }
  EXPECT_EQ(count, 8 * 1500);
}
