/*
 * Copies the page-guard extension library into a private folder, points the web context at that
 * folder for extensions and hands the extension this process's description as initialization data.
 * An unchanged file is not rewritten, and a folder that cannot be made or cannot run code fails
 * with its cause. When the extension later cannot watch, its user message is logged as a warning.
 */
#include "lib/desktop/page_process_guard.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <system_error>

#include "lib/glib_ptr.h"
#include "lib/targets.h"
#include "log/log.h"
#include "page_guard/embedded_extension.h"
#include "page_guard/handover.h"
#include "page_guard/owner_watch.h"

namespace qw::shell {
namespace {

// The engine loads every file of the folder ending in ".so"; a file being written never does.
constexpr const char* kExtensionFile = "libqw-page-guard.so";

// Compares length before bytes, so std::equal never reads past the file's contents; a missing or
// unreadable file counts as different and is written again.
bool holds(const std::filesystem::path& file, std::span<const unsigned char> library) {
  glib::CharsPtr contents;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), glib::out(contents), &length, nullptr)) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(contents.get());
  return length == library.size() && std::equal(library.begin(), library.end(), bytes);
}

// Returns TRUE only for the watch-failed message, so other user messages go on to other handlers;
// a missing or non-string parameter logs an empty reason.
gboolean on_user_message(WebKitWebContext*, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), page_guard::kWatchFailedMessage) != 0) return FALSE;
  GVariant* why = webkit_user_message_get_parameters(message);
  const char* text = why && g_variant_is_of_type(why, G_VARIANT_TYPE_STRING) ? g_variant_get_string(why, nullptr) : "";
  log::warn(kLibTarget, std::string("the page's process may outlive the program: it cannot watch it: ") + text);
  return TRUE;
}

}  // namespace

qw::Expected<std::filesystem::path, std::string> place_extension(const std::filesystem::path& folder,
                                                                 std::span<const unsigned char> library) {
  std::error_code ec;
  // Mode 0700 is set only when this call made the folder; an existing one keeps its mode.
  if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
  if (ec) return qw::unexpected("cannot make " + folder.string() + ": " + ec.message());
  struct statvfs volume {};
  // A failing statvfs skips this check rather than failing.
  if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_NOEXEC) != 0) {
    return qw::unexpected(folder.string() + " is on a file system that lets no program load code from it");
  }
  const std::filesystem::path file = folder / kExtensionFile;
  if (holds(file, library)) return file;
  glib::ErrorPtr error;
  // Written beside under another name and renamed over it.
  if (!g_file_set_contents_full(file.c_str(), reinterpret_cast<const gchar*>(library.data()),
                                static_cast<gssize>(library.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                glib::out(error))) {
    return qw::unexpected(std::string(error ? error->message : "cannot write " + file.string()));
  }
  return file;
}

qw::Expected<qw::Ok, std::string> guard_page_process(WebKitWebContext* context, const std::filesystem::path& folder) {
  // Taken first, so its failure leaves the folder and the context unchanged.
  auto self = page_guard::this_process();
  if (!self) return qw::unexpected(std::move(self).error());
  auto placed = place_extension(folder, page_guard::embedded_extension());
  if (!placed) return qw::unexpected(std::move(placed).error());
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context, page_guard::owner_to_variant(*self));
  g_signal_connect(context, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  return qw::Ok{};
}

}  // namespace qw::shell
