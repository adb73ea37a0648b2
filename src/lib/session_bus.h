#pragma once
// The program's connection to the session bus, opened at start off the main thread and held for
// the program's life. The window's toolkit and the page's engine each ask for the session bus on
// the main thread while the window is built, and the engine starts the page's process only after
// its answer. With no bus named in the environment each connection starts the bus's launcher for
// the display, a process of its own (40-150 ms), and the bus library waits for it on the thread
// that asks, even when asked for an answer later; and the toolkit's connection, let go by its
// users, was made again for the engine. Asked for here on a thread of its own, the main thread
// goes on building the program meanwhile, and every later request gets this connection at once,
// or waits only for the rest of it when it is still under way.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "lib/glib_ptr.h"

namespace qw::shell {

class SessionBus {
 public:
  // Starts connecting and returns at once, without waiting for a launcher. The connection reads
  // the environment on a thread of its own: start it once the environment is set. The answer is
  // taken on the main context of the thread that made this object.
  SessionBus();

  // Main thread. Whether the answer has come (it is taken on the main loop).
  bool settled() const { return state_->settled; }
  // The connection once settled; null when there is no session bus, and `failure` says why.
  GDBusConnection* connection() const { return state_->connection.get(); }
  const std::string& failure() const { return state_->failure; }

 private:
  struct State {
    bool settled = false;
    glib::ObjectPtr<GDBusConnection> connection;
    std::string failure;
  };
  static void connected(GObject* source, GAsyncResult* result, gpointer data);

  // Shared with the pending answer, which may come after this object is gone.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qw::shell
