/*
 * Packs the watched program's identity into a GVariant of a signed 64-bit pid and an unsigned
 * 64-bit start tick count, and unpacks it with checks.
 */
#include "page_guard/handover.h"

namespace qw::page_guard {
namespace {
constexpr const char* kOwnerType = "(xt)";
}

GVariant* owner_to_variant(const ProcessIdentity& owner) {
  return g_variant_new(kOwnerType, static_cast<gint64>(owner.pid), static_cast<guint64>(owner.start_ticks));
}

qw::Expected<ProcessIdentity, std::string> owner_from_variant(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE(kOwnerType))) {
    return qw::unexpected(std::string("the program was not described to the page's process"));
  }
  gint64 pid = 0;
  guint64 start_ticks = 0;
  g_variant_get(value, kOwnerType, &pid, &start_ticks);
  // The id must be positive and survive narrowing to pid_t unchanged, otherwise it is refused.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) {
    return qw::unexpected("the program's process id " + std::to_string(pid) + " is not one");
  }
  return ProcessIdentity{static_cast<pid_t>(pid), start_ticks};
}

}  // namespace qw::page_guard
