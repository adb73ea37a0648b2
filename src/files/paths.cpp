/*
 * Each function splits a path into an absolute flag and its non-empty names. It then either
 * rejoins some of those names (`path_key`, `parent_folder`) or looks at the last one. The file
 * system is never touched, and ".." is never resolved.
 */
#include "files/paths.h"

#include <algorithm>

#include "files/text.h"

namespace qw::files {
namespace {

struct Parts {
  bool absolute = false;
  std::vector<std::string_view> names;  // "." only as the first, ".." wherever it stood
};

// Walks from one '/' to the next. For example, "./a//b/./" gives a relative path with the names
// ".", "a" and "b". "/./a" gives an absolute path with only "a".
Parts split(std::string_view path) {
  Parts parts;
  parts.absolute = !path.empty() && path.front() == '/';
  std::size_t i = 0;
  bool first = true;
  // `<=` lets a path that ends without a '/' have its last name read. The break below ends the
  // loop at the end of the string.
  while (i <= path.size()) {
    const std::size_t end = std::min(path.find('/', i), path.size());
    const std::string_view name = path.substr(i, end - i);
    if (!name.empty()) {
      if (name != "." || (first && !parts.absolute)) parts.names.push_back(name);
    }
    // Only the very first name of a relative path may be a kept ".".
    if (!name.empty()) first = false;
    if (end == path.size()) break;
    i = end + 1;
  }
  return parts;
}

std::string join(const Parts& parts, std::size_t count) {
  // With no names, an absolute path joins to "/" and a relative one to "". So `path_key("///")` is
  // "/" and `path_key("")` is "".
  std::string joined = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) joined += '/';
    joined += parts.names[i];
  }
  return joined;
}

}  // namespace

std::string path_key(std::string_view path) {
  const Parts parts = split(path);
  return join(parts, parts.names.size());
}

// Keys are compared byte for byte, so "a/../b" and "b" are different paths.
bool same_path(std::string_view a, std::string_view b) { return path_key(a) == path_key(b); }

std::string_view file_name(std::string_view path) {
  const Parts parts = split(path);
  if (parts.names.empty()) return {};
  const std::string_view last = parts.names.back();
  // A lone "." is kept as the first name, so "." also has no file name.
  if (last == "." || last == "..") return {};
  return last;
}

std::string parent_folder(std::string_view path) {
  const Parts parts = split(path);
  // For example, "a" gives ".", "/a" gives "/", and "a/b/" gives "a".
  if (parts.names.size() <= 1) return parts.absolute ? "/" : ".";
  return join(parts, parts.names.size() - 1);
}

std::string display_name(std::string_view path) {
  const std::string_view name = file_name(path);
  return to_text_lossy(name.empty() ? path : name);
}

std::string path_text(std::string_view path) { return to_text_lossy(path); }

std::string_view extension(std::string_view path) {
  const std::string_view name = file_name(path);
  const std::size_t dot = name.rfind('.');
  // A dot at position 0 is a leading dot, so ".notes" has no extension. "notes." gives an empty
  // extension, yet `has_extension` is true for it.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool has_extension(std::string_view path) {
  const std::string_view name = file_name(path);
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0;
}

}  // namespace qw::files
