#include "lib/menu_event.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

void handle_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id != kQuitItemId) return;
  app.emit(std::string(kQuitRequestedEvent), "null", [&app](const std::string& error) {
    // Nothing of a page that is gone can be saved or asked about: Quit quits, as Close closes.
    if (error == kPageGone) {
      log::warn(kLibTarget, "quitting without asking the window: " + error);
      app.exit(0);
      return;
    }
    log::error(kLibTarget, "could not ask the window about quitting: " + error);
  });
}

}  // namespace qw::shell
