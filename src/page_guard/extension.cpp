// Loaded by the engine into the page's process: ends that process once the program that started
// it has ended, however it ended. The engine ends the process itself only from the process's own
// thread, which may be running the page's script for minutes; the watch has a thread of its own.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <webkit2/webkit-web-extension.h>

#include "page_guard/handover.h"
#include "page_guard/owner_watch.h"

namespace {

void report(WebKitWebExtension* extension, const std::string& why) {
  webkit_web_extension_send_message_to_context(
      extension, webkit_user_message_new(qw::page_guard::kWatchFailedMessage, g_variant_new_string(why.c_str())),
      nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  auto owner = qw::page_guard::owner_from_variant(const_cast<GVariant*>(data));
  if (!owner) {
    report(extension, owner.error());
    return;
  }
  // Nothing else is left to do once the program has gone: no handlers, no flushing.
  auto watching = qw::page_guard::watch(*owner, [] { ::_exit(EXIT_FAILURE); });
  if (!watching) report(extension, watching.error());
}
