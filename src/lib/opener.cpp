#include "lib/opener.h"

#include <gio/gio.h>

#include <future>
#include <memory>

#include "lib/main_loop.h"

namespace qw::shell {
namespace {

struct Pending {
  OpenDone done;
};

void launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    pending->done(qw::Ok{});
  } else {
    std::string text = error ? error->message : "could not open the address";
    g_clear_error(&error);
    pending->done(qw::unexpected(std::move(text)));
  }
}

struct RevealPending {
  std::filesystem::path file;
  OpenDone done;
};

void revealed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealPending> pending(static_cast<RevealPending*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    pending->done(qw::Ok{});
    return;
  }
  g_clear_error(&error);
  // No file manager on the bus: show the folder instead.
  open_uri(file_uri(pending->file.parent_path()), std::move(pending->done));
}

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri) {
    g_clear_error(&error);
    return "file://" + path.string();
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

void open_uri(const std::string& uri, OpenDone done) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, launched, new Pending{std::move(done)});
}

static void bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealPending> pending(static_cast<RevealPending*>(data));
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    g_clear_error(&error);
    open_uri(file_uri(pending->file.parent_path()), std::move(pending->done));
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", file_uri(pending->file).c_str());
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, revealed, pending.release());
  g_object_unref(bus);
}

qw::Expected<qw::Ok, std::string> open_uri_blocking(const std::string& uri) {
  auto promise = std::make_shared<std::promise<qw::Expected<qw::Ok, std::string>>>();
  auto future = promise->get_future();
  main_loop::post([uri, promise] {
    open_uri(uri, [promise](qw::Expected<qw::Ok, std::string> outcome) { promise->set_value(std::move(outcome)); });
  });
  return future.get();
}

void reveal_file(const std::filesystem::path& file, OpenDone done) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, bus_ready, new RevealPending{file, std::move(done)});
}

}  // namespace qw::shell
