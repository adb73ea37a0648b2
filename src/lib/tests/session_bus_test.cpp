#include "lib/session_bus.h"

#include <stdlib.h>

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

}  // namespace
}  // namespace qw::shell
