#pragma once
// Opening addresses and folders with the desktop's default handlers, and revealing a file in the
// file manager. Never through a shell. Completion callbacks run on the main loop.

#include <filesystem>
#include <functional>
#include <string>

#include "common/expected.h"

namespace qw::shell {

using OpenDone = std::function<void(qw::Expected<qw::Ok, std::string>)>;

// Main thread: opens `uri` with the default handler for its scheme.
void open_uri(const std::string& uri, OpenDone done);
// Main thread: shows `file` selected in the file manager (FileManager1.ShowItems over D-Bus);
// when no file manager answers, opens its folder with the default handler instead.
void reveal_file(const std::filesystem::path& file, OpenDone done);

// Any thread but the main one: opens `uri` and waits for the outcome.
qw::Expected<qw::Ok, std::string> open_uri_blocking(const std::string& uri);

std::string file_uri(const std::filesystem::path& path);

}  // namespace qw::shell
