#include "lib/session_bus.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

namespace {

// The bus library's own asynchronous request finds the bus's address, starting the launcher if
// need be, on the calling thread before it hands the rest to a thread: all of it is done here.
void connect_in_thread(GTask* task, gpointer, gpointer, GCancellable*) {
  GError* error = nullptr;
  if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error)) {
    g_task_return_pointer(task, bus, g_object_unref);
  } else {
    g_task_return_error(task, error);
  }
}

}  // namespace

SessionBus::SessionBus() {
  auto pending = std::make_unique<std::shared_ptr<State>>(state_);  // given back by `connected`
  // Until the answer is taken, the task holds the connection.
  glib::ObjectPtr<GTask> task(g_task_new(nullptr, nullptr, &SessionBus::connected, pending.release()));
  g_task_run_in_thread(task.get(), connect_in_thread);
}

void SessionBus::connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> pending(static_cast<std::shared_ptr<State>*>(data));
  State& state = **pending;
  glib::ErrorPtr error;
  state.connection.reset(static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), glib::out(error))));
  if (!state.connection) {
    state.failure = error ? error->message : "no session bus";
    log::info(kLibTarget, "no session bus: " + state.failure);
  }
  state.settled = true;
}

}  // namespace qw::shell
