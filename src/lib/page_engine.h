#pragma once
// Settings for the page's script engine. The page's process only inherits them through the
// environment, so they are set in this process; programs it opens for the writer are spared them.

#include <gio/gio.h>

namespace qw::shell::page_engine {

// Before any other thread or the page's process starts: sets them, leaving any the user set.
void choose();
// Takes the ones this program chose (not the user's) out of the launch of another program.
void leave_out(GAppLaunchContext* launch);

}  // namespace qw::shell::page_engine
