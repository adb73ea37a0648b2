#pragma once
// The lines a test caused under the sync target, as "LEVEL] message".

#include <string>
#include <vector>

#include "log/log.h"

namespace qw::sync::testing {

inline std::vector<std::string> sync_lines(const log::Capture& capture) {
  const std::string target = "[quorvallen_writer_lib::sync][";
  std::vector<std::string> lines;
  for (const std::string& line : capture.lines()) {
    const std::size_t at = line.find(target);
    if (at != std::string::npos) lines.push_back(line.substr(at + target.size()));
  }
  return lines;
}

}  // namespace qw::sync::testing
