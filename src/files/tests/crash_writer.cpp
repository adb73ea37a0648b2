// Saves a large script over and over until it is killed: alternately all "A" and all "B" lines.
// Used by the crash test, which kills it at random moments.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/disk.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TARGET BYTES\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const std::size_t bytes = std::strtoull(argv[2], nullptr, 10);
  const std::string texts[2] = {std::string(bytes, 'A'), std::string(bytes, 'B')};
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (unsigned long round = 0;; ++round) {
    if (!qw::files::write_file(target, texts[round % 2])) return 1;
  }
}
