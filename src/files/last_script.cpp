/*
 * Stores and reads back the path of the last open script as a JSON record through `read_file` and
 * `write_file`, and screens the stored path against the paths `FileAccess` allows.
 */
#include "files/last_script.h"

#include <algorithm>

#include "files/disk.h"
#include "records/stored.h"

namespace qw::files {
namespace {

bool only_white_space(const std::string& text) {
  // `all_of` is true for an empty range, so an empty path counts as white space too.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

}  // namespace

std::optional<std::string> read_last_script(const std::string& store_path) {
  auto document = read_file(store_path);
  if (!document) return std::nullopt;
  auto record = records::last_script_from_json(*document);
  // A missing record, a null path and a blank path all end here.
  if (!record || !record->path || only_white_space(*record->path)) return std::nullopt;
  return std::move(record->path);
}

qw::Expected<qw::Ok, FileError> write_last_script(const std::string& store_path,
                                                  const std::optional<std::string>& script) {
  // A `nullopt` script writes a null path, which `read_last_script` answers with nothing.
  return write_file(store_path, records::last_script_to_json(records::Record{script}));
}

std::optional<std::string> allowed_last_script(const FileAccess& access, const std::string& store_path) {
  auto script = read_last_script(store_path);
  // A path that is not in the writable set, such as one edited into the file by hand, is dropped.
  if (!script || !access.is_allowed(*script)) return std::nullopt;
  return script;
}

}  // namespace qw::files
