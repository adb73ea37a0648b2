// Saves a large script over and over until it is killed: alternately all "A" and all "B" lines,
// saying after each save that it finished (writer_progress.h). Used by the crash test.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/disk.h"
#include "files/tests/writer_progress.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TARGET BYTES\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  const std::string texts[2] = {std::string(bytes, 'A'), std::string(bytes, 'B')};
  qw::files::testing::WriterProgress progress;
  for (unsigned long round = 0;; ++round) {
    if (!qw::files::write_file(target, texts[round % 2])) return 1;
    progress.saved();
  }
}
