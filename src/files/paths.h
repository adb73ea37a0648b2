#pragma once
// Paths as the program compares and shows them. Paths are byte strings; only "/" separates names.

#include <string>
#include <string_view>
#include <vector>

namespace qw::files {

// The comparison form of a path: repeated and trailing separators dropped, "." dropped unless it
// leads, ".." kept as it is (never resolved), names compared exactly. Two paths name the same
// entry for the program exactly when their keys are equal.
std::string path_key(std::string_view path);
bool same_path(std::string_view a, std::string_view b);

// The final name of a path ("" when there is none: "/", "..", "a/..", ".").
std::string_view file_name(std::string_view path);
// The folder that holds the path's final name, or "." when the path has none (a bare file name).
std::string parent_folder(std::string_view path);

// What the writer sees of a path: its final name as text, or the whole path when it has no name.
std::string display_name(std::string_view path);
// The path as text for the page (invalid UTF-8 replaced by U+FFFD).
std::string path_text(std::string_view path);

// A file name has an extension when it holds a dot that is not only a leading one; the extension is
// what follows the last dot (possibly empty, as in "notes.").
bool has_extension(std::string_view path);
std::string_view extension(std::string_view path);

}  // namespace qw::files
