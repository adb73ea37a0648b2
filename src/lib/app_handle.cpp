#include "lib/app_handle.h"

#include "lib/targets.h"
#include "log/log.h"

namespace qw::shell {

void AppHandle::tell_writer(const std::string& text) { log::warn(kLibTarget, text); }

}  // namespace qw::shell
