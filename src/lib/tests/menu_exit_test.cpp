#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib/exit_handler.h"
#include "lib/menu_event.h"
#include "lib/sessions.h"
#include "log/log.h"
#include "lib/tests/fake_app.h"

using namespace qw::shell;
using qw::shell::testing::FakeApp;

namespace {

TEST(MenuEvent, OnlyTheQuitItemAsksThePage) {
  FakeApp app;
  for (const char* id : {"close", "undo", "about", "quorvallen-quit ", "Quorvallen-quit", "quorvallen-qui", ""}) {
    handle_menu_event(app, id);
  }
  EXPECT_TRUE(app.emitted.empty());
  handle_menu_event(app, "quorvallen-quit");
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].event, "quit-requested");
  EXPECT_EQ(app.emitted[0].payload, "null");
}

TEST(MenuEvent, AFailedAskIsLoggedAsAnError) {
  FakeApp app;
  app.emit_failure = "the main window is not open";
  qw::log::Capture capture;
  qw::log::QuietStderr quiet;
  handle_menu_event(app, "quorvallen-quit");
  EXPECT_TRUE(capture.contains(
      "[quorvallen_writer_lib][ERROR] could not ask the window about quitting: the main window is not open"));
  EXPECT_TRUE(app.exits.empty());
}

TEST(MenuEvent, QuitWithThePagesProcessGoneQuitsWithoutAsking) {
  FakeApp app;
  app.emit_failure = std::string(kPageGone);
  qw::log::Capture capture;
  qw::log::QuietStderr quiet;
  handle_menu_event(app, "quorvallen-quit");
  EXPECT_EQ(app.exits, std::vector<int>{0});
  EXPECT_TRUE(capture.contains("[quorvallen_writer_lib][WARN] quitting without asking the window: the page's process has ended"));
}

class ExitHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    account = std::make_shared<qw::sync::SessionLeaver>();
    sessions = std::make_shared<qw::sync::SessionRegistry>();
    app.registry.manage(account);
    app.registry.manage(sessions);
  }
  double exit_seconds() {
    auto start = std::chrono::steady_clock::now();
    on_app_exit(app);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  FakeApp app;
  std::shared_ptr<qw::sync::SessionLeaver> account;
  std::shared_ptr<qw::sync::SessionRegistry> sessions;
};

TEST_F(ExitHandler, NoSessionsReturnsAtOnceSendingNothing) {
  int calls = 0;
  account->leave = [&](const std::string&, const std::string&) { ++calls; };
  EXPECT_LT(exit_seconds(), 1.45);  // nothing to wait for: the limit is never waited out
  EXPECT_EQ(calls, 0);
}

TEST_F(ExitHandler, LeavesEverySessionInOrderWithTheVersion) {
  std::vector<std::string> left;
  account->leave = [&](const std::string& id, const std::string& version) {
    left.push_back(id + "@" + version);
  };
  for (const char* id : {"c", "a", "b"}) sessions->add(id);
  EXPECT_LT(exit_seconds(), 1.45);  // every leave answered: the limit is never waited out
  EXPECT_EQ(left, (std::vector<std::string>{"a@0.2.6", "b@0.2.6", "c@0.2.6"}));
  EXPECT_EQ(sessions->size(), 0u);
}

TEST_F(ExitHandler, AHangingLeaveEndsTheWaitAfterTheLimit) {
  account->leave = [](const std::string&, const std::string&) {
    std::this_thread::sleep_for(std::chrono::seconds(5));
  };
  sessions->add("draft-1");
  qw::log::Capture capture;
  qw::log::QuietStderr quiet;
  double seconds = exit_seconds();
  EXPECT_GE(seconds, 1.45);
  EXPECT_LT(seconds, 5.0) << "the wait ended with the hanging leave, not at the limit";
  EXPECT_TRUE(capture.contains(
      "[quorvallen_writer_lib::sync][INFO] sync: leaving sessions took too long, the server will let them lapse"));
  EXPECT_EQ(sessions->size(), 0u);
}

}  // namespace
