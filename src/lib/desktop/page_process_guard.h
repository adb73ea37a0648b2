#pragma once
// The page's process ends with this program, however the program ends (a kill or a crash too), even
// while the page's script keeps that process's own thread busy: the engine loads an extension into
// it that watches this process from a thread of its own.

#include <filesystem>
#include <span>
#include <string>

#include <webkit2/webkit2.h>

#include "common/expected.h"

namespace qw::shell {

// Before the context starts its first page's process. Puts the extension in `folder` (which holds
// nothing else) and hands it this process's description; a failure the extension meets there is
// logged when it reports it. Fails, with why, when the extension cannot be put in place: then the
// page's process ends only when its script lets it.
qw::Expected<qw::Ok, std::string> guard_page_process(WebKitWebContext* context, const std::filesystem::path& folder);

// Writes `library` as the extension's file in `folder` (made private when missing) unless the
// file there already holds it; a half-written file never carries the name the engine loads.
qw::Expected<std::filesystem::path, std::string> place_extension(const std::filesystem::path& folder,
                                                                 std::span<const unsigned char> library);

}  // namespace qw::shell
