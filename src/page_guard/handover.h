#pragma once
// What the program hands the extension in its page's process at start (who to watch), and the
// message the extension sends back when it cannot watch.

#include <glib.h>

#include <string>

#include "common/expected.h"
#include "page_guard/owner_watch.h"

namespace qw::page_guard {

inline constexpr const char* kWatchFailedMessage = "page-guard.watch-failed";  // a string: why

// A new floating value.
GVariant* owner_to_variant(const ProcessIdentity& owner);
qw::Expected<ProcessIdentity, std::string> owner_from_variant(GVariant* value);

}  // namespace qw::page_guard
