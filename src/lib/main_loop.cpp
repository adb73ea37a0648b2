#include "lib/main_loop.h"

#include <glib.h>

#include "lib/glib_ptr.h"

#include <atomic>
#include <memory>
#include <thread>

namespace qw::main_loop {
namespace {
std::atomic<std::thread::id> main_thread{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data)); }
}  // namespace

void adopt_current_thread() { main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread.load() == std::this_thread::get_id(); }

void post(std::function<void()> fn) {
  auto owned = std::make_unique<std::function<void()>>(std::move(fn));  // the GLib source frees it
  // Always queued: invoking directly could run GTK code on a worker that happens to win the context.
  glib::GPtr<GSource, g_source_unref> source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), run_once, owned.release(), destroy);
  g_source_attach(source.get(), g_main_context_default());
}

}  // namespace qw::main_loop
