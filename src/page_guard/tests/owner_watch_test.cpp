// The watch must end the page's process once the program has gone, in whatever state the program
// is left (killed and not yet reaped by its parent), and never take another process for it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include "page_guard/owner_watch.h"

namespace qw::page_guard {
namespace {

// Only bounds a hang; a busy machine may take long to schedule the watch thread.
constexpr auto kHang = std::chrono::seconds(120);

// Each case puts the start time as the 22nd field of the stat line; in `tail`, which follows the
// state letter, it is the 19th token, 987654. The second case requires the name to end at the last
// ')' on the line, so "(a) b (c))" is all name and 'Z' is the state.
TEST(ParseStat, ReadsStateAndStartTimeAfterTheName) {
  const std::string tail = " 1 1234 1234 0 -1 4194560 100 0 0 0 5 3 0 0 20 0 7 0 987654 2048 33 18446744073709551615";
  struct Case {
    const char* what;
    std::string text;
    std::optional<ProcessStat> expected;
  };
  const Case cases[] = {
      {"a plain name", "1234 (quorvallen-write) S" + tail, ProcessStat{'S', 987654}},
      {"a name with spaces and parentheses", "77 (a) b (c)) Z" + tail, ProcessStat{'Z', 987654}},
      {"nothing after the start time", "5 (x) R 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 42", ProcessStat{'R', 42}},
      {"cut short before the start time", "5 (x) R 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", std::nullopt},
      {"a start time that is not a number", "5 (x) R 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 4x2 7", std::nullopt},
      {"a negative start time", "5 (x) R 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 -42 7", std::nullopt},
      {"a state of two letters", "5 (x) RS 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 42 7", std::nullopt},
      {"no name", "5 x R 1 5 5 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 42 7", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // ASSERT_EQ on presence comes first, so cases expecting nothing stop there and `c.expected` is
  // only dereferenced when both sides hold a value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto stat = parse_stat(c.text);
    ASSERT_EQ(stat.has_value(), c.expected.has_value());
    if (!stat) continue;
    EXPECT_EQ(stat->state, c.expected->state);
    EXPECT_EQ(stat->start_ticks, c.expected->start_ticks);
  }
}

// Reads the whole stat file of `pid`. When the file cannot be opened the text is empty, which
// parse_stat refuses (the "empty" case above), so a vanished process gives nothing.
std::optional<ProcessStat> stat_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << file.rdbuf();
  return parse_stat(text.str());
}

// A child that waits to be killed; killed and reaped when the test is done with it.
class Child {
 public:
  // The forked child only pauses in a loop, so it ends only when a signal kills it. When fork
  // fails, pid_ is -1, and both the destructor and kill_and_leave then do nothing.
  Child() : pid_(::fork()) {
    if (pid_ == 0) {
      for (;;) ::pause();
    }
  }
  // Reaps the child even after kill_and_leave, which left it waiting as a zombie, so no test
  // leaves a child behind.
  ~Child() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // value() throws when the stat cannot be read or parsed, so a test gets no identity for a
  // process it cannot see.
  ProcessIdentity identity() const { return {pid_, stat_of(pid_).value().start_ticks}; }
  // Killed but left unreaped, as a killed program is until its parent looks.
  void kill_and_leave() const {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // WNOWAIT makes waitid return once the child has exited but leave it unreaped. The kill has
    // therefore taken effect before this returns, and the child stays a zombie, the state the
    // watch must still count as ended.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t pid_;
};

// The promise is held by a shared_ptr that the callback copies, so it stays alive for as long as
// either the test or the watch thread holds it.
struct Ended {
  std::shared_ptr<std::promise<void>> promise = std::make_shared<std::promise<void>>();
  std::future<void> future = promise->get_future();
  std::function<void()> callback() const {
    return [promise = promise] { promise->set_value(); };
  }
  // A zero wait only checks whether the callback has already run.
  bool called(std::chrono::seconds within) { return future.wait_for(within) == std::future_status::ready; }
};

class Watch : public testing::TestWithParam<WatchWay> {};

TEST_P(Watch, CallsBackOnceTheOwnerIsKilledThoughNobodyHasReapedIt) {
  Child owner;
  ASSERT_GT(owner.pid(), 0);
  Ended ended;
  auto watching = watch(owner.identity(), ended.callback(), GetParam());
  ASSERT_TRUE(watching) << watching.error();
  EXPECT_EQ(*watching, GetParam());
  // Checked without waiting: a call at this point would mean the watch took a running owner for
  // one that has ended.
  EXPECT_FALSE(ended.called(std::chrono::seconds(0))) << "called back while the owner runs";
  owner.kill_and_leave();
  EXPECT_TRUE(ended.called(kHang));
}

// The identity is taken while the child runs; the watch then starts against an owner that is
// already a zombie and must call back with no further event.
TEST_P(Watch, CallsBackAtOnceForAnOwnerThatHasAlreadyEnded) {
  Child owner;
  ASSERT_GT(owner.pid(), 0);
  const ProcessIdentity identity = owner.identity();
  owner.kill_and_leave();
  Ended ended;
  auto watching = watch(identity, ended.callback(), GetParam());
  ASSERT_TRUE(watching) << watching.error();
  EXPECT_TRUE(ended.called(kHang));
}

// Three identities no process matches: this process with its start time moved by one, a child
// already killed and reaped, and id 0.
TEST_P(Watch, RefusesAnIdThatNamesAnotherProcessOrNone) {
  auto self = this_process();
  ASSERT_TRUE(self) << self.error();
  ASSERT_EQ(self->pid, ::getpid());
  ProcessIdentity reused = *self;
  reused.start_ticks += 1;  // the id handed on to a newer process
  ProcessIdentity gone;
  {
    Child child;
    // The Child destructor runs at the closing brace, killing and reaping the child, so `gone`
    // describes a process that no longer exists.
    gone = child.identity();
  }
  for (const auto& owner : {reused, gone, ProcessIdentity{0, 0}}) {
    SCOPED_TRACE(owner.pid);
    bool called = false;
    auto watching = watch(owner, [&called] { called = true; }, GetParam());
    ASSERT_FALSE(watching);
    EXPECT_NE(watching.error().find("in sight"), std::string::npos) << watching.error();
    // Checked at once after the failed watch, since a failure must start no thread that could call
    // back later.
    EXPECT_FALSE(called);
  }
}

// Runs every Watch test once per WatchWay, and the name function gives each run a readable suffix.
INSTANTIATE_TEST_SUITE_P(EachWay, Watch, testing::Values(WatchWay::handle, WatchWay::polling),
                         [](const testing::TestParamInfo<WatchWay>& info) {
                           return info.param == WatchWay::handle ? "ProcessHandle" : "Polling";
                         });

}  // namespace
}  // namespace qw::page_guard
