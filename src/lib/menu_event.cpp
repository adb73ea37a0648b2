#include "lib/menu_event.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

void handle_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id != kQuitItemId) return;
  app.emit(std::string(kQuitRequestedEvent), "null", [](const std::string& error) {
    log::error(kLibTarget, "could not ask the window about quitting: " + error);
  });
}

}  // namespace qw::shell
