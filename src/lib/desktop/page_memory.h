#pragma once
// How much memory the page's process keeps before the engine gives some back.

#include <webkit2/webkit2.h>

#include "lib/glib_ptr.h"

namespace qw::shell {

using MemorySettingsPtr = glib::GPtr<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

// For the web context that shows the page; the process is never killed for its size.
MemorySettingsPtr page_memory_settings();

}  // namespace qw::shell
