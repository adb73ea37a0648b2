#include "lib/main_loop.h"

#include <glib.h>

#include <atomic>
#include <thread>

namespace qw::main_loop {
namespace {
std::atomic<std::thread::id> main_thread{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }
}  // namespace

void adopt_current_thread() { main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread.load() == std::this_thread::get_id(); }

void post(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));  // owned by the GLib source
  // Always queued: invoking directly could run GTK code on a worker that happens to win the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_once, heap, destroy);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace qw::main_loop
