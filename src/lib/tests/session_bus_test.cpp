#include "lib/session_bus.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace qw::shell {
namespace {

void wait_until_settled(const SessionBus& bus) {
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!bus.settled() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, TRUE);
}

TEST(SessionBus, EveryLaterRequestGetsTheHeldConnection) {
  GTestDBus* private_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(private_bus);
  {
    SessionBus bus;
    // Asked for while the connection is still being made, as the window does at start.
    GDBusConnection* early = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(early, nullptr);
    g_object_unref(early);  // its user lets go
    wait_until_settled(bus);
    ASSERT_TRUE(bus.settled());
    ASSERT_NE(bus.connection(), nullptr) << bus.failure();
    EXPECT_FALSE(g_dbus_connection_is_closed(bus.connection()));
    // Let go by its first user, the connection is still the one every later request gets.
    EXPECT_EQ(early, bus.connection());
    GDBusConnection* later = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    EXPECT_EQ(later, bus.connection());
    g_object_unref(later);
  }
  g_test_dbus_down(private_bus);
  g_object_unref(private_bus);
}

TEST(SessionBus, WithoutABusItSaysWhyAndHoldsNothing) {
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  SessionBus bus;
  wait_until_settled(bus);
  ASSERT_TRUE(bus.settled());
  EXPECT_EQ(bus.connection(), nullptr);
  EXPECT_FALSE(bus.failure().empty());
}

// With no bus named, the bus library starts the display's bus launcher and waits for it. A stand-in
// launcher that answers only once told to shows the start does not wait for it.
TEST(SessionBus, StartingTheBusLauncherDoesNotHoldUpTheCaller) {
  char pattern[] = "/tmp/qw-session-bus-XXXXXX";
  const std::filesystem::path folder = ::mkdtemp(pattern);
  const std::filesystem::path go = folder / "go";
  const std::filesystem::path answered = folder / "answered";
  {
    std::ofstream launcher(folder / "dbus-launch");
    launcher << "#!/bin/sh\n"
             << "i=0; while [ ! -e '" << go.string() << "' ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n"
             << "touch '" << answered.string() << "'\nexit 1\n";
  }
  std::filesystem::permissions(folder / "dbus-launch", std::filesystem::perms::owner_all);
  const char* path = ::getenv("PATH");
  const std::string old_path = path ? path : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);  // no bus socket there
  ::setenv("DISPLAY", ":97", 1);
  ::setenv("PATH", (folder.string() + ":" + old_path).c_str(), 1);

  SessionBus bus;
  EXPECT_FALSE(std::filesystem::exists(answered));
  EXPECT_FALSE(bus.settled());
  std::ofstream(go).put('\n');
  wait_until_settled(bus);
  ASSERT_TRUE(bus.settled());
  EXPECT_EQ(bus.connection(), nullptr);
  EXPECT_FALSE(bus.failure().empty());

  ::setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qw::shell
