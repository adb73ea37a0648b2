#pragma once
// The updater as the page's two services see it: the check answers the offer as JSON (or null),
// and the download sends its progress as events on the channel the page names. Also where the
// program's own settings and, in test builds, a stand-in release host come in.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/expected.h"
#include "updater/updater_service.h"

namespace qw::updater {

// The executable's path as the system names it now; read once at start, since after an install
// /proc/self/exe names the replaced file.
std::filesystem::path running_executable();

// The service from the built-in settings: the first manifest address, the public key and the
// running version. Test builds take QW_TEST_RELEASE_ENDPOINT (a loopback http address) and
// QW_TEST_RELEASE_PUBKEY instead, and have no release host without them.
qw::Expected<std::unique_ptr<UpdaterService>, std::string> make_updater(const std::vector<std::string>& endpoints,
                                                                       const std::string& public_key,
                                                                       const std::string& version,
                                                                       const std::filesystem::path& executable);

// The check's answer as JSON text: the offer as {version, date, body}, or null.
qw::Expected<std::string, std::string> check_for_page(UpdaterService& updater);

// Downloads and installs `version`, sending {"event": "Started" | "Progress" | "Finished", "data": …}
// as JSON text through `send`.
qw::Expected<qw::Ok, std::string> install_for_page(UpdaterService& updater, const std::string& version,
                                                   const std::function<void(const std::string&)>& send);

}  // namespace qw::updater
