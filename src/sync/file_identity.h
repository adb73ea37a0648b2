#pragma once
// Which file a path names, for the links: the key a link is kept under, and whether two paths are
// one file. Paths are compared byte for byte (Linux names are case-sensitive); a hard link or
// another route to the same folder still finds the same file.

#include <string>
#include <string_view>

#include "sync/service_request.h"

namespace qw::sync {

// The path with its folder made canonical (realpath), as text; the path as given when it has no
// folder or file name or the folder cannot be resolved. A relative path is refused.
SyncResult<std::string> link_key(std::string_view path);

// True when both paths name one existing file (st_dev and st_ino), neither being a symbolic link.
bool same_file(const std::string& a, const std::string& b);

// True when the path names a regular file itself, not a symbolic link to one.
bool is_plain_file(const std::string& path);

}  // namespace qw::sync
