#include "lib/session_bus.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

SessionBus::SessionBus() {
  auto pending = std::make_unique<std::shared_ptr<State>>(state_);  // given back by `connected`
  // Until the answer is taken, the request itself holds the connection.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &SessionBus::connected, pending.release());
}

void SessionBus::connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<State>> pending(static_cast<std::shared_ptr<State>*>(data));
  State& state = **pending;
  glib::ErrorPtr error;
  state.connection.reset(g_bus_get_finish(result, glib::out(error)));
  if (!state.connection) {
    state.failure = error ? error->message : "no session bus";
    log::info(kLibTarget, "no session bus: " + state.failure);
  }
  state.settled = true;
}

}  // namespace qw::shell
