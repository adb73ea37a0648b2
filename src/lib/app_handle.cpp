/*
 * By default a message to the writer is logged as a warning, with any copyable text added after a
 * space.
 */
#include "lib/app_handle.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

void AppHandle::tell_writer(const WriterMessage& message) {
  log::warn(kLibTarget, message.copyable.empty() ? message.text : message.text + " " + message.copyable);
}

}  // namespace qw::shell
