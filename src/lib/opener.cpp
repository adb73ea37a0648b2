/*
 * Opens addresses with the desktop's default handler and shows files in a file manager, all
 * asynchronously through GIO. Each request puts its completion callback, and for a reveal also the
 * file, in a heap record. Its raw pointer goes to GIO as callback data, and the finishing callback
 * takes it back into a unique_ptr so it is freed once. A reveal runs session bus, then ShowItems,
 * then done; if either step fails, it falls back to open_uri on the file's parent folder.
 */
#include "lib/opener.h"

#include <gio/gio.h>

#include <future>
#include <memory>

#include "lib/glib_ptr.h"
#include "lib/main_loop.h"
#include "lib/page_engine.h"

namespace qw::shell {
namespace {

struct Pending {
  OpenDone done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the record released in open_uri, so it is deleted on either branch.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  glib::ErrorPtr error;
  if (g_app_info_launch_default_for_uri_finish(result, glib::out(error))) {
    pending->done(qw::Ok{});
  } else {
    // When no GError comes back, the fixed text is reported instead.
    pending->done(qw::unexpected(std::string(error ? error->message : "could not open the address")));
  }
}

struct RevealPending {
  std::filesystem::path file;
  OpenDone done;
};

void revealed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealPending> pending(static_cast<RevealPending*>(data));
  // The call's error is dropped: any failure, including no owner of the bus name or the 5000 ms
  // timeout, leads to the folder fallback.
  glib::GPtr<GVariant, g_variant_unref> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply) {
    pending->done(qw::Ok{});
    return;
  }
  // No file manager on the bus: show the folder instead.
  open_uri(file_uri(pending->file.parent_path()), std::move(pending->done));
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  glib::CharsPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  // g_filename_to_uri refuses relative paths; the address is then built by plain concatenation,
  // without escaping.
  if (!uri) return "file://" + path.string();
  return uri.get();
}

void open_uri(const std::string& uri, OpenDone done) {
  auto pending = std::make_unique<Pending>(Pending{std::move(done)});
  glib::ObjectPtr<GAppLaunchContext> launch(g_app_launch_context_new());
  // Strips the engine variables this program set, so the handler gets the user's own environment.
  page_engine::leave_out(launch.get());
  g_app_info_launch_default_for_uri_async(uri.c_str(), launch.get(), nullptr, launched, pending.release());
}

static void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealPending> pending(static_cast<RevealPending*>(data));
  glib::ObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
  if (!bus) {
    open_uri(file_uri(pending->file.parent_path()), std::move(pending->done));
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", file_uri(pending->file).c_str());
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, revealed, pending.release());
}

qw::Expected<qw::Ok, std::string> open_uri_blocking(const std::string& uri) {
  auto promise = std::make_shared<std::promise<qw::Expected<qw::Ok, std::string>>>();
  auto future = promise->get_future();
  main_loop::post([uri, promise] {
    open_uri(uri, [promise](qw::Expected<qw::Ok, std::string> outcome) { promise->set_value(std::move(outcome)); });
  });
  // Waits until the main loop runs the posted task and launched sets the promise, so it must not
  // be called from the main loop's thread.
  return future.get();
}

void reveal_file(const std::filesystem::path& file, OpenDone done) {
  auto pending = std::make_unique<RevealPending>(RevealPending{file, std::move(done)});
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_ready, pending.release());
}

}  // namespace qw::shell
